// Buttons and check boxes styled with the default style in a real engine window, driven by the window system's
// own mouse and key events through the user interface's routing.
#include "WidgetWindowTestSupport.h"

#include <Common/EngineHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/UI.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// The layout has a 320x240 panel holding a button and a check box. The button "ok" sits at (20,
// 20) with size 80x30, so it spans x 20 to 100 and y 20 to 50. Its repeat delay is 0. Its "label"
// child uses style "none", so the default style leaves the label's position and size alone. The
// check box gets only a position; its size comes from the style.
const char* const LAYOUT = R"(<element>
	<attribute name="Size" value="320 240" />
	<element type="Button">
		<attribute name="Name" value="ok" />
		<attribute name="Position" value="20 20" />
		<attribute name="Size" value="80 30" />
		<attribute name="Repeat Delay" value="0" />
		<element type="BorderImage" style="none">
			<attribute name="Name" value="label" />
			<attribute name="Position" value="10 5" />
			<attribute name="Size" value="20 10" />
		</element>
	</element>
	<element type="CheckBox">
		<attribute name="Name" value="box" />
		<attribute name="Position" value="20 80" />
	</element>
</element>)";

class ButtonWindowTest : public WidgetWindowTest
{
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        // A fatal failure in the base SetUp leaves the engine or UI unusable, so setup stops
        // there.
        if (HasFatalFailure())
            return;
        // Long double-click and drag-start intervals keep back-to-back clicks from being taken as
        // double clicks or drags.
        ui_->SetDoubleClickInterval(1000.0f);
        ui_->SetDragBeginInterval(1000.0f);

        style_ = cache_->GetResource<XMLFile>("UI/DefaultStyle.xml");
        ASSERT_TRUE(style_);
        SharedPtr<XMLFile> layout(new XMLFile(context_));
        ASSERT_TRUE(layout->FromString(LAYOUT));
        SharedPtr<UIElement> root = ui_->LoadLayout(layout, style_);
        ASSERT_TRUE(root);
        // The loaded panel goes under the UI root, so mouse and key events are routed to it.
        ui_->GetRoot()->AddChild(root);
        button_ = static_cast<Button*>(root->GetChild("ok"));
        box_ = static_cast<CheckBox*>(root->GetChild("box"));
        ASSERT_TRUE(button_ && box_);
        // The recorder is made last, so nothing sent while loading the layout is recorded.
        recorder_ = new EventRecorder(context_, {"Pressed", "Released", "Toggled"});
    }

    void TearDown() override
    {
        // The recorder and the style are released before the base TearDown shuts the engine down.
        recorder_.Reset();
        style_.Reset();
        WidgetWindowTest::TearDown();
    }

    void MoveTo(int x, int y)
    {
        MovePointer(x, y);
        // Checks that Input saw the pointer move before any click depends on that position.
        ASSERT_EQ(IntVector2(x, y), input_->GetMousePosition());
    }

    void Mouse(bool down, int button = SDL_BUTTON_LEFT)
    {
        ASSERT_TRUE(PushMouseButton(button, down));
        // One frame is run after the window event, so the UI routes the button change before the
        // test checks state.
        engine_->RunFrame();
    }

    SharedPtr<XMLFile> style_;
    Button* button_ = nullptr;
    CheckBox* box_ = nullptr;
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(ButtonWindowTest, TheDefaultStyleGivesTheWidgetsTheAtlas)
{
    for (BorderImage* image : {static_cast<BorderImage*>(button_), static_cast<BorderImage*>(box_)})
    {
        SCOPED_TRACE(image->GetTypeName().CString());
        ASSERT_NE(nullptr, image->GetTexture());
        EXPECT_EQ(String("Textures/UI.png"), image->GetTexture()->GetName());
        // The default style's atlas is 128 texels wide, and both widgets get a non-zero image rect
        // and border from it.
        EXPECT_EQ(128, image->GetTexture()->GetWidth());
        EXPECT_NE(IntRect::ZERO, image->GetImageRect());
        EXPECT_NE(IntRect::ZERO, image->GetBorder());
    }
    EXPECT_EQ(IntVector2(16, 16), box_->GetSize()) << "the style gives the box its size";
    // One frame is enough for the styled widgets to produce draw batches.
    engine_->RunFrame();
    EXPECT_FALSE(ui_->GetBatches().Empty());
}

TEST_F(ButtonWindowTest, ClicksPressReleaseAndShiftTheChildren)
{
    UIElement* label = button_->GetChild("label");
    const IntVector2 labelAt = label->GetScreenPosition();
    // (40, 30) lies inside the button's area of x 20–100 and y 20–50.
    MoveTo(40, 30);
    Mouse(true);
    EXPECT_TRUE(button_->IsPressed());
    EXPECT_EQ(labelAt + IntVector2(1, 1), label->GetScreenPosition()) << "the style's pressed child offset";
    // The layout's repeat delay is 0 but the rate stays at its default of 0, so the held button
    // sends only one "Pressed".
    ASSERT_EQ(1u, recorder_->Of("Pressed").size()) << "no repeat without a rate";
    EXPECT_EQ(Variant(button_), recorder_->Of("Pressed")[0].Get("Element"));
    Mouse(false);
    EXPECT_FALSE(button_->IsPressed());
    EXPECT_EQ(labelAt, label->GetScreenPosition());
    ASSERT_EQ(1u, recorder_->Of("Released").size());

    // Held and dragged off: released without "Released" at the next frame, and the later let-go says nothing.
    recorder_->Clear();
    Mouse(true);
    EXPECT_TRUE(button_->IsPressed());
    // (200, 200) is outside the button, and leaving it releases the button by the time MoveTo
    // returns.
    MoveTo(200, 200);
    EXPECT_FALSE(button_->IsPressed());
    Mouse(false);
    EXPECT_EQ(0u, recorder_->Of("Released").size());
}

TEST_F(ButtonWindowTest, ConfirmKeysReachTheFocusedButton)
{
    // TapKey goes through the window system's events. Before focus is set, Return reaches no
    // button.
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(0u, recorder_->Of("Pressed").size()) << "not focused";
    ui_->SetFocusElement(button_);
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    TapKey(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER);
    TapKey(SDLK_SPACE, SDL_SCANCODE_SPACE);
    EXPECT_EQ(3u, recorder_->Of("Pressed").size());
    EXPECT_EQ(3u, recorder_->Of("Released").size());
    // Each confirm key finishes a full press and release before the next key starts.
    EXPECT_EQ((std::vector<std::string>{"Pressed", "Released", "Pressed", "Released", "Pressed", "Released"}),
        recorder_->Names());
}

TEST_F(ButtonWindowTest, CheckBoxesToggleByLeftClickAndSpace)
{
    // (28, 88) lies inside the 16x16 box placed at (20, 80).
    MoveTo(28, 88);
    Mouse(true);
    Mouse(false);
    EXPECT_TRUE(box_->IsChecked());
    EXPECT_TRUE(box_->HasFocus());
    // A right click neither toggles the box nor undoes the left click.
    Mouse(true, SDL_BUTTON_RIGHT);
    Mouse(false, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(box_->IsChecked());
    // Space reaches the box because the left click gave it focus.
    TapKey(SDLK_SPACE, SDL_SCANCODE_SPACE);
    EXPECT_FALSE(box_->IsChecked());
    const std::vector<EventRecorder::Record> toggles = recorder_->Of("Toggled");
    ASSERT_EQ(2u, toggles.size());
    EXPECT_TRUE(toggles[0].Get("State").GetBool());
    EXPECT_FALSE(toggles[1].Get("State").GetBool());
}
