#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

// Every public header must be reachable through the umbrella header.
TEST(UmbrellaHeader, IncludesEveryPublicHeader)
{
    const fs::path sourceRoot = fs::path(MORVEK_SOURCE_DIR) / "Source";
    std::ifstream umbrella(sourceRoot / "Morvek" / "Morvek.h");
    ASSERT_TRUE(umbrella.good());
    std::stringstream text;
    text << umbrella.rdbuf();
    const std::string contents = text.str();

    std::set<std::string> missing;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot / "Morvek"))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".h")
            continue;
        const std::string relative = fs::relative(entry.path(), sourceRoot).generic_string();
        if (relative == "Morvek/Morvek.h")
            continue;
        if (contents.find("#include <" + relative + ">") == std::string::npos)
            missing.insert(relative);
    }
    for (const auto& name : missing)
        ADD_FAILURE() << "Morvek.h does not include <" << name << ">";
}
