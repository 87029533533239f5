// The script classes of the menu and the drop-down list: registration, properties and the item adapter, run by
// scripts on a headless context with the UI subsystem.
#include "GraphicsAPITestSupport.h"

#include <Morvek/UI/UI.h>

#include <angelscript.h>

#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Adds a UI subsystem to the headless script fixture. The scripts below reach its root as ui.root,
// and each test gets a fresh one.
class UIMenuScriptTest : public HeadlessScriptTest
{
protected:
    void SetUp() override
    {
        HeadlessScriptTest::SetUp();
        ui_ = new UI(context_);
        context_->RegisterSubsystem(ui_);
        // Every test starts from the same 640 by 480 root.
        ui_->GetRoot()->SetSize(640, 480);
    }

    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the elements are cleared and the subsystem
        // removed before the base fixture's teardown runs.
        ui_->Clear();
        context_->RemoveSubsystem<UI>();
        HeadlessScriptTest::TearDown();
    }

    UI* ui_ = nullptr;
};

}

TEST_F(UIMenuScriptTest, TheClassesAreRegistered)
{
    // An empty message means registration reported no error.
    EXPECT_EQ(env_.registrationMessage_, "");
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    // Streaming the name makes a failure say which type is missing.
    for (const char* name : {"Menu", "DropDownList"})
        EXPECT_NE(engine->GetTypeInfoByName(name), nullptr) << name;
    // A drop-down list has no popup property and no popup offset; its popup is reached by a plain method.
    EXPECT_TRUE(env_.BodyCompiles("DropDownList@ d = DropDownList(); UIElement@ p = d.getPopup();"));
    EXPECT_FALSE(env_.BodyCompiles("DropDownList@ d = DropDownList(); UIElement@ p = d.popup;"));
    EXPECT_FALSE(env_.BodyCompiles("DropDownList@ d = DropDownList(); d.popupOffset = IntVector2(1, 2);"));
    // The script below can read the accelerator key, but only SetAccelerator can write it.
    EXPECT_FALSE(env_.BodyCompiles("Menu@ m = Menu(); m.acceleratorKey = 3;"));
}

TEST_F(UIMenuScriptTest, MenusShowTheirPopupsAndListsSelect)
{
    // Worked through: a plain UIElement is refused as a popup, so the popup stays null. The shown
    // popup sits at y 36, which is the menu's 20 plus the offset 16. Inserting at index 0 moves
    // the selection from 0 to 1, and it is still item0. Two removals leave two items. With
    // resizePopup set, the popup takes the list's width.
    const ScriptRun run = env_.RunBody(R"(
    Menu@ m = Menu("file");
    ui.root.AddChild(m);
    m.position = IntVector2(10, 20);
    @m.popup = UIElement();
    Report(m.popup is null);
    @m.popup = Window();
    m.SetPopupOffset(0, 16);
    m.SetAccelerator(70, 8);
    Report(m.popupOffset.y); Report(m.acceleratorKey); Report(m.acceleratorQualifiers);
    m.showPopup = true;
    Report(m.showPopup); Report(m.popup.position.y); Report(m.popup.parent is ui.root);
    m.showPopup = false;
    Report(m.showPopup);

    DropDownList@ d = DropDownList();
    ui.root.AddChild(d);
    d.placeholderText = "pick";
    Report(d.placeholderText);
    for (int i = 0; i < 3; ++i)
    {
        UIElement@ e = UIElement("item" + i);
        e.SetFixedSize(30, 10);
        d.AddItem(e);
    }
    d.InsertItem(0, UIElement("first")); // the selected item moves along
    Report(d.numItems); Report(d.selection); Report(d.selectedItem.name);
    d.selection = 2;
    Report(d.items[2].name); Report(d.GetItems().length); Report(d.listView.numItems);
    d.RemoveItem(0);
    d.RemoveItem(d.items[0]);
    Report(d.numItems);
    d.resizePopup = true;
    d.showPopup = true;
    Report(d.showPopup); Report(d.getPopup().width == d.width); Report(d.placeholder.name);
    d.showPopup = false;
    d.RemoveAllItems();
    Report(d.numItems);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_),
        "true|16|70|8|true|36|false|false|pick|4|1|item0|item1|4|4|2|true|true|DDL_Placeholder|0");
}
