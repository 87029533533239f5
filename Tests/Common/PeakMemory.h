// The peak resident memory of the test process.
#pragma once

#include <cstdint>

namespace MorvekTest
{

/// The most memory the process has held resident so far, in bytes. Tests of memory bounds compare it before
/// and after the work: it only grows, so a test in a process that already peaked higher measures nothing
/// (and cannot fail falsely).
uint64_t PeakResidentBytes();

/// Starts a new high-water mark of resident memory, which `PeakResidentSinceReset` then reads; false when the
/// kernel does not allow it.
bool ResetPeakResident();
/// The resident memory the process peaked at since the last `ResetPeakResident`, in bytes; 0 when the kernel does
/// not tell.
uint64_t PeakResidentSinceReset();
/// The memory the process holds resident now, in bytes; 0 when the kernel does not tell.
uint64_t ResidentBytes();

}
