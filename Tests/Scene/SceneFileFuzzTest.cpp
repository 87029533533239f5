// Truncated and mutated scene files: every load must end, without crashing, reading out of bounds
// (AddressSanitizer watches) or building more objects than the bytes can describe.
#include "SceneFileTestSupport.h"
#include <Common/PeakMemory.h>

#include <algorithm>
#include <cstring>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
// Any single allocation this large in the tests of this area is a size taken from corrupt data.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }
#endif

using namespace MorvekTest;

namespace
{

// A component of a type that the loading context does not know, with data of every kind.
class Widget : public Component
{
    MORVEK_OBJECT(Widget, Component);

public:
    explicit Widget(Context* context) : Component(context) {}
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Widget>();
        MORVEK_ATTRIBUTE("Label", String, label_, String::EMPTY, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Data", VariantMap, data_, Variant::emptyVariantMap, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Bytes", PODVector<unsigned char>, bytes_, Variant::emptyBuffer, AM_DEFAULT);
    }

    String label_;
    VariantMap data_;
    PODVector<unsigned char> bytes_;
};

unsigned CountObjects(const Node* node)
{
    unsigned count = 1 + node->GetNumComponents();
    for (unsigned i = 0; i < node->GetNumChildren(); ++i)
        count += CountObjects(node->GetChild(i));
    return count;
}

class SceneFileFuzzTest : public SceneFixture
{
protected:
    // The sample scene with an unknown component and nested variables added.
    PODVector<unsigned char> Seed()
    {
        SharedPtr<Context> writer(new Context());
        RegisterSceneLibrary(writer);
        Probe::RegisterObject(writer);
        Other::RegisterObject(writer);
        Widget::RegisterObject(writer);

        SharedPtr<Scene> scene(new Scene(writer));
        const SampleScene sample = BuildSampleScene(scene);
        auto* widget = sample.b_->CreateComponent<Widget>();
        widget->label_ = "fuzzed";
        widget->data_[StringHash("list")] = VariantVector{Variant(1), Variant("two"), Variant(Vector2(3.0f, 4.0f))};
        widget->bytes_ = PODVector<unsigned char>{1, 2, 3, 4, 5};
        VariantMap nested;
        nested[StringHash("deep")] = ResourceRefList(StringHash("Texture2D"), Vector<String>{"a.png", "b.png"});
        sample.a_->SetVar("Nested", nested);
        for (int i = 0; i < 4; ++i)
            sample.b_->CreateChild("Leaf")->CreateComponent<Probe>()->value_ = i;
        return SaveBinary(scene);
    }

    // Loads the bytes into a new scene; a successful load must save and load again.
    void Check(const PODVector<unsigned char>& bytes)
    {
        SharedPtr<Scene> scene(new Scene(context_));
        const bool loaded = LoadBinary(scene, bytes);
        // Every node takes at least its ID and every component its block header.
        ASSERT_LE(CountObjects(scene), 1 + bytes.Size() / 4);
        if (loaded)
        {
            const PODVector<unsigned char> saved = SaveBinary(scene);
            SharedPtr<Scene> again(new Scene(context_));
            ASSERT_TRUE(LoadBinary(again, saved));
            // Not compared byte for byte: values such as NaN scales need not survive a second pass.
            ASSERT_EQ(CountObjects(again), CountObjects(scene));
        }
    }
};

}

TEST_F(SceneFileFuzzTest, EveryTruncation)
{
    const PODVector<unsigned char> seed = Seed();
    {
        SharedPtr<Scene> scene(new Scene(context_));
        ASSERT_TRUE(LoadBinary(scene, seed));
        EXPECT_TRUE(SaveBinary(scene) == seed);
    }

    for (unsigned size = 0; size < seed.Size(); ++size)
    {
        PODVector<unsigned char> bytes(seed.Buffer(), size);
        Check(bytes);
        if (HasFatalFailure())
            FAIL() << "cut at " << size;
        // Only the whole file is complete.
        SharedPtr<Scene> scene(new Scene(context_));
        ASSERT_FALSE(LoadBinary(scene, bytes)) << size;
    }
}

TEST_F(SceneFileFuzzTest, SeededMutations)
{
    const PODVector<unsigned char> seed = Seed();
    std::mt19937 random(20261214u);

    for (int round = 0; round < 4000; ++round)
    {
        PODVector<unsigned char> bytes = seed;
        const int numChanges = 1 + static_cast<int>(random() % 4);
        for (int change = 0; change < numChanges; ++change)
        {
            // The file ID is left alone: a file without it is refused before anything is read.
            const unsigned at = 4 + random() % (bytes.Size() - 4);
            switch (random() % 6)
            {
            case 0:
                bytes[at] = static_cast<unsigned char>(random());
                break;
            case 1:
                bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8));
                break;
            case 2:
                // Largest VLE bytes: counts and sizes near their maximum.
                for (unsigned i = at; i < bytes.Size() && i < at + 4; ++i)
                    bytes[i] = 0xff;
                break;
            case 3:
                bytes[at] = 0;
                break;
            case 4:
                bytes.Erase(at);
                break;
            default:
                bytes.Insert(at, static_cast<unsigned char>(random()));
                break;
            }
            if (bytes.Size() <= 4)
                break;
        }
        if (random() % 8 == 0)
            bytes.Resize(4 + random() % (bytes.Size() - 3));

        Check(bytes);
        if (HasFatalFailure())
            FAIL() << "round " << round;
    }
}

TEST_F(SceneFileFuzzTest, NodeVariablesNestingVectorsThatClaimTheRestOfTheFile)
{
    // A node variable holding a buffer marks the place; the buffer's encoding is then replaced by vectors
    // nested 64 deep, each claiming every byte after its count, over 512 KB of empty variants.
    const unsigned size = 512 * 1024;
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild("Holder");
    PODVector<unsigned char> marker(size);
    for (unsigned i = 0; i < size; ++i)
        marker[i] = static_cast<unsigned char>(0xA0 + i % 7);
    node->SetVar("Data", marker);
    PODVector<unsigned char> bytes = SaveBinary(scene);
    const unsigned char* begin = bytes.Buffer();
    const unsigned char* end = begin + bytes.Size();
    const unsigned char* found = std::search(begin, end, marker.Buffer(), marker.Buffer() + 64);
    ASSERT_NE(found, end);
    // The type byte and three VLE bytes of the count come before the buffer's bytes.
    const unsigned start = static_cast<unsigned>(found - begin) - 4;
    ASSERT_EQ(bytes[start], VAR_BUFFER);
    unsigned at = start;
    for (unsigned level = 0; level < MAX_VARIANT_NESTING; ++level)
    {
        bytes[at++] = VAR_VARIANTVECTOR;
        const unsigned count = bytes.Size() - (at + 3);
        bytes[at++] = static_cast<unsigned char>(count | 0x80);
        bytes[at++] = static_cast<unsigned char>((count >> 7) | 0x80);
        bytes[at++] = static_cast<unsigned char>(count >> 14);
    }
    memset(bytes.Buffer() + at, VAR_NONE, start + 4 + size - at);

    const uint64_t peakBefore = MorvekTest::PeakResidentBytes();
    SharedPtr<Scene> loaded(new Scene(context_));
    EXPECT_FALSE(LoadBinary(loaded, bytes));
    // 64 levels each sized to its claim would take over a gigabyte.
    EXPECT_LT(MorvekTest::PeakResidentBytes() - peakBefore, 200ull << 20);
}
