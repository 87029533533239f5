/*
 * Turns SDL events into the engine's input state and events. Once the graphics device is up,
 * Initialize subscribes Update to the start of each frame. Update clears the per-frame press sets
 * and deltas, drains the SDL queue through HandleSDLEvent, and then handles window focus, cursor
 * wrapping and hidden-cursor measurement. HandleSDLEvent routes each event to the key, mouse,
 * touch, gesture and joystick setters, which update held and pressed state and send the matching
 * engine event. Touch emulation turns mouse events into queued finger events that return through
 * the same queue, and on-screen joysticks turn touches on UI elements into synthesized joystick,
 * key or mouse events.
 */
#include <Morvek/Engine/Input.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <SDL2/SDL.h>

#include <cstddef>

namespace Morvek
{

// Key codes from SDL events are used directly as the engine's key constants, so the two must
// agree; a mismatch stops the build instead of mapping keys wrongly at run time.
static_assert(KEY_RETURN == SDLK_RETURN && KEY_ESC == SDLK_ESCAPE && KEY_RETURN2 == SDLK_RETURN2 &&
        KEY_KP_ENTER == SDLK_KP_ENTER && KEY_LALT == SDLK_LALT && KEY_RALT == SDLK_RALT && KEY_LSHIFT == SDLK_LSHIFT &&
        KEY_RSHIFT == SDLK_RSHIFT && KEY_LCTRL == SDLK_LCTRL && KEY_RCTRL == SDLK_RCTRL && KEY_F1 == SDLK_F1 &&
        KEY_F12 == SDLK_F12 && KEY_UP == SDLK_UP && KEY_PAGEDOWN == SDLK_PAGEDOWN && KEY_RGUI == SDLK_RGUI &&
        KEY_DELETE == SDLK_DELETE,
    "key codes are the window system's");
static_assert(SCANCODE_AC_BACK == SDL_SCANCODE_AC_BACK && SCANCODE_RALT == SDL_SCANCODE_RALT &&
        SCANCODE_KP_ENTER == SDL_SCANCODE_KP_ENTER && SCANCODE_ESCAPE == SDL_SCANCODE_ESCAPE,
    "scancodes are the window system's");
static_assert(HAT_UP == SDL_HAT_UP && HAT_RIGHT == SDL_HAT_RIGHT && HAT_DOWN == SDL_HAT_DOWN &&
        HAT_LEFT == SDL_HAT_LEFT && HAT_CENTER == SDL_HAT_CENTERED,
    "hat bits are the window system's");
/// The first ID of on-screen joysticks, above any the window system gives its devices.
static constexpr int SCREEN_JOYSTICK_START_ID = 0x40000000;

/// Key names that on-screen joystick layouts may bind, with their key codes.
static const struct
{
    // name_ is matched case-sensitively; key_ is the key code that a binding of that name
    // produces.
    const char* name_;
    int key_;
} SCREEN_JOYSTICK_KEYS[] = {{"SPACE", 32}, {"LCTRL", 0x400000E0}, {"RCTRL", 0x400000E4}, {"LSHIFT", 0x400000E1},
    {"RSHIFT", 0x400000E5}, {"LALT", 0x400000E2}, {"RALT", 0x400000E6}, {"LGUI", 0x400000E3}, {"RGUI", 0x400000E7},
    {"TAB", 9}, {"RETURN", 13}, {"RETURN2", 0x4000009E}, {"ENTER", 0x40000058}, {"SELECT", 0x40000077},
    {"LEFT", 0x40000050}, {"RIGHT", 0x4000004F}, {"UP", 0x40000052}, {"DOWN", 0x40000051}, {"PAGEUP", 0x4000004B},
    {"PAGEDOWN", 0x4000004E}, {"F1", 0x4000003A}, {"F2", 0x4000003B}, {"F3", 0x4000003C}, {"F4", 0x4000003D},
    {"F5", 0x4000003E}, {"F6", 0x4000003F}, {"F7", 0x40000040}, {"F8", 0x40000041}, {"F9", 0x40000042},
    {"F10", 0x40000043}, {"F11", 0x40000044}, {"F12", 0x40000045}};

/// Mouse button names that on-screen joystick layouts may bind, as window-system button numbers.
static const char* const SCREEN_JOYSTICK_MOUSE_BUTTONS[] = {"LEFT", "MIDDLE", "RIGHT", "X1", "X2"};

/// The key code of a key name (case-sensitive), 0 for none.
static int KeyFromName(const String& name)
{
    // Linear search over the table; a name not in it, such as a lowercase "space", gives 0, which
    // callers treat as no binding.
    for (const auto& entry : SCREEN_JOYSTICK_KEYS)
    {
        if (name == entry.name_)
            return entry.key_;
    }
    return 0;
}

/// The window-system number of a mouse button name, 0 for none.
static int MouseButtonFromName(const String& name)
{
    // Index i maps to button number i + 1, so "LEFT" gives 1 and "X2" gives 5, leaving 0 free to
    // mean no match.
    for (unsigned i = 0; i < sizeof(SCREEN_JOYSTICK_MOUSE_BUTTONS) / sizeof(SCREEN_JOYSTICK_MOUSE_BUTTONS[0]); ++i)
    {
        if (name == SCREEN_JOYSTICK_MOUSE_BUTTONS[i])
            return static_cast<int>(i) + 1;
    }
    return 0;
}

/// A hat's four keys (up, down, left, right) as one character each, from four characters or four names or
/// characters apart; "WSAD" for anything else.
static String HatKeyBinding(const String& text)
{
    // Without spaces, the text is the binding itself when it has exactly four characters: "IKJL"
    // stays "IKJL", while "IK" becomes "WSAD".
    if (!text.Contains(' '))
        return text.Length() == 4 ? text : String("WSAD");
    // Exactly four space-separated parts are needed; "W S A" has three and falls back to "WSAD".
    const Vector<String> parts = text.Split(' ');
    if (parts.Size() != 4)
        return "WSAD";
    String binding;
    for (const String& part : parts)
    {
        // A one-character part is used as it is; a longer part must be a table name and
        // contributes only the low byte of its key code as a character. One unknown name discards
        // the whole binding.
        if (part.Length() == 1)
            binding += part[0];
        else if (const int key = KeyFromName(part))
            binding += static_cast<char>(key & 0xff);
        else
            return "WSAD";
    }
    return binding;
}

/// The binding text child of an on-screen joystick part, hidden once read; null without one.
static Text* TakeBindingText(UIElement* element, const char* name)
{
    // Only a direct child is searched (the false argument), and a child that is not Text counts as
    // no binding. Hiding it keeps the binding text off screen, while its value lives on as an
    // element variable.
    UIElement* child = element->GetChild(name, false);
    if (!child || !child->IsInstanceOf<Text>())
        return nullptr;
    child->SetVisible(false);
    return static_cast<Text*>(child);
}

// Controller button and axis numbers from SDL index the joystick state arrays directly, so the
// engine's numbering and counts must equal SDL's.
static_assert(CONTROLLER_BUTTON_A == SDL_CONTROLLER_BUTTON_A &&
        CONTROLLER_BUTTON_GUIDE == SDL_CONTROLLER_BUTTON_GUIDE &&
        CONTROLLER_BUTTON_DPAD_RIGHT == SDL_CONTROLLER_BUTTON_DPAD_RIGHT &&
        CONTROLLER_NUM_BUTTONS == SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1 &&
        CONTROLLER_AXIS_TRIGGERRIGHT == SDL_CONTROLLER_AXIS_TRIGGERRIGHT &&
        CONTROLLER_NUM_AXES == SDL_CONTROLLER_AXIS_MAX,
    "controller buttons and axes are the window system's");

/// The marker of a cursor position never recorded.
static const IntVector2 MOUSE_POSITION_OFFSCREEN(M_MIN_INT, M_MIN_INT);
// Size of the touch index pool: indices 0 to 31 are handed out, and PopTouchIndex gives 0 once all
// are taken.
static const int MAX_TOUCHES = 32;

/// The window system's read/write interface over an engine stream, for the gesture template calls. A stream
/// given as a writer reads, seeks and sizes through its reading side, one given as a reader writes through its
/// writing side; a side the object lacks does nothing and returns 0.
class StreamRWOps
{
public:
    // One stream object may be both reader and writer; the casts fill in the missing side from the
    // given one, so SDL's size and seek callbacks also work on a writer.
    StreamRWOps(Deserializer* reader, Serializer* writer) : reader_(reader), writer_(writer)
    {
        if (!reader_ && writer_)
            reader_ = dynamic_cast<Deserializer*>(writer_);
        if (!writer_ && reader_)
            writer_ = dynamic_cast<Serializer*>(reader_);
        // Only a File is labelled as a standard file, and every other stream as memory; Close acts
        // on the same distinction.
        File* file = reader_ ? dynamic_cast<File*>(reader_) : nullptr;
        ops_.type = file ? SDL_RWOPS_STDFILE : SDL_RWOPS_MEMORY;
        // The callbacks are static and find this object through data1, so the object must stay
        // where it is while the pointer from Get is in use. The callers keep it on the stack for
        // the length of one SDL call.
        ops_.size = &Size;
        ops_.seek = &Seek;
        ops_.read = &Read;
        ops_.write = &Write;
        ops_.close = &Close;
        ops_.hidden.unknown.data1 = this;
    }

    SDL_RWops* Get() { return &ops_; }

private:
    static StreamRWOps* Self(SDL_RWops* context) { return static_cast<StreamRWOps*>(context->hidden.unknown.data1); }

    static Sint64 Size(SDL_RWops* context)
    {
        Deserializer* reader = Self(context)->reader_;
        return reader ? reader->GetSize() : 0;
    }

    // SDL's relative seeks become absolute positions: offset -4 from the end of a 100-byte stream
    // gives 96, and a negative result is clamped to 0 before the unsigned cast.
    static Sint64 Seek(SDL_RWops* context, Sint64 offset, int whence)
    {
        Deserializer* reader = Self(context)->reader_;
        if (!reader)
            return 0;
        if (whence == RW_SEEK_CUR)
            offset += reader->GetPosition();
        else if (whence == RW_SEEK_END)
            offset += reader->GetSize();
        return reader->Seek((unsigned)Max(offset, (Sint64)0));
    }

    // SDL counts whole elements: asking for 3 elements of 4 bytes when only 10 bytes remain
    // returns 2, and the partial element is left out of the count.
    static size_t Read(SDL_RWops* context, void* ptr, size_t size, size_t maxnum)
    {
        Deserializer* reader = Self(context)->reader_;
        // A zero element size reads nothing (and must not be divided by).
        if (!reader || !size)
            return 0;
        return reader->Read(ptr, (unsigned)(size * maxnum)) / size;
    }

    static size_t Write(SDL_RWops* context, const void* ptr, size_t size, size_t num)
    {
        Serializer* writer = Self(context)->writer_;
        if (!writer || !size)
            return 0;
        // Bytes written are counted in whole elements, as in Read.
        return writer->Write(ptr, (unsigned)(size * num)) / size;
    }

    // Only a File is closed, through the reading side; any other stream is left open for its
    // owner.
    static int Close(SDL_RWops* context)
    {
        if (File* file = dynamic_cast<File*>(Self(context)->reader_))
            file->Close();
        return 0;
    }

    SDL_RWops ops_{};
    Deserializer* reader_;
    Serializer* writer_;
};

// lastVisibleMousePosition_ starts at the offscreen marker, so showing the cursor before it was
// ever hidden does not warp it.
Input::Input(Context* context) :
    Object(context),
    mouseButtonDown_(0),
    mouseButtonPress_(0),
    lastVisibleMousePosition_(MOUSE_POSITION_OFFSCREEN),
    mouseMoveWheel_(0),
    mouseMode_(MM_ABSOLUTE),
    toggleFullscreen_(true),
    mouseVisible_(false),
    lastMouseVisible_(false),
    mouseGrabbed_(false),
    touchEmulation_(false),
    inputFocus_(false),
    minimized_(false),
    focusedThisFrame_(false),
    suppressNextMouseMove_(false),
    emulatedTouchQueued_(false),
    initialized_(false)
{
    // The pool starts full and ascending, 0 first, which is the order PushTouchIndex keeps.
    availableTouchIDs_.Reserve(MAX_TOUCHES);
    for (int i = 0; i < MAX_TOUCHES; ++i)
        availableTouchIDs_.Push(i);

    // Subscribed before Initialize: if the graphics device is not ready yet, a later screen mode
    // event finishes initialisation through HandleScreenMode.
    SubscribeToEvent(E_SCREENMODE, MORVEK_HANDLER(Input, HandleScreenMode));
    Initialize();
}

Input::~Input()
{
    for (auto& joystick : joysticks_)
    {
        // Once the graphics device is gone the window system has shut down and freed the handles itself; a state
        // that outlives this subsystem forgets them either way.
        if (graphics_)
            CloseJoystick(*joystick.second_);
        joystick.second_->joystick_ = nullptr;
        joystick.second_->controller_ = nullptr;
    }
}

// Resizing and then resetting leaves every button released, every axis at 0 and every hat centred,
// including entries left from an earlier connection.
void JoystickState::Initialize(unsigned numButtons, unsigned numAxes, unsigned numHats)
{
    buttons_.Resize(numButtons);
    buttonPress_.Resize(numButtons);
    axes_.Resize(numAxes);
    hats_.Resize(numHats);
    Reset();
}

void JoystickState::Reset()
{
    for (unsigned i = 0; i < buttons_.Size(); ++i)
    {
        buttons_[i] = false;
        buttonPress_[i] = false;
    }
    for (float& axis : axes_)
        axis = 0.0f;
    for (int& hat : hats_)
        hat = HAT_CENTER;
}

JoystickState* Input::GetJoystick(int id)
{
    auto it = joysticks_.Find(id);
    return it != joysticks_.End() ? it->second_.Get() : nullptr;
}

// Walks the map in its iteration order, so index 0 is the first entry of that order and not the
// first device connected; each call costs index steps.
JoystickState* Input::GetJoystickByIndex(unsigned index)
{
    if (index >= joysticks_.Size())
        return nullptr;
    auto it = joysticks_.Begin();
    while (index--)
        ++it;
    return it->second_.Get();
}

// index is SDL's device index. The result is the instance ID that later events carry, or -1 when
// SDL cannot open the device.
int Input::OpenJoystick(unsigned index)
{
    SDL_Joystick* joystick = SDL_JoystickOpen((int)index);
    if (!joystick)
        return -1;

    const int id = SDL_JoystickInstanceID(joystick);
    // operator[] creates the slot for a new ID. An existing state object is kept, so anyone
    // holding its pointer sees the reopened device.
    SharedPtr<JoystickState>& slot = joysticks_[id];
    if (!slot)
        slot = new JoystickState();
    JoystickState& state = *slot;
    // Opening a device again only counts up the window system's references to the same handle: one is kept.
    if (state.joystick_)
        SDL_JoystickClose(joystick);
    else
        state.joystick_ = joystick;
    state.joystickID_ = id;
    state.name_ = SDL_JoystickName(state.joystick_);
    // A controller handle is opened once, alongside the joystick handle, when SDL reports the
    // device as a game controller.
    if (!state.controller_ && SDL_IsGameController((int)index))
        state.controller_ = SDL_GameControllerOpen((int)index);

    // A failing count is negative: no such parts rather than four billion of them.
    unsigned numButtons = (unsigned)Max(SDL_JoystickNumButtons(state.joystick_), 0);
    unsigned numAxes = (unsigned)Max(SDL_JoystickNumAxes(state.joystick_), 0);
    const unsigned numHats = (unsigned)Max(SDL_JoystickNumHats(state.joystick_), 0);
    // A controller reports buttons and axes in the controller numbering, which may exceed the raw
    // joystick counts, so the arrays are widened until those indices fit.
    if (state.controller_)
    {
        numButtons = Max(numButtons, CONTROLLER_NUM_BUTTONS);
        numAxes = Max(numAxes, CONTROLLER_NUM_AXES);
    }
    // Also clears any state left from an earlier connection with the same ID.
    state.Initialize(numButtons, numAxes, numHats);
    return id;
}

// Closes every handle, then drops every entry, on-screen joysticks included, and reopens each
// device SDL currently lists.
void Input::ResetJoysticks()
{
    for (auto& joystick : joysticks_)
        CloseJoystick(*joystick.second_);
    joysticks_.Clear();

    const int numDevices = SDL_NumJoysticks();
    for (int i = 0; i < numDevices; ++i)
        OpenJoystick((unsigned)i);
}

void Input::CloseJoystick(JoystickState& state)
{
    // An open handle keeps the window system's device: closing lets a reconnected device open afresh.
    if (state.controller_)
        SDL_GameControllerClose(state.controller_);
    if (state.joystick_)
        SDL_JoystickClose(state.joystick_);
    // The handles are cleared even when already null, so a second call closes nothing.
    state.controller_ = nullptr;
    state.joystick_ = nullptr;
}

// Needs both the graphics device and the UI; any failure returns -1 before a joystick state is
// created.
int Input::AddScreenJoystick(XMLFile* layoutFile, XMLFile* styleFile)
{
    auto* ui = GetSubsystem<UI>();
    if (!graphics_ || !ui)
        return -1;
    if (!layoutFile)
    {
        auto* cache = GetSubsystem<ResourceCache>();
        // Without a layout file, the default layout is loaded through the resource cache.
        layoutFile = cache ? cache->GetResource<XMLFile>("UI/ScreenJoystick.xml") : nullptr;
        if (!layoutFile)
            return -1;
    }
    SharedPtr<UIElement> root = ui->LoadLayout(layoutFile, styleFile);
    if (!root)
        return -1;
    // The root covers the whole UI root, and HandleScreenMode keeps it at that size on later
    // screen mode changes.
    root->SetSize(ui->GetRoot()->GetSize());
    ui->GetRoot()->AddChild(root);

    // The first free ID from SCREEN_JOYSTICK_START_ID upward: if 0x40000000 is taken, the next
    // on-screen joystick gets 0x40000001.
    int id = SCREEN_JOYSTICK_START_ID;
    while (joysticks_.Contains(id))
        ++id;
    SharedPtr<JoystickState>& slot = joysticks_[id];
    slot = new JoystickState();
    JoystickState& state = *slot;
    state.joystickID_ = id;
    state.name_ = root->GetName();
    state.screenJoystick_ = root;

    unsigned numButtons = 0;
    unsigned numAxes = 0;
    unsigned numHats = 0;
    // Only direct children of the root become parts, sorted by name prefix. The counts size the
    // arrays, while the index each part reports comes from the digits after its prefix in the
    // touch handler.
    for (const SharedPtr<UIElement>& element : root->GetChildren())
    {
        const String& name = element->GetName();
        if (name.StartsWith("Button"))
        {
            ++numButtons;
            if (Text* text = TakeBindingText(element, "KeyBinding"))
            {
                const String& binding = text->GetText();
                // A one-character binding is that character's code, so "A" gives 65; longer text
                // goes through the name table. A result of 0 stores nothing, and the button then
                // acts as a plain joystick button.
                const int key = binding.Length() == 1 ? static_cast<signed char>(binding[0]) : KeyFromName(binding);
                if (key)
                    element->SetVar(VAR_BUTTON_KEY_BINDING, key);
            }
            if (Text* text = TakeBindingText(element, "MouseButtonBinding"))
            {
                // Stored as the SDL button number, for example 1 for "LEFT".
                if (const int button = MouseButtonFromName(text->GetText()))
                    element->SetVar(VAR_BUTTON_MOUSE_BUTTON_BINDING, button);
            }
        }
        else if (name.StartsWith("Axis"))
            ++numAxes;
        else if (name.StartsWith("Hat"))
        {
            ++numHats;
            if (Text* text = TakeBindingText(element, "KeyBinding"))
                element->SetVar(VAR_BUTTON_KEY_BINDING, HatKeyBinding(text->GetText()));
        }
        // Every part, bound or not, records the joystick ID, so the touch handler can tell which
        // state it drives.
        element->SetVar(VAR_SCREEN_JOYSTICK_ID, id);
    }

    // Touches on the joystick must not take the focus from what the player types into.
    PODVector<UIElement*> descendants;
    root->GetChildren(descendants, true);
    for (UIElement* element : descendants)
        element->SetFocusMode(FM_NOTFOCUSABLE);

    state.Initialize(numButtons, numAxes, numHats);
    // One handler serves every on-screen joystick.
    SubscribeToEvent(E_TOUCHBEGIN, MORVEK_HANDLER(Input, HandleScreenJoystickTouch));
    SubscribeToEvent(E_TOUCHMOVE, MORVEK_HANDLER(Input, HandleScreenJoystickTouch));
    SubscribeToEvent(E_TOUCHEND, MORVEK_HANDLER(Input, HandleScreenJoystickTouch));
    return id;
}

// Only on-screen joysticks can be removed; the ID of a physical device returns false.
bool Input::RemoveScreenJoystick(int id)
{
    auto it = joysticks_.Find(id);
    if (it == joysticks_.End() || !it->second_->screenJoystick_)
        return false;
    // The layout leaves the UI before the state leaves the map.
    it->second_->screenJoystick_->Remove();
    joysticks_.Erase(it);
    return true;
}

void Input::SetScreenJoystickVisible(int id, bool enable)
{
    auto it = joysticks_.Find(id);
    if (it != joysticks_.End() && it->second_->screenJoystick_)
        it->second_->screenJoystick_->SetVisible(enable);
}

bool Input::IsScreenJoystickVisible(int id) const
{
    auto it = joysticks_.Find(id);
    return it != joysticks_.End() && it->second_->screenJoystick_ && it->second_->screenJoystick_->IsVisible();
}

// The touch ID is read from the event data; a missing value or one that is not an int falls back
// to touch 0.
void Input::HandleScreenJoystickTouch(StringHash eventType, VariantMap& eventData)
{
    using namespace TouchBegin;
    const Variant& touchVar = eventData[P_TOUCHID];
    // This runs after HandleTouchEvent has stored the touch's position, because that method sends
    // E_TOUCHBEGIN only once position_ is set.
    TouchState& touch = GetOrBeginTouch(touchVar.GetType() == VAR_INT ? touchVar.GetInt() : 0);

    SharedPtr<UIElement> element;
    // A touch begins on whatever element lies under it. Later moves and the end go to the element
    // it began on, through the weak reference, even after the finger has slid off that element.
    if (eventType == E_TOUCHBEGIN)
    {
        auto* ui = GetSubsystem<UI>();
        element = ui ? ui->GetElementAt(touch.position_, true) : nullptr;
    }
    else
        element = touch.touchedElement_.Lock();
    if (!element)
        return;
    // Elements that belong to no on-screen joystick are ignored.
    const Variant& joystickVar = element->GetVar(VAR_SCREEN_JOYSTICK_ID);
    if (joystickVar.IsEmpty())
        return;
    const int joystickID = joystickVar.GetInt();
    // At the end the element is forgotten, so a later touch with the same index starts afresh.
    const bool end = eventType == E_TOUCHEND;
    if (end)
        touch.touchedElement_.Reset();
    else
        touch.touchedElement_ = element.Get();

    const String& name = element->GetName();
    SDL_Event event{};
    if (name.StartsWith("Button"))
    {
        // Buttons respond only to begin and end; moving a finger over a button changes nothing.
        if (eventType == E_TOUCHMOVE)
            return;
        const Variant& keyVar = element->GetVar(VAR_BUTTON_KEY_BINDING);
        const Variant& mouseVar = element->GetVar(VAR_BUTTON_MOUSE_BUTTON_BINDING);
        // An unbound button is fed back as an SDL joystick button event whose number is the text
        // after "Button", so "Button2" is button 2. It then goes through the same state updates
        // and events as a physical device.
        if (keyVar.IsEmpty() && mouseVar.IsEmpty())
        {
            event.type = end ? SDL_JOYBUTTONUP : SDL_JOYBUTTONDOWN;
            event.jbutton.which = joystickID;
            event.jbutton.button = static_cast<Uint8>(ToUInt(name.Substring(6)));
            HandleSDLEvent(event);
            return;
        }
        if (!mouseVar.IsEmpty())
        {
            // A real mouse button, not a touch made from one.
            const bool emulation = touchEmulation_;
            // Touch emulation is switched off for this one event, so HandleSDLEvent sets the mouse
            // button instead of queuing an emulated finger; the old setting is restored right
            // after.
            touchEmulation_ = false;
            event.type = end ? SDL_MOUSEBUTTONUP : SDL_MOUSEBUTTONDOWN;
            event.button.button = static_cast<Uint8>(mouseVar.GetInt() & 0xff);
            HandleSDLEvent(event);
            touchEmulation_ = emulation;
        }
        // A button may carry both bindings; the key is injected after the mouse button.
        if (!keyVar.IsEmpty())
            InjectKey(keyVar.GetInt(), !end);
    }
    else if (name.StartsWith("Hat"))
    {
        // rel is the touch's offset from the element's centre: an element at (100, 200) sized
        // 60x60 has its centre at (130, 230), so a touch at (140, 210) gives (10, -20).
        const IntVector2& screenPosition = element->GetScreenPosition();
        const IntVector2& size = element->GetSize();
        const IntVector2 rel(touch.position_.x - screenPosition.x - size.x / 2,
            touch.position_.y - screenPosition.y - size.y / 2);
        // An axis counts only when it exceeds one and a half times the other. For (10, -20), 15 <
        // 20 makes it vertical, and 30 < 10 fails, so it is not horizontal. The two tests can
        // never both pass, so diagonal and centre touches set neither.
        const bool vertical = Abs(rel.x * 3 / 2) < Abs(rel.y);
        const bool horizontal = Abs(rel.y * 3 / 2) < Abs(rel.x);

        const Variant& keyVar = element->GetVar(VAR_BUTTON_KEY_BINDING);
        if (keyVar.IsEmpty())
        {
            // The hat value is made of HAT_* bits ORed together; the end of a touch centres the
            // hat.
            int value = HAT_CENTER;
            if (!end)
            {
                if (vertical)
                    value |= rel.y < 0 ? HAT_UP : rel.y > 0 ? HAT_DOWN : HAT_CENTER;
                if (horizontal)
                    value |= rel.x < 0 ? HAT_LEFT : rel.x > 0 ? HAT_RIGHT : HAT_CENTER;
            }
            event.type = SDL_JOYHATMOTION;
            event.jhat.which = joystickID;
            // The hat number is the text after "Hat", so "Hat0" is hat 0.
            event.jhat.hat = static_cast<Uint8>(ToUInt(name.Substring(3)));
            event.jhat.value = static_cast<Uint8>(value);
            HandleSDLEvent(event);
            return;
        }

        // The key this hat currently holds, or 0 for none. It is kept on the element so the end of
        // the touch and later moves can release it.
        const int lastKey = element->GetVar(VAR_LAST_KEYSYM).GetInt();
        if (end)
        {
            if (!lastKey)
                return;
            element->SetVar(VAR_LAST_KEYSYM, 0);
            InjectKey(lastKey, false);
            return;
        }
        // Up, down, left and right; a binding a script shortened has no key for its missing directions.
        const String& binding = keyVar.GetString();
        // M_MAX_UNSIGNED marks no direction and is never below the binding length. A centred or
        // diagonal touch therefore injects nothing and leaves any held key held.
        unsigned direction = M_MAX_UNSIGNED;
        if (vertical && rel.y < 0)
            direction = 0;
        else if (vertical && rel.y > 0)
            direction = 1;
        else if (horizontal && rel.x < 0)
            direction = 2;
        else if (horizontal && rel.x > 0)
            direction = 3;
        if (direction >= binding.Length())
            return;
        // Same signed char conversion as for buttons. SetKey later turns lowercase letters into
        // uppercase, so 'w' and 'W' act as one key.
        const int key = static_cast<signed char>(binding[direction]);
        // Sliding to another direction releases the old key before the new one goes down.
        if (eventType == E_TOUCHMOVE && key != lastKey)
        {
            if (lastKey)
                InjectKey(lastKey, false);
            element->SetVar(VAR_LAST_KEYSYM, 0);
        }
        element->SetVar(VAR_LAST_KEYSYM, key);
        // A move in the same direction injects the key again; SetKey finds it already held and
        // reports a repeat.
        InjectKey(key, true);
    }
}

// Goes through HandleSDLEvent like a real key, so the focus rule, key state, events and the
// Alt+Enter toggle all apply. The scancode is SDL's unknown value, so scancode queries see only
// that value.
void Input::InjectKey(int key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_SCANCODE_UNKNOWN;
    HandleSDLEvent(event);
}

void Input::SetToggleFullscreen(bool enable) { toggleFullscreen_ = enable; }

// Only the flag changes; the window grab itself is set by SetMouseMode and SetWindowGrab.
void Input::SetMouseGrabbed(bool grab) { mouseGrabbed_ = grab; }

void Input::SetTouchEmulation(bool enable)
{
    if (enable == touchEmulation_)
        return;
    // The cursor is the emulated finger: it stays visible while emulation is on.
    // The window system adds no touch device for the emulated finger: it offers no call to add one.
    if (enable && !mouseVisible_)
        SetMouseVisible(true);
    else if (!enable)
        ResetTouches();
    touchEmulation_ = enable;
}

// Walks the touch map in its iteration order; an index past the end gives null.
TouchState* Input::GetTouch(unsigned index) const
{
    if (index >= touches_.Size())
        return nullptr;
    auto it = touches_.Begin();
    while (index--)
        ++it;
    return it->second_.Get();
}

// False without a graphics device; otherwise the answer comes from SDL.
bool Input::GetScreenKeyboardSupport() const { return graphics_ && SDL_HasScreenKeyboardSupport(); }

bool Input::IsScreenKeyboardVisible() const
{
    return graphics_ && graphics_->GetImpl()->window_ && SDL_IsScreenKeyboardShown(graphics_->GetImpl()->window_);
}

void Input::SetScreenKeyboardVisible(bool enable)
{
    // Nothing happens when the keyboard is already in the requested state; showing it starts SDL
    // text input and hiding it stops text input.
    if (!graphics_ || enable == IsScreenKeyboardVisible())
        return;
    if (enable)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

bool Input::RecordGesture()
{
    // Asked first: the window system reports success for every touch device even when there is none.
    if (!SDL_GetNumTouchDevices())
        return false;
    // SDL returns nonzero when recording has started.
    return SDL_RecordGesture(-1) != 0;
}

bool Input::SaveGestures(Serializer& dest)
{
    StreamRWOps ops(nullptr, &dest);
    // True only when SDL wrote at least one template.
    return SDL_SaveAllDollarTemplates(ops.Get()) > 0;
}

bool Input::SaveGesture(Serializer& dest, unsigned gestureID)
{
    // An unknown gesture gives a negative result: no success.
    StreamRWOps ops(nullptr, &dest);
    return SDL_SaveDollarTemplate((SDL_GestureID)gestureID, ops.Get()) > 0;
}

unsigned Input::LoadGestures(Deserializer& source)
{
    // Without a touch device nothing is loaded and the count is 0.
    if (!SDL_GetNumTouchDevices())
        return 0;
    StreamRWOps ops(&source, nullptr);
    // A bad stream gives a negative count: nothing loaded.
    const int loaded = SDL_LoadDollarTemplates(-1, ops.Get());
    return loaded > 0 ? (unsigned)loaded : 0;
}

bool Input::RemoveGesture(unsigned /*gestureID*/) { return false; }

void Input::RemoveAllGestures() {}

// Leaving relative mode restores the visibility saved before it and releases the grab, and leaving
// wrap mode releases the grab. Entering relative mode grabs and hides the cursor without touching
// the saved visibility; entering wrap mode only grabs.
void Input::SetMouseMode(MouseMode mode)
{
    if (mode == mouseMode_)
        return;

    const MouseMode previousMode = mouseMode_;
    // Set before the visibility calls: SetMouseVisible forces the cursor hidden while the mode is
    // relative, so ResetMouseVisible can show it again only after the mode has changed.
    mouseMode_ = mode;
    // The switch moves the cursor (re-centring, restoring): that jump is no motion of the mouse.
    suppressNextMouseMove_ = true;

    if (previousMode == MM_RELATIVE)
    {
        ResetMouseVisible();
        SetWindowGrab(false);
    }
    else if (previousMode == MM_WRAP)
        SetWindowGrab(false);

    if (mode == MM_ABSOLUTE)
        mouseGrabbed_ = false;
    else
    {
        // Relative and wrap modes grab the window. A value outside the three known modes returns
        // with only the flag set and sends no MouseModeChanged event.
        mouseGrabbed_ = true;
        if (mode == MM_RELATIVE)
        {
            SetWindowGrab(true);
            // suppressEvent leaves lastMouseVisible_ at its earlier value, which ResetMouseVisible
            // restores when relative mode ends.
            SetMouseVisible(false, true);
        }
        else if (mode == MM_WRAP)
            SetWindowGrab(true);
        else
            return;
    }

    using namespace MouseModeChanged;
    // Sent for every change that gets this far, including the change to absolute mode.
    VariantMap& eventData = GetEventDataMap();
    eventData[P_MODE] = (int)mode;
    SendEvent(E_MOUSEMODECHANGED, eventData);
}

// Touch emulation forces the cursor visible and relative mode forces it hidden; relative mode wins
// when both apply.
void Input::SetMouseVisible(bool enable, bool suppressEvent)
{
    if (touchEmulation_)
        enable = true;
    // The relative mode wins over touch emulation.
    if (mouseMode_ == MM_RELATIVE)
        enable = false;

    // SDL work and the event happen only on an actual change; the saved visibility below is
    // updated in either case unless suppressEvent is set.
    if (enable != mouseVisible_)
    {
        mouseVisible_ = enable;
        // Before initialisation only the flag is stored; once focus arrives, GainFocus hides the
        // cursor according to the flag.
        if (initialized_)
        {
            // A host's window always keeps its cursor.
            if (HasExternalWindow())
            {
                mouseVisible_ = true;
                if (!suppressEvent)
                    lastMouseVisible_ = true;
                return;
            }

            // When hidden while focused, the current position is remembered for when the cursor
            // shows again, and the cursor moves to the centre, where Update measures it.
            if (!enable && inputFocus_)
            {
                SDL_ShowCursor(SDL_DISABLE);
                lastVisibleMousePosition_ = GetMousePosition();
                CenterMousePosition();
            }
            else
            {
                // This branch is also taken when hiding without focus: the cursor then stays shown
                // although the flag says hidden, until GainFocus hides it.
                SDL_ShowCursor(SDL_ENABLE);
                // Put the cursor back where it was hidden, if it ever was.
                if (lastVisibleMousePosition_.x != MOUSE_POSITION_OFFSCREEN.x &&
                    lastVisibleMousePosition_.y != MOUSE_POSITION_OFFSCREEN.y)
                    SetMousePosition(lastVisibleMousePosition_);
                // The next hidden-cursor measurement starts from the restored position.
                lastMousePosition_ = lastVisibleMousePosition_;
            }
        }

        if (!suppressEvent)
        {
            using namespace MouseVisibleChanged;
            VariantMap& eventData = GetEventDataMap();
            eventData[P_VISIBLE] = mouseVisible_;
            SendEvent(E_MOUSEVISIBLECHANGED, eventData);
        }
    }

    // A suppressed change leaves the saved value alone, and that saved value is what
    // ResetMouseVisible returns to.
    if (!suppressEvent)
        lastMouseVisible_ = mouseVisible_;
}

void Input::ResetMouseVisible() { SetMouseVisible(lastMouseVisible_, false); }

// The position is in window coordinates; without a window nothing moves.
void Input::SetMousePosition(const IntVector2& position)
{
    if (graphics_ && graphics_->GetImpl()->window_)
        SDL_WarpMouseInWindow(graphics_->GetImpl()->window_, position.x, position.y);
}

// The key is converted first, so asking for 'a' finds 'A' held.
bool Input::GetKeyDown(int key) const { return keyDown_.Contains(ConvertSDLKeyCode(key, 0)); }

bool Input::GetKeyPress(int key) const { return keyPress_.Contains(ConvertSDLKeyCode(key, 0)); }

bool Input::GetScancodeDown(int scancode) const { return scancodeDown_.Contains(scancode); }

bool Input::GetScancodePress(int scancode) const { return scancodePress_.Contains(scancode); }

// The argument is tested as a bit mask, so a combination of buttons counts as down when any one of
// them is.
bool Input::GetMouseButtonDown(int button) const { return (mouseButtonDown_ & (unsigned)button) != 0; }

bool Input::GetMouseButtonPress(int button) const { return (mouseButtonPress_ & (unsigned)button) != 0; }

// The left or right key counts; an unknown qualifier is never down.
bool Input::GetQualifierDown(int qualifier) const
{
    switch (qualifier)
    {
    case QUAL_SHIFT:
        return GetKeyDown(KEY_LSHIFT) || GetKeyDown(KEY_RSHIFT);
    case QUAL_CTRL:
        return GetKeyDown(KEY_LCTRL) || GetKeyDown(KEY_RCTRL);
    case QUAL_ALT:
        return GetKeyDown(KEY_LALT) || GetKeyDown(KEY_RALT);
    default:
        return false;
    }
}

bool Input::GetQualifierPress(int qualifier) const
{
    switch (qualifier)
    {
    case QUAL_SHIFT:
        return GetKeyPress(KEY_LSHIFT) || GetKeyPress(KEY_RSHIFT);
    case QUAL_CTRL:
        return GetKeyPress(KEY_LCTRL) || GetKeyPress(KEY_RCTRL);
    case QUAL_ALT:
        return GetKeyPress(KEY_LALT) || GetKeyPress(KEY_RALT);
    default:
        return false;
    }
}

// With Shift and Ctrl held, the result is QUAL_SHIFT | QUAL_CTRL.
int Input::GetQualifiers() const
{
    int ret = 0;
    if (GetQualifierDown(QUAL_SHIFT))
        ret |= QUAL_SHIFT;
    if (GetQualifierDown(QUAL_CTRL))
        ret |= QUAL_CTRL;
    if (GetQualifierDown(QUAL_ALT))
        ret |= QUAL_ALT;
    return ret;
}

// Returns (0, 0) before initialisation.
IntVector2 Input::GetMousePosition() const
{
    IntVector2 ret;
    if (initialized_)
        SDL_GetMouseState(&ret.x, &ret.y);
    return ret;
}

// A fullscreen window without input focus counts as minimised even when SDL has not reported a
// minimise.
bool Input::IsMinimized() const
{
    if (!inputFocus_ && graphics_ && graphics_->GetFullscreen())
        return true;
    return minimized_;
}

// These are direct wrappers over SDL's key and scancode name lookups, and their results, including
// those for unknown names, are SDL's own.
int Input::GetKeyFromName(const String& name) const { return SDL_GetKeyFromName(name.CString()); }

int Input::GetKeyFromScancode(int scancode) const { return SDL_GetKeyFromScancode((SDL_Scancode)scancode); }

String Input::GetKeyName(int key) const { return String(SDL_GetKeyName(key)); }

int Input::GetScancodeFromKey(int key) const { return SDL_GetScancodeFromKey(key); }

int Input::GetScancodeFromName(const String& name) const { return SDL_GetScancodeFromName(name.CString()); }

String Input::GetScancodeName(int scancode) const { return String(SDL_GetScancodeName((SDL_Scancode)scancode)); }

// Stays uninitialised until the graphics device exists and is initialised; HandleScreenMode calls
// this again on each screen mode change until it succeeds.
void Input::Initialize()
{
    Graphics* graphics = GetSubsystem<Graphics>();
    if (!graphics || !graphics->IsInitialized())
        return;

    graphics_ = graphics;
    // A host's window keeps its own cursor.
    if (HasExternalWindow())
        mouseVisible_ = true;
    initialized_ = true;
    // Focus is taken from the window at the next update.
    focusedThisFrame_ = true;
    // Joysticks are opened before the state reset, so their states are reset as well.
    ResetJoysticks();
    ResetState();
    // From this point Update runs at the start of every frame.
    SubscribeToEvent(E_BEGINFRAME, MORVEK_HANDLER(Input, Update));
}

void Input::HandleScreenMode(StringHash /*eventType*/, VariantMap& eventData)
{
    // On-screen joysticks cover the window.
    using namespace ScreenMode;
    const IntVector2 size(eventData[P_WIDTH].GetInt(), eventData[P_HEIGHT].GetInt());
    for (auto& joystick : joysticks_)
    {
        if (UIElement* root = joystick.second_->screenJoystick_)
            root->SetSize(size);
    }

    // The first screen mode with a ready device completes initialisation; later modes release
    // every held key, button and touch, each with its event.
    if (!initialized_)
        Initialize();
    else
        ResetState();
    if (!initialized_)
        return;

    // A hidden cursor goes back to the centre of the new window size.
    if (!mouseVisible_)
        CenterMousePosition();
    // GainFocus runs at the next update and applies the mouse mode to the new window again.
    focusedThisFrame_ = true;
    SDL_Window* window = graphics_->GetImpl()->window_;
    // Read from the window's flags; without a window the value is false.
    minimized_ = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

void Input::Update(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Everything that lasts one frame is cleared before the queue is read: key and scancode
    // presses, mouse button presses, mouse motion, the wheel and joystick button presses. Touch
    // deltas restart from each touch's current position.
    keyPress_.Clear();
    scancodePress_.Clear();
    mouseButtonPress_ = 0;
    mouseMove_ = IntVector2::ZERO;
    mouseMoveWheel_ = 0;
    for (auto& joystick : joysticks_)
    {
        for (bool& press : joystick.second_->buttonPress_)
            press = false;
    }
    for (auto& touch : touches_)
    {
        touch.second_->lastPosition_ = touch.second_->position_;
        touch.second_->delta_ = IntVector2::ZERO;
    }

    // Without focus the window system's device input is dropped; quit, window and drop events stay, and so do
    // joysticks coming and going: a controller plugged in meanwhile would otherwise never open.
    if (!inputFocus_)
    {
        // SDL_FlushEvents drops an inclusive range of event types; the two ranges leave out
        // joystick device added and removed, which lie between them.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_JOYDEVICEADDED - 1);
        SDL_FlushEvents(SDL_JOYDEVICEREMOVED + 1, SDL_MULTIGESTURE);
    }

    // A poll cycle ends at the events queued before it began: the finger events that touch emulation queues
    // while handling the mouse are taken by one more cycle, in this same frame.
    SDL_Event event;
    do
    {
        // Cleared before each pass and set by PushEmulatedTouch, so the loop ends after a pass
        // that queued no emulated finger.
        emulatedTouchQueued_ = false;
        while (SDL_PollEvent(&event))
            HandleSDLEvent(event);
    } while (emulatedTouchQueued_);

    // Handlers may have closed the window (an exit request, say).
    if (!graphics_)
        return;
    SDL_Window* window = graphics_->GetImpl()->window_;
    if (!window)
        return;
    // Focus is read from the window's flags after the queue is drained, not from window events.
    const unsigned flags = SDL_GetWindowFlags(window);
    const bool windowInputFocus = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    const bool windowMouseFocus = (flags & SDL_WINDOW_MOUSE_FOCUS) != 0;

    // A window that has just gained focus, or a request from Initialize or HandleScreenMode, runs
    // GainFocus, which clears the request.
    if (!inputFocus_ && windowInputFocus)
        focusedThisFrame_ = true;
    if (focusedThisFrame_)
        GainFocus();
    // Checked after GainFocus, so a forced gain on a window without focus is followed by LoseFocus
    // in the same frame.
    if (inputFocus_ && !windowInputFocus)
        LoseFocus();

    const int width = graphics_->GetWidth();
    const int height = graphics_->GetHeight();

    // In wrap mode a visible cursor within 5 pixels of an edge jumps to the opposite side. With a
    // width of 800 the usable width is 790, so x = 3 becomes 793 and x = 797 becomes 7.
    if (mouseVisible_ && mouseMode_ == MM_WRAP)
    {
        IntVector2 position = GetMousePosition();
        const IntVector2 original = position;
        const int usableWidth = width - 10;
        const int usableHeight = height - 10;
        if (position.x < 5)
            position.x += usableWidth;
        if (position.x > usableWidth + 5)
            position.x -= usableWidth;
        if (position.y < 5)
            position.y += usableHeight;
        if (position.y > usableHeight + 5)
            position.y -= usableHeight;
        // The warp's own motion event is flushed, so the jump is not reported as a move.
        if (position != original)
        {
            SetMousePosition(position);
            SDL_FlushEvent(SDL_MOUSEMOTION);
        }
    }

    // A hidden cursor is measured here and put back at the centre, so that it never reaches an edge.
    const bool externalWindow = HasExternalWindow();
    // Measured only for a hidden, focused cursor inside the window, or always with a host's
    // window; touch emulation and relative mode take motion from events instead.
    if (!touchEmulation_ && mouseMode_ != MM_RELATIVE &&
        (externalWindow || (!mouseVisible_ && inputFocus_ && windowMouseFocus)))
    {
        const IntVector2 position = GetMousePosition();
        // With an 800x600 window the centre is (400, 300): a cursor at (410, 295) gives a move of
        // (10, -5), and centring it also resets lastMousePosition_.
        mouseMove_ = position - lastMousePosition_;
        // A host's window never has its cursor warped, so the next measurement starts from this
        // position.
        if (externalWindow)
            lastMousePosition_ = position;
        else if (position != IntVector2(width / 2, height / 2))
            CenterMousePosition();

        if (mouseMove_ != IntVector2::ZERO)
        {
            // The first measurement after a mode change or a focus gain is the jump to the centre,
            // so it is dropped.
            if (suppressNextMouseMove_)
            {
                mouseMove_ = IntVector2::ZERO;
                suppressNextMouseMove_ = false;
            }
            else
            {
                using namespace MouseMove;
                VariantMap& eventData = GetEventDataMap();
                // A hidden cursor sends only deltas.
                if (mouseVisible_)
                {
                    eventData[P_X] = position.x;
                    eventData[P_Y] = position.y;
                }
                eventData[P_DX] = mouseMove_.x;
                eventData[P_DY] = mouseMove_.y;
                eventData[P_BUTTONS] = (int)mouseButtonDown_;
                eventData[P_QUALIFIERS] = GetQualifiers();
                SendEvent(E_MOUSEMOVE, eventData);
            }
        }
    }

    // Relative mode keeps the cursor centred every frame; its motion comes from the events.
    if (mouseMode_ == MM_RELATIVE && GetMousePosition() != IntVector2(width / 2, height / 2))
        CenterMousePosition();
}

void Input::HandleSDLEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
        // SDL's quit request becomes the engine's exit request, and whether anything exits is
        // decided by its handlers.
        SendEvent(E_EXITREQUESTED);
        break;

    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        // Moves and resizes are passed to the graphics device; minimise and restore are tracked
        // here and reported with the focus event.
        case SDL_WINDOWEVENT_MOVED:
            if (graphics_)
                graphics_->OnWindowMoved();
            break;
        case SDL_WINDOWEVENT_RESIZED:
            if (graphics_)
                graphics_->OnWindowResized();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            minimized_ = true;
            SendInputFocusEvent();
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            minimized_ = false;
            SendInputFocusEvent();
            break;
        default:
            // Focus is followed through the window's flags once the queue is drained.
            break;
        }
        break;

    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The scancode is also passed as the raw value; the key code goes through
        // ConvertSDLKeyCode first.
        SetKey(ConvertSDLKeyCode(event.key.keysym.sym, event.key.keysym.scancode), event.key.keysym.scancode,
            event.key.keysym.scancode, event.type == SDL_KEYDOWN, event.key.repeat != 0);
        break;

    case SDL_TEXTINPUT:
    {
        // Kept in textInput_ so the text stays available after the event; empty text sends
        // nothing.
        textInput_ = event.text.text;
        if (!textInput_.Empty())
        {
            // A map of our own keeps the text's storage from one event to the next: typing allocates nothing.
            using namespace TextInput;
            textInputEventData_[P_TEXT] = textInput_;
            textInputEventData_[P_BUTTONS] = (int)mouseButtonDown_;
            textInputEventData_[P_QUALIFIERS] = GetQualifiers();
            SendEvent(E_TEXTINPUT, textInputEventData_);
        }
        break;
    }

    case SDL_MOUSEMOTION:
        if (touchEmulation_)
        {
            // The emulated finger moves only while it touches.
            if (touches_.Contains(0) && graphics_ && graphics_->GetWidth() && graphics_->GetHeight())
            {
                // The emulated finger is touch index 0. Its deltas are divided by the window size
                // to match SDL's fractional finger coordinates, and a zero size queues nothing.
                PushEmulatedTouch(SDL_FINGERMOTION, 0, (float)event.motion.xrel / (float)graphics_->GetWidth(),
                    (float)event.motion.yrel / (float)graphics_->GetHeight(), 1.0f);
            }
        }
        // A hidden cursor's motion is measured once per frame instead.
        else if (mouseVisible_ || mouseMode_ == MM_RELATIVE)
        {
            // mouseMove_ sums every motion event of the frame: moves of (3, 1) and (2, -4) give
            // (5, -3).
            mouseMove_.x += event.motion.xrel;
            mouseMove_.y += event.motion.yrel;

            using namespace MouseMove;
            VariantMap& eventData = GetEventDataMap();
            if (mouseVisible_)
            {
                eventData[P_X] = event.motion.x;
                eventData[P_Y] = event.motion.y;
            }
            eventData[P_DX] = event.motion.xrel;
            eventData[P_DY] = event.motion.yrel;
            eventData[P_BUTTONS] = (int)mouseButtonDown_;
            eventData[P_QUALIFIERS] = GetQualifiers();
            SendEvent(E_MOUSEMOVE, eventData);
        }
        break;

    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // With emulation, a mouse button becomes a finger: button 1 is finger 0, with pressure 1
        // when down and 0 when up. Otherwise buttons 1 to 32 become the bit 1 << (button - 1), so
        // button 3 is 4, and any other number is dropped.
        if (touchEmulation_)
        {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            PushEmulatedTouch(down ? SDL_FINGERDOWN : SDL_FINGERUP, event.button.button - 1, 0.0f, 0.0f,
                down ? 1.0f : 0.0f);
        }
        else if (event.button.button >= 1 && event.button.button <= 32)
            SetMouseButton(1 << (event.button.button - 1), event.type == SDL_MOUSEBUTTONDOWN);
        break;

    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        HandleTouchEvent(event);
        break;

    case SDL_DOLLARGESTURE:
    case SDL_DOLLARRECORD:
    case SDL_MULTIGESTURE:
        HandleGestureEvent(event);
        break;

    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        HandleJoystickEvent(event);
        break;

    case SDL_MOUSEWHEEL:
        // The wheel is ignored under touch emulation, and only its vertical motion counts.
        if (!touchEmulation_)
            SetMouseWheel(event.wheel.y);
        break;

    case SDL_DROPFILE:
    {
        using namespace DropFile;
        VariantMap& eventData = GetEventDataMap();
        // The path is passed through GetInternalPath before it is stored.
        eventData[P_FILENAME] = GetInternalPath(String(event.drop.file));
        // The path is the window system's copy: ours to free, once read.
        SDL_free(event.drop.file);
        SendEvent(E_DROPFILE, eventData);
        break;
    }

    case SDL_DROPTEXT:
        // Dropped text is not handed on, but its copy is still ours to free.
        SDL_free(event.drop.file);
        break;

    default:
        break;
    }
}

void Input::HandleJoystickEvent(const SDL_Event& event)
{
    // For an added device, which is SDL's device index; for a removed one it is an instance ID,
    // the key of the map. The connect event carries -1 when the device could not be opened.
    if (event.type == SDL_JOYDEVICEADDED)
    {
        using namespace JoystickConnected;
        const int id = OpenJoystick((unsigned)event.jdevice.which);
        VariantMap& eventData = GetEventDataMap();
        eventData[P_JOYSTICKID] = id;
        SendEvent(E_JOYSTICKCONNECTED, eventData);
        return;
    }
    if (event.type == SDL_JOYDEVICEREMOVED)
    {
        using namespace JoystickDisconnected;
        // The disconnect event is sent even for an ID that was never open.
        const int id = event.jdevice.which;
        auto it = joysticks_.Find(id);
        if (it != joysticks_.End())
        {
            CloseJoystick(*it->second_);
            joysticks_.Erase(it);
        }
        VariantMap& eventData = GetEventDataMap();
        eventData[P_JOYSTICKID] = id;
        SendEvent(E_JOYSTICKDISCONNECTED, eventData);
        return;
    }

    // Every joystick and controller event names its device by instance ID in the same place.
    static_assert(offsetof(SDL_JoyButtonEvent, which) == offsetof(SDL_JoyAxisEvent, which) &&
            offsetof(SDL_JoyHatEvent, which) == offsetof(SDL_JoyAxisEvent, which) &&
            offsetof(SDL_ControllerAxisEvent, which) == offsetof(SDL_JoyAxisEvent, which) &&
            offsetof(SDL_ControllerButtonEvent, which) == offsetof(SDL_JoyAxisEvent, which),
        "instance IDs in one place");
    const int id = event.jaxis.which;
    // Events of a device that is not open (closed meanwhile, or opened by someone else) make no state.
    auto it = joysticks_.Find(id);
    if (it == joysticks_.End())
        return;
    JoystickState& state = *it->second_;

    switch (event.type)
    {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        // A controller reports its buttons through its own events, in its own numbering.
        if (!state.controller_)
            SetJoystickButton(state, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        SetJoystickButton(state, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_JOYAXISMOTION:
        // Raw axes of a controller are ignored for the same reason as its raw buttons.
        if (!state.controller_)
            SetJoystickAxis(state, event.jaxis.axis, event.jaxis.value);
        break;
    case SDL_CONTROLLERAXISMOTION:
        SetJoystickAxis(state, event.caxis.axis, event.caxis.value);
        break;
    case SDL_JOYHATMOTION:
        // Controllers too: their hats are no controller buttons unless mapped so.
        if (event.jhat.hat < state.hats_.Size())
        {
            state.hats_[event.jhat.hat] = event.jhat.value;

            using namespace JoystickHatMove;
            VariantMap& eventData = GetEventDataMap();
            eventData[P_JOYSTICKID] = id;
            eventData[P_BUTTON] = (int)event.jhat.hat;
            eventData[P_POSITION] = (int)event.jhat.value;
            SendEvent(E_JOYSTICKHATMOVE, eventData);
        }
        break;
    default:
        break;
    }
}

void Input::SetJoystickButton(JoystickState& state, unsigned button, bool down)
{
    // A button the joystick does not have sends nothing.
    if (button >= state.buttons_.Size())
        return;
    state.buttons_[button] = down;
    // The press flag is set only on a down and lasts until the next Update clears it, so a press
    // and release in one frame still reads as pressed.
    if (down)
        state.buttonPress_[button] = true;

    using namespace JoystickButtonDown;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_JOYSTICKID] = state.joystickID_;
    eventData[P_BUTTON] = (int)button;
    SendEvent(down ? E_JOYSTICKBUTTONDOWN : E_JOYSTICKBUTTONUP, eventData);
}

void Input::SetJoystickAxis(JoystickState& state, unsigned axis, int value)
{
    // -32768 reaches a little past -1.
    const float position = (float)Clamp((double)value / 32767.0, -1.0, 1.0);
    // The value is divided by 32767 and clamped, so 16384 gives about 0.5; an axis beyond the
    // array sends nothing.
    if (axis >= state.axes_.Size())
        return;
    state.axes_[axis] = position;

    using namespace JoystickAxisMove;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_JOYSTICKID] = state.joystickID_;
    eventData[P_BUTTON] = (int)axis;
    eventData[P_POSITION] = position;
    SendEvent(E_JOYSTICKAXISMOVE, eventData);
}

void Input::HandleTouchEvent(const SDL_Event& event)
{
    // The touches the window system makes from the mouse: taking them would double the mouse's input.
    if (event.tfinger.touchId == SDL_MOUSE_TOUCHID || !graphics_)
        return;

    // SDL finger coordinates are fractions of the window, so multiplying by its size gives pixels:
    // 0.5 of 800 is 400.
    const float width = (float)graphics_->GetWidth();
    const float height = (float)graphics_->GetHeight();
    // The finger ID is masked to fit a positive int before it becomes the key of touchIDMap_.
    const int fingerID = (int)(event.tfinger.fingerId & 0x7ffffff);
    const IntVector2 position((int)(event.tfinger.x * width), (int)(event.tfinger.y * height));

    if (event.type == SDL_FINGERDOWN)
    {
        // A finger going down takes the lowest free index, while a finger already mapped keeps its
        // index.
        const int touchID = GetTouchIndexFromID(fingerID);
        TouchState& state = GetOrBeginTouch(touchID);
        state.touchID_ = touchID;
        state.position_ = position;
        state.lastPosition_ = position;
        state.delta_ = IntVector2::ZERO;
        state.pressure_ = event.tfinger.pressure;

        using namespace TouchBegin;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_TOUCHID] = touchID;
        eventData[P_X] = position.x;
        eventData[P_Y] = position.y;
        eventData[P_PRESSURE] = state.pressure_;
        SendEvent(E_TOUCHBEGIN, eventData);
    }
    else if (event.type == SDL_FINGERUP)
    {
        const int touchID = GetTouchIndexFromID(fingerID);
        // A finger never seen ends where an empty touch is: at (0, 0).
        const IntVector2 endPosition = GetOrBeginTouch(touchID).position_;

        using namespace TouchEnd;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_TOUCHID] = touchID;
        eventData[P_X] = endPosition.x;
        eventData[P_Y] = endPosition.y;
        SendEvent(E_TOUCHEND, eventData);

        // The index returns to the pool and the state leaves the map only after the end event, so
        // E_TOUCHEND handlers still find the touch.
        PushTouchIndex(fingerID);
        touches_.Erase(touchID);
    }
    else
    {
        // Emulated from the mouse, motion counts only for a finger that touches; asked before an index is
        // taken for it, so that no index stays taken by a finger that never touched.
        if (touchEmulation_ && !touchIDMap_.Contains(fingerID))
            return;
        // Outside emulation, motion of an unknown finger starts a touch without a begin event.
        const int touchID = GetTouchIndexFromID(fingerID);
        if (touchEmulation_ && !touches_.Contains(touchID))
            return;

        TouchState& state = GetOrBeginTouch(touchID);
        state.touchID_ = touchID;
        state.position_ = position;
        // Update sets lastPosition_ at the start of each frame, so delta_ is the motion since the
        // frame began, summed over all motion events.
        state.delta_ = position - state.lastPosition_;
        state.pressure_ = event.tfinger.pressure;

        using namespace TouchMove;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_TOUCHID] = touchID;
        eventData[P_X] = position.x;
        eventData[P_Y] = position.y;
        eventData[P_DX] = (int)(event.tfinger.dx * width);
        eventData[P_DY] = (int)(event.tfinger.dy * height);
        eventData[P_PRESSURE] = state.pressure_;
        SendEvent(E_TOUCHMOVE, eventData);
    }
}

TouchState& Input::GetOrBeginTouch(int touchID)
{
    // The state is shared, so whoever holds the pointer keeps it after the map erases the touch.
    SharedPtr<TouchState>& slot = touches_[touchID];
    // Never the ended touch of the same index: whoever kept that one keeps its last state.
    if (!slot)
        slot = new TouchState();
    return *slot;
}

void Input::HandleGestureEvent(const SDL_Event& event)
{
    // Without a graphics device the gesture centres come out as 0.
    const float width = graphics_ ? (float)graphics_->GetWidth() : 0.0f;
    const float height = graphics_ ? (float)graphics_->GetHeight() : 0.0f;

    if (event.type == SDL_DOLLARRECORD)
    {
        using namespace GestureRecorded;
        VariantMap& eventData = GetEventDataMap();
        // Gesture IDs are cut to their low 32 bits to fit an int parameter.
        eventData[P_GESTUREID] = (int)(unsigned)(event.dgesture.gestureId & 0xffffffff);
        SendEvent(E_GESTURERECORDED, eventData);
    }
    else if (event.type == SDL_DOLLARGESTURE)
    {
        using namespace GestureInput;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_GESTUREID] = (int)(unsigned)(event.dgesture.gestureId & 0xffffffff);
        eventData[P_CENTERX] = (int)(event.dgesture.x * width);
        eventData[P_CENTERY] = (int)(event.dgesture.y * height);
        eventData[P_NUMFINGERS] = (int)event.dgesture.numFingers;
        eventData[P_ERROR] = event.dgesture.error;
        SendEvent(E_GESTUREINPUT, eventData);
    }
    else
    {
        using namespace MultiGesture;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_CENTERX] = (int)(event.mgesture.x * width);
        eventData[P_CENTERY] = (int)(event.mgesture.y * height);
        eventData[P_NUMFINGERS] = (int)event.mgesture.numFingers;
        // SDL's rotation in radians is sent in degrees.
        eventData[P_DTHETA] = event.mgesture.dTheta * M_RADTODEG;
        eventData[P_DDIST] = event.mgesture.dDist;
        SendEvent(E_MULTIGESTURE, eventData);
    }
}

void Input::PushEmulatedTouch(unsigned type, long long fingerID, float dx, float dy, float pressure)
{
    // A zero size would divide by zero below, so nothing is queued.
    if (!graphics_ || !graphics_->GetWidth() || !graphics_->GetHeight())
        return;

    const IntVector2 position = GetMousePosition();
    SDL_Event touch{};
    touch.type = type;
    // touchId 0 differs from SDL_MOUSE_TOUCHID, so HandleTouchEvent accepts this event while it
    // drops SDL's own mouse-made touches.
    touch.tfinger.touchId = 0;
    touch.tfinger.fingerId = fingerID;
    // The finger is placed at the current cursor position as a fraction of the window: (400, 300)
    // in an 800x600 window is (0.5, 0.5).
    touch.tfinger.x = (float)position.x / (float)graphics_->GetWidth();
    touch.tfinger.y = (float)position.y / (float)graphics_->GetHeight();
    touch.tfinger.dx = dx;
    touch.tfinger.dy = dy;
    touch.tfinger.pressure = pressure;
    // Taken from the queue by this frame's update (see Update).
    if (SDL_PushEvent(&touch) == 1)
        emulatedTouchQueued_ = true;
}

// A finger keeps its index from going down until PushTouchIndex frees it when the finger lifts.
int Input::GetTouchIndexFromID(int fingerID)
{
    auto it = touchIDMap_.Find(fingerID);
    if (it != touchIDMap_.End())
        return it->second_;
    const int index = PopTouchIndex();
    touchIDMap_[fingerID] = index;
    return index;
}

int Input::PopTouchIndex()
{
    // With all 32 in use, further fingers share index 0.
    if (availableTouchIDs_.Empty())
        return 0;
    // The smallest free index comes first, because the pool is kept in ascending order.
    const int index = availableTouchIDs_.Front();
    availableTouchIDs_.Erase(0);
    return index;
}

void Input::PushTouchIndex(int fingerID)
{
    auto it = touchIDMap_.Find(fingerID);
    if (it == touchIDMap_.End())
        return;
    const int index = it->second_;
    touchIDMap_.Erase(it);

    // Kept ascending, each index once.
    unsigned position = 0;
    // Inserted before the first larger index: freeing 1 from [0, 3, 4] gives [0, 1, 3, 4], and an
    // index already present is not added twice.
    for (; position < availableTouchIDs_.Size(); ++position)
    {
        if (availableTouchIDs_[position] == index)
            return;
        if (availableTouchIDs_[position] > index)
            break;
    }
    availableTouchIDs_.Insert(position, index);
}

// Every touch ends with an event, then the finger map and the pool return to their initial state.
void Input::ResetTouches()
{
    for (const auto& touch : touches_)
    {
        using namespace TouchEnd;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_TOUCHID] = touch.second_->touchID_;
        eventData[P_X] = touch.second_->position_.x;
        eventData[P_Y] = touch.second_->position_.y;
        SendEvent(E_TOUCHEND, eventData);
    }
    touches_.Clear();
    touchIDMap_.Clear();
    availableTouchIDs_.Clear();
    for (int i = 0; i < MAX_TOUCHES; ++i)
        availableTouchIDs_.Push(i);
}

void Input::SetKey(int key, int scancode, int raw, bool down, bool repeated)
{
    // A press without focus is dropped unless the window belongs to a host; releases always pass,
    // so a key held when focus went can still be released.
    if (!HasExternalWindow() && down && !inputFocus_)
        return;

    // The window system's auto-repeat counts as a repeat also when the engine no longer knew the key as held
    // (its state is released at every focus and screen mode change): a repeat is never a fresh press.
    bool repeat = repeated;
    // A fresh down inserts the key and marks a press. A down for a key already held is sent as a
    // repeat and marks no new press, though the scancode press set still receives it.
    if (down)
    {
        scancodeDown_.Insert(scancode);
        scancodePress_.Insert(scancode);
        if (keyDown_.Contains(key))
            repeat = true;
        else
        {
            keyDown_.Insert(key, HeldKey{scancode, raw});
            if (!repeat)
                keyPress_.Insert(key);
        }
    }
    else
    {
        // Releasing a key that is not held sends nothing, so keys already released by ResetState
        // are not reported twice.
        scancodeDown_.Erase(scancode);
        if (!keyDown_.Erase(key))
            return;
    }

    if (down)
        SendKeyEvent(E_KEYDOWN, key, scancode, raw, repeat);
    else
        SendKeyEvent(E_KEYUP, key, scancode, raw, false);

    // Alt with Return, Return2 or keypad Enter toggles fullscreen on a fresh press, when enabled
    // and a device exists.
    if ((key == KEY_RETURN || key == KEY_RETURN2 || key == KEY_KP_ENTER) && down && !repeat && toggleFullscreen_ &&
        (GetKeyDown(KEY_LALT) || GetKeyDown(KEY_RALT)) && graphics_)
        graphics_->ToggleFullscreen();
}

void Input::SetMouseButton(int button, bool down)
{
    if (!HasExternalWindow() && down && !inputFocus_)
        return;

    if (down)
    {
        // A press is recorded only on the transition from up to down, and releasing a button that
        // is not held sends nothing.
        if (!(mouseButtonDown_ & (unsigned)button))
            mouseButtonPress_ |= (unsigned)button;
        mouseButtonDown_ |= (unsigned)button;
    }
    else
    {
        if (!(mouseButtonDown_ & (unsigned)button))
            return;
        mouseButtonDown_ &= ~(unsigned)button;
    }

    using namespace MouseButtonDown;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_BUTTON] = button;
    eventData[P_BUTTONS] = (int)mouseButtonDown_;
    eventData[P_QUALIFIERS] = GetQualifiers();
    SendEvent(down ? E_MOUSEBUTTONDOWN : E_MOUSEBUTTONUP, eventData);
}

void Input::SetMouseWheel(int delta)
{
    // Ignored without focus unless the window belongs to a host, and for a zero delta.
    if ((!HasExternalWindow() && !inputFocus_) || !delta)
        return;

    mouseMoveWheel_ += delta;

    using namespace MouseWheel;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_WHEEL] = delta;
    eventData[P_BUTTONS] = (int)mouseButtonDown_;
    eventData[P_QUALIFIERS] = GetQualifiers();
    SendEvent(E_MOUSEWHEEL, eventData);
}

void Input::ResetState()
{
    // Every held key is released with its event, so that a game tracking key pairs never keeps one down.
    // Taken one at a time: a handler may look at (or change) the state while it is being released.
    while (!keyDown_.Empty())
    {
        auto first = keyDown_.Begin();
        const int key = first->first_;
        const HeldKey held = first->second_;
        keyDown_.Erase(first);
        scancodeDown_.Erase(held.scancode_);
        SendKeyEvent(E_KEYUP, key, held.scancode_, held.raw_, false);
    }
    // Cleared after the loop: the released keys' scancodes were removed one at a time, and
    // anything a handler added meanwhile is dropped here.
    keyPress_.Clear();
    scancodeDown_.Clear();
    scancodePress_.Clear();
    for (auto& joystick : joysticks_)
        joystick.second_->Reset();
    ResetTouches();

    // The extra buttons are released as well: they would otherwise stay held for good.
    for (int button : {MOUSEB_LEFT, MOUSEB_RIGHT, MOUSEB_MIDDLE, MOUSEB_X1, MOUSEB_X2})
        SetMouseButton(button, false);
    mouseMove_ = IntVector2::ZERO;
    mouseMoveWheel_ = 0;
    mouseButtonPress_ = 0;
}

void Input::GainFocus()
{
    // Held state is released before the focus flag changes, so nothing from before the focus
    // change survives it.
    ResetState();

    // The mode is applied afresh: grabbing and hiding need the focus.
    const MouseMode mode = mouseMode_;
    // The field is set to absolute so that SetMouseMode does not return early on an unchanged mode
    // and applies grabbing and hiding again. inputFocus_ is set first, because SetMouseVisible
    // hides and centres the cursor only with focus.
    mouseMode_ = MM_ABSOLUTE;
    inputFocus_ = true;
    focusedThisFrame_ = false;
    SetMouseMode(mode);

    if (!mouseVisible_)
    {
        SDL_ShowCursor(SDL_DISABLE);
        // The first measurement sees the jump to the centre, not a motion of the mouse.
        suppressNextMouseMove_ = true;
    }
    else
        lastMousePosition_ = GetMousePosition();

    SendInputFocusEvent();
}

void Input::LoseFocus()
{
    // ResetState runs while inputFocus_ is still true, and the flag clears before the mode change,
    // so SetMouseMode shows the cursor without centring it.
    ResetState();

    inputFocus_ = false;
    focusedThisFrame_ = false;
    // Out of focus the mouse is free; the requested mode is kept for the return of the focus.
    const MouseMode mode = mouseMode_;
    SDL_ShowCursor(SDL_ENABLE);
    SetMouseMode(MM_ABSOLUTE);
    // Only the field is restored; GainFocus applies the mode again when focus returns.
    mouseMode_ = mode;

    SendInputFocusEvent();
}

void Input::SendInputFocusEvent()
{
    using namespace InputFocus;
    // Reports focus and the minimised state together, also for minimise and restore events.
    VariantMap& eventData = GetEventDataMap();
    eventData[P_FOCUS] = inputFocus_;
    eventData[P_MINIMIZED] = IsMinimized();
    SendEvent(E_INPUTFOCUS, eventData);
}

void Input::SendKeyEvent(StringHash eventType, int key, int scancode, int raw, bool repeat)
{
    using namespace KeyDown;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_KEY] = key;
    eventData[P_SCANCODE] = scancode;
    eventData[P_RAW] = raw;
    eventData[P_BUTTONS] = (int)mouseButtonDown_;
    eventData[P_QUALIFIERS] = GetQualifiers();
    // P_REPEAT is set only for key down events.
    if (eventType == E_KEYDOWN)
        eventData[P_REPEAT] = repeat;
    SendEvent(eventType, eventData);
}

bool Input::HasExternalWindow() const { return graphics_ && graphics_->GetExternalWindow(); }

void Input::CenterMousePosition()
{
    if (!graphics_)
        return;
    // Both the warp and lastMousePosition_ are set, so the next hidden-cursor measurement starts
    // from the centre.
    const IntVector2 center(graphics_->GetWidth() / 2, graphics_->GetHeight() / 2);
    SetMousePosition(center);
    lastMousePosition_ = center;
}

void Input::SetWindowGrab(bool grab)
{
    // A grab confines the mouse to the window; without a window nothing happens.
    if (graphics_ && graphics_->GetImpl()->window_)
        SDL_SetWindowGrab(graphics_->GetImpl()->window_, grab ? SDL_TRUE : SDL_FALSE);
}

int Input::ConvertSDLKeyCode(int keySym, int scancode)
{
    // The back scancode acts as Escape whatever its key code, and lowercase letters become
    // uppercase, 'a' (97) giving 'A' (65), so key state and events use uppercase letters.
    if (scancode == SCANCODE_AC_BACK)
        return KEY_ESC;
    if (keySym >= 'a' && keySym <= 'z')
        return keySym - 'a' + 'A';
    return keySym;
}

}
