/*
 * Exercises the JSON resource by loading text through real files, memory buffers and two custom
 * streams, then reading, editing and saving the resulting document. The fixture writes each text
 * to a uniquely named file in a temporary directory, loads it with JSONFile::Load, and reads saved
 * output back as raw bytes so that exact formatting can be compared. JSONValue handles are taken
 * from GetRoot or CreateRoot and walked by key or index, and typed getters are checked against
 * stored kinds, wrong kinds and missing members. SetUp records the JSON library's check-failure
 * count so that TearDown can require every test to leave it unchanged.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/JSONFile.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Morvek;

namespace
{

/// A stream that claims a size but delivers only some bytes, and counts the bytes asked of it.
class ShortStream : public Deserializer
{
public:
    // The size passed to the base is what Load sees as the stream size, while only the bytes of
    // data are ever delivered, so the two may disagree.
    ShortStream(unsigned claimedSize, std::string data) : Deserializer(claimedSize), data_(std::move(data)) {}

    // Copies at most the undelivered part of data_ and returns the count, so a read past the end
    // returns fewer bytes than asked. For example, with 8 bytes held and a request of 20, it
    // copies 8 and returns 8.
    unsigned Read(void* dest, unsigned size) override
    {
        // The count includes every byte asked for, even bytes that could not be delivered, so a
        // value of zero shows that Read was never called.
        requested_ += size;
        // delivered_ never exceeds data_.size(), so this subtraction cannot wrap.
        const unsigned count = std::min<unsigned>(size, static_cast<unsigned>(data_.size()) - delivered_);
        memcpy(dest, data_.data() + delivered_, count);
        delivered_ += count;
        // position_ moves with the copied bytes only, matching what the caller actually received.
        position_ += count;
        return count;
    }
    // Clamps the target to the claimed size and returns the new position.
    unsigned Seek(unsigned position) override { return position_ = std::min(position, size_); }

    // Public so that tests can check how much Load tried to read.
    uint64_t requested_ = 0;

private:
    std::string data_;
    unsigned delivered_ = 0;
};

/// A destination that accepts only a limited number of bytes.
class LimitedSink : public Serializer
{
public:
    explicit LimitedSink(unsigned limit) : limit_(limit) {}
    // Accepts bytes until text_ reaches limit_, then returns a count lower than asked, which a
    // caller must treat as a short write.
    unsigned Write(const void* data, unsigned size) override
    {
        // text_ never grows past limit_, so this remaining room never wraps. With limit 5 and a
        // 20-byte write, 5 bytes are kept and 5 is returned.
        const unsigned count = std::min(size, limit_ - static_cast<unsigned>(text_.size()));
        text_.append(static_cast<const char*>(data), count);
        return count;
    }
    // Holds everything accepted so far, so a test can compare the exact saved text.
    std::string text_;

private:
    unsigned limit_;
};

class JSONFileTest : public ::testing::Test
{
protected:
    // Registering the type lets the context's factory create JSONFile objects, which
    // FactoryCreatesJSONFiles depends on.
    void SetUp() override
    {
        JSONFile::RegisterObject(context_);
        // The baseline is taken per test, so TearDown compares only failures raised during that
        // test.
        checkFailuresBefore_ = GetJSONCheckFailures();
    }

    // Whatever a test did, the JSON library's own checks must never have failed.
    void TearDown() override { EXPECT_EQ(GetJSONCheckFailures(), checkFailuresBefore_); }

    /// Load text written to a real file.
    SharedPtr<JSONFile> LoadText(const std::string& text, bool* ok = nullptr)
    {
        // The counter gives each load its own file name, so several loads within one test never
        // overwrite each other's files.
        const std::string path = dir_.WriteFile("doc" + std::to_string(fileCounter_++) + ".json", text);
        File file(context_, path.c_str());
        EXPECT_TRUE(file.IsOpen());
        SharedPtr<JSONFile> json(new JSONFile(context_));
        const bool loaded = json->Load(file);
        // When the caller passes ok, the result is theirs to check and a failed load is not a test
        // error; otherwise any failure is reported along with the text.
        if (ok)
            *ok = loaded;
        else
            EXPECT_TRUE(loaded) << text;
        return json;
    }

    /// Save to a real file and return its bytes.
    std::string SaveText(JSONFile& json, const String& indentation = "\t")
    {
        // Only a path is built here; the file itself is created by the File opened below.
        const std::string path = dir_ / ("out" + std::to_string(fileCounter_++) + ".json");
        {
            // The inner scope destroys the File before ReadFile runs, so the written file is
            // closed before its bytes are read back.
            File file(context_, path.c_str(), FILE_WRITE);
            EXPECT_TRUE(json.Save(file, indentation));
        }
        return MorvekTest::TempDirectory::ReadFile(path);
    }

    /// Save, then load the text into a fresh file.
    SharedPtr<JSONFile> RoundTrip(JSONFile& json) { return LoadText(SaveText(json)); }

    // Declared before dir_, so the context is built first and destroyed last.
    SharedPtr<Context> context_{new Context()};
    MorvekTest::TempDirectory dir_;
    unsigned fileCounter_ = 0;
    unsigned checkFailuresBefore_ = 0;
};

TEST_F(JSONFileTest, LoadsDocumentAndReadsByKeyAndIndex)
{
    SharedPtr<JSONFile> json = LoadText(R"({
        "name": "hero", "level": 12, "speed": 2.5, "alive": true, "dead": false, "nothing": null,
        "big": 4294967297, "negative": -7, "unicode": "\u00e9\ud83d\ude00",
        "list": [1, "two", 3.5, {"k": "v"}, [true]],
        "nested": {"inner": {"deep": 42}}
    })");
    // Asking for JSON_OBJECT returns the root only if it is an object; otherwise the returned
    // handle is null.
    const JSONValue root = json->GetRoot(JSON_OBJECT);
    ASSERT_TRUE(root.NotNull());
    EXPECT_TRUE(root.IsObject());
    EXPECT_FALSE(root.IsArray());
    // GetSize counts only array elements, so an object with many members still reports zero.
    EXPECT_EQ(root.GetSize(), 0u);

    EXPECT_EQ(root.GetString("name"), "hero");
    EXPECT_EQ(root.GetInt("level"), 12);
    EXPECT_FLOAT_EQ(root.GetFloat("speed"), 2.5f);
    // An integer member is also read as a float.
    EXPECT_FLOAT_EQ(root.GetFloat("level"), 12.0f);
    EXPECT_TRUE(root.GetBool("alive"));
    EXPECT_FALSE(root.GetBool("dead"));
    // 4294967297 is 2^32 + 1, and keeping only its low 32 bits leaves 1, which is what GetInt
    // returns.
    EXPECT_EQ(root.GetInt("big"), 1);
    EXPECT_EQ(root.GetInt("negative"), -7);
    EXPECT_EQ(root.GetString("unicode"), "\xc3\xa9\xf0\x9f\x98\x80");
    // A member holding JSON null still gives a non-empty handle, unlike a missing member.
    EXPECT_TRUE(root.GetChild("nothing").NotNull());
    EXPECT_EQ(root.GetChild("nested").GetChild("inner").GetInt("deep"), 42);

    const JSONValue list = root.GetChild("list", JSON_ARRAY);
    ASSERT_TRUE(list.IsArray());
    EXPECT_EQ(list.GetSize(), 5u);
    EXPECT_EQ(list.GetInt(0), 1);
    EXPECT_EQ(list.GetString(1), "two");
    EXPECT_FLOAT_EQ(list.GetFloat(2), 3.5f);
    EXPECT_EQ(list.GetChild(3, JSON_OBJECT).GetString("k"), "v");
    // Element 3 is an object, so asking for it as an array gives a null handle.
    EXPECT_TRUE(list.GetChild(3, JSON_ARRAY).IsNull());
    EXPECT_TRUE(list.GetChild(4, JSON_ARRAY).GetBool(0));
    EXPECT_TRUE(root.GetChild("list", JSON_OBJECT).IsNull());
}

TEST_F(JSONFileTest, MemoryUseIsTheTextSize)
{
    const std::string text = "[1, 2, 3]  \n";
    SharedPtr<JSONFile> json = LoadText(text);
    // The reported size is the whole text, trailing spaces and newline included: 12 bytes here.
    EXPECT_EQ(json->GetMemoryUse(), text.size());
}

TEST_F(JSONFileTest, RefusesMalformedTextAndNonContainerRoots)
{
    // The list covers roots that are not containers, trailing content, trailing commas, comments,
    // unquoted or single-quoted text, bad escapes, a lone surrogate, an out-of-range exponent,
    // non-finite literals, leading zeros, bare signs and dots, raw control characters, whitespace
    // alone, a leading byte-order mark and mismatched brackets.
    const char* const texts[] = {
        "42",
        "\"text\"",
        "true",
        "null",
        "{}{}",
        "{} x",
        "[1,]",
        "{\"a\":1,}",
        "{/*c*/}",
        "// c\n{}",
        "{",
        "[",
        "]",
        "{\"a\" 1}",
        "{a: 1}",
        "['a']",
        "[\"\\x\"]",
        "[\"\\ud800\"]",
        "[1e400]",
        "[NaN]",
        "[Infinity]",
        "[01]",
        "[1.]",
        "[-]",
        "[\"unterminated]",
        "[\"tab\tinside\"]",
        "   ",
        "\xef\xbb\xbf{}",
        "{\"a\":[}]",
    };
    for (const char* text : texts)
    {
        // A good document first, so that the failed load visibly replaces it.
        SharedPtr<JSONFile> json = LoadText("{\"kept\": 1}");
        // Every bad text reuses the same file name; each iteration writes it afresh before
        // loading.
        const std::string path = dir_.WriteFile("bad.json", text);
        File file(context_, path.c_str());
        EXPECT_FALSE(json->Load(file)) << text;
        // The root is a JSON null: a handle to it, but not an object or array.
        EXPECT_TRUE(json->GetRoot().NotNull()) << text;
        EXPECT_FALSE(json->GetRoot().IsObject()) << text;
        EXPECT_TRUE(json->GetRoot(JSON_OBJECT).IsNull()) << text;
        EXPECT_TRUE(json->GetRoot(JSON_ARRAY).IsNull()) << text;
        // Reading the key from the old document gives the default, which shows the failed load
        // replaced the document rather than leaving it in place.
        EXPECT_EQ(json->GetRoot().GetInt("kept"), 0) << text;
    }
}

TEST_F(JSONFileTest, AcceptsTrailingWhiteSpaceAndEscapes)
{
    SharedPtr<JSONFile> json = LoadText("\r\n [\"a\\\"b\\\\c\\/d\\n\\u0001\", 1E2, -0.5e-1, 123456789012] \t\r\n");
    const JSONValue root = json->GetRoot(JSON_ARRAY);
    EXPECT_EQ(root.GetString(0), "a\"b\\c/d\n\x01");
    EXPECT_FLOAT_EQ(root.GetFloat(1), 100.0f);
    // -0.5e-1 is -0.5 / 10, which is -0.05.
    EXPECT_FLOAT_EQ(root.GetFloat(2), -0.05f);
    // A wide integer read as a float is converted to the nearest float rather than truncated to 32
    // bits.
    EXPECT_FLOAT_EQ(root.GetFloat(3), 123456789012.0f);
}

TEST_F(JSONFileTest, EmptyNamedFileFailsAndEmptyUnnamedStreamDoesNotParse)
{
    bool ok = true;
    SharedPtr<JSONFile> json = LoadText("", &ok);
    // Loading an empty file is reported as a failure.
    EXPECT_FALSE(ok);

    MemoryBuffer empty(static_cast<const void*>(nullptr), 0);
    // An empty memory buffer also fails, so zero length is refused whatever the source.
    EXPECT_FALSE(json->Load(empty));
}

TEST_F(JSONFileTest, ShortReadFails)
{
    // The stream claims 20 bytes but delivers only the 8 of its text, so Load gets a short read
    // and must fail.
    ShortStream stream(20, "{\"a\": 1}");
    SharedPtr<JSONFile> json(new JSONFile(context_));
    EXPECT_FALSE(json->Load(stream));
}

TEST_F(JSONFileTest, OversizedStreamIsRefusedBeforeReading)
{
    // A size whose terminator would wrap a 32-bit count, and one just over the cap.
    for (unsigned size : {0xffffffffu, JSONFile::MAX_TEXT_SIZE + 1})
    {
        ShortStream stream(size, "[]");
        SharedPtr<JSONFile> json(new JSONFile(context_));
        // Both sizes are refused before any read: 0xffffffff plus one terminator byte wraps to 0
        // in 32 bits, and the other exceeds MAX_TEXT_SIZE.
        EXPECT_FALSE(json->Load(stream));
        // Zero bytes requested shows that the size check ran before Read was called.
        EXPECT_EQ(stream.requested_, 0u);
    }
}

TEST_F(JSONFileTest, DeepNestingFailsCleanlyOrLoadsWithoutRecursion)
{
    // A megabyte of unclosed arrays fails without exhausting the stack.
    const std::string open(1 << 20, '[');
    bool ok = true;
    SharedPtr<JSONFile> json = LoadText(open, &ok);
    EXPECT_FALSE(ok);
    // After the failure no array root is exposed.
    EXPECT_TRUE(json->GetRoot(JSON_ARRAY).IsNull());

    const std::string objects = [] {
        std::string text;
        for (int i = 0; i < 300000; ++i)
            text += "{\"a\":";
        return text;
    }();
    LoadText(objects, &ok);
    EXPECT_FALSE(ok);

    // Balanced deep nesting is valid JSON: it loads, saves and loads again.
    const unsigned depth = 200000;
    std::string balanced(depth, '[');
    balanced += "7";
    balanced.append(depth, ']');
    json = LoadText(balanced);
    JSONValue value = json->GetRoot();
    // The root is level 1, so depth - 1 steps down through element 0 reach the innermost array,
    // whose element 0 is the 7.
    for (unsigned i = 1; i < depth; ++i)
        value = value.GetChild(0u, JSON_ARRAY);
    EXPECT_EQ(value.GetInt(0), 7);
    const std::string saved = SaveText(*json, "");
    // With empty indentation, each of the depth openings is written as "[\n", the 7 takes 1 byte,
    // and each closing is written as "\n]". For depth 200000 that gives 400000 + 1 + 400000 bytes.
    EXPECT_EQ(saved.size(), 2 * depth + 1 + 2 * depth);
    SharedPtr<JSONFile> again = LoadText(saved);
    // Saving the reloaded document gives identical bytes, so a save and load cycle leaves deep
    // nesting unchanged.
    EXPECT_EQ(SaveText(*again, ""), saved);
}

TEST_F(JSONFileTest, SaveRefusesTextTooLargeToLoadBack)
{
    // 50000 levels indented by tabs would need over a gigabyte of indentation.
    const unsigned depth = 50000;
    std::string balanced(depth, '[');
    balanced.append(depth, ']');
    SharedPtr<JSONFile> json = LoadText(balanced);
    VectorBuffer out;
    EXPECT_FALSE(json->Save(out, "\t"));
    // A refused save writes nothing at all, rather than a partial prefix.
    EXPECT_EQ(out.GetSize(), 0u);
    // ToString refuses the same document and returns an empty string.
    EXPECT_TRUE(json->ToString("\t").Empty());
    // Without indentation the same document is small.
    EXPECT_TRUE(json->Save(out, ""));
    // Without indentation there are 2 * depth brackets, and each of the depth - 1 non-empty levels
    // adds one newline after its opening and one before its closing. The innermost [] has no
    // newlines.
    EXPECT_EQ(out.GetSize(), 2 * depth + 2 * (depth - 1));
}

TEST_F(JSONFileTest, PrettyPrintingHonoursEveryIndentation)
{
    SharedPtr<JSONFile> json(new JSONFile(context_));
    JSONValue root = json->CreateRoot(JSON_OBJECT);
    root.SetInt("a", 1);
    JSONValue b = root.CreateChild("b", JSON_ARRAY);
    b.AddBool(true);
    b.CreateChild(JSON_OBJECT);
    root.CreateChild("c", JSON_ARRAY);
    root.CreateChild("d", JSON_OBJECT).SetString("e", "f");

    struct Case
    {
        const char* indentation;
        const char* unit;
    };
    // Each case pairs an indentation with the unit expected per level. The unit is the
    // indentation's first character repeated as many times as the indentation is long, so "ab"
    // yields "aa". An empty indentation still puts every element on its own line.
    const Case cases[] = {{"\t", "\t"}, {"  ", "  "}, {"", ""}, {" ", " "}, {"x", "x"}, {"ab", "aa"}, {"\n", "\n"}};
    for (const Case& c : cases)
    {
        const std::string u = c.unit;
        // Members are written as "key": value separated by ",\n". An empty array or object is
        // written as [] or {} on a single line.
        const std::string expected = "{\n" + u + "\"a\": 1,\n" + u + "\"b\": [\n" + u + u + "true,\n" + u + u + "{}\n" +
            u + "],\n" + u + "\"c\": [],\n" + u + "\"d\": {\n" + u + u + "\"e\": \"f\"\n" + u + "}\n}";
        EXPECT_EQ(SaveText(*json, c.indentation), expected) << c.indentation;
    }
    // The default indentation is a tab.
    VectorBuffer out;
    ASSERT_TRUE(json->Save(out));
    // Save with no indentation argument must give the same bytes as saving with a tab.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), SaveText(*json, "\t"));
}

TEST_F(JSONFileTest, NumbersAreWrittenWithTheEngineFormat)
{
    SharedPtr<JSONFile> json(new JSONFile(context_));
    JSONValue root = json->CreateRoot(JSON_ARRAY);
    root.AddFloat(0.1f);
    root.AddFloat(1234567.0f);
    root.AddFloat(1e-5f);
    root.AddFloat(-2.0f);
    root.AddFloat(100000.0f);
    root.AddInt(2147483647);
    root.AddInt(-2147483647 - 1);
    // Floats are written with six significant digits, so 1234567 becomes 1.23457e+006 and 1e-5
    // becomes 1e-005. Whole floats such as -2 and 100000 are written without a fraction. Both
    // 32-bit extremes are written in full.
    EXPECT_EQ(SaveText(*json, ""), "[\n0.1,\n1.23457e+006,\n1e-005,\n-2,\n100000,\n2147483647,\n-2147483648\n]");

    // Integers wider than 32 bits are written in full.
    SharedPtr<JSONFile> wide = LoadText("[9007199254740993, -9007199254740993, 18446744073709551615]");
    EXPECT_EQ(SaveText(*wide, ""), "[\n9007199254740993,\n-9007199254740993,\n18446744073709551615\n]");
    // 9007199254740993 is 2^53 + 1, so its low 32 bits are 1. GetInt truncates it, even though
    // Save kept every digit.
    EXPECT_EQ(wide->GetRoot().GetInt(0), 1);
    // 18446744073709551615 is 2^64 - 1, whose low 32 bits are all ones, which GetInt returns as
    // -1.
    EXPECT_EQ(wide->GetRoot().GetInt(2), -1);
}

TEST_F(JSONFileTest, TypedReadsFollowTheStoredKind)
{
    SharedPtr<JSONFile> json = LoadText(R"({"one": 1, "three": 3, "five": 5, "real": 2.75, "negreal": -2.75,
        "huge": 1e20, "text": "12", "t": true, "obj": {}, "arr": [1]})");
    const JSONValue root = json->GetRoot();
    // GetBool reads only true and false; numbers and strings give false.
    EXPECT_FALSE(root.GetBool("one"));
    EXPECT_FALSE(root.GetBool("text"));
    EXPECT_EQ(root.GetFloat("three"), 3.0f);
    EXPECT_EQ(root.GetInt("five"), 5);
    // Floats are truncated toward zero: 2.75 gives 2 and -2.75 gives -2.
    EXPECT_EQ(root.GetInt("real"), 2);
    EXPECT_EQ(root.GetInt("negreal"), -2);
    // 1e20 is beyond the int range, and GetInt clamps it to 2147483647.
    EXPECT_EQ(root.GetInt("huge"), 2147483647);
    // Strings are not parsed as numbers, so "12" reads as 0, and a bool reads as 0 too.
    EXPECT_EQ(root.GetInt("text"), 0);
    EXPECT_EQ(root.GetInt("t"), 0);
    EXPECT_EQ(root.GetFloat("text"), 0.0f);
    EXPECT_EQ(root.GetString("five"), "");
    EXPECT_EQ(root.GetString("obj"), "");
    // A number holds no vector text, so the vector getter returns its zero default.
    EXPECT_EQ(root.GetVector3("five"), Vector3::ZERO);
    EXPECT_EQ(root.GetInt("arr"), 0);
    EXPECT_EQ(root.GetSize(), 0u);
    EXPECT_EQ(root.GetChild("arr").GetSize(), 1u);
}

TEST_F(JSONFileTest, RootCreationAndLookup)
{
    SharedPtr<JSONFile> json(new JSONFile(context_));
    // A fresh document is a JSON null.
    EXPECT_TRUE(json->GetRoot().NotNull());
    EXPECT_TRUE(json->GetRoot(JSON_OBJECT).IsNull());

    // With no argument, and likewise with JSON_ANY, CreateRoot makes an array.
    EXPECT_TRUE(json->CreateRoot().IsArray());
    EXPECT_TRUE(json->CreateRoot(JSON_ANY).IsArray());
    EXPECT_TRUE(json->GetRoot(JSON_OBJECT).IsNull());
    EXPECT_TRUE(json->GetRoot(JSON_ARRAY).IsArray());
    EXPECT_TRUE(json->CreateRoot(JSON_ARRAY).IsArray());
    // Each CreateRoot replaces the previous root, so after this only an object lookup succeeds.
    EXPECT_TRUE(json->CreateRoot(JSON_OBJECT).IsObject());
    EXPECT_TRUE(json->GetRoot(JSON_ARRAY).IsNull());
    EXPECT_TRUE(json->GetRoot(JSON_OBJECT).IsObject());
    // An empty object root is saved as {} even with the default tab indentation.
    EXPECT_EQ(SaveText(*json), "{}");
}

TEST_F(JSONFileTest, RepeatedKeysAreAppendedAndTheFirstIsRead)
{
    SharedPtr<JSONFile> json(new JSONFile(context_));
    JSONValue root = json->CreateRoot(JSON_OBJECT);
    root.SetInt("a", 1);
    // SetInt appends a second member with the same name instead of replacing the first.
    root.SetInt("a", 2);
    EXPECT_EQ(root.GetInt("a"), 1);
    EXPECT_EQ(SaveText(*json, ""), "{\n\"a\": 1,\n\"a\": 2\n}");
    // After a save and reload, both members are present again, and the lookup still finds the
    // first one.
    EXPECT_EQ(RoundTrip(*json)->GetRoot().GetInt("a"), 1);
}

TEST_F(JSONFileTest, CreateChildReturnsTheMemberItAdded)
{
    SharedPtr<JSONFile> json(new JSONFile(context_));
    JSONValue root = json->CreateRoot(JSON_OBJECT);
    root.CreateChild("pos", JSON_OBJECT).SetInt("x", 1);
    // A second child of the same name is filled itself, not the first one.
    root.CreateChild("pos", JSON_OBJECT).SetInt("x", 2);
    EXPECT_EQ(SaveText(*json, ""), "{\n\"pos\": {\n\"x\": 1\n},\n\"pos\": {\n\"x\": 2\n}\n}");

    // A JSON_ANY child exists, but it is not an object.
    EXPECT_TRUE(root.CreateChild("any", JSON_ANY).NotNull());
    EXPECT_FALSE(root.GetChild("any").IsObject());
    EXPECT_TRUE(root.CreateChild("arr", JSON_ARRAY).IsArray());

    JSONValue array = root.GetChild("arr");
    EXPECT_TRUE(array.CreateChild(JSON_ARRAY).IsArray());
    EXPECT_TRUE(array.CreateChild(JSON_ANY).NotNull());
    // CreateChild on an array with no kind makes an object.
    EXPECT_TRUE(array.CreateChild().IsObject());
    EXPECT_EQ(array.GetSize(), 3u);
    // By name only on objects, by position only on arrays.
    EXPECT_TRUE(array.CreateChild("x").IsNull());
    EXPECT_TRUE(root.CreateChild(JSON_OBJECT).IsNull());
    // The two refused calls above added nothing, so the size is still 3.
    EXPECT_EQ(array.GetSize(), 3u);
}

TEST_F(JSONFileTest, WrongKindCallsChangeNothingAndReadDefaults)
{
    SharedPtr<JSONFile> json = LoadText("[1, 2, 3]");
    JSONValue root = json->GetRoot();
    // Named setters on an array root are ignored: the saved text checked below is unchanged.
    root.SetInt("a", 1);
    root.SetString("b", "x");
    root.SetVariant("c", Variant(Vector3(1, 2, 3)));
    root.SetResourceRef("d", ResourceRef(JSONFile::GetTypeStatic(), "x.json"));
    // Index 5 is past the three elements, so lookups give null handles and getters give their
    // defaults.
    EXPECT_TRUE(root.GetChild(5).IsNull());
    EXPECT_EQ(root.GetString(5), "");
    // Index 3 is one past the last element, and reads as 0.
    EXPECT_EQ(root.GetInt(3), 0);
    // Each type's default differs: IDENTITY for quaternions, WHITE for colours, ZERO for matrices,
    // and empty for references and variants.
    EXPECT_EQ(root.GetQuaternion(7), Quaternion::IDENTITY);
    EXPECT_EQ(root.GetColor(7), Color::WHITE);
    EXPECT_EQ(root.GetMatrix4(7), Matrix4::ZERO);
    EXPECT_EQ(root.GetResourceRef(7), ResourceRef());
    EXPECT_TRUE(root.GetVariant(7).IsEmpty());
    EXPECT_EQ(root.GetInt("a"), 0);
    EXPECT_TRUE(root.GetChildNames().Empty());
    EXPECT_TRUE(root.GetValueNames().Empty());
    EXPECT_EQ(SaveText(*json, ""), "[\n1,\n2,\n3\n]");

    JSONValue object = json->CreateRoot(JSON_OBJECT);
    // Add calls on an object root are ignored, so it is still saved as {}.
    object.AddInt(1);
    object.AddString("x");
    object.AddVariant(Variant(1));
    object.AddVector3(Vector3::ONE);
    EXPECT_EQ(SaveText(*json, ""), "{}");

    // The empty handle takes every call.
    JSONValue empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_FALSE(empty.IsObject());
    EXPECT_FALSE(empty.IsArray());
    empty.SetInt("a", 1);
    empty.AddInt(1);
    empty.SetVariant("v", Variant(1.0f));
    EXPECT_TRUE(empty.CreateChild("a").IsNull());
    EXPECT_TRUE(empty.CreateChild().IsNull());
    EXPECT_TRUE(empty.GetChild("a").IsNull());
    EXPECT_TRUE(empty.GetChild(0u).IsNull());
    EXPECT_EQ(empty.GetInt("a"), 0);
    EXPECT_EQ(empty.GetFloat(0u), 0.0f);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_TRUE(JSONValue::EMPTY.IsNull());
}

TEST_F(JSONFileTest, HandleOutlivingItsFileActsAsEmpty)
{
    JSONValue root;
    {
        SharedPtr<JSONFile> json = LoadText("{\"a\": [1]}");
        // Only the handle survives the block; the SharedPtr holding the file is released at its
        // end.
        root = json->GetRoot();
        EXPECT_EQ(root.GetChild("a").GetInt(0), 1);
    }
    // The handle does not keep its file alive, so once the file is gone both accessors return
    // null.
    EXPECT_EQ(root.GetFile(), nullptr);
    EXPECT_EQ(root.GetValue(), nullptr);
    EXPECT_FALSE(root.IsObject());
    EXPECT_EQ(root.GetChild("a").GetSize(), 0u);
    // Writing through the orphaned handle has no effect, and reading back gives 0.
    root.SetInt("b", 2);
    EXPECT_EQ(root.GetInt("b"), 0);
}

TEST_F(JSONFileTest, ChildAndValueNames)
{
    SharedPtr<JSONFile> json = LoadText(R"({"a": 1, "b": {}, "c": [], "d": "s", "e": null, "f": false})");
    const Vector<String> children = json->GetRoot().GetChildNames();
    const Vector<String> values = json->GetRoot().GetValueNames();
    // Child names are the members holding objects or arrays; every other member, null and false
    // included, is a value name. Both lists keep the order of the text.
    EXPECT_EQ(children, (Vector<String>{"b", "c"}));
    EXPECT_EQ(values, (Vector<String>{"a", "d", "e", "f"}));
}

TEST_F(JSONFileTest, EngineValuesRoundTripThroughTheirTextForms)
{
    const Matrix3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Matrix3x4 m34(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    const Matrix4 m4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    SharedPtr<JSONFile> json(new JSONFile(context_));
    JSONValue root = json->CreateRoot(JSON_OBJECT);
    root.SetBool("bool", true);
    root.SetInt("int", -5);
    root.SetFloat("float", 1.5f);
    root.SetString("string", "a \"quoted\" text\twith\ncontrols\x01");
    root.SetString("emptyString", "");
    root.SetVector2("v2", Vector2(1, 2));
    root.SetVector3("v3", Vector3(1, 2, 3));
    root.SetVector4("v4", Vector4(1, 2, 3, 4));
    root.SetQuaternion("q", Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    root.SetColor("color", Color(0.25f, 0.5f, 0.75f, 1));
    root.SetIntRect("rect", IntRect(1, 2, 3, 4));
    root.SetIntVector2("iv2", IntVector2(-3, 4));
    root.SetMatrix3("m3", m3);
    root.SetMatrix3x4("m34", m34);
    root.SetMatrix4("m4", m4);
    root.SetVectorVariant("vv", Variant(Vector3(4, 5, 6)));
    root.SetVectorVariant("vvFloat", Variant(2.5f));
    root.SetVectorVariant("vvInt", Variant(7));
    root.SetResourceRef("ref", ResourceRef(JSONFile::GetTypeStatic(), "Data/a.json"));
    root.SetResourceRef("unknownRef", ResourceRef(StringHash("NoSuchType"), "b.bin"));
    // The empty middle name checks that an empty entry keeps its place in the list.
    root.SetResourceRefList("refs", ResourceRefList(JSONFile::GetTypeStatic(), {"a.json", "", "c.json"}));

    const std::string text = SaveText(*json);
    // Vectors, quaternions and colours are written as space-separated numbers in one string.
    EXPECT_NE(text.find("\"v3\": \"1 2 3\""), std::string::npos);
    EXPECT_NE(text.find("\"q\": \"0.5 0.5 0.5 0.5\""), std::string::npos);
    EXPECT_NE(text.find("\"color\": \"0.25 0.5 0.75 1\""), std::string::npos);
    // A reference is written as the type name, a semicolon, then the resource name.
    EXPECT_NE(text.find("\"ref\": \"JSONFile;Data/a.json\""), std::string::npos);
    // A type with no registered name is written as an empty type piece.
    EXPECT_NE(text.find("\"unknownRef\": \";b.bin\""), std::string::npos);
    EXPECT_NE(text.find("\"refs\": \"JSONFile;a.json;;c.json\""), std::string::npos);
    EXPECT_NE(text.find("\\\"quoted\\\" text\\twith\\ncontrols\\u0001"), std::string::npos);
    // SetVectorVariant writes nothing for an int variant, while it writes both the float and the
    // Vector3.
    EXPECT_EQ(text.find("vvInt"), std::string::npos);

    SharedPtr<JSONFile> loaded = LoadText(text);
    const JSONValue r = loaded->GetRoot();
    EXPECT_TRUE(r.GetBool("bool"));
    EXPECT_EQ(r.GetInt("int"), -5);
    EXPECT_EQ(r.GetFloat("float"), 1.5f);
    EXPECT_EQ(r.GetString("string"), "a \"quoted\" text\twith\ncontrols\x01");
    EXPECT_EQ(r.GetString("emptyString"), "");
    // An empty string is stored as a real member, not dropped.
    EXPECT_TRUE(r.GetChild("emptyString").NotNull());
    EXPECT_EQ(r.GetVector2("v2"), Vector2(1, 2));
    EXPECT_EQ(r.GetVector3("v3"), Vector3(1, 2, 3));
    EXPECT_EQ(r.GetVector4("v4"), Vector4(1, 2, 3, 4));
    EXPECT_EQ(r.GetQuaternion("q"), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(r.GetColor("color"), Color(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(r.GetIntRect("rect"), IntRect(1, 2, 3, 4));
    EXPECT_EQ(r.GetIntVector2("iv2"), IntVector2(-3, 4));
    EXPECT_EQ(r.GetMatrix3("m3"), m3);
    EXPECT_EQ(r.GetMatrix3x4("m34"), m34);
    EXPECT_EQ(r.GetMatrix4("m4"), m4);
    EXPECT_EQ(r.GetVectorVariant("vv"), Variant(Vector3(4, 5, 6)));
    EXPECT_EQ(r.GetVectorVariant("vvFloat"), Variant(2.5f));
    EXPECT_EQ(r.GetResourceRef("ref"), ResourceRef(JSONFile::GetTypeStatic(), "Data/a.json"));
    // An unknown type has no name to write, and a reference with an empty type piece reads as empty.
    EXPECT_EQ(r.GetResourceRef("unknownRef"), ResourceRef());
    EXPECT_EQ(r.GetResourceRefList("refs"), ResourceRefList(JSONFile::GetTypeStatic(), {"a.json", "", "c.json"}));
}

TEST_F(JSONFileTest, QuaternionAndColorReadThreeOrFourValues)
{
    SharedPtr<JSONFile> json =
        LoadText(R"(["0 90 0", "1 0 0 0", "0.5 0.25 1", "0.5 0.25 1 0.5", "", "1 2", "a;b;c", ";", "T;x"])");
    const JSONValue root = json->GetRoot();
    // Three values build a quaternion the same way as the three-argument Quaternion constructor.
    EXPECT_TRUE(root.GetQuaternion(0u).Equals(Quaternion(0, 90, 0)));
    EXPECT_EQ(root.GetQuaternion(1u), Quaternion(1, 0, 0, 0));
    // Three colour values leave alpha at 1.
    EXPECT_EQ(root.GetColor(2u), Color(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(root.GetColor(3u), Color(0.5f, 0.25f, 1, 0.5f));
    // Empty text reads as the colour default WHITE, and two values are too few for a quaternion,
    // which then reads as IDENTITY.
    EXPECT_EQ(root.GetColor(4u), Color::WHITE);
    EXPECT_EQ(root.GetQuaternion(5u), Quaternion::IDENTITY);
    // A reference needs exactly two pieces, so "a;b;c" reads as an empty reference.
    EXPECT_EQ(root.GetResourceRef(6u), ResourceRef());
    EXPECT_EQ(root.GetResourceRef(8u), ResourceRef(StringHash("T"), "x"));
    EXPECT_EQ(root.GetResourceRefList(4u), ResourceRefList());
    // For a list, the first piece is the type and every later piece is a name.
    EXPECT_EQ(root.GetResourceRefList(6u), ResourceRefList(StringHash("a"), {"b", "c"}));
    // ";" splits into an empty type and a single empty name.
    EXPECT_EQ(root.GetResourceRefList(7u), ResourceRefList(StringHash(""), {""}));
}

TEST_F(JSONFileTest, VariantsRoundTripInTheirJSONForm)
{
    VariantMap map;
    map[StringHash("k")] = 1;
    const Variant values[] = {
        Variant(),
        Variant(-12),
        Variant(true),
        Variant(0.25f),
        Variant(Vector2(1, 2)),
        Variant(Vector3(1, 2, 3)),
        Variant(Vector4(1, 2, 3, 4)),
        Variant(Quaternion(0.5f, 0.5f, 0.5f, 0.5f)),
        Variant(Color(0.1f, 0.2f, 0.3f, 0.4f)),
        Variant(String("text; with \"quotes\"")),
        Variant(PODVector<unsigned char>{1, 2, 255}),
        Variant(ResourceRef(JSONFile::GetTypeStatic(), "a.json")),
        Variant(ResourceRefList(JSONFile::GetTypeStatic(), {"a.json", "b.json"})),
        Variant(IntRect(-1, -2, 3, 4)),
        Variant(IntVector2(5, -6)),
        Variant(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)),
        Variant(Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)),
        Variant(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)),
    };

    SharedPtr<JSONFile> json(new JSONFile(context_));
    JSONValue root = json->CreateRoot(JSON_OBJECT);
    JSONValue list = root.CreateChild("list", JSON_ARRAY);
    // The array receives one entry per variant, the empty variant included, so its size matches
    // the values array.
    for (const Variant& value : values)
        list.AddVariant(value);
    // Adding to the array may move earlier members' values, so fetch the root's members again.
    root.SetVariant("pos", Variant(Vector3(1, 2, 3)));
    // A VariantVector and a VariantMap are saved with their type but no value, and read back as
    // empty variants below.
    root.SetVariant("vector", Variant(VariantVector{Variant(1)}));
    root.SetVariant("map", Variant(map));
    // SetVariantValue writes nothing for a VariantVector; the saved text has no "bare" member.
    root.SetVariantValue("bare", Variant(VariantVector{Variant(1)}));

    const std::string text = SaveText(*json, "");
    // SetVariant writes an object holding a "type" name and a "value" text.
    EXPECT_NE(text.find("\"pos\": {\n\"type\": \"Vector3\",\n\"value\": \"1 2 3\"\n}"), std::string::npos);
    EXPECT_NE(text.find("\"map\": {\n\"type\": \"VariantMap\"\n}"), std::string::npos);
    EXPECT_EQ(text.find("bare"), std::string::npos);

    SharedPtr<JSONFile> loaded = LoadText(text);
    const JSONValue r = loaded->GetRoot();
    const JSONValue loadedList = r.GetChild("list");
    ASSERT_EQ(loadedList.GetSize(), std::size(values));
    for (unsigned i = 0; i < std::size(values); ++i)
        EXPECT_EQ(loadedList.GetVariant(i), values[i]) << values[i].GetTypeName().CString();
    EXPECT_EQ(r.GetVariant("pos"), Variant(Vector3(1, 2, 3)));
    EXPECT_TRUE(r.GetVariant("vector").IsEmpty());
    EXPECT_TRUE(r.GetVariant("map").IsEmpty());
    EXPECT_TRUE(r.GetVariant("missing").IsEmpty());
    // A missing member reads as empty even when a type is requested.
    EXPECT_TRUE(r.GetVariantValue("missing", VAR_VARIANTMAP).IsEmpty());
}

TEST_F(JSONFileTest, VariantTypeNamesAreReadWithoutRegardToCase)
{
    SharedPtr<JSONFile> json = LoadText(R"({"a": {"type": "vECTOR3", "value": "1 2 3"},
        "b": {"type": "NoSuchType", "value": "1"}, "c": {"value": "1"}, "d": "not an object",
        "e": {"type": "Int", "value": 5}})");
    const JSONValue root = json->GetRoot();
    // The type name is matched regardless of case.
    EXPECT_EQ(root.GetVariant("a"), Variant(Vector3(1, 2, 3)));
    // An unknown type, a missing type and a member that is not an object all read as empty
    // variants.
    EXPECT_TRUE(root.GetVariant("b").IsEmpty());
    EXPECT_TRUE(root.GetVariant("c").IsEmpty());
    EXPECT_TRUE(root.GetVariant("d").IsEmpty());
    // The value of a variant is always text; a number there reads as the type's default.
    EXPECT_EQ(root.GetVariant("e"), Variant(0));
}

TEST_F(JSONFileTest, SaveReportsAShortWrite)
{
    SharedPtr<JSONFile> json = LoadText("{\"a\": [1, 2, 3]}");
    // Five bytes cannot hold the saved text, so Save must report the short write as a failure.
    LimitedSink sink(5);
    EXPECT_FALSE(json->Save(sink));
    LimitedSink roomy(1000);
    EXPECT_TRUE(json->Save(roomy));
    // The full text uses the default tab indentation.
    EXPECT_EQ(roomy.text_, "{\n\t\"a\": [\n\t\t1,\n\t\t2,\n\t\t3\n\t]\n}");
}

TEST_F(JSONFileTest, ReloadReplacesTheDocument)
{
    SharedPtr<JSONFile> json = LoadText("{\"a\": 1}");
    const std::string path = dir_.WriteFile("second.json", "[true]");
    File file(context_, path.c_str());
    // Loading into the same object replaces the object root with the array from the second file.
    ASSERT_TRUE(json->Load(file));
    EXPECT_TRUE(json->GetRoot(JSON_ARRAY).GetBool(0));
    EXPECT_TRUE(json->GetRoot(JSON_OBJECT).IsNull());
}

TEST_F(JSONFileTest, FactoryCreatesJSONFiles)
{
    // The factory works here because SetUp registered the type.
    SharedPtr<Object> object = context_->CreateObject(JSONFile::GetTypeStatic());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetTypeName(), "JSONFile");
    EXPECT_EQ(object->GetBaseType(), Resource::GetTypeStatic());
    // A JSONFile made by the factory starts with a JSON null root.
    EXPECT_TRUE(static_cast<JSONFile*>(object.Get())->GetRoot().NotNull());
}

TEST_F(JSONFileTest, MalformedInputNeverTripsTheLibraryChecks)
{
    // Truncations and byte flips of a valid document: every load either succeeds or fails cleanly, and
    // whatever loaded can be walked and saved.
    const std::string valid = R"({"a": [1, -2.5e3, "x\u0041", {"b": null, "c": [true, false]}], "d": {"e": "f"}})";
    // A fixed seed makes the flipped bytes identical on every run.
    uint32_t seed = 12345;
    for (unsigned round = 0; round < 400; ++round)
    {
        std::string text = valid;
        // The first rounds truncate the valid text to each length from 0 up; the remaining rounds
        // flip three bytes.
        if (round < valid.size())
            text.resize(round);
        else
        {
            for (int flips = 0; flips < 3; ++flips)
            {
                // One linear congruential step. The middle bits pick the position and the top byte
                // becomes the new character.
                seed = seed * 1664525u + 1013904223u;
                text[(seed >> 8) % text.size()] = static_cast<char>(seed >> 24);
            }
        }
        MemoryBuffer buffer(text.data(), static_cast<unsigned>(text.size()));
        SharedPtr<JSONFile> json(new JSONFile(context_));
        // Failed loads are skipped; only documents that did load are walked.
        if (!json->Load(buffer))
            continue;
        JSONValue root = json->GetRoot();
        for (const String& name : root.GetChildNames())
            root.GetChild(name).GetSize();
        for (const String& name : root.GetValueNames())
        {
            root.GetInt(name);
            root.GetString(name);
            root.GetVariant(name);
        }
        for (unsigned i = 0; i < root.GetSize(); ++i)
        {
            root.GetFloat(i);
            root.GetBool(i);
            root.GetResourceRefList(i);
        }
        // A document that loaded always has a container root, so its text is never empty.
        EXPECT_FALSE(json->ToString().Empty());
    }
}

}

TEST_F(JSONFileTest, NonFiniteNumbersSaveAsTextThatLoadsBack)
{
    // JSON has no non-finite numbers: they are saved as the strings "NaN", "Infinity" and "-Infinity", which
    // keep the text valid JSON and which the float getters read back.
    const float infinity = std::numeric_limits<float>::infinity();
    SharedPtr<JSONFile> json(new JSONFile(context_));
    JSONValue root = json->CreateRoot(JSON_OBJECT);
    root.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    root.SetFloat("up", infinity);
    root.SetFloat("down", -infinity);
    root.SetFloat("plain", 1.5f);
    JSONValue list = root.CreateChild("list", JSON_ARRAY);
    list.AddFloat(-infinity);
    list.AddFloat(std::numeric_limits<float>::quiet_NaN());

    // Empty indentation makes the expected text exact and short.
    const std::string saved = SaveText(*json, "");
    EXPECT_EQ(saved,
        "{\n\"nan\": \"NaN\",\n\"up\": \"Infinity\",\n\"down\": \"-Infinity\",\n\"plain\": 1.5,\n"
        "\"list\": [\n\"-Infinity\",\n\"NaN\"\n]\n}");
    SharedPtr<JSONFile> again = LoadText(saved);
    const JSONValue back = again->GetRoot(JSON_OBJECT);
    EXPECT_TRUE(std::isnan(back.GetFloat("nan")));
    EXPECT_EQ(back.GetFloat("up"), infinity);
    EXPECT_EQ(back.GetFloat("down"), -infinity);
    EXPECT_EQ(back.GetFloat("plain"), 1.5f);
    EXPECT_EQ(back.GetChild("list").GetFloat(0), -infinity);
    EXPECT_TRUE(std::isnan(back.GetChild("list").GetFloat(1)));
    // The stored member is the string itself, so GetString returns it unchanged.
    EXPECT_EQ(back.GetString("up"), "Infinity");

    // Other strings read as no number at all.
    SharedPtr<JSONFile> other = LoadText(R"({"a": "nan", "b": "inf", "c": "Infinity ", "d": "1.5"})");
    // Only the exact three spellings are read. Lowercase, a trailing space and even a numeric
    // string like "1.5" all give 0.
    for (const char* key : {"a", "b", "c", "d"})
        EXPECT_EQ(other->GetRoot().GetFloat(key), 0.0f) << key;
}

TEST_F(JSONFileTest, SaveFailsForADocumentThatCouldNotLoadBack)
{
    // A document's root must be an object or an array to load; a fresh document is a JSON null.
    SharedPtr<JSONFile> json(new JSONFile(context_));
    VectorBuffer out;
    EXPECT_FALSE(json->Save(out));
    // The refused save wrote nothing.
    EXPECT_EQ(out.GetSize(), 0u);
    json->CreateRoot(JSON_ARRAY);
    // Once the root is a container, Save succeeds on the same buffer.
    EXPECT_TRUE(json->Save(out));
}
