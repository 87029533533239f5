// Lights: setters against attributes and record validation, colours and splits, world boxes, frustums and volume
// transforms, both sort values with their edge cases, ray queries and the limiting of a drawable's lights.
#include "DrawableTestSupport.h"

#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Light.h>

using namespace MorvekTest;

namespace
{

class LightTest : public DrawableFixture
{
protected:
    // Builds a light on a new child of scene_, placing and turning the node before the component
    // exists and setting the type last on the component. The light belongs to that node, so the
    // raw pointer is only good while the scene keeps it.
    Light* AddLight(LightType type, const Vector3& position, const Quaternion& rotation = Quaternion::IDENTITY)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        node->SetRotation(rotation);
        auto* light = node->CreateComponent<Light>();
        light->SetLightType(type);
        return light;
    }
};

// What the setter stores, and what loading the attribute stores.
const SetterAttributeCase<Light> LIGHT_VALUE_CASES[] = {
    {"Spot FOV", 200.0f, 160.0f, 160.0f, [](Light& l, const Variant& v) { l.SetFov(v.GetFloat()); }},
    {"Spot FOV", -5.0f, 0.0f, 0.0f, [](Light& l, const Variant& v) { l.SetFov(v.GetFloat()); }},
    {"Shadow Resolution", 0.01f, 0.125f, 0.125f,
        [](Light& l, const Variant& v) { l.SetShadowResolution(v.GetFloat()); }},
    {"Shadow Resolution", 2.0f, 1.0f, 1.0f, [](Light& l, const Variant& v) { l.SetShadowResolution(v.GetFloat()); }},
    {"Near/Farclip Ratio", 0.9f, 0.5f, 0.9f, [](Light& l, const Variant& v) { l.SetShadowNearFarRatio(v.GetFloat()); }},
    {"Near/Farclip Ratio", -0.1f, 0.0f, -0.1f,
        [](Light& l, const Variant& v) { l.SetShadowNearFarRatio(v.GetFloat()); }},
    {"Color", Color(1.0f, 0.5f, 0.2f, 0.3f), Color(1.0f, 0.5f, 0.2f, 1.0f), Color(1.0f, 0.5f, 0.2f, 1.0f),
        [](Light& l, const Variant& v) { l.SetColor(v.GetColor()); }},
    {"Specular Intensity", -1.0f, 0.0f, 0.0f, [](Light& l, const Variant& v) { l.SetSpecularIntensity(v.GetFloat()); }},
    {"Brightness Multiplier", -2.0f, -2.0f, -2.0f, [](Light& l, const Variant& v) { l.SetBrightness(v.GetFloat()); }},
    {"Range", -3.0f, 0.0f, 0.0f, [](Light& l, const Variant& v) { l.SetRange(v.GetFloat()); }},
    {"Spot Aspect Ratio", 0.0f, M_EPSILON, M_EPSILON,
        [](Light& l, const Variant& v) { l.SetAspectRatio(v.GetFloat()); }},
    {"Fade Distance", -1.0f, 0.0f, 0.0f, [](Light& l, const Variant& v) { l.SetFadeDistance(v.GetFloat()); }},
    {"Shadow Fade Distance", -2.0f, 0.0f, 0.0f,
        [](Light& l, const Variant& v) { l.SetShadowFadeDistance(v.GetFloat()); }},
    {"Shadow Intensity", 2.0f, 1.0f, 1.0f, [](Light& l, const Variant& v) { l.SetShadowIntensity(v.GetFloat()); }},
    {"Shadow Intensity", -1.0f, 0.0f, 0.0f, [](Light& l, const Variant& v) { l.SetShadowIntensity(v.GetFloat()); }},
    // Inside the shadow records: the record setters and the attributes validate alike.
    {"Depth Constant Bias", 2.0f, 1.0f, 1.0f,
        [](Light& l, const Variant& v) { l.SetShadowBias(BiasParameters(v.GetFloat(), 0.5f)); }},
    {"Depth Constant Bias", -3.0f, -1.0f, -1.0f,
        [](Light& l, const Variant& v) { l.SetShadowBias(BiasParameters(v.GetFloat(), 0.5f)); }},
    {"Depth Slope Bias", 20.0f, 16.0f, 16.0f,
        [](Light& l, const Variant& v) { l.SetShadowBias(BiasParameters(0.0002f, v.GetFloat())); }},
    {"CSM Splits", Vector4(-1.0f, 5.0f, 10.0f, 0.0f), Vector4(0.0f, 5.0f, 10.0f, 0.0f),
        Vector4(0.0f, 5.0f, 10.0f, 0.0f),
        [](Light& l, const Variant& v) {
            // All four split slots come from the Vector4 under test, and the fade start is held at
            // 0.8, inside the range the fade rows below keep. Only the splits can change: a first
            // split of -1 is raised to 0 and the rest pass through.
            const Vector4 s = v.GetVector4();
            l.SetShadowCascade(CascadeParameters(s.x, s.y, s.z, s.w, 0.8f));
        }},
    {"CSM Fade Start", 0.0f, M_EPSILON, M_EPSILON,
        [](Light& l, const Variant& v) { l.SetShadowCascade(CascadeParameters(1000.0f, 0, 0, 0, v.GetFloat())); }},
    {"CSM Fade Start", 2.0f, 1.0f, 1.0f,
        [](Light& l, const Variant& v) { l.SetShadowCascade(CascadeParameters(1000.0f, 0, 0, 0, v.GetFloat())); }},
    {"CSM Bias Auto Adjust", -3.0f, -3.0f, -3.0f,
        [](Light& l, const Variant& v) {
            // The sixth argument is the bias auto adjust, and 1000, 0, 0, 0 are the default splits
            // checked further down. The row expects -3 to come through both the setter and the
            // attribute unchanged, so this field has no lower bound to hit.
            l.SetShadowCascade(CascadeParameters(1000.0f, 0, 0, 0, 0.8f, v.GetFloat()));
        }},
    {"View Size Quantize", 0.05f, 0.1f, 0.1f,
        [](Light& l, const Variant& v) { l.SetShadowFocus(FocusParameters(true, true, true, v.GetFloat(), 3.0f)); }},
    {"View Size Minimum", 0.5f, 1.0f, 1.0f,
        [](Light& l, const Variant& v) { l.SetShadowFocus(FocusParameters(true, true, true, 0.5f, v.GetFloat())); }},
};

}

TEST_F(LightTest, SettersClampAndRecordsValidateWhereAttributesAllow)
{
    // Runs every row of LIGHT_VALUE_CASES. A new clamp on a Light setter needs a row there, with
    // separate setter and attribute results when they differ. The Near/Farclip Ratio rows show
    // this: the setter turns 0.9 into 0.5 and -0.1 into 0, while the attribute keeps both.
    ExpectSettersAndAttributes(context_, LIGHT_VALUE_CASES);
}

TEST_F(LightTest, AttributesInOrderWithTheirDefaults)
{
    // These are all 32 Light attribute names in registration order. Adding or moving one means
    // editing this list at the same index, or the size check or the name loop fails. Index 1 is
    // the light type and index 9 the shape texture, both used below.
    static const char* const names[] = {"Is Enabled", "Light Type", "Color", "Specular Intensity",
        "Brightness Multiplier", "Range", "Spot FOV", "Spot Aspect Ratio", "Attenuation Texture", "Light Shape Texture",
        "Can Be Occluded", "Cast Shadows", "Per Vertex", "Draw Distance", "Fade Distance", "Shadow Distance",
        "Shadow Fade Distance", "Shadow Intensity", "Shadow Resolution", "Focus To Scene", "Non-uniform View",
        "Auto-Reduce Size", "CSM Splits", "CSM Fade Start", "CSM Bias Auto Adjust", "View Size Quantize",
        "View Size Minimum", "Depth Constant Bias", "Depth Slope Bias", "Near/Farclip Ratio", "View Mask",
        "Light Mask"};
    SharedPtr<Light> light(new Light(context_));
    const Vector<AttributeInfo>* attributes = light->GetAttributes();
    ASSERT_TRUE(attributes);
    // This is an ASSERT because, with a size mismatch, the loop below would read past the end of
    // names.
    ASSERT_EQ(attributes->Size(), sizeof(names) / sizeof(names[0]));
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        EXPECT_EQ(attributes->At(i).name_, names[i]);
        // The shape texture's registered default names the 2D type, which a point light does not report.
        if (i != 9)
        {
            // On a fresh light, each attribute but the shape texture must read back as its
            // registered default, so a changed default shows up here with the attribute's name.
            EXPECT_EQ(light->GetAttribute(i), light->GetAttributeDefault(i)) << names[i];
        }
    }
    EXPECT_EQ(light->GetLightType(), LIGHT_POINT);
    EXPECT_EQ(light->GetDrawableFlags(), DRAWABLE_LIGHT);
    EXPECT_EQ(light->GetShadowCascade().splits, Vector4(1000.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(light->GetShadowCascade().biasAutoAdjust, 1.0f);
    EXPECT_TRUE(light->GetShadowFocus().focus);
    EXPECT_FLOAT_EQ(light->GetShadowBias().constantBias, 0.0002f);
    EXPECT_FLOAT_EQ(light->GetShadowNearFarRatio(), 0.002f);
    // The light type is saved by name.
    EXPECT_STREQ(attributes->At(1).enumNames_[0], "Directional");
    // Only slots 0 and 2 of the enum names are pinned; slot 1 is not checked.
    EXPECT_STREQ(attributes->At(1).enumNames_[2], "Point");
    // The registered default is the 2D type, but a fresh point light reports the cube type, as the
    // next test shows, which is why index 9 is skipped in the loop.
    EXPECT_EQ(attributes->At(9).defaultValue_.GetResourceRef().type, StringHash("Texture2D"));
}

TEST_F(LightTest, ShapeTextureReportsTheCubeTypeForPointLightsWithoutATexture)
{
    SharedPtr<Light> light(new Light(context_));
    // With no texture set, the reference still carries a type, and that type follows the light
    // type. A new light is a point light and reports the cube type; as a spot light it reports
    // Texture2D.
    EXPECT_EQ(light->GetAttribute("Light Shape Texture").GetResourceRef().type, StringHash("TextureCube"));
    EXPECT_TRUE(light->GetAttribute("Light Shape Texture").GetResourceRef().name.Empty());
    light->SetLightType(LIGHT_SPOT);
    EXPECT_EQ(light->GetAttribute("Light Shape Texture").GetResourceRef().type, StringHash("Texture2D"));
    // The attenuation texture is 2D for a spot; the point case is not checked.
    EXPECT_EQ(light->GetAttribute("Attenuation Texture").GetResourceRef().type, StringHash("Texture2D"));
}

TEST_F(LightTest, EffectiveColorNegativeLightsAndDivisor)
{
    SharedPtr<Light> light(new Light(context_));
    // The stored alpha of 0 does not carry through, since the effective colour below has alpha 1.
    light->SetColor(Color(1.0f, 0.5f, 0.25f, 0.0f));
    light->SetBrightness(2.0f);
    light->SetSpecularIntensity(0.5f);
    // The effective colour is the stored rgb times the brightness: (1, 0.5, 0.25) × 2 = (2, 1,
    // 0.5).
    EXPECT_EQ(light->GetEffectiveColor(), Color(2.0f, 1.0f, 0.5f, 1.0f));
    // The divisor is the sum of the effective rgb, 2 + 1 + 0.5 = 3.5, plus 0.000001. The optional
    // argument scales that sum, so 0.5 gives 1.75.
    EXPECT_FLOAT_EQ(light->GetIntensityDivisor(), 3.5f + 0.000001f);
    EXPECT_FLOAT_EQ(light->GetIntensityDivisor(0.5f), 1.75f + 0.000001f);
    EXPECT_FALSE(light->IsNegative());

    light->SetBrightness(-2.0f);
    EXPECT_EQ(light->GetEffectiveColor(), Color(-2.0f, -1.0f, -0.5f, 1.0f));
    // The effective specular stays positive under a negative brightness: 0.5 × 2 = 1.
    EXPECT_FLOAT_EQ(light->GetEffectiveSpecularIntensity(), 1.0f);
    EXPECT_TRUE(light->IsNegative());
    // The colour sum is floored at 0, so the divisor never reaches 0.
    EXPECT_FLOAT_EQ(light->GetIntensityDivisor(), 0.000001f);
}

TEST_F(LightTest, ShadowSplitsCountWhileEachLiesBeyondTheLast)
{
    struct SplitCase
    {
        Vector4 splits;
        int count;
    };
    // Counting stops at the first split that is not greater than the one before, even if a later
    // split is. So (10, 20, 15, 40) counts 2, and the equal pair in (10, 20, 30, 30) stops it at
    // 3.
    const SplitCase cases[] = {
        {Vector4(10.0f, 5.0f, 20.0f, 30.0f), 1},
        {Vector4(1000.0f, 0.0f, 0.0f, 0.0f), 1},
        {Vector4(10.0f, 20.0f, 15.0f, 40.0f), 2},
        {Vector4(10.0f, 20.0f, 30.0f, 30.0f), 3},
        {Vector4(10.0f, 20.0f, 30.0f, 40.0f), 4},
    };
    SharedPtr<Light> light(new Light(context_));
    for (const SplitCase& c : cases)
    {
        light->SetShadowCascade(CascadeParameters(c.splits.x, c.splits.y, c.splits.z, c.splits.w, 0.8f));
        EXPECT_EQ(light->GetNumShadowSplits(), c.count) << c.splits.ToString().CString();
    }
    // This is read after the last case, (10, 20, 30, 40), so the range is its fourth split, 40.
    EXPECT_FLOAT_EQ(light->GetShadowCascade().GetShadowRange(), 40.0f);
}

TEST_F(LightTest, WorldBoxesFollowTheTypeRangeAndNode)
{
    Light* light = AddLight(LIGHT_POINT, Vector3(5.0f, 6.0f, 7.0f));
    light->SetRange(3.0f);
    // A point light's box is its node position plus and minus the range: (5, 6, 7) ± 3.
    EXPECT_EQ(light->GetWorldBoundingBox(), BoundingBox(Vector3(2.0f, 3.0f, 4.0f), Vector3(8.0f, 9.0f, 10.0f)));

    // Directional: everything, wherever the node is.
    light->SetLightType(LIGHT_DIRECTIONAL);
    EXPECT_EQ(light->GetWorldBoundingBox(), BoundingBox(-M_LARGE_VALUE, M_LARGE_VALUE));
    // Moving the node must leave a directional light's box unchanged.
    light->GetNode()->SetPosition(Vector3(1000.0f, 0.0f, 0.0f));
    EXPECT_EQ(light->GetWorldBoundingBox(), BoundingBox(-M_LARGE_VALUE, M_LARGE_VALUE));

    light->SetLightType(LIGHT_SPOT);
    // If the scale of 4 were applied, the cone would reach 12; the checks below find 3.
    light->GetNode()->SetScale(4.0f);
    light->SetFov(90.0f);
    EXPECT_EQ(light->GetWorldBoundingBox(), BoundingBox(light->GetFrustum()));
    // A 90 degree cone of range 3 along +z, the node's scale left out.
    const BoundingBox& box = light->GetWorldBoundingBox();
    EXPECT_NEAR(box.max.z, 3.0f, 1e-4f);
    // The node now sits at x = 1000, and a 90 degree cone has half width tan 45 × 3 = 3 at depth
    // 3, so the box reaches x = 1003.
    EXPECT_NEAR(box.max.x, 1003.0f, 1e-3f);
    // The box starts 0.01 in front of the light rather than at it, matching the frustum test
    // below, where a point 0.005 ahead is outside.
    EXPECT_NEAR(box.min.z, 0.01f, 1e-4f);
    // The light still has an octant after three type changes and a move.
    EXPECT_TRUE(light->GetOctant());
}

TEST_F(LightTest, FrustumIsTheSpotConeWithoutTheNodeScale)
{
    // Pitching 90 degrees about the right axis turns the light's +z toward -y, so depth is
    // measured downward from y = 10.
    Light* light = AddLight(LIGHT_SPOT, Vector3(0.0f, 10.0f, 0.0f), Quaternion(90.0f, Vector3::RIGHT));
    // The uneven scale would skew the cone if applied; the checks below use the unscaled range of
    // 20 and fov of 60.
    light->GetNode()->SetScale(Vector3(2.0f, 3.0f, 4.0f));
    light->SetRange(20.0f);
    light->SetFov(60.0f);
    light->SetAspectRatio(2.0f);
    const Frustum frustum = light->GetFrustum();
    // Pitched down 90 degrees: the cone points along -y.
    EXPECT_EQ(frustum.IsInside(Vector3(0.0f, -9.0f, 0.0f)), INSIDE);
    // (0, -9, 0) is at depth 19, within range 20, while (0, -10.5, 0) is at depth 20.5, past it.
    EXPECT_EQ(frustum.IsInside(Vector3(0.0f, -10.5f, 0.0f)), OUTSIDE);
    // This point is at depth 0.005, nearer than the near plane.
    EXPECT_EQ(frustum.IsInside(Vector3(0.0f, 10.0f - 0.005f, 0.0f)), OUTSIDE);
    // At depth 10 the half height is tan 30 * 10 = 5.77 and the half width twice that.
    EXPECT_EQ(frustum.IsInside(Vector3(11.0f, 0.0f, 0.0f)), INSIDE);
    // The aspect of 2 widens x: at depth 10 the half width is 2 × 5.77 = 11.55, so x = 11 is
    // inside and x = 12 outside.
    EXPECT_EQ(frustum.IsInside(Vector3(12.0f, 0.0f, 0.0f)), OUTSIDE);

    SharedPtr<Light> loose(new Light(context_));
    loose->SetLightType(LIGHT_SPOT);
    // A light with no node builds its frustum at the origin along +z, from its default range and
    // fov, and these take in a point at depth 5.
    EXPECT_EQ(loose->GetFrustum().IsInside(Vector3(0.0f, 0.0f, 5.0f)), INSIDE);
}

TEST_F(LightTest, VolumeTransformsForEachType)
{
    SharedPtr<Light> loose(new Light(context_));
    // With no node, the volume transform is identity.
    EXPECT_TRUE(loose->GetVolumeTransform(nullptr).Equals(Matrix3x4::IDENTITY));

    const Quaternion rotation(30.0f, Vector3::UP);
    Light* light = AddLight(LIGHT_POINT, Vector3(1.0f, 2.0f, 3.0f), rotation);
    light->SetRange(4.0f);
    // A point volume is centred on the node, scaled evenly by the range of 4, and the node's 30
    // degree turn is dropped.
    EXPECT_TRUE(
        light->GetVolumeTransform(nullptr).Equals(Matrix3x4(Vector3(1.0f, 2.0f, 3.0f), Quaternion::IDENTITY, 4.0f)));

    light->SetLightType(LIGHT_SPOT);
    light->SetFov(90.0f);
    light->SetAspectRatio(0.5f);
    // A spot keeps the node's rotation. At 90 degrees tan 45 = 1, so the half height at range 4 is
    // 4, z is the range, and x is 0.5 × 4 = 2 from the aspect.
    EXPECT_TRUE(light->GetVolumeTransform(nullptr).Equals(
        Matrix3x4(Vector3(1.0f, 2.0f, 3.0f), rotation, Vector3(0.5f * 4.0f, 4.0f, 4.0f))));

    Node* cameraNode = scene_->CreateChild();
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetNearClip(1.0f);
    // Clips of 1 and 101 put the mean clip distance at (1 + 101) / 2 = 51.
    camera->SetFarClip(101.0f);
    Vector3 nearSize;
    Vector3 farSize;
    camera->GetFrustumSize(nearSize, farSize);
    light->SetLightType(LIGHT_DIRECTIONAL);
    // For a directional light, the volume is a camera-space quad at depth 51, sized to the far
    // plane's width and height with unit depth, then carried into the world by the camera's
    // transform.
    const Matrix3x4 expected = camera->GetEffectiveWorldTransform() *
        Matrix3x4(Vector3(0.0f, 0.0f, 51.0f), Quaternion::IDENTITY, Vector3(farSize.x, farSize.y, 1.0f));
    // The camera sits at z = -10 looking along +z, which puts the translation checked next at -10
    // + 51 = 41.
    EXPECT_TRUE(light->GetVolumeTransform(camera).Equals(expected));
    // The far plane's middle lies at the camera's z plus the mean of its clips.
    EXPECT_NEAR(light->GetVolumeTransform(camera).Translation().z, 41.0f, 1e-4f);

    camera->SetOrthographic(true);
    // The sizes are read again because switching to orthographic changes the far plane's size.
    camera->GetFrustumSize(nearSize, farSize);
    // In orthographic mode the depth is 50.5, half of the far clip of 101, so the near clip no
    // longer enters.
    const Matrix3x4 ortho = camera->GetEffectiveWorldTransform() *
        Matrix3x4(Vector3(0.0f, 0.0f, 50.5f), Quaternion::IDENTITY, Vector3(farSize.x, farSize.y, 1.0f));
    EXPECT_TRUE(light->GetVolumeTransform(camera).Equals(ortho));
}

TEST_F(LightTest, DistanceSortValuesPutNegativeLightsFirst)
{
    struct SortCase
    {
        LightType type;
        float brightness;
        float distance;
        float expected;
    };
    // This is the divisor that rows with brightness 1 expect: the default colour's rgb sum of 3,
    // plus 0.000001.
    const float white = 3.0f + 0.000001f;
    // A positive light's value is its distance over the divisor, so nearer and brighter lights
    // sort lower; the spot at brightness 2 has divisor 6 and gives 6 / 6. A directional light
    // ignores the given distance. Negative rows come out below zero, ahead of every positive
    // value, and the negative directional row gives -100000000 × 0.000001 = -100.
    const SortCase cases[] = {
        {LIGHT_DIRECTIONAL, 1.0f, 50.0f, 0.000001f / white},
        {LIGHT_POINT, 1.0f, 6.0f, 6.0f / white},
        {LIGHT_SPOT, 2.0f, 6.0f, 6.0f / (6.0f + 0.000001f)},
        // The distance is floored at 0.01.
        {LIGHT_POINT, 1.0f, 0.0f, 0.01f / white},
        {LIGHT_POINT, 1.0f, -5.0f, 0.01f / white},
        // Negative lights: the floored colour sum makes the divisor 0.000001.
        {LIGHT_POINT, -1.0f, 6.0f, -6.0f * 0.000001f},
        {LIGHT_DIRECTIONAL, -1.0f, 6.0f, -100000000.0f * 0.000001f},
    };
    for (const SortCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.brightness << " " << c.distance);
        SharedPtr<Light> light(new Light(context_));
        light->SetLightType(c.type);
        light->SetBrightness(c.brightness);
        // The float overload is the distance form; the box overload is tested next.
        light->SetIntensitySortValue(c.distance);
        EXPECT_FLOAT_EQ(light->GetSortValue(), c.expected);
    }
}

TEST_F(LightTest, BoxSortValuesForPointAndDirectionalLights)
{
    // The box spans -1 to 1 on each axis, so a light at x = 6 lies 5 units from its +x face.
    const BoundingBox box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    const float white = 3.0f + 0.000001f;

    Light* directional = AddLight(LIGHT_DIRECTIONAL, Vector3(100.0f, 0.0f, 0.0f));
    // A directional light ignores both the box and its own far-off position, and counts at full
    // strength.
    directional->SetIntensitySortValue(box);
    EXPECT_FLOAT_EQ(directional->GetSortValue(), 1.0f / white);

    // Inside the box: full strength.
    Light* point = AddLight(LIGHT_POINT, Vector3(0.5f, 0.0f, 0.0f));
    point->SetIntensitySortValue(box);
    EXPECT_FLOAT_EQ(point->GetSortValue(), 1.0f / white);

    // Five units from the box face with range 10: attenuation 1 - 0.5^2.
    point->GetNode()->SetPosition(Vector3(6.0f, 0.0f, 0.0f));
    point->SetIntensitySortValue(box);
    // The attenuation scales the colour sum in the divisor, 3 × 0.75 = 2.25, so a weaker light
    // gets a larger value.
    EXPECT_FLOAT_EQ(point->GetSortValue(), 1.0f / (3.0f * 0.75f + 0.000001f));

    // Brightness does not count; the stored colour does.
    point->SetBrightness(10.0f);
    point->SetIntensitySortValue(box);
    EXPECT_FLOAT_EQ(point->GetSortValue(), 1.0f / (3.0f * 0.75f + 0.000001f));

    // Beyond the range the attenuation bottoms out.
    point->GetNode()->SetPosition(Vector3(40.0f, 0.0f, 0.0f));
    point->SetIntensitySortValue(box);
    // The attenuation floor is 0.000001, which leaves a divisor of 3 × 0.000001 + 0.000001; a
    // larger value here means a less important light.
    EXPECT_FLOAT_EQ(point->GetSortValue(), 1.0f / (3.0f * 0.000001f + 0.000001f));

    // A zero range stays finite.
    point->SetRange(0.0f);
    point->SetIntensitySortValue(box);
    // Only finiteness is required with range 0; the exact value is left open.
    EXPECT_TRUE(std::isfinite(point->GetSortValue()));

    // A negative light: the colour sum is clamped to 0, the least important value.
    point->SetRange(10.0f);
    point->SetColor(Color(-1.0f, -1.0f, -1.0f));
    point->SetIntensitySortValue(box);
    // 1 / 0.000001 = 1000000, above any value a positive light reaches in this test, so by this
    // measure a negative light sorts last.
    EXPECT_FLOAT_EQ(point->GetSortValue(), 1.0f / 0.000001f);
}

TEST_F(LightTest, BoxSortValuesForSpotLightsStayFinite)
{
    const BoundingBox box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    // full and none are the two bounds: divisor 3 at full strength, and 3 × 0.000001 + 0.000001 at
    // the attenuation floor.
    const float full = 1.0f / (3.0f + 0.000001f);
    const float none = 1.0f / (3.0f * 0.000001f + 0.000001f);

    // Straight ahead on the axis (the spot looks along +z).
    Light* spot = AddLight(LIGHT_SPOT, Vector3(0.0f, 0.0f, -10.0f));
    spot->SetIntensitySortValue(box);
    EXPECT_FLOAT_EQ(spot->GetSortValue(), full);

    // Far off the axis: outside the cone.
    spot->GetNode()->SetPosition(Vector3(30.0f, 0.0f, -10.0f));
    spot->SetIntensitySortValue(box);
    EXPECT_FLOAT_EQ(spot->GetSortValue(), none);

    // Partly off the axis: in between.
    spot->GetNode()->SetPosition(Vector3(3.0f, 0.0f, -10.0f));
    spot->SetIntensitySortValue(box);
    EXPECT_GT(spot->GetSortValue(), full);
    // At x = 3, 10 units behind the box, the box lies between the cone's axis and its edge, so the
    // value falls strictly between the bounds. The exact number is not pinned.
    EXPECT_LT(spot->GetSortValue(), none);

    // The box centre projects onto the light itself: the light sits at the centre, or the box lies beside it.
    // Both divide by a zero distance along the axis, kept finite by the floor.
    struct Place
    {
        Vector3 position;
        float expected;
    };
    // The rows put the light at the box centre (full), 5 units beside the centre along -x (none),
    // and on the box's +z face with the centre behind it (full).
    const Place places[] = {
        {Vector3::ZERO, full},
        {Vector3(-5.0f, 0.0f, 0.0f), none},
        {Vector3(0.0f, 0.0f, 1.0f), full},
    };
    for (const Place& place : places)
    {
        spot->GetNode()->SetPosition(place.position);
        spot->SetIntensitySortValue(box);
        EXPECT_TRUE(std::isfinite(spot->GetSortValue())) << place.position.ToString().CString();
        EXPECT_FLOAT_EQ(spot->GetSortValue(), place.expected) << place.position.ToString().CString();
    }

    // A closed cone (fov 0) stays finite too.
    spot->SetFov(0.0f);
    spot->GetNode()->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    spot->SetIntensitySortValue(box);
    // With fov 0, only the straight-ahead place keeps full strength, and 3 units off the axis
    // falls to the floor.
    EXPECT_FLOAT_EQ(spot->GetSortValue(), full);
    spot->GetNode()->SetPosition(Vector3(3.0f, 0.0f, -10.0f));
    spot->SetIntensitySortValue(box);
    EXPECT_FLOAT_EQ(spot->GetSortValue(), none);
}

TEST_F(LightTest, LimitingSortsNegativeLightsLast)
{
    TestBox* box = AddBox(Vector3::ZERO, 2.0f);
    Light* negative = AddLight(LIGHT_POINT, Vector3(0.0f, 2.0f, 0.0f));
    negative->SetColor(Color(-1.0f, -1.0f, -1.0f));
    Light* spot = AddLight(LIGHT_SPOT, Vector3::ZERO);
    Light* far = AddLight(LIGHT_POINT, Vector3(0.0f, 8.0f, 0.0f));
    box->AddLight(negative);
    box->AddLight(spot);
    box->AddLight(far);
    // Only one light may stay per-pixel; the test expects the others to move to the vertex list
    // rather than be dropped.
    box->SetMaxLights(1);
    box->LimitLights();
    ASSERT_EQ(box->GetLights().Size(), 1u);
    // The spot sits at the box's position at full strength, which gives the lowest box sort value
    // of the three.
    EXPECT_EQ(box->GetLights()[0], spot);
    ASSERT_EQ(box->GetVertexLights().Size(), 2u);
    // Order follows the box sort values. The far point light is attenuated but still positive,
    // while the negative light's clamped colour sum gives 1 / 0.000001, the largest value, so it
    // comes last.
    EXPECT_EQ(box->GetVertexLights()[0], far);
    EXPECT_EQ(box->GetVertexLights()[1], negative);
}

TEST_F(LightTest, RayQueriesHitTheLightVolumes)
{
    Light* point = AddLight(LIGHT_POINT, Vector3(0.0f, 0.0f, 10.0f));
    point->SetRange(2.0f);
    Light* directional = AddLight(LIGHT_DIRECTIONAL, Vector3::ZERO);
    // The ray starts at the origin along +z, and the point light's radius-2 sphere around z = 10
    // is first met at z = 8.
    const Ray ray(Vector3::ZERO, Vector3::FORWARD);

    struct RayCase
    {
        RayQueryLevel level;
        float maxDistance;
        float expected;
    };
    // In the last row, a hit at exactly the maximum distance of 8 is not reported, so results stay
    // empty.
    const RayCase cases[] = {
        {RAY_AABB, M_INFINITY, 8.0f},
        {RAY_OBB, M_INFINITY, 8.0f},
        {RAY_TRIANGLE, M_INFINITY, 8.0f},
        {RAY_TRIANGLE, 8.0f, -1.0f},
    };
    for (const RayCase& c : cases)
    {
        PODVector<RayQueryResult> results;
        RayOctreeQuery query(results, ray, c.level, c.maxDistance);
        point->ProcessRayQuery(query, results);
        // The directional light is queried too, but it adds no result; the size check allows only
        // the point light.
        directional->ProcessRayQuery(query, results);
        if (c.expected < 0.0f)
        {
            EXPECT_TRUE(results.Empty());
            continue;
        }
        ASSERT_EQ(results.Size(), 1u) << c.level;
        EXPECT_NEAR(results[0].distance_, c.expected, 1e-4f);
        EXPECT_EQ(results[0].drawable_, point);
        EXPECT_EQ(results[0].node_, point->GetNode());
        // The normal faces back along the ray, toward the origin.
        EXPECT_EQ(results[0].normal_, -Vector3::FORWARD);
        EXPECT_EQ(results[0].subObject_, M_MAX_UNSIGNED);
        EXPECT_TRUE(results[0].position_.Equals(Vector3(0.0f, 0.0f, c.expected)));
    }

    // A spot's triangle level is its cone: a ray beside the cone but inside its box misses.
    Light* spot = AddLight(LIGHT_SPOT, Vector3(20.0f, 0.0f, 0.0f));
    spot->SetFov(90.0f);
    // The ray starts 5 units behind the light, so entering at depth 3 puts the hit 8 along it.
    const Ray beside(Vector3(20.0f + 3.0f, 3.0f, -5.0f), Vector3::FORWARD);
    PODVector<RayQueryResult> results;
    RayOctreeQuery boxQuery(results, beside, RAY_AABB);
    spot->ProcessRayQuery(boxQuery, results);
    // At box level the ray hits, but this distance is not checked.
    EXPECT_EQ(results.Size(), 1u);
    results.Clear();
    RayOctreeQuery coneQuery(results, beside, RAY_TRIANGLE);
    spot->ProcessRayQuery(coneQuery, results);
    ASSERT_EQ(results.Size(), 1u);
    // Enters the cone where its half width reaches 3, at depth 3 in front of the light.
    EXPECT_NEAR(results[0].distance_, 8.0f, 1e-3f);
}

TEST_F(LightTest, UpdateBatchesMeasuresTheCameraDistance)
{
    Node* cameraNode = scene_->CreateChild();
    auto* camera = cameraNode->CreateComponent<Camera>();
    FrameInfo frame;
    frame.camera = camera;
    Light* point = AddLight(LIGHT_POINT, Vector3(0.0f, 0.0f, 7.0f));
    // The camera node is left at the origin, so the distance is the light's 7 units along z.
    point->UpdateBatches(frame);
    EXPECT_FLOAT_EQ(point->GetDistance(), 7.0f);
    point->SetLightType(LIGHT_DIRECTIONAL);
    point->UpdateBatches(frame);
    // A directional light reports distance 0 wherever its node is.
    EXPECT_FLOAT_EQ(point->GetDistance(), 0.0f);
}

TEST_F(LightTest, DebugGeometryPerType)
{
    auto* debug = scene_->CreateComponent<DebugRenderer>();
    Light* light = AddLight(LIGHT_POINT, Vector3::ZERO);
    light->DrawDebugGeometry(debug, true);
    // With the depth test on, a point light gives exactly 128 lines in the depth-tested list.
    EXPECT_EQ(debug->GetLines().Size(), 128u);
    // A null renderer must be accepted, and the call must return without drawing.
    light->DrawDebugGeometry(nullptr, true);

    debug->ClearLines();
    light->SetLightType(LIGHT_SPOT);
    light->DrawDebugGeometry(debug, false);
    // With the depth test off, the spot's 12 lines go to the no-depth list instead.
    EXPECT_EQ(debug->GetNoDepthLines().Size(), 12u);

    debug->ClearLines();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetBrightness(0.5f);
    light->DrawDebugGeometry(debug, true);
    // Nine small spheres with a line each.
    ASSERT_EQ(debug->GetLines().Size(), 9u * 129u);
    // This line carries the effective colour, white × 0.5, packed with ToUInt.
    EXPECT_EQ(debug->GetLines()[128].color_, Color(0.5f, 0.5f, 0.5f).ToUInt());

    debug->ClearLines();
    light->SetEnabled(false);
    // A disabled light draws nothing at all.
    light->DrawDebugGeometry(debug, true);
    EXPECT_TRUE(debug->GetLines().Empty());
}
