/*
 * Checks the text conversion helpers against fixed expectations. These include the number,
 * boolean, vector, matrix, rectangle, color and quaternion parsers, byte buffer and hex
 * formatting, element counting, list lookup and ASCII character classes. Table-driven tests pass
 * each case through both the const char* and the String overload, so both paths must give one
 * answer, and they pass null where a helper accepts it. The parsers must use '.' as the decimal
 * point whatever the process locale is. The last test checks this under a decimal-comma locale,
 * which is built with localedef when none is installed.
 */
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/Variant.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

using namespace Morvek;

namespace
{

// Float infinity, the expected result for overflowing texts and for "inf" in its various
// spellings.
const float inf = std::numeric_limits<float>::infinity();

// One row of the ToInt table: the input text and the value ToInt must return for it.
struct IntCase
{
    const char* text;
    int expected;
};

struct UIntCase
{
    const char* text;
    unsigned expected;
};

struct FloatCase
{
    const char* text;
    float expected;
};

// Copies a PODVector into a std::vector so EXPECT_EQ can compare two buffers and print them on
// failure.
std::vector<unsigned char> Bytes(const PODVector<unsigned char>& buffer)
{
    std::vector<unsigned char> ret;
    for (unsigned i = 0; i < buffer.Size(); ++i)
        ret.push_back(buffer[i]);
    return ret;
}

}

TEST(StringUtils, ToIntReadsDecimalAndClamps)
{
    // These cases expect all six C whitespace kinds to be skipped, then an optional sign and
    // decimal digits only, with parsing stopping at the first other character. So "0x1A" reads
    // "0", stops at 'x' and gives 0. Values past the int range saturate at INT_MAX or INT_MIN
    // instead of wrapping.
    const IntCase cases[] = {
        {"12abc", 12},
        {" -7", -7},
        {"\t\n\v\f\r 42", 42},
        {"+5", 5},
        {"0x1A", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"1.9", 1},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999", 2147483647},
        {"999999999999999999999999999999", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"-2147483649", std::numeric_limits<int>::min()},
        {"-99999999999", std::numeric_limits<int>::min()},
        {"007", 7},
    };
    for (const IntCase& c : cases)
    {
        EXPECT_EQ(ToInt(c.text), c.expected) << c.text;
        EXPECT_EQ(ToInt(String(c.text)), c.expected) << c.text;
    }
    EXPECT_EQ(ToInt(static_cast<const char*>(nullptr)), 0);
}

TEST(StringUtils, ToUIntWrapsNegativesAndSaturates)
{
    // Negative input wraps modulo 2^32: "-1" gives 4294967295, and "-4294967295" gives 4294967296
    // - 4294967295 = 1. A magnitude beyond 32 bits saturates to 4294967295 whatever its sign, so
    // "-4294967296" also gives 4294967295.
    const UIntCase cases[] = {
        {"-1", 4294967295u},
        {"12", 12u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999", 4294967295u},
        {"-4294967295", 1u},
        {"-4294967296", 4294967295u},
        {" +8", 8u},
        {"x1", 0u},
        {"", 0u},
    };
    for (const UIntCase& c : cases)
    {
        EXPECT_EQ(ToUInt(c.text), c.expected) << c.text;
        EXPECT_EQ(ToUInt(String(c.text)), c.expected) << c.text;
    }
    EXPECT_EQ(ToUInt(static_cast<const char*>(nullptr)), 0u);
}

TEST(StringUtils, ToFloatReadsDecimalWithPoint)
{
    // A comma is not a decimal point, so "1,5" stops at ','. A dangling exponent marker is ignored
    // ("1e" and "1e+" give 1) and hex is not accepted ("0x10" gives 0). Overflow gives signed
    // infinity, underflow gives zero, and "inf" or "Infinity" in any case reads as infinity.
    const FloatCase cases[] = {
        {"1,5", 1.0f},
        {"2.5e2", 250.0f},
        {"  -3.25", -3.25f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e", 1.0f},
        {"1e+", 1.0f},
        {"1E3", 1000.0f},
        {"1e-005", 0.00001f},
        {"1e+008", 100000000.0f},
        {"0x10", 0.0f},
        {"abc", 0.0f},
        {"", 0.0f},
        {".", 0.0f},
        {"-", 0.0f},
        {"0.1", 0.1f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"1e39", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"123456789e300", inf},
        {"1e-400", 0.0f},
        {"0.000001e-400", 0.0f},
        {"inf", inf},
        {"-inf", -inf},
        {"+inf", inf},
        {"INF", inf},
        {"Infinity", inf},
    };
    for (const FloatCase& c : cases)
    {
        EXPECT_EQ(ToFloat(c.text), c.expected) << c.text;
        EXPECT_EQ(ToFloat(String(c.text)), c.expected) << c.text;
    }
    EXPECT_TRUE(std::isnan(ToFloat("nan")));
    EXPECT_TRUE(std::isnan(ToFloat("-nan")));
    EXPECT_TRUE(std::isnan(ToFloat("NaN")));
    // Underflow keeps the sign: "-1e-400" gives a negative zero, which the EXPECT_EQ against 0.0f
    // above cannot tell apart from positive zero.
    EXPECT_TRUE(std::signbit(ToFloat("-1e-400")));
    EXPECT_EQ(ToFloat(static_cast<const char*>(nullptr)), 0.0f);
}

TEST(StringUtils, FloatTextRoundTripsThroughTheSharedFormatter)
{
    // Mixes tiny, huge and inexact binary values, so String(float) must write enough digits for
    // ToFloat to land within EXPECT_FLOAT_EQ's few-ulp tolerance.
    const float values[] = {0.0f, 1.0f, -2.5f, 0.1f, 123456.0f, 1e8f, 1e-5f, 3.14159f, -1e-30f, 1e30f, inf, -inf};
    for (float value : values)
    {
        const String text(value);
        EXPECT_FLOAT_EQ(ToFloat(text), value) << text.CString();
    }
    EXPECT_EQ(String(inf), "inf");
    EXPECT_EQ(String(-inf), "-inf");
    // NaN cannot round-trip by equality, so its text is checked directly and the parsed result is
    // only tested with isnan.
    EXPECT_EQ(String(std::numeric_limits<float>::quiet_NaN()), "nan");
    EXPECT_TRUE(std::isnan(ToFloat(String(std::numeric_limits<float>::quiet_NaN()))));
}

TEST(StringUtils, ToBoolLooksAtTheFirstByte)
{
    // Spaces and tabs before the first byte are skipped, but a newline is not, so "\ntrue" is
    // false. After that only '1', 't' or 'y' in either case counts as true: "10" is true, while
    // "2", "on" and "-1" are false.
    const char* const trueTexts[] = {"true", "yes", "1", "10", "TRUE", " Yes", "\ty", "t"};
    const char* const falseTexts[] = {"false", "no", "0", "2", "on", "off", "", "  \t ", "\ntrue", "-1"};
    for (const char* text : trueTexts)
        EXPECT_TRUE(ToBool(text)) << text;
    for (const char* text : falseTexts)
        EXPECT_FALSE(ToBool(String(text))) << text;
    EXPECT_FALSE(ToBool(static_cast<const char*>(nullptr)));
}

TEST(StringUtils, VectorParsersCountOnlySpaces)
{
    // The element count splits on spaces alone and decides whether to parse at all. "1\t2\t3"
    // counts as one element, fewer than three, so it gives zero. With enough elements the numbers
    // are read in sequence and tabs still separate them, so "1 2\t3 4" gives (1, 2, 3). A
    // non-number ends the reading, leaving "1 x 3" as (1, 0, 0).
    EXPECT_EQ(ToVector3("1 2"), Vector3::ZERO);
    EXPECT_EQ(ToVector3("1 2 3 4"), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(ToVector3("1 x 3"), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(ToVector3("1\t2\t3"), Vector3::ZERO);
    EXPECT_EQ(ToVector3("  1   2   3  "), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(ToVector3("1 2\t3 4"), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(ToVector3(static_cast<const char*>(nullptr)), Vector3::ZERO);
    EXPECT_EQ(ToVector2("0.5 -1"), Vector2(0.5f, -1.0f));
    EXPECT_EQ(ToVector2("7"), Vector2::ZERO);
    EXPECT_EQ(ToVector4("1 2"), Vector4::ZERO);
    // The true argument lets ToVector4 accept fewer than four values and fill the rest with zero.
    // Without it, fewer than four give Vector4::ZERO.
    EXPECT_EQ(ToVector4("1 2", true), Vector4(1.0f, 2.0f, 0.0f, 0.0f));
    EXPECT_EQ(ToVector4("1 2 3 4 5", true), Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(ToVector4("1 2 3 4"), Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(ToVector3("inf -inf 1"), Vector3(inf, -inf, 1.0f));
}

TEST(StringUtils, IntegerAndRectangleParsers)
{
    EXPECT_EQ(ToIntVector2("3 -4"), IntVector2(3, -4));
    EXPECT_EQ(ToIntVector2("3"), IntVector2(0, 0));
    // The integer reader stops at '.', so the second read starts at ".7 4.2" and yields 0, giving
    // (3, 0).
    EXPECT_EQ(ToIntVector2("3.7 4.2"), IntVector2(3, 0));
    EXPECT_EQ(ToIntRect("1 2 3 4"), IntRect(1, 2, 3, 4));
    EXPECT_EQ(ToIntRect("1 2 3"), IntRect(0, 0, 0, 0));
    EXPECT_EQ(ToIntRect("1 2 99999999999 4"), IntRect(1, 2, 2147483647, 4));

    // The parsed Rect must be marked defined, and so must the zero Rect returned when fewer than
    // four values are given.
    const Rect rect = ToRect("0.5 1 2 3");
    EXPECT_EQ(rect, Rect(0.5f, 1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(rect.defined);
    const Rect fallback = ToRect("1 2");
    EXPECT_EQ(fallback, Rect::ZERO);
    EXPECT_TRUE(fallback.defined);
}

TEST(StringUtils, ColorAndQuaternionParsers)
{
    // Three values give an opaque color with alpha 1. Fewer than three give white, not zero.
    EXPECT_EQ(ToColor("1 0 0"), Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(ToColor("0.1 0.2 0.3 0.4"), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(ToColor("0.5"), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(ToColor(""), Color::WHITE);

    // Three values go to the three-argument Quaternion constructor and four are taken as
    // components in the given order. Fewer than three give the identity.
    EXPECT_EQ(ToQuaternion("0 90 0"), Quaternion(0.0f, 90.0f, 0.0f));
    EXPECT_EQ(ToQuaternion("2 0 0 0"), Quaternion(2.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(ToQuaternion("1 2"), Quaternion::IDENTITY);
}

TEST(StringUtils, MatrixParsersNeedEveryValue)
{
    const Matrix3 zero3(0, 0, 0, 0, 0, 0, 0, 0, 0);
    // A matrix needs its full count of values (9, 12 or 16). Even one short returns the all-zero
    // matrix rather than a partly filled one.
    EXPECT_EQ(ToMatrix3("1 2 3 4 5 6 7 8"), zero3);
    EXPECT_EQ(ToMatrix3("1 2 3 4 5 6 7 8 9"), Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(ToMatrix3x4("1 2 3 4 5 6 7 8 9 10 11 12"), Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    EXPECT_EQ(ToMatrix3x4("1 0 0 0 0 1 0 0 0 0 1"), Matrix3x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(ToMatrix4("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"),
        Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    EXPECT_EQ(ToMatrix4("1"), Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(StringUtils, ToVectorVariantPicksTheTypeByCount)
{
    struct Case
    {
        const char* text;
        VariantType type;
    };
    // A count of 1 gives a float, 2 to 4 give vectors, and 9, 12 and 16 give matrices. Any other
    // count, zero included, gives an empty variant.
    const Case cases[] = {
        {"", VAR_NONE},
        {"7", VAR_FLOAT},
        {"1 2", VAR_VECTOR2},
        {"1 2 3", VAR_VECTOR3},
        {"1 2 3 4", VAR_VECTOR4},
        {"1 2 3 4 5", VAR_NONE},
        {"1 2 3 4 5 6 7 8", VAR_NONE},
        {"1 2 3 4 5 6 7 8 9", VAR_MATRIX3},
        {"1 2 3 4 5 6 7 8 9 10", VAR_NONE},
        {"1 2 3 4 5 6 7 8 9 10 11 12", VAR_MATRIX3X4},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13", VAR_NONE},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", VAR_MATRIX4},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", VAR_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToVectorVariant(c.text).GetType(), c.type) << c.text;
    EXPECT_EQ(ToVectorVariant("7"), Variant(7.0f));
    EXPECT_EQ(ToVectorVariant(String("1 2 3")), Variant(Vector3(1.0f, 2.0f, 3.0f)));
}

TEST(StringUtils, BuffersAndHex)
{
    PODVector<unsigned char> buffer;
    // Each value is stored modulo 256, so 300 becomes 44 and 256 becomes 0. Every call replaces
    // the buffer's contents: the null input empties the one byte left by "5".
    StringToBuffer(buffer, "300 7");
    EXPECT_EQ(Bytes(buffer), (std::vector<unsigned char>{44, 7}));
    StringToBuffer(buffer, "  1   2 ");
    EXPECT_EQ(Bytes(buffer), (std::vector<unsigned char>{1, 2}));
    StringToBuffer(buffer, String("256 255 0"));
    EXPECT_EQ(Bytes(buffer), (std::vector<unsigned char>{0, 255, 0}));
    StringToBuffer(buffer, "");
    EXPECT_EQ(buffer.Size(), 0u);
    StringToBuffer(buffer, "5");
    StringToBuffer(buffer, static_cast<const char*>(nullptr));
    EXPECT_EQ(buffer.Size(), 0u);

    const unsigned char bytes[] = {0, 10, 255, 99, 100, 9};
    // BufferToString overwrites the string rather than appending, and writes the bytes in decimal
    // with one space between them.
    String text("stale text that must go");
    BufferToString(text, bytes, 3);
    EXPECT_EQ(text, "0 10 255");
    BufferToString(text, bytes, 6);
    EXPECT_EQ(text, "0 10 255 99 100 9");
    BufferToString(text, bytes, 0);
    EXPECT_EQ(text, "");

    // Every byte survives the text form.
    PODVector<unsigned char> all;
    for (unsigned i = 0; i < 256; ++i)
        all.Push(static_cast<unsigned char>(i));
    BufferToString(text, &all[0], all.Size());
    StringToBuffer(buffer, text);
    EXPECT_EQ(Bytes(buffer), Bytes(all));

    // Output is always eight lowercase hex digits, zero-padded on the left.
    EXPECT_EQ(ToStringHex(255), "000000ff");
    EXPECT_EQ(ToStringHex(static_cast<unsigned>(-1)), "ffffffff");
    EXPECT_EQ(ToStringHex(0x1234abcd), "1234abcd");
}

TEST(StringUtils, CountElements)
{
    struct Case
    {
        const char* text;
        char separator;
        unsigned expected;
    };
    // Runs of the separator, and separators at either end, produce no empty elements. Only the
    // given separator splits, so spaces do not when ';' is asked for.
    const Case cases[] = {
        {"", ' ', 0},
        {"   ", ' ', 0},
        {"a", ' ', 1},
        {" a  b ", ' ', 2},
        {"a\tb", ' ', 1},
        {";a;;b;", ';', 2},
        {"1 2 3", ';', 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountElements(c.text, c.separator), c.expected) << c.text;
    EXPECT_EQ(CountElements(nullptr, ' '), 0u);
}

TEST(StringUtils, GetStringListIndex)
{
    // The list ends with a null entry, and the last argument asks for a case-sensitive match.
    // Without it, "int" and "FLOAT" are found. With it, "int" falls back to the default, just as
    // unknown and empty names do.
    const char* const names[] = {"None", "Int", "Float", nullptr};
    EXPECT_EQ(GetStringListIndex("int", names, 99, false), 1u);
    EXPECT_EQ(GetStringListIndex("int", names, 99, true), 99u);
    EXPECT_EQ(GetStringListIndex(String("Int"), names, 99, true), 1u);
    EXPECT_EQ(GetStringListIndex("FLOAT", names, 99, false), 2u);
    EXPECT_EQ(GetStringListIndex("Double", names, 7, false), 7u);
    EXPECT_EQ(GetStringListIndex("", names, 7, false), 7u);
}

TEST(StringUtils, CharacterClassesAreAscii)
{
    EXPECT_TRUE(IsAlpha('a'));
    EXPECT_TRUE(IsAlpha('Z'));
    EXPECT_FALSE(IsAlpha('1'));
    // Only ASCII letters and digits are classified: 0xe9 is not alpha, and 0x100 + 'a' is not
    // reduced to its low byte. ToUpper and ToLower leave each value above ASCII unchanged.
    EXPECT_FALSE(IsAlpha(0xe9));
    EXPECT_FALSE(IsAlpha(0x100 + 'a'));
    EXPECT_TRUE(IsDigit('0'));
    EXPECT_TRUE(IsDigit('9'));
    EXPECT_FALSE(IsDigit('a'));
    EXPECT_FALSE(IsDigit(0x100 + '5'));
    EXPECT_EQ(ToUpper('a'), static_cast<unsigned>('A'));
    EXPECT_EQ(ToUpper('A'), static_cast<unsigned>('A'));
    EXPECT_EQ(ToLower('Q'), static_cast<unsigned>('q'));
    EXPECT_EQ(ToLower(0xc9u), 0xc9u);
    EXPECT_EQ(ToUpper(0x1f600u), 0x1f600u);
    EXPECT_EQ(ToLower(0x100u + 'A'), 0x100u + 'A');
}

namespace
{

// Switch the process to a locale whose decimal point is ',' for the scope of one test. When none is
// installed, a small one that defines only the number format is built with localedef.
class CommaLocale
{
public:
    // Tries the installed names first and keeps the first whose decimal point is ','. Otherwise it
    // writes a source with only LC_NUMERIC to the temporary directory and compiles it with
    // localedef, whose -c lets it write a locale despite the missing categories. LOCPATH is
    // pointed at that directory so setlocale can find "xx_XX". If localedef fails without system
    // returning -1, the last TrySet just fails and Active stays false.
    CommaLocale()
    {
        const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
        for (const char* name : names)
        {
            if (TrySet(name))
                return;
        }
        directory_.WriteFile("comma",
            "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
            "END LC_NUMERIC\n");
        const std::string command = "localedef -c -i '" + directory_.Path() + "comma' -f ANSI_X3.4-1968 '" +
            directory_.Path() + "xx_XX' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1)
            return;
        setenv("LOCPATH", directory_.Path().c_str(), 1);
        usedLocPath_ = true;
        TrySet("xx_XX");
    }

    // Always returns the process to the "C" locale, and removes LOCPATH only if this object set
    // it.
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        if (usedLocPath_)
            unsetenv("LOCPATH");
    }

    bool Active() const { return active_; }

private:
    // A locale that exists but keeps '.' as its decimal point is undone at once, so a rejected
    // name never leaves the process in another locale.
    bool TrySet(const char* name)
    {
        if (!std::setlocale(LC_ALL, name))
            return false;
        active_ = std::localeconv()->decimal_point[0] == ',';
        if (!active_)
            std::setlocale(LC_ALL, "C");
        return active_;
    }

    // Holds the locale source and the compiled "xx_XX" locale that LOCPATH points at.
    MorvekTest::TempDirectory directory_;
    bool active_ = false;
    bool usedLocPath_ = false;
};

// Each check gives a different result if parsing or formatting follows LC_NUMERIC: under a decimal
// comma, "1.5" would read as 1 and 0.5 would print as "0,5".
void ExpectLocaleFreeParsing()
{
    EXPECT_EQ(ToFloat("1.5"), 1.5f);
    EXPECT_EQ(ToFloat("1,5"), 1.0f);
    EXPECT_EQ(ToFloat("2.5e2"), 250.0f);
    EXPECT_EQ(ToInt("99999999999"), 2147483647);
    EXPECT_EQ(ToUInt("-1"), 4294967295u);
    EXPECT_EQ(ToVector3("0.25 0.5 1.75"), Vector3(0.25f, 0.5f, 1.75f));
    EXPECT_EQ(Variant(VAR_FLOAT, "0.125"), Variant(0.125f));
    EXPECT_EQ(String(0.5f), "0.5");
    EXPECT_EQ(Variant(Vector2(1.5f, -0.25f)).ToString(), "1.5 -0.25");
}

}

TEST(StringUtils, ParsingIgnoresTheProcessLocale)
{
    // Runs the checks once under a locale that keeps '.', as a baseline, and returns to "C" before
    // the comma locale is set up.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    ExpectLocaleFreeParsing();
    std::setlocale(LC_ALL, "C");

    CommaLocale locale;
    // Skipped rather than failed when neither an installed nor a built locale uses a decimal
    // comma.
    if (!locale.Active())
        GTEST_SKIP() << "no locale with a decimal comma is available";
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    ExpectLocaleFreeParsing();
}
