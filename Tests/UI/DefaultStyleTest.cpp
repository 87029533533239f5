// The default UI style and its texture atlas. The atlas is drawn by the generator here;
// MORVEK_WRITE_UI_TEXTURE=1 writes it into bin/CoreData/Textures, and the test checks that the committed file holds
// what the generator makes.
#include "UITestUtils.h"

#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace UITest;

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
    return image;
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

TEST_F(DefaultStyleTest, TheAtlasIsCurrent)
{
    SharedPtr<Image> generated = GenerateAtlas(context_);
    if (std::getenv("MORVEK_WRITE_UI_TEXTURE"))
    {
        ASSERT_TRUE(generated->SavePNG(CoreData("Textures/UI.png")));
    }
    // Compared by pixels: another PNG encoder may compress the same pixels differently.
    File file(context_, CoreData("Textures/UI.png"));
    ASSERT_TRUE(file.IsOpen());
    Image committed(context_);
    ASSERT_TRUE(committed.Load(file));
    ASSERT_EQ(ATLAS_SIZE, committed.GetWidth());
    ASSERT_EQ(ATLAS_SIZE, committed.GetHeight());
    ASSERT_EQ(4u, committed.GetComponents());
    EXPECT_TRUE(
        std::equal(committed.GetData(), committed.GetData() + ATLAS_SIZE * ATLAS_SIZE * 4, generated->GetData()))
        << "UI.png differs from its generator";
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
        ++styles;
        SharedPtr<Object> object = context_->CreateObject(StringHash(type));
        ASSERT_TRUE(object);
        if (Text* text = dynamic_cast<Text*>(object.Get()))
        {
            // Without a resource cache the font stays unloaded: the style names a font that ships with the data.
            ASSERT_TRUE(text->SetStyleAuto(style));
            String font;
            for (XMLElement attr = styleElem.GetChild("attribute"); attr; attr = attr.GetNext("attribute"))
            {
                if (attr.GetAttribute("name") == "Font")
                    font = attr.GetAttribute("value");
            }
            EXPECT_EQ(String("Font;Fonts/DejaVuSans.ttf"), font);
            EXPECT_TRUE(std::filesystem::exists(CoreData("Fonts/DejaVuSans.ttf").CString()));
            EXPECT_GT(text->GetFontSize(), 0);
            continue;
        }
        ASSERT_TRUE(object->IsInstanceOf<BorderImage>()) << "every other style is for an image";
        BorderImage* image = static_cast<BorderImage*>(object.Get());
        ASSERT_TRUE(image->SetStyleAuto(style));
        // Without a resource cache the texture itself stays unloaded (the window test draws it): read the value.
        String texture;
        for (XMLElement attr = styleElem.GetChild("attribute"); attr; attr = attr.GetNext("attribute"))
        {
            if (attr.GetAttribute("name") == "Texture")
                texture = attr.GetAttribute("value");
        }
        EXPECT_EQ(String("Texture2D;Textures/UI.png"), texture);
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
