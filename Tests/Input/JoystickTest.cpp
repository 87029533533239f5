// Joysticks and game controllers on a real window: SDL's virtual devices plugged in, moved and pulled out, their
// events taken from SDL's queue during frames.
#include <Morvek/Input/Input.h>

#include <Common/EngineHarness.h>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

using Names = std::vector<std::string>;

const std::vector<std::string> JOYSTICK_EVENTS{"JoystickConnected", "JoystickDisconnected", "JoystickButtonDown",
    "JoystickButtonUp", "JoystickAxisMove", "JoystickHatMove"};

/// Plug in a virtual device; its device index, or -1.
int Attach(SDL_JoystickType type, const char* name, int axes, int buttons, int hats)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = (Uint16)type;
    desc.naxes = (Uint16)axes;
    desc.nbuttons = (Uint16)buttons;
    desc.nhats = (Uint16)hats;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

/// Joystick and game controller button events have the same fields, as have their axis events.
template <class ButtonEvent> void SetButton(ButtonEvent& event, int id, int index, bool pressed)
{
    event.which = id;
    event.button = (Uint8)index;
    event.state = pressed ? SDL_PRESSED : SDL_RELEASED;
}

template <class AxisEvent> void SetAxis(AxisEvent& event, int id, int index, int value)
{
    event.which = id;
    event.axis = (Uint8)index;
    event.value = (Sint16)value;
}

/// A joystick event for a device, pushed as the window system would queue it.
void PushJoystickEvent(unsigned type, int id, int index, int value)
{
    SDL_Event event{};
    event.type = type;
    switch (type)
    {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        SetButton(event.jbutton, id, index, type == SDL_JOYBUTTONDOWN);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        SetButton(event.cbutton, id, index, type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_JOYAXISMOTION:
        SetAxis(event.jaxis, id, index, value);
        break;
    case SDL_CONTROLLERAXISMOTION:
        SetAxis(event.caxis, id, index, value);
        break;
    case SDL_JOYHATMOTION:
        event.jhat.which = id;
        event.jhat.hat = (Uint8)index;
        event.jhat.value = (Uint8)value;
        break;
    default:
        FAIL() << "not a joystick event";
    }
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

class JoystickTest : public EngineWindowTest
{
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        recorder_ = new EventRecorder(context_, JOYSTICK_EVENTS);
    }

    void TearDown() override
    {
        recorder_.Reset();
        EngineWindowTest::TearDown();
    }

    /// Open the window and give it focus (joystick input reaches focused windows only).
    void Start()
    {
        Initialize();
        ASSERT_FALSE(HasFatalFailure());
        input_ = context_->GetSubsystem<Input>();
        Focus();
    }

    std::vector<std::string> Frame()
    {
        recorder_->Clear();
        engine_->RunFrame();
        return recorder_->Names();
    }

    /// Plug in a device and run the frame that opens it; its instance ID.
    int Plug(SDL_JoystickType type, const char* name, int axes, int buttons, int hats)
    {
        const int index = Attach(type, name, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        const int id = SDL_JoystickGetDeviceInstanceID(index);
        const Names names = Frame();
        EXPECT_EQ(std::count(names.begin(), names.end(), "JoystickConnected"), 1);
        EXPECT_EQ(recorder_->Of("JoystickConnected").at(0).Get("JoystickID").GetInt(), id);
        // The device reports where its axes start; that belongs to plugging it in.
        Frame();
        return id;
    }

    /// The engine's handle of a device, through which its virtual parts are moved.
    SDL_Joystick* Handle(int id)
    {
        JoystickState* state = input_->GetJoystick(id);
        return state ? static_cast<SDL_Joystick*>(state->joystick_) : nullptr;
    }

    Input* input_ = nullptr;
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(JoystickTest, DevicesPresentAtStartAreOpenedOnce)
{
    // The window system is started first so that the devices exist before the engine looks.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0);
    ASSERT_GE(Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Test Pad", 4, 11, 1), 0);
    ASSERT_GE(Attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Test Stick", 3, 4, 2), 0);
    const int padID = SDL_JoystickGetDeviceInstanceID(0);
    const int stickID = SDL_JoystickGetDeviceInstanceID(1);
    // The engine's shut-down of the window system ends this start too.
    Initialize();
    ASSERT_FALSE(HasFatalFailure());
    input_ = context_->GetSubsystem<Input>();

    ASSERT_EQ(input_->GetNumJoysticks(), 2u);
    JoystickState* pad = input_->GetJoystickByIndex(0);
    JoystickState* stick = input_->GetJoystickByIndex(1);
    ASSERT_TRUE(pad && stick);
    EXPECT_EQ(input_->GetJoystickByIndex(2), nullptr);
    EXPECT_EQ(input_->GetJoystick(padID), pad);
    EXPECT_EQ(input_->GetJoystick(stickID), stick);
    EXPECT_EQ(input_->GetJoystick(stickID + 100), nullptr);

    EXPECT_EQ(pad->joystickID_, padID);
    EXPECT_EQ(pad->name_, "Test Pad");
    EXPECT_TRUE(pad->IsController());
    // A controller has room for every controller button and axis, whatever its device has.
    EXPECT_EQ(pad->GetNumButtons(), CONTROLLER_NUM_BUTTONS);
    EXPECT_EQ(pad->GetNumAxes(), CONTROLLER_NUM_AXES);
    EXPECT_EQ(pad->GetNumHats(), 1u);

    EXPECT_EQ(stick->joystickID_, stickID);
    EXPECT_EQ(stick->name_, "Test Stick");
    EXPECT_FALSE(stick->IsController());
    EXPECT_EQ(stick->GetNumButtons(), 4u);
    EXPECT_EQ(stick->GetNumAxes(), 3u);
    EXPECT_EQ(stick->GetNumHats(), 2u);

    // The window system's own announcements of the devices come with the first frame: the games hear of them,
    // and each device stays open once.
    recorder_->Clear();
    Focus();
    ASSERT_FALSE(HasFatalFailure());
    const auto connected = recorder_->Of("JoystickConnected");
    ASSERT_EQ(connected.size(), 2u);
    EXPECT_EQ(connected[0].Get("JoystickID").GetInt(), padID);
    EXPECT_EQ(connected[1].Get("JoystickID").GetInt(), stickID);
    EXPECT_EQ(input_->GetNumJoysticks(), 2u);
    EXPECT_EQ(input_->GetJoystickByIndex(0), pad);

    // Pulled out, nothing keeps it open: the engine held one reference.
    ASSERT_EQ(SDL_JoystickDetachVirtual(1), 0);
    ASSERT_EQ(Frame(), Names{"JoystickDisconnected"});
    EXPECT_EQ(SDL_JoystickFromInstanceID(stickID), nullptr);
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    ASSERT_EQ(Frame(), Names{"JoystickDisconnected"});
    EXPECT_EQ(SDL_JoystickFromInstanceID(padID), nullptr);
    EXPECT_EQ(SDL_GameControllerFromInstanceID(padID), nullptr);
}

TEST_F(JoystickTest, PlainJoystickButtonsAxesAndHats)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const int id = Plug(SDL_JOYSTICK_TYPE_UNKNOWN, "Test Stick", 3, 4, 2);
    ASSERT_EQ(input_->GetNumJoysticks(), 1u);
    JoystickState* stick = input_->GetJoystick(id);
    ASSERT_NE(stick, nullptr);
    SDL_Joystick* handle = Handle(id);

    SDL_JoystickSetVirtualButton(handle, 3, SDL_PRESSED);
    ASSERT_EQ(Frame(), Names{"JoystickButtonDown"});
    EXPECT_EQ(recorder_->records_[0].Get("JoystickID").GetInt(), id);
    EXPECT_EQ(recorder_->records_[0].Get("Button").GetInt(), 3);
    EXPECT_TRUE(stick->GetButtonDown(3));
    EXPECT_TRUE(stick->GetButtonPress(3));
    EXPECT_FALSE(stick->GetButtonDown(2));

    // Pressed for one frame, held until released.
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(stick->GetButtonDown(3));
    EXPECT_FALSE(stick->GetButtonPress(3));
    SDL_JoystickSetVirtualButton(handle, 3, SDL_RELEASED);
    ASSERT_EQ(Frame(), Names{"JoystickButtonUp"});
    EXPECT_EQ(recorder_->records_[0].Get("Button").GetInt(), 3);
    EXPECT_FALSE(stick->GetButtonDown(3));

    struct AxisCase
    {
        int raw;
        float position;
    };
    // -32768 is clamped to -1.
    const AxisCase axes[] = {{32767, 1.0f}, {-32768, -1.0f}, {16384, (float)(16384 / 32767.0)},
        {-1, (float)(-1 / 32767.0)}};
    for (const AxisCase& c : axes)
    {
        SCOPED_TRACE(c.raw);
        SDL_JoystickSetVirtualAxis(handle, 2, (Sint16)c.raw);
        ASSERT_EQ(Frame(), Names{"JoystickAxisMove"});
        EXPECT_EQ(recorder_->records_[0].Get("JoystickID").GetInt(), id);
        EXPECT_EQ(recorder_->records_[0].Get("Button").GetInt(), 2);
        EXPECT_EQ(recorder_->records_[0].Get("Position").GetFloat(), c.position);
        EXPECT_EQ(stick->GetAxisPosition(2), c.position);
    }

    SDL_JoystickSetVirtualHat(handle, 1, SDL_HAT_LEFTUP);
    ASSERT_EQ(Frame(), Names{"JoystickHatMove"});
    EXPECT_EQ(recorder_->records_[0].Get("Button").GetInt(), 1);
    EXPECT_EQ(recorder_->records_[0].Get("Position").GetInt(), HAT_LEFT | HAT_UP);
    EXPECT_EQ(stick->GetHatPosition(1), HAT_LEFT | HAT_UP);
    EXPECT_EQ(stick->GetHatPosition(0), HAT_CENTER);

    // Losing focus lets go of everything.
    SDL_JoystickSetVirtualButton(handle, 0, SDL_PRESSED);
    Frame();
    ASSERT_TRUE(stick->GetButtonDown(0));
    Unfocus();
    ASSERT_FALSE(HasFatalFailure());
    Frame();
    EXPECT_FALSE(input_->HasFocus());
    EXPECT_FALSE(stick->GetButtonDown(0));
    EXPECT_EQ(stick->GetAxisPosition(2), 0.0f);
    EXPECT_EQ(stick->GetHatPosition(1), HAT_CENTER);
}

TEST_F(JoystickTest, ControllerButtonsArriveOnceInControllerNumbers)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const int id = Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Test Pad", 6, 15, 1);
    JoystickState* pad = input_->GetJoystick(id);
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->IsController());
    SDL_Joystick* handle = Handle(id);

    // The device's button and the controller's button are one press.
    SDL_JoystickSetVirtualButton(handle, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    ASSERT_EQ(Frame(), Names{"JoystickButtonDown"});
    EXPECT_EQ(recorder_->records_[0].Get("JoystickID").GetInt(), id);
    EXPECT_EQ(recorder_->records_[0].Get("Button").GetInt(), CONTROLLER_BUTTON_B);
    EXPECT_TRUE(pad->GetButtonPress(CONTROLLER_BUTTON_B));
    SDL_JoystickSetVirtualButton(handle, SDL_CONTROLLER_BUTTON_B, SDL_RELEASED);
    ASSERT_EQ(Frame(), Names{"JoystickButtonUp"});

    SDL_JoystickSetVirtualAxis(handle, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    ASSERT_EQ(Frame(), Names{"JoystickAxisMove"});
    EXPECT_EQ(recorder_->records_[0].Get("Button").GetInt(), CONTROLLER_AXIS_LEFTX);
    EXPECT_EQ(recorder_->records_[0].Get("Position").GetFloat(), -1.0f);
    EXPECT_EQ(pad->GetAxisPosition(CONTROLLER_AXIS_LEFTX), -1.0f);

    // A controller's hat still reports through the joystick's event.
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_DOWN);
    ASSERT_EQ(Frame(), Names{"JoystickHatMove"});
    EXPECT_EQ(recorder_->records_[0].Get("Position").GetInt(), HAT_DOWN);
    EXPECT_EQ(pad->GetHatPosition(0), HAT_DOWN);
}

TEST_F(JoystickTest, PulledOutDevicesAreClosedAndCanComeBack)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const int padID = Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Test Pad", 6, 15, 1);
    const int stickID = Plug(SDL_JOYSTICK_TYPE_UNKNOWN, "Test Stick", 2, 2, 0);
    ASSERT_EQ(input_->GetNumJoysticks(), 2u);

    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    ASSERT_EQ(Frame(), Names{"JoystickDisconnected"});
    EXPECT_EQ(recorder_->records_[0].Get("JoystickID").GetInt(), padID);
    EXPECT_EQ(input_->GetNumJoysticks(), 1u);
    EXPECT_EQ(input_->GetJoystick(padID), nullptr);
    EXPECT_EQ(input_->GetJoystickByIndex(0), input_->GetJoystick(stickID));
    // Nothing keeps the pulled-out device open.
    EXPECT_EQ(SDL_JoystickFromInstanceID(padID), nullptr);

    // Plugged in again it is a new device.
    const int againID = Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Test Pad", 6, 15, 1);
    EXPECT_NE(againID, padID);
    EXPECT_EQ(input_->GetNumJoysticks(), 2u);
    ASSERT_NE(input_->GetJoystick(againID), nullptr);
    EXPECT_TRUE(input_->GetJoystick(againID)->IsController());
}

TEST_F(JoystickTest, AKeptJoystickKeepsItsLastStateWithoutTheDevice)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const int id = Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Kept Pad", 6, 15, 1);
    SharedPtr<JoystickState> kept(input_->GetJoystick(id));
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->IsController());

    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    const Names names = Frame();
    EXPECT_EQ(std::count(names.begin(), names.end(), "JoystickDisconnected"), 1);
    EXPECT_EQ(input_->GetNumJoysticks(), 0u);
    // The closed device's handles are gone from the state; what it read stays.
    EXPECT_EQ(kept->Refs(), 1);
    EXPECT_EQ(kept->joystick_, nullptr);
    EXPECT_EQ(kept->controller_, nullptr);
    EXPECT_EQ(kept->joystickID_, id);
    EXPECT_EQ(kept->name_, "Kept Pad");
    EXPECT_EQ(kept->GetNumButtons(), 15u);
    EXPECT_EQ(kept->GetNumAxes(), 6u);

    // Plugged in again it has a state of its own.
    const int againID = Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Kept Pad", 6, 15, 1);
    ASSERT_NE(input_->GetJoystick(againID), nullptr);
    EXPECT_NE(input_->GetJoystick(againID), kept.Get());
    EXPECT_EQ(kept->joystickID_, id);
}

TEST_F(JoystickTest, AJoystickKeptPastTheInputSubsystemForgetsItsDevice)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const int id = Plug(SDL_JOYSTICK_TYPE_UNKNOWN, "Late Stick", 1, 1, 0);
    SharedPtr<JoystickState> kept(input_->GetJoystick(id));
    ASSERT_NE(kept, nullptr);
    recorder_.Reset();
    engine_.Reset();
    context_.Reset();
    input_ = nullptr;
    EXPECT_EQ(kept->Refs(), 1);
    EXPECT_EQ(kept->joystick_, nullptr);
    EXPECT_EQ(kept->controller_, nullptr);
    EXPECT_EQ(kept->name_, "Late Stick");
}

TEST_F(JoystickTest, DevicesComingAndGoingWithoutFocusAreFollowed)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Unfocus();
    ASSERT_FALSE(HasFatalFailure());
    Frame();
    ASSERT_FALSE(input_->HasFocus());

    const int index = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Test Stick", 1, 1, 0);
    ASSERT_GE(index, 0);
    const int id = SDL_JoystickGetDeviceInstanceID(index);
    // Device input is dropped while unfocused, but a device plugged in meanwhile still opens.
    PushJoystickEvent(SDL_JOYBUTTONDOWN, id, 0, 0);
    ASSERT_EQ(Frame(), Names{"JoystickConnected"});
    EXPECT_EQ(input_->GetNumJoysticks(), 1u);
    EXPECT_FALSE(input_->GetJoystick(id)->GetButtonDown(0));

    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    ASSERT_EQ(Frame(), Names{"JoystickDisconnected"});
    EXPECT_EQ(input_->GetNumJoysticks(), 0u);
}

TEST_F(JoystickTest, IndicesOutOfRangeAndUnknownDevicesSendNothing)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const int stickID = Plug(SDL_JOYSTICK_TYPE_UNKNOWN, "Test Stick", 2, 2, 1);
    const int padID = Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Test Pad", 6, 15, 1);

    struct Case
    {
        unsigned type;
        int index;
    };
    const Case cases[] = {{SDL_JOYBUTTONDOWN, 2}, {SDL_JOYBUTTONUP, 255}, {SDL_JOYAXISMOTION, 2},
        {SDL_JOYAXISMOTION, 200}, {SDL_JOYHATMOTION, 1}, {SDL_JOYHATMOTION, 255}, {SDL_CONTROLLERBUTTONDOWN, 255},
        {SDL_CONTROLLERAXISMOTION, 255}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << std::dec << c.index);
        PushJoystickEvent(c.type, stickID, c.index, 1);
        // SDL's newer controller buttons (paddles, touchpad) lie past those the engine names. (The pad's own
        // joystick events would be mapped to controller events by the window system.)
        if (c.type == SDL_CONTROLLERBUTTONDOWN)
            PushJoystickEvent(c.type, padID, SDL_CONTROLLER_BUTTON_TOUCHPAD, 1);
        else if (c.type == SDL_CONTROLLERAXISMOTION)
            PushJoystickEvent(c.type, padID, SDL_CONTROLLER_AXIS_MAX, 1);
        // A device that is not open leaves no trace.
        PushJoystickEvent(c.type, 4242, 0, 1);
        EXPECT_EQ(Frame(), Names{});
        EXPECT_EQ(input_->GetNumJoysticks(), 2u);
        EXPECT_EQ(input_->GetJoystick(4242), nullptr);
    }

    // The queries answer for parts a joystick lacks.
    JoystickState* stick = input_->GetJoystick(stickID);
    EXPECT_FALSE(stick->GetButtonDown(2));
    EXPECT_FALSE(stick->GetButtonPress(1000));
    EXPECT_EQ(stick->GetAxisPosition(0xffffffffu), 0.0f);
    EXPECT_EQ(stick->GetHatPosition(1), HAT_CENTER);
    JoystickState empty;
    EXPECT_FALSE(empty.GetButtonDown(0));
    EXPECT_EQ(empty.GetAxisPosition(0), 0.0f);
    EXPECT_EQ(empty.GetHatPosition(0), HAT_CENTER);
    EXPECT_FALSE(empty.IsController());
}
