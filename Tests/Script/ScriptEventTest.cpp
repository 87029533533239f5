/*
 * Tests event subscription and delayed calls in script files on top of ScriptHostFixture, which
 * provides the context, cache, Script, LoadScript, SendUpdate and the reports_ list that scripts
 * fill with Report. ScriptEventTest registers three native functions for scripts: GetSender
 * returns one of two TestSender objects, GetNestingLevel reads the Script's nesting level, and
 * ReleaseFile releases the ScriptFile resources from the cache. These functions reach the
 * fixture's objects through file-level pointers that the constructor sets and the destructor
 * clears, so only one fixture may be live at a time.
 */
#include "ScriptTestSupport.h"

#include <Morvek/Foundation/ResourceEvents.h>

#include <limits>

using namespace Morvek;
using MorvekTest::ScriptHostFixture;

namespace
{

class TestSender : public Object
{
    MORVEK_OBJECT(TestSender, Object);

public:
    using Object::Object;
};

// Raw copies of the fixture's senders that a plain C function can read; the fixture's SharedPtrs
// own the objects.
TestSender* testSenders[2] = {};

// An index outside 0..1 yields null instead of reading past the array.
Object* GetTestSender(int index) { return index >= 0 && index < 2 ? testSenders[index] : nullptr; }

Script* nestingScript = nullptr;
ResourceCache* releasingCache = nullptr;

// Called from inside a running script handler or delayed call. The tests check that the running
// file still finishes its current call.
void ReleaseScriptFiles()
{
    if (releasingCache)
        releasingCache->ReleaseResources(ScriptFile::GetTypeStatic(), true);
}

// Returns 0 when no fixture has set the pointer.
unsigned GetNestingLevel() { return nestingScript ? nestingScript->GetNestingLevel() : 0u; }

class ScriptEventTest : public ScriptHostFixture
{
protected:
    // Each sender is created before it is published in testSenders. The destructor body runs
    // before the members are destroyed, so it clears the globals while senders_ still holds the
    // objects.
    ScriptEventTest()
    {
        asIScriptEngine* engine = script_->GetScriptEngine();
        EXPECT_GE(engine->RegisterGlobalFunction("Object@+ GetSender(int)", asFUNCTION(GetTestSender), asCALL_CDECL),
            0);
        EXPECT_GE(engine->RegisterGlobalFunction("uint GetNestingLevel()", asFUNCTION(GetNestingLevel), asCALL_CDECL),
            0);
        for (unsigned i = 0; i < 2; ++i)
        {
            senders_[i] = new TestSender(context_);
            testSenders[i] = senders_[i];
        }
        EXPECT_GE(engine->RegisterGlobalFunction("void ReleaseFile()", asFUNCTION(ReleaseScriptFiles), asCALL_CDECL),
            0);
        nestingScript = script_;
        releasingCache = cache_;
    }

    ~ScriptEventTest() override
    {
        testSenders[0] = testSenders[1] = nullptr;
        nestingScript = nullptr;
        releasingCache = nullptr;
    }

    // The payload always carries a Value entry, 0 by default, which handlers read with GetInt.
    void Send(Object* sender, const char* eventName, int value = 0)
    {
        VariantMap data;
        data["Value"] = value;
        sender->SendEvent(StringHash(eventName), data);
    }

    SharedPtr<TestSender> senders_[2];
};

}

TEST_F(ScriptEventTest, GlobalHandlersInBothForms)
{
    // WithData takes the type and data, Bare takes no parameters, and both forms subscribe.
    // Missing names no function, so sending ThirdEvent reports nothing.
    ScriptFile* file = LoadScript("Events.as",
        "void Start() { SubscribeToEvent(\"TestEvent\", \"WithData\"); SubscribeToEvent(\"OtherEvent\", \"Bare\");\n"
        "  SubscribeToEvent(\"ThirdEvent\", \"Missing\"); }\n"
        "void WithData(StringHash type, VariantMap& data) { Report(type == StringHash(\"TestEvent\")); Report(data[\"Value\"].GetInt()); }\n"
        "void Bare() { Report(\"bare\"); }\n");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Execute("void Start()"));
    // Global functions share one invoker; a missing handler subscribes nothing.
    EXPECT_EQ(file->GetNumEventInvokers(), 1u);
    ASSERT_NE(file->GetEventInvoker(nullptr), nullptr);
    EXPECT_FALSE(file->GetEventInvoker(nullptr)->HasSubscribedToEvent(StringHash("ThirdEvent")));

    Send(senders_[0], "TestEvent", 42);
    Send(senders_[1], "OtherEvent");
    Send(senders_[1], "ThirdEvent");
    EXPECT_EQ(reports_, (std::vector<std::string>{"true", "42", "bare"}));
}

TEST_F(ScriptEventTest, SenderSpecificSubscriptions)
{
    ScriptFile* file = LoadScript("Events.as",
        "void Start() { SubscribeToEvent(GetSender(0), \"TestEvent\", \"FromFirst\"); SubscribeToEvent(null, \"TestEvent\", \"FromFirst\"); }\n"
        "void FromFirst(StringHash, VariantMap& data) { Report(data[\"Value\"].GetInt()); }\n");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Execute("void Start()"));
    // Only the first sender's event is handled, and only once, so the null-sender subscription
    // added nothing.
    Send(senders_[1], "TestEvent", 2);
    Send(senders_[0], "TestEvent", 1);
    EXPECT_EQ(reports_, std::vector<std::string>{"1"});
}

TEST_F(ScriptEventTest, UnsubscribeOperations)
{
    struct Case
    {
        const char* call;
        std::vector<std::string> expected;
        bool invokerLeft;
    };
    // OnA and OnB report their letter followed by the Value, and OnASpecific adds "s". The Unknown
    // case shows the starting state: sender 0's A reaches only the sender-specific handler.
    // Unsubscribing "A" with no sender removes both of A's handlers, leaving b0 and b1. The
    // sender-specific forms remove only OnASpecific, so sender 0's A then falls back to OnA.
    const Case cases[] = {
        {"UnsubscribeFromEvent(\"A\")", {"b0", "b1"}, true},
        {"UnsubscribeFromEvent(GetSender(0), \"A\")", {"a0", "a1", "b0", "b1"}, true},
        {"UnsubscribeFromEvents(GetSender(0))", {"a0", "a1", "b0", "b1"}, true},
        {"UnsubscribeFromAllEvents()", {}, false},
        {"Array<String> keep = {\"B\"}; UnsubscribeFromAllEventsExcept(keep)", {"b0", "b1"}, true},
        {"UnsubscribeFromEvent(\"Unknown\")", {"a0s", "a1", "b0", "b1"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Releasing everything first makes LoadScript build a fresh file, so subscriptions from
        // the previous case cannot carry over.
        cache_->ReleaseAllResources(true);
        reports_.clear();
        ScriptFile* file = LoadScript("Events.as",
            "void Start() { SubscribeToEvent(\"A\", \"OnA\"); SubscribeToEvent(GetSender(0), \"A\", \"OnASpecific\");\n"
            "  SubscribeToEvent(\"B\", \"OnB\"); }\n"
            "void OnA(StringHash, VariantMap& data) { Report(\"a\" + data[\"Value\"].GetInt()); }\n"
            "void OnASpecific(StringHash, VariantMap& data) { Report(\"a\" + data[\"Value\"].GetInt() + \"s\"); }\n"
            "void OnB(StringHash, VariantMap& data) { Report(\"b\" + data[\"Value\"].GetInt()); }\n"
            "void Unsubscribe() { " +
                std::string(c.call) + "; }\n");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Execute("void Start()"));
        ASSERT_TRUE(file->Execute("void Unsubscribe()"));
        Send(senders_[0], "A", 0);
        Send(senders_[1], "A", 1);
        Send(senders_[0], "B", 0);
        Send(senders_[1], "B", 1);
        EXPECT_EQ(reports_, c.expected);
        // After UnsubscribeFromAllEvents the global invoker has nothing left to handle, and the
        // file no longer counts it.
        EXPECT_EQ(file->GetNumEventInvokers(), c.invokerLeft ? 1u : 0u);
    }
}

TEST_F(ScriptEventTest, ScriptObjectsHaveInvokersOfTheirOwn)
{
    ScriptFile* file = LoadScript("Events.as",
        "class Listener { int id; Listener(int i) { id = i; }\n"
        "  void Listen() { SubscribeToEvent(\"TestEvent\", \"Handle\"); }\n"
        "  void ListenAgain() { SubscribeToEvent(\"TestEvent\", \"HandleOther\"); }\n"
        "  void Handle(StringHash, VariantMap& data) { Report(\"obj\" + id + \":\" + data[\"Value\"].GetInt()); }\n"
        "  void HandleOther() { Report(\"other\" + id); } }\n"
        "Listener@ first; Listener@ second;\n"
        "void Start() { @first = Listener(1); @second = Listener(2); first.Listen(); second.Listen(); first.ListenAgain(); }\n"
        "void DropFirst() { @first = null; }\n");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Execute("void Start()"));
    // Each script object that subscribes gets its own invoker, so two listeners make two, and the
    // global invoker is not used.
    EXPECT_EQ(file->GetNumEventInvokers(), 2u);

    // Subscribing again from the same object replaced its handler.
    Send(senders_[0], "TestEvent", 7);
    EXPECT_EQ(reports_, (std::vector<std::string>{"other1", "obj2:7"}));

    // A dead object's invoker goes at the next event that reaches it.
    reports_.clear();
    ASSERT_TRUE(file->Execute("void DropFirst()"));
    EXPECT_EQ(file->GetNumEventInvokers(), 2u);
    Send(senders_[0], "TestEvent", 8);
    EXPECT_EQ(reports_, std::vector<std::string>{"obj2:8"});
    EXPECT_EQ(file->GetNumEventInvokers(), 1u);
}

// Each handler call adds one nesting level. OnOuter sees 1, OnInner (run by its SendEvent) sees 2,
// and OnOuter sees 1 again after the send; the level is back at 0 once all handlers return.
TEST_F(ScriptEventTest, NestedScriptHandlersRunOneLevelDeeper)
{
    ScriptFile* file = LoadScript("Events.as",
        "void Start() { SubscribeToEvent(\"Outer\", \"OnOuter\"); SubscribeToEvent(\"Inner\", \"OnInner\"); }\n"
        "void OnOuter() { Report(GetNestingLevel()); SendEvent(\"Inner\"); Report(GetNestingLevel()); }\n"
        "void OnInner() { Report(GetNestingLevel()); }\n");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Execute("void Start()"));
    Send(senders_[0], "Outer");
    EXPECT_EQ(reports_, (std::vector<std::string>{"1", "2", "1"}));
    EXPECT_EQ(script_->GetNestingLevel(), 0u);
}

TEST_F(ScriptEventTest, EventsFromScriptCarryTheFileAsSender)
{
    ScriptFile* file = LoadScript("Events.as",
        "void Start() { SubscribeToEvent(\"Ping\", \"OnPing\"); SendEvent(\"Ping\"); }\n"
        "void OnPing() { Report(GetEventSender() !is null); }\n");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Execute("void Start()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"true"});
}

TEST_F(ScriptEventTest, ReleasingTheModuleDropsHandlersAndCalls)
{
    ScriptFile* file = LoadScript("Events.as",
        "void Start() { SubscribeToEvent(\"TestEvent\", \"Handle\"); scriptFile.DelayedExecute(1.0f, true, \"void Handle()\"); }\n"
        "void Handle() { Report(\"handled\"); }\n");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Execute("void Start()"));
    // hold keeps the file alive past ReleaseModule. Releasing the module removes the invoker and
    // the pending delayed call, so neither the event nor an update beyond the one-second delay
    // reaches Handle.
    SharedPtr<ScriptFile> hold(file);
    file->ReleaseModule();
    EXPECT_EQ(file->GetNumEventInvokers(), 0u);
    EXPECT_TRUE(file->GetDelayedCalls().Empty());
    Send(senders_[0], "TestEvent");
    SendUpdate(2.0f);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(ScriptEventTest, HandlerThatReleasesItsFile)
{
    // The handler's file goes from the cache while the handler runs; the file lives until the call returns.
    ScriptFile* file = LoadScript("Events.as",
        "void Start() { SubscribeToEvent(\"TestEvent\", \"Handle\"); }\n"
        "void Handle() { ReleaseFile(); Report(\"after\"); }\n");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Execute("void Start()"));
    Send(senders_[0], "TestEvent");
    EXPECT_EQ(reports_, std::vector<std::string>{"after"});
    reports_.clear();
    // The file was released during the first send, so its subscription is gone and nothing
    // reports.
    Send(senders_[0], "TestEvent");
    EXPECT_TRUE(reports_.empty());
}

TEST_F(ScriptEventTest, DelayedCallsEdgeCases)
{
    ScriptFile* file = LoadScript("Delayed.as",
        "void Queue() { Report(\"queue\"); scriptFile.DelayedExecute(0.0f, false, \"void Queued()\"); }\n"
        "void Queued() { Report(\"queued\"); }\n"
        "void ClearAll() { Report(\"clear\"); scriptFile.ClearDelayedExecute(); }\n"
        "void ClearOwn() { Report(\"own\"); scriptFile.ClearDelayedExecute(\"void ClearOwn()\"); }\n"
        "void Tick() { Report(\"tick\"); }\n"
        "void Every() { Report(\"every\"); }\n");
    ASSERT_NE(file, nullptr);

    // A call queued with no delay by a running call runs later in the same pass.
    file->DelayedExecute(0.0f, false, "void Queue()");
    SendUpdate(0.1f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"queue", "queued"}));
    EXPECT_TRUE(file->GetDelayedCalls().Empty());

    // A repeating call that removes itself lets the next call run in the same pass.
    reports_.clear();
    file->DelayedExecute(0.0f, true, "void ClearOwn()");
    file->DelayedExecute(0.0f, true, "void Every()");
    SendUpdate(0.1f);
    SendUpdate(0.1f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"own", "every", "every"}));

    // A repeating call that clears the queue ends the pass.
    reports_.clear();
    file->ClearDelayedExecute();
    file->DelayedExecute(0.0f, true, "void ClearAll()");
    file->DelayedExecute(0.0f, true, "void Tick()");
    // ClearAll empties the queue during the first pass, so Tick, queued behind it, never runs in
    // that pass or the next.
    SendUpdate(0.1f);
    SendUpdate(0.1f);
    EXPECT_EQ(reports_, std::vector<std::string>{"clear"});
    EXPECT_TRUE(file->GetDelayedCalls().Empty());

    // Period 0 repeats every update; a negative or not-a-number delay counts as 0; a missing function is
    // dropped like any one-shot call.
    reports_.clear();
    file->DelayedExecute(-5.0f, false, "void Tick()");
    file->DelayedExecute(std::numeric_limits<float>::quiet_NaN(), true, "void Every()");
    file->DelayedExecute(0.0f, false, "void Missing()");
    // Index 1 is the repeating call queued with NaN, whose stored delay became 0.
    EXPECT_EQ(file->GetDelayedCalls()[1].delay_, 0.0f);
    SendUpdate(0.0f);
    SendUpdate(0.0f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"tick", "every", "every"}));
    // Only the repeating Every call is left: the one-shot Tick ran once and the Missing call was
    // dropped.
    ASSERT_EQ(file->GetDelayedCalls().Size(), 1u);
}

TEST_F(ScriptEventTest, DelayedCallThatReleasesItsFile)
{
    ScriptFile* file = LoadScript("Delayed.as",
        "void Go() { ReleaseFile(); Report(\"after\"); }\nvoid Tick() { Report(\"tick\"); }\n");
    ASSERT_NE(file, nullptr);
    file->DelayedExecute(0.0f, true, "void Go()");
    file->DelayedExecute(0.0f, true, "void Tick()");
    // Releasing the file in the first delayed call does not end the pass; Tick still runs after
    // it.
    SendUpdate(0.1f);
    // The file lived through the pass; it is gone now and nothing runs any more.
    EXPECT_EQ(reports_, (std::vector<std::string>{"after", "tick"}));
    reports_.clear();
    SendUpdate(0.1f);
    EXPECT_TRUE(reports_.empty());
}
