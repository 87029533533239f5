// Checks that the developer console printing a frame's log rows allocates nothing once its rows and queue are warm.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Console.h>
#include <Morvek/UI/ListView.h>

#include "AllocationTestSupport.h"

#include <Common/EngineHarness.h>

#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;

using ConsoleFrameAllocation = MorvekTest::EngineWindowTest;

// Rows reuse the elements they push out, and the queue its strings: a warm frame of 40 messages, errors among them,
// allocates nothing beyond the one layout pass of the row list.
TEST_F(ConsoleFrameAllocation, WarmPrintingAllocatesNothing)
{
    VariantMap parameters = WindowParameters();
    parameters["ResourcePrefixPath"] = String(MORVEK_SOURCE_DIR "/bin");
    parameters["ResourcePaths"] = String("CoreData");
    Initialize(parameters);
    Console* console = engine_->CreateConsole();
    ASSERT_NE(nullptr, console);
    console->SetDefaultStyle(context_->GetSubsystem<ResourceCache>()->GetResource<XMLFile>("UI/DefaultStyle.xml"));
    console->SetVisible(true);
    console->SetNumBufferedRows(40);

    std::vector<VariantMap> messages;
    for (int i = 0; i < 40; ++i)
    {
        VariantMap message;
        message[LogMessage::P_MESSAGE] = ToString("row %d\nits second line", i);
        message[LogMessage::P_LEVEL] = i % 7 == 0 ? LOG_ERROR : LOG_INFO;
        messages.push_back(message);
    }
    VariantMap postUpdate;
    auto frame = [&]() {
        for (VariantMap& message : messages)
            engine_->SendEvent(E_LOGMESSAGE, message);
        engine_->SendEvent(E_POSTUPDATE, postUpdate);
    };
    for (int i = 0; i < 3; ++i)
        frame();
    // A frame lays the rows out once; that pass keeps its scratch arrays on the stack, whatever the console does.
    UIElement* rows = static_cast<ListView*>(console->GetBackground()->GetChild(0u))->GetContentElement();
    const unsigned long beforeLayout = MorvekTest::AllocationCount();
    rows->UpdateLayout();
    const unsigned long layoutAllocations = MorvekTest::AllocationCount() - beforeLayout;

    const unsigned long before = MorvekTest::AllocationCount();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(10 * layoutAllocations, MorvekTest::AllocationCount() - before);
    EXPECT_EQ(40u, console->GetNumBufferedRows());
}
