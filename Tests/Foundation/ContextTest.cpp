/*
 * Exercises Context as a registry of object factories and categories, of subsystems and of
 * per-type attribute descriptions, plus the Serializable get and set path that reads those
 * descriptions. Widget and Gadget form a two-level Object hierarchy used as keys. Thing registers
 * one attribute of each storage form and counts MarkNetworkUpdate calls. Each test builds its own
 * Context in a SharedPtr, so registrations never carry over between tests. The closing tests use
 * subsystems that log their names from their destructors to observe teardown order and ownership.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Scene/Serializable.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Minimal Object type used as a factory, subsystem and attribute-list key.
class Widget : public Object
{
    MORVEK_OBJECT(Widget, Object);

public:
    explicit Widget(Context* context) : Object(context) {}
};

// Derives from Widget so the tests can check the recorded base type and that subsystems are keyed
// by the exact type.
class Gadget : public Widget
{
    MORVEK_OBJECT(Gadget, Widget);

public:
    explicit Gadget(Context* context) : Widget(context) {}
};

// Factory that counts its destructions.
class CountingFactory : public ObjectFactoryImpl<Widget>
{
public:
    // The counter lives outside the factory so its destruction stays visible after the Context is
    // gone. The int must outlive the factory.
    CountingFactory(Context* context, int* destroyed) : ObjectFactoryImpl<Widget>(context), destroyed_(destroyed) {}
    ~CountingFactory() override { ++*destroyed_; }

private:
    int* destroyed_;
};

enum Mood
{
    MOOD_CALM = 0,
    MOOD_HAPPY,
    MOOD_ANGRY
};

// The null entry ends the list, and each name's index equals its Mood value.
const char* moodNames[] = {"Calm", "Happy", "Angry", nullptr};

// An object with attributes of every storage kind.
class Thing : public Serializable
{
    MORVEK_OBJECT(Thing, Serializable);

public:
    explicit Thing(Context* context) : Serializable(context) {}

    // Registers the factory under "Things" and then eleven attributes, which is the count
    // GetNumAttributes reports later. The AM_DEFAULT entries carry the network bit, and the
    // AM_FILE ones do not.
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Thing>("Things");
        // The registered defaults match the member initializers below, so a new Thing already
        // holds its default values.
        MORVEK_ATTRIBUTE("Count", int, count_, 3, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Is Enabled", bool, enabled_, true, AM_FILE);
        MORVEK_ATTRIBUTE("Weight", float, weight_, 1.5f, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Position", Vector3, position_, Vector3::ZERO, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Label", String, label_, String::EMPTY, AM_FILE);
        MORVEK_ATTRIBUTE("Variables", VariantMap, vars_, Variant::emptyVariantMap, AM_FILE);
        MORVEK_ENUM_ATTRIBUTE("Mood", mood_, moodNames, MOOD_CALM, AM_DEFAULT);
        MORVEK_ACCESSOR_ATTRIBUTE("Name", GetName, SetName, String, String::EMPTY, AM_DEFAULT);
        MORVEK_ACCESSOR_ATTRIBUTE("Speed", GetSpeed, SetSpeed, float, 0.0f, AM_FILE);
        MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Size", GetSize, SetSize, IntVector2, IntVector2::ZERO, AM_FILE);
        MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Other Mood", GetOtherMood, SetOtherMood, Mood, moodNames, MOOD_CALM, AM_FILE);
    }

    // In the access test, four storage-backed AM_DEFAULT attributes are written (Count, Weight,
    // Position and Mood), which accounts for the expected count of 4. Name is also AM_DEFAULT but
    // goes through an accessor, so it is not counted.
    void MarkNetworkUpdate() override { ++networkUpdates_; }

    const String& GetName() const { return name_; }
    void SetName(const String& name) { name_ = name; }
    float GetSpeed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }
    IntVector2 GetSize() const { return size_; }
    void SetSize(const IntVector2& size) { size_ = size; }
    Mood GetOtherMood() const { return otherMood_; }
    void SetOtherMood(Mood mood) { otherMood_ = mood; }

    // Public so the tests can check what each attribute write stored.
    int count_ = 3;
    bool enabled_ = true;
    float weight_ = 1.5f;
    Vector3 position_;
    String label_;
    VariantMap vars_;
    // Guards around the one-byte enum to see that nothing else is written.
    unsigned char before_ = 0xAA;
    // Stored in one byte although the attribute is described as VAR_INT. The guard bytes on either
    // side are checked after Mood is set.
    unsigned char mood_ = MOOD_CALM;
    unsigned char after_ = 0xBB;
    String name_;
    float speed_ = 0.0f;
    IntVector2 size_;
    // Reached only through GetOtherMood and SetOtherMood.
    Mood otherMood_ = MOOD_CALM;
    int networkUpdates_ = 0;
};

// A literal 0 would also convert to a null accessor.
const size_t OFFSET_ZERO = 0;

// Converts to std::vector<std::string> so that EXPECT_EQ can compare and print the list. A null
// list, meaning no descriptions are registered, becomes an empty vector.
std::vector<std::string> Names(const Vector<AttributeInfo>* attributes)
{
    std::vector<std::string> names;
    if (attributes)
    {
        for (const AttributeInfo& attr : *attributes)
            names.push_back(attr.name_.CString());
    }
    return names;
}

// Builds a VAR_INT description at offset zero with default 0. The tests use these only to inspect
// registry lists, never to read or write an object.
AttributeInfo IntAttribute(const char* name, unsigned mode = AM_DEFAULT)
{
    return AttributeInfo(VAR_INT, name, OFFSET_ZERO, 0, mode);
}

} // namespace

TEST(Context, Factories)
{
    SharedPtr<Context> context(new Context());
    // Before registration, creating an unknown type yields null and its name lookup is empty.
    EXPECT_EQ(nullptr, context->CreateObject(StringHash("Widget")).Get());
    EXPECT_TRUE(context->GetTypeName(StringHash("Widget")).Empty());

    context->RegisterFactory<Widget>();
    context->RegisterFactory<Gadget>();
    // Null factories are ignored with or without a category, so only the two real factories remain
    // and no category is created.
    context->RegisterFactory(nullptr);
    context->RegisterFactory(nullptr, "Ignored");
    EXPECT_EQ(2u, context->GetObjectFactories().Size());
    EXPECT_TRUE(context->GetObjectCategories().Empty());

    SharedPtr<Object> gadget = context->CreateObject(Gadget::GetTypeStatic());
    ASSERT_NE(nullptr, gadget.Get());
    EXPECT_EQ(Gadget::GetTypeStatic(), gadget->GetType());
    EXPECT_EQ(context.Get(), gadget->GetContext());
    // The returned SharedPtr holds the only reference.
    EXPECT_EQ(1, gadget->Refs());
    EXPECT_STREQ("Gadget", context->GetTypeName(Gadget::GetTypeStatic()).CString());

    SharedPtr<Gadget> typed = context->CreateObject<Gadget>();
    ASSERT_NE(nullptr, typed.Get());
    EXPECT_NE(gadget.Get(), typed.Get());

    // The factory records the base type given in MORVEK_OBJECT(Gadget, Widget).
    const ObjectFactory* factory = context->GetObjectFactories().Find(Gadget::GetTypeStatic())->second_.Get();
    EXPECT_EQ(Widget::GetTypeStatic(), factory->GetBaseType());
    EXPECT_STREQ("Gadget", factory->GetTypeName().CString());
    EXPECT_EQ(Gadget::GetTypeInfoStatic(), factory->GetTypeInfo());
}

TEST(Context, RegisteringAFactoryAgainReplacesAndReleasesTheFirst)
{
    SharedPtr<Context> context(new Context());
    int destroyed = 0;
    // Both factories make Widget, so the second replaces the first in the type-keyed map and
    // destroys it at once. The survivor goes when the Context is released.
    context->RegisterFactory(new CountingFactory(context.Get(), &destroyed));
    context->RegisterFactory(new CountingFactory(context.Get(), &destroyed));
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(1u, context->GetObjectFactories().Size());
    context.Reset();
    EXPECT_EQ(2, destroyed);
}

TEST(Context, Categories)
{
    SharedPtr<Context> context(new Context());
    // An empty or null category still registers the factory but adds no category entry.
    context->RegisterFactory<Widget>("");
    context->RegisterFactory<Widget>(nullptr);
    EXPECT_TRUE(context->GetObjectCategories().Empty());

    // Entries are appended per registration in call order, and "Logic" keeps Gadget even after
    // Gadget is also listed under "UI". The test expects Begin() to be "UI", the first category
    // added.
    context->RegisterFactory<Widget>("UI");
    context->RegisterFactory<Gadget>("Logic");
    context->RegisterFactory<Gadget>("UI");
    context->RegisterFactory<Widget>("UI");
    const HashMap<String, Vector<StringHash>>& categories = context->GetObjectCategories();
    ASSERT_EQ(2u, categories.Size());
    EXPECT_STREQ("UI", categories.Begin()->first_.CString());
    // Nothing prevents a type from being listed twice.
    const Vector<StringHash>& ui = categories.Find("UI")->second_;
    ASSERT_EQ(3u, ui.Size());
    EXPECT_EQ(Widget::GetTypeStatic(), ui[0]);
    EXPECT_EQ(Gadget::GetTypeStatic(), ui[1]);
    EXPECT_EQ(Widget::GetTypeStatic(), ui[2]);
}

TEST(Context, Subsystems)
{
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(nullptr);
    EXPECT_TRUE(context->GetSubsystems().Empty());

    // Held weakly, so the Context's registration is the only strong reference, as Refs() == 1
    // shows.
    WeakPtr<Widget> first(new Widget(context.Get()));
    context->RegisterSubsystem(first.Get());
    EXPECT_EQ(first.Get(), context->GetSubsystem<Widget>());
    EXPECT_EQ(1, first->Refs());

    // A second subsystem of the type replaces and releases the first.
    SharedPtr<Widget> second(new Widget(context.Get()));
    // Releasing the replaced Widget drops its last reference, which is why the weak pointer
    // expires.
    context->RegisterSubsystem(second);
    EXPECT_TRUE(first.Expired());
    EXPECT_EQ(second.Get(), context->GetSubsystem(Widget::GetTypeStatic()));

    // Keyed by the object's own type.
    SharedPtr<Gadget> gadget(new Gadget(context.Get()));
    // Registered under Gadget's type, so it neither replaces nor hides the Widget subsystem.
    context->RegisterSubsystem(gadget);
    EXPECT_EQ(gadget.Get(), context->GetSubsystem<Gadget>());
    EXPECT_EQ(second.Get(), context->GetSubsystem<Widget>());

    // Removal releases only the Context's reference, leaving the test's handle as the single
    // owner. Removing an unregistered type is a no-op, so only Gadget stays registered.
    context->RemoveSubsystem<Widget>();
    context->RemoveSubsystem(StringHash("Missing"));
    EXPECT_EQ(nullptr, context->GetSubsystem<Widget>());
    EXPECT_EQ(1, second->Refs());
    EXPECT_EQ(1u, context->GetSubsystems().Size());
}

TEST(Context, RegisterAttributes)
{
    SharedPtr<Context> context(new Context());
    const StringHash type("Thing");
    EXPECT_EQ(nullptr, context->GetAttributes(type));

    // Refused types change nothing.
    context->RegisterAttribute(type, AttributeInfo());
    context->RegisterAttribute(type, AttributeInfo(VAR_PTR, "Pointer", OFFSET_ZERO, Variant(), AM_DEFAULT));
    context->RegisterAttribute(type, AttributeInfo(VAR_VOIDPTR, "Address", OFFSET_ZERO, Variant(), AM_DEFAULT));
    EXPECT_EQ(nullptr, context->GetAttributes(type));
    EXPECT_EQ(nullptr, context->GetNetworkAttributes(type));

    // Lists keep registration order. The network list takes only descriptions with the AM_NET bit,
    // which AM_DEFAULT (0x3) includes, and it keeps each one's full mode.
    context->RegisterAttribute(type, IntAttribute("File Only", AM_FILE));
    context->RegisterAttribute(type, IntAttribute("Both", AM_DEFAULT));
    context->RegisterAttribute(type, IntAttribute("Net Only", AM_NET | AM_NOEDIT));
    EXPECT_EQ((std::vector<std::string>{"File Only", "Both", "Net Only"}), Names(context->GetAttributes(type)));
    EXPECT_EQ((std::vector<std::string>{"Both", "Net Only"}), Names(context->GetNetworkAttributes(type)));
    EXPECT_EQ(AM_NET | AM_NOEDIT, context->GetNetworkAttributes(type)->At(1).mode_);
}

TEST(Context, RemoveAndUpdateAttributes)
{
    SharedPtr<Context> context(new Context());
    const StringHash type("Thing");
    // "Twice" is registered twice, first at offset 0 with default 1 and then at offset 4 with
    // default 2, with "Other" in between.
    context->RegisterAttribute(type, AttributeInfo(VAR_INT, "Twice", OFFSET_ZERO, 1, AM_DEFAULT));
    context->RegisterAttribute(type, IntAttribute("Other"));
    context->RegisterAttribute(type, AttributeInfo(VAR_INT, "Twice", 4, 2, AM_FILE));

    // Lookups are case-sensitive and find the first of a name.
    EXPECT_EQ(nullptr, context->GetAttribute(type, "twice"));
    ASSERT_NE(nullptr, context->GetAttribute(type, "Twice"));
    EXPECT_EQ(0u, context->GetAttribute(type, "Twice")->offset_);
    EXPECT_EQ(nullptr, context->GetAttribute(StringHash("None"), "Twice"));

    // Only the first "Twice" receives the new default, and an unknown name changes nothing.
    context->UpdateAttributeDefaultValue(type, "Twice", 7);
    context->UpdateAttributeDefaultValue(type, "Missing", 7);
    EXPECT_EQ(7, context->GetAttributes(type)->At(0).defaultValue_.GetInt());
    EXPECT_EQ(2, context->GetAttributes(type)->At(2).defaultValue_.GetInt());

    // Removal matches names case-sensitively, so "twice" removes nothing. "Twice" then removes
    // only the first match, leaving the offset-4 entry. The network list loses its "Twice" and
    // keeps only "Other", because the remaining "Twice" is AM_FILE.
    context->RemoveAttribute(type, "twice");
    EXPECT_EQ(3u, context->GetAttributes(type)->Size());
    context->RemoveAttribute(type, "Twice");
    EXPECT_EQ((std::vector<std::string>{"Other", "Twice"}), Names(context->GetAttributes(type)));
    EXPECT_EQ((std::vector<std::string>{"Other"}), Names(context->GetNetworkAttributes(type)));
    EXPECT_EQ(4u, context->GetAttribute(type, "Twice")->offset_);

    // Removing the last description removes the list.
    context->RemoveAttribute(type, "Other");
    // The network list disappears when it empties, while the plain list still holds "Twice".
    EXPECT_EQ(nullptr, context->GetNetworkAttributes(type));
    context->RemoveAttribute(type, "Twice");
    EXPECT_EQ(nullptr, context->GetAttributes(type));
    // Removing from a type that has no list is a no-op.
    context->RemoveAttribute(type, "Twice");
}

TEST(Context, CopyBaseAttributes)
{
    SharedPtr<Context> context(new Context());
    // Copying from a base with no descriptions leaves the derived type without a list.
    context->CopyBaseAttributes<Widget, Gadget>();
    EXPECT_EQ(nullptr, context->GetAttributes(Gadget::GetTypeStatic()));

    context->RegisterAttribute<Widget>(IntAttribute("Base File", AM_FILE));
    context->RegisterAttribute<Widget>(IntAttribute("Base Net", AM_DEFAULT));
    // The copied base entries come first, then the derived type's own. The derived network list
    // takes only the entries with the network bit, so "Base File" is left out.
    context->CopyBaseAttributes<Widget, Gadget>();
    context->RegisterAttribute<Gadget>(IntAttribute("Own", AM_DEFAULT));
    EXPECT_EQ((std::vector<std::string>{"Base File", "Base Net", "Own"}),
        Names(context->GetAttributes(Gadget::GetTypeStatic())));
    EXPECT_EQ((std::vector<std::string>{"Base Net", "Own"}),
        Names(context->GetNetworkAttributes(Gadget::GetTypeStatic())));

    // Copying a type onto itself doubles its list.
    context->CopyBaseAttributes(Widget::GetTypeStatic(), Widget::GetTypeStatic());
    EXPECT_EQ((std::vector<std::string>{"Base File", "Base Net", "Base File", "Base Net"}),
        Names(context->GetAttributes(Widget::GetTypeStatic())));
}

TEST(Context, AttributeInfoForms)
{
    // A default-constructed description has no type, no name, offset 0, no enum names, no
    // accessor, an empty default, mode AM_DEFAULT and no external pointer.
    const AttributeInfo empty;
    EXPECT_EQ(VAR_NONE, empty.type_);
    EXPECT_TRUE(empty.name_.Empty());
    EXPECT_EQ(0u, empty.offset_);
    EXPECT_EQ(nullptr, empty.enumNames_);
    EXPECT_EQ(nullptr, empty.accessor_.Get());
    EXPECT_EQ(VAR_NONE, empty.defaultValue_.GetType());
    EXPECT_EQ(AM_DEFAULT, empty.mode_);
    EXPECT_EQ(nullptr, empty.ptr_);

    SharedPtr<AttributeAccessor> accessor(new AttributeAccessorImpl<Thing, float>(&Thing::GetSpeed, &Thing::SetSpeed));
    // The accessor form with enum names is typed VAR_INT with offset 0. The description takes a
    // reference to the accessor, so Refs() goes from 1 to 2.
    const AttributeInfo enumAccessor("Mood", accessor.Get(), moodNames, 1, AM_FILE);
    EXPECT_EQ(VAR_INT, enumAccessor.type_);
    EXPECT_EQ(moodNames, enumAccessor.enumNames_);
    EXPECT_EQ(0u, enumAccessor.offset_);
    EXPECT_EQ(2, accessor->Refs());
    {
        // Copies share the accessor.
        AttributeInfo copy = enumAccessor;
        EXPECT_EQ(3, accessor->Refs());
        EXPECT_EQ(1, copy.defaultValue_.GetInt());
    }
    EXPECT_EQ(2, accessor->Refs());

    // The offset form with enum names stores the offset and has no accessor.
    const AttributeInfo enumOffset("Mood", 12, moodNames, 0, AM_DEFAULT);
    EXPECT_EQ(VAR_INT, enumOffset.type_);
    EXPECT_EQ(12u, enumOffset.offset_);
    EXPECT_EQ(nullptr, enumOffset.accessor_.Get());

    EXPECT_EQ(0x1u, AM_FILE);
    EXPECT_EQ(0x2u, AM_NET);
    // AM_DEFAULT equals AM_FILE | AM_NET, which is why AM_DEFAULT descriptions appear in the
    // network lists.
    EXPECT_EQ(0x3u, AM_DEFAULT);
    EXPECT_EQ(0x4u, AM_LATESTDATA);
    EXPECT_EQ(0x8u, AM_NOEDIT);
    EXPECT_EQ(0x10u, AM_NODEID);
    EXPECT_EQ(0x20u, AM_COMPONENTID);
    EXPECT_EQ(0x40u, AM_NODEIDVECTOR);
}

TEST(Context, AttributeAccessThroughStorageAndAccessors)
{
    SharedPtr<Context> context(new Context());
    Thing::RegisterObject(context.Get());
    SharedPtr<Thing> thing = context->CreateObject<Thing>();
    ASSERT_NE(nullptr, thing.Get());
    // Eleven attributes, as registered by RegisterObject, and the category given to its factory.
    EXPECT_EQ(11u, thing->GetNumAttributes());
    EXPECT_STREQ("Things", thing->GetCategory().CString());

    // Defaults as registered.
    const AttributeInfo* count = context->GetAttribute<Thing>("Count");
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(3, count->defaultValue_.GetInt());
    EXPECT_EQ(VAR_INT, count->type_);
    EXPECT_EQ(VAR_STRING, context->GetAttribute<Thing>("Name")->type_);
    EXPECT_EQ(moodNames, context->GetAttribute<Thing>("Other Mood")->enumNames_);

    EXPECT_TRUE(thing->SetAttribute("Count", 42));
    EXPECT_TRUE(thing->SetAttribute("Is Enabled", false));
    EXPECT_TRUE(thing->SetAttribute("Weight", 2.5f));
    EXPECT_TRUE(thing->SetAttribute("Position", Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(thing->SetAttribute("Label", String("tag")));
    VariantMap vars;
    vars[StringHash("Key")] = 5;
    EXPECT_TRUE(thing->SetAttribute("Variables", vars));
    EXPECT_TRUE(thing->SetAttribute("Mood", MOOD_ANGRY));
    EXPECT_TRUE(thing->SetAttribute("Name", String("Bob")));
    EXPECT_TRUE(thing->SetAttribute("Speed", 9.0f));
    EXPECT_TRUE(thing->SetAttribute("Size", IntVector2(4, 5)));
    EXPECT_TRUE(thing->SetAttribute("Other Mood", MOOD_HAPPY));

    EXPECT_EQ(42, thing->count_);
    EXPECT_FALSE(thing->enabled_);
    EXPECT_EQ(2.5f, thing->weight_);
    EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), thing->position_);
    EXPECT_STREQ("tag", thing->label_.CString());
    EXPECT_EQ(5, thing->vars_[StringHash("Key")].GetInt());
    EXPECT_EQ(MOOD_ANGRY, thing->mood_);
    EXPECT_EQ(0xAA, thing->before_);
    EXPECT_EQ(0xBB, thing->after_);
    EXPECT_STREQ("Bob", thing->name_.CString());
    EXPECT_EQ(9.0f, thing->speed_);
    EXPECT_EQ(IntVector2(4, 5), thing->size_);
    EXPECT_EQ(MOOD_HAPPY, thing->otherMood_);
    // Writes through storage of network attributes mark the object; accessors do not.
    EXPECT_EQ(4, thing->networkUpdates_);

    EXPECT_EQ(42, thing->GetAttribute("Count").GetInt());
    // Index 1 is "Is Enabled", the second description in registration order.
    EXPECT_EQ(false, thing->GetAttribute(1).GetBool());
    EXPECT_EQ(VAR_BOOL, thing->GetAttribute(1).GetType());
    EXPECT_EQ(2.5f, thing->GetAttribute("Weight").GetFloat());
    EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), thing->GetAttribute("Position").GetVector3());
    EXPECT_STREQ("tag", thing->GetAttribute("Label").GetString().CString());
    EXPECT_EQ(5, thing->GetAttribute("Variables").GetVariantMap().Find(StringHash("Key"))->second_.GetInt());
    EXPECT_EQ(MOOD_ANGRY, thing->GetAttribute("Mood").GetInt());
    EXPECT_STREQ("Bob", thing->GetAttribute("Name").GetString().CString());
    EXPECT_EQ(9.0f, thing->GetAttribute("Speed").GetFloat());
    EXPECT_EQ(IntVector2(4, 5), thing->GetAttribute("Size").GetIntVector2());
    // The enum accessor is exposed as an integer Variant.
    EXPECT_EQ(VAR_INT, thing->GetAttribute("Other Mood").GetType());
    EXPECT_EQ(MOOD_HAPPY, thing->GetAttribute("Other Mood").GetInt());
}

TEST(Context, AttributeAccessRefusesWrongInput)
{
    SharedPtr<Context> context(new Context());
    Thing::RegisterObject(context.Get());
    SharedPtr<Thing> thing = context->CreateObject<Thing>();

    // A value of another type, an unknown name or index: refused, nothing written.
    EXPECT_FALSE(thing->SetAttribute("Count", 4.0f));
    EXPECT_FALSE(thing->SetAttribute("count", 4));
    EXPECT_FALSE(thing->SetAttribute(11, 4));
    EXPECT_FALSE(thing->SetAttribute("Name", 4));
    EXPECT_EQ(3, thing->count_);
    EXPECT_EQ(VAR_NONE, thing->GetAttribute("Missing").GetType());
    EXPECT_EQ(VAR_NONE, thing->GetAttribute(11).GetType());

    // Without registered attributes.
    SharedPtr<Serializable> bare(new Serializable(context.Get()));
    // A plain Serializable has no registered descriptions, so every index is out of range.
    EXPECT_EQ(0u, bare->GetNumAttributes());
    EXPECT_FALSE(bare->SetAttribute(0, 1));
    EXPECT_EQ(VAR_NONE, bare->GetAttribute(0).GetType());

    // Values of another type reaching the low-level writers become the type's default.
    const AttributeInfo* weight = context->GetAttribute<Thing>("Weight");
    // OnSetAttribute skips the type check that SetAttribute applies, so a mismatched value writes
    // the target type's default: 0 for a float, and 0, which is MOOD_CALM, for the enum accessor.
    thing->OnSetAttribute(*weight, String("heavy"));
    EXPECT_EQ(0.0f, thing->weight_);
    thing->speed_ = 3.0f;
    thing->OnSetAttribute(*context->GetAttribute<Thing>("Speed"), true);
    EXPECT_EQ(0.0f, thing->speed_);
    thing->otherMood_ = MOOD_ANGRY;
    thing->OnSetAttribute(*context->GetAttribute<Thing>("Other Mood"), 1.0f);
    EXPECT_EQ(MOOD_CALM, thing->otherMood_);
}

TEST(Context, AttributeStoredOutsideTheObject)
{
    SharedPtr<Context> context(new Context());
    // Static so the address stays valid for the description.
    static int external = 0;
    AttributeInfo attr(VAR_INT, "External", OFFSET_ZERO, 0, AM_FILE);
    // With ptr_ set, reads and writes go to this int instead of the object's own storage at offset
    // zero, so count_ stays 3.
    attr.ptr_ = &external;
    context->RegisterAttribute<Thing>(attr);
    // Built directly, because no factory is registered in this Context. RegisterObject is not
    // called either, so "External" is the type's only attribute, which is why index 0 reads it.
    SharedPtr<Thing> thing(new Thing(context.Get()));
    EXPECT_TRUE(thing->SetAttribute("External", 17));
    EXPECT_EQ(17, external);
    EXPECT_EQ(3, thing->count_);
    external = 23;
    EXPECT_EQ(23, thing->GetAttribute(0).GetInt());
}

namespace
{

// Subsystems named like the engine's, logging their destruction.
#define LOGGING_SUBSYSTEM(name) \
    class name : public Object \
    { \
        MORVEK_OBJECT(name, Object); \
\
    public: \
        name(Context* context, std::vector<std::string>* log) : Object(context), log_(log) {} \
        ~name() override \
        { \
            log_->push_back(#name); \
            /* The context is still usable while subsystems go. */ \
            context_->GetSubsystem(StringHash("Time")); \
        } \
\
    private: \
        std::vector<std::string>* log_; \
    };

namespace Subsystems
{
// Each expansion defines an Object subclass with the given name whose destructor appends that name
// to the shared log, so the log records the order of destruction.
LOGGING_SUBSYSTEM(Engine)
LOGGING_SUBSYSTEM(Time)
LOGGING_SUBSYSTEM(Graphics)
LOGGING_SUBSYSTEM(Renderer)
LOGGING_SUBSYSTEM(Input)
LOGGING_SUBSYSTEM(UI)
LOGGING_SUBSYSTEM(Audio)
LOGGING_SUBSYSTEM(ResourceCache)
} // namespace Subsystems

} // namespace

TEST(Context, DestructionOrder)
{
    std::vector<std::string> log;
    {
        // Scoped so the Context, and with it every subsystem it solely owns, is destroyed before
        // the log is checked.
        SharedPtr<Context> context(new Context());
        Context* c = context.Get();
        c->RegisterSubsystem(new Subsystems::Engine(c, &log));
        c->RegisterSubsystem(new Subsystems::Graphics(c, &log));
        c->RegisterSubsystem(new Subsystems::Time(c, &log));
        c->RegisterSubsystem(new Subsystems::Renderer(c, &log));
        c->RegisterSubsystem(new Subsystems::Input(c, &log));
        c->RegisterSubsystem(new Subsystems::ResourceCache(c, &log));
        c->RegisterSubsystem(new Subsystems::UI(c, &log));
        c->RegisterSubsystem(new Subsystems::Audio(c, &log));
    }
    // The expected order is not the reverse of registration: ResourceCache and Time, registered in
    // the middle, are expected last. The teardown order therefore depends on the subsystem types,
    // not on when they were registered.
    EXPECT_EQ(
        (std::vector<std::string>{"Audio", "UI", "Input", "Renderer", "Graphics", "Engine", "Time", "ResourceCache"}),
        log);
}

TEST(Context, SubsystemHeldElsewhereSurvivesRemoval)
{
    std::vector<std::string> log;
    SharedPtr<Context> context(new Context());
    SharedPtr<Object> audio(new Subsystems::Audio(context.Get(), &log));
    // The test keeps its own reference, so removal only drops the Context's one.
    context->RegisterSubsystem(audio);
    context->RemoveSubsystem(StringHash("Audio"));
    // Nothing is logged, so the object survives removal, yet the lookup already returns null.
    // Releasing the test's reference then destroys it, while the Context is still alive for the
    // destructor's lookup.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(nullptr, context->GetSubsystem(StringHash("Audio")));
    audio.Reset();
    EXPECT_EQ((std::vector<std::string>{"Audio"}), log);
}
