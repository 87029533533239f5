// Hex helpers for stream tests.
#pragma once

#include <Morvek/Resources/VectorBuffer.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace MorvekTest
{
inline namespace ResourcesSupport
{

/// Bytes of a hex string; spaces and line breaks are ignored.
inline Morvek::PODVector<unsigned char> FromHex(const std::string& hex)
{
    Morvek::PODVector<unsigned char> ret;
    std::string digits;
    for (char c : hex)
    {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        ret.Push(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return ret;
}

/// Upper-case hex of bytes, without separators.
inline std::string ToHex(const unsigned char* data, unsigned size)
{
    std::string ret;
    char digits[3];
    for (unsigned i = 0; i < size; ++i)
    {
        std::snprintf(digits, sizeof digits, "%02X", data[i]);
        ret += digits;
    }
    return ret;
}

inline std::string ToHex(const Morvek::PODVector<unsigned char>& bytes) { return ToHex(bytes.Buffer(), bytes.Size()); }

inline std::string ToHex(const Morvek::VectorBuffer& buffer) { return ToHex(buffer.GetBuffer()); }

/// Normalised form of a hex string written with spaces, for comparisons.
inline std::string Hex(const std::string& spaced) { return ToHex(FromHex(spaced)); }

}
}
