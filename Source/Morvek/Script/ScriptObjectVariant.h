// Script objects held in Variants: stored without a reference, read back only while they live.
#pragma once

#include <Morvek/Foundation/Variant.h>

class asIScriptObject;

namespace Morvek
{

/// Store a script object (or null) in a variant as VoidPtr, without a reference to it. The variant's tag
/// identifies the object for GetVariantScriptObject.
void SetVariantScriptObject(Variant& dest, asIScriptObject* object);
/// The script object a variant holds; null when it holds something else (a pointer stored otherwise
/// included) and once the object has been destroyed, also when a new object took its address.
asIScriptObject* GetVariantScriptObject(const Variant& value);

}
