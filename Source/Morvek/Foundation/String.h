// Growable zero-terminated UTF-8 byte string and its UTF-16 companion.
#pragma once

#include <Morvek/Foundation/Vector.h>

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace Morvek
{

/// Position meaning "not found"; also the default start of backward searches.
inline constexpr unsigned NPOS = 0xffffffffu;

/// Buffer size that FormatFloat and the integer formatters always fit in, terminator included.
inline constexpr unsigned NUMBER_TEXT_CAPACITY = 32;

/// Write a float in the engine's "%g" form (six significant digits, exponent with a sign and at least
/// three digits, "inf"/"-inf"/"nan") into buffer, which must hold NUMBER_TEXT_CAPACITY bytes. Writes the
/// terminator and returns the length. Locale-independent and allocation-free.
unsigned FormatFloat(char* buffer, double value);
/// Write a signed integer in decimal ("%d"). Same buffer contract as FormatFloat.
unsigned FormatInt(char* buffer, int value);
/// Write an unsigned integer in decimal ("%u"). Same buffer contract as FormatFloat.
unsigned FormatUInt(char* buffer, unsigned value);
/// Write an unsigned integer in lower-case hexadecimal without leading zeros ("%x").
unsigned FormatHex(char* buffer, unsigned value);
/// Write a pointer in upper-case hexadecimal at full pointer width, without "0x" ("%p").
unsigned FormatPointer(char* buffer, const void* value);

class WString;

/// Zero-terminated byte string, UTF-8 by convention. Empty strings share one static zero byte.
class String
{
public:
    using Iterator = char*;
    using ConstIterator = const char*;

    constexpr String() noexcept : length_(0), capacity_(0), buffer_(&endZero) {}

    String(const String& str) : String() { *this = str; }

    String(String&& str) noexcept : String() { Swap(str); }

    String(const char* str) : String() { *this = str; }

    String(char* str) : String(static_cast<const char*>(str)) {}

    String(const char* str, unsigned length);

    /// UTF-16 text up to its zero unit.
    explicit String(const char16_t* str);
    explicit String(char16_t* str) : String(static_cast<const char16_t*>(str)) {}
    explicit String(const WString& str);

    explicit String(int value);
    explicit String(unsigned value);
    explicit String(float value);
    explicit String(double value);
    explicit String(bool value);
    /// One byte (so that a character never turns into its number).
    explicit String(char value);

    ~String()
    {
        if (capacity_)
            FreeBytes(buffer_, capacity_);
    }

    String& operator=(const String& rhs);
    String& operator=(String&& rhs) noexcept
    {
        Swap(rhs);
        return *this;
    }
    String& operator=(const char* rhs);
    String& operator=(char* rhs) { return *this = static_cast<const char*>(rhs); }

    String& operator+=(const String& rhs) { return Append(rhs); }
    String& operator+=(const char* rhs) { return Append(rhs); }
    String& operator+=(char rhs) { return Append(rhs); }

    String operator+(const String& rhs) const;
    String operator+(const char* rhs) const;
    String operator+(char rhs) const;

    bool operator==(const String& rhs) const { return strcmp(CString(), rhs.CString()) == 0; }
    bool operator!=(const String& rhs) const { return strcmp(CString(), rhs.CString()) != 0; }
    bool operator<(const String& rhs) const { return strcmp(CString(), rhs.CString()) < 0; }
    bool operator>(const String& rhs) const { return strcmp(CString(), rhs.CString()) > 0; }
    bool operator==(const char* rhs) const { return strcmp(CString(), rhs ? rhs : "") == 0; }
    bool operator!=(const char* rhs) const { return !(*this == rhs); }
    bool operator<(const char* rhs) const { return strcmp(CString(), rhs ? rhs : "") < 0; }
    bool operator>(const char* rhs) const { return strcmp(CString(), rhs ? rhs : "") > 0; }

    /// Byte access without bounds test.
    char& operator[](unsigned index) { return buffer_[index]; }
    const char& operator[](unsigned index) const { return buffer_[index]; }
    char& At(unsigned index) { return buffer_[index]; }
    const char& At(unsigned index) const { return buffer_[index]; }

    /// Append another string. Appending the string to itself doubles its text.
    String& Append(const String& str) { return Append(str.buffer_, str.length_); }
    /// Append a zero-terminated byte string; null appends nothing.
    String& Append(const char* str) { return str ? Append(str, (unsigned)strlen(str)) : *this; }
    /// Append one byte.
    String& Append(char c)
    {
        // Fits with its terminator: no growth (capacity is 0 on the shared byte, so that never fits).
        if (1 < capacity_ - length_)
        {
            buffer_[length_++] = c;
            buffer_[length_] = 0;
            return *this;
        }
        return AppendGrow(&c, 1);
    }
    /// Append count bytes; null appends nothing. The bytes may lie inside this string.
    String& Append(const char* str, unsigned length)
    {
        if (str && length < capacity_ - length_)
        {
            // No reallocation, so even our own bytes stay valid; memmove covers a source inside the buffer.
            memmove(buffer_ + length_, str, length);
            length_ += length;
            buffer_[length_] = 0;
            return *this;
        }
        return AppendGrow(str, length);
    }
    /// Append printf-style text: %d %i %u %f %c %s %x %p %% (no flags, widths or precisions).
    String& AppendWithFormat(const char* formatString, ...);
    String& AppendWithFormatArgs(const char* formatString, va_list args);

    /// Set the length. Growth follows capacity += (capacity + 1) / 2 from a first buffer of at least 8 bytes;
    /// bytes between the old and new length are left for the caller to write.
    void Resize(unsigned newLength);
    /// Set the capacity to max(newCapacity, length + 1) exactly, possibly shrinking.
    void Reserve(unsigned newCapacity);
    /// Set the length to 0 and keep the buffer.
    void Clear() { Resize(0); }
    /// Exchange contents without copying text.
    void Swap(String& str) noexcept;

    /// Replace every occurrence of a text. Replaced text is not searched again.
    void Replace(const String& replaceThis, const String& replaceWith, bool caseSensitive = true);
    /// Replace every matching byte.
    void Replace(char replaceThis, char replaceWith, bool caseSensitive = true);
    /// Replace the byte range [pos, pos + length) by a text. Out of range does nothing.
    void Replace(unsigned pos, unsigned length, const String& replaceWith);
    void Replace(unsigned pos, unsigned length, const char* replaceWith);
    /// Insert a text before a position (clamped to the length).
    void Insert(unsigned pos, const String& str);
    void Insert(unsigned pos, char c);
    /// Remove up to length bytes from a position.
    void Erase(unsigned pos, unsigned length = 1);
    /// Replace the contents by the parts joined with glue.
    void Join(const Vector<String>& subStrings, const String& glue);

    String Replaced(const String& replaceThis, const String& replaceWith, bool caseSensitive = true) const;
    String Replaced(char replaceThis, char replaceWith, bool caseSensitive = true) const;
    /// Bytes from pos to the end, or empty when pos is not below the length.
    String Substring(unsigned pos) const;
    /// At most length bytes from pos, or empty when pos is not below the length.
    String Substring(unsigned pos, unsigned length) const;
    /// Without leading and trailing spaces and tabs.
    String Trimmed() const;
    String ToUpper() const;
    String ToLower() const;
    /// Split at a separator byte; empty elements are never produced.
    Vector<String> Split(char separator) const;
    static Vector<String> Split(const char* str, char separator);
    static String Joined(const Vector<String>& subStrings, const String& glue);

    unsigned Find(const String& str, unsigned startPos = 0, bool caseSensitive = true) const
    {
        return FindBytes(str.buffer_, str.length_, startPos, caseSensitive);
    }
    unsigned Find(const char* str, unsigned startPos = 0, bool caseSensitive = true) const
    {
        return str ? FindBytes(str, (unsigned)strlen(str), startPos, caseSensitive) : NPOS;
    }
    unsigned Find(char c, unsigned startPos = 0, bool caseSensitive = true) const;
    unsigned FindLast(const String& str, unsigned startPos = NPOS, bool caseSensitive = true) const
    {
        return FindLastBytes(str.buffer_, str.length_, startPos, caseSensitive);
    }
    unsigned FindLast(const char* str, unsigned startPos = NPOS, bool caseSensitive = true) const
    {
        return str ? FindLastBytes(str, (unsigned)strlen(str), startPos, caseSensitive) : NPOS;
    }
    unsigned FindLast(char c, unsigned startPos = NPOS, bool caseSensitive = true) const;

    bool StartsWith(const String& str, bool caseSensitive = true) const { return Find(str, 0, caseSensitive) == 0; }
    bool StartsWith(const char* str, bool caseSensitive = true) const { return Find(str, 0, caseSensitive) == 0; }
    bool EndsWith(const String& str, bool caseSensitive = true) const
    {
        return EndsWithBytes(str.buffer_, str.length_, caseSensitive);
    }
    bool EndsWith(const char* str, bool caseSensitive = true) const
    {
        return str && EndsWithBytes(str, (unsigned)strlen(str), caseSensitive);
    }
    bool Contains(const String& str, bool caseSensitive = true) const { return Find(str, 0, caseSensitive) != NPOS; }
    bool Contains(const char* str, bool caseSensitive = true) const { return Find(str, 0, caseSensitive) != NPOS; }
    bool Contains(char c, bool caseSensitive = true) const { return Find(c, 0, caseSensitive) != NPOS; }

    /// Negative, zero or positive, as the static Compare.
    int Compare(const String& str, bool caseSensitive = true) const
    {
        return Compare(CString(), str.CString(), caseSensitive);
    }
    int Compare(const char* str, bool caseSensitive = true) const { return Compare(CString(), str, caseSensitive); }
    /// Compare zero-terminated texts. Null sorts first. Case-insensitively the lower-cased bytes are
    /// compared as signed values, so bytes 0x80-0xFF sort before ASCII there.
    static int Compare(const char* lhs, const char* rhs, bool caseSensitive);

    Iterator Begin() { return buffer_; }
    ConstIterator Begin() const { return buffer_; }
    Iterator End() { return buffer_ + length_; }
    ConstIterator End() const { return buffer_ + length_; }
    // Range-based for support.
    Iterator begin() { return Begin(); }
    ConstIterator begin() const { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator end() const { return End(); }
    char Front() const { return buffer_[0]; }
    char Back() const { return length_ ? buffer_[length_ - 1] : buffer_[0]; }
    /// The text, never null.
    const char* CString() const { return buffer_; }
    unsigned Length() const { return length_; }
    unsigned Capacity() const { return capacity_; }
    bool Empty() const { return length_ == 0; }

    /// Case-sensitive hash for hash containers: h = h * 65599 + byte, bytes taken as signed values.
    unsigned ToHash() const
    {
        unsigned hash = 0;
        for (const char* ptr = buffer_; *ptr; ++ptr)
            hash = hash * 65599 + (unsigned)(int)(signed char)*ptr;
        return hash;
    }

    // UTF-8 operations on character indices.
    unsigned LengthUTF8() const;
    unsigned ByteOffsetUTF8(unsigned index) const;
    /// Code point at a byte position; the position moves past it. At or past the end: 0, position kept.
    unsigned NextUTF8Char(unsigned& byteOffset) const;
    /// Code point of the character at an index, 0 past the last one.
    unsigned AtUTF8(unsigned index) const;
    void AppendUTF8(unsigned unicodeChar);
    String SubstringUTF8(unsigned pos) const;
    String SubstringUTF8(unsigned pos, unsigned length) const;
    void ReplaceUTF8(unsigned index, unsigned unicodeChar);
    /// Replace the contents by Latin-1 text converted to UTF-8.
    void SetUTF8FromLatin1(const char* str);
    /// Replace the contents by UTF-16 text converted to UTF-8.
    void SetUTF8FromWChar(const char16_t* str);

    /// Write one code point as one to six bytes and advance dest.
    static void EncodeUTF8(char*& dest, unsigned unicodeChar);
    /// Read one character and advance src; malformed input gives '?'.
    static unsigned DecodeUTF8(const char*& src);
    /// Write one code point as one or two 16-bit units and advance dest.
    static void EncodeUTF16(char16_t*& dest, unsigned unicodeChar);
    /// Read one character from 16-bit units and advance src; malformed input gives '?'.
    static unsigned DecodeUTF16(const char16_t*& src);

    static const String EMPTY;

private:
    unsigned FindBytes(const char* str, unsigned strLength, unsigned startPos, bool caseSensitive) const;
    unsigned FindLastBytes(const char* str, unsigned strLength, unsigned startPos, bool caseSensitive) const;
    bool EndsWithBytes(const char* str, unsigned strLength, bool caseSensitive) const;
    /// A buffer of count bytes: one of up to 8 bytes from a pool of slots, a larger one malloc'ed so that growth can
    /// realloc. Throws std::bad_alloc on failure.
    static char* AllocateBytes(unsigned count);
    /// Free a buffer of this capacity.
    static void FreeBytes(char* buffer, unsigned capacity);
    /// Move the first keep bytes into a new buffer of newCapacity bytes, freeing the old one; the capacity is left
    /// for the caller to set.
    void MoveToBuffer(unsigned newCapacity, unsigned keep);
    /// Append that needs the buffer to grow.
    String& AppendGrow(const char* str, unsigned length);
    /// Byte-range replacement for a source that does not lie inside this string.
    void ReplaceRange(unsigned pos, unsigned length, const char* src, unsigned srcLength);
    /// Whether a pointer lies inside the owned buffer.
    bool Overlaps(const char* ptr) const
    {
        const std::size_t offset = (std::size_t)ptr - (std::size_t)buffer_;
        return capacity_ && offset < capacity_;
    }

    unsigned length_;
    unsigned capacity_;
    char* buffer_;

    /// The one shared zero byte of every empty string that owns no buffer; never written.
    static inline char endZero = 0;
};

inline bool operator==(const char* lhs, const String& rhs) { return rhs == lhs; }
inline bool operator!=(const char* lhs, const String& rhs) { return rhs != lhs; }

String operator+(const char* lhs, const String& rhs);

/// Exchange two strings without copying text.
inline void Swap(String& first, String& second) noexcept { first.Swap(second); }

/// ASCII letter case, whatever the locale: every other byte (UTF-8 sequences among them) stays as it is.
inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

/// A new string filled by AppendWithFormat.
String ToString(const char* formatString, ...);

/// UTF-16 text for wide-character platform calls. The buffer is null while the length is 0.
class WString
{
public:
    WString() noexcept : length_(0), buffer_(nullptr) {}
    explicit WString(const String& str);
    WString(const WString& str);
    WString(WString&& str) noexcept : WString() { Swap(str); }
    ~WString() { delete[] buffer_; }

    WString& operator=(const WString& rhs);
    WString& operator=(WString&& rhs) noexcept
    {
        Swap(rhs);
        return *this;
    }

    char16_t& operator[](unsigned index) { return buffer_[index]; }
    const char16_t& operator[](unsigned index) const { return buffer_[index]; }

    /// Set the length in units, keeping the leading units; 0 frees the buffer.
    void Resize(unsigned newLength);
    void Swap(WString& str) noexcept
    {
        unsigned length = length_;
        length_ = str.length_;
        str.length_ = length;
        char16_t* buffer = buffer_;
        buffer_ = str.buffer_;
        str.buffer_ = buffer;
    }

    bool Empty() const { return length_ == 0; }
    unsigned Length() const { return length_; }
    /// The units followed by a zero unit, or null when empty.
    const char16_t* CString() const { return buffer_; }

private:
    unsigned length_;
    char16_t* buffer_;
};

}
