// Value pair.
#pragma once

#include <Morvek/Foundation/Hash.h>

#include <utility>

namespace Morvek
{

/// Two values of their own types, compared member-wise.
template <class T, class U> class Pair
{
public:
    Pair() = default;

    Pair(const T& first, const U& second) : first_(first), second_(second) {}

    bool operator==(const Pair& rhs) const { return first_ == rhs.first_ && second_ == rhs.second_; }
    bool operator!=(const Pair& rhs) const { return !(*this == rhs); }

    /// Order by the first member, then by the second (so pairs can be sorted and keyed).
    bool operator<(const Pair& rhs) const
    {
        if (first_ < rhs.first_)
            return true;
        if (rhs.first_ < first_)
            return false;
        return second_ < rhs.second_;
    }

    /// Low half from the first member's hash, high half from the second's.
    unsigned ToHash() const { return (MakeHash(first_) & 0xffffu) | (MakeHash(second_) << 16u); }

    T first_{};
    U second_{};
};

/// Build a pair from two values.
template <class T, class U> inline Pair<T, U> MakePair(const T& first, const U& second)
{
    return Pair<T, U>(first, second);
}

}
