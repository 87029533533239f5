// Property-list resource: an XML key-value document read into a tree of tagged values.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

class PListValue;
class XMLElement;

/// Insertion-ordered map of values keyed by case-sensitive name.
using PListValueMap = HashMap<String, PListValue>;
/// Vector of values.
using PListValueVector = Vector<PListValue>;

/// Kind of value a PListValue holds. The numbers are part of the format's definition: never reorder.
enum PListValueType : int
{
    PLVT_NONE = 0,
    PLVT_INT,
    PLVT_BOOL,
    PLVT_FLOAT,
    PLVT_STRING,
    PLVT_VALUEMAP,
    PLVT_VALUEVECTOR
};

/// A tagged value of a property list: a number, a bool, a string, or an owned map or vector of values.
/// Copies are deep.
class PListValue
{
public:
    PListValue() noexcept : type_(PLVT_NONE) { payload_.int_ = 0; }
    PListValue(int value) : PListValue() { SetInt(value); }
    PListValue(bool value) : PListValue() { SetBool(value); }
    PListValue(float value) : PListValue() { SetFloat(value); }
    PListValue(const String& value) : PListValue() { SetString(value); }
    PListValue(const char* value) : PListValue() { SetString(String(value)); }
    PListValue(const PListValueMap& value) : PListValue() { SetMap(value); }
    PListValue(const PListValueVector& value) : PListValue() { SetVector(value); }
    PListValue(const PListValue& rhs) : PListValue() { *this = rhs; }
    /// Takes over the payload; the source is left of kind none.
    PListValue(PListValue&& rhs) noexcept : type_(rhs.type_), payload_(rhs.payload_) { rhs.type_ = PLVT_NONE; }
    ~PListValue() { Clear(); }

    /// Deep copy. The source may live inside this value's own map or vector.
    PListValue& operator=(const PListValue& rhs);
    PListValue& operator=(PListValue&& rhs) noexcept;

    bool operator==(const PListValue& rhs) const;
    bool operator!=(const PListValue& rhs) const { return !(*this == rhs); }

    void SetInt(int value);
    void SetBool(bool value);
    void SetFloat(float value);
    void SetString(const String& value);
    /// Hold a copy of the map; it may be one this value already owns, at any depth.
    void SetMap(const PListValueMap& value);
    void SetVector(const PListValueVector& value);
    /// Become an empty map unless already a map; returns the map held.
    PListValueMap& MakeMap();
    /// Become an empty vector unless already a vector; returns the vector held.
    PListValueVector& MakeVector();
    /// Release the payload; kind none.
    void Clear();

    PListValueType GetType() const { return type_; }
    bool IsEmpty() const { return type_ == PLVT_NONE; }
    /// Typed reads never convert: another kind gives the type's default.
    int GetInt() const { return type_ == PLVT_INT ? payload_.int_ : 0; }
    bool GetBool() const { return type_ == PLVT_BOOL ? payload_.bool_ : false; }
    float GetFloat() const { return type_ == PLVT_FLOAT ? payload_.float_ : 0.0f; }
    const String& GetString() const { return type_ == PLVT_STRING ? *payload_.string_ : String::EMPTY; }
    const PListValueMap& GetValueMap() const;
    const PListValueVector& GetValueVector() const;

    static const PListValue EMPTY;

private:
    PListValueType type_;
    union Payload
    {
        int int_;
        bool bool_;
        float float_;
        String* string_;
        PListValueMap* map_;
        PListValueVector* vector_;
    } payload_;
};

/// The shared empty map and vector, for reads of a value of another kind.
extern const PListValueMap EMPTY_PLIST_VALUEMAP;
extern const PListValueVector EMPTY_PLIST_VALUEVECTOR;

/// XML property list: the top-level "dict" of a "plist" document as a map of values. Read-only.
class PListFile : public Resource
{
    MORVEK_RESOURCE(PListFile, Resource);

public:
    /// How deep dicts and arrays may nest; deeper documents fail to load.
    static constexpr unsigned MAX_NESTING = 256;

    explicit PListFile(Context* context);
    ~PListFile() override;

    static void RegisterObject(Context* context);

    /// Parse the XML and read its top-level dict. A failure keeps the entries read before it.
    bool BeginLoad(Deserializer& source) override;

    const PListValueMap& GetRoot() const { return root_; }

private:
    bool LoadDict(PListValueMap& dict, const XMLElement& dictElement, unsigned depth);
    bool LoadArray(PListValueVector& array, const XMLElement& arrayElement, unsigned depth);
    bool LoadValue(PListValue& value, const XMLElement& valueElement, unsigned depth);

    PListValueMap root_;
};

}
