// Generic exchange of two values; types with cheaper exchanges overload it next to their class.
#pragma once

#include <utility>

namespace Morvek
{

/// Exchange two values through a temporary.
template <class T> inline void Swap(T& first, T& second)
{
    T temp(std::move(first));
    first = std::move(second);
    second = std::move(temp);
}

}
