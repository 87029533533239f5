/*
 * Implements String, an 8-bit text with a length, a capacity and a buffer that always ends in a
 * zero byte, together with UTF-8 and UTF-16 conversion, WString and number formatting. A capacity
 * of zero means the buffer is the shared zero byte; when the pool is in use, capacities up to
 * SMALL_BUFFER_SIZE are pool slots and larger ones malloc blocks, so AllocateBytes, FreeBytes and
 * MoveToBuffer choose the source from the capacity, and capacity_ must always name the class the
 * buffer came from. Resize grows the buffer and writes the terminator; editing methods size
 * through it, then copy, and take care when their input points into their own buffer.
 */
#include <Morvek/Foundation/String.h>

#include <Morvek/Foundation/HugePagePool.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace Morvek
{

const String String::EMPTY;

namespace
{

/// The largest buffer taken from the pool: the first buffer of every text of up to 7 bytes.
constexpr unsigned SMALL_BUFFER_SIZE = 8;

/// Small buffers come from a pool of slots: a process that holds many short texts (the names of a big scene's
/// nodes) would otherwise make as many small heap allocations, each with the allocator's overhead and its share of
/// fresh memory, and free them at as high a cost.
HugePagePool& GetSmallBufferPool()
{
    // Never destroyed: strings may outlive the static objects.
    static HugePagePool* pool = new HugePagePool(SMALL_BUFFER_SIZE);
    return *pool;
}

/// Whether a buffer of this capacity is a pool slot, which realloc can neither grow nor shrink. A slot has room for
/// every small capacity.
bool IsSmallBuffer(unsigned capacity) { return HugePagePool::USED && capacity <= SMALL_BUFFER_SIZE; }

inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Compares exactly count bytes with ASCII case folding and does not stop at a zero byte, so
// callers pass a count that lies within both texts.
bool EqualNoCase(const char* a, const char* b, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    }
    return true;
}

}

unsigned FormatUInt(char* buffer, unsigned value)
{
    // Digits come out lowest first into digits and are copied back reversed; sixteen slots cover
    // the ten digits of a 32-bit value. Example: 205 gives "502" in digits, "205" in buffer and
    // returns 3. The do-while writes "0" for zero.
    char digits[16];
    unsigned count = 0;
    do
    {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    for (unsigned i = 0; i < count; ++i)
        buffer[i] = digits[count - 1 - i];
    buffer[count] = 0;
    return count;
}

unsigned FormatInt(char* buffer, int value)
{
    // Example: for -42, (unsigned)-42 is 4294967254 and 0u minus it is 42, so the text is "-42"
    // and the length 3.
    if (value < 0)
    {
        buffer[0] = '-';
        // Negate in unsigned arithmetic so that the most negative value survives.
        return 1 + FormatUInt(buffer + 1, 0u - (unsigned)value);
    }
    return FormatUInt(buffer, (unsigned)value);
}

unsigned FormatHex(char* buffer, unsigned value)
{
    static const char hexDigits[] = "0123456789abcdef";
    char digits[16];
    unsigned count = 0;
    do
    {
        // Low nibble first, reversed as in FormatUInt: 0x1f0 yields nibbles 0, f, 1 and the text
        // "1f0".
        digits[count++] = hexDigits[value & 0xf];
        value >>= 4;
    } while (value);
    for (unsigned i = 0; i < count; ++i)
        buffer[i] = digits[count - 1 - i];
    buffer[count] = 0;
    return count;
}

unsigned FormatPointer(char* buffer, const void* value)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    const std::uintptr_t bits = (std::uintptr_t)value;
    // Every nibble is written, leading zeros included, with upper-case digits, so the width is
    // fixed at twice the pointer size: 16 characters where pointers are 8 bytes.
    const unsigned count = sizeof(std::uintptr_t) * 2;
    for (unsigned i = 0; i < count; ++i)
        buffer[i] = hexDigits[(bits >> ((count - 1 - i) * 4)) & 0xf];
    buffer[count] = 0;
    return count;
}

unsigned FormatFloat(char* buffer, double value)
{
    // Special values get fixed lower-case text here; the length returned never counts the
    // terminator.
    if (std::isnan(value))
    {
        memcpy(buffer, "nan", 4);
        return 3;
    }
    if (std::isinf(value))
    {
        if (value < 0.0)
        {
            memcpy(buffer, "-inf", 5);
            return 4;
        }
        memcpy(buffer, "inf", 4);
        return 3;
    }

    // Shortest-exact formatting at six significant digits, the same digits printf's "%g" gives.
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + NUMBER_TEXT_CAPACITY - 1, value, std::chars_format::general, 6);
    char* end = result.ptr;

    // The exponent is written with at least three digits: pad "e+08" to "e+008".
    char* exponent = end;
    // The scan looks back at most five bytes, enough to reach the 'e' of both "e+08" and "e+308";
    // a number without exponent leaves exponent at end.
    for (char* ptr = end - 1; ptr > buffer && end - ptr <= 5; --ptr)
    {
        if (*ptr == 'e')
        {
            exponent = ptr;
            break;
        }
    }
    if (exponent != end)
    {
        // digits skips the 'e' and its sign. Example: "1e+08" has count 2 and pad 1, so the two
        // digits move right by one, a '0' fills the gap and the text becomes "1e+008".
        char* digits = exponent + 2;
        const long count = end - digits;
        if (count < 3)
        {
            const long pad = 3 - count;
            memmove(digits + pad, digits, (std::size_t)count);
            for (long i = 0; i < pad; ++i)
                digits[i] = '0';
            end += pad;
        }
    }
    *end = 0;
    return (unsigned)(end - buffer);
}

// A null pointer or zero length leaves the empty string without allocating; Resize writes the
// terminator, so only the text is copied.
String::String(const char* str, unsigned length) : String()
{
    if (str && length)
    {
        Resize(length);
        memcpy(buffer_, str, length);
    }
}

String::String(const char16_t* str) : String() { SetUTF8FromWChar(str); }

String::String(const WString& str) : String() { SetUTF8FromWChar(str.CString()); }

String::String(int value) : String()
{
    char buffer[NUMBER_TEXT_CAPACITY];
    const unsigned length = FormatInt(buffer, value);
    Append(buffer, length);
}

String::String(unsigned value) : String()
{
    char buffer[NUMBER_TEXT_CAPACITY];
    const unsigned length = FormatUInt(buffer, value);
    Append(buffer, length);
}

String::String(float value) : String()
{
    char buffer[NUMBER_TEXT_CAPACITY];
    const unsigned length = FormatFloat(buffer, value);
    Append(buffer, length);
}

String::String(double value) : String()
{
    char buffer[NUMBER_TEXT_CAPACITY];
    const unsigned length = FormatFloat(buffer, value);
    Append(buffer, length);
}

String::String(bool value) : String(value ? "true" : "false") {}

String::String(char value) : String() { Append(value); }

String& String::operator=(const String& rhs)
{
    // Resize sizes and terminates first, then the bytes are copied over; self-assignment is
    // skipped.
    if (&rhs != this)
    {
        Resize(rhs.length_);
        memcpy(buffer_, rhs.buffer_, rhs.length_);
    }
    return *this;
}

String& String::operator=(const char* rhs)
{
    if (!rhs)
    {
        // A null pointer empties the text; an owned buffer is kept with only its terminator moved.
        Resize(0);
        return *this;
    }
    const unsigned rhsLength = (unsigned)strlen(rhs);
    if (Overlaps(rhs))
    {
        // A tail of our own text: it is never longer than the text, so no reallocation; move it down
        // before the terminator is written over it.
        memmove(buffer_, rhs, rhsLength);
        Resize(rhsLength);
    }
    else
    {
        // rhs lies outside our buffer, so Resize may move or grow the buffer before the copy
        // without losing the source.
        Resize(rhsLength);
        memcpy(buffer_, rhs, rhsLength);
    }
    return *this;
}

String String::operator+(const String& rhs) const
{
    String ret;
    // The result is sized once for both parts, so one allocation at most; Resize already wrote its
    // terminator.
    ret.Resize(length_ + rhs.length_);
    memcpy(ret.buffer_, buffer_, length_);
    memcpy(ret.buffer_ + length_, rhs.buffer_, rhs.length_);
    return ret;
}

String String::operator+(const char* rhs) const
{
    // A null pointer is taken as an empty text.
    const unsigned rhsLength = rhs ? (unsigned)strlen(rhs) : 0;
    String ret;
    ret.Resize(length_ + rhsLength);
    memcpy(ret.buffer_, buffer_, length_);
    if (rhsLength)
        memcpy(ret.buffer_ + length_, rhs, rhsLength);
    return ret;
}

String String::operator+(char rhs) const
{
    String ret;
    ret.Resize(length_ + 1);
    memcpy(ret.buffer_, buffer_, length_);
    ret.buffer_[length_] = rhs;
    return ret;
}

String operator+(const char* lhs, const String& rhs)
{
    const unsigned lhsLength = lhs ? (unsigned)strlen(lhs) : 0;
    String ret;
    ret.Resize(lhsLength + rhs.Length());
    if (lhsLength)
        memcpy(&ret[0], lhs, lhsLength);
    memcpy(&ret[0] + lhsLength, rhs.CString(), rhs.Length());
    return ret;
}

String& String::AppendGrow(const char* str, unsigned length)
{
    if (!str || !length)
        return *this;

    // Example: with oldLength 0xfffffff0, a length of 0x10 exceeds 0xfffffffe minus oldLength
    // (0xe), so the append is refused before any sum can wrap.
    const unsigned oldLength = length_;
    // The text plus its terminator must stay countable in 32 bits.
    if (length > 0xfffffffeu - oldLength)
        throw std::bad_alloc();
    if (Overlaps(str))
    {
        // Our own bytes: growth moves them, so keep their offset rather than the pointer.
        const std::size_t offset = (std::size_t)(str - buffer_);
        Resize(oldLength + length);
        memmove(buffer_ + oldLength, buffer_ + offset, length);
    }
    else
    {
        Resize(oldLength + length);
        memcpy(buffer_ + oldLength, str, length);
    }
    return *this;
}

String& String::AppendWithFormat(const char* formatString, ...)
{
    va_list args;
    va_start(args, formatString);
    AppendWithFormatArgs(formatString, args);
    va_end(args);
    return *this;
}

// A small printf subset: only the byte after each '%' is read as the conversion, with no flags,
// widths or precision; an unknown conversion prints nothing and takes no argument.
String& String::AppendWithFormatArgs(const char* formatString, va_list args)
{
    if (!formatString)
        return *this;

    char number[NUMBER_TEXT_CAPACITY];
    const char* ptr = formatString;
    for (;;)
    {
        // Literal text up to the next '%' is appended in one call rather than byte by byte.
        const char* run = ptr;
        while (*ptr && *ptr != '%')
            ++ptr;
        Append(run, (unsigned)(ptr - run));
        if (!*ptr)
            break;

        // '%' and the byte after it go together; a '%' at the very end is dropped.
        const char conversion = ptr[1];
        if (!conversion)
            break;
        ptr += 2;

        switch (conversion)
        {
        case 'd':
        case 'i':
            Append(number, FormatInt(number, va_arg(args, int)));
            break;

        case 'u':
            Append(number, FormatUInt(number, va_arg(args, unsigned)));
            break;

        case 'f':
            // A float argument arrives promoted to double; FormatFloat gives six significant
            // digits like "%g", not fixed-point digits.
            Append(number, FormatFloat(number, va_arg(args, double)));
            break;

        case 'c':
            Append((char)va_arg(args, int));
            break;

        case 's':
            Append(va_arg(args, const char*));
            break;

        case 'x':
            Append(number, FormatHex(number, va_arg(args, unsigned)));
            break;

        case 'p':
            Append(number, FormatPointer(number, va_arg(args, const void*)));
            break;

        case '%':
            Append('%');
            break;

        default:
            break;
        }
    }
    return *this;
}

void String::Resize(unsigned newLength)
{
    // The terminator needs one more byte than the text; NPOS bytes cannot be held.
    if (newLength == 0xffffffffu)
        throw std::bad_alloc();

    if (!capacity_)
    {
        // The shared zero byte is never written.
        if (!newLength)
            return;
        // The first buffer holds at least 8 bytes. Example: Resize(3) from empty takes capacity 8,
        // a pool slot when the pool is used; Resize(20) takes 21 from malloc.
        const unsigned newCapacity = newLength + 1 > 8 ? newLength + 1 : 8;
        buffer_ = AllocateBytes(newCapacity);
        capacity_ = newCapacity;
    }
    else if (newLength + 1 > capacity_)
    {
        std::uint64_t newCapacity = capacity_;
        // Grows by about half at each step until text and terminator fit, counted in 64 bits so
        // the sum cannot wrap. Example: capacity 8 and newLength 12 need 13 bytes: 8 becomes 12,
        // then 18, so capacity 18.
        while (newCapacity < (std::uint64_t)newLength + 1)
            newCapacity += (newCapacity + 1) / 2;
        if (newCapacity > 0xffffffffu)
            newCapacity = 0xffffffffu;
        // A pool slot cannot be reallocated: leaving the small range copies the whole old slot
        // into a malloc block, and staying inside it needs nothing because a slot holds every
        // small capacity.
        if (IsSmallBuffer(capacity_))
        {
            if (!IsSmallBuffer((unsigned)newCapacity))
                MoveToBuffer((unsigned)newCapacity, capacity_);
        }
        // The allocator's block often already has room for the new capacity (small blocks are rounded
        // up); otherwise realloc keeps the text and may still grow in place.
        else if (malloc_usable_size(buffer_) < newCapacity)
        {
            char* newBuffer = static_cast<char*>(realloc(buffer_, (std::size_t)newCapacity));
            if (!newBuffer)
                throw std::bad_alloc();
            buffer_ = newBuffer;
        }
        capacity_ = (unsigned)newCapacity;
    }

    // Every path that keeps a buffer ends here, so shrinking also writes the terminator; capacity
    // never shrinks in Resize.
    buffer_[newLength] = 0;
    length_ = newLength;
}

void String::Reserve(unsigned newCapacity)
{
    // Clamped so that Reserve never cuts the text; asking for the current capacity does nothing.
    if (newCapacity < length_ + 1)
        newCapacity = length_ + 1;
    if (newCapacity == capacity_)
        return;

    if (!capacity_)
    {
        // Coming from the shared zero byte, length_ is zero and only the terminator is copied.
        char* newBuffer = AllocateBytes(newCapacity);
        memcpy(newBuffer, buffer_, length_ + 1);
        buffer_ = newBuffer;
    }
    else if (IsSmallBuffer(capacity_) != IsSmallBuffer(newCapacity))
        MoveToBuffer(newCapacity, length_ + 1);
    else if (!IsSmallBuffer(capacity_))
    {
        // The target is at least length + 1, so the text and its terminator survive.
        char* newBuffer = static_cast<char*>(realloc(buffer_, newCapacity));
        if (!newBuffer)
            throw std::bad_alloc();
        buffer_ = newBuffer;
    }
    // Otherwise the small buffer already has room for either capacity.
    capacity_ = newCapacity;
}

char* String::AllocateBytes(unsigned count)
{
    // The byte count alone picks the source, so the same count (or one of the same class) must
    // reach FreeBytes when the buffer is released.
    if (IsSmallBuffer(count))
        return static_cast<char*>(GetSmallBufferPool().Allocate());
    char* ret = static_cast<char*>(malloc(count));
    if (!ret)
        throw std::bad_alloc();
    return ret;
}

void String::FreeBytes(char* buffer, unsigned capacity)
{
    if (IsSmallBuffer(capacity))
        GetSmallBufferPool().Free(buffer);
    else
        free(buffer);
}

// The old buffer is freed with the still-current capacity_, so callers must set capacity_ only
// after this returns; keep bytes are copied, terminator included when the caller asks for it.
void String::MoveToBuffer(unsigned newCapacity, unsigned keep)
{
    char* newBuffer = AllocateBytes(newCapacity);
    memcpy(newBuffer, buffer_, keep);
    FreeBytes(buffer_, capacity_);
    buffer_ = newBuffer;
}

// Only the three members are exchanged; no bytes are copied and nothing is allocated or freed.
void String::Swap(String& str) noexcept
{
    const unsigned length = length_;
    length_ = str.length_;
    str.length_ = length;
    const unsigned capacity = capacity_;
    capacity_ = str.capacity_;
    str.capacity_ = capacity;
    char* buffer = buffer_;
    buffer_ = str.buffer_;
    str.buffer_ = buffer;
}

void String::Replace(const String& replaceThis, const String& replaceWith, bool caseSensitive)
{
    if (&replaceThis == this || &replaceWith == this)
    {
        // The texts change while we edit; work from copies.
        const String from(replaceThis);
        const String to(replaceWith);
        Replace(from, to, caseSensitive);
        return;
    }

    const unsigned fromLength = replaceThis.length_;
    const unsigned toLength = replaceWith.length_;
    unsigned pos = Find(replaceThis, 0, caseSensitive);
    if (pos == NPOS)
        return;

    if (fromLength == toLength)
    {
        // Equal lengths are overwritten in place with no resize. The search resumes after each
        // replacement, so text just written is never matched again: "aaa" with "a" to "b" gives
        // "bbb".
        while (pos != NPOS)
        {
            memcpy(buffer_ + pos, replaceWith.buffer_, toLength);
            pos += toLength;
            pos = pos < length_ ? Find(replaceThis, pos, caseSensitive) : NPOS;
        }
        return;
    }

    // Build the result in one pass (linear, unlike shifting the tail at every match), then assign it
    // so that our buffer grows by the usual rule.
    String result;
    // length_ + 1 is a first guess at the size; Append grows the result further when replacements
    // make it longer.
    result.Reserve(length_ + 1);
    unsigned copied = 0;
    while (pos != NPOS)
    {
        result.Append(buffer_ + copied, pos - copied);
        result.Append(replaceWith.buffer_, toLength);
        copied = pos + fromLength;
        // The search resumes after each match, so matches never overlap: "aaaa" with "aa" to "b"
        // gives "bb".
        pos = copied < length_ ? Find(replaceThis, copied, caseSensitive) : NPOS;
    }
    result.Append(buffer_ + copied, length_ - copied);
    *this = result;
}

void String::Replace(char replaceThis, char replaceWith, bool caseSensitive)
{
    // Case folding only applies to ASCII letters; any other byte is compared exactly.
    if (caseSensitive || !IsLetter(replaceThis))
    {
        for (unsigned i = 0; i < length_; ++i)
        {
            if (buffer_[i] == replaceThis)
                buffer_[i] = replaceWith;
        }
    }
    else
    {
        const char lower = ToLowerAscii(replaceThis);
        for (unsigned i = 0; i < length_; ++i)
        {
            if (ToLowerAscii(buffer_[i]) == lower)
                buffer_[i] = replaceWith;
        }
    }
}

void String::Replace(unsigned pos, unsigned length, const String& replaceWith)
{
    if (&replaceWith == this)
    {
        const String copy(replaceWith);
        ReplaceRange(pos, length, copy.buffer_, copy.length_);
    }
    else
        ReplaceRange(pos, length, replaceWith.buffer_, replaceWith.length_);
}

void String::Replace(unsigned pos, unsigned length, const char* replaceWith)
{
    // A null pointer is taken as an empty text, so the call erases the range.
    if (!replaceWith)
        replaceWith = "";
    if (Overlaps(replaceWith))
    {
        const String copy(replaceWith);
        ReplaceRange(pos, length, copy.buffer_, copy.length_);
    }
    else
        ReplaceRange(pos, length, replaceWith, (unsigned)strlen(replaceWith));
}

void String::ReplaceRange(unsigned pos, unsigned length, const char* src, unsigned srcLength)
{
    // Written so that pos + length cannot wrap around.
    if (pos > length_ || length > length_ - pos)
        return;

    // Shrinking moves the tail down before Resize cuts the length; growing calls Resize first so
    // the room exists. Example: "abcdef" with pos 1, length 2 and "XYZW" resizes to 8, moves "def"
    // to offset 5 and copies "XYZW" at 1, giving "aXYZWdef".
    const unsigned oldLength = length_;
    const unsigned tailStart = pos + length;
    const unsigned tailLength = oldLength - tailStart;
    if (tailLength)
    {
        if (srcLength < length)
        {
            memmove(buffer_ + pos + srcLength, buffer_ + tailStart, tailLength);
            Resize(oldLength - (length - srcLength));
        }
        else if (srcLength > length)
        {
            Resize(oldLength + (srcLength - length));
            memmove(buffer_ + pos + srcLength, buffer_ + tailStart, tailLength);
        }
    }
    else
        Resize(oldLength - length + srcLength);

    if (srcLength)
        memcpy(buffer_ + pos, src, srcLength);
}

void String::Insert(unsigned pos, const String& str)
{
    if (&str == this)
    {
        const String copy(str);
        Insert(pos, copy);
        return;
    }
    // Positions past the end are clamped, so the text is appended.
    if (pos > length_)
        pos = length_;
    if (pos == length_)
        Append(str);
    else
        ReplaceRange(pos, 0, str.buffer_, str.length_);
}

void String::Insert(unsigned pos, char c)
{
    if (pos > length_)
        pos = length_;
    if (pos == length_)
        Append(c);
    else
        ReplaceRange(pos, 0, &c, 1);
}

void String::Erase(unsigned pos, unsigned length)
{
    // A position at or past the end does nothing and the length is cut to the end; the null source
    // copies nothing since its length is zero.
    if (pos >= length_)
        return;
    if (length > length_ - pos)
        length = length_ - pos;
    ReplaceRange(pos, length, nullptr, 0);
}

void String::Join(const Vector<String>& subStrings, const String& glue)
{
    // Joined builds a new text first, so the parts or the glue may be this very string.
    *this = Joined(subStrings, glue);
}

String String::Replaced(const String& replaceThis, const String& replaceWith, bool caseSensitive) const
{
    String ret(*this);
    ret.Replace(replaceThis, replaceWith, caseSensitive);
    return ret;
}

String String::Replaced(char replaceThis, char replaceWith, bool caseSensitive) const
{
    String ret(*this);
    ret.Replace(replaceThis, replaceWith, caseSensitive);
    return ret;
}

String String::Substring(unsigned pos) const
{
    if (pos < length_)
        return String(buffer_ + pos, length_ - pos);
    return String();
}

String String::Substring(unsigned pos, unsigned length) const
{
    if (pos < length_)
        return String(buffer_ + pos, length < length_ - pos ? length : length_ - pos);
    return String();
}

String String::Trimmed() const
{
    unsigned trimStart = 0;
    unsigned trimEnd = length_;
    // Only spaces and tabs are trimmed, from both ends; an all-blank text gives the empty string.
    while (trimStart < trimEnd && (buffer_[trimStart] == ' ' || buffer_[trimStart] == '\t'))
        ++trimStart;
    while (trimEnd > trimStart && (buffer_[trimEnd - 1] == ' ' || buffer_[trimEnd - 1] == '\t'))
        --trimEnd;
    return String(buffer_ + trimStart, trimEnd - trimStart);
}

String String::ToUpper() const
{
    String ret(*this);
    // Converted byte by byte on a copy; the original text stays as it is.
    for (unsigned i = 0; i < ret.length_; ++i)
        ret.buffer_[i] = ToUpperAscii(ret.buffer_[i]);
    return ret;
}

String String::ToLower() const
{
    String ret(*this);
    for (unsigned i = 0; i < ret.length_; ++i)
        ret.buffer_[i] = ToLowerAscii(ret.buffer_[i]);
    return ret;
}

Vector<String> String::Split(char separator) const { return Split(buffer_, separator); }

Vector<String> String::Split(const char* str, char separator)
{
    Vector<String> ret;
    if (!str)
        return ret;

    const char* ptr = str;
    for (;;)
    {
        // Runs of separators and separators at either end produce no empty parts: "a,,b," splits
        // into "a" and "b".
        while (*ptr && *ptr == separator)
            ++ptr;
        if (!*ptr)
            break;
        const char* start = ptr;
        while (*ptr && *ptr != separator)
            ++ptr;
        ret.Push(String(start, (unsigned)(ptr - start)));
    }
    return ret;
}

String String::Joined(const Vector<String>& subStrings, const String& glue)
{
    if (subStrings.Empty())
        return String();

    // The total is summed in 64 bits and reserved once, so the appends below do not reallocate.
    std::uint64_t total = 0;
    for (unsigned i = 0; i < subStrings.Size(); ++i)
        total += subStrings[i].Length();
    total += (std::uint64_t)glue.Length() * (subStrings.Size() - 1);

    String ret;
    if (total)
        ret.Reserve((unsigned)(total + 1));
    ret.Append(subStrings[0]);
    for (unsigned i = 1; i < subStrings.Size(); ++i)
    {
        ret.Append(glue);
        ret.Append(subStrings[i]);
    }
    return ret;
}

unsigned String::Find(char c, unsigned startPos, bool caseSensitive) const
{
    if (startPos >= length_)
        return NPOS;

    if (caseSensitive || !IsLetter(c))
    {
        // Exact bytes are found with memchr; the folding loop below is only needed for letters
        // searched without case.
        const void* found = memchr(buffer_ + startPos, c, length_ - startPos);
        return found ? (unsigned)((const char*)found - buffer_) : NPOS;
    }

    const char lower = ToLowerAscii(c);
    for (unsigned i = startPos; i < length_; ++i)
    {
        if (ToLowerAscii(buffer_[i]) == lower)
            return i;
    }
    return NPOS;
}

unsigned String::FindLast(char c, unsigned startPos, bool caseSensitive) const
{
    if (!length_)
        return NPOS;
    // startPos is clamped to the last byte, and the backward search includes the byte at startPos.
    if (startPos >= length_)
        startPos = length_ - 1;

    if (caseSensitive || !IsLetter(c))
    {
        // memrchr searches the first startPos + 1 bytes starting from their end.
        const void* found = memrchr(buffer_, c, startPos + 1);
        return found ? (unsigned)((const char*)found - buffer_) : NPOS;
    }

    const char lower = ToLowerAscii(c);
    for (unsigned i = startPos + 1; i-- > 0;)
    {
        if (ToLowerAscii(buffer_[i]) == lower)
            return i;
    }
    return NPOS;
}

unsigned String::FindBytes(const char* str, unsigned strLength, unsigned startPos, bool caseSensitive) const
{
    // Rejects an empty pattern, a pattern longer than the text and a start from which it cannot
    // fit; the last test subtracts so nothing can wrap.
    if (!strLength || strLength > length_ || startPos > length_ - strLength)
        return NPOS;

    if (caseSensitive)
    {
        const unsigned searchLength = length_ - startPos;
        if (searchLength >= 512)
        {
            // Long texts: the library's linear-time search wins over its set-up cost.
            const void* found = memmem(buffer_ + startPos, searchLength, str, strLength);
            return found ? (unsigned)((const char*)found - buffer_) : NPOS;
        }
        const char first = str[0];
        const char* ptr = buffer_ + startPos;
        // last is the final position where a match can still start.
        const char* last = buffer_ + (length_ - strLength);
        while (ptr <= last)
        {
            ptr = (const char*)memchr(ptr, first, (std::size_t)(last - ptr) + 1);
            if (!ptr)
                return NPOS;
            // Second byte first: most near-misses fail there without a call.
            if (strLength == 1 || (ptr[1] == str[1] && !memcmp(ptr + 2, str + 2, strLength - 2)))
                return (unsigned)(ptr - buffer_);
            ++ptr;
        }
        return NPOS;
    }

    // Case-insensitive search compares the folded first byte and then the rest with EqualNoCase.
    const char first = ToLowerAscii(str[0]);
    const unsigned last = length_ - strLength;
    for (unsigned i = startPos; i <= last; ++i)
    {
        if (ToLowerAscii(buffer_[i]) == first && EqualNoCase(buffer_ + i + 1, str + 1, strLength - 1))
            return i;
    }
    return NPOS;
}

unsigned String::FindLastBytes(const char* str, unsigned strLength, unsigned startPos, bool caseSensitive) const
{
    if (!strLength || strLength > length_)
        return NPOS;
    // startPos is clamped to the last position a match can start, then the scan runs backwards to
    // 0.
    if (startPos > length_ - strLength)
        startPos = length_ - strLength;

    if (caseSensitive)
    {
        const char first = str[0];
        for (unsigned i = startPos + 1; i-- > 0;)
        {
            if (buffer_[i] == first && !memcmp(buffer_ + i + 1, str + 1, strLength - 1))
                return i;
        }
    }
    else
    {
        const char first = ToLowerAscii(str[0]);
        for (unsigned i = startPos + 1; i-- > 0;)
        {
            if (ToLowerAscii(buffer_[i]) == first && EqualNoCase(buffer_ + i + 1, str + 1, strLength - 1))
                return i;
        }
    }
    return NPOS;
}

bool String::EndsWithBytes(const char* str, unsigned strLength, bool caseSensitive) const
{
    // The last occurrence ends the text exactly when the suffix matches, so only the suffix is compared.
    if (!strLength || strLength > length_)
        return false;
    const char* suffix = buffer_ + (length_ - strLength);
    return caseSensitive ? !memcmp(suffix, str, strLength) : EqualNoCase(suffix, str, strLength);
}

int String::Compare(const char* lhs, const char* rhs, bool caseSensitive)
{
    // A null text sorts before any other, and two nulls are equal.
    if (!lhs || !rhs)
        return lhs ? 1 : (rhs ? -1 : 0);

    if (caseSensitive)
    {
        const int result = strcmp(lhs, rhs);
        // strcmp's result is reduced to -1, 0 or 1.
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }

    for (;;)
    {
        const char l = ToLowerAscii(*lhs++);
        const char r = ToLowerAscii(*rhs++);
        // When one text ends, the shorter sorts first: "ab" against "abc" meets '\0' against 'c'
        // and returns -1.
        if (!l || !r)
            return l == r ? 0 : (r ? -1 : 1);
        if (l != r)
            return (signed char)l < (signed char)r ? -1 : 1;
    }
}

unsigned String::LengthUTF8() const
{
    // Counts characters by decoding each one; a malformed run counts as one.
    unsigned ret = 0;
    const char* src = buffer_;
    const char* end = buffer_ + length_;
    while (src < end)
    {
        DecodeUTF8(src);
        ++ret;
    }
    return ret;
}

unsigned String::ByteOffsetUTF8(unsigned index) const
{
    const char* src = buffer_;
    const char* end = buffer_ + length_;
    // Stops at the end, so an index past the last character gives length_.
    for (unsigned i = 0; i < index && src < end; ++i)
        DecodeUTF8(src);
    return (unsigned)(src - buffer_);
}

unsigned String::NextUTF8Char(unsigned& byteOffset) const
{
    // At or past the end it returns 0 and leaves byteOffset unchanged.
    if (byteOffset >= length_)
        return 0;
    const char* src = buffer_ + byteOffset;
    const unsigned ret = DecodeUTF8(src);
    byteOffset = (unsigned)(src - buffer_);
    return ret;
}

unsigned String::AtUTF8(unsigned index) const
{
    unsigned byteOffset = ByteOffsetUTF8(index);
    return NextUTF8Char(byteOffset);
}

void String::AppendUTF8(unsigned unicodeChar)
{
    // Seven bytes hold the longest sequence EncodeUTF8 writes, which is six bytes.
    char temp[7];
    char* dest = temp;
    EncodeUTF8(dest, unicodeChar);
    Append(temp, (unsigned)(dest - temp));
}

String String::SubstringUTF8(unsigned pos) const { return SubstringUTF8(pos, NPOS); }

String String::SubstringUTF8(unsigned pos, unsigned length) const
{
    String ret;
    // LengthUTF8 walks the whole text to reject a start past the end; a length of NPOS takes every
    // remaining character.
    if (pos >= LengthUTF8())
        return ret;
    unsigned byteOffset = ByteOffsetUTF8(pos);
    for (unsigned i = 0; i < length && byteOffset < length_; ++i)
        ret.AppendUTF8(NextUTF8Char(byteOffset));
    return ret;
}

void String::ReplaceUTF8(unsigned index, unsigned unicodeChar)
{
    // An index past the last character is ignored; the new sequence may differ in byte length,
    // which ReplaceRange absorbs by moving the tail.
    if (index >= LengthUTF8())
        return;
    const unsigned begin = ByteOffsetUTF8(index);
    unsigned end = begin;
    NextUTF8Char(end);

    char temp[7];
    char* dest = temp;
    EncodeUTF8(dest, unicodeChar);
    ReplaceRange(begin, end - begin, temp, (unsigned)(dest - temp));
}

void String::SetUTF8FromLatin1(const char* str)
{
    if (str && Overlaps(str))
    {
        const String copy(str);
        SetUTF8FromLatin1(copy.CString());
        return;
    }
    Clear();
    if (!str)
        return;
    // Each Latin-1 byte is its own code point, so bytes of 0x80 and above become two bytes: 0xE9
    // is written as C3 A9.
    while (*str)
        AppendUTF8((unsigned char)*str++);
}

void String::SetUTF8FromWChar(const char16_t* str)
{
    Clear();
    if (!str)
        return;
    while (*str)
        AppendUTF8(DecodeUTF16(str));
}

void String::EncodeUTF8(char*& dest, unsigned unicodeChar)
{
    // Example: 0x20AC takes the three-byte branch and is written E2 82 AC. The five- and six-byte
    // forms reach past the Unicode range, following the original UTF-8 layout.
    if (unicodeChar < 0x80)
        *dest++ = (char)unicodeChar;
    else if (unicodeChar < 0x800)
    {
        dest[0] = (char)(0xc0 | ((unicodeChar >> 6) & 0x1f));
        dest[1] = (char)(0x80 | (unicodeChar & 0x3f));
        dest += 2;
    }
    else if (unicodeChar < 0x10000)
    {
        dest[0] = (char)(0xe0 | ((unicodeChar >> 12) & 0xf));
        dest[1] = (char)(0x80 | ((unicodeChar >> 6) & 0x3f));
        dest[2] = (char)(0x80 | (unicodeChar & 0x3f));
        dest += 3;
    }
    else if (unicodeChar < 0x200000)
    {
        dest[0] = (char)(0xf0 | ((unicodeChar >> 18) & 0x7));
        dest[1] = (char)(0x80 | ((unicodeChar >> 12) & 0x3f));
        dest[2] = (char)(0x80 | ((unicodeChar >> 6) & 0x3f));
        dest[3] = (char)(0x80 | (unicodeChar & 0x3f));
        dest += 4;
    }
    else if (unicodeChar < 0x4000000)
    {
        dest[0] = (char)(0xf8 | ((unicodeChar >> 24) & 0x3));
        dest[1] = (char)(0x80 | ((unicodeChar >> 18) & 0x3f));
        dest[2] = (char)(0x80 | ((unicodeChar >> 12) & 0x3f));
        dest[3] = (char)(0x80 | ((unicodeChar >> 6) & 0x3f));
        dest[4] = (char)(0x80 | (unicodeChar & 0x3f));
        dest += 5;
    }
    else
    {
        dest[0] = (char)(0xfc | ((unicodeChar >> 30) & 0x1));
        dest[1] = (char)(0x80 | ((unicodeChar >> 24) & 0x3f));
        dest[2] = (char)(0x80 | ((unicodeChar >> 18) & 0x3f));
        dest[3] = (char)(0x80 | ((unicodeChar >> 12) & 0x3f));
        dest[4] = (char)(0x80 | ((unicodeChar >> 6) & 0x3f));
        dest[5] = (char)(0x80 | (unicodeChar & 0x3f));
        dest += 6;
    }
}

unsigned String::DecodeUTF8(const char*& src)
{
    if (!src)
        return 0;

    const unsigned char lead = (unsigned char)*src++;
    if (lead < 0x80)
        return lead;
    // A continuation byte cannot start a character, so it and every continuation byte after it
    // become one '?'.
    if (lead < 0xc0)
    {
        // Continuation bytes without a lead: skip the whole run.
        while ((unsigned char)*src >= 0x80 && (unsigned char)*src < 0xc0)
            ++src;
        return '?';
    }

    unsigned extra;
    unsigned ret;
    if (lead < 0xe0)
    {
        extra = 1;
        ret = lead & 0x1f;
    }
    else if (lead < 0xf0)
    {
        extra = 2;
        ret = lead & 0xf;
    }
    else if (lead < 0xf8)
    {
        extra = 3;
        ret = lead & 0x7;
    }
    else if (lead < 0xfc)
    {
        extra = 4;
        ret = lead & 0x3;
    }
    else
    {
        extra = 5;
        ret = lead & 0x1;
    }

    for (unsigned i = 0; i < extra; ++i)
    {
        const unsigned char next = (unsigned char)*src;
        // The offending byte (the terminator included) is left to start the next character.
        if (next < 0x80 || next >= 0xc0)
            return '?';
        ret = (ret << 6) | (next & 0x3f);
        ++src;
    }
    return ret;
}

void String::EncodeUTF16(char16_t*& dest, unsigned unicodeChar)
{
    if (unicodeChar <= 0xffff)
        *dest++ = (char16_t)unicodeChar;
    else
    {
        // Example: 0x1F600 minus 0x10000 is 0xF600, giving the pair D83D DE00.
        unicodeChar -= 0x10000;
        dest[0] = (char16_t)(0xd800 | ((unicodeChar >> 10) & 0x3ff));
        dest[1] = (char16_t)(0xdc00 | (unicodeChar & 0x3ff));
        dest += 2;
    }
}

unsigned String::DecodeUTF16(const char16_t*& src)
{
    if (!src)
        return 0;

    const unsigned first = *src++;
    // Code units outside the surrogate range are code points as they stand.
    if (first < 0xd800 || first > 0xdfff)
        return first;
    if (first >= 0xdc00)
    {
        // A low surrogate without a high one: skip the run.
        while (*src >= 0xdc00 && *src <= 0xdfff)
            ++src;
        return '?';
    }
    const unsigned second = *src;
    // A high surrogate not followed by a low one gives '?' without consuming the next unit.
    if (second < 0xdc00 || second > 0xdfff)
        return '?';
    ++src;
    return 0x10000 + (((first & 0x3ff) << 10) | (second & 0x3ff));
}

String ToString(const char* formatString, ...)
{
    String ret;
    va_list args;
    va_start(args, formatString);
    ret.AppendWithFormatArgs(formatString, args);
    va_end(args);
    return ret;
}

WString::WString(const String& str) : WString()
{
    if (str.Empty())
        return;

    const char* src = str.CString();
    const char* end = src + str.Length();
    // The first pass counts UTF-16 units so that one allocation of the exact size suffices;
    // characters above 0xFFFF take a surrogate pair.
    unsigned units = 0;
    while (src < end)
        units += String::DecodeUTF8(src) > 0xffff ? 2 : 1;

    buffer_ = new char16_t[units + 1];
    length_ = units;
    char16_t* dest = buffer_;
    src = str.CString();
    while (src < end)
        String::EncodeUTF16(dest, String::DecodeUTF8(src));
    *dest = 0;
}

WString::WString(const WString& str) : WString() { *this = str; }

WString& WString::operator=(const WString& rhs)
{
    if (&rhs != this)
    {
        // Resize keeps the old prefix, which the memcpy then overwrites with rhs's units.
        Resize(rhs.length_);
        if (rhs.length_)
            memcpy(buffer_, rhs.buffer_, rhs.length_ * sizeof(char16_t));
    }
    return *this;
}

void WString::Resize(unsigned newLength)
{
    // Length zero frees the buffer and leaves a null pointer.
    if (!newLength)
    {
        delete[] buffer_;
        buffer_ = nullptr;
        length_ = 0;
        return;
    }

    // The new array is zero-filled, so the terminator and any added units are zero; the old units
    // are kept up to the shorter of both lengths.
    char16_t* newBuffer = new char16_t[newLength + 1]();
    if (buffer_)
    {
        memcpy(newBuffer, buffer_, (length_ < newLength ? length_ : newLength) * sizeof(char16_t));
        delete[] buffer_;
    }
    buffer_ = newBuffer;
    length_ = newLength;
}

}
