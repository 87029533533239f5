/*
 * Creates a uniquely named directory with mkdtemp, writes and reads files in it for tests, and
 * removes the whole tree when the object dies.
 */
#include "TempDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace MorvekTest
{

TempDirectory::TempDirectory()
{
    // mkdtemp replaces the trailing X characters in place, which is why the pattern is a mutable
    // string.
    std::string pattern = (fs::temp_directory_path() / "morvek-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern + "/";
}

TempDirectory::~TempDirectory()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

std::string TempDirectory::WriteFile(const std::string& name, const std::string& contents) const
{
    const fs::path full = fs::path(path_) / name;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return full.string();
}

std::string TempDirectory::ReadFile(const std::string& fullPath)
{
    std::ifstream in(fullPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> TempDirectory::ReadLines(const std::string& fullPath)
{
    std::vector<std::string> ret;
    std::istringstream text(ReadFile(fullPath));
    std::string line;
    while (std::getline(text, line))
    {
        // Stripping one trailing carriage return makes CRLF files read the same as LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ret.push_back(line);
    }
    return ret;
}

}
