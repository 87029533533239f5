// Script registration of the typed readers and writers, for every class that is a stream.
#pragma once

#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <angelscript.h>

namespace Morvek
{

// Declared by name only; the two helpers below pass the script array through pointers, so this
// header does not need its full definition.
class CScriptArray;

/// Up to size bytes read from the stream as a new script "Array<uint8>". The count is first lowered to
/// what the stream still holds, so a count taken from data never allocates more than exists. Null when no
/// script is running.
CScriptArray* ReadBytesToArray(Deserializer& source, unsigned size);
/// Write the bytes of a script "Array<uint8>"; returns the count written (0 for a null or empty array).
unsigned WriteBytesFromArray(Serializer& dest, CScriptArray* data);

namespace StreamAPI
{

// Adapters take the script object last and reach the stream side of T by a static cast, which stays
// correct for classes that are also Objects (multiple inheritance moves the base).

template <class T> Deserializer& In(T* obj) { return *static_cast<Deserializer*>(obj); }
// Both casts need Deserializer or Serializer to be an accessible base of T. A class without the
// output side fails to compile once Out is instantiated, so BindSerializerMembers can only be used
// for streams that can also write.
template <class T> Serializer& Out(T* obj) { return *static_cast<Serializer*>(obj); }

// The stream method is a template argument, so each instantiation is a distinct free function
// whose address asFUNCTION can take. R must equal the method's return type exactly. Example:
// Read<File, int, &Deserializer::ReadInt>(file) calls ReadInt on the Deserializer base of file and
// returns that int.
template <class T, class R, R (Deserializer::*Method)()> R Read(T* obj) { return (In(obj).*Method)(); }

// The size comes first and the object last, matching asCALL_CDECL_OBJLAST. A script call
// f.Read(16) arrives as ReadBytes<File>(16, f) and becomes ReadBytesToArray(In(f), 16).
template <class T> CScriptArray* ReadBytes(unsigned size, T* obj) { return ReadBytesToArray(In(obj), size); }
// Read only covers stream methods with no arguments, so each reader that takes a parameter has its
// own adapter, which forwards that parameter ahead of the object.
template <class T> Vector3 ReadPackedVector3(float maxAbsCoord, T* obj)
{
    return In(obj).ReadPackedVector3(maxAbsCoord);
}
// The buffer is returned by value. The script's size goes unchanged to the stream's
// ReadVectorBuffer, which decides what the buffer holds.
template <class T> VectorBuffer ReadVectorBuffer(unsigned size, T* obj) { return In(obj).ReadVectorBuffer(size); }
// The script's position is passed through without checks, and the stream's result goes back as the
// script's uint.
template <class T> unsigned Seek(unsigned position, T* obj) { return In(obj).Seek(position); }
// The reference is returned as is, so the script sees the string the stream's GetName refers to,
// not a copy of it.
template <class T> const String& GetName(T* obj) { return In(obj).GetName(); }
// These getters and GetName are bound below under get_ names, so scripts read them as the
// properties checksum, position, size, eof and name.
template <class T> unsigned GetChecksum(T* obj) { return In(obj).GetChecksum(); }
template <class T> unsigned GetPosition(T* obj) { return In(obj).GetPosition(); }
template <class T> unsigned GetSize(T* obj) { return In(obj).GetSize(); }
template <class T> bool IsEof(T* obj) { return In(obj).IsEof(); }

// A is the parameter type of the Serializer method exactly as written, such as const IntRect& or
// plain unsigned, because the member pointer's type must match it for the template argument to be
// accepted. The stream's bool result goes back to the script unchanged.
template <class T, class A, bool (Serializer::*Method)(A)> bool Write(A value, T* obj)
{
    return (Out(obj).*Method)(value);
}

// The pointer is null when the script passes a null handle; WriteBytesFromArray then returns 0, as
// it does for an empty array.
template <class T> unsigned WriteBytes(CScriptArray* data, T* obj) { return WriteBytesFromArray(Out(obj), data); }
// Write handles only one argument, so this two-argument writer has its own adapter. The order
// value, maxAbsCoord, object follows the script declaration with the object appended.
template <class T> bool WritePackedVector3(const Vector3& value, float maxAbsCoord, T* obj)
{
    return Out(obj).WritePackedVector3(value, maxAbsCoord);
}

}

/// Register the readers of the stream's input side on the script type className.
template <class T> void BindDeserializerMembers(asIScriptEngine* engine, const char* className)
{
    using namespace StreamAPI;
    // Every declaration here names script types such as Array, IntRect, Vector3, String,
    // VariantMap and VectorBuffer, so those must already be registered on the engine before this
    // runs. The handle return has no auto-handle marker, so the engine takes over the reference
    // the new array comes with.
    engine->RegisterObjectMethod(className, "Array<uint8>@ Read(uint)", asFUNCTION(ReadBytes<T>), asCALL_CDECL_OBJLAST);
    // The extra parentheses stop the commas in the template argument list from splitting the
    // asFUNCTION macro argument.
    engine->RegisterObjectMethod(className, "int ReadInt()", asFUNCTION((Read<T, int, &Deserializer::ReadInt>)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "int16 ReadShort()", asFUNCTION((Read<T, short, &Deserializer::ReadShort>)),
        asCALL_CDECL_OBJLAST);
    // The script's int8 maps to signed char and uint8 below maps to unsigned char, matching the
    // return types of ReadByte and ReadUByte.
    engine->RegisterObjectMethod(className, "int8 ReadByte()",
        asFUNCTION((Read<T, signed char, &Deserializer::ReadByte>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "uint ReadUInt()", asFUNCTION((Read<T, unsigned, &Deserializer::ReadUInt>)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "uint16 ReadUShort()",
        asFUNCTION((Read<T, unsigned short, &Deserializer::ReadUShort>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "uint8 ReadUByte()",
        asFUNCTION((Read<T, unsigned char, &Deserializer::ReadUByte>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool ReadBool()", asFUNCTION((Read<T, bool, &Deserializer::ReadBool>)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "float ReadFloat()", asFUNCTION((Read<T, float, &Deserializer::ReadFloat>)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "IntRect ReadIntRect()",
        asFUNCTION((Read<T, IntRect, &Deserializer::ReadIntRect>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "IntVector2 ReadIntVector2()",
        asFUNCTION((Read<T, IntVector2, &Deserializer::ReadIntVector2>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Vector2 ReadVector2()",
        asFUNCTION((Read<T, Vector2, &Deserializer::ReadVector2>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Vector3 ReadVector3()",
        asFUNCTION((Read<T, Vector3, &Deserializer::ReadVector3>)), asCALL_CDECL_OBJLAST);
    // Goes through its own adapter because the script passes the float maxAbsCoord along with the
    // call.
    engine->RegisterObjectMethod(className, "Vector3 ReadPackedVector3(float)", asFUNCTION(ReadPackedVector3<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Vector4 ReadVector4()",
        asFUNCTION((Read<T, Vector4, &Deserializer::ReadVector4>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Quaternion ReadQuaternion()",
        asFUNCTION((Read<T, Quaternion, &Deserializer::ReadQuaternion>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Quaternion ReadPackedQuaternion()",
        asFUNCTION((Read<T, Quaternion, &Deserializer::ReadPackedQuaternion>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Matrix3 ReadMatrix3()",
        asFUNCTION((Read<T, Matrix3, &Deserializer::ReadMatrix3>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Matrix3x4 ReadMatrix3x4()",
        asFUNCTION((Read<T, Matrix3x4, &Deserializer::ReadMatrix3x4>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Matrix4 ReadMatrix4()",
        asFUNCTION((Read<T, Matrix4, &Deserializer::ReadMatrix4>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Color ReadColor()", asFUNCTION((Read<T, Color, &Deserializer::ReadColor>)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "BoundingBox ReadBoundingBox()",
        asFUNCTION((Read<T, BoundingBox, &Deserializer::ReadBoundingBox>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "String ReadString()",
        asFUNCTION((Read<T, String, &Deserializer::ReadString>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "String ReadFileID()",
        asFUNCTION((Read<T, String, &Deserializer::ReadFileID>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "StringHash ReadStringHash()",
        asFUNCTION((Read<T, StringHash, &Deserializer::ReadStringHash>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Variant ReadVariant()",
        asFUNCTION((Read<T, Variant, &Deserializer::ReadVariant>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "VariantMap ReadVariantMap()",
        asFUNCTION((Read<T, VariantMap, &Deserializer::ReadVariantMap>)), asCALL_CDECL_OBJLAST);
    // The uint size is forwarded to the stream, and the result comes back to the script as a
    // VectorBuffer value.
    engine->RegisterObjectMethod(className, "VectorBuffer ReadVectorBuffer(uint)", asFUNCTION(ReadVectorBuffer<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "uint ReadVLE()", asFUNCTION((Read<T, unsigned, &Deserializer::ReadVLE>)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "uint ReadNetID()",
        asFUNCTION((Read<T, unsigned, &Deserializer::ReadNetID>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "String ReadLine()", asFUNCTION((Read<T, String, &Deserializer::ReadLine>)),
        asCALL_CDECL_OBJLAST);
    // Seek both takes and returns uint, the same type as the stream's unsigned, so large positions
    // keep their value.
    engine->RegisterObjectMethod(className, "uint Seek(uint)", asFUNCTION(Seek<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "const String& get_name() const", asFUNCTION(GetName<T>),
        asCALL_CDECL_OBJLAST);
    // Unlike the other accessors, get_checksum is declared without const, so scripts cannot read
    // checksum through a const handle.
    engine->RegisterObjectMethod(className, "uint get_checksum()", asFUNCTION(GetChecksum<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "uint get_position() const", asFUNCTION(GetPosition<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "uint get_size() const", asFUNCTION(GetSize<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool get_eof() const", asFUNCTION(IsEof<T>), asCALL_CDECL_OBJLAST);
}

/// Register the writers of the stream's output side on the script type className.
template <class T> void BindSerializerMembers(asIScriptEngine* engine, const char* className)
{
    using namespace StreamAPI;
    // The @+ marker makes the engine manage the argument's reference around the call, so
    // WriteBytes neither adds nor releases one. A null handle arrives as a null pointer.
    engine->RegisterObjectMethod(className, "uint Write(Array<uint8>@+)", asFUNCTION(WriteBytes<T>),
        asCALL_CDECL_OBJLAST);
    // Each writer returns the Serializer method's bool to the script unchanged.
    engine->RegisterObjectMethod(className, "bool WriteInt(int)", asFUNCTION((Write<T, int, &Serializer::WriteInt>)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteShort(int16)",
        asFUNCTION((Write<T, short, &Serializer::WriteShort>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteByte(int8)",
        asFUNCTION((Write<T, signed char, &Serializer::WriteByte>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteUInt(uint)",
        asFUNCTION((Write<T, unsigned, &Serializer::WriteUInt>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteUShort(uint16)",
        asFUNCTION((Write<T, unsigned short, &Serializer::WriteUShort>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteUByte(uint8)",
        asFUNCTION((Write<T, unsigned char, &Serializer::WriteUByte>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteBool(bool)",
        asFUNCTION((Write<T, bool, &Serializer::WriteBool>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteFloat(float)",
        asFUNCTION((Write<T, float, &Serializer::WriteFloat>)), asCALL_CDECL_OBJLAST);
    // For struct types the script passes const &in, which lines up with the const reference A of
    // the matching Write instantiation.
    engine->RegisterObjectMethod(className, "bool WriteIntRect(const IntRect&in)",
        asFUNCTION((Write<T, const IntRect&, &Serializer::WriteIntRect>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteIntVector2(const IntVector2&in)",
        asFUNCTION((Write<T, const IntVector2&, &Serializer::WriteIntVector2>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteVector2(const Vector2&in)",
        asFUNCTION((Write<T, const Vector2&, &Serializer::WriteVector2>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteVector3(const Vector3&in)",
        asFUNCTION((Write<T, const Vector3&, &Serializer::WriteVector3>)), asCALL_CDECL_OBJLAST);
    // The float is maxAbsCoord, in the same position as in ReadPackedVector3 above.
    engine->RegisterObjectMethod(className, "bool WritePackedVector3(const Vector3&in, float)",
        asFUNCTION(WritePackedVector3<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteVector4(const Vector4&in)",
        asFUNCTION((Write<T, const Vector4&, &Serializer::WriteVector4>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteQuaternion(const Quaternion&in)",
        asFUNCTION((Write<T, const Quaternion&, &Serializer::WriteQuaternion>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WritePackedQuaternion(const Quaternion&in)",
        asFUNCTION((Write<T, const Quaternion&, &Serializer::WritePackedQuaternion>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteMatrix3(const Matrix3&in)",
        asFUNCTION((Write<T, const Matrix3&, &Serializer::WriteMatrix3>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteMatrix3x4(const Matrix3x4&in)",
        asFUNCTION((Write<T, const Matrix3x4&, &Serializer::WriteMatrix3x4>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteMatrix4(const Matrix4&in)",
        asFUNCTION((Write<T, const Matrix4&, &Serializer::WriteMatrix4>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteColor(const Color&in)",
        asFUNCTION((Write<T, const Color&, &Serializer::WriteColor>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteBoundingBox(const BoundingBox&in)",
        asFUNCTION((Write<T, const BoundingBox&, &Serializer::WriteBoundingBox>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteString(const String&in)",
        asFUNCTION((Write<T, const String&, &Serializer::WriteString>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteFileID(const String&in)",
        asFUNCTION((Write<T, const String&, &Serializer::WriteFileID>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteStringHash(const StringHash&in)",
        asFUNCTION((Write<T, const StringHash&, &Serializer::WriteStringHash>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteVariant(const Variant&in)",
        asFUNCTION((Write<T, const Variant&, &Serializer::WriteVariant>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteVariantMap(const VariantMap&in)",
        asFUNCTION((Write<T, const VariantMap&, &Serializer::WriteVariantMap>)), asCALL_CDECL_OBJLAST);
    // The buffer parameter is const &in, so this writer only reads the script's VectorBuffer.
    engine->RegisterObjectMethod(className, "bool WriteVectorBuffer(const VectorBuffer&in)",
        asFUNCTION((Write<T, const VectorBuffer&, &Serializer::WriteVectorBuffer>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteVLE(uint)",
        asFUNCTION((Write<T, unsigned, &Serializer::WriteVLE>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteNetID(uint)",
        asFUNCTION((Write<T, unsigned, &Serializer::WriteNetID>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool WriteLine(const String&in)",
        asFUNCTION((Write<T, const String&, &Serializer::WriteLine>)), asCALL_CDECL_OBJLAST);
}

}
