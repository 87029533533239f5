/*
 * Gives typed access to the values of a JSONFile's document through handles that pair a weak
 * reference to the file with a raw pointer into its value tree. Each read goes through GetValue,
 * which yields nothing once the file is gone; FindMember and FindElement then locate a value, and
 * small readers turn it, or its absence, into a result or a default. Writers build a value in the
 * document's allocator and attach it with AddMember or PushBack, which refuse any target of the
 * wrong kind. Engine types are stored as text and parsed back by the string utilities, and a
 * Variant is stored as an object holding its type name and that text.
 */
#include <Morvek/Resources/JSONValue.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Resources/JSONFile.h>

#include <rapidjson/document.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Morvek
{

namespace
{
// Count shared by every thread; relaxed order suffices because only the running total is read, and
// nothing else is published through it.
std::atomic<unsigned> jsonCheckFailures{0};
}

void ReportJSONCheckFailure() { jsonCheckFailures.fetch_add(1, std::memory_order_relaxed); }

unsigned GetJSONCheckFailures() { return jsonCheckFailures.load(std::memory_order_relaxed); }

// Handle with no value: every getter on it gives its default and every setter or adder does
// nothing.
const JSONValue JSONValue::EMPTY;

namespace
{

using rapidjson::Value;
using JSONAllocator = rapidjson::Document::AllocatorType;

// JSON_ANY accepts every kind, null and scalars included; a type outside the three cases matches
// nothing.
bool KindMatches(const Value& value, JSONValueType type)
{
    switch (type)
    {
    case JSON_ANY:
        return true;
    case JSON_OBJECT:
        return value.IsObject();
    case JSON_ARRAY:
        return value.IsArray();
    }
    return false;
}

// JSON_ANY and any other type give a null value, which CreateChild then adds as a plain null
// member or element.
Value MakeContainer(JSONValueType type)
{
    switch (type)
    {
    case JSON_OBJECT:
        return Value(rapidjson::kObjectType);
    case JSON_ARRAY:
        return Value(rapidjson::kArrayType);
    default:
        return Value(rapidjson::kNullType);
    }
}

// The text is copied into the document's allocator with an explicit length, so embedded zero bytes
// are kept.
Value MakeString(const String& text, JSONAllocator& allocator)
{
    return Value(text.CString(), static_cast<rapidjson::SizeType>(text.Length()), allocator);
}

// Only the literal true counts: the string "true" or the number 1 both read as false.
bool ReadBool(const Value* value) { return value && value->IsTrue(); }

// Reading in order from the narrowest type means a value that fits in int is returned unchanged;
// the wider cases only see values beyond 32 bits. For example, 4294967297 keeps its low 32 bits
// and reads as 1, and -4294967295 likewise reads as 1.
int ReadInt(const Value* value)
{
    if (!value)
        return 0;
    if (value->IsInt())
        return value->GetInt();
    // Wider integers keep their low 32 bits.
    if (value->IsInt64())
        return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value->GetInt64())));
    if (value->IsUint64())
        return static_cast<int>(static_cast<uint32_t>(value->GetUint64()));
    if (value->IsDouble())
    {
        // Not an integer: truncate, clamped to the 32-bit range.
        const double number = value->GetDouble();
        if (std::isnan(number))
            return 0;
        // Bounds are tested before the cast because converting an out-of-range double to int is
        // undefined. For example, 1e10 gives INT32_MAX, while -3.9 truncates toward zero to -3.
        if (number <= -2147483648.0)
            return INT32_MIN;
        if (number >= 2147483647.0)
            return INT32_MAX;
        return static_cast<int>(number);
    }
    return 0;
}

float ReadFloat(const Value* value)
{
    if (!value)
        return 0.0f;
    // GetDouble also converts integer values, so 7 reads as 7.0f; a double beyond the float range
    // becomes infinity in the cast.
    if (value->IsNumber())
        return static_cast<float>(value->GetDouble());
    // Non-finite numbers are saved as these strings, JSON having no numbers for them.
    if (value->IsString())
    {
        const char* text = value->GetString();
        if (!strcmp(text, "NaN"))
            return std::numeric_limits<float>::quiet_NaN();
        if (!strcmp(text, "Infinity"))
            return std::numeric_limits<float>::infinity();
        if (!strcmp(text, "-Infinity"))
            return -std::numeric_limits<float>::infinity();
    }
    return 0.0f;
}

// A missing member or one of another kind reads as an empty string, the same as a stored empty
// one.
String ReadString(const Value* value)
{
    if (!value || !value->IsString())
        return String();
    return String(value->GetString(), static_cast<unsigned>(value->GetStringLength()));
}

/// Text of a string value for the text parsers; "" for anything else, so they give their defaults.
const char* ReadText(const Value* value) { return value && value->IsString() ? value->GetString() : ""; }

/// Split at every ';', keeping empty pieces.
Vector<String> SplitKeepingEmpty(const String& text)
{
    Vector<String> pieces;
    // Each ';' ends a piece, so "a;;b" gives "a", "", "b" and a trailing ';' adds a final empty
    // piece; names therefore keep their positions.
    unsigned start = 0;
    for (;;)
    {
        const unsigned end = text.Find(';', start);
        if (end == NPOS)
        {
            pieces.Push(text.Substring(start));
            return pieces;
        }
        pieces.Push(text.Substring(start, end - start));
        start = end + 1;
    }
}

ResourceRef ParseResourceRef(const Value* value)
{
    // Exactly two pieces are needed, a type name and a resource name; anything else, including a
    // missing member, gives the default reference.
    const Vector<String> pieces = ReadString(value).Split(';');
    if (pieces.Size() != 2)
        return ResourceRef();
    return ResourceRef(StringHash(pieces[0]), pieces[1]);
}

ResourceRefList ParseResourceRefList(const Value* value)
{
    const String text = ReadString(value);
    if (text.Empty())
        return ResourceRefList();
    Vector<String> pieces = SplitKeepingEmpty(text);
    // The first piece is the type and the rest are names, so text holding only a type name gives a
    // list with no names.
    ResourceRefList list{StringHash(pieces[0])};
    list.names.Reserve(pieces.Size() - 1);
    for (unsigned i = 1; i < pieces.Size(); ++i)
        list.names.Push(pieces[i]);
    return list;
}

// Vector and map variants are never written by SetVariantValue or AddVariantValue, so they read
// back as an empty Variant; every other type is parsed from its text.
Variant ParseVariantValue(const Value* value, VariantType type)
{
    switch (type)
    {
    case VAR_RESOURCEREF:
        return ParseResourceRef(value);
    case VAR_RESOURCEREFLIST:
        return ParseResourceRefList(value);
    case VAR_VARIANTVECTOR:
    case VAR_VARIANTMAP:
        return Variant();
    default:
        return Variant(type, ReadText(value));
    }
}

// Without a file or a context there is no registry to name the type, so the text then starts with
// an empty type name.
const String& TypeNameOf(const JSONFile* file, StringHash type)
{
    const Context* context = file ? file->GetContext() : nullptr;
    return context ? context->GetTypeName(type) : String::EMPTY;
}

String ResourceRefText(const JSONFile* file, const ResourceRef& ref)
{
    String text(TypeNameOf(file, ref.type));
    text += ';';
    text += ref.name;
    return text;
}

String ResourceRefListText(const JSONFile* file, const ResourceRefList& list)
{
    String text(TypeNameOf(file, list.type));
    for (const String& name : list.names)
    {
        text += ';';
        text += name;
    }
    return text;
}

// The types whose text ToVectorVariant reads back, a float counting as a vector of one;
// SetVectorVariant and AddVectorVariant write nothing for any other type.
bool IsVectorVariantType(VariantType type)
{
    switch (type)
    {
    case VAR_FLOAT:
    case VAR_VECTOR2:
    case VAR_VECTOR3:
    case VAR_VECTOR4:
    case VAR_MATRIX3:
    case VAR_MATRIX3X4:
    case VAR_MATRIX4:
        return true;
    default:
        return false;
    }
}

}

// Both the file reference and the pointer are empty, so GetValue always gives null for such a
// handle.
JSONValue::JSONValue() : value_(nullptr) {}

JSONValue::JSONValue(JSONFile* file, rapidjson::Value* value) : file_(file), value_(value) {}

JSONValue::JSONValue(const JSONValue& rhs) = default;

JSONValue::~JSONValue() = default;

JSONValue& JSONValue::operator=(const JSONValue& rhs) = default;

JSONFile* JSONValue::GetFile() const { return file_.Get(); }

rapidjson::Value* JSONValue::GetValue() const
{
    // A handle whose document is gone must not reach into freed memory.
    return value_ && !file_.Expired() ? value_ : nullptr;
}

bool JSONValue::IsObject() const
{
    const Value* value = GetValue();
    return value && value->IsObject();
}

bool JSONValue::IsArray() const
{
    const Value* value = GetValue();
    return value && value->IsArray();
}

unsigned JSONValue::GetSize() const
{
    const Value* value = GetValue();
    return value && value->IsArray() ? static_cast<unsigned>(value->Size()) : 0u;
}

// Adding moves the member into the object, leaving the caller's value null. The returned pointer
// is taken from the member array directly after the add and addresses the new member even when an
// earlier member has the same name.
rapidjson::Value* JSONValue::AddMember(const String& name, rapidjson::Value& member)
{
    Value* value = GetValue();
    if (!value || !value->IsObject())
        return nullptr;
    JSONAllocator& allocator = file_->GetDocument()->GetAllocator();
    Value key = MakeString(name, allocator);
    value->AddMember(key, member, allocator);
    return &(value->MemberEnd() - 1)->value;
}

rapidjson::Value* JSONValue::PushBack(rapidjson::Value& element)
{
    Value* value = GetValue();
    if (!value || !value->IsArray())
        return nullptr;
    value->PushBack(element, file_->GetDocument()->GetAllocator());
    return &(*value)[value->Size() - 1];
}

// A linear search over the members that compares lengths before bytes, so names that differ only
// after an embedded zero stay distinct. When a name repeats, the first member of that name is
// found.
const rapidjson::Value* JSONValue::FindMember(const String& name) const
{
    const Value* value = GetValue();
    if (!value || !value->IsObject())
        return nullptr;
    const rapidjson::SizeType length = name.Length();
    for (auto i = value->MemberBegin(); i != value->MemberEnd(); ++i)
    {
        // Keys always come from parsed text or from our own setters, so they are strings.
        const Value& key = i->name;
        if (key.IsString() && key.GetStringLength() == length && !memcmp(key.GetString(), name.CString(), length))
            return &i->value;
    }
    return nullptr;
}

const rapidjson::Value* JSONValue::FindElement(unsigned index) const
{
    const Value* value = GetValue();
    if (!value || !value->IsArray() || index >= value->Size())
        return nullptr;
    return &(*value)[index];
}

JSONValue JSONValue::CreateChild(const String& name, JSONValueType type)
{
    Value child = MakeContainer(type);
    Value* added = AddMember(name, child);
    // The new member, not the first of that name: with a repeated name the caller still fills what it created.
    if (!added || !KindMatches(*added, type))
        return EMPTY;
    return JSONValue(file_.Get(), added);
}

// The element is looked up again by its index so that the kind check of GetChild applies; JSON_ANY
// yields a handle to a null element.
JSONValue JSONValue::CreateChild(JSONValueType type)
{
    Value child = MakeContainer(type);
    Value* added = PushBack(child);
    if (!added)
        return EMPTY;
    return GetChild(GetSize() - 1, type);
}

// A member of the wrong kind gives the empty handle, just as a missing member does. The cast is
// sound because the handle came from a writable tree.
JSONValue JSONValue::GetChild(const String& name, JSONValueType type) const
{
    const Value* child = FindMember(name);
    if (!child || !KindMatches(*child, type))
        return EMPTY;
    return JSONValue(file_.Get(), const_cast<Value*>(child));
}

JSONValue JSONValue::GetChild(unsigned index, JSONValueType type) const
{
    const Value* child = FindElement(index);
    if (!child || !KindMatches(*child, type))
        return EMPTY;
    return JSONValue(file_.Get(), const_cast<Value*>(child));
}

// GetChildNames and GetValueNames split an object's members between them: containers here, every
// other kind, null included, in GetValueNames.
Vector<String> JSONValue::GetChildNames() const
{
    Vector<String> names;
    const Value* value = GetValue();
    if (!value || !value->IsObject())
        return names;
    for (auto i = value->MemberBegin(); i != value->MemberEnd(); ++i)
    {
        if (i->value.IsObject() || i->value.IsArray())
            names.Push(ReadString(&i->name));
    }
    return names;
}

Vector<String> JSONValue::GetValueNames() const
{
    Vector<String> names;
    const Value* value = GetValue();
    if (!value || !value->IsObject())
        return names;
    for (auto i = value->MemberBegin(); i != value->MemberEnd(); ++i)
    {
        if (!i->value.IsObject() && !i->value.IsArray())
            names.Push(ReadString(&i->name));
    }
    return names;
}

// Setters by name. Values are built only once the target is known to be an object, except texts, whose
// building is cheap next to the document work.

void JSONValue::SetInt(const String& name, int value)
{
    // On a target that is not an object AddMember returns null and this value is dropped.
    Value member(value);
    AddMember(name, member);
}

void JSONValue::SetBool(const String& name, bool value)
{
    Value member(value);
    AddMember(name, member);
}

void JSONValue::SetFloat(const String& name, float value)
{
    // Widening a float to double is exact, so a saved value reads back through ReadFloat as the
    // same float; non-finite values are written as strings on save.
    Value member(static_cast<double>(value));
    AddMember(name, member);
}

void JSONValue::SetString(const String& name, const String& value)
{
    // The check comes first because the text is allocated in the document's pool and could not be
    // released if the add were refused, and because file_ may already be gone when the handle is
    // not an object.
    if (!IsObject())
        return;
    Value member = MakeString(value, file_->GetDocument()->GetAllocator());
    AddMember(name, member);
}

void JSONValue::SetVector2(const String& name, const Vector2& value) { SetString(name, value.ToString()); }
void JSONValue::SetVector3(const String& name, const Vector3& value) { SetString(name, value.ToString()); }
void JSONValue::SetVector4(const String& name, const Vector4& value) { SetString(name, value.ToString()); }
void JSONValue::SetQuaternion(const String& name, const Quaternion& value) { SetString(name, value.ToString()); }
void JSONValue::SetColor(const String& name, const Color& value) { SetString(name, value.ToString()); }
void JSONValue::SetIntRect(const String& name, const IntRect& value) { SetString(name, value.ToString()); }
void JSONValue::SetIntVector2(const String& name, const IntVector2& value) { SetString(name, value.ToString()); }
void JSONValue::SetMatrix3(const String& name, const Matrix3& value) { SetString(name, value.ToString()); }
void JSONValue::SetMatrix3x4(const String& name, const Matrix3x4& value) { SetString(name, value.ToString()); }
void JSONValue::SetMatrix4(const String& name, const Matrix4& value) { SetString(name, value.ToString()); }

// Writes nothing for a Variant of any other type, so no member is created.
void JSONValue::SetVectorVariant(const String& name, const Variant& value)
{
    if (IsVectorVariantType(value.GetType()))
        SetString(name, value.ToString());
}

void JSONValue::SetResourceRef(const String& name, const ResourceRef& value)
{
    // The kind check comes before building the text, which looks up the type name through the
    // context.
    if (IsObject())
        SetString(name, ResourceRefText(file_.Get(), value));
}

void JSONValue::SetResourceRefList(const String& name, const ResourceRefList& value)
{
    if (IsObject())
        SetString(name, ResourceRefListText(file_.Get(), value));
}

// The stored form is {"type": type name, "value": text}; GetVariant reads the name back to choose
// the parser for the text.
void JSONValue::SetVariant(const String& name, const Variant& value)
{
    JSONValue child = CreateChild(name, JSON_OBJECT);
    if (child.IsNull())
        return;
    child.SetString("type", value.GetTypeName());
    child.SetVariantValue("value", value);
}

// Vector and map variants are skipped here, so under SetVariant they leave an object that holds
// only its type name.
void JSONValue::SetVariantValue(const String& name, const Variant& value)
{
    switch (value.GetType())
    {
    case VAR_RESOURCEREF:
        SetResourceRef(name, value.GetResourceRef());
        return;
    case VAR_RESOURCEREFLIST:
        SetResourceRefList(name, value.GetResourceRefList());
        return;
    case VAR_VARIANTVECTOR:
    case VAR_VARIANTMAP:
        return;
    default:
        SetString(name, value.ToString());
        return;
    }
}

// Getters by name.

int JSONValue::GetInt(const String& name) const { return ReadInt(FindMember(name)); }
// By-name getters take the first member of that name and give their default when it is missing or
// of another kind.
bool JSONValue::GetBool(const String& name) const { return ReadBool(FindMember(name)); }
float JSONValue::GetFloat(const String& name) const { return ReadFloat(FindMember(name)); }
String JSONValue::GetString(const String& name) const { return ReadString(FindMember(name)); }
// Values that are not strings reach the parser as "", so each of these getters then gives its
// parser's default.
Vector2 JSONValue::GetVector2(const String& name) const { return ToVector2(ReadText(FindMember(name))); }
Vector3 JSONValue::GetVector3(const String& name) const { return ToVector3(ReadText(FindMember(name))); }
Vector4 JSONValue::GetVector4(const String& name) const { return ToVector4(ReadText(FindMember(name))); }
Variant JSONValue::GetVectorVariant(const String& name) const { return ToVectorVariant(ReadText(FindMember(name))); }
Quaternion JSONValue::GetQuaternion(const String& name) const { return ToQuaternion(ReadText(FindMember(name))); }
Color JSONValue::GetColor(const String& name) const { return ToColor(ReadText(FindMember(name))); }
IntRect JSONValue::GetIntRect(const String& name) const { return ToIntRect(ReadText(FindMember(name))); }
IntVector2 JSONValue::GetIntVector2(const String& name) const { return ToIntVector2(ReadText(FindMember(name))); }
Matrix3 JSONValue::GetMatrix3(const String& name) const { return ToMatrix3(ReadText(FindMember(name))); }
Matrix3x4 JSONValue::GetMatrix3x4(const String& name) const { return ToMatrix3x4(ReadText(FindMember(name))); }
Matrix4 JSONValue::GetMatrix4(const String& name) const { return ToMatrix4(ReadText(FindMember(name))); }
ResourceRef JSONValue::GetResourceRef(const String& name) const { return ParseResourceRef(FindMember(name)); }

ResourceRefList JSONValue::GetResourceRefList(const String& name) const
{
    return ParseResourceRefList(FindMember(name));
}

// A missing child or an unknown type name falls through to ParseVariantValue, which parses the
// text for that type.
Variant JSONValue::GetVariant(const String& name) const
{
    const JSONValue child = GetChild(name, JSON_OBJECT);
    if (child.IsNull())
        return Variant();
    return child.GetVariantValue("value", Variant::GetTypeFromName(child.GetString("type")));
}

Variant JSONValue::GetVariantValue(const String& name, VariantType type) const
{
    return ParseVariantValue(FindMember(name), type);
}

// Adders.

void JSONValue::AddInt(int value)
{
    // On a target that is not an array PushBack returns null and this element is dropped.
    Value element(value);
    PushBack(element);
}

void JSONValue::AddBool(bool value)
{
    Value element(value);
    PushBack(element);
}

void JSONValue::AddFloat(float value)
{
    Value element(static_cast<double>(value));
    PushBack(element);
}

void JSONValue::AddString(const String& value)
{
    // Checked before allocating, for the same reasons as in SetString.
    if (!IsArray())
        return;
    Value element = MakeString(value, file_->GetDocument()->GetAllocator());
    PushBack(element);
}

void JSONValue::AddVector2(const Vector2& value) { AddString(value.ToString()); }
void JSONValue::AddVector3(const Vector3& value) { AddString(value.ToString()); }
void JSONValue::AddVector4(const Vector4& value) { AddString(value.ToString()); }
void JSONValue::AddQuaternion(const Quaternion& value) { AddString(value.ToString()); }
void JSONValue::AddColor(const Color& value) { AddString(value.ToString()); }
void JSONValue::AddIntRect(const IntRect& value) { AddString(value.ToString()); }
void JSONValue::AddIntVector2(const IntVector2& value) { AddString(value.ToString()); }
void JSONValue::AddMatrix3(const Matrix3& value) { AddString(value.ToString()); }
void JSONValue::AddMatrix3x4(const Matrix3x4& value) { AddString(value.ToString()); }
void JSONValue::AddMatrix4(const Matrix4& value) { AddString(value.ToString()); }

// Other types add no element, so later indices do not shift.
void JSONValue::AddVectorVariant(const Variant& value)
{
    if (IsVectorVariantType(value.GetType()))
        AddString(value.ToString());
}

void JSONValue::AddResourceRef(const ResourceRef& value)
{
    if (IsArray())
        AddString(ResourceRefText(file_.Get(), value));
}

void JSONValue::AddResourceRefList(const ResourceRefList& value)
{
    if (IsArray())
        AddString(ResourceRefListText(file_.Get(), value));
}

// Adds an element object holding the type name and the text, read back by GetVariant by index.
void JSONValue::AddVariant(const Variant& value)
{
    JSONValue child = CreateChild(JSON_OBJECT);
    if (child.IsNull())
        return;
    child.SetString("type", value.GetTypeName());
    child.SetVariantValue("value", value);
}

// Vector and map variants add no element, so the indices of elements that follow do not shift.
void JSONValue::AddVariantValue(const Variant& value)
{
    switch (value.GetType())
    {
    case VAR_RESOURCEREF:
        AddResourceRef(value.GetResourceRef());
        return;
    case VAR_RESOURCEREFLIST:
        AddResourceRefList(value.GetResourceRefList());
        return;
    case VAR_VARIANTVECTOR:
    case VAR_VARIANTMAP:
        return;
    default:
        AddString(value.ToString());
        return;
    }
}

// Getters by index.

int JSONValue::GetInt(unsigned index) const { return ReadInt(FindElement(index)); }
// Indices past the end, or a handle that is not an array, give each getter's default.
bool JSONValue::GetBool(unsigned index) const { return ReadBool(FindElement(index)); }
float JSONValue::GetFloat(unsigned index) const { return ReadFloat(FindElement(index)); }
String JSONValue::GetString(unsigned index) const { return ReadString(FindElement(index)); }
Vector2 JSONValue::GetVector2(unsigned index) const { return ToVector2(ReadText(FindElement(index))); }
Vector3 JSONValue::GetVector3(unsigned index) const { return ToVector3(ReadText(FindElement(index))); }
Vector4 JSONValue::GetVector4(unsigned index) const { return ToVector4(ReadText(FindElement(index))); }
Variant JSONValue::GetVectorVariant(unsigned index) const { return ToVectorVariant(ReadText(FindElement(index))); }
Quaternion JSONValue::GetQuaternion(unsigned index) const { return ToQuaternion(ReadText(FindElement(index))); }
Color JSONValue::GetColor(unsigned index) const { return ToColor(ReadText(FindElement(index))); }
IntRect JSONValue::GetIntRect(unsigned index) const { return ToIntRect(ReadText(FindElement(index))); }
IntVector2 JSONValue::GetIntVector2(unsigned index) const { return ToIntVector2(ReadText(FindElement(index))); }
Matrix3 JSONValue::GetMatrix3(unsigned index) const { return ToMatrix3(ReadText(FindElement(index))); }
Matrix3x4 JSONValue::GetMatrix3x4(unsigned index) const { return ToMatrix3x4(ReadText(FindElement(index))); }
Matrix4 JSONValue::GetMatrix4(unsigned index) const { return ToMatrix4(ReadText(FindElement(index))); }
ResourceRef JSONValue::GetResourceRef(unsigned index) const { return ParseResourceRef(FindElement(index)); }

ResourceRefList JSONValue::GetResourceRefList(unsigned index) const { return ParseResourceRefList(FindElement(index)); }

// The element must be an object; any other kind at that index reads as an empty Variant.
Variant JSONValue::GetVariant(unsigned index) const
{
    const JSONValue child = GetChild(index, JSON_OBJECT);
    if (child.IsNull())
        return Variant();
    return child.GetVariantValue("value", Variant::GetTypeFromName(child.GetString("type")));
}

Variant JSONValue::GetVariantValue(unsigned index, VariantType type) const
{
    return ParseVariantValue(FindElement(index), type);
}

}
