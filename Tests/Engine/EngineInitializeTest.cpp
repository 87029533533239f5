/*
 * Exercises Engine construction and Engine::Initialize against real folders. Each fixture test
 * gets a fresh Context and Engine, writes resource folders and hand-built package files under a
 * temporary prefix, and passes a VariantMap of parameters. It then checks the ResourceCache's
 * folders and packages in search order, subsystem settings, or the error text.
 * FailedInitialization requires the diagnostic captured during a failing call to match the
 * engine's stored error. Tests that loop over cases call SetUp again so each case starts from an
 * uninitialised engine with an empty cache, because a second Initialize on the same engine changes
 * nothing.
 */
#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <Common/ScopedEnvironment.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Morvek;
using MorvekTest::ScopedEnvironment;
using MorvekTest::TempDirectory;

namespace
{

// Writes the value as four bytes, lowest byte first; for example, 1 becomes the bytes 1, 0, 0, 0.
std::string U32(uint32_t value)
{
    std::string ret;
    for (int i = 0; i < 4; ++i)
        ret += (char)((value >> (8 * i)) & 0xff);
    return ret;
}

// Folds each byte into a running value that is multiplied by 65599 at every step and wraps on
// unsigned overflow. Package writes this same value for both the package and its single entry.
unsigned Checksum(const std::string& data)
{
    unsigned checksum = 0;
    for (unsigned char byte : data)
        checksum = checksum * 65599u + byte;
    return checksum;
}

/// An uncompressed package holding one file.
std::string Package(const std::string& entryName, const std::string& contents)
{
    // The header is the 4-byte tag plus two U32 fields (12 bytes), then the name and its NUL, then
    // the entry's offset, size and checksum (12 bytes). The offset therefore lands on the first
    // byte of contents; for "Packed.txt" it is 12 + 10 + 1 + 12 = 35.
    const uint32_t dataOffset = (uint32_t)(12 + entryName.size() + 1 + 12);
    return "KPAK" + U32(1) + U32(Checksum(contents)) + entryName + std::string(1, '\0') + U32(dataOffset) +
        U32((uint32_t)contents.size()) + U32(Checksum(contents)) + contents;
}

// Fixture whose engine, context and cache pointer are rebuilt together by SetUp; dir_ is the
// resource prefix shared by every case in a test.
class EngineInitialize : public ::testing::Test
{
protected:
    /// Also called again inside a test for a fresh engine.
    void SetUp() override
    {
        // The engine goes before the context it was registered with.
        engine_.Reset();
        // Replacing context_ releases the previous context only after engine_ has already been
        // dropped.
        context_ = new Context();
        engine_ = new Engine(context_);
        // cache_ points into the current context's subsystems, so it must be fetched again
        // whenever context_ is replaced.
        cache_ = context_->GetSubsystem<ResourceCache>();
    }

    /// Headless, without worker threads, resources under the temporary directory.
    VariantMap BaseParameters() const
    {
        VariantMap parameters;
        parameters["Headless"] = true;
        parameters["WorkerThreads"] = false;
        // Relative ResourcePaths, ResourcePackages and AutoloadPaths resolve under this prefix, as
        // the expected full paths in the tests show.
        parameters["ResourcePrefixPath"] = String(dir_.Path().c_str());
        return parameters;
    }

    // Creates any missing parents too, so "Autoload/A" needs no separate "Autoload" call.
    void MakeDir(const std::string& name) const { std::filesystem::create_directories(dir_ / name); }

    String PathOf(const std::string& name) const { return String((dir_ / name).c_str()); }

    // Keeps the cache's search order, so comparisons against expected lists also check ordering.
    std::vector<std::string> ResourceDirs() const
    {
        std::vector<std::string> ret;
        for (const String& dir : cache_->GetResourceDirs())
            ret.push_back(dir.CString());
        return ret;
    }

    /// Initialise, expecting failure; returns the reported reason, which must also be the recorded one.
    std::string FailedInitialization(const VariantMap& parameters) const
    {
        // The capture starts before Initialize so only that call's diagnostics are collected.
        DiagnosticCapture capture;
        EXPECT_FALSE(engine_->Initialize(parameters));
        EXPECT_FALSE(engine_->IsInitialized());
        const std::string reported = capture.TakeText().CString();
        EXPECT_EQ(reported, engine_->GetInitializationError().CString());
        return reported;
    }

    // Package names come back as full paths in the cache's search order.
    std::vector<std::string> PackageNames() const
    {
        std::vector<std::string> ret;
        for (const SharedPtr<PackageFile>& package : cache_->GetPackageFiles())
            ret.push_back(package->GetName().CString());
        return ret;
    }

    TempDirectory dir_;
    SharedPtr<Context> context_;
    SharedPtr<Engine> engine_;
    // Not owned; valid only while context_ holds the context it was taken from.
    ResourceCache* cache_ = nullptr;
};

}

// Besides the exact order of the eight subsystems, pins the defaults an engine has before
// Initialize: not headless, limits of 200, 60 and 10 fps, smoothing 2, auto-exit on.
TEST_F(EngineInitialize, ConstructorRegistersSubsystemsInOrder)
{
    std::vector<std::string> names;
    for (const auto& pair : context_->GetSubsystems())
        names.push_back(pair.second_->GetTypeName().CString());
    const std::vector<std::string> expected{"Engine", "Time", "WorkQueue", "FileSystem", "ResourceCache", "Input",
        "Audio", "UI"};
    EXPECT_EQ(names, expected);

    EXPECT_EQ(context_->GetSubsystem<Engine>(), engine_.Get());
    EXPECT_FALSE(engine_->IsInitialized());
    EXPECT_FALSE(engine_->IsExiting());
    EXPECT_FALSE(engine_->IsHeadless());
    EXPECT_EQ(engine_->GetMaxFps(), 200);
    EXPECT_EQ(engine_->GetMaxInactiveFps(), 60);
    EXPECT_EQ(engine_->GetMinFps(), 10);
    EXPECT_EQ(engine_->GetTimeStepSmoothing(), 2);
    EXPECT_FALSE(engine_->GetPauseMinimized());
    EXPECT_TRUE(engine_->GetAutoExit());
    EXPECT_FALSE(context_->GetSubsystem<Input>()->HasFocus());
}

TEST_F(EngineInitialize, ConstructorRegistersSceneObjectTypes)
{
    EXPECT_EQ(context_->GetTypeName(ValueAnimation::GetTypeStatic()), "ValueAnimation");
    EXPECT_EQ(context_->GetTypeName(ObjectAnimation::GetTypeStatic()), "ObjectAnimation");
    EXPECT_EQ(context_->GetTypeName(Node::GetTypeStatic()), "Node");
    EXPECT_EQ(context_->GetTypeName(Scene::GetTypeStatic()), "Scene");
    EXPECT_TRUE(context_->CreateObject<ValueAnimation>());
    EXPECT_TRUE(context_->CreateObject<ObjectAnimation>());
    EXPECT_TRUE(context_->CreateObject<Node>());
    EXPECT_TRUE(context_->CreateObject<Scene>());
}

// With no ResourcePaths parameter, Data and CoreData under the prefix are added in that order,
// each with a trailing slash. WorkerThreads false leaves the WorkQueue with zero threads.
TEST_F(EngineInitialize, HeadlessWithDefaultResourcePaths)
{
    MakeDir("Data");
    MakeDir("CoreData");
    ASSERT_TRUE(engine_->Initialize(BaseParameters()));

    EXPECT_TRUE(engine_->IsInitialized());
    EXPECT_TRUE(engine_->IsHeadless());
    EXPECT_EQ(ResourceDirs(), (std::vector<std::string>{dir_ / "Data/", dir_ / "CoreData/"}));
    EXPECT_TRUE(PackageNames().empty());
    EXPECT_EQ(context_->GetSubsystem<Time>()->GetTimerPeriod(), 1u);
    EXPECT_EQ(context_->GetSubsystem<WorkQueue>()->GetNumThreads(), 0u);
    EXPECT_EQ(engine_->GetMaxFps(), 200);
    EXPECT_FALSE(context_->GetSubsystem<Input>()->GetTouchEmulation());

    // Resources are found through what was added.
    dir_.WriteFile("CoreData/Text.txt", "core");
    // The file is written after Initialize and is still found, so the lookup goes through the
    // added CoreData folder rather than a listing taken during setup.
    SharedPtr<File> file = cache_->GetFile("Text.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ReadString(), "core");
}

// A Data.pak next to Data is used instead of the folder, so Data/ is absent from the folders while
// CoreData, which has no package, stays a folder.
TEST_F(EngineInitialize, PackageTakesThePlaceOfItsDirectory)
{
    MakeDir("Data");
    MakeDir("CoreData");
    dir_.WriteFile("Data.pak", Package("Packed.txt", "packed"));
    ASSERT_TRUE(engine_->Initialize(BaseParameters()));

    EXPECT_EQ(PackageNames(), std::vector<std::string>{dir_ / "Data.pak"});
    EXPECT_EQ(ResourceDirs(), std::vector<std::string>{dir_ / "CoreData/"});
    SharedPtr<File> file = cache_->GetFile("Packed.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ReadString(), "packed");
}

// A Data.pak that cannot be read as a package is dropped silently when a Data folder exists;
// compare the Game.pak case in UnreadableResourcePackageFails, where no folder exists and the same
// kind of file is an error.
TEST_F(EngineInitialize, BrokenPackageFallsBackToDirectory)
{
    MakeDir("Data");
    dir_.WriteFile("Data.pak", "not a package");
    VariantMap parameters = BaseParameters();
    parameters["ResourcePaths"] = "Data";
    ASSERT_TRUE(engine_->Initialize(parameters));
    EXPECT_TRUE(PackageNames().empty());
    EXPECT_EQ(ResourceDirs(), std::vector<std::string>{dir_ / "Data/"});
}

// A relative name reports both the folder and the .pak it also tried under the prefix. An absolute
// name reports only the folder. An existing absolute .pak file is still not accepted as a resource
// folder.
TEST_F(EngineInitialize, MissingResourcePathFails)
{
    struct Case
    {
        const char* what;
        std::string paths;
        std::string reason;
    };
    TempDirectory other;
    const std::string step = "Could not set up the resource folders: ";
    const std::vector<Case> cases{
        {"relative", "Data;Missing",
            step + "resource folder not found: " + (dir_ / "Missing") + " (nor a resource package " +
                (dir_ / "Missing.pak") + ")"},
        {"absolute", "Data;" + (other / "Missing"), step + "resource folder not found: " + (other / "Missing")},
        {"absolute file", "Data;" + other.WriteFile("Data.pak", Package("a.txt", "a")),
            step + "resource folder not found: " + (other / "Data.pak")},
    };
    for (const Case& item : cases)
    {
        // Each case needs an uninitialised engine and an empty cache; otherwise folders from the
        // previous case would remain.
        SetUp();
        MakeDir("Data");
        VariantMap parameters = BaseParameters();
        parameters["ResourcePaths"] = String(item.paths.c_str());
        EXPECT_EQ(FailedInitialization(parameters), item.reason) << item.what;
        // What was added before the failure stays.
        EXPECT_EQ(ResourceDirs(), std::vector<std::string>{dir_ / "Data/"}) << item.what;
    }
}

// The leading, doubled and trailing semicolons produce empty pieces that are skipped. other.Path()
// already ends with a separator, which is why it is expected unchanged.
TEST_F(EngineInitialize, AbsoluteResourcePathAndEmptyPieces)
{
    TempDirectory other;
    MakeDir("Data");
    VariantMap parameters = BaseParameters();
    parameters["ResourcePaths"] = String((";Data;;" + other.Path() + ";").c_str());
    ASSERT_TRUE(engine_->Initialize(parameters));
    EXPECT_EQ(ResourceDirs(), (std::vector<std::string>{dir_ / "Data/", other.Path()}));
}

// First block: with the parameter erased, MORVEK_PREFIX_PATH supplies the prefix.
TEST_F(EngineInitialize, PrefixFromEnvironmentAndParameter)
{
    TempDirectory fromEnvironment;
    std::filesystem::create_directories(fromEnvironment / "Data");
    std::filesystem::create_directories(fromEnvironment / "CoreData");
    MakeDir("Data");
    MakeDir("CoreData");
    {
        ScopedEnvironment prefix("MORVEK_PREFIX_PATH", fromEnvironment.Path().c_str());
        VariantMap parameters = BaseParameters();
        parameters.Erase("ResourcePrefixPath");
        ASSERT_TRUE(engine_->Initialize(parameters));
        EXPECT_EQ(ResourceDirs(), (std::vector<std::string>{fromEnvironment / "Data/", fromEnvironment / "CoreData/"}));
    }
    {
        // The parameter wins over the environment; backslashes and no trailing slash are accepted.
        SetUp();
        ScopedEnvironment prefix("MORVEK_PREFIX_PATH", fromEnvironment.Path().c_str());
        // Path() ends with '/'; pop_back drops it and each remaining '/' becomes '\', so "/tmp/x/"
        // becomes "\tmp\x".
        std::string withBackslashes = dir_.Path();
        withBackslashes.pop_back();
        for (char& c : withBackslashes)
            c = c == '/' ? '\\' : c;
        VariantMap parameters = BaseParameters();
        parameters["ResourcePrefixPath"] = String(withBackslashes.c_str());
        ASSERT_TRUE(engine_->Initialize(parameters));
        EXPECT_EQ(ResourceDirs(), (std::vector<std::string>{dir_ / "Data/", dir_ / "CoreData/"}));
    }
}

// A relative prefix is joined to the program folder; the process id in the name keeps parallel
// runs from sharing a folder.
TEST_F(EngineInitialize, RelativePrefixIsTakenFromTheProgramDirectory)
{
    const String programDir = context_->GetSubsystem<FileSystem>()->GetProgramDir();
    const std::string name = "EngineTestPrefix" + std::to_string(getpid());
    const std::filesystem::path root = std::filesystem::path(programDir.CString()) / name;
    std::filesystem::create_directories(root / "Data");
    VariantMap parameters = BaseParameters();
    parameters["ResourcePrefixPath"] = String(name.c_str());
    parameters["ResourcePaths"] = "Data";
    const bool initialized = engine_->Initialize(parameters);
    const std::vector<std::string> dirs = ResourceDirs();
    // Removed before any ASSERT, because a failing assertion returns early and would otherwise
    // leave the folder behind.
    std::filesystem::remove_all(root);

    ASSERT_TRUE(initialized);
    // GetProgramDir already ends with a separator, as the plain concatenation here requires.
    EXPECT_EQ(dirs, std::vector<std::string>{std::string(programDir.CString()) + name + "/Data/"});
}

TEST_F(EngineInitialize, ResourcePackages)
{
    TempDirectory other;
    MakeDir("Data");
    dir_.WriteFile("Extra.pak", Package("extra.txt", "extra"));
    dir_.WriteFile("Sub/More.pak", Package("more.txt", "more"));
    const std::string absolute = other.WriteFile("Elsewhere.pak", Package("elsewhere.txt", "elsewhere"));

    VariantMap parameters = BaseParameters();
    parameters["ResourcePaths"] = "Data";
    // A missing package is skipped; an absolute name is used as given, not under the prefix.
    parameters["ResourcePackages"] = String(("Extra.pak;Missing.pak;" + absolute + ";Sub/More.pak").c_str());
    ASSERT_TRUE(engine_->Initialize(parameters));
    // Order follows the parameter. Missing.pak is absent. The absolute package keeps its own path,
    // and "Sub/More.pak" resolves under the prefix.
    EXPECT_EQ(PackageNames(), (std::vector<std::string>{dir_ / "Extra.pak", absolute, dir_ / "Sub/More.pak"}));
    SharedPtr<File> file = cache_->GetFile("elsewhere.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ReadString(), "elsewhere");
}

// Each case is a file that starts with the package tag but is too short or empty, given by
// relative or absolute name; every case must fail with the full path in the message.
TEST_F(EngineInitialize, UnreadableResourcePackageFails)
{
    TempDirectory other;
    MakeDir("Data");
    struct Case
    {
        const char* what;
        std::string package;
        std::string fullPath;
    };
    const std::vector<Case> cases{
        {"relative", (dir_.WriteFile("Broken.pak", "KPAK"), "Broken.pak"), dir_ / "Broken.pak"},
        {"absolute", other.WriteFile("Broken.pak", std::string("KPAK\1\0\0\0", 8)), other / "Broken.pak"},
        {"empty package", (dir_.WriteFile("Empty.pak", "KPAK" + U32(0) + U32(0)), "Empty.pak"), dir_ / "Empty.pak"},
    };
    for (const Case& item : cases)
    {
        SetUp();
        VariantMap parameters = BaseParameters();
        parameters["ResourcePaths"] = "Data";
        parameters["ResourcePackages"] = String(item.package.c_str());
        EXPECT_EQ(FailedInitialization(parameters),
            "Could not set up the resource folders: resource package could not be opened: " + item.fullPath)
            << item.what;
    }

    // A broken package in the place of a missing resource folder.
    SetUp();
    // No Game folder exists, so the broken Game.pak is opened in its place and its failure stops
    // initialisation.
    dir_.WriteFile("Game.pak", "KPAK");
    VariantMap parameters = BaseParameters();
    parameters["ResourcePaths"] = "Game";
    EXPECT_EQ(FailedInitialization(parameters),
        "Could not set up the resource folders: resource package could not be opened: " + (dir_ / "Game.pak"));
}

TEST_F(EngineInitialize, AutoloadGoesFirstLastAddedFirst)
{
    MakeDir("Data");
    MakeDir("CoreData");
    dir_.WriteFile("CoreData.pak", Package("core.txt", "core"));
    MakeDir("Autoload/A");
    MakeDir("Autoload/B");
    MakeDir("Autoload/.hidden");
    dir_.WriteFile("Autoload/P1.pak", Package("p.txt", "first"));
    dir_.WriteFile("Autoload/P2.pak", Package("p.txt", "second"));
    dir_.WriteFile("Autoload/notes.txt", "not a package");

    ASSERT_TRUE(engine_->Initialize(BaseParameters()));
    // Autoload subfolders come first in reverse name order (B before A), ahead of Data. .hidden
    // and notes.txt are skipped, and CoreData.pak replaces the CoreData folder.
    EXPECT_EQ(ResourceDirs(), (std::vector<std::string>{dir_ / "Autoload/B/", dir_ / "Autoload/A/", dir_ / "Data/"}));
    EXPECT_EQ(PackageNames(),
        (std::vector<std::string>{dir_ / "Autoload/P2.pak", dir_ / "Autoload/P1.pak", dir_ / "CoreData.pak"}));
    // P1.pak and P2.pak both hold p.txt; "second" proves P2, added last, is searched first.
    SharedPtr<File> file = cache_->GetFile("p.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ReadString(), "second");
}

TEST_F(EngineInitialize, AutoloadPathsAbsoluteAndMissing)
{
    TempDirectory mods;
    std::filesystem::create_directories(mods / "Mod");
    MakeDir("Data");
    VariantMap parameters = BaseParameters();
    parameters["ResourcePaths"] = "Data";
    parameters["AutoloadPaths"] = String(("Missing;" + mods.Path()).c_str());
    ASSERT_TRUE(engine_->Initialize(parameters));
    // The missing autoload entry is skipped without error, and the absolute entry contributes its
    // Mod subfolder ahead of Data.
    EXPECT_EQ(ResourceDirs(), (std::vector<std::string>{mods / "Mod/", dir_ / "Data/"}));
}

TEST_F(EngineInitialize, BrokenAutoloadPackageFails)
{
    MakeDir("Data");
    MakeDir("CoreData");
    dir_.WriteFile("Autoload/Broken.pak", "broken");
    // A broken package inside an autoload folder is an error with its own wording, unlike a
    // missing autoload path.
    EXPECT_EQ(FailedInitialization(BaseParameters()),
        "Could not set up the resource folders: autoload package could not be opened: " +
            (dir_ / "Autoload/Broken.pak"));
}

// Only a bool false turns the limiter off, giving a max fps of 0; integer 0, true and absence all
// keep 200.
TEST_F(EngineInitialize, FrameLimiterOnlyByBoolFalse)
{
    struct Case
    {
        const char* what;
        Variant value;
        int maxFps;
    };
    const std::vector<Case> cases{
        {"absent", Variant(), 200},
        {"false", false, 0},
        {"true", true, 200},
        {"integer 0", 0, 200},
    };
    MakeDir("Data");
    MakeDir("CoreData");
    for (const Case& item : cases)
    {
        SetUp();
        VariantMap parameters = BaseParameters();
        // An empty Variant marks the case where the key is left out entirely.
        if (!item.value.IsEmpty())
            parameters["FrameLimiter"] = item.value;
        ASSERT_TRUE(engine_->Initialize(parameters)) << item.what;
        EXPECT_EQ(engine_->GetMaxFps(), item.maxFps) << item.what;
    }
}

TEST_F(EngineInitialize, WorkerThreadsStoredAsIntegerReadAsOff)
{
    MakeDir("Data");
    MakeDir("CoreData");
    VariantMap parameters = BaseParameters();
    // An integer 1 is not read as a request for threads; the WorkQueue still reports zero.
    parameters["WorkerThreads"] = 1;
    ASSERT_TRUE(engine_->Initialize(parameters));
    EXPECT_EQ(context_->GetSubsystem<WorkQueue>()->GetNumThreads(), 0u);
}

TEST_F(EngineInitialize, TouchEmulationWhenPresent)
{
    MakeDir("Data");
    MakeDir("CoreData");
    VariantMap parameters = BaseParameters();
    parameters["TouchEmulation"] = true;
    ASSERT_TRUE(engine_->Initialize(parameters));
    EXPECT_TRUE(context_->GetSubsystem<Input>()->GetTouchEmulation());
}

TEST_F(EngineInitialize, SecondCallDoesNothing)
{
    MakeDir("Data");
    MakeDir("CoreData");
    ASSERT_TRUE(engine_->Initialize(BaseParameters()));
    VariantMap parameters = BaseParameters();
    parameters["ResourcePaths"] = "Missing";
    parameters["FrameLimiter"] = false;
    // The second call returns true but ignores its parameters: the missing path causes no failure
    // and the limiter stays at 200.
    EXPECT_TRUE(engine_->Initialize(parameters));
    EXPECT_EQ(ResourceDirs(), (std::vector<std::string>{dir_ / "Data/", dir_ / "CoreData/"}));
    EXPECT_EQ(engine_->GetMaxFps(), 200);
}

TEST_F(EngineInitialize, WithoutHeadlessFailsWhenNoWindowCanOpen)
{
    // No display to open a window on.
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
    MakeDir("Data");
    MakeDir("CoreData");
    VariantMap parameters = BaseParameters();
    parameters.Erase("Headless");
    ScopedEnvironment noX11("DISPLAY", nullptr);
    ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    // With neither display variable set and the x11 driver forced, no window can open, and the
    // message names both variables and the Headless parameter.
    EXPECT_EQ(FailedInitialization(parameters),
        "Could not open a window: no display is available (neither DISPLAY "
        "nor WAYLAND_DISPLAY is set); run with -headless (or set the engine parameter \"Headless\" to true) to play without a window");
}

// Without the fixture and without WorkerThreads, the WorkQueue gets one thread per physical core
// minus one. Two frames then run with those threads.
TEST(EngineInitializeThreaded, WorkerThreadsOnePerPhysicalCoreButOne)
{
    TempDirectory dir;
    std::filesystem::create_directories(dir / "Data");
    std::filesystem::create_directories(dir / "CoreData");
    SharedPtr<Context> context(new Context());
    SharedPtr<Engine> engine(new Engine(context));
    VariantMap parameters;
    parameters["Headless"] = true;
    parameters["ResourcePrefixPath"] = String(dir.Path().c_str());
    ASSERT_TRUE(engine->Initialize(parameters));
    EXPECT_EQ(context->GetSubsystem<WorkQueue>()->GetNumThreads(), GetNumPhysicalCPUs() - 1);
    engine->RunFrame();
    engine->RunFrame();
}
