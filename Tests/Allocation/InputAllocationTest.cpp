// Checks that translating window-system input allocates nothing once the engine's storage is warm.
#include <Morvek/Input/Input.h>

#include "AllocationTestSupport.h"

#include <Common/EngineHarness.h>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// A frame's worth of typing and clicking: every key goes down, repeats, types and comes up; the buttons
/// click and the wheel turns.
void QueueInput()
{
    static const int keys[][2] = {{SDLK_a, SDL_SCANCODE_A}, {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
        {SDLK_z, SDL_SCANCODE_Z}, {SDLK_SPACE, SDL_SCANCODE_SPACE}, {SDLK_UP, SDL_SCANCODE_UP}};
    for (int round = 0; round < 20; ++round)
    {
        for (const auto& key : keys)
        {
            ASSERT_TRUE(PushKey(key[0], key[1], true));
            ASSERT_TRUE(PushKey(key[0], key[1], true, true));
            ASSERT_TRUE(PushTextInput(round % 2 ? "a" : "typed text"));
        }
        for (const auto& key : keys)
            ASSERT_TRUE(PushKey(key[0], key[1], false));
        for (int button = SDL_BUTTON_LEFT; button <= SDL_BUTTON_X2; ++button)
        {
            ASSERT_TRUE(PushMouseButton(button, true));
            ASSERT_TRUE(PushMouseButton(button, false));
        }
        ASSERT_TRUE(PushMouseWheel(round % 2 ? 1 : -2));
    }
}

/// Reads each input event's parameters as a game would.
class ParameterCounter : public Object
{
    MORVEK_OBJECT(ParameterCounter, Object);

public:
    explicit ParameterCounter(Context* context) : Object(context)
    {
        for (const char* name : {"KeyDown", "KeyUp", "TextInput", "MouseButtonDown", "MouseButtonUp", "MouseWheel"})
            SubscribeToEvent(StringHash(name), MORVEK_HANDLER(ParameterCounter, HandleEvent));
    }

    unsigned long count_ = 0;

private:
    void HandleEvent(StringHash /*eventType*/, VariantMap& eventData) { count_ += eventData.Size(); }
};

class InputAllocation : public EngineWindowTest
{
};

}

TEST_F(InputAllocation, WarmEventTranslationAllocatesNothing)
{
    Initialize();
    Focus();
    Input* input = context_->GetSubsystem<Input>();
    SharedPtr<ParameterCounter> counter(new ParameterCounter(context_));

    for (int frame = 0; frame < 2; ++frame)
    {
        QueueInput();
        engine_->RunFrame();
    }
    ASSERT_GT(counter->count_, 0u);
    ASSERT_FALSE(input->GetKeyDown(KEY_A));

    QueueInput();
    const unsigned long before = AllocationCount();
    engine_->RunFrame();
    EXPECT_EQ(AllocationCount() - before, 0u);
    EXPECT_EQ(input->GetMouseMoveWheel(), -10);
}
