// Printing and tolerant comparison of vectors for the geometry tests.
#pragma once

#include <Morvek/Foundation/Vector3.h>

#include <gtest/gtest.h>

#include <ostream>

namespace Morvek
{

inline void PrintTo(const Vector3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

}

namespace MorvekTest
{
inline namespace FoundationSupport
{

/// Componentwise comparison within a tolerance, reporting both vectors on failure.
inline ::testing::AssertionResult Near(const Morvek::Vector3& actual, const Morvek::Vector3& expected,
    float tolerance = 1e-5f)
{
    const Morvek::Vector3 diff = actual - expected;
    if (!(diff.x <= tolerance && diff.x >= -tolerance && diff.y <= tolerance && diff.y >= -tolerance &&
            diff.z <= tolerance && diff.z >= -tolerance))
    {
        return ::testing::AssertionFailure()
            << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") differs from (" << expected.x << ", "
            << expected.y << ", " << expected.z << ") by more than " << tolerance;
    }
    return ::testing::AssertionSuccess();
}

}
}
