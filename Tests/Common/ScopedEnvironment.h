// Sets or removes an environment variable for the life of an object.
#pragma once

#include <string>

namespace MorvekTest
{

/// Sets (or with null unsets) an environment variable; the old value or absence comes back on destruction.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::string oldValue_;
    bool hadValue_ = false;
};

}
