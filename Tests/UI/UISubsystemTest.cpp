// The user-interface subsystem without a window: settings, modality, layouts, the cursor and touch routing.
#include "UITestSupport.h"

#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/Cursor.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

#include <set>
#include <string>

using namespace MorvekTest;

namespace
{

// Only the exact type "Window" may be modal, not a class derived from it.
class Derived : public Window
{
    // The object macro gives Derived a type of its own, which is how SetModalElement tells it
    // apart from an exact Window.
    MORVEK_OBJECT(Derived, Window);

public:
    using Window::Window;
};

class UISubsystemTest : public UIFixture
{
protected:
    // A fresh UI subsystem is registered for each test. Both roots are sized to 1280x720 so that
    // hit tests, drags and cursor clamping have bounds to work within.
    UISubsystemTest()
    {
        ui_ = new UI(context_);
        context_->RegisterSubsystem(ui_);
        ui_->GetRoot()->SetSize(1280, 720);
        ui_->GetRootModalElement()->SetSize(1280, 720);
    }

    // Every parsed file is named Test.xml, and the layout diagnostics are checked for that name.
    SharedPtr<XMLFile> Parse(const std::string& text)
    {
        SharedPtr<XMLFile> file(new XMLFile(context_));
        EXPECT_TRUE(file->FromString(text.c_str()));
        file->SetName("Test.xml");
        return file;
    }

    // The rect is read as left, top, right, bottom. For example, IntRect(200, 0, 300, 100) gives
    // position 200,0 and size 100x100. Elements are enabled so that hit tests and drags can find
    // them.
    UIElement* AddEnabled(UIElement* parent, const IntRect& rect)
    {
        UIElement* element = parent->CreateChild<UIElement>();
        element->SetPosition(rect.left, rect.top);
        element->SetSize(rect.Width(), rect.Height());
        element->SetEnabled(true);
        return element;
    }

    // Fills the context's shared event data map using TouchMove's parameter names for every touch
    // event type, then sends the event with the UI as sender. The deltas default to 0 for begin
    // and end.
    void Touch(StringHash type, int id, int x, int y, int dx = 0, int dy = 0)
    {
        VariantMap& eventData = context_->GetEventDataMap();
        eventData[TouchMove::P_TOUCHID] = id;
        eventData[TouchMove::P_X] = x;
        eventData[TouchMove::P_Y] = y;
        eventData[TouchMove::P_DX] = dx;
        eventData[TouchMove::P_DY] = dy;
        ui_->SendEvent(type, eventData);
    }

    UI* ui_ = nullptr;
};

}

TEST_F(UISubsystemTest, RegistersTheClassLibraryOnceAndDoesNotInitialiseWithoutAWindow)
{
    EXPECT_FALSE(ui_->IsInitialized());
    // The attribute count is taken before the second registration, so the check below shows that
    // registering again adds no duplicates.
    const unsigned attributes = context_->GetAttributes(BorderImage::GetTypeStatic())->Size();
    RegisterUILibrary(context_);
    EXPECT_EQ(attributes, context_->GetAttributes(BorderImage::GetTypeStatic())->Size());
    // BorderImage registers exactly seven attributes on top of UIElement's.
    EXPECT_EQ(context_->GetAttributes(UIElement::GetTypeStatic())->Size() + 7, attributes);
    EXPECT_TRUE(context_->CreateObject(BorderImage::GetTypeStatic()));
    // Without a window the subsystem is not initialised, so rendering produces no batches.
    ui_->RenderUpdate();
    ui_->Render();
    EXPECT_TRUE(ui_->GetBatches().Empty());
}

TEST_F(UISubsystemTest, EveryWidgetFactoryReportsUIElementAsItsBaseType)
{
    // Whatever a widget's place in the class tree and whatever category its factory is listed in, the factory
    // and its objects report UIElement, while the real chain still answers instance tests.
    std::set<std::string> widgets;
    for (auto i = context_->GetObjectFactories().Begin(); i != context_->GetObjectFactories().End(); ++i)
    {
        ObjectFactory* factory = i->second_;
        // Factories are filtered by their real type chain, which reaches UIElement from any depth.
        if (!factory->GetTypeInfo()->IsTypeOf(UIElement::GetTypeStatic()))
            continue;
        const std::string name = factory->GetTypeName().CString();
        widgets.insert(name);
        EXPECT_EQ(factory->GetBaseType(), UIElement::GetTypeStatic()) << name;
        SharedPtr<Object> object = factory->CreateObject();
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->GetType(), factory->GetType()) << name;
        EXPECT_EQ(object->GetBaseType(), UIElement::GetTypeStatic()) << name;
        // The type info's real parent still passes the instance test, even though GetBaseType
        // reports UIElement.
        EXPECT_TRUE(object->IsInstanceOf(factory->GetTypeInfo()->GetBaseType())) << name;
    }
    for (const char* deep : {"UIElement", "BorderImage", "Button", "Menu", "DropDownList", "Window", "View3D",
             "ScrollView", "ListView", "Text", "Slider"})
        EXPECT_EQ(widgets.count(deep), 1u) << deep;
    SharedPtr<Object> menu = context_->CreateObject(StringHash("DropDownList"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsInstanceOf<Button>());
    EXPECT_TRUE(menu->IsInstanceOf<BorderImage>());
    EXPECT_FALSE(menu->IsInstanceOf<Window>());
    // DropDownList's real parent is Menu, which is why it counts as a Button and a BorderImage but
    // not as a Window.
    EXPECT_EQ(menu->GetTypeInfo()->GetBaseType(), StringHash("Menu"));
    // Attributes still come down the real chain: a drop-down list has its button's and its menu's.
    EXPECT_GT(context_->GetAttributes(StringHash("DropDownList"))->Size(),
        context_->GetAttributes(Button::GetTypeStatic())->Size());
}

TEST_F(UISubsystemTest, SettingsClampSilently)
{
    ui_->SetDoubleClickInterval(-1.0f);
    ui_->SetDragBeginInterval(-2.0f);
    ui_->SetDefaultToolTipDelay(-3.0f);
    ui_->SetDragBeginDistance(-4);
    EXPECT_EQ(0.0f, ui_->GetDoubleClickInterval());
    EXPECT_EQ(0.0f, ui_->GetDragBeginInterval());
    EXPECT_EQ(0.0f, ui_->GetDefaultToolTipDelay());
    EXPECT_EQ(0, ui_->GetDragBeginDistance());

    for (int size : {1000, 64, 2048, 0, -4096})
    {
        ui_->SetMaxFontTextureSize(size);
        EXPECT_EQ(2048, ui_->GetMaxFontTextureSize()) << size;
    }
    ui_->SetMaxFontTextureSize(4096);
    EXPECT_EQ(4096, ui_->GetMaxFontTextureSize());
    ui_->SetClipboardText("copied");
    EXPECT_EQ(String("copied"), ui_->GetClipboardText());
}

TEST_F(UISubsystemTest, TheCursorIsClampedIntoTheRootAndSurvivesClear)
{
    SharedPtr<Cursor> cursor(new Cursor(context_));
    cursor->SetPosition(5000, 5000);
    ui_->SetCursor(cursor);
    // 5000,5000 is clamped to the root's last pixel: 1280 - 1 = 1279 and 720 - 1 = 719.
    EXPECT_EQ(IntVector2(1279, 719), cursor->GetPosition());
    EXPECT_EQ(ui_->GetRoot(), cursor->GetParent());
    EXPECT_EQ(IntVector2(1279, 719), ui_->GetCursorPosition());
    AddEnabled(ui_->GetRoot(), IntRect(0, 0, 10, 10));
    AddEnabled(ui_->GetRootModalElement(), IntRect(0, 0, 10, 10));
    // Clear empties both roots but keeps the cursor under the main root.
    ui_->Clear();
    ASSERT_EQ(1u, ui_->GetRoot()->GetNumChildren());
    EXPECT_EQ(cursor.Get(), ui_->GetRoot()->GetChild(0u));
    EXPECT_EQ(0u, ui_->GetRootModalElement()->GetNumChildren());
    // Setting a null cursor detaches the previous one from the root.
    ui_->SetCursor(nullptr);
    EXPECT_EQ(nullptr, cursor->GetParent());
}

TEST_F(UISubsystemTest, TheFrontElementIsTheEnabledVisibleOneOfHighestPriority)
{
    EXPECT_EQ(nullptr, ui_->GetFrontElement());
    UIElement* a = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 10, 10));
    UIElement* b = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 10, 10));
    UIElement* c = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 10, 10));
    a->SetPriority(3);
    b->SetPriority(3);
    c->SetPriority(9);
    // c has the highest priority, but it is invisible and so it is skipped.
    c->SetVisible(false);
    EXPECT_EQ(a, ui_->GetFrontElement()) << "the first of equals";
    // Once a's bring-to-back flag is cleared, b is expected to be the front element.
    a->SetBringToBack(false);
    EXPECT_EQ(b, ui_->GetFrontElement());
}

TEST_F(UISubsystemTest, OnlyExactWindowsBecomeModalAndReturnWhereTheyWere)
{
    UIElement* root = ui_->GetRoot();
    AddEnabled(root, IntRect(0, 0, 10, 10));
    SharedPtr<Window> window(new Window(context_));
    // The window sits between two siblings at index 1, and the check below expects it to return to
    // that index.
    root->AddChild(window);
    AddEnabled(root, IntRect(0, 0, 10, 10));

    SharedPtr<UIElement> plain = Create();
    SharedPtr<Derived> derived(new Derived(context_));
    // Refused cases are a null element, a plain UIElement, a type derived from Window, and
    // releasing a window that was never made modal.
    EXPECT_FALSE(ui_->SetModalElement(nullptr, true));
    EXPECT_FALSE(ui_->SetModalElement(plain, true));
    EXPECT_FALSE(ui_->SetModalElement(derived, true));
    EXPECT_FALSE(ui_->SetModalElement(window, false)) << "not modal yet";

    EXPECT_TRUE(ui_->SetModalElement(window, true));
    EXPECT_EQ(ui_->GetRootModalElement(), window->GetParent());
    EXPECT_TRUE(ui_->HasModalElement());
    // A window that is already modal can't be made modal a second time.
    EXPECT_FALSE(ui_->SetModalElement(window, true));
    EXPECT_TRUE(ui_->SetModalElement(window, false));
    EXPECT_EQ(root, window->GetParent());
    EXPECT_EQ(1u, root->FindChild(window));
    // The original parent is remembered only while the window is modal and is cleared on release.
    EXPECT_TRUE(window->GetVar(VAR_ORIGINALPARENT).IsEmpty());
    EXPECT_FALSE(ui_->HasModalElement());
}

TEST_F(UISubsystemTest, APopupTakesItsOriginsWindowAlongAndBack)
{
    UIElement* root = ui_->GetRoot();
    AddEnabled(root, IntRect(0, 0, 10, 10));
    UIElement* owner = AddEnabled(root, IntRect(0, 0, 100, 100));
    AddEnabled(root, IntRect(0, 0, 10, 10));
    UIElement* origin = AddEnabled(owner, IntRect(0, 0, 10, 10));
    SharedPtr<Window> popup(new Window(context_));
    // VAR_ORIGIN links the popup to an element inside owner. Making the popup modal moves owner
    // under the modal root and records owner in the origin's VAR_PARENTCHANGED.
    popup->SetVar(VAR_ORIGIN, origin);

    EXPECT_TRUE(ui_->SetModalElement(popup, true));
    EXPECT_EQ(ui_->GetRootModalElement(), owner->GetParent());
    EXPECT_EQ(Variant(owner), origin->GetVar(VAR_PARENTCHANGED));
    EXPECT_TRUE(ui_->SetModalElement(popup, false));
    // On release, owner goes back to index 1 under the root, the popup is detached and the modal
    // root is left empty.
    EXPECT_EQ(root, owner->GetParent());
    EXPECT_EQ(1u, root->FindChild(owner));
    EXPECT_EQ(nullptr, popup->GetParent());
    EXPECT_TRUE(origin->GetVar(VAR_PARENTCHANGED).IsEmpty());
    EXPECT_EQ(0u, ui_->GetRootModalElement()->GetNumChildren());
}

// A modal window whose original parent is gone would otherwise stay under the modal root for good.
TEST_F(UISubsystemTest, EndingModalityWithTheOriginalParentGoneDetachesTheWindow)
{
    SharedPtr<UIElement> holder = Create();
    SharedPtr<Window> window(new Window(context_));
    holder->AddChild(window);
    EXPECT_TRUE(ui_->SetModalElement(window, true));
    // Dropping the only reference to holder removes the window's original parent while the window
    // is still modal.
    holder.Reset();
    EXPECT_TRUE(ui_->SetModalElement(window, false));
    EXPECT_EQ(nullptr, window->GetParent());
    EXPECT_FALSE(ui_->HasModalElement());
}

TEST_F(UISubsystemTest, WithAModalWindowElementsInsideNonModalWindowsGetNoFocus)
{
    UIElement* panel = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 100, 100));
    UIElement* inner = AddEnabled(panel, IntRect(0, 0, 10, 10));
    inner->SetFocusMode(FM_FOCUSABLE);
    SharedPtr<Window> window(new Window(context_));
    window->SetFocusMode(FM_FOCUSABLE);
    ui_->GetRoot()->AddChild(window);
    ASSERT_TRUE(ui_->SetModalElement(window, true));
    // inner lies in a plain panel outside the modal window, so the request is refused and focus
    // stays empty.
    ui_->SetFocusElement(inner);
    EXPECT_EQ(nullptr, ui_->GetFocusElement());
    window->SetFocus(true);
    EXPECT_TRUE(window->HasFocus());
    window->SetFocus(false);
    EXPECT_EQ(nullptr, ui_->GetFocusElement());
}

TEST_F(UISubsystemTest, FocusGoesToTheNearestFocusableAncestorAndResetFocusClearsIt)
{
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, {E_FOCUSCHANGED, E_FOCUSED, E_DEFOCUSED}));
    UIElement* outer = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 100, 100));
    outer->SetFocusMode(FM_FOCUSABLE);
    UIElement* inner = AddEnabled(outer, IntRect(0, 0, 10, 10));
    // inner is not focusable, so focus goes up to its focusable parent outer.
    ui_->SetFocusElement(inner);
    EXPECT_EQ(outer, ui_->GetFocusElement());
    std::vector<RecordedEvent> changed = recorder->Of(E_FOCUSCHANGED);
    ASSERT_EQ(1u, changed.size());
    // The event carries both the element that was asked for and the one that actually got focus.
    EXPECT_EQ(Variant(inner), changed[0][FocusChanged::P_CLICKEDELEMENT]);
    EXPECT_EQ(Variant(outer), changed[0][FocusChanged::P_ELEMENT]);

    UIElement* reset = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 10, 10));
    reset->SetFocusMode(FM_RESETFOCUS);
    // An element with FM_RESETFOCUS clears focus rather than taking it. That gives one defocus,
    // for outer, and leaves the single focus event from before.
    ui_->SetFocusElement(reset);
    EXPECT_EQ(nullptr, ui_->GetFocusElement());
    EXPECT_EQ(1u, recorder->Of(E_DEFOCUSED).size());
    EXPECT_EQ(1u, recorder->Of(E_FOCUSED).size());
}

TEST_F(UISubsystemTest, TheDragElementsListIsACacheRebuiltOnlyWhenEmpty)
{
    UIElement* a = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 100, 100));
    UIElement* b = AddEnabled(ui_->GetRoot(), IntRect(200, 0, 300, 100));
    // The long interval means that only movement, not holding, begins these drags.
    ui_->SetDragBeginInterval(1000.0f);
    Touch(E_TOUCHBEGIN, 0, 10, 10);
    Touch(E_TOUCHMOVE, 0, 30, 10, 20, 0);
    ASSERT_EQ(1u, ui_->GetDragElements().Size());
    EXPECT_EQ(a, ui_->GetDragElements()[0]);

    Touch(E_TOUCHBEGIN, 1, 210, 10);
    Touch(E_TOUCHMOVE, 1, 230, 10, 20, 0);
    EXPECT_TRUE(ui_->IsDragging());
    // Touch 1 is dragging, but the list still holds only a's entry while it is non-empty.
    EXPECT_EQ(1u, ui_->GetDragElements().Size()) << "a drag begun while the cache is filled waits for an erase";
    // Ending touch 0 empties the list, so it is rebuilt and now holds b.
    Touch(E_TOUCHEND, 0, 30, 10);
    ASSERT_EQ(1u, ui_->GetDragElements().Size());
    EXPECT_EQ(b, ui_->GetDragElements()[0]);
    Touch(E_TOUCHEND, 1, 230, 10);
    EXPECT_FALSE(ui_->IsDragging());
}

TEST_F(UISubsystemTest, DisabledElementsAreLookedThroughOnlyWhenActiveOnly)
{
    UIElement* below = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 100, 100));
    UIElement* above = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 100, 100));
    above->SetEnabled(false);
    EXPECT_EQ(below, ui_->GetElementAt(50, 50));
    // The false argument makes the disabled element count, so the topmost element is returned.
    EXPECT_EQ(above, ui_->GetElementAt(50, 50, false));
    EXPECT_EQ(nullptr, ui_->GetElementAt(500, 500));
    // Children stick out of their parent unless it clips them.
    UIElement* sticking = AddEnabled(above, IntRect(150, 150, 170, 170));
    EXPECT_EQ(sticking, ui_->GetElementAt(160, 160));
}

TEST_F(UISubsystemTest, LayoutsLoadWithTheirStyleAndSaveWithTabs)
{
    SharedPtr<XMLFile> style = Parse(R"(<elements>
        <element type="BorderImage"><attribute name="Border" value="1 2 3 4" /></element>
    </elements>)");
    SharedPtr<XMLFile> layout = Parse(R"(<element type="BorderImage">
        <attribute name="Name" value="top" />
        <element><attribute name="Name" value="child" /></element>
    </element>)");
    SharedPtr<UIElement> top = ui_->LoadLayout(layout, style);
    ASSERT_TRUE(top);
    EXPECT_EQ(BorderImage::GetTypeStatic(), top->GetType());
    // The border comes from the BorderImage style in the style file, not from the layout.
    EXPECT_EQ(IntRect(1, 2, 3, 4), static_cast<BorderImage*>(top.Get())->GetBorder());
    EXPECT_EQ(style.Get(), top->GetDefaultStyle(false));
    // A loaded layout is returned detached. The caller has to attach it.
    EXPECT_EQ(nullptr, top->GetParent());
    ASSERT_TRUE(top->GetChild("child"));

    VectorBuffer buffer;
    EXPECT_FALSE(ui_->SaveLayout(buffer, nullptr));
    ASSERT_TRUE(ui_->SaveLayout(buffer, top));
    const std::string text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    // Layouts are saved with a tab indent.
    EXPECT_NE(std::string::npos, text.find("\n\t<attribute name=\"Name\" value=\"top\""));
    buffer.Seek(0);
    SharedPtr<UIElement> again = ui_->LoadLayout(buffer, style);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->GetChild("child"));

    // Without a style file the root's own default style serves.
    ui_->GetRoot()->SetDefaultStyle(style);
    // With no style file passed, the UI root's default style is used.
    SharedPtr<UIElement> styled = ui_->LoadLayout(layout);
    ASSERT_TRUE(styled);
    EXPECT_EQ(IntRect(1, 2, 3, 4), static_cast<BorderImage*>(styled.Get())->GetBorder());
}

// Each refused layout is reported once, naming the file and the reason.
TEST_F(UISubsystemTest, RefusedLayoutsFailCleanlyWithOneReport)
{
    std::string deep;
    // 1200 levels of nesting exceed the 1000-level limit that is checked below.
    for (int i = 0; i < 1200; ++i)
        deep += "<element>";
    for (int i = 0; i < 1200; ++i)
        deep += "</element>";

    struct Case
    {
        const char* name;
        std::string layout;
        std::string style;
        const char* reason;
    };
    const Case cases[] = {
        {"unknown type", R"(<element type="NoSuchWidget" />)", "", "'NoSuchWidget' is not"},
        {"wrong root", R"(<elements />)", "", "root element"},
        {"deeper than the limit", deep, "", "deeper than 1000 levels"},
        {"styles naming each other", R"(<element style="A" />)",
            R"(<elements><element type="A" style="B" /><element type="B" style="A" /></elements>)",
            "style 'A' is applied again"},
        {"a plain element's style giving it a child", R"(<element />)",
            R"(<elements><element type="UIElement"><element /></element></elements>)",
            "style 'UIElement' is applied again"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty style string means no style file is passed.
        SharedPtr<XMLFile> style = c.style.empty() ? SharedPtr<XMLFile>() : Parse(c.style);
        DiagnosticCapture capture;
        EXPECT_FALSE(ui_->LoadLayout(Parse(c.layout), style));
        const std::string text = capture.TakeText().CString();
        // Each report starts at position 0 with the layout's file name.
        EXPECT_EQ(0u, text.find("Layout 'Test.xml': ")) << text;
        EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
        // When the first and last occurrence of "Layout" are at the same position, exactly one
        // report was made.
        EXPECT_EQ(text.find("Layout"), text.rfind("Layout")) << "reported once: " << text;
    }

    // Just within the limit loads.
    std::string within;
    for (int i = 0; i < 900; ++i)
        within += "<element>";
    for (int i = 0; i < 900; ++i)
        within += "</element>";
    SharedPtr<UIElement> top = ui_->LoadLayout(Parse(within));
    ASSERT_TRUE(top);
    // 900 nested elements give the top element plus 899 descendants, counted recursively.
    EXPECT_EQ(899u, top->GetNumChildren(true));
}

TEST_F(UISubsystemTest, InsertedElementsKnowTheirRootAndSenderWhereverTheyMove)
{
    SharedPtr<UIElement> a = Create("a");
    UIElement* b = a->CreateChild<UIElement>("b");
    UIElement* c = b->CreateChild<UIElement>("c");
    EXPECT_EQ(a.Get(), c->GetRoot());
    // When no element on the path is flagged, the root acts as the event sender.
    EXPECT_EQ(a.Get(), c->GetElementEventSender());
    b->SetElementEventSender(true);
    EXPECT_EQ(b, c->GetElementEventSender());
    EXPECT_EQ(b, b->GetElementEventSender()) << "the nearest flagged element from this one up";

    SharedPtr<UIElement> other = Create("other");
    other->AddChild(b);
    EXPECT_EQ(other.Get(), c->GetRoot());
    EXPECT_EQ(b, c->GetElementEventSender());
    b->SetElementEventSender(false);
    EXPECT_EQ(other.Get(), c->GetElementEventSender());
    // b is kept alive before Remove, because removal drops its parent's reference to it.
    SharedPtr<UIElement> keep(b);
    b->Remove();
    EXPECT_EQ(nullptr, b->GetRoot());
    // Once detached, b is the root of its own subtree, so c's root and sender both become b.
    EXPECT_EQ(b, c->GetRoot());
    EXPECT_EQ(b, c->GetElementEventSender());

    // An element never goes under its own descendant.
    c->AddChild(b);
    EXPECT_EQ(nullptr, b->GetParent());
}

TEST_F(UISubsystemTest, AHeldPressBeginsItsDragByTimeAtThePressPosition)
{
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, {E_DRAGBEGIN, E_UIMOUSEDOUBLECLICK}));
    AddEnabled(ui_->GetRoot(), IntRect(0, 0, 100, 100));
    // With an interval of 0, a held press begins its drag on the next Update, however short the
    // movement.
    ui_->SetDragBeginInterval(0.0f);
    // The negative interval is clamped to 0, as SettingsClampSilently shows.
    ui_->SetDoubleClickInterval(-1.0f);
    Touch(E_TOUCHBEGIN, 3, 10, 20);
    Touch(E_TOUCHMOVE, 3, 12, 20, 2, 0);
    EXPECT_TRUE(recorder->Of(E_DRAGBEGIN).empty()) << "2 pixels is not a drag";
    ui_->Update(0.0f);
    std::vector<RecordedEvent> begun = recorder->Of(E_DRAGBEGIN);
    ASSERT_EQ(1u, begun.size());
    // The drag begins at the press position, x = 10, not at the current x of 12.
    EXPECT_EQ(Variant(10), begun[0][DragBegin::P_X]);
    EXPECT_EQ(Variant(8), begun[0][DragBegin::P_BUTTONS]);
    Touch(E_TOUCHEND, 3, 12, 20);
    EXPECT_FALSE(ui_->IsDragging());
    // With an interval of 0 the second press of a pair is never a double click.
    Touch(E_TOUCHBEGIN, 3, 10, 20);
    Touch(E_TOUCHEND, 3, 10, 20);
    EXPECT_TRUE(recorder->Of(E_UIMOUSEDOUBLECLICK).empty());
}

TEST_F(UISubsystemTest, HitTestsInAScrolledListFindTheRightChild)
{
    UIElement* list = AddEnabled(ui_->GetRoot(), IntRect(0, 0, 100, 200));
    list->SetClipChildren(true);
    // There are 1000 items of height 20 in a clipped list 200 pixels tall.
    for (int i = 0; i < 1000; ++i)
    {
        UIElement* item = list->CreateChild<UIElement>();
        item->SetFixedHeight(20);
        item->SetEnabled(true);
    }
    list->SetLayout(LM_VERTICAL);
    ASSERT_EQ(20, list->GetLayoutMaxSize());
    // An offset of -10000 is 500 items of 20 pixels each, so item 500 is at the top. At y = 199,
    // (10000 + 199) / 20 gives item 509.
    list->SetChildOffset(IntVector2(0, -10000));
    EXPECT_EQ(list->GetChild(500u), ui_->GetElementAt(10, 10));
    EXPECT_EQ(list->GetChild(509u), ui_->GetElementAt(10, 199));
    // At y = 10, (10005 + 10) / 20 gives item 500. At y = 16, (10005 + 16) / 20 gives item 501.
    list->SetChildOffset(IntVector2(0, -10005));
    EXPECT_EQ(list->GetChild(500u), ui_->GetElementAt(10, 10));
    EXPECT_EQ(list->GetChild(501u), ui_->GetElementAt(10, 16));
}
