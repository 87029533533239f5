/*
 * Checks Engine::ParseParameters, which turns command-line arguments into a VariantMap, and the
 * static HasParameter and GetParameter lookups. CheckCases parses each case and requires the map
 * to hold exactly the expected entries with equal values, so extra keys fail as well. The cases
 * cover each switch alone, then letter case, arguments without a dash, missing or malformed
 * values, values that look like switches, and repeated or conflicting switches.
 */
#include <Morvek/Engine/Engine.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Morvek;

namespace
{

struct ParseCase
{
    const char* what;
    std::vector<const char*> arguments;
    /// Every entry the map must hold; it must hold nothing else.
    std::vector<std::pair<const char*, Variant>> expected;
};

// ParseParameters takes the engine's Vector<String>, so each C string is pushed into one.
Vector<String> ToArguments(const std::vector<const char*>& arguments)
{
    Vector<String> ret;
    for (const char* argument : arguments)
        ret.Push(argument);
    return ret;
}

void CheckCases(const std::vector<ParseCase>& cases)
{
    for (const ParseCase& item : cases)
    {
        const VariantMap parameters = Engine::ParseParameters(ToArguments(item.arguments));
        // The size check catches extra keys, which the loop over expected entries alone would
        // miss.
        EXPECT_EQ(parameters.Size(), item.expected.size()) << item.what;
        for (const auto& entry : item.expected)
        {
            EXPECT_TRUE(Engine::HasParameter(parameters, entry.first)) << item.what << ": " << entry.first;
            const Variant& value = Engine::GetParameter(parameters, entry.first);
            // The message prints the type as well as the value, so two values that print alike but
            // differ in type can be told apart.
            EXPECT_EQ(value, entry.second) << item.what << ": " << entry.first << " is " << value.ToString().CString()
                                           << " of type " << Variant::GetTypeName(value.GetType()).CString();
        }
    }
}

}

// Value switches take the next argument. -log maps debug, info, warning and error to 0 through 3
// regardless of case. -af sets filter mode 3 as well as the anisotropy.
TEST(EngineParameters, EverySwitchOnItsOwn)
{
    CheckCases({
        {"headless", {"-headless"}, {{"Headless", true}}},
        {"nolimit", {"-nolimit"}, {{"FrameLimiter", false}}},
        {"flushgpu", {"-flushgpu"}, {{"FlushGPU", true}}},
        {"landscape", {"-landscape"}, {{"Orientations", String("LandscapeLeft LandscapeRight ")}}},
        {"portrait", {"-portrait"}, {{"Orientations", String("Portrait PortraitUpsideDown ")}}},
        {"nosound", {"-nosound"}, {{"Sound", false}}},
        {"noip", {"-noip"}, {{"SoundInterpolation", false}}},
        {"mono", {"-mono"}, {{"SoundStereo", false}}},
        {"prepass", {"-prepass"}, {{"RenderPath", String("RenderPaths/Prepass.xml")}}},
        {"deferred", {"-deferred"}, {{"RenderPath", String("RenderPaths/Deferred.xml")}}},
        {"renderpath", {"-renderpath", "RenderPaths/Mine.xml"}, {{"RenderPath", String("RenderPaths/Mine.xml")}}},
        {"noshadows", {"-noshadows"}, {{"Shadows", false}}},
        {"lqshadows", {"-lqshadows"}, {{"LowQualityShadows", true}}},
        {"nothreads", {"-nothreads"}, {{"WorkerThreads", false}}},
        {"sm2", {"-sm2"}, {{"ForceSM2", true}}},
        {"v", {"-v"}, {{"VSync", true}}},
        {"t", {"-t"}, {{"TripleBuffer", true}}},
        {"w", {"-w"}, {{"FullScreen", false}}},
        {"s", {"-s"}, {{"WindowResizable", true}}},
        {"borderless", {"-borderless"}, {{"Borderless", true}}},
        {"q", {"-q"}, {{"LogQuiet", true}}},
        {"log debug", {"-log", "debug"}, {{"LogLevel", 0}}},
        {"log INFO", {"-log", "INFO"}, {{"LogLevel", 1}}},
        {"log Warning", {"-log", "Warning"}, {{"LogLevel", 2}}},
        {"log error", {"-log", "error"}, {{"LogLevel", 3}}},
        {"x", {"-x", "1280"}, {{"WindowWidth", 1280}}},
        {"y", {"-y", "720"}, {{"WindowHeight", 720}}},
        {"m", {"-m", "4"}, {{"MultiSample", 4}}},
        {"b", {"-b", "50"}, {{"SoundBuffer", 50}}},
        {"r", {"-r", "22050"}, {{"SoundMixRate", 22050}}},
        {"pp", {"-pp", "res"}, {{"ResourcePrefixPath", String("res")}}},
        {"p", {"-p", "Data;Extra"}, {{"ResourcePaths", String("Data;Extra")}}},
        {"pf", {"-pf", "Extra.pak"}, {{"ResourcePackages", String("Extra.pak")}}},
        {"ap", {"-ap", "Mods"}, {{"AutoloadPaths", String("Mods")}}},
        {"ds", {"-ds", "Shaders.xml"}, {{"DumpShaders", String("Shaders.xml")}}},
        {"mq", {"-mq", "1"}, {{"MaterialQuality", 1}}},
        {"tq", {"-tq", "0"}, {{"TextureQuality", 0}}},
        {"tf", {"-tf", "1"}, {{"TextureFilterMode", 1}}},
        {"af", {"-af", "8"}, {{"TextureFilterMode", 3}, {"TextureAnisotropy", 8}}},
        {"touch", {"-touch"}, {{"TouchEmulation", true}}},
    });
}

// A value switch consumes the next argument even if it starts with a dash; numbers come from
// leading digits only ("abc" gives 0, "600px" gives 600). An unknown -log level adds nothing, but
// that argument is then examined as a switch itself.
TEST(EngineParameters, ArgumentsAndValues)
{
    CheckCases({
        {"no arguments", {}, {}},
        {"lone dash and plain arguments", {"-", "game.asc", "headless"}, {}},
        {"unknown switches", {"-frobnicate", "-xx", "-p2"}, {}},
        {"any letter case", {"-NoSound", "-HEADLESS"}, {{"Sound", false}, {"Headless", true}}},
        {"switches after the script name", {"Scripts/Game.asc", "-w"}, {{"FullScreen", false}}},
        {"value switch last", {"-x"}, {}},
        {"value switch with an empty value", {"-p", "", "-w"}, {{"FullScreen", false}}},
        {"value without digits", {"-x", "abc"}, {{"WindowWidth", 0}}},
        {"value with leading digits", {"-y", "600px"}, {{"WindowHeight", 600}}},
        {"negative value", {"-m", "-2"}, {{"MultiSample", -2}}},
        {"a switch taken as value", {"-x", "-w"}, {{"WindowWidth", 0}}},
        {"a switch taken as text value", {"-p", "-headless"}, {{"ResourcePaths", String("-headless")}}},
        {"unknown log level", {"-log", "loud"}, {}},
        {"unknown log level is examined itself", {"-log", "-nosound"}, {{"Sound", false}}},
        {"landscape then portrait", {"-landscape", "-portrait"},
            {{"Orientations", String("Portrait PortraitUpsideDown LandscapeLeft LandscapeRight ")}}},
        {"later value wins", {"-x", "800", "-x", "1024"}, {{"WindowWidth", 1024}}},
        {"af then tf", {"-af", "8", "-tf", "1"}, {{"TextureFilterMode", 1}, {"TextureAnisotropy", 8}}},
        {"prepass then deferred", {"-prepass", "-deferred"}, {{"RenderPath", String("RenderPaths/Deferred.xml")}}},
        {"a full command line", {"Scripts/Game.asc", "-w", "-x", "640", "-y", "480", "-nosound", "-pp", "/opt/game"},
            {{"FullScreen", false}, {"WindowWidth", 640}, {"WindowHeight", 480}, {"Sound", false},
                {"ResourcePrefixPath", String("/opt/game")}}},
    });
}

TEST(EngineParameters, LookupWithDefaults)
{
    VariantMap parameters;
    parameters["WindowWidth"] = 640;
    parameters["Headless"] = 1;

    EXPECT_TRUE(Engine::HasParameter(parameters, "WindowWidth"));
    EXPECT_TRUE(Engine::HasParameter(parameters, "windowwidth")); // names hash without regard to case
    EXPECT_FALSE(Engine::HasParameter(parameters, "WindowHeight"));

    EXPECT_EQ(Engine::GetParameter(parameters, "WindowWidth", 0).GetInt(), 640);
    const Variant fallback(480);
    // A missing key returns the default by reference, so its address is the fallback's own
    // address.
    EXPECT_EQ(&Engine::GetParameter(parameters, "WindowHeight", fallback), &fallback);
    // Without a default argument, a missing key yields an empty Variant.
    EXPECT_TRUE(Engine::GetParameter(parameters, "WindowHeight").IsEmpty());

    // A value of another type reads as its accessor's neutral value, never as the default.
    EXPECT_FALSE(Engine::GetParameter(parameters, "Headless", true).GetBool());
}
