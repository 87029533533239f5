// Zones: setters against attributes, the inside test, ambient gradients from real octree queries and the reset of
// the drawables and zones a zone used to contain.
#include "DrawableTestSupport.h"

#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>

using namespace MorvekTest;

namespace
{

class ZoneTest : public DrawableFixture
{
protected:
    // Creates a child of the fixture's scene_, the scene that holds octree_, so each zone added
    // here can be found by the octree queries the gradient tests use. Callers pass box, priority
    // and ambient colour; the node's position places that local box in the world.
    Zone* AddZone(const Vector3& position, const BoundingBox& box, int priority = 0,
        const Color& ambient = Color(0.1f, 0.1f, 0.1f))
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        auto* zone = node->CreateComponent<Zone>();
        zone->SetBoundingBox(box);
        zone->SetPriority(priority);
        zone->SetAmbientColor(ambient);
        return zone;
    }
};

// What the setter stores, and what loading the attribute stores.
const SetterAttributeCase<Zone> ZONE_VALUE_CASES[] = {
    {"Ambient Color", Color(0.5f, 0.5f, 0.5f, 0.2f), Color(0.5f, 0.5f, 0.5f, 1.0f), Color(0.5f, 0.5f, 0.5f, 0.2f),
        [](Zone& z, const Variant& v) { z.SetAmbientColor(v.GetColor()); }},
    {"Fog Color", Color(0.2f, 0.3f, 0.4f, 0.0f), Color(0.2f, 0.3f, 0.4f, 1.0f), Color(0.2f, 0.3f, 0.4f, 0.0f),
        [](Zone& z, const Variant& v) { z.SetFogColor(v.GetColor()); }},
    {"Fog Start", -5.0f, 0.0f, -5.0f, [](Zone& z, const Variant& v) { z.SetFogStart(v.GetFloat()); }},
    {"Fog End", -1.0f, 0.0f, -1.0f, [](Zone& z, const Variant& v) { z.SetFogEnd(v.GetFloat()); }},
    {"Fog Start", 30.0f, 30.0f, 30.0f, [](Zone& z, const Variant& v) { z.SetFogStart(v.GetFloat()); }},
    {"Fog Height", -7.0f, -7.0f, -7.0f, [](Zone& z, const Variant& v) { z.SetFogHeight(v.GetFloat()); }},
    {"Fog Height Scale", -2.0f, -2.0f, -2.0f, [](Zone& z, const Variant& v) { z.SetFogHeightScale(v.GetFloat()); }},
    {"Height Fog Mode", true, true, true, [](Zone& z, const Variant& v) { z.SetHeightFog(v.GetBool()); }},
    {"Override Mode", true, true, true, [](Zone& z, const Variant& v) { z.SetOverride(v.GetBool()); }},
    {"Ambient Gradient", true, true, true, [](Zone& z, const Variant& v) { z.SetAmbientGradient(v.GetBool()); }},
    {"Priority", -3, -3, -3, [](Zone& z, const Variant& v) { z.SetPriority(v.GetInt()); }},
};

}

// Each case gives an attribute name, the value passed in, what the setter stores, what loading the
// attribute stores, and the setter to call. For example, Ambient Color with alpha 0.2 reads back
// with alpha 1.0 after the setter but keeps 0.2 through the attribute, and Fog Start -5 becomes 0
// through the setter. Fog Start 30, the heights, the scale, the three flags and priority -3 pass
// through both paths unchanged.
TEST_F(ZoneTest, SettersClampWhereAttributesStoreAsGiven) { ExpectSettersAndAttributes(context_, ZONE_VALUE_CASES); }

TEST_F(ZoneTest, AttributesInOrderWithTheirDefaults)
{
    // Seventeen names, in the order the attributes must be registered.
    static const char* const names[] = {"Is Enabled", "Bounding Box Min", "Bounding Box Max", "Ambient Color",
        "Fog Color", "Fog Start", "Fog End", "Fog Height", "Fog Height Scale", "Height Fog Mode", "Override Mode",
        "Ambient Gradient", "Priority", "Zone Texture", "Light Mask", "Shadow Mask", "Zone Mask"};
    SharedPtr<Zone> zone(new Zone(context_));
    const Vector<AttributeInfo>* attributes = zone->GetAttributes();
    ASSERT_TRUE(attributes);
    // The count must match exactly, so adding, removing or reordering an attribute of Zone fails
    // here until this list is updated.
    ASSERT_EQ(attributes->Size(), sizeof(names) / sizeof(names[0]));
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        EXPECT_EQ(attributes->At(i).name_, names[i]);
        // A fresh zone holds its defaults.
        EXPECT_EQ(zone->GetAttribute(i), zone->GetAttributeDefault(i)) << names[i];
    }
    // The getters agree with the attribute defaults: a box of -10..10 on each axis, dark grey
    // ambient, black fog, both with alpha 1, and only the zone drawable flag.
    EXPECT_EQ(zone->GetBoundingBox(), BoundingBox(-10.0f, 10.0f));
    EXPECT_EQ(zone->GetAmbientColor(), Color(0.1f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(zone->GetFogColor(), Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(zone->GetDrawableFlags(), DRAWABLE_ZONE);
}

TEST_F(ZoneTest, ZoneTextureReportsTheCubeTypeAndMissingTexturesLeaveItEmpty)
{
    // A cache is registered before the zone is made, so the texture attribute set below has a
    // cache to look the name up in.
    context_->RegisterSubsystem(new ResourceCache(context_));
    SharedPtr<Zone> zone(new Zone(context_));
    // An unset texture still reports the cube texture type, with an empty name.
    const ResourceRef empty = zone->GetAttribute("Zone Texture").GetResourceRef();
    EXPECT_EQ(empty.type, StringHash("TextureCube"));
    EXPECT_TRUE(empty.name.Empty());

    // Setting is accepted even with a 2D type and a file that is not in the cache. No texture
    // results, and the reported type stays the cube type instead of copying the one given.
    EXPECT_TRUE(zone->SetAttribute("Zone Texture", ResourceRef(StringHash("Texture2D"), "Textures/None.png")));
    EXPECT_EQ(zone->GetZoneTexture(), nullptr);
    EXPECT_EQ(zone->GetAttribute("Zone Texture").GetResourceRef().type, StringHash("TextureCube"));
}

TEST_F(ZoneTest, InsideIncludesTheFacesOfTheTransformedBox)
{
    // Local half extents 1, 2, 3 centred at x = 10; the scale of 2 below doubles them to 2, 4, 6.
    Zone* zone =
        AddZone(Vector3(10.0f, 0.0f, 0.0f), BoundingBox(Vector3(-1.0f, -2.0f, -3.0f), Vector3(1.0f, 2.0f, 3.0f)));
    Node* node = zone->GetNode();
    node->SetScale(2.0f);

    // World box x 8..12, y -4..4, z -6..6: faces and corners count as inside.
    EXPECT_TRUE(zone->IsInside(Vector3(12.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(zone->IsInside(Vector3(8.0f, -4.0f, 6.0f)));
    EXPECT_FALSE(zone->IsInside(Vector3(12.01f, 0.0f, 0.0f)));
    EXPECT_FALSE(zone->IsInside(Vector3(10.0f, 0.0f, -6.01f)));

    // A quarter turn about y takes local +z to world +x.
    node->SetRotation(Quaternion(90.0f, Vector3::UP));
    // After the turn, local z (half extent 6) lies along world x and local x (half extent 2) along
    // world z. The world box is x 4..16, y -4..4, z -2..2, so each failing point lies just past
    // one face.
    EXPECT_TRUE(zone->IsInside(Vector3(15.9f, 3.9f, 1.9f)));
    EXPECT_FALSE(zone->IsInside(Vector3(10.0f, 0.0f, 2.1f)));
    EXPECT_FALSE(zone->IsInside(Vector3(16.1f, 0.0f, 0.0f)));
    EXPECT_FALSE(zone->IsInside(Vector3(10.0f, 4.1f, 0.0f)));

    // The cached inverse follows every move without being asked first.
    EXPECT_TRUE(zone->GetInverseWorldTransform().Equals(node->GetWorldTransform().Inverse()));
    // Centred at x = -50 the box spans x -56..-44, so -44.1 is inside and the old point 15.9 is
    // now outside.
    node->SetPosition(Vector3(-50.0f, 0.0f, 0.0f));
    EXPECT_TRUE(zone->IsInside(Vector3(-44.1f, 0.0f, 0.0f)));
    EXPECT_FALSE(zone->IsInside(Vector3(15.9f, 0.0f, 0.0f)));
    EXPECT_TRUE(zone->GetInverseWorldTransform().Equals(node->GetWorldTransform().Inverse()));

    // So does a parent's move.
    Node* parent = scene_->CreateChild();
    // The zone's node is moved under a new parent. The parent's offset of 100 in y then carries
    // the box up with it with no call on the zone itself.
    node->SetParent(parent);
    parent->SetPosition(Vector3(0.0f, 100.0f, 0.0f));
    EXPECT_TRUE(zone->IsInside(Vector3(-44.1f, 100.0f, 0.0f)));
    EXPECT_TRUE(zone->GetInverseWorldTransform().Equals(node->GetWorldTransform().Inverse()));
}

TEST_F(ZoneTest, ZoneWithoutNodeUsesItsLocalBox)
{
    // A zone with no node has an identity inverse transform, so its default -10..10 box is tested
    // in world space. The corner (10, -10, 0) counts as inside.
    SharedPtr<Zone> zone(new Zone(context_));
    EXPECT_TRUE(zone->GetInverseWorldTransform().Equals(Matrix3x4::IDENTITY));
    EXPECT_TRUE(zone->IsInside(Vector3(10.0f, -10.0f, 0.0f)));
    EXPECT_FALSE(zone->IsInside(Vector3(10.01f, 0.0f, 0.0f)));
    // No octree: the gradient is the zone's own colour.
    zone->SetAmbientGradient(true);
    zone->SetAmbientColor(Color(0.3f, 0.2f, 0.1f));
    EXPECT_EQ(zone->GetAmbientStartColor(), Color(0.3f, 0.2f, 0.1f));
    EXPECT_EQ(zone->GetAmbientEndColor(), Color(0.3f, 0.2f, 0.1f));
}

TEST_F(ZoneTest, GradientWithoutNeighboursIsTheAmbientColor)
{
    // The only zone in the octree. The gradient colours therefore come out as the zone's own
    // ambient colour, with the gradient both off and on.
    Zone* zone = AddZone(Vector3::ZERO, BoundingBox(-5.0f, 5.0f), 0, Color(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(zone->GetAmbientStartColor(), Color(0.4f, 0.5f, 0.6f));
    zone->SetAmbientGradient(true);
    EXPECT_EQ(zone->GetAmbientStartColor(), Color(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(zone->GetAmbientEndColor(), Color(0.4f, 0.5f, 0.6f));
}

TEST_F(ZoneTest, GradientTakesTheHighestPriorityZonesAtBottomAndTop)
{
    // The gradient zone spans z -5..5 around the origin; its bottom face centre is (0, 0, -5), its top (0, 0, 5).
    Zone* zone = AddZone(Vector3::ZERO, BoundingBox(-5.0f, 5.0f), 0, Color(0.5f, 0.5f, 0.5f));
    zone->SetAmbientGradient(true);
    // Each slab is 40 wide in x and y and spans 4 in z around its node. At z = -6 it covers
    // -8..-4, and at -4 it covers -6..-2, so both contain the bottom centre (0, 0, -5). Priority 3
    // (green) beats priority 1 (red).
    const BoundingBox slab(Vector3(-20.0f, -20.0f, -2.0f), Vector3(20.0f, 20.0f, 2.0f));
    AddZone(Vector3(0.0f, 0.0f, -6.0f), slab, 1, Color(1.0f, 0.0f, 0.0f));
    Zone* lowStrong = AddZone(Vector3(0.0f, 0.0f, -4.0f), slab, 3, Color(0.0f, 1.0f, 0.0f));
    // Higher priority but not containing the face centre.
    AddZone(Vector3(30.0f, 0.0f, -5.0f), slab, 9, Color(1.0f, 1.0f, 1.0f));
    // Covers z 4..8, so it holds the top centre. It is chosen at priority -4 even though that is
    // below the gradient zone's own 0.
    AddZone(Vector3(0.0f, 0.0f, 6.0f), slab, -4, Color(0.0f, 0.0f, 1.0f));

    EXPECT_EQ(zone->GetAmbientStartColor(), Color(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(zone->GetAmbientEndColor(), Color(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(zone->GetAmbientColor(), Color(0.5f, 0.5f, 0.5f));

    // The colours are cached until a neighbour's change reaches the zone: a colour change alone does not.
    lowStrong->SetAmbientColor(Color(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(zone->GetAmbientStartColor(), Color(0.0f, 1.0f, 0.0f));
    // Moving the neighbour makes the zones in its old box recompute.
    lowStrong->GetNode()->SetPosition(Vector3(100.0f, 0.0f, 0.0f));
    // With the priority 3 slab gone, only the priority 1 red slab still holds the bottom centre.
    EXPECT_EQ(zone->GetAmbientStartColor(), Color(1.0f, 0.0f, 0.0f));
}

TEST_F(ZoneTest, GradientTakesTheFirstOfEqualPrioritiesInQueryOrder)
{
    Zone* zone = AddZone(Vector3::ZERO, BoundingBox(-5.0f, 5.0f), 0, Color(0.5f, 0.5f, 0.5f));
    zone->SetAmbientGradient(true);
    const BoundingBox slab(Vector3(-20.0f, -20.0f, -2.0f), Vector3(20.0f, 20.0f, 2.0f));
    // Slab a covers z -7.5..-3.5 and slab b covers -6.5..-2.5. Both hold (0, 0, -5) at the same
    // priority 2, so the winner depends only on the order of the query result.
    Zone* a = AddZone(Vector3(0.0f, 0.0f, -5.5f), slab, 2, Color(1.0f, 0.0f, 0.0f));
    Zone* b = AddZone(Vector3(0.0f, 0.0f, -4.5f), slab, 2, Color(0.0f, 1.0f, 0.0f));

    PODVector<Drawable*> result;
    // The same point query at the bottom face centre, limited to zones. The loop skips the
    // gradient zone, which is also in the result, and takes whichever of a and b comes first.
    PointOctreeQuery query(result, Vector3(0.0f, 0.0f, -5.0f), DRAWABLE_ZONE);
    octree_->GetDrawables(query);
    Zone* first = nullptr;
    for (Drawable* drawable : result)
    {
        if (drawable == a || drawable == b)
        {
            first = static_cast<Zone*>(drawable);
            break;
        }
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(zone->GetAmbientStartColor(), first->GetAmbientColor());
}

TEST_F(ZoneTest, MovingTheZoneResetsTheDrawablesItContained)
{
    Zone* zone = AddZone(Vector3::ZERO, BoundingBox(-5.0f, 5.0f));
    // The first box is at x = 1, inside the -5..5 zone box. The second is at x = 50, well outside
    // it, though it is given the zone by hand as well.
    TestBox* inside = AddBox(Vector3(1.0f, 0.0f, 0.0f));
    TestBox* outside = AddBox(Vector3(50.0f, 0.0f, 0.0f));
    inside->SetZone(zone);
    outside->SetZone(zone);
    EXPECT_FALSE(inside->IsZoneDirty());

    // The zone moves to y = 200. Only the drawable inside the old box loses its zone, and it is
    // not marked dirty.
    zone->GetNode()->SetPosition(Vector3(0.0f, 200.0f, 0.0f));
    EXPECT_EQ(inside->GetZone(), nullptr);
    EXPECT_FALSE(inside->IsZoneDirty());
    // Only the old box is cleared.
    EXPECT_EQ(outside->GetZone(), zone);

    // The old box is now the one at the new place.
    TestBox* movedTo = AddBox(Vector3(0.0f, 201.0f, 0.0f));
    // At y = 201 this box lies inside the moved zone, while the first box at the origin no longer
    // does.
    movedTo->SetZone(zone);
    inside->SetZone(zone);
    // The box that gets reset is the one in force before the change, centred at y = 200. So the
    // box there loses the zone and the one at the origin keeps it.
    zone->SetBoundingBox(BoundingBox(-1.0f, 1.0f));
    EXPECT_EQ(movedTo->GetZone(), nullptr);
    EXPECT_EQ(inside->GetZone(), zone);
}

TEST_F(ZoneTest, LoadingPriorityResetsWhileTheSetterDoesNot)
{
    Zone* zone = AddZone(Vector3::ZERO, BoundingBox(-5.0f, 5.0f));
    TestBox* box = AddBox(Vector3(1.0f, 1.0f, 1.0f));
    box->SetZone(zone);

    // The plain setter leaves contained drawables alone, while setting the attribute to 6 resets
    // them.
    zone->SetPriority(5);
    EXPECT_EQ(box->GetZone(), zone);
    EXPECT_TRUE(zone->SetAttribute("Priority", 6));
    EXPECT_EQ(zone->GetPriority(), 6);
    EXPECT_EQ(box->GetZone(), nullptr);

    // The box attributes reset as well; other fields do not.
    box->SetZone(zone);
    EXPECT_TRUE(zone->SetAttribute("Fog End", 10.0f));
    EXPECT_EQ(box->GetZone(), zone);
    // Setting the box's max resets the drawable even though (1, 1, 1) lies in both the old and the
    // new box. The new max of 2 puts (3, 0, 0) outside.
    EXPECT_TRUE(zone->SetAttribute("Bounding Box Max", Vector3(2.0f, 2.0f, 2.0f)));
    EXPECT_EQ(box->GetZone(), nullptr);
    EXPECT_EQ(zone->GetBoundingBox().max, Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_FALSE(zone->IsInside(Vector3(3.0f, 0.0f, 0.0f)));
}

TEST_F(ZoneTest, RemovingAZoneThatNeverMovedResetsItsDrawables)
{
    // A node whose transform is already up to date tells a new listener nothing.
    Node* node = scene_->CreateChild();
    node->SetPosition(Vector3(5.0f, 0.0f, 0.0f));
    node->GetWorldTransform();
    auto* zone = node->CreateComponent<Zone>();
    // The zone is already in the octree, even though no transform change was reported to it.
    ASSERT_TRUE(zone->GetOctant());
    TestBox* box = AddBox(Vector3(6.0f, 0.0f, 0.0f));
    box->SetZone(zone);

    // Disabling the zone resets the drawables it held. Removing the component does the same for
    // one reassigned after re-enabling.
    zone->SetEnabled(false);
    EXPECT_EQ(box->GetZone(), nullptr);

    zone->SetEnabled(true);
    box->SetZone(zone);
    node->RemoveComponent(zone);
    EXPECT_EQ(box->GetZone(), nullptr);
}

TEST_F(ZoneTest, DestroyingTheSceneWithZonesIsClean)
{
    Zone* zone = AddZone(Vector3::ZERO, BoundingBox(-5.0f, 5.0f));
    // A gradient zone with a neighbour at its bottom face. The gradient is computed and a box is
    // linked to the zone before scene_ is released. The test asserts nothing and passes if the
    // teardown returns.
    zone->SetAmbientGradient(true);
    AddZone(Vector3(0.0f, 0.0f, -5.0f), BoundingBox(-2.0f, 2.0f));
    AddBox(Vector3::ZERO)->SetZone(zone);
    zone->GetAmbientStartColor();
    scene_.Reset();
}

TEST_F(ZoneTest, ZoneMaskLooksTheZoneUpAgain)
{
    Zone* zone = AddZone(Vector3::ZERO, BoundingBox(-5.0f, 5.0f));
    TestBox* box = AddBox(Vector3::ZERO);
    box->SetZone(zone);
    // Changing the zone mask makes a drawable inside the zone give up its zone, so it has to be
    // looked up again.
    zone->SetZoneMask(2);
    EXPECT_EQ(zone->GetZoneMask(), 2u);
    EXPECT_EQ(box->GetZone(), nullptr);
}
