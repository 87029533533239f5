/*
 * Turns the embedded text element's quads into world geometry. UpdateTextBatches asks the text for
 * its batches and vertex floats, shifts them by the alignment offset, scales them by TEXT_SCALING
 * and flips y. UpdateTextMaterials keeps one geometry and one material per quad batch, all on the
 * one shared vertex buffer. Setters forward to the text and call MarkTextDirty, and
 * OnWorldBoundingBoxUpdate rebuilds the vertices before reading the bounds. UpdateGeometry uploads
 * vertexData_ on the main thread and sets each geometry's draw range, while UpdateBatches gives
 * every batch the camera distance and the transform to draw with.
 */
#include <Morvek/UI/Text3D.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/UI/Font.h>

namespace Morvek
{

namespace
{

// Position, packed colour and texture coordinates are the three elements, six floats in all, that
// each vertex in vertexData_ carries.
constexpr unsigned TEXT3D_ELEMENT_MASK = MASK_POSITION | MASK_COLOR | MASK_TEXCOORD;
/// Text pixels per world unit.
constexpr float TEXT_SCALING = 1.0f / 128.0f;

// One body serves all four corners: the template parameter binds the accessor pair to a corner,
// and each attribute defaults to white.
template <Corner C> void RegisterCornerColor(Context* context, const char* name)
{
    context->RegisterAttribute<Text3D>(AttributeInfo(VAR_COLOR, name,
        new AttributeAccessorImpl<Text3D, Color>(&Text3D::GetCornerColorAttr<C>, &Text3D::SetCornerColorAttr<C>),
        Color::WHITE, AM_DEFAULT));
}

}

// The vertex buffer made here is the one buffer that every per-page geometry created later in
// UpdateTextMaterials reads from.
Text3D::Text3D(Context* context) :
    Drawable(context, DRAWABLE_GEOMETRY),
    text_(new Text(context)),
    vertexBuffer_(new VertexBuffer(context))
{
    // Shadow and stroke copies lie just behind the glyphs.
    text_->SetEffectDepthBias(0.1f);
    text_->SetEnabled(true);
}

Text3D::~Text3D() = default;

void Text3D::RegisterObject(Context* context)
{
    context->RegisterFactory<Text3D>("Geometry");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    // Font and the text attributes below it write the text's fields through the *Attr setters
    // without laying anything out; ApplyAttributes does the layout once, after loading.
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Font", GetFontAttr, SetFontAttr, ResourceRef, ResourceRef(Font::GetTypeStatic()),
        AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Material", GetMaterialAttr, SetMaterialAttr, ResourceRef,
        ResourceRef(Material::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Font Size", GetFontSize, SetFontSizeAttr, int, 12, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Text", GetText, SetTextAttr, String, String::EMPTY, AM_DEFAULT);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Text Alignment", GetTextAlignment, SetTextAlignmentAttr, HorizontalAlignment,
        horizontalAlignmentNames, static_cast<int>(HA_LEFT), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Row Spacing", GetRowSpacing, SetRowSpacingAttr, float, 1.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Word Wrap", GetWordwrap, SetWordwrapAttr, bool, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Can Be Occluded", IsOccludee, SetOccludee, bool, true, AM_DEFAULT);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Face Camera Mode", GetFaceCameraMode, SetFaceCameraMode, FaceCameraMode,
        faceCameraModeNames, static_cast<int>(FC_NONE), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Draw Distance", GetDrawDistance, SetDrawDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Width", GetWidth, SetWidth, int, 0, AM_DEFAULT);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Horiz Alignment", GetHorizontalAlignment, SetHorizontalAlignment,
        HorizontalAlignment, horizontalAlignmentNames, static_cast<int>(HA_LEFT), AM_DEFAULT);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Vert Alignment", GetVerticalAlignment, SetVerticalAlignment, VerticalAlignment,
        verticalAlignmentNames, static_cast<int>(VA_TOP), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Color", GetColorAttr, SetColorAttr, Color, Color::WHITE, AM_DEFAULT);
    RegisterCornerColor<C_TOPLEFT>(context, "Top Left Color");
    RegisterCornerColor<C_TOPRIGHT>(context, "Top Right Color");
    RegisterCornerColor<C_BOTTOMLEFT>(context, "Bottom Left Color");
    RegisterCornerColor<C_BOTTOMRIGHT>(context, "Bottom Right Color");
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Text Effect", GetTextEffect, SetTextEffectAttr, TextEffect, textEffectNames,
        static_cast<int>(TE_NONE), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Effect Color", GetEffectColor, SetEffectColor, Color, Color::BLACK, AM_DEFAULT);
    // The default of 0.1 matches the bias the constructor sets.
    MORVEK_ACCESSOR_ATTRIBUTE("Effect Depth Bias", GetEffectDepthBias, SetEffectDepthBias, float, 0.1f, AM_DEFAULT);
    // The drawable's base attributes are copied after the text's own.
    context->CopyBaseAttributes<Drawable, Text3D>();
}

void Text3D::ApplyAttributes()
{
    // The text lays itself out from its raw fields first, so the batches are built from current
    // rows; passing false keeps existing materials and only refreshes textures and effect
    // parameters.
    text_->ApplyAttributes();
    MarkTextDirty();
    UpdateTextBatches();
    UpdateTextMaterials(false);
}

void Text3D::UpdateBatches(const FrameInfo& frame)
{
    // With no camera there is no distance or facing rotation, so the batches keep their previous
    // values.
    if (!frame.camera)
        return;
    distance_ = frame.camera->GetDistance(GetWorldBoundingBox().Center());
    Node* node = GetNode();
    if (faceCameraMode_ != FC_NONE && node)
    {
        const Vector3 position = node->GetWorldPosition();
        // Position and scale come from the node, the rotation from this camera; it is recomputed
        // on every call, and the world bounds are marked stale because the rotation changed.
        customWorldTransform_ = Matrix3x4(position,
            frame.camera->GetFaceCameraRotation(position, node->GetWorldRotation(), faceCameraMode_),
            node->GetWorldScale());
        worldBoundingBoxDirty_ = true;
    }
    // Without a node the custom transform is used, holding what OnNodeSet or the last facing
    // update left in it.
    const Matrix3x4* transform =
        faceCameraMode_ != FC_NONE || !node ? &customWorldTransform_ : &node->GetWorldTransform();
    for (SourceBatch& batch : batches_)
    {
        batch.distance = distance_;
        // A pointer is stored, so it must outlive the batch; both candidates are members of the
        // drawable or its node.
        batch.worldTransform = transform;
    }
}

void Text3D::UpdateGeometry(const FrameInfo& /*frame*/)
{
    // The buffer is sized first: a draw range is checked against the vertices the buffer has.
    if ((geometryDirty_ || vertexBuffer_->IsDataLost()) && !vertexData_.Empty())
    {
        // Example: 144 floats at six per vertex give 24 vertices.
        const unsigned numVertices = vertexData_.Size() / QuadBatch::FLOATS_PER_VERTEX;
        // The buffer is resized only when the count changes; SetData then fills every vertex.
        if (vertexBuffer_->GetVertexCount() != numVertices)
            vertexBuffer_->SetSize(numVertices, TEXT3D_ELEMENT_MASK);
        // A buffer reporting lost data is refilled even when the geometry is otherwise clean.
        vertexBuffer_->SetData(vertexData_.Buffer());
    }
    if (geometryDirty_)
    {
        // Both sizes are checked because batches_ is resized only in UpdateTextMaterials and may
        // lag uiBatches_ after a rebuild. The start vertex is the batch's float offset over six,
        // so vertexStart_ 144 starts at vertex 24.
        for (unsigned i = 0; i < batches_.Size() && i < uiBatches_.Size(); ++i)
        {
            const QuadBatch& textBatch = uiBatches_[i];
            geometries_[i]->SetDrawRange(TRIANGLE_LIST, 0, 0, textBatch.vertexStart_ / QuadBatch::FLOATS_PER_VERTEX,
                textBatch.GetNumVertices());
        }
    }
    // Cleared even when there were no vertices, so an empty text stays clean until the next
    // rebuild.
    geometryDirty_ = false;
}

UpdateGeometryType Text3D::GetUpdateGeometryType()
{
    // The main thread is asked for because UpdateGeometry writes the vertex buffer.
    return geometryDirty_ || vertexBuffer_->IsDataLost() ? UPDATE_GEOMETRY_MAIN_THREAD : UPDATE_GEOMETRY_NONE;
}

bool Text3D::SetFont(const String& fontName, int size)
{
    // Layout, vertices and materials are redone whether or not the font was found; only the result
    // reports it.
    const bool success = text_->SetFont(fontName, size);
    MarkTextDirty();
    UpdateTextBatches();
    UpdateTextMaterials(false);
    return success;
}

bool Text3D::SetFont(Font* font, int size)
{
    const bool success = text_->SetFont(font, size);
    MarkTextDirty();
    UpdateTextBatches();
    UpdateTextMaterials(false);
    return success;
}

void Text3D::SetMaterial(Material* material)
{
    // Forced, so every page material is rebuilt from the new base, or from the built-in setup when
    // null.
    material_ = material;
    UpdateTextMaterials(true);
}

void Text3D::SetText(const String& text)
{
    text_->SetText(text);
    MarkTextDirty();
    UpdateTextBatches();
    UpdateTextMaterials(false);
}

void Text3D::SetAlignment(HorizontalAlignment hAlign, VerticalAlignment vAlign)
{
    text_->SetAlignment(hAlign, vAlign);
    // Alignment only moves the offset applied in UpdateTextBatches, so the materials are left
    // alone.
    MarkTextDirty();
}

void Text3D::SetHorizontalAlignment(HorizontalAlignment align)
{
    text_->SetHorizontalAlignment(align);
    MarkTextDirty();
}

void Text3D::SetVerticalAlignment(VerticalAlignment align)
{
    text_->SetVerticalAlignment(align);
    MarkTextDirty();
}

void Text3D::SetTextAlignment(HorizontalAlignment align)
{
    text_->SetTextAlignment(align);
    MarkTextDirty();
}

void Text3D::SetRowSpacing(float spacing)
{
    text_->SetRowSpacing(spacing);
    MarkTextDirty();
}

void Text3D::SetWordwrap(bool enable)
{
    text_->SetWordwrap(enable);
    MarkTextDirty();
}

void Text3D::SetTextEffect(TextEffect textEffect)
{
    text_->SetTextEffect(textEffect);
    MarkTextDirty();
    // Forced because the effect chooses the pixel shader defines of the built-in material.
    UpdateTextMaterials(true);
}

void Text3D::SetEffectColor(const Color& effectColor)
{
    text_->SetEffectColor(effectColor);
    MarkTextDirty();
    // The colour is only a shader parameter of existing materials, so none are rebuilt.
    UpdateTextMaterials(false);
}

void Text3D::SetEffectDepthBias(float bias)
{
    text_->SetEffectDepthBias(bias);
    MarkTextDirty();
}

void Text3D::SetWidth(int width)
{
    text_->SetMinWidth(width);
    text_->SetWidth(width);
    MarkTextDirty();
}

void Text3D::SetColor(const Color& color)
{
    text_->SetColor(color);
    MarkTextDirty();
}

void Text3D::SetColor(Corner corner, const Color& color)
{
    text_->SetColor(corner, color);
    MarkTextDirty();
}

void Text3D::SetOpacity(float opacity)
{
    text_->SetOpacity(opacity);
    MarkTextDirty();
}

void Text3D::SetFaceCameraMode(FaceCameraMode mode)
{
    // Only a real change marks the drawable dirty, so the bounds get recomputed with or without
    // facing.
    if (mode != faceCameraMode_)
    {
        faceCameraMode_ = mode;
        OnMarkedDirty(GetNode());
    }
}

Material* Text3D::GetPageMaterial(unsigned index) const
{
    // Returns null past the last page.
    return index < batches_.Size() ? batches_[index].material.Get() : nullptr;
}

void Text3D::SetFontAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // Sets the font pointer directly, without SetFont's layout; an empty name or no cache leaves
    // no font.
    text_->font_ = cache && !value.name.Empty() ? cache->GetResource<Font>(value.name) : nullptr;
}

ResourceRef Text3D::GetFontAttr() const { return text_->GetFontAttr(); }

void Text3D::SetMaterialAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // Goes through SetMaterial, so the page materials are rebuilt at once.
    SetMaterial(cache && !value.name.Empty() ? cache->GetResource<Material>(value.name) : nullptr);
}

ResourceRef Text3D::GetMaterialAttr() const
{
    // An empty name when no base material is set.
    return ResourceRef(Material::GetTypeStatic(), material_ ? material_->GetName() : String::EMPTY);
}

void Text3D::SetFontSizeAttr(int size) { text_->fontSize_ = size; }

void Text3D::SetTextAttr(const String& value) { text_->SetTextAttr(value); }

void Text3D::SetTextAlignmentAttr(HorizontalAlignment align) { text_->textAlignment_ = align; }

void Text3D::SetRowSpacingAttr(float spacing) { text_->rowSpacing_ = spacing; }

void Text3D::SetWordwrapAttr(bool enable) { text_->wordWrap_ = enable; }

void Text3D::SetTextEffectAttr(TextEffect textEffect) { text_->textEffect_ = textEffect; }

// Nothing is rebuilt here; the vertices wait for the next bounding box update.
void Text3D::MarkTextDirty()
{
    textDirty_ = true;
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

void Text3D::OnNodeSet(Node* node)
{
    Drawable::OnNodeSet(node);
    // Seeds the custom transform so that, before any facing update, it matches the node's.
    if (node)
        customWorldTransform_ = node->GetWorldTransform();
}

void Text3D::OnWorldBoundingBoxUpdate()
{
    // The bounds come from the vertices, so stale text is rebuilt first.
    if (textDirty_)
        UpdateTextBatches();
    Node* node = GetNode();
    if (!node)
    {
        worldBoundingBox_ = boundingBox_;
        return;
    }
    if (faceCameraMode_ != FC_NONE)
    {
        // The node's current position and scale are combined with the last facing rotation, since
        // that rotation is known only per camera in UpdateBatches.
        const Matrix3x4 facing(node->GetWorldPosition(), customWorldTransform_.Rotation(), node->GetWorldScale());
        worldBoundingBox_ = boundingBox_.Transformed(facing);
    }
    else
        worldBoundingBox_ = boundingBox_.Transformed(node->GetWorldTransform());
}

void Text3D::UpdateTextBatches()
{
    uiBatches_.Clear();
    vertexData_.Clear();
    text_->GetBatches(uiBatches_, vertexData_, IntRect::ZERO);

    // The node's origin sits at the point of the text's box that its alignment names.
    Vector3 offset(Vector3::ZERO);
    // Example: HA_CENTER, VA_BOTTOM and a 200 by 40 size give an offset of (-100, -40), which puts
    // the node's origin at the bottom centre.
    const IntVector2& size = text_->GetSize();
    if (text_->GetHorizontalAlignment() == HA_CENTER)
        offset.x -= static_cast<float>(size.x) * 0.5f;
    else if (text_->GetHorizontalAlignment() == HA_RIGHT)
        offset.x -= static_cast<float>(size.x);
    if (text_->GetVerticalAlignment() == VA_CENTER)
        offset.y -= static_cast<float>(size.y) * 0.5f;
    else if (text_->GetVerticalAlignment() == VA_BOTTOM)
        offset.y -= static_cast<float>(size.y);

    // Screen rows grow downwards, world y upwards.
    boundingBox_.Clear();
    // With that example, pixel (200, 40) maps to (0.78125, 0) and pixel (0, 0) to (-0.78125,
    // 0.3125). The loop bound stops at the last whole vertex, and the box merges positions only.
    for (unsigned i = 0; i + QuadBatch::FLOATS_PER_VERTEX <= vertexData_.Size(); i += QuadBatch::FLOATS_PER_VERTEX)
    {
        float* position = &vertexData_[i];
        position[0] = (position[0] + offset.x) * TEXT_SCALING;
        position[1] = -(position[1] + offset.y) * TEXT_SCALING;
        position[2] = (position[2] + offset.z) * TEXT_SCALING;
        boundingBox_.Merge(Vector3(position[0], position[1], position[2]));
    }
    textDirty_ = false;
    // Makes the next UpdateGeometry upload the vertices and reset the draw ranges.
    geometryDirty_ = true;
}

void Text3D::UpdateTextMaterials(bool forceUpdate)
{
    // Resizing keeps the geometries and materials of pages still present; new slots start empty
    // and are filled below.
    batches_.Resize(uiBatches_.Size());
    geometries_.Resize(uiBatches_.Size());
    Font* font = text_->GetFont();
    // A missing font counts as not a distance field font.
    const bool distanceField = font && font->IsDistanceFieldFont();
    const TextEffect effect = text_->GetTextEffect();

    for (unsigned i = 0; i < uiBatches_.Size(); ++i)
    {
        if (!geometries_[i])
        {
            geometries_[i] = new Geometry(context_);
            geometries_[i]->SetVertexBuffer(0, vertexBuffer_, TEXT3D_ELEMENT_MASK);
            batches_[i].geometry = geometries_[i];
        }

        // Existing materials are kept unless forced, so on other calls only the texture and effect
        // parameters below change.
        if (!batches_[i].material || forceUpdate)
        {
            // Each page gets its own clone because each sets its own diffuse texture.
            if (material_)
                batches_[i].material = material_->Clone();
            else
            {
                // The built-in material is a single alpha pass with the Text shaders, alpha
                // blending, no depth writes and no culling, so glyphs also show from behind.
                SharedPtr<Technique> technique(new Technique(context_));
                Pass* pass = technique->CreatePass("alpha");
                pass->SetVertexShader("Text");
                pass->SetPixelShader("Text");
                if (distanceField)
                {
                    const char* defines[] = {"SIGNED_DISTANCE_FIELD", "SIGNED_DISTANCE_FIELD TEXT_EFFECT_SHADOW",
                        "SIGNED_DISTANCE_FIELD TEXT_EFFECT_STROKE"};
                    // TE_NONE, TE_SHADOW and TE_STROKE are 0, 1 and 2 and pick a define set; the
                    // clamp keeps any other value within the three.
                    pass->SetPixelShaderDefines(defines[Clamp(static_cast<int>(effect), 0, 2)]);
                }
                pass->SetBlendMode(BLEND_ALPHA);
                pass->SetDepthWrite(false);
                SharedPtr<Material> material(new Material(context_));
                material->SetTechnique(0, technique);
                material->SetCullMode(CULL_NONE);
                batches_[i].material = material;
            }
        }

        Material* material = batches_[i].material;
        Texture* texture = uiBatches_[i].texture_;
        // Set on every call, so a page texture lands on a kept material too.
        material->SetTexture(TU_DIFFUSE, texture);
        if (distanceField && effect == TE_SHADOW)
        {
            if (texture)
            {
                // Half a texel: a 512 by 256 page gives (0.0009765625, 0.001953125).
                material->SetShaderParameter("ShadowOffset",
                    Vector2(0.5f / static_cast<float>(texture->GetWidth()),
                        0.5f / static_cast<float>(texture->GetHeight())));
            }
            material->SetShaderParameter("ShadowColor", text_->GetEffectColor());
        }
        else if (distanceField && effect == TE_STROKE)
            material->SetShaderParameter("StrokeColor", text_->GetEffectColor());
    }
}

}
