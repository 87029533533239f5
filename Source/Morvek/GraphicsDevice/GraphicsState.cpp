// Graphics: render state, vertex streams, textures and draws, each setter reaching OpenGL only on a change.
#include <Morvek/GraphicsDevice/Graphics.h>

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include <GL/glew.h>

namespace Morvek
{

namespace
{

// Indexed by PrimitiveType, so the order must follow that enum's values.
const GLenum GL_PRIMITIVE_TYPES[] = {GL_TRIANGLES, GL_LINES, GL_POINTS, GL_TRIANGLE_STRIP, GL_LINE_STRIP,
    GL_TRIANGLE_FAN};

// Primitives of n vertices or indices; strips and fans too short for one primitive count none.
unsigned GetPrimitiveCount(PrimitiveType type, unsigned count)
{
    // For example, a triangle strip of 5 vertices makes 3 triangles, a line strip of 1 vertex
    // makes 0 lines, and a list of 7 triangle indices makes 2 triangles.
    switch (type)
    {
    case TRIANGLE_LIST:
        return count / 3;
    case LINE_LIST:
        return count / 2;
    case POINT_LIST:
        return count;
    case TRIANGLE_STRIP:
    case TRIANGLE_FAN:
        return count >= 2 ? count - 2 : 0;
    case LINE_STRIP:
        return count >= 1 ? count - 1 : 0;
    }
    return 0;
}

// Indexed by CompareMode; the tables below are indexed by BlendMode, FillMode and StencilOp in the
// same way.
const GLenum GL_COMPARE_FUNCS[] = {GL_ALWAYS, GL_EQUAL, GL_NOTEQUAL, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL};
// The three blend tables are read at the same index, one column per blend mode, so all of them
// must keep the same length and order.
const GLenum GL_SOURCE_BLENDS[] = {GL_ONE, GL_ONE, GL_DST_COLOR, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE,
    GL_ONE_MINUS_DST_ALPHA, GL_ONE, GL_SRC_ALPHA};
const GLenum GL_DEST_BLENDS[] = {GL_ZERO, GL_ONE, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA, GL_ONE, GL_ONE};
const GLenum GL_BLEND_EQUATIONS[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_ADD,
    GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};
const GLenum GL_FILL_MODES[] = {GL_FILL, GL_LINE, GL_POINT};
const GLenum GL_STENCIL_OPS[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR_WRAP, GL_DECR_WRAP};

}

void Graphics::Clear(unsigned flags, const Color& color, float depth, unsigned stencil)
{
    PrepareDraw();

    const bool oldColorWrite = colorWrite_;
    const bool oldDepthWrite = depthWrite_;
    // glClear obeys the color, depth and stencil write masks, so the masks are opened for the
    // clear and restored at the end. The stencil mask is touched only when it is not already all
    // ones.
    const bool stencilMasked = (flags & CLEAR_STENCIL) && stencilWriteMask_ != 0xffffffff;
    if ((flags & CLEAR_COLOR) && !colorWrite_)
        SetColorWrite(true);
    if ((flags & CLEAR_DEPTH) && !depthWrite_)
        SetDepthWrite(true);
    if (stencilMasked)
        glStencilMask(0xffffffff);

    GLbitfield mask = 0;
    if (flags & CLEAR_COLOR)
    {
        glClearColor(color.r, color.g, color.b, color.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_DEPTH)
    {
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL)
    {
        glClearStencil((GLint)stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }

    // Only the viewport is cleared: a smaller one through the scissor.
    const IntVector2 size = GetRenderTargetDimensions();
    // For example, a viewport (100, 50, 300, 250) gives a viewport-relative scissor (0, 0, 200,
    // 200), which SetScissorTest shifts back to (100, 50, 300, 250).
    if (viewport_ != IntRect(0, 0, size.x, size.y))
        SetScissorTest(true, IntRect(0, 0, viewport_.Width(), viewport_.Height()));
    else
        SetScissorTest(false, IntRect());
    glClear(mask);
    // glClear also obeys the scissor test, and turning it off here means later draws do not
    // inherit the clear's rectangle.
    SetScissorTest(false, IntRect());

    // The setters restore the previous masks and reach OpenGL only if the value changed above.
    SetColorWrite(oldColorWrite);
    SetDepthWrite(oldDepthWrite);
    // glStencilMask was called around the cache, so the cached mask is sent again.
    if (stencilMasked)
        glStencilMask(stencilWriteMask_);
}

void Graphics::Draw(PrimitiveType type, unsigned vertexStart, unsigned vertexCount)
{
    // An empty draw returns before PrepareDraw and before the counters change.
    if (!vertexCount)
        return;
    PrepareDraw();
    glDrawArrays(GL_PRIMITIVE_TYPES[type], (GLint)vertexStart, (GLsizei)vertexCount);
    numPrimitives_ += GetPrimitiveCount(type, vertexCount);
    ++numBatches_;
}

void Graphics::Draw(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned /*minVertex*/,
    unsigned /*vertexCount*/)
{
    // The minVertex and vertexCount arguments are unused, and a draw needs a bound index buffer
    // with a GPU object.
    if (!indexCount || !indexBuffer_ || !indexBuffer_->GetGPUObjectName())
        return;
    PrepareDraw();
    const unsigned indexSize = indexBuffer_->GetIndexSize();
    // The last argument is a byte offset into the bound index buffer; for example, indexStart 6
    // with 2-byte indices starts at byte 12.
    glDrawElements(GL_PRIMITIVE_TYPES[type], (GLsizei)indexCount, indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
        reinterpret_cast<const void*>((uintptr_t)indexStart * indexSize));
    numPrimitives_ += GetPrimitiveCount(type, indexCount);
    ++numBatches_;
}

void Graphics::DrawInstanced(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned /*minVertex*/,
    unsigned /*vertexCount*/, unsigned instanceCount)
{
    // Without instancing support the call draws nothing and returns.
    if (!indexCount || !indexBuffer_ || !indexBuffer_->GetGPUObjectName() || !instancingSupport_)
        return;
    PrepareDraw();
    const unsigned indexSize = indexBuffer_->GetIndexSize();
    glDrawElementsInstancedARB(GL_PRIMITIVE_TYPES[type], (GLsizei)indexCount,
        indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
        reinterpret_cast<const void*>((uintptr_t)indexStart * indexSize), (GLsizei)instanceCount);
    // The primitive counter grows per instance; for example, 2 instances of a 36-index triangle
    // list add 24.
    numPrimitives_ += instanceCount * GetPrimitiveCount(type, indexCount);
    ++numBatches_;
}

// Returns false only for too many buffers or a mask count that differs from the buffer count.
// Every stream is then walked, and a stream past the given buffers is treated as null.
bool Graphics::SetVertexBuffers(const PODVector<VertexBuffer*>& buffers, const PODVector<unsigned>& elementMasks,
    unsigned instanceOffset)
{
    if (buffers.Size() > MAX_VERTEX_STREAMS || buffers.Size() != elementMasks.Size())
        return false;

    unsigned newAttributes = 0;
    bool changed = false;
    for (unsigned i = 0; i < MAX_VERTEX_STREAMS; ++i)
    {
        VertexBuffer* buffer = i < buffers.Size() ? buffers[i] : nullptr;
        unsigned elementMask = 0;
        if (buffer)
            elementMask =
                elementMasks[i] == MASK_DEFAULT ? buffer->GetElementMask() : buffer->GetElementMask() & elementMasks[i];

        // A changed stream sets changed, which makes every later stream be applied again even if
        // its cache matches. A new instanceOffset also applies every stream again.
        if (!changed && buffer == vertexBuffers_[i] && elementMask == elementMasks_[i] &&
            instanceOffset == lastInstanceOffset_)
        {
            newAttributes |= elementMask;
            continue;
        }

        vertexBuffers_[i] = buffer;
        elementMasks_[i] = elementMask;
        changed = true;
        // A null buffer or one without a GPU object is cached but enables no attributes, so its
        // attributes are disabled below.
        if (!buffer || !buffer->GetGPUObjectName())
            continue;

        glBindBuffer(GL_ARRAY_BUFFER, buffer->GetGPUObjectName());
        const unsigned vertexSize = buffer->GetVertexSize();
        for (unsigned j = 0; j < MAX_VERTEX_ELEMENTS; ++j)
        {
            // Bit j of the element mask selects VERTEX_ELEMENTS[j] and its attribute location.
            const unsigned bit = 1u << j;
            if (!(elementMask & bit))
                continue;
            const VertexElementInfo& element = VERTEX_ELEMENTS[j];
            newAttributes |= bit;
            if (!(impl_->enabledAttributes_ & bit))
            {
                glEnableVertexAttribArray(element.location_);
                impl_->enabledAttributes_ |= bit;
            }
            uintptr_t offset = buffer->GetElementOffset((VertexElement)j);
            // The instance matrix rows start at the batch's first instance.
            if (j >= ELEMENT_INSTANCEMATRIX1)
                offset += (uintptr_t)instanceOffset * vertexSize;
            glVertexAttribPointer(element.location_, (GLint)element.components_, element.glType_,
                element.normalized_ ? GL_TRUE : GL_FALSE, (GLsizei)vertexSize, reinterpret_cast<const void*>(offset));
        }
    }

    if (changed)
    {
        lastInstanceOffset_ = instanceOffset;
        // Attribute arrays that went out of use are disabled; those still used stay as they are.
        unsigned disabled = impl_->enabledAttributes_ & ~newAttributes;
        // The loop stops once no disabled bits remain, so it runs only up to the highest attribute
        // going out of use.
        for (unsigned j = 0; disabled; ++j, disabled >>= 1)
        {
            if (disabled & 1)
            {
                glDisableVertexAttribArray(VERTEX_ELEMENTS[j].location_);
                impl_->enabledAttributes_ &= ~(1u << j);
            }
        }
    }
    return true;
}

// Reuses one-entry member vectors with the default mask. A change here also resets the recorded
// instance offset to 0.
void Graphics::SetVertexBuffer(VertexBuffer* buffer)
{
    singleVertexBuffer_[0] = buffer;
    singleElementMask_[0] = MASK_DEFAULT;
    SetVertexBuffers(singleVertexBuffer_, singleElementMask_, 0);
}

void Graphics::SetIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == indexBuffer_)
        return;
    // A null buffer binds 0, and later indexed draws return early.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->GetGPUObjectName() : 0);
    indexBuffer_ = buffer;
}

void Graphics::SetBlendMode(BlendMode mode)
{
    if (mode == blendMode_)
        return;
    // BLEND_REPLACE turns blending off; every other mode reads its source, destination and
    // equation from the tables by the same index.
    if (mode == BLEND_REPLACE)
        glDisable(GL_BLEND);
    else
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SOURCE_BLENDS[mode], GL_DEST_BLENDS[mode]);
        glBlendEquation(GL_BLEND_EQUATIONS[mode]);
    }
    blendMode_ = mode;
}

void Graphics::SetColorWrite(bool enable)
{
    if (enable == colorWrite_)
        return;
    const GLboolean value = enable ? GL_TRUE : GL_FALSE;
    glColorMask(value, value, value, value);
    colorWrite_ = enable;
}

void Graphics::SetCullMode(CullMode mode)
{
    if (mode == cullMode_)
        return;
    if (mode == CULL_NONE)
        glDisable(GL_CULL_FACE);
    else
    {
        // Culling counter-clockwise faces culls OpenGL's front faces.
        glEnable(GL_CULL_FACE);
        // CULL_CW therefore culls GL_BACK.
        glCullFace(mode == CULL_CCW ? GL_FRONT : GL_BACK);
    }
    cullMode_ = mode;
}

void Graphics::SetDepthBias(float constantBias, float slopeScaledBias)
{
    if (constantBias == constantDepthBias_ && slopeScaledBias == slopeScaledDepthBias_)
        return;
    // Only the slope-scaled bias reaches OpenGL, as a polygon offset factor with 0 units; for
    // example, a slope bias of 0.5 gives a factor of 1.5. The constant bias is only stored.
    if (slopeScaledBias != 0.0f)
    {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(slopeScaledBias + 1.0f, 0.0f);
    }
    else
        glDisable(GL_POLYGON_OFFSET_FILL);
    constantDepthBias_ = constantBias;
    slopeScaledDepthBias_ = slopeScaledBias;
    // The renderer adds the constant bias to the camera's projection: upload the camera group again.
    shaderParameterSources_[SP_CAMERA] = UNKNOWN_PARAMETER_SOURCE;
}

void Graphics::SetDepthTest(CompareMode mode)
{
    if (mode == depthTestMode_)
        return;
    glDepthFunc(GL_COMPARE_FUNCS[mode]);
    depthTestMode_ = mode;
}

void Graphics::SetDepthWrite(bool enable)
{
    if (enable == depthWrite_)
        return;
    glDepthMask(enable ? GL_TRUE : GL_FALSE);
    depthWrite_ = enable;
}

void Graphics::SetFillMode(FillMode mode)
{
    if (mode == fillMode_)
        return;
    // The fill mode applies to both faces.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL_MODES[mode]);
    fillMode_ = mode;
}

void Graphics::SetAntiAlias(bool enable)
{
    if (enable == antiAlias_)
        return;
    if (enable)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    antiAlias_ = enable;
}

void Graphics::SetStencilTest(bool enable, CompareMode mode, StencilOp pass, StencilOp fail, StencilOp zFail,
    unsigned stencilRef, unsigned compareMask, unsigned writeMask)
{
    if (enable != stencilTest_)
    {
        if (enable)
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        stencilTest_ = enable;
    }
    // While the test is off nothing else is applied, so nothing else is cached.
    if (!enable)
        return;

    // Values from before the test was turned off are still compared here, so re-enabling with the
    // same values sends nothing.
    if (mode != stencilTestMode_ || stencilRef != stencilRef_ || compareMask != stencilCompareMask_)
    {
        glStencilFunc(GL_COMPARE_FUNCS[mode], (GLint)stencilRef, compareMask);
        stencilTestMode_ = mode;
        stencilRef_ = stencilRef;
        stencilCompareMask_ = compareMask;
    }
    if (writeMask != stencilWriteMask_)
    {
        glStencilMask(writeMask);
        stencilWriteMask_ = writeMask;
    }
    if (pass != stencilPass_ || fail != stencilFail_ || zFail != stencilZFail_)
    {
        // glStencilOp takes fail, depth-fail and pass in that order, unlike this method's
        // parameters.
        glStencilOp(GL_STENCIL_OPS[fail], GL_STENCIL_OPS[zFail], GL_STENCIL_OPS[pass]);
        stencilPass_ = pass;
        stencilFail_ = fail;
        stencilZFail_ = zFail;
    }
}

void Graphics::SetClipPlane(bool enable, const Plane& clipPlane, const Matrix3x4& view, const Matrix4& projection)
{
    if (enable != useClipPlane_)
    {
        if (enable)
            glEnable(GL_CLIP_PLANE0);
        else
            glDisable(GL_CLIP_PLANE0);
        useClipPlane_ = enable;
    }
    // The plane is not cached: each enabled call transforms it by projection * view and uploads
    // it.
    if (enable)
    {
        const Plane clipSpace = clipPlane.Transformed(projection * view);
        const GLdouble equation[4] = {clipSpace.normal.x, clipSpace.normal.y, clipSpace.normal.z, clipSpace.d};
        glClipPlane(GL_CLIP_PLANE0, equation);
    }
}

void Graphics::SetViewport(const IntRect& rect)
{
    PrepareDraw();
    const IntVector2 size = GetRenderTargetDimensions();
    IntRect viewport = rect;
    // An empty or inverted rectangle is widened to one pixel before clamping to the target.
    if (viewport.right <= viewport.left)
        viewport.right = viewport.left + 1;
    if (viewport.bottom <= viewport.top)
        viewport.bottom = viewport.top + 1;
    viewport.left = Clamp(viewport.left, 0, size.x);
    viewport.top = Clamp(viewport.top, 0, size.y);
    viewport.right = Clamp(viewport.right, 0, size.x);
    viewport.bottom = Clamp(viewport.bottom, 0, size.y);
    // Rows are given top-down; OpenGL counts them from the bottom.
    const IntRect glRect(viewport.left, size.y - viewport.bottom, viewport.Width(), viewport.Height());
    if (glRect != glViewport_)
    {
        glViewport(glRect.left, glRect.top, glRect.right, glRect.bottom);
        glViewport_ = glRect;
    }
    viewport_ = viewport;
    // Scissor rectangles are relative to the viewport, so the old one no longer applies.
    SetScissorTest(false, IntRect());
}

void Graphics::SetScissorTest(bool enable, const IntRect& rect)
{
    const IntVector2 size = GetRenderTargetDimensions();
    IntRect pixels;
    if (enable)
    {
        // The rectangle is shifted by the viewport's corner. Left and top are clamped to the last
        // pixel, while right and bottom may reach the target edge.
        pixels.left = Clamp(rect.left + viewport_.left, 0, size.x - 1);
        pixels.top = Clamp(rect.top + viewport_.top, 0, size.y - 1);
        pixels.right = Clamp(rect.right + viewport_.left, 0, size.x);
        pixels.bottom = Clamp(rect.bottom + viewport_.top, 0, size.y);
    }
    ApplyScissor(enable, pixels);
}

void Graphics::SetScissorTest(bool enable, const Rect& rect, bool borderInclusive)
{
    // A rectangle covering the whole viewport needs no scissor.
    if (rect.min.x <= 0.0f && rect.min.y <= 0.0f && rect.max.x >= 1.0f && rect.max.y >= 1.0f)
        enable = false;

    IntRect pixels;
    if (enable)
    {
        const IntVector2 size = GetRenderTargetDimensions();
        const int expand = borderInclusive ? 1 : 0;
        const int width = viewport_.Width();
        const int height = viewport_.Height();
        // The rectangle runs from -1 to 1 with y up. For example, in a 200-pixel-wide viewport
        // min.x 0 gives left = viewport_.left + 100, and max.y 1 gives top = viewport_.top.
        // borderInclusive adds one pixel to right and bottom.
        pixels.left = Clamp(viewport_.left + (int)((rect.min.x + 1.0f) * 0.5f * width), 0, size.x - 1);
        pixels.top = Clamp(viewport_.top + (int)((1.0f - rect.max.y) * 0.5f * height), 0, size.y - 1);
        pixels.right = Clamp(viewport_.left + expand + (int)((rect.max.x + 1.0f) * 0.5f * width), 0, size.x);
        pixels.bottom = Clamp(viewport_.top + expand + (int)((1.0f - rect.min.y) * 0.5f * height), 0, size.y);
    }
    ApplyScissor(enable, pixels);
}

void Graphics::ApplyScissor(bool enable, IntRect rect)
{
    if (enable)
    {
        // A zero-width or zero-height rectangle is widened to one pixel; an inverted one turns the
        // test off.
        if (rect.right == rect.left)
            ++rect.right;
        if (rect.bottom == rect.top)
            ++rect.bottom;
        if (rect.right < rect.left || rect.bottom < rect.top)
            enable = false;
    }

    if (enable && rect != scissorRect_)
    {
        const IntVector2 size = GetRenderTargetDimensions();
        // glScissor counts rows from the bottom, so the top-down rectangle is flipped using the
        // target height.
        glScissor(rect.left, size.y - rect.bottom, rect.Width(), rect.Height());
        scissorRect_ = rect;
    }
    // Even an enabled zero rectangle is widened to (0, 0, 1, 1), so the cleared cache never
    // matches. The next enabled rectangle therefore always reaches glScissor.
    if (!enable)
        scissorRect_ = IntRect(0, 0, 0, 0);

    if (enable != scissorTest_)
    {
        if (enable)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        scissorTest_ = enable;
    }
}

void Graphics::ResetCachedState()
{
    for (unsigned i = 0; i < MAX_VERTEX_STREAMS; ++i)
    {
        vertexBuffers_[i] = nullptr;
        elementMasks_[i] = 0;
    }
    lastInstanceOffset_ = 0;
    indexBuffer_ = nullptr;
    for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
    {
        textures_[i] = nullptr;
        textureTypes_[i] = 0;
    }
    for (RenderSurface*& target : renderTargets_)
        target = nullptr;
    depthStencil_ = nullptr;
    viewport_ = IntRect(0, 0, 0, 0);
    // A viewport that no real rectangle equals, so the next SetViewport always calls glViewport.
    glViewport_ = IntRect(-1, -1, -1, -1);
    blendMode_ = BLEND_REPLACE;
    colorWrite_ = true;
    cullMode_ = CULL_NONE;
    constantDepthBias_ = 0.0f;
    slopeScaledDepthBias_ = 0.0f;
    depthTestMode_ = CMP_ALWAYS;
    depthWrite_ = false;
    fillMode_ = FILL_SOLID;
    scissorTest_ = false;
    scissorRect_ = IntRect(0, 0, 0, 0);
    stencilTest_ = false;
    stencilTestMode_ = CMP_ALWAYS;
    stencilPass_ = OP_KEEP;
    stencilFail_ = OP_KEEP;
    stencilZFail_ = OP_KEEP;
    stencilRef_ = 0;
    stencilCompareMask_ = 0xffffffff;
    stencilWriteMask_ = 0xffffffff;
    useClipPlane_ = false;
    antiAlias_ = true;
    textureAnisotropy_ = 1;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    shaderProgram_ = nullptr;
    impl_->activeTexture_ = 0;
    impl_->enabledAttributes_ = 0;
    impl_->boundFBO_ = impl_->systemFBO_;
    impl_->sRGBWrite_ = false;

    // Without a context only the cache is reset.
    if (impl_->context_)
    {
        // The setters reach OpenGL: each value differs from its reset value.
        glEnable(GL_DEPTH_TEST);
        SetCullMode(CULL_CCW);
        SetDepthTest(CMP_LESSEQUAL);
        SetDepthWrite(true);
    }
}

void Graphics::SetTexture(unsigned index, Texture* texture)
{
    // An index past the last unit is ignored.
    if (index >= MAX_TEXTURE_UNITS)
        return;
    // A texture being rendered to is sampled through its backup.
    if (texture && renderTargets_[0] && renderTargets_[0]->GetParentTexture() == texture)
        texture = texture->GetBackupTexture();

    if (texture != textures_[index])
    {
        // The active unit is switched only when it differs, and the cache keeps that index for
        // later calls.
        if (impl_->activeTexture_ != index)
        {
            glActiveTexture(GL_TEXTURE0 + index);
            impl_->activeTexture_ = index;
        }
        if (texture)
        {
            const unsigned target = texture->GetTarget();
            // On a target change the old target is unbound, if a texture was bound, and disabled
            // before the new target is enabled.
            if (textureTypes_[index] != target)
            {
                if (textureTypes_[index])
                {
                    if (textures_[index])
                        glBindTexture(textureTypes_[index], 0);
                    glDisable(textureTypes_[index]);
                }
                glEnable(target);
                textureTypes_[index] = target;
            }
            glBindTexture(target, texture->GetGPUObjectName());
            // Dirty parameters are applied while the texture is bound on its unit.
            if (texture->GetParametersDirty())
                texture->UpdateParameters();
        }
        else if (textureTypes_[index])
            glBindTexture(textureTypes_[index], 0);
        textures_[index] = texture;
    }
    else if (texture && texture->GetParametersDirty())
    {
        // The same texture with dirty parameters is bound again on its unit so UpdateParameters
        // affects it.
        if (impl_->activeTexture_ != index)
        {
            glActiveTexture(GL_TEXTURE0 + index);
            impl_->activeTexture_ = index;
        }
        glBindTexture(texture->GetTarget(), texture->GetGPUObjectName());
        texture->UpdateParameters();
    }
}

// Always uses unit 0 and binds without checking the cache. It records the texture in textures_[0],
// so SetTexture(0, texture) afterwards sends nothing.
void Graphics::SetTextureForUpdate(Texture* texture)
{
    if (impl_->activeTexture_ != 0)
    {
        glActiveTexture(GL_TEXTURE0);
        impl_->activeTexture_ = 0;
    }
    glBindTexture(texture->GetTarget(), texture->GetGPUObjectName());
    textures_[0] = texture;
}

void Graphics::SetDefaultTextureFilterMode(TextureFilterMode mode)
{
    if (mode == defaultTextureFilterMode_)
        return;
    // A new default filter only marks textures dirty; each one applies it on its next SetTexture.
    defaultTextureFilterMode_ = mode;
    SetTextureParametersDirty();
}

void Graphics::SetTextureAnisotropy(unsigned level)
{
    if (level == textureAnisotropy_)
        return;
    // As with the filter mode, a new anisotropy level reaches each texture on its next SetTexture.
    textureAnisotropy_ = level;
    SetTextureParametersDirty();
}

void Graphics::SetTextureParametersDirty()
{
    // The GPU object list is walked under gpuObjectMutex_; objects that are not textures are
    // skipped by the cast.
    MutexLock lock(gpuObjectMutex_);
    for (GPUObject* object : gpuObjects_)
    {
        if (Texture* texture = dynamic_cast<Texture*>(object))
            texture->SetParametersDirty();
    }
}

VertexBuffer* Graphics::GetVertexBuffer(unsigned index) const
{
    // An index out of range returns null, and GetElementMask returns 0.
    return index < MAX_VERTEX_STREAMS ? vertexBuffers_[index] : nullptr;
}

unsigned Graphics::GetElementMask(unsigned index) const
{
    return index < MAX_VERTEX_STREAMS ? elementMasks_[index] : 0;
}

Texture* Graphics::GetTexture(unsigned index) const { return index < MAX_TEXTURE_UNITS ? textures_[index] : nullptr; }

}
