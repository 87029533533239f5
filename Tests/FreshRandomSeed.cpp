// Every test starts from the random seed a new process starts with, so that a test reads the same random draws
// whether it runs alone in its process or after others (the sanitizer builds run many tests per process).
#include <Morvek/Foundation/MathDefs.h>

#include <gtest/gtest.h>

namespace
{

/// Puts the process-wide random seed back before each test.
class FreshRandomSeed : public testing::EmptyTestEventListener
{
public:
    FreshRandomSeed() : seed_(Morvek::GetRandomSeed()) {}

    void OnTestStart(const testing::TestInfo&) override { Morvek::SetRandomSeed(seed_); }

private:
    /// The seed before any test ran.
    const unsigned seed_;
};

// Registered before main runs the tests; GoogleTest owns the listener from here on.
const bool registered = (testing::UnitTest::GetInstance()->listeners().Append(new FreshRandomSeed), true);

}
