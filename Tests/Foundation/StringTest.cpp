/*
 * Tests String, a byte string whose empty instances share one zero byte and whose capacity counts
 * the terminator, along with its searching, editing, formatting, UTF-8 and UTF-16 helpers and
 * WString. The expected capacities, positions and texts are written out literally. A change to the
 * growth rule, to clamping or to number formatting therefore shows up here as a failure.
 */
#include <Morvek/Foundation/String.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Copies Length bytes instead of reading up to the first zero, so embedded zero bytes and any
// bytes after them are compared too.
std::string Bytes(const String& str) { return std::string(str.CString(), str.Length()); }

}

TEST(String, DefaultAndEmptyStringsShareOneZeroByte)
{
    String a;
    String b("");
    String c(static_cast<const char*>(nullptr));
    // A null pointer with a nonzero count still gives the shared empty string and reads no bytes.
    String d(static_cast<const char*>(nullptr), 5);
    EXPECT_EQ(a.Length(), 0u);
    // Capacity 0 marks a string that owns no buffer and points at the same byte as String::EMPTY.
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_EQ(a.CString(), b.CString());
    EXPECT_EQ(a.CString(), c.CString());
    EXPECT_EQ(a.CString(), d.CString());
    EXPECT_EQ(a.CString(), String::EMPTY.CString());
    EXPECT_EQ(a.CString()[0], 0);
    EXPECT_TRUE(a.Empty());

    // Clearing or resizing an unallocated string to 0 must not write the shared byte or allocate.
    a.Clear();
    a.Resize(0);
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_EQ(a.CString(), b.CString());
}

TEST(String, GrowthFollowsTheCapacityRule)
{
    String s;
    s.Resize(3);
    // Capacity counts the terminator: length 3 needs 4 bytes, which is raised to the 8-byte
    // minimum.
    EXPECT_EQ(s.Capacity(), 8u);
    s.Resize(8);
    // Length 8 needs 9 bytes. The expected values follow c + (c + 1) / 2, so 8 grows to 12.
    EXPECT_EQ(s.Capacity(), 12u);
    s.Resize(20);
    // Length 20 needs 21 bytes: 12 grows to 18, which is still short, and then to 27.
    EXPECT_EQ(s.Capacity(), 27u);
    EXPECT_EQ(s.Length(), 20u);
    EXPECT_EQ(s.CString()[20], 0);
    s.Clear();
    // Clear keeps the buffer. Only Reserve(0) below shrinks it, to length + 1 = 1 byte, and that
    // byte is an owned buffer rather than the shared one.
    EXPECT_EQ(s.Capacity(), 27u);
    EXPECT_EQ(s.Length(), 0u);
    s.Reserve(0);
    EXPECT_EQ(s.Capacity(), 1u);
    EXPECT_EQ(s.CString()[0], 0);

    // First buffer is max(8, n + 1) bytes.
    String big;
    big.Resize(30);
    EXPECT_EQ(big.Capacity(), 31u);

    // Appending one byte at a time walks 8, 12, 18, 27, 41.
    String grown;
    unsigned lastCapacity = 0;
    std::vector<unsigned> capacities;
    // 40 appends need at most 41 bytes, so the walk ends exactly at 41.
    for (int i = 0; i < 40; ++i)
    {
        grown += 'x';
        if (grown.Capacity() != lastCapacity)
            capacities.push_back(lastCapacity = grown.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<unsigned>{8, 12, 18, 27, 41}));
    EXPECT_EQ(Bytes(grown), std::string(40, 'x'));
}

TEST(String, LengthsBeyondThirtyTwoBitsAreRefused)
{
    String s("abc");
    // NPOS plus the terminator does not fit in 32 bits, so Resize throws std::bad_alloc.
    EXPECT_THROW(s.Resize(NPOS), std::bad_alloc);
    // length + count would wrap around: refused rather than writing past the buffer.
    EXPECT_THROW(s.Append(s.CString(), 0xfffffffeu), std::bad_alloc);
    // After either throw, the text and its 8-byte capacity are exactly as before.
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.Capacity(), 8u);
}

TEST(String, ReserveKeepsTextAndSetsExactCapacity)
{
    String s("hello");
    s.Reserve(100);
    EXPECT_EQ(s.Capacity(), 100u);
    EXPECT_EQ(s, "hello");
    // Reserve never cuts the text: for "hello" a request of 2 is raised to length + 1 = 6.
    s.Reserve(2);
    EXPECT_EQ(s.Capacity(), 6u);
    EXPECT_EQ(s, "hello");

    String empty;
    empty.Reserve(0);
    EXPECT_EQ(empty.Capacity(), 1u);
    // Reserve(0) on an empty string allocates a one-byte buffer of its own instead of keeping the
    // shared byte.
    EXPECT_NE(empty.CString(), String::EMPTY.CString());
    EXPECT_EQ(empty, "");
}

// Buffers of up to 8 bytes and larger ones come from different allocators: the text must survive every move
// between them, whichever way the capacity goes.
TEST(String, TextSurvivesMovesBetweenSmallAndLargeBuffers)
{
    // Growth from an exact 1-byte buffer walks 1, 2, 3, 5, 8 (small) and then 12, 18, 27, 41.
    String grown;
    // Starts from an exact 1-byte buffer. ASSERT stops at the first append that corrupts the text.
    grown.Reserve(0);
    std::string expected;
    std::vector<unsigned> capacities{grown.Capacity()};
    for (int i = 0; i < 40; ++i)
    {
        grown += static_cast<char>('a' + i % 26);
        expected += static_cast<char>('a' + i % 26);
        ASSERT_EQ(Bytes(grown), expected);
        if (grown.Capacity() != capacities.back())
            capacities.push_back(grown.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<unsigned>{1, 2, 3, 5, 8, 12, 18, 27, 41}));

    const struct
    {
        unsigned reserve;
        unsigned capacity;
    } steps[] = {{100, 100}, {2, 8}, {5, 8}, {9, 9}, {0, 8}, {3, 8}, {30, 30}};
    String s("1234567");
    for (const auto& step : steps)
    {
        s.Reserve(step.reserve);
        EXPECT_EQ(s.Capacity(), step.capacity);
        EXPECT_EQ(s, "1234567");
    }
    s.Resize(4);
    s.Reserve(5);
    s.Resize(20);
    // Reserve(5) leaves an exact 5-byte buffer. Resize(20) then needs 21 bytes and walks 5, 8, 12,
    // 18, 27. Only the four kept bytes are compared.
    EXPECT_EQ(s.Capacity(), 27u);
    EXPECT_EQ(Bytes(s).substr(0, 4), "1234");

    // Swapped, copied and assigned across both kinds, each string frees the buffer it holds at the end.
    String small("tiny");
    String large("a text of more than eight bytes");
    small.Swap(large);
    EXPECT_EQ(small, "a text of more than eight bytes");
    EXPECT_EQ(large, "tiny");
    String copy(large);
    copy = small;
    EXPECT_EQ(copy, small);
    copy = "x";
    EXPECT_EQ(copy, "x");
    // copy grew to 41 bytes to hold small's 31 characters plus the terminator, and assigning "x"
    // does not shrink it.
    EXPECT_EQ(copy.Capacity(), 41u);
}

TEST(String, ConstructionAndAssignment)
{
    const char raw[] = {'a', 0, 'b'};
    // The pointer-and-count constructor copies all three bytes, including the zero in the middle.
    String withZero(raw, 3);
    EXPECT_EQ(withZero.Length(), 3u);
    EXPECT_EQ(Bytes(withZero), std::string(raw, 3));

    String copy(withZero);
    EXPECT_EQ(Bytes(copy), Bytes(withZero));
    EXPECT_NE(copy.CString(), withZero.CString());

    String s("abc");
    s = "longer text";
    EXPECT_EQ(s, "longer text");
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s, "");
    // Self-assignment must leave the text intact.
    s = s;
    EXPECT_EQ(s, "");

    String moved(String("moved"));
    EXPECT_EQ(moved, "moved");

    EXPECT_EQ(String(true), "true");
    EXPECT_EQ(String(false), "false");
    EXPECT_EQ(String('q'), "q");
    // The minimum int is written as -2147483647 - 1 so that the expression stays of type int,
    // since 2147483648 alone does not fit in an int literal.
    EXPECT_EQ(String(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(String(0), "0");
    EXPECT_EQ(String(4294967295u), "4294967295");
    EXPECT_EQ(String(123u), "123");
}

TEST(String, SwapExchangesBuffers)
{
    String a("first");
    String b;
    const char* bufferA = a.CString();
    a.Swap(b);
    EXPECT_EQ(b, "first");
    // Swap exchanges pointers. b now holds a's original buffer, and a holds the shared empty byte
    // with capacity 0.
    EXPECT_EQ(b.CString(), bufferA);
    EXPECT_EQ(a, "");
    EXPECT_EQ(a.Capacity(), 0u);
    Swap(a, b);
    EXPECT_EQ(a.CString(), bufferA);
}

TEST(String, FloatTextMatchesPercentG)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // The expected texts follow %g with six significant digits and an exponent of at least three
    // digits. For example, 1234567 becomes 1.23457e+006 and 999999.5 rounds up to 1e+006. NaN
    // prints as "nan" whatever its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {0.5, "0.5"},
        {-1.5, "-1.5"},
        {100000000.0, "1e+008"},
        {0.00001, "1e-005"},
        {0.0001, "0.0001"},
        {123456.0, "123456"},
        {1234567.0, "1.23457e+006"},
        {999999.5, "1e+006"},
        {3.14159265358979, "3.14159"},
        {1e100, "1e+100"},
        {1.5e-300, "1.5e-300"},
        {4.9406564584124654e-324, "4.94066e-324"},
        {1.7976931348623157e308, "1.79769e+308"},
        {0.1, "0.1"},
        {1e21, "1e+021"},
        {-2.5e-7, "-2.5e-007"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.value), c.text) << c.text;

    EXPECT_EQ(String(100000000.0f), "1e+008");
    EXPECT_EQ(String(0.1f), "0.1");
    EXPECT_EQ(String(1.0f / 3.0f), "0.333333");
    // 16777216 is 2 to the 24th, exact in float, and rounds to six digits as 1.67772e+007.
    EXPECT_EQ(String(16777216.0f), "1.67772e+007");
}

TEST(String, FloatTextAgreesWithPrintfOnManyValues)
{
    // printf's "%g" in the C locale differs from ours only in the exponent's minimum of two digits.
    char ours[NUMBER_TEXT_CAPACITY];
    char reference[64];
    unsigned seed = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        // A linear congruential generator with a fixed seed makes the 20000 values reproducible.
        // The top byte picks an exponent from -20 to 19.
        seed = seed * 1664525u + 1013904223u;
        const int exponent = (int)(seed >> 24) % 40 - 20;
        seed = seed * 1664525u + 1013904223u;
        // The seed read as a signed int and divided by 2^31 lies in [-1, 1), and is then scaled by
        // that power of ten.
        const double value = (double)(int)seed / 2147483648.0 * std::pow(10.0, exponent);
        FormatFloat(ours, value);
        snprintf(reference, sizeof reference, "%g", value);
        std::string expected(reference);
        const std::size_t e = expected.find('e');
        // expected.size() - (e + 2) counts the exponent digits after "e+" or "e-". Fewer than
        // three get leading zeros, so "1e+08" becomes "1e+008".
        if (e != std::string::npos && expected.size() - (e + 2) < 3)
            expected.insert(e + 2, 3 - (expected.size() - (e + 2)), '0');
        ASSERT_EQ(std::string(ours), expected) << value;
    }
}

TEST(String, AppendAndConcatenate)
{
    String s("ab");
    // Appending a string to itself must read the source before changing it.
    s += s;
    EXPECT_EQ(s, "abab");
    s.Append("cd");
    s.Append(static_cast<const char*>(nullptr));
    // A null source appends nothing even with a count of 4, and Append("xyz", 2) takes only "xy".
    s.Append(static_cast<const char*>(nullptr), 4);
    s.Append("xyz", 2);
    s += '!';
    EXPECT_EQ(s, "ababcdxy!");

    EXPECT_EQ(String("a") + String("b"), "ab");
    EXPECT_EQ(String("a") + "b", "ab");
    EXPECT_EQ("a" + String("b"), "ab");
    EXPECT_EQ(String("a") + 'b', "ab");
    EXPECT_EQ(String() + String(), "");
    EXPECT_EQ("" + String(), "");
    EXPECT_EQ(String("a") + static_cast<const char*>(nullptr), "a");
    EXPECT_EQ(static_cast<const char*>(nullptr) + String("b"), "b");
    EXPECT_EQ(String() + 'c', "c");
    const String text("xy");
    // The left operand points into text's own buffer.
    EXPECT_EQ(text.CString() + text, "xyxy");

    // Range-based for walks the bytes.
    std::string walked;
    for (char c : String("abc"))
        walked += c;
    EXPECT_EQ(walked, "abc");
}

TEST(String, OverlappingSourcesGiveTheRightText)
{
    // Each case grows the string past its capacity so that the old buffer is released mid-operation.
    String s("abcdefg");
    s.Reserve(8);
    s.Append(s.CString() + 1);
    EXPECT_EQ(s, "abcdefgbcdefg");

    String t("abcdefg");
    t.Reserve(8);
    t.Append(t.CString() + 2, 3);
    EXPECT_EQ(t, "abcdefgcde");

    String u("abcdefg");
    u.Reserve(8);
    u.Insert(0, u);
    EXPECT_EQ(u, "abcdefgabcdefg");

    String v("abcdefg");
    v.Reserve(8);
    // Inserting at 3 splits the original around a full copy: "abc" + "abcdefg" + "defg".
    v.Insert(3, v);
    EXPECT_EQ(v, "abcabcdefgdefg");

    String w("abcdefg");
    w.Reserve(8);
    // The "b" at position 1 is replaced by "cdefg", the text from offset 2, which must be read
    // before the buffer moves.
    w.Replace(1, 1, w.CString() + 2);
    EXPECT_EQ(w, "acdefgcdefg");

    String x("abcdefg");
    x.Reserve(8);
    x.Replace(0, 7, x);
    EXPECT_EQ(x, "abcdefg");
    // With count 0, Replace acts as an insert of the whole string at position 2.
    x.Replace(2, 0, x);
    EXPECT_EQ(x, "ababcdefgcdefg");

    String y("aXa");
    // Each "a" is replaced by a copy of the original "aXa", giving aXa, X, aXa.
    y.Replace("a", y);
    EXPECT_EQ(y, "aXaXaXa");

    String z("abab");
    z.Replace(z, "x");
    EXPECT_EQ(z, "x");

    String assign("hello world");
    assign = assign.CString() + 6;
    EXPECT_EQ(assign, "world");

    String latin("\xe9\xe9");
    // Each input byte above 0x7f becomes two output bytes, so the result outgrows the source it
    // reads from.
    latin.SetUTF8FromLatin1(latin.CString());
    EXPECT_EQ(latin, "\xc3\xa9\xc3\xa9");

    Vector<String> parts;
    String glue("-");
    parts.Push("a");
    parts.Push("b");
    // The separator is the destination itself, so its "-" must be read before Join overwrites it.
    glue.Join(parts, glue);
    EXPECT_EQ(glue, "a-b");
}

TEST(String, ByteSearches)
{
    const String s("abcabc");
    EXPECT_EQ(s.Find("bc"), 1u);
    EXPECT_EQ(s.Find("bc", 2), 4u);
    // Find returns the first match at or after the start. Starting at 5 leaves one byte, too few
    // for "bc".
    EXPECT_EQ(s.Find("bc", 5), NPOS);
    EXPECT_EQ(s.Find("bc", NPOS), NPOS);
    EXPECT_EQ(s.Find(String("BC")), NPOS);
    // A false third argument turns on ASCII case-insensitive matching.
    EXPECT_EQ(s.Find(String("BC"), 0, false), 1u);
    EXPECT_EQ(s.Find("abcabcd"), NPOS);
    EXPECT_EQ(s.Find(""), NPOS);
    EXPECT_EQ(s.Find(String()), NPOS);
    EXPECT_EQ(s.Find('c'), 2u);
    EXPECT_EQ(s.Find('c', 3), 5u);
    EXPECT_EQ(s.Find('C'), NPOS);
    EXPECT_EQ(s.Find('C', 0, false), 2u);
    EXPECT_EQ(s.Find('c', 6), NPOS);

    EXPECT_EQ(s.FindLast("bc"), 4u);
    // FindLast's second argument is the last start position considered. From 3, the match at 4 is
    // out of reach. From 0, the match at 1 is excluded.
    EXPECT_EQ(s.FindLast("bc", 3), 1u);
    EXPECT_EQ(s.FindLast("bc", 0), NPOS);
    EXPECT_EQ(s.FindLast("AB", NPOS, false), 3u);
    EXPECT_EQ(s.FindLast('a'), 3u);
    EXPECT_EQ(s.FindLast('a', 2), 0u);
    EXPECT_EQ(s.FindLast('A', NPOS, false), 3u);
    EXPECT_EQ(s.FindLast('z'), NPOS);

    const String abc("abc");
    EXPECT_EQ(abc.FindLast("c"), 2u);
    EXPECT_EQ(abc.FindLast('a', 0), 0u);
    EXPECT_EQ(String().FindLast('a'), NPOS);
    EXPECT_EQ(String().FindLast("a"), NPOS);

    // One-byte texts, and matches at the very start and end, on short and long subjects.
    EXPECT_EQ(String("xyz").Find("z"), 2u);
    EXPECT_EQ(String("xyz").Find("x"), 0u);
    EXPECT_EQ(String("xyz").Find("xyz"), 0u);
    String longText;
    for (int i = 0; i < 100; ++i)
        longText += "abcdefghij";
    EXPECT_EQ(longText.Find("j"), 9u);
    EXPECT_EQ(longText.Find("jab", 10), 19u);
    // The 1000-byte text ends with "hij" at 997. Starting at 998 leaves only two bytes.
    EXPECT_EQ(longText.Find("hij", 991), 997u);
    EXPECT_EQ(longText.Find("hij", 998), NPOS);
    EXPECT_EQ(longText.Find("HIJ", 991, false), 997u);
    EXPECT_EQ(longText.FindLast("abc"), 990u);
    EXPECT_EQ(longText.Find("abcX"), NPOS);

    // Partial matches must not skip a real match.
    EXPECT_EQ(String("aaab").Find("aab"), 1u);
    EXPECT_EQ(String("xAAB").Find("aab", 0, false), 1u);
}

TEST(String, StartsEndsContains)
{
    const String s("Hello.txt");
    EXPECT_TRUE(s.StartsWith("Hello"));
    EXPECT_FALSE(s.StartsWith("hello"));
    EXPECT_TRUE(s.StartsWith("hello", false));
    EXPECT_TRUE(s.EndsWith(".txt"));
    EXPECT_TRUE(s.EndsWith(".TXT", false));
    EXPECT_FALSE(s.EndsWith(".TXT"));
    EXPECT_FALSE(s.EndsWith("Hello"));
    EXPECT_TRUE(s.EndsWith(s));
    EXPECT_TRUE(s.Contains("lo.t"));
    EXPECT_TRUE(s.Contains('.'));
    EXPECT_FALSE(s.Contains('X'));

    // An empty text is never found.
    for (const String& subject : {s, String()})
    {
        EXPECT_FALSE(subject.StartsWith(String()));
        EXPECT_FALSE(subject.EndsWith(String()));
        EXPECT_FALSE(subject.Contains(String()));
    }
    EXPECT_FALSE(String().EndsWith("a"));

    // The byte-string forms agree with the String forms.
    EXPECT_TRUE(s.StartsWith("Hel"));
    EXPECT_FALSE(s.StartsWith(""));
    EXPECT_FALSE(s.StartsWith(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(s.EndsWith("txt"));
    EXPECT_FALSE(s.EndsWith(""));
    EXPECT_FALSE(s.EndsWith(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(s.EndsWith("Hello.txt!"));
    // A match earlier in the text is no suffix.
    EXPECT_FALSE(String("abcab").EndsWith("abc"));
    EXPECT_TRUE("Hello.txt" == s);
    EXPECT_TRUE("other" != s);
}

TEST(String, Compare)
{
    // Null sorts before every string, including the empty one, and equals only null.
    EXPECT_EQ(String::Compare(nullptr, nullptr, true), 0);
    EXPECT_EQ(String::Compare(nullptr, "", true), -1);
    EXPECT_EQ(String::Compare("", nullptr, false), 1);
    EXPECT_EQ(String("abc").Compare("abc"), 0);
    EXPECT_LT(String("abc").Compare("abd"), 0);
    EXPECT_GT(String("abd").Compare("abc"), 0);
    EXPECT_LT(String("ab").Compare("abc"), 0);
    EXPECT_GT(String("abc").Compare("ab"), 0);
    EXPECT_GT(String("abc").Compare("ABC"), 0);
    EXPECT_EQ(String("abc").Compare("ABC", false), 0);
    // Case-insensitively, "ab" still sorts before "ABC" because it is a shorter common prefix.
    EXPECT_LT(String("ab").Compare("ABC", false), 0);
    EXPECT_GT(String("ABC").Compare("ab", false), 0);
    EXPECT_EQ(String("abc").Compare(static_cast<const char*>(nullptr)), 1);

    // Case-insensitively the bytes are compared as signed values; case-sensitively as unsigned.
    const String accented("\xc3\xa9");
    // Read as a signed byte, 0xc3 is -61, which is below 'a' (97). Read as unsigned it is 195,
    // which is above.
    EXPECT_LT(accented.Compare("a", false), 0);
    EXPECT_GT(accented.Compare("a", true), 0);
    // '[' (0x5B) sorts after 'Z' but before 'a' case-sensitively, and before the lower-cased 'z' otherwise.
    EXPECT_LT(String("[").Compare("Z", false), 0);
    EXPECT_GT(String("[").Compare("Z", true), 0);
}

TEST(String, EqualityAndOrder)
{
    EXPECT_TRUE(String("a") == String("a"));
    EXPECT_TRUE(String("a") != String("b"));
    EXPECT_TRUE(String("a") < String("b"));
    EXPECT_TRUE(String("b") > String("a"));
    EXPECT_FALSE(String("a") == String("A"));
    // Here 0xc3 is compared as 195 against 'z' (122), using the unsigned case-sensitive order.
    EXPECT_TRUE(String("\xc3") > String("z"));
    EXPECT_TRUE(String() == "");
    EXPECT_TRUE(String() == static_cast<const char*>(nullptr));
    EXPECT_NE(String("abc").ToHash(), String("ABC").ToHash());
    // The container hash takes bytes as signed values.
    EXPECT_EQ(String("\xc3").ToHash(), (unsigned)-61);
    // This is the same h * 65599 + c step without case folding, which is why "abc" and "ABC"
    // differ above.
    EXPECT_EQ(String("ab").ToHash(), 'a' * 65599u + 'b');
    EXPECT_EQ(String().ToHash(), 0u);
}

TEST(String, ReplaceTexts)
{
    struct Case
    {
        const char* subject;
        const char* from;
        const char* to;
        bool caseSensitive;
        const char* result;
    };
    // Matches are taken left to right without overlap, and inserted text is not searched again. So
    // "aaaa" yields two "aa" matches, and replacing a with aa in "aaa" stops at six bytes.
    const Case cases[] = {
        {"aaaa", "aa", "a", true, "aa"},
        {"abc", "", "x", true, "abc"},
        {"abc", "b", "bb", true, "abbc"},
        {"aaa", "a", "aa", true, "aaaaaa"},
        {"AbAb", "ab", "x", false, "xx"},
        {"AbAb", "ab", "x", true, "AbAb"},
        {"abab", "ab", "cd", true, "cdcd"},
        {"x.y.z", ".", "", true, "xyz"},
        {"", "a", "b", true, ""},
        {"hello", "hello", "", true, ""},
        {"one two one", "one", "three", true, "three two three"},
    };
    for (const Case& c : cases)
    {
        String s(c.subject);
        s.Replace(String(c.from), String(c.to), c.caseSensitive);
        EXPECT_EQ(s, c.result) << c.subject << " " << c.from << " " << c.to;
        // Replaced returns an edited copy and must give the same result.
        EXPECT_EQ(String(c.subject).Replaced(c.from, c.to, c.caseSensitive), c.result);
    }

    String bytes("a.b.A");
    bytes.Replace('a', 'x');
    EXPECT_EQ(bytes, "x.b.A");
    // With false, the char form folds ASCII case: 'A' matches, and the 'x' written earlier is left
    // alone.
    bytes.Replace('A', 'y', false);
    EXPECT_EQ(bytes, "x.b.y");
    EXPECT_EQ(String("a.b").Replaced('.', '/'), "a/b");
    const String original("keep");
    EXPECT_EQ(original.Replaced('k', 'p'), "peep");
    EXPECT_EQ(original, "keep");
}

TEST(String, ReplaceRangeAndInsert)
{
    String s("abcdef");
    s.Replace(1, 2, "XYZ");
    EXPECT_EQ(s, "aXYZdef");
    s.Replace(1, 3, "b");
    EXPECT_EQ(s, "abdef");
    s.Replace(3, 2, "EFGH");
    EXPECT_EQ(s, "abdEFGH");
    s.Replace(7, 0, "!");
    EXPECT_EQ(s, "abdEFGH!");
    s.Replace(0, 8, "");
    EXPECT_EQ(s, "");

    // Out-of-range ranges change nothing, also when pos + count would wrap in 32 bits.
    String t("abc");
    // Replace rejects a range unless it lies wholly inside the text. For example, 2 + 2 > 3
    // changes nothing. Substring and Erase clamp instead.
    t.Replace(4, 0, "x");
    t.Replace(2, 2, "x");
    t.Replace(1, 0xffffffffu, "x");
    t.Replace(0xffffffffu, 2, "x");
    t.Replace(2, 0xfffffffeu, String("x"));
    EXPECT_EQ(t, "abc");
    // A null replacement deletes the range, here the "b".
    t.Replace(1, 1, static_cast<const char*>(nullptr));
    EXPECT_EQ(t, "ac");

    String u("ac");
    u.Insert(1, String("b"));
    EXPECT_EQ(u, "abc");
    // Insert turns a position past the end into an append.
    u.Insert(100, String("d"));
    EXPECT_EQ(u, "abcd");
    u.Insert(0, '_');
    EXPECT_EQ(u, "_abcd");
    u.Erase(1, 2);
    EXPECT_EQ(u, "_cd");
    // Erase clamps the count to the end of the text, and a start past the end does nothing.
    u.Erase(2, 0xffffffffu);
    EXPECT_EQ(u, "_c");
    u.Erase(5);
    EXPECT_EQ(u, "_c");
}

TEST(String, Copies)
{
    const String abc("abc");
    // Substring clamps the count to what remains. A start at or past the end gives an empty
    // string.
    EXPECT_EQ(abc.Substring(1, 0xffffffffu), "bc");
    EXPECT_EQ(abc.Substring(3), "");
    EXPECT_EQ(abc.Substring(1), "bc");
    EXPECT_EQ(abc.Substring(0, 2), "ab");
    EXPECT_EQ(abc.Substring(2, 5), "c");
    EXPECT_EQ(abc.Substring(NPOS, 1), "");

    // Only spaces and tabs are trimmed. The trailing \r\n survives, which is why Bytes is used for
    // the comparison.
    EXPECT_EQ(Bytes(String(" \tab\r\n").Trimmed()), "ab\r\n");
    EXPECT_EQ(String(" \t ").Trimmed(), "");
    EXPECT_EQ(String("\ta b ").Trimmed(), "a b");
    // Only ASCII letters change case. The two trailing non-ASCII bytes are copied unchanged.
    EXPECT_EQ(String("MiXeD \xc3\x89").ToUpper(), "MIXED \xc3\x89");
    EXPECT_EQ(String("MiXeD \xc3\x89").ToLower(), "mixed \xc3\x89");
}

TEST(String, SplitAndJoin)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> parts;
    };
    // Empty fields before, between and after separators are dropped, so ",,," yields no parts.
    const Case cases[] = {
        {",a,,b,", {"a", "b"}},
        {",,,", {}},
        {"", {}},
        {"abc", {"abc"}},
        {"a,b,c", {"a", "b", "c"}},
    };
    for (const Case& c : cases)
    {
        const Vector<String> parts = String(c.text).Split(',');
        ASSERT_EQ(parts.Size(), c.parts.size()) << c.text;
        for (unsigned i = 0; i < parts.Size(); ++i)
            EXPECT_EQ(Bytes(parts[i]), c.parts[i]);
    }
    EXPECT_TRUE(String::Split(nullptr, ',').Empty());

    Vector<String> parts;
    EXPECT_EQ(String::Joined(parts, ", "), "");
    parts.Push("a");
    EXPECT_EQ(String::Joined(parts, ", "), "a");
    parts.Push("");
    parts.Push("c");
    // Joined keeps empty parts, so the separator appears on both sides of the empty one.
    EXPECT_EQ(String::Joined(parts, ", "), "a, , c");
    String joined("old");
    // Join replaces the existing text "old" rather than appending to it.
    joined.Join(parts, "+");
    EXPECT_EQ(joined, "a++c");
}

TEST(String, AppendWithFormat)
{
    String s("> ");
    // %q is not a known conversion. It prints nothing and consumes no argument, so "z" still goes
    // to %s. %f prints like %g, giving 0.5.
    s.AppendWithFormat("%d%% %f %q%s", 5, 0.5, "z");
    EXPECT_EQ(s, "> 5% 0.5 z");

    EXPECT_EQ(ToString("%i|%u|%x|%c|%s|", -3, 4000000000u, 0xbeefu, 'A', static_cast<const char*>(nullptr)),
        "-3|4000000000|beef|A||");
    // Width digits are not supported: "%5" is dropped as an unknown conversion, the "d" is copied
    // literally, and 7 is never read. A lone trailing % is dropped.
    EXPECT_EQ(ToString("%5d", 7), "d");
    EXPECT_EQ(ToString("tail%"), "tail");
    EXPECT_EQ(ToString("%f", 100000000.0), "1e+008");
    EXPECT_EQ(ToString("%f", 0.0001), "0.0001");
    EXPECT_EQ(ToString("%x", 0u), "0");
    EXPECT_EQ(ToString("plain"), "plain");
    EXPECT_EQ(ToString(static_cast<const char*>(nullptr)), "");

    // Pointers: upper-case hexadecimal at full pointer width, no prefix.
    const String pointerText = ToString("%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xABCDEF12u)));
    // For an 8-byte pointer, the expected text is eight zeros followed by ABCDEF12.
    EXPECT_EQ(pointerText, String(std::string(sizeof(void*) * 2 - 8, '0').c_str()) + "ABCDEF12");
}

TEST(String, DecodeUTF8)
{
    struct Case
    {
        const char* bytes;
        std::vector<unsigned> codePoints;
    };
    // Lead bytes up to 0xfd decode 5- and 6-byte forms. A bad continuation gives '?' and consumes
    // only the lead, so "(" follows. A run of stray continuation bytes is a single '?'. A
    // truncated sequence is one '?' that covers the rest. Overlong and surrogate encodings decode
    // to their values.
    const Case cases[] = {
        {"A", {'A'}},
        {"\xc3\xa9", {0xe9}},
        {"\xe2\x82\xac", {0x20ac}},
        {"\xf0\x9f\x98\x80", {0x1f600}},
        {"\xf8\x88\x80\x80\x80", {0x200000}},
        {"\xfd\xbf\xbf\xbf\xbf\xbf", {0x7fffffff}},
        {"\xc3\x28", {'?', '('}},
        {"\x80\x80\x41", {'?', 'A'}},
        {"\xe2\x82", {'?'}},
        {"\xc0\x80", {0}},
        {"\xed\xa0\x80", {0xd800}},
        {"a\xbf\xc3\xa9", {'a', '?', 0xe9}},
    };
    for (const Case& c : cases)
    {
        const char* src = c.bytes;
        const char* end = c.bytes + strlen(c.bytes);
        std::vector<unsigned> decoded;
        while (src < end)
            decoded.push_back(String::DecodeUTF8(src));
        EXPECT_EQ(decoded, c.codePoints) << c.bytes;
        // Every case must consume its bytes exactly and never read past the terminator.
        EXPECT_EQ(src, end);
    }
}

TEST(String, EncodeUTF8RoundTrips)
{
    const unsigned codePoints[] = {0, 0x7f, 0x80, 0x7ff, 0x800, 0xffff, 0x10000, 0x1fffff, 0x200000, 0x3ffffff,
        0x4000000, 0x7fffffff};
    // Each pair of code points straddles a length boundary, so the lengths run from 1 to 6, two at
    // a time.
    const unsigned lengths[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    for (unsigned i = 0; i < sizeof codePoints / sizeof codePoints[0]; ++i)
    {
        char buffer[8] = {};
        char* dest = buffer;
        String::EncodeUTF8(dest, codePoints[i]);
        EXPECT_EQ((unsigned)(dest - buffer), lengths[i]);
        const char* src = buffer;
        EXPECT_EQ(String::DecodeUTF8(src), codePoints[i]);
        EXPECT_EQ(src, dest);
    }
    // Bit 31 is never written.
    char buffer[8] = {};
    char* dest = buffer;
    String::EncodeUTF8(dest, 0xffffffffu);
    // 0xfd is the same lead byte that the 6-byte form of 0x7fffffff uses.
    EXPECT_EQ((unsigned char)buffer[0], 0xfdu);
}

TEST(String, CharacterOperations)
{
    String s;
    // The single input byte 0xe9 becomes two UTF-8 bytes that count as one character.
    s.SetUTF8FromLatin1("\xe9");
    EXPECT_EQ(Bytes(s), "\xc3\xa9");
    EXPECT_EQ(s.LengthUTF8(), 1u);
    s.SetUTF8FromLatin1(nullptr);
    EXPECT_EQ(s, "");

    // The characters take 1, 2, 3, 4 and 1 bytes, 11 in all. Character 2 starts at 1 + 2 = 3,
    // character 4 at 1 + 2 + 3 + 4 = 10, and any index past the end clamps to 11.
    const String text("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z");
    EXPECT_EQ(text.LengthUTF8(), 5u);
    EXPECT_EQ(text.ByteOffsetUTF8(0), 0u);
    EXPECT_EQ(text.ByteOffsetUTF8(2), 3u);
    EXPECT_EQ(text.ByteOffsetUTF8(4), 10u);
    EXPECT_EQ(text.ByteOffsetUTF8(100), 11u);
    EXPECT_EQ(text.AtUTF8(1), 0xe9u);
    EXPECT_EQ(text.AtUTF8(3), 0x1f600u);
    // AtUTF8 returns 0 past the last character.
    EXPECT_EQ(text.AtUTF8(5), 0u);
    EXPECT_EQ(text.SubstringUTF8(2), "\xe2\x82\xac\xf0\x9f\x98\x80z");
    EXPECT_EQ(text.SubstringUTF8(1, 2), "\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(text.SubstringUTF8(1, 0), "");
    EXPECT_EQ(text.SubstringUTF8(5), "");

    unsigned pos = 1;
    // NextUTF8Char decodes at pos and moves pos past the character. At the end it returns 0 and
    // leaves pos unchanged.
    EXPECT_EQ(text.NextUTF8Char(pos), 0xe9u);
    EXPECT_EQ(pos, 3u);
    pos = text.Length();
    EXPECT_EQ(text.NextUTF8Char(pos), 0u);
    EXPECT_EQ(pos, text.Length());

    String edit(text);
    // Putting a 1-byte character in place of a 2-byte one shrinks the string. The next call grows
    // it again.
    edit.ReplaceUTF8(1, 'e');
    EXPECT_EQ(edit, "ae\xe2\x82\xac\xf0\x9f\x98\x80z");
    edit.ReplaceUTF8(0, 0x20ac);
    EXPECT_EQ(edit,
        "\xe2\x82\xac"
        "e\xe2\x82\xac\xf0\x9f\x98\x80z");
    const String before(edit);
    // An index equal to LengthUTF8 names no character, so nothing changes.
    edit.ReplaceUTF8(edit.LengthUTF8(), 'x');
    EXPECT_EQ(edit, before);

    String appended;
    appended.AppendUTF8(0x1f600);
    appended.AppendUTF8('!');
    EXPECT_EQ(appended, "\xf0\x9f\x98\x80!");

    // Malformed sequences come out as '?' when re-encoded.
    EXPECT_EQ(String("\xc3\x28x").SubstringUTF8(0), "?(x");
    // The two stray continuation bytes count as one character.
    EXPECT_EQ(String("\x80\x80\x41").LengthUTF8(), 2u);
}

TEST(String, UTF16)
{
    struct Case
    {
        unsigned codePoint;
        std::u16string units;
    };
    // Code points up to 0xffff take one unit. From 0x10000 up to 0x10ffff they take a high and a
    // low surrogate.
    const Case cases[] = {
        {'A', u"A"},
        {0xffff, std::u16string(1, (char16_t)0xffff)},
        {0x10000, u"\xd800\xdc00"},
        {0x1f600, u"\xd83d\xde00"},
        {0x10ffff, u"\xdbff\xdfff"},
    };
    for (const Case& c : cases)
    {
        char16_t buffer[4] = {};
        char16_t* dest = buffer;
        String::EncodeUTF16(dest, c.codePoint);
        EXPECT_EQ(std::u16string(buffer, dest), c.units);
        const char16_t* src = buffer;
        EXPECT_EQ(String::DecodeUTF16(src), c.codePoint);
        EXPECT_EQ(src, dest);
    }

    // A lone low surrogate run is one '?'; a lone high surrogate is a '?' consuming only itself.
    const char16_t lowRun[] = {0xdc00, 0xdc01, 'a', 0};
    const char16_t* src = lowRun;
    EXPECT_EQ(String::DecodeUTF16(src), (unsigned)'?');
    EXPECT_EQ(src, lowRun + 2);
    const char16_t loneHigh[] = {0xd800, 'b', 0};
    src = loneHigh;
    EXPECT_EQ(String::DecodeUTF16(src), (unsigned)'?');
    EXPECT_EQ(src, loneHigh + 1);
    // Converting to String turns the lone high surrogate into '?' and keeps the following 'b'. At
    // the end of the input it gives "x?".
    EXPECT_EQ(String(loneHigh), "?b");
    const char16_t highAtEnd[] = {'x', 0xd800, 0};
    EXPECT_EQ(String(highAtEnd), "x?");

    const String text("a\xc3\xa9\xf0\x9f\x98\x80");
    const WString wide(text);
    // Four UTF-16 units: one each for the first two characters and a surrogate pair for the 4-byte
    // one.
    EXPECT_EQ(wide.Length(), 4u);
    EXPECT_EQ(std::u16string(wide.CString()), u"a\u00e9\xd83d\xde00");
    EXPECT_EQ(String(wide), text);
    String back;
    back.SetUTF8FromWChar(wide.CString());
    EXPECT_EQ(back, text);
    back.SetUTF8FromWChar(nullptr);
    EXPECT_EQ(back, "");

    const WString empty{String()};
    EXPECT_EQ(empty.Length(), 0u);
    // An empty WString holds no buffer, so CString is null rather than a pointer to a zero unit.
    EXPECT_EQ(empty.CString(), nullptr);
    EXPECT_EQ(String(empty), "");

    WString resized(String("abc"));
    resized.Resize(2);
    EXPECT_EQ(std::u16string(resized.CString()), u"ab");
    resized.Resize(4);
    EXPECT_EQ(resized.Length(), 4u);
    // After growing from 2 to 4 units, the terminator sits at index 4. Only the kept 'a' is
    // checked, not the new units.
    EXPECT_EQ(resized[4], 0);
    EXPECT_EQ(resized[0], u'a');
    resized.Resize(0);
    // Resizing to 0 releases the buffer, so CString is null again.
    EXPECT_EQ(resized.CString(), nullptr);

    WString copy(wide);
    EXPECT_EQ(std::u16string(copy.CString()), std::u16string(wide.CString()));
}
