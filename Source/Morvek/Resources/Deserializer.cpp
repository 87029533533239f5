#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace Morvek
{

namespace
{

/// ReadVLE a byte at a time; apart, so that a one-byte count from the window saves no registers.
__attribute__((noinline)) unsigned ReadVLEBytes(Deserializer& source)
{
    unsigned char byte = source.ReadUByte();
    unsigned ret = byte & 0x7fu;
    if (byte < 0x80)
        return ret;
    byte = source.ReadUByte();
    ret |= static_cast<unsigned>(byte & 0x7fu) << 7;
    if (byte < 0x80)
        return ret;
    byte = source.ReadUByte();
    ret |= static_cast<unsigned>(byte & 0x7fu) << 14;
    if (byte < 0x80)
        return ret;
    byte = source.ReadUByte();
    ret |= static_cast<unsigned>(byte) << 21;
    return ret;
}

}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stream encoding is read as host-order little-endian");

Deserializer::Deserializer() noexcept : position_(0), size_(0) {}

Deserializer::Deserializer(unsigned size) noexcept : position_(0), size_(size) {}

Deserializer::~Deserializer() = default;

const String& Deserializer::GetName() const { return Variant::emptyString; }

unsigned Deserializer::GetChecksum() { return 0; }

inline void Deserializer::ReadExact(void* dest, unsigned size)
{
    // Each typed reader inlines this with its size fixed, so the copy from the window is a move or two.
    if (size <= static_cast<std::size_t>(windowEnd_ - window_))
    {
        memcpy(dest, window_, size);
        window_ += size;
        position_ += size;
        return;
    }
    ReadExactPastWindow(dest, size);
}

__attribute__((noinline)) void Deserializer::ReadExactPastWindow(void* dest, unsigned size)
{
    const unsigned got = Read(dest, size);
    if (got != size)
        MissingBytes(dest, got, size);
}

void Deserializer::MissingBytes(void* dest, unsigned got, unsigned size)
{
    // A stream may report more than asked only if it is broken; never write past the destination.
    if (got < size)
        memset(static_cast<unsigned char*>(dest) + got, 0, size - got);
    readFailed_ = true;
}

bool Deserializer::CountFits(unsigned count, unsigned minBytes)
{
    const std::uint64_t left = position_ < size_ ? size_ - position_ : 0;
    if (static_cast<std::uint64_t>(count) * minBytes <= left)
        return true;
    Refuse();
    return false;
}

void Deserializer::Refuse()
{
    readFailed_ = true;
    Seek(size_);
}

int Deserializer::ReadInt()
{
    int ret;
    ReadExact(&ret, sizeof ret);
    return ret;
}

unsigned Deserializer::ReadUInt()
{
    unsigned ret;
    ReadExact(&ret, sizeof ret);
    return ret;
}

short Deserializer::ReadShort()
{
    short ret;
    ReadExact(&ret, sizeof ret);
    return ret;
}

unsigned short Deserializer::ReadUShort()
{
    unsigned short ret;
    ReadExact(&ret, sizeof ret);
    return ret;
}

signed char Deserializer::ReadByte()
{
    signed char ret;
    ReadExact(&ret, sizeof ret);
    return ret;
}

unsigned char Deserializer::ReadUByte()
{
    unsigned char ret;
    ReadExact(&ret, sizeof ret);
    return ret;
}

bool Deserializer::ReadBool() { return ReadUByte() != 0; }

float Deserializer::ReadFloat()
{
    float ret;
    ReadExact(&ret, sizeof ret);
    return ret;
}

IntRect Deserializer::ReadIntRect()
{
    int data[4];
    ReadExact(data, sizeof data);
    return IntRect(data);
}

IntVector2 Deserializer::ReadIntVector2()
{
    int data[2];
    ReadExact(data, sizeof data);
    return IntVector2(data[0], data[1]);
}

Rect Deserializer::ReadRect()
{
    float data[4];
    ReadExact(data, sizeof data);
    return Rect(Vector2(data[0], data[1]), Vector2(data[2], data[3]));
}

Vector2 Deserializer::ReadVector2()
{
    float data[2];
    ReadExact(data, sizeof data);
    return Vector2(data[0], data[1]);
}

Vector3 Deserializer::ReadVector3()
{
    float data[3];
    ReadExact(data, sizeof data);
    return Vector3(data[0], data[1], data[2]);
}

Vector3 Deserializer::ReadPackedVector3(float maxAbsCoord)
{
    short coords[3];
    ReadExact(coords, sizeof coords);
    const float invV = maxAbsCoord / 32767.0f;
    return Vector3(coords[0] * invV, coords[1] * invV, coords[2] * invV);
}

Vector4 Deserializer::ReadVector4()
{
    float data[4];
    ReadExact(data, sizeof data);
    return Vector4(data[0], data[1], data[2], data[3]);
}

Quaternion Deserializer::ReadQuaternion()
{
    float data[4];
    ReadExact(data, sizeof data);
    return Quaternion(data[0], data[1], data[2], data[3]);
}

Quaternion Deserializer::ReadPackedQuaternion()
{
    short coords[4];
    ReadExact(coords, sizeof coords);
    const float q = 1.0f / 32767.0f;
    Quaternion ret(coords[0] * q, coords[1] * q, coords[2] * q, coords[3] * q);
    ret.Normalize();
    return ret;
}

Matrix3 Deserializer::ReadMatrix3()
{
    float data[9];
    ReadExact(data, sizeof data);
    return Matrix3(data);
}

Matrix3x4 Deserializer::ReadMatrix3x4()
{
    float data[12];
    ReadExact(data, sizeof data);
    return Matrix3x4(data);
}

Matrix4 Deserializer::ReadMatrix4()
{
    float data[16];
    ReadExact(data, sizeof data);
    return Matrix4(data);
}

Color Deserializer::ReadColor()
{
    float data[4];
    ReadExact(data, sizeof data);
    return Color(data[0], data[1], data[2], data[3]);
}

BoundingBox Deserializer::ReadBoundingBox()
{
    float data[6];
    ReadExact(data, sizeof data);
    return BoundingBox(Vector3(data[0], data[1], data[2]), Vector3(data[3], data[4], data[5]));
}

String Deserializer::ReadString()
{
    String ret;
    ReadString(ret);
    return ret;
}

void Deserializer::ReadString(String& ret)
{
    // A text whose zero lies in the window is found with one search instead of a step per byte. One that fits the
    // string's buffer is copied there at once; a longer one is appended in the same pieces as the bytes collected
    // below, so that the string grows the same either way.
    const auto* zero = window_ != windowEnd_
        ? static_cast<const unsigned char*>(memchr(window_, 0, static_cast<std::size_t>(windowEnd_ - window_)))
        : nullptr;
    if (zero)
    {
        const auto length = static_cast<unsigned>(zero - window_);
        if (length < ret.Capacity())
        {
            ret.Resize(length);
            memcpy(&ret[0], window_, length);
        }
        else
        {
            ret.Clear();
            for (unsigned done = 0; done < length;)
            {
                const unsigned piece = std::min(length - done, STRING_READ_PIECE);
                ret.Append(reinterpret_cast<const char*>(window_ + done), piece);
                done += piece;
            }
        }
        window_ = zero + 1;
        position_ += length + 1;
        return;
    }
    ret.Clear();
    // Collect in chunks so that long strings do not grow one byte at a time.
    char chunk[STRING_READ_PIECE];
    unsigned used = 0;
    bool terminated = false;
    while (position_ < size_)
    {
        char c;
        if (!Read(&c, 1))
            break;
        if (!c)
        {
            terminated = true;
            break;
        }
        chunk[used++] = c;
        if (used == sizeof chunk)
        {
            ret.Append(chunk, used);
            used = 0;
        }
    }
    if (used)
        ret.Append(chunk, used);
    if (!terminated)
        readFailed_ = true;
}

String Deserializer::ReadFileID()
{
    char id[4];
    const unsigned got = Read(id, sizeof id);
    if (got != sizeof id)
        readFailed_ = true;
    return String(id, got);
}

StringHash Deserializer::ReadStringHash() { return StringHash(ReadUInt()); }

PODVector<unsigned char> Deserializer::ReadBuffer()
{
    PODVector<unsigned char> ret;
    const unsigned count = ReadVLE();
    if (count && CountFits(count, 1))
    {
        ret.Resize(count);
        ReadExact(ret.Buffer(), count);
    }
    return ret;
}

ResourceRef Deserializer::ReadResourceRef()
{
    ResourceRef ret;
    ret.type = ReadStringHash();
    ret.name = ReadString();
    return ret;
}

ResourceRefList Deserializer::ReadResourceRefList()
{
    ResourceRefList ret;
    ret.type = ReadStringHash();
    const unsigned count = ReadVLE();
    // Every name takes at least its terminator.
    if (count && CountFits(count, 1))
    {
        ret.names.Resize(count);
        for (unsigned i = 0; i < count; ++i)
            ret.names[i] = ReadString();
    }
    return ret;
}

Variant Deserializer::ReadVariant() { return ReadVariant(static_cast<VariantType>(ReadUByte())); }

Variant Deserializer::ReadVariant(VariantType type) { return ReadVariantValue(type, 0); }

void Deserializer::ReadVariant(VariantType type, Variant& dest)
{
    switch (type)
    {
    case VAR_INT:
        dest = ReadInt();
        return;
    case VAR_BOOL:
        dest = ReadBool();
        return;
    case VAR_FLOAT:
        dest = ReadFloat();
        return;
    case VAR_VECTOR2:
        dest = ReadVector2();
        return;
    case VAR_VECTOR3:
        dest = ReadVector3();
        return;
    case VAR_VECTOR4:
        dest = ReadVector4();
        return;
    case VAR_QUATERNION:
        dest = ReadQuaternion();
        return;
    case VAR_COLOR:
        dest = ReadColor();
        return;
    case VAR_STRING:
        dest.SetType(VAR_STRING);
        ReadString(const_cast<String&>(dest.GetString()));
        return;
    case VAR_INTRECT:
        dest = ReadIntRect();
        return;
    case VAR_INTVECTOR2:
        dest = ReadIntVector2();
        return;
    // Containers are filled in place, each a fresh one: a container reused would keep the bucket count or
    // capacity of an earlier value.
    case VAR_VARIANTVECTOR:
        dest.Clear();
        dest.SetType(VAR_VARIANTVECTOR);
        ReadVariantVectorInto(const_cast<VariantVector&>(dest.GetVariantVector()), 1);
        return;
    case VAR_VARIANTMAP:
        dest.Clear();
        dest.SetType(VAR_VARIANTMAP);
        ReadVariantMapInto(const_cast<VariantMap&>(dest.GetVariantMap()), 1);
        return;
    default:
        dest = ReadVariantValue(type, 0);
        return;
    }
}

VariantVector Deserializer::ReadVariantVector()
{
    VariantVector ret;
    ReadVariantVectorInto(ret, 1);
    return ret;
}

VariantMap Deserializer::ReadVariantMap()
{
    VariantMap ret;
    ReadVariantMapInto(ret, 1);
    return ret;
}

Variant Deserializer::ReadVariantValue(VariantType type, unsigned depth)
{
    switch (type)
    {
    case VAR_INT:
        return Variant(ReadInt());
    case VAR_BOOL:
        return Variant(ReadBool());
    case VAR_FLOAT:
        return Variant(ReadFloat());
    case VAR_VECTOR2:
        return Variant(ReadVector2());
    case VAR_VECTOR3:
        return Variant(ReadVector3());
    case VAR_VECTOR4:
        return Variant(ReadVector4());
    case VAR_QUATERNION:
        return Variant(ReadQuaternion());
    case VAR_COLOR:
        return Variant(ReadColor());
    case VAR_STRING:
        // The value takes the text's buffer over instead of copying it: a scene file holds one per node.
        return Variant(ReadString());
    case VAR_BUFFER:
        return Variant(ReadBuffer());
    case VAR_VOIDPTR:
    case VAR_PTR:
        // Addresses never travel: skip the placeholder and hand back a null pointer.
        ReadUInt();
        return Variant(static_cast<void*>(nullptr));
    case VAR_RESOURCEREF:
        return Variant(ReadResourceRef());
    case VAR_RESOURCEREFLIST:
        return Variant(ReadResourceRefList());
    // Containers are filled in place inside the variant, so nested levels are never copied.
    case VAR_VARIANTVECTOR:
    {
        Variant ret;
        ret.SetType(VAR_VARIANTVECTOR);
        ReadVariantVectorInto(const_cast<VariantVector&>(ret.GetVariantVector()), depth + 1);
        return ret;
    }
    case VAR_VARIANTMAP:
    {
        Variant ret;
        ret.SetType(VAR_VARIANTMAP);
        ReadVariantMapInto(const_cast<VariantMap&>(ret.GetVariantMap()), depth + 1);
        return ret;
    }
    case VAR_INTRECT:
        return Variant(ReadIntRect());
    case VAR_INTVECTOR2:
        return Variant(ReadIntVector2());
    case VAR_MATRIX3:
        return Variant(ReadMatrix3());
    case VAR_MATRIX3X4:
        return Variant(ReadMatrix3x4());
    case VAR_MATRIX4:
        return Variant(ReadMatrix4());
    default:
        return Variant();
    }
}

void Deserializer::ReadVariantVectorInto(VariantVector& vector, unsigned depth)
{
    const unsigned count = ReadVLE();
    if (!count)
        return;
    if (depth > MAX_VARIANT_NESTING)
    {
        Refuse();
        return;
    }
    // Every element takes at least its type byte.
    if (!CountFits(count, 1))
        return;

    const bool failedBefore = readFailed_;
    readFailed_ = false;
    // The vector grows as elements arrive rather than to the claimed count: a count is checked only against
    // the bytes left, and a nested vector could claim the same bytes again at every level.
    for (unsigned i = 0; i < count && !readFailed_; ++i)
    {
        const auto type = static_cast<VariantType>(ReadUByte());
        vector.Push(ReadVariantValue(type, depth));
    }
    // A vector cut short by the end of the stream is not handed out half-filled.
    if (readFailed_)
        vector.Clear();
    readFailed_ = readFailed_ || failedBefore;
}

void Deserializer::ReadVariantMapInto(VariantMap& map, unsigned depth)
{
    const unsigned count = ReadVLE();
    if (!count)
        return;
    if (depth > MAX_VARIANT_NESTING)
    {
        Refuse();
        return;
    }
    // Every entry takes at least a 4-byte key and a type byte.
    if (!CountFits(count, 5))
        return;

    const bool failedBefore = readFailed_;
    readFailed_ = false;
    for (unsigned i = 0; i < count && !readFailed_; ++i)
    {
        const StringHash key = ReadStringHash();
        map[key] = ReadVariantValue(static_cast<VariantType>(ReadUByte()), depth);
    }
    if (readFailed_)
        map.Clear();
    readFailed_ = readFailed_ || failedBefore;
}

unsigned Deserializer::ReadVLE()
{
    // Most counts are below 128: one byte, taken from the window without a call.
    if (window_ != windowEnd_ && *window_ < 0x80)
    {
        ++position_;
        return *window_++;
    }
    return ReadVLEBytes(*this);
}

unsigned Deserializer::ReadNetID()
{
    unsigned ret = 0;
    ReadExact(&ret, 3);
    return ret;
}

String Deserializer::ReadLine()
{
    String ret;
    while (position_ < size_)
    {
        char c;
        if (!Read(&c, 1))
            break;
        if (c == 10)
            break;
        if (c == 13)
        {
            // CR LF counts as one terminator; a lone CR leaves the next byte for the next line.
            if (position_ < size_)
            {
                char next;
                if (Read(&next, 1) && next != 10)
                    Seek(position_ - 1);
            }
            break;
        }
        ret += c;
    }
    return ret;
}

VectorBuffer Deserializer::ReadVectorBuffer(unsigned size) { return VectorBuffer(*this, size); }

SharedArrayPtr<unsigned char> Deserializer::ReadBytes(unsigned size, unsigned spare)
{
    SharedArrayPtr<unsigned char> ret;
    const unsigned got = ReadGrowing(size, spare, [&ret](uint64_t capacity, unsigned kept) {
        SharedArrayPtr<unsigned char> grown(new (std::nothrow) unsigned char[capacity ? capacity : 1]);
        if (grown && kept)
            memcpy(grown.Get(), ret.Get(), kept);
        ret = grown;
        return ret.Get();
    });
    return got == size ? ret : SharedArrayPtr<unsigned char>();
}

unsigned Deserializer::ReadGrowing(PODVector<unsigned char>& dest, unsigned size)
{
    const unsigned got = ReadGrowing(size, 0, [&dest](uint64_t capacity, unsigned /*kept*/) {
        dest.Resize(static_cast<unsigned>(capacity));
        return dest.Buffer();
    });
    dest.Resize(got);
    return got;
}

}
