// Checks that collecting the quads of a frame allocates nothing once the arrays have grown.
#include <Morvek/Foundation/Context.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/UIElement.h>

#include "AllocationCounter.h"

#include <gtest/gtest.h>

using namespace Morvek;

namespace
{

// Draws its rectangle and an outline, the way widgets fill the shared arrays.
class Tile : public UIElement
{
    MORVEK_OBJECT(Tile, UIElement);

public:
    using UIElement::UIElement;

    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor) override
    {
        QuadBatch batch(this, BLEND_ALPHA, currentScissor, nullptr, &vertexData);
        batch.AddQuad(0, 0, GetWidth(), GetHeight(), 0, 0, 4, 4, true);
        QuadBatch::AddOrMerge(batch, batches);
        GetDebugDrawBatches(batches, vertexData, currentScissor);
    }
};

}

TEST(UIAllocationTest, WarmBatchCollectionAllocatesNothing)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<UIElement> root(new UIElement(context));
    root->SetSize(1000, 1000);
    for (int i = 0; i < 200; ++i)
    {
        SharedPtr<Tile> tile(new Tile(context));
        root->AddChild(tile);
        tile->SetPosition(i * 3 % 997, i * 7 % 991);
        tile->SetSize(8, 8);
        // Alternating scissors keep the batches from merging.
        tile->SetClipChildren(i % 2 == 0);
    }

    PODVector<QuadBatch> batches;
    PODVector<float> vertexData;
    auto collect = [&](int frame) {
        batches.Clear();
        vertexData.Clear();
        root->SetChildOffset(IntVector2(frame % 3, 0));
        for (unsigned i = 0; i < root->GetNumChildren(); ++i)
        {
            UIElement* child = root->GetChild(i);
            IntRect scissor(0, 0, 1000 - (i % 2), 1000);
            child->GetBatches(batches, vertexData, scissor);
        }
    };
    collect(0);
    const unsigned long before = MorvekTest::AllocationCount();
    for (int frame = 1; frame < 20; ++frame)
        collect(frame);
    EXPECT_EQ(before, MorvekTest::AllocationCount());
    EXPECT_EQ(200u * 4u * 36u + 200u * 4u * 36u, vertexData.Size());
}
