/*
 * Tests the binding templates that expose engine classes to scripts. FamilyFixture registers a
 * small class family (ScriptTestBase with subclasses ScriptTestWidget and ScriptTestGadget, plus
 * ScriptTestReceiver), their casts and factories, a subsystem getter, and native functions that
 * convert between engine vectors and script arrays; registrationMessage_ keeps the last message
 * registration left. liveObjects counts live base objects, so tests can check that dropped script
 * handles delete their objects. sharedWidget lends one native widget to the array helpers, so each
 * test sets it before scripts call them and clears it before releasing the widget.
 */
#include "ScriptAPITestSupport.h"

#include <Morvek/Foundation/Rect.h>
#include <Morvek/ScriptAPI/APITemplates.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Raised in ScriptTestBase's constructor and lowered in its destructor, so 0 means no test object
// is alive.
int liveObjects = 0;

class ScriptTestBase : public Object
{
    MORVEK_OBJECT(ScriptTestBase, Object);

public:
    explicit ScriptTestBase(Context* context) : Object(context) { ++liveObjects; }
    ~ScriptTestBase() override { --liveObjects; }
    void SetName(const String& name) { name_ = name; }
    const String& GetName() const { return name_; }

    String name_;
};

class ScriptTestWidget : public ScriptTestBase
{
    MORVEK_OBJECT(ScriptTestWidget, ScriptTestBase);

public:
    explicit ScriptTestWidget(Context* context) : ScriptTestBase(context) {}
};

class ScriptTestGadget : public ScriptTestBase
{
    MORVEK_OBJECT(ScriptTestGadget, ScriptTestBase);

public:
    explicit ScriptTestGadget(Context* context) : ScriptTestBase(context) {}
};

/// Receives the events that scripts send from widgets.
class ScriptTestReceiver : public Object
{
    MORVEK_OBJECT(ScriptTestReceiver, Object);

public:
    explicit ScriptTestReceiver(Context* context) : Object(context) {}
    void Listen(Object* sender)
    {
        // Subscribes to events from this one sender only, so the same event sent by other objects
        // is not received.
        SubscribeToEvent(sender, StringHash("Ping"), MORVEK_HANDLER(ScriptTestReceiver, Handle));
    }
    void Handle(StringHash eventType, VariantMap& eventData)
    {
        events_.push_back(eventType);
        senders_.push_back(GetEventSender());
        eventData[StringHash("Seen")] = true;
    }

    std::vector<StringHash> events_;
    std::vector<Object*> senders_;
};

// A borrowed pointer read by TestHandles and TestSharedHandles; it must be set before scripts call
// them.
ScriptTestWidget* sharedWidget = nullptr;

CScriptArray* TestInts(int count)
{
    PODVector<int> values;
    for (int i = 0; i < count; ++i)
        values.Push(i * 10);
    // The declaration names the script array type to build; the test shows the result is null when
    // no script is running.
    return VectorToArray(values, "Array<int>");
}

CScriptArray* TestPairs()
{
    PODVector<IntVector2> values;
    values.Push(IntVector2(1, 2));
    values.Push(IntVector2(-3, 4));
    return VectorToArray(values, "Array<IntVector2>");
}

CScriptArray* TestHandles()
{
    PODVector<ScriptTestWidget*> values;
    values.Push(sharedWidget);
    values.Push(nullptr);
    values.Push(sharedWidget);
    // The same widget appears twice, with a null between them, so scripts see one object through
    // two handles; the widget's refs then read 3: the native reference plus one for each array
    // slot.
    return VectorToHandleArray(values, "Array<ScriptTestWidget@>");
}

CScriptArray* TestSharedHandles()
{
    Vector<SharedPtr<ScriptTestWidget>> values;
    values.Push(SharedPtr<ScriptTestWidget>(sharedWidget));
    // The temporary SharedPtr holds its own reference only while the array is built, so scripts
    // read refs as 2: the native reference plus the array's.
    return VectorToHandleArray(values, "Array<ScriptTestWidget@>");
}

CScriptArray* TestStrings()
{
    Vector<String> values;
    values.Push("one");
    values.Push("two");
    return VectorToArray(values);
}

CScriptArray* TestFloats()
{
    const Vector4 value(1.5f, 2.5f, 3.5f, 4.5f);
    // Only the first 3 of the 4 components are copied, so scripts see length 3 and v[2] of 3.5.
    return ValuesToArray<float>(value.Data(), 3);
}

CScriptArray* TestVertices()
{
    PODVector<Vector3> values;
    values.Push(Vector3(1, 2, 3));
    return VerticesToArray(values);
}

String TestJoin(CScriptArray* array)
{
    String result;
    // A null array converts to an empty vector, so TestJoin(null) returns an empty string.
    for (const String& s : ArrayToVector<String>(array))
        result += s + ";";
    return result;
}

unsigned TestIntSum(CScriptArray* array)
{
    unsigned sum = 0;
    // Each element is converted to unsigned before adding; a null array gives an empty vector and
    // a sum of 0.
    for (int value : ArrayToPODVector<int>(array))
        sum += static_cast<unsigned>(value);
    return sum;
}

bool TestIsWidgetType(const StringHash& type) { return type == ScriptTestWidget::GetTypeStatic(); }

// Placement new builds the map in memory the engine provides; it is registered with the object
// pointer as the last argument.
void ConstructVariantMap(VariantMap* ptr) { new (ptr) VariantMap(); }

struct FamilyFixture : ScriptAPIFixture
{
    FamilyFixture()
    {
        asIScriptEngine* engine = script_->GetScriptEngine();
        // The core area registers these; until it does, minimal forms stand in for them.
        if (!engine->GetTypeInfoByName("StringHash"))
        {
            // StringHash is registered as a POD value type made of integers, so it can be passed
            // by value to TestIsWidgetType.
            engine->RegisterObjectType("StringHash", sizeof(StringHash),
                ValueTypeFlags<StringHash>(asOBJ_POD | asOBJ_APP_CLASS_ALLINTS));
        }
        if (!engine->GetTypeInfoByName("VariantMap"))
        {
            engine->RegisterObjectType("VariantMap", sizeof(VariantMap), ValueTypeFlags<VariantMap>());
            engine->RegisterObjectBehaviour("VariantMap", asBEHAVE_CONSTRUCT, "void f()",
                asFUNCTION(ConstructVariantMap), asCALL_CDECL_OBJLAST);
            engine->RegisterObjectBehaviour("VariantMap", asBEHAVE_DESTRUCT, "void f()",
                asFUNCTION(DestructValue<VariantMap>), asCALL_CDECL_OBJLAST);
            engine->RegisterObjectMethod("VariantMap", "VariantMap& opAssign(const VariantMap&in)",
                asMETHODPR(VariantMap, operator=, (const VariantMap&), VariantMap&), asCALL_THISCALL);
        }
        // Each base is registered only if absent, so the fixture works whether or not core
        // registration has already run.
        if (!engine->GetTypeInfoByName("RefCounted"))
            BindRefCountedMembers<RefCounted>(engine, "RefCounted");
        if (!engine->GetTypeInfoByName("Object"))
            BindObjectMembers<Object>(engine, "Object");

        BindObjectMembers<ScriptTestBase>(engine, "ScriptTestBase");
        BindObjectMembers<ScriptTestWidget>(engine, "ScriptTestWidget");
        // Lets handles convert between the base and the widget; a base handle that holds some
        // other class converts to a null widget handle, as the first test shows.
        BindSubclassCasts<ScriptTestBase, ScriptTestWidget>(engine, "ScriptTestBase", "ScriptTestWidget");
        BindFactory<ScriptTestWidget>(engine, "ScriptTestWidget");
        BindObjectMembers<ScriptTestGadget>(engine, "ScriptTestGadget");
        BindSubclassCasts<ScriptTestBase, ScriptTestGadget>(engine, "ScriptTestBase", "ScriptTestGadget");
        // Unlike the widget's plain factory, this one takes a name, which get_name then lets
        // scripts read back.
        BindNamedFactory<ScriptTestGadget>(engine, "ScriptTestGadget");
        engine->RegisterObjectMethod("ScriptTestGadget", "const String& get_name() const",
            asMETHOD(ScriptTestBase, GetName), asCALL_THISCALL);
        BindObjectMembers<ScriptTestReceiver>(engine, "ScriptTestReceiver");
        // The getter yields null until a ScriptTestReceiver is registered as a subsystem.
        BindSubsystemGetter<ScriptTestReceiver>(engine, "ScriptTestReceiver@+ get_testReceiver()");

        engine->RegisterGlobalFunction("Array<int>@ TestInts(int)", asFUNCTION(TestInts), asCALL_CDECL);
        engine->RegisterGlobalFunction("Array<IntVector2>@ TestPairs()", asFUNCTION(TestPairs), asCALL_CDECL);
        engine->RegisterGlobalFunction("Array<ScriptTestWidget@>@ TestHandles()", asFUNCTION(TestHandles),
            asCALL_CDECL);
        engine->RegisterGlobalFunction("Array<ScriptTestWidget@>@ TestSharedHandles()", asFUNCTION(TestSharedHandles),
            asCALL_CDECL);
        engine->RegisterGlobalFunction("Array<String>@ TestStrings()", asFUNCTION(TestStrings), asCALL_CDECL);
        engine->RegisterGlobalFunction("float[]@ TestFloats()", asFUNCTION(TestFloats), asCALL_CDECL);
        engine->RegisterGlobalFunction("Array<Vector3>@ TestVertices()", asFUNCTION(TestVertices), asCALL_CDECL);
        // The "@+" parameters let the engine manage the argument's reference, so these natives
        // never release the array.
        engine->RegisterGlobalFunction("String TestJoin(Array<String>@+)", asFUNCTION(TestJoin), asCALL_CDECL);
        engine->RegisterGlobalFunction("uint TestIntSum(Array<int>@+)", asFUNCTION(TestIntSum), asCALL_CDECL);
        engine->RegisterGlobalFunction("bool TestIsWidgetType(const StringHash&in)", asFUNCTION(TestIsWidgetType),
            asCALL_CDECL);
        // Read after every registration; the first test expects it to be empty, so any complaint
        // from registration shows up there.
        registrationMessage_ = script_->GetLastMessage();
    }

    String registrationMessage_;
};

}

TEST(APITemplates, CastsBetweenClassesAndBases)
{
    FamilyFixture f;
    EXPECT_STREQ(f.registrationMessage_.CString(), "");
    ScriptTestWidget* widget = new ScriptTestWidget(f.context_);
    // The native side holds one reference; handles from scripts add to it, and the count is back
    // at 1 once the scripts end.
    widget->AddRef();
    sharedWidget = widget;
    // In the loop the widget holds seven references (w, b, back, c, o, e and the temporary from
    // cast in Report), while g is null; after the loop only w remains (1), and held plus heldBack
    // make 3.
    RunCases(f,
        {
            {"ScriptTestWidget@ w = ScriptTestWidget(); ScriptTestBase@ b = w; ScriptTestGadget@ g = b; Report(g is null); "
             "ScriptTestWidget@ back = b; Report(back is w); Object@ o = w; ScriptTestWidget@ fromObject = o; Report(fromObject is w); "
             "RefCounted@ r = w; ScriptTestGadget@ fromRef = r; Report(fromRef is null); ScriptTestBase@ fromRefBase = r; "
             "Report(fromRefBase is w);",
                {"true", "true", "true", "true", "true"}},
            {"ScriptTestBase@ n; ScriptTestWidget@ w = n; Report(w is null); const ScriptTestBase@ c = ScriptTestWidget(); "
             "const ScriptTestWidget@ cw = c; Report(cw !is null);",
                {"true", "true"}},
            // A base handle reports the object's own class.
            {"ScriptTestBase@ b = ScriptTestWidget(); Report(b.typeName); Report(TestIsWidgetType(b.type)); "
             "Report(TestIsWidgetType(b.baseType)); Report(b.category.length);",
                {"ScriptTestWidget", "true", "false", "0"}},
            // Each handle a cast gives holds one reference, whether kept, dropped or used within an expression.
            {"ScriptTestWidget@ w = ScriptTestWidget(); for (int i = 0; i < 10; ++i) { ScriptTestBase@ b = w; "
             "ScriptTestWidget@ back = b; const ScriptTestWidget@ c = b; ScriptTestGadget@ g = b; Object@ o = back; "
             "ScriptTestWidget@ e = cast<ScriptTestWidget>(o); Report(cast<ScriptTestWidget>(b).refs); } "
             "Report(w.refs); ScriptTestBase@ held = w; ScriptTestWidget@ heldBack = held; Report(w.refs);",
                {"7", "7", "7", "7", "7", "7", "7", "7", "7", "7", "1", "3"}},
        });
    EXPECT_EQ(widget->Refs(), 1);
    sharedWidget = nullptr;
    widget->ReleaseRef();
    // Releasing the last native reference deleted the widget, and every script-made object is gone
    // as well.
    EXPECT_EQ(liveObjects, 0);

    // No class casts to itself.
    asITypeInfo* object = f.script_->GetScriptEngine()->GetTypeInfoByName("ScriptTestBase");
    for (asUINT i = 0; i < object->GetMethodCount(); ++i)
    {
        asIScriptFunction* method = object->GetMethodByIndex(i);
        if (String(method->GetName()) == "opImplCast")
        {
            // The type ids are masked to their sequence numbers, so handle and const flags do not
            // hide a cast to the class itself.
            EXPECT_NE(method->GetReturnTypeId() & asTYPEID_MASK_SEQNBR, object->GetTypeId() & asTYPEID_MASK_SEQNBR)
                << method->GetDeclaration();
        }
    }
}

TEST(APITemplates, FactoriesAndCounts)
{
    FamilyFixture f;
    // A new widget starts at one reference and no weak references; the third case drops an unnamed
    // temporary at once and nulls a handle.
    RunCases(f,
        {
            {"ScriptTestWidget@ w = ScriptTestWidget(); Report(w.refs); Report(w.weakRefs); ScriptTestWidget@ w2 = w; "
             "Report(w.refs);",
                {"1", "0", "2"}},
            {"ScriptTestGadget@ g = ScriptTestGadget(\"Named\"); Report(g.name); Report(g.typeName);",
                {"Named", "ScriptTestGadget"}},
            {"ScriptTestWidget(); ScriptTestWidget@ w = ScriptTestWidget(); @w = null;", {}},
        });
    // Dropped handles delete the objects.
    EXPECT_EQ(liveObjects, 0);
}

TEST(APITemplates, SendEventAndSubsystemGetter)
{
    FamilyFixture f;
    SharedPtr<ScriptTestReceiver> receiver(new ScriptTestReceiver(f.context_));
    // The receiver is not yet a subsystem, so the getter yields null.
    RunCases(f, {{"Report(testReceiver is null);", {"true"}}});
    f.context_->RegisterSubsystem(receiver);
    RunCases(f, {{"Report(testReceiver.typeName);", {"ScriptTestReceiver"}}});

    ScriptTestWidget* widget = new ScriptTestWidget(f.context_);
    widget->AddRef();
    // The receiver listens to this widget only, which TestHandles()[0] returns to scripts.
    receiver->Listen(widget);
    sharedWidget = widget;
    // The null handle raises "Null pointer access", and the new widget's event is not delivered
    // because nothing subscribed to it.
    RunCases(f,
        {
            {"TestHandles()[0].SendEvent(\"Ping\"); VariantMap data; TestHandles()[0].SendEvent(\"ping\", data);", {}},
            {"ScriptTestWidget@ n; n.SendEvent(\"Ping\");", {}, "Null pointer access"},
            {"ScriptTestWidget().SendEvent(\"Ping\");", {}},
        });
    // Names hash without regard to case; only the subscribed sender's events arrive.
    ASSERT_EQ(receiver->events_.size(), 2u);
    EXPECT_EQ(receiver->events_[1], StringHash("Ping"));
    // The recorded sender is the widget that scripts reached through TestHandles.
    EXPECT_EQ(receiver->senders_[0], widget);
    sharedWidget = nullptr;
    widget->ReleaseRef();
}

TEST(APITemplates, VectorsToArraysAndBack)
{
    FamilyFixture f;
    // No script runs: no context and no arrays.
    EXPECT_EQ(GetScriptContext(), nullptr);
    // Every converter returns null when no script context exists.
    EXPECT_EQ(TestInts(3), nullptr);
    EXPECT_EQ(TestStrings(), nullptr);
    EXPECT_EQ(TestFloats(), nullptr);

    ScriptTestWidget* widget = new ScriptTestWidget(f.context_);
    widget->AddRef();
    sharedWidget = widget;
    RunCases(f,
        {
            {"Array<int>@ a = TestInts(3); Report(a.length); Report(a[2]); Report(TestInts(0) !is null); Report(TestInts(0).length);",
                {"3", "20", "true", "0"}},
            {"Array<IntVector2>@ p = TestPairs(); Report(p.length); Report(p[1].ToString());", {"2", "-3 4"}},
            {"Array<ScriptTestWidget@>@ h = TestHandles(); Report(h.length); Report(h[1] is null); Report(h[0] is h[2]); "
             "Report(h[0].refs);",
                {"3", "true", "true", "3"}},
            {"Report(TestSharedHandles()[0].refs);", {"2"}},
            {"Array<String>@ s = TestStrings(); Report(s[1]); Report(TestJoin(s)); Report(TestJoin(null).length);",
                {"two", "one;two;", "0"}},
            {"float[]@ v = TestFloats(); Report(v.length); Report(v[2]); Report(TestVertices()[0].ToString());",
                {"3", "3.5", "1 2 3"}},
            {"Report(TestIntSum({1, 2, 3})); Report(TestIntSum(null));", {"6", "0"}},
        });
    // Every handle the scripts took has been released again.
    EXPECT_EQ(widget->Refs(), 1);
    sharedWidget = nullptr;
    widget->ReleaseRef();
}
