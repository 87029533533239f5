// Every kind of GPU object across a mode change (which re-creates the context): buffers, 2D, volume and cube
// textures from files, render targets and depth-stencils, shader variations and programs are usable again.
// Also the formats the renderer takes from the device.
#include "ShaderTestSupport.h"
#include "TextureTestSupport.h"

#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/Texture3D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Reads the first size bytes of the buffer's OpenGL object through the copy-read binding, so the
// check sees what the re-created GPU object holds. The binding is cleared afterwards so it does
// not stay bound into later engine calls; size must not exceed the buffer's byte size.
Bytes BufferContents(const GPUObject& buffer, unsigned size)
{
    Bytes bytes(size);
    glBindBuffer(GL_COPY_READ_BUFFER, buffer.GetGPUObjectName());
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

/// Level 0 of a texture target filled with one RGBA colour.
Bytes Filled(int texels, std::initializer_list<unsigned char> color)
{
    Bytes bytes;
    // Repeats the colour once per texel: Filled(16 * 16, {255, 0, 0, 255}) gives 1024 bytes, the
    // size of a 16x16 RGBA level read back below.
    for (int i = 0; i < texels; ++i)
        bytes.insert(bytes.end(), color);
    return bytes;
}

using DeviceLossTest = ShaderWindowTest;

}

// Every object is created and used in the first context, then SetMode re-creates the context, and
// each is checked or used again in the new one; nothing is rebuilt by hand in between.
TEST_F(DeviceLossTest, EveryKindOfGPUObjectIsUsableAfterAModeChange)
{
    // A triangle covering the whole target, drawn by index.
    const float positions[] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
    SharedPtr<VertexBuffer> vertices(new VertexBuffer(context_));
    // Shadowed buffers keep a CPU-side copy of their data, and the byte comparison after the mode
    // change expects exactly these positions and indices back.
    vertices->SetShadowed(true);
    ASSERT_TRUE(vertices->SetSize(3, MASK_POSITION));
    ASSERT_TRUE(vertices->SetData(positions));
    const unsigned short indices[] = {0, 1, 2};
    SharedPtr<IndexBuffer> indexBuffer(new IndexBuffer(context_));
    indexBuffer->SetShadowed(true);
    // The false selects 16-bit indices, matching the unsigned short array handed to SetData.
    ASSERT_TRUE(indexBuffer->SetSize(3, false));
    ASSERT_TRUE(indexBuffer->SetData(indices));

    // Textures from files.
    SharedPtr<Image> plain(new Image(context_));
    ASSERT_TRUE(plain->SetSize(8, 8, 4));
    // Each texture gets its own seed (1, 2, 3), so a face or level copied from the wrong source
    // would not compare equal.
    plain->SetData(Pseudorandom(8 * 8 * 4, 1).data());
    Write("Textures/Plain.png", "");
    ASSERT_TRUE(plain->SavePNG(String((data_ / "Textures/Plain.png").c_str())));
    const Bytes volumePixels = Pseudorandom(4 * 4 * 4 * 4, 2);
    // A 4x4x4 volume at four bytes per texel: 256 bytes of pixels wrapped in a DDS file, which
    // Volume.xml names.
    const Bytes volumeFile = MakeRgbaDds(4, 4, 4, volumePixels);
    Write("Textures/Volume.dds", std::string(volumeFile.begin(), volumeFile.end()));
    Write("Textures/Volume.xml", "<texture3d><volume name=\"Volume.dds\"/></texture3d>");
    SharedPtr<Image> strip(new Image(context_));
    // Six 8x8 faces side by side, 48 pixels wide, for the horizontal layout that Sky.xml names.
    ASSERT_TRUE(strip->SetSize(48, 8, 4));
    strip->SetData(Pseudorandom(48 * 8 * 4, 3).data());
    ASSERT_TRUE(strip->SavePNG(String((data_ / "Textures/Strip.png").c_str())));
    Write("Textures/Sky.xml", "<cubemap><image name=\"Strip.png\" layout=\"horizontalnvidia\"/></cubemap>");
    SharedPtr<Texture2D> texture2D(cache_->GetResource<Texture2D>("Textures/Plain.png"));
    SharedPtr<Texture3D> texture3D(cache_->GetResource<Texture3D>("Textures/Volume.xml"));
    SharedPtr<TextureCube> textureCube(cache_->GetResource<TextureCube>("Textures/Sky.xml"));
    ASSERT_TRUE(texture2D && texture3D && textureCube);

    // Render targets.
    SharedPtr<Texture2D> target(new Texture2D(context_));
    ASSERT_TRUE(target->SetSize(16, 16, GL_RGBA, TEXTURE_RENDERTARGET));
    SharedPtr<Texture2D> depthStencil(new Texture2D(context_));
    // The depth-stencil takes the device's own depth-stencil format; after the mode change it is
    // checked through its render surface's render buffer, not a texture name.
    ASSERT_TRUE(depthStencil->SetSize(16, 16, Graphics::GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL));
    SharedPtr<TextureCube> cubeTarget(new TextureCube(context_));
    ASSERT_TRUE(cubeTarget->SetSize(16, GL_RGBA, TEXTURE_RENDERTARGET));

    // Shader variations and their program.
    Shader* shader = Load("Shaders/GLSL/Flat.glsl", FLAT_SHADER);
    ASSERT_NE(shader, nullptr);
    ShaderVariation* vs = shader->GetVariation(VS, "");
    ShaderVariation* ps = shader->GetVariation(PS, "");
    // Setting the shaders links a program in the first context, so the mode change has a compiled
    // and linked pair to deal with.
    graphics_->SetShaders(vs, ps);
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);

    // 80x60 differs from the window's current size, so the mode really changes and the context is
    // re-created.
    ASSERT_TRUE(graphics_->SetMode(80, 60));
    ASSERT_FALSE(graphics_->IsDeviceLost());

    EXPECT_EQ(BufferContents(*vertices, sizeof positions),
        Bytes((const unsigned char*)positions, (const unsigned char*)positions + sizeof positions));
    EXPECT_EQ(BufferContents(*indexBuffer, sizeof indices),
        Bytes((const unsigned char*)indices, (const unsigned char*)indices + sizeof indices));

    // The three texture kinds share the Texture base, so one loop checks each for a fresh object
    // name and data not marked lost.
    for (Texture* texture : {(Texture*)texture2D, (Texture*)texture3D, (Texture*)textureCube})
    {
        EXPECT_NE(texture->GetGPUObjectName(), 0u) << texture->GetTypeName().CString();
        EXPECT_FALSE(texture->IsDataLost()) << texture->GetTypeName().CString();
    }
    EXPECT_EQ(ReadLevel(*graphics_, *texture2D, GL_TEXTURE_2D, 0, 8 * 8 * 4), Pixels(*plain));
    EXPECT_EQ(ReadLevel(*graphics_, *texture3D, GL_TEXTURE_3D, 0, volumePixels.size()), volumePixels);
    // The sixth 8-pixel cell, x 40..47, is expected as the cube's negative Z face.
    SharedPtr<Image> lastFace(strip->GetSubimage(IntRect(40, 0, 48, 8)));
    EXPECT_EQ(ReadLevel(*graphics_, *textureCube, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 8 * 8 * 4), Pixels(*lastFace));

    // Render targets come back empty, with their data marked lost, and can be drawn into.
    EXPECT_TRUE(target->IsDataLost());
    EXPECT_NE(target->GetGPUObjectName(), 0u);
    EXPECT_NE(depthStencil->GetRenderSurface()->GetRenderBuffer(), 0u);
    graphics_->SetRenderTarget(0, target);
    graphics_->SetDepthStencil(depthStencil);
    graphics_->SetViewport(IntRect(0, 0, 16, 16));
    // Cleared to black first, so the all-red result can only come from the draw; the triangle's
    // corners (-1,-1), (3,-1) and (-1,3) enclose the whole clip square, so every texel of the
    // 16x16 target is covered.
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, Color::BLACK);
    graphics_->SetDepthTest(CMP_ALWAYS);
    graphics_->SetDepthWrite(false);
    graphics_->SetCullMode(CULL_NONE);
    graphics_->SetBlendMode(BLEND_REPLACE);
    // The variations compile and link again on first use.
    graphics_->SetShaders(vs, ps);
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);
    EXPECT_NE(vs->GetGPUObjectName(), 0u);
    graphics_->SetShaderParameter(VSP_MODEL, Matrix4::IDENTITY);
    graphics_->SetShaderParameter(PSP_MATDIFFCOLOR, Color(1.0f, 0.0f, 0.0f, 1.0f));
    graphics_->SetVertexBuffer(vertices);
    graphics_->SetIndexBuffer(indexBuffer);
    // Arguments are start index 0, index count 3, lowest vertex 0 and vertex count 3, drawing the
    // one triangle through the restored index buffer.
    graphics_->Draw(TRIANGLE_LIST, 0, 3, 0, 3);
    // The target is unbound before its level 0 is read back.
    graphics_->ResetRenderTargets();
    Bytes drawn(16 * 16 * 4);
    ASSERT_TRUE(target->GetData(0, drawn.data()));
    EXPECT_EQ(drawn, Filled(16 * 16, {255, 0, 0, 255}));

    // Only the positive Y face is bound and cleared green; reading that same face back shows the
    // cube target's faces accept drawing after the mode change.
    graphics_->SetRenderTarget(0, cubeTarget->GetRenderSurface(FACE_POSITIVE_Y));
    graphics_->SetViewport(IntRect(0, 0, 16, 16));
    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 1.0f, 0.0f, 1.0f));
    graphics_->ResetRenderTargets();
    EXPECT_EQ(ReadLevel(*graphics_, *cubeTarget, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, 16 * 16 * 4),
        Filled(16 * 16, {0, 255, 0, 255}));
}

TEST_F(DeviceLossTest, FormatsTheRendererTakesFromTheDevice)
{
    // Expected values: a 16-bit depth format for normal shadow maps, 24-bit for high resolution,
    // and no dummy colour format (0).
    EXPECT_EQ(graphics_->GetShadowMapFormat(), (unsigned)GL_DEPTH_COMPONENT16);
    EXPECT_EQ(graphics_->GetHiresShadowMapFormat(), (unsigned)GL_DEPTH_COMPONENT24);
    EXPECT_EQ(graphics_->GetDummyColorFormat(), 0u);
    // Both shadow map formats make depth textures that render targets can be drawn with.
    for (unsigned format : {graphics_->GetShadowMapFormat(), graphics_->GetHiresShadowMapFormat()})
    {
        SharedPtr<Texture2D> shadowMap(new Texture2D(context_));
        ASSERT_TRUE(shadowMap->SetSize(32, 32, format, TEXTURE_DEPTHSTENCIL)) << format;
        EXPECT_NE(shadowMap->GetGPUObjectName(), 0u);
        graphics_->SetDepthStencil(shadowMap);
        graphics_->SetViewport(IntRect(0, 0, 32, 32));
        graphics_->Clear(CLEAR_DEPTH);
        // The framebuffer status is taken after the Clear and before ResetRenderTargets, while the
        // shadow map is still the only attachment, so a depth-only framebuffer must be complete
        // for both formats.
        EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), (GLenum)GL_FRAMEBUFFER_COMPLETE_EXT) << format;
        graphics_->ResetRenderTargets();
    }
}
