// A tree of elements as deep as a tree may go, in a real engine window: styled, laid out, drawn, hovered, clicked,
// saved, loaded, moved and destroyed. Every walk over it, native recursion included, stays within the stack.
#include "WidgetWindowTestSupport.h"

#include <Common/EngineHarness.h>

#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/Window.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class DeepTreeWindowTest : public WidgetWindowTest
{
};

}

TEST_F(DeepTreeWindowTest, AChainAsDeepAsATreeMayGoIsUsedLikeAnyOther)
{
    SharedPtr<XMLFile> style(cache_->GetResource<XMLFile>("UI/DefaultStyle.xml"));
    ASSERT_TRUE(style);
    UIElement* root = ui_->GetRoot();
    root->SetDefaultStyle(style);

    // Windows in vertical layouts down to the last level but one, and a button at the last.
    UIElement* element = root;
    for (unsigned depth = 1; depth < UIElement::MAX_DEPTH; ++depth)
    {
        element = element->CreateChild<Morvek::Window>();
        ASSERT_TRUE(element) << depth;
        element->SetStyleAuto();
        element->SetLayout(LM_VERTICAL);
    }
    Button* button = element->CreateChild<Button>("deepest");
    ASSERT_TRUE(button);
    button->SetStyleAuto();
    EXPECT_EQ(UIElement::MAX_DEPTH, button->GetDepth());
    EXPECT_EQ(nullptr, button->CreateChild<UIElement>());

    // A resize at the top lays out every level down to the button.
    UIElement* top = root->GetChild(0u);
    top->SetSize(20, 20);
    EXPECT_EQ(IntVector2(20, 20), button->GetSize());
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, {"Pressed", "Released"}));
    MovePointer(10, 10);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(button, ui_->GetElementAt(10, 10));
    ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, true));
    engine_->RunFrame();
    ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, false));
    engine_->RunFrame();
    EXPECT_EQ((std::vector<std::string>{"Pressed", "Released"}), recorder->Names());
    EXPECT_EQ(button, ui_->GetFocusElement());
    EXPECT_FALSE(ui_->GetBatches().Empty());
    EXPECT_EQ(button, top->GetChild("deepest", true));
    EXPECT_EQ(UIElement::MAX_DEPTH - 1, top->GetNumChildren(true));
    top->SetDeepEnabled(false);
    top->ResetDeepEnabled();

    // Saved whole, the chain loads again without its style; with it, each level's style nests one level deeper than
    // a load takes, and the load says so.
    VectorBuffer buffer;
    ASSERT_TRUE(ui_->SaveLayout(buffer, top));
    buffer.Seek(0);
    {
        DiagnosticCapture capture;
        EXPECT_FALSE(ui_->LoadLayout(buffer, style));
        EXPECT_NE(std::string::npos, std::string(capture.TakeText().CString()).find("deeper than 1000 levels"));
    }

    // Saved from the second level, it loads with its style and takes the same levels below the root; then the
    // first goes, and the copy stays for the exit.
    buffer.Clear();
    ASSERT_TRUE(ui_->SaveLayout(buffer, top->GetChild(0u)));
    buffer.Seek(0);
    SharedPtr<UIElement> copy = ui_->LoadLayout(buffer, style);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(top->GetChild(0u)->AddChild(copy));
    ASSERT_TRUE(top->AddChild(copy));
    ASSERT_TRUE(root->AddChild(copy));
    copy->SetPosition(0, 0);
    copy->SetSize(20, 20);
    Button* copied = static_cast<Button*>(copy->GetChild("deepest", true));
    ASSERT_TRUE(copied);
    EXPECT_EQ(UIElement::MAX_DEPTH - 1, copied->GetDepth());
    EXPECT_EQ(IntVector2(20, 20), copied->GetSize());
    top->Remove();
    engine_->RunFrame();
    EXPECT_EQ(copied, ui_->GetElementAt(10, 10));
}
