// The process-wide tuning is the program's choice: an engine that only initialises leaves glibc's heap
// settings and pugixml's allocator as they were; Engine::TuneProcess changes both.
#include <Morvek/Engine/Engine.h>
#include <Morvek/Engine/EngineParameters.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/XMLFile.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>

#include <malloc.h>

using namespace Morvek;
using MorvekTest::TempDirectory;

namespace
{

// Sanitizer runtimes bring their own allocator: glibc's settings and counters mean nothing there.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool GLIBC_HEAP = true;
#else
constexpr bool GLIBC_HEAP = false;
#endif

// Exit codes of the child processes, one per failed check.
constexpr int XML_MEMORY_CHANGED = 2;
constexpr int HEAP_SETTINGS_CHANGED = 3;
constexpr int NOT_INITIALIZED = 4;
constexpr int XML_MEMORY_UNCHANGED = 5;
constexpr int HEAP_SETTINGS_UNCHANGED = 6;

/// Whether a block of 31 MB gets a mapping of its own. glibc's default threshold maps it (and only a freed
/// mapping of about that size could have raised the threshold past it); under the tuned 32 MB threshold it
/// comes from the heap. Once per process: freeing the block raises glibc's own threshold.
bool LargeBlockIsMapped()
{
    const std::size_t mappedBefore = mallinfo2().hblks;
    void* volatile block = std::malloc(31u * 1024 * 1024);
    const bool mapped = mallinfo2().hblks > mappedBefore;
    std::free(block);
    return mapped;
}

/// Initialise a headless engine over an empty resource folder, in this process.
bool InitializeHeadlessEngine()
{
    TempDirectory dir;
    std::filesystem::create_directories(dir / "Data");
    SharedPtr<Context> context(new Context());
    SharedPtr<Engine> engine(new Engine(context));
    VariantMap parameters;
    parameters[EP_HEADLESS] = true;
    parameters[EP_WORKER_THREADS] = false;
    parameters[EP_RESOURCE_PREFIX_PATH] = String(dir.Path().c_str());
    parameters[EP_RESOURCE_PATHS] = "Data";
    return engine->Initialize(parameters);
}

}

TEST(ProcessTuning, EngineInitialisedWithoutTheStepLeavesTheProcessAlone)
{
    // A fresh process: the settings under test last for a process's life.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const pugi::allocation_function allocate = pugi::get_memory_allocation_function();
            const pugi::deallocation_function deallocate = pugi::get_memory_deallocation_function();
            if (!InitializeHeadlessEngine())
                std::exit(NOT_INITIALIZED);
            // A document parsed now must go through pugixml's own functions.
            SharedPtr<Context> context(new Context());
            XMLFile file(context);
            if (!file.FromString("<root a=\"1\"/>") || pugi::get_memory_allocation_function() != allocate ||
                pugi::get_memory_deallocation_function() != deallocate)
                std::exit(XML_MEMORY_CHANGED);
            if (GLIBC_HEAP && !LargeBlockIsMapped())
                std::exit(HEAP_SETTINGS_CHANGED);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProcessTuning, TheStepTunesHeapAndXMLMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const pugi::allocation_function allocate = pugi::get_memory_allocation_function();
            Engine::TuneProcess();
            if (pugi::get_memory_allocation_function() == allocate)
                std::exit(XML_MEMORY_UNCHANGED);
            // The engine initialised afterwards works with the tuned process.
            if (!InitializeHeadlessEngine())
                std::exit(NOT_INITIALIZED);
            SharedPtr<Context> context(new Context());
            XMLFile file(context);
            if (!file.FromString("<root a=\"1\"/>"))
                std::exit(XML_MEMORY_UNCHANGED);
            if (GLIBC_HEAP && LargeBlockIsMapped())
                std::exit(HEAP_SETTINGS_UNCHANGED);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
