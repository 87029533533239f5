// Message boxes from the shipped layout with the default style in a real engine window, answered with the mouse
// and the keyboard through the user interface's routing.
#include "WidgetWindowTestSupport.h"

#include <Common/EngineHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/MessageBox.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// The fixture loads the default style onto the root and records MessageACK events.
class MessageBoxWindowTest : public WidgetWindowTest
{
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ui_->SetDoubleClickInterval(1000.0f);
        ui_->SetDragBeginInterval(1000.0f);
        XMLFile* style = cache_->GetResource<XMLFile>("UI/DefaultStyle.xml");
        ASSERT_TRUE(style);
        ui_->GetRoot()->SetDefaultStyle(style);
        recorder_ = new EventRecorder(context_, {"MessageACK"});
    }

    void TearDown() override
    {
        recorder_.Reset();
        WidgetWindowTest::TearDown();
    }

    // The button is pressed and released at one spot, each step followed by a frame.
    void ClickAt(const IntVector2& position)
    {
        MovePointer(position.x, position.y);
        for (bool down : {true, false})
        {
            ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, down));
            engine_->RunFrame();
        }
    }

    /// The answers heard so far, in order.
    std::vector<bool> Answers() const
    {
        std::vector<bool> answers;
        for (const EventRecorder::Record& record : recorder_->Of("MessageACK"))
            answers.push_back(record.Get("Ok").GetBool());
        return answers;
    }

    SharedPtr<EventRecorder> recorder_;
};

}

// MessageBox is expected to have a factory but no object category and no attributes.
TEST_F(MessageBoxWindowTest, TheShippedLayoutGivesAStyledCentredModalBox)
{
    // A plain object of the class library: a factory, no category, no attributes.
    EXPECT_TRUE(context_->GetObjectFactories().Contains(MessageBox::GetTypeStatic()));
    for (const auto& category : context_->GetObjectCategories())
        EXPECT_FALSE(category.second_.Contains(MessageBox::GetTypeStatic())) << category.first_.CString();
    EXPECT_FALSE(context_->GetAttributes(MessageBox::GetTypeStatic()));

    // Only a weak pointer holds the box here. It still lives after construction, so the box keeps
    // a reference to itself until answered.
    WeakPtr<MessageBox> box(new MessageBox(context_, "Overwrite the save?", "Saving"));
    ASSERT_TRUE(box) << "the box keeps itself until it is answered";
    ASSERT_TRUE(box->GetWindow());
    ASSERT_TRUE(box->GetWindow()->IsInstanceOf<Morvek::Window>());
    auto* window = static_cast<Morvek::Window*>(box->GetWindow());
    EXPECT_EQ(String("Saving"), box->GetTitle());
    EXPECT_EQ(String("Overwrite the save?"), box->GetMessage());
    EXPECT_TRUE(window->GetModal());
    EXPECT_TRUE(ui_->HasModalElement());

    engine_->RunFrame();
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    // After one frame the window sits centred: on each axis, the graphics size minus the window
    // size, halved.
    EXPECT_EQ(
        IntVector2((graphics->GetWidth() - window->GetWidth()) / 2, (graphics->GetHeight() - window->GetHeight()) / 2),
        window->GetPosition());
    EXPECT_GT(window->GetWidth(), 0);
    EXPECT_GT(window->GetHeight(), 0);

    auto* ok = static_cast<Button*>(window->GetChild("OkButton", true));
    ASSERT_TRUE(ok);
    // The OK button takes focus when the box opens.
    EXPECT_EQ(ok, ui_->GetFocusElement());
    for (BorderImage* image : {static_cast<BorderImage*>(window), static_cast<BorderImage*>(ok)})
    {
        ASSERT_TRUE(image->GetTexture()) << image->GetName().CString();
        EXPECT_EQ(String("Textures/UI.png"), image->GetTexture()->GetName());
    }
    auto* title = static_cast<Text*>(window->GetChild("TitleText", true));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->GetFont()) << "the default style gives the texts their font";
    EXPECT_GT(title->GetWidth(), 0);
    EXPECT_FALSE(ui_->GetBatches().Empty());

    box->SetMessage("Really?");
    EXPECT_EQ(String("Really?"), box->GetMessage());

    // Escape ends the modality, which answers "no".
    TapKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(std::vector<bool>{false}, Answers());
    EXPECT_FALSE(box);
    EXPECT_FALSE(ui_->HasModalElement());
    EXPECT_FALSE(ui_->GetRoot()->GetChild("MessageBox", true));
}

TEST_F(MessageBoxWindowTest, EachButtonAnswersOnceAndTakesTheBoxAway)
{
    const struct
    {
        const char* button;
        bool ok;
    } cases[] = {{"OkButton", true}, {"CancelButton", false}, {"CloseButton", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        recorder_->Clear();
        WeakPtr<MessageBox> box(new MessageBox(context_, "Quit?"));
        ASSERT_TRUE(box && box->GetWindow());
        // No title was given, so the layout's "Message" stays.
        EXPECT_EQ(String("Message"), box->GetTitle()) << "an empty title keeps the layout's";
        engine_->RunFrame();
        UIElement* button = box->GetWindow()->GetChild(c.button, true);
        ASSERT_TRUE(button);
        // The click lands on the button's centre: its screen position plus half its size.
        ClickAt(button->GetScreenPosition() + button->GetSize() / 2);
        EXPECT_EQ(std::vector<bool>{c.ok}, Answers());
        EXPECT_FALSE(box);
        EXPECT_FALSE(ui_->HasModalElement());
        EXPECT_FALSE(ui_->GetRoot()->GetChild("MessageBox", true));
        // Escape after the box is gone adds no second answer.
        TapKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(1u, Answers().size());
    }
}

TEST_F(MessageBoxWindowTest, AHeldBoxAnswersOnlyOnce)
{
    // Its holder keeps it after the answer, with the window still modal: a later Escape changes the modality
    // again but must neither answer again nor drop a reference the box no longer has.
    SharedPtr<MessageBox> box(new MessageBox(context_, "Continue?", "Held"));
    ASSERT_TRUE(box->GetWindow());
    // Two references: the holder's and the box's own.
    EXPECT_EQ(2, box->Refs());
    engine_->RunFrame();
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(std::vector<bool>{true}, Answers());
    // Answering drops the box's own reference, leaving only the holder's.
    EXPECT_EQ(1, box->Refs());
    // The window stays modal here, so these keys reach it again. Neither one may answer again or
    // drop another reference.
    TapKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(std::vector<bool>{true}, Answers());
    EXPECT_EQ(1, box->Refs());
    WeakPtr<UIElement> window(box->GetWindow());
    box.Reset();
    EXPECT_FALSE(window) << "the window goes with the box";
}

// For each broken layout the box has no window and an empty title and message, and SetTitle does
// nothing. It holds no reference to itself, so dropping the holder frees it.
TEST_F(MessageBoxWindowTest, MissingOrBrokenLayoutsGiveABoxWithoutAWindow)
{
    const char* const layouts[] = {
        "<element type=\"NoSuchWidget\" />", "<elements><element type=\"Window\" /></elements>",
        "<element type=\"Window\"", // cut short
    };
    for (const char* text : layouts)
    {
        SCOPED_TRACE(text);
        SharedPtr<XMLFile> layout(new XMLFile(context_));
        layout->FromString(text);
        SharedPtr<MessageBox> box(new MessageBox(context_, "m", "t", layout));
        EXPECT_FALSE(box->GetWindow());
        EXPECT_EQ(String::EMPTY, box->GetTitle());
        EXPECT_EQ(String::EMPTY, box->GetMessage());
        box->SetTitle("ignored");
        EXPECT_EQ(1, box->Refs()) << "a box that can never be answered does not keep itself";
        WeakPtr<MessageBox> weak(box);
        box.Reset();
        EXPECT_FALSE(weak);
    }
    EXPECT_FALSE(ui_->HasModalElement());
    EXPECT_EQ(0u, ui_->GetRoot()->GetNumChildren());

    // Without a layout of its own the box fetches "UI/MessageBox.xml", here from resources that lack it.
    cache_->RemoveResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
    cache_->ReleaseAllResources(true);
    SharedPtr<MessageBox> box(new MessageBox(context_, "m"));
    EXPECT_FALSE(box->GetWindow());
    EXPECT_EQ(1, box->Refs());
    // With no window and no modal element, Escape gives no answer.
    TapKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(Answers().empty());
}
