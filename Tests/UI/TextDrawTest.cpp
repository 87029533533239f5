// Text drawn through the graphics device under the test display: its glyph pages reach the screen.
#include "FontTestSupport.h"

#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/UI/QuadBatch.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Fixture that renders quad batches straight through the graphics device, so a test can compare a
// screenshot with where the text layout put its glyphs. The fonts, context and device come from
// FontFixture.
class TextDrawTest : public FontFixture
{
protected:
    // Draws the batches as the user interface does: pixel coordinates, alpha pages through the alpha
    // map shader, untextured quads in vertex colour.
    void Draw(const PODVector<QuadBatch>& batches, const PODVector<float>& vertexData)
    {
        SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
        // vertexData holds every batch's vertices back to back as floats. Dividing its length by
        // FLOATS_PER_VERTEX gives the vertex count. The batches' start and end offsets below are
        // also in floats and are divided the same way.
        const unsigned numVertices = vertexData.Size() / QuadBatch::FLOATS_PER_VERTEX;
        // The element mask has to describe the same per-vertex layout that GetBatches wrote,
        // because SetData copies the raw floats in that layout.
        ASSERT_TRUE(buffer->SetSize(numVertices, MASK_POSITION | MASK_COLOR | MASK_TEXCOORD));
        ASSERT_TRUE(buffer->SetData(vertexData.Buffer()));

        // Pixel-to-clip projection: x' = 2x/W − 1 and y' = 1 − 2y/H. Pixel (0,0) lands at (−1, 1)
        // and (W, H) at (1, −1). With W = 64, x = 32 gives 0. The y term is negated because screen
        // rows grow downward.
        Matrix4 projection(Matrix4::IDENTITY);
        projection.m00 = 2.0f / (float)graphics_->GetWidth();
        projection.m03 = -1.0f;
        projection.m11 = -2.0f / (float)graphics_->GetHeight();
        projection.m13 = 1.0f;

        ASSERT_TRUE(graphics_->BeginFrame());
        // Clearing to black leaves every pixel the text does not touch at zero, which the test's
        // "pixel != 0" checks depend on.
        graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color::BLACK);
        // With no culling, a depth test that always passes and no depth writes, 2D quads of either
        // winding all draw, strictly in batch order.
        graphics_->SetCullMode(CULL_NONE);
        graphics_->SetDepthTest(CMP_ALWAYS);
        graphics_->SetDepthWrite(false);
        graphics_->SetVertexBuffer(buffer);
        for (const QuadBatch& batch : batches)
        {
            // A batch counts as an alpha page only if it has a texture whose format equals the
            // device's alpha format.
            const bool alphaPage = batch.texture_ && batch.texture_->GetFormat() == Graphics::GetAlphaFormat();
            // A textured batch gets the DIFFMAP vertex shader so its texture coordinates are used.
            // An alpha page gets the ALPHAMAP pixel shader, so the glyph's shape comes from the
            // page and its colour from the vertex colour.
            graphics_->SetShaders(
                graphics_->GetShader(VS, "Basic", batch.texture_ ? "DIFFMAP VERTEXCOLOR" : "VERTEXCOLOR"),
                graphics_->GetShader(PS, "Basic", alphaPage ? "ALPHAMAP VERTEXCOLOR" : "VERTEXCOLOR"));
            // Identity model and white material colour leave positions and colours as GetBatches
            // wrote them, so only the projection changes the vertices.
            graphics_->SetShaderParameter(VSP_MODEL, Matrix3x4::IDENTITY);
            graphics_->SetShaderParameter(VSP_VIEWPROJ, projection);
            graphics_->SetShaderParameter(PSP_MATDIFFCOLOR, Color::WHITE);
            graphics_->SetBlendMode(batch.blendMode_);
            // Each batch's scissor limits drawing to its clip rectangle, here the 64x64 area
            // passed to GetBatches.
            graphics_->SetScissorTest(true, batch.scissor_);
            graphics_->SetTexture(0, batch.texture_);
            // Example: a batch starting at float offset 0 and holding one quad draws
            // VERTICES_PER_QUAD vertices from vertex 0.
            graphics_->Draw(TRIANGLE_LIST, batch.vertexStart_ / QuadBatch::FLOATS_PER_VERTEX,
                (batch.vertexEnd_ - batch.vertexStart_) / QuadBatch::FLOATS_PER_VERTEX);
        }
    }
};

}

// Draws a red 'H' at (8,8) and checks the screenshot. It expects enough fully red pixels, no lit
// pixel outside the glyph's cell, and no lit pixel carrying anything but the red value.
TEST_F(TextDrawTest, GlyphPixelsReachTheScreen)
{
    SharedPtr<Text> text(new Text(context_));
    ASSERT_TRUE(text->SetFont(Sans(), 24));
    text->SetText("H");
    text->SetColor(Color::RED);
    text->SetPosition(8, 8);
    PODVector<QuadBatch> batches;
    PODVector<float> vertexData;
    // One character on one glyph page is expected to produce exactly one batch.
    text->GetBatches(batches, vertexData, IntRect(0, 0, 64, 64));
    ASSERT_EQ(batches.Size(), 1u);
    Draw(batches, vertexData);

    Image shot(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    // The stems of the 'H' are solid red; nothing is drawn outside the glyph's cell.
    const Glyph* h = Sans()->GetFace(24)->GetGlyph('H');
    ASSERT_NE(h, nullptr);
    int red = 0;
    int other = 0;
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            // Keeps the low three bytes of the packed pixel, the part compared with the red value
            // 0x0000ff and with zero below.
            const unsigned pixel = shot.GetPixelInt(x, y) & 0xffffffu;
            // Cell bounds are half-open. For example, offsetX 2 and width 10 would give columns 10
            // through 19, because the text sits at x = 8.
            const bool insideCell = x >= 8 + h->offsetX_ && x < 8 + h->offsetX_ + h->width_ && y >= 8 + h->offsetY_ &&
                y < 8 + h->offsetY_ + h->height_;
            // Only pixels exactly equal to the red value count here. Edge pixels blended with the
            // black background are darker and fall to the next branch.
            if (pixel == 0x0000ffu)
            {
                ++red;
            }
            else if (pixel != 0 && !insideCell)
            {
                ++other;
            }
            if (pixel != 0)
            {
                // Every lit pixel, even a dim edge pixel, must have zero in the two bytes above
                // the red byte.
                EXPECT_EQ(pixel & 0xffff00u, 0u) << x << "," << y;
            }
        }
    }
    // Two stems running the cell's height, plus the crossbar, give more than 2 × height fully red
    // pixels.
    EXPECT_GT(red, 2 * h->height_);
    EXPECT_EQ(other, 0);
    // The left stem starts at the glyph's cell.
    EXPECT_EQ(shot.GetPixelInt(8 + h->offsetX_ + 1, 8 + h->offsetY_ + h->height_ / 2) & 0xffffffu, 0x0000ffu);
}
