// Menus and drop-down lists in a real engine window, driven by the window system's own pointer and key events
// through the user interface's routing.
#include "WidgetWindowTestSupport.h"

#include <Common/EngineHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/DropDownList.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/Menu.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/View3D.h>
#include <Morvek/UI/Window.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class MenuWindowTest : public WidgetWindowTest
{
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Both intervals are set to 1000 on the UI before any test builds its widgets.
        ui_->SetDoubleClickInterval(1000.0f);
        ui_->SetDragBeginInterval(1000.0f);
        // The style is kept in a member so tests can compare a loaded popup's default style
        // against it and pass it to LoadLayout and LoadXML.
        style_ = cache_->GetResource<XMLFile>("UI/DefaultStyle.xml");
        ASSERT_TRUE(style_);
        ui_->GetRoot()->SetDefaultStyle(style_);

        // A bar of three menus at the top; the first one's popup holds an item and a nested menu.
        bar_ = ui_->GetRoot()->CreateChild<UIElement>("bar");
        bar_->SetPosition(0, 0);
        bar_->SetSize(240, 20);
        // Menu i covers x from i*80 to i*80+70 and y from 0 to 20, so pointer x 20 lands on menu
        // 0, 100 on menu 1 and 180 on menu 2.
        for (int i = 0; i < 3; ++i)
        {
            Menu* menu = bar_->CreateChild<Menu>(ToString("menu%d", i));
            menu->SetStyleAuto();
            menu->SetPosition(i * 80, 0);
            menu->SetFixedSize(70, 20);
            menus_[i] = menu;
            // Each popup starts unparented, and the offset of 0, 20 puts it directly under the
            // 20-high bar.
            Morvek::Window* popup = NewPopup(100, 60);
            menu->SetPopup(popup);
            menu->SetPopupOffset(0, 20);
        }
        // The cast holds because every popup set in the loop above comes from NewPopup, which
        // makes a Window.
        Morvek::Window* first = static_cast<Morvek::Window*>(menus_[0]->GetPopup());
        // The first popup sits at screen (0, 20), so this item covers screen y 20 to 40, and a
        // click at (30, 30) hits it.
        item_ = first->CreateChild<Menu>("item");
        item_->SetPosition(0, 0);
        item_->SetSize(100, 20);
        // The nested menu covers screen y 50 to 70. Its popup offset of 100, 0 places that popup
        // at screen (100, 50), just right of the 100-wide outer popup.
        nested_ = first->CreateChild<Menu>("nested");
        nested_->SetPosition(0, 30);
        nested_->SetSize(100, 20);
        nested_->SetPopup(NewPopup(80, 40));
        nested_->SetPopupOffset(100, 0);
        // The recorder keeps only these three event names, and tests read them back by name
        // through Of.
        recorder_ = new EventRecorder(context_, {"MenuSelected", "ItemSelected", "ModalChanged"});
    }

    void TearDown() override
    {
        recorder_.Reset();
        style_.Reset();
        WidgetWindowTest::TearDown();
    }

    // The window is returned with no parent, and the caller hands it to a menu through SetPopup.
    Morvek::Window* NewPopup(int width, int height)
    {
        auto* popup = new Morvek::Window(context_);
        popup->SetSize(width, height);
        return popup;
    }

    // The press and the release each get their own frame, so the UI handles them as two separate
    // button events.
    void Click(int x, int y)
    {
        MovePointer(x, y);
        ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, true));
        engine_->RunFrame();
        ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, false));
        engine_->RunFrame();
    }

    // The key-down data is built by hand and sent with the input subsystem as sender, so the
    // qualifiers and the repeat flag can take any value, which TapKey does not allow.
    void SendKeyDown(int key, int qualifiers, bool repeat)
    {
        VariantMap eventData;
        eventData[KeyDown::P_KEY] = key;
        eventData[KeyDown::P_QUALIFIERS] = qualifiers;
        eventData[KeyDown::P_REPEAT] = repeat;
        input_->SendEvent(E_KEYDOWN, eventData);
    }

    SharedPtr<XMLFile> style_;
    UIElement* bar_ = nullptr;
    // Index 0 to 2 runs left to right along the bar. item_ and nested_ both live in the popup of
    // menus_[0].
    Menu* menus_[3] = {};
    Menu* item_ = nullptr;
    Menu* nested_ = nullptr;
    SharedPtr<EventRecorder> recorder_;
};

}

// SetPopup refuses a View3D, a plain element and the menu itself, and leaves the old popup in
// place. A Window is accepted and taken off the root. Null clears the popup, after which
// ShowPopup(true) has nothing to open.
TEST_F(MenuWindowTest, OnlyWindowsBecomePopups)
{
    UIElement* popup = menus_[2]->GetPopup();
    auto* view = ui_->GetRoot()->CreateChild<View3D>();
    auto* plain = ui_->GetRoot()->CreateChild<UIElement>();
    menus_[2]->SetPopup(view);
    menus_[2]->SetPopup(plain);
    menus_[2]->SetPopup(menus_[2]);
    EXPECT_EQ(popup, menus_[2]->GetPopup());
    EXPECT_EQ(ui_->GetRoot(), view->GetParent());

    auto* window = ui_->GetRoot()->CreateChild<Morvek::Window>();
    menus_[2]->SetPopup(window);
    EXPECT_EQ(window, menus_[2]->GetPopup());
    EXPECT_EQ(nullptr, window->GetParent()) << "a popup is detached until shown";
    menus_[2]->SetPopup(nullptr);
    EXPECT_EQ(nullptr, menus_[2]->GetPopup());
    menus_[2]->ShowPopup(true);
    EXPECT_FALSE(menus_[2]->GetShowPopup()) << "nothing to show";
}

// Removing the bar while menus_[1] is open ends the modal state after one frame. The popup's weak
// pointer then expires, so no other holder kept it alive.
TEST_F(MenuWindowTest, AMenuDestroyedWhileOpenTakesItsPopupDown)
{
    WeakPtr<UIElement> popup(menus_[1]->GetPopup());
    menus_[1]->ShowPopup(true);
    ASSERT_TRUE(ui_->HasModalElement());
    bar_->Remove();
    bar_ = nullptr;
    engine_->RunFrame();
    EXPECT_FALSE(ui_->HasModalElement());
    EXPECT_TRUE(popup.Expired());
}

// Pressing alone opens the popup, and the release that follows changes nothing. A second full
// click on the same menu closes it.
TEST_F(MenuWindowTest, PressTogglesThePopupModalWithItsOrigin)
{
    Menu* menu = menus_[0];
    UIElement* popup = menu->GetPopup();
    // (20, 10) lies inside menu 0, which spans x 0 to 70 and y 0 to 20.
    MovePointer(20, 10);
    ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, true));
    engine_->RunFrame();
    ASSERT_TRUE(menu->GetShowPopup());
    EXPECT_TRUE(menu->IsSelected());
    EXPECT_TRUE(menu->GetVar(VAR_SHOWPOPUP).GetBool());
    EXPECT_EQ(menu, popup->GetVar(VAR_ORIGIN).GetPtr());
    EXPECT_EQ(ui_->GetRootModalElement(), popup->GetParent());
    EXPECT_TRUE(static_cast<Morvek::Window*>(popup)->IsModal());
    EXPECT_TRUE(popup->IsVisible());
    // The shown popup's priority is expected to be the largest 32-bit int value.
    EXPECT_EQ(2147483647, popup->GetPriority());
    // The popup sits at the menu's screen position plus the offset of (0, 20) set in SetUp.
    EXPECT_EQ(menu->GetScreenPosition() + IntVector2(0, 20), popup->GetScreenPosition());
    ASSERT_EQ(1u, recorder_->Of("MenuSelected").size());
    EXPECT_EQ(Variant(menu), recorder_->Of("MenuSelected")[0].Get("Element"));
    ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, false));
    engine_->RunFrame();
    EXPECT_TRUE(menu->GetShowPopup()) << "a menu with a popup ignores the release";

    recorder_->Clear();
    // The toggle back clears both the menu's VAR_SHOWPOPUP and the popup's VAR_ORIGIN, and
    // detaches the popup.
    Click(20, 10);
    EXPECT_FALSE(menu->GetShowPopup());
    EXPECT_FALSE(menu->IsSelected());
    EXPECT_FALSE(menu->GetVar(VAR_SHOWPOPUP).GetBool());
    EXPECT_EQ(nullptr, popup->GetParent());
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_TRUE(popup->GetVar(VAR_ORIGIN).IsEmpty());
    EXPECT_EQ(0u, recorder_->Of("MenuSelected").size()) << "closing selects nothing";
    EXPECT_FALSE(ui_->HasModalElement());
}

TEST_F(MenuWindowTest, ItemsAreSelectedOnReleaseAndPopupsCloseOnOutsideClicks)
{
    Click(20, 10);
    ASSERT_TRUE(menus_[0]->GetShowPopup());
    recorder_->Clear();
    // The item reports MenuSelected after the click's release, while its owning popup stays open.
    Click(30, 30); // the item, at the top of the popup
    ASSERT_EQ(1u, recorder_->Of("MenuSelected").size());
    EXPECT_EQ(Variant(item_), recorder_->Of("MenuSelected")[0].Get("Element"));
    EXPECT_TRUE(menus_[0]->GetShowPopup()) << "a click inside the popup keeps it open";

    // The nested menu opens its popup on hover; a click inside it keeps the outer popup open too.
    MovePointer(30, 60);
    ASSERT_TRUE(nested_->GetShowPopup());
    // (0, 50) from the nested menu plus its offset of (100, 0) gives (100, 50).
    EXPECT_EQ(IntVector2(100, 50), nested_->GetPopup()->GetScreenPosition());
    // (130, 60) lies inside the nested popup, which spans x 100 to 180 and y 50 to 90.
    Click(130, 60);
    EXPECT_TRUE(nested_->GetShowPopup());
    EXPECT_TRUE(menus_[0]->GetShowPopup());

    // A click on nothing closes both, the nested one first.
    Click(300, 200);
    EXPECT_FALSE(menus_[0]->GetShowPopup());
    EXPECT_FALSE(nested_->GetShowPopup());
    EXPECT_EQ(nullptr, nested_->GetPopup()->GetParent());
    EXPECT_FALSE(ui_->HasModalElement());
}

// Once a menu is open, hovering another menu on the bar moves the open popup to it. x 100 lies in
// menu 1 (80 to 150) and x 180 in menu 2 (160 to 230).
TEST_F(MenuWindowTest, AnOpenPopupFollowsThePointerAlongTheBar)
{
    Click(20, 10);
    ASSERT_TRUE(menus_[0]->GetShowPopup());
    MovePointer(100, 10);
    EXPECT_FALSE(menus_[0]->GetShowPopup());
    EXPECT_TRUE(menus_[1]->GetShowPopup());
    MovePointer(180, 10);
    EXPECT_FALSE(menus_[1]->GetShowPopup());
    EXPECT_TRUE(menus_[2]->GetShowPopup());
    Click(300, 200);
    EXPECT_FALSE(menus_[2]->GetShowPopup());
    // With every popup closed, hovering a menu opens nothing.
    MovePointer(100, 10);
    EXPECT_FALSE(menus_[1]->GetShowPopup()) << "hovering alone opens nothing";
}

TEST_F(MenuWindowTest, AcceleratorsMatchKeyAndQualifiers)
{
    const int QUAL_CTRL_BIT = 2;
    const int QUAL_ANY_BIT = 8;
    struct Case
    {
        int acceleratorQualifiers;
        int eventQualifiers;
        bool repeat;
        bool opens;
    };
    // Read by row: the ANY bit matches no qualifiers and mixed ones alike. The CTRL bit needs
    // exactly CTRL, so it fails with none and with the extra bit 1. A repeated key never opens,
    // even with the ANY bit.
    const Case cases[] = {
        {QUAL_ANY_BIT, 0, false, true},
        {QUAL_ANY_BIT, 1 | QUAL_CTRL_BIT, false, true},
        {QUAL_CTRL_BIT, QUAL_CTRL_BIT, false, true},
        {QUAL_CTRL_BIT, 0, false, false},
        {QUAL_CTRL_BIT, QUAL_CTRL_BIT | 1, false, false},
        {QUAL_ANY_BIT, 0, true, false},
    };
    Menu* menu = menus_[1];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.acceleratorQualifiers << " " << c.eventQualifiers << " " << c.repeat);
        menu->SetAccelerator('F', c.acceleratorQualifiers);
        // A key other than the accelerator must not open the popup before the real key is tried.
        SendKeyDown('G', c.eventQualifiers, c.repeat);
        EXPECT_FALSE(menu->GetShowPopup()) << "another key";
        SendKeyDown('F', c.eventQualifiers, c.repeat);
        EXPECT_EQ(c.opens, menu->GetShowPopup());
        // Closing after each row makes every case start from a closed popup.
        menu->ShowPopup(false);
    }

    // Through the window system, and not while a modal element is open.
    menu->SetAccelerator('F', QUAL_ANY_BIT);
    // This tap travels as window-system key events, unlike the hand-built events sent above.
    TapKey(SDLK_f, SDL_SCANCODE_F);
    EXPECT_TRUE(menu->GetShowPopup());
    recorder_->Clear();
    // A second tap while the menu's own popup is modal leaves the popup open.
    TapKey(SDLK_f, SDL_SCANCODE_F);
    EXPECT_TRUE(menu->GetShowPopup()) << "its own popup is modal";
    menu->ShowPopup(false);
    // With key 0 set as the accelerator, the tap below opens nothing and reports no MenuSelected.
    menu->SetAccelerator(0, 0);
    TapKey(SDLK_f, SDL_SCANCODE_F);
    EXPECT_FALSE(menu->GetShowPopup());
    EXPECT_EQ(0u, recorder_->Of("MenuSelected").size());
}

// A child marked popup="true" becomes its menu's popup rather than a child. The Text marked the
// same way is refused, leaving "bad" without a popup.
TEST_F(MenuWindowTest, PopupsLoadAndSaveWithTheirMenus)
{
    const char* const layout = R"(<element>
	<element type="Menu">
		<attribute name="Name" value="file" />
		<attribute name="Popup Offset" value="0 24" />
		<element type="Window" popup="true">
			<attribute name="Name" value="filePopup" />
			<element type="Menu">
				<attribute name="Name" value="open" />
			</element>
		</element>
	</element>
	<element type="Menu">
		<attribute name="Name" value="bad" />
		<element type="Text" popup="true" />
	</element>
</element>)";
    SharedPtr<XMLFile> file(new XMLFile(context_));
    ASSERT_TRUE(file->FromString(layout));
    SharedPtr<UIElement> root = ui_->LoadLayout(file, style_);
    ASSERT_TRUE(root);
    auto* menu = static_cast<Menu*>(root->GetChild("file"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(IntVector2(0, 24), menu->GetPopupOffset());
    ASSERT_TRUE(menu->GetPopup());
    EXPECT_EQ(String("filePopup"), menu->GetPopup()->GetName());
    EXPECT_EQ(0u, menu->GetNumChildren()) << "the popup is no child";
    EXPECT_TRUE(menu->GetPopup()->GetChild("open"));
    EXPECT_EQ(style_, menu->GetPopup()->GetDefaultStyle(false));
    auto* bad = static_cast<Menu*>(root->GetChild("bad"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(nullptr, bad->GetPopup());

    // Shown, then saved: the popup is there without the position and visibility that showing set.
    ui_->GetRoot()->AddChild(root);
    menu->ShowPopup(true);
    SharedPtr<XMLFile> saved(new XMLFile(context_));
    XMLElement savedRoot = saved->CreateRoot("element");
    ASSERT_TRUE(menu->SaveXML(savedRoot));
    const String text = saved->ToString();
    // The popup is written as a child flagged popup="true", without the visibility that showing it
    // set.
    EXPECT_NE(NPOS, text.Find("popup=\"true\""));
    EXPECT_NE(NPOS, text.Find("filePopup"));
    EXPECT_EQ(NPOS, text.Find("Is Visible")) << text.CString();
    menu->ShowPopup(false);

    // The saved menu loads back with its popup.
    SharedPtr<Menu> copy(new Menu(context_));
    ASSERT_TRUE(copy->LoadXML(saved->GetRoot(), style_));
    ASSERT_TRUE(copy->GetPopup());
    EXPECT_TRUE(copy->GetPopup()->GetChild("open"));
}

TEST_F(MenuWindowTest, DropDownListSelectsFromItsPopup)
{
    auto* list = ui_->GetRoot()->CreateChild<DropDownList>("list");
    list->SetStyleAuto();
    list->SetPosition(20, 100);
    list->SetFixedSize(100, 20);
    // An empty list reports M_MAX_UNSIGNED as its selection.
    EXPECT_EQ(M_MAX_UNSIGNED, list->GetSelection());
    list->SetPlaceholderText("choose");
    list->SetSelection(M_MAX_UNSIGNED);
    EXPECT_TRUE(list->GetPlaceholder()->GetChild(0u)->IsVisible()) << "the placeholder text shows without selection";
    EXPECT_EQ(String("choose"), list->GetPlaceholderText());
    for (const char* label : {"one", "two", "three"})
    {
        auto* text = new Text(context_);
        text->SetStyleAuto(style_);
        text->SetText(label);
        text->SetFixedSize(60, 16);
        list->AddItem(text);
    }
    // Adding the first item to an empty list selects index 0.
    EXPECT_EQ(0u, list->GetSelection()) << "the first item is selected when inserted";
    list->SetSelection(0);
    EXPECT_FALSE(list->GetPlaceholder()->GetChild(0u)->IsVisible());
    ASSERT_EQ(3u, list->GetNumItems());

    // The popup fits the items below the list, with its own border and the list's inset of its items.
    Click(50, 110);
    ASSERT_TRUE(list->GetShowPopup());
    UIElement* popup = list->GetPopup();
    const IntRect& border = popup->GetLayoutBorder();
    const IntRect& inset = list->GetListView()->GetContentElement()->GetLayoutBorder();
    // Width 60 is the item width, and height 48 is 3 items of 16. Both are grown by the popup's
    // border and the content element's border.
    EXPECT_EQ(IntVector2(60 + border.left + border.right + inset.left + inset.right,
                  48 + border.top + border.bottom + inset.top + inset.bottom),
        popup->GetSize());
    // (20, 120) is the list's (20, 100) moved down by its height of 20, so the popup opens below.
    EXPECT_EQ(IntVector2(20, 120), popup->GetScreenPosition());
    EXPECT_TRUE(list->GetListView()->HasFocus());

    // A click on the third item selects it, closes the popup and reports it.
    recorder_->Clear();
    const IntVector2 third = list->GetItem(2)->GetScreenPosition();
    Click(third.x + 5, third.y + 5);
    EXPECT_FALSE(list->GetShowPopup());
    EXPECT_EQ(2u, list->GetSelection());
    // The list view reports its own selection with the same event; the drop-down list's comes once, on closing.
    std::vector<EventRecorder::Record> fromList;
    for (const EventRecorder::Record& record : recorder_->Of("ItemSelected"))
    {
        if (record.Get("Element") == Variant(list))
            fromList.push_back(record);
    }
    ASSERT_EQ(1u, fromList.size());
    EXPECT_EQ(2, fromList[0].Get("Selection").GetInt());
    EXPECT_TRUE(list->HasFocus());
    // The list's own layout stretches the placeholder over its inner area.
    const IntRect& listBorder = list->GetLayoutBorder();
    // The placeholder height is 20 minus the list's top and bottom layout border.
    EXPECT_EQ(20 - listBorder.top - listBorder.bottom, list->GetPlaceholder()->GetHeight());

    // Return in the list and an outside click report the unchanged selection too.
    recorder_->Clear();
    // The popup is opened again here and closed with Return. It is then opened and closed by the
    // outside click at (300, 20). Each close reports selection 2 once.
    Click(50, 110);
    ASSERT_TRUE(list->GetShowPopup());
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_FALSE(list->GetShowPopup());
    ASSERT_EQ(1u, recorder_->Of("ItemSelected").size());
    Click(50, 110);
    Click(300, 20);
    EXPECT_FALSE(list->GetShowPopup());
    const std::vector<EventRecorder::Record> selected = recorder_->Of("ItemSelected");
    ASSERT_EQ(2u, selected.size());
    EXPECT_EQ(2, selected[1].Get("Selection").GetInt());

    // The batches carry the selected item once more in the placeholder.
    engine_->RunFrame();
    EXPECT_FALSE(ui_->GetBatches().Empty());
}

TEST_F(MenuWindowTest, DropDownPopupGoesAboveWhenThereIsNoRoomBelow)
{
    const int rootHeight = ui_->GetRoot()->GetHeight();
    struct Case
    {
        int y;
        int items;
        bool resize;
        int offsetY; // -1 for "above"
    };
    // Case 1 at y 20 opens below with offset 20. Case 2 at rootHeight minus 30 leaves 10 px below,
    // so its 42-high popup goes above with offset -42. Case 3 has 20 items with resize on and
    // expects offset 20.
    const Case cases[] = {{20, 3, false, 20}, {rootHeight - 30, 3, false, -1}, {rootHeight - 30, 20, true, 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.items);
        auto* list = ui_->GetRoot()->CreateChild<DropDownList>();
        list->SetStyleAuto();
        list->SetPosition(10, c.y);
        list->SetFixedSize(150, 20);
        list->SetResizePopup(c.resize);
        for (int i = 0; i < c.items; ++i)
        {
            auto* item = new UIElement(context_);
            item->SetFixedSize(40, 12);
            list->AddItem(item);
        }
        list->ShowPopup(true);
        const int popupHeight = list->GetPopup()->GetHeight();
        // The popup style's layout border of 2 and the list style's inset of the items, 3 1 3 1.
        EXPECT_EQ(c.items * 12 + 4 + 2, popupHeight);
        // The width is 40 + 4 + 6 = 50, or the list's own 150 when the popup is resized to it.
        EXPECT_EQ(c.resize ? 150 : 40 + 4 + 6, list->GetPopup()->GetWidth());
        EXPECT_EQ(IntVector2(0, c.offsetY < 0 ? -popupHeight : c.offsetY), list->GetPopupOffset());
        list->ShowPopup(false);
        list->Remove();
    }
}

// The loaded Selection of 2 has no items to apply to. After four items are added, the selection is
// 0 from the first insertion. ApplyAttributes then applies the stored 2.
TEST_F(MenuWindowTest, DropDownSelectionFromALayoutAppliesAfterItsItems)
{
    SharedPtr<DropDownList> list(new DropDownList(context_));
    list->SetDefaultStyle(style_);
    SharedPtr<XMLFile> file(new XMLFile(context_));
    ASSERT_TRUE(file->FromString(R"(<element type="DropDownList">
	<attribute name="Selection" value="2" />
	<attribute name="Resize Popup" value="true" />
</element>)"));
    ASSERT_TRUE(list->LoadXML(file->GetRoot(), style_));
    EXPECT_TRUE(list->GetResizePopup());
    EXPECT_EQ(0u, list->GetNumItems());
    for (int i = 0; i < 4; ++i)
        list->AddItem(new UIElement(context_));
    EXPECT_EQ(0u, list->GetSelection());
    list->ApplyAttributes();
    EXPECT_EQ(2u, list->GetSelection());

    // The saved layout leaves out what the list makes itself.
    SharedPtr<XMLFile> saved(new XMLFile(context_));
    XMLElement savedRoot = saved->CreateRoot("element");
    ASSERT_TRUE(list->SaveXML(savedRoot));
    const String text = saved->ToString();
    // None of the parts the list builds itself appear in the saved text, and neither does its
    // position.
    for (const char* absent : {"Popup Offset", "DDL_Placeholder", "Layout Mode", "ScrollBar", "\"Position\""})
        EXPECT_EQ(NPOS, text.Find(absent)) << absent << "\n" << text.CString();
    EXPECT_NE(NPOS, text.Find("popup=\"true\""));

    // And loads back with the same items and selection.
    SharedPtr<DropDownList> copy(new DropDownList(context_));
    ASSERT_TRUE(copy->LoadXML(saved->GetRoot(), style_)) << text.CString();
    EXPECT_EQ(4u, copy->GetNumItems());
    EXPECT_EQ(2u, copy->GetSelection());
}
