// A flag set for the length of a scope.
#pragma once

namespace Morvek
{

/// Sets a flag for the length of a scope and puts the previous value back, so that nested changes a widget makes
/// to its own parts do not wake its handlers early.
class FlagScope
{
public:
    explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = previous_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

}
