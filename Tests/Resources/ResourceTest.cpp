/*
 * Checks the resource base class: the type identity it reports, including for a subclass two
 * levels deep, how names map to case-insensitive hashes, the use timer that restarts while other
 * holders exist, building resource references, and the two-step load. A plain Resource fails both
 * Load and Save. The load test therefore uses StepResource, whose BeginLoad and EndLoad results
 * are set per case and whose counters show which steps Load ran and in what async state.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/Resource.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <gtest/gtest.h>

using namespace Morvek;

namespace
{

// Intermediate subclass: with Texture2D on top, it shows that the reported base type goes straight
// to Resource rather than to the direct parent.
class Texture : public Resource
{
    MORVEK_RESOURCE(Texture, Resource);

public:
    explicit Texture(Context* context) : Resource(context) {}
};

class Texture2D : public Texture
{
    MORVEK_RESOURCE(Texture2D, Texture);

public:
    explicit Texture2D(Context* context) : Texture(context) {}
};

// Records which load steps ran; each step's result is chosen by the test.
class StepResource : public Resource
{
    MORVEK_RESOURCE(StepResource, Resource);

public:
    explicit StepResource(Context* context) : Resource(context) {}

    // Counts the call and records the async state Load left in place. It also consumes one int, so
    // the test can see the source reached this step; the returned value is the case's choice.
    bool BeginLoad(Deserializer& source) override
    {
        ++beginCalls_;
        stateDuringBegin_ = GetAsyncLoadState();
        value_ = source.ReadInt();
        return beginResult_;
    }
    bool EndLoad() override
    {
        ++endCalls_;
        return endResult_;
    }

    bool beginResult_ = true;
    bool endResult_ = true;
    int beginCalls_ = 0;
    int endCalls_ = 0;
    int value_ = 0;
    // Starts at QUEUED, so the check for DONE passes only if BeginLoad actually ran and saw DONE.
    AsyncLoadState stateDuringBegin_ = ASYNC_STATE_QUEUED;
};

}

TEST(Resource, PlainResourceReportsResourceEverywhere)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Resource> resource(new Resource(context));
    // Type, name and base type all name Resource itself. A fresh resource counts as fully loaded,
    // uses no memory and has no name.
    EXPECT_EQ(resource->GetType(), StringHash("Resource"));
    EXPECT_EQ(resource->GetTypeName(), "Resource");
    EXPECT_EQ(resource->GetBaseType(), StringHash("Resource"));
    EXPECT_TRUE(resource->IsInstanceOf<Object>());
    EXPECT_EQ(resource->GetAsyncLoadState(), ASYNC_STATE_DONE);
    EXPECT_EQ(resource->GetMemoryUse(), 0u);
    EXPECT_TRUE(resource->GetName().Empty());
    EXPECT_EQ(resource->GetNameHash(), StringHash());
}

TEST(Resource, DeepSubclassesReportResourceAsBaseType)
{
    SharedPtr<Context> context(new Context());
    context->RegisterFactory<Texture2D>();
    // Creation goes through the registered factory rather than a direct new, so the factory's own
    // base type can be checked as well.
    SharedPtr<Object> object = context->CreateObject(Texture2D::GetTypeStatic());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetTypeName(), "Texture2D");
    EXPECT_EQ(object->GetBaseType(), Resource::GetTypeStatic());
    EXPECT_TRUE(object->IsInstanceOf<Texture>());
    EXPECT_TRUE(object->IsInstanceOf<Resource>());
    auto factory = context->GetObjectFactories().Find(Texture2D::GetTypeStatic());
    ASSERT_NE(factory, context->GetObjectFactories().End());
    EXPECT_EQ(factory->second_->GetBaseType(), StringHash("Resource"));
}

TEST(Resource, NamesAndHashesStayInStep)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Resource> resource(new Resource(context));
    resource->SetName("Textures/Ramp.png");
    EXPECT_EQ(resource->GetName(), "Textures/Ramp.png");
    // The name hash ignores case, so a differently cased spelling hashes the same, while GetName
    // keeps the spelling as given.
    EXPECT_EQ(resource->GetNameHash(), StringHash("textures/ramp.PNG"));
    resource->SetName(String());
    EXPECT_TRUE(resource->GetName().Empty());
    // Clearing the name resets the hash to zero.
    EXPECT_EQ(resource->GetNameHash().Value(), 0u);
}

TEST(Resource, UseTimerRestartsWhileHeldElsewhere)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Resource> resource(new Resource(context));
    {
        // While a second SharedPtr holds the resource, the timer reads zero on every query, even
        // after 30 ms of sleep in total.
        SharedPtr<Resource> other = resource;
        Platform::Sleep(15);
        EXPECT_EQ(resource->GetUseTimer(), 0u);
        Platform::Sleep(15);
        EXPECT_EQ(resource->GetUseTimer(), 0u);
    }
    // Only one holder left: the timer grows from the last restart.
    Platform::Sleep(20);
    const unsigned first = resource->GetUseTimer();
    // With one holder left the timer counts again; the lower bound of 15 for a 20 ms sleep
    // tolerates coarse timing.
    EXPECT_GE(first, 15u);
    Platform::Sleep(5);
    // The timer never goes backward between two queries.
    EXPECT_GE(resource->GetUseTimer(), first);
}

TEST(Resource, MakeResourceRefUsesResourceOrDefault)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Texture> texture(new Texture2D(context));
    texture->SetName("Textures/A.png");
    // The reference takes the object's own type, Texture2D, even through a Texture pointer. A null
    // pointer falls back to the template type with an empty name.
    EXPECT_EQ(MakeResourceRef(texture.Get()), ResourceRef(StringHash("Texture2D"), "Textures/A.png"));
    EXPECT_EQ(MakeResourceRef<Texture>(nullptr), ResourceRef(StringHash("Texture"), String()));
}

TEST(Resource, PlainResourceFailsLoadAndSave)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Resource> resource(new Resource(context));
    const unsigned char bytes[] = {1, 2, 3, 4};
    MemoryBuffer source(bytes, sizeof bytes);
    // The base class has no loader or saver, so both calls report failure and Save leaves the
    // destination empty.
    EXPECT_FALSE(resource->Load(source));
    VectorBuffer dest;
    EXPECT_FALSE(resource->Save(dest));
    EXPECT_EQ(dest.GetSize(), 0u);
}

TEST(Resource, LoadRunsBothStepsAndReportsEitherFailure)
{
    struct Case
    {
        bool begin;
        bool end;
        bool loaded;
        int endCalls;
    };
    // Columns are BeginLoad result, EndLoad result, expected Load result and expected EndLoad
    // calls. EndLoad runs only after BeginLoad succeeds, and Load succeeds only when both do.
    const Case cases[] = {
        {true, true, true, 1},
        {false, true, false, 0},
        {true, false, false, 1},
        {false, false, false, 0},
    };
    SharedPtr<Context> context(new Context());
    for (const Case& c : cases)
    {
        SharedPtr<StepResource> resource(new StepResource(context));
        resource->beginResult_ = c.begin;
        resource->endResult_ = c.end;
        // Starting from SUCCEEDED shows that Load resets the async state instead of keeping the
        // previous value.
        resource->SetAsyncLoadState(ASYNC_STATE_SUCCEEDED);
        const unsigned char bytes[] = {42, 0, 0, 0};
        MemoryBuffer source(bytes, sizeof bytes);
        EXPECT_EQ(resource->Load(source), c.loaded);
        EXPECT_EQ(resource->beginCalls_, 1);
        EXPECT_EQ(resource->endCalls_, c.endCalls);
        // The little-endian int 42 is read by BeginLoad in every row, whether the step then fails
        // or not.
        EXPECT_EQ(resource->value_, 42);
        // Load starts by leaving any background state behind and keeps it that way.
        EXPECT_EQ(resource->stateDuringBegin_, ASYNC_STATE_DONE);
        EXPECT_EQ(resource->GetAsyncLoadState(), ASYNC_STATE_DONE);
    }
}
