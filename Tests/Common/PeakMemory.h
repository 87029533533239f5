// The peak resident memory of the test process.
#pragma once

#include <cstdint>

namespace MorvekTest
{

/// The most memory the process has held resident so far, in bytes. Tests of memory bounds compare it before
/// and after the work: it only grows, so a test in a process that already peaked higher measures nothing
/// (and cannot fail falsely).
uint64_t PeakResidentBytes();

}
