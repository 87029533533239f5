/*
 * Tests PListFile, which loads an XML property list whose root must be a dict, and PListValue, the
 * tagged value it produces (int, float, bool, string, vector or map). The fixture registers
 * XMLFile and PListFile with its context in SetUp. It writes each test text to its own temporary
 * file and loads the text through a File, returning the PListFile even when the load fails so
 * partial content can be checked. Other tests cover refused documents, duplicate and trailing
 * keys, bad numbers, nesting limits, naming, and deep copies and self-assignment of PListValue.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/PListFile.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <string>

using namespace Morvek;

namespace
{

/// The value of a key, or the empty value.
const PListValue& At(const PListValueMap& map, const String& key)
{
    // Looks the key up without changing the map. A missing key returns the shared
    // PListValue::EMPTY.
    auto i = map.Find(key);
    return i != map.End() ? i->second_ : PListValue::EMPTY;
}

const char* const HEADER = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// Wraps a dict body in the header and a plist root, so each test writes only its keys and values.
std::string PList(const std::string& dictBody)
{
    return std::string(HEADER) + "<plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>";
}

class PListFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XMLFile::RegisterObject(context_);
        PListFile::RegisterObject(context_);
    }

    /// Load text written to a real file; the result of the load goes to ok.
    SharedPtr<PListFile> LoadText(const std::string& text, bool& ok)
    {
        // The counter gives each load a distinct file name, so one test can load several texts
        // without overwriting earlier files.
        const std::string path = dir_.WriteFile("list" + std::to_string(fileCounter_++) + ".plist", text);
        File file(context_, path.c_str());
        EXPECT_TRUE(file.IsOpen());
        SharedPtr<PListFile> plist(new PListFile(context_));
        // The object is returned even on failure, so tests can check what a failed load left
        // behind.
        ok = plist->Load(file);
        return plist;
    }

    SharedPtr<PListFile> LoadGood(const std::string& text)
    {
        bool ok = false;
        SharedPtr<PListFile> plist = LoadText(text, ok);
        EXPECT_TRUE(ok) << text;
        return plist;
    }

    // Declared before dir_, so the context exists by the time SetUp registers the file types with
    // it.
    SharedPtr<Context> context_{new Context()};
    MorvekTest::TempDirectory dir_;
    unsigned fileCounter_ = 0;
};

TEST_F(PListFileTest, ReadsValuesInOrder)
{
    SharedPtr<PListFile> plist = LoadGood(PList(R"(
        <key>a</key><integer>5</integer>
        <key>b</key><array><string>x</string><true/></array>
        <key>c</key><real>2.5</real>
        <key>d</key><false/>
        <key>e</key><dict><key>inner</key><string>text &amp; more</string></dict>
        <key>f</key><string/>
        <key>g</key><integer>-12</integer>
        <key>h</key><real>1e3</real>)"));
    PListValueMap root = plist->GetRoot();
    ASSERT_EQ(root.Size(), 8u);
    // Iteration must follow document order, a to h.
    const char* const order[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    unsigned index = 0;
    for (auto i = root.Begin(); i != root.End(); ++i)
        EXPECT_EQ(i->first_, order[index++]);

    EXPECT_EQ(root["a"], PListValue(5));
    EXPECT_EQ(root["a"].GetType(), PLVT_INT);
    const PListValueVector& b = root["b"].GetValueVector();
    ASSERT_EQ(b.Size(), 2u);
    EXPECT_EQ(b[0], PListValue("x"));
    EXPECT_EQ(b[1], PListValue(true));
    EXPECT_EQ(root["c"].GetFloat(), 2.5f);
    EXPECT_EQ(root["d"], PListValue(false));
    EXPECT_EQ(root["d"].GetType(), PLVT_BOOL);
    EXPECT_EQ(At(root["e"].GetValueMap(), "inner").GetString(), "text & more");
    // An empty <string/> still gives a string value, not an empty value.
    EXPECT_EQ(root["f"].GetType(), PLVT_STRING);
    EXPECT_EQ(root["f"].GetString(), "");
    EXPECT_EQ(root["g"].GetInt(), -12);
    // Exponent notation is accepted: "1e3" becomes 1000.
    EXPECT_EQ(root["h"].GetFloat(), 1000.0f);
}

TEST_F(PListFileTest, RefusesDocumentsThatAreNotPropertyLists)
{
    // These are refused in turn: a wrong root element, a plist with no content, an array root,
    // data and date elements, the wrong case of "integer", an unknown element inside an array,
    // bare text as a value, truncated XML, non-XML text and an empty file.
    const std::string texts[] = {
        "<notplist><dict/></notplist>",
        std::string(HEADER) + "<plist version=\"1.0\"></plist>",
        std::string(HEADER) + "<plist version=\"1.0\"><array/></plist>",
        PList("<key>a</key><data>AAAA</data>"),
        PList("<key>a</key><date>2020-01-01T00:00:00Z</date>"),
        PList("<key>a</key><Integer>5</Integer>"),
        PList("<key>a</key><array><string>x</string><unknown/></array>"),
        PList("<key>a</key>plain text"),
        "<plist><dict><key>a</key><integer>5</integer>",
        "not xml at all",
        "",
    };
    for (const std::string& text : texts)
    {
        bool ok = true;
        LoadText(text, ok);
        // Streaming the text names the input that loaded when it should have failed.
        EXPECT_FALSE(ok) << text;
    }
}

TEST_F(PListFileTest, RepeatedKeyKeepsTheSecondValueAtTheFirstPlace)
{
    SharedPtr<PListFile> plist = LoadGood(PList("<key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
                                                "<key>a</key><string>again</string>"));
    PListValueMap root = plist->GetRoot();
    ASSERT_EQ(root.Size(), 2u);
    EXPECT_EQ(root.Begin()->first_, "a");
    // The second "a" replaces the value, but the key keeps its first place ahead of "b".
    EXPECT_EQ(root.Begin()->second_, PListValue("again"));
    EXPECT_EQ(root["b"].GetInt(), 2);
}

TEST_F(PListFileTest, TrailingKeyEndsTheDictAndEmptyDictLoads)
{
    // A key with no value after it is dropped, so only "a" is stored.
    SharedPtr<PListFile> plist = LoadGood(PList("<key>a</key><integer>1</integer><key>b</key>"));
    EXPECT_EQ(plist->GetRoot().Size(), 1u);
    EXPECT_EQ(At(plist->GetRoot(), "a").GetInt(), 1);

    EXPECT_TRUE(LoadGood(PList(""))->GetRoot().Empty());
    // A dict holding only a key still loads, as an empty root.
    EXPECT_TRUE(LoadGood(PList("<key>only</key>"))->GetRoot().Empty());
    EXPECT_TRUE(At(LoadGood(PList("<key>a</key><array/>"))->GetRoot(), "a").GetValueVector().Empty());
    EXPECT_EQ(At(LoadGood(PList("<key>a</key><dict/>"))->GetRoot(), "a").GetType(), PLVT_VALUEMAP);
}

TEST_F(PListFileTest, BadNumbersGiveDefaults)
{
    // Numbers that do not parse become 0 or 0.0, and so does an empty integer. 99999999999 is
    // clamped to 2147483647, the largest int.
    SharedPtr<PListFile> plist = LoadGood(PList("<key>i</key><integer>abc</integer><key>r</key><real>x</real>"
                                                "<key>big</key><integer>99999999999</integer><key>e</key><integer/>"));
    EXPECT_EQ(At(plist->GetRoot(), "i"), PListValue(0));
    EXPECT_EQ(At(plist->GetRoot(), "r"), PListValue(0.0f));
    EXPECT_EQ(At(plist->GetRoot(), "big").GetInt(), 2147483647);
    EXPECT_EQ(At(plist->GetRoot(), "e"), PListValue(0));
}

TEST_F(PListFileTest, FailedLoadKeepsWhatWasReadBeforeTheFailure)
{
    bool ok = true;
    // Loading stops at the data element after "a", so "c" is never read.
    SharedPtr<PListFile> plist = LoadText(PList("<key>a</key><integer>1</integer><key>b</key><data>AA</data>"
                                                "<key>c</key><integer>3</integer>"),
        ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(plist->GetRoot().Size(), 1u);
    EXPECT_EQ(At(plist->GetRoot(), "a").GetInt(), 1);

    // A reload that fails in the XML keeps the previous content; one that finds a plist starts afresh.
    const std::string path = dir_.WriteFile("next.plist", "<plist><dict><key>z</key><true/></dict></plist>");
    File file(context_, path.c_str());
    // This text has no XML header or DOCTYPE and still loads. The "a" from the failed load above
    // is gone.
    ASSERT_TRUE(plist->Load(file));
    EXPECT_EQ(plist->GetRoot().Size(), 1u);
    EXPECT_TRUE(At(plist->GetRoot(), "z").GetBool());
    // The seven bytes "<plist>" are unclosed XML, so the load fails before any plist content is
    // read.
    MemoryBuffer broken("<plist>", 7);
    EXPECT_FALSE(plist->Load(broken));
    EXPECT_TRUE(At(plist->GetRoot(), "z").GetBool());
}

TEST_F(PListFileTest, NestingIsBounded)
{
    // The lambda builds depth opening tags, an integer, then depth closing tags.
    auto nested = [](unsigned depth, const char* open, const char* close) {
        std::string body;
        for (unsigned i = 0; i < depth; ++i)
            body += open;
        body += "<integer>7</integer>";
        for (unsigned i = 0; i < depth; ++i)
            body += close;
        return body;
    };

    // The top-level dict plus MAX_NESTING - 1 levels below it load.
    const unsigned allowed = PListFile::MAX_NESTING - 1;
    SharedPtr<PListFile> plist = LoadGood(PList("<key>a</key>" + nested(allowed, "<array>", "</array>")));
    const PListValue* value = &At(plist->GetRoot(), "a");
    for (unsigned i = 0; i < allowed; ++i)
    {
        ASSERT_EQ(value->GetType(), PLVT_VALUEVECTOR);
        // Each level is a one-element array, so the walk descends through element 0 down to the
        // integer.
        value = &value->GetValueVector()[0];
    }
    EXPECT_EQ(value->GetInt(), 7);

    bool ok = true;
    // One array level beyond the limit fails, and the same holds for dicts, each of which carries
    // a key.
    LoadText(PList("<key>a</key>" + nested(allowed + 1, "<array>", "</array>")), ok);
    EXPECT_FALSE(ok);
    LoadText(PList("<key>a</key>" + nested(allowed + 1, "<dict><key>k</key>", "</dict>")), ok);
    EXPECT_FALSE(ok);

    // Hostile depths fail cleanly, balanced or not.
    LoadText(PList("<key>a</key>" + nested(100000, "<array>", "</array>")), ok);
    EXPECT_FALSE(ok);
    LoadText(PList("<key>a</key>" + nested(60000, "<dict><key>k</key>", "</dict>")), ok);
    EXPECT_FALSE(ok);
    // The loop appends unclosed arrays until the text reaches 1u << 20 = 1048576 bytes, about
    // 150000 levels.
    std::string unclosed = std::string(HEADER) + "<plist><dict><key>a</key>";
    while (unclosed.size() < (1u << 20))
        unclosed += "<array>";
    LoadText(unclosed, ok);
    EXPECT_FALSE(ok);
}

TEST_F(PListFileTest, NameAndMemoryUseComeFromTheSource)
{
    const std::string text = PList("<key>a</key><integer>1</integer>");
    const std::string path = dir_.WriteFile("named.plist", text);
    File file(context_, path.c_str());
    SharedPtr<PListFile> plist(new PListFile(context_));
    ASSERT_TRUE(plist->Load(file));
    // The name comes from the File that was loaded.
    EXPECT_EQ(plist->GetName(), file.GetName());
    // The memory use equals the number of bytes read, which here is the text's length.
    EXPECT_EQ(plist->GetMemoryUse(), text.size());

    // A name already given is kept.
    SharedPtr<PListFile> named(new PListFile(context_));
    // A name set before Load is not replaced by the source's name.
    named->SetName("Given.plist");
    MemoryBuffer buffer(text.data(), static_cast<unsigned>(text.size()));
    ASSERT_TRUE(named->Load(buffer));
    EXPECT_EQ(named->GetName(), "Given.plist");
    // Property lists are read-only.
    VectorBuffer out;
    EXPECT_FALSE(named->Save(out));
    // Save fails and writes nothing into the buffer.
    EXPECT_EQ(out.GetSize(), 0u);
}

TEST_F(PListFileTest, FactoryCreatesPListFiles)
{
    // CreateObject works because SetUp registered PListFile with the context.
    SharedPtr<PListFile> plist = context_->CreateObject<PListFile>();
    ASSERT_NE(plist, nullptr);
    EXPECT_EQ(plist->GetTypeName(), "PListFile");
    EXPECT_TRUE(plist->GetRoot().Empty());
}

TEST(PListValue, KindsAndDeepCopies)
{
    PListValue value;
    EXPECT_TRUE(value.IsEmpty());
    value.SetInt(3);
    EXPECT_EQ(value.GetInt(), 3);
    // A getter for a kind the value does not hold returns a default: the int gives 0.0 as a float,
    // and the string gives 0 as an int.
    EXPECT_EQ(value.GetFloat(), 0.0f);
    value.SetString("text");
    EXPECT_EQ(value.GetType(), PLVT_STRING);
    EXPECT_EQ(value.GetInt(), 0);
    value.SetString("other");
    EXPECT_EQ(value.GetString(), "other");

    PListValueMap& map = value.MakeMap();
    map["a"] = PListValue(1);
    map["b"].MakeVector().Push(PListValue("x"));
    // Asking again keeps the map.
    EXPECT_EQ(&value.MakeMap(), &map);
    EXPECT_EQ(value.GetValueMap().Size(), 2u);

    // A deep copy: the edits at 620 and 621 change value but not copy, so the two then differ.
    PListValue copy(value);
    map["a"].SetInt(2);
    map["b"].MakeVector()[0].SetBool(true);
    EXPECT_EQ(At(copy.GetValueMap(), "a").GetInt(), 1);
    EXPECT_EQ(At(copy.GetValueMap(), "b").GetValueVector()[0].GetString(), "x");
    EXPECT_NE(copy, value);

    // Assigning a value from inside itself.
    PListValue outer;
    outer.MakeVector().Push(value);
    // The right side is an element of outer itself, and the assignment must leave outer equal to
    // value.
    outer = outer.GetValueVector()[0];
    EXPECT_EQ(outer, value);
    // "b" holds a vector, so its GetValueMap is empty and outer becomes an empty map. The argument
    // lives inside outer.
    outer.SetMap(At(outer.GetValueMap(), "b").GetValueMap());
    EXPECT_TRUE(outer.GetValueMap().Empty());
    outer = value;
    // The argument is outer's own vector under "b". That vector holds true, set at 621.
    outer.SetVector(At(outer.GetValueMap(), "b").GetValueVector());
    ASSERT_EQ(outer.GetValueVector().Size(), 1u);
    EXPECT_TRUE(outer.GetValueVector()[0].GetBool());
    outer = value;
    // Moving "a" out of outer's own map leaves outer as the int 2 set at 620.
    outer = std::move(outer.MakeMap()["a"]);
    EXPECT_EQ(outer, PListValue(2));

    PListValue moved(std::move(copy));
    // The moved-from copy is left empty.
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(moved.GetValueMap().Size(), 2u);
    moved.Clear();
    EXPECT_TRUE(moved.IsEmpty());
    // After Clear, every getter returns its empty default.
    EXPECT_TRUE(moved.GetValueMap().Empty());
    EXPECT_TRUE(moved.GetValueVector().Empty());
    EXPECT_EQ(moved.GetString(), "");
    EXPECT_TRUE(PListValue::EMPTY.IsEmpty());
}

}
