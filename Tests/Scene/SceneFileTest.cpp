// Binary and XML scene files: round trips, what is kept and left out, and the failure paths.
#include "SceneFileTestSupport.h"

#include <Morvek/Resources/File.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/SceneResolver.h>

#include <Common/TempDirectory.h>

using namespace MorvekTest;

namespace
{

// XML holds six significant digits.
bool Near(const Quaternion& a, const Quaternion& b)
{
    // Components are compared one by one, so q and -q, which are the same rotation, do not count
    // as near. The 1e-5 tolerance allows for the rounding of the text form.
    return Abs(a.w - b.w) < 1e-5f && Abs(a.x - b.x) < 1e-5f && Abs(a.y - b.y) < 1e-5f && Abs(a.z - b.z) < 1e-5f;
}

// Fixture for the file tests. The scene type and the Probe and Other components come from
// SceneFixture.
class SceneFileTest : public SceneFixture
{
protected:
    // The caller owns the scene through the SharedPtr, so nodes and components reached through raw
    // pointers stay valid until the test ends.
    SharedPtr<Scene> NewScene() { return SharedPtr<Scene>(new Scene(context_)); }
};

// The parts of a loaded sample scene that both file forms must keep.
void ExpectSampleContent(Scene* loaded, const SampleScene& original)
{
    // The scene's own attributes and the registered variable name must survive, not only its
    // children.
    EXPECT_EQ(loaded->GetName(), "World");
    EXPECT_FLOAT_EQ(loaded->GetTimeScale(), 2.0f);
    EXPECT_FLOAT_EQ(loaded->GetElapsedTime(), 3.5f);
    EXPECT_EQ(loaded->GetVarName("Gravity"), "Gravity");
    EXPECT_FLOAT_EQ(loaded->GetVar("Gravity").GetFloat(), 9.81f);

    // Nodes are looked up by the original's IDs, so this checks that each load keeps the stored
    // IDs and does not just rebuild a tree with the same names.
    Node* a = loaded->GetNode(original.a_->GetID());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetName(), "A");
    EXPECT_EQ(a->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
    // Compared with a tolerance because the XML form rounds the rotation; every other transform
    // value here is compared exactly.
    EXPECT_TRUE(Near(a->GetRotation(), Quaternion(30.0f, Vector3::UP)));
    EXPECT_EQ(a->GetScale(), Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(a->GetVar("Health").GetInt(), 100);
    EXPECT_EQ(a->GetVar("Tag").GetString(), "hero");
    // The temporary probe on A is left out.
    ASSERT_EQ(a->GetNumComponents(), 1u);
    // Only the Other component is left on A, and it keeps the ID it had when saved.
    EXPECT_EQ(a->GetComponents()[0]->GetType(), Other::GetTypeStatic());
    EXPECT_EQ(a->GetComponents()[0]->GetID(), original.other_->GetID());

    Node* b = loaded->GetNode(original.b_->GetID());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetParent(), a);
    auto* probe = b->GetComponent<Probe>();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->GetID(), original.probe_->GetID());
    EXPECT_EQ(probe->value_, 5);
    // The probe's ID attributes still point at the right objects. Because the loaded IDs equal the
    // saved ones, the resolved values equal the original IDs.
    EXPECT_EQ(probe->targetNode_, static_cast<int>(a->GetID()));
    EXPECT_EQ(probe->targetComponent_, static_cast<int>(original.other_->GetID()));
    // Only entries 1 and 2, which held node IDs, are checked against the loaded nodes. Entry 0 is
    // left as BuildSampleScene set it.
    ASSERT_EQ(probe->targetNodes_.Size(), 3u);
    EXPECT_EQ(probe->targetNodes_[1].GetInt(), static_cast<int>(a->GetID()));
    EXPECT_EQ(probe->targetNodes_[2].GetInt(), static_cast<int>(b->GetID()));
    EXPECT_EQ(probe->color_, Color(0.25f, 0.5f, 0.75f, 1.0f));
    // Attributes are applied once after the whole load.
    EXPECT_EQ(probe->applyCalls_, 1);

    Node* local = loaded->GetNode(original.local_->GetID());
    ASSERT_TRUE(local);
    // A local node stays local after the load, and its probe keeps its local-range ID.
    EXPECT_FALSE(local->IsReplicated());
    ASSERT_TRUE(local->GetComponent<Probe>());
    EXPECT_EQ(local->GetComponent<Probe>()->GetID(), original.localProbe_->GetID());

    // Off is found by name because its ID is not kept in SampleScene.
    Node* off = loaded->GetChild("Off");
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->IsEnabled());

    EXPECT_FALSE(loaded->GetChild("Temporary", true));
    EXPECT_FALSE(loaded->GetChild("Under Temporary", true));
    // The recursive count is 4: A, B, Local and Off. A Temporary node or its child would raise it.
    EXPECT_EQ(loaded->GetNumChildren(true), 4u);
}

}

TEST_F(SceneFileTest, BinaryRoundTripThroughAFile)
{
    SharedPtr<Scene> scene = NewScene();
    const SampleScene sample = BuildSampleScene(scene);

    // The directory lives until the end of the test, so the file at path can still be read after
    // the write scope closes.
    MorvekTest::TempDirectory dir;
    const String path((dir / "world.bin").c_str());
    {
        File file(context_, path, FILE_WRITE);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(scene->Save(file));
    }

    SharedPtr<Scene> loaded = NewScene();
    File file(context_, path, FILE_READ);
    ASSERT_TRUE(loaded->Load(file));
    ExpectSampleContent(loaded, sample);
    // A load from a File records the file's name. A load from a memory buffer gives no such name.
    EXPECT_EQ(loaded->GetFileName(), path);
    EXPECT_NE(loaded->GetChecksum(), 0u);
    // The scene takes its checksum from the stream it loaded. A nonzero value rules out a checksum
    // that was never computed.
    EXPECT_EQ(loaded->GetChecksum(), file.GetChecksum());

    // The file begins with its ID and the scene's own ID.
    const std::string bytes = MorvekTest::TempDirectory::ReadFile(path.CString());
    // There must be room for the 4-byte file ID and the 4-byte scene ID that follow.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), "KSCN");
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x01\0\0\0", 4));
}

TEST_F(SceneFileTest, BinaryLoadFromAFileEndsWhereAMemoryLoadEnds)
{
    // A plain file is read ahead in pieces: the load must leave it at the position, with the read failure and the
    // scene, that reading the same bytes from memory gives, whether the file goes on after the scene, the scene
    // spans several pieces, or the file ends early. The checksum the scene takes from the pieces read is the one
    // the file computes over its whole content, whatever lies before or after the scene.
    SharedPtr<Scene> small = NewScene();
    BuildSampleScene(small);
    SharedPtr<Scene> large = NewScene();
    // Thousands of named, moved children make the large save big enough to need several reads.
    for (int i = 0; i < 3000; ++i)
        large->CreateChild("N" + String(i))->SetPosition(Vector3(static_cast<float>(i), 1.0f, 2.0f));
    const PODVector<unsigned char> smallBytes = SaveBinary(small);
    const PODVector<unsigned char> largeBytes = SaveBinary(large);
    // This guards the premise of the large cases. If the save shrank below this size, the cases
    // meant to cross several pieces would test nothing.
    ASSERT_GT(largeBytes.Size(), 3u * 16384u);

    // One file layout. The first keep bytes of the saved scene sit between head and tail.
    // checksumFirst asks the file for its checksum before the load.
    struct Case
    {
        const char* name;
        const PODVector<unsigned char>* bytes;
        unsigned keep;
        std::string tail;
        std::string head;
        bool checksumFirst;
    };
    const unsigned largeSize = largeBytes.Size();
    // A filler longer than the large cut points, used as a tail or head that itself spans several
    // pieces.
    const std::string longText(40000, 'x');
    // The cut cases keep fewer bytes than the scene needs, so the memory load fails too. They then
    // compare the failure position and the partial scene. No cut case has a tail.
    const Case cases[] = {
        {"small", &smallBytes, smallBytes.Size(), "", "", false},
        {"small and a tail", &smallBytes, smallBytes.Size(), "TAIL after the scene", "", false},
        {"large and a tail", &largeBytes, largeSize, "TAIL", "", false},
        {"large and a tail of pieces", &largeBytes, largeSize, "TAIL" + longText, "", false},
        {"small after a head", &smallBytes, smallBytes.Size(), "", "HEAD", false},
        {"large after a head and before a tail", &largeBytes, largeSize, "TAIL", std::string(16379, 'h'), false},
        {"large after a head of a piece", &largeBytes, largeSize, "", std::string(16380, 'h'), false},
        {"large after a long head", &largeBytes, largeSize, "TAIL", longText, false},
        {"large with the checksum asked first", &largeBytes, largeSize, "TAIL", "", true},
        {"small cut short", &smallBytes, smallBytes.Size() / 2, "", "", false},
        {"large cut one byte short", &largeBytes, largeSize - 1, "", "", false},
        {"large cut at a piece", &largeBytes, 16384u + 3u, "", "", false},
        {"only the ID", &largeBytes, 4u, "", "", false},
    };
    MorvekTest::TempDirectory dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file content is head, then the kept prefix of the saved scene, then tail. The scene
        // therefore starts at offset headSize.
        std::string content = c.head;
        content.append(reinterpret_cast<const char*>(c.bytes->Buffer()), c.keep);
        content += c.tail;
        const String path(dir.WriteFile("scene.bin", content).c_str());
        const auto headSize = static_cast<unsigned>(c.head.size());

        // The memory buffer over the same content gives the expected result, position,
        // read-failure flag and scene for every case.
        MemoryBuffer memory(content.data(), static_cast<unsigned>(content.size()));
        memory.Seek(headSize);
        SharedPtr<Scene> fromMemory = NewScene();
        const bool memoryLoaded = fromMemory->Load(memory);

        // A separate File computes the whole-content checksum, so the File under test is not read
        // or moved before the case decides.
        File whole(context_, path, FILE_READ);
        const unsigned checksum = whole.GetChecksum();

        File file(context_, path, FILE_READ);
        ASSERT_TRUE(file.IsOpen());
        // Asking for the checksum first must not change where the later load starts or what it
        // reads. The seek below still places the file at the scene.
        if (c.checksumFirst)
        {
            EXPECT_EQ(file.GetChecksum(), checksum);
        }
        file.Seek(headSize);
        SharedPtr<Scene> fromFile = NewScene();
        // Success must match the memory load. This covers failures from cut content as well as
        // success with a head or tail.
        EXPECT_EQ(fromFile->Load(file), memoryLoaded);
        // Before saving: a save records its destination's checksum.
        if (memoryLoaded)
        {
            EXPECT_EQ(fromFile->GetChecksum(), checksum);
        }
        // Each load must stop at the same byte and set the same read-failure flag as the memory
        // load. Any read-ahead beyond the scene must not show in the position.
        EXPECT_EQ(file.GetPosition(), memory.GetPosition());
        EXPECT_EQ(file.HasReadFailed(), memory.HasReadFailed());
        // Comparing the XML of both scenes also covers partial scenes from failed loads.
        EXPECT_EQ(SaveXMLText(fromFile), SaveXMLText(fromMemory));
        // The checksum is the same after the load, however much of the file the load read.
        EXPECT_EQ(file.GetChecksum(), checksum);
        // The file reads on from there.
        if (!c.tail.empty())
        {
            // With the whole scene kept, the file sits right after it. For example, "small and a
            // tail" sits at smallBytes.Size() and reads "TAIL" next, because every tail starts
            // with those four characters.
            EXPECT_EQ(file.GetPosition(), headSize + c.keep);
            EXPECT_EQ(file.ReadFileID(), String(c.tail.c_str()).Substring(0, 4));
        }
    }
}

TEST_F(SceneFileTest, BinaryLoadGivesTheSameXMLAndTheSameBytes)
{
    SharedPtr<Scene> scene = NewScene();
    BuildSampleScene(scene);
    const PODVector<unsigned char> bytes = SaveBinary(scene);

    SharedPtr<Scene> loaded = NewScene();
    // The binary load must reproduce the scene exactly. Equal XML and byte-identical re-saves both
    // hold, so no attribute, order or ID changes.
    ASSERT_TRUE(LoadBinary(loaded, bytes));
    EXPECT_EQ(SaveXMLText(loaded), SaveXMLText(scene));
    EXPECT_TRUE(SaveBinary(loaded) == bytes);
}

TEST_F(SceneFileTest, XMLRoundTrip)
{
    SharedPtr<Scene> scene = NewScene();
    const SampleScene sample = BuildSampleScene(scene);
    const std::string text = SaveXMLText(scene);

    SharedPtr<Scene> loaded = NewScene();
    ASSERT_TRUE(LoadXMLText(loaded, text));
    ExpectSampleContent(loaded, sample);
    // Saving the loaded scene gives back the same text, so the rounding in the XML form is stable
    // over a second trip.
    EXPECT_EQ(SaveXMLText(loaded), text);
}

TEST_F(SceneFileTest, XMLDocumentLayout)
{
    SharedPtr<Scene> scene = NewScene();
    const SampleScene sample = BuildSampleScene(scene);

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    ASSERT_TRUE(xml->FromString(SaveXMLText(scene).c_str()));
    XMLElement root = xml->GetRoot();
    // The scene's root element carries the scene's own ID, 1.
    EXPECT_EQ(root.GetName(), "scene");
    EXPECT_EQ(root.GetInt("id"), 1);

    // Every file attribute of the scene, defaults included, in registration order.
    std::vector<std::string> names;
    // Only the scene's direct attribute children are collected. Node elements are skipped by the
    // name filter.
    for (XMLElement attr = root.GetChild("attribute"); attr; attr = attr.GetNext("attribute"))
        names.push_back(attr.GetAttribute("name").CString());
    const std::vector<std::string> expected = {"Name", "Time Scale", "Smoothing Constant", "Snap Threshold",
        "Elapsed Time", "Next Replicated Node ID", "Next Replicated Component ID", "Next Local Node ID",
        "Next Local Component ID", "Variables", "Variable Names"};
    // Smoothing Constant and Snap Threshold are never set by BuildSampleScene, yet they are
    // listed. The scene writes all its attributes, unlike components.
    EXPECT_EQ(names, expected);

    // The first node element is A. Temporary is never written, so it cannot come first.
    XMLElement a = root.GetChild("node");
    EXPECT_EQ(a.GetInt("id"), static_cast<int>(sample.a_->GetID()));
    XMLElement component = a.GetChild("component");
    EXPECT_EQ(component.GetAttribute("type"), "Other");
    EXPECT_EQ(component.GetInt("id"), static_cast<int>(sample.other_->GetID()));
    // A holds exactly one component element. Its temporary probe is left out.
    EXPECT_FALSE(component.GetNext("component"));

    // Component attributes are written only where they differ from the defaults.
    XMLElement probe = a.GetChild("node").GetChild("component");
    EXPECT_EQ(probe.GetAttribute("type"), "Probe");
    unsigned numProbeAttributes = 0;
    for (XMLElement attr = probe.GetChild("attribute"); attr; attr = attr.GetNext("attribute"))
        ++numProbeAttributes;
    // The count follows the probe's defaults and the fields BuildSampleScene sets on B's probe. A
    // change to either changes it.
    EXPECT_EQ(numProbeAttributes, 5u);

    // The next node element after A is Local, so local nodes are written in child order among the
    // replicated ones.
    EXPECT_EQ(static_cast<unsigned>(a.GetNext("node").GetInt("id")), sample.local_->GetID());
}

TEST_F(SceneFileTest, NegativeXMLIDIsALocalID)
{
    // An ID written as a signed number is read as its 32-bit pattern. -16777216 is 0xff000000 and
    // -16777215 is 0xff000001, both in the local range.
    const std::string text = "<scene id=\"1\"><node id=\"-16777216\"><component type=\"Probe\" id=\"-16777215\"/>"
                             "</node></scene>";
    SharedPtr<Scene> scene = NewScene();
    ASSERT_TRUE(LoadXMLText(scene, text));
    Node* node = scene->GetNode(0xff000000u);
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->IsReplicated());
    ASSERT_TRUE(node->GetComponent<Probe>());
    EXPECT_EQ(node->GetComponent<Probe>()->GetID(), 0xff000001u);
}

TEST_F(SceneFileTest, NodeDocumentLoadsAsAScene)
{
    SharedPtr<Scene> source = NewScene();
    Node* prefab = source->CreateChild("Prefab");
    prefab->SetPosition(Vector3(4.0f, 5.0f, 6.0f));
    prefab->CreateChild("Inner")->CreateComponent<Probe>();
    const std::string text = SaveXMLText(prefab);
    // A node saved alone gives a document rooted at a node element with no scene element.
    EXPECT_NE(text.find("<node id="), std::string::npos);
    EXPECT_EQ(text.find("<scene"), std::string::npos);

    SharedPtr<Scene> scene = NewScene();
    ASSERT_TRUE(LoadXMLText(scene, text));
    // The scene takes what it has of the node's attributes and keeps its own ID.
    EXPECT_EQ(scene->GetName(), "Prefab");
    // The node's stored ID is not applied to the scene, which keeps ID 1.
    EXPECT_EQ(scene->GetID(), 1u);
    ASSERT_TRUE(scene->GetChild("Inner"));
    EXPECT_TRUE(scene->GetChild("Inner")->GetComponent<Probe>());
}

TEST_F(SceneFileTest, MinimalFilesLoad)
{
    // A scene with no children and no components.
    SharedPtr<Scene> empty = NewScene();
    const PODVector<unsigned char> bytes = SaveBinary(empty);
    SharedPtr<Scene> scene = NewScene();
    // The pre-existing child shows that a binary load first removes the scene's children.
    scene->CreateChild("Old");
    ASSERT_TRUE(LoadBinary(scene, bytes));
    EXPECT_EQ(scene->GetNumChildren(), 0u);
    // An empty scene survives the trip byte for byte.
    EXPECT_TRUE(SaveBinary(scene) == bytes);

    // A node whose child count is 0 in a scene file.
    SharedPtr<Scene> one = NewScene();
    one->CreateChild("Leaf");
    // The same scene is loaded again, and the second load replaces the first load's content.
    ASSERT_TRUE(LoadBinary(scene, SaveBinary(one)));
    ASSERT_EQ(scene->GetNumChildren(true), 1u);
    EXPECT_EQ(scene->GetChild(0u)->GetName(), "Leaf");
}

TEST_F(SceneFileTest, NewIDsContinueFromTheStoredCounters)
{
    SharedPtr<Scene> scene = NewScene();
    // Each created-and-removed child uses up an ID, 2 through 6, so the next child gets 7.
    for (int i = 0; i < 5; ++i)
        scene->CreateChild()->Remove();
    Node* kept = scene->CreateChild("Kept");
    EXPECT_EQ(kept->GetID(), 7u);
    const PODVector<unsigned char> bytes = SaveBinary(scene);

    SharedPtr<Scene> loaded = NewScene();
    ASSERT_TRUE(LoadBinary(loaded, bytes));
    // The loaded scene continues from the stored counter, 8, and does not reuse the free IDs 2 to
    // 6.
    EXPECT_EQ(loaded->CreateChild()->GetID(), 8u);
    // The component counter was never advanced in the saved scene, so the first replicated
    // component gets 1.
    EXPECT_EQ(loaded->CreateComponent<Probe>()->GetID(), 1u);
}

TEST_F(SceneFileTest, StreamWithoutTheFileIDChangesNothing)
{
    SharedPtr<Scene> scene = NewScene();
    BuildSampleScene(scene);
    const std::string before = SaveXMLText(scene);

    PODVector<unsigned char> bytes = SaveBinary(scene);
    // Only the first byte of the file ID is changed, so the rest of the stream is a valid scene.
    bytes[0] = 'X';
    // Three inputs: a wrong file ID, an empty stream and a stream shorter than the 4-byte ID.
    for (const PODVector<unsigned char>& bad : {bytes, PODVector<unsigned char>(), PODVector<unsigned char>{'K', 'S'}})
    {
        EXPECT_FALSE(LoadBinary(scene, bad));
        // Each failure is caught before anything is cleared, so the scene's XML stays
        // byte-identical.
        EXPECT_EQ(SaveXMLText(scene), before);
    }
}

TEST_F(SceneFileTest, CutStreamFailsKeepingWhatWasRead)
{
    SharedPtr<Scene> original = NewScene();
    BuildSampleScene(original);
    PODVector<unsigned char> bytes = SaveBinary(original);
    // Cut inside the last node, after A and its subtree.
    const unsigned cut = bytes.Size() - 40;
    bytes.Resize(cut);

    SharedPtr<Scene> scene = NewScene();
    scene->CreateChild("Old");
    // Once the file ID has passed, the scene is cleared and filled as it reads. A cut stream fails
    // but leaves the nodes read before the cut, while the old child is already gone.
    EXPECT_FALSE(LoadBinary(scene, bytes));
    EXPECT_FALSE(scene->GetChild("Old"));
    EXPECT_TRUE(scene->GetChild("A"));
    EXPECT_TRUE(scene->GetChild("B", true));
    EXPECT_TRUE(scene->GetChild("Local"));
    // A failed load records no file name.
    EXPECT_EQ(scene->GetFileName(), "");
}

TEST_F(SceneFileTest, UnreadableXMLChangesNothing)
{
    SharedPtr<Scene> scene = NewScene();
    scene->CreateChild("Kept");
    // Neither text parses, so the load fails before it touches the scene and the existing child
    // stays.
    EXPECT_FALSE(LoadXMLText(scene, "<scene id=\"1\"><node"));
    EXPECT_FALSE(LoadXMLText(scene, "no markup at all"));
    EXPECT_TRUE(scene->GetChild("Kept"));
}

TEST_F(SceneFileTest, SavingToAReadableStreamRecordsItsNameAndChecksum)
{
    SharedPtr<Scene> scene = NewScene();
    scene->CreateChild("Saved");
    MorvekTest::TempDirectory dir;

    const String xmlPath((dir / "world.xml").c_str());
    {
        File file(context_, xmlPath, FILE_WRITE);
        // Saving to a File that has a name records that name as the scene's file name.
        ASSERT_TRUE(scene->SaveXML(file));
        EXPECT_EQ(scene->GetFileName(), xmlPath);
    }

    SharedPtr<Scene> loaded = NewScene();
    File file(context_, xmlPath, FILE_READ);
    ASSERT_TRUE(loaded->LoadXML(file));
    EXPECT_EQ(loaded->GetFileName(), xmlPath);
    // A load from XML also takes the stream's checksum.
    EXPECT_EQ(loaded->GetChecksum(), file.GetChecksum());
    EXPECT_TRUE(loaded->GetChild("Saved"));
}

TEST_F(SceneFileTest, LoadXMLFromAnElementKeepsTheContent)
{
    SharedPtr<Scene> scene = NewScene();
    scene->CreateChild("Before");
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    ASSERT_TRUE(xml->FromString("<scene id=\"1\"><attribute name=\"Name\" value=\"Loaded\"/><node id=\"9\"/></scene>"));
    // Loading from an element skips the stream. The document is already parsed, so there is no
    // stream name or checksum to take.
    ASSERT_TRUE(scene->LoadXML(xml->GetRoot()));
    // The node reader replaces the children; nothing else is cleared and no file name is taken.
    EXPECT_FALSE(scene->GetChild("Before"));
    EXPECT_EQ(scene->GetName(), "Loaded");
    // Node 9 keeps the ID given in the element.
    EXPECT_TRUE(scene->GetNode(9));
    EXPECT_EQ(scene->GetFileName(), "");
}

TEST_F(SceneFileTest, UnknownXMLComponentTypeDoesNotFailTheLoad)
{
    SharedPtr<Scene> scene = NewScene();
    EXPECT_TRUE(LoadXMLText(scene,
        "<scene id=\"1\"><node id=\"2\"><component type=\"NoSuchType\" id=\"3\"/>"
        "<component type=\"Probe\" id=\"4\"><attribute name=\"Value\" value=\"12\"/>"
        "</component></node></scene>"));
    Node* node = scene->GetNode(2);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->GetNumComponents(), 2u);
    // An unknown type still gets a component, in its original position, that remembers the type
    // name. A re-save can then write it back.
    EXPECT_TRUE(node->GetComponents()[0]->IsInstanceOf<UnknownComponent>());
    EXPECT_EQ(node->GetComponents()[0]->GetTypeName(), "NoSuchType");
    // The component after the unknown one still loads its attributes.
    EXPECT_EQ(node->GetComponent<Probe>()->value_, 12);
}

TEST_F(SceneFileTest, NodeLoadKeepsTheNodesOwnIDAndResolvesInsideTheRecord)
{
    SharedPtr<Scene> source = NewScene();
    Node* prefab = source->CreateChild("Prefab");
    Node* inner = prefab->CreateChild("Inner");
    Probe* probe = inner->CreateComponent<Probe>();
    // The prefab's ID is inside the saved record, so the load must rewrite it to whatever node
    // takes the prefab's place.
    probe->targetNode_ = static_cast<int>(prefab->GetID());
    // Outside the record: kept as stored.
    probe->targetComponent_ = 4242;
    const PODVector<unsigned char> record = SaveNodeRecord(prefab);

    SharedPtr<Scene> scene = NewScene();
    // The scene is 1, and the three children take IDs 2, 3 and 4, so Target gets 5.
    for (int i = 0; i < 3; ++i)
        scene->CreateChild();
    Node* target = scene->CreateChild("Target");
    MemoryBuffer source1(record);
    ASSERT_TRUE(target->Load(source1));
    // Loading a node record into an existing node keeps that node's ID, 5, and does not take the
    // prefab's stored ID.
    EXPECT_EQ(target->GetID(), 5u);
    EXPECT_EQ(target->GetName(), "Prefab");
    Node* loadedInner = target->GetChild("Inner");
    ASSERT_TRUE(loadedInner);
    // The stored ID 3 was taken in this scene, so the child got a fresh one.
    EXPECT_NE(loadedInner->GetID(), inner->GetID());
    auto* loadedProbe = loadedInner->GetComponent<Probe>();
    // The reference to the prefab now names Target, the node that received the prefab's record.
    EXPECT_EQ(loadedProbe->targetNode_, static_cast<int>(target->GetID()));
    EXPECT_EQ(loadedProbe->targetComponent_, 4242);

    // The same through XML, with the document form of a node.
    Node* xmlTarget = scene->CreateChild("XMLTarget");
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    // The node's XML document form is loaded through its root element, like the binary record.
    ASSERT_TRUE(xml->FromString(SaveXMLText(prefab).c_str()));
    ASSERT_TRUE(xmlTarget->LoadXML(xml->GetRoot()));
    EXPECT_EQ(xmlTarget->GetName(), "Prefab");
    ASSERT_TRUE(xmlTarget->GetChild("Inner"));
    // The XML path resolves the inner reference to the receiving node in the same way.
    EXPECT_EQ(xmlTarget->GetChild("Inner")->GetComponent<Probe>()->targetNode_, static_cast<int>(xmlTarget->GetID()));
}

TEST_F(SceneFileTest, ResolverTakesTheLastNodeRecordedForAnIDAndLeavesRemovedOnes)
{
    SharedPtr<Scene> scene = NewScene();
    Node* first = scene->CreateChild("First");
    Node* second = scene->CreateChild("Second");
    Node* removed = scene->CreateChild("Removed");
    Probe* probe = scene->CreateChild("Holder")->CreateComponent<Probe>();
    // 70 will be recorded twice, 80 will name a removed node, and 3 and 90 are never recorded.
    probe->targetNode_ = 70;
    probe->targetNodes_ = {Variant(3), Variant(70), Variant(80), Variant(90)};
    Probe* stale = scene->CreateChild("Stale")->CreateComponent<Probe>();
    stale->targetNode_ = 80;

    SceneResolver resolver;
    resolver.AddNode(70, first);
    resolver.AddNode(80, removed);
    // The second record for 70 replaces the first, so references to 70 resolve to Second.
    resolver.AddNode(70, second);
    resolver.AddComponent(1, probe);
    resolver.AddComponent(2, stale);
    // Removed is taken out of the scene after it was recorded and before the resolve.
    removed->Remove();
    resolver.Resolve();

    // 70 resolves to the last node recorded under it.
    EXPECT_EQ(probe->targetNode_, static_cast<int>(second->GetID()));
    ASSERT_EQ(probe->targetNodes_.Size(), 4u);
    // Entry 0 is kept as it was.
    EXPECT_EQ(probe->targetNodes_[0].GetInt(), 3);
    EXPECT_EQ(probe->targetNodes_[1].GetInt(), static_cast<int>(second->GetID()));
    // In the vector, 80, whose node was removed, and 90, never recorded, both become 0.
    EXPECT_EQ(probe->targetNodes_[2].GetInt(), 0);
    EXPECT_EQ(probe->targetNodes_[3].GetInt(), 0);
    // A node gone before the rewrite leaves the stored ID as it was.
    EXPECT_EQ(stale->targetNode_, 80);
}

// Components that handlers put into a scene of plain nodes while it loads, directly or on a node they move in, are
// applied once after the load like the loaded ones.
TEST_F(SceneFileTest, ComponentsHandlersAddDuringALoadAreApplied)
{
    // A scene of plain nodes: the only components during the load are those the handler adds.
    SharedPtr<Scene> plain = NewScene();
    plain->CreateChild("A")->CreateChild("A1");
    plain->CreateChild("B");
    const PODVector<unsigned char> binary = SaveBinary(plain);
    // The XML form is saved into a buffer so both loops load from memory.
    VectorBuffer xml;
    ASSERT_TRUE(plain->SaveXML(xml));

    for (const bool fromXML : {false, true})
    {
        SCOPED_TRACE(fromXML ? "XML" : "binary");
        SharedPtr<Scene> loaded = NewScene();
        // Outsider is in no scene and already carries a probe. Moving it in during the load must
        // apply that probe too.
        SharedPtr<Node> outsider(new Node(context_));
        Probe* carried = outsider->CreateComponent<Probe>();
        std::vector<Probe*> added;
        SharedPtr<Recorder> recorder(new Recorder(context_));
        // A node is named after its record has cleared it: the first named gets a probe, the second the outsider.
        recorder->action_ = [&](StringHash type, VariantMap& data) {
            // Only name changes are of interest. The scene sends them as each node's record is
            // read.
            if (type != E_NODENAMECHANGED)
                return;
            Node* node = static_cast<Node*>(data[NodeNameChanged::P_NODE].GetPtr());
            // The first named node gets a new probe. A later one adopts the outsider, and only
            // once, because the outsider then has a parent.
            if (added.empty())
                added.push_back(node->CreateComponent<Probe>());
            else if (!outsider->GetParent())
                node->AddChild(outsider);
        };
        if (fromXML)
        {
            MemoryBuffer source(xml.GetBuffer());
            ASSERT_TRUE(loaded->LoadXML(source));
        }
        else
        {
            MemoryBuffer source(binary);
            ASSERT_TRUE(loaded->Load(source));
        }
        // Exactly one probe was added by the handler, so the check below covers a single object.
        ASSERT_EQ(added.size(), 1u);
        // Each added probe is applied exactly once, after the whole load, like the probes the file
        // holds.
        EXPECT_EQ(added[0]->applyCalls_, 1);
        // The outsider, moved in during the load, ends up in the loaded scene, and its own probe
        // is applied once.
        EXPECT_EQ(outsider->GetScene(), loaded.Get());
        EXPECT_EQ(carried->applyCalls_, 1);
    }
}
