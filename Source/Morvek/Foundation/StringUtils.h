// Text to value conversions, and the few value-to-text helpers that the value types do not own.
// Every parser reads base 10 with '.' as the decimal point whatever the process locale, and never fails:
// missing or bad input gives the documented default.
#pragma once

#include <Morvek/Foundation/String.h>

namespace Morvek
{

template <class T> class PODVector;
class Color;
class IntRect;
class IntVector2;
class Matrix3;
class Matrix3x4;
class Matrix4;
class Quaternion;
class Rect;
class Variant;
class Vector2;
class Vector3;
class Vector4;

/// True when the first byte that is not a space or tab is '1', 't', 'T', 'y' or 'Y'.
bool ToBool(const String& source);
bool ToBool(const char* source);
/// Signed decimal integer, clamped to the 32-bit range.
int ToInt(const String& source);
int ToInt(const char* source);
/// Unsigned decimal integer: 4294967295 beyond the range, a '-' negates modulo 2^32.
unsigned ToUInt(const String& source);
unsigned ToUInt(const char* source);
/// Decimal float read with double precision, then rounded to float. Accepts "inf", "-inf" and "nan".
float ToFloat(const String& source);
float ToFloat(const char* source);
/// Two, three or four space-separated values; fewer give the zero vector.
Vector2 ToVector2(const String& source);
Vector2 ToVector2(const char* source);
Vector3 ToVector3(const String& source);
Vector3 ToVector3(const char* source);
/// With allowMissingCoords the values present are read and the rest stay 0.
Vector4 ToVector4(const String& source, bool allowMissingCoords = false);
Vector4 ToVector4(const char* source, bool allowMissingCoords = false);
IntVector2 ToIntVector2(const String& source);
IntVector2 ToIntVector2(const char* source);
IntRect ToIntRect(const String& source);
IntRect ToIntRect(const char* source);
/// Always defined, also when falling back to the zero rectangle.
Rect ToRect(const String& source);
Rect ToRect(const char* source);
/// "r g b" (alpha 1) or "r g b a"; fewer values give opaque white.
Color ToColor(const String& source);
Color ToColor(const char* source);
/// Three Euler angles in degrees, or "w x y z" taken unchanged; fewer values give the identity.
Quaternion ToQuaternion(const String& source);
Quaternion ToQuaternion(const char* source);
/// Row by row; too few values give the zero matrix.
Matrix3 ToMatrix3(const String& source);
Matrix3 ToMatrix3(const char* source);
Matrix3x4 ToMatrix3x4(const String& source);
Matrix3x4 ToMatrix3x4(const char* source);
Matrix4 ToMatrix4(const String& source);
Matrix4 ToMatrix4(const char* source);
/// A float, vector or matrix variant picked by the number of values; empty for other counts.
Variant ToVectorVariant(const String& source);
Variant ToVectorVariant(const char* source);

/// Eight lower-case hexadecimal digits.
String ToStringHex(unsigned value);
/// The bytes as decimal numbers separated by single spaces.
void BufferToString(String& dest, const void* data, unsigned size);
/// Bytes from decimal numbers separated by spaces; values wrap modulo 256.
void StringToBuffer(PODVector<unsigned char>& dest, const String& source);
void StringToBuffer(PODVector<unsigned char>& dest, const char* source);

/// Number of non-empty runs between separator bytes.
unsigned CountElements(const char* buffer, char separator);

/// Index of the first name in a null-terminated list that matches, else defaultIndex.
unsigned GetStringListIndex(const String& value, const char* const* strings, unsigned defaultIndex,
    bool caseSensitive = false);
unsigned GetStringListIndex(const char* value, const char* const* strings, unsigned defaultIndex,
    bool caseSensitive = false);

/// ASCII classification and case mapping of a code point; no locale is consulted.
bool IsAlpha(unsigned ch);
bool IsDigit(unsigned ch);
unsigned ToUpper(unsigned ch);
unsigned ToLower(unsigned ch);

}
