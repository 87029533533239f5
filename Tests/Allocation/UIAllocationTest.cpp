// Checks that collecting and drawing the quads of a frame allocates nothing once the arrays have grown.
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Input/Input.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/UIElement.h>

#include "AllocationTestSupport.h"

#include <Common/EngineHarness.h>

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

namespace
{

// The user interface of a windowed engine over the engine's own data.
class UIFrameAllocation : public MorvekTest::EngineWindowTest
{
protected:
    void TearDown() override
    {
        texture_.Reset();
        EngineWindowTest::TearDown();
    }

    SharedPtr<Texture2D> texture_;
};

}

// Update with hover routing, batch collection, upload and drawing of a thousand framed images: once the
// arrays and the vertex buffer have grown, a frame allocates nothing.
TEST_F(UIFrameAllocation, WarmUserInterfaceFrameAllocatesNothing)
{
    VariantMap parameters = WindowParameters();
    parameters["ResourcePrefixPath"] = String(MORVEK_SOURCE_DIR "/bin");
    parameters["ResourcePaths"] = String("CoreData");
    Initialize(parameters);
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    UI* ui = context_->GetSubsystem<UI>();
    context_->GetSubsystem<Input>()->SetMouseVisible(true);
    ASSERT_TRUE(ui->IsInitialized());

    texture_ = new Texture2D(context_);
    ASSERT_TRUE(texture_->SetSize(16, 16, Graphics::GetRGBAFormat()));
    for (int i = 0; i < 1000; ++i)
    {
        BorderImage* image = ui->GetRoot()->CreateChild<BorderImage>();
        image->SetPosition(i * 7 % 300, i * 13 % 220);
        image->SetSize(12, 12);
        image->SetEnabled(true);
        image->SetTexture(texture_);
        image->SetBorder(IntRect(2, 2, 2, 2));
        // Every fourth image translucent, every tenth untextured: several batches.
        if (i % 4 == 0)
            image->SetOpacity(0.5f);
        if (i % 10 == 0)
            image->SetTexture(nullptr);
    }

    auto frame = [&]() {
        ui->Update(0.016f);
        ui->RenderUpdate();
        ASSERT_TRUE(graphics->BeginFrame());
        ui->Render();
        graphics->EndFrame();
    };
    for (int i = 0; i < 3; ++i)
        frame();
    ASSERT_GT(ui->GetBatches().Size(), 1u);
    const unsigned long before = MorvekTest::AllocationCount();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(before, MorvekTest::AllocationCount());
}
