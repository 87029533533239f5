// One draw call of the user interface: a run of coloured, textured screen-space quads.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

class Matrix3x4;
class Texture;
class UIElement;

// A plain value record that owns nothing it points to. Every widget appends its quads to the one
// float array shared by all batches of a frame; consecutive compatible batches merge, so a screen
// needs few draw calls.
//
// Vertex layout: x, y, z (always 0), the packed colour's bits stored unchanged in a float, u, v. A
// quad is six vertices: top-left, top-right, bottom-left, then top-right, bottom-right, bottom-left.
class QuadBatch
{
public:
    static constexpr unsigned FLOATS_PER_VERTEX = 6;
    static constexpr unsigned VERTICES_PER_QUAD = 6;
    static constexpr unsigned FLOATS_PER_QUAD = FLOATS_PER_VERTEX * VERTICES_PER_QUAD;

    QuadBatch() = default;
    // A batch that starts at the current end of the vertex data, coloured by the element (opaque
    // white without one). The texture's size in texels gives the texture coordinates' scale.
    QuadBatch(UIElement* element, BlendMode blendMode, const IntRect& scissor, Texture* texture,
        PODVector<float>* vertexData);

    // The element's derived colour and gradient flag, or opaque white without an element.
    void SetDefaultColor();
    // A single colour for the following quads; its alpha is multiplied by the element's derived
    // opacity unless overridden.
    void SetColor(const Color& color, bool overrideAlpha = false);
    // The packed colour at an element-relative point of the element's corner-colour gradient.
    unsigned GetInterpolatedColor(int x, int y) const;

    // Appends a quad at element-relative coordinates; a texture width or height of 0 maps the quad's
    // own extent one texel per pixel. Fully transparent quads are skipped.
    void AddQuad(int x, int y, int width, int height, int texOffsetX, int texOffsetY, int texWidth = 0,
        int texHeight = 0);
    // Appends a quad whose corners are transformed instead of offset by the element's screen position.
    void AddQuad(const Matrix3x4& transform, int x, int y, int width, int height, int texOffsetX, int texOffsetY,
        int texWidth = 0, int texHeight = 0);
    // Appends a quad, or with tiling a grid of quads that repeat the texture rectangle from its corner,
    // the last row and column cut rather than squeezed.
    void AddQuad(int x, int y, int width, int height, int texOffsetX, int texOffsetY, int texWidth, int texHeight,
        bool tiled);

    // Extends this batch by the next one when both draw alike and the vertices are contiguous.
    bool Merge(const QuadBatch& batch);
    // Appends a batch that has quads, merged into the last one when possible.
    static void AddOrMerge(const QuadBatch& batch, PODVector<QuadBatch>& batches);

    // Number of vertices in the batch.
    unsigned GetNumVertices() const { return (vertexEnd_ - vertexStart_) / FLOATS_PER_VERTEX; }

    // Element whose colours, opacity and screen position the quads use; may be null.
    UIElement* element_ = nullptr;
    BlendMode blendMode_ = BLEND_REPLACE;
    // Scissor rectangle in screen pixels.
    IntRect scissor_;
    // Null for untextured quads.
    Texture* texture_ = nullptr;
    Vector2 invTextureSize_ = Vector2::ONE;
    // Packed colour (red in the low byte) used while no gradient is drawn.
    unsigned color_ = 0xffffffff;
    PODVector<float>* vertexData_ = nullptr;
    // First float of the batch and one past its last, in the vertex data.
    unsigned vertexStart_ = 0;
    unsigned vertexEnd_ = 0;
    // Per-vertex colours from the element's four corner colours.
    bool useGradient_ = false;

private:
    // Appends the six vertices of a quad from its four corner positions.
    void AddVertices(const Vector2& topLeft, const Vector2& topRight, const Vector2& bottomLeft,
        const Vector2& bottomRight, int x, int y, int width, int height, int texOffsetX, int texOffsetY, int texWidth,
        int texHeight);
};

}
