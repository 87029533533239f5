/*
 * Saves whether and how the variable was set before changing it, so the destructor can put back
 * the old value or its absence.
 */
#include "ScopedEnvironment.h"

#include <cstdlib>

namespace MorvekTest
{

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name)
{
    const char* old = getenv(name);
    hadValue_ = old != nullptr;
    if (old)
        oldValue_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadValue_)
        setenv(name_.c_str(), oldValue_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

}
