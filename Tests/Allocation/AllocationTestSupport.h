// The allocation count of the allocation test program.
#pragma once

// This test program replaces the global allocation functions to count every allocation,
// so tests can check that warm hot paths allocate nothing.
namespace MorvekTest
{
inline namespace AllocationSupport
{

/// Number of allocations made through operator new since the program started.
unsigned long AllocationCount();

}
} // namespace MorvekTest
