// Checks that laying out, placing and drawing a text again allocates nothing once its arrays have grown.
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/Text.h>

#include "AllocationTestSupport.h"

#include <Common/GraphicsHarness.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

// Adds nothing to GraphicsTest; the test uses its window and context.
class TextAllocation : public GraphicsTest
{
};

TEST_F(TextAllocation, WarmRelayoutAllocatesNothing)
{
    OpenWindow(64, 64);
    // The font, element and text types are registered before any of them is constructed.
    Font::RegisterObject(context_);
    UIElement::RegisterObject(context_);
    Text::RegisterObject(context_);
    SharedPtr<Font> font(new Font(context_));
    font->SetName("Fonts/DejaVuSans.ttf");
    const std::string bytes = TempDirectory::ReadFile(MORVEK_SOURCE_DIR "/bin/CoreData/Fonts/DejaVuSans.ttf");
    MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
    ASSERT_TRUE(font->Load(buffer));

    String words;
    // There are 200 lines of 47 characters, 9400 in all, so the selection from 10 to 500 spans
    // several lines.
    for (int i = 0; i < 200; ++i)
        words += "Quick brown foxes jump over lazy dogs - again.\n";
    // Both layout paths are measured; the wrapped one breaks lines at a fixed width of 150.
    for (bool wrap : {false, true})
    {
        SharedPtr<Text> text(new Text(context_));
        ASSERT_TRUE(text->SetFont(font, 12));
        text->SetWordwrap(wrap);
        if (wrap)
            text->SetFixedWidth(150);
        text->SetText(words);
        text->SetSelection(10, 500);
        text->SetSelectionColor(Color::RED);
        text->SetTextEffect(TE_SHADOW);

        PODVector<QuadBatch> batches;
        PODVector<float> vertexData;
        // The same two arrays serve every frame, so once grown they fit each later frame's output.
        auto frame = [&] {
            text->UpdateText();
            text->UpdatePlacements();
            batches.Clear();
            vertexData.Clear();
            text->GetBatches(batches, vertexData, IntRect(0, 0, 1000, 1000));
        };
        // One unmeasured frame lets the text's arrays and the batch arrays reach their full size.
        frame();
        const unsigned long before = AllocationCount();
        for (int i = 0; i < 10; ++i)
            frame();
        // The label tells which layout path allocated.
        EXPECT_EQ(AllocationCount() - before, 0u) << (wrap ? "wrapped" : "unwrapped");
        EXPECT_GT(vertexData.Size(), 0u);
    }
}
