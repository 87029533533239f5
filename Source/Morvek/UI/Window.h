// The frame widget that moves, resizes and can be modal.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/UI/BorderImage.h>

namespace Morvek
{

/// What a drag on a window does, decided by where the drag began.
enum WindowDragMode
{
    DRAG_NONE = 0,
    DRAG_MOVE,
    DRAG_RESIZE_TOPLEFT,
    DRAG_RESIZE_TOP,
    DRAG_RESIZE_TOPRIGHT,
    DRAG_RESIZE_RIGHT,
    DRAG_RESIZE_BOTTOMRIGHT,
    DRAG_RESIZE_BOTTOM,
    DRAG_RESIZE_BOTTOMLEFT,
    DRAG_RESIZE_LEFT
};

/// A bordered image that the left button drags around (when movable) and resizes by its edges and corners (when
/// resizable), never more than half outside its parent. Made modal through the user interface, it may shade the
/// whole screen and draw a frame around itself.
class Window : public BorderImage
{
    MORVEK_UI_ELEMENT(Window, BorderImage);

public:
    explicit Window(Context* context);
    ~Window() override;
    /// Registers the factory in the "UI" category, the image's attributes and its own.
    static void RegisterObject(Context* context);

    /// The shade and frame while modal, then the image.
    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        const IntRect& currentScissor) override;
    /// Shows the resize shape of the drag in progress or of the zone under the pointer.
    void OnHover(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
        Cursor* cursor) override;
    /// Only the left button alone starts a move or resize, and only on a top-left aligned window.
    void OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
        Cursor* cursor) override;
    void OnDragMove(const IntVector2& position, const IntVector2& screenPosition, const IntVector2& deltaPos,
        int buttons, int qualifiers, Cursor* cursor) override;
    void OnDragEnd(const IntVector2& position, const IntVector2& screenPosition, int dragButtons, int buttons,
        Cursor* cursor) override;
    /// Puts the window back where and as large as it was when the drag began.
    void OnDragCancel(const IntVector2& position, const IntVector2& screenPosition, int dragButtons, int cancelButtons,
        Cursor* cursor) override;

    void SetMovable(bool enable) { movable_ = enable; }
    void SetResizable(bool enable) { resizable_ = enable; }
    /// Horizontal resizing sets a fixed width (minimum equal to maximum) instead of the width.
    void SetFixedWidthResizing(bool enable) { fixedWidthResizing_ = enable; }
    void SetFixedHeightResizing(bool enable) { fixedHeightResizing_ = enable; }
    /// Widths of the grab zones at the left, top, right and bottom; sides are stored no smaller than 0.
    void SetResizeBorder(const IntRect& rect);
    /// Asks the user interface to make the window modal or not; "ModalChanged" follows only when it agrees.
    void SetModal(bool modal);
    void SetModalShadeColor(const Color& color) { modalShadeColor_ = color; }
    void SetModalFrameColor(const Color& color) { modalFrameColor_ = color; }
    void SetModalFrameSize(const IntVector2& size) { modalFrameSize_ = size; }
    /// Whether Escape ends the modality.
    void SetModalAutoDismiss(bool enable) { modalAutoDismiss_ = enable; }

    bool GetMovable() const { return movable_; }
    bool IsMovable() const { return movable_; }
    bool GetResizable() const { return resizable_; }
    bool IsResizable() const { return resizable_; }
    bool GetFixedWidthResizing() const { return fixedWidthResizing_; }
    bool GetFixedHeightResizing() const { return fixedHeightResizing_; }
    const IntRect& GetResizeBorder() const { return resizeBorder_; }
    bool GetModal() const { return modal_; }
    bool IsModal() const { return modal_; }
    const Color& GetModalShadeColor() const { return modalShadeColor_; }
    const Color& GetModalFrameColor() const { return modalFrameColor_; }
    const IntVector2& GetModalFrameSize() const { return modalFrameSize_; }
    bool GetModalAutoDismiss() const { return modalAutoDismiss_; }
    /// The drag in progress (DRAG_NONE between drags).
    WindowDragMode GetDragMode() const { return dragMode_; }

protected:
    /// The drag a press at an element-relative position would start.
    WindowDragMode GetDragModeAt(const IntVector2& position) const;
    /// Keeps at least half of the window inside its parent.
    void ValidatePosition();

    bool movable_ = false;
    bool resizable_ = false;
    bool fixedWidthResizing_ = false;
    bool fixedHeightResizing_ = false;
    IntRect resizeBorder_{4, 4, 4, 4};
    WindowDragMode dragMode_ = DRAG_NONE;
    IntVector2 dragBeginCursor_;
    IntVector2 dragBeginPosition_;
    IntVector2 dragBeginSize_;
    bool modal_ = false;
    bool modalAutoDismiss_ = true;
    Color modalShadeColor_ = Color::TRANSPARENT;
    Color modalFrameColor_ = Color::TRANSPARENT;
    IntVector2 modalFrameSize_;
};

}
