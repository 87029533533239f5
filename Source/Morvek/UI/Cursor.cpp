/*
 * Draws the user interface's pointer from a table of named shapes, which starts with one entry per
 * standard name that points at the window system's matching cursor. DefineShape gives a shape its
 * image, texture, rectangle and hot spot. SetShape copies the texture and rectangle into the drawn
 * image and marks the operating-system pointer as out of date. UpdateSystemPointer then builds the
 * operating-system cursor for the current shape the first time it is needed, keeps it in the
 * shape's entry, and sets it. GetBatches shifts the drawn quads by the hot spot, and the "Shapes"
 * attribute saves and loads the defined shapes.
 */
#include <Morvek/UI/Cursor.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/UI.h>

namespace Morvek
{

namespace
{

// Pairs a standard shape's name with the window system's own cursor for it.
struct StandardShape
{
    const char* name;
    SystemCursor systemCursor;
};

// Indexed by CursorShape.
const StandardShape standardShapes[CS_MAX_SHAPES] = {
    {"Normal", SYSTEM_CURSOR_ARROW},
    {"IBeam", SYSTEM_CURSOR_IBEAM},
    {"Cross", SYSTEM_CURSOR_CROSSHAIR},
    {"ResizeVertical", SYSTEM_CURSOR_SIZENS},
    {"ResizeDiagonalTopRight", SYSTEM_CURSOR_SIZENESW},
    {"ResizeHorizontal", SYSTEM_CURSOR_SIZEWE},
    {"ResizeDiagonalTopLeft", SYSTEM_CURSOR_SIZENWSE},
    {"ResizeAll", SYSTEM_CURSOR_SIZEALL},
    {"AcceptDrop", SYSTEM_CURSOR_HAND},
    {"RejectDrop", SYSTEM_CURSOR_NO},
    {"Busy", SYSTEM_CURSOR_WAIT},
    {"BusyArrow", SYSTEM_CURSOR_WAITARROW},
};

// Nulling the pointer makes the next UpdateSystemPointer build a new cursor, and stops the
// destructor from freeing this one a second time.
void FreeOSCursor(CursorShapeInfo& info)
{
    if (info.osCursor_)
    {
        Input::FreeOSCursor(info.osCursor_);
        info.osCursor_ = nullptr;
    }
}

}

// Each standard name gets an entry whose systemCursor_ is its index, so a window-system cursor is
// available before any image is defined. The element also gets the highest priority.
Cursor::Cursor(Context* context) : BorderImage(context), shape_(standardShapes[CS_NORMAL].name)
{
    for (int i = 0; i < CS_MAX_SHAPES; ++i)
        shapeInfos_[standardShapes[i].name] = CursorShapeInfo(i);
    SetPriority(M_MAX_INT);
    SubscribeToEvent(E_MOUSEVISIBLECHANGED, MORVEK_HANDLER(Cursor, HandleMouseVisibleChanged));
}

Cursor::~Cursor()
{
    for (auto it = shapeInfos_.Begin(); it != shapeInfos_.End(); ++it)
        FreeOSCursor(it->second_);
}

void Cursor::RegisterObject(Context* context)
{
    context->RegisterFactory<Cursor>("UI");
    context->CopyBaseAttributes<BorderImage, Cursor>();
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Priority", M_MAX_INT);
    MORVEK_ACCESSOR_ATTRIBUTE("Use System Shapes", GetUseSystemShapes, SetUseSystemShapes, bool, false, AM_FILE);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Shapes", GetShapesAttr, SetShapesAttr, VariantVector, Variant::emptyVariantVector,
        AM_FILE);
}

// Only vertices appended by this call, from begin on, are moved. The first two floats of each
// vertex are x and y. With hot spot (4, 2), a vertex at (100, 50) becomes (96, 48), which puts the
// hot-spot pixel on the element's position.
void Cursor::GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor)
{
    const unsigned begin = vertexData.Size();
    BorderImage::GetBatches(batches, vertexData, currentScissor);

    auto it = shapeInfos_.Find(shape_);
    if (it == shapeInfos_.End())
        return;
    const float dx = static_cast<float>(it->second_.hotSpot_.x);
    const float dy = static_cast<float>(it->second_.hotSpot_.y);
    // The i + 1 bound keeps the y float inside the buffer.
    for (unsigned i = begin; i + 1 < vertexData.Size(); i += QuadBatch::FLOATS_PER_VERTEX)
    {
        vertexData[i] -= dx;
        vertexData[i + 1] -= dy;
    }
}

void Cursor::DefineShape(const String& shape, Image* image, const IntRect& imageRect, const IntVector2& hotSpot)
{
    if (!image)
        return;

    // A new name gets an entry with systemCursor_ -1, so it can only be drawn from its image.
    CursorShapeInfo& info = shapeInfos_[shape];
    SharedPtr<Texture2D> texture;
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    // An image with a name reuses the cached texture of that name; otherwise a texture is made
    // from the image itself.
    if (cache && !image->GetName().Empty())
        texture = cache->GetResource<Texture2D>(image->GetName(), false);
    if (!texture)
    {
        texture = new Texture2D(context_);
        texture->SetName(image->GetName());
        texture->SetData(SharedPtr<Image>(image), true);
    }
    info.texture_ = texture;
    info.image_ = image;
    info.imageRect_ = imageRect;
    info.hotSpot_ = hotSpot;
    // The old operating-system cursor was made from the previous image, so it is dropped and will
    // be rebuilt.
    FreeOSCursor(info);

    // The shape on show takes the new definition at once.
    if (shape == shape_)
    {
        // Clearing shape_ gets past SetShape's early return for the current name, so the new
        // texture, rectangle and size are applied.
        shape_.Clear();
        SetShape(shape);
    }
}

void Cursor::DefineShape(CursorShape shape, Image* image, const IntRect& imageRect, const IntVector2& hotSpot)
{
    if (shape >= CS_NORMAL && shape < CS_MAX_SHAPES)
        DefineShape(String(standardShapes[shape].name), image, imageRect, hotSpot);
}

void Cursor::SetShape(const String& shape)
{
    if (shape.Empty() || shape == shape_)
        return;
    auto it = shapeInfos_.Find(shape);
    if (it == shapeInfos_.End())
        return;

    shape_ = shape;
    const CursorShapeInfo& info = it->second_;
    texture_ = info.texture_;
    imageRect_ = info.imageRect_;
    SetSize(info.imageRect_.Size());
    // The operating-system pointer follows on the next UpdateSystemPointer.
    osShapeDirty_ = true;
    // The program may block before the next frame, so the busy pointer shows now.
    if (shape_ == standardShapes[CS_BUSY].name)
        UpdateSystemPointer();
}

void Cursor::SetShape(CursorShape shape)
{
    if (shape >= CS_NORMAL && shape < CS_MAX_SHAPES && shape_ != standardShapes[shape].name)
        SetShape(String(standardShapes[shape].name));
}

void Cursor::SetUseSystemShapes(bool enable)
{
    if (enable == useSystemShapes_)
        return;
    useSystemShapes_ = enable;
    osShapeDirty_ = true;
}

void Cursor::UpdateSystemPointer()
{
    UI* ui = GetSubsystem<UI>();
    if (!osShapeDirty_ || !ui || !ui->IsSystemPointerVisible() || ui->GetCursor() != this)
        return;

    auto it = shapeInfos_.Find(shape_);
    if (it != shapeInfos_.End())
    {
        CursorShapeInfo& info = it->second_;
        // A cursor built under the other setting of useSystemShapes_ is freed so that it can be
        // built again.
        if (info.osCursor_ && info.systemDefined_ != useSystemShapes_)
            FreeOSCursor(info);
        if (!info.osCursor_)
        {
            // Only standard shapes have a valid systemCursor_; other names fall back to their
            // image.
            if (useSystemShapes_ && info.systemCursor_ >= 0 && info.systemCursor_ < CS_MAX_SHAPES)
            {
                info.osCursor_ = Input::CreateOSCursor(standardShapes[info.systemCursor_].systemCursor);
                info.systemDefined_ = true;
            }
            else if (info.image_)
            {
                info.osCursor_ = Input::CreateOSCursor(info.image_, info.imageRect_, info.hotSpot_);
                if (info.osCursor_)
                    info.systemDefined_ = false;
            }
        }
        if (info.osCursor_)
            Input::SetOSCursor(info.osCursor_);
    }
    // Also when no cursor could be made: the next attempt waits for the next change of shape.
    osShapeDirty_ = false;
}

void Cursor::SetShapesAttr(const VariantVector& value)
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;
    for (const Variant& entry : value)
    {
        const VariantVector& shapeValues = entry.GetVariantVector();
        // Entries with fewer than the four values (name, image reference, rectangle, hot spot) are
        // skipped.
        if (shapeValues.Size() < 4)
            continue;
        const String& name = shapeValues[0].GetString();
        // A missing image gives null, which DefineShape ignores.
        Image* image = cache->GetResource<Image>(shapeValues[1].GetResourceRef().name);
        DefineShape(name, image, shapeValues[2].GetIntRect(), shapeValues[3].GetIntVector2());
    }
}

VariantVector Cursor::GetShapesAttr() const
{
    VariantVector result;
    for (auto it = shapeInfos_.Begin(); it != shapeInfos_.End(); ++it)
    {
        const CursorShapeInfo& info = it->second_;
        // Standard shapes that were never defined still have a zero rectangle, so they are not
        // saved.
        if (info.imageRect_ == IntRect::ZERO)
            continue;
        VariantVector shape;
        shape.Push(it->first_);
        // SetShapesAttr reads this name back as an Image resource.
        shape.Push(ResourceRef(Texture2D::GetTypeStatic(), info.texture_ ? info.texture_->GetName() : String::EMPTY));
        shape.Push(info.imageRect_);
        shape.Push(info.hotSpot_);
        result.Push(Variant(shape));
    }
    return result;
}

void Cursor::HandleMouseVisibleChanged(StringHash /*eventType*/, VariantMap& /*eventData*/) { UpdateSystemPointer(); }

}
