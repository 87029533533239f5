/*
 * Exercises the script Array type through AngelScript programs. Each Case pairs a body with the
 * values it Reports in order and with the text of the script exception it should end with, or an
 * empty string when it should finish. The body runs inside main after the shared CLASSES
 * declarations. Other tests call CScriptArray from native code to check element addresses, bounds
 * and capacity growth. They also check compile-time rejection of unusable subtypes and the
 * nested-call bound on recursive comparisons.
 */
#include <Common/ScriptHarness.h>

#include <Morvek/Script/ScriptArray.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;
using MorvekTest::ScriptHarness;
using MorvekTest::ScriptRun;

namespace
{

// exception is compared as a string, so an empty string means the run must finish without one.
struct Case
{
    const char* body;
    std::vector<std::string> reports;
    const char* exception;
};

// These script types cover how the array finds a comparison. Plain has neither opCmp nor opEquals,
// Num has only opCmp, Eq only opEquals, and Twice has two opCmp overloads. Deep's opEquals runs
// Find on deepList again, so a Find on deepList keeps recursing.
const char* CLASSES =
    "class Plain { int v; }\n"
    "class Num { int v; Num() {} Num(int x) { v = x; } int opCmp(const Num&in o) const { return v - o.v; } }\n"
    "class Eq { int v; Eq() {} Eq(int x) { v = x; } bool opEquals(const Eq&in o) const { return v == o.v; } }\n"
    "class Twice { int opCmp(const Twice&in o) const { return 0; } int opCmp(Twice@ o) const { return 0; } }\n"
    "Array<Deep@> deepList;\n"
    "class Deep { bool opEquals(const Deep&in o) { return deepList.Find(Deep()) >= 0; } }\n";

}

// RegisterArray must succeed on a bare engine with no other add-on registered first.
TEST(ScriptArray, RegistrationAccepted)
{
    asIScriptEngine* engine = asCreateScriptEngine();
    EXPECT_TRUE(RegisterArray(engine));
    engine->ShutDownAndRelease();
}

TEST(ScriptArray, Behaviours)
{
    // Worked examples: on {3, 1, 2}, Sort(5, 1) leaves the array unchanged without error, but
    // Sort(1, 3) throws because 1 + 3 is past length 3. Find(1, 1) on {1, 2, 3} gives -1 because
    // the search starts at index 1. int64 elements compare on all 64 bits, so 1 and 1 + 2^40
    // differ. Plain arrays with no comparison method compare equal only to themselves.
    const Case cases[] = {
        {"Array<int> a = {1, 2, 3}; a.Insert(3, 4); Report(a.length); a.Insert(5, 9);", {"4"}, "Index out of bounds"},
        {"Array<int> a; a.Pop();", {}, "Index out of bounds"},
        {"Array<int> a; a.Erase(0);", {}, "Index out of bounds"},
        {"Array<int> a = {3, 1, 2}; a.Sort(5, 1); Report(a[0]); a.Sort(1, 3);", {"3"}, "Index out of bounds"},
        {"Array<int> a = {3, -1, 2}; a.Sort(); Report(a[0]); Report(a[2]); a.SortReverse(); Report(a[0]);",
            {"-1", "3", "3"}, ""},
        {"Array<uint> a = {3, 0xffffffff, 2}; a.Sort(); Report(a[2]);", {"4294967295"}, ""},
        {"Array<int> a = {5, 6, 7, 8}; a.Sort(1, 2); a.SortReverse(2, 2); Report(a[2]); a.Reverse(); Report(a[0]);",
            {"8", "7"}, ""},
        {"Array<int> a = {1, 2, 3}; Report(a.Find(3)); Report(a.Find(1, 1)); Report(a.Find(5, 1));", {"2", "-1", "-1"},
            ""},
        {"Array<int> a = {7, 7}; int x = 7; Report(a.FindByRef(x));", {"-1"}, ""},
        {"Array<int64> a = {1}; Array<int64> b = {1 + (int64(1) << 40)}; Report(a == b); b[0] = 1; Report(a == b);",
            {"false", "true"}, ""},
        {"Array<Num> a(2); Report(a[1].v); Array<Num@> h(2); Report(h[0] is null); Array<String> s(3); Report(s[2].length);",
            {"0", "true", "0"}, ""},
        {"Array<int> a(3, 9); a.Resize(5); Report(a[4]); Report(a[2]); a.length = 1; Report(a.length); a.Clear(); Report(a.empty);",
            {"0", "9", "1", "true"}, ""},
        {"Array<int> a(0x7fffffff); Report(a is null);", {}, "Too large array size"},
        {"Array<Num@> a = {Num(3), null, Num(1)}; a.Sort(); Report(a[0] is null); Report(a[2].v);"
         " a.SortReverse(); Report(a[2] is null); Report(a[0].v);",
            {"true", "3", "true", "3"}, ""},
        {"Array<Num> a = {Num(2), Num(1)}; a.Sort(); Report(a[0].v); Report(a.Find(Num(2)));", {"1", "1"}, ""},
        {"Array<Eq> a = {Eq(2), Eq(5)}; Report(a.Find(Eq(5))); Array<Eq> b = {Eq(2), Eq(5)}; Report(a == b); a.Sort();",
            {"1", "true"}, "Type 'Eq' does not have a matching opCmp method"},
        {"Array<Plain> a; Report(a.Find(Plain()));", {},
            "Type 'Plain' does not have a matching opEquals or opCmp method"},
        {"Array<Plain> a = {Plain()}; Array<Plain> b = {Plain()}; Report(a == b); Report(a == a);", {"false", "true"},
            ""},
        {"Array<Twice> a; a.Sort();", {}, "Type 'Twice' has multiple matching opCmp methods"},
        {"Array<Twice> a; Report(a.Find(Twice()));", {},
            "Type 'Twice' does not have a matching opEquals or opCmp method"},
        {"Num n(4); Array<Num@> a = {n, n}; Report(a.FindByRef(n)); Array<Num@> b = a; Report(b.length); @a[0] = null;"
         " Report(b[0].v);",
            {"0", "2", "4"}, ""},
        {"Array<Array<int>> a = {{1, 2}, {3}}; a[1].Push(4); Report(a[1][1]); Array<Array<int>> b = a; b[0][0] = 9;"
         " Report(a[0][0]);",
            {"4", "1"}, ""},
        {"Array<bool> a = {true, false, true}; a.Sort(); Report(a[0]); Array<int8> c = {int8(1), int8(-1)}; c.Sort(); Report(int(c[0]));",
            {"false", "-1"}, ""},
        {"int[] a; for (int i = 0; i < 1000; ++i) a.Push(i); Report(a.length); Report(a[999]); a.Erase(0); Report(a[0]);"
         " a.Insert(0, -5); Report(a[0]); Report(a[1]);",
            {"1000", "999", "1", "-5", "1"}, ""},
        {"Array<String> a = {\"b\", \"a\"}; a.Sort(); Report(a[0]); Report(a.Find(\"b\")); a.Reserve(100); Report(a[1]);",
            {"a", "1", "b"}, ""},
        {"Array<int> a = {1}; a[1] = 2;", {}, "Index out of bounds"},
    };
    // One harness runs every case in turn. A body that fails to compile stops the test and prints
    // the first engine message.
    ScriptHarness harness;
    ASSERT_TRUE(harness.RegistrationOk());
    for (const Case& c : cases)
    {
        const ScriptRun run = harness.Run(std::string(CLASSES) + "void main() {\n" + c.body + "\n}\n");
        ASSERT_TRUE(run.compiled_) << c.body << (harness.GetMessages().empty() ? "" : harness.GetMessages()[0]);
        EXPECT_EQ(run.exception_, c.exception) << c.body;
        EXPECT_EQ(run.reports_, c.reports) << c.body;
    }
}

TEST(ScriptArray, SubtypeWithoutDefaultConstructorDoesNotCompile)
{
    ScriptHarness harness;
    // Array<T> needs a value subtype with a default constructor, so a class that only has an int
    // constructor is rejected, and so is void.
    EXPECT_FALSE(harness.Compiles("class NoDefault { NoDefault(int x) {} }\nvoid main() { Array<NoDefault> a; }\n"));
    EXPECT_FALSE(harness.Compiles("void main() { Array<void> a; }\n"));
}

// Comparisons that call back into the array through script methods stop at the nesting bound with a
// script exception instead of exhausting the native stack.
TEST(ScriptArray, NestedComparisonsAreBounded)
{
    ScriptHarness harness;
    // A limit of 50 makes Deep's recursive Find reach the bound quickly. The exception ends main
    // before Report or Clear runs.
    harness.GetEngine()->SetEngineProperty(asEP_MAX_NESTED_CALLS, 50);
    const ScriptRun run = harness.Run(std::string(CLASSES) +
        "void main() { deepList.Push(Deep()); Report(deepList.Find(Deep())); deepList.Clear(); }\n");
    ASSERT_TRUE(run.compiled_);
    EXPECT_EQ(run.exception_, "Too many nested calls");
}

TEST(ScriptArray, HandleElementsArePointerSized)
{
    ScriptHarness harness;
    asIScriptEngine* engine = harness.GetEngine();
    asITypeInfo* type = engine->GetTypeInfoByDecl("Array<String>");
    // At returns an element address for any index below the length and null at index == length.
    CScriptArray* strings = CScriptArray::Create(type, 3);
    ASSERT_NE(strings, nullptr);
    *static_cast<String*>(strings->At(2)) = "last";
    EXPECT_EQ(*static_cast<String*>(strings->At(2)), "last");
    EXPECT_EQ(strings->At(3), nullptr);
    strings->Release();

    // Handles round-trip through the list initialisation and element access with their full address.
    const ScriptRun run = harness.Run(std::string(CLASSES) +
        "void main() { Array<Num@> a = {Num(1), Num(2), Num(3)}; for (uint i = 0; i < a.length; ++i) Report(a[i].v); }\n");
    EXPECT_EQ(run.reports_, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(run.exception_, "");
}

TEST(ScriptArray, EngineSideGrowthIsGeometric)
{
    ScriptHarness harness;
    asITypeInfo* type = harness.GetEngine()->GetTypeInfoByDecl("Array<int>");
    CScriptArray* array = CScriptArray::Create(type);
    unsigned reallocations = 0;
    unsigned capacity = array->GetCapacity();
    // Each capacity change counts as one reallocation. Staying under 40 for 100000 appends rules
    // out growth by one element or by a fixed step of 2500 or less; doubling from one needs about
    // 17.
    for (int i = 0; i < 100000; ++i)
    {
        array->InsertLast(&i);
        if (array->GetCapacity() != capacity)
        {
            ++reallocations;
            capacity = array->GetCapacity();
        }
    }
    EXPECT_EQ(array->GetLength(), 100000u);
    EXPECT_EQ(*static_cast<int*>(array->At(99999)), 99999);
    EXPECT_LT(reallocations, 40u);
    array->Release();
}
