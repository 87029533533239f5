// Hash functions of the hash container keys.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Morvek
{

/// 32-bit hash of a key. Integers of up to 32 bits hash to their value, 64-bit integers to their high and
/// low halves ORed together, pointers to their address divided by the size of what they point at. Other
/// key types provide `unsigned ToHash() const` (or their own MakeHash overload beside the class).
template <class T> inline unsigned MakeHash(const T& value)
{
    if constexpr (std::is_pointer_v<T>)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(value);
        if constexpr (std::is_void_v<Pointee> || std::is_function_v<Pointee>)
            return static_cast<unsigned>(address);
        else
            return static_cast<unsigned>(address / sizeof(Pointee));
    }
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    {
        if constexpr (sizeof(T) > 4)
        {
            const std::uint64_t bits = static_cast<std::uint64_t>(value);
            return static_cast<unsigned>(bits >> 32) | static_cast<unsigned>(bits);
        }
        else
            return static_cast<unsigned>(value);
    }
    else
        return value.ToHash();
}

}
