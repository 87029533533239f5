// The engine's dynamically typed value, its resource references and the variant containers.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Foundation/Vector4.h>
#include <Morvek/Foundation/WeakPtr.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace Morvek
{

/// Kinds of value a Variant holds. The numbers are written by the binary encoding: never reorder. The
/// fixed 32-bit base keeps any number read from a file a valid (if unknown) value of the type.
enum VariantType : int
{
    VAR_NONE = 0,
    VAR_INT,
    VAR_BOOL,
    VAR_FLOAT,
    VAR_VECTOR2,
    VAR_VECTOR3,
    VAR_VECTOR4,
    VAR_QUATERNION,
    VAR_COLOR,
    VAR_STRING,
    VAR_BUFFER,
    VAR_VOIDPTR,
    VAR_RESOURCEREF,
    VAR_RESOURCEREFLIST,
    VAR_VARIANTVECTOR,
    VAR_VARIANTMAP,
    VAR_INTRECT,
    VAR_INTVECTOR2,
    VAR_PTR,
    VAR_MATRIX3,
    VAR_MATRIX3X4,
    VAR_MATRIX4,
    MAX_VAR_TYPES
};

class Variant;

/// Vector of variants.
using VariantVector = Vector<Variant>;
/// Insertion-ordered map of variants keyed by name hash.
using VariantMap = HashMap<StringHash, Variant>;

/// A resource named by its type and its path under a resource directory.
struct ResourceRef
{
    ResourceRef() = default;
    explicit ResourceRef(StringHash type_) : type(type_) {}
    ResourceRef(StringHash type_, const String& name_) : type(type_), name(name_) {}

    bool operator==(const ResourceRef& rhs) const { return type == rhs.type && name == rhs.name; }
    bool operator!=(const ResourceRef& rhs) const { return !(*this == rhs); }

    /// Hash of the resource's class name.
    StringHash type;
    /// Resource name; empty for no resource.
    String name;
};

/// A list of resources of one type; an empty name marks an empty slot.
struct ResourceRefList
{
    ResourceRefList() = default;
    explicit ResourceRefList(StringHash type_) : type(type_) {}
    ResourceRefList(StringHash type_, const Vector<String>& names_) : type(type_), names(names_) {}

    bool operator==(const ResourceRefList& rhs) const { return type == rhs.type && names == rhs.names; }
    bool operator!=(const ResourceRefList& rhs) const { return !(*this == rhs); }

    StringHash type;
    Vector<String> names;
};

/// A type tag and a value of one of the VariantType kinds. Every kind but the three matrices lives
/// inline, so plain values never allocate; the matrices live on the heap to keep the variant small.
class Variant
{
public:
    /// Bytes of inline value storage: four pointer-sized words, enough for a VariantMap.
    static constexpr std::size_t VALUE_SIZE = 4 * sizeof(void*);

    Variant() noexcept : type_(VAR_NONE) {}
    Variant(const Variant& value) : type_(VAR_NONE) { *this = value; }
    /// Take over the value without copying it; the source is left empty.
    Variant(Variant&& value) noexcept : type_(VAR_NONE) { MoveFrom(value); }
    Variant(int value) : type_(VAR_NONE) { *this = value; }
    Variant(unsigned value) : type_(VAR_NONE) { *this = value; }
    Variant(const StringHash& value) : type_(VAR_NONE) { *this = value; }
    Variant(bool value) : type_(VAR_NONE) { *this = value; }
    Variant(float value) : type_(VAR_NONE) { *this = value; }
    Variant(const Vector2& value) : type_(VAR_NONE) { *this = value; }
    Variant(const Vector3& value) : type_(VAR_NONE) { *this = value; }
    Variant(const Vector4& value) : type_(VAR_NONE) { *this = value; }
    Variant(const Quaternion& value) : type_(VAR_NONE) { *this = value; }
    Variant(const Color& value) : type_(VAR_NONE) { *this = value; }
    Variant(const String& value) : type_(VAR_NONE) { *this = value; }
    /// Takes over the string's buffer; the source is left empty.
    Variant(String&& value) : type_(VAR_NONE) { *this = std::move(value); }
    Variant(const char* value) : type_(VAR_NONE) { *this = value; }
    Variant(const PODVector<unsigned char>& value) : type_(VAR_NONE) { *this = value; }
    Variant(void* value) : type_(VAR_NONE) { *this = value; }
    Variant(RefCounted* value) : type_(VAR_NONE) { *this = value; }
    Variant(const ResourceRef& value) : type_(VAR_NONE) { *this = value; }
    Variant(const ResourceRefList& value) : type_(VAR_NONE) { *this = value; }
    Variant(const VariantVector& value) : type_(VAR_NONE) { *this = value; }
    Variant(const VariantMap& value) : type_(VAR_NONE) { *this = value; }
    Variant(const IntRect& value) : type_(VAR_NONE) { *this = value; }
    Variant(const IntVector2& value) : type_(VAR_NONE) { *this = value; }
    Variant(const Matrix3& value) : type_(VAR_NONE) { *this = value; }
    Variant(const Matrix3x4& value) : type_(VAR_NONE) { *this = value; }
    Variant(const Matrix4& value) : type_(VAR_NONE) { *this = value; }
    /// Value of the named type read from text.
    Variant(const String& type, const String& value) : type_(VAR_NONE) { FromString(type, value); }
    Variant(const char* type, const char* value) : type_(VAR_NONE) { FromString(type, value); }
    Variant(VariantType type, const String& value) : type_(VAR_NONE) { FromString(type, value); }
    Variant(VariantType type, const char* value) : type_(VAR_NONE) { FromString(type, value); }

    ~Variant() { SetType(VAR_NONE); }

    /// Copy another variant. The source may live inside this variant's own vector or map.
    Variant& operator=(const Variant& rhs);
    /// Take over the value; the source is left empty.
    Variant& operator=(Variant&& rhs) noexcept;
    Variant& operator=(int rhs)
    {
        SetType(VAR_INT);
        value_.int_ = rhs;
        return *this;
    }
    Variant& operator=(unsigned rhs) { return *this = static_cast<int>(rhs); }
    Variant& operator=(const StringHash& rhs) { return *this = static_cast<int>(rhs.Value()); }
    Variant& operator=(bool rhs)
    {
        SetType(VAR_BOOL);
        value_.bool_ = rhs;
        return *this;
    }
    Variant& operator=(float rhs)
    {
        SetType(VAR_FLOAT);
        value_.float_ = rhs;
        return *this;
    }
    Variant& operator=(const Vector2& rhs) { return SetPlain(VAR_VECTOR2, rhs); }
    Variant& operator=(const Vector3& rhs) { return SetPlain(VAR_VECTOR3, rhs); }
    Variant& operator=(const Vector4& rhs) { return SetPlain(VAR_VECTOR4, rhs); }
    Variant& operator=(const Quaternion& rhs) { return SetPlain(VAR_QUATERNION, rhs); }
    Variant& operator=(const Color& rhs) { return SetPlain(VAR_COLOR, rhs); }
    Variant& operator=(const IntRect& rhs) { return SetPlain(VAR_INTRECT, rhs); }
    Variant& operator=(const IntVector2& rhs) { return SetPlain(VAR_INTVECTOR2, rhs); }
    Variant& operator=(const String& rhs);
    /// Takes over the string's buffer; the source is left empty.
    Variant& operator=(String&& rhs);
    /// Null assigns the empty text.
    Variant& operator=(const char* rhs);
    Variant& operator=(const PODVector<unsigned char>& rhs);
    /// A plain pointer: its tag (below) is 0.
    Variant& operator=(void* rhs);
    /// Holds the object weakly: the variant reads null once the object is gone.
    Variant& operator=(RefCounted* rhs);
    Variant& operator=(const ResourceRef& rhs);
    Variant& operator=(const ResourceRefList& rhs);
    Variant& operator=(const VariantVector& rhs);
    Variant& operator=(const VariantMap& rhs);
    Variant& operator=(const Matrix3& rhs);
    Variant& operator=(const Matrix3x4& rhs);
    Variant& operator=(const Matrix4& rhs);

    /// Exact comparison. A pointer variant on the left compares addresses with whatever is on the right.
    bool operator==(const Variant& rhs) const
    {
        // The commonest attribute kinds compare here, without a call (saves compare every attribute with its
        // default).
        if (type_ == rhs.type_)
        {
            switch (type_)
            {
            case VAR_INT:
                return value_.int_ == rhs.value_.int_;
            case VAR_BOOL:
                return value_.bool_ == rhs.value_.bool_;
            case VAR_FLOAT:
                return value_.float_ == rhs.value_.float_;
            case VAR_VECTOR2:
                return As<Vector2>() == rhs.As<Vector2>();
            case VAR_COLOR:
                return As<Color>() == rhs.As<Color>();
            case VAR_STRING:
                return As<String>() == rhs.As<String>();
            case VAR_INTRECT:
                return As<IntRect>() == rhs.As<IntRect>();
            case VAR_INTVECTOR2:
                return As<IntVector2>() == rhs.As<IntVector2>();
            default:
                break;
            }
        }
        return Equals(rhs);
    }
    bool operator==(int rhs) const { return type_ == VAR_INT && value_.int_ == rhs; }
    bool operator==(unsigned rhs) const { return type_ == VAR_INT && static_cast<unsigned>(value_.int_) == rhs; }
    bool operator==(const StringHash& rhs) const { return *this == rhs.Value(); }
    bool operator==(bool rhs) const { return type_ == VAR_BOOL && value_.bool_ == rhs; }
    bool operator==(float rhs) const { return type_ == VAR_FLOAT && value_.float_ == rhs; }
    bool operator==(const Vector2& rhs) const { return type_ == VAR_VECTOR2 && As<Vector2>() == rhs; }
    bool operator==(const Vector3& rhs) const { return type_ == VAR_VECTOR3 && As<Vector3>() == rhs; }
    bool operator==(const Vector4& rhs) const { return type_ == VAR_VECTOR4 && As<Vector4>() == rhs; }
    bool operator==(const Quaternion& rhs) const { return type_ == VAR_QUATERNION && As<Quaternion>() == rhs; }
    bool operator==(const Color& rhs) const { return type_ == VAR_COLOR && As<Color>() == rhs; }
    bool operator==(const String& rhs) const { return type_ == VAR_STRING && As<String>() == rhs; }
    bool operator==(const char* rhs) const { return type_ == VAR_STRING && As<String>() == rhs; }
    bool operator==(const PODVector<unsigned char>& rhs) const;
    /// True for a pointer variant that refers to that address (a gone object reads as null).
    bool operator==(const void* rhs) const { return (type_ == VAR_VOIDPTR || type_ == VAR_PTR) && GetVoidPtr() == rhs; }
    bool operator==(RefCounted* rhs) const
    {
        return (type_ == VAR_PTR && GetPtr() == rhs) ||
            (type_ == VAR_VOIDPTR && value_.ptr_ == static_cast<void*>(rhs));
    }
    bool operator==(const ResourceRef& rhs) const { return type_ == VAR_RESOURCEREF && As<ResourceRef>() == rhs; }
    bool operator==(const ResourceRefList& rhs) const
    {
        return type_ == VAR_RESOURCEREFLIST && As<ResourceRefList>() == rhs;
    }
    bool operator==(const VariantVector& rhs) const;
    bool operator==(const VariantMap& rhs) const;
    bool operator==(const IntRect& rhs) const { return type_ == VAR_INTRECT && As<IntRect>() == rhs; }
    bool operator==(const IntVector2& rhs) const { return type_ == VAR_INTVECTOR2 && As<IntVector2>() == rhs; }
    bool operator==(const Matrix3& rhs) const { return type_ == VAR_MATRIX3 && *value_.matrix3_ == rhs; }
    bool operator==(const Matrix3x4& rhs) const { return type_ == VAR_MATRIX3X4 && *value_.matrix3x4_ == rhs; }
    bool operator==(const Matrix4& rhs) const { return type_ == VAR_MATRIX4 && *value_.matrix4_ == rhs; }

    template <class T> bool operator!=(const T& rhs) const { return !(*this == rhs); }

    /// Change the kind. The same kind keeps the value; a new kind starts from its default.
    void SetType(VariantType newType)
    {
        // Values reassigned with their own kind, the common case, change nothing here.
        if (newType != type_)
            ChangeType(newType);
    }
    /// Set type and value from text. The type name is looked up case-insensitively.
    void FromString(const String& type, const String& value);
    void FromString(const char* type, const char* value);
    void FromString(VariantType type, const String& value);
    void FromString(VariantType type, const char* value);
    void Clear() { SetType(VAR_NONE); }

    /// Typed getters never convert: another kind gives the default of the requested kind.
    int GetInt() const { return type_ == VAR_INT ? value_.int_ : 0; }
    unsigned GetUInt() const { return type_ == VAR_INT ? static_cast<unsigned>(value_.int_) : 0u; }
    StringHash GetStringHash() const { return StringHash(GetUInt()); }
    bool GetBool() const { return type_ == VAR_BOOL ? value_.bool_ : false; }
    float GetFloat() const { return type_ == VAR_FLOAT ? value_.float_ : 0.0f; }
    const Vector2& GetVector2() const { return type_ == VAR_VECTOR2 ? As<Vector2>() : emptyVector2; }
    const Vector3& GetVector3() const { return type_ == VAR_VECTOR3 ? As<Vector3>() : emptyVector3; }
    const Vector4& GetVector4() const { return type_ == VAR_VECTOR4 ? As<Vector4>() : emptyVector4; }
    const Quaternion& GetQuaternion() const { return type_ == VAR_QUATERNION ? As<Quaternion>() : emptyQuaternion; }
    const Color& GetColor() const { return type_ == VAR_COLOR ? As<Color>() : emptyColor; }
    const String& GetString() const { return type_ == VAR_STRING ? As<String>() : emptyString; }
    const PODVector<unsigned char>& GetBuffer() const
    {
        return type_ == VAR_BUFFER ? As<PODVector<unsigned char>>() : emptyBuffer;
    }
    /// The address of a VoidPtr, or the object of a Ptr (null once it is gone).
    void* GetVoidPtr() const
    {
        if (type_ == VAR_VOIDPTR)
            return value_.ptr_;
        if (type_ == VAR_PTR)
            return As<WeakPtr<RefCounted>>().Get();
        return nullptr;
    }
    /// A VoidPtr with a tag word that travels with every copy of the variant. Whoever stores pointers this
    /// way can tell its own (and which generation of them) from plain pointers, which carry tag 0.
    Variant& SetVoidPtr(void* ptr, std::uintptr_t tag);
    /// The tag of a VoidPtr; 0 for plain pointers and other kinds.
    std::uintptr_t GetVoidPtrTag() const;
    /// The object of a Ptr, null once it is gone.
    RefCounted* GetPtr() const { return type_ == VAR_PTR ? As<WeakPtr<RefCounted>>().Get() : nullptr; }
    const ResourceRef& GetResourceRef() const
    {
        return type_ == VAR_RESOURCEREF ? As<ResourceRef>() : emptyResourceRef;
    }
    const ResourceRefList& GetResourceRefList() const
    {
        return type_ == VAR_RESOURCEREFLIST ? As<ResourceRefList>() : emptyResourceRefList;
    }
    const VariantVector& GetVariantVector() const
    {
        return type_ == VAR_VARIANTVECTOR ? As<VariantVector>() : emptyVariantVector;
    }
    const VariantMap& GetVariantMap() const { return type_ == VAR_VARIANTMAP ? As<VariantMap>() : emptyVariantMap; }
    const IntRect& GetIntRect() const { return type_ == VAR_INTRECT ? As<IntRect>() : emptyIntRect; }
    const IntVector2& GetIntVector2() const { return type_ == VAR_INTVECTOR2 ? As<IntVector2>() : emptyIntVector2; }
    const Matrix3& GetMatrix3() const { return type_ == VAR_MATRIX3 ? *value_.matrix3_ : emptyMatrix3; }
    const Matrix3x4& GetMatrix3x4() const { return type_ == VAR_MATRIX3X4 ? *value_.matrix3x4_ : emptyMatrix3x4; }
    const Matrix4& GetMatrix4() const { return type_ == VAR_MATRIX4 ? *value_.matrix4_ : emptyMatrix4; }

    /// Copy of the value when the kind matches, else the kind's default (for attribute accessors).
    template <class T> T Get() const;

    VariantType GetType() const { return type_; }
    const String& GetTypeName() const { return GetTypeName(type_); }
    /// Whether the variant holds nothing.
    bool IsEmpty() const { return type_ == VAR_NONE; }
    /// Whether the value equals its kind's default, compared exactly.
    bool IsZero() const;
    /// Text form; the kinds without one give the empty text.
    String ToString() const;

    /// Name of a kind; the empty text for a number that names none.
    static const String& GetTypeName(VariantType type);
    /// Kind of a name, compared case-insensitively; VAR_NONE for an unknown name.
    static VariantType GetTypeFromName(const String& typeName);
    static VariantType GetTypeFromName(const char* typeName);

    static const Variant EMPTY;
    static const String emptyString;
    static const PODVector<unsigned char> emptyBuffer;
    static const ResourceRef emptyResourceRef;
    static const ResourceRefList emptyResourceRefList;
    static const VariantVector emptyVariantVector;
    static const VariantMap emptyVariantMap;
    static constexpr Vector2 emptyVector2{};
    static constexpr Vector3 emptyVector3{};
    static constexpr Vector4 emptyVector4{};
    static constexpr Quaternion emptyQuaternion{};
    static constexpr Color emptyColor{};
    static constexpr IntRect emptyIntRect{};
    static constexpr IntVector2 emptyIntVector2{};
    static constexpr Matrix3 emptyMatrix3{};
    static constexpr Matrix3x4 emptyMatrix3x4{};
    static constexpr Matrix4 emptyMatrix4{};

private:
    // SetType to another kind (or to an unknown one, which is none).
    void ChangeType(VariantType newType);
    // operator== for the kinds it does not compare itself.
    bool Equals(const Variant& rhs) const;
    template <class T> T& As() { return *std::launder(reinterpret_cast<T*>(value_.storage_)); }
    template <class T> const T& As() const { return *std::launder(reinterpret_cast<const T*>(value_.storage_)); }

    template <class T> Variant& SetPlain(VariantType type, const T& rhs)
    {
        // Copy first: the source may live inside the vector or map that SetType is about to free.
        const T value(rhs);
        SetType(type);
        new (value_.storage_) T(value);
        return *this;
    }

    /// Take over the value of another variant while this one is empty.
    void MoveFrom(Variant& rhs) noexcept;
    /// Whether an address lies inside a variant nested in this variant's vector or map, at any depth.
    bool HoldsAddress(const void* address) const;
    /// Whether this kind can hold other variants.
    bool IsContainer() const { return type_ == VAR_VARIANTVECTOR || type_ == VAR_VARIANTMAP; }
    /// Whether this kind has anything to construct or free (owned memory, a weak reference, a heap matrix).
    bool OwnsAnything() const { return OwnsMemory() || type_ >= VAR_PTR; }
    /// Whether this kind owns memory that a source value could live in.
    bool OwnsMemory() const { return type_ >= VAR_STRING && type_ <= VAR_VARIANTMAP && type_ != VAR_VOIDPTR; }

    VariantType type_;
    union Value
    {
        int int_;
        bool bool_;
        float float_;
        void* ptr_;
        Matrix3* matrix3_;
        Matrix3x4* matrix3x4_;
        Matrix4* matrix4_;
        alignas(void*) unsigned char storage_[VALUE_SIZE];
    } value_;

    friend struct VariantLayout;
};

template <> int Variant::Get<int>() const;
template <> unsigned Variant::Get<unsigned>() const;
template <> StringHash Variant::Get<StringHash>() const;
template <> bool Variant::Get<bool>() const;
template <> float Variant::Get<float>() const;
template <> Vector2 Variant::Get<Vector2>() const;
template <> Vector3 Variant::Get<Vector3>() const;
template <> Vector4 Variant::Get<Vector4>() const;
template <> Quaternion Variant::Get<Quaternion>() const;
template <> Color Variant::Get<Color>() const;
template <> String Variant::Get<String>() const;
template <> PODVector<unsigned char> Variant::Get<PODVector<unsigned char>>() const;
template <> void* Variant::Get<void*>() const;
template <> RefCounted* Variant::Get<RefCounted*>() const;
template <> ResourceRef Variant::Get<ResourceRef>() const;
template <> ResourceRefList Variant::Get<ResourceRefList>() const;
template <> VariantVector Variant::Get<VariantVector>() const;
template <> VariantMap Variant::Get<VariantMap>() const;
template <> IntRect Variant::Get<IntRect>() const;
template <> IntVector2 Variant::Get<IntVector2>() const;
template <> Matrix3 Variant::Get<Matrix3>() const;
template <> Matrix3x4 Variant::Get<Matrix3x4>() const;
template <> Matrix4 Variant::Get<Matrix4>() const;

/// Equal size, and for every entry of lhs an entry of rhs with the same key whose value equals it
/// (rhs's value on the left). Insertion order does not matter.
bool VariantMapsEqual(const VariantMap& lhs, const VariantMap& rhs);

// The layout the binary encoding and the script bindings rely on: a 32-bit tag, then pointer-aligned
// value words that hold every inline kind.
struct VariantLayout
{
    static_assert(sizeof(VariantType) == 4, "VariantType must be 32 bits");
    static_assert(offsetof(Variant, value_) == sizeof(void*), "value words follow the tag, pointer-aligned");
    static_assert(sizeof(Variant) == sizeof(void*) + Variant::VALUE_SIZE, "no padding after the value words");
    static_assert(alignof(Variant) == alignof(void*), "variants are pointer-aligned");
    static_assert(sizeof(int) <= Variant::VALUE_SIZE && sizeof(Matrix4*) <= Variant::VALUE_SIZE, "");
    static_assert(sizeof(void*) + sizeof(std::uintptr_t) <= Variant::VALUE_SIZE, "a tagged pointer fits");
    static_assert(sizeof(Vector4) <= Variant::VALUE_SIZE && sizeof(Quaternion) <= Variant::VALUE_SIZE &&
            sizeof(Color) <= Variant::VALUE_SIZE && sizeof(IntRect) <= Variant::VALUE_SIZE,
        "inline math kinds fit the value words");
    static_assert(sizeof(String) <= Variant::VALUE_SIZE && alignof(String) <= alignof(void*), "String fits");
    static_assert(sizeof(PODVector<unsigned char>) <= Variant::VALUE_SIZE &&
            alignof(PODVector<unsigned char>) <= alignof(void*),
        "buffer fits");
    static_assert(sizeof(ResourceRef) <= Variant::VALUE_SIZE && alignof(ResourceRef) <= alignof(void*),
        "ResourceRef fits");
    static_assert(sizeof(ResourceRefList) <= Variant::VALUE_SIZE && alignof(ResourceRefList) <= alignof(void*),
        "ResourceRefList fits");
    static_assert(sizeof(VariantVector) <= Variant::VALUE_SIZE && alignof(VariantVector) <= alignof(void*),
        "VariantVector fits");
    static_assert(sizeof(VariantMap) <= Variant::VALUE_SIZE && alignof(VariantMap) <= alignof(void*),
        "VariantMap fits");
    static_assert(sizeof(WeakPtr<RefCounted>) <= Variant::VALUE_SIZE && alignof(WeakPtr<RefCounted>) <= alignof(void*),
        "weak pointer fits");
};

}
