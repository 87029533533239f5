// Hostile and corrupt scene files: counts and sizes beyond the data, cut blocks and deep nesting fail
// the load at once, without large allocations or deep recursion.
#include "SceneFileTestSupport.h"

#include <Morvek/Resources/XMLFile.h>

#include <chrono>
#include <string>

using namespace MorvekTest;

namespace
{

class SceneFileCorruptTest : public SceneFixture
{
protected:
    SceneFileCorruptTest()
    {
        // A scene file of an empty scene ends with its component and child counts, both 0.
        SharedPtr<Scene> empty(new Scene(context_));
        sceneHead_ = SaveBinary(empty);
        sceneHead_.Resize(sceneHead_.Size() - 2);

        // A node record without components and children is its ID, its attributes and two zero counts.
        SharedPtr<Scene> holder(new Scene(context_));
        const PODVector<unsigned char> record = SaveNodeRecord(holder->CreateChild("N"));
        nodeAttributes_ = PODVector<unsigned char>(record.Buffer() + 4, record.Size() - 6);
    }

    // The scene record up to its component count, then the given bytes.
    PODVector<unsigned char> SceneWith(const VectorBuffer& tail) const
    {
        PODVector<unsigned char> bytes = sceneHead_;
        for (unsigned i = 0; i < tail.GetSize(); ++i)
            bytes.Push(tail.GetData()[i]);
        return bytes;
    }

    // A scene with a chain of nested nodes of the given length below it.
    PODVector<unsigned char> NestedScene(unsigned depth) const
    {
        VectorBuffer tail;
        tail.WriteVLE(0);
        for (unsigned level = 0; level < depth; ++level)
        {
            tail.WriteVLE(1);
            tail.WriteUInt(level + 2);
            tail.Write(nodeAttributes_.Buffer(), nodeAttributes_.Size());
            tail.WriteVLE(0);
        }
        tail.WriteVLE(0);
        return SceneWith(tail);
    }

    PODVector<unsigned char> sceneHead_;
    PODVector<unsigned char> nodeAttributes_;
};

// The most a 4-byte VLE can hold.
const unsigned MAX_VLE = 0x1fffffff;

double SecondsToLoad(Scene* scene, const PODVector<unsigned char>& bytes, bool& result)
{
    const auto start = std::chrono::steady_clock::now();
    result = LoadBinary(scene, bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}

TEST_F(SceneFileCorruptTest, CountsBeyondTheDataFailAtOnce)
{
    struct Case
    {
        const char* name_;
        std::function<void(VectorBuffer&)> write_;
    };
    const Case cases[] = {
        {"huge component count", [](VectorBuffer& b) { b.WriteVLE(MAX_VLE); }},
        {"component count one past the data",
            [](VectorBuffer& b) {
                b.WriteVLE(2);
                b.WriteVLE(8);
                b.WriteStringHash(StringHash("Probe"));
                b.WriteUInt(1);
                b.WriteVLE(0);
            }},
        {"huge child count",
            [](VectorBuffer& b) {
                b.WriteVLE(0);
                b.WriteVLE(MAX_VLE);
            }},
        {"child count larger than the data",
            [](VectorBuffer& b) {
                b.WriteVLE(0);
                b.WriteVLE(1000);
                b.WriteUInt(2);
            }},
        {"component block larger than the data",
            [](VectorBuffer& b) {
                b.WriteVLE(1);
                b.WriteVLE(MAX_VLE);
                b.WriteStringHash(StringHash("Probe"));
                b.WriteUInt(1);
                b.WriteVLE(0);
                b.WriteVLE(0);
            }},
        {"component block too small for type and ID",
            [](VectorBuffer& b) {
                b.WriteVLE(3);
                for (int i = 0; i < 3; ++i)
                {
                    b.WriteVLE(0);
                    b.WriteUInt(0);
                    b.WriteUInt(0);
                }
                b.WriteVLE(0);
            }},
        {"missing component count", [](VectorBuffer&) {}},
        {"missing child count", [](VectorBuffer& b) { b.WriteVLE(0); }},
        {"cut child count",
            [](VectorBuffer& b) {
                b.WriteVLE(0);
                b.WriteUByte(0x80);
            }},
        {"cut child ID",
            [](VectorBuffer& b) {
                b.WriteVLE(0);
                b.WriteVLE(1);
                b.WriteUShort(2);
            }},
    };

    for (const Case& c : cases)
    {
        VectorBuffer tail;
        c.write_(tail);
        SharedPtr<Scene> scene(new Scene(context_));
        bool result = true;
        const double seconds = SecondsToLoad(scene, SceneWith(tail), result);
        EXPECT_FALSE(result) << c.name_;
        EXPECT_LT(seconds, 1.0) << c.name_;
        // Nothing beyond what the data holds was created.
        EXPECT_LE(scene->GetNumComponents(), 1u) << c.name_;
        EXPECT_LE(scene->GetNumChildren(true), 1u) << c.name_;
    }
}

TEST_F(SceneFileCorruptTest, CutComponentBlockKeepsWhatWasThere)
{
    VectorBuffer tail;
    tail.WriteVLE(1);
    // The block claims 20 bytes; the stream ends after 12.
    tail.WriteVLE(20);
    tail.WriteStringHash(StringHash("Contraption"));
    tail.WriteUInt(7);
    tail.WriteUInt(0xabcdef01u);
    SharedPtr<Scene> scene(new Scene(context_));
    EXPECT_FALSE(LoadBinary(scene, SceneWith(tail)));
    ASSERT_EQ(scene->GetNumComponents(), 1u);
    auto* unknown = static_cast<UnknownComponent*>(scene->GetComponents()[0].Get());
    ASSERT_TRUE(unknown->IsInstanceOf<UnknownComponent>());
    EXPECT_EQ(unknown->GetID(), 7u);
    EXPECT_EQ(unknown->GetBinaryAttributes().Size(), 4u);
}

TEST_F(SceneFileCorruptTest, ComponentReadingPastItsBlockDisturbsNothing)
{
    // A probe whose block holds only part of its record, followed by an intact second probe.
    VectorBuffer tail;
    tail.WriteVLE(2);
    tail.WriteVLE(9);
    tail.WriteStringHash(StringHash("Probe"));
    tail.WriteUInt(1);
    tail.WriteBool(false);
    tail.WriteVLE(13);
    tail.WriteStringHash(StringHash("Probe"));
    tail.WriteUInt(2);
    tail.WriteBool(true);
    tail.WriteInt(0x33);
    tail.WriteVLE(0);

    SharedPtr<Scene> scene(new Scene(context_));
    ASSERT_TRUE(LoadBinary(scene, SceneWith(tail)));
    ASSERT_EQ(scene->GetNumComponents(), 2u);
    auto* first = static_cast<Probe*>(scene->GetComponents()[0].Get());
    auto* second = static_cast<Probe*>(scene->GetComponents()[1].Get());
    EXPECT_FALSE(first->IsEnabled());
    EXPECT_EQ(first->value_, 0);
    EXPECT_TRUE(second->IsEnabled());
    EXPECT_EQ(second->value_, 0x33);
    EXPECT_EQ(second->GetID(), 2u);
}

TEST_F(SceneFileCorruptTest, NestingDepthIsBounded)
{
    // As deep as the loader accepts: loads, saves in both forms and is released.
    {
        SharedPtr<Scene> scene(new Scene(context_));
        const PODVector<unsigned char> bytes = NestedScene(Node::MAX_LOAD_DEPTH);
        ASSERT_TRUE(LoadBinary(scene, bytes));
        EXPECT_EQ(scene->GetNumChildren(true), Node::MAX_LOAD_DEPTH);
        EXPECT_TRUE(SaveBinary(scene) == bytes);

        // Without indentation: tabs would grow with the square of the depth.
        VectorBuffer xmlBuffer;
        ASSERT_TRUE(scene->SaveXML(xmlBuffer, ""));
        const std::string text = ToStdString(xmlBuffer);
        SharedPtr<Scene> fromXML(new Scene(context_));
        ASSERT_TRUE(LoadXMLText(fromXML, text));
        EXPECT_EQ(fromXML->GetNumChildren(true), Node::MAX_LOAD_DEPTH);
        fromXML->Clear();
    }

    // One level deeper fails, keeping the levels above.
    SharedPtr<Scene> scene(new Scene(context_));
    EXPECT_FALSE(LoadBinary(scene, NestedScene(Node::MAX_LOAD_DEPTH + 1)));
    EXPECT_EQ(scene->GetNumChildren(true), Node::MAX_LOAD_DEPTH);

    std::string text = "<scene id=\"1\">";
    for (unsigned i = 0; i <= Node::MAX_LOAD_DEPTH; ++i)
        text += "<node id=\"" + std::to_string(i + 2) + "\">";
    for (unsigned i = 0; i <= Node::MAX_LOAD_DEPTH; ++i)
        text += "</node>";
    text += "</scene>";
    EXPECT_FALSE(LoadXMLText(scene, text));
    EXPECT_EQ(scene->GetNumChildren(true), Node::MAX_LOAD_DEPTH);
}

TEST_F(SceneFileCorruptTest, DuplicateStoredIDsGetFreshOnes)
{
    VectorBuffer tail;
    tail.WriteVLE(2);
    for (int i = 0; i < 2; ++i)
    {
        tail.WriteVLE(8);
        tail.WriteStringHash(StringHash("Other"));
        tail.WriteUInt(5);
    }
    tail.WriteVLE(2);
    for (int i = 0; i < 2; ++i)
    {
        tail.WriteUInt(1);
        tail.Write(nodeAttributes_.Buffer(), nodeAttributes_.Size());
        tail.WriteVLE(0);
        tail.WriteVLE(0);
    }

    SharedPtr<Scene> scene(new Scene(context_));
    ASSERT_TRUE(LoadBinary(scene, SceneWith(tail)));
    ASSERT_EQ(scene->GetNumComponents(), 2u);
    EXPECT_EQ(scene->GetComponents()[0]->GetID(), 5u);
    EXPECT_NE(scene->GetComponents()[1]->GetID(), 5u);
    ASSERT_EQ(scene->GetNumChildren(), 2u);
    // The scene holds ID 1; both children got fresh IDs.
    EXPECT_EQ(scene->GetID(), 1u);
    EXPECT_NE(scene->GetChild(0u)->GetID(), scene->GetChild(1u)->GetID());
    EXPECT_EQ(scene->GetNode(scene->GetChild(1u)->GetID()), scene->GetChild(1u));
}
