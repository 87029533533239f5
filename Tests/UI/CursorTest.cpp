// The cursor element without a window: its shapes, their attribute form and the hot spot in its quads.
#include "UITestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/UI/Cursor.h>
#include <Morvek/UI/UI.h>

#include <functional>

using namespace MorvekTest;

namespace
{

class CursorTest : public UIFixture
{
protected:
    // The cursor is created only after the UI, file system and cache subsystems and the resource
    // and graphics libraries are registered, so its constructor runs with all of them in place.
    CursorTest() : ui_(new UI(context_)), cache_(new ResourceCache(context_))
    {
        context_->RegisterSubsystem(ui_);
        context_->RegisterSubsystem(new FileSystem(context_));
        context_->RegisterSubsystem(cache_);
        RegisterResourceLibrary(context_);
        RegisterGraphicsLibrary(context_);
        cursor_ = new Cursor(context_);
    }

    // Four components per pixel. The pixels are never set here: the tests use only the image's
    // size and the fact that an image is there.
    SharedPtr<Image> MakeImage(int width, int height)
    {
        SharedPtr<Image> image(new Image(context_));
        image->SetSize(width, height, 4);
        return image;
    }

    SharedPtr<UI> ui_;
    SharedPtr<ResourceCache> cache_;
    SharedPtr<Cursor> cursor_;
};

}

// A fresh cursor is named Normal but has no texture, a zero size, priority M_MAX_INT and the
// twelve standard shape entries.
TEST_F(CursorTest, ANewCursorShowsNothingUntilItsShapeIsDefined)
{
    EXPECT_EQ(String("Normal"), cursor_->GetShape());
    EXPECT_EQ(nullptr, cursor_->GetTexture());
    EXPECT_EQ(IntVector2::ZERO, cursor_->GetSize());
    EXPECT_EQ(M_MAX_INT, cursor_->GetPriority());
    EXPECT_EQ(12u, cursor_->GetShapes().Size());
    PODVector<QuadBatch> batches;
    PODVector<float> vertices;
    // Without a texture, GetBatches writes no vertices.
    cursor_->GetBatches(batches, vertices, IntRect(0, 0, 100, 100));
    EXPECT_TRUE(vertices.Empty());

    SharedPtr<Image> image = MakeImage(32, 32);
    // A definition with a null image leaves the shape without a texture.
    cursor_->DefineShape("Normal", nullptr, IntRect(0, 0, 8, 8), IntVector2::ZERO);
    EXPECT_EQ(nullptr, cursor_->GetTexture()) << "no image, no shape";
    // Normal is the shape on show, so defining it sets the texture and size at once. The size is
    // the rect's extent: 20 - 4 = 16 wide and 24 - 0 = 24 high.
    cursor_->DefineShape(CS_NORMAL, image, IntRect(4, 0, 20, 24), IntVector2(2, 3));
    EXPECT_NE(nullptr, cursor_->GetTexture()) << "the shape on show takes the definition at once";
    EXPECT_EQ(IntRect(4, 0, 20, 24), cursor_->GetImageRect());
    EXPECT_EQ(IntVector2(16, 24), cursor_->GetSize());
}

TEST_F(CursorTest, ShapesChangeOnlyToDefinedOtherNames)
{
    SharedPtr<Image> image = MakeImage(32, 32);
    cursor_->DefineShape(CS_NORMAL, image, IntRect(0, 0, 10, 10), IntVector2::ZERO);
    cursor_->DefineShape("Pencil", image, IntRect(10, 0, 30, 12), IntVector2(1, 11));
    // Defining CS_MAX_SHAPES adds no entry, so the count is twelve plus Pencil.
    cursor_->DefineShape(CS_MAX_SHAPES, image, IntRect(0, 0, 5, 5), IntVector2::ZERO);
    EXPECT_EQ(13u, cursor_->GetShapes().Size()) << "the standard twelve and one of its own";

    struct Case
    {
        const char* what;
        std::function<void()> set;
        const char* shape;
        IntVector2 size;
    };
    // The cases run in order on one cursor, so each starts from the shape the one before left.
    // Unknown and empty names and CS_MAX_SHAPES keep Normal at 10 by 10. Pencil measures 30 - 10 =
    // 20 by 12. BusyArrow is a standard name never defined, so the name changes while the size
    // reads zero.
    const Case cases[] = {
        {"an unknown name", [&] { cursor_->SetShape("Nothing"); }, "Normal", {10, 10}},
        {"an empty name", [&] { cursor_->SetShape(String::EMPTY); }, "Normal", {10, 10}},
        {"past the standard shapes", [&] { cursor_->SetShape(CS_MAX_SHAPES); }, "Normal", {10, 10}},
        {"a name of its own", [&] { cursor_->SetShape("Pencil"); }, "Pencil", {20, 12}},
        {"a standard one", [&] { cursor_->SetShape(CS_NORMAL); }, "Normal", {10, 10}},
        {"a standard one not drawn", [&] { cursor_->SetShape(CS_BUSY_ARROW); }, "BusyArrow", {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_EQ(String(c.shape), cursor_->GetShape());
        EXPECT_EQ(c.size, cursor_->GetSize());
    }
    // Only the flag is checked: nothing here shows what system shapes change.
    cursor_->SetUseSystemShapes(true);
    EXPECT_TRUE(cursor_->GetUseSystemShapes());
}

TEST_F(CursorTest, TheHotSpotLiesOnThePosition)
{
    SharedPtr<Image> image = MakeImage(32, 32);
    // Position (50, 40) less hot spot (3, 5) puts the quad's first corner at (47, 35).
    cursor_->SetPosition(50, 40);
    cursor_->DefineShape(CS_NORMAL, image, IntRect(0, 0, 16, 16), IntVector2(3, 5));
    PODVector<QuadBatch> batches;
    PODVector<float> vertices;
    // Two floats are placed ahead so the test can show that GetBatches appends and keeps what was
    // already there.
    vertices.Push(7.0f);
    vertices.Push(7.0f);
    cursor_->GetBatches(batches, vertices, IntRect(0, 0, 100, 100));
    // Exactly one quad is appended after the two existing floats.
    ASSERT_EQ(2u + QuadBatch::FLOATS_PER_QUAD, vertices.Size());
    EXPECT_EQ(7.0f, vertices[0]) << "vertices before the cursor's stay";
    EXPECT_EQ(47.0f, vertices[2]);
    EXPECT_EQ(35.0f, vertices[3]);
}

TEST_F(CursorTest, TheShapesAttributeListsDefinedShapesAndSkipsShortEntries)
{
    // The temporary directory is made a resource directory, so "Pointer.png" resolves through the
    // cache.
    MorvekTest::TempDirectory dir;
    ASSERT_TRUE(cache_->AddResourceDir(dir.Path().c_str()));
    SharedPtr<Image> image = MakeImage(32, 32);
    ASSERT_TRUE(image->SavePNG((dir / "Pointer.png").c_str()));

    // A full entry holds four values: name, texture reference, image rect and hot spot.
    VariantVector entry;
    entry.Push(String("Normal"));
    entry.Push(ResourceRef(StringHash("Texture2D"), "Pointer.png"));
    entry.Push(IntRect(0, 0, 12, 20));
    entry.Push(IntVector2(1, 2));
    // An entry with no hot spot is listed first, to show that skipping it does not stop the
    // entries after it.
    VariantVector shortEntry;
    shortEntry.Push(String("Cross"));
    shortEntry.Push(ResourceRef(StringHash("Texture2D"), "Pointer.png"));
    shortEntry.Push(IntRect(0, 0, 8, 8));
    VariantVector value;
    value.Push(Variant(shortEntry));
    value.Push(Variant(entry));
    ASSERT_TRUE(cache_->GetResource<Image>("Pointer.png"));
    ASSERT_TRUE(cursor_->SetAttribute("Shapes", value));

    // Normal is the shape on show, so its rect 12 by 20 becomes the size.
    EXPECT_EQ(IntVector2(12, 20), cursor_->GetSize());
    // On the way back, only shapes with a texture are written. The skipped Cross and the eleven
    // undefined standard shapes are left out.
    const VariantVector saved = cursor_->GetAttribute("Shapes").GetVariantVector();
    ASSERT_EQ(1u, saved.Size()) << "only the defined shape";
    const VariantVector& shape = saved[0].GetVariantVector();
    ASSERT_EQ(4u, shape.Size());
    EXPECT_EQ(String("Normal"), shape[0].GetString());
    EXPECT_EQ(String("Pointer.png"), shape[1].GetResourceRef().name);
    EXPECT_EQ(StringHash("Texture2D"), shape[1].GetResourceRef().type);
    EXPECT_EQ(IntRect(0, 0, 12, 20), shape[2].GetIntRect());
    EXPECT_EQ(IntVector2(1, 2), shape[3].GetIntVector2());
}
