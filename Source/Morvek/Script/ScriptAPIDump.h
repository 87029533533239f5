// Listings of a script engine's registered API: the documentation pages and the code-completion header of
// Script::DumpAPI, and the Markdown reference page of the engine's documentation.
#pragma once

#include <Morvek/Foundation/String.h>
#include <Morvek/Script/Script.h>

class asIScriptEngine;

namespace Morvek
{

class Context;

/// Receives a listing piece by piece.
using ScriptAPIWriter = void (*)(const String& text, void* userData);

/// Write the listing of the mode through the writer, as Script::DumpAPI does; nothing for a value that names no
/// mode. The documentation pages also list the events of the event headers under sourceTree and the attributes
/// registered with the context.
void WriteScriptAPIListing(Context* context, asIScriptEngine* engine, DumpMode mode, const String& sourceTree,
    ScriptAPIWriter writer, void* userData);

/// The script API reference as a Markdown page: every class with its constructors, properties, methods and
/// operators, the enumerations with their values, the global functions, properties and constants, then the
/// events of the event headers under sourceTree (a source checkout) with their parameters. Sorted and free of
/// addresses, so that the same registrations and headers give the same text.
String BuildScriptAPIReference(Context* context, asIScriptEngine* engine, const String& sourceTree);

}
