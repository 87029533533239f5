// A string drawn in one font at one point size, sized to its contents.
#pragma once

#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/UI/UIElement.h>

namespace Morvek
{

class Font;
class FontFace;
struct Glyph;

enum TextEffect
{
    TE_NONE = 0,
    TE_SHADOW,
    TE_STROKE
};

extern const char* const textEffectNames[];

// A glyph to draw: the pen position and the face's glyph record.
struct GlyphPlacement
{
    int x_;
    int y_;
    const Glyph* glyph_;
};

// A character's box: top-left corner, and the advance by the row height (0 0 for a line feed and
// for the end of the text).
struct CharPlacement
{
    IntVector2 position_;
    IntVector2 size_;
};

// Lays out rows (wrapping words at its width when asked) whenever the text or its font change, and
// places glyphs and characters lazily, before drawing or a query. Glyph quads are grouped one batch
// per page texture.
class Text : public UIElement
{
    MORVEK_UI_ELEMENT(Text, UIElement);
    // Text in the scene stores its attributes in the embedded text's fields, as the element's own attributes do.
    friend class Text3D;

public:
    explicit Text(Context* context);
    ~Text() override;
    // Registers the factory in the "UI" category and the attributes after the element's.
    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        const IntRect& currentScissor) override;
    void OnResize() override;
    void OnIndentSet() override;
    // Drops the size of a text that sizes itself.
    bool FilterImplicitAttributes(XMLElement& dest) const override;

    // The font from the resource cache; false when it cannot be had.
    bool SetFont(const String& fontName, int size = 12);
    bool SetFont(Font* font, int size = 12);
    void SetText(const String& text);
    void SetTextAlignment(HorizontalAlignment align);
    void SetRowSpacing(float spacing);
    void SetWordwrap(bool enable);
    void SetSelection(unsigned start, unsigned length = M_MAX_UNSIGNED);
    void ClearSelection();
    void SetSelectionColor(const Color& color) { selectionColor_ = color; }
    void SetHoverColor(const Color& color) { hoverColor_ = color; }
    void SetTextEffect(TextEffect textEffect) { textEffect_ = textEffect; }
    void SetEffectColor(const Color& effectColor) { effectColor_ = effectColor; }
    void SetEffectDepthBias(float bias) { effectDepthBias_ = bias; }

    Font* GetFont() const { return font_; }
    int GetFontSize() const { return fontSize_; }
    const String& GetText() const { return text_; }
    HorizontalAlignment GetTextAlignment() const { return textAlignment_; }
    float GetRowSpacing() const { return rowSpacing_; }
    bool GetWordwrap() const { return wordWrap_; }
    unsigned GetSelectionStart() const { return selectionStart_; }
    unsigned GetSelectionLength() const { return selectionLength_; }
    const Color& GetSelectionColor() const { return selectionColor_; }
    const Color& GetHoverColor() const { return hoverColor_; }
    TextEffect GetTextEffect() const { return textEffect_; }
    const Color& GetEffectColor() const { return effectColor_; }
    float GetEffectDepthBias() const { return effectDepthBias_; }
    int GetRowHeight() const { return rowHeight_; }
    unsigned GetNumRows() const { return rowWidths_.Size(); }
    unsigned GetNumChars() const { return unicodeText_.Size(); }
    // 0 for a row that does not exist.
    int GetRowWidths(unsigned index) const;
    // Index n gives the end of the text.
    IntVector2 GetCharPositions(unsigned index);
    IntVector2 GetCharSizes(unsigned index);
    // Where a row begins: the indentation plus the alignment's share of the free width.
    int GetRowStart(unsigned rowIndex) const;

    void SetFontAttr(const ResourceRef& value);
    ResourceRef GetFontAttr() const;
    void SetTextAttr(const String& value) { text_ = value; }
    const String& GetTextAttr() const { return text_; }

    // Rows, printed characters and the element's size; marks the placements dirty.
    void UpdateText(bool onResize = false);
    // Glyph and character positions from the current rows.
    void UpdatePlacements();

    // The face the current placements were made with (weak: the font may replace it).
    FontFace* GetPlacementFace() const { return fontFace_.Get(); }
    const PODVector<unsigned>& GetPrintedText() const { return printText_; }

private:
    /// Steps of UpdateText: the printed text broken into rows at word ends that fit the width, a row break in
    /// it for a character, then the rows' widths and the element's size.
    void WrapText(FontFace* face);
    void PushRowBreak(unsigned textIndex);
    void MeasureRows(FontFace* face);
    void DecodeText();
    void ClampSelection();
    void AppendGlyphQuads(QuadBatch& batch, const PODVector<GlyphPlacement>& placements, int dx, int dy,
        const Color* color, float depthBias);

    SharedPtr<Font> font_;
    WeakPtr<FontFace> fontFace_;
    int fontSize_ = 12;
    String text_;
    HorizontalAlignment textAlignment_ = HA_LEFT;
    float rowSpacing_ = 1.0f;
    bool wordWrap_ = false;
    bool charLocationsDirty_ = true;
    unsigned selectionStart_ = 0;
    unsigned selectionLength_ = 0;
    Color selectionColor_ = Color(0.0f, 0.0f, 0.0f, 0.0f);
    Color hoverColor_ = Color(0.0f, 0.0f, 0.0f, 0.0f);
    TextEffect textEffect_ = TE_NONE;
    Color effectColor_ = Color::BLACK;
    float effectDepthBias_ = 0.0f;
    int rowHeight_ = 0;
    PODVector<unsigned> unicodeText_;
    PODVector<unsigned> printText_;
    PODVector<unsigned> printToText_;
    PODVector<int> rowWidths_;
    Vector<PODVector<GlyphPlacement>> pageGlyphLocations_;
    PODVector<CharPlacement> charLocations_;
};

}
