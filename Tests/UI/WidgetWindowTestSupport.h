// The window the widget tests drive with real pointer and key events.
#pragma once

#include <Common/EngineHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/UI/UI.h>

#include <gtest/gtest.h>

namespace MorvekTest
{
inline namespace UISupport
{

/// An initialised engine window with CoreData among the resource folders, the system pointer shown and the
/// window focused, so that pushed pointer and key events reach the UI as a player's would.
class WidgetWindowTest : public EngineWindowTest
{
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Initialize();
        if (HasFatalFailure())
            return;
        cache_ = context_->GetSubsystem<Morvek::ResourceCache>();
        ASSERT_TRUE(cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
        ui_ = context_->GetSubsystem<Morvek::UI>();
        input_ = context_->GetSubsystem<Morvek::Input>();
        input_->SetMouseVisible(true);
        Focus();
    }

    Morvek::ResourceCache* cache_ = nullptr;
    Morvek::UI* ui_ = nullptr;
    Morvek::Input* input_ = nullptr;
};

}
}
