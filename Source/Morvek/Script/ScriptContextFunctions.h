// What functions bound for scripts know of the script that is running: its engine context, and new script
// arrays built from engine vectors.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Script/ScriptArray.h>

namespace Morvek
{

class Context;
class Node;
class Object;
class Scene;
class Script;
class ScriptEventListener;
class ScriptFile;
class ScriptInstance;

/// Tell the running-script queries that a script subsystem made or let go of a context, so that none is
/// known by an address a new context may take.
void NoteScriptContextChange();
/// The Script subsystem of the script running on this thread; null when no script runs.
Script* GetScriptContextSubsystem();
/// The engine Context of the running script; null when no script runs.
Context* GetScriptContext();

/// The script file whose module holds the running function; null when no script runs or the function
/// belongs to no script file.
ScriptFile* GetScriptContextFile();
/// The script instance whose object's method is running; null in global functions, for objects created
/// otherwise and while the instance is being destroyed.
ScriptInstance* GetScriptContextInstance();
/// The node of that instance; null without one.
Node* GetScriptContextNode();
/// The scene of that node, else the script subsystem's default scene; null when neither exists.
Scene* GetScriptContextScene();
/// Where the running script's event subscriptions go: the script instance of the running object, else the
/// script file of the running function; null when none.
ScriptEventListener* GetScriptContextEventListener();
/// The same listener as an Object, the sender of events that scripts send.
Object* GetScriptContextEventListenerObject();

/// A new, empty script array of the declared type ("Array<int>"; pass a literal, the type is cached by
/// its address) with length elements. Null when no script runs or the array cannot be created.
CScriptArray* CreateScriptArray(const char* arrayDeclaration, unsigned length);

/// Copy a vector into a new script array by element assignment: values such as ints, hashes and integer
/// pairs bitwise, class values through their own copy. Null when no script runs; the caller hands the one
/// reference to the script.
template <class T> CScriptArray* VectorToArray(const PODVector<T>& vector, const char* arrayDeclaration)
{
    CScriptArray* array = CreateScriptArray(arrayDeclaration, vector.Size());
    if (!array)
        return nullptr;
    for (unsigned i = 0; i < array->GetLength(); ++i)
        *static_cast<T*>(array->At(i)) = vector[i];
    return array;
}

template <class T> CScriptArray* VectorToArray(const Vector<T>& vector, const char* arrayDeclaration)
{
    CScriptArray* array = CreateScriptArray(arrayDeclaration, vector.Size());
    if (!array)
        return nullptr;
    for (unsigned i = 0; i < array->GetLength(); ++i)
        *static_cast<T*>(array->At(i)) = vector[i];
    return array;
}

namespace Detail
{
template <class T> T* HandleTarget(T* pointer) { return pointer; }
template <class T> T* HandleTarget(const SharedPtr<T>& pointer) { return pointer.Get(); }
template <class T> T* HandleTarget(const WeakPtr<T>& pointer) { return pointer.Get(); }
}

/// Copy object pointers into a new script array of handles ("Array<Node@>"); each non-null element takes one
/// reference for the array. Works for vectors of raw, shared and weak pointers.
template <class V> CScriptArray* VectorToHandleArray(const V& vector, const char* arrayDeclaration)
{
    CScriptArray* array = CreateScriptArray(arrayDeclaration, vector.Size());
    if (!array)
        return nullptr;
    for (unsigned i = 0; i < array->GetLength(); ++i)
    {
        auto* object = Detail::HandleTarget(vector[i]);
        if (object)
            object->AddRef();
        *static_cast<decltype(object)*>(array->At(i)) = object;
    }
    return array;
}

}
