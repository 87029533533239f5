/*
 * Tests the script subsystem's API dump in both output modes by capturing everything it writes to
 * the raw log. DumpFixture builds a context and a Script. It registers a test object type with
 * attributes in several edit modes, plus one extra global function and one extra Timer method. Its
 * Dump call installs a Sink only around DumpAPI, so the returned string holds exactly that dump.
 * The documentation test checks page layout, attributes, classes, enums and globals, and compares
 * the event list with event declarations counted directly from the engine's headers. Other tests
 * cover the code-completion header, a tree without event headers, unknown modes and the sink's
 * lifetime.
 */
#include <Morvek/Foundation/Attribute.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/Script/Script.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

using namespace Morvek;

namespace
{

/// Collects the raw log writes while it exists.
struct Sink
{
    // Installing replaces whatever raw sink was set, and the destructor clears it rather than
    // restoring the earlier one, so Sinks must not nest.
    Sink() { Log::SetRawSink(&Sink::Receive, this); }
    ~Sink() { Log::SetRawSink(nullptr); }

    // The log calls this for each raw write, with the Sink given at install as userData. Appending
    // by length keeps any bytes after an embedded nul.
    static void Receive(const String& message, void* userData)
    {
        static_cast<Sink*>(userData)->text_.append(message.CString(), message.Length());
    }

    std::string text_;
};

/// An object type with attributes of the forms the attribute list treats apart.
class DumpTestObject : public Object
{
    MORVEK_OBJECT(DumpTestObject, Object);

public:
    explicit DumpTestObject(Context* context) : Object(context) {}
};

void DoNothing() {}

struct DumpFixture
{
    // context_ is declared before script_, so it is already built when the Script constructor
    // receives it; members initialise in declaration order.
    DumpFixture() : context_(new Context()), script_(new Script(context_))
    {
        context_->RegisterFactory<DumpTestObject>();
        const StringHash type = DumpTestObject::GetTypeStatic();
        // These four attributes cover the cases the documentation test checks: a default-mode bool
        // whose words get escaped, a file-only buffer marked not editable that must be left out, a
        // Vector3 whose name is written unescaped, and a float. Their registration order is the
        // order expected in the output.
        context_->RegisterAttribute(type, AttributeInfo(VAR_BOOL, "Is Enabled", size_t(0), Variant(true), AM_DEFAULT));
        context_->RegisterAttribute(type,
            AttributeInfo(VAR_BUFFER, "Script Data", size_t(0), Variant(), AM_FILE | AM_NOEDIT));
        context_->RegisterAttribute(type, AttributeInfo(VAR_VECTOR3, "A 2D x", size_t(0), Variant(), AM_FILE));
        context_->RegisterAttribute(type, AttributeInfo(VAR_FLOAT, "Speed", size_t(0), Variant(1.0f), AM_FILE));
        // A type whose attributes are all hidden from editing has no section.
        context_->RegisterAttribute(StringHash("Hidden"),
            AttributeInfo(VAR_INT, "Secret", size_t(0), Variant(0), AM_FILE | AM_NOEDIT));

        asIScriptEngine* engine = script_->GetScriptEngine();
        // Two array parameters check that the header mode rewrites each one around its own element
        // type, and that the documentation mode drops the "in" from "&in".
        EXPECT_GE(engine->RegisterGlobalFunction("void DumpTwoArrays(const int[]&in, String[]&)", asFUNCTION(DoNothing),
                      asCALL_CDECL),
            0);
        // The default argument string marks the method as deprecated. The expected output shows
        // the method with that parameter removed and a deprecated note added.
        EXPECT_GE(engine->RegisterObjectMethod("Timer",
                      "void OldReset(int, const String&in = \"deprecated:use Reset\")", asFUNCTION(DoNothing),
                      asCALL_CDECL_OBJLAST),
            0);
    }

    // The sink exists only for the DumpAPI call, so nothing logged before or after it ends up in
    // the result.
    std::string Dump(DumpMode mode, const String& sourceTree = String())
    {
        Sink sink;
        script_->DumpAPI(mode, sourceTree);
        return sink.text_;
    }

    SharedPtr<Context> context_;
    SharedPtr<Script> script_;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes just past each match, so matches never overlap: "aa" in "aaaa" counts 2.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size()))
        ++count;
    return count;
}

/// The event declarations of the engine's event headers, counted from the files themselves.
size_t CountEngineEvents()
{
    // Walks every file under Source/Morvek whose name ends in Events.h. It counts only lines that
    // begin with MORVEK_EVENT( at column 0, so indented or commented-out uses are not counted.
    size_t count = 0;
    const std::filesystem::path dir = std::filesystem::path(MORVEK_SOURCE_DIR) / "Source" / "Morvek";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    {
        const std::string name = entry.path().filename().string();
        // A name shorter than the eight-character suffix cannot match, and this check also keeps
        // the compare offset from going below zero.
        if (name.size() < 8 || name.compare(name.size() - 8, 8, "Events.h") != 0)
            continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line))
            count += line.rfind("MORVEK_EVENT(", 0) == 0;
    }
    return count;
}

}

TEST(ScriptAPIDump, DocumentationPages)
{
    DumpFixture f;
    const std::string text = f.Dump(DOXYGEN, MORVEK_SOURCE_DIR);
    // rfind from position 0 can only match at the start, so this is a prefix test: the dump must
    // open the namespace and a doc comment.
    ASSERT_EQ(text.rfind("namespace Morvek\n{\n\n/**\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 6), "*/\n\n}\n");

    // The event list reads every event of the engine's headers.
    EXPECT_TRUE(Contains(text, "\n\\page EventList Event list\n")) << text.substr(0, 500);
    EXPECT_TRUE(Contains(text, "\n## %Core events\n\n### BeginFrame\n- %FrameNumber : int\n- %TimeStep : float\n"));
    const size_t listStart = text.find("\\page EventList");
    const size_t listEnd = text.find("\\page AttributeList");
    ASSERT_LT(listStart, listEnd);
    const std::string eventList = text.substr(listStart, listEnd - listStart);
    // Each event gets one heading, so the number of headings between the event page and the
    // attribute page must equal the number of declarations found in the headers. The next check
    // stops both sides from agreeing at zero.
    EXPECT_EQ(Count(eventList, "\n### "), CountEngineEvents());
    EXPECT_GT(CountEngineEvents(), 20u);

    // Attributes: hidden ones left out, words escaped, lower-case basic types, registration order.
    EXPECT_TRUE(Contains(text, "\n### DumpTestObject\n- %Is %Enabled : bool\n- A 2D x : Vector3\n- %Speed : float\n"))
        << text.substr(listEnd, 600);
    EXPECT_FALSE(Contains(text, "Script Data"));
    EXPECT_FALSE(Contains(text, "Secret"));
    EXPECT_TRUE(Contains(text,
        "\n\\page ScriptAPI Scripting API\n\n\\section ScriptAPI_TableOfContents Table of contents\n"
        "\\ref ScriptAPI_ClassList \"Class list\"<br>\n"));
    EXPECT_TRUE(Contains(text,
        "\\ref ScriptAPI_GlobalConstants \"Global constants\"<br>\n\n"
        "\\section ScriptAPI_ClassList Class list\n\n<a href=\"#Class_"));

    // Classes: methods without operators, properties from accessor pairs and plain fields.
    EXPECT_TRUE(Contains(text, "<a href=\"#Class_StringHash\"><b>StringHash</b></a>\n"));
    // Operator methods such as opEquals and opAssign are left out, and the read-only value
    // accessor is listed as a property marked readonly.
    EXPECT_TRUE(Contains(text,
        "<a name=\"Class_StringHash\"></a>\n\n### StringHash\n\nMethods:\n\n- String ToString() const\n"
        "\nProperties:\n\n- uint value // readonly\n\n"));
    EXPECT_FALSE(Contains(text, "opEquals"));
    EXPECT_FALSE(Contains(text, "opAssign"));
    EXPECT_TRUE(Contains(text, "\n### ResourceRef\n"));
    EXPECT_TRUE(Contains(text, "- String name\n- StringHash type\n"));
    EXPECT_TRUE(Contains(text, "- InterpolationMode interpolationMode\n"));
    EXPECT_TRUE(Contains(text, "- String[] names\n"));
    EXPECT_TRUE(Contains(text, "- Variant[] knot\n"));
    EXPECT_TRUE(Contains(text, "- void OldReset(int) // deprecated\n"));
    // Default arguments other than the deprecation marker stay in the declaration.
    EXPECT_TRUE(Contains(text, "- Vector4 ToVector4(bool = false) const\n"));

    // Enumerations, global functions, global properties and constants.
    EXPECT_TRUE(Contains(text, "\\section ScriptAPI_Enums Enumerations\n"));
    EXPECT_TRUE(Contains(text, "\n### InterpolationMode\n\n- BEZIER_CURVE\n\n"));
    EXPECT_TRUE(Contains(text, "\n### VariantType\n\n- VAR_NONE\n- VAR_INT\n"));
    EXPECT_TRUE(Contains(text, "\\section ScriptAPI_GlobalFunctions Global functions\n"));
    EXPECT_TRUE(Contains(text, "- void DumpTwoArrays(const int[]&, String[]&)\n"));
    EXPECT_TRUE(Contains(text, "- String GetPlatform()\n"));
    EXPECT_TRUE(Contains(text, "\\section ScriptAPI_GlobalProperties Global properties\n"));
    // In this mode the handle keeps its "@"; the header mode drops it.
    EXPECT_TRUE(Contains(text, "- Time@ time // readonly\n"))
        << text.substr(text.find("ScriptAPI_GlobalProperties Global"));
    EXPECT_TRUE(Contains(text, "\\section ScriptAPI_GlobalConstants Global constants\n"));

    // Declarations are sorted by name, whatever their return types.
    const size_t getPlatform = text.find("- String GetPlatform()\n");
    // Sorting by name gives ErrorDialog, GetNumLogicalCPUs, GetPlatform. Sorting by whole
    // declaration would put "String" before "uint" before "void" and reverse that order.
    const size_t getNumLogical = text.find("- uint GetNumLogicalCPUs()\n");
    const size_t errorDialog = text.find("- void ErrorDialog(const String&, const String&)\n");
    ASSERT_NE(errorDialog, std::string::npos);
    EXPECT_LT(errorDialog, getNumLogical);
    EXPECT_LT(getNumLogical, getPlatform);
}

// Uses the same fixture in C_HEADER mode with the default empty source tree. The expected text has
// no Doxygen commands, shows arrays as Array<T> and handles without "@", and puts notes such as
// readonly and deprecated in block comments above each declaration.
TEST(ScriptAPIDump, CodeCompletionHeader)
{
    DumpFixture f;
    const std::string text = f.Dump(C_HEADER);
    ASSERT_EQ(text.rfind("// Script API header intended to be 'force included' in IDE for AngelScript content assist / "
                         "code completion\n\n#define int8 signed char\n",
                  0),
        0u);
    EXPECT_TRUE(Contains(text, "#define null 0\n\n// Classes\n"));
    EXPECT_FALSE(Contains(text, "\\page"));
    EXPECT_FALSE(Contains(text, "\\section"));
    EXPECT_TRUE(Contains(text, "\ntemplate <class T> class Array\n{\n"));
    EXPECT_TRUE(Contains(text,
        "\nclass StringHash\n{\n// Methods:\nString ToString() const;\n\n// Properties:\n"
        "/* readonly */\nuint value;\n};\n"));
    // Arrays in the template form, each around its own element type; handles without "@".
    EXPECT_TRUE(Contains(text, "void DumpTwoArrays(const Array<int>&, Array<String>&);\n"));
    EXPECT_TRUE(Contains(text, "Array<String> GetArguments();\n"));
    EXPECT_TRUE(Contains(text, "Array<String> names;\n"));
    EXPECT_TRUE(Contains(text, "/* deprecated */\nvoid OldReset(int);\n"));
    EXPECT_TRUE(Contains(text, "\n// Enumerations\n"));
    EXPECT_TRUE(Contains(text, "\nenum InterpolationMode\n{\nBEZIER_CURVE,\n};\n"));
    EXPECT_TRUE(Contains(text, "\n// Global functions\n"));
    EXPECT_TRUE(Contains(text, "\n// Global properties\n"));
    EXPECT_TRUE(Contains(text, "/* readonly */\nTime time;\n"));
    EXPECT_TRUE(Contains(text, "\n// Global constants\n"));
    // The documentation mode's closing comment and namespace brace must not appear in the header.
    EXPECT_FALSE(Contains(text, "*/\n\n}\n"));
}

TEST(ScriptAPIDump, EventListNeedsEventHeaders)
{
    DumpFixture f;
    // No headers in the empty path (the working directory) or in a tree without the engine's sources.
    EXPECT_FALSE(Contains(f.Dump(DOXYGEN), "\\page EventList"));
    EXPECT_FALSE(Contains(f.Dump(DOXYGEN, "/nonexistent/tree"), "\\page EventList"));
    // A trailing separator is tried as well as the bare missing path. Without headers only the
    // event page is dropped; the attribute list is still written.
    const std::string text = f.Dump(DOXYGEN, "/nonexistent/tree/");
    EXPECT_FALSE(Contains(text, "\\page EventList"));
    EXPECT_TRUE(Contains(text, "\\page AttributeList"));
}

TEST(ScriptAPIDump, UnknownModeWritesNothing)
{
    DumpFixture f;
    // Mode values other than DOXYGEN and C_HEADER produce no output at all, even when a valid
    // source tree is given.
    EXPECT_EQ(f.Dump(static_cast<DumpMode>(2), MORVEK_SOURCE_DIR), "");
    EXPECT_EQ(f.Dump(static_cast<DumpMode>(-1)), "");
}

TEST(ScriptAPIDump, SinkOnlyWhileInstalled)
{
    // The context makes this thread the main thread, the only one whose raw writes reach the sink.
    SharedPtr<Context> context(new Context());
    std::string text;
    {
        Sink sink;
        // This write happens while the sink is installed, so it lands in the sink's text. The
        // later write, made after the destructor cleared the sink, must not reach the destroyed
        // object.
        Log::WriteRaw("seen");
        text = sink.text_;
    }
    EXPECT_EQ(text, "seen");
    Log::WriteRaw("unseen");
}
