/*
 * Implements a tagged value holding one VariantType kind in a fixed inline buffer: plain kinds sit
 * in the value words, owning kinds such as strings, vectors, maps and weak pointers are
 * placement-constructed there, and the three matrix kinds live on the heap behind a pointer.
 * ChangeType destroys the old payload and default-constructs the new one, and the assignments
 * switch kind through SetType before writing the value. Since a variant can contain variants,
 * assignments check whether source and target share a tree and copy the source out before anything
 * is freed. Text conversion and type names go through one name table.
 */
#include <Morvek/Foundation/Variant.h>

#include <Morvek/Foundation/StringUtils.h>

#include <cstdint>
#include <cstring>

namespace Morvek
{

namespace
{

// Null-terminated so that it doubles as a name list for GetStringListIndex.
const char* const typeNames[] = {"None", "Int", "Bool", "Float", "Vector2", "Vector3", "Vector4", "Quaternion", "Color",
    "String", "Buffer", "VoidPtr", "ResourceRef", "ResourceRefList", "VariantVector", "VariantMap", "IntRect",
    "IntVector2", "Ptr", "Matrix3", "Matrix3x4", "Matrix4", nullptr};

// GetTypeName and GetTypeFromName turn an enum value into a position in this table, so the names
// must stay in VariantType order; the assert checks only the count.
static_assert(sizeof(typeNames) / sizeof(typeNames[0]) == MAX_VAR_TYPES + 1, "one name per variant type");

// True when the address falls within the bytes of the Variant object itself, its inline value
// words included, but not within heap memory the variant owns; for example an element's inline
// String object is inside, while that String's characters are not.
bool AddressInside(const void* address, const Variant& variant)
{
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(&variant);
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(address);
    return value >= begin && value < begin + sizeof(Variant);
}

}

// Empty values with static lifetime, so references to them stay valid; GetTypeName returns
// emptyString for a type outside the enum range.
const Variant Variant::EMPTY;
const String Variant::emptyString;
const PODVector<unsigned char> Variant::emptyBuffer;
const ResourceRef Variant::emptyResourceRef;
const ResourceRefList Variant::emptyResourceRefList;
const VariantVector Variant::emptyVariantVector;
const VariantMap Variant::emptyVariantMap;

// Destroys the current payload, then records and default-constructs the new kind. Inline owning
// kinds are destroyed and built in place in storage_, the matrices are deleted and allocated on
// the heap, and plain kinds need neither step, so their value words keep whatever bytes were there
// until the caller writes the value.
void Variant::ChangeType(VariantType newType)
{
    // An out-of-range type, MAX_VAR_TYPES included, is stored as VAR_NONE.
    if (newType < VAR_NONE || newType >= MAX_VAR_TYPES)
        newType = VAR_NONE;
    // Same kind: the existing value stays as it is, not reset to a default.
    if (type_ == newType)
        return;

    switch (type_)
    {
    case VAR_STRING:
        As<String>().~String();
        break;
    case VAR_BUFFER:
        As<PODVector<unsigned char>>().~PODVector<unsigned char>();
        break;
    case VAR_RESOURCEREF:
        As<ResourceRef>().~ResourceRef();
        break;
    case VAR_RESOURCEREFLIST:
        As<ResourceRefList>().~ResourceRefList();
        break;
    case VAR_VARIANTVECTOR:
        As<VariantVector>().~VariantVector();
        break;
    case VAR_VARIANTMAP:
        As<VariantMap>().~VariantMap();
        break;
    case VAR_PTR:
        As<WeakPtr<RefCounted>>().~WeakPtr<RefCounted>();
        break;
    case VAR_MATRIX3:
        delete value_.matrix3_;
        break;
    case VAR_MATRIX3X4:
        delete value_.matrix3x4_;
        break;
    case VAR_MATRIX4:
        delete value_.matrix4_;
        break;
    default:
        break;
    }

    type_ = newType;

    switch (type_)
    {
    case VAR_STRING:
        new (value_.storage_) String();
        break;
    case VAR_BUFFER:
        new (value_.storage_) PODVector<unsigned char>();
        break;
    case VAR_RESOURCEREF:
        new (value_.storage_) ResourceRef();
        break;
    case VAR_RESOURCEREFLIST:
        new (value_.storage_) ResourceRefList();
        break;
    case VAR_VARIANTVECTOR:
        new (value_.storage_) VariantVector();
        break;
    case VAR_VARIANTMAP:
        new (value_.storage_) VariantMap();
        break;
    case VAR_PTR:
        new (value_.storage_) WeakPtr<RefCounted>();
        break;
    case VAR_MATRIX3:
        value_.matrix3_ = new Matrix3();
        break;
    case VAR_MATRIX3X4:
        value_.matrix3x4_ = new Matrix3x4();
        break;
    case VAR_MATRIX4:
        value_.matrix4_ = new Matrix4();
        break;
    default:
        break;
    }
}

// Searches recursively through nested vectors and maps for an element Variant whose own bytes
// contain the address; any other kind holds no elements and gives false. Example: for [1, ["a"]]
// the address of the inner "a" Variant, or of the String object inside it, is found on the second
// level.
bool Variant::HoldsAddress(const void* address) const
{
    if (type_ == VAR_VARIANTVECTOR)
    {
        for (const Variant& element : As<VariantVector>())
        {
            if (AddressInside(address, element) || element.HoldsAddress(address))
                return true;
        }
    }
    else if (type_ == VAR_VARIANTMAP)
    {
        for (const auto& entry : As<VariantMap>())
        {
            if (AddressInside(address, entry.second_) || entry.second_.HoldsAddress(address))
                return true;
        }
    }
    return false;
}

Variant& Variant::operator=(const Variant& rhs)
{
    if (this == &rhs)
        return *this;

    // Plain kinds on both sides: nothing to free or construct, only the value words to copy.
    if (!OwnsAnything() && !rhs.OwnsAnything())
    {
        // Neither side has a payload to free or construct, so the kind and the raw value words are
        // taken over as they are.
        type_ = rhs.type_;
        std::memcpy(value_.storage_, rhs.value_.storage_, VALUE_SIZE);
        return *this;
    }

    // Replacing a vector or map with one of its own elements (or an element with the tree it sits in)
    // would free the source half-way: copy it out first.
    if ((IsContainer() && HoldsAddress(&rhs)) || (rhs.IsContainer() && rhs.HoldsAddress(this)))
    {
        // Example: this is the vector [a, b] and rhs is b, or this is a and rhs is that vector;
        // SetType or the payload copy would then free or rewrite memory rhs still reads. The copy
        // is a separate variant outside this tree, so the repeated assignment no longer finds an
        // overlap.
        const Variant copy(rhs);
        return *this = copy;
    }

    SetType(rhs.type_);
    switch (type_)
    {
    case VAR_STRING:
        As<String>() = rhs.As<String>();
        break;
    case VAR_BUFFER:
        As<PODVector<unsigned char>>() = rhs.As<PODVector<unsigned char>>();
        break;
    case VAR_RESOURCEREF:
        As<ResourceRef>() = rhs.As<ResourceRef>();
        break;
    case VAR_RESOURCEREFLIST:
        As<ResourceRefList>() = rhs.As<ResourceRefList>();
        break;
    case VAR_VARIANTVECTOR:
        As<VariantVector>() = rhs.As<VariantVector>();
        break;
    case VAR_VARIANTMAP:
        As<VariantMap>() = rhs.As<VariantMap>();
        break;
    case VAR_PTR:
        As<WeakPtr<RefCounted>>() = rhs.As<WeakPtr<RefCounted>>();
        break;
    case VAR_MATRIX3:
        *value_.matrix3_ = *rhs.value_.matrix3_;
        break;
    case VAR_MATRIX3X4:
        *value_.matrix3x4_ = *rhs.value_.matrix3x4_;
        break;
    case VAR_MATRIX4:
        *value_.matrix4_ = *rhs.value_.matrix4_;
        break;
    case VAR_NONE:
        break;
    default:
        std::memcpy(value_.storage_, rhs.value_.storage_, VALUE_SIZE);
        break;
    }
    return *this;
}

Variant& Variant::operator=(Variant&& rhs) noexcept
{
    if (this == &rhs)
        return *this;
    // Moving a tree into one of its own elements would leave it owning itself: copy instead.
    if (rhs.IsContainer() && rhs.HoldsAddress(this))
        return *this = static_cast<const Variant&>(rhs);
    // Taking the value out first keeps it alive when it lives inside this variant's own tree.
    Variant value;
    // MoveFrom writes into storage without destroying anything, so it needs an empty destination:
    // the fresh local here, and this variant after SetType(VAR_NONE) below.
    value.MoveFrom(rhs);
    SetType(VAR_NONE);
    MoveFrom(value);
    return *this;
}

// Transfers rhs's payload and kind into this variant and leaves rhs as VAR_NONE. It constructs
// over storage_ without destroying what is there, so this variant must hold nothing that owns
// memory when it is called.
void Variant::MoveFrom(Variant& rhs) noexcept
{
    switch (rhs.type_)
    {
    case VAR_STRING:
        new (value_.storage_) String(std::move(rhs.As<String>()));
        break;
    case VAR_BUFFER:
        new (value_.storage_) PODVector<unsigned char>(std::move(rhs.As<PODVector<unsigned char>>()));
        break;
    case VAR_RESOURCEREF:
        new (value_.storage_) ResourceRef(std::move(rhs.As<ResourceRef>()));
        break;
    case VAR_RESOURCEREFLIST:
        new (value_.storage_) ResourceRefList(std::move(rhs.As<ResourceRefList>()));
        break;
    case VAR_VARIANTVECTOR:
        new (value_.storage_) VariantVector(std::move(rhs.As<VariantVector>()));
        break;
    case VAR_VARIANTMAP:
        new (value_.storage_) VariantMap(std::move(rhs.As<VariantMap>()));
        break;
    case VAR_PTR:
        new (value_.storage_) WeakPtr<RefCounted>(std::move(rhs.As<WeakPtr<RefCounted>>()));
        break;
    default:
        // Plain kinds and the heap matrices: the value words move as they are.
        std::memcpy(value_.storage_, rhs.value_.storage_, VALUE_SIZE);
        type_ = rhs.type_;
        // The heap matrix pointer now belongs to this variant; rhs is set to VAR_NONE directly,
        // not through SetType, so the matrix is not deleted.
        rhs.type_ = VAR_NONE;
        return;
    }
    type_ = rhs.type_;
    // Destroys the moved-from object left in rhs's storage and marks rhs empty.
    rhs.SetType(VAR_NONE);
}

// For the owning kinds the source may be (or point into) a value that this variant owns, such as an
// element of its vector or a name of its resource list. When the old value would be freed, the new one
// is built in a separate variant first.

Variant& Variant::operator=(const String& rhs)
{
    // Example: this holds a ResourceRefList and rhs is one of its names; changing kind would free
    // the list and the name with it, so the string goes into a temporary variant first and is
    // moved in from there.
    if (type_ != VAR_STRING && OwnsMemory())
        return *this = Variant(rhs);
    SetType(VAR_STRING);
    As<String>() = rhs;
    return *this;
}

Variant& Variant::operator=(String&& rhs)
{
    // The temporary is move-constructed from rhs, so the characters leave this variant's tree
    // before the old value is freed.
    if (type_ != VAR_STRING && OwnsMemory())
        return *this = Variant(std::move(rhs));
    SetType(VAR_STRING);
    As<String>() = std::move(rhs);
    return *this;
}

Variant& Variant::operator=(const char* rhs)
{
    if (type_ != VAR_STRING && OwnsMemory())
        return *this = Variant(rhs);
    SetType(VAR_STRING);
    As<String>() = rhs;
    return *this;
}

Variant& Variant::operator=(const PODVector<unsigned char>& rhs)
{
    if (type_ != VAR_BUFFER && OwnsMemory())
        return *this = Variant(rhs);
    SetType(VAR_BUFFER);
    As<PODVector<unsigned char>>() = rhs;
    return *this;
}

// A plain void pointer carries tag 0.
Variant& Variant::operator=(void* rhs) { return SetVoidPtr(rhs, 0); }

// Stores the pointer in the first word and the tag in the bytes right after it, where
// GetVoidPtrTag reads it back.
Variant& Variant::SetVoidPtr(void* ptr, std::uintptr_t tag)
{
    SetType(VAR_VOIDPTR);
    value_.ptr_ = ptr;
    std::memcpy(value_.storage_ + sizeof(void*), &tag, sizeof(tag));
    return *this;
}

std::uintptr_t Variant::GetVoidPtrTag() const
{
    std::uintptr_t tag = 0;
    // Any other kind reports tag 0, the same as a pointer assigned without a tag.
    if (type_ == VAR_VOIDPTR)
        std::memcpy(&tag, value_.storage_ + sizeof(void*), sizeof(tag));
    return tag;
}

Variant& Variant::operator=(RefCounted* rhs)
{
    SetType(VAR_PTR);
    As<WeakPtr<RefCounted>>() = rhs;
    return *this;
}

Variant& Variant::operator=(const ResourceRef& rhs)
{
    if (type_ != VAR_RESOURCEREF && OwnsMemory())
        return *this = Variant(rhs);
    SetType(VAR_RESOURCEREF);
    As<ResourceRef>() = rhs;
    return *this;
}

Variant& Variant::operator=(const ResourceRefList& rhs)
{
    if (type_ != VAR_RESOURCEREFLIST && OwnsMemory())
        return *this = Variant(rhs);
    SetType(VAR_RESOURCEREFLIST);
    As<ResourceRefList>() = rhs;
    return *this;
}

Variant& Variant::operator=(const VariantVector& rhs)
{
    // A vector that lives elsewhere refills this one in place, reusing its buffer.
    if (OwnsMemory() && (type_ != VAR_VARIANTVECTOR || HoldsAddress(&rhs)))
        return *this = Variant(rhs);
    SetType(VAR_VARIANTVECTOR);
    As<VariantVector>() = rhs;
    return *this;
}

Variant& Variant::operator=(const VariantMap& rhs)
{
    if (OwnsMemory() && (type_ != VAR_VARIANTMAP || HoldsAddress(&rhs)))
        return *this = Variant(rhs);
    SetType(VAR_VARIANTMAP);
    As<VariantMap>() = rhs;
    return *this;
}

Variant& Variant::operator=(const Matrix3& rhs)
{
    // Copied first: rhs may sit inside storage that SetType frees, for example a matrix held by an
    // element of this variant's own vector.
    const Matrix3 value(rhs);
    SetType(VAR_MATRIX3);
    *value_.matrix3_ = value;
    return *this;
}

Variant& Variant::operator=(const Matrix3x4& rhs)
{
    const Matrix3x4 value(rhs);
    SetType(VAR_MATRIX3X4);
    *value_.matrix3x4_ = value;
    return *this;
}

Variant& Variant::operator=(const Matrix4& rhs)
{
    const Matrix4 value(rhs);
    SetType(VAR_MATRIX4);
    *value_.matrix4_ = value;
    return *this;
}

bool Variant::Equals(const Variant& rhs) const
{
    // Checked before the kind test, so a VoidPtr and a Ptr compare equal whenever GetVoidPtr
    // returns the same address for both.
    if (type_ == VAR_VOIDPTR || type_ == VAR_PTR)
        return GetVoidPtr() == rhs.GetVoidPtr();
    if (type_ != rhs.type_)
        return false;

    // operator== compares two ints, bools, floats, Vector2s, Colors, Strings, IntRects or IntVector2s itself.
    switch (type_)
    {
    case VAR_NONE:
        return true;
    case VAR_VECTOR3:
        return As<Vector3>() == rhs.As<Vector3>();
    case VAR_VECTOR4:
        return As<Vector4>() == rhs.As<Vector4>();
    case VAR_QUATERNION:
        return As<Quaternion>() == rhs.As<Quaternion>();
    case VAR_BUFFER:
        // Buffers and vectors reuse the typed operator== with rhs's payload; that operator checks
        // this side's kind again.
        return *this == rhs.As<PODVector<unsigned char>>();
    case VAR_RESOURCEREF:
        return As<ResourceRef>() == rhs.As<ResourceRef>();
    case VAR_RESOURCEREFLIST:
        return As<ResourceRefList>() == rhs.As<ResourceRefList>();
    case VAR_VARIANTVECTOR:
        return *this == rhs.As<VariantVector>();
    case VAR_VARIANTMAP:
        return VariantMapsEqual(As<VariantMap>(), rhs.As<VariantMap>());
    case VAR_MATRIX3:
        return *value_.matrix3_ == *rhs.value_.matrix3_;
    case VAR_MATRIX3X4:
        return *value_.matrix3x4_ == *rhs.value_.matrix3x4_;
    case VAR_MATRIX4:
        return *value_.matrix4_ == *rhs.value_.matrix4_;
    default:
        return false;
    }
}

bool Variant::operator==(const PODVector<unsigned char>& rhs) const
{
    if (type_ != VAR_BUFFER)
        return false;
    const PODVector<unsigned char>& buffer = As<PODVector<unsigned char>>();
    // The size test comes first and an empty pair returns early, so &buffer[0] is only taken on a
    // non-empty buffer.
    return buffer.Size() == rhs.Size() && (buffer.Size() == 0 || std::memcmp(&buffer[0], &rhs[0], buffer.Size()) == 0);
}

bool Variant::operator==(const VariantVector& rhs) const
{
    if (type_ != VAR_VARIANTVECTOR)
        return false;
    const VariantVector& vector = As<VariantVector>();
    if (vector.Size() != rhs.Size())
        return false;
    // Elements compare in order, and each element comparison recurses into nested vectors and
    // maps.
    for (unsigned i = 0; i < vector.Size(); ++i)
    {
        if (!(vector[i] == rhs[i]))
            return false;
    }
    return true;
}

bool Variant::operator==(const VariantMap& rhs) const
{
    return type_ == VAR_VARIANTMAP && VariantMapsEqual(As<VariantMap>(), rhs);
}

// Equal sizes plus every lhs key found in rhs with an equal value make the maps equal, because
// keys are unique within a map; order does not matter. Example: {a:1, b:2} equals {b:2, a:1},
// while {a:1} against {a:1, c:3} fails the size test.
bool VariantMapsEqual(const VariantMap& lhs, const VariantMap& rhs)
{
    if (lhs.Size() != rhs.Size())
        return false;
    for (auto i = lhs.Begin(); i != lhs.End(); ++i)
    {
        auto j = rhs.Find(i->first_);
        if (j == rhs.End() || !(j->second_ == i->second_))
            return false;
    }
    return true;
}

// Reports whether the value equals the default of its kind: zero numbers, empty containers, null
// pointers or a default-constructed math object. Unknown kinds count as zero.
bool Variant::IsZero() const
{
    switch (type_)
    {
    case VAR_NONE:
        return true;
    case VAR_INT:
        return value_.int_ == 0;
    case VAR_BOOL:
        return !value_.bool_;
    case VAR_FLOAT:
        return value_.float_ == 0.0f;
    case VAR_VECTOR2:
        return As<Vector2>() == Vector2();
    case VAR_VECTOR3:
        return As<Vector3>() == Vector3();
    case VAR_VECTOR4:
        return As<Vector4>() == Vector4();
    case VAR_QUATERNION:
        return As<Quaternion>() == Quaternion();
    case VAR_COLOR:
        return As<Color>() == Color();
    case VAR_STRING:
        return As<String>().Empty();
    case VAR_BUFFER:
        return As<PODVector<unsigned char>>().Empty();
    case VAR_VOIDPTR:
        return value_.ptr_ == nullptr;
    case VAR_RESOURCEREF:
        // A reference counts as zero when its name is empty, whatever its type hash.
        return As<ResourceRef>().name.Empty();
    case VAR_RESOURCEREFLIST:
    {
        // A list with a type and only empty names still counts as zero, as does a list with no
        // names.
        for (const String& name : As<ResourceRefList>().names)
        {
            if (!name.Empty())
                return false;
        }
        return true;
    }
    case VAR_VARIANTVECTOR:
        return As<VariantVector>().Empty();
    case VAR_VARIANTMAP:
        return As<VariantMap>().Empty();
    case VAR_INTRECT:
        return As<IntRect>() == IntRect();
    case VAR_INTVECTOR2:
        return As<IntVector2>() == IntVector2();
    case VAR_PTR:
        return As<WeakPtr<RefCounted>>().Get() == nullptr;
    // Matrices compare with whatever a default-constructed matrix holds.
    case VAR_MATRIX3:
        return *value_.matrix3_ == Matrix3();
    case VAR_MATRIX3X4:
        return *value_.matrix3x4_ == Matrix3x4();
    case VAR_MATRIX4:
        return *value_.matrix4_ == Matrix4();
    default:
        return true;
    }
}

void Variant::FromString(const String& type, const String& value)
{
    // An unknown type name gives VAR_NONE from GetTypeFromName, and the parser below then clears
    // this variant.
    FromString(GetTypeFromName(type), value.CString());
}

void Variant::FromString(const char* type, const char* value) { FromString(GetTypeFromName(type), value); }

void Variant::FromString(VariantType type, const String& value) { FromString(type, value.CString()); }

void Variant::FromString(VariantType type, const char* value)
{
    // Every value is parsed before this variant changes: the text may live inside it.
    switch (type)
    {
    case VAR_INT:
        *this = ToInt(value);
        break;
    case VAR_BOOL:
        *this = ToBool(value);
        break;
    case VAR_FLOAT:
        *this = ToFloat(value);
        break;
    case VAR_VECTOR2:
        *this = ToVector2(value);
        break;
    case VAR_VECTOR3:
        *this = ToVector3(value);
        break;
    case VAR_VECTOR4:
        *this = ToVector4(value);
        break;
    case VAR_QUATERNION:
        *this = ToQuaternion(value);
        break;
    case VAR_COLOR:
        *this = ToColor(value);
        break;
    case VAR_STRING:
        *this = value;
        break;
    case VAR_BUFFER:
    {
        PODVector<unsigned char> buffer;
        StringToBuffer(buffer, value);
        *this = buffer;
        break;
    }
    // Pointers are never parsed: any text, including the "0" that ToString writes, gives a null
    // pointer.
    case VAR_VOIDPTR:
        *this = static_cast<void*>(nullptr);
        break;
    case VAR_PTR:
        *this = static_cast<RefCounted*>(nullptr);
        break;
    case VAR_RESOURCEREF:
    {
        // Text is "type;name", e.g. "Model;Box.mdl" gives the hash of "Model" and the name
        // "Box.mdl"; any other piece count leaves this variant unchanged.
        const Vector<String> values = String::Split(value, ';');
        if (values.Size() == 2)
            *this = ResourceRef(StringHash(values[0]), values[1]);
        break;
    }
    case VAR_RESOURCEREFLIST:
    {
        // Empty or null text leaves this variant unchanged, as does a malformed ResourceRef above.
        if (!value || !*value)
            break;
        // Cut at every ';' keeping empty pieces, so that every name keeps its slot.
        ResourceRefList refList;
        // The first piece is the type; each ';' starts one more name. Example:
        // "Material;a.xml;;b.xml" gives names a.xml, an empty name and b.xml, and "Material;"
        // gives one empty name.
        const char* start = value;
        const char* end = std::strchr(start, ';');
        refList.type = StringHash(
            String(start, end ? static_cast<unsigned>(end - start) : static_cast<unsigned>(std::strlen(start))));
        while (end)
        {
            start = end + 1;
            end = std::strchr(start, ';');
            refList.names.Push(
                String(start, end ? static_cast<unsigned>(end - start) : static_cast<unsigned>(std::strlen(start))));
        }
        *this = refList;
        break;
    }
    case VAR_INTRECT:
        *this = ToIntRect(value);
        break;
    case VAR_INTVECTOR2:
        *this = ToIntVector2(value);
        break;
    case VAR_MATRIX3:
        *this = ToMatrix3(value);
        break;
    case VAR_MATRIX3X4:
        *this = ToMatrix3x4(value);
        break;
    case VAR_MATRIX4:
        *this = ToMatrix4(value);
        break;
    default:
        // Unknown or out-of-range kinds, VAR_NONE included, clear the variant.
        SetType(VAR_NONE);
        break;
    }
}

// Builds text for each kind; VAR_NONE, resource references, resource lists, vectors and maps have
// no case here and give an empty string.
String Variant::ToString() const
{
    switch (type_)
    {
    case VAR_INT:
        return String(value_.int_);
    case VAR_BOOL:
        return String(value_.bool_);
    case VAR_FLOAT:
        return String(value_.float_);
    case VAR_VECTOR2:
        return As<Vector2>().ToString();
    case VAR_VECTOR3:
        return As<Vector3>().ToString();
    case VAR_VECTOR4:
        return As<Vector4>().ToString();
    case VAR_QUATERNION:
        return As<Quaternion>().ToString();
    case VAR_COLOR:
        return As<Color>().ToString();
    case VAR_STRING:
        return As<String>();
    case VAR_BUFFER:
    {
        const PODVector<unsigned char>& buffer = As<PODVector<unsigned char>>();
        String ret;
        // An empty buffer passes nullptr with size 0 rather than taking &buffer[0].
        BufferToString(ret, buffer.Size() ? &buffer[0] : nullptr, buffer.Size());
        return ret;
    }
    case VAR_VOIDPTR:
    case VAR_PTR:
        // Pointers have no text form that could be read back.
        return String("0");
    case VAR_INTRECT:
        return As<IntRect>().ToString();
    case VAR_INTVECTOR2:
        return As<IntVector2>().ToString();
    case VAR_MATRIX3:
        return value_.matrix3_->ToString();
    case VAR_MATRIX3X4:
        return value_.matrix3x4_->ToString();
    case VAR_MATRIX4:
        return value_.matrix4_->ToString();
    default:
        return String();
    }
}

const String& Variant::GetTypeName(VariantType type)
{
    // Built once on first call from the name table; the initializer lists 22 names, so a new kind
    // needs both typeNames and this list extended or its slot stays an empty string.
    static const String names[MAX_VAR_TYPES] = {typeNames[0], typeNames[1], typeNames[2], typeNames[3], typeNames[4],
        typeNames[5], typeNames[6], typeNames[7], typeNames[8], typeNames[9], typeNames[10], typeNames[11],
        typeNames[12], typeNames[13], typeNames[14], typeNames[15], typeNames[16], typeNames[17], typeNames[18],
        typeNames[19], typeNames[20], typeNames[21]};
    // Out-of-range values give emptyString, which lives as long as the program, so the returned
    // reference stays valid.
    if (type < VAR_NONE || type >= MAX_VAR_TYPES)
        return emptyString;
    return names[type];
}

VariantType Variant::GetTypeFromName(const String& typeName) { return GetTypeFromName(typeName.CString()); }

VariantType Variant::GetTypeFromName(const char* typeName)
{
    // VAR_NONE is passed as the index to fall back on when no name in the table matches.
    return static_cast<VariantType>(GetStringListIndex(typeName, typeNames, VAR_NONE, false));
}

// Each specialization forwards Get<T> to the matching typed getter, so Get<T> follows that
// getter's rules for a variant of another kind.
template <> int Variant::Get<int>() const { return GetInt(); }
template <> unsigned Variant::Get<unsigned>() const { return GetUInt(); }
template <> StringHash Variant::Get<StringHash>() const { return GetStringHash(); }
template <> bool Variant::Get<bool>() const { return GetBool(); }
template <> float Variant::Get<float>() const { return GetFloat(); }
template <> Vector2 Variant::Get<Vector2>() const { return GetVector2(); }
template <> Vector3 Variant::Get<Vector3>() const { return GetVector3(); }
template <> Vector4 Variant::Get<Vector4>() const { return GetVector4(); }
template <> Quaternion Variant::Get<Quaternion>() const { return GetQuaternion(); }
template <> Color Variant::Get<Color>() const { return GetColor(); }
template <> String Variant::Get<String>() const { return GetString(); }
template <> PODVector<unsigned char> Variant::Get<PODVector<unsigned char>>() const { return GetBuffer(); }
template <> void* Variant::Get<void*>() const { return GetVoidPtr(); }
template <> RefCounted* Variant::Get<RefCounted*>() const { return GetPtr(); }
template <> ResourceRef Variant::Get<ResourceRef>() const { return GetResourceRef(); }
template <> ResourceRefList Variant::Get<ResourceRefList>() const { return GetResourceRefList(); }
template <> VariantVector Variant::Get<VariantVector>() const { return GetVariantVector(); }
template <> VariantMap Variant::Get<VariantMap>() const { return GetVariantMap(); }
template <> IntRect Variant::Get<IntRect>() const { return GetIntRect(); }
template <> IntVector2 Variant::Get<IntVector2>() const { return GetIntVector2(); }
template <> Matrix3 Variant::Get<Matrix3>() const { return GetMatrix3(); }
template <> Matrix3x4 Variant::Get<Matrix3x4>() const { return GetMatrix3x4(); }
template <> Matrix4 Variant::Get<Matrix4>() const { return GetMatrix4(); }

}
