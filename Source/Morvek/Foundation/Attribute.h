// Attribute descriptions: how a value of an object type is named, stored, accessed and defaulted.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Variant.h>

#include <cstddef>
#include <type_traits>

namespace Morvek
{

class Serializable;

// Attribute mode flags.
static const unsigned AM_FILE = 0x1;
static const unsigned AM_NET = 0x2;
static const unsigned AM_DEFAULT = 0x3;
static const unsigned AM_LATESTDATA = 0x4;
static const unsigned AM_NOEDIT = 0x8;
static const unsigned AM_NODEID = 0x10;
static const unsigned AM_COMPONENTID = 0x20;
static const unsigned AM_NODEIDVECTOR = 0x40;

// Reads and writes an attribute through member functions of the object's class.
class AttributeAccessor : public RefCounted
{
public:
    virtual void Get(const Serializable* object, Variant& dest) const = 0;
    virtual void Set(Serializable* object, const Variant& source) = 0;

    // Whether Get assigns a whole value to its destination at every call, whatever the destination held before:
    // a caller may then reuse one value from call to call without clearing it.
    bool AssignsEveryValue() const { return assignsEveryValue_; }

protected:
    AttributeAccessor() = default;
    explicit AttributeAccessor(bool assignsEveryValue) : assignsEveryValue_(assignsEveryValue) {}

private:
    bool assignsEveryValue_ = false;
};

// Description of one attribute of an object type.
struct AttributeInfo
{
    AttributeInfo() = default;

    // Attribute stored at an offset inside the object.
    AttributeInfo(VariantType type, const char* name, size_t offset, const Variant& defaultValue, unsigned mode) :
        type_(type),
        name_(name),
        offset_(static_cast<unsigned>(offset)),
        defaultValue_(defaultValue),
        mode_(mode),
        nameHash_(name)
    {
    }

    // Attribute read and written through an accessor.
    AttributeInfo(VariantType type, const char* name, AttributeAccessor* accessor, const Variant& defaultValue,
        unsigned mode) :
        type_(type),
        name_(name),
        accessor_(accessor),
        defaultValue_(defaultValue),
        mode_(mode),
        nameHash_(name)
    {
    }

    // Enum attribute stored at an offset (as one byte).
    AttributeInfo(const char* name, size_t offset, const char* const* enumNames, const Variant& defaultValue,
        unsigned mode) :
        type_(VAR_INT),
        name_(name),
        offset_(static_cast<unsigned>(offset)),
        enumNames_(enumNames),
        defaultValue_(defaultValue),
        mode_(mode),
        nameHash_(name)
    {
    }

    // Enum attribute read and written through an accessor (as an int).
    AttributeInfo(const char* name, AttributeAccessor* accessor, const char* const* enumNames,
        const Variant& defaultValue, unsigned mode) :
        type_(VAR_INT),
        name_(name),
        enumNames_(enumNames),
        accessor_(accessor),
        defaultValue_(defaultValue),
        mode_(mode),
        nameHash_(name)
    {
    }

    VariantType type_ = VAR_NONE;
    String name_;
    unsigned offset_ = 0;
    // Value names indexed by value, ended by a null entry; null for other attributes.
    const char* const* enumNames_ = nullptr;
    SharedPtr<AttributeAccessor> accessor_;
    Variant defaultValue_;
    unsigned mode_ = AM_DEFAULT;
    // Address of the value when it lives outside the object; used instead of the object plus offset.
    void* ptr_ = nullptr;
    // Hash of the name given to a constructor, kept so that the instance defaults are found without hashing the
    // name for every attribute of every object saved. Zero for a description named after it was made.
    StringHash nameHash_;

    // The hash of the name.
    StringHash NameHash() const { return nameHash_.Value() ? nameHash_ : StringHash(name_); }
};

// Getter and setter forms of accessor attributes: class values by const reference, numbers by value.
template <class T> struct AttributeTrait
{
    using ParameterType = const T&;
    using ReturnType = const T&;
};
template <> struct AttributeTrait<int>
{
    using ParameterType = int;
    using ReturnType = int;
};
template <> struct AttributeTrait<unsigned>
{
    using ParameterType = unsigned;
    using ReturnType = unsigned;
};
template <> struct AttributeTrait<bool>
{
    using ParameterType = bool;
    using ReturnType = bool;
};
template <> struct AttributeTrait<float>
{
    using ParameterType = float;
    using ReturnType = float;
};

// Getter returning by value, setter taking a const reference.
template <class T> struct MixedAttributeTrait
{
    using ParameterType = const T&;
    using ReturnType = T;
};

// Variant type of the value types attributes use.
template <class T> struct AttributeValueType;
#define MORVEK_ATTRIBUTE_VALUE_TYPE(valueType, variantType) \
    template <> struct AttributeValueType<valueType> \
    { \
        static constexpr VariantType value = variantType; \
    };
MORVEK_ATTRIBUTE_VALUE_TYPE(int, VAR_INT)
MORVEK_ATTRIBUTE_VALUE_TYPE(unsigned, VAR_INT)
MORVEK_ATTRIBUTE_VALUE_TYPE(bool, VAR_BOOL)
MORVEK_ATTRIBUTE_VALUE_TYPE(float, VAR_FLOAT)
MORVEK_ATTRIBUTE_VALUE_TYPE(Vector2, VAR_VECTOR2)
MORVEK_ATTRIBUTE_VALUE_TYPE(Vector3, VAR_VECTOR3)
MORVEK_ATTRIBUTE_VALUE_TYPE(Vector4, VAR_VECTOR4)
MORVEK_ATTRIBUTE_VALUE_TYPE(Quaternion, VAR_QUATERNION)
MORVEK_ATTRIBUTE_VALUE_TYPE(Color, VAR_COLOR)
MORVEK_ATTRIBUTE_VALUE_TYPE(String, VAR_STRING)
MORVEK_ATTRIBUTE_VALUE_TYPE(PODVector<unsigned char>, VAR_BUFFER)
MORVEK_ATTRIBUTE_VALUE_TYPE(ResourceRef, VAR_RESOURCEREF)
MORVEK_ATTRIBUTE_VALUE_TYPE(ResourceRefList, VAR_RESOURCEREFLIST)
MORVEK_ATTRIBUTE_VALUE_TYPE(VariantVector, VAR_VARIANTVECTOR)
MORVEK_ATTRIBUTE_VALUE_TYPE(VariantMap, VAR_VARIANTMAP)
MORVEK_ATTRIBUTE_VALUE_TYPE(IntRect, VAR_INTRECT)
MORVEK_ATTRIBUTE_VALUE_TYPE(IntVector2, VAR_INTVECTOR2)
#undef MORVEK_ATTRIBUTE_VALUE_TYPE

// The value handed to a setter of U: a string, buffer, vector or map as the variant holds it, by reference,
// instead of a copy made only to be copied again.
template <class U> decltype(auto) AttributeSetValue(const Variant& source)
{
    if constexpr (std::is_same_v<U, String>)
        return source.GetString();
    else if constexpr (std::is_same_v<U, PODVector<unsigned char>>)
        return source.GetBuffer();
    else if constexpr (std::is_same_v<U, VariantVector>)
        return source.GetVariantVector();
    else if constexpr (std::is_same_v<U, VariantMap>)
        return source.GetVariantMap();
    else
        return source.Get<U>();
}

// Accessor over a getter returning and a setter taking a value of type U of class T.
template <class T, class U, class Trait = AttributeTrait<U>> class AttributeAccessorImpl : public AttributeAccessor
{
public:
    using GetFunction = typename Trait::ReturnType (T::*)() const;
    using SetFunction = void (T::*)(typename Trait::ParameterType);

    AttributeAccessorImpl(GetFunction getFunction, SetFunction setFunction) :
        AttributeAccessor(true),
        getFunction_(getFunction),
        setFunction_(setFunction)
    {
    }

    void Get(const Serializable* object, Variant& dest) const override
    {
        const T* classPtr = static_cast<const T*>(object);
        dest = (classPtr->*getFunction_)();
    }

    void Set(Serializable* object, const Variant& source) override
    {
        T* classPtr = static_cast<T*>(object);
        (classPtr->*setFunction_)(AttributeSetValue<U>(source));
    }

private:
    GetFunction getFunction_;
    SetFunction setFunction_;
};

// Accessor over a getter and a setter of an enum U of class T; the value travels as an int.
template <class T, class U> class EnumAttributeAccessorImpl : public AttributeAccessor
{
public:
    using GetFunction = U (T::*)() const;
    using SetFunction = void (T::*)(U);

    EnumAttributeAccessorImpl(GetFunction getFunction, SetFunction setFunction) :
        AttributeAccessor(true),
        getFunction_(getFunction),
        setFunction_(setFunction)
    {
    }

    void Get(const Serializable* object, Variant& dest) const override
    {
        const T* classPtr = static_cast<const T*>(object);
        dest = static_cast<int>((classPtr->*getFunction_)());
    }

    void Set(Serializable* object, const Variant& source) override
    {
        T* classPtr = static_cast<T*>(object);
        (classPtr->*setFunction_)(static_cast<U>(source.GetInt()));
    }

private:
    GetFunction getFunction_;
    SetFunction setFunction_;
};

}

// Byte offset of a member; classes with virtual functions are not standard-layout, which the
// compiler supports here but warns about.
#define MORVEK_OFFSETOF(className, member) \
    ([] { \
        _Pragma("GCC diagnostic push") _Pragma( \
            "GCC diagnostic ignored \"-Winvalid-offsetof\"") constexpr size_t offset = offsetof(className, member); \
        _Pragma("GCC diagnostic pop") return offset; \
    }())

// Attribute registration inside a class's static registration function with a `context` argument.
#define MORVEK_ATTRIBUTE(name, typeName, variable, defaultValue, mode) \
    context->RegisterAttribute<ClassName>(::Morvek::AttributeInfo(::Morvek::AttributeValueType<typeName>::value, name, \
        MORVEK_OFFSETOF(ClassName, variable), defaultValue, mode))
#define MORVEK_ENUM_ATTRIBUTE(name, variable, enumNames, defaultValue, mode) \
    context->RegisterAttribute<ClassName>( \
        ::Morvek::AttributeInfo(name, MORVEK_OFFSETOF(ClassName, variable), enumNames, defaultValue, mode))
#define MORVEK_ACCESSOR_ATTRIBUTE(name, getFunction, setFunction, typeName, defaultValue, mode) \
    context->RegisterAttribute<ClassName>(::Morvek::AttributeInfo(::Morvek::AttributeValueType<typeName>::value, name, \
        new ::Morvek::AttributeAccessorImpl<ClassName, typeName, ::Morvek::AttributeTrait<typeName>>( \
            &ClassName::getFunction, &ClassName::setFunction), \
        defaultValue, mode))
#define MORVEK_MIXED_ACCESSOR_ATTRIBUTE(name, getFunction, setFunction, typeName, defaultValue, mode) \
    context->RegisterAttribute<ClassName>(::Morvek::AttributeInfo(::Morvek::AttributeValueType<typeName>::value, name, \
        new ::Morvek::AttributeAccessorImpl<ClassName, typeName, ::Morvek::MixedAttributeTrait<typeName>>( \
            &ClassName::getFunction, &ClassName::setFunction), \
        defaultValue, mode))
#define MORVEK_ENUM_ACCESSOR_ATTRIBUTE(name, getFunction, setFunction, typeName, enumNames, defaultValue, mode) \
    context->RegisterAttribute<ClassName>(::Morvek::AttributeInfo(name, \
        new ::Morvek::EnumAttributeAccessorImpl<ClassName, typeName>(&ClassName::getFunction, \
            &ClassName::setFunction), \
        enumNames, defaultValue, mode))
