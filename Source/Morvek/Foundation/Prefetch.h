// Asking the processor early for the memory of an object about to be read.
#pragma once

#include <cstdint>

namespace Morvek
{

/// Ask for every cache line of the bytes from begin up to end. A hint only: what is read stays the same, it just
/// arrives sooner when the objects lie scattered in memory in an order the processor cannot guess.
inline void PrefetchLines(const void* begin, const void* end)
{
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end);
    for (std::uintptr_t line = reinterpret_cast<std::uintptr_t>(begin) & ~(std::uintptr_t)63; line < last; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

/// Ask for every cache line of an object.
template <class T> inline void PrefetchObject(const T* object)
{
    PrefetchLines(object, reinterpret_cast<const char*>(object) + sizeof(T));
}

}
