// The UI script API on a headless context with the UI subsystem: registration, enums, casts, factories, widget
// trees built, styled, saved and reloaded by scripts, and buttons driven by key events with script handlers.
#include "GraphicsAPITestSupport.h"

#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/UI.h>

#include <angelscript.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Adds a UI subsystem to the headless script fixture. Every test in this file finds a 640 x 480
// root and the core data resources.
class UIScriptTest : public HeadlessScriptTest
{
protected:
    void SetUp() override
    {
        HeadlessScriptTest::SetUp();
        // Registered with the context so that the scripts' ui and the C++ checks refer to this
        // same UI.
        ui_ = new UI(context_);
        context_->RegisterSubsystem(ui_);
        // The 640 x 480 size is what ui.root.width reports and what GetElementAt hit tests use.
        ui_->GetRoot()->SetSize(640, 480);
        // The default style and its fonts.
        ASSERT_TRUE(env_.cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
    }

    // The tree is cleared and the subsystem removed first, so script-created elements are released
    // while the base fixture's context and script environment still exist.
    void TearDown() override
    {
        ui_->Clear();
        context_->RemoveSubsystem<UI>();
        HeadlessScriptTest::TearDown();
    }

    // Lets tests inspect, from C++, the tree that scripts built.
    UI* ui_ = nullptr;
};

}

TEST_F(UIScriptTest, EveryRegistrationOfTheAreaIsAccepted)
{
    // A refused declaration reaches the message callback and invalidates the whole configuration.
    EXPECT_EQ(env_.registrationMessage_, "");
    // IsAPIValid stays true only if no registration of the area was refused.
    EXPECT_TRUE(env_.script_->IsAPIValid());
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    for (const char* name : {"Font", "UIElement", "BorderImage", "Button", "CheckBox", "Text", "LineEdit",
             "FileSelector", "UI", "HorizontalAlignment", "VerticalAlignment", "Corner", "Orientation", "FocusMode",
             "LayoutMode", "TraversalMode", "TextEffect"})
        EXPECT_NE(engine->GetTypeInfoByName(name), nullptr) << name;
    // Touches the factories, handle properties and globals of the area in one body; any missing
    // registration makes it fail to compile.
    EXPECT_TRUE(env_.BodyCompiles(R"(
    UI@ u = ui;
    UIElement@ root = u.root;
    Button@ b = Button("b");
    CheckBox@ c = CheckBox();
    Text@ t = Text("t");
    t.SetFont(Font("f"), 12);
    BorderImage@ i = BorderImage();
    @i.parent = root;
    Input@ keys = input;
    TouchState@ touch = keys.touches[0];
    UIElement@ touched = touch.touchedElement;
    )"));
    // Neither the subsystem nor the UI enums can be created or assigned from numbers.
    EXPECT_FALSE(env_.BodyCompiles("UI@ u = UI();"));
    // Button's pressed state is read-only from scripts.
    EXPECT_FALSE(env_.BodyCompiles("Button@ b = Button(); b.pressed = true;"));
}

TEST_F(UIScriptTest, EnumsAndConstantsHaveTheirValues)
{
    const ScriptRun run = env_.RunBody(R"(
    Report(int(HA_RIGHT)); Report(int(VA_CENTER)); Report(int(C_BOTTOMRIGHT)); Report(int(O_VERTICAL));
    Report(int(FM_FOCUSABLE_DEFOCUSABLE)); Report(int(LM_VERTICAL)); Report(int(TM_DEPTH_FIRST));
    Report(int(TE_STROKE));
    Report(DD_DISABLED); Report(DD_SOURCE); Report(DD_TARGET); Report(DD_SOURCE_AND_TARGET);
    UIElement@ e = UIElement();
    e.colors[C_TOPRIGHT] = Color(1, 0, 0);
    Report(e.colors[C_TOPRIGHT].g); Report(e.colorGradient);
    e.dragDropMode = DD_SOURCE_AND_TARGET;
    Report(e.dragDropMode);
    )");
    ASSERT_FINISHED(run);
    // Setting one corner color turns colorGradient on, while that corner's green channel reads 0.
    // The drag-drop constants read 0 to 3.
    EXPECT_EQ(Bar(run.reports_), "2|1|3|1|3|2|1|2|0|1|2|3|0|true|3");
}

TEST_F(UIScriptTest, CastsPairEachClassWithItsRegisteredBases)
{
    // Each row lists the exact set of types the class converts to implicitly. Each listed base
    // must also convert back to the class.
    const std::vector<std::pair<const char*, std::vector<const char*>>> table = {
        {"Font", {"RefCounted", "Object", "Resource"}},
        {"MessageBox", {"RefCounted", "Object"}},
        {"FileSelector", {"RefCounted", "Object"}},
        {"BorderImage", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"Button", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"CheckBox", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"Sprite", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"Text", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"Cursor", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"Window", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"View3D", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"ToolTip", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"LineEdit", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"Menu", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"DropDownList", {"RefCounted", "Object", "Serializable", "Animatable", "UIElement"}},
        {"UI", {"RefCounted", "Object"}},
    };
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    for (const auto& row : table)
    {
        asITypeInfo* type = engine->GetTypeInfoByName(row.first);
        ASSERT_NE(type, nullptr) << row.first;
        EXPECT_EQ(ImplicitCastTargets(engine, type), std::set<std::string>(row.second.begin(), row.second.end()))
            << row.first;
        for (const char* base : row.second)
            EXPECT_EQ(ImplicitCastTargets(engine, engine->GetTypeInfoByName(base)).count(row.first), 1u)
                << base << " to " << row.first;
    }
    // UIElement converts to its engine bases and to every widget class, never to itself.
    const std::set<std::string> fromElement = ImplicitCastTargets(engine, engine->GetTypeInfoByName("UIElement"));
    // Slider, ScrollBar, ScrollView and ListView appear only here: they are reachable from
    // UIElement but have no row of their own.
    EXPECT_EQ(fromElement,
        (std::set<std::string>{"RefCounted", "Object", "Serializable", "Animatable", "BorderImage", "Button",
            "CheckBox", "Cursor", "Slider", "ScrollBar", "ScrollView", "ListView", "Sprite", "Text", "Window", "View3D",
            "ToolTip", "LineEdit", "Menu", "DropDownList"}));
    // No cast between widget classes: scripts go through UIElement.
    EXPECT_FALSE(env_.BodyCompiles("Button@ b = Button(); BorderImage@ i = b;"));

    // Converting a handle to the wrong widget class gives null rather than an error, and a null
    // handle converts to null. Casts also work from Serializable, RefCounted and Resource handles.
    const ScriptRun run = env_.RunBody(R"(
    UIElement@ e = Text();
    Button@ b = e;
    Report(b is null);
    Text@ t = e;
    Report(t is e);
    UIElement@ none;
    Button@ fromNull = none;
    Report(fromNull is null);
    Serializable@ s = CheckBox("c");
    CheckBox@ c = cast<CheckBox>(s);
    Report(c.name);
    RefCounted@ r = ui;
    UI@ u = r;
    Report(u is ui);
    Resource@ res = Font("f");
    Font@ f = res;
    Report(f.name);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "true|true|true|c|true|f");
}

// baseType is UIElement even for a Button, never its direct parent class BorderImage.
TEST_F(UIScriptTest, WidgetsReportUIElementAsTheirBaseType)
{
    // However deep the class, the reported base is UIElement; casts still follow the real class chain.
    const ScriptRun run = env_.RunBody(R"(
    StringHash element("UIElement");
    Report(Button().baseType == element); Report(Button().baseType == StringHash("BorderImage"));
    Report(ListView().baseType == element); Report(DropDownList().baseType == element);
    Report(View3D().baseType == element); Report(Text().baseType == element); Report(UIElement().baseType == element);
    UIElement@ e = DropDownList();
    Button@ b = e;
    Report(b !is null); Report(b.type == StringHash("DropDownList"));
    Window@ w = e;
    Report(w is null);
    )");
    // A DropDownList held as UIElement still converts to Button and keeps its own type hash, but
    // does not convert to Window.
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "true|false|true|true|true|true|true|true|true|true");
}

TEST_F(UIScriptTest, FactoriesNameTheNewObjectAndScriptsOwnIt)
{
    // An unnamed button has an empty name and one reference, the script handle. Adding the named
    // one to the root raises its count to 2. A Font's name is the factory argument. SaveXML fails
    // for a null file, an empty path and a buffer, and leaves the buffer empty.
    const ScriptRun run = env_.RunBody(R"(
    Button@ plain = Button();
    Report(plain.name.length); Report(plain.parent is null); Report(plain.refs);
    Button@ named = Button("Go");
    Report(named.name); Report(named.refs);
    ui.root.AddChild(named);
    Report(named.refs);
    Font@ font = Font("Fonts/None.ttf");
    File@ noFile;
    Report(font.name);
    Report(font.SaveXML(noFile, 12)); Report(font.SaveXML("", 12));
    VectorBuffer buffer;
    Report(font.SaveXML(buffer, 12)); Report(buffer.size);
    )");
    ASSERT_FINISHED(run);
    // After the body ends, only the tree's own reference to the named button is left.
    EXPECT_EQ(Bar(run.reports_), "0|true|1|Go|1|2|Fonts/None.ttf|false|false|false|0");
    // The script's handle was the only reference of the plain button; the named one stays in the tree.
    ASSERT_EQ(ui_->GetRoot()->GetNumChildren(), 1u);
    EXPECT_EQ(ui_->GetRoot()->GetChild(0u)->GetName(), String("Go"));
    EXPECT_EQ(ui_->GetRoot()->GetChild(0u)->Refs(), 1);
}

TEST_F(UIScriptTest, ScriptsBuildStyleSaveAndReloadATree)
{
    // With the default style on the root, even an empty style name gives the button image rect top
    // 16, border 4 and minimum width 16. The panel's three children plus the panel make four under
    // the root. The layout saved to the buffer reloads as a fresh panel with one reference. The
    // reload keeps the vertical layout mode (2), the checked box, the styled button, the Text
    // label and the Score var.
    const ScriptRun run = env_.RunBody(R"(
    XMLFile@ style = cache.GetResource("XMLFile", "UI/DefaultStyle.xml");
    UIElement@ root = ui.root;
    @root.defaultStyle = style;
    UIElement@ panel = root.CreateChild("UIElement", "Panel");
    panel.SetLayout(LM_VERTICAL, 4, IntRect(2, 2, 2, 2));
    Button@ ok = panel.CreateChild("Button", "Ok");
    ok.style = "";
    Report(ok.style.length); Report(ok.imageRect.top); Report(ok.border.left); Report(ok.minSize.x);
    CheckBox@ box = CheckBox("Box");
    @box.parent = panel;
    box.SetStyleAuto();
    box.checked = true;
    Text@ label = Text("Label");
    panel.AddChild(label);
    label.style = "";
    label.text = "Hello";
    label.style = "none";
    Report(label.style); Report(label.text); Report(label.font !is null);
    Report(panel.numChildren); Report(root.numAllChildren);
    Array<UIElement@>@ kids = panel.GetChildren();
    Report(kids.length); Report(kids[2].name);
    Report(panel.GetChildren(true).length == panel.numAllChildren);
    Report(panel.children[3] is null);
    panel.vars["Score"] = 5;
    Report(panel.GetVar("Score").GetInt());

    VectorBuffer buffer;
    Report(ui.SaveLayout(buffer, panel));
    buffer.Seek(0);
    UIElement@ copy = ui.LoadLayout(buffer, style);
    Report(copy.refs); Report(copy.name); Report(copy.numChildren); Report(int(copy.layoutMode));
    CheckBox@ copiedBox = copy.GetChild("Box");
    Report(copiedBox.checked);
    Button@ copiedOk = copy.children[0];
    Report(copiedOk.imageRect.top);
    Report(copy.GetChild("Label", true).typeName);
    Report(copy.GetVar("Score").GetInt());
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "0|16|4|16|none|Hello|true|3|4|3|Label|true|true|5|true|1|Panel|3|2|true|16|Text|5");
}

// A tree stops at its deepest level: past it creations give null and insertions false, and a script that does not
// look runs into the null handle instead of taking the player's stack down.
TEST_F(UIScriptTest, InsertionsPastTheDeepestLevelFailVisibly)
{
    // Creation stops after 1000 levels. At the deepest element AddChild, InsertChild and SetParent
    // fail, and the property setter leaves the leaf without a parent. One level up the leaf is
    // accepted. Removing the chain empties the root. The detached chain is still held by the
    // script handles, so e.parent.parent counts e.parent, e and the leaf, giving 3.
    const ScriptRun run = env_.RunBody(R"(
    UIElement@ e = ui.root;
    uint depth = 0;
    for (uint i = 0; i < 1000000; ++i)
    {
        UIElement@ child = e.CreateChild("UIElement");
        if (child is null)
            break;
        @e = child;
        ++depth;
    }
    Report(depth);
    UIElement@ leaf = UIElement("leaf");
    Report(e.AddChild(leaf)); Report(e.InsertChild(0, leaf)); Report(leaf.SetParent(e));
    @leaf.parent = e;
    Report(leaf.parent is null); Report(e.numChildren);
    Report(e.parent.AddChild(leaf)); Report(leaf.parent is e.parent);
    UIElement@ top = ui.root.children[0];
    top.Remove();
    Report(ui.root.numChildren); Report(e.parent.parent.numAllChildren);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "1000|false|false|false|true|0|true|true|0|3");

    // Without the null check the loop gets past the deepest level and the script stops with a null
    // pointer exception; it still compiled.
    const ScriptRun naive = env_.RunBody(R"(
    UIElement@ e = ui.root;
    for (uint i = 0; i < 1000000; ++i)
        @e = e.CreateChild("UIElement");
    )");
    EXPECT_TRUE(naive.compiled_);
    EXPECT_NE(naive.exception_.find("Null pointer"), std::string::npos) << naive.exception_;
    // The first chain was removed, so the root now holds only the naive chain, which is MAX_DEPTH
    // elements deep.
    EXPECT_EQ(UIElement::MAX_DEPTH, ui_->GetRoot()->GetNumChildren(true));
}

TEST_F(UIScriptTest, WrappersGiveFailureResultsForMissingInput)
{
    // Null files and documents give null or false. A document whose root is layout is refused and
    // leaves the name E, while an element root is loaded and sets the name Y. An unknown class
    // name makes CreateChild return null and adds no child.
    const ScriptRun run = env_.RunBody(R"(
    File@ noFile;
    XMLFile@ noDocument;
    Report(ui.LoadLayout(noFile) is null); Report(ui.SaveLayout(noFile, ui.root));
    Report(ui.LoadLayout(noDocument) is null);
    UIElement@ e = UIElement("E");
    Report(e.LoadXML(noFile)); Report(e.SaveXML(noFile)); Report(e.LoadXML(noDocument, null));
    XMLFile@ other = XMLFile();
    other.FromString("<layout><attribute name=\"Name\" value=\"X\" /></layout>");
    Report(e.LoadXML(other, null)); Report(e.LoadChildXML(other)); Report(e.name);
    XMLFile@ layout = XMLFile();
    layout.FromString("<element><attribute name=\"Name\" value=\"Y\" /></element>");
    Report(e.LoadXML(layout, null)); Report(e.name);
    Report(ui.GetDragElements().length); Report(ui.IsDragging());
    Report(e.CreateChild("NoSuchClass") is null);
    Report(e.GetChildren().length);
    @ui.focusElement = null;
    Report(ui.focusElement is null);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "true|false|true|false|false|false|false|false|E|true|Y|0|false|true|0|true");
}

TEST_F(UIScriptTest, SettingsOfTheSubsystemAreScriptProperties)
{
    // A negative drag begin distance reads back as 0. The element at (10, 10) sized 20 x 20 is
    // found at (15, 15), while (50, 50) hits nothing.
    const ScriptRun run = env_.RunBody(R"(
    ui.doubleClickInterval = 0.25; ui.dragBeginDistance = -3; ui.clipBoardText = "copied";
    ui.maxFontTextureSize = 4096; ui.forceAutoHint = true; ui.nonFocusedMouseWheel = true;
    Report(ui.doubleClickInterval); Report(ui.dragBeginDistance); Report(ui.clipBoardText);
    Report(ui.maxFontTextureSize); Report(ui.forceAutoHint); Report(ui.nonFocusedMouseWheel);
    Report(ui.root.width); Report(ui.modalRoot !is null); Report(ui.HasModalElement());
    UIElement@ e = ui.root.CreateChild("UIElement");
    e.SetPosition(10, 10); e.SetSize(20, 20); e.enabled = true;
    Report(ui.GetElementAt(15, 15) is e); Report(ui.GetElementAt(IntVector2(50, 50)) is null);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "0.25|0|copied|4096|true|true|640|true|false|true|true");
}

TEST_F(UIScriptTest, ScriptHandlersReceiveTheEventsOfAButtonDrivenByKeys)
{
    // The script subscribes to NameChanged only after Button("Fire") is made, so the renames heard
    // come from Rename alone. Both Text factories announce their names, even the one whose handle
    // is dropped at once.
    temp_.WriteFile("Buttons.as", R"(
Button@ button;
void Start()
{
    @button = Button("Fire");
    ui.root.AddChild(button);
    button.SetSize(40, 20);
    button.focus = true;
    SubscribeToEvent(button, "Pressed", "HandlePressed");
    SubscribeToEvent(button, "Released", "HandleReleased");
    SubscribeToEvent("NameChanged", "HandleNameChanged");
}
void HandlePressed(StringHash type, VariantMap& data)
{
    UIElement@ element = data["Element"].GetPtr();
    Report("pressed " + element.name);
}
void HandleReleased(StringHash type, VariantMap& data)
{
    Report("released");
    Report(button.pressed);
}
void HandleNameChanged(StringHash type, VariantMap& data)
{
    UIElement@ element = data["Element"].GetPtr();
    Report("renamed " + element.name);
}
// The handler's handle is the only other reference while the factory runs.
void Rename()
{
    Text@ made = Text("Made");
    Report(made.refs);
    Text("Dropped");
}
)");
    ScriptFile* file = env_.cache_->GetResource<ScriptFile>("Buttons.as");
    ASSERT_NE(file, nullptr) << Join(env_.Messages());
    std::vector<std::string> reports;
    // Reports from the script file go into this local vector. The pointer is reset before the
    // vector goes out of scope.
    MorvekTest::ScriptHarness::currentReports_ = &reports;
    ASSERT_TRUE(file->Execute("void Start()"));
    // The Return key goes to the focused element, so the button must have focus before the key
    // event is sent.
    ASSERT_TRUE(ui_->GetFocusElement());

    // The context's shared event data map is filled with the KeyDown parameters; one Return key
    // gives both Pressed and Released.
    VariantMap& data = context_->GetEventDataMap();
    data[KeyDown::P_KEY] = KEY_RETURN;
    data[KeyDown::P_BUTTONS] = 0;
    data[KeyDown::P_QUALIFIERS] = 0;
    ui_->SendEvent(E_KEYDOWN, data);
    // A name given by a factory announces itself before the script has the handle.
    ASSERT_TRUE(file->Execute("void Rename()"));
    MorvekTest::ScriptHarness::currentReports_ = nullptr;
    // In HandleReleased the button already reads as not pressed.
    EXPECT_EQ(Bar(reports), "pressed Fire|released|false|renamed Made|1|renamed Dropped");
}

TEST_F(UIScriptTest, CursorsDefineAndSetShapesFromImagesByNameAndEnum)
{
    // A new cursor starts with the Normal shape and size 0. The 8 x 12 rect makes the height 12,
    // and the Pencil rect from x 8 to 16 makes the width 8. Setting the unknown shape Nothing
    // keeps Normal. Making it the UI cursor parents it under the root.
    const ScriptRun run = env_.RunBody(R"(
    Report(int(CS_NORMAL)); Report(int(CS_RESIZEDIAGONAL_TOPLEFT)); Report(int(CS_BUSY_ARROW));
    Cursor@ c = Cursor("pointer");
    Report(c.shape); Report(c.size.x);
    Image@ image = Image();
    image.SetSize(16, 16, 4);
    c.DefineShape(CS_NORMAL, image, IntRect(0, 0, 8, 12), IntVector2(1, 1));
    Report(c.size.y);
    c.DefineShape("Pencil", image, IntRect(8, 0, 16, 6), IntVector2(0, 5));
    c.SetShape("Pencil");
    Report(c.shape); Report(c.size.x);
    c.SetShape(CS_NORMAL);
    Report(c.shape);
    c.shape = "Nothing";
    Report(c.shape);
    c.useSystemShapes = true;
    Report(c.useSystemShapes);
    @ui.cursor = c;
    Report(ui.cursor is c); Report(c.parent is ui.root);
    @ui.cursor = null;
    Report(ui.cursor is null);
    )");
    ASSERT_FINISHED(run);
    // DefineShape accepts an Image only, not a Texture2D.
    EXPECT_EQ(Bar(run.reports_), "0|6|11|Normal|0|12|Pencil|8|Normal|Normal|true|true|true|true");
    // Shapes come from images; a texture is not one.
    EXPECT_FALSE(env_.BodyCompiles("Cursor@ c = Cursor(); Texture2D@ t; c.DefineShape(\"x\", t, IntRect(), "
                                   "IntVector2());"));
}

TEST_F(UIScriptTest, WindowsAndViewsHaveTheWindowMembersButNoImageMembers)
{
    // A negative left resize border reads back as 0. Setting modal moves the window under the
    // modal root, and clearing it moves the window back under the root. A View3D held as UIElement
    // converts to Window, while a plain UIElement does not.
    const ScriptRun run = env_.RunBody(R"(
    Window@ w = Window("w");
    ui.root.AddChild(w);
    w.movable = true; w.resizable = true;
    w.resizeBorder = IntRect(-1, 2, 3, 4);
    Report(w.resizeBorder.left); Report(w.resizeBorder.top);
    w.modalShadeColor = Color(0, 0, 0, 0.5); w.modalFrameColor = Color(1, 0, 0); w.modalFrameSize = IntVector2(2, 3);
    w.fixedWidthResizing = true; w.fixedHeightResizing = false; w.modalAutoDismiss = false;
    Report(w.movable); Report(w.resizable); Report(w.modalShadeColor.a); Report(w.modalFrameSize.y);
    Report(w.fixedWidthResizing); Report(w.fixedHeightResizing); Report(w.modalAutoDismiss);
    w.modal = true;
    Report(w.modal); Report(ui.HasModalElement()); Report(w.parent is ui.modalRoot);
    w.modal = false;
    Report(w.modal); Report(w.parent is ui.root);

    View3D@ v = View3D("v");
    ui.root.AddChild(v);
    v.modal = true;
    Report(v.modal);
    UIElement@ e = ui.root.GetChild("v");
    Window@ asWindow = e;
    Report(asWindow !is null);
    UIElement@ plain = UIElement();
    Window@ notWindow = plain;
    Report(notWindow is null);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "0|2|true|true|0.5|3|true|false|false|true|true|true|false|true|false|true|true");
    EXPECT_FALSE(env_.BodyCompiles("Window@ w = Window(); w.texture = null;"));
    // A View3D handle does not convert to Window directly; only a UIElement handle does.
    EXPECT_FALSE(env_.BodyCompiles("View3D@ v = View3D(); Window@ w = v;"));
}

TEST_F(UIScriptTest, ViewsShowAScenesCameraAndToolTipsKeepTheirDelay)
{
    // A new View3D updates automatically and already has render and depth textures. SetView binds
    // the scene and the camera's node, and QueueUpdate leaves autoUpdate off. A new ToolTip has
    // delay 0 and is hidden.
    const ScriptRun run = env_.RunBody(R"(
    Scene@ scene = Scene();
    Node@ cameraNode = scene.CreateChild("Eye");
    Camera@ camera = cast<Camera>(cameraNode.CreateComponent("Camera"));
    View3D@ v = View3D();
    Report(v.autoUpdate); Report(v.renderTexture !is null); Report(v.depthTexture !is null);
    v.SetView(scene, camera, false);
    Report(v.scene is scene); Report(v.cameraNode.name); Report(v.viewport.scene is scene);
    v.autoUpdate = false;
    v.QueueUpdate();
    Report(v.autoUpdate);
    v.format = v.format;
    Report(v.format != 0);

    ToolTip@ t = ToolTip("tip");
    Report(t.delay); Report(t.visible);
    t.delay = 0.25;
    Report(t.delay);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "true|true|true|true|Eye|true|false|true|0|false|0.25");
}

TEST_F(UIScriptTest, AScriptEditsALineAndHearsWhatTheKeysDo)
{
    // Setting text moves the cursor to its end, position 3. A negative blink rate reads back as 0.
    // Once echoCharacter is set the line raises TextChanged again and its text element shows one
    // echo character per letter.
    temp_.WriteFile("Edit.as", R"(
LineEdit@ edit;
void Start()
{
    @edit = LineEdit("Name");
    ui.root.AddChild(edit);
    edit.SetStyleAuto(cache.GetResource("XMLFile", "UI/DefaultStyle.xml"));
    edit.SetSize(120, 20);
    edit.text = "abc";
    Report(edit.cursorPosition); Report(edit.textElement.text); Report(edit.cursor.width > 0);
    edit.cursorPosition = 1;
    edit.maxLength = 6; edit.cursorBlinkRate = -2; edit.cursorMovable = false; edit.cursorMovable = true;
    edit.textSelectable = false; edit.textSelectable = true; edit.textCopyable = true;
    Report(edit.cursorPosition); Report(edit.maxLength); Report(edit.cursorBlinkRate); Report(edit.textCopyable);
    edit.focus = true;
    SubscribeToEvent(edit, "TextChanged", "HandleTextChanged");
    SubscribeToEvent(edit, "TextFinished", "HandleTextFinished");
}
void HandleTextChanged(StringHash type, VariantMap& data)
{
    Report("changed " + data["Text"].GetString());
}
void HandleTextFinished(StringHash type, VariantMap& data)
{
    LineEdit@ sender = data["Element"].GetPtr();
    Report("finished " + sender.text);
    sender.echoCharacter = 42;
    Report(sender.textElement.text); Report(sender.echoCharacter);
}
)");
    ScriptFile* file = env_.cache_->GetResource<ScriptFile>("Edit.as");
    ASSERT_NE(file, nullptr) << Join(env_.Messages());
    std::vector<std::string> reports;
    MorvekTest::ScriptHarness::currentReports_ = &reports;
    ASSERT_TRUE(file->Execute("void Start()"));

    VariantMap& data = context_->GetEventDataMap();
    // The text input is inserted at cursor 1, giving aXbc. Delete then removes the character after
    // the cursor, giving aXc, and Return finishes the edit.
    data[TextInput::P_TEXT] = "X";
    data[TextInput::P_BUTTONS] = 0;
    data[TextInput::P_QUALIFIERS] = 0;
    ui_->SendEvent(E_TEXTINPUT, data);
    for (int key : {KEY_DELETE, KEY_RETURN})
    {
        VariantMap& keyData = context_->GetEventDataMap();
        keyData[KeyDown::P_KEY] = key;
        keyData[KeyDown::P_BUTTONS] = 0;
        keyData[KeyDown::P_QUALIFIERS] = 0;
        ui_->SendEvent(E_KEYDOWN, keyData);
    }
    // Cleared before the local vector goes out of scope, since later reports would otherwise write
    // into it.
    MorvekTest::ScriptHarness::currentReports_ = nullptr;
    EXPECT_EQ(Bar(reports), "3|abc|true|1|6|0|true|changed aXbc|changed aXc|finished aXc|changed aXc|***|42");
}

TEST_F(UIScriptTest, AScriptOpensAMessageBoxAndHearsItsAnswerOnce)
{
    // The box sits in the modal root with OkButton focused and stays alive after the script drops
    // its handle. A box made with an empty XMLFile has no window, an empty title and one
    // reference.
    temp_.WriteFile("Box.as", R"(
MessageBox@ box;
void Start()
{
    @ui.root.defaultStyle = cast<XMLFile>(cache.GetResource("XMLFile", "UI/DefaultStyle.xml"));
    @box = MessageBox("Save the game?", "Question");
    Report(box.title); Report(box.message); Report(box.window.name); Report(box.typeName);
    box.title = "Asked";
    Report(box.title);
    Report(ui.modalRoot.numChildren);
    Report(ui.focusElement.name);
    SubscribeToEvent("MessageACK", "HandleMessageACK");
    // The box keeps itself until it is answered.
    @box = null;
}
void HandleMessageACK(StringHash type, VariantMap& data)
{
    Report("ack " + data["Ok"].GetBool());
}
void Check()
{
    Report(ui.modalRoot.numChildren);
    Report(ui.root.GetChild("MessageBox", true) is null);
    // Without a usable layout there is no window and nothing to answer.
    MessageBox@ broken = MessageBox("m", "t", XMLFile());
    Report(broken.window is null); Report(broken.title); Report(broken.refs);
}
)");
    ScriptFile* file = env_.cache_->GetResource<ScriptFile>("Box.as");
    ASSERT_NE(file, nullptr) << Join(env_.Messages());
    std::vector<std::string> reports;
    MorvekTest::ScriptHarness::currentReports_ = &reports;
    ASSERT_TRUE(file->Execute("void Start()"));
    // The first Return answers the box and removes it; Escape and the second Return find nothing,
    // so the ack is heard only once.
    for (int key : {KEY_RETURN, KEY_ESC, KEY_RETURN})
    {
        VariantMap& data = context_->GetEventDataMap();
        data[KeyDown::P_KEY] = key;
        data[KeyDown::P_BUTTONS] = 0;
        data[KeyDown::P_QUALIFIERS] = 0;
        ui_->SendEvent(E_KEYDOWN, data);
    }
    ASSERT_TRUE(file->Execute("void Check()"));
    MorvekTest::ScriptHarness::currentReports_ = nullptr;
    // After the answer the modal root is empty and no MessageBox is left in the tree.
    EXPECT_EQ(Bar(reports), "Question|Save the game?|MessageBox|MessageBox|Asked|1|OkButton|ack true|0|true|true||1");
}

TEST_F(UIScriptTest, AScriptBrowsesWithAFileSelectorAndHearsTheAnswer)
{
    temp_.WriteFile("pick/b.txt", "x");
    temp_.WriteFile("pick/A.xml", "x");
    temp_.WriteFile("pick/sub/c.txt", "x");
    // The full path of the temporary folder is passed to Start as its only argument.
    const std::string pick = temp_ / "pick";
    // Directories are listed first, marked <DIR>, and A.xml sorts before b.txt. SetFilters(null,
    // 0) leaves the two filters and index 1 in place. With *.txt active, four entries are listed.
    // The file name edit has focus, so Return in it raises FileSelected with new.txt, *.txt and
    // true. The handler then drops the selector and leaves the modal root empty.
    temp_.WriteFile("Pick.as", R"(
FileSelector@ selector;
void Start(const String&in path)
{
    @selector = FileSelector();
    @selector.defaultStyle = cast<XMLFile>(cache.GetResource("XMLFile", "UI/DefaultStyle.xml"));
    Report(selector.typeName); Report(selector.window.modal); Report(selector.filter); Report(selector.filterIndex);
    selector.path = path;
    Report(selector.path == path + "/");
    for (uint i = 0; i < selector.fileList.numItems; ++i)
        Report(cast<Text>(selector.fileList.items[i]).text);
    Array<String> filters = {"*.xml", "*.txt"};
    selector.SetFilters(filters, 1);
    selector.SetFilters(null, 0);
    Report(selector.filter); Report(selector.filterIndex); Report(selector.filterList.numItems);
    Report(selector.fileList.numItems);
    selector.title = "Pick";
    selector.SetButtonTexts("Take", "Leave");
    Report(selector.title); Report(selector.titleText.text);
    Report(cast<Text>(selector.okButton.GetChildren()[0]).text);
    Report(cast<Text>(selector.cancelButton.GetChildren()[0]).text);
    selector.directoryMode = true;
    Report(selector.directoryMode);
    selector.directoryMode = false;
    selector.fileName = "new.txt";
    Report(selector.fileName); Report(selector.fileNameEdit.text); Report(selector.pathEdit.text == path + "/");
    selector.UpdateElements();
    Report(selector.okButton.parent.height);
    SubscribeToEvent(selector, "FileSelected", "HandleFileSelected");
    @ui.focusElement = selector.fileNameEdit;
}
void HandleFileSelected(StringHash type, VariantMap& data)
{
    Report(GetFileNameAndExtension(data["FileName"].GetString()) + " " + data["Filter"].GetString() + " " +
        data["Ok"].GetBool());
    @selector = null;
}
void Check()
{
    Report(selector is null);
    Report(ui.modalRoot.numChildren);
}
)");
    // FileSelector has only the factory without a name.
    EXPECT_FALSE(env_.BodyCompiles("FileSelector@ f = FileSelector(\"named\");"));
    ScriptFile* file = env_.cache_->GetResource<ScriptFile>("Pick.as");
    ASSERT_NE(file, nullptr) << Join(env_.Messages());
    std::vector<std::string> reports;
    MorvekTest::ScriptHarness::currentReports_ = &reports;
    VariantVector parameters;
    parameters.Push(String(pick.c_str()));
    // Execute needs the exact declaration to find the overload that takes the path.
    ASSERT_TRUE(file->Execute("void Start(const String&in)", parameters));
    // Return in the file name edit answers; Escape afterwards finds no dialog left.
    for (int key : {KEY_RETURN, KEY_ESC})
    {
        VariantMap& data = context_->GetEventDataMap();
        data[KeyDown::P_KEY] = key;
        data[KeyDown::P_BUTTONS] = 0;
        data[KeyDown::P_QUALIFIERS] = 0;
        ui_->SendEvent(E_KEYDOWN, data);
    }
    ASSERT_TRUE(file->Execute("void Check()"));
    MorvekTest::ScriptHarness::currentReports_ = nullptr;
    EXPECT_EQ(Bar(reports),
        "FileSelector|true|*.*|0|true|<DIR> .|<DIR> ..|<DIR> sub|A.xml|b.txt|*.txt|1|2|4|Pick|"
        "Pick|Take|Leave|true|new.txt|new.txt|true|24|new.txt *.txt true|true|0");
}
