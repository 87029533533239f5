#include "PeakMemory.h"

#include <sys/resource.h>

namespace MorvekTest
{

uint64_t PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports kilobytes.
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

}
