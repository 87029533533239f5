// Truncated and mutated script texts through the include scan: it must stay inside the text whatever the
// tokens do at its end (AddressSanitizer watches the blanking of directives).
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace Morvek;

namespace
{

// The seed puts directives where a scan must treat them differently: at top level, inside a
// heredoc, inside a block comment, with a single-quoted name, and a last one with no line break.
// Cutting it anywhere splits these tokens at many points.
const char* const SEED = "// A game\n"
                         "#include \"Shared.as\"\n"
                         "#include\"\"\"heredoc\"\"\"\n"
                         "const String text = \"\"\"\n#include \"Inside.as\"\n\"\"\";\n"
                         "/* #include \"Commented.as\" */\n"
                         "class Thing { int x = 1; void F() { if (x > 0) { x = '{'; } } }\n"
                         "#include 'Single.as'\n"
                         "void Start() { String s = \"}\"; }\n"
                         "#include \"Last.as\"";

// Pieces that open or close tokens and blocks.
const char* const PIECES[] = {"\"\"\"", "\"", "'", "#include", "#include\"\"\"", "{", "}", "/*", "*/", "//", "\n", ";",
    "#", "\\"};

// Each test gets a context with FileSystem, ResourceCache and Script registered, and the temporary
// directory as a resource folder. Shared.as is written so that a directive naming it can be
// resolved.
class ScriptFileFuzzTest : public ::testing::Test
{
protected:
    ScriptFileFuzzTest()
    {
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        context_->RegisterSubsystem(new Script(context_));
        EXPECT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        dir_.WriteFile("Shared.as", "int shared = 1;\n");
    }

    // Only the first loading step: the scan and the sections, not the build.
    void Scan(const std::string& text)
    {
        // The file is made directly rather than through the cache. Only BeginLoad runs, so a text
        // that fails to build ends no test.
        SharedPtr<ScriptFile> file(new ScriptFile(context_));
        file->SetName("Fuzz.as");
        MemoryBuffer source(text.data(), static_cast<unsigned>(text.size()));
        // The result is ignored: a round passes as long as the scan finishes without reading or
        // writing outside the buffer.
        file->BeginLoad(source);
    }

    MorvekTest::TempDirectory dir_;
    // Members are built in declaration order and destroyed in reverse. The context is therefore
    // destroyed before dir_, while the directory still exists.
    SharedPtr<Context> context_{new Context()};
    ResourceCache* cache_ = nullptr;
};

}

TEST_F(ScriptFileFuzzTest, EveryTruncation)
{
    const std::string seed = SEED;
    // Lengths run from 0 up to the full size, so the empty text and the whole seed are both
    // scanned.
    for (size_t length = 0; length <= seed.size(); ++length)
        Scan(seed.substr(0, length));
}

TEST_F(ScriptFileFuzzTest, SeededMutations)
{
    // A fixed seed gives the same 1500 rounds on each run, so a round number in a failure can be
    // reproduced.
    std::mt19937 random(20261214u);
    const std::string seed = SEED;
    for (int round = 0; round < 1500; ++round)
    {
        std::string text = seed;
        // random() % 4 gives 0 to 3, so each round makes 1 to 4 edits.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            // For non-empty text, at lies in [0, size - 1]. For empty text it is 0, and inserting,
            // erasing or resizing at 0 are all valid on an empty string.
            const size_t at = text.empty() ? 0 : random() % text.size();
            switch (random() % 4)
            {
            case 0:
                if (!text.empty())
                    text[at] = static_cast<char>(random());
                break;
            case 1:
                // The sizeof ratio is the number of entries in PIECES, so every piece can be
                // picked.
                text.insert(at, PIECES[random() % (sizeof PIECES / sizeof PIECES[0])]);
                break;
            case 2:
                // The erase removes 1 to 8 characters; std::string stops it at the end of the
                // text.
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.resize(at);
                break;
            }
        }
        Scan(text);
        // FAIL returns from the test, so the round named is the first one that had a fatal
        // failure.
        if (HasFatalFailure())
            FAIL() << "round " << round;
    }
}
