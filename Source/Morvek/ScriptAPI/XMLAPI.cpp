/*
 * Exposes XML documents and XPath queries to AngelScript: XMLFile as a resource with XML members,
 * and XMLElement, XPathResultSet and XPathQuery as value types. Where a C++ signature does not fit
 * the script declaration, a small wrapper in the anonymous namespace takes the object as its last
 * parameter (asCALL_CDECL_OBJLAST), supplies fixed arguments, or converts between engine vectors
 * and script arrays. BindXMLScriptApi drives the whole process: the XMLFile resource members, then
 * the three value types, then their members, and last the XMLFile members that return elements.
 * This order matters because each declaration may only name types the engine already knows.
 */
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Resources/XPathQuery.h>
#include <Morvek/Resources/XPathResultSet.h>
#include <Morvek/Script/ScriptArray.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>

#include <angelscript.h>

#include <utility>

namespace Morvek
{

namespace
{

// Scripts give only the query string; the second argument of SelectSingle is always passed as
// nullptr. ptr is the script object, placed last as asCALL_CDECL_OBJLAST requires.
XMLElement XMLElementSelectSingle(const String& query, const XMLElement* ptr)
{
    return ptr->SelectSingle(query, nullptr);
}

// Same shape as XMLElementSelectSingle, but returns every match as an XPathResultSet value.
XPathResultSet XMLElementSelect(const String& query, const XMLElement* ptr) { return ptr->Select(query, nullptr); }

// The element form writes the reference to "value", where the getters read it; the name is not used.
bool XMLElementSetResourceRef(const String& /*name*/, const ResourceRef& value, XMLElement* ptr)
{
    return ptr->SetResourceRef(value);
}

// As with the single reference, the name is accepted to keep the script signature and then
// dropped.
bool XMLElementSetResourceRefList(const String& /*name*/, const ResourceRefList& value, XMLElement* ptr)
{
    return ptr->SetResourceRefList(value);
}

/// A null array is a failure and leaves the element as it was.
bool XMLElementSetVariantVector(CScriptArray* array, XMLElement* ptr)
{
    if (!array)
        return false;
    // ArrayToVector first copies the script array into a Variant vector; the element's result,
    // true or false, goes back to the script.
    return ptr->SetVariantVector(ArrayToVector<Variant>(array));
}

// VectorToArray builds a new script array; the type name passed here matches the declared return
// type, Array<String>.
CScriptArray* XMLElementGetAttributeNames(const XMLElement* ptr)
{
    return VectorToArray<String>(ptr->GetAttributeNames(), "Array<String>");
}

CScriptArray* XMLElementGetVariantVector(const XMLElement* ptr)
{
    // The same conversion in the other direction for the Variant vector; the type name again
    // matches the declaration "Array<Variant>@ GetVariantVector() const".
    return VectorToArray<Variant>(ptr->GetVariantVector(), "Array<Variant>");
}

// Declared const for scripts, but it moves the element's own result index.
XMLElement XMLElementGetNextResult(XMLElement* ptr) { return ptr->NextResult(); }

/// Past the end a null element, not an exception.
XMLElement XPathResultSetAt(unsigned index, const XPathResultSet* ptr) { return (*ptr)[index]; }

// Backs the get_firstResult property of XPathResultSet.
XMLElement XPathResultSetGetFirstResult(const XPathResultSet* ptr) { return ptr->FirstResult(); }

// The element arrives by value, as the declarations say.
template <class R, R (XPathQuery::*Method)(const XMLElement&) const>
R XPathQueryEvaluateAs(XMLElement element, const XPathQuery* ptr)
{
    // (ptr->*Method) calls the member chosen by the template arguments, so all four Evaluate
    // registrations share this body. R must equal that member's return type, as in
    // XPathQueryEvaluateAs<float, &XPathQuery::EvaluateToFloat>.
    return (ptr->*Method)(element);
}

// The query property always passes String::EMPTY and true as the last two SetQuery arguments,
// matching the defaults in the script declaration of SetQuery. It drops the bool result, since
// this setter returns void.
void XPathQuerySetQuery(const String& queryString, XPathQuery* ptr) { ptr->SetQuery(queryString, String::EMPTY, true); }

// Returns a String by value, so the script gets its own copy of the query text.
String XPathQueryGetQuery(const XPathQuery* ptr) { return ptr->GetQuery(); }

bool XMLFileSaveFile(File* file, const String& indentation, const XMLFile* xmlFile)
{
    // Copied to a local for the same reason as in XMLFileToString.
    const String indent(indentation);
    // A null file yields false and Save is never called, since && stops at the first false
    // operand.
    return file && xmlFile->Save(*file, indent);
}

// The result goes back to scripts through a local, as with ResultThroughLocal.
XMLElement XMLFileGetRootDefault(XMLFile* xmlFile)
{
    XMLElement result = xmlFile->GetRoot();
    return XMLElement(result);
}

String XMLFileToString(const String& indentation, const XMLFile* xmlFile)
{
    // The argument may lie in the script's stack, which is only 4-byte aligned.
    const String indent(indentation);
    // The result is moved into the returned String rather than copied.
    String result = xmlFile->ToString(indent);
    return String(std::move(result));
}

// The element arrives by value and is applied to this file through XMLFile::Patch.
void XMLFilePatchElement(XMLElement element, XMLFile* xmlFile) { xmlFile->Patch(element); }

// XMLElement is a value type, so it needs constructors and opAssign besides its methods.
// Overloaded C++ members use asMETHODPR, and members whose C++ signature differs from the script
// one go through the wrappers above.
void RegisterXMLElement(asIScriptEngine* engine)
{
    const char* name = "XMLElement";
    BindValueConstructors<XMLElement>(engine, name);
    engine->RegisterObjectMethod(name, "XMLElement& opAssign(const XMLElement&in)",
        asMETHODPR(XMLElement, operator=, (const XMLElement&), XMLElement&), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "XMLElement CreateChild(const String&in)",
        asMETHODPR(XMLElement, CreateChild, (const String&), XMLElement), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool RemoveChild(const XMLElement&in)",
        asMETHODPR(XMLElement, RemoveChild, (const XMLElement&), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool RemoveChild(const String&in)",
        asMETHODPR(XMLElement, RemoveChild, (const String&), bool), asCALL_THISCALL);
    // The script compiler fills in defaults written in a declaration, so RemoveChildren() with no
    // argument passes an empty String to the C++ method.
    engine->RegisterObjectMethod(name, "bool RemoveChildren(const String&in name = String())",
        asMETHODPR(XMLElement, RemoveChildren, (const String&), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool RemoveAttribute(const String&in name = String())",
        asMETHODPR(XMLElement, RemoveAttribute, (const String&), bool), asCALL_THISCALL);
    // Wrapper functions take the object as their last parameter, hence asCALL_CDECL_OBJLAST
    // instead of asCALL_THISCALL.
    engine->RegisterObjectMethod(name, "XMLElement SelectSingle(const String&in)", asFUNCTION(XMLElementSelectSingle),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "XMLElement SelectSinglePrepared(const XPathQuery&in)",
        asMETHOD(XMLElement, SelectSinglePrepared), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "XPathResultSet Select(const String&in)", asFUNCTION(XMLElementSelect),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "XPathResultSet SelectPrepared(const XPathQuery&in)",
        asMETHOD(XMLElement, SelectPrepared), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetValue(const String&in)",
        asMETHODPR(XMLElement, SetValue, (const String&), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetAttribute(const String&in, const String&in)",
        asMETHODPR(XMLElement, SetAttribute, (const String&, const String&), bool), asCALL_THISCALL);
    // The one-string SetAttribute is a separate C++ overload, picked by asMETHODPR like the
    // two-string form.
    engine->RegisterObjectMethod(name, "bool SetAttribute(const String&in)",
        asMETHODPR(XMLElement, SetAttribute, (const String&), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetBool(const String&in, bool)", asMETHOD(XMLElement, SetBool),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetBoundingBox(const BoundingBox&in)",
        asMETHOD(XMLElement, SetBoundingBox), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetColor(const String&in, const Color&in)", asMETHOD(XMLElement, SetColor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetFloat(const String&in, float)", asMETHOD(XMLElement, SetFloat),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetInt(const String&in, int)", asMETHOD(XMLElement, SetInt),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetUInt(const String&in, uint)", asMETHOD(XMLElement, SetUInt),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetQuaternion(const String&in, const Quaternion&in)",
        asMETHOD(XMLElement, SetQuaternion), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetVariant(const Variant&in)", asMETHOD(XMLElement, SetVariant),
        asCALL_THISCALL);
    // Goes through a wrapper that drops the name argument.
    engine->RegisterObjectMethod(name, "bool SetResourceRef(const String&in, const ResourceRef&in)",
        asFUNCTION(XMLElementSetResourceRef), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool SetResourceRefList(const String&in, const ResourceRefList&in)",
        asFUNCTION(XMLElementSetResourceRefList), asCALL_CDECL_OBJLAST);
    // Array<Variant>@+ hands the wrapper a plain pointer, which is null when the script passes
    // null.
    engine->RegisterObjectMethod(name, "bool SetVariantVector(Array<Variant>@+)",
        asFUNCTION(XMLElementSetVariantVector), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool SetVariantMap(const VariantMap&in)", asMETHOD(XMLElement, SetVariantMap),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetVector2(const String&in, const Vector2&in)",
        asMETHOD(XMLElement, SetVector2), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetVector3(const String&in, const Vector3&in)",
        asMETHOD(XMLElement, SetVector3), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetVector4(const String&in, const Vector4&in)",
        asMETHOD(XMLElement, SetVector4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetVectorVariant(const String&in, const Variant&in)",
        asMETHOD(XMLElement, SetVectorVariant), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetMatrix3(const String&in, const Matrix3&in)",
        asMETHOD(XMLElement, SetMatrix3), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetMatrix3x4(const String&in, const Matrix3x4&in)",
        asMETHOD(XMLElement, SetMatrix3x4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetMatrix4(const String&in, const Matrix4&in)",
        asMETHOD(XMLElement, SetMatrix4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool HasAttribute(const String&in) const",
        asMETHODPR(XMLElement, HasAttribute, (const String&) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "String GetValue() const", asMETHOD(XMLElement, GetValue), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "String GetAttribute(const String&in arg0 = String()) const",
        asMETHODPR(XMLElement, GetAttribute, (const String&) const, String), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "String GetAttributeLower(const String&in) const",
        asMETHODPR(XMLElement, GetAttributeLower, (const String&) const, String), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "String GetAttributeUpper(const String&in) const",
        asMETHODPR(XMLElement, GetAttributeUpper, (const String&) const, String), asCALL_THISCALL);
    // Array<String>@ has no +, so the returned pointer carries the reference that the script will
    // own.
    engine->RegisterObjectMethod(name, "Array<String>@ GetAttributeNames() const",
        asFUNCTION(XMLElementGetAttributeNames), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool HasChild(const String&in) const",
        asMETHODPR(XMLElement, HasChild, (const String&) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "XMLElement GetChild(const String&in name = String()) const",
        asMETHODPR(XMLElement, GetChild, (const String&) const, XMLElement), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "XMLElement GetNext(const String&in name = String()) const",
        asMETHODPR(XMLElement, GetNext, (const String&) const, XMLElement), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool GetBool(const String&in) const", asMETHOD(XMLElement, GetBool),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "BoundingBox GetBoundingBox() const", asMETHOD(XMLElement, GetBoundingBox),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Color GetColor(const String&in) const", asMETHOD(XMLElement, GetColor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float GetFloat(const String&in) const", asMETHOD(XMLElement, GetFloat),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "uint GetUInt(const String&in) const", asMETHOD(XMLElement, GetUInt),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "int GetInt(const String&in) const", asMETHOD(XMLElement, GetInt),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Quaternion GetQuaternion(const String&in) const",
        asMETHOD(XMLElement, GetQuaternion), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Variant GetVariant() const", asMETHOD(XMLElement, GetVariant), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "ResourceRef GetResourceRef() const", asMETHOD(XMLElement, GetResourceRef),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "ResourceRefList GetResourceRefList() const",
        asMETHOD(XMLElement, GetResourceRefList), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Array<Variant>@ GetVariantVector() const",
        asFUNCTION(XMLElementGetVariantVector), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "VariantMap GetVariantMap() const", asMETHOD(XMLElement, GetVariantMap),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector2 GetVector2(const String&in) const", asMETHOD(XMLElement, GetVector2),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector3 GetVector3(const String&in) const", asMETHOD(XMLElement, GetVector3),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector4 GetVector4(const String&in) const", asMETHOD(XMLElement, GetVector4),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Variant GetVectorVariant(const String&in) const",
        asMETHOD(XMLElement, GetVectorVariant), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Matrix3 GetMatrix3(const String&in) const", asMETHOD(XMLElement, GetMatrix3),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Matrix3x4 GetMatrix3x4(const String&in) const",
        asMETHOD(XMLElement, GetMatrix3x4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Matrix4 GetMatrix4(const String&in) const", asMETHOD(XMLElement, GetMatrix4),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool set_value(const String&in)",
        asMETHODPR(XMLElement, SetValue, (const String&), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "String get_value() const", asMETHOD(XMLElement, GetValue), asCALL_THISCALL);
    // name is read-only: only get_name is registered.
    engine->RegisterObjectMethod(name, "String get_name() const", asMETHOD(XMLElement, GetName), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "uint get_numAttributes() const", asMETHOD(XMLElement, GetNumAttributes),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_isNull() const", asMETHOD(XMLElement, IsNull), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_notNull() const", asMETHOD(XMLElement, NotNull), asCALL_THISCALL);
    // parent returns a new XMLElement value, not a reference into the current one.
    engine->RegisterObjectMethod(name, "XMLElement get_parent() const", asMETHOD(XMLElement, GetParent),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "XMLFile@+ get_file() const", asMETHOD(XMLElement, GetFile), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "XMLElement get_nextResult() const", asFUNCTION(XMLElementGetNextResult),
        asCALL_CDECL_OBJLAST);
}

// Scripts can read results only by index, first result, size and emptiness. Apart from
// construction and assignment, a set comes from the Select calls and Evaluate.
void RegisterXPathResultSet(asIScriptEngine* engine)
{
    const char* name = "XPathResultSet";
    BindValueConstructors<XPathResultSet>(engine, name);
    engine->RegisterObjectMethod(name, "XPathResultSet& opAssign(const XPathResultSet&in)",
        asMETHODPR(XPathResultSet, operator=, (const XPathResultSet&), XPathResultSet&), asCALL_THISCALL);
    // opIndex returns a copy, so result[i] can be read but not assigned through.
    engine->RegisterObjectMethod(name, "XMLElement opIndex(uint index)", asFUNCTION(XPathResultSetAt),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "XMLElement get_firstResult()", asFUNCTION(XPathResultSetGetFirstResult),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "uint get_size()", asMETHOD(XPathResultSet, Size), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_empty()", asMETHOD(XPathResultSet, Empty), asCALL_THISCALL);
}

// XPathQuery registers its behaviours by hand instead of through BindValueConstructors. It has a
// default constructor, a constructor from a query string with an optional second string, and a
// destructor.
void RegisterXPathQuery(asIScriptEngine* engine)
{
    const char* name = "XPathQuery";
    engine->RegisterObjectBehaviour(name, asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION(ValueConstructor<XPathQuery>::Construct), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(name, asBEHAVE_CONSTRUCT, "void f(const String&in, const String& arg1 = String())",
        asFUNCTION((ValueConstructor<XPathQuery, const String&, const String&>::Construct)), asCALL_CDECL_OBJLAST);
    // Unlike the constructors, the destructor is registered with asCALL_GENERIC, so DestructValue
    // must take the engine's generic-call interface rather than the object pointer.
    engine->RegisterObjectBehaviour(name, asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue<XPathQuery>),
        asCALL_GENERIC);
    engine->RegisterObjectMethod(name, "void Bind()", asMETHOD(XPathQuery, Bind), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetVariable(const String&in, bool)",
        asMETHODPR(XPathQuery, SetVariable, (const String&, bool), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetVariable(const String&in, float)",
        asMETHODPR(XPathQuery, SetVariable, (const String&, float), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetVariable(const String&in, const String&in)",
        asMETHODPR(XPathQuery, SetVariable, (const String&, const String&), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool SetVariable(const String&in, const XPathResultSet&in)",
        asMETHODPR(XPathQuery, SetVariable, (const String&, const XPathResultSet&), bool), asCALL_THISCALL);
    // Scripts may give just the query; the other two arguments default to an empty String and
    // true.
    engine->RegisterObjectMethod(name, "bool SetQuery(const String&, const String& arg1 = String(), bool arg2 = true)",
        asMETHOD(XPathQuery, SetQuery), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void Clear()", asMETHOD(XPathQuery, Clear), asCALL_THISCALL);
    // Each result type gets its own instance of XPathQueryEvaluateAs, naming the XPathQuery member
    // it forwards to.
    engine->RegisterObjectMethod(name, "bool EvaluateToBool(XMLElement)",
        asFUNCTION((XPathQueryEvaluateAs<bool, &XPathQuery::EvaluateToBool>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "float EvaluateToFloat(XMLElement)",
        asFUNCTION((XPathQueryEvaluateAs<float, &XPathQuery::EvaluateToFloat>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "String EvaluateToString(XMLElement)",
        asFUNCTION((XPathQueryEvaluateAs<String, &XPathQuery::EvaluateToString>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "XPathResultSet Evaluate(XMLElement)",
        asFUNCTION((XPathQueryEvaluateAs<XPathResultSet, &XPathQuery::Evaluate>)), asCALL_CDECL_OBJLAST);
    // The query property uses wrappers so that the setter can supply SetQuery's extra arguments
    // and the getter can return a copy.
    engine->RegisterObjectMethod(name, "void set_query(const String&)", asFUNCTION(XPathQuerySetQuery),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "String get_query() const", asFUNCTION(XPathQueryGetQuery),
        asCALL_CDECL_OBJLAST);
}

// Adds the XML-specific members to XMLFile. It runs last because CreateRoot, GetRoot, root and
// Patch name XMLElement, which is registered just before.
void RegisterXMLFileMembers(asIScriptEngine* engine)
{
    const char* name = "XMLFile";
    engine->RegisterObjectMethod(name, "bool FromString(const String&in)", asMETHOD(XMLFile, FromString),
        asCALL_THISCALL);
    // ResultThroughLocal<&XMLFile::CreateRoot> adapts the member to the object-last convention and
    // returns the element through a local, as XMLFileGetRootDefault does.
    engine->RegisterObjectMethod(name, "XMLElement CreateRoot(const String&in)",
        asFUNCTION(ResultThroughLocal<&XMLFile::CreateRoot>::Call), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "XMLElement GetRoot(const String&in name = String())",
        asFUNCTION(ResultThroughLocal<&XMLFile::GetRoot>::Call), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool Save(File@+, const String&in) const", asFUNCTION(XMLFileSaveFile),
        asCALL_CDECL_OBJLAST);
    // The default indentation is one tab character, written out in the declaration.
    engine->RegisterObjectMethod(name, "String ToString(const String&in = String(\"\t\")) const",
        asFUNCTION(XMLFileToString), asCALL_CDECL_OBJLAST);
    // The root property takes no name, so it calls GetRoot with no argument through its own
    // wrapper instead of ResultThroughLocal.
    engine->RegisterObjectMethod(name, "XMLElement get_root()", asFUNCTION(XMLFileGetRootDefault),
        asCALL_CDECL_OBJLAST);
    // Patch accepts either a whole file handle or a single element; the element form needs a
    // wrapper because the element arrives by value.
    engine->RegisterObjectMethod(name, "void Patch(XMLFile@+)", asMETHODPR(XMLFile, Patch, (XMLFile*), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void Patch(XMLElement)", asFUNCTION(XMLFilePatchElement), asCALL_CDECL_OBJLAST);
}

}

// Entry point for the XML script API. The order of the calls below is required, since each
// declaration may only name types the engine already knows.
void BindXMLScriptApi(asIScriptEngine* engine)
{
    // XMLFile's resource members come first, ahead of the XMLElement members whose get_file
    // declaration returns XMLFile@+.
    BindResourceMembers<XMLFile>(engine, "XMLFile");

    // The three name each other: all types first, then their members.
    engine->RegisterObjectType("XMLElement", sizeof(XMLElement), asOBJ_VALUE | asGetTypeTraits<XMLElement>());
    // asGetTypeTraits derives the value-type flags from the C++ class, such as whether it has a
    // constructor, destructor or assignment, so the flags stay in step with the class.
    engine->RegisterObjectType("XPathResultSet", sizeof(XPathResultSet),
        asOBJ_VALUE | asGetTypeTraits<XPathResultSet>());
    engine->RegisterObjectType("XPathQuery", sizeof(XPathQuery), asOBJ_VALUE | asGetTypeTraits<XPathQuery>());
    // Member registration can start only now that all three value types exist.
    RegisterXMLElement(engine);
    RegisterXPathResultSet(engine);
    RegisterXPathQuery(engine);

    RegisterXMLFileMembers(engine);
}

}
