// Texts read through a file's read-ahead: the same strings, positions and failures as reading the file itself.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileReadAhead.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;

namespace
{

struct ReadText
{
    std::string text;
    unsigned capacity;
    unsigned position;
    bool failed;
};

// Every text of the stream in turn, as long as it has bytes left.
std::vector<ReadText> ReadTexts(Deserializer& source)
{
    std::vector<ReadText> texts;
    String text;
    while (!source.IsEof())
    {
        source.ReadString(text);
        texts.push_back({text.CString(), text.Capacity(), source.GetPosition(), source.HasReadFailed()});
    }
    return texts;
}

}

TEST(FileReadAhead, TextsReadAsTheFileReadsThem)
{
    SharedPtr<Context> context(new Context());
    MorvekTest::TempDirectory dir;
    // Empty, short, around the reader's 64-byte pieces, long, and texts that cross the 16 KB pieces read ahead;
    // the last one runs into the end of the file without its zero.
    std::string contents;
    for (const unsigned length : {0u, 3u, 63u, 64u, 65u, 128u, 200u, 16000u, 700u, 40000u, 5u})
    {
        for (unsigned i = 0; i < length; ++i)
            contents += static_cast<char>('a' + (i + length) % 26);
        contents += '\0';
    }
    contents += "unterminated";
    const std::string path = dir.WriteFile("texts.bin", contents);

    File plain(context, String(path.c_str()), FILE_READ);
    ASSERT_TRUE(plain.IsOpen());
    const std::vector<ReadText> expected = ReadTexts(plain);
    ASSERT_EQ(expected.size(), 12u);
    EXPECT_TRUE(expected.back().failed);

    File file(context, String(path.c_str()), FILE_READ);
    ASSERT_TRUE(file.IsOpen());
    std::vector<ReadText> read;
    {
        FileReadAhead ahead(file);
        read = ReadTexts(ahead);
    }
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].text, expected[i].text);
        EXPECT_EQ(read[i].capacity, expected[i].capacity);
        EXPECT_EQ(read[i].position, expected[i].position);
        EXPECT_EQ(read[i].failed, expected[i].failed);
    }
    // The file stands where the reads ended, with their failure.
    EXPECT_EQ(file.GetPosition(), plain.GetPosition());
    EXPECT_TRUE(file.HasReadFailed());
}
