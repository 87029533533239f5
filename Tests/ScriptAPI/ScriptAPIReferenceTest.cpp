// The script API reference page, docs/ScriptAPI.md, built from a fresh script engine's registrations and the
// engine's event headers. MORVEK_WRITE_SCRIPT_API=1 writes the page; the test fails while the committed page
// differs from what the engine registers.
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptAPIDump.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

const char* const PAGE_PATH = MORVEK_SOURCE_DIR "/docs/ScriptAPI.md";

void DoNothing() {}

/// A fresh script subsystem's page, as committed.
struct ReferenceFixture
{
    ReferenceFixture() : context_(new Context()), script_(new Script(context_)) {}

    std::string Build() const
    {
        const String page = BuildScriptAPIReference(context_, script_->GetScriptEngine(), MORVEK_SOURCE_DIR);
        return std::string(page.CString(), page.Length());
    }

    SharedPtr<Context> context_;
    SharedPtr<Script> script_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// The event names declared in the engine's event headers, read from the files themselves.
std::vector<std::string> EngineEventNames()
{
    std::vector<std::string> names;
    const std::filesystem::path dir = std::filesystem::path(MORVEK_SOURCE_DIR) / "Source" / "Morvek";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    {
        const std::string name = entry.path().filename().string();
        if (name.size() < 8 || name.compare(name.size() - 8, 8, "Events.h") != 0)
            continue;
        for (const std::string& line : MorvekTest::TempDirectory::ReadLines(entry.path().string()))
        {
            // MORVEK_EVENT(E_ID, Name)
            if (line.rfind("MORVEK_EVENT(", 0) == 0)
                names.push_back(line.substr(line.find(", ") + 2, line.find(')') - line.find(", ") - 2));
        }
    }
    return names;
}

/// Whether the text holds a hexadecimal number as long as an address (defaults such as 0xffffffff are shorter).
bool HasAddress(const std::string& text)
{
    for (size_t pos = text.find("0x"); pos != std::string::npos; pos = text.find("0x", pos + 2))
    {
        size_t digits = 0;
        while (pos + 2 + digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos + 2 + digits])))
            ++digits;
        if (digits > 8)
            return true;
    }
    return false;
}

/// The anchor a Markdown renderer gives a heading.
std::string Anchor(const std::string& heading)
{
    std::string anchor;
    for (const char c : heading)
    {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

}

TEST(ScriptAPIReference, CommittedPageIsCurrent)
{
    ReferenceFixture f;
    ASSERT_TRUE(f.script_->IsAPIValid());
    const std::string page = f.Build();
    if (std::getenv("MORVEK_WRITE_SCRIPT_API"))
    {
        std::filesystem::create_directories(std::filesystem::path(PAGE_PATH).parent_path());
        std::ofstream(PAGE_PATH, std::ios::binary) << page;
    }

    const std::string committed = MorvekTest::TempDirectory::ReadFile(PAGE_PATH);
    if (committed == page)
        return;
    // Say where it differs first, and how to bring it up to date.
    const std::vector<std::string> built = Lines(page);
    const std::vector<std::string> read = Lines(committed);
    size_t line = 0;
    while (line < built.size() && line < read.size() && built[line] == read[line])
        ++line;
    ADD_FAILURE() << "docs/ScriptAPI.md differs from the script API the engine registers, from line " << line + 1
                  << ":\n  committed: " << (line < read.size() ? read[line] : "(end of file)")
                  << "\n  built:     " << (line < built.size() ? built[line] : "(end of file)")
                  << "\nWrite it again from the build directory with\n"
                  << "  MORVEK_WRITE_SCRIPT_API=1 Tests/ScriptAPITests --gtest_filter=ScriptAPIReference.*\n"
                  << "and commit docs/ScriptAPI.md.";
}

TEST(ScriptAPIReference, PageListsEveryClassAndEvent)
{
    ReferenceFixture f;
    const std::string page = f.Build();
    // Nothing that depends on the run: a second engine gives the same page.
    EXPECT_TRUE(page == ReferenceFixture().Build());
    EXPECT_FALSE(HasAddress(page));

    const std::vector<std::string> lines = Lines(page);
    std::set<std::string> anchors;
    std::set<std::string> classHeadings;
    std::string section;
    for (const std::string& line : lines)
    {
        if (line.rfind("#", 0) != 0)
            continue;
        const std::string heading = line.substr(line.find(' ') + 1);
        EXPECT_TRUE(anchors.insert(Anchor(heading)).second) << "two headings share the anchor of " << heading;
        if (line.rfind("## ", 0) == 0)
            section = heading;
        else if (line.rfind("### ", 0) == 0 && section == "Classes")
            classHeadings.insert(heading);
    }
    // Every link of the contents leads to a heading.
    for (size_t pos = page.find("](#"); pos != std::string::npos; pos = page.find("](#", pos + 1))
    {
        const std::string target = page.substr(pos + 3, page.find(')', pos) - pos - 3);
        EXPECT_EQ(anchors.count(target), 1u) << target;
    }

    asIScriptEngine* engine = f.script_->GetScriptEngine();
    EXPECT_EQ(classHeadings.size(), engine->GetObjectTypeCount());
    for (asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
        EXPECT_EQ(classHeadings.count(engine->GetObjectTypeByIndex(i)->GetName()), 1u);

    const std::vector<std::string> events = EngineEventNames();
    EXPECT_GT(events.size(), 100u);
    for (const std::string& event : events)
        EXPECT_TRUE(Contains(page, "\n| `" + event + "` | ")) << event;

    // What a newcomer looks for: factory forms, enumeration and constant values, event parameters, operators,
    // style names.
    static const char* const rows[] = {
        "\n### Scene\n\nReference type: held by handle (`Scene@`), alive while a handle holds it.\n\nConstructors:\n\n"
        "- `Scene@ Scene()`\n",
        "\n- `Vector3(float, float, float)`\n",
        "\n- `T[]@ Array(uint)`\n",
        "\n- initialisation list `{ repeat T }`\n",
        "\n- `const int KEY_ESC = 27`\n",
        "\n- `MM_RELATIVE` = 1\n",
        "\n- `Input@ input` (read-only)\n",
        "\n| `Released` | `Element` Ptr |\n",
        "\n| `BeginFrame` | `FrameNumber` int, `TimeStep` float |\n",
        "\n| `EndFrame` | none |\n",
        "\n- `Variant& opIndex(const String&in)`\n",
        "\n- `void SubscribeToEvent(const String&in, const String&in)`\n",
        // The default style file's names, for SetStyle.
        " `CloseButton`,",
    };
    for (const char* row : rows)
        EXPECT_TRUE(Contains(page, row)) << row;
}

TEST(ScriptAPIReference, PageShowsRegistrationsAsDeclared)
{
    ReferenceFixture f;
    asIScriptEngine* engine = f.script_->GetScriptEngine();
    ASSERT_GE(engine->RegisterGlobalFunction("void ReferenceArrays(const int[]&in values, String[]&out names)",
                  asFUNCTION(DoNothing), asCALL_CDECL),
        0);
    ASSERT_GE(engine->RegisterObjectMethod("Timer", "void OldReset(int, const String&in = \"deprecated:use Reset\")",
                  asFUNCTION(DoNothing), asCALL_CDECL_OBJLAST),
        0);
    const std::string page = f.Build();
    // Parameter names and directions as registered; the deprecation marker becomes a remark.
    EXPECT_TRUE(Contains(page, "\n- `void ReferenceArrays(const int[]&in values, String[]&out names)`\n"));
    EXPECT_TRUE(Contains(page, "\n- `void OldReset(int)` (deprecated)\n"));
    // Without a source tree there are no events, and the rest stands.
    const String withoutEvents = BuildScriptAPIReference(f.context_, engine, "/nonexistent/tree");
    EXPECT_FALSE(withoutEvents.Contains("| `Update` |"));
    EXPECT_TRUE(withoutEvents.Contains("\n## Events\n"));
    EXPECT_TRUE(withoutEvents.Contains("\n- `void ReferenceArrays("));
    EXPECT_EQ(BuildScriptAPIReference(f.context_, nullptr, MORVEK_SOURCE_DIR), String());
}
