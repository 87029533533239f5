/*
 * Tests the core script API: value types such as StringHash, Variant, VariantMap, ResourceRef,
 * Spline and AttributeInfo, object handles, events, timers and process functions. Fixture builds a
 * Context with Time and Script subsystems and a ScriptHarness on the script engine. Each test
 * passes script text whose main() calls Report, and compares the collected strings. CoreFixture
 * also registers a test object type and free helpers that keep a Variant in a file-scope global,
 * which its destructor clears. CoreTestReceiver answers the test event by doubling Input into
 * Output in the same map and, when given the Script, reports the event sender from inside its
 * handler.
 */
#include <Common/ScriptHarness.h>

#include <Morvek/Foundation/Attribute.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/Script/ScriptObjectVariant.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Morvek;
using MorvekTest::ScriptHarness;
using MorvekTest::ScriptRun;
using Reports = std::vector<std::string>;

namespace
{

/// The Script subsystem with the whole API and a Time subsystem; scripts run through the shared harness.
struct Fixture
{
    // The harness wraps the engine of the Script just registered; its own registrations must
    // succeed before any test runs code.
    Fixture() : context_(new Context())
    {
        context_->RegisterSubsystem(new Time(context_));
        script_ = new Script(context_);
        context_->RegisterSubsystem(script_);
        harness_.reset(new ScriptHarness(script_->GetScriptEngine()));
        EXPECT_TRUE(harness_->RegistrationOk());
    }

    asIScriptEngine* GetEngine() const { return script_->GetScriptEngine(); }

    /// Build the code as a module and run its "void main()".
    ScriptRun Execute(const std::string& code) { return harness_->Run(code); }

    /// The reports of a run that must compile and end without exception.
    std::vector<std::string> ReportsOf(const std::string& code)
    {
        // Failures print the code with the last script message or the exception, and the reports
        // are returned anyway, so the caller's comparison still shows what ran.
        const ScriptRun run = harness_->Run(code);
        EXPECT_TRUE(run.compiled_) << code << "\n" << script_->GetLastMessage().CString();
        EXPECT_EQ(run.state_, asEXECUTION_FINISHED) << code << "\n" << run.exception_;
        return run.reports_;
    }

    // Members are destroyed in reverse order: the harness goes before the Script whose engine it
    // uses, and the Script before the Context.
    SharedPtr<Context> context_;
    SharedPtr<Script> script_;
    std::unique_ptr<ScriptHarness> harness_;
};

/// An object type that scripts receive from the engine.
class CoreTestObject : public Object
{
    MORVEK_OBJECT(CoreTestObject, Object);

public:
    explicit CoreTestObject(Context* context) : Object(context) {}
};

/// Records the events it receives and changes their data, as receivers may.
class CoreTestReceiver : public Object
{
    MORVEK_OBJECT(CoreTestReceiver, Object);

public:
    // Subscribed with no sender given; the tests send the event from the Time subsystem and from a
    // ScriptFile.
    explicit CoreTestReceiver(Context* context) : Object(context)
    {
        SubscribeToEvent(StringHash("CoreTestEvent"), MORVEK_HANDLER(CoreTestReceiver, HandleEvent));
    }

    // A send without data leaves input_ at 0, as the event test checks. Output goes into the
    // sender's own map, so 21 comes back as 42. With script_ set, a one-line script reports the
    // sender's type name while the event is still being handled.
    void HandleEvent(StringHash /*eventType*/, VariantMap& eventData)
    {
        ++received_;
        input_ = eventData[StringHash("Input")].GetInt();
        eventData[StringHash("Output")] = input_ * 2;
        sender_ = GetEventSender();
        if (script_)
            script_->Execute("Report(GetEventSender() is null ? \"none\" : GetEventSender().typeName)");
    }

    // Not owned; left null, the handler reports nothing.
    Script* script_ = nullptr;
    int received_ = 0;
    int input_ = 0;
    // Not owned; only compared with the expected sender.
    Object* sender_ = nullptr;
};

// Set by CoreFixture, because the factory registered with the engine is a plain function and
// cannot receive the context.
Context* testContext = nullptr;

// Registered as Object@+, an auto handle: the engine takes its own reference on the returned
// object, so a script holding one handle reads refs 1.
CoreTestObject* CreateTestObject() { return new CoreTestObject(testContext); }

// Global so a Variant can outlive a script run; KeptVariant returns a reference, so scripts read
// the stored value itself each time.
Variant keptVariant;
void KeepVariant(const Variant& value) { keptVariant = value; }
Variant& KeptVariant() { return keptVariant; }

/// A pointer stored by the engine, not a script object.
int plainInteger = 7;
// Stores a plain void pointer, so the variant has the VAR_VOIDPTR type without pointing to any
// script object.
void KeepPlainPointer() { keptVariant = static_cast<void*>(&plainInteger); }

// The null entry ends the list, so scripts see three names.
const char* const testEnumNames[] = {"First", "Second", "Third", nullptr};
// Int type, offset 0, default 1 and two mode flags; scripts read the mode back as the single
// integer the flags combine to.
AttributeInfo testAttribute(VAR_INT, "Mode Name", size_t(0), Variant(1), AM_FILE | AM_NOEDIT);
AttributeInfo& GetTestAttribute() { return testAttribute; }

/// The fixture plus the test object type, its factory and the helpers above.
struct CoreFixture : Fixture
{
    // Registers CoreTestObject as a reference type whose AddRef and Release map to its reference
    // count. It has no factory behaviour, so scripts obtain one only from CreateTestObject. ok
    // collects every result, so one expectation covers all registrations.
    CoreFixture()
    {
        testContext = context_;
        // This category string is what o.category reports in the member test.
        context_->RegisterFactory<CoreTestObject>("Test Category");
        testAttribute.enumNames_ = testEnumNames;
        asIScriptEngine* engine = GetEngine();
        bool ok = true;
        ok &= engine->RegisterObjectType("CoreTestObject", 0, asOBJ_REF) >= 0;
        ok &= engine->RegisterObjectBehaviour("CoreTestObject", asBEHAVE_ADDREF, "void f()",
                  asMETHOD(CoreTestObject, AddRef), asCALL_THISCALL) >= 0;
        ok &= engine->RegisterObjectBehaviour("CoreTestObject", asBEHAVE_RELEASE, "void f()",
                  asMETHOD(CoreTestObject, ReleaseRef), asCALL_THISCALL) >= 0;
        ok &= engine->RegisterGlobalFunction("Object@+ CreateTestObject()", asFUNCTION(CreateTestObject),
                  asCALL_CDECL) >= 0;
        ok &= engine->RegisterGlobalFunction("void KeepVariant(const Variant&in)", asFUNCTION(KeepVariant),
                  asCALL_CDECL) >= 0;
        ok &= engine->RegisterGlobalFunction("Variant& KeptVariant()", asFUNCTION(KeptVariant), asCALL_CDECL) >= 0;
        ok &=
            engine->RegisterGlobalFunction("void KeepPlainPointer()", asFUNCTION(KeepPlainPointer), asCALL_CDECL) >= 0;
        ok &= engine->RegisterGlobalFunction("AttributeInfo& GetTestAttribute()", asFUNCTION(GetTestAttribute),
                  asCALL_CDECL) >= 0;
        EXPECT_TRUE(ok);
    }

    // Clears the global, so a value kept by one test cannot reach the next fixture.
    ~CoreFixture() { keptVariant.Clear(); }
};

}

TEST(CoreAPI, WholeAPIRegistersWithoutError)
{
    Fixture f;
    EXPECT_TRUE(f.script_->IsAPIValid());
    // A refused registration leaves its message and fails every later build.
    EXPECT_STREQ(f.script_->GetLastMessage().CString(), "");
    asIScriptEngine* engine = f.GetEngine();
    for (const char* type : {"StringHash", "ResourceRef", "ResourceRefList", "RefCounted", "Variant", "VariantMap",
             "Spline", "AttributeInfo", "Object", "WeakHandle", "Timer", "Time"})
        EXPECT_NE(engine->GetTypeInfoByName(type), nullptr) << type;
    for (const char* type : {"VariantType", "InterpolationMode"})
        EXPECT_NE(engine->GetTypeInfoByName(type), nullptr) << type;
    // A trivial run shows the engine also builds and executes code after the full registration.
    EXPECT_EQ(f.ReportsOf("void main() { Report(StringHash(\"a\").value != 0); }"), Reports{"true"});
}

TEST(CoreAPI, StringHash)
{
    Fixture f;
    // Computed in C++ with the same class, so the expected hash is never written as a literal.
    const std::string hashOfName = ToString("%u", StringHash("Hello").Value()).CString();
    // Worked values: StringHash(5) keeps 5 as its value without hashing; 0xffffffff + 2 wraps to 1
    // in 32 bits; 1 < 0x80000000 compares unsigned; ToString gives eight upper-case hex digits.
    EXPECT_EQ(f.ReportsOf("void main() {"
                          " Report(StringHash().value); Report(StringHash(\"Hello\").value);"
                          " Report(StringHash(\"HELLO\") == StringHash(\"hello\"));"
                          " Report(StringHash(5).value); Report(StringHash(StringHash(6)).value);"
                          " StringHash a(0xffffffff); a += StringHash(2); Report(a.value);"
                          " Report((StringHash(1) + StringHash(2)).value);"
                          " Report(StringHash(1) < StringHash(0x80000000)); Report(StringHash(3) > StringHash(2));"
                          " Report(StringHash(0).ToString()); Report(StringHash(0xabc).ToString());"
                          "}"),
        (Reports{"0", hashOfName, "true", "5", "6", "1", "3", "true", "true", "00000000", "00000ABC"}));
}

TEST(CoreAPI, VariantConstructionAndComparison)
{
    // Getters of another type return a default, as Variant(true).GetInt() gives 0 and
    // Variant(5).GetQuaternion() the identity. Equality needs equal types, so 1.0f differs from 1,
    // while uint 7 equals int 7 because both are VAR_INT. Variant(0) is zero but not empty.
    Fixture f;
    // Each row: a script expression and the expected report.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Variant().type == VAR_NONE", "true"},
        {"Variant(StringHash(5)).type == VAR_INT", "true"},
        {"Variant(StringHash(\"Name\")) == StringHash(\"Name\").value", "true"},
        {"Variant(5).GetStringHash().value", "5"},
        {"Variant(1.0f) == 1", "false"},
        {"Variant(1.0f) == 1.0f", "true"},
        {"Variant(true).GetInt()", "0"},
        {"Variant(uint(3)).type == VAR_INT", "true"},
        {"Variant(Vector3(1, 2, 3)).GetVector3().y", "2"},
        {"Variant(Vector3(1, 2, 3)) == Vector3(1, 2, 3)", "true"},
        {"Variant(Vector3(1, 2, 3)).GetVector2().x", "0"},
        {"Variant(Quaternion()).GetQuaternion().w", "1"},
        {"Variant(5).GetQuaternion().w", "1"},
        {"Variant(5).GetColor().a", "1"},
        {"Variant(\"text\").GetString()", "text"},
        {"Variant(\"text\") == \"text\"", "true"},
        {"Variant(\"Vector3\", \"1 2 3\").GetVector3().z", "3"},
        {"Variant(VAR_INT, \"42\").GetInt()", "42"},
        {"Variant(VAR_INT, \"42\").typeName", "Int"},
        {"Variant(Matrix4()).typeName", "Matrix4"},
        {"Variant(IntVector2(3, 4)).ToString()", "3 4"},
        {"Variant().zero", "true"},
        {"Variant(0).zero", "true"},
        {"Variant(1).zero", "false"},
        {"Variant().empty", "true"},
        {"Variant(0).empty", "false"},
        {"Variant(ResourceRef()).type == VAR_RESOURCEREF", "true"},
        {"Variant(VariantMap()).type == VAR_VARIANTMAP", "true"},
        {"Variant(IntRect(1, 2, 3, 4)) == IntRect(1, 2, 3, 4)", "true"},
        {"Variant(Matrix3x4()).GetMatrix3x4().m00", "1"},
        {"Variant(Variant(7)).GetInt()", "7"},
        {"Variant(7) == Variant(7)", "true"},
        {"Variant(7) == Variant(uint(7))", "true"},
        {"Variant(7) == Variant(7.0f)", "false"},
    };
    // One main with one Report per row, in row order, so report i belongs to row i.
    std::string code = "void main() {\n";
    for (const auto& row : cases)
        code += "Report(" + row.first + ");\n";
    code += "}\n";
    const Reports reports = f.ReportsOf(code);
    // Stops the test before indexing if any row failed to report.
    ASSERT_EQ(reports.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(reports[i], cases[i].second) << cases[i].first;
}

TEST(CoreAPI, VariantAssignmentVectorsAndText)
{
    Fixture f;
    // v == a compares an array with the VariantVector just stored. Assigning a null array stores
    // an empty one, and a Variant holding an int yields an empty vector, so both read length 0.
    EXPECT_EQ(f.ReportsOf(
                  "void main() {"
                  " Variant v; v = 5; Report(v.GetInt());"
                  " v = \"s\"; Report(v.typeName);"
                  " v = Vector2(1, 2); Report(v.typeName);"
                  " Array<Variant> a = {Variant(1), Variant(\"two\")};"
                  " v = a; Report(v.typeName); Report(v == a);"
                  " Array<Variant>@ back = v.GetVariantVector(); Report(back.length); Report(back[1].GetString());"
                  " Array<Variant>@ none = null; v = none; Report(v.GetVariantVector().length);"
                  " Report(Variant(a).GetVariantVector().length);"
                  " Report(Variant(5).GetVariantVector().length);"
                  " v.FromString(\"Float\", \"2.5\"); Report(v.GetFloat());"
                  " v.FromString(VAR_BOOL, \"true\"); Report(v.GetBool());"
                  " v.Clear(); Report(v.empty);"
                  " Report(Variant(Vector3(1, 2, 3)).ToString());"
                  "}"),
        (Reports{"5", "String", "Vector2", "VariantVector", "true", "2", "two", "0", "2", "0", "2.5", "true", "true",
            "1 2 3"}));
}

TEST(CoreAPI, VariantHoldsObjectsWeakly)
{
    CoreFixture f;
    // The Variant holds the object without a reference: refs stays 1, and once the only handle is
    // dropped GetPtr reads null and zero is true. The object assigned straight into w has no
    // handle at all, so w already reads null.
    EXPECT_EQ(f.ReportsOf("void main() {"
                          " Object@ o = CreateTestObject();"
                          " Variant v(o); Report(v.type == VAR_PTR); Report(v.GetPtr() is o); Report(v == o);"
                          " Report(o.refs);"
                          " @o = null; Report(v.GetPtr() is null); Report(v.zero);"
                          " Variant w; w = CreateTestObject(); Report(w.GetPtr() is null);"
                          "}"),
        (Reports{"true", "true", "true", "1", "true", "true", "true"}));
}

TEST(CoreAPI, VariantScriptObjects)
{
    CoreFixture f;
    // Only classes that implement the interface are held; the object is read back while it lives.
    EXPECT_EQ(f.ReportsOf("class Thing : ScriptObject { int value = 3; }\n"
                          "class Other { }\n"
                          "void main() {"
                          " Thing t; Variant v(t); Report(v.type == VAR_VOIDPTR);"
                          " Thing@ back = cast<Thing>(v.GetScriptObject()); Report(back.value); Report(v == t);"
                          " Variant none(cast<ScriptObject>(Other())); Report(none.empty);"
                          " ScriptObject@ nothing; Variant n; n = nothing; Report(n.type == VAR_VOIDPTR);"
                          " Report(n.GetScriptObject() is null); Report(n == nothing);"
                          " Variant s; s = t; Report(cast<Thing>(s.GetScriptObject()).value);"
                          "}"),
        (Reports{"true", "3", "true", "true", "true", "true", "true", "3"}));
}

TEST(CoreAPI, VariantOfDestroyedScriptObjectReadsNull)
{
    CoreFixture f;
    // The kept variant outlives the object: reading it must not reach freed memory, also when later objects
    // take the same address.
    EXPECT_EQ(
        f.ReportsOf(
             "class Thing : ScriptObject { int value = 3; }\n"
             "void main() {"
             " Thing@ t = Thing(); KeepVariant(Variant(t));"
             " ScriptObject@ held = KeptVariant().GetScriptObject(); Report(held is t); @held = null;"
             " @t = null;"
             " Report(KeptVariant().GetScriptObject() is null);"
             " ScriptObject@ nothing; Report(KeptVariant() == nothing);"
             " for (int i = 0; i < 50; ++i) { Thing u; Variant v(u); Report(KeptVariant().GetScriptObject() is null); }"
             "}")
            .size(),
        53u);
    // The run above is compared only by its count, 53: three reports plus one for each of the 50
    // loop passes. After the run, the C++ helper also finds no script object in the kept variant.
    EXPECT_EQ(GetVariantScriptObject(keptVariant), nullptr);

    // A fresh run allocates new objects after those of the first run are gone; every report must
    // still read true.
    const Reports reports = f.ReportsOf(
        "class Thing : ScriptObject { }\n"
        "void main() {"
        " for (int i = 0; i < 50; ++i) { Thing u; Variant v(u); Report(KeptVariant().GetScriptObject() is null); }"
        "}");
    for (const std::string& report : reports)
        EXPECT_EQ(report, "true");

    // A pointer the engine stored is not a script object.
    EXPECT_EQ(f.ReportsOf("void main() { KeepPlainPointer(); Report(KeptVariant().type == VAR_VOIDPTR);"
                          " Report(KeptVariant().GetScriptObject() is null); }"),
        (Reports{"true", "true"}));
}

TEST(CoreAPI, EnumValuesOutOfRangeAreRejected)
{
    CoreFixture f;
    // An enum value cast from an arbitrary integer must give an empty Variant, whether it reaches
    // Variant's constructor, FromString, a Spline's mode or an AttributeInfo's type.
    EXPECT_EQ(f.ReportsOf("void main() {"
                          " Report(Variant(VariantType(99), \"1\").empty);"
                          " Report(Variant(VariantType(-1), \"1\").empty);"
                          " Variant v(5); v.FromString(VariantType(1000), \"2\"); Report(v.empty);"
                          " v.FromString(VariantType(22), \"2\"); Report(v.empty);"
                          " Spline s(InterpolationMode(7)); s.AddKnot(Variant(1.0f)); s.AddKnot(Variant(2.0f));"
                          " Report(s.GetPoint(0.5f).empty);"
                          " AttributeInfo info; info.type = VariantType(77); Report(Variant(info.type, \"3\").empty);"
                          "}"),
        (Reports{"true", "true", "true", "true", "true", "true"}));
}

TEST(CoreAPI, VariantMap)
{
    Fixture f;
    // Keys ignore case, so m["A"] reads the value stored under "a". Reading a missing key through
    // the const reference still leaves it in the map, so the length goes from 3 to 4. Erasing b
    // succeeds once, then a, leaving c and missing, which is 2. Clearing the copy leaves m at 2.
    EXPECT_EQ(f.ReportsOf("void ReadConst(const VariantMap&in c) { Report(c[\"missing\"].empty); }\n"
                          "void main() {"
                          " VariantMap m; m[\"b\"] = 2; m[StringHash(\"a\")] = \"one\"; m[\"c\"] = 3.5f;"
                          " Report(m.length); Report(m[\"A\"].GetString()); Report(m.Contains(\"b\"));"
                          " Report(m.Contains(StringHash(\"b\")));"
                          " Array<StringHash>@ keys = m.keys; Report(keys.length);"
                          " Report(keys[0] == StringHash(\"b\")); Report(keys[1] == StringHash(\"a\"));"
                          " Array<Variant>@ values = m.values; Report(values[2].GetFloat());"
                          " ReadConst(m); Report(m.length);"
                          " Report(m.Erase(\"b\")); Report(m.Erase(\"b\")); Report(m.Erase(StringHash(\"a\")));"
                          " VariantMap copy(m); copy.Clear(); Report(copy.length); Report(m.length);"
                          " Variant v(m); Report(v.GetVariantMap().length);"
                          "}"),
        (Reports{"3", "one", "true", "true", "3", "true", "true", "3.5", "true", "4", "true", "false", "true", "0", "2",
            "2"}));
}

TEST(CoreAPI, ResourceRefAndList)
{
    Fixture f;
    // ResourceRef equality compares names with case, so a.png and A.png differ. Resize fills the
    // list with empty names.
    EXPECT_EQ(f.ReportsOf("void main() {"
                          " ResourceRef r; Report(r.type.value); Report(r.name.length);"
                          " r.type = StringHash(\"Image\"); r.name = \"a.png\";"
                          " ResourceRef c(r); Report(c == r); c.name = \"A.png\"; Report(c == r);"
                          " ResourceRefList l; Report(l.empty); l.Resize(2); Report(l.length);"
                          " l.names[1] = \"x\"; Report(l.names[1]); Report(l.names[0].length);"
                          " ResourceRefList m(l); Report(m == l);"
                          " Report(Variant(l).GetResourceRefList().names[1]);"
                          " Report(Variant(r).GetResourceRef().name);"
                          "}"),
        (Reports{"0", "0", "true", "false", "true", "2", "x", "0", "true", "x", "a.png"}));

    // Reading or writing past the resized length throws Index out of bounds; the read run reports
    // nothing because the exception comes first.
    ScriptRun read = f.Execute("void main() { ResourceRefList l; l.Resize(2); Report(l.names[2]); }");
    EXPECT_EQ(read.exception_, "Index out of bounds");
    EXPECT_TRUE(read.reports_.empty());
    ScriptRun write = f.Execute("void main() { ResourceRefList l; l.Resize(1); l.names[1] = \"y\"; }");
    EXPECT_EQ(write.exception_, "Index out of bounds");
}

TEST(CoreAPI, Spline)
{
    Fixture f;
    // Knots must share the first knot's type, so the Vector3 is refused. Between knots 0 and 10, t
    // 0.5 gives 5 and t 2 is held at 10. AddKnot past the end appends and index 0 inserts at the
    // front. A String write is ignored, and writing index 9 of four changes nothing and reads back
    // empty. A null array builds an empty spline.
    EXPECT_EQ(f.ReportsOf(
                  "void main() {"
                  " Spline s; Report(s.interpolationMode == BEZIER_CURVE); Report(s.knots.length);"
                  " s.RemoveKnot(); s.RemoveKnot(3); Report(s.knots.length);"
                  " Report(s.GetPoint(0.5f).empty);"
                  " s.AddKnot(Variant(0.0f)); Report(s.GetPoint(0.7f).GetFloat());"
                  " s.AddKnot(Variant(Vector3(1, 1, 1))); Report(s.knots.length);"
                  " s.AddKnot(Variant(10.0f)); Report(s.GetPoint(0.5f).GetFloat()); Report(s.GetPoint(2).GetFloat());"
                  " s.AddKnot(Variant(5.0f), 100); Report(s.knot[2].GetFloat());"
                  " s.AddKnot(Variant(1.0f), 0); Report(s.knot[0].GetFloat());"
                  " s.knot[0] = Variant(\"x\"); Report(s.knot[0].GetFloat());"
                  " s.knot[0] = Variant(2.0f); Report(s.knot[0].GetFloat());"
                  " s.knot[9] = Variant(2.0f); Report(s.knots.length);"
                  " Report(s.knot[9].empty);"
                  " s.RemoveKnot(0); s.RemoveKnot(); Report(s.knots.length);"
                  " Array<Variant> mixed = {Variant(1.0f), Variant(\"two\")}; @s.knots = mixed; Report(s.knots.length);"
                  " Spline t(mixed); Report(t == s);"
                  " Array<Variant>@ none = null; Spline u(none, BEZIER_CURVE); Report(u.knots.length);"
                  " Spline v(s); v.Clear(); Report(v.knots.length); Report(s.knots.length);"
                  " Spline w(BEZIER_CURVE); w = s; Report(w == s);"
                  "}"),
        (Reports{"true", "0", "0", "true", "0", "1", "5", "10", "5", "1", "1", "2", "4", "true", "2", "2", "true", "0",
            "0", "2", "true"}));
}

TEST(CoreAPI, StringExtras)
{
    Fixture f;
    // Split drops empty parts, so ",,a,,b," gives a and b and ",,," gives none; Join on a string
    // replaces its old text. Parsing skips leading space and stops at the first non-digit.
    // ToVector4 needs four numbers unless passed true. ToVectorVariant picks the type by count,
    // and five numbers give none. ToStringHex writes eight lower-case digits.
    EXPECT_EQ(f.ReportsOf(
                  "void main() {"
                  " Array<String>@ parts = \",,a,,b,\".Split(','); Report(parts.length); Report(parts[1]);"
                  " Report(\",,,\".Split(',').length);"
                  " String s = \"old\"; String[] words = {\"x\", \"y\", \"z\"}; s.Join(words, \"-\"); Report(s);"
                  " Report(Join(words, \", \")); String[] empty; Report(Join(empty, \"+\").length);"
                  " Report(\"true\".ToBool()); Report(\" 12abc\".ToInt()); Report(\"4000000000\".ToUInt());"
                  " Report(\"2.5\".ToFloat()); Report(\"1 2 3\".ToVector3().z); Report(\"1 2\".ToVector2().y);"
                  " Report(\"1 2 3\".ToVector4().x); Report(\"1 2 3\".ToVector4(true).z);"
                  " Report(\"1 2 3 4\".ToIntRect().right); Report(\"5 6\".ToIntVector2().y);"
                  " Report(\"0.5 0.5 0.5 0.5\".ToColor().a); Report(\"1 0 0 0\".ToQuaternion().w);"
                  " Report(\"1 2 3\".ToVectorVariant().typeName); Report(\"1 2 3 4 5\".ToVectorVariant().empty);"
                  " Report(\"1 2 3 4 5 6 7 8 9\".ToMatrix3().m22);"
                  " Report(\"1 0 0 0 0 1 0 0 0 0 1 7\".ToMatrix3x4().m23);"
                  " Report(\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\".ToMatrix4().m33);"
                  " Report(ToStringHex(255)); Report(ToStringHex(-1));"
                  " Report(IsDigit(48)); Report(IsDigit(65)); Report(IsAlpha(65)); Report(IsAlpha(300));"
                  " Report(ToUpper(97)); Report(ToLower(65));"
                  "}"),
        (Reports{"2", "b", "0", "x-y-z", "x, y, z", "0", "true", "12", "4000000000", "2.5", "3", "2", "0", "3", "3",
            "6", "0.5", "1", "Vector3", "true", "9", "7", "1", "000000ff", "ffffffff", "true", "false", "true", "false",
            "65", "97"}));
}

TEST(CoreAPI, AttributeInfo)
{
    CoreFixture f;
    // A default AttributeInfo has no type, name, default or enum names. The script works on
    // copies, so renaming c leaves GetTestAttribute().name as set in C++.
    EXPECT_EQ(f.ReportsOf("void main() {"
                          " AttributeInfo a; Report(a.type == VAR_NONE); Report(a.name.length); Report(a.mode);"
                          " Report(a.defaultValue.empty); Report(a.enumNames.length);"
                          " AttributeInfo t = GetTestAttribute(); Report(t.name); Report(t.mode);"
                          " Report(t.defaultValue.GetInt()); Array<String>@ names = t.enumNames;"
                          " Report(names.length); Report(names[2]);"
                          " AttributeInfo c(t); c.name = \"Changed\"; Report(GetTestAttribute().name); Report(c.name);"
                          "}"),
        (Reports{"true", "0", "3", "true", "0", "Mode Name", "9", "1", "3", "Third", "Mode Name", "Changed"}));
}

TEST(CoreAPI, WeakHandle)
{
    CoreFixture f;
    // A WeakHandle adds a weak reference but not a strong one: after w, o has 1 strong and 1 weak,
    // and copying w makes 2 weak. Once the only strong handle is dropped, w reads expired with 0
    // refs, c returns null, and assigning w copies the expired state into d.
    EXPECT_EQ(f.ReportsOf("void main() {"
                          " WeakHandle empty; Report(empty.expired); Report(empty.refs); Report(empty.weakRefs);"
                          " Report(empty.Get() is null);"
                          " Object@ o = CreateTestObject(); Report(o.weakRefs);"
                          " WeakHandle w(o); Report(w.expired); Report(w.refs); Report(w.weakRefs); Report(o.weakRefs);"
                          " WeakHandle c(w); Report(o.weakRefs); WeakHandle d; d = o; Report(d.Get() is o);"
                          " @o = null; Report(w.expired); Report(w.refs); Report(c.Get() is null);"
                          " d = w; Report(d.expired);"
                          "}"),
        (Reports{"true", "0", "0", "true", "0", "false", "1", "1", "1", "2", "true", "true", "0", "true", "true"}));
}

TEST(CoreAPI, RefCountedAndObjectMembers)
{
    CoreFixture f;
    // refs counts strong handles, so the second handle r makes it 2. time is the Time subsystem,
    // whose category is empty; an unknown hash has an empty type name; outside any handler there
    // is no event sender.
    EXPECT_EQ(
        f.ReportsOf(
            "void main() {"
            " Object@ o = CreateTestObject(); Report(o.refs); Report(o.typeName);"
            " Report(o.type == StringHash(\"CoreTestObject\")); Report(o.baseType == StringHash(\"Object\"));"
            " Report(o.category);"
            " RefCounted@ r = o; Report(r.refs); Object@ back = r; Report(back is o);"
            " Report(time.typeName); Report(time.category.length);"
            " Object@ t = time; Report(t.typeName);"
            " Report(GetTypeName(StringHash(\"CoreTestObject\"))); Report(GetTypeName(StringHash(\"Nothing\")).length);"
            " Report(GetEventSender() is null);"
            "}"),
        (Reports{"1", "CoreTestObject", "true", "true", "Test Category", "2", "true", "Time", "0", "Time",
            "CoreTestObject", "0", "true"}));
}

TEST(CoreAPI, SendEventFromObjectHandle)
{
    CoreFixture f;
    SharedPtr<CoreTestReceiver> receiver(new CoreTestReceiver(f.context_));
    // Given the Script, the receiver's handler reports the sender from a nested script run.
    receiver->script_ = f.script_;
    // The receiver changes the map; the sender sees the change; inside the handler the sender is the time
    // subsystem, outside there is none.
    EXPECT_EQ(f.ReportsOf("void main() {"
                          " VariantMap data; data[\"Input\"] = 21; time.SendEvent(\"CoreTestEvent\", data);"
                          " Report(data[\"Output\"].GetInt()); time.SendEvent(\"CoreTestEvent\");"
                          " Report(GetEventSender() is null);"
                          "}"),
        (Reports{"Time", "42", "Time", "true"}));
    EXPECT_EQ(receiver->received_, 2);
    // The script engine stops a call on a null handle before it is made.
    const ScriptRun nullSender = f.Execute("void main() { Object@ none; none.SendEvent(\"CoreTestEvent\"); }");
    EXPECT_EQ(nullSender.exception_, "Null pointer access");
    // The null-handle call changed nothing. input_ is 0 from the second send, which carried no
    // data, and the last sender is the Time subsystem.
    EXPECT_EQ(receiver->received_, 2);
    EXPECT_EQ(receiver->input_, 0);
    EXPECT_EQ(receiver->sender_, f.context_->GetSubsystem<Time>());
}

TEST(CoreAPI, EventFunctionsWithoutListenerDoNothing)
{
    CoreFixture f;
    // Subscribed but given no Script; the count below shows whether the event arrived.
    SharedPtr<CoreTestReceiver> receiver(new CoreTestReceiver(f.context_));
    // A script run outside any script file or instance has no event listener: nothing is sent or subscribed.
    EXPECT_EQ(
        f.ReportsOf(
            "void Handler() { Report(\"handled\"); }\n"
            "void main() {"
            " VariantMap data; data[\"Input\"] = 1; SendEvent(\"CoreTestEvent\", data); SendEvent(\"CoreTestEvent\");"
            " SubscribeToEvent(\"Update\", \"Handler\"); SubscribeToEvent(time, \"Update\", \"Handler\");"
            " UnsubscribeFromEvent(\"Update\"); UnsubscribeFromEvent(time, \"Update\");"
            " UnsubscribeFromEvents(time); UnsubscribeFromAllEvents();"
            " UnsubscribeFromAllEventsExcept(null); UnsubscribeFromAllEventsExcept({\"Update\"});"
            " Report(data.length);"
            "}"),
        (Reports{"1"}));
    // Zero: neither send reached it, and the data length of 1 above shows no Output was added.
    EXPECT_EQ(receiver->received_, 0);
}

TEST(CoreAPI, ScriptFileSendsEventsAsItsListener)
{
    CoreFixture f;
    SharedPtr<CoreTestReceiver> receiver(new CoreTestReceiver(f.context_));
    receiver->script_ = f.script_;
    SharedPtr<ScriptFile> file(new ScriptFile(f.context_));
    // Named and loaded from memory, so no resource directory is needed.
    file->SetName("Events.as");
    const String source = "void Start() {"
                          " VariantMap data; data[\"Input\"] = 5; SendEvent(\"CoreTestEvent\", data);"
                          " Report(data[\"Output\"].GetInt());"
                          " SubscribeToEvent(\"Update\", \"Handler\"); UnsubscribeFromAllEventsExcept(null);"
                          " UnsubscribeFromAllEvents(); Report(GetEventSender() is null);"
                          "}\n"
                          "void Handler() {}\n";
    MemoryBuffer buffer(source.CString(), source.Length());
    ASSERT_TRUE(file->Load(buffer));

    Reports reports;
    // The file runs directly, not through the harness, so Report needs currentReports_ pointed at
    // a local list for the call and reset afterwards.
    ScriptHarness::currentReports_ = &reports;
    EXPECT_TRUE(file->Execute("void Start()"));
    ScriptHarness::currentReports_ = nullptr;
    // The handler asks for the sender while the file's event is being sent.
    EXPECT_EQ(reports, (Reports{"ScriptFile", "10", "true"}));
    // The file is the sender: 5 doubled comes back as 10, and the handler reported ScriptFile.
    EXPECT_EQ(receiver->received_, 1);
    EXPECT_EQ(receiver->sender_, file.Get());
}

TEST(CoreAPI, TimerAndTime)
{
    CoreFixture f;
    Time* time = f.context_->GetSubsystem<Time>();
    // One frame of 0.25 s runs before the script, so frameNumber reads 1 and timeStep 0.25.
    time->BeginFrame(0.25f);
    // Timer readings are compared against 50 ms so a slow machine still passes; the last three
    // reports depend on the clock and are checked below.
    const Reports reports =
        f.ReportsOf("void main() {"
                    " Timer t; uint a = t.GetMSec(false); uint b = t.GetMSec(true); Report(b - a <= 50);"
                    " Report(t.GetMSec(false) <= 50); t.Reset(); Report(t.GetMSec(false) <= 50);"
                    " Timer copy = t; Report(copy.GetMSec(false) <= 50);"
                    " Report(time.frameNumber); Report(time.timeStep); Report(time.elapsedTime >= 0);"
                    " Report(time.timeStamp); Report(time.timeSinceEpoch); Report(time.systemTime);"
                    "}");
    // Checked before indexing the clock reports 7 to 9.
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_EQ(Reports(reports.begin(), reports.begin() + 7),
        (Reports{"true", "true", "true", "true", "1", "0.25", "true"}));
    // "Www Mmm dd hh:mm:ss yyyy"
    EXPECT_EQ(reports[7].size(), 24u) << reports[7];
    const long long sinceEpoch = std::stoll(reports[8]);
    // The script's time since epoch must lie within 5 seconds of the C++ reading.
    EXPECT_LE(std::llabs(sinceEpoch - static_cast<long long>(Time::GetTimeSinceEpoch())), 5);
    // Unsigned millisecond subtraction keeps the difference right even if the counter wraps
    // between the two readings; 5000 ms is the allowed gap.
    EXPECT_LE(static_cast<unsigned>(Time::GetSystemTime() - static_cast<unsigned>(std::stoul(reports[9]))), 5000u);
}

TEST(CoreAPI, ProcessFunctions)
{
    Fixture f;
    // With the first word skipped, the arguments are Game.asc, -w and the quoted words as one:
    // three in all, the last being "two words".
    ParseArguments("player Game.asc -w \"two words\"", true);
    // The platform name is expected to be Linux, so this expectation holds only on that platform.
    EXPECT_EQ(f.ReportsOf("void main() {"
                          " Report(GetPlatform()); Report(GetNumLogicalCPUs() >= 1); Report(GetNumPhysicalCPUs() >= 1);"
                          " Report(GetNumPhysicalCPUs() <= GetNumLogicalCPUs());"
                          " Array<String>@ args = GetArguments(); Report(args.length); Report(args[2]);"
                          "}"),
        (Reports{"Linux", "true", "true", "true", "3", "two words"}));
    // Clears the global argument list, so later tests see none.
    ParseArguments(String(), false);
}

// Each array is copied and then grown by Resize, which runs the registered copy and destroy
// behaviours; the long strings are sized to live on the heap. Expected: the original name
// survives, the copy's spline clears on its own, 44 is the length of the heap text, and each copy
// keeps its values.
TEST(CoreAPI, ValueTypesThatOwnMemoryCopyDeeply)
{
    Fixture f;
    // Arrays copy, resize and destroy their elements through the registered behaviours: types that hold
    // strings or vectors must never be copied as plain bytes.
    EXPECT_EQ(
        f.ReportsOf(
            "void main() {"
            " Array<ResourceRef> refs(3); refs[0].name = \"a long resource name that needs a buffer\";"
            " Array<ResourceRef> refCopy = refs; refCopy[0].name = \"b\"; refs.Resize(40);"
            " Report(refs[0].name); Report(refCopy[0].name);"
            " Array<Spline> splines(2); splines[0].AddKnot(Variant(1.0f)); Array<Spline> splineCopy = splines;"
            " splineCopy[0].Clear(); splines.Resize(30); Report(splines[0].knots.length);"
            " Array<Variant> values = {Variant(\"text that is long enough to live on the heap\"), Variant(Matrix4())};"
            " Array<Variant> valueCopy = values; values.Resize(50); valueCopy[0] = 1;"
            " Report(values[0].GetString().length); Report(valueCopy[1].typeName);"
            " Array<VariantMap> maps(2); maps[0][\"k\"] = \"v\"; Array<VariantMap> mapCopy = maps; maps.Resize(20);"
            " Report(mapCopy[0][\"k\"].GetString());"
            " Array<AttributeInfo> infos(2); infos[1].name = \"Name\"; Array<AttributeInfo> infoCopy = infos;"
            " infos.Resize(25); Report(infoCopy[1].name);"
            " Array<ResourceRefList> lists(1); lists[0].Resize(3); lists[0].names[2] = \"n\";"
            " Array<ResourceRefList> listCopy = lists; lists.Resize(10); Report(listCopy[0].names[2]);"
            " Array<WeakHandle> handles(2); Array<WeakHandle> handleCopy = handles; Report(handleCopy[1].expired);"
            "}"),
        (Reports{"a long resource name that needs a buffer", "b", "1", "44", "Matrix4", "v", "Name", "n", "true"}));
}
