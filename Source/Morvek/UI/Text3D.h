// Text shown in the 3D scene: a laid-out text element's quads drawn as a drawable.
#pragma once

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/Text.h>

namespace Morvek
{

class Material;
class VertexBuffer;

/// A drawable that shows text in the world. An embedded text element, never part of the user interface, lays
/// the text out; its quads become vertices at 128 text pixels per world unit with y up, placed by the text's
/// alignment, drawn with one geometry and one alpha-blended material per font page. The text can keep the node's
/// orientation or turn towards each camera. Vertices are uploaded on the main thread.
class Text3D : public Drawable
{
    MORVEK_OBJECT(Text3D, Drawable);

public:
    explicit Text3D(Context* context);
    ~Text3D() override;
    /// Registers the factory in the "Geometry" category and the attributes.
    static void RegisterObject(Context* context);

    /// Lays the text out from its attributes and rebuilds the batches and materials.
    void ApplyAttributes() override;
    void UpdateBatches(const FrameInfo& frame) override;
    void UpdateGeometry(const FrameInfo& frame) override;
    UpdateGeometryType GetUpdateGeometryType() override;

    bool SetFont(const String& fontName, int size = 12);
    bool SetFont(Font* font, int size = 12);
    /// A base material, cloned for every page; null goes back to the built-in text material.
    void SetMaterial(Material* material);
    void SetText(const String& text);
    void SetAlignment(HorizontalAlignment hAlign, VerticalAlignment vAlign);
    void SetHorizontalAlignment(HorizontalAlignment align);
    void SetVerticalAlignment(VerticalAlignment align);
    void SetTextAlignment(HorizontalAlignment align);
    void SetRowSpacing(float spacing);
    void SetWordwrap(bool enable);
    /// Sets new materials: distance field fonts draw their effects in the pixel shader.
    void SetTextEffect(TextEffect textEffect);
    void SetEffectColor(const Color& effectColor);
    void SetEffectDepthBias(float bias);
    /// The text's minimum width and width.
    void SetWidth(int width);
    void SetColor(const Color& color);
    void SetColor(Corner corner, const Color& color);
    void SetOpacity(float opacity);
    void SetFaceCameraMode(FaceCameraMode mode);

    Font* GetFont() const { return text_->GetFont(); }
    int GetFontSize() const { return text_->GetFontSize(); }
    Material* GetMaterial() const { return material_; }
    const String& GetText() const { return text_->GetText(); }
    HorizontalAlignment GetTextAlignment() const { return text_->GetTextAlignment(); }
    HorizontalAlignment GetHorizontalAlignment() const { return text_->GetHorizontalAlignment(); }
    VerticalAlignment GetVerticalAlignment() const { return text_->GetVerticalAlignment(); }
    float GetRowSpacing() const { return text_->GetRowSpacing(); }
    bool GetWordwrap() const { return text_->GetWordwrap(); }
    TextEffect GetTextEffect() const { return text_->GetTextEffect(); }
    const Color& GetEffectColor() const { return text_->GetEffectColor(); }
    float GetEffectDepthBias() const { return text_->GetEffectDepthBias(); }
    int GetWidth() const { return text_->GetWidth(); }
    int GetRowHeight() const { return text_->GetRowHeight(); }
    unsigned GetNumRows() const { return text_->GetNumRows(); }
    unsigned GetNumChars() const { return text_->GetNumChars(); }
    int GetRowWidths(unsigned index) const { return text_->GetRowWidths(index); }
    IntVector2 GetCharPositions(unsigned index) { return text_->GetCharPositions(index); }
    IntVector2 GetCharSizes(unsigned index) { return text_->GetCharSizes(index); }
    const Color& GetColor(Corner corner) const { return text_->GetColor(corner); }
    float GetOpacity() const { return text_->GetOpacity(); }
    FaceCameraMode GetFaceCameraMode() const { return faceCameraMode_; }
    /// The embedded text element.
    Text* GetTextElement() const { return text_; }
    /// Floats of the text's vertices: position, packed colour and texture coordinates, six per vertex.
    const PODVector<float>& GetVertexData() const { return vertexData_; }
    /// One geometry per font page.
    unsigned GetNumGeometries() const { return geometries_.Size(); }
    Geometry* GetGeometry(unsigned index) const { return index < geometries_.Size() ? geometries_[index] : nullptr; }
    /// The batches' materials, one per page.
    Material* GetPageMaterial(unsigned index) const;
    const Matrix3x4& GetCustomWorldTransform() const { return customWorldTransform_; }

    void SetFontAttr(const ResourceRef& value);
    ResourceRef GetFontAttr() const;
    void SetMaterialAttr(const ResourceRef& value);
    ResourceRef GetMaterialAttr() const;
    void SetFontSizeAttr(int size);
    void SetTextAttr(const String& value);
    void SetTextAlignmentAttr(HorizontalAlignment align);
    void SetRowSpacingAttr(float spacing);
    void SetWordwrapAttr(bool enable);
    void SetTextEffectAttr(TextEffect textEffect);
    void SetColorAttr(const Color& color) { SetColor(color); }
    const Color& GetColorAttr() const { return text_->GetColor(C_TOPLEFT); }
    template <Corner C> void SetCornerColorAttr(const Color& color) { SetColor(C, color); }
    template <Corner C> const Color& GetCornerColorAttr() const { return text_->GetColor(C); }
    /// Marks the batches for rebuilding, the drawable dirty and the component for network update.
    void MarkTextDirty();

protected:
    void OnNodeSet(Node* node) override;
    void OnWorldBoundingBoxUpdate() override;

private:
    /// The text's quads as local vertices, placed by the text's alignment.
    void UpdateTextBatches();
    /// One geometry and material per page; forceUpdate makes the materials again.
    void UpdateTextMaterials(bool forceUpdate);

    SharedPtr<Text> text_;
    Vector<SharedPtr<Geometry>> geometries_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    SharedPtr<Material> material_;
    PODVector<QuadBatch> uiBatches_;
    PODVector<float> vertexData_;
    Matrix3x4 customWorldTransform_;
    FaceCameraMode faceCameraMode_ = FC_NONE;
    bool textDirty_ = true;
    bool geometryDirty_ = true;
};

}
