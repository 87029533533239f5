/*
 * Tests StringHash, a 32-bit value built from text by the SDBMHash step after ASCII capitals are
 * folded to lower case, or taken directly from an unsigned number. The cases fix exact ToString
 * output, treat null, empty and default as zero, check wrapping addition and unsigned ordering,
 * and confirm Calculate works at compile time.
 */
#include <Morvek/Foundation/StringHash.h>
#include <gtest/gtest.h>

using namespace Morvek;

TEST(StringHash, WorkedValues)
{
    struct Case
    {
        const char* name;
        const char* hex;
    };
    // The expected values follow the step h * 65599 + c. For "97": 0x39 * 65599 + 0x37 = 3739198 =
    // 0x390E3E, which ToString pads to eight upper-case hex digits. Each spelling of a word in
    // different case must give the same value.
    const Case cases[] = {
        {"", "00000000"},
        {"a", "00000061"},
        {"A", "00000061"},
        {"abc", "3025F862"},
        {"ABC", "3025F862"},
        {"Update", "369389A9"},
        {"UPDATE", "369389A9"},
        {"update", "369389A9"},
        {"\xc3\x84", "00C33081"},
        {"\xc3\xa4", "00C330A1"},
        {"97", "00390E3E"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringHash(c.name).ToString(), c.hex) << c.name;
        EXPECT_EQ(StringHash(String(c.name)).ToString(), c.hex) << c.name;
    }
}

TEST(StringHash, NullEmptyAndDefaultAreZero)
{
    EXPECT_EQ(StringHash(static_cast<const char*>(nullptr)).Value(), 0u);
    EXPECT_EQ(StringHash::Calculate(nullptr), 0u);
    EXPECT_EQ(StringHash(""), StringHash());
    EXPECT_EQ(StringHash(String()), StringHash::ZERO);
}

TEST(StringHash, CaseFoldingIsAsciiOnly)
{
    EXPECT_EQ(StringHash("MASTER"), StringHash("Master"));
    EXPECT_NE(StringHash("\xc3\x84"), StringHash("\xc3\xa4"));
    // '@' and '[' border the capitals and must not fold.
    EXPECT_EQ(StringHash("@").Value(), 0x40u);
    EXPECT_EQ(StringHash("[").Value(), 0x5bu);
    // The hash of a String stops at its first zero byte.
    EXPECT_EQ(StringHash(String("ab\0cd", 5)), StringHash("ab"));
}

TEST(StringHash, NumbersAreTakenAsValues)
{
    EXPECT_EQ(StringHash(0x61u), StringHash("a"));
    // 97u is 0x61 taken as a value, so it equals the hash of "a", not the hash of the digits "97".
    EXPECT_NE(StringHash(97u), StringHash("97"));
    EXPECT_EQ(StringHash(0x1fu).ToString(), "0000001F");
    EXPECT_EQ(StringHash(0xdeadbeefu).ToString(), "DEADBEEF");
    EXPECT_EQ(StringHash(0x1234u).Value(), 0x1234u);
    EXPECT_EQ(StringHash(0x1234u).ToHash(), 0x1234u);
}

TEST(StringHash, ComparisonAndArithmetic)
{
    EXPECT_TRUE(StringHash(0x80000000u) > StringHash(0x7fffffffu));
    EXPECT_TRUE(StringHash(0x7fffffffu) < StringHash(0x80000000u));
    EXPECT_FALSE(StringHash(5u) < StringHash(5u));
    EXPECT_TRUE(StringHash(5u) == StringHash(5u));
    EXPECT_TRUE(StringHash(5u) != StringHash(6u));
    EXPECT_EQ((StringHash(0xffffffffu) + StringHash(1u)).Value(), 0u);
    StringHash sum(10u);
    sum += StringHash(0xfffffff0u);
    EXPECT_EQ(sum.Value(), 0xfffffffau);
}

TEST(StringHash, StepFunction)
{
    EXPECT_EQ(SDBMHash(0, 'a'), 0x61u);
    EXPECT_EQ(SDBMHash(1, 0), 65599u);
    // No case folding in the step itself.
    EXPECT_EQ(SDBMHash(0, 'A'), 0x41u);
    // 0xffffffff acts as -1 in the wrapping step, so the result is 0xff + (-1) * 65599, which
    // wraps to 0xff - 65599.
    EXPECT_EQ(SDBMHash(0xffffffffu, 0xff), 0xffu - 65599u);
    static_assert(StringHash::Calculate("a") == 0x61u, "hashing works at compile time");
}
