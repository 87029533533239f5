// Temporary directories for tests, removed with their contents.
#pragma once

#include <string>
#include <vector>

namespace MorvekTest
{

/// A fresh directory under the system's temporary folder, removed with everything in it on destruction.
class TempDirectory
{
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    /// Absolute path with a trailing slash.
    const std::string& Path() const { return path_; }
    /// Path of a name inside the directory.
    std::string operator/(const std::string& name) const { return path_ + name; }
    /// Write a file (creating parent folders) and return its full path.
    std::string WriteFile(const std::string& name, const std::string& contents) const;
    /// Read a whole file; empty when it cannot be opened.
    static std::string ReadFile(const std::string& fullPath);
    /// Read a text file as lines, without their line ends ("\n" or "\r\n"); none when it cannot be opened.
    static std::vector<std::string> ReadLines(const std::string& fullPath);

private:
    std::string path_;
};

}
