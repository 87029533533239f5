// The pointer element of the user interface and its named shapes.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/UI/BorderImage.h>

struct SDL_Cursor;

namespace Morvek
{

/// The standard shapes, in the order of their names ("Normal", "IBeam", ...).
enum CursorShape
{
    CS_NORMAL = 0,
    CS_IBEAM,
    CS_CROSS,
    CS_RESIZEVERTICAL,
    CS_RESIZEDIAGONAL_TOPRIGHT,
    CS_RESIZEHORIZONTAL,
    CS_RESIZEDIAGONAL_TOPLEFT,
    CS_RESIZE_ALL,
    CS_ACCEPTDROP,
    CS_REJECTDROP,
    CS_BUSY,
    CS_BUSY_ARROW,
    CS_MAX_SHAPES
};

/// One named shape: a rectangle of an image, drawn from a texture, with the point that lies on the pointer.
struct CursorShapeInfo
{
    CursorShapeInfo() = default;
    explicit CursorShapeInfo(int systemCursor) : systemCursor_(systemCursor) {}

    SharedPtr<Image> image_;
    SharedPtr<Texture> texture_;
    IntRect imageRect_;
    IntVector2 hotSpot_;
    /// Index of the window system's own cursor for a standard shape; -1 for other names.
    int systemCursor_ = -1;
    /// The operating-system cursor made for the shape, owned here.
    SDL_Cursor* osCursor_ = nullptr;
    /// The operating-system cursor is one of the window system's own rather than made from the image.
    bool systemDefined_ = false;
};

/// The pointer drawn by the user interface. Draws the current shape with its hot spot on the element's position
/// while the operating-system pointer is hidden; while that is shown, sets the operating-system pointer to the
/// window system's cursor for the shape or to a colour cursor made from the shape's image.
class Cursor : public BorderImage
{
    MORVEK_UI_ELEMENT(Cursor, BorderImage);

public:
    explicit Cursor(Context* context);
    /// Frees every operating-system cursor the shapes made.
    ~Cursor() override;
    /// Registers the factory in the "UI" category, the image's attributes and its own.
    static void RegisterObject(Context* context);

    /// The image's quads moved so that the hot spot lies on the element's position.
    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        const IntRect& currentScissor) override;

    /// Defines or redefines a shape from a rectangle of an image; nothing without an image. The texture is the
    /// cached one of the image's name when there is one, so that cursors share it.
    void DefineShape(const String& shape, Image* image, const IntRect& imageRect, const IntVector2& hotSpot);
    /// The same for a standard shape; nothing for values past the standard ones.
    void DefineShape(CursorShape shape, Image* image, const IntRect& imageRect, const IntVector2& hotSpot);
    /// Shows a defined shape; nothing for an empty, current or unknown name.
    void SetShape(const String& shape);
    void SetShape(CursorShape shape);
    void SetUseSystemShapes(bool enable);
    /// Sets the operating-system pointer for the current shape when it changed, the pointer is shown and this is
    /// the user interface's cursor.
    void UpdateSystemPointer();

    const String& GetShape() const { return shape_; }
    bool GetUseSystemShapes() const { return useSystemShapes_; }
    const HashMap<String, CursorShapeInfo>& GetShapes() const { return shapeInfos_; }

    /// The "Shapes" attribute: one entry per shape with a non-zero rectangle, each the name, texture reference,
    /// rectangle and hot spot.
    void SetShapesAttr(const VariantVector& value);
    VariantVector GetShapesAttr() const;

private:
    void HandleMouseVisibleChanged(StringHash eventType, VariantMap& eventData);

    String shape_;
    HashMap<String, CursorShapeInfo> shapeInfos_;
    bool useSystemShapes_ = false;
    bool osShapeDirty_ = false;
};

}
