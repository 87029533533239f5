/*
 * Checks how a node's object animation hands its attribute animations down the tree and how scene
 * updates drive them. The fixture makes a colour ramp and a position ramp, each one second long.
 * The first test resolves paths to children by index and to components by type and index, then
 * advances the scene halfway. The second test checks that nodes and components subscribe to their
 * own scene's update only while an animation is set and they are in a scene, and that the scene's
 * time scale scales each step.
 */
#include "SceneTestSupport.h"

#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/ValueAnimation.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class NodeAnimationTest : public SceneFixture
{
protected:
    // Colour from black to red over one second.
    SharedPtr<ValueAnimation> ColorAnimation()
    {
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        animation->SetKeyFrame(0.0f, Color::BLACK);
        animation->SetKeyFrame(1.0f, Color::RED);
        return animation;
    }
    // Position from the origin to ten units along X over one second, so half a second in gives x =
    // 5.
    SharedPtr<ValueAnimation> PositionAnimation()
    {
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        animation->SetKeyFrame(0.0f, Vector3::ZERO);
        animation->SetKeyFrame(1.0f, Vector3(10.0f, 0.0f, 0.0f));
        return animation;
    }
};

TEST_F(NodeAnimationTest, ObjectAnimationPathsReachChildrenAndComponents)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* root = scene->CreateChild("Root");
    Node* first = root->CreateChild("First");
    Node* second = root->CreateChild("Second");
    Probe* secondProbe0 = second->CreateComponent<Probe>();
    Probe* secondProbe1 = second->CreateComponent<Probe>();
    Probe* rootProbe = root->CreateComponent<Probe>();
    Node* grandChild = first->CreateChild("Grand");

    SharedPtr<ObjectAnimation> objectAnimation(new ObjectAnimation(context_));
    // "#1" picks root's child at index 1 (Second) and "@Probe#1" its Probe at index 1, so only
    // secondProbe1 gets this animation, as the checks below confirm.
    objectAnimation->AddAttributeAnimation("#1/@Probe#1/Color", ColorAnimation());
    objectAnimation->AddAttributeAnimation("@Probe/Color", ColorAnimation());
    // Two "#0" steps lead to the first child's first child, Grand; a path of only the attribute
    // name lands on root itself.
    objectAnimation->AddAttributeAnimation("#0/#0/Position", PositionAnimation());
    objectAnimation->AddAttributeAnimation("Position", PositionAnimation());
    // Paths that lead nowhere have no effect.
    objectAnimation->AddAttributeAnimation("#5/Position", PositionAnimation());
    objectAnimation->AddAttributeAnimation("#-1/Position", PositionAnimation());
    objectAnimation->AddAttributeAnimation("#1/@Probe#7/Color", ColorAnimation());
    objectAnimation->AddAttributeAnimation("#1/@Missing/Color", ColorAnimation());
    objectAnimation->AddAttributeAnimation("#1/Odd/Shape/Color", ColorAnimation());
    root->SetObjectAnimation(objectAnimation);

    EXPECT_NE(secondProbe1->GetAttributeAnimation("Color"), nullptr);
    EXPECT_EQ(secondProbe0->GetAttributeAnimation("Color"), nullptr);
    EXPECT_NE(rootProbe->GetAttributeAnimation("Color"), nullptr);
    EXPECT_NE(grandChild->GetAttributeAnimation("Position"), nullptr);
    EXPECT_NE(root->GetAttributeAnimation("Position"), nullptr);
    EXPECT_EQ(first->GetAttributeAnimation("Position"), nullptr);
    // Of all the paths, only "Position" stays in root's own map; the rest went to children and
    // components, or resolved to nothing.
    EXPECT_EQ(root->GetAttributeAnimationInfos().Size(), 1u);

    // The scene's update advances them all.
    scene->Update(0.5f);
    // Halfway along the one-second ramp, red goes from 0 to 0.5, while the unanimated probe keeps
    // white.
    EXPECT_NEAR(secondProbe1->color_.r, 0.5f, 1e-5f);
    EXPECT_NEAR(rootProbe->color_.r, 0.5f, 1e-5f);
    EXPECT_EQ(secondProbe0->color_, Color::WHITE);
    EXPECT_NEAR(grandChild->GetPosition().x, 5.0f, 1e-5f);
    EXPECT_NEAR(root->GetPosition().x, 5.0f, 1e-5f);
    EXPECT_EQ(second->GetPosition(), Vector3::ZERO);

    // Clearing the object animation removes the records of the node itself; those it placed on
    // children and components live in their own maps.
    root->SetObjectAnimation(nullptr);
    EXPECT_EQ(root->GetAttributeAnimation("Position"), nullptr);
    EXPECT_NE(secondProbe1->GetAttributeAnimation("Color"), nullptr);
}

TEST_F(NodeAnimationTest, AnimationsAdvanceOnlyWithTheirScene)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<Scene> otherScene(new Scene(context_));
    Node* node = scene->CreateChild("N");
    Probe* probe = node->CreateComponent<Probe>();
    node->SetAttributeAnimation("Position", PositionAnimation());
    probe->SetAttributeAnimation("Color", ColorAnimation());
    EXPECT_TRUE(node->HasSubscribedToEvent(scene, E_ATTRIBUTEANIMATIONUPDATE));
    EXPECT_TRUE(probe->HasSubscribedToEvent(scene, E_ATTRIBUTEANIMATIONUPDATE));

    // The node belongs to the other scene, so this update leaves its position where it was.
    otherScene->Update(0.25f);
    EXPECT_EQ(node->GetPosition(), Vector3::ZERO);

    // The time step is scaled by the scene's time scale.
    scene->SetTimeScale(0.5f);
    // 0.5 s at time scale 0.5 advances 0.25 s, so x = 10 × 0.25 = 2.5 and red = 0.25.
    scene->Update(0.5f);
    EXPECT_NEAR(node->GetPosition().x, 2.5f, 1e-5f);
    EXPECT_NEAR(probe->color_.r, 0.25f, 1e-5f);

    // Clearing both animations drops both subscriptions to the scene's update.
    node->SetAttributeAnimation("Position", nullptr);
    probe->SetAttributeAnimation("Color", nullptr);
    EXPECT_FALSE(node->HasSubscribedToEvent(scene, E_ATTRIBUTEANIMATIONUPDATE));
    EXPECT_FALSE(probe->HasSubscribedToEvent(scene, E_ATTRIBUTEANIMATIONUPDATE));

    // Outside a scene nothing subscribes.
    SharedPtr<Node> loose(new Node(context_));
    // The loose node keeps the animation but has no scene whose update it could subscribe to.
    loose->SetAttributeAnimation("Position", PositionAnimation());
    EXPECT_NE(loose->GetAttributeAnimation("Position"), nullptr);
    EXPECT_FALSE(loose->HasSubscribedToEvent(E_ATTRIBUTEANIMATIONUPDATE));
}

}
