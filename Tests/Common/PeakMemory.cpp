/*
 * Reads the process's memory figures from getrusage and from named kilobyte fields of
 * /proc/self/status, converting both to bytes.
 */
#include "PeakMemory.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace MorvekTest
{

namespace
{

/// A field of /proc/self/status given in kilobytes, in bytes; 0 when it cannot be read.
uint64_t StatusBytes(const char* field)
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    uint64_t kilobytes = 0;
    const size_t length = strlen(field);
    while (fgets(line, sizeof line, status))
    {
        // The colon check keeps a field from matching a longer name that starts with it; when
        // several lines match, the last one wins.
        if (strncmp(line, field, length) == 0 && line[length] == ':')
            kilobytes = strtoull(line + length + 1, nullptr, 10);
    }
    fclose(status);
    return kilobytes * 1024;
}

}

uint64_t PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports kilobytes.
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

bool ResetPeakResident()
{
    FILE* refs = fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    const bool written = fputs("5", refs) >= 0;
    // fclose is checked too, since the buffered write may first reach the kernel there.
    return fclose(refs) == 0 && written;
}

uint64_t PeakResidentSinceReset() { return StatusBytes("VmHWM"); }

uint64_t ResidentBytes() { return StatusBytes("VmRSS"); }

}
