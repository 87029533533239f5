// The script classes of sprites and text in the scene: the sprite's reduced element members with its own float
// position, and the Text3D drawable with its text, layout, effect and camera-facing members.
#include "GraphicsAPITestSupport.h"

#include <Morvek/UI/UI.h>

#include <angelscript.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Same UI fixture as the other script UI tests, so sprites can be added to ui.root.
class SpriteText3DScriptTest : public HeadlessScriptTest
{
protected:
    void SetUp() override
    {
        HeadlessScriptTest::SetUp();
        ui_ = new UI(context_);
        context_->RegisterSubsystem(ui_);
        ui_->GetRoot()->SetSize(640, 480);
    }

    void TearDown() override
    {
        ui_->Clear();
        context_->RemoveSubsystem<UI>();
        HeadlessScriptTest::TearDown();
    }

    UI* ui_ = nullptr;
};

}

TEST_F(SpriteText3DScriptTest, SpritesHaveTheirOwnPositionAndTransformMembers)
{
    // Registration must have succeeded before the compile checks mean anything.
    EXPECT_EQ(env_.registrationMessage_, "");
    // The element's integer position and layout members are not a sprite's.
    EXPECT_FALSE(env_.BodyCompiles("Sprite@ s = Sprite(); s.SetPosition(1, 2); s.SetLayout(LM_VERTICAL);"));
    // A sprite's position is a Vector2, so reading it as an IntVector2 must not compile.
    EXPECT_FALSE(env_.BodyCompiles("Sprite@ s = Sprite(); IntVector2 p = s.position;"));
    // minSize is another element member that a sprite lacks.
    EXPECT_FALSE(env_.BodyCompiles("Sprite@ s = Sprite(); s.minSize = IntVector2(1, 1);"));

    // Worked through: the float position keeps 1.5 and -1.25, and SetScale with one value sets
    // both axes, so y reads 2. Setting a 16 by 8 texture makes the image rect the whole texture,
    // and SetFullImageRect restores that after a smaller rect. A sprite still upcasts to UIElement
    // and casts back.
    const ScriptRun run = env_.RunBody(R"(
    Sprite@ s = Sprite("pointer");
    ui.root.AddChild(s);
    s.SetSize(64, 64);
    s.SetPosition(1.5f, -1.25f);
    Report(s.position.x); Report(s.position.y);
    s.position = Vector2(100.0f, 100.0f);
    s.SetHotSpot(32, 32);
    s.rotation = 90.0f;
    s.SetScale(2.0f);
    Report(s.scale.y);
    s.SetScale(1.0f, 1.0f);
    s.hotSpot = IntVector2(32, 32);
    Report(s.hotSpot.x);
    Report(s.rotation);
    Texture2D@ t = Texture2D();
    t.SetSize(16, 8, GetRGBAFormat());
    @s.texture = t;
    Report(s.imageRect.right); Report(s.imageRect.bottom);
    s.imageRect = IntRect(2, 2, 6, 6);
    s.SetFullImageRect();
    Report(s.imageRect.right);
    s.blendMode = BLEND_ADD;
    Report(s.blendMode == BLEND_ADD);
    Report(s.texture is t);
    Report(s.name);
    UIElement@ e = s;
    Report(cast<Sprite>(e) is s);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "1.5|-1.25|2|32|90|16|8|16|true|true|pointer|true");
}

TEST_F(SpriteText3DScriptTest, TextInTheSceneFromScript)
{
    // Worked through: setting color fills all four corners, so the bottom-right green is 1, and
    // changing only the top-left corner leaves the top-right green. Without a font the size reads
    // 12, SetFont with null returns false, and the text has no rows.
    const ScriptRun run = env_.RunBody(R"(
    Scene@ world = Scene();
    world.CreateComponent("Octree");
    Text3D@ label = world.CreateChild("Label").CreateComponent("Text3D");
    label.text = "Hello";
    Report(label.text);
    label.SetAlignment(HA_CENTER, VA_BOTTOM);
    Report(label.horizontalAlignment == HA_CENTER); Report(label.verticalAlignment == VA_BOTTOM);
    label.textAlignment = HA_RIGHT;
    Report(label.textAlignment == HA_RIGHT);
    label.rowSpacing = 1.5f; Report(label.rowSpacing);
    label.wordwrap = true; Report(label.wordwrap);
    label.textEffect = TE_STROKE; Report(label.textEffect == TE_STROKE);
    label.effectColor = Color(1, 0, 0); Report(label.effectColor.r);
    label.effectDepthBias = 0.25f; Report(label.effectDepthBias);
    label.width = 200; Report(label.width);
    label.color = Color(0, 1, 0);
    Report(label.colors[C_BOTTOMRIGHT].g);
    label.colors[C_TOPLEFT] = Color(0, 0, 1);
    Report(label.colors[C_TOPLEFT].b); Report(label.colors[C_TOPRIGHT].g);
    label.opacity = 0.5f; Report(label.opacity);
    Report(label.faceCameraMode == FC_NONE);
    label.faceCameraMode = FC_LOOKAT_Y; Report(label.faceCameraMode == FC_LOOKAT_Y);
    Material@ m = Material();
    @label.material = m;
    Report(label.material is m);
    Report(label.font is null);
    Report(label.fontSize);
    Report(label.SetFont(null, 20));
    Report(label.numRows);
    Drawable@ d = label;
    Report(cast<Text3D>(d) is label);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_),
        "Hello|true|true|true|1.5|true|true|1|0.25|200|1|1|1|0.5|true|true|true|true|12|false|0|true");
}
