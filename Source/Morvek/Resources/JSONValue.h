// Handle on one value inside a JSON document, with typed access by key and by index.
#pragma once

#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{
/// Called when one of the JSON library's internal checks fails. The engine checks every value's kind
/// before touching it, so this never happens by design; it counts instead of aborting the process.
void ReportJSONCheckFailure();
/// Number of failed JSON library checks since the process started (zero unless the engine is wrong).
unsigned GetJSONCheckFailures();
}

// Defined here, before the library's first header anywhere in the engine, so that every translation unit
// sees the same definition.
#ifndef RAPIDJSON_ASSERT
#define RAPIDJSON_ASSERT(x) ((x) ? static_cast<void>(0) : ::Morvek::ReportJSONCheckFailure())
#endif

#include <rapidjson/fwd.h>

namespace Morvek
{

class JSONFile;

/// Kind of JSON value a caller asks for or creates.
enum JSONValueType
{
    /// Any kind (when asking); a JSON null (when creating a member).
    JSON_ANY = 0,
    JSON_OBJECT,
    JSON_ARRAY
};

/// Copyable handle on a value of a JSONFile's document. It stays valid while its file lives and while
/// its value keeps its place: adding members or elements to an object or array may move the ones already
/// there, and replacing the root (CreateRoot, loading) invalidates every handle into the document. Once
/// the file is gone every operation acts as on the empty handle.
///
/// Engine values are stored as JSON strings in their text forms; booleans, ints and floats as JSON
/// literals and numbers. Set operations need an object and always append a new member (an existing key
/// is not replaced; reads by key find the first). Add operations need an array. Reads of a missing key,
/// an index out of range or a value of another kind give the type's default.
class JSONValue
{
public:
    /// The empty handle.
    JSONValue();
    JSONValue(JSONFile* file, rapidjson::Value* value);
    JSONValue(const JSONValue& rhs);
    ~JSONValue();
    JSONValue& operator=(const JSONValue& rhs);

    /// Whether the handle points at no value (a JSON null value is still a value).
    bool IsNull() const { return value_ == nullptr; }
    bool NotNull() const { return value_ != nullptr; }
    bool IsObject() const;
    bool IsArray() const;
    /// Element count of an array; 0 for anything else.
    unsigned GetSize() const;

    /// On an object: append a member holding an empty object, an empty array or (JSON_ANY) a null, and
    /// return a handle to it. The empty handle on anything else.
    JSONValue CreateChild(const String& name, JSONValueType type = JSON_OBJECT);
    /// On an array: append such an element and return a handle to it.
    JSONValue CreateChild(JSONValueType type = JSON_OBJECT);
    /// First member of that name when its kind matches; else the empty handle.
    JSONValue GetChild(const String& name, JSONValueType type = JSON_ANY) const;
    /// Element at that index when in range and its kind matches; else the empty handle.
    JSONValue GetChild(unsigned index, JSONValueType type = JSON_ANY) const;
    /// Names of the members holding objects or arrays, in member order.
    Vector<String> GetChildNames() const;
    /// Names of the other members (numbers, strings, booleans, nulls), in member order.
    Vector<String> GetValueNames() const;

    void SetInt(const String& name, int value);
    void SetBool(const String& name, bool value);
    void SetFloat(const String& name, float value);
    void SetVector2(const String& name, const Vector2& value);
    void SetVector3(const String& name, const Vector3& value);
    void SetVector4(const String& name, const Vector4& value);
    void SetVectorVariant(const String& name, const Variant& value);
    void SetQuaternion(const String& name, const Quaternion& value);
    void SetColor(const String& name, const Color& value);
    void SetString(const String& name, const String& value);
    void SetResourceRef(const String& name, const ResourceRef& value);
    void SetResourceRefList(const String& name, const ResourceRefList& value);
    void SetIntRect(const String& name, const IntRect& value);
    void SetIntVector2(const String& name, const IntVector2& value);
    void SetMatrix3(const String& name, const Matrix3& value);
    void SetMatrix3x4(const String& name, const Matrix3x4& value);
    void SetMatrix4(const String& name, const Matrix4& value);
    /// A child object with the members "type" and "value".
    void SetVariant(const String& name, const Variant& value);
    /// The value alone, in the form its type implies.
    void SetVariantValue(const String& name, const Variant& value);

    int GetInt(const String& name) const;
    bool GetBool(const String& name) const;
    float GetFloat(const String& name) const;
    Vector2 GetVector2(const String& name) const;
    Vector3 GetVector3(const String& name) const;
    Vector4 GetVector4(const String& name) const;
    Variant GetVectorVariant(const String& name) const;
    Quaternion GetQuaternion(const String& name) const;
    Color GetColor(const String& name) const;
    String GetString(const String& name) const;
    ResourceRef GetResourceRef(const String& name) const;
    ResourceRefList GetResourceRefList(const String& name) const;
    IntRect GetIntRect(const String& name) const;
    IntVector2 GetIntVector2(const String& name) const;
    Matrix3 GetMatrix3(const String& name) const;
    Matrix3x4 GetMatrix3x4(const String& name) const;
    Matrix4 GetMatrix4(const String& name) const;
    Variant GetVariant(const String& name) const;
    Variant GetVariantValue(const String& name, VariantType type) const;

    void AddInt(int value);
    void AddBool(bool value);
    void AddFloat(float value);
    void AddVector2(const Vector2& value);
    void AddVector3(const Vector3& value);
    void AddVector4(const Vector4& value);
    void AddVectorVariant(const Variant& value);
    void AddQuaternion(const Quaternion& value);
    void AddColor(const Color& value);
    void AddString(const String& value);
    void AddResourceRef(const ResourceRef& value);
    void AddResourceRefList(const ResourceRefList& value);
    void AddIntRect(const IntRect& value);
    void AddIntVector2(const IntVector2& value);
    void AddMatrix3(const Matrix3& value);
    void AddMatrix3x4(const Matrix3x4& value);
    void AddMatrix4(const Matrix4& value);
    void AddVariant(const Variant& value);
    void AddVariantValue(const Variant& value);

    int GetInt(unsigned index) const;
    bool GetBool(unsigned index) const;
    float GetFloat(unsigned index) const;
    Vector2 GetVector2(unsigned index) const;
    Vector3 GetVector3(unsigned index) const;
    Vector4 GetVector4(unsigned index) const;
    Variant GetVectorVariant(unsigned index) const;
    Quaternion GetQuaternion(unsigned index) const;
    Color GetColor(unsigned index) const;
    String GetString(unsigned index) const;
    ResourceRef GetResourceRef(unsigned index) const;
    ResourceRefList GetResourceRefList(unsigned index) const;
    IntRect GetIntRect(unsigned index) const;
    IntVector2 GetIntVector2(unsigned index) const;
    Matrix3 GetMatrix3(unsigned index) const;
    Matrix3x4 GetMatrix3x4(unsigned index) const;
    Matrix4 GetMatrix4(unsigned index) const;
    Variant GetVariant(unsigned index) const;
    Variant GetVariantValue(unsigned index, VariantType type) const;

    JSONFile* GetFile() const;
    /// The value pointed at, or null for the empty handle and once the file is gone.
    rapidjson::Value* GetValue() const;

    /// The handle returned when there is no value to give.
    static const JSONValue EMPTY;

private:
    /// Append a member (the name copied into the document) when this is an object; the value is moved in.
    /// Returns the member's value, or null when nothing was stored.
    rapidjson::Value* AddMember(const String& name, rapidjson::Value& value);
    /// Append an element when this is an array; returns it, or null when nothing was stored.
    rapidjson::Value* PushBack(rapidjson::Value& value);
    /// Value of the first member of that name, or null.
    const rapidjson::Value* FindMember(const String& name) const;
    /// Element at that index, or null.
    const rapidjson::Value* FindElement(unsigned index) const;

    WeakPtr<JSONFile> file_;
    rapidjson::Value* value_;
};

}
