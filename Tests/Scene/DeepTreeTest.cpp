// Node trees far deeper than a thread's stack allows for native recursion: built, walked, moved and destroyed.
#include "SceneTestSupport.h"

#include <Morvek/Resources/VectorBuffer.h>

#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Deeper than the stack of any build can take one frame per level of.
constexpr unsigned DEPTH = 200000;

class DeepTreeTest : public SceneFixture
{
protected:
    // A chain of DEPTH nodes below the parent, named by depth, with a probe on every thousandth and the
    // deepest; returns the deepest.
    Node* BuildChain(Node* parent)
    {
        Node* node = parent;
        for (unsigned depth = 1; depth <= DEPTH; ++depth)
        {
            node = node->CreateChild(depth == DEPTH ? "Deepest" : "Link");
            if (depth % 1000 == 0)
                node->CreateComponent<Probe>();
        }
        return node;
    }
};

TEST_F(DeepTreeTest, ChainsAreWalkedAndDestroyedWithoutRecursion)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* top = scene->CreateChild("Top");
    Node* deepest = BuildChain(top);
    const unsigned probes = DEPTH / 1000;

    EXPECT_EQ(scene->GetNumChildren(true), DEPTH + 1);
    EXPECT_EQ(scene->GetChild("Deepest", true), deepest);
    EXPECT_EQ(scene->GetChild("Missing", true), nullptr);
    PODVector<Node*> nodes;
    top->GetChildren(nodes, true);
    ASSERT_EQ(nodes.Size(), DEPTH);
    EXPECT_EQ(nodes.Front()->GetParent(), top);
    EXPECT_EQ(nodes.Back(), deepest);
    top->GetChildrenWithComponent(nodes, Probe::GetTypeStatic(), true);
    EXPECT_EQ(nodes.Size(), probes);
    EXPECT_EQ(nodes.Back(), deepest);
    PODVector<Component*> components;
    scene->GetComponents(components, Probe::GetTypeStatic(), true);
    ASSERT_EQ(components.Size(), probes);
    auto* probe = static_cast<Probe*>(components.Back());
    EXPECT_EQ(probe->GetNode(), deepest);

    // The stale world transforms above the deepest node come up to date on the way.
    top->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(deepest->GetWorldPosition(), Vector3(1.0f, 2.0f, 3.0f));

    scene->ApplyAttributes();
    EXPECT_EQ(probe->applyCalls_, 1);
    top->SetDeepEnabled(false);
    EXPECT_FALSE(deepest->IsEnabled());
    EXPECT_TRUE(deepest->IsEnabledSelf());
    EXPECT_EQ(probe->setEnabledCalls_, 1);
    top->ResetDeepEnabled();
    EXPECT_TRUE(deepest->IsEnabled());
    top->SetEnabledRecursive(false);
    EXPECT_FALSE(deepest->IsEnabledSelf());

    // Out of the scene and back: every node leaves and takes a fresh ID again.
    SharedPtr<Node> held(top);
    const unsigned deepestID = deepest->GetID();
    top->Remove();
    EXPECT_EQ(deepest->GetScene(), nullptr);
    EXPECT_EQ(scene->GetNode(deepestID), nullptr);
    scene->AddChild(top);
    EXPECT_EQ(deepest->GetScene(), scene.Get());
    EXPECT_EQ(scene->GetNode(deepest->GetID()), deepest);

    // Cleared recursively, then built again and destroyed with the scene.
    top->RemoveAllChildren();
    EXPECT_EQ(top->GetNumChildren(), 0u);
    EXPECT_EQ(scene->GetNumChildren(true), 1u);
    BuildChain(top);
    held.Reset();
    scene.Reset();
}

TEST_F(DeepTreeTest, ChainsOutsideAnySceneAreDestroyedWithoutRecursion)
{
    SharedPtr<Node> root(new Node(context_));
    WeakPtr<Node> deepest(BuildChain(root));
    // A subtree that something else holds outlives the tree it was cut from.
    SharedPtr<Node> middle(deepest->GetParent()->GetParent());
    root.Reset();
    EXPECT_EQ(middle->GetParent(), nullptr);
    EXPECT_EQ(middle->GetChild(0u)->GetChild(0u), deepest.Get());
    middle.Reset();
    EXPECT_TRUE(deepest.Expired());
}

TEST_F(DeepTreeTest, DestroyedTreesReleaseTheirChildrenLastFirst)
{
    std::vector<std::string> gone;
    auto addChild = [&gone](Node* parent, const String& name) {
        Node* child = parent->CreateChild(name);
        child->CreateComponent<Probe>()->onNodeSet_ = [&gone, name](Node* node) {
            if (!node)
                gone.push_back(name.CString());
        };
        return child;
    };
    for (const bool inScene : {true, false})
    {
        SCOPED_TRACE(inScene ? "scene" : "node");
        SharedPtr<Node> root(inScene ? new Scene(context_) : new Node(context_));
        Node* a = addChild(root, "A");
        addChild(a, "A1");
        addChild(a, "A2");
        addChild(root, "B");
        addChild(root, "C");
        gone.clear();
        root.Reset();
        // Each node goes before the children it let go of, and siblings go last first.
        EXPECT_EQ(gone, (std::vector<std::string>{"C", "B", "A", "A2", "A1"}));
    }
}

// A scene goes as any tree does, whichever of its subtrees hold components: each node is released before the
// children it let go of, siblings last first, and every node is out of the scene before a component hears of it.
TEST_F(DeepTreeTest, ScenesReleasePlainAndFurnishedSubtreesAlike)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<Node> held(scene->CreateChild("H"));
    SharedPtr<Node> heldInner(held->CreateChild("H1"));
    Node* furnished = scene->CreateChild("A");
    Node* plain = scene->CreateChild("B");
    SharedPtr<Node> heldLeaf(plain->CreateChild("B1"));
    WeakPtr<Node> plainLeaf(plain->CreateChild("B2"));
    WeakPtr<Node> plainWeak(plain);
    WeakPtr<Node> lastWeak(scene->CreateChild("C"));
    heldLeaf->GetWorldPosition();
    EXPECT_FALSE(heldLeaf->IsDirty());

    bool heard = false;
    furnished->CreateComponent<Probe>()->onNodeSet_ = [&](Node* node) {
        if (node)
            return;
        heard = true;
        EXPECT_TRUE(lastWeak.Expired());
        EXPECT_TRUE(plainWeak.Expired());
        EXPECT_TRUE(plainLeaf.Expired());
        for (Node* kept : {held.Get(), heldInner.Get(), heldLeaf.Get()})
        {
            EXPECT_EQ(kept->GetScene(), nullptr);
            EXPECT_EQ(kept->GetID(), 0u);
        }
        EXPECT_EQ(held->GetParent(), nullptr);
        EXPECT_EQ(heldLeaf->GetParent(), nullptr);
    };
    scene.Reset();
    EXPECT_TRUE(heard);
    EXPECT_EQ(heldInner->GetParent(), held.Get());
    EXPECT_TRUE(heldLeaf->IsDirty());
    EXPECT_TRUE(held->IsDirty());
}

// Held subtrees of a scene of plain nodes outlive it, out of the scene; the rest goes.
TEST_F(DeepTreeTest, ScenesOfPlainNodesLetHeldOnesGo)
{
    SharedPtr<Scene> scene(new Scene(context_));
    std::vector<WeakPtr<Node>> all;
    SharedPtr<Node> kept;
    for (unsigned i = 0; i < 20; ++i)
    {
        Node* group = scene->CreateChild("G");
        all.emplace_back(group);
        for (unsigned j = 0; j < 10; ++j)
            all.emplace_back(group->CreateChild("L"));
    }
    kept = static_cast<Node*>(all[57].Get());
    const unsigned keptID = kept->GetID();
    Node* inner = kept->CreateChild("Inner");
    scene.Reset();
    for (unsigned i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].Expired(), i != 57) << i;
    EXPECT_NE(keptID, 0u);
    EXPECT_EQ(kept->GetID(), 0u);
    EXPECT_EQ(kept->GetScene(), nullptr);
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(inner->GetScene(), nullptr);
    EXPECT_EQ(inner->GetID(), 0u);
}

TEST_F(DeepTreeTest, MovesMarkDeepCombsWithoutRecursion)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* top = scene->CreateChild("Top");
    // Each level goes on through its first child and ends in a leaf: every child but the last goes deeper.
    Node* deepest = top;
    for (unsigned depth = 1; depth <= DEPTH; ++depth)
    {
        Node* next = deepest->CreateChild("Link");
        deepest->CreateChild("Leaf");
        deepest = next;
    }
    Node* leaf = deepest->GetParent()->GetChild(1u);
    SharedPtr<Probe> deepestListener(new Probe(context_));
    SharedPtr<Probe> leafListener(new Probe(context_));
    EXPECT_EQ(deepest->GetWorldPosition(), Vector3::ZERO);
    EXPECT_EQ(leaf->GetWorldPosition(), Vector3::ZERO);
    deepest->AddListener(deepestListener);
    leaf->AddListener(leafListener);

    top->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(deepestListener->markedDirty_, std::vector<Node*>{deepest});
    EXPECT_EQ(leafListener->markedDirty_, std::vector<Node*>{leaf});
    EXPECT_EQ(deepest->GetWorldPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(leaf->GetWorldPosition(), Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(DeepTreeTest, ChainsAreClonedWithoutRecursion)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* top = scene->CreateChild("Top");
    BuildChain(top);
    Node* clone = top->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetParent(), scene.Get());
    Node* deepest = clone->GetChild("Deepest", true);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(clone->GetNumChildren(true), DEPTH);
    EXPECT_NE(deepest->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(scene->GetNode(deepest->GetID()), deepest);
}

TEST_F(DeepTreeTest, TreesAreSavedOnlyAsDeepAsTheLoadersAccept)
{
    // The deepest node the loaders accept lies MAX_LOAD_DEPTH levels below the one loaded.
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene;
    for (unsigned depth = 1; depth <= Node::MAX_LOAD_DEPTH; ++depth)
        node = node->CreateChild("Link");
    node->SetName("Deepest");

    VectorBuffer binary;
    ASSERT_TRUE(scene->Save(binary));
    VectorBuffer xml;
    ASSERT_TRUE(scene->SaveXML(xml, ""));
    for (bool fromXML : {false, true})
    {
        SharedPtr<Scene> loaded(new Scene(context_));
        VectorBuffer& source = fromXML ? xml : binary;
        source.Seek(0);
        ASSERT_TRUE(fromXML ? loaded->LoadXML(source) : loaded->Load(source)) << fromXML;
        EXPECT_EQ(loaded->GetNumChildren(true), Node::MAX_LOAD_DEPTH) << fromXML;
        EXPECT_NE(loaded->GetChild("Deepest", true), nullptr) << fromXML;
    }

    // One level more is refused (before anything is written to XML), unless the extra node is temporary.
    Node* extra = node->CreateChild("Extra");
    for (bool temporary : {false, true})
    {
        extra->SetTemporary(temporary);
        VectorBuffer dest;
        EXPECT_EQ(scene->Save(dest), temporary);
        VectorBuffer xmlDest;
        EXPECT_EQ(scene->SaveXML(xmlDest, ""), temporary);
        EXPECT_EQ(xmlDest.GetSize() != 0, temporary);
        // Below the top node the tree is one level shallower and fits.
        EXPECT_TRUE(scene->GetChild(0u)->Save(dest));
    }

    // A chain far deeper than the loaders accept fails at once.
    extra->SetTemporary(false);
    BuildChain(extra);
    VectorBuffer dest;
    EXPECT_FALSE(scene->SaveXML(dest));
    EXPECT_EQ(dest.GetSize(), 0u);
    EXPECT_FALSE(scene->Save(dest));
}

}
