// The default UI style and its texture atlas. The atlas is drawn by the generator here;
// MORVEK_WRITE_UI_TEXTURE=1 writes it (and the cursor image, Cursor.png) into bin/CoreData/Textures, and the tests
// check that the committed files hold what the generators make.
#include "UITestSupport.h"

#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/DropDownList.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>

using namespace MorvekTest;

namespace
{

constexpr int ATLAS_SIZE = 128;
constexpr int CELL = 16;

String CoreData(const char* name) { return String(MORVEK_SOURCE_DIR "/bin/CoreData/") + name; }

// The look of one framed cell: a vertical fill gradient inside a one-texel outline, with a bevel line inside it
// that is light along the top and left and dark along the bottom and right (or the other way round, sunken).
struct Frame
{
    Color top;
    Color bottom;
    Color outline;
    float bevel; // brightness added along the lit edges and taken along the shaded ones
};

Color Shade(const Color& color, float amount)
{
    return Color(Clamp(color.r + amount, 0.0f, 1.0f), Clamp(color.g + amount, 0.0f, 1.0f),
        Clamp(color.b + amount, 0.0f, 1.0f), color.a);
}

void DrawFrame(Image& image, int x0, int y0, const Frame& frame)
{
    for (int y = 0; y < CELL; ++y)
    {
        for (int x = 0; x < CELL; ++x)
        {
            Color color;
            const bool edge = x == 0 || y == 0 || x == CELL - 1 || y == CELL - 1;
            // Corners are cut off, so that the frame reads as slightly rounded.
            const bool corner = (x == 0 || x == CELL - 1) && (y == 0 || y == CELL - 1);
            if (corner)
                color = Color(0.0f, 0.0f, 0.0f, 0.0f);
            else if (edge)
                color = frame.outline;
            else
            {
                const float t = static_cast<float>(y - 1) / static_cast<float>(CELL - 3);
                color = frame.top.Lerp(frame.bottom, t);
                if (x == 1 || y == 1)
                    color = Shade(color, frame.bevel);
                else if (x == CELL - 2 || y == CELL - 2)
                    color = Shade(color, -frame.bevel);
            }
            image.SetPixel(x0 + x, y0 + y, color);
        }
    }
}

// A thick tick from the lower left up to the upper right.
void DrawCheckMark(Image& image, int x0, int y0, const Color& color)
{
    for (int x = 4; x <= 11; ++x)
    {
        // Down for the short stroke, then up for the long one.
        const int y = x <= 6 ? 7 + (x - 4) : 9 - (x - 6);
        for (int dy = 0; dy < 2; ++dy)
            image.SetPixel(x0 + x, y0 + y + dy, color);
    }
}

// A cross of two diagonal strokes, two texels thick, for close buttons.
void DrawCross(Image& image, int x0, int y0, const Color& color)
{
    for (int i = 4; i <= 11; ++i)
    {
        for (int d = 0; d < 2; ++d)
        {
            const int along = Min(i + d, 11);
            image.SetPixel(x0 + i, y0 + along, color);
            image.SetPixel(x0 + CELL - 1 - i, y0 + along, color);
        }
    }
}

SharedPtr<Image> GenerateAtlas(Context* context)
{
    SharedPtr<Image> image(new Image(context));
    image->SetSize(ATLAS_SIZE, ATLAS_SIZE, 4);
    std::fill(image->GetData(), image->GetData() + ATLAS_SIZE * ATLAS_SIZE * 4, 0);

    const Color outline(0.08f, 0.09f, 0.11f);
    // Row 0: the plain panel.
    DrawFrame(*image, 0, 0, {Color(0.27f, 0.29f, 0.33f), Color(0.22f, 0.24f, 0.27f), outline, 0.06f});
    // Row 1: buttons, normal, hovered, pressed, pressed and hovered (the hover and pressed offsets add up).
    const Color up(0.42f, 0.45f, 0.50f);
    const Color down(0.32f, 0.35f, 0.39f);
    DrawFrame(*image, 0, CELL, {up, down, outline, 0.10f});
    DrawFrame(*image, CELL, CELL, {Shade(up, 0.08f), Shade(down, 0.08f), outline, 0.10f});
    DrawFrame(*image, 2 * CELL, CELL, {Shade(down, -0.08f), Shade(up, -0.08f), outline, -0.10f});
    DrawFrame(*image, 3 * CELL, CELL, {down, up, outline, -0.10f});
    // Row 2: check boxes, unchecked, unchecked hovered, checked, checked hovered.
    const Color well(0.14f, 0.15f, 0.17f);
    const Color tick(0.55f, 0.85f, 0.45f);
    for (int checked = 0; checked < 2; ++checked)
    {
        for (int hover = 0; hover < 2; ++hover)
        {
            const int x = (2 * checked + hover) * CELL;
            const Color frameOutline = hover ? Color(0.45f, 0.55f, 0.70f) : outline;
            DrawFrame(*image, x, 2 * CELL, {well, Shade(well, 0.05f), frameOutline, -0.04f});
            if (checked)
                DrawCheckMark(*image, x, 2 * CELL, tick);
        }
    }
    // Row 3: close buttons, the button frames of row 1 with a cross, light over the raised ones and lit up on
    // hover.
    const Color cross(0.86f, 0.88f, 0.92f);
    for (int cell = 0; cell < 4; ++cell)
    {
        for (int y = 0; y < CELL; ++y)
        {
            for (int x = 0; x < CELL; ++x)
                image->SetPixel(cell * CELL + x, 3 * CELL + y, image->GetPixel(cell * CELL + x, CELL + y));
        }
        const bool hover = cell == 1 || cell == 3;
        DrawCross(*image, cell * CELL, 3 * CELL, hover ? Color(1.0f, 0.62f, 0.55f) : cross);
    }
    return image;
}

// ---- The cursor image (Textures/Cursor.png) ----
// Each shape is a white (or tinted) figure with a black outline in a cell of its own, drawn from line segments
// and, for the arrows, a filled outline polygon. Distances are measured from pixel centres.

constexpr int CURSOR_CELL = 24;
constexpr int CURSOR_COLUMNS = 4;
constexpr int CURSOR_ROWS = 2;

struct CursorFigure
{
    const char* name;
    // Line segments as x0 y0 x1 y1, ended by a segment of four -1s.
    int segments[10][4];
    // Whether the pointer arrow is drawn, filled.
    bool arrow;
    Color fill;
    IntVector2 hotSpot;
};

// The pointer arrow, tip at the top left.
const Vector2 arrowPoints[] = {{1.5f, 1.5f}, {1.5f, 17.5f}, {5.5f, 13.5f}, {8.5f, 20.0f}, {11.0f, 19.0f}, {8.0f, 12.5f},
    {13.5f, 12.5f}};

float SegmentDistance(const Vector2& p, const Vector2& a, const Vector2& b)
{
    const Vector2 ab = b - a;
    const float lengthSquared = ab.DotProduct(ab);
    const float t = lengthSquared > 0.0f ? Clamp((p - a).DotProduct(ab) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    return (p - (a + ab * t)).Length();
}

bool InsideArrow(const Vector2& p)
{
    bool inside = false;
    const unsigned count = sizeof(arrowPoints) / sizeof(arrowPoints[0]);
    for (unsigned i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector2& a = arrowPoints[i];
        const Vector2& b = arrowPoints[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

const Color acceptColor(0.55f, 0.95f, 0.50f);
const Color rejectColor(0.95f, 0.35f, 0.30f);

// In cell order, left to right and top to bottom.
const CursorFigure cursorFigures[CURSOR_COLUMNS * CURSOR_ROWS] = {
    {"Normal", {{-1, -1, -1, -1}}, true, Color::WHITE, {2, 3}},
    {"IBeam", {{12, 4, 12, 20}, {9, 4, 15, 4}, {9, 20, 15, 20}, {-1, -1, -1, -1}}, false, Color::WHITE, {12, 12}},
    {"ResizeVertical",
        {{12, 3, 12, 21}, {12, 3, 8, 7}, {12, 3, 16, 7}, {12, 21, 8, 17}, {12, 21, 16, 17}, {-1, -1, -1, -1}}, false,
        Color::WHITE, {12, 12}},
    {"ResizeHorizontal",
        {{3, 12, 21, 12}, {3, 12, 7, 8}, {3, 12, 7, 16}, {21, 12, 17, 8}, {21, 12, 17, 16}, {-1, -1, -1, -1}}, false,
        Color::WHITE, {12, 12}},
    {"ResizeDiagonalTopLeft",
        {{5, 5, 19, 19}, {5, 5, 5, 11}, {5, 5, 11, 5}, {19, 19, 19, 13}, {19, 19, 13, 19}, {-1, -1, -1, -1}}, false,
        Color::WHITE, {12, 12}},
    {"ResizeDiagonalTopRight",
        {{19, 5, 5, 19}, {19, 5, 13, 5}, {19, 5, 19, 11}, {5, 19, 5, 13}, {5, 19, 11, 19}, {-1, -1, -1, -1}}, false,
        Color::WHITE, {12, 12}},
    {"AcceptDrop", {{-1, -1, -1, -1}}, true, acceptColor, {2, 3}},
    {"RejectDrop",
        {{6, 6, 18, 18}, {12, 4, 18, 6}, {18, 6, 20, 12}, {20, 12, 18, 18}, {18, 18, 12, 20}, {12, 20, 6, 18},
            {6, 18, 4, 12}, {4, 12, 6, 6}, {6, 6, 12, 4}, {-1, -1, -1, -1}},
        false, rejectColor, {12, 12}},
};

SharedPtr<Image> GenerateCursorImage(Context* context)
{
    const int width = CURSOR_CELL * CURSOR_COLUMNS;
    const int height = CURSOR_CELL * CURSOR_ROWS;
    SharedPtr<Image> image(new Image(context));
    image->SetSize(width, height, 4);
    std::fill(image->GetData(), image->GetData() + width * height * 4, 0);

    for (int cell = 0; cell < CURSOR_COLUMNS * CURSOR_ROWS; ++cell)
    {
        const CursorFigure& figure = cursorFigures[cell];
        const int x0 = (cell % CURSOR_COLUMNS) * CURSOR_CELL;
        const int y0 = (cell / CURSOR_COLUMNS) * CURSOR_CELL;
        for (int y = 0; y < CURSOR_CELL; ++y)
        {
            for (int x = 0; x < CURSOR_CELL; ++x)
            {
                const Vector2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                float distance = 1000.0f;
                for (const auto& s : figure.segments)
                {
                    if (s[0] < 0)
                        break;
                    const Vector2 a(static_cast<float>(s[0]) + 0.5f, static_cast<float>(s[1]) + 0.5f);
                    const Vector2 b(static_cast<float>(s[2]) + 0.5f, static_cast<float>(s[3]) + 0.5f);
                    distance = Min(distance, SegmentDistance(p, a, b));
                }
                bool filled = distance <= 1.0f;
                bool outlined = distance <= 2.0f;
                if (figure.arrow && InsideArrow(p))
                {
                    float edge = 1000.0f;
                    const unsigned count = sizeof(arrowPoints) / sizeof(arrowPoints[0]);
                    for (unsigned i = 0, j = count - 1; i < count; j = i++)
                        edge = Min(edge, SegmentDistance(p, arrowPoints[i], arrowPoints[j]));
                    outlined = true;
                    filled = edge > 1.0f;
                }
                if (filled)
                    image->SetPixel(x0 + x, y0 + y, figure.fill);
                else if (outlined)
                    image->SetPixel(x0 + x, y0 + y, Color::BLACK);
            }
        }
    }
    return image;
}

// ---- End of the cursor image ----

// The value a style gives an attribute, as written in the file; empty when it gives none.
String StyleValue(const XMLElement& styleElem, const char* name)
{
    String value;
    for (XMLElement attr = styleElem.GetChild("attribute"); attr; attr = attr.GetNext("attribute"))
    {
        if (attr.GetAttribute("name") == name)
            value = attr.GetAttribute("value");
    }
    return value;
}

// Styles named after the part of a widget they dress rather than a class, with the class of that part.
struct PartStyle
{
    const char* name;
    StringHash type;
};

const PartStyle partStyles[] = {
    {"LE_Text", Text::GetTypeStatic()},
    {"LE_Cursor", BorderImage::GetTypeStatic()},
    {"DebugHudText", Text::GetTypeStatic()},
    {"ConsoleText", Text::GetTypeStatic()},
    {"ConsoleHighlightedText", Text::GetTypeStatic()},
    // The file selector's parts.
    {"FileSelector", Morvek::Window::GetTypeStatic()},
    {"FileSelectorTitleText", Text::GetTypeStatic()},
    {"CloseButton", Button::GetTypeStatic()},
    {"FileSelectorButtonText", Text::GetTypeStatic()},
    {"FileSelectorLayout", UIElement::GetTypeStatic()},
    {"EditorSeparator", UIElement::GetTypeStatic()},
    {"FileSelectorListView", ListView::GetTypeStatic()},
    {"FileSelectorLineEdit", LineEdit::GetTypeStatic()},
    {"FileSelectorFilterList", DropDownList::GetTypeStatic()},
    {"FileSelectorButton", Button::GetTypeStatic()},
    {"FileSelectorFilterText", Text::GetTypeStatic()},
    {"FileSelectorListText", Text::GetTypeStatic()},
};

bool IsPartStyle(const String& name)
{
    return std::any_of(std::begin(partStyles), std::end(partStyles),
        [&](const PartStyle& style) { return name == style.name; });
}

class DefaultStyleTest : public UIFixture
{
protected:
    DefaultStyleTest() : ui_(new UI(context_)) { context_->RegisterSubsystem(ui_); }

    SharedPtr<XMLFile> LoadStyle()
    {
        SharedPtr<XMLFile> style(new XMLFile(context_));
        File file(context_, CoreData("UI/DefaultStyle.xml"));
        EXPECT_TRUE(file.IsOpen());
        EXPECT_TRUE(style->Load(file));
        return style;
    }

    SharedPtr<UI> ui_;
};

}

TEST_F(DefaultStyleTest, TheAtlasAndTheCursorImageAreCurrent)
{
    struct Case
    {
        const char* file;
        SharedPtr<Image> generated;
    };
    const Case cases[] = {{"Textures/UI.png", GenerateAtlas(context_)},
        {"Textures/Cursor.png", GenerateCursorImage(context_)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const Image& generated = *c.generated;
        if (std::getenv("MORVEK_WRITE_UI_TEXTURE"))
        {
            ASSERT_TRUE(generated.SavePNG(CoreData(c.file)));
        }
        // Compared by pixels: another PNG encoder may compress the same pixels differently.
        File file(context_, CoreData(c.file));
        ASSERT_TRUE(file.IsOpen());
        Image committed(context_);
        ASSERT_TRUE(committed.Load(file));
        ASSERT_EQ(generated.GetWidth(), committed.GetWidth());
        ASSERT_EQ(generated.GetHeight(), committed.GetHeight());
        ASSERT_EQ(4u, committed.GetComponents());
        const unsigned bytes = static_cast<unsigned>(generated.GetWidth() * generated.GetHeight() * 4);
        EXPECT_TRUE(std::equal(committed.GetData(), committed.GetData() + bytes, generated.GetData()))
            << "the file differs from its generator";
    }
}

// Every styled class gets a texture, an image rect inside the atlas with something drawn in it, and borders;
// the offsets of the looks land on drawn cells too.
TEST_F(DefaultStyleTest, EveryStyledClassLooksUsable)
{
    SharedPtr<XMLFile> style = LoadStyle();
    SharedPtr<Image> atlas = GenerateAtlas(context_);
    auto drawn = [&](const IntRect& rect) {
        if (rect.left < 0 || rect.top < 0 || rect.right > ATLAS_SIZE || rect.bottom > ATLAS_SIZE || rect.Width() <= 0 ||
            rect.Height() <= 0)
            return false;
        return atlas->GetPixel(rect.left + rect.Width() / 2, rect.top + rect.Height() / 2).a > 0.5f;
    };

    unsigned styles = 0;
    for (XMLElement styleElem = style->GetRoot("elements").GetChild("element"); styleElem;
         styleElem = styleElem.GetNext("element"))
    {
        const String type = styleElem.GetAttribute("type");
        SCOPED_TRACE(type.CString());
        // The cursor draws from its own image (checked below); the tool tip and its parts are laid out by a window
        // test.
        if (type == "Cursor" || type.StartsWith("ToolTip"))
            continue;
        ++styles;
        if (IsPartStyle(type))
            continue;
        // A style named after no class (a list's overlay boxes) is tried on the class of the style it names.
        const String baseStyle = styleElem.GetAttribute("style");
        SharedPtr<Object> object = context_->CreateObject(StringHash(type));
        if (!object)
            object = context_->CreateObject(StringHash(baseStyle));
        ASSERT_TRUE(object);
        if (Text* text = dynamic_cast<Text*>(object.Get()))
        {
            // Without a resource cache the font stays unloaded: the style names a font that ships with the data.
            ASSERT_TRUE(text->SetStyleAuto(style));
            const String font = StyleValue(styleElem, "Font");
            EXPECT_EQ(String("Font;Fonts/DejaVuSans.ttf"), font);
            EXPECT_TRUE(std::filesystem::exists(CoreData("Fonts/DejaVuSans.ttf").CString()));
            EXPECT_GT(text->GetFontSize(), 0);
            continue;
        }
        ASSERT_TRUE(object->IsInstanceOf<UIElement>());
        ASSERT_TRUE(static_cast<UIElement*>(object.Get())->SetStyle(type, style));
        // Scroll bars and views draw nothing themselves: their parts' styles give the looks.
        if (!object->IsInstanceOf<BorderImage>())
            continue;
        BorderImage* image = static_cast<BorderImage*>(object.Get());
        // Without a resource cache the texture itself stays unloaded (the window test draws it): read the value.
        const String texture = StyleValue(styleElem, "Texture");
        if (baseStyle.Empty())
        {
            EXPECT_EQ(String("Texture2D;Textures/UI.png"), texture);
        }
        EXPECT_TRUE(drawn(image->GetImageRect()));
        EXPECT_NE(IntRect::ZERO, image->GetBorder());
        const IntRect& rect = image->GetImageRect();
        IntVector2 offsets[3] = {image->GetHoverOffset(), IntVector2::ZERO, IntVector2::ZERO};
        if (Button* button = dynamic_cast<Button*>(object.Get()))
            offsets[1] = button->GetPressedOffset();
        if (CheckBox* box = dynamic_cast<CheckBox*>(object.Get()))
            offsets[1] = box->GetCheckedOffset();
        offsets[2] = offsets[0] + offsets[1];
        for (const IntVector2& offset : offsets)
        {
            EXPECT_TRUE(drawn(
                IntRect(rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y)))
                << offset.x << " " << offset.y;
        }
    }
    EXPECT_GE(styles, 4u);
    // A button styled from the file by its type draws a piece of the atlas.
    SharedPtr<Button> button(new Button(context_));
    ASSERT_TRUE(button->SetStyleAuto(style));
    EXPECT_NE(IntRect::ZERO, button->GetImageRect());
}

// The cursor's shapes each lie on drawn pixels of the cursor image with their hot spots inside them.
TEST_F(DefaultStyleTest, TheCursorStyleDefinesItsShapesFromTheCursorImage)
{
    SharedPtr<XMLFile> style = LoadStyle();
    SharedPtr<Image> image = GenerateCursorImage(context_);
    XMLElement cursorStyle = style->GetRoot("elements").GetChild("element");
    while (cursorStyle && cursorStyle.GetAttribute("type") != "Cursor")
        cursorStyle = cursorStyle.GetNext("element");
    ASSERT_FALSE(cursorStyle.IsNull());
    VariantVector shapes;
    for (XMLElement attr = cursorStyle.GetChild("attribute"); attr; attr = attr.GetNext("attribute"))
    {
        if (attr.GetAttribute("name") == "Shapes")
            shapes = attr.GetVariantValue(VAR_VARIANTVECTOR).GetVariantVector();
    }
    ASSERT_EQ(static_cast<unsigned>(CURSOR_COLUMNS * CURSOR_ROWS), shapes.Size());
    for (unsigned i = 0; i < shapes.Size(); ++i)
    {
        const VariantVector& shape = shapes[i].GetVariantVector();
        ASSERT_EQ(4u, shape.Size());
        const CursorFigure& figure = cursorFigures[i];
        SCOPED_TRACE(figure.name);
        EXPECT_EQ(String(figure.name), shape[0].GetString());
        EXPECT_EQ(String("Textures/Cursor.png"), shape[1].GetResourceRef().name);
        const IntRect rect = shape[2].GetIntRect();
        const IntVector2 cell((i % CURSOR_COLUMNS) * CURSOR_CELL, (i / CURSOR_COLUMNS) * CURSOR_CELL);
        EXPECT_EQ(IntRect(cell.x, cell.y, cell.x + CURSOR_CELL, cell.y + CURSOR_CELL), rect);
        EXPECT_EQ(figure.hotSpot, shape[3].GetIntVector2());
        EXPECT_GT(image->GetPixel(cell.x + figure.hotSpot.x, cell.y + figure.hotSpot.y).a, 0.5f)
            << "the hot spot lies on the figure";
    }
    EXPECT_EQ(String("Normal"), shapes[0].GetVariantVector()[0].GetString());
}

// The styles of widget parts apply to an element of their class; those of texts name a font that exists, and a line
// edit styled by its type passes the part styles on to its text and cursor.
TEST_F(DefaultStyleTest, PartStylesDressTheirParts)
{
    SharedPtr<XMLFile> style = LoadStyle();
    for (const PartStyle& part : partStyles)
    {
        SCOPED_TRACE(part.name);
        XMLElement styleElem;
        for (XMLElement elem = style->GetRoot("elements").GetChild("element"); elem; elem = elem.GetNext("element"))
        {
            if (elem.GetAttribute("type") == part.name)
                styleElem = elem;
        }
        ASSERT_TRUE(styleElem) << "the style file has the part style";
        SharedPtr<Object> object = context_->CreateObject(part.type);
        ASSERT_TRUE(object);
        UIElement* element = static_cast<UIElement*>(object.Get());
        EXPECT_TRUE(element->SetStyle(part.name, style));
        if (part.type != Text::GetTypeStatic())
            continue;
        const String font = StyleValue(styleElem, "Font");
        ASSERT_TRUE(font.StartsWith("Font;")) << font.CString();
        EXPECT_TRUE(File(context_, CoreData(font.Substring(5).CString())).IsOpen()) << font.CString();
    }

    // Close buttons show a cross in every look: plain, hovered, pressed, and both.
    SharedPtr<Button> close(new Button(context_));
    ASSERT_TRUE(close->SetStyle("CloseButton", style));
    SharedPtr<Image> atlas = GenerateAtlas(context_);
    const IntRect& closeRect = close->GetImageRect();
    EXPECT_EQ(IntVector2(16, 16), closeRect.Size());
    const IntVector2 hover = close->GetHoverOffset();
    const IntVector2 pressed = close->GetPressedOffset();
    for (const IntVector2& offset : {IntVector2::ZERO, hover, pressed, hover + pressed})
    {
        const Color centre = atlas->GetPixel(closeRect.left + offset.x + 7, closeRect.top + offset.y + 7);
        EXPECT_GT(centre.r, 0.75f) << offset.x << " " << offset.y;
    }

    SharedPtr<LineEdit> edit(new LineEdit(context_));
    ASSERT_TRUE(edit->SetStyleAuto(style));
    EXPECT_EQ(String("LE_Text"), edit->GetTextElement()->GetAppliedStyle());
    EXPECT_EQ(String("LE_Cursor"), edit->GetCursor()->GetAppliedStyle());
    EXPECT_EQ(nullptr, edit->GetCursor()->GetTexture()) << "the cursor bar is drawn in its colour";
    EXPECT_GT(edit->GetCursor()->GetWidth(), 0);
}
