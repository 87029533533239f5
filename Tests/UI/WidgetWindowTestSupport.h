// The window the widget tests drive with real pointer and key events.
#pragma once

#include <Common/InitializedWindowTest.h>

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
class WidgetWindowTest : public InitializedWindowTest
{
protected:
    WidgetWindowTest() : InitializedWindowTest(CoreData::With) {}

    void SetUp() override
    {
        InitializedWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ui_ = context_->GetSubsystem<Morvek::UI>();
        input_->SetMouseVisible(true);
        Focus();
    }

    Morvek::UI* ui_ = nullptr;
};

}
}
