// On-screen joysticks on a real window: layouts turned into joysticks with their bindings (and a failing one into
// none), touches from the window system's queue pressing buttons and hats as joystick, key and mouse input, IDs
// reused, visibility and removal.
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/UI.h>

#include <Common/EngineHarness.h>
#include <Common/InitializedWindowTest.h>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// Three buttons (plain, bound to the space key, bound to the left mouse button), an axis, a hat sending hat events
/// and a hat bound to four keys, on a 320 x 240 window.
const char* const LAYOUT = R"(<element>
	<attribute name="Name" value="Pad" />
	<element type="BorderImage">
		<attribute name="Name" value="Button0" />
		<attribute name="Position" value="0 0" />
		<attribute name="Size" value="40 40" />
		<attribute name="Is Enabled" value="true" />
	</element>
	<element type="BorderImage">
		<attribute name="Name" value="Button1" />
		<attribute name="Position" value="50 0" />
		<attribute name="Size" value="40 40" />
		<attribute name="Is Enabled" value="true" />
		<element type="Text">
			<attribute name="Name" value="KeyBinding" />
			<attribute name="Text" value="SPACE" />
		</element>
	</element>
	<element type="BorderImage">
		<attribute name="Name" value="Button2" />
		<attribute name="Position" value="100 0" />
		<attribute name="Size" value="40 40" />
		<attribute name="Is Enabled" value="true" />
		<element type="Text">
			<attribute name="Name" value="MouseButtonBinding" />
			<attribute name="Text" value="LEFT" />
		</element>
	</element>
	<element type="BorderImage">
		<attribute name="Name" value="Axis0" />
		<attribute name="Position" value="250 0" />
		<attribute name="Size" value="10 10" />
	</element>
	<element type="BorderImage">
		<attribute name="Name" value="Hat0" />
		<attribute name="Position" value="0 100" />
		<attribute name="Size" value="90 90" />
		<attribute name="Is Enabled" value="true" />
	</element>
	<element type="BorderImage">
		<attribute name="Name" value="Hat1" />
		<attribute name="Position" value="150 100" />
		<attribute name="Size" value="90 90" />
		<attribute name="Is Enabled" value="true" />
		<element type="Text">
			<attribute name="Name" value="KeyBinding" />
			<attribute name="Text" value="W  S A D" />
		</element>
	</element>
</element>)";

/// A finger event at a window pixel, pushed as the window system would queue it.
void Touch(unsigned type, int x, int y)
{
    const float fx = (static_cast<float>(x) + 0.5f) / 320.0f;
    const float fy = (static_cast<float>(y) + 0.5f) / 240.0f;
    ASSERT_TRUE(PushFinger(type, 1, fx, fy, 0.0f, 0.0f, 1.0f));
}

class ScreenJoystickTest : public InitializedWindowTest
{
protected:
    ScreenJoystickTest() : InitializedWindowTest(CoreData::With) {}

    void SetUp() override
    {
        InitializedWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Focus();
        layout_ = new XMLFile(context_);
        MemoryBuffer buffer(LAYOUT, static_cast<unsigned>(std::strlen(LAYOUT)));
        ASSERT_TRUE(layout_->Load(buffer));
        recorder_ = new EventRecorder(context_,
            {"JoystickButtonDown", "JoystickButtonUp", "JoystickHatMove", "KeyDown", "KeyUp", "MouseButtonDown",
                "MouseButtonUp"});
    }

    void TearDown() override
    {
        recorder_.Reset();
        layout_.Reset();
        InitializedWindowTest::TearDown();
    }

    /// The events one finger event leads to, each with its telling value: "JoystickButtonDown 0",
    /// "JoystickHatMove 0 1", "KeyDown 32", "MouseButtonDown 1".
    std::vector<std::string> Step(unsigned type, int x, int y)
    {
        recorder_->Clear();
        Touch(type, x, y);
        engine_->RunFrame();
        std::vector<std::string> lines;
        for (const EventRecorder::Record& record : recorder_->records_)
        {
            std::string line = record.name_;
            if (record.name_.rfind("Joystick", 0) == 0)
            {
                EXPECT_EQ(record.Get("JoystickID").GetInt(), joystickID_);
                line += " " + std::to_string(record.Get("Button").GetInt());
                if (record.Has("Position"))
                    line += " " + std::to_string(record.Get("Position").GetInt());
            }
            else if (record.name_.rfind("Key", 0) == 0)
                line += " " + std::to_string(record.Get("Key").GetInt());
            else
                line += " " + std::to_string(record.Get("Button").GetInt());
            lines.push_back(line);
        }
        return lines;
    }

    SharedPtr<XMLFile> layout_;
    SharedPtr<EventRecorder> recorder_;
    int joystickID_ = -1;
};

using Lines = std::vector<std::string>;

}

TEST_F(ScreenJoystickTest, LayoutsBecomeJoysticksWithTheirBindings)
{
    const int id = input_->AddScreenJoystick(layout_);
    ASSERT_EQ(id, 0x40000000);
    JoystickState* state = input_->GetJoystick(id);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->name_, "Pad");
    EXPECT_EQ(state->joystick_, nullptr);
    EXPECT_EQ(state->GetNumButtons(), 3u);
    EXPECT_EQ(state->GetNumAxes(), 1u);
    EXPECT_EQ(state->GetNumHats(), 2u);
    UIElement* root = state->screenJoystick_;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), context_->GetSubsystem<UI>()->GetRoot());
    EXPECT_EQ(root->GetSize(), IntVector2(320, 240));

    EXPECT_TRUE(root->GetChild("Button0")->GetVar(VAR_BUTTON_KEY_BINDING).IsEmpty());
    EXPECT_EQ(root->GetChild("Button1")->GetVar(VAR_BUTTON_KEY_BINDING).GetInt(), 32);
    EXPECT_FALSE(root->GetChild("Button1")->GetChild("KeyBinding")->IsVisible());
    EXPECT_EQ(root->GetChild("Button2")->GetVar(VAR_BUTTON_MOUSE_BUTTON_BINDING).GetInt(), 1);
    EXPECT_EQ(root->GetChild("Hat1")->GetVar(VAR_BUTTON_KEY_BINDING).GetString(), "WSAD");
    PODVector<UIElement*> all;
    root->GetChildren(all, true);
    for (UIElement* element : all)
    {
        EXPECT_EQ(element->GetVar(VAR_SCREEN_JOYSTICK_ID).GetInt(), element->GetParent() == root ? id : 0);
        EXPECT_EQ(element->GetFocusMode(), FM_NOTFOCUSABLE);
    }

    // IDs count up from the first free one, and a removed joystick's ID is taken again.
    const int second = input_->AddScreenJoystick(layout_);
    EXPECT_EQ(second, 0x40000001);
    EXPECT_TRUE(input_->IsScreenJoystickVisible(second));
    input_->SetScreenJoystickVisible(second, false);
    EXPECT_FALSE(input_->IsScreenJoystickVisible(second));
    EXPECT_TRUE(input_->RemoveScreenJoystick(id));
    EXPECT_FALSE(input_->RemoveScreenJoystick(id));
    EXPECT_EQ(input_->GetJoystick(id), nullptr);
    EXPECT_EQ(input_->AddScreenJoystick(layout_), id);
    EXPECT_FALSE(input_->IsScreenJoystickVisible(0x12345));

    // The shipped layout has buttons and a hat.
    const int shipped = input_->AddScreenJoystick();
    ASSERT_GE(shipped, 0x40000000);
    EXPECT_GE(input_->GetJoystick(shipped)->GetNumButtons(), 1u);
    EXPECT_GE(input_->GetJoystick(shipped)->GetNumHats(), 1u);
}

TEST_F(ScreenJoystickTest, TouchesPressButtonsAndHats)
{
    joystickID_ = input_->AddScreenJoystick(layout_);
    ASSERT_EQ(joystickID_, 0x40000000);

    // A plain button is the joystick's; moving over it changes nothing.
    EXPECT_EQ(Step(SDL_FINGERDOWN, 20, 20), Lines{"JoystickButtonDown 0"});
    EXPECT_TRUE(input_->GetJoystick(joystickID_)->GetButtonDown(0));
    EXPECT_EQ(Step(SDL_FINGERMOTION, 22, 22), Lines{});
    EXPECT_EQ(Step(SDL_FINGERUP, 22, 22), Lines{"JoystickButtonUp 0"});

    // Bound buttons press their key or mouse button.
    EXPECT_EQ(Step(SDL_FINGERDOWN, 70, 20), Lines{"KeyDown 32"});
    EXPECT_TRUE(input_->GetKeyDown(32));
    EXPECT_EQ(Step(SDL_FINGERUP, 70, 20), Lines{"KeyUp 32"});
    EXPECT_EQ(Step(SDL_FINGERDOWN, 120, 20), Lines{"MouseButtonDown 1"});
    EXPECT_EQ(Step(SDL_FINGERUP, 120, 20), Lines{"MouseButtonUp 1"});

    // The hat's centre is (45, 145): above it is up, to its right is right, and letting go centres it.
    EXPECT_EQ(Step(SDL_FINGERDOWN, 45, 105), Lines{"JoystickHatMove 0 1"});
    EXPECT_EQ(input_->GetJoystick(joystickID_)->GetHatPosition(0), HAT_UP);
    EXPECT_EQ(Step(SDL_FINGERMOTION, 85, 145), Lines{"JoystickHatMove 0 2"});
    EXPECT_EQ(Step(SDL_FINGERUP, 85, 145), Lines{"JoystickHatMove 0 0"});

    // The bound hat's centre is (195, 145): up is W, left is A; moving lets the old key go first.
    EXPECT_EQ(Step(SDL_FINGERDOWN, 195, 105), Lines{"KeyDown 87"});
    EXPECT_EQ(Step(SDL_FINGERMOTION, 155, 145), (Lines{"KeyUp 87", "KeyDown 65"}));
    EXPECT_EQ(Step(SDL_FINGERUP, 155, 145), Lines{"KeyUp 65"});

    // A binding shortened by a script sends nothing for the directions it lacks.
    UIElement* hat = input_->GetJoystick(joystickID_)->screenJoystick_->GetChild("Hat1");
    hat->SetVar(VAR_BUTTON_KEY_BINDING, String("WS"));
    EXPECT_EQ(Step(SDL_FINGERDOWN, 160, 145), Lines{});
    EXPECT_EQ(Step(SDL_FINGERUP, 160, 145), Lines{});

    // Touches outside the joystick's parts are not its.
    EXPECT_EQ(Step(SDL_FINGERDOWN, 300, 230), Lines{});
    EXPECT_EQ(Step(SDL_FINGERUP, 300, 230), Lines{});
}

TEST_F(ScreenJoystickTest, RootsFollowTheScreenMode)
{
    const int id = input_->AddScreenJoystick(layout_);
    ASSERT_GE(id, 0);
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    VariantMap& eventData = graphics->GetEventDataMap();
    eventData[ScreenMode::P_WIDTH] = 640;
    eventData[ScreenMode::P_HEIGHT] = 480;
    graphics->SendEvent(E_SCREENMODE, eventData);
    EXPECT_EQ(input_->GetJoystick(id)->screenJoystick_->GetSize(), IntVector2(640, 480));
}

TEST_F(ScreenJoystickTest, ALayoutThatFailsToLoadOpensNoJoystick)
{
    // "NoSuchElement" names no element type: the layout fails, and neither a joystick nor an element is left.
    const char* const text = R"(<element type="NoSuchElement" />)";
    SharedPtr<XMLFile> broken(new XMLFile(context_));
    MemoryBuffer buffer(text, static_cast<unsigned>(std::strlen(text)));
    ASSERT_TRUE(broken->Load(buffer));
    UIElement* uiRoot = context_->GetSubsystem<UI>()->GetRoot();
    const unsigned joysticks = input_->GetNumJoysticks();
    const unsigned children = uiRoot->GetNumChildren();

    EXPECT_EQ(input_->AddScreenJoystick(broken), -1);
    EXPECT_EQ(input_->GetNumJoysticks(), joysticks);
    EXPECT_EQ(uiRoot->GetNumChildren(), children);
    // The first on-screen ID is still free.
    EXPECT_EQ(input_->AddScreenJoystick(layout_), 0x40000000);
}
