// 32-bit case-insensitive hash of a name.
#pragma once

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/String.h>

namespace Morvek
{

/// Identity of a name as a number: the SDBM hash of its ASCII-lower-cased bytes. Null and empty give 0.
class StringHash
{
public:
    constexpr StringHash() noexcept : value_(0) {}

    /// Take a value as it is (no hashing).
    explicit constexpr StringHash(unsigned value) noexcept : value_(value) {}

    StringHash(const char* str) noexcept : value_(Calculate(str)) {}

    StringHash(const String& str) noexcept : value_(Calculate(str.CString())) {}

    StringHash operator+(const StringHash& rhs) const { return StringHash(value_ + rhs.value_); }
    StringHash& operator+=(const StringHash& rhs)
    {
        value_ += rhs.value_;
        return *this;
    }

    bool operator==(const StringHash& rhs) const { return value_ == rhs.value_; }
    bool operator!=(const StringHash& rhs) const { return value_ != rhs.value_; }
    bool operator<(const StringHash& rhs) const { return value_ < rhs.value_; }
    bool operator>(const StringHash& rhs) const { return value_ > rhs.value_; }

    unsigned Value() const { return value_; }
    /// Eight upper-case hexadecimal digits.
    String ToString() const;
    /// Hash containers use the value itself.
    unsigned ToHash() const { return value_; }

    /// Hash a zero-terminated name; only 'A'-'Z' fold, with no locale.
    static constexpr unsigned Calculate(const char* str)
    {
        unsigned hash = 0;
        if (!str)
            return hash;
        for (; *str; ++str)
        {
            unsigned char c = (unsigned char)*str;
            if (c >= 'A' && c <= 'Z')
                c = (unsigned char)(c + 0x20);
            hash = SDBMHash(hash, c);
        }
        return hash;
    }

    static const StringHash ZERO;

private:
    unsigned value_;
};

}
