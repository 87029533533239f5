// The default game's scripts never call the script log or the print functions: "log" is null, so a call through
// it ends the calling function with an exception, and the print functions write nothing anyone would see.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

bool IsNamePart(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

/// Whether the code uses the name as a whole word, not as a member of something else (such as File's Write),
/// followed by the character after any spaces.
bool UsesName(const std::string& code, const std::string& name, char next)
{
    for (size_t pos = code.find(name); pos != std::string::npos; pos = code.find(name, pos + 1))
    {
        if (pos > 0 && (IsNamePart(code[pos - 1]) || code[pos - 1] == '.'))
            continue;
        size_t after = pos + name.size();
        while (after < code.size() && code[after] == ' ')
            ++after;
        if (after < code.size() && code[after] == next)
            return true;
    }
    return false;
}

}

TEST(DefaultGameScripts, NeitherLogNorPrint)
{
    int scripts = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(MORVEK_SOURCE_DIR) / "bin/Data"))
    {
        const std::string extension = entry.path().extension().string();
        if (extension != ".as" && extension != ".asc")
            continue;
        ++scripts;
        std::ifstream file(entry.path());
        std::string line;
        for (int row = 1; std::getline(file, line); ++row)
        {
            const std::string code = line.substr(0, line.find("//"));
            bool uses = UsesName(code, "log", '.');
            for (const char* print : {"Print", "Write", "Debug", "Info", "Warning", "Error", "PrintCallStack"})
                uses = uses || UsesName(code, print, '(');
            EXPECT_FALSE(uses) << entry.path().string() << ":" << row << ": " << line;
        }
    }
    EXPECT_GT(scripts, 0);
}
