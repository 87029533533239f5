// Render targets: lazily built, pooled framebuffers, automatic depth-stencils, resolves and sRGB writes.
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Resources/Image.h>

#include <Common/GLCallCounter.h>
#include <Common/GraphicsHarness.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Queries one parameter of an attachment of whichever framebuffer is bound at the moment, so
// callers must bind the framebuffer they mean first. The value starts at -1, so a query that
// writes nothing shows as -1 rather than as a name or type.
GLint Attachment(GLenum attachment, GLenum parameter)
{
    GLint value = -1;
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment, parameter, &value);
    return value;
}

// Every test runs against a 64 x 48 window, and several checks depend on that size: the 128-wide
// target is wider than the window, and resolves clip to 64 x 48.
class RenderTargetTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // Google Test runs the rest of SetUp even after the base fixture fails fatally, so the
        // window is opened only when the device came up.
        if (!HasFatalFailure())
            OpenWindow(64, 48);
    }

    // Builds a render-target texture, RGBA unless another format is given. EXPECT is used rather
    // than ASSERT because ASSERT cannot be used in a function that returns a value; a failed
    // SetSize is recorded and the texture is still returned.
    SharedPtr<Texture2D> Target(int width, int height, unsigned format = Graphics::GetRGBAFormat())
    {
        SharedPtr<Texture2D> texture(new Texture2D(context_));
        EXPECT_TRUE(texture->SetSize(width, height, format, TEXTURE_RENDERTARGET));
        return texture;
    }

    /// The RGBA texel at (x, y) of level 0 (rows from the bottom, as OpenGL keeps them).
    unsigned Texel(Texture2D& texture, int x, int y)
    {
        // Reads all of level 0, one unsigned per texel, which assumes 4 bytes per texel. Example:
        // for a 32 x 16 texture, texel (31, 15) is at index 15 * 32 + 31 = 511, the last of 512.
        std::vector<unsigned> texels((size_t)texture.GetWidth() * texture.GetHeight());
        EXPECT_TRUE(texture.GetData(0, texels.data()));
        return texels[(size_t)y * texture.GetWidth() + x];
    }

    // Reads the framebuffer pool straight from the implementation, so the tests can count pooled
    // framebuffers without drawing.
    size_t PoolSize() const { return graphics_->GetImpl()->frameBuffers_.Size(); }
};

// The lowest byte is red and the highest is alpha, matching RGBA8 texels read as unsigned on a
// little-endian host.
const unsigned RED = 0xff0000ffu;
const unsigned GREEN = 0xff00ff00u;
const unsigned BLUE = 0xffff0000u;

}

TEST_F(RenderTargetTest, TargetTexturesAndSurfaces)
{
    SharedPtr<Texture2D> target = Target(32, 16);
    ASSERT_NE(target->GetRenderSurface(), nullptr);
    EXPECT_EQ(target->GetRenderSurface()->GetParentTexture(), target.Get());
    EXPECT_EQ(target->GetRenderSurface()->GetWidth(), 32);
    EXPECT_EQ(target->GetRenderSurface()->GetHeight(), 16);
    EXPECT_EQ(target->GetRenderSurface()->GetUsage(), TEXTURE_RENDERTARGET);
    // A colour target renders into the texture itself, so its surface has no renderbuffer.
    EXPECT_EQ(target->GetRenderSurface()->GetRenderBuffer(), 0u);
    EXPECT_NE(target->GetGPUObjectName(), 0u);
    EXPECT_EQ(target->GetLevels(), 1u);
    EXPECT_EQ(target->GetFilterMode(), FILTER_NEAREST);
    EXPECT_EQ(target->GetAddressMode(COORD_U), ADDRESS_CLAMP);
    EXPECT_EQ(target->GetAddressMode(COORD_V), ADDRESS_CLAMP);

    // Packed depth-stencil renders into a renderbuffer: no texture.
    SharedPtr<Texture2D> depth(new Texture2D(context_));
    ASSERT_TRUE(depth->SetSize(32, 16, Graphics::GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL));
    EXPECT_EQ(depth->GetGPUObjectName(), 0u);
    EXPECT_NE(depth->GetRenderSurface()->GetRenderBuffer(), 0u);
    GLint width = 0;
    // The renderbuffer is bound only for the width query, and the binding is then reset to 0.
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth->GetRenderSurface()->GetRenderBuffer());
    glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &width);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    EXPECT_EQ(width, 32);
    // Without a render surface the packed format cannot be made.
    SharedPtr<Texture2D> plain(new Texture2D(context_));
    // This texture has no render-target or depth-stencil usage, so it gets no surface and the
    // packed format is refused.
    EXPECT_FALSE(plain->SetSize(8, 8, Graphics::GetDepthStencilFormat()));
    EXPECT_EQ(plain->GetRenderSurface(), nullptr);
}

TEST_F(RenderTargetTest, BindingOnlyMarksDirtyAndDrawsBuildLazily)
{
    SharedPtr<Texture2D> target = Target(32, 16);
    {
        GLCallRecording recording;
        graphics_->SetRenderTarget(0, target);
        // Setting a target only records it; no OpenGL call is made yet.
        EXPECT_EQ(GLCallCounter::Total(), 0u);
    }
    // Making the automatic depth-stencil is the only OpenGL work before the framebuffer is needed.
    {
        GLCallRecording recording;
        // A null depth-stencil with a colour target bound asks for an automatic one of the
        // target's size. Creating its renderbuffer is the only work done here.
        graphics_->SetDepthStencil((RenderSurface*)nullptr);
        EXPECT_EQ(GLCallCounter::Count("glGenRenderbuffersEXT"), 1u);
        EXPECT_EQ(GLCallCounter::Count("glBindFramebufferEXT"), 0u);
        EXPECT_EQ(GLCallCounter::Count("glGenFramebuffersEXT"), 0u);
    }
    EXPECT_EQ(graphics_->GetRenderTarget(0), target->GetRenderSurface());
    // An unset slot reads as null.
    EXPECT_EQ(graphics_->GetRenderTarget(4), nullptr);
    // The dimensions come from colour target 0, not from the 64 x 48 window.
    EXPECT_EQ(graphics_->GetRenderTargetDimensions(), IntVector2(32, 16));
    // The automatic depth-stencil of the target's size.
    ASSERT_NE(graphics_->GetDepthStencil(), nullptr);
    EXPECT_EQ(graphics_->GetDepthStencil()->GetWidth(), 32);
    EXPECT_EQ(graphics_->GetDepthTextures().Size(), 1u);

    {
        GLCallRecording recording;
        // The viewport change is what first needs the framebuffer. It is generated and bound once,
        // colour 0 is attached as a texture, and the packed renderbuffer is attached twice, as
        // depth and as stencil.
        graphics_->SetViewport(IntRect(0, 0, 32, 16));
        EXPECT_EQ(GLCallCounter::Count("glGenFramebuffersEXT"), 1u);
        EXPECT_EQ(GLCallCounter::Count("glBindFramebufferEXT"), 1u);
        EXPECT_EQ(GLCallCounter::Count("glFramebufferTexture2DEXT"), 1u);
        EXPECT_EQ(GLCallCounter::Count("glFramebufferRenderbufferEXT"), 2u);
    }
    EXPECT_EQ(PoolSize(), 1u);
    // The status is read from the pooled framebuffer, which is still bound.
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), (GLenum)GL_FRAMEBUFFER_COMPLETE_EXT);
    EXPECT_EQ(Attachment(GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT), GL_RENDERBUFFER_EXT);
    EXPECT_EQ(Attachment(GL_STENCIL_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT), GL_RENDERBUFFER_EXT);

    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, Color(1.0f, 0.0f, 0.0f, 1.0f));
    // Red in both opposite corners shows that the clear covered the whole 32 x 16 texture.
    EXPECT_EQ(Texel(*target, 0, 0), RED);
    EXPECT_EQ(Texel(*target, 31, 15), RED);

    // Back to the window: the pooled framebuffer stays.
    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 0.0f, 1.0f, 1.0f));
    // The blue clear just before this still went into the target, which is why its texel reads
    // BLUE below. After the reset, the green clear reaches only the window.
    graphics_->ResetRenderTargets();
    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 1.0f, 0.0f, 1.0f));
    // Binding 0 is the window's own framebuffer. The pooled framebuffer is not deleted when the
    // window is bound again.
    EXPECT_EQ(GLInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_EQ(PoolSize(), 1u);
    EXPECT_EQ(ScreenPixel(10, 10), 0x00ff00u);
    EXPECT_EQ(Texel(*target, 5, 5), BLUE);
}

TEST_F(RenderTargetTest, AutomaticDepthStencilsAreSharedBySize)
{
    SharedPtr<Texture2D> first = Target(32, 16);
    // Same size but an RGB colour format: the automatic depth-stencil is still shared, so sharing
    // goes by size, not by colour format.
    SharedPtr<Texture2D> second = Target(32, 16, Graphics::GetRGBFormat());
    SharedPtr<Texture2D> other = Target(16, 16);
    SharedPtr<Texture2D> large = Target(128, 16);

    graphics_->SetRenderTarget(0, first);
    graphics_->SetDepthStencil((RenderSurface*)nullptr);
    RenderSurface* shared = graphics_->GetDepthStencil();
    graphics_->SetRenderTarget(0, second);
    graphics_->SetDepthStencil((RenderSurface*)nullptr);
    EXPECT_EQ(graphics_->GetDepthStencil(), shared);
    graphics_->SetRenderTarget(0, other);
    graphics_->SetDepthStencil((RenderSurface*)nullptr);
    // A 16 x 16 target needs its own depth-stencil, which makes two in the list.
    EXPECT_NE(graphics_->GetDepthStencil(), shared);
    EXPECT_EQ(graphics_->GetDepthTextures().Size(), 2u);
    // Wider than the window: no depth-stencil at all.
    graphics_->SetRenderTarget(0, large);
    graphics_->SetDepthStencil((RenderSurface*)nullptr);
    // A target 128 wide exceeds the 64-wide window; no depth-stencil is made and the list stays at
    // two.
    EXPECT_EQ(graphics_->GetDepthStencil(), nullptr);
    EXPECT_EQ(graphics_->GetDepthTextures().Size(), 2u);
    // Without a colour target, null means none.
    graphics_->ResetRenderTargets();
    EXPECT_EQ(graphics_->GetDepthStencil(), nullptr);
}

// Once two framebuffers are set up, switching between them costs one bind and no attachment call.
TEST_F(RenderTargetTest, SwitchingPooledFramebuffersCostsOneBind)
{
    SharedPtr<Texture2D> a = Target(32, 16);
    SharedPtr<Texture2D> b = Target(16, 16);
    // Each selection sets the target and its automatic depth-stencil, then PrepareDraw builds or
    // binds the framebuffer.
    auto select = [&](Texture2D* target) {
        graphics_->SetRenderTarget(0, target);
        graphics_->SetDepthStencil((RenderSurface*)nullptr);
        graphics_->PrepareDraw();
    };
    select(a);
    select(b);
    // The first two selections fill the pool, one framebuffer per target.
    EXPECT_EQ(PoolSize(), 2u);
    // The order a, b, a makes every pass a real change from the framebuffer bound before it.
    for (Texture2D* target : {a.Get(), b.Get(), a.Get()})
    {
        GLCallRecording recording;
        select(target);
        // Calls() lists the recorded calls in order. Comparing it with a one-element list requires
        // exactly one bind: no attachment calls and no renderbuffer work.
        EXPECT_EQ(GLCallCounter::Calls(), std::vector<std::string>{"glBindFramebufferEXT"});
    }
    EXPECT_EQ(PoolSize(), 2u);
}

TEST_F(RenderTargetTest, DrawBuffersNameTargetsWithGaps)
{
    SharedPtr<Texture2D> first = Target(16, 16);
    SharedPtr<Texture2D> third = Target(16, 16);
    graphics_->SetRenderTarget(0, first);
    // Slot 1 is left empty, so the draw buffers have to skip it.
    graphics_->SetRenderTarget(2, third);
    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(GLInteger(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0_EXT);
    // The draw-buffer list is packed: entry 1 names attachment 2, so an entry index is not a slot
    // index.
    EXPECT_EQ(GLInteger(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT2_EXT);
    EXPECT_EQ(GLInteger(GL_DRAW_BUFFER2), GL_NONE);
    // Nothing is read from the target framebuffer, so the read buffer is none.
    EXPECT_EQ(GLInteger(GL_READ_BUFFER), GL_NONE);
    EXPECT_EQ(Texel(*first, 3, 3), GREEN);
    EXPECT_EQ(Texel(*third, 3, 3), GREEN);

    // A depth-only target draws into no colour buffer; a readable depth texture attaches as a texture.
    SharedPtr<Texture2D> depth(new Texture2D(context_));
    // Unlike the packed format, the readable depth format gets a texture object with a name.
    ASSERT_TRUE(depth->SetSize(16, 16, Graphics::GetReadableDepthFormat(), TEXTURE_DEPTHSTENCIL));
    ASSERT_NE(depth->GetGPUObjectName(), 0u);
    graphics_->ResetRenderTargets();
    // No colour target is bound, so this framebuffer holds depth only.
    graphics_->SetDepthStencil(depth);
    // Only the depth is cleared, so the colour argument has no effect.
    graphics_->Clear(CLEAR_DEPTH, Color(), 0.5f);
    EXPECT_EQ(GLInteger(GL_DRAW_BUFFER0), GL_NONE);
    EXPECT_EQ(Attachment(GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT), GL_TEXTURE);
    EXPECT_EQ(Attachment(GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT),
        (GLint)depth->GetGPUObjectName());
    // This readable depth format attaches nothing as stencil.
    EXPECT_EQ(Attachment(GL_STENCIL_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT), GL_NONE);
    std::vector<float> depths(16 * 16);
    // SetTextureForUpdate binds the depth texture so that glGetTexImage reads from it. The next
    // line clears unit 0 afterwards.
    graphics_->SetTextureForUpdate(depth);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    graphics_->SetTexture(0, nullptr);
    // Index 17 is texel (1, 1) in a 16-wide texture: 1 * 16 + 1. The tolerance allows for the
    // precision of the stored depth.
    EXPECT_NEAR(depths[17], 0.5f, 1e-5f);
}

TEST_F(RenderTargetTest, SampledTextureThatBecomesTargetUsesItsBackup)
{
    SharedPtr<Texture2D> target = Target(16, 16);
    SharedPtr<Texture2D> backup(new Texture2D(context_));
    ASSERT_TRUE(backup->SetSize(4, 4, Graphics::GetRGBAFormat()));
    SharedPtr<Texture2D> other = Target(16, 16);

    graphics_->SetTexture(3, target);
    graphics_->SetTexture(5, target);
    graphics_->SetTexture(6, other);
    // The backup is given before the texture becomes a target, so it is ready when the swap
    // happens.
    target->SetBackupTexture(backup);
    // Becoming a target replaces it on every unit that samples it, here units 3 and 5. Unit 6
    // holds another texture and is left alone.
    graphics_->SetRenderTarget(0, target);
    EXPECT_EQ(graphics_->GetTexture(3), backup.Get());
    EXPECT_EQ(graphics_->GetTexture(5), backup.Get());
    EXPECT_EQ(graphics_->GetTexture(6), other.Get());
    // While it is colour target 0, binding it for sampling binds the backup.
    graphics_->SetTexture(7, target);
    EXPECT_EQ(graphics_->GetTexture(7), backup.Get());

    // Without a backup the unit is emptied.
    graphics_->ResetRenderTargets();
    graphics_->SetTexture(6, other);
    // Slot 1 also triggers the swap, so it is not limited to slot 0.
    graphics_->SetRenderTarget(1, other);
    EXPECT_EQ(graphics_->GetTexture(6), nullptr);
}

// A draw whose target has dirty sampling parameters must not lose the texture the batch bound on unit 0.
TEST_F(RenderTargetTest, PreparingTargetsKeepsUnitZero)
{
    SharedPtr<Texture2D> sampled(new Texture2D(context_));
    ASSERT_TRUE(sampled->SetSize(4, 4, Graphics::GetRGBAFormat()));
    SharedPtr<Texture2D> target = Target(16, 16);
    graphics_->SetRenderTarget(0, target);
    // The first draw builds the framebuffer, so the later draw only rebinds it and applies the
    // dirty parameters.
    graphics_->PrepareDraw();
    graphics_->ResetRenderTargets();

    // Changing the filter only marks the texture's sampling parameters dirty; they are applied
    // when the target is prepared.
    target->SetFilterMode(FILTER_BILINEAR);
    ASSERT_TRUE(target->GetParametersDirty());
    graphics_->SetRenderTarget(0, target);
    // The sampled texture is bound on unit 0 after the target is set, as a batch would bind it.
    graphics_->SetTexture(0, sampled);
    graphics_->Clear(CLEAR_COLOR);
    EXPECT_FALSE(target->GetParametersDirty());
    EXPECT_EQ(graphics_->GetTexture(0), sampled.Get());
    // The texture binding belongs to the active unit, so unit 0 is made active before the query.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(GLInteger(GL_TEXTURE_BINDING_2D), (GLint)sampled->GetGPUObjectName());
}

TEST_F(RenderTargetTest, UnusedFramebuffersExpireExceptTheBoundOne)
{
    SharedPtr<Texture2D> a = Target(32, 16);
    SharedPtr<Texture2D> b = Target(16, 16);
    graphics_->SetRenderTarget(0, a);
    graphics_->PrepareDraw();
    graphics_->SetRenderTarget(0, b);
    graphics_->PrepareDraw();
    ASSERT_EQ(PoolSize(), 2u);
    // Both framebuffers were used moments ago, so a frame end right away keeps both.
    graphics_->EndFrame();
    EXPECT_EQ(PoolSize(), 2u);

    // The age limit is 2000 ms; a reason for this test to take over two seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // The framebuffer of target a has not been used for over 2000 ms, so it is removed. The one
    // for b is just as old but is still bound, and it stays.
    graphics_->EndFrame();
    ASSERT_EQ(PoolSize(), 1u);
    EXPECT_EQ(graphics_->GetImpl()->frameBuffers_.Begin()->second_.fbo_, graphics_->GetImpl()->boundFBO_);

    graphics_->ResetRenderTargets();
    // Drawing to the window binds framebuffer 0, so no pooled one is bound any more.
    graphics_->PrepareDraw();
    // With true, every pooled framebuffer is removed whatever its age.
    graphics_->CleanupFramebuffers(true);
    EXPECT_EQ(PoolSize(), 0u);
}

TEST_F(RenderTargetTest, DestroyedTargetLeavesEveryFramebuffer)
{
    SharedPtr<Texture2D> target = Target(16, 16);
    SharedPtr<Texture2D> second = Target(16, 16);
    graphics_->SetRenderTarget(0, target);
    graphics_->SetRenderTarget(1, second);
    graphics_->PrepareDraw();
    // The name is kept so the framebuffer can be inspected in OpenGL after the window is bound
    // again.
    const unsigned fbo = graphics_->GetImpl()->boundFBO_;
    graphics_->ResetRenderTargets();
    graphics_->PrepareDraw();

    RenderSurface* surface = target->GetRenderSurface();
    // Dropping the last reference destroys the target, and its surface must then leave every
    // pooled framebuffer.
    target.Reset();
    const FrameBufferObject& record = graphics_->GetImpl()->frameBuffers_.Begin()->second_;
    EXPECT_EQ(record.colorAttachments_[0], nullptr);
    EXPECT_EQ(record.colorAttachments_[1], second->GetRenderSurface());
    // Checks that the destroyed surface's pointer is not kept anywhere in the record.
    EXPECT_NE(record.colorAttachments_[0], surface);
    EXPECT_EQ(record.drawBuffers_, 0xffffffffu);
    // Detached in OpenGL too, and the window's framebuffer is bound again.
    EXPECT_EQ(GLInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
    // The old framebuffer is bound by name only for the attachment queries, and binding 0 is
    // restored afterwards.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    // Name 0 means nothing is attached to colour 0 any more; colour 1 keeps the second target.
    EXPECT_EQ(Attachment(GL_COLOR_ATTACHMENT0_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT), 0);
    EXPECT_EQ(Attachment(GL_COLOR_ATTACHMENT1_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT),
        (GLint)second->GetGPUObjectName());
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

TEST_F(RenderTargetTest, ResolveCopiesTheClampedRectangle)
{
    // The window: red with a green 16 x 16 square at (8, 4) from the top left.
    graphics_->Clear(CLEAR_COLOR, Color(1.0f, 0.0f, 0.0f, 1.0f));
    // The rectangle is left, top, right, bottom, so this is a 16 x 16 square. The green clear
    // covers only that square.
    graphics_->SetViewport(IntRect(8, 4, 24, 20));
    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 1.0f, 0.0f, 1.0f));

    SharedPtr<Texture2D> destination = Target(16, 16);
    // The same 16 x 16 rectangle fills the whole destination.
    ASSERT_TRUE(graphics_->ResolveToTexture(destination, IntRect(8, 4, 24, 20)));
    EXPECT_EQ(Texel(*destination, 0, 0), GREEN);
    EXPECT_EQ(Texel(*destination, 15, 15), GREEN);

    // Partly outside the window: only the part inside is copied.
    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 0.0f, 1.0f, 1.0f));
    // Clipped to the 64 x 48 window, the rectangle becomes 56..64 by 40..48, an 8 x 8 block copied
    // to texels (0..7, 0..7). The rest of the texture keeps the green of the previous resolve.
    ASSERT_TRUE(graphics_->ResolveToTexture(destination, IntRect(56, 40, 80, 80)));
    EXPECT_EQ(Texel(*destination, 0, 0), BLUE);
    EXPECT_EQ(Texel(*destination, 7, 7), BLUE);
    EXPECT_EQ(Texel(*destination, 8, 8), GREEN);

    // A rectangle larger than the texture is clipped to it rather than failing as a whole.
    graphics_->Clear(CLEAR_COLOR, Color(1.0f, 0.0f, 0.0f, 1.0f));
    // Any pending error is read off first, so the next check sees only errors raised by the
    // resolve.
    glGetError();
    // The 64 x 48 rectangle is clipped to the 16 x 16 texture, so the copy succeeds and raises no
    // OpenGL error.
    ASSERT_TRUE(graphics_->ResolveToTexture(destination, IntRect(0, 0, 64, 48)));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(Texel(*destination, 0, 0), RED);
    EXPECT_EQ(Texel(*destination, 15, 15), RED);

    EXPECT_FALSE(graphics_->ResolveToTexture(nullptr, IntRect(0, 0, 8, 8)));
    SharedPtr<Texture2D> plain(new Texture2D(context_));
    ASSERT_TRUE(plain->SetSize(16, 16, Graphics::GetRGBAFormat()));
    // A texture without render-target usage cannot receive a resolve.
    EXPECT_FALSE(graphics_->ResolveToTexture(plain, IntRect(0, 0, 8, 8)));
}

TEST_F(RenderTargetTest, SRGBWritesFollowTheTarget)
{
    SharedPtr<Texture2D> linear = Target(16, 16);
    SharedPtr<Texture2D> srgb = Target(16, 16);
    srgb->SetSRGB(true);
    ASSERT_TRUE(srgb->GetSRGB());

    graphics_->SetRenderTarget(0, srgb);
    graphics_->PrepareDraw();
    // The sRGB write switch follows the flag of colour target 0.
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
    graphics_->SetRenderTarget(0, linear);
    graphics_->PrepareDraw();
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
    // Turning sRGB on for the bound target applies at the next draw.
    linear->SetSRGB(true);
    // The same target is set again after its flag has changed.
    graphics_->SetRenderTarget(0, linear);
    graphics_->PrepareDraw();
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));

    // The window follows the device's own setting.
    graphics_->ResetRenderTargets();
    graphics_->PrepareDraw();
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
    graphics_->SetSRGB(true);
    EXPECT_TRUE(graphics_->GetSRGB());
    graphics_->PrepareDraw();
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
}

// The context goes with a mode change: no framebuffer name of the old one may be bound afterwards, and a
// target that was bound during the change renders again once bound again.
TEST_F(RenderTargetTest, TargetsRenderAgainAfterAModeChange)
{
    SharedPtr<Texture2D> target = Target(16, 16);
    graphics_->SetRenderTarget(0, target);
    graphics_->Clear(CLEAR_COLOR, Color(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_EQ(Texel(*target, 4, 4), RED);
    // A pooled framebuffer is bound when the mode changes.
    ASSERT_NE(graphics_->GetImpl()->boundFBO_, 0u);

    ASSERT_TRUE(graphics_->SetMode(80, 60));
    // After the change the pool is empty and nothing is recorded as bound, so no name from the old
    // context can be bound again.
    EXPECT_EQ(PoolSize(), 0u);
    EXPECT_EQ(graphics_->GetImpl()->boundFBO_, 0u);
    EXPECT_EQ(graphics_->GetRenderTarget(0), nullptr);
    EXPECT_TRUE(graphics_->GetDepthTextures().Empty());
    // The texture has a name again in the new context, but it reports its contents as lost.
    ASSERT_NE(target->GetGPUObjectName(), 0u);
    EXPECT_TRUE(target->IsDataLost());

    graphics_->SetRenderTarget(0, target);
    // The automatic depth-stencil is made anew in the new context, as the complete status below
    // shows.
    graphics_->SetDepthStencil((RenderSurface*)nullptr);
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), (GLenum)GL_FRAMEBUFFER_COMPLETE_EXT);
    EXPECT_EQ(Texel(*target, 4, 4), GREEN);
}
