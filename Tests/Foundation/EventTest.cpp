/*
 * Tests event delivery through Object and Context. Receiver objects subscribe handlers either to
 * one sender or to any sender, record every call in a shared log, and may run an action that
 * destroys objects or changes subscriptions while a send is under way. The fixture owns the
 * receivers in SharedPtrs, so an action can free one by pointer through Destroy. The expected logs
 * fix the call order (receivers of the sender first, then receivers of any sender) and one call
 * per receiver per send. They also fix how a walk reacts to changes made inside handlers, the
 * per-level data maps and sender stack of nested sends, and the cleanup when objects die.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/UIEvents.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Morvek;

namespace
{

// Hashes of names used only by these tests: two event types and one data-map key.
const StringHash E_TEST("TestEvent");
const StringHash E_OTHER("OtherEvent");
const StringHash P_VALUE("Value");

using Log = std::vector<std::string>;

// Receiver that logs "<name>" (or "<name>:global" for its handler of any sender) and then runs an action.
class Receiver : public Object
{
    MORVEK_OBJECT(Receiver, Object);

public:
    using Action = std::function<void(Receiver*, StringHash, VariantMap&)>;

    Receiver(Context* context, Log* log, std::string name) : Object(context), log_(log), name_(std::move(name)) {}

    // Subscribes to eventType from any sender, and its calls log "<name>:global". userData is
    // stored with the handler, which lets UnsubscribeFromAllEventsExcept tell these handlers apart
    // when its last argument is true.
    void Subscribe(StringHash eventType, void* userData = nullptr)
    {
        SubscribeToEvent(eventType, MORVEK_HANDLER_USERDATA(Receiver, HandleGlobal, userData));
    }
    // Subscribes only to eventType sent by sender, and its calls log the bare name.
    void Subscribe(Object* sender, StringHash eventType)
    {
        SubscribeToEvent(sender, eventType, MORVEK_HANDLER(Receiver, Handle));
    }
    // A second handler for any sender, used to show that subscribing again to a type replaces the
    // earlier handler rather than adding one.
    void SubscribeAlternate(StringHash eventType)
    {
        SubscribeToEvent(eventType, MORVEK_HANDLER(Receiver, HandleAlternate));
    }

    void Handle(StringHash eventType, VariantMap& eventData) { Run(name_, eventType, eventData); }
    void HandleGlobal(StringHash eventType, VariantMap& eventData) { Run(name_ + ":global", eventType, eventData); }
    void HandleAlternate(StringHash eventType, VariantMap& eventData)
    {
        Run(name_ + ":alternate", eventType, eventData);
    }

    // Optional code run after the log entry. Tests set it so that a handler destroys objects or
    // changes subscriptions in the middle of a send.
    Action action_;
    // Type of the latest event handled, checked to confirm that handlers receive the type that was
    // sent.
    StringHash lastEventType_;

private:
    // Logs before running the action, so a receiver appears in the log even when its own action
    // destroys it.
    void Run(const std::string& entry, StringHash eventType, VariantMap& eventData)
    {
        log_->push_back(entry);
        lastEventType_ = eventType;
        // The action may destroy this receiver, and with it action_.
        if (action_)
        {
            Action action = action_;
            action(this, eventType, eventData);
        }
    }

    // Owned by the fixture or the test, and it must outlive the receiver, which only appends to
    // it.
    Log* log_;
    std::string name_;
};

// A receiver class of another size, so that it does not take over a freed receiver's address.
class LargeReceiver : public Receiver
{
    MORVEK_OBJECT(LargeReceiver, Receiver);

public:
    using Receiver::Receiver;

private:
    char padding_[512] = {};
};

// Handler that counts its destructions.
class CountingHandler : public EventHandlerImpl<Receiver>
{
public:
    // Calls Receiver::Handle on receiver. destroyed must outlive the handler because the
    // destructor increments it, which lets tests see when a replaced or dropped handler is
    // deleted.
    CountingHandler(Receiver* receiver, int* destroyed) :
        EventHandlerImpl<Receiver>(receiver, &Receiver::Handle),
        destroyed_(destroyed)
    {
    }
    ~CountingHandler() override { ++*destroyed_; }

private:
    int* destroyed_;
};

class EventTest : public ::testing::Test
{
protected:
    // Objects are owned here so that handlers can destroy them by name.
    Receiver* Make(const std::string& name)
    {
        objects_.push_back(SharedPtr<Receiver>(new Receiver(context_.Get(), &log_, name)));
        return objects_.back().Get();
    }
    Receiver* MakeLarge(const std::string& name)
    {
        objects_.push_back(SharedPtr<Receiver>(new LargeReceiver(context_.Get(), &log_, name)));
        return objects_.back().Get();
    }
    // Resets each held SharedPtr that points at object. Dropping the fixture's reference destroys
    // the receiver, and later tests show that this also removes its subscriptions and the handlers
    // listening to it as a sender.
    void Destroy(Object* object)
    {
        for (SharedPtr<Receiver>& held : objects_)
        {
            if (held.Get() == object)
                held.Reset();
        }
    }

    // Declared first, so it is destroyed last among the members and the receivers never outlive
    // the Context they were built with.
    SharedPtr<Context> context_{new Context()};
    Log log_;
    // Counted by handlers, which may live until the objects go.
    int destroyedHandlers_ = 0;
    // Declared last, so the receivers, and the handlers they own, go before destroyedHandlers_ and
    // log_, which those handlers still write to.
    std::vector<SharedPtr<Receiver>> objects_;
};

} // namespace

TEST_F(EventTest, SpecificReceiversFirstThenGlobalInSubscriptionOrder)
{
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    Receiver* c = Make("c");
    Receiver* d = Make("d");
    c->Subscribe(E_TEST);
    a->Subscribe(sender, E_TEST);
    d->Subscribe(E_TEST);
    b->Subscribe(sender, E_TEST);
    // The subscriptions are made in mixed order. All handlers for this sender run before any
    // handler for any sender, and each group runs in its own subscription order.
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"a", "b", "c:global", "d:global"}), log_);
    EXPECT_EQ(E_TEST, a->lastEventType_);
}

TEST_F(EventTest, ReceiverOfBothKindsGetsOneCallPerSend)
{
    Receiver* sender = Make("sender");
    Receiver* other = Make("other");
    Receiver* r = Make("r");
    r->Subscribe(E_TEST);
    r->Subscribe(sender, E_TEST);
    // r is called once, through its sender-specific handler, although both of its handlers match.
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"r"}), log_);
    log_.clear();
    // From a sender r did not name, only its handler for any sender matches.
    other->SendEvent(E_TEST);
    EXPECT_EQ((Log{"r:global"}), log_);
}

TEST_F(EventTest, SubscribingAgainReplacesTheHandlerAndKeepsThePlace)
{
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    a->SubscribeToEvent(sender, E_TEST, new CountingHandler(a, &destroyedHandlers_));
    b->Subscribe(sender, E_TEST);
    // Subscribing again with the same sender and type deletes the old handler at once (the count
    // becomes 1), and a keeps its place ahead of b.
    a->SubscribeToEvent(sender, E_TEST, new CountingHandler(a, &destroyedHandlers_));
    EXPECT_EQ(1, destroyedHandlers_);
    a->Subscribe(E_TEST);
    b->Subscribe(E_TEST);
    // The alternate handler replaces a's global one, and a stays first in the global order.
    a->SubscribeAlternate(E_TEST);
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"a", "b"}), log_);
    log_.clear();
    // A sender with no specific receivers reaches only the global group.
    Make("other")->SendEvent(E_TEST);
    EXPECT_EQ((Log{"a:alternate", "b:global"}), log_);
}

TEST_F(EventTest, ReceiverThatLeftAndSubscribesAgainGoesToTheEnd)
{
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    a->Subscribe(E_TEST);
    b->Subscribe(E_TEST);
    // Unsubscribing takes a out of the global order, so subscribing again appends it after b.
    a->UnsubscribeFromEvent(E_TEST);
    a->Subscribe(E_TEST);
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"b:global", "a:global"}), log_);
}

TEST_F(EventTest, HandlerDestroyingTheSenderEndsTheSend)
{
    Receiver* outer = Make("outer");
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    Receiver* c = Make("c");
    a->Subscribe(sender, E_TEST);
    b->Subscribe(sender, E_TEST);
    b->Subscribe(sender, E_OTHER);
    c->Subscribe(E_TEST);
    Object* senderSeen = nullptr;
    // Non-null starting values, so that the nullptr and outer expectations prove the actions wrote
    // them.
    Object* senderAfter = reinterpret_cast<Object*>(1);
    Object* senderAfterDestruction = reinterpret_cast<Object*>(1);
    a->action_ = [&](Receiver*, StringHash, VariantMap&) {
        senderSeen = a->GetEventSender();
        Destroy(sender);
        // No dangling sender for the rest of the handler.
        senderAfterDestruction = a->GetEventSender();
    };
    // Send from inside another send to see the sender stack afterwards.
    c->Subscribe(outer, E_OTHER);
    c->action_ = [&](Receiver*, StringHash type, VariantMap&) {
        if (type == E_OTHER)
        {
            sender->SendEvent(E_TEST);
            senderAfter = c->GetEventSender();
        }
    };
    // Trace: outer sends E_OTHER to c, whose action sends E_TEST from sender. a runs first and
    // destroys sender, so b and c's global handler are skipped for that inner send. Control then
    // returns to c with outer back as the current sender.
    outer->SendEvent(E_OTHER);
    // c logs before its action runs, so "c" precedes "a".
    EXPECT_EQ((Log{"c", "a"}), log_);
    EXPECT_EQ(sender, senderSeen);
    EXPECT_EQ(nullptr, senderAfterDestruction);
    EXPECT_EQ(outer, senderAfter);
    EXPECT_EQ(nullptr, context_->GetEventSender());
    // Every subscription to the destroyed sender is gone.
    EXPECT_FALSE(a->HasSubscribedToEvent(E_TEST));
    EXPECT_FALSE(b->HasSubscribedToEvent(E_TEST));
    EXPECT_FALSE(b->HasSubscribedToEvent(E_OTHER));
    // The destroyed sender's receiver sets are gone too, so looking up by its old address finds
    // none.
    EXPECT_EQ(nullptr, context_->GetEventReceivers(senderSeen, E_TEST));
}

TEST_F(EventTest, HandlerDestroyingTheSenderInTheGlobalGroup)
{
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    a->Subscribe(E_TEST);
    b->Subscribe(E_TEST);
    a->action_ = [&](Receiver*, StringHash, VariantMap&) { Destroy(sender); };
    // Destroying the sender from within the global group also ends the send, so b is never called.
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"a:global"}), log_);
    EXPECT_EQ(nullptr, context_->GetEventSender());
}

TEST_F(EventTest, SenderDestroyedByItsOwnHandler)
{
    Receiver* sender = Make("sender");
    Receiver* b = Make("b");
    // The sender is its own first receiver and destroys itself, so b is not called and b's handler
    // goes with the sender.
    sender->Subscribe(sender, E_TEST);
    b->Subscribe(sender, E_TEST);
    sender->action_ = [&](Receiver* self, StringHash, VariantMap&) { Destroy(self); };
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"sender"}), log_);
    EXPECT_FALSE(b->HasSubscribedToEvent(E_TEST));
}

TEST_F(EventTest, HandlerDestroyingItsOwnReceiverContinuesWithTheNext)
{
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    Receiver* c = Make("c");
    a->Subscribe(sender, E_TEST);
    b->Subscribe(sender, E_TEST);
    a->Subscribe(E_TEST);
    c->Subscribe(E_TEST);
    // a destroys itself during its sender-specific call. The walk moves on to b, skips a's global
    // handler, which went with a, and then calls c.
    a->action_ = [&](Receiver* self, StringHash, VariantMap&) { Destroy(self); };
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"a", "b", "c:global"}), log_);
    // No handler is current once the send has returned.
    EXPECT_EQ(nullptr, context_->GetEventHandler());
}

TEST_F(EventTest, RemovingTheNextReceiverEndsThatGroupOnly)
{
    // Destroying or unsubscribing the receiver that would come next ends the walk of the group;
    // the global group is still walked after the specific one ended.
    for (bool destroy : {true, false})
    {
        SCOPED_TRACE(destroy ? "destroyed" : "unsubscribed");
        objects_.clear();
        log_.clear();
        Receiver* sender = Make("sender");
        Receiver* a = Make("a");
        Receiver* b = Make("b");
        Receiver* c = Make("c");
        Receiver* d = Make("d");
        Receiver* e = Make("e");
        a->Subscribe(sender, E_TEST);
        b->Subscribe(sender, E_TEST);
        c->Subscribe(sender, E_TEST);
        d->Subscribe(E_TEST);
        e->Subscribe(E_TEST);
        // First pass: removing b, the receiver after a, ends the specific group there, so c is
        // skipped, while d and e of the global group still run.
        a->action_ = [&, b, destroy](Receiver*, StringHash, VariantMap&) {
            if (destroy)
                Destroy(b);
            else
                b->UnsubscribeFromEvent(sender, E_TEST);
        };
        sender->SendEvent(E_TEST);
        EXPECT_EQ((Log{"a", "d:global", "e:global"}), log_);

        // The same within the global group.
        log_.clear();
        a->action_ = nullptr;
        // Second pass: the specific group is now a and c. d removes e, the next one in the global
        // group, which also leaves f, subscribed after e, unreached.
        d->action_ = [&, e, destroy](Receiver*, StringHash, VariantMap&) {
            if (destroy)
                Destroy(e);
            else
                e->UnsubscribeFromAllEvents();
        };
        Receiver* f = Make("f");
        f->Subscribe(E_TEST);
        sender->SendEvent(E_TEST);
        EXPECT_EQ((Log{"a", "c", "d:global"}), log_);
    }
}

TEST_F(EventTest, ChangesAreNoticedWhenFreedNodesAreReused)
{
    // The handler frees the next receiver's set node and at once makes a new receiver take it:
    // the walk must see that the receiver it noted is gone rather than follow the reused node.
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    Receiver* c = Make("c");
    a->Subscribe(E_TEST);
    b->Subscribe(E_TEST);
    c->Subscribe(E_TEST);
    Receiver* newcomer = nullptr;
    a->action_ = [&](Receiver*, StringHash, VariantMap&) {
        Destroy(b);
        // The newcomer subscribes while b's node is free. The walk, which had noted b as next,
        // must stop instead of calling whatever now occupies that node.
        newcomer = MakeLarge("n");
        newcomer->Subscribe(E_TEST);
    };
    sender->SendEvent(E_TEST);
    // The global walk ends after a, so neither c nor the newcomer is called on this send.
    EXPECT_EQ((Log{"a:global"}), log_);
    log_.clear();
    a->action_ = nullptr;
    sender->SendEvent(E_TEST);
    // The next send calls c and then the newcomer, which was appended at the end.
    EXPECT_EQ((Log{"a:global", "c:global", "n:global"}), log_);
}

TEST_F(EventTest, NewcomersAreCalledUnlessTheCurrentReceiverWasLast)
{
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    Receiver* n1 = Make("n1");
    Receiver* n2 = Make("n2");
    a->Subscribe(E_TEST);
    b->Subscribe(E_TEST);
    // Each action subscribes one newcomer and then clears itself, so later sends do not subscribe
    // it again.
    a->action_ = [&](Receiver* self, StringHash, VariantMap&) {
        n1->Subscribe(E_TEST);
        self->action_ = nullptr;
    };
    b->action_ = [&](Receiver* self, StringHash, VariantMap&) {
        n2->Subscribe(E_TEST);
        self->action_ = nullptr;
    };
    sender->SendEvent(E_TEST);
    // n1 joined while a, not the last, was called; n2 joined while b, no longer the last, was called.
    EXPECT_EQ((Log{"a:global", "b:global", "n1:global", "n2:global"}), log_);

    // A newcomer added by the last receiver waits for the next send.
    log_.clear();
    Receiver* n3 = Make("n3");
    n2->action_ = [&](Receiver* self, StringHash, VariantMap&) {
        n3->Subscribe(E_TEST);
        self->action_ = nullptr;
    };
    sender->SendEvent(E_TEST);
    // n3 joined while n2, the last receiver, was being called, so this send ends without it.
    EXPECT_EQ((Log{"a:global", "b:global", "n1:global", "n2:global"}), log_);
    log_.clear();
    sender->SendEvent(E_TEST);
    // On the following send n3 is in the set and is called last.
    EXPECT_EQ((Log{"a:global", "b:global", "n1:global", "n2:global", "n3:global"}), log_);
}

TEST_F(EventTest, ResubscribingDuringTheOwnCallContinuesTheSend)
{
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    a->Subscribe(sender, E_TEST);
    b->Subscribe(sender, E_TEST);
    a->Subscribe(E_TEST);
    b->Subscribe(E_TEST);
    // The sender check limits the resubscribe to a's sender-specific call, the one made during
    // this send.
    a->action_ = [&](Receiver* self, StringHash type, VariantMap&) {
        // Replaces (deletes) the handler being invoked.
        if (self->GetEventSender() == sender)
            self->Subscribe(sender, type);
    };
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"a", "b"}), log_);
    log_.clear();
    // The global handler likewise replaces itself while running, and b is still called after it.
    a->action_ = [&](Receiver* self, StringHash type, VariantMap&) { self->Subscribe(type); };
    Make("other")->SendEvent(E_TEST);
    EXPECT_EQ((Log{"a:global", "b:global"}), log_);
}

TEST_F(EventTest, ReceiverCalledBySenderIsNotCalledAgainAfterLeaving)
{
    // Recorded receivers are skipped in the global group even when they left the specific set.
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    a->Subscribe(sender, E_TEST);
    a->Subscribe(E_TEST);
    b->Subscribe(E_TEST);
    // a leaves the sender's set during its own call. The global group still skips a, since it was
    // already called on this send.
    a->action_ = [&](Receiver* self, StringHash type, VariantMap&) { self->UnsubscribeFromEvent(sender, type); };
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"a", "b:global"}), log_);
}

TEST_F(EventTest, LargeGroupsAreDeduplicated)
{
    // Sizes either side of where the record of called receivers is scanned or sorted: few receivers of
    // any sender search a large record by scanning it, many by halving it.
    struct Case
    {
        int specific; // subscribed to the sender, in this order
        int both; // of those, the first ones also subscribed to any sender, in reverse order
        int onlyGlobal;
    };
    // Example {40, 3, 1}: r0 to r39 subscribe to the sender. The loop runs i from 2 down to 0, and
    // g0 is added right after r1 because i equals 3 / 2 == 1, so the global order is r2, r1, g0,
    // r0.
    const Case cases[] = {{10, 10, 1}, {40, 40, 1}, {40, 3, 1}, {200, 2, 20}, {200, 200, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.specific) + " specific, " + std::to_string(c.both) + " both, " +
            std::to_string(c.onlyGlobal) + " global only");
        log_.clear();
        objects_.clear();
        Receiver* sender = Make("sender");
        std::vector<Receiver*> specific;
        for (int i = 0; i < c.specific; ++i)
            specific.push_back(Make("r" + std::to_string(i)));
        // Global order differs from specific order, and the receivers of any sender only are among them.
        for (int i = c.both - 1; i >= 0; --i)
        {
            specific[i]->Subscribe(E_TEST);
            if (i == c.both / 2)
            {
                for (int g = 0; g < c.onlyGlobal; ++g)
                    Make("g" + std::to_string(g))->Subscribe(E_TEST);
            }
        }
        for (Receiver* r : specific)
            r->Subscribe(sender, E_TEST);
        // Every r receiver is called once, in specific order, leaving only the g receivers for the
        // global group.
        sender->SendEvent(E_TEST);
        Log expected;
        for (int i = 0; i < c.specific; ++i)
            expected.push_back("r" + std::to_string(i));
        for (int g = 0; g < c.onlyGlobal; ++g)
            expected.push_back("g" + std::to_string(g) + ":global");
        EXPECT_EQ(expected, log_);
    }
}

TEST_F(EventTest, NestedSendsKeepSenderStackAndDataMaps)
{
    Receiver* outer = Make("outer");
    Receiver* inner = Make("inner");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    a->Subscribe(outer, E_TEST);
    b->Subscribe(inner, E_OTHER);
    int marker = 0;
    // Replaces a's handler for outer with one carrying &marker as user data, read back through
    // GetEventHandler during the call.
    a->SubscribeToEvent(outer, E_TEST, new EventHandlerImpl<Receiver>(a, &Receiver::Handle, &marker));
    (void)b;

    // Outside any send, the Context and an object hand out the same level-zero map.
    VariantMap* level0 = &context_->GetEventDataMap();
    EXPECT_EQ(level0, &a->GetEventDataMap());
    VariantMap* level1 = nullptr;
    std::vector<Object*> senders;
    std::vector<void*> userData;
    b->action_ = [&](Receiver* self, StringHash, VariantMap&) {
        senders.push_back(self->GetEventSender());
        // b runs inside the nested send, so the map it takes belongs to a deeper level than the
        // one a took.
        EXPECT_NE(level1, &self->GetEventDataMap());
    };
    a->action_ = [&](Receiver* self, StringHash, VariantMap& data) {
        userData.push_back(self->GetEventHandler()->GetUserData());
        senders.push_back(self->GetEventSender());
        level1 = &self->GetEventDataMap();
        EXPECT_NE(level0, level1);
        // The data being delivered is untouched by taking the next level's map.
        EXPECT_EQ(7, data[P_VALUE].GetInt());
        VariantMap& innerData = self->GetEventDataMap();
        innerData[P_VALUE] = 9;
        // innerData is the map for the level inside a's call, and sending it makes b run one level
        // deeper.
        inner->SendEvent(E_OTHER, innerData);
        senders.push_back(self->GetEventSender());
        // Set to none after the nested send, not restored.
        userData.push_back(self->GetEventHandler() ? self->GetEventHandler()->GetUserData() : nullptr);
    };
    VariantMap& data = outer->GetEventDataMap();
    data[P_VALUE] = 7;
    outer->SendEvent(E_TEST, data);
    // After the nested send returns, the sender reported to a is outer again.
    EXPECT_EQ((std::vector<Object*>{outer, inner, outer}), senders);
    EXPECT_EQ((std::vector<void*>{&marker, nullptr}), userData);
    EXPECT_EQ(nullptr, context_->GetEventSender());
    EXPECT_EQ(nullptr, context_->GetEventHandler());
}

TEST_F(EventTest, EventDataMapsAreClearedAndReusedPerLevel)
{
    Receiver* a = Make("a");
    VariantMap& first = a->GetEventDataMap();
    first[P_VALUE] = 1;
    // Asking again at the same level returns the same map, emptied.
    VariantMap& second = a->GetEventDataMap();
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(second.Empty());
}

TEST_F(EventTest, ReceiversShareOneDataMap)
{
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    a->Subscribe(E_TEST);
    b->Subscribe(E_TEST);
    a->action_ = [](Receiver*, StringHash, VariantMap& data) { data[P_VALUE] = data[P_VALUE].GetInt() + 1; };
    int seenByB = 0;
    b->action_ = [&](Receiver*, StringHash, VariantMap& data) {
        seenByB = data[P_VALUE].GetInt();
        data[P_VALUE] = 100;
    };
    VariantMap& data = sender->GetEventDataMap();
    data[P_VALUE] = 1;
    // Handlers get the caller's map itself. a raises 1 to 2, b sees 2, and b's 100 is still there
    // for the caller after the send.
    sender->SendEvent(E_TEST, data);
    EXPECT_EQ(2, seenByB);
    EXPECT_EQ(100, data[P_VALUE].GetInt());
}

TEST_F(EventTest, SendWithoutDataGivesAnEmptyMapOfItsOwn)
{
    Receiver* sender = Make("sender");
    Receiver* a = Make("a");
    a->Subscribe(E_ENDFRAME);
    unsigned size = 99;
    a->action_ = [&](Receiver*, StringHash, VariantMap& data) {
        size = data.Size();
        data[P_VALUE] = 5;
    };
    // The caller's level map is not disturbed.
    VariantMap& pending = sender->GetEventDataMap();
    pending[P_VALUE] = 3;
    // Sent without data, the handler gets an empty map separate from pending, so a's write of 5
    // leaves pending's 3 alone.
    sender->SendEvent(E_ENDFRAME);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(3, pending[P_VALUE].GetInt());
    // The second send starts empty again, so a's earlier write did not persist.
    sender->SendEvent(E_ENDFRAME);
    EXPECT_EQ(0u, size);
}

TEST_F(EventTest, EventAndParameterOfTheSameNameStayApart)
{
    Receiver* slider = Make("slider");
    Receiver* a = Make("a");
    a->Subscribe(E_PRESSED);
    VariantMap& data = slider->GetEventDataMap();
    data[SliderPaged::P_PRESSED] = true;
    // E_SLIDERPAGED carries a P_PRESSED parameter, yet a, subscribed to the E_PRESSED event, hears
    // nothing. Only sending E_PRESSED reaches it.
    slider->SendEvent(E_SLIDERPAGED, data);
    EXPECT_TRUE(log_.empty());
    slider->SendEvent(E_PRESSED);
    EXPECT_EQ((Log{"a:global"}), log_);
}

TEST_F(EventTest, PointerParameterReadsNullOnceItsObjectIsGone)
{
    Receiver* sender = Make("sender");
    Receiver* element = Make("element");
    Receiver* a = Make("a");
    Receiver* b = Make("b");
    a->Subscribe(E_TEST);
    b->Subscribe(E_TEST);
    a->action_ = [&](Receiver*, StringHash, VariantMap& data) {
        Destroy(static_cast<Object*>(data[P_VALUE].GetPtr()));
    };
    // Starts as element, so the null expectation shows that b wrote it.
    RefCounted* seen = element;
    b->action_ = [&](Receiver*, StringHash, VariantMap& data) { seen = data[P_VALUE].GetPtr(); };
    VariantMap& data = sender->GetEventDataMap();
    // The map stores element as a RefCounted pointer. After a destroys it, b reads null from the
    // same entry.
    data[P_VALUE] = static_cast<RefCounted*>(element);
    sender->SendEvent(E_TEST, data);
    EXPECT_EQ(nullptr, seen);
}

TEST_F(EventTest, UnsubscribeOperations)
{
    Receiver* s1 = Make("s1");
    Receiver* s2 = Make("s2");
    Receiver* r = Make("r");
    r->Subscribe(E_TEST);
    r->Subscribe(s1, E_TEST);
    r->Subscribe(s2, E_TEST);
    r->Subscribe(s1, E_OTHER);
    r->Subscribe(E_OTHER);

    r->UnsubscribeFromEvent(s2, E_TEST);
    EXPECT_FALSE(r->HasSubscribedToEvent(s2, E_TEST));
    // The receiver set for s2 stays but no longer holds r.
    EXPECT_FALSE(context_->GetEventReceivers(s2, E_TEST)->Contains(r));
    EXPECT_TRUE(r->HasSubscribedToEvent(s1, E_TEST));

    // Drops r's subscriptions to s1 for every type and leaves the handlers for any sender.
    r->UnsubscribeFromEvents(s1);
    EXPECT_FALSE(r->HasSubscribedToEvent(s1, E_TEST));
    EXPECT_FALSE(r->HasSubscribedToEvent(s1, E_OTHER));
    EXPECT_TRUE(r->HasSubscribedToEvent(E_TEST));
    // Empty sets stay.
    ASSERT_NE(nullptr, context_->GetEventReceivers(s1, E_OTHER));
    EXPECT_TRUE(context_->GetEventReceivers(s1, E_OTHER)->Empty());

    r->Subscribe(s1, E_TEST);
    // Unsubscribing from a type with no sender named also removes the sender-specific handler for
    // s1.
    r->UnsubscribeFromEvent(E_TEST);
    EXPECT_FALSE(r->HasSubscribedToEvent(E_TEST));
    EXPECT_FALSE(r->HasSubscribedToEvent(s1, E_TEST));
    EXPECT_FALSE(context_->GetEventReceivers(E_TEST)->Contains(r));
    EXPECT_TRUE(r->HasSubscribedToEvent(E_OTHER));

    // Nothing to remove: nothing happens.
    r->UnsubscribeFromEvent(E_TEST);
    // A null sender matches no subscription, so these calls change nothing.
    r->UnsubscribeFromEvent(nullptr, E_OTHER);
    r->UnsubscribeFromEvents(nullptr);
    EXPECT_TRUE(r->HasSubscribedToEvent(E_OTHER));

    r->UnsubscribeFromAllEvents();
    EXPECT_FALSE(r->HasSubscribedToEvent(E_OTHER));
    EXPECT_FALSE(context_->GetEventReceivers(E_OTHER)->Contains(r));
    // With every subscription gone, s1's send logs nothing.
    s1->SendEvent(E_OTHER);
    EXPECT_TRUE(log_.empty());
}

TEST_F(EventTest, UnsubscribeFromAllEventsExcept)
{
    Receiver* sender = Make("sender");
    Receiver* r = Make("r");
    int userData = 0;
    const StringHash E_THIRD("ThirdEvent");
    // Both handlers for any sender carry &userData. The handler for sender and the E_THIRD one
    // carry none.
    r->Subscribe(E_TEST, &userData);
    r->Subscribe(E_OTHER, &userData);
    r->Subscribe(sender, E_OTHER);
    r->Subscribe(E_THIRD);

    // Only handlers with user data go, except the listed types.
    r->UnsubscribeFromAllEventsExcept(PODVector<StringHash>{E_OTHER}, true);
    EXPECT_FALSE(r->HasSubscribedToEvent(E_TEST));
    EXPECT_TRUE(r->HasSubscribedToEvent(E_OTHER));
    EXPECT_TRUE(r->HasSubscribedToEvent(sender, E_OTHER));
    EXPECT_TRUE(r->HasSubscribedToEvent(E_THIRD));

    // Handlers without user data are kept whatever the list says.
    r->UnsubscribeFromAllEventsExcept(PODVector<StringHash>(), true);
    EXPECT_TRUE(r->HasSubscribedToEvent(sender, E_OTHER));
    EXPECT_TRUE(r->HasSubscribedToEvent(E_THIRD));
    EXPECT_FALSE(context_->GetEventReceivers(E_OTHER)->Contains(r));

    // With false, handlers go whether or not they carry user data, so only the listed E_THIRD
    // stays.
    r->UnsubscribeFromAllEventsExcept(PODVector<StringHash>{E_THIRD}, false);
    EXPECT_FALSE(r->HasSubscribedToEvent(sender, E_OTHER));
    EXPECT_TRUE(r->HasSubscribedToEvent(E_THIRD));
}

TEST_F(EventTest, NullHandlersAndSenders)
{
    Receiver* r = Make("r");
    // A null handler is ignored, and not even a receiver set is created.
    r->SubscribeToEvent(E_TEST, nullptr);
    r->SubscribeToEvent(r, E_TEST, nullptr);
    EXPECT_FALSE(r->HasSubscribedToEvent(E_TEST));
    EXPECT_EQ(nullptr, context_->GetEventReceivers(E_TEST));

    int destroyed = 0;
    // With a null sender the handler is not kept but deleted at once, as the count shows.
    r->SubscribeToEvent(nullptr, E_TEST, new CountingHandler(r, &destroyed));
    EXPECT_EQ(1, destroyed);
    EXPECT_FALSE(r->HasSubscribedToEvent(E_TEST));
}

TEST_F(EventTest, DestroyedObjectsLeaveNoSubscriptions)
{
    Receiver* sender = Make("sender");
    Receiver* r = Make("r");
    Receiver* s = Make("s");
    int destroyed = 0;
    r->SubscribeToEvent(sender, E_TEST, new CountingHandler(r, &destroyed));
    r->SubscribeToEvent(E_OTHER, new CountingHandler(r, &destroyed));
    s->Subscribe(r, E_TEST);

    // As a sender: the handlers of its receivers go with it.
    Destroy(sender);
    EXPECT_EQ(1, destroyed);
    EXPECT_TRUE(r->HasSubscribedToEvent(E_OTHER));

    // As a receiver and a sender.
    Destroy(r);
    // Destroying r deletes its E_OTHER handler (count 2), leaves the E_OTHER set empty and removes
    // s's subscription to r as a sender.
    EXPECT_EQ(2, destroyed);
    EXPECT_TRUE(context_->GetEventReceivers(E_OTHER)->Empty());
    EXPECT_FALSE(s->HasSubscribedToEvent(E_TEST));
}

TEST_F(EventTest, HandlersDestroyingEverything)
{
    // Each handler destroys the sender, other receivers or itself: no access to freed memory
    // (checked by the sanitizer build).
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE(mode);
        objects_.clear();
        log_.clear();
        Receiver* sender = Make("sender");
        std::vector<Receiver*> receivers;
        for (int i = 0; i < 6; ++i)
        {
            receivers.push_back(Make("r" + std::to_string(i)));
            // r1, r3 and r5 also subscribe to the sender, so r1 is the first receiver called,
            // through its specific handler.
            if (i % 2)
                receivers.back()->Subscribe(sender, E_TEST);
            receivers.back()->Subscribe(E_TEST);
        }
        // Mode 0 drops every object. Mode 1 drops every receiver but r1. Mode 2 drops r1 and then
        // the sender. Mode 3 drops r3, the next specific receiver, then r1 itself, then r0, not
        // yet called in the global group.
        receivers[1]->action_ = [&, mode](Receiver* self, StringHash, VariantMap&) {
            if (mode == 0)
                objects_.clear();
            else if (mode == 1)
            {
                for (Receiver* r : receivers)
                {
                    if (r != self)
                        Destroy(r);
                }
            }
            else if (mode == 2)
            {
                Destroy(self);
                Destroy(sender);
            }
            else
            {
                Destroy(receivers[3]);
                Destroy(self);
                Destroy(receivers[0]);
            }
        };
        sender->SendEvent(E_TEST);
        // Whatever was destroyed, r1 logs first and the send leaves no current sender.
        EXPECT_EQ("r1", log_.front());
        EXPECT_EQ(nullptr, context_->GetEventSender());
    }
}

TEST(EventThreaded, SendingFromAnotherThreadDoesNothing)
{
    SharedPtr<Context> context(new Context());
    Log log;
    SharedPtr<Receiver> sender(new Receiver(context.Get(), &log, "sender"));
    SharedPtr<Receiver> r(new Receiver(context.Get(), &log, "r"));
    r->Subscribe(E_TEST);
    // Sends from the worker thread, with and without a data map, reach no handler.
    std::thread worker([&] {
        sender->SendEvent(E_TEST);
        VariantMap data;
        sender->SendEvent(E_TEST, data);
    });
    worker.join();
    EXPECT_TRUE(log.empty());
    // The same send from the main thread reaches r.
    sender->SendEvent(E_TEST);
    EXPECT_EQ((Log{"r:global"}), log);
}
