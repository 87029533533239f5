// The user-interface subsystem: the element roots, input routing, per-frame update and drawing.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Timer.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/UIElement.h>

namespace Morvek
{

class Cursor;
class Deserializer;
class Graphics;
class Serializer;
class VertexBuffer;
class XMLFile;

/// Owns the root of the non-modal elements and the root of modal windows and popups, routes the engine's input
/// events to elements (clicks, double clicks, drags, drag and drop, hovering, focus, wheel, keys, text, dropped
/// files), updates the elements on "PostUpdate", collects their quads on "RenderUpdate" and draws them once a
/// frame over the 3D view. Runs on the main thread only.
///
/// Until a window exists the subsystem is uninitialised: it takes input events but never updates or draws, so a
/// headless engine has a user interface that never draws.
class UI : public Object
{
    MORVEK_OBJECT(UI, Object);

public:
    /// Registers the user-interface class library, subscribes to the screen mode and the input events and
    /// initialises when a window already exists.
    explicit UI(Context* context);
    ~UI() override;

    /// Sizes the roots to the window and creates the vertex buffers; nothing without an initialised window.
    void Initialize();
    bool IsInitialized() const { return initialized_; }

    /// Hover ends, pending drags by time and the elements' own update.
    void Update(float timeStep);
    /// Collects this frame's quads: non-modal elements, then modal ones, then the cursor.
    void RenderUpdate();
    /// Draws the collected quads into the bound targets. With resetRenderTargets (the engine's call) nothing is
    /// drawn when a render path drew the interface already in this frame, and the back buffer is bound first.
    void Render(bool resetRenderTargets = true);
    /// Removes every element of both roots; the cursor stays.
    void Clear();
    /// Outlines an element for the next drawn frame only.
    void DebugDraw(UIElement* element);

    UIElement* GetRoot() const { return rootElement_; }
    UIElement* GetRootModalElement() const { return rootModalElement_; }
    UIElement* GetFocusElement() const { return focusElement_; }
    /// Moves the keyboard focus (see the focus rules in UI.cpp); null clears it.
    void SetFocusElement(UIElement* element, bool byKey = false);
    /// The topmost element under a screen position (in the modal tree while one is modal); with activeOnly,
    /// disabled elements are looked through rather than returned.
    UIElement* GetElementAt(const IntVector2& position, bool activeOnly = true);
    UIElement* GetElementAt(int x, int y, bool activeOnly = true);
    /// The nearest element from this one up whose focus mode is not "not focusable".
    UIElement* GetFocusableElement(UIElement* element);
    /// Among the enabled, visible non-modal top-level elements that go to the back, the one of highest priority.
    UIElement* GetFrontElement() const;
    bool HasModalElement() const;
    /// Moves a window (only the exact type "Window") under the modal root and back. False, with nothing
    /// changed, for anything else, for a window already in that state, or a null element.
    bool SetModalElement(UIElement* element, bool enable);
    /// The elements whose drag has begun; a cache, rebuilt only when empty.
    const PODVector<UIElement*>& GetDragElements();
    bool IsDragging() const { return dragConfirmedCount_ > 0; }

    /// The software cursor: kept as a child of the root, clamped into it; null removes it.
    void SetCursor(Cursor* cursor);
    Cursor* GetCursor() const { return cursor_; }
    /// Whether the operating-system pointer is shown (the cursor element then sets its shape instead of drawing).
    bool IsSystemPointerVisible() const;
    /// The cursor element's position, or the mouse position without one.
    IntVector2 GetCursorPosition() const;

    void SetClipboardText(const String& text);
    /// Refreshed from the system clipboard first when that is in use.
    const String& GetClipboardText() const;
    /// Shows or hides the window system's screen keyboard, for text entry widgets; nothing without `Input`.
    void SetScreenKeyboardVisible(bool enable);

    void SetDoubleClickInterval(float interval);
    void SetDragBeginInterval(float interval);
    void SetDefaultToolTipDelay(float delay);
    void SetDragBeginDistance(int pixels);
    /// Taken only for powers of two from 128 up.
    void SetMaxFontTextureSize(int size);
    void SetUseMutableGlyphs(bool enable);
    void SetForceAutoHint(bool enable);
    void SetNonFocusedMouseWheel(bool enable) { nonFocusedMouseWheel_ = enable; }
    void SetUseSystemClipboard(bool enable) { useSystemClipboard_ = enable; }
    void SetUseScreenKeyboard(bool enable) { useScreenKeyboard_ = enable; }
    float GetDoubleClickInterval() const { return doubleClickInterval_; }
    float GetDragBeginInterval() const { return dragBeginInterval_; }
    float GetDefaultToolTipDelay() const { return defaultToolTipDelay_; }
    int GetDragBeginDistance() const { return dragBeginDistance_; }
    int GetMaxFontTextureSize() const { return maxFontTextureSize_; }
    bool GetUseMutableGlyphs() const { return useMutableGlyphs_; }
    bool GetForceAutoHint() const { return forceAutoHint_; }
    bool IsNonFocusedMouseWheel() const { return nonFocusedMouseWheel_; }
    bool GetUseSystemClipboard() const { return useSystemClipboard_; }
    bool GetUseScreenKeyboard() const { return useScreenKeyboard_; }

    /// Creates the element tree of a layout file, not attached anywhere. Null, with the reason reported, when
    /// the file is missing, names no known element type or fails to load.
    SharedPtr<UIElement> LoadLayout(XMLFile* file, XMLFile* styleFile = nullptr);
    /// Reads the layout document from a stream first.
    SharedPtr<UIElement> LoadLayout(Deserializer& source, XMLFile* styleFile = nullptr);
    /// Writes an element tree as a layout document indented with tabs; false for a null element.
    bool SaveLayout(Serializer& dest, UIElement* element);

    /// This frame's batches and their vertices (for inspection).
    const PODVector<QuadBatch>& GetBatches() const { return batches_; }
    const PODVector<float>& GetVertexData() const { return vertexData_; }
    unsigned GetNumNonModalBatches() const { return nonModalBatchSize_; }

private:
    /// One pressed element's press and drag state.
    struct DragData
    {
        int dragButtons = 0;
        int numDragButtons = 0;
        IntVector2 sumPos;
        bool dragBeginPending = true;
        Timer dragBeginTimer;
        IntVector2 dragBeginSumPos;
    };
    using DragMap = HashMap<WeakPtr<UIElement>, DragData>;

    void HandleScreenMode(StringHash eventType, VariantMap& eventData);
    void HandleBeginFrame(StringHash eventType, VariantMap& eventData);
    void HandlePostUpdate(StringHash eventType, VariantMap& eventData);
    void HandleRenderUpdate(StringHash eventType, VariantMap& eventData);
    void HandleMouseButtonDown(StringHash eventType, VariantMap& eventData);
    void HandleMouseButtonUp(StringHash eventType, VariantMap& eventData);
    void HandleMouseMove(StringHash eventType, VariantMap& eventData);
    void HandleMouseWheel(StringHash eventType, VariantMap& eventData);
    void HandleKeyDown(StringHash eventType, VariantMap& eventData);
    void HandleTextInput(StringHash eventType, VariantMap& eventData);
    void HandleTouchBegin(StringHash eventType, VariantMap& eventData);
    void HandleTouchEnd(StringHash eventType, VariantMap& eventData);
    void HandleTouchMove(StringHash eventType, VariantMap& eventData);
    void HandleDropFile(StringHash eventType, VariantMap& eventData);

    void SetRootSizes(int width, int height);
    /// The frame's hover and drags: presses held long enough begin their drags, the pointer and the touches hover,
    /// and the elements no longer hovered end their hover.
    void UpdateHoverAndDrags();
    void BeginHeldDrags();
    void EndHovers();
    void UpdateElements(UIElement* element, float timeStep);
    void GetBatches(UIElement* element, IntRect currentScissor);
    void UploadVertexData(VertexBuffer* buffer, const PODVector<float>& vertexData);
    void DrawBatches(VertexBuffer* buffer, const PODVector<QuadBatch>& batches, unsigned begin, unsigned end,
        bool resetTargets);
    void GetElementAt(UIElement*& result, UIElement* current, const IntVector2& position, bool activeOnly);
    void GetCursorPositionAndVisible(IntVector2& position, bool& visible);
    bool IsMouseGrabbed() const;
    void ReleaseFontFaces();

    void ProcessClickBegin(const IntVector2& position, int button, int buttons, int qualifiers, bool cursorVisible,
        Cursor* cursor);
    /// Focus, front, click and double click of the element a press began on; false when a handler destroyed it.
    bool ClickElement(const WeakPtr<UIElement>& element, const IntVector2& position, int button, int buttons,
        int qualifiers, Cursor* cursor);
    /// Start a press of the element, or add a finger to its press.
    void RecordPress(const WeakPtr<UIElement>& element, const IntVector2& position, int button, bool newButton);
    void ProcessClickEnd(const IntVector2& position, int button, int buttons, int qualifiers, bool cursorVisible,
        Cursor* cursor);
    /// End a begun drag at a release, and drop it on the target when both take part in drag and drop.
    void EndDrag(const WeakPtr<UIElement>& dragElement, const WeakPtr<UIElement>& target, const IntVector2& position,
        int dragButtons, int buttons, Cursor* cursor);
    void ProcessMove(const IntVector2& position, const IntVector2& delta, int buttons, int qualifiers,
        bool cursorVisible, Cursor* cursor);
    void ProcessHover(const IntVector2& position, int buttons, int qualifiers, Cursor* cursor);
    void ProcessDragCancel();
    void BeginDrag(UIElement* element, DragData& data, const IntVector2& beginPos, int buttons, int qualifiers,
        Cursor* cursor);
    /// Hover of one element: its hook, "HoverBegin" when new, the mark; false when a handler destroyed it.
    bool HoverElement(UIElement* element, const IntVector2& position, int buttons, int qualifiers, Cursor* cursor);
    /// Erases a drag entry and keeps the counts and the confirmed cache right.
    DragMap::Iterator EraseDragElement(DragMap::Iterator it);
    /// Forget the drag elements that are gone and collect the keys of those the predicate takes.
    template <class Predicate> void CollectDragElements(Vector<WeakPtr<UIElement>>& keys, Predicate take);
    void SendDragEvent(StringHash eventType, UIElement* element, const IntVector2& screenPos, const IntVector2& delta,
        int buttons);
    void SendClickEvent(StringHash eventType, UIElement* beginElement, UIElement* endElement,
        const IntVector2& position, int button, int buttons, int qualifiers);
    void CycleFocus(bool backwards);

    WeakPtr<Graphics> graphics_;
    SharedPtr<UIElement> rootElement_;
    SharedPtr<UIElement> rootModalElement_;
    SharedPtr<Cursor> cursor_;
    WeakPtr<UIElement> focusElement_;
    PODVector<QuadBatch> batches_;
    PODVector<float> vertexData_;
    PODVector<QuadBatch> debugDrawBatches_;
    PODVector<float> debugVertexData_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    SharedPtr<VertexBuffer> debugVertexBuffer_;
    PODVector<UIElement*> tempElements_;
    mutable String clipBoard_;
    float doubleClickInterval_ = 0.5f;
    float dragBeginInterval_ = 0.5f;
    float defaultToolTipDelay_ = 0.5f;
    int dragBeginDistance_ = 5;
    int mouseButtons_ = 0;
    int lastMouseButtons_ = 0;
    int qualifiers_ = 0;
    int maxFontTextureSize_ = 2048;
    bool initialized_ = false;
    bool usingTouchInput_ = false;
    bool nonFocusedMouseWheel_ = false;
    bool useSystemClipboard_ = false;
    bool useScreenKeyboard_ = false;
    bool useMutableGlyphs_ = false;
    bool forceAutoHint_ = false;
    bool uiRendered_ = false;
    unsigned nonModalBatchSize_ = 0;
    Timer clickTimer_;
    WeakPtr<UIElement> doubleClickElement_;
    HashMap<WeakPtr<UIElement>, bool> hoveredElements_;
    DragMap dragElements_;
    int dragElementsCount_ = 0;
    int dragConfirmedCount_ = 0;
    HashMap<WeakPtr<UIElement>, int> touchDragElements_;
    PODVector<UIElement*> dragElementsConfirmed_;
    /// Keys of the presses being walked, reused every frame; a nested walk takes a list of its own.
    Vector<WeakPtr<UIElement>> dragKeys_;
    bool dragKeysInUse_ = false;
};

/// Registers the factories and attributes of the user-interface classes, in the library's order.
void RegisterUILibrary(Context* context);

}
