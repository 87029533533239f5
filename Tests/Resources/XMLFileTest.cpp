/*
 * Exercises XMLFile's parsing, saving and patching against temp files, memory buffers and two
 * hand-written streams, and its inherit chains through a ResourceCache. Each test builds its own
 * Context with the XMLFile factory registered. MakeFile parses fixture text and counts a parse
 * failure there as a test failure. Results are compared through RawText, so layout from
 * indentation never enters a comparison. The inherit fixtures add a FileSystem and a ResourceCache
 * rooted at the temp directory. The threaded variant drives background loading by sending
 * begin-frame events from the test thread until the cache reports nothing queued.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/Resources/XMLFile.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Morvek;

namespace
{

// Compact text of a document, without declaration or layout, for exact comparisons.
std::string RawText(const XMLFile& file)
{
    std::ostringstream out;
    // format_raw drops indentation and newlines and format_no_declaration drops the <?xml?> line,
    // so two documents with the same nodes give the same string; an empty document gives an empty
    // string, which the failure tests compare against.
    file.GetDocument()->save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Accepts at most a fixed number of bytes in all.
class LimitedSerializer : public Serializer
{
public:
    explicit LimitedSerializer(unsigned limit) : limit_(limit) {}

    unsigned Write(const void* data, unsigned size) override
    {
        // written_ is capped at limit_, so the subtraction cannot wrap. Once the limit is reached
        // every later call accepts 0 bytes, and returning less than size is what marks the write
        // as short. Example: with limit 10, a write of 6 takes 6, a write of 8 then takes 4, and
        // any further write takes 0.
        const unsigned accepted = std::min(size, limit_ - static_cast<unsigned>(written_.size()));
        written_.append(static_cast<const char*>(data), accepted);
        ++calls_;
        return accepted;
    }

    unsigned limit_;
    std::string written_;
    unsigned calls_ = 0;
};

// Claims more bytes than it delivers.
class ShortStream : public Deserializer
{
public:
    // The base is told the stream holds text.size() + 10 bytes, while Read can hand out only
    // text.size(); a loader that reads the announced size gets fewer bytes back, which is the
    // short-read case the tests need.
    explicit ShortStream(const std::string& text) : Deserializer(static_cast<unsigned>(text.size()) + 10), text_(text)
    {
    }

    unsigned Read(void* dest, unsigned size) override
    {
        // position_ is the base's read position; Read and Seek keep it at or below text_.size(),
        // so the remaining count cannot wrap, and at the end each Read returns 0.
        const unsigned count = std::min(size, static_cast<unsigned>(text_.size()) - position_);
        memcpy(dest, text_.data() + position_, count);
        position_ += count;
        return count;
    }
    unsigned Seek(unsigned position) override
    {
        // Clamped to the real text length, not to the larger size announced to the base.
        return position_ = std::min(position, static_cast<unsigned>(text_.size()));
    }

    std::string text_;
};

class XMLFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh Context per test keeps factories and subsystems from carrying over between
        // tests; the registration lets the context create XMLFile objects.
        context_ = new Context();
        XMLFile::RegisterObject(context_);
    }

    SharedPtr<XMLFile> MakeFile(const char* text = nullptr)
    {
        SharedPtr<XMLFile> file(new XMLFile(context_));
        // Without text the file stays empty with a null root; with text a parse failure is
        // reported against that text, so a broken fixture fails where it is made rather than at
        // some later expectation.
        if (text)
        {
            EXPECT_TRUE(file->FromString(text)) << text;
        }
        return file;
    }

    SharedPtr<Context> context_;
    MorvekTest::TempDirectory dir_;
};

TEST_F(XMLFileTest, LoadsFromRealFile)
{
    const std::string path = dir_.WriteFile("doc.xml",
        "<?xml version=\"1.0\"?>\r\n<!-- comment -->\r\n<scene id=\"1\">\r\n  <node name=\"a &amp; b\"/>\r\n</scene>\r\n");
    File source(context_, path.c_str());
    ASSERT_TRUE(source.IsOpen());
    SharedPtr<XMLFile> file = MakeFile();
    ASSERT_TRUE(file->Load(source));
    // Declaration and comment are not stored: the root is the first node.
    XMLElement root = file->GetRoot();
    EXPECT_EQ("scene", root.GetName());
    EXPECT_EQ("a & b", root.GetChild("node").GetAttribute("name"));
    // Whitespace-only text is dropped.
    EXPECT_EQ("node", root.GetChild().GetName());
    // Memory use is the byte count of the source, CRLF pairs and the comment included, not a
    // measure of the parsed tree.
    EXPECT_EQ(source.GetSize(), file->GetMemoryUse());
}

TEST_F(XMLFileTest, GetRootComparesNamesExactly)
{
    SharedPtr<XMLFile> file = MakeFile("<Scene/>");
    // Names compare case-sensitively: "scene" does not find the root "Scene" and yields a null
    // element, while GetRoot with no name returns whatever root there is, and null for an empty
    // document.
    EXPECT_TRUE(file->GetRoot("scene").IsNull());
    EXPECT_EQ("Scene", file->GetRoot("Scene").GetName());
    EXPECT_EQ("Scene", file->GetRoot().GetName());
    SharedPtr<XMLFile> empty = MakeFile();
    EXPECT_TRUE(empty->GetRoot().IsNull());
}

TEST_F(XMLFileTest, MalformedTextFailsAndEmptiesTheDocument)
{
    // Each text has an unclosed or mismatched tag, a broken attribute, a trailing fragment, or no
    // element at all; a declaration, a comment or whitespace alone counts as having none.
    const char* bad[] = {
        "<a>",
        "<a></b>",
        "<a><b></a>",
        "just text",
        "<a x=\"1></a>",
        "<a x=1/>",
        "<!-- only a comment -->",
        "<?xml version=\"1.0\"?>",
        "   ",
        "<a/><",
    };
    for (const char* text : bad)
    {
        // Each case starts from a document holding <keep/>, so the null root and empty RawText
        // afterwards show that a failed FromString clears earlier content instead of keeping it.
        SharedPtr<XMLFile> file = MakeFile("<keep/>");
        EXPECT_FALSE(file->FromString(text)) << text;
        EXPECT_TRUE(file->GetRoot().IsNull()) << text;
        EXPECT_EQ("", RawText(*file)) << text;
    }
}

// Why a load failed, for the cache to say: the parser's reason and the line and column where it stopped, lines ending
// as the parser ends them and columns counting characters.
TEST_F(XMLFileTest, AFailedLoadSaysWhyAndWhere)
{
    struct Case
    {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"<a>\n  <b x=1/>\n</a>", "is not valid XML at line 2, column 8: error parsing element attribute"},
        {"<a>\r\n\r\n<b></c>\r\n</a>", "is not valid XML at line 3, column 6: start-end tags mismatch"},
        {"<a>\r<b x=\"1/>", "is not valid XML at line 2, column 7: error parsing element attribute"},
        {"<a>\n<t>\xc3\xa4\xc3\xb6\xc3\xbc</t><b x=1/>\n</a>",
            "is not valid XML at line 2, column 16: error parsing element attribute"},
        {"just text", "is not valid XML at line 1, column 9: no document element found"},
    };
    for (const Case& c : cases)
    {
        SharedPtr<XMLFile> file = MakeFile("<keep/>");
        EXPECT_FALSE(file->FromString(c.text)) << c.text;
        EXPECT_EQ(std::string(file->GetLoadFailureReason().CString()), c.reason) << c.text;
        // A later load that succeeds has nothing to say.
        EXPECT_TRUE(file->FromString("<fine/>"));
        // The reason from the failure just before does not linger once a load succeeds.
        EXPECT_EQ(file->GetLoadFailureReason(), String::EMPTY);
    }

    const std::string path = dir_.WriteFile("nothing.xml", "");
    File empty(context_, path.c_str());
    SharedPtr<XMLFile> file = MakeFile("<keep/>");
    EXPECT_FALSE(file->Load(empty));
    // An empty named file gets its own reason instead of a parse position.
    EXPECT_EQ(file->GetLoadFailureReason(), "is empty");
    ShortStream source("<other/>");
    EXPECT_FALSE(file->Load(source));
    // A source that delivers fewer bytes than it announces gets a third kind of reason.
    EXPECT_EQ(file->GetLoadFailureReason(), "could not be read whole");
}

TEST_F(XMLFileTest, EmptySources)
{
    // A named empty stream fails and leaves the document alone.
    const std::string path = dir_.WriteFile("empty.xml", "");
    File empty(context_, path.c_str());
    ASSERT_TRUE(empty.IsOpen());
    SharedPtr<XMLFile> file = MakeFile("<keep/>");
    EXPECT_FALSE(file->Load(empty));
    // The named empty file is refused before any parsing, so <keep/> survives.
    EXPECT_EQ("keep", file->GetRoot().GetName());

    // An unnamed empty stream is parsed, fails for lack of an element and empties the document.
    MemoryBuffer nothing(static_cast<const void*>(""), 0u);
    // MemoryBuffer carries no name, so the empty input goes to the parser, fails like the
    // whitespace case above and clears the document.
    EXPECT_FALSE(file->Load(nothing));
    EXPECT_TRUE(file->GetRoot().IsNull());

    // An empty string is refused outright.
    SharedPtr<XMLFile> other = MakeFile("<keep/>");
    EXPECT_FALSE(other->FromString(""));
    EXPECT_EQ("keep", other->GetRoot().GetName());
}

TEST_F(XMLFileTest, ShortReadFailsWithoutTouchingTheDocument)
{
    SharedPtr<XMLFile> file = MakeFile("<keep/>");
    ShortStream source("<other/>");
    // The shortfall is caught before the document is replaced, so <keep/> is still the root.
    EXPECT_FALSE(file->Load(source));
    EXPECT_EQ("keep", file->GetRoot().GetName());
}

TEST_F(XMLFileTest, SaveAndToString)
{
    SharedPtr<XMLFile> file = MakeFile();
    XMLElement root = file->CreateRoot("root");
    // The attribute value holds <, &, > and "; the expectations below show <, & and " escaped and
    // > written as is.
    root.CreateChild("child").SetAttribute("a", "<&>\"");
    root.CreateChild("text").SetValue("x & y");

    const String text = file->ToString();
    // ToString puts the declaration at offset 0, indents with a tab by default and writes empty
    // elements with a space before />.
    EXPECT_EQ(0u, text.Find("<?xml version=\"1.0\"?>"));
    EXPECT_NE(NPOS, text.Find("\t<child a=\"&lt;&amp;>&quot;\" />"));
    EXPECT_NE(NPOS, text.Find("\t<text>x &amp; y</text>"));
    // A given indent string takes the place of the tab.
    EXPECT_NE(NPOS, file->ToString("  ").Find("\n  <child"));

    const std::string path = dir_ / "saved.xml";
    {
        File dest(context_, path.c_str(), FILE_WRITE);
        ASSERT_TRUE(dest.IsOpen());
        EXPECT_TRUE(file->Save(dest));
    }
    // Save writes exactly the bytes ToString returns, so the file read back equals text.
    EXPECT_EQ(std::string(text.CString()), MorvekTest::TempDirectory::ReadFile(path));

    File source(context_, path.c_str());
    SharedPtr<XMLFile> loaded = MakeFile();
    ASSERT_TRUE(loaded->Load(source));
    // Loading the saved file reproduces the same nodes.
    EXPECT_EQ(RawText(*file), RawText(*loaded));

    VectorBuffer buffer;
    EXPECT_TRUE(file->Save(buffer, "\t"));
    // Saving with an explicit "\t" gives the same length as the default.
    EXPECT_EQ(text.Length(), buffer.GetSize());
}

TEST_F(XMLFileTest, DeepDocumentsAreSavedWithoutIndentation)
{
    // Indented lines grow with their depth, and so would a deep document with the square of its depth.
    for (unsigned depth : {64u, 65u, 20000u})
    {
        SharedPtr<XMLFile> file = MakeFile();
        XMLElement element = file->CreateRoot("root");
        for (unsigned i = 0; i < depth; ++i)
            element = element.CreateChild("e");
        const String text = file->ToString();
        // Tabs appear exactly when depth <= 64.
        EXPECT_EQ(text.Contains('\t'), depth <= 64) << depth;
        SharedPtr<XMLFile> loaded = MakeFile();
        // Unindented output still parses back to the same tree, even 20000 levels deep.
        ASSERT_TRUE(loaded->FromString(text)) << depth;
        EXPECT_EQ(RawText(*file), RawText(*loaded)) << depth;
    }
}

TEST_F(XMLFileTest, ShortWriteReportsFailureButKeepsWriting)
{
    SharedPtr<XMLFile> file = MakeFile("<root><a/><b/><c/></root>");
    const String full = file->ToString();
    LimitedSerializer dest(10);
    // Only 10 bytes fit; Save reports false because a write came back short, and what reached the
    // serializer is exactly the first 10 bytes of the ToString output.
    EXPECT_FALSE(file->Save(dest));
    EXPECT_EQ(std::string(full.CString(), 10), dest.written_);

    LimitedSerializer roomy(100000);
    // With room for everything Save succeeds and the bytes equal ToString.
    EXPECT_TRUE(file->Save(roomy));
    EXPECT_EQ(std::string(full.CString()), roomy.written_);
}

TEST_F(XMLFileTest, CreateRootReplacesContent)
{
    SharedPtr<XMLFile> file = MakeFile("<old><x/></old>");
    XMLElement root = file->CreateRoot("new");
    EXPECT_EQ("new", root.GetName());
    // The old root and its child are gone; only the new empty root remains.
    EXPECT_EQ("<new/>", RawText(*file));
}

// name labels failures, document is the target's text, patch holds the steps that go inside
// <patch>, and expected is the target's RawText after Patch.
struct PatchCase
{
    const char* name;
    const char* document;
    const char* patch;
    const char* expected;
};

// Each step picks its target by XPath in sel and pos defaults to append. Added text next to
// existing text of the same kind, text with text or CDATA with CDATA, joins it instead of standing
// beside it. type="@n" adds attribute n from the first child's text, empty for an element child,
// and adds nothing without a child. replace takes only the first child, remove only the first
// match. Steps with bad XPath, a wrong element name, no sel, no match or a non-node result are
// skipped, later steps still run.
const PatchCase patchCases[] = {
    {"append merges the first text", "<a>y</a>", "<add sel=\"/a\">x<b/></add>", "<a>yx<b/></a>"},
    {"append named", "<a><c/></a>", "<add sel=\"/a\" pos=\"append\"><b/>t</add>", "<a><c/><b/>t</a>"},
    {"append cdata merges with cdata", "<a><![CDATA[1]]></a>", "<add sel=\"/a\"><![CDATA[2]]></add>",
        "<a><![CDATA[12]]></a>"},
    {"text does not merge with cdata", "<a><![CDATA[1]]></a>", "<add sel=\"/a\">2</add>", "<a><![CDATA[1]]>2</a>"},
    {"prepend to empty element", "<a/>", "<add sel=\"/a\" pos=\"prepend\"><b/><c/></add>", "<a><b/><c/></a>"},
    {"prepend merges the last text", "<a>tail<z/></a>", "<add sel=\"/a\" pos=\"prepend\"><b/>head</add>",
        "<a><b/>headtail<z/></a>"},
    {"before", "<r>p<t/>q</r>", "<add sel=\"/r/t\" pos=\"before\">x<n/></add>", "<r>px<n/><t/>q</r>"},
    {"before keeps order", "<r><t/></r>", "<add sel=\"/r/t\" pos=\"before\"><a/><b/></add>", "<r><a/><b/><t/></r>"},
    {"after", "<r>p<t/>q</r>", "<add sel=\"/r/t\" pos=\"after\"><n/>x</add>", "<r>p<t/><n/>xq</r>"},
    {"after keeps order", "<r><t/><z/></r>", "<add sel=\"/r/t\" pos=\"after\"><a/><b/><c/></add>",
        "<r><t/><a/><b/><c/><z/></r>"},
    {"single text merged is not inserted", "<r><x/>mid</r>", "<add sel=\"/r/text()\" pos=\"before\">pre</add>",
        "<r><x/>premid</r>"},
    {"single node merges at both ends", "<r><![CDATA[a]]><![CDATA[b]]></r>",
        "<add sel=\"/r/text()[1]\" pos=\"after\"><![CDATA[x]]></add>", "<r><![CDATA[ax]]><![CDATA[xb]]></r>"},
    {"unknown pos", "<a/>", "<add sel=\"/a\" pos=\"middle\"><b/></add>", "<a/>"},
    {"empty add", "<a/>", "<add sel=\"/a\"/>", "<a/>"},
    {"add attribute", "<a/>", "<add sel=\"/a\" type=\"@n\">5</add>", "<a n=\"5\"/>"},
    {"add second attribute of a name", "<a n=\"1\"/>", "<add sel=\"/a\" type=\"@n\">5</add>", "<a n=\"1\" n=\"5\"/>"},
    {"add attribute from cdata", "<a/>", "<add sel=\"/a\" type=\"@n\"><![CDATA[v]]></add>", "<a n=\"v\"/>"},
    {"add attribute without children", "<a/>", "<add sel=\"/a\" type=\"@n\"/>", "<a/>"},
    {"add attribute without text", "<a/>", "<add sel=\"/a\" type=\"@n\"><b/></add>", "<a n=\"\"/>"},
    {"add on an attribute target", "<a n=\"1\"/>", "<add sel=\"/a/@n\"><b/></add>", "<a n=\"1\"/>"},
    {"add of an unknown type", "<a/>", "<add sel=\"/a\" type=\"n\"><b/></add>", "<a/>"},
    {"replace with nothing removes", "<r><a/><b/></r>", "<replace sel=\"/r/a\"/>", "<r><b/></r>"},
    {"replace uses the first child", "<r><a/><b/></r>", "<replace sel=\"/r/a\"><c/><d/></replace>", "<r><c/><b/></r>"},
    {"replace attribute", "<r n=\"1\"/>", "<replace sel=\"/r/@n\">2</replace>", "<r n=\"2\"/>"},
    {"replace attribute without text", "<r n=\"1\"/>", "<replace sel=\"/r/@n\"/>", "<r n=\"\"/>"},
    {"remove only the first match", "<r><i n=\"1\"/><i n=\"2\"/><i n=\"3\"/></r>", "<remove sel=\"/r/i\"/>",
        "<r><i n=\"2\"/><i n=\"3\"/></r>"},
    {"remove attribute", "<r a=\"1\" b=\"2\"/>", "<remove sel=\"/r/@a\"/>", "<r b=\"2\"/>"},
    {"invalid steps are skipped", "<r/>",
        "<add sel=\"/r[\"><x/></add><Add sel=\"/r\"><y/></Add><add><z/></add><add sel=\"/none\"><w/></add>"
        "<add sel=\"count(/r)\"><v/></add><add sel=\"/r\"><ok/></add>",
        "<r><ok/></r>"},
    {"steps see earlier steps", "<r/>",
        "<add sel=\"/r\"><a/></add><add sel=\"/r/a\" type=\"@k\">1</add><remove sel=\"/r/a/@k\"/>"
        "<add sel=\"/r/a\"><b/></add>",
        "<r><a><b/></a></r>"},
};

// A single text node that can merge is merged and not inserted: "pre" before "mid" becomes
// "premid". A single CDATA node placed between two CDATA nodes is merged into both, giving "ax"
// and "xb".
TEST_F(XMLFileTest, PatchOperations)
{
    for (const PatchCase& c : patchCases)
    {
        SharedPtr<XMLFile> file = MakeFile(c.document);
        // The steps are wrapped in one <patch> root so the patch parses as a single document.
        SharedPtr<XMLFile> patch = MakeFile((std::string("<patch>") + c.patch + "</patch>").c_str());
        file->Patch(patch);
        EXPECT_EQ(c.expected, RawText(*file)) << c.name;
        // Applying a patch never changes the patch itself.
        EXPECT_EQ(std::string("<patch>"), RawText(*patch).substr(0, 7)) << c.name;
    }
}

TEST_F(XMLFileTest, PatchWithNothingChangesNothing)
{
    SharedPtr<XMLFile> file = MakeFile("<r><a/></r>");
    file->Patch(static_cast<XMLFile*>(nullptr));
    // A null file and a null element are both ignored.
    file->Patch(XMLElement());
    // An element from an XPath result carries no plain node.
    SharedPtr<XMLFile> patch = MakeFile("<patch><remove sel=\"/r/a\"/></patch>");
    // The element returned by SelectSingle is ignored as well, so the remove step has not run when
    // the next line checks.
    file->Patch(patch->GetRoot().SelectSingle("/patch"));
    EXPECT_EQ("<r><a/></r>", RawText(*file));
    // The same patch passed through GetRoot runs and removes a.
    file->Patch(patch->GetRoot());
    EXPECT_EQ("<r/>", RawText(*file));
}

TEST_F(XMLFileTest, InheritWithoutCacheFails)
{
    SharedPtr<XMLFile> file = MakeFile();
    // This fixture registers no ResourceCache, so the parent named by inherit cannot be fetched
    // and FromString returns false.
    EXPECT_FALSE(file->FromString("<r inherit=\"base.xml\"><add sel=\"/r\"><x/></add></r>"));
    // The document keeps the patch text.
    EXPECT_EQ("r", file->GetRoot().GetName());
    EXPECT_TRUE(file->GetRoot().HasChild("add"));
}

class XMLFileInheritTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = new Context();
        XMLFile::RegisterObject(context_);
        // Registering FileSystem and ResourceCache as subsystems is what lets inherit attributes
        // resolve, as the test without them shows.
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        // Adding the temp directory makes names such as "base.xml" in inherit attributes resolve
        // relative to it.
        ASSERT_TRUE(cache_->AddResourceDir(dir_.Path().c_str()));
    }

    void Write(const char* name, const char* text) { dir_.WriteFile(name, text); }

    // Loads on the first request for a name and returns null when loading fails.
    XMLFile* Get(const char* name) { return cache_->GetResource<XMLFile>(name); }

    SharedPtr<Context> context_;
    ResourceCache* cache_ = nullptr;
    MorvekTest::TempDirectory dir_;
};

TEST_F(XMLFileInheritTest, PatchAppliesToACopyOfTheParent)
{
    const char* baseText = "<r><a/><b n=\"1\"/></r>";
    const char* childText =
        "<r inherit=\"base.xml\"><add sel=\"/r\"><c/></add><replace sel=\"/r/b/@n\">2</replace></r>";
    Write("base.xml", baseText);
    Write("child.xml", childText);

    XMLFile* child = Get("child.xml");
    ASSERT_NE(nullptr, child);
    // The parent's <r><a/><b n="1"/></r> gets c appended and b's n replaced by 2.
    EXPECT_EQ("<r><a/><b n=\"2\"/><c/></r>", RawText(*child));
    XMLFile* base = Get("base.xml");
    ASSERT_NE(nullptr, base);
    EXPECT_EQ("<r><a/><b n=\"1\"/></r>", RawText(*base));
    // The base counts only its own source and stays unchanged, since the patch ran on a copy.
    EXPECT_EQ(strlen(baseText), base->GetMemoryUse());
    // The child's memory use adds the parent's source size to its own.
    EXPECT_EQ(strlen(childText) + strlen(baseText), child->GetMemoryUse());
}

TEST_F(XMLFileInheritTest, ParentsMayInheritInTurn)
{
    Write("Sub/grand.xml", "<r><g/></r>");
    Write("parent.xml", "<r inherit=\"Sub/grand.xml\"><add sel=\"/r\"><p/></add></r>");
    Write("child.xml", "<r inherit=\"parent.xml\"><add sel=\"/r\"><c/></add><remove sel=\"/r/g\"/></r>");
    XMLFile* child = Get("child.xml");
    ASSERT_NE(nullptr, child);
    // grand gives g, parent appends p, child appends c and removes g, leaving p and c.
    EXPECT_EQ("<r><p/><c/></r>", RawText(*child));
    // The parent in the cache still holds g; the child's removal touched only its own copy.
    EXPECT_EQ("<r><g/><p/></r>", RawText(*Get("parent.xml")));
}

TEST_F(XMLFileInheritTest, MissingParentFailsAndKeepsPatchText)
{
    Write("orphan.xml", "<r inherit=\"missing.xml\"><add sel=\"/r\"><x/></add></r>");
    // The cache yields nothing for a document whose parent cannot be found.
    EXPECT_EQ(nullptr, Get("orphan.xml"));

    File source(context_, (dir_ / "orphan.xml").c_str());
    SharedPtr<XMLFile> file(new XMLFile(context_));
    EXPECT_FALSE(file->Load(source));
    // Loaded directly, the failure leaves the unpatched text in place rather than clearing it.
    EXPECT_EQ("<r inherit=\"missing.xml\"><add sel=\"/r\"><x/></add></r>", RawText(*file));
}

TEST_F(XMLFileInheritTest, InheritanceCyclesFail)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        const char* requested;
    };
    const Case cases[] = {
        {"itself", {{"self.xml", "<r inherit=\"self.xml\"/>"}}, "self.xml"},
        {"itself in another spelling", {{"self2.xml", "<r inherit=\"./SELF2.xml\"/>"}}, "self2.xml"},
        {"two files", {{"a.xml", "<r inherit=\"b.xml\"/>"}, {"b.xml", "<r inherit=\"a.xml\"/>"}}, "a.xml"},
        {"three files",
            {{"x.xml", "<r inherit=\"y.xml\"/>"}, {"y.xml", "<r inherit=\"z.xml\"/>"},
                {"z.xml", "<r inherit=\"x.xml\"/>"}},
            "y.xml"},
    };
    for (const Case& c : cases)
    {
        // Files from every case stay in the directory, so each case uses names of its own.
        for (const auto& file : c.files)
            Write(file.first, file.second);
        EXPECT_EQ(nullptr, Get(c.requested)) << c.name;
        for (const auto& file : c.files)
            EXPECT_EQ(nullptr, Get(file.first)) << c.name << ": " << file.first;
    }

    // A document outside the cache inheriting into a cycle fails as well.
    SharedPtr<XMLFile> file(new XMLFile(context_));
    // a.xml still inherits b.xml from the two-file case, so this document leads into that cycle.
    EXPECT_FALSE(file->FromString("<r inherit=\"a.xml\"/>"));

    // The cycle checks leave no trace: a sound chain still loads afterwards.
    Write("ok.xml", "<r><ok/></r>");
    Write("fine.xml", "<r inherit=\"ok.xml\"/>");
    ASSERT_NE(nullptr, Get("fine.xml"));
    EXPECT_EQ("<r><ok/></r>", RawText(*Get("fine.xml")));
}

TEST_F(XMLFileInheritTest, MalformedParentFails)
{
    Write("broken.xml", "<r><unclosed></r>");
    Write("child.xml", "<r inherit=\"broken.xml\"/>");
    // A parent that does not parse makes its child fail too.
    EXPECT_EQ(nullptr, Get("child.xml"));
}

// Inheriting documents loaded on the background loader's thread, which cannot take resources from the
// cache there: the parent is queued in turn and the patch applied when the main thread finishes the file.
class LoadCounter : public Object
{
    // Counts, per resource name, every background-loaded event and those reporting success, so the
    // tests can check how often each file finished.
    MORVEK_OBJECT(LoadCounter, Object);

public:
    explicit LoadCounter(Context* context) : Object(context)
    {
        // Subscribed without a sender, so it hears the event from any object.
        SubscribeToEvent(E_RESOURCEBACKGROUNDLOADED, MORVEK_HANDLER(LoadCounter, HandleLoaded));
    }

    void HandleLoaded(StringHash /*eventType*/, VariantMap& eventData)
    {
        const std::string name = eventData[ResourceBackgroundLoaded::P_RESOURCENAME].GetString().CString();
        // std::map operator[] starts a new name at 0, so names never announced read back as 0 in
        // the checks.
        ++loaded_[name];
        if (eventData[ResourceBackgroundLoaded::P_SUCCESS].GetBool())
            ++succeeded_[name];
    }

    std::map<std::string, int> loaded_;
    std::map<std::string, int> succeeded_;
};

class XMLFileInheritThreaded : public XMLFileInheritTest
{
protected:
    void SetUp() override
    {
        // Marks the test thread as the main thread before the cache exists, so the thread that
        // sends the frame events below is the one taken as main.
        Thread::SetMainThread();
        XMLFileInheritTest::SetUp();
        // Made after the base SetUp, which creates context_.
        counter_ = new LoadCounter(context_);
    }

    bool RunFramesUntilDone()
    {
        // The frames are what let the cache finish queued loads on this thread. Up to 5000 of them
        // are sent with a frame number and a 16 ms step, with 1 ms of sleep between frames for the
        // loader threads. The result is false if work is still queued after that, which is at
        // least 5 seconds of sleeping.
        for (int frame = 0; frame < 5000; ++frame)
        {
            if (!cache_->GetNumBackgroundLoadResources())
                return true;
            VariantMap& eventData = context_->GetEventDataMap();
            eventData[BeginFrame::P_FRAMENUMBER] = frame;
            eventData[BeginFrame::P_TIMESTEP] = 0.016f;
            cache_->SendEvent(E_BEGINFRAME, eventData);
            Platform::Sleep(1);
        }
        return false;
    }

    SharedPtr<LoadCounter> counter_;
};

TEST_F(XMLFileInheritThreaded, InheritingDocumentsLoadInTheBackgroundAsInTheForeground)
{
    // Chains of three, parents shared by several children, and plain documents among them.
    std::vector<std::string> names;
    // Five groups of a Base, a Middle inheriting it and three children: child 0 inherits the Base
    // directly, children 1 and 2 the Middle, so 25 files in all with shared parents.
    for (int i = 0; i < 5; ++i)
    {
        const std::string base = "Base" + std::to_string(i) + ".xml";
        const std::string middle = "Middle" + std::to_string(i) + ".xml";
        // <gone/> is there so every child's remove step has something to take out.
        dir_.WriteFile(base, "<r><base i=\"" + std::to_string(i) + "\"/><gone/></r>");
        dir_.WriteFile(middle, "<r inherit=\"" + base + "\"><add sel=\"/r\"><middle/></add></r>");
        names.push_back(base);
        names.push_back(middle);
        for (int j = 0; j < 3; ++j)
        {
            const std::string child = "Child" + std::to_string(i) + "_" + std::to_string(j) + ".xml";
            dir_.WriteFile(child,
                "<r inherit=\"" + (j ? middle : base) + "\"><add sel=\"/r\"><c j=\"" + std::to_string(j) +
                    "\"/></add><remove sel=\"/r/gone\"/></r>");
            names.push_back(child);
        }
    }
    // Children first, so that their parents are still to come when they are read.
    std::vector<std::string> order(names.rbegin(), names.rend());
    for (const std::string& name : order)
        cache_->BackgroundLoadResource<XMLFile>(name.c_str());
    ASSERT_TRUE(RunFramesUntilDone());

    // The same documents loaded in the foreground by a second cache.
    SharedPtr<Context> other(new Context());
    XMLFile::RegisterObject(other);
    other->RegisterSubsystem(new FileSystem(other));
    SharedPtr<ResourceCache> foreground(new ResourceCache(other));
    other->RegisterSubsystem(foreground);
    ASSERT_TRUE(foreground->AddResourceDir(dir_.Path().c_str()));
    for (const std::string& name : names)
    {
        // Each file is announced once and succeeds once, including parents that were both queued
        // by their children and requested on their own.
        EXPECT_EQ(counter_->loaded_[name], 1) << name;
        EXPECT_EQ(counter_->succeeded_[name], 1) << name;
        // FindResource only looks in the cache and does not load, so a missing entry means the
        // background load did not keep it.
        XMLFile* file = static_cast<XMLFile*>(cache_->FindResource(XMLFile::GetTypeStatic(), StringHash(name.c_str())));
        ASSERT_NE(file, nullptr) << name;
        XMLFile* expected = foreground->GetResource<XMLFile>(name.c_str());
        ASSERT_NE(expected, nullptr) << name;
        EXPECT_EQ(RawText(*file), RawText(*expected)) << name;
        EXPECT_EQ(file->GetMemoryUse(), expected->GetMemoryUse()) << name;
    }
    // Child2_1 inherits Middle2, which inherits Base2: Base2 gives base i="2" and gone, Middle2
    // appends middle, and the child appends c j="1" and removes gone.
    EXPECT_EQ(RawText(*Get("Child2_1.xml")), "<r><base i=\"2\"/><middle/><c j=\"1\"/></r>");
}

TEST_F(XMLFileInheritThreaded, CyclesAndMissingParentsFailInTheBackground)
{
    Write("self.xml", "<r inherit=\"self.xml\"/>");
    Write("a.xml", "<r inherit=\"b.xml\"/>");
    Write("b.xml", "<r inherit=\"a.xml\"/>");
    Write("orphan.xml", "<r inherit=\"missing.xml\"><add sel=\"/r\"><x/></add></r>");
    Write("fine.xml", "<r inherit=\"ok.xml\"/>");
    Write("ok.xml", "<r><ok/></r>");
    // b.xml and ok.xml are never requested directly; each is reached only as a parent.
    for (const char* name : {"self.xml", "a.xml", "orphan.xml", "fine.xml"})
        cache_->BackgroundLoadResource<XMLFile>(name);
    ASSERT_TRUE(RunFramesUntilDone());
    for (const char* name : {"self.xml", "a.xml", "b.xml", "orphan.xml"})
    {
        // b.xml, reached only through a.xml, also fails and is absent from the cache.
        EXPECT_EQ(counter_->succeeded_[name], 0) << name;
        EXPECT_EQ(cache_->FindResource(XMLFile::GetTypeStatic(), StringHash(name)), nullptr) << name;
    }
    EXPECT_EQ(counter_->succeeded_["fine.xml"], 1);
    // ok.xml, reached only through fine.xml, still counts one success of its own.
    EXPECT_EQ(counter_->succeeded_["ok.xml"], 1);
    EXPECT_EQ(RawText(*Get("fine.xml")), "<r><ok/></r>");
}

}
