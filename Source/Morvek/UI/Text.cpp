/*
 * Turns a UTF-8 string into rows of glyphs from a font face at a given size, sizes the element to
 * fit them, and draws them with optional highlight, selection and shadow or stroke effects.
 * Setters and ApplyAttributes decode the string into code points, clamp the selection and call
 * UpdateText. UpdateText builds printText_, the printed code points with row-break line feeds, and
 * printToText_, each printed entry's source index, word-wrapping when asked; it then measures the
 * rows and fixes the height. Per-character and per-page glyph placements are rebuilt lazily by
 * UpdatePlacements whenever charLocationsDirty_ is set, either on a character query or when
 * drawing. GetBatches emits quads from those placements, one batch per glyph texture page.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FontFace.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/Text.h>

namespace Morvek
{

// Indexed by the text effect value, with a null entry ending the list for the enum attribute.
const char* const textEffectNames[] = {"None", "Shadow", "Stroke", nullptr};

namespace
{

// The lower bound SetRowSpacing applies, so consecutive rows stay at least half a row height
// apart.
constexpr float MIN_ROW_SPACING = 0.5f;
constexpr unsigned LINE_FEED = '\n';

/// Measure the word from start on, the row being rowWidth wide before it: true with nextBreak where the row may
/// break after it (a space or line feed, or after a hyphen that fits), false when it overflows maxWidth first,
/// with overflow at the character that does not fit.
inline bool FindWordBreak(FontFace* face, const PODVector<unsigned>& text, unsigned start, int rowWidth, int maxWidth,
    unsigned& nextBreak, unsigned& overflow)
{
    const unsigned count = text.Size();
    for (unsigned j = start; j < count; ++j)
    {
        const unsigned d = text[j];
        // A separator ends the word before any width is added, so nextBreak is the separator's own
        // index.
        if (d == ' ' || d == LINE_FEED)
        {
            nextBreak = j;
            return true;
        }
        if (const Glyph* glyph = face->GetGlyph(d))
        {
            // Kerning with the following character is counted here, even across the end of a word.
            rowWidth += glyph->advance_;
            if (j + 1 < count)
                rowWidth += face->GetKerning(d, text[j + 1]);
        }
        // A hyphen breaks only if the row still fits with the hyphen included; e.g. with maxWidth
        // 100, rowWidth 80 and 8-pixel glyphs, the hyphen in "ab-cd" reaches 104, so the word
        // overflows at the hyphen instead.
        if (d == '-' && rowWidth <= maxWidth)
        {
            nextBreak = j + 1;
            return true;
        }
        if (rowWidth > maxWidth)
        {
            overflow = j;
            return false;
        }
    }
    // Reaching the end of the text counts as a break but leaves nextBreak unchanged.
    return true;
}

}

// Text ignores parent opacity by default, and the attribute default below is changed to match.
Text::Text(Context* context) : UIElement(context) { SetUseDerivedOpacity(false); }

Text::~Text() = default;

void Text::RegisterObject(Context* context)
{
    context->RegisterFactory<Text>("UI");

    context->CopyBaseAttributes<UIElement, Text>();
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Use Derived Opacity", false);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Font", GetFontAttr, SetFontAttr, ResourceRef, ResourceRef(Font::GetTypeStatic()),
        AM_FILE);
    MORVEK_ATTRIBUTE("Font Size", int, fontSize_, 12, AM_FILE);
    MORVEK_ATTRIBUTE("Text", String, text_, String::EMPTY, AM_FILE);
    MORVEK_ENUM_ATTRIBUTE("Text Alignment", textAlignment_, horizontalAlignmentNames, static_cast<int>(HA_LEFT),
        AM_FILE);
    MORVEK_ATTRIBUTE("Row Spacing", float, rowSpacing_, 1.0f, AM_FILE);
    MORVEK_ATTRIBUTE("Word Wrap", bool, wordWrap_, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Selection Color", GetSelectionColor, SetSelectionColor, Color,
        Color(0.0f, 0.0f, 0.0f, 0.0f), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Hover Color", GetHoverColor, SetHoverColor, Color, Color(0.0f, 0.0f, 0.0f, 0.0f),
        AM_FILE);
    MORVEK_ENUM_ATTRIBUTE("Text Effect", textEffect_, textEffectNames, static_cast<int>(TE_NONE), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Effect Color", GetEffectColor, SetEffectColor, Color, Color::BLACK, AM_FILE);
}

void Text::ApplyAttributes()
{
    // Attribute loading wrote text_ and fontSize_ directly, so the code points are decoded again,
    // the size is raised to at least 1 and the selection is fitted to the new text before the
    // relayout.
    UIElement::ApplyAttributes();
    DecodeText();
    fontSize_ = Max(fontSize_, 1);
    ClampSelection();
    UpdateText();
}

bool Text::SetFont(const String& fontName, int size)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // Without a cache the font is null, so the call fails and the current font stays.
    return SetFont(cache ? cache->GetResource<Font>(fontName) : nullptr, size);
}

bool Text::SetFont(Font* font, int size)
{
    if (!font)
        return false;
    // The same font and size returns true without a relayout; a size below 1 is stored as 1.
    if (font != font_ || size != fontSize_)
    {
        font_ = font;
        fontSize_ = Max(size, 1);
        UpdateText();
    }
    return true;
}

void Text::SetText(const String& text)
{
    // There is no equality check: every call decodes and lays out the text again.
    text_ = text;
    DecodeText();
    ClampSelection();
    UpdateText();
}

void Text::SetTextAlignment(HorizontalAlignment align)
{
    if (align != textAlignment_)
    {
        textAlignment_ = align;
        // Alignment only moves row starts, so the rows stay and only the placements are redone.
        charLocationsDirty_ = true;
    }
}

void Text::SetRowSpacing(float spacing)
{
    if (spacing != rowSpacing_)
    {
        // The comparison uses the requested value; e.g. 0.2 is stored as 0.5.
        rowSpacing_ = Max(spacing, MIN_ROW_SPACING);
        UpdateText();
    }
}

void Text::SetWordwrap(bool enable)
{
    if (enable != wordWrap_)
    {
        wordWrap_ = enable;
        UpdateText();
    }
}

void Text::SetSelection(unsigned start, unsigned length)
{
    selectionStart_ = start;
    selectionLength_ = length;
    // E.g. with 5 characters, (7, 3) becomes start 4, length 1.
    ClampSelection();
}

void Text::ClearSelection()
{
    selectionStart_ = 0;
    selectionLength_ = 0;
}

// An index past the last row gives 0.
int Text::GetRowWidths(unsigned index) const { return index < rowWidths_.Size() ? rowWidths_[index] : 0; }

IntVector2 Text::GetCharPositions(unsigned index)
{
    if (charLocationsDirty_)
        UpdatePlacements();
    if (charLocations_.Empty())
        return IntVector2::ZERO;
    // charLocations_ holds one entry per character plus one for the end of the text, so any index
    // past the last character returns the end position; the list is empty until placements have
    // been built with a font face.
    return charLocations_[Min(index, charLocations_.Size() - 1)].position_;
}

IntVector2 Text::GetCharSizes(unsigned index)
{
    if (charLocationsDirty_)
        UpdatePlacements();
    if (charLocations_.Size() < 2)
        return IntVector2::ZERO;
    // The clamp stops at the last real character and skips the zero-sized end entry; fewer than
    // two entries means there are no characters.
    return charLocations_[Min(index, charLocations_.Size() - 2)].size_;
}

int Text::GetRowStart(unsigned rowIndex) const
{
    int x = GetIndentWidth();
    const int rowWidth = GetRowWidths(rowIndex);
    // E.g. with width 200 and a 150-wide row, centring adds 25 and right alignment adds 50; a row
    // wider than the element starts left of the indent.
    if (textAlignment_ == HA_CENTER)
        x += (GetWidth() - rowWidth) / 2;
    else if (textAlignment_ == HA_RIGHT)
        x += GetWidth() - rowWidth;
    return x;
}

void Text::SetFontAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // Sets the font without a relayout; ApplyAttributes lays the text out afterwards.
    font_ = cache ? cache->GetResource<Font>(value.name) : nullptr;
}

ResourceRef Text::GetFontAttr() const { return MakeResourceRef<Font>(font_); }

void Text::OnResize()
{
    // Wrapped rows depend on the width, so wrapping is redone, passing onResize so that no new
    // parent layout starts; unwrapped rows only shift with alignment.
    if (wordWrap_)
        UpdateText(true);
    else
        charLocationsDirty_ = true;
}

void Text::OnIndentSet() { charLocationsDirty_ = true; }

bool Text::FilterImplicitAttributes(XMLElement& dest) const
{
    if (!UIElement::FilterImplicitAttributes(dest))
        return false;
    // When the width follows the text, the size attributes are derived, so they are left out of
    // the saved XML; any failed removal fails the filter.
    if (!IsFixedWidth())
    {
        if (!RemoveChildXML(dest, "Size") || !RemoveChildXML(dest, "Min Size") || !RemoveChildXML(dest, "Max Size"))
            return false;
    }
    return true;
}

void Text::DecodeText()
{
    unicodeText_.Clear();
    for (unsigned i = 0; i < text_.Length();)
        unicodeText_.Push(text_.NextUTF8Char(i));
}

void Text::ClampSelection()
{
    const unsigned count = unicodeText_.Size();
    if (!count)
    {
        selectionStart_ = 0;
        selectionLength_ = 0;
        return;
    }
    if (selectionStart_ >= count)
        selectionStart_ = count - 1;
    if (selectionLength_ > count - selectionStart_)
        selectionLength_ = count - selectionStart_;
}

void Text::UpdateText(bool onResize)
{
    // The rows and printed text are cleared first; if the font has no face at this size, the
    // function returns with both empty and skips the parent layout.
    rowWidths_.Clear();
    printText_.Clear();

    if (font_)
    {
        FontFace* face = font_->GetFace(fontSize_);
        if (!face)
            return;

        rowHeight_ = face->GetRowHeight();
        if (!wordWrap_)
        {
            const unsigned count = unicodeText_.Size();
            printText_ = unicodeText_;
            // Without wrapping every character prints, so the map is the identity.
            printToText_.Resize(count);
            for (unsigned i = 0; i < count; ++i)
                printToText_[i] = i;
        }
        else
            WrapText(face);
        // Measuring sets the element's size and marks the placements dirty.
        MeasureRows(face);
    }
    else
    {
        // Without a font nothing is placed; the element keeps its size.
        for (PODVector<GlyphPlacement>& placements : pageGlyphLocations_)
            placements.Clear();
    }

    if (wordWrap_ && !onResize)
    {
        // A resize that answers the parent's layout must not start another one.
        UIElement* parent = GetParent();
        if (parent && parent->GetLayoutMode() != LM_FREE)
            parent->UpdateLayout();
    }
}

void Text::WrapText(FontFace* face)
{
    const unsigned count = unicodeText_.Size();
    // Wrapping uses the current width, and OnResize wraps again whenever that width changes.
    const int maxWidth = GetWidth();
    unsigned nextBreak = 0;
    unsigned lineStart = 0;
    int rowWidth = 0;
    printToText_.Clear();
    for (unsigned i = 0; i < count; ++i)
    {
        // A hard line feed prints as a break mapped to its own index; nextBreak = i makes the next
        // character search for its word's break.
        if (unicodeText_[i] == LINE_FEED)
        {
            PushRowBreak(Min(i, count - 1));
            rowWidth = 0;
            nextBreak = lineStart = i;
            continue;
        }

        unsigned overflow = i;
        // A break is searched only once the scan has reached the previous break point, that is, at
        // the start of each word or separator.
        if (nextBreak <= i && !FindWordBreak(face, unicodeText_, i, rowWidth, maxWidth, nextBreak, overflow))
        {
            // The word began the row: it has no break point, so it is cut where it overflows.
            if (nextBreak == lineStart)
            {
                // E.g. with maxWidth 20, 8-pixel glyphs and no kerning, "abcdef" at a row start
                // overflows at index 2, which prints "ab" and lets "c" open the next row; the
                // search from index 3 then overflows at 4, giving "cd", and then "ef".
                for (; i < overflow; ++i)
                {
                    printText_.Push(unicodeText_[i]);
                    printToText_.Push(i);
                }
            }
            // Spaces at a row break are not printed.
            while (!printText_.Empty() && printText_.Back() == ' ')
            {
                printText_.Pop();
                printToText_.Pop();
            }
            // The break maps to i, the first character of the new row; when the word did not start
            // the row it moves down whole, so for "hello world" the trailing space is popped and
            // the break is mapped to the "w".
            PushRowBreak(Min(i, count - 1));
            rowWidth = 0;
            nextBreak = lineStart = i;
        }

        if (i < count)
        {
            const unsigned c = unicodeText_[i];
            if (const Glyph* glyph = face->GetGlyph(c))
            {
                rowWidth += glyph->advance_;
                if (i + 1 < count)
                    rowWidth += face->GetKerning(c, unicodeText_[i + 1]);
            }
            // A character that still does not fit is left out of the print text and takes its
            // placement from the next printed entry.
            if (rowWidth <= maxWidth)
            {
                printText_.Push(c);
                printToText_.Push(i);
            }
        }
    }
}

void Text::PushRowBreak(unsigned textIndex)
{
    // Several print entries can share one source index, since a wrap break takes the index of the
    // character after it.
    printText_.Push(LINE_FEED);
    printToText_.Push(textIndex);
}

void Text::MeasureRows(FontFace* face)
{
    // Truncated: a spacing of 1.5 on a 13-pixel row gives 19.
    const int spacedRowHeight = (int)(rowSpacing_ * (float)rowHeight_);
    int width = 0;
    int height = 0;
    int rowWidth = 0;
    const unsigned printCount = printText_.Size();
    for (unsigned i = 0; i < printCount; ++i)
    {
        const unsigned c = printText_[i];
        if (c != LINE_FEED)
        {
            if (const Glyph* glyph = face->GetGlyph(c))
            {
                rowWidth += glyph->advance_;
                if (i + 1 < printCount)
                    rowWidth += face->GetKerning(c, printText_[i + 1]);
            }
        }
        else
        {
            width = Max(width, rowWidth);
            height += spacedRowHeight;
            rowWidths_.Push(rowWidth);
            rowWidth = 0;
        }
    }
    // A last row counts only if it has width, so text ending in a line feed adds no empty row,
    // while empty text still gets one row's height below.
    if (rowWidth)
    {
        width = Max(width, rowWidth);
        height += spacedRowHeight;
        rowWidths_.Push(rowWidth);
    }
    if (!height)
        height = spacedRowHeight;

    if (!IsFixedWidth())
    {
        // Unwrapped text cannot be narrowed below its widest row; wrapped text can be, because it
        // wraps again to fit.
        SetMinWidth(wordWrap_ ? 0 : width);
        SetWidth(width);
    }
    // The height always follows the rows, whether or not the width is fixed.
    SetFixedHeight(height);
    charLocationsDirty_ = true;
}

void Text::UpdatePlacements()
{
    if (!font_)
        return;
    FontFace* face = font_->GetFace(fontSize_);
    if (!face)
        return;
    // Remembered so that GetBatches can tell when the font's face at this size has changed.
    fontFace_ = face;

    const int spacedRowHeight = (int)(rowSpacing_ * (float)rowHeight_);
    const unsigned count = unicodeText_.Size();
    charLocations_.Resize(count + 1);
    pageGlyphLocations_.Resize(face->GetTextures().Size());
    for (PODVector<GlyphPlacement>& placements : pageGlyphLocations_)
        placements.Clear();

    // A glyph offset applied to the whole text, on top of each row start.
    const IntVector2 offset = font_->GetTotalGlyphOffset(fontSize_);
    unsigned rowIndex = 0;
    unsigned lastFilled = 0;
    bool anyFilled = false;
    int x = GetRowStart(rowIndex) + offset.x;
    int y = offset.y;
    const unsigned printCount = printText_.Size();
    for (unsigned i = 0; i < printCount; ++i)
    {
        CharPlacement loc;
        loc.position_ = IntVector2(x, y);
        const unsigned c = printText_[i];
        if (c != LINE_FEED)
        {
            const Glyph* glyph = face->GetGlyph(c);
            // A code point without a glyph gets zero width and does not move the pen.
            loc.size_ = IntVector2(glyph ? glyph->advance_ : 0, rowHeight_);
            if (glyph)
            {
                // A glyph rendered just now may have opened a page: it is drawn at once, not after the
                // next layout.
                if (glyph->page_ >= pageGlyphLocations_.Size() && glyph->page_ < face->GetTextures().Size())
                    pageGlyphLocations_.Resize(face->GetTextures().Size());
                if (glyph->page_ < pageGlyphLocations_.Size())
                    pageGlyphLocations_[glyph->page_].Push(GlyphPlacement{x, y, glyph});
                x += glyph->advance_;
                if (i + 1 < printCount)
                    x += face->GetKerning(c, printText_[i + 1]);
            }
        }
        else
        {
            // The zero size marks a break, so the selection drawing skips it.
            loc.size_ = IntVector2::ZERO;
            ++rowIndex;
            x = GetRowStart(rowIndex) + offset.x;
            y += spacedRowHeight;
        }

        // Characters dropped at a row break share the break's placement.
        const unsigned source = printToText_[i];
        // Source indices from just after the last one written up to this entry's source take this
        // placement, so each index is written once. For "hello world" wrapped after "hello", the
        // break maps to 6, so indices 5 (the popped space) and 6 take the row-end placement, and
        // the following "w", also mapped to 6, writes nothing.
        for (unsigned j = anyFilled ? lastFilled + 1 : 0; j <= source && j < count; ++j)
            charLocations_[j] = loc;
        if (!anyFilled || source > lastFilled)
        {
            lastFilled = source;
            anyFilled = true;
        }
    }
    // The end entry is the pen after the last printed character, returned for any index past the
    // text.
    charLocations_[count].position_ = IntVector2(x, y);
    charLocations_[count].size_ = IntVector2::ZERO;

    charLocationsDirty_ = false;
}

void Text::GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor)
{
    FontFace* face = font_ ? font_->GetFace(fontSize_) : nullptr;
    if (!face)
    {
        SetHovering(false);
        return;
    }

    // Placements are rebuilt when they are dirty or when the face object has changed since they
    // were built.
    if (charLocationsDirty_ || !fontFace_ || fontFace_.Get() != face)
        UpdatePlacements();
    else if (face->HasMutableGlyphs())
    {
        // Glyphs rendered since the layout must be on their pages before drawing.
        for (unsigned c : printText_)
            face->GetGlyph(c);
    }

    const bool hovering = IsHovering();
    const bool selected = IsSelected();
    if ((hovering && hoverColor_.a > 0.0f) || (selected && selectionColor_.a > 0.0f))
    {
        // When a hovered, selected element has both colours visible, the background uses their
        // midpoint.
        const bool both = hovering && selected && hoverColor_.a > 0.0f && selectionColor_.a > 0.0f;
        QuadBatch batch(this, BLEND_ALPHA, currentScissor, nullptr, &vertexData);
        batch.SetColor(both ? selectionColor_.Lerp(hoverColor_, 0.5f)
                            : (selected && selectionColor_.a > 0.0f ? selectionColor_ : hoverColor_));
        batch.AddQuad(0, 0, GetWidth(), GetHeight(), 0, 0);
        QuadBatch::AddOrMerge(batch, batches);
    }

    // Per-character selection is drawn only when the whole element is not selected, and the size
    // check keeps the selected indices inside the placements.
    if (!selected && selectionLength_ && charLocations_.Size() >= selectionStart_ + selectionLength_ &&
        selectionColor_.a > 0.0f)
    {
        QuadBatch batch(this, BLEND_ALPHA, currentScissor, nullptr, &vertexData);
        batch.SetColor(selectionColor_);
        IntVector2 start = charLocations_[selectionStart_].position_;
        IntVector2 end = start;
        for (unsigned i = selectionStart_; i < selectionStart_ + selectionLength_; ++i)
        {
            const CharPlacement& loc = charLocations_[i];
            if (loc.size_ == IntVector2::ZERO)
                continue;
            // Zero-sized entries (breaks and glyph-less characters) are skipped; a change of row
            // emits the quad built so far and starts a new one, so a selection spanning two rows
            // gives two quads.
            if (loc.position_.y != start.y)
            {
                batch.AddQuad(start.x, start.y, end.x - start.x, end.y - start.y, 0, 0);
                start = loc.position_;
                end = start + loc.size_;
            }
            else
            {
                end.x += loc.size_.x;
                end.y = Max(end.y, start.y + loc.size_.y);
            }
        }
        if (end != start)
            batch.AddQuad(start.x, start.y, end.x - start.x, end.y - start.y, 0, 0);
        QuadBatch::AddOrMerge(batch, batches);
    }

    // Distance-field fonts draw without shadow or stroke.
    const TextEffect effect = font_->IsDistanceFieldFont() ? TE_NONE : textEffect_;
    const Vector<SharedPtr<Texture2D>>& textures = face->GetTextures();
    const unsigned pages = Min(textures.Size(), pageGlyphLocations_.Size());
    for (unsigned n = 0; n < pages; ++n)
    {
        Texture2D* texture = textures[n];
        QuadBatch batch(this, BLEND_ALPHA, currentScissor, texture, &vertexData);
        // The guard keeps a zero-sized page from dividing by zero.
        if (texture->GetWidth() > 0 && texture->GetHeight() > 0)
            batch.invTextureSize_ = Vector2(1.0f / (float)texture->GetWidth(), 1.0f / (float)texture->GetHeight());
        const PODVector<GlyphPlacement>& placements = pageGlyphLocations_[n];
        if (effect == TE_SHADOW)
            AppendGlyphQuads(batch, placements, 1, 1, &effectColor_, effectDepthBias_);
        else if (effect == TE_STROKE)
        {
            // The eight neighbouring one-pixel offsets, which together outline each glyph.
            static const int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
            for (const auto& o : offsets)
                AppendGlyphQuads(batch, placements, o[0], o[1], &effectColor_, effectDepthBias_);
        }
        // The plain glyphs come last in the batch, with the batch's default colour and no depth
        // bias.
        AppendGlyphQuads(batch, placements, 0, 0, nullptr, 0.0f);
        QuadBatch::AddOrMerge(batch, batches);
    }

    // The hover flag is cleared after each draw, as for any element drawn here.
    SetHovering(false);
}

void Text::AppendGlyphQuads(QuadBatch& batch, const PODVector<GlyphPlacement>& placements, int dx, int dy,
    const Color* color, float depthBias)
{
    if (color)
        batch.SetColor(*color);
    else
        batch.SetDefaultColor();
    // Remembers where this call's vertices begin, so the depth bias touches only them.
    const unsigned start = batch.vertexData_->Size();
    for (const GlyphPlacement& placement : placements)
    {
        const Glyph& glyph = *placement.glyph_;
        // Spaces and other empty glyphs cover nothing.
        if (glyph.width_ <= 0 || glyph.height_ <= 0)
            continue;
        // The glyph's offset places its bitmap relative to the pen, and the texture rectangle is
        // the glyph's area on its page.
        batch.AddQuad(placement.x_ + glyph.offsetX_ + dx, placement.y_ + glyph.offsetY_ + dy, glyph.width_,
            glyph.height_, glyph.x_, glyph.y_, glyph.width_, glyph.height_);
    }
    if (depthBias != 0.0f)
    {
        PODVector<float>& data = *batch.vertexData_;
        // The depth is the third float of each vertex.
        for (unsigned i = start + 2; i < data.Size(); i += QuadBatch::FLOATS_PER_VERTEX)
            data[i] += depthBias;
    }
}

}
