// The default game's scripts never call the script log or the print functions: "log" is null, so a call through
// it ends the calling function with an exception, and the print functions write nothing anyone would see.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

TEST(DefaultGameScripts, NeitherLogNorPrint)
{
    // A member of "log", or a global print function (not a method of the same name, such as File's).
    const std::regex call(R"((^|[^.\w])(log\s*\.|(Print|Write|Debug|Info|Warning|Error|PrintCallStack)\s*\())");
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
            EXPECT_FALSE(std::regex_search(code, call)) << entry.path().string() << ":" << row << ": " << line;
        }
    }
    EXPECT_GT(scripts, 0);
}
