/*
 * Converts text to numbers, vectors, rectangles, colours, quaternions, matrices and variants, and
 * bytes to and from decimal text, without consulting the process locale. All number reading goes
 * through ReadInteger and ReadDouble, which skip white space, saturate or fall back instead of
 * failing, and return where they stopped so that ReadInts and ReadFloats can step through
 * space-separated values. The composite parsers first count space-separated elements with
 * CountElements and choose a default or a constructor from that count before reading any value.
 * The character helpers at the end test and map only the ASCII letter and digit ranges.
 */
#include <Morvek/Foundation/StringUtils.h>

#include <Morvek/Foundation/Variant.h>

#include <charconv>
#include <cstdint>
#include <limits>

namespace Morvek
{

namespace
{

// The C locale's white space, fixed here so that no locale is consulted.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

/// Whether text starts with a lower-case word, compared case-insensitively.
bool StartsWithWord(const char* text, const char* word)
{
    // Only the text side is lowered, so every word passed in must be all lower case; a match needs
    // each byte of word, and the text may go on after it.
    for (; *word; ++text, ++word)
    {
        if (ToLowerAscii(*text) != *word)
            return false;
    }
    return true;
}

/// Read an optionally signed decimal integer after white space. Returns the magnitude saturated at
/// 2^32 (enough to tell every overflow apart) and where the reading stopped: the start when there
/// were no digits.
const char* ReadInteger(const char* source, bool& negative, std::uint64_t& magnitude)
{
    const char* ptr = source;
    negative = false;
    magnitude = 0;
    while (IsSpace(*ptr))
        ++ptr;
    if (*ptr == '+' || *ptr == '-')
        negative = *ptr++ == '-';
    // A sign with no digit after it still returns source, so "-x" consumes nothing and reads as 0.
    if (!IsDecimal(*ptr))
        return source;
    // Stopping at 2^32 keeps the arithmetic within 64 bits and still exceeds every 32-bit limit:
    // "99999999999" ends at 4294967296, which both ReadInt and ReadUInt clamp.
    constexpr std::uint64_t limit = std::uint64_t(1) << 32;
    while (IsDecimal(*ptr))
    {
        // Once saturated, further digits are still consumed, so the end pointer lands after the
        // whole number.
        if (magnitude < limit)
            magnitude = std::min(magnitude * 10 + static_cast<unsigned>(*ptr - '0'), limit);
        ++ptr;
    }
    return ptr;
}

const char* ReadInt(const char* source, int& value)
{
    bool negative;
    std::uint64_t magnitude;
    const char* end = ReadInteger(source, negative, magnitude);
    // Worked values: "-2147483648" has magnitude 0x80000000 and gives INT_MIN exactly, "-5" gives
    // -5, and with no digits the magnitude is 0, so the result is 0 whatever the sign.
    if (negative)
        value = magnitude >= 0x80000000u ? std::numeric_limits<int>::min() : -static_cast<int>(magnitude);
    else
        value = magnitude > 0x7fffffffu ? std::numeric_limits<int>::max() : static_cast<int>(magnitude);
    return end;
}

const char* ReadUInt(const char* source, unsigned& value)
{
    bool negative;
    std::uint64_t magnitude;
    const char* end = ReadInteger(source, negative, magnitude);
    // Anything above 0xffffffff, signed or not, is the saturated 2^32 and becomes 4294967295;
    // below that a '-' wraps, so "-1" gives 4294967295 and "-2" gives 4294967294.
    if (magnitude > 0xffffffffu)
        value = 0xffffffffu;
    else
        value = negative ? 0u - static_cast<unsigned>(magnitude) : static_cast<unsigned>(magnitude);
    return end;
}

/// Read a decimal float after white space with '.' as the decimal point, or "inf", "infinity" and "nan"
/// in any letter case. Returns where the reading stopped: the start when there was no number.
const char* ReadDouble(const char* source, double& value)
{
    value = 0.0;
    const char* ptr = source;
    while (IsSpace(*ptr))
        ++ptr;
    bool negative = false;
    // The sign is removed here and applied at the end, because from_chars accepts no leading '+'
    // and is handed only the unsigned digits.
    if (*ptr == '+' || *ptr == '-')
        negative = *ptr++ == '-';

    // Both spellings set infinity; the "infinity" test only decides whether to advance 8 bytes or
    // 3.
    if (StartsWithWord(ptr, "inf"))
    {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return ptr + (StartsWithWord(ptr, "infinity") ? 8 : 3);
    }
    if (StartsWithWord(ptr, "nan"))
    {
        value = negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
        return ptr + 3;
    }

    const char* digits = ptr;
    const char* firstNonZero = nullptr;
    const char* point = nullptr;
    unsigned digitCount = 0;
    // At most one '.' is taken, so "1.2.3" stops at the second point; a lone "." has no digits and
    // reads as no number.
    for (;; ++ptr)
    {
        if (IsDecimal(*ptr))
        {
            ++digitCount;
            if (!firstNonZero && *ptr != '0')
                firstNonZero = ptr;
        }
        else if (*ptr == '.' && !point)
            point = ptr;
        else
            break;
    }
    if (!digitCount)
        return source;

    long exponent = 0;
    // An 'e' with no digit after it or after its sign is left unread, so "2e" reads as 2 and stops
    // at the 'e'.
    if (*ptr == 'e' || *ptr == 'E')
    {
        const char* exp = ptr + 1;
        bool expNegative = false;
        if (*exp == '+' || *exp == '-')
            expNegative = *exp++ == '-';
        if (IsDecimal(*exp))
        {
            while (IsDecimal(*exp))
            {
                // The exponent stops growing once it reaches 100000, so it cannot overflow a long
                // however many digits follow.
                if (exponent < 100000)
                    exponent = exponent * 10 + (*exp - '0');
                ++exp;
            }
            if (expNegative)
                exponent = -exponent;
            ptr = exp;
        }
    }

    double result = 0.0;
    // The range from digits to ptr holds exactly what was scanned, so from_chars sees no sign, no
    // white space and no unread exponent.
    const std::from_chars_result parsed = std::from_chars(digits, ptr, result, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range)
    {
        // Beyond the double range: overflow reads as infinity, underflow as zero, as strtod would.
        if (!point)
            point = ptr;
        // Example: "123.4e400" has its first non-zero digit 3 places before the point, so 3 + 400
        // > 0 gives infinity; in "0.001e-400" the '1' is the third place after the point, giving
        // -2 - 400 < 0 and so 0.
        long magnitude = firstNonZero < point ? static_cast<long>(point - firstNonZero)
                                              : -static_cast<long>(firstNonZero - point - 1);
        result = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    // Negating after parsing also gives -0.0 for "-0".
    value = negative ? -result : result;
    return ptr;
}

inline float ReadFloat(const char*& ptr)
{
    double value;
    // The pointer is taken by reference so each call moves the caller past the number just read,
    // ready for the next one.
    ptr = ReadDouble(ptr, value);
    return static_cast<float>(value);
}

/// Read count floats one after another; a word that is not a number reads as 0 and stops the reading.
void ReadFloats(const char* source, float* values, unsigned count)
{
    const char* ptr = source;
    for (unsigned i = 0; i < count; ++i)
        values[i] = ReadFloat(ptr);
}

void ReadInts(const char* source, int* values, unsigned count)
{
    const char* ptr = source;
    // As with floats, a word that is not a number leaves ptr where it was, so it and every later
    // value read as 0.
    for (unsigned i = 0; i < count; ++i)
        ptr = ReadInt(ptr, values[i]);
}

}

bool ToBool(const String& source) { return ToBool(source.CString()); }

bool ToBool(const char* source)
{
    if (!source)
        return false;
    // Only spaces and tabs are skipped here, unlike the number parsers, so "\n1" is false; "yes",
    // "True" and "1" are true, and "" and "0" are false.
    while (*source == ' ' || *source == '\t')
        ++source;
    const char c = *source;
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

int ToInt(const String& source) { return ToInt(source.CString()); }

int ToInt(const char* source)
{
    int value = 0;
    if (source)
        ReadInt(source, value);
    return value;
}

unsigned ToUInt(const String& source) { return ToUInt(source.CString()); }

unsigned ToUInt(const char* source)
{
    unsigned value = 0;
    if (source)
        ReadUInt(source, value);
    return value;
}

float ToFloat(const String& source) { return ToFloat(source.CString()); }

float ToFloat(const char* source)
{
    if (!source)
        return 0.0f;
    return ReadFloat(source);
}

Vector2 ToVector2(const String& source) { return ToVector2(source.CString()); }

Vector2 ToVector2(const char* source)
{
    // CountElements splits on ' ' only, while ReadDouble also skips tabs and newlines: "1\t2"
    // counts as one element and gives the zero vector.
    if (CountElements(source, ' ') < 2)
        return Vector2();
    float values[2];
    ReadFloats(source, values, 2);
    return Vector2(values[0], values[1]);
}

Vector3 ToVector3(const String& source) { return ToVector3(source.CString()); }

Vector3 ToVector3(const char* source)
{
    if (CountElements(source, ' ') < 3)
        return Vector3();
    float values[3];
    ReadFloats(source, values, 3);
    return Vector3(values[0], values[1], values[2]);
}

Vector4 ToVector4(const String& source, bool allowMissingCoords)
{
    return ToVector4(source.CString(), allowMissingCoords);
}

Vector4 ToVector4(const char* source, bool allowMissingCoords)
{
    const unsigned elements = CountElements(source, ' ');
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Example: "1 2" with allowMissingCoords gives (1, 2, 0, 0); without it, anything under four
    // values leaves all four at 0.
    if (allowMissingCoords)
        ReadFloats(source, values, elements < 4 ? elements : 4);
    else if (elements >= 4)
        ReadFloats(source, values, 4);
    return Vector4(values[0], values[1], values[2], values[3]);
}

IntVector2 ToIntVector2(const String& source) { return ToIntVector2(source.CString()); }

IntVector2 ToIntVector2(const char* source)
{
    if (CountElements(source, ' ') < 2)
        return IntVector2();
    int values[2];
    ReadInts(source, values, 2);
    return IntVector2(values[0], values[1]);
}

IntRect ToIntRect(const String& source) { return ToIntRect(source.CString()); }

IntRect ToIntRect(const char* source)
{
    if (CountElements(source, ' ') < 4)
        return IntRect();
    int values[4];
    ReadInts(source, values, 4);
    return IntRect(values[0], values[1], values[2], values[3]);
}

Rect ToRect(const String& source) { return ToRect(source.CString()); }

Rect ToRect(const char* source)
{
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (CountElements(source, ' ') >= 4)
        ReadFloats(source, values, 4);
    return Rect(values[0], values[1], values[2], values[3]);
}

Color ToColor(const String& source) { return ToColor(source.CString()); }

Color ToColor(const char* source)
{
    const unsigned elements = CountElements(source, ' ');
    if (elements < 3)
        return Color();
    // The ones keep alpha at 1 when only three values are read; five or more values still read
    // just the first four.
    float values[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ReadFloats(source, values, elements == 3 ? 3 : 4);
    return Color(values[0], values[1], values[2], values[3]);
}

Quaternion ToQuaternion(const String& source) { return ToQuaternion(source.CString()); }

Quaternion ToQuaternion(const char* source)
{
    const unsigned elements = CountElements(source, ' ');
    if (elements < 3)
        return Quaternion();
    float values[4];
    // Three values go to the three-float constructor, four or more to the four-float one in the
    // order given.
    if (elements == 3)
    {
        ReadFloats(source, values, 3);
        return Quaternion(values[0], values[1], values[2]);
    }
    ReadFloats(source, values, 4);
    return Quaternion(values[0], values[1], values[2], values[3]);
}

Matrix3 ToMatrix3(const String& source) { return ToMatrix3(source.CString()); }

Matrix3 ToMatrix3(const char* source)
{
    float values[9] = {};
    if (CountElements(source, ' ') >= 9)
        ReadFloats(source, values, 9);
    return Matrix3(values);
}

Matrix3x4 ToMatrix3x4(const String& source) { return ToMatrix3x4(source.CString()); }

Matrix3x4 ToMatrix3x4(const char* source)
{
    float values[12] = {};
    if (CountElements(source, ' ') >= 12)
        ReadFloats(source, values, 12);
    return Matrix3x4(values);
}

Matrix4 ToMatrix4(const String& source) { return ToMatrix4(source.CString()); }

Matrix4 ToMatrix4(const char* source)
{
    float values[16] = {};
    if (CountElements(source, ' ') >= 16)
        ReadFloats(source, values, 16);
    return Matrix4(values);
}

Variant ToVectorVariant(const String& source) { return ToVectorVariant(source.CString()); }

Variant ToVectorVariant(const char* source)
{
    Variant ret;
    // Counts other than 1 to 4, 9, 12 and 16 leave ret empty; each chosen case hands the whole
    // text to FromString with its type.
    switch (CountElements(source, ' '))
    {
    case 1:
        ret.FromString(VAR_FLOAT, source);
        break;
    case 2:
        ret.FromString(VAR_VECTOR2, source);
        break;
    case 3:
        ret.FromString(VAR_VECTOR3, source);
        break;
    case 4:
        ret.FromString(VAR_VECTOR4, source);
        break;
    case 9:
        ret.FromString(VAR_MATRIX3, source);
        break;
    case 12:
        ret.FromString(VAR_MATRIX3X4, source);
        break;
    case 16:
        ret.FromString(VAR_MATRIX4, source);
        break;
    default:
        break;
    }
    return ret;
}

String ToStringHex(unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    char text[8];
    // Digits are filled from the last position backwards, one nibble per step: 0x1A2B gives
    // "00001a2b", lower case unlike StringHash::ToString.
    for (int i = 7; i >= 0; --i)
    {
        text[i] = digits[value & 0xf];
        value >>= 4;
    }
    return String(text, 8);
}

void BufferToString(String& dest, const void* data, unsigned size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (!bytes)
        size = 0;
    // The exact length is counted first so dest is resized once: {7, 42, 255} needs 2 separators
    // plus 1 + 2 + 3 digits, 8 characters, written as "7 42 255". Null data counts as size 0.
    unsigned length = size ? size - 1 : 0;
    for (unsigned i = 0; i < size; ++i)
        length += bytes[i] >= 100 ? 3 : (bytes[i] >= 10 ? 2 : 1);

    dest.Resize(length);
    // With size 0 the length is 0 and out is never written through, so an empty dest needs no
    // element access.
    char* out = length ? &dest[0] : nullptr;
    for (unsigned i = 0; i < size; ++i)
    {
        if (i)
            *out++ = ' ';
        const unsigned byte = bytes[i];
        if (byte >= 100)
            *out++ = static_cast<char>('0' + byte / 100);
        if (byte >= 10)
            *out++ = static_cast<char>('0' + byte / 10 % 10);
        *out++ = static_cast<char>('0' + byte % 10);
    }
}

void StringToBuffer(PODVector<unsigned char>& dest, const String& source) { StringToBuffer(dest, source.CString()); }

void StringToBuffer(PODVector<unsigned char>& dest, const char* source)
{
    if (!source)
    {
        dest.Clear();
        return;
    }
    // The element count fixes the size up front, and each run is then stored at its own index.
    const unsigned size = CountElements(source, ' ');
    dest.Resize(size);
    if (!size)
        return;

    // Each value is built in an unsigned char, so it wraps as it grows: "300" goes 3, 30, then 300
    // mod 256 = 44.
    bool betweenNumbers = true;
    unsigned index = 0;
    unsigned char value = 0;
    for (const char* ptr = source; *ptr; ++ptr)
    {
        if (betweenNumbers)
        {
            if (*ptr != ' ')
            {
                betweenNumbers = false;
                value = static_cast<unsigned char>(*ptr - '0');
            }
        }
        else if (*ptr == ' ')
        {
            dest[index++] = value;
            betweenNumbers = true;
        }
        else
            value = static_cast<unsigned char>(value * 10 + (*ptr - '0'));
    }
    // The last run ends at the terminator rather than at a space, so it is stored here.
    if (!betweenNumbers && index < size)
        dest[index] = value;
}

unsigned CountElements(const char* buffer, char separator)
{
    if (!buffer)
        return 0;
    unsigned count = 0;
    bool inElement = false;
    // Only entries into a run are counted, so leading, trailing and repeated separators add
    // nothing: "  1  2 " counts 2, and "" or null counts 0.
    for (const char* ptr = buffer; *ptr; ++ptr)
    {
        if (*ptr == separator)
            inElement = false;
        else if (!inElement)
        {
            inElement = true;
            ++count;
        }
    }
    return count;
}

unsigned GetStringListIndex(const String& value, const char* const* strings, unsigned defaultIndex, bool caseSensitive)
{
    return GetStringListIndex(value.CString(), strings, defaultIndex, caseSensitive);
}

unsigned GetStringListIndex(const char* value, const char* const* strings, unsigned defaultIndex, bool caseSensitive)
{
    if (!strings)
        return defaultIndex;
    // The list ends at the first null pointer; the first match wins, so a duplicate later in the
    // list is never returned.
    for (unsigned i = 0; strings[i]; ++i)
    {
        if (String::Compare(value, strings[i], caseSensitive) == 0)
            return i;
    }
    return defaultIndex;
}

// Only the ASCII letter ranges count, so code points above 127 are neither letters nor
// case-mapped.
bool IsAlpha(unsigned ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

bool IsDigit(unsigned ch) { return ch >= '0' && ch <= '9'; }

unsigned ToUpper(unsigned ch) { return ch >= 'a' && ch <= 'z' ? ch - ('a' - 'A') : ch; }

unsigned ToLower(unsigned ch) { return ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch; }

}
