/*
 * Implements the typed writers of Serializer: each turns a value into the bytes of the shared
 * binary encoding and hands them to WriteAll, which succeeds only when the concrete stream's Write
 * reports the full size. Scalars and float aggregates go out straight from memory. Composite
 * writers (bounding box, buffer, resource references, variants, variant vectors and maps) chain
 * simpler writers with &=, so every part is attempted and any single failure makes the result
 * false. Variants are a type byte followed by their data, and collections begin with a VLE count.
 * Packed vectors and quaternions become 16-bit integers through clamping, scaling and truncating
 * helpers.
 */
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <cstring>

namespace Morvek
{

// Values are copied from memory as they are, so the stream's byte order is the host's; this
// assertion stops the build on a big-endian host instead of letting it write a different encoding.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stream encoding is written as host-order little-endian");

Serializer::~Serializer() = default;

bool Serializer::WriteInt(int value) { return WriteAll(&value, sizeof value); }

bool Serializer::WriteUInt(unsigned value) { return WriteAll(&value, sizeof value); }

bool Serializer::WriteShort(short value) { return WriteAll(&value, sizeof value); }

bool Serializer::WriteUShort(unsigned short value) { return WriteAll(&value, sizeof value); }

bool Serializer::WriteByte(signed char value) { return WriteAll(&value, sizeof value); }

bool Serializer::WriteUByte(unsigned char value) { return WriteAll(&value, sizeof value); }

bool Serializer::WriteBool(bool value) { return WriteUByte(value ? 1 : 0); }

bool Serializer::WriteFloat(float value) { return WriteAll(&value, sizeof value); }

bool Serializer::WriteIntRect(const IntRect& value)
{
    // The array fixes the field order in the stream (left, top, right, bottom) whatever the
    // struct's layout.
    const int data[4] = {value.left, value.top, value.right, value.bottom};
    return WriteAll(data, sizeof data);
}

bool Serializer::WriteIntVector2(const IntVector2& value)
{
    const int data[2] = {value.x, value.y};
    return WriteAll(data, sizeof data);
}

bool Serializer::WriteRect(const Rect& value)
{
    // Min corner first, then max, x before y in each.
    const float data[4] = {value.min.x, value.min.y, value.max.x, value.max.y};
    return WriteAll(data, sizeof data);
}

bool Serializer::WriteVector2(const Vector2& value)
{
    const float data[2] = {value.x, value.y};
    return WriteAll(data, sizeof data);
}

bool Serializer::WriteVector3(const Vector3& value)
{
    const float data[3] = {value.x, value.y, value.z};
    return WriteAll(data, sizeof data);
}

/// Low 16 bits of a value truncated toward zero; values no int can hold (NaN included) give 0.
template <class T> static short TruncateToShort(T value)
{
    // Written as a negated range test because every comparison with NaN is false, so NaN lands in
    // the reject branch too; converting an out-of-range float to int would be undefined. Example:
    // 40000.0 becomes int 40000, then 0x9C40, read back as the short -25536.
    if (!(value > T(-2147483648.0) && value < T(2147483648.0)))
        return 0;
    return static_cast<short>(static_cast<unsigned short>(static_cast<int>(value)));
}

/// A coordinate clamped to +-limit, scaled and rounded half up in single precision.
static short PackCoord(float value, float limit, float scale)
{
    if (value < -limit)
        value = -limit;
    if (value > limit)
        value = limit;
    // Example with limit 10 and scale 3276.7: 1.0 gives 3277.2, truncated to 3277; 10.0 gives
    // 32767.5, truncated to 32767.
    return TruncateToShort(value * scale + 0.5f);
}

/// A quaternion component clamped to +-1 and scaled to 32767 in double precision (-1 gives -32766).
static short PackUnit(float value)
{
    if (value < -1.0f)
        value = -1.0f;
    if (value > 1.0f)
        value = 1.0f;
    // The double literal promotes the product to double. Example: 0.5 gives 16383.5 + 0.5 =
    // 16384.0, stored as 16384; 1.0 gives 32767.5, stored as 32767.
    return TruncateToShort(value * 32767.0 + 0.5);
}

bool Serializer::WritePackedVector3(const Vector3& value, float maxAbsCoord)
{
    // The scale is computed once for all three axes. With a maxAbsCoord of 0 it is infinite, every
    // coordinate clamps to zero, and zero times infinity is NaN, which TruncateToShort writes as
    // 0.
    const float v = 32767.0f / maxAbsCoord;
    const short coords[3] = {PackCoord(value.x, maxAbsCoord, v), PackCoord(value.y, maxAbsCoord, v),
        PackCoord(value.z, maxAbsCoord, v)};
    return WriteAll(coords, sizeof coords);
}

bool Serializer::WriteVector4(const Vector4& value)
{
    const float data[4] = {value.x, value.y, value.z, value.w};
    return WriteAll(data, sizeof data);
}

bool Serializer::WriteQuaternion(const Quaternion& value)
{
    // The order is w, x, y, z, unlike the in-memory x-first order of the vectors, so a reader must
    // take w first.
    const float data[4] = {value.w, value.x, value.y, value.z};
    return WriteAll(data, sizeof data);
}

bool Serializer::WritePackedQuaternion(const Quaternion& value)
{
    // Normalising keeps the components within +-1, so the clamp in PackUnit only catches rounding
    // overshoot.
    const Quaternion norm = value.Normalized();
    const short coords[4] = {PackUnit(norm.w), PackUnit(norm.x), PackUnit(norm.y), PackUnit(norm.z)};
    return WriteAll(coords, sizeof coords);
}

// The matrix writers copy 9, 12 or 16 floats in the order Data() exposes them.
bool Serializer::WriteMatrix3(const Matrix3& value) { return WriteAll(value.Data(), 9 * sizeof(float)); }

bool Serializer::WriteMatrix3x4(const Matrix3x4& value) { return WriteAll(value.Data(), 12 * sizeof(float)); }

bool Serializer::WriteMatrix4(const Matrix4& value) { return WriteAll(value.Data(), 16 * sizeof(float)); }

bool Serializer::WriteColor(const Color& value)
{
    const float data[4] = {value.r, value.g, value.b, value.a};
    return WriteAll(data, sizeof data);
}

bool Serializer::WriteBoundingBox(const BoundingBox& value)
{
    bool success = WriteVector3(value.min);
    // &= still writes max after a failed min, keeping the stream's length predictable.
    success &= WriteVector3(value.max);
    return success;
}

bool Serializer::WriteString(const String& value)
{
    // Stops at an embedded zero byte; the terminator comes from the string's own storage.
    const char* chars = value.CString();
    // Adding 1 to the length also writes the terminator: "abc" is 4 bytes, and an empty string is
    // a single zero byte.
    return WriteAll(chars, static_cast<unsigned>(strlen(chars)) + 1);
}

bool Serializer::WriteFileID(const String& value)
{
    // Short IDs are padded with spaces and long ones cut: "MD" gives 'M','D',' ',' ' and "ABCDE"
    // gives "ABCD"; no terminator is copied.
    char id[4] = {' ', ' ', ' ', ' '};
    const unsigned length = value.Length() < 4 ? value.Length() : 4;
    memcpy(id, value.CString(), length);
    return WriteAll(id, sizeof id);
}

bool Serializer::WriteStringHash(const StringHash& value) { return WriteUInt(value.Value()); }

bool Serializer::WriteBuffer(const PODVector<unsigned char>& value)
{
    // The count is written even for an empty buffer, which is therefore the single byte 0.
    bool success = WriteVLE(value.Size());
    if (!value.Empty())
        success &= WriteAll(value.Buffer(), value.Size());
    return success;
}

bool Serializer::WriteResourceRef(const ResourceRef& value)
{
    bool success = WriteStringHash(value.type);
    success &= WriteString(value.name);
    return success;
}

bool Serializer::WriteResourceRefList(const ResourceRefList& value)
{
    bool success = WriteStringHash(value.type);
    success &= WriteVLE(value.names.Size());
    for (unsigned i = 0; i < value.names.Size(); ++i)
        success &= WriteString(value.names[i]);
    return success;
}

bool Serializer::WriteVariant(const Variant& value)
{
    // The type goes out as its low byte, and the reader uses that byte to pick how to decode what
    // follows.
    bool success = WriteUByte(static_cast<unsigned char>(value.GetType()));
    success &= WriteVariantData(value);
    return success;
}

bool Serializer::WriteVariantData(const Variant& value)
{
    switch (value.GetType())
    {
    case VAR_INT:
        return WriteInt(value.GetInt());
    case VAR_BOOL:
        return WriteBool(value.GetBool());
    case VAR_FLOAT:
        return WriteFloat(value.GetFloat());
    case VAR_VECTOR2:
        return WriteVector2(value.GetVector2());
    case VAR_VECTOR3:
        return WriteVector3(value.GetVector3());
    case VAR_VECTOR4:
        return WriteVector4(value.GetVector4());
    case VAR_QUATERNION:
        return WriteQuaternion(value.GetQuaternion());
    case VAR_COLOR:
        return WriteColor(value.GetColor());
    case VAR_STRING:
        return WriteString(value.GetString());
    case VAR_BUFFER:
        return WriteBuffer(value.GetBuffer());
    case VAR_VOIDPTR:
    case VAR_PTR:
        // Addresses mean nothing to a reader: a fixed four-byte placeholder, whatever the pointer width.
        return WriteUInt(0);
    case VAR_RESOURCEREF:
        return WriteResourceRef(value.GetResourceRef());
    case VAR_RESOURCEREFLIST:
        return WriteResourceRefList(value.GetResourceRefList());
    case VAR_VARIANTVECTOR:
        return WriteVariantVector(value.GetVariantVector());
    case VAR_VARIANTMAP:
        return WriteVariantMap(value.GetVariantMap());
    case VAR_INTRECT:
        return WriteIntRect(value.GetIntRect());
    case VAR_INTVECTOR2:
        return WriteIntVector2(value.GetIntVector2());
    case VAR_MATRIX3:
        return WriteMatrix3(value.GetMatrix3());
    case VAR_MATRIX3X4:
        return WriteMatrix3x4(value.GetMatrix3x4());
    case VAR_MATRIX4:
        return WriteMatrix4(value.GetMatrix4());
    // Types with no case here write no data and count as success, so WriteVariant leaves only
    // their type byte.
    default:
        return true;
    }
}

bool Serializer::WriteVariantVector(const VariantVector& value)
{
    bool success = WriteVLE(value.Size());
    for (unsigned i = 0; i < value.Size(); ++i)
        success &= WriteVariant(value[i]);
    return success;
}

bool Serializer::WriteVariantMap(const VariantMap& value)
{
    bool success = WriteVLE(value.Size());
    // Entries follow the map's iteration order, each as a four-byte name hash and then a typed
    // variant.
    for (VariantMap::ConstIterator i = value.Begin(); i != value.End(); ++i)
    {
        success &= WriteStringHash(i->first_);
        success &= WriteVariant(i->second_);
    }
    return success;
}

// Each byte holds 7 bits, low bits first, and 0x80 marks that another byte follows; the fourth
// byte has no flag and carries bits 21 to 28 whole. Example: 300 is written as 0xAC 0x02.
bool Serializer::WriteVLE(unsigned value)
{
    unsigned char data[4];
    if (value < 0x80)
        return WriteUByte(static_cast<unsigned char>(value));
    if (value < 0x4000)
    {
        // The cast keeps the low 8 bits, so OR-ing in 0x80 leaves the low seven value bits plus
        // the continuation flag.
        data[0] = static_cast<unsigned char>(value | 0x80);
        data[1] = static_cast<unsigned char>(value >> 7);
        return WriteAll(data, 2);
    }
    if (value < 0x200000)
    {
        data[0] = static_cast<unsigned char>(value | 0x80);
        data[1] = static_cast<unsigned char>((value >> 7) | 0x80);
        data[2] = static_cast<unsigned char>(value >> 14);
        return WriteAll(data, 3);
    }
    data[0] = static_cast<unsigned char>(value | 0x80);
    data[1] = static_cast<unsigned char>((value >> 7) | 0x80);
    data[2] = static_cast<unsigned char>((value >> 14) | 0x80);
    data[3] = static_cast<unsigned char>(value >> 21);
    return WriteAll(data, 4);
}

bool Serializer::WriteNetID(unsigned value)
{
    // Low byte first, with bits above 23 dropped: 0x123456 is written as 0x56 0x34 0x12.
    const unsigned char data[3] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16)};
    return WriteAll(data, sizeof data);
}

bool Serializer::WriteLine(const String& value)
{
    // The line ends with CR LF and, unlike WriteString, has no zero terminator.
    static const char terminator[2] = {13, 10};
    bool success = WriteAll(value.CString(), value.Length());
    success &= WriteAll(terminator, sizeof terminator);
    return success;
}

bool Serializer::WriteVectorBuffer(const VectorBuffer& buffer) { return WriteAll(buffer.GetData(), buffer.GetSize()); }

}
