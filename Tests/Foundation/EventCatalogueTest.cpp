#include <Morvek/Foundation/AudioNames.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/DrawableEvents.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/RenderPassNames.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Foundation/WorkQueueEvents.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// One line of a catalogue header as the table expects it: the event or name, or a parameter with its type.
struct CatalogueLine
{
    std::string kind; // "event", "param" or "name"
    std::string text;
    std::string type;
    bool operator==(const CatalogueLine& rhs) const { return kind == rhs.kind && text == rhs.text && type == rhs.type; }
};

std::string ToUpper(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

struct CatalogueEntry
{
    std::string header;
    std::string text;
    unsigned expected;
    StringHash value;
};

struct Catalogue
{
    std::vector<CatalogueEntry> entries;
    std::map<std::string, std::vector<CatalogueLine>> lines; // by header
    std::vector<std::pair<std::string, std::string>> strings; // String constants: value, text
};

// One row of the catalogue table. A parameter belongs to the header of the event before it; a String constant
// keeps its value's text.
struct CatalogueRow
{
    const char* kind; // "event", "param", "name" or "string"
    const char* header;
    const char* text;
    unsigned expected;
    StringHash value;
    const char* type; // parameter value type, or a String constant's value
};

const Catalogue& GetCatalogue()
{
    // A static table rather than code per entry: compiles in a fraction of the time.
    // clang-format off
    static const CatalogueRow rows[] = {
#define CATALOGUE_EVENT(file, text, id, hash) {"event", file, text, hash, id, ""},
#define CATALOGUE_PARAM(event, id, text, hash, type) {"param", nullptr, text, hash, id, type},
#define CATALOGUE_NAME(file, id, text, hash) {"name", file, text, hash, id, ""},
#define CATALOGUE_STRING(file, id, text, hash) {"string", file, text, hash, StringHash(id), id.CString()},
#include "EventCatalogueTable.inc"
#undef CATALOGUE_EVENT
#undef CATALOGUE_PARAM
#undef CATALOGUE_NAME
#undef CATALOGUE_STRING
    };
    // clang-format on
    static const Catalogue catalogue = [] {
        Catalogue c;
        std::string header;
        for (const CatalogueRow& row : rows)
        {
            const std::string kind = row.kind;
            if (row.header)
                header = row.header;
            c.entries.push_back({header, row.text, row.expected, row.value});
            if (kind == "string")
                c.strings.push_back({row.type, row.text});
            else
                c.lines[header].push_back({kind, row.text, kind == "param" ? row.type : ""});
        }
        return c;
    }();
    return catalogue;
}

// Text between two markers of a line, or "" when the line does not have them.
std::string Between(const std::string& line, const std::string& open, const std::string& close)
{
    const size_t begin = line.find(open);
    if (begin == std::string::npos)
        return std::string();
    const size_t end = line.find(close, begin + open.size());
    return end == std::string::npos ? std::string() : line.substr(begin + open.size(), end - begin - open.size());
}

bool StartsWith(const std::string& line, const std::string& prefix)
{
    return line.compare(0, prefix.size(), prefix) == 0;
}

// Reads the declaration lines of a catalogue header in their order.
std::vector<CatalogueLine> ReadHeader(const std::string& name)
{
    std::ifstream file(std::string(MORVEK_SOURCE_DIR) + "/Source/Morvek/Foundation/" + name + ".h");
    EXPECT_TRUE(file.good()) << name;
    std::vector<CatalogueLine> result;
    std::string line;
    while (std::getline(file, line))
    {
        if (StartsWith(line, "MORVEK_EVENT(E_"))
        {
            // MORVEK_EVENT(E_ID, Name)
            const std::string args = Between(line, "(", ")");
            const std::string text = args.substr(args.find(", ") + 2);
            EXPECT_EQ("MORVEK_EVENT(E_" + ToUpper(text) + ", " + text + ")", line) << name;
            result.push_back({"event", text, ""});
        }
        else if (StartsWith(line, "    MORVEK_PARAM(P_"))
        {
            // MORVEK_PARAM(P_ID, Name); // type
            const std::string args = Between(line, "(", ")");
            const std::string text = args.substr(args.find(", ") + 2);
            const std::string type = line.substr(line.find("); // ") + 6);
            EXPECT_EQ("    MORVEK_PARAM(P_" + ToUpper(text) + ", " + text + "); // " + type, line) << name;
            result.push_back({"param", text, type});
        }
        else if (StartsWith(line, "MORVEK_NAME("))
            result.push_back({"name", Between(line, "\"", "\""), ""});
        else
            EXPECT_TRUE(line.find("MORVEK_EVENT") == std::string::npos &&
                line.find("MORVEK_PARAM") == std::string::npos && line.find("MORVEK_NAME(") == std::string::npos)
                << name << ": declaration in an unexpected form: " << line;
    }
    return result;
}

} // namespace

TEST(EventCatalogue, EveryConstantIsTheHashOfItsText)
{
    const Catalogue& catalogue = GetCatalogue();
    ASSERT_GT(catalogue.entries.size(), 400u);
    for (const CatalogueEntry& entry : catalogue.entries)
    {
        EXPECT_EQ(entry.expected, entry.value.Value()) << entry.header << ": \"" << entry.text << "\"";
        EXPECT_EQ(StringHash(entry.text.c_str()), entry.value) << entry.text;
    }
}

TEST(EventCatalogue, HeadersDeclareExactlyTheCataloguedNamesInOrder)
{
    // Events with their parameters in declared order and with their value types; nothing extra.
    for (const auto& [header, expected] : GetCatalogue().lines)
    {
        const std::vector<CatalogueLine> actual = ReadHeader(header);
        ASSERT_EQ(expected.size(), actual.size()) << header;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(expected[i] == actual[i])
                << header << " line " << i << ": expected " << expected[i].kind << " " << expected[i].text << " "
                << expected[i].type << ", found " << actual[i].kind << " " << actual[i].text << " " << actual[i].type;
    }
}

TEST(EventCatalogue, SoundTypeNames)
{
    const Catalogue& catalogue = GetCatalogue();
    ASSERT_EQ(5u, catalogue.strings.size());
    for (const auto& [value, text] : catalogue.strings)
        EXPECT_EQ(text, value);
    // The sound type "Master" and the master gain key are one entry.
    EXPECT_EQ(SOUND_MASTER_HASH, StringHash(SOUND_MASTER));
}

TEST(EventCatalogue, SharedNamesAreOneKey)
{
    EXPECT_EQ(E_PRESSED, SliderPaged::P_PRESSED);
    EXPECT_EQ(BeginFrame::P_TIMESTEP, Update::P_TIMESTEP);
    EXPECT_EQ(SceneUpdate::P_TIMESTEP, PostRenderUpdate::P_TIMESTEP);
    EXPECT_EQ(UIMouseClick::P_ELEMENT, DragBegin::P_ELEMENT);
    EXPECT_EQ(MouseMove::P_X, WindowPos::P_X);
    EXPECT_NE(E_PRESSED, E_SLIDERPAGED);
    EXPECT_EQ(0x369389A9u, E_UPDATE.Value());
}
