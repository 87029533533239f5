/*
 * Runs short script bodies through ScriptHarness and compares the values they pass to Report with
 * expected strings, covering the script String type. RunBody wraps each body in a void main() so
 * that one harness can compile and run many cases in turn. Each Case pairs a body with the reports
 * it must produce, in order. The other tests check that registration left no messages and that
 * indexing past the end raises a script exception that stops the body.
 */
#include <Common/ScriptHarness.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using MorvekTest::ScriptHarness;
using MorvekTest::ScriptRun;

namespace
{

// One script body together with the exact sequence of Report outputs it must give.
struct Case
{
    const char* body;
    std::vector<std::string> reports;
};

ScriptRun RunBody(ScriptHarness& harness, const std::string& body)
{
    // The statements become the body of main; the returned ScriptRun tells whether the text
    // compiled, gives any exception text and lists the reports.
    return harness.Run("void main() {\n" + body + "\n}\n");
}

}

TEST(ScriptString, RegistrationAccepted)
{
    ScriptHarness harness;
    EXPECT_TRUE(harness.RegistrationOk());
    // RegistrationOk alone might pass while messages exist, so each message is turned into its own
    // failure.
    for (const auto& message : harness.GetMessages())
        ADD_FAILURE() << message;
}

TEST(ScriptString, Behaviours)
{
    // Worked results: "a\0b" keeps its embedded zero, so its length is 3; Resize(5) pads with
    // spaces, giving "[ab   ]"; "B" < "a" is true because byte 66 sorts before 97; Contains("") is
    // false; a failed Find returns 4294967295, the largest uint; Latin-1 é becomes two UTF-8 bytes
    // but one character, code 233; the euro sign 0x20ac takes three bytes, so NextUTF8Char moves
    // pos to 3 and ByteOffsetUTF8(1) is 3.
    const Case cases[] = {
        {"String s = \"a\\0b\"; Report(s.length); Report(uint(s[1]));", {"3", "0"}},
        {"String s = \"ab\"; s.Resize(5); Report(\"[\" + s + \"]\"); s.Resize(1); Report(s);", {"[ab   ]", "a"}},
        {"Report(String(\"abc\").opCmp(\"abd\")); Report(String(\"abd\").opCmp(\"abc\")); Report(String(\"x\").opCmp(\"x\"));",
            {"-1", "1", "0"}},
        {"String s = \"B\"; Report(s < \"a\");", {"true"}},
        {"String s = 1.5 + String(\"x\"); Report(s); s = \"v\"; s += true; Report(s);", {"1.5x", "vtrue"}},
        {"String s = \"n\" + 5 + \"/\" + uint(7); Report(s); String t = -3; Report(t); t = false; Report(t);",
            {"n5/7", "-3", "false"}},
        {"Report(String(\"abc\").Contains(\"\")); Report(String(\"abc\").Contains(\"b\")); Report(String(\"abc\").Contains('c'));",
            {"false", "true", "true"}},
        {"String s = \"aXbXc\"; s.Replace(\"X\", \"--\"); Report(s); Report(s.Replaced('-', '+'));",
            {"a--b--c", "a++b++c"}},
        {"Report(String(\"Hello\").Find(\"l\")); Report(String(\"Hello\").FindLast('l')); Report(String(\"Hello\").Find(\"z\"));",
            {"2", "3", "4294967295"}},
        {"Report(String(\"HeLLo\").Find(\"ll\", 0, false)); Report(String(\"abc\").StartsWith(\"AB\", false));",
            {"2", "true"}},
        {"Report(String(\"Hello\").Substring(1, 3)); Report(String(\"Hello\").Substring(9).empty);", {"ell", "true"}},
        {"Report(String(\" \\tab \").Trimmed()); Report(String(\"aB\").ToUpper() + String(\"aB\").ToLower());",
            {"ab", "ABab"}},
        {"String s; s.SetUTF8FromLatin1(\"\\xe9\"); Report(s.length); Report(s.utf8Length); Report(s.AtUTF8(0));",
            {"2", "1", "233"}},
        {"String s; s.AppendUTF8(0x20ac); s.AppendUTF8(65); uint pos = 0; Report(s.NextUTF8Char(pos)); Report(pos);"
         " Report(s.ByteOffsetUTF8(1)); Report(s.SubstringUTF8(1)); s.ReplaceUTF8(1, 66); Report(s.SubstringUTF8(1, 1));",
            {"8364", "3", "3", "A", "B"}},
        {"String s = \"abc\"; s[0] = 'X'; Report(s); Report(s.Compare(\"xbc\", false)); s.Clear(); Report(s.empty);",
            {"Xbc", "0", "true"}},
        {"Report(String(\"ab\").EndsWith(\"b\")); Report(String(\"ab\") == \"ab\");", {"true", "true"}},
    };
    ScriptHarness harness;
    // ASSERT stops the test here, so no case runs against a half-registered engine.
    ASSERT_TRUE(harness.RegistrationOk());
    for (const Case& c : cases)
    {
        const ScriptRun run = RunBody(harness, c.body);
        // A case that fails to compile aborts the remaining cases and prints its body with the
        // first harness message, if there is one.
        ASSERT_TRUE(run.compiled_) << c.body << (harness.GetMessages().empty() ? "" : harness.GetMessages()[0]);
        EXPECT_EQ(run.exception_, "") << c.body;
        // The whole vector is compared, so the count and the order of reports both matter.
        EXPECT_EQ(run.reports_, c.reports) << c.body;
    }
}

TEST(ScriptString, IndexPastLengthRaises)
{
    ScriptHarness harness;
    // Index 2 on the two-byte string "ab" is one past the end.
    const ScriptRun run = RunBody(harness, "String s = \"ab\"; uint8 c = s[2]; Report(\"not reached\");");
    ASSERT_TRUE(run.compiled_);
    EXPECT_EQ(run.exception_, "Index out of bounds");
    // The exception stops the body before its Report, so no reports are recorded.
    EXPECT_TRUE(run.reports_.empty());
}
