// Abstract stream that bytes are written to, with the typed writers of the shared binary encoding.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Variant.h>

namespace Morvek
{

class VectorBuffer;

/// Stream that bytes are written to. Concrete streams supply Write; the typed writers return true only
/// when every byte of their encoding was written. Composite writers write every part even after an
/// earlier part failed.
class Serializer
{
public:
    virtual ~Serializer();

    /// Write size bytes at the current position and advance; returns the count written.
    virtual unsigned Write(const void* data, unsigned size) = 0;

    bool WriteInt(int value);
    bool WriteUInt(unsigned value);
    bool WriteShort(short value);
    bool WriteUShort(unsigned short value);
    bool WriteByte(signed char value);
    bool WriteUByte(unsigned char value);
    /// Written as 1 or 0.
    bool WriteBool(bool value);
    bool WriteFloat(float value);
    bool WriteIntRect(const IntRect& value);
    bool WriteIntVector2(const IntVector2& value);
    bool WriteRect(const Rect& value);
    bool WriteVector2(const Vector2& value);
    bool WriteVector3(const Vector3& value);
    /// Three signed 16-bit coordinates, each clamped to +-maxAbsCoord and scaled to +-32767.
    bool WritePackedVector3(const Vector3& value, float maxAbsCoord);
    bool WriteVector4(const Vector4& value);
    bool WriteQuaternion(const Quaternion& value);
    /// The normalised quaternion as four signed 16-bit components, w first.
    bool WritePackedQuaternion(const Quaternion& value);
    bool WriteMatrix3(const Matrix3& value);
    bool WriteMatrix3x4(const Matrix3x4& value);
    bool WriteMatrix4(const Matrix4& value);
    bool WriteColor(const Color& value);
    bool WriteBoundingBox(const BoundingBox& value);
    /// The bytes up to the first zero byte, then one zero byte.
    bool WriteString(const String& value);
    /// Four bytes: the first four characters, padded with spaces.
    bool WriteFileID(const String& value);
    bool WriteStringHash(const StringHash& value);
    /// A VLE byte count, then the bytes.
    bool WriteBuffer(const PODVector<unsigned char>& value);
    bool WriteResourceRef(const ResourceRef& value);
    bool WriteResourceRefList(const ResourceRefList& value);
    /// The type byte, then the value.
    bool WriteVariant(const Variant& value);
    /// The value alone, without the type byte. Pointers are written as four zero bytes.
    bool WriteVariantData(const Variant& value);
    bool WriteVariantVector(const VariantVector& value);
    bool WriteVariantMap(const VariantMap& value);
    /// Variable-length unsigned of one to four bytes; bits above 28 are not stored.
    bool WriteVLE(unsigned value);
    /// The low 24 bits, in three bytes.
    bool WriteNetID(unsigned value);
    /// The characters, then CR and LF.
    bool WriteLine(const String& value);
    /// Every byte of the buffer from its first, whatever its position.
    bool WriteVectorBuffer(const VectorBuffer& buffer);

private:
    bool WriteAll(const void* data, unsigned size) { return Write(data, size) == size; }
};

}
