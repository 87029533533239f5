/*
 * Checks the engine's header layout against the umbrella header Morvek.h and the private list
 * PrivateHeaders.txt under the source tree. It first reads three things: the umbrella's engine
 * includes, the private list (each name mapped to an installed flag) and the text of every other
 * .h under Source/Morvek, each keyed by its path from Source. Each header must then be in the
 * umbrella exactly when it is not private. A private header must carry the installed mark exactly
 * when some installed header includes it, and every listed name must exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

// A path that cannot be opened gives an empty string, which is how the test notices a missing
// Morvek.h.
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The engine headers a header includes, as "Morvek/<Area>/<Name>.h".
std::set<std::string> EngineIncludes(const std::string& text)
{
    // Only angle-bracket includes under Morvek/ that end in .h are taken, so quoted or third-party
    // includes never count, and the set drops repeats.
    static const std::regex include("#include <(Morvek/[^>]+\\.h)>");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), include); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

}

// Every public header must be reachable through the umbrella header; the private ones (PrivateHeaders.txt) must not
// be, and a consumer must find every header that an installed one includes.
TEST(UmbrellaHeader, IncludesEveryPublicHeader)
{
    const fs::path sourceRoot = fs::path(MORVEK_SOURCE_DIR) / "Source";
    const std::string umbrella = ReadText(sourceRoot / "Morvek" / "Morvek.h");
    ASSERT_FALSE(umbrella.empty());
    const std::set<std::string> listed = EngineIncludes(umbrella);

    // Private header name -> installed.
    std::map<std::string, bool> privateHeaders;
    std::ifstream list(sourceRoot / "Morvek" / "PrivateHeaders.txt");
    ASSERT_TRUE(list.good());
    for (std::string line; std::getline(list, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string name;
        std::string mark;
        // Each line is a header path, optionally followed by the word installed. Words after that
        // are ignored, and a repeated name keeps the mark from its last line.
        words >> name >> mark;
        EXPECT_TRUE(mark.empty() || mark == "installed") << "PrivateHeaders.txt: '" << line << "'";
        privateHeaders[name] = mark == "installed";
    }

    // Header name -> its text.
    std::map<std::string, std::string> headers;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot / "Morvek"))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".h")
            continue;
        // Paths relative to Source with forward slashes, e.g. Morvek/Foundation/Matrix4.h, match
        // the form that EngineIncludes yields, so the maps and sets compare directly.
        const std::string relative = fs::relative(entry.path(), sourceRoot).generic_string();
        if (relative != "Morvek/Morvek.h")
            headers[relative] = ReadText(entry.path());
    }

    for (const auto& [name, text] : headers)
    {
        const bool isPrivate = privateHeaders.count(name) > 0;
        if (!isPrivate && !listed.count(name))
            ADD_FAILURE() << "Morvek.h does not include <" << name << "> (or PrivateHeaders.txt does not list it)";
        if (isPrivate && listed.count(name))
            ADD_FAILURE() << "Morvek.h includes the private header <" << name << ">";
    }

    std::set<std::string> includedByInstalled;
    for (const auto& [name, text] : headers)
    {
        const auto found = privateHeaders.find(name);
        // A header absent from the list is public and so installed. Its engine includes, like
        // those of a private header marked installed, must reach consumers.
        if (found == privateHeaders.end() || found->second)
        {
            for (const std::string& included : EngineIncludes(text))
                includedByInstalled.insert(included);
        }
    }
    for (const auto& [name, installed] : privateHeaders)
    {
        if (!headers.count(name))
            ADD_FAILURE() << "PrivateHeaders.txt lists <" << name << ">, which does not exist";
        else if (!installed && includedByInstalled.count(name))
            ADD_FAILURE() << "<" << name << "> is included by an installed header: mark it installed";
        else if (installed && !includedByInstalled.count(name))
            ADD_FAILURE() << "<" << name << "> is marked installed, but no installed header includes it";
    }
}
