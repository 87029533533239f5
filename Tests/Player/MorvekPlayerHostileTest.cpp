// Hostile scripts and files through the real player: each ends in a clean result, within the child time-out
// and, in the sanitizer builds, without a memory or undefined-behaviour error.
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using MorvekTest::ChildResult;
using MorvekTest::PlayerPath;
using MorvekTest::RunChild;
using MorvekTest::TempDirectory;

namespace
{

// Encodes the value as four bytes, least significant first, for the binary headers built below:
// U32(0x00001234) gives "\x34\x12\x00\x00".
std::string U32(uint32_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// Each test gets its own resource folder, which the player is pointed at with -p, and a separate
// output folder that only the Record function writes into.
class MorvekPlayerHostileTest : public ::testing::Test
{
protected:
    /// Run the player headless on the resource directory with the script; the script writes what it found
    /// with Record, which the test reads back.
    ChildResult Play(const std::string& script, const std::vector<std::string>& extraArguments = {})
    {
        // Record is put ahead of the test's own text, so every script can call it.
        resources_.WriteFile("Game.as", RecordFunction() + script);
        // The script is named relative to the resource folder given after -p; -headless runs the
        // player without a window.
        std::vector<std::string> arguments = {"Game.as", "-headless", "-p", resources_.Path()};
        // Extra arguments go after the resource folder, as the package test's -pf does.
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        // No time-out is passed here, so the default of RunChild's parameter applies.
        return RunChild(PlayerPath(), arguments, std::string(), {"MORVEK_NO_DIALOG=1"});
    }

    // Each call reopens record.txt, seeks to its end, appends one line and closes it. Lines
    // written before a script exception or a crash therefore stay in the file. WriteLine ends each
    // line with "\r\n", as every expectation below shows.
    std::string RecordFunction() const
    {
        return "void Record(const String&in text) { File@ f = File(\"" + output_ / "record.txt" +
            "\", FILE_READWRITE); f.Seek(f.size); f.WriteLine(text); f.Close(); }\n";
    }

    // Lines come back joined, each with its "\r\n", so an empty string means Record was never
    // called.
    std::string Recorded() const { return TempDirectory::ReadFile(output_ / "record.txt"); }

    TempDirectory resources_;
    TempDirectory output_;
};

}

// engine.Exit() is asked for first, so the run ends after Start and Stop runs on the way out. The
// overflow ends Start before "after" is recorded, yet the player still exits with 0.
TEST_F(MorvekPlayerHostileTest, RunawayRecursionEndsInAStackOverflow)
{
    const ChildResult result =
        Play("int Recurse(int x) { return Recurse(x + 1) + 1; }\n"
             "void Start() { engine.Exit(); Record(\"start\"); Recurse(0); Record(\"after\"); }\n"
             "void Stop() { Record(\"stop\"); }\n");
    EXPECT_FALSE(result.timedOut_);
    // A script exception ends the function, not the run.
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_.substr(0, 4000);
    EXPECT_EQ(Recorded(), "start\r\nstop\r\n");
    // The player tells the cause once, with the ends of the call stack and a count of the levels between.
    std::string told = "Game.as:2,22: error: Exception 'Stack overflow' in 'int Recurse(int)'\n"
                       "AngelScript callstack:\n";
    const std::string level = "\tGame.as:int Recurse(int):2,22\n";
    for (int i = 0; i < 32; ++i)
        told += level;
    told += "\t... 99961 more levels ...\n";
    for (int i = 0; i < 7; ++i)
        told += level;
    told += "\tGame.as:void Start():3,48\n";
    // The whole of standard error is compared, which proves the message is printed exactly once
    // and nothing else is.
    EXPECT_EQ(result.stderr_, told);
}

TEST_F(MorvekPlayerHostileTest, DeepNodeTreesAreWalkedSavedAndDestroyed)
{
    // A chain far deeper than native recursion could follow; the loaders accept 4000 levels, so it is not saved.
    const ChildResult result = Play(R"(
void Start()
{
    engine.Exit();
    Scene@ scene = Scene();
    Node@ top = scene.CreateChild("Top");
    Node@ node = top;
    for (uint i = 0; i < 200000; ++i)
        @node = node.CreateChild("Link");
    node.name = "Deepest";
    top.position = Vector3(1, 2, 3);
    Record("" + scene.numAllChildren + " " + top.GetChildren(true).length + " " + node.worldPosition.z);
    Record(scene.GetChild("Deepest", true) is node ? "found" : "not found");
    top.SetDeepEnabled(false);
    top.ResetDeepEnabled();
    Node@ clone = top.Clone();
    Record(clone.numAllChildren == 200000 ? "cloned" : "not cloned");
    VectorBuffer buffer;
    Record(scene.Save(buffer) || scene.SaveXML(buffer) ? "saved" : "not saved");
    clone.RemoveAllChildren();
    clone.Remove();
    @node = null;
    @top = null;
    @scene = null;
    Record("destroyed");
}
)");
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // The scene counts Top plus its 200000 links, 200001 in all, while Top counts only the links.
    // The deepest node sits at z = 3 because it inherits Top's moved position. Both the binary
    // save and the XML save must return false.
    EXPECT_EQ(Recorded(), "200001 200000 3\r\nfound\r\ncloned\r\nnot saved\r\ndestroyed\r\n");
}

// Each child goes one level deeper, so the first loop's depth is the element limit.
TEST_F(MorvekPlayerHostileTest, DeepUITreesStopAtTheirDeepestLevel)
{
    // A script aiming at a million levels of elements gets a thousand: past them creations give null and additions
    // false, and a script that does not look ends in a null handle. The chains built go, or stay for the exit.
    const ChildResult result = Play(R"(
void Start()
{
    engine.Exit();
    UIElement@ e = ui.root;
    uint depth = 0;
    for (uint i = 0; i < 1000000; ++i)
    {
        UIElement@ child = e.CreateChild("UIElement");
        if (child is null)
            break;
        @e = child;
        ++depth;
    }
    Record("" + depth + " " + ui.root.numAllChildren);
    ui.root.RemoveAllChildren();
    @e = null;
    Record("" + ui.root.numAllChildren);
    UIElement@ last = ui.root;
    for (uint i = 0; i < 999; ++i)
    {
        UIElement@ next = UIElement();
        last.AddChild(next);
        @last = next;
    }
    Record("" + last.AddChild(UIElement()) + " " + last.children[0].AddChild(UIElement()));
    for (uint i = 0; i < 1000000; ++i)
        @last = last.CreateChild("UIElement");
    Record("not reached");
}
void Stop() { Record("stop " + ui.root.numAllChildren); }
)");
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // Expected: the first loop stops at 1000 levels, and removal leaves 0. The 999-element chain
    // ends at depth 999, so one more addition at depth 1000 succeeds, but adding under that new
    // child would be depth 1001 and fails. The last loop then makes one more sibling at depth
    // 1000, gets null at 1001 and throws on the null handle, so "not reached" never appears. Stop
    // counts 999 + 1 + 1 = 1001.
    EXPECT_EQ(Recorded(), "1000 1000\r\n0\r\ntrue false\r\nstop 1001\r\n");
    EXPECT_NE(result.stderr_.find("Null pointer access"), std::string::npos) << result.stderr_;
}

TEST_F(MorvekPlayerHostileTest, IncludeOfAnUnterminatedHeredocFailsTheLoad)
{
    // The script text is #include followed by three quote characters and nothing after, placed
    // after Record's definition.
    const ChildResult result = Play("#include\"\"\"");
    EXPECT_FALSE(result.timedOut_);
    // A failed script load ends the player with exit code 1 rather than a hang or a crash.
    EXPECT_EQ(result.exitCode_, 1) << result.stderr_;
    EXPECT_NE(result.stderr_, "");
}

TEST_F(MorvekPlayerHostileTest, ScriptTextBeginningWithTheByteCodeIDRuns)
{
    // The file is written directly rather than through Play, because Play would put Record's text
    // first. Here the file's first characters are those of the class name ASBCounter.
    resources_.WriteFile("Game.as",
        "ASBCounter counter;\nclass ASBCounter { int count = 4; }\n" + RecordFunction() +
            "void Start() { Record(\"count \" + counter.count); engine.Exit(); }\n");
    const ChildResult result = RunChild(PlayerPath(), {"Game.as", "-headless", "-p", resources_.Path()}, std::string(),
        {"MORVEK_NO_DIALOG=1"});
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // The count 4 comes from the member's initialiser, so the text was compiled as script.
    EXPECT_EQ(Recorded(), "count 4\r\n");
}

// The length of each nested vector is written in three bytes of 7 bits each, the first two with
// 0x80 set. At level 0 the buffer holds 1 byte, so count = 2097152 - 4 = 2097148, and 2097148 >>
// 14 = 127 fits the last byte. size is 2 << 20 = 2097152.
TEST_F(MorvekPlayerHostileTest, VariantStreamsClaimingMoreThanTheyHoldReadAsEmpty)
{
    // Vectors nested 64 deep, each claiming all the bytes after it, over 2 MB of empty variants.
    const ChildResult result = Play(R"(
void Start()
{
    engine.Exit();
    const uint size = 2 << 20;
    VectorBuffer buffer;
    for (uint level = 0; level < 64; ++level)
    {
        buffer.WriteUByte(14);
        uint count = size - (buffer.size + 3);
        buffer.WriteUByte(uint8((count & 0x7f) | 0x80));
        buffer.WriteUByte(uint8(((count >> 7) & 0x7f) | 0x80));
        buffer.WriteUByte(uint8(count >> 14));
    }
    buffer.Resize(size);
    buffer.Seek(0);
    Variant value = buffer.ReadVariant();
    Record(value.type == VAR_VARIANTVECTOR && value.GetVariantVector().length == 0 && buffer.eof ? "empty" : "other");
}
)");
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // The outer value must read as a variant vector with no elements and leave the buffer at its
    // end.
    EXPECT_EQ(Recorded(), "empty\r\n");
}

TEST_F(MorvekPlayerHostileTest, PackageEntriesClaimingGigabytesFailToLoad)
{
    // A compressed package whose entries claim far more than their bytes: one 4 GB, one 255 times its rest.
    TempDirectory packages;
    // block is 4 + 5 = 9 bytes; the filler adds 4096 zero bytes after it.
    const std::string block = std::string("\x04\x00\x05\x00", 4) + "\x40<a/>";
    const std::string filler(4096, '\0');
    // table is never written; its 43 bytes (9 + 12 + 10 + 12) only size the entry table for
    // dataOffset.
    const std::string table = std::string("huge.xml\0", 9) + U32(0) + U32(0xFFFFFFFFu) + U32(0) +
        std::string("claim.xml\0", 10) + U32(0) + U32(0) + U32(0);
    // 12 bytes of header plus 43 of table give 55, where both entries' data begins.
    const uint32_t dataOffset = 12 + (uint32_t)table.size();
    // (9 + 4096) * 255 = 1046775, which is 255 times the bytes that actually follow the entry's
    // start.
    const uint32_t claim = (uint32_t)(block.size() + filler.size()) * 255;
    // Two entries share the same data: huge.xml claims 0xFFFFFFFF bytes, and claim.xml claims
    // 1046775.
    std::string package = "KLZ4" + U32(2) + U32(0) + std::string("huge.xml\0", 9) + U32(dataOffset) + U32(0xFFFFFFFFu) +
        U32(0) + std::string("claim.xml\0", 10) + U32(dataOffset) + U32(claim) + U32(0) + block + filler;
    packages.WriteFile("Claims.pak", package);

    // Start does not call engine.Exit; the run ends only when HandleLoaded sees the background
    // result, so a lost event shows up as a time-out.
    const ChildResult result = Play(R"(
void Start()
{
    Record(cache.Exists("huge.xml") ? "huge listed" : "huge left out");
    Record(cache.Exists("claim.xml") ? "claim listed" : "claim left out");
    Record(cache.GetResource("XMLFile", "claim.xml") is null ? "claim failed" : "claim loaded");
    Record(cache.BackgroundLoadResource("XMLFile", "claim.xml") ? "queued" : "not queued");
    SubscribeToEvent("ResourceBackgroundLoaded", "HandleLoaded");
}

void HandleLoaded(StringHash type, VariantMap& data)
{
    Record(data["Success"].GetBool() ? "background loaded" : "background failed");
    engine.Exit();
}
)",
        {"-pf", packages / "Claims.pak"});
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // Expected: huge.xml is left out of the listing, while claim.xml is listed but fails both a
    // direct load and a background load.
    EXPECT_EQ(Recorded(), "huge left out\r\nclaim listed\r\nclaim failed\r\nqueued\r\nbackground failed\r\n");
}

// Sqrt(-1) gives NaN and 1e38f * 1e38f overflows float to infinity; neither raises a script
// exception.
TEST_F(MorvekPlayerHostileTest, NonFiniteNumbersSurviveAJSONRoundTrip)
{
    const ChildResult result = Play(R"(
void Start()
{
    engine.Exit();
    JSONFile@ json = JSONFile();
    JSONValue root = json.CreateRoot(JSON_OBJECT);
    // Division by zero is a script exception; these are not.
    root.SetFloat("nan", Sqrt(-1.0f));
    root.SetFloat("infinity", 1e38f * 1e38f);
    VectorBuffer buffer;
    Record(json.Save(buffer) ? "saved" : "not saved");
    buffer.Seek(0);
    JSONFile@ again = JSONFile();
    Record(again.Load(buffer) ? "loaded" : "not loaded");
    float nan = again.GetRoot().GetFloat("nan");
    Record(nan != nan ? "nan" : "number");
    Record("" + (again.GetRoot().GetFloat("infinity") > 1e38f));
    Record(JSONFile().Save(buffer) ? "null saved" : "null refused");
}
)");
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // Both values must come back non-finite: NaN compares unequal to itself, and infinity exceeds
    // 1e38. A file with no root must refuse to save.
    EXPECT_EQ(Recorded(), "saved\r\nloaded\r\nnan\r\ntrue\r\nnull refused\r\n");
}

// Files of the game read through the resource cache, nested and with escaped strings: the sanitizer builds' player
// parses them without a report, and a broken one fails its load alone.
TEST_F(MorvekPlayerHostileTest, JSONFilesLoadThroughTheResourceCache)
{
    resources_.WriteFile("Data.json", R"({"name": "tab\there \u00e9", "levels": [[1, [2, [3, [4]]]], {"deep": {"deeper":
        {"value": 42}}}], "empty": {}, "none": [], "flag": true, "ratio": 0.25, "text": ["a", "bb", "ccc"]})");
    // The broken file is asked for with the third argument false. Only its null result is checked,
    // and the run must still exit with 0.
    resources_.WriteFile("Broken.json", R"({"name": "unterminated", "levels": [1, 2)");
    const ChildResult result = Play(R"(
void Start()
{
    engine.Exit();
    JSONFile@ file = cache.GetResource("JSONFile", "Data.json");
    if (file is null)
    {
        Record("not loaded");
        return;
    }
    JSONValue root = file.GetRoot(JSON_OBJECT);
    Record(root.GetString("name"));
    JSONValue levels = root.GetChild("levels", JSON_ARRAY);
    Record("" + levels.size + " " + levels.GetChild(0).GetChild(1).GetChild(1).GetChild(1).GetInt(0));
    Record("" + levels.GetChild(1).GetChild("deep").GetChild("deeper").GetInt("value"));
    Record("" + root.GetBool("flag") + " " + root.GetFloat("ratio") + " " + root.GetChild("text").GetString(2));
    Record(cache.GetResource("JSONFile", "Broken.json", false) is null ? "broken refused" : "broken loaded");
}
)");
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(Recorded(), "tab\there \xc3\xa9\r\n2 4\r\n42\r\ntrue 0.25 ccc\r\nbroken refused\r\n");
}

// The image is 2 x 2 with 4 components, and only pixel (0, 0) is set.
TEST_F(MorvekPlayerHostileTest, ImagesSampledAtNaNReadCoordinateZero)
{
    // An undefined conversion would stop the sanitizer builds' player.
    const ChildResult result = Play(R"(
void Start()
{
    engine.Exit();
    Image@ image = Image();
    image.SetSize(2, 2, 4);
    image.SetPixelInt(0, 0, 0xff0000ff);
    const float nan = Sqrt(-1.0f);
    Color color = image.GetPixelBilinear(nan, nan);
    Record("" + color.ToUInt());
}
)");
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // A NaN coordinate samples pixel (0, 0), so the colour comes back as 0xff0000ff, that is
    // 4278190335.
    EXPECT_EQ(Recorded(), std::to_string(0xff0000ffu) + "\r\n");
}

TEST_F(MorvekPlayerHostileTest, FlipsOfImagesClaimingBillionsOfLevelsEnd)
{
    // A 1x1 DXT1 image claiming every level a 32-bit count can, over 1 MB of blocks.
    std::string dds = "DDS " + std::string(124, '\0');
    // In the DDS header, offset 12 holds the height, 16 the width, 28 the mipmap count and 84 the
    // pixel format's four-character code.
    dds.replace(12, 4, U32(1));
    dds.replace(16, 4, U32(1));
    dds.replace(28, 4, U32(0xFFFFFFFFu));
    dds.replace(84, 4, "DXT1");
    // 1 MB of 0x55 bytes is 131072 eight-byte DXT1 blocks, far fewer than 0xFFFFFFFF levels would
    // need.
    dds += std::string(1 << 20, '\x55');
    resources_.WriteFile("Levels.dds", dds);
    const ChildResult result = Play(R"(
void Start()
{
    engine.Exit();
    Image@ image = cache.GetResource("Image", "Levels.dds");
    Record(image is null ? "not loaded" : "loaded");
    Record(image.FlipVertical() ? "flipped" : "not flipped");
}
)");
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // Loading succeeds, but FlipVertical must return false rather than run away over the claimed
    // levels.
    EXPECT_EQ(Recorded(), "loaded\r\nnot flipped\r\n");
}
