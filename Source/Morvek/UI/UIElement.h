// The base of every widget and the node type of the user-interface tree.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/TypeNameHint.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Resources/XPathQuery.h>
#include <Morvek/Scene/Animatable.h>

namespace Morvek
{

/// Type identity of a widget class, however deep: its base type always reports "UIElement" (factories of
/// widgets are filed under it), while instance tests, script casts and attribute copies still follow the real
/// class chain through baseTypeName.
#define MORVEK_UI_ELEMENT(typeName, baseTypeName) \
    MORVEK_OBJECT_REPORTING_BASE(typeName, baseTypeName, ::Morvek::UIElement)

// Finds an element's style in a style file; the user interface sets "typeName" before each use.
inline XPathQuery STYLE_XPATH_QUERY("/elements/element[@type=$typeName]", "typeName:String");

class Cursor;
class Deserializer;
class QuadBatch;
class Serializer;
class XMLFile;

enum HorizontalAlignment
{
    HA_LEFT = 0,
    HA_CENTER,
    HA_RIGHT
};

enum VerticalAlignment
{
    VA_TOP = 0,
    VA_CENTER,
    VA_BOTTOM
};

enum Corner
{
    C_TOPLEFT = 0,
    C_TOPRIGHT,
    C_BOTTOMLEFT,
    C_BOTTOMRIGHT,
    MAX_UIELEMENT_CORNERS
};

enum Orientation
{
    O_HORIZONTAL = 0,
    O_VERTICAL
};

enum FocusMode
{
    // Never takes focus; a focus request goes to the nearest focusable ancestor.
    FM_NOTFOCUSABLE = 0,
    // Takes a focus request only to clear the focus.
    FM_RESETFOCUS,
    FM_FOCUSABLE,
    // Focusable, and gives the focus up on the escape key.
    FM_FOCUSABLE_DEFOCUSABLE
};

// Drag-and-drop roles, a bit mask.
static const unsigned DD_DISABLED = 0x0;
static const unsigned DD_SOURCE = 0x1;
static const unsigned DD_TARGET = 0x2;
static const unsigned DD_SOURCE_AND_TARGET = 0x3;

enum LayoutMode
{
    LM_FREE = 0,
    LM_HORIZONTAL,
    LM_VERTICAL
};

// Order in which the children's batches are collected.
enum TraversalMode
{
    TM_BREADTH_FIRST = 0,
    TM_DEPTH_FIRST
};

// Value names of the enum attributes, as written in layout and style files.
extern const char* const horizontalAlignmentNames[];
extern const char* const verticalAlignmentNames[];
extern const char* const focusModeNames[];
extern const char* const dragDropModeNames[];
extern const char* const layoutModeNames[];
extern const char* const blendModeNames[];

// An element owns its children, knows its parent and carries the flags, geometry and layout
// settings that input routing, drawing and the automatic layouts read. A plain element draws nothing;
// it serves as a container and as the root of the user interface.
class UIElement : public Animatable
{
    // Every widget reports "UIElement" as its base type.
    MORVEK_FAMILY_ROOT_OBJECT(UIElement, Animatable);

public:
    explicit UIElement(Context* context);
    // Detaches the children that live on elsewhere, so that none points back at a dead parent.
    ~UIElement() override;
    // Registers the factory in the "UI" category and the attributes.
    static void RegisterObject(Context* context);

    // Element levels (and style applications, which load like elements) that one load may nest: a layout
    // deeper than this is refused rather than exhausting the stack.
    static constexpr unsigned MAX_LOAD_DEPTH = 1000;
    // Levels a tree of elements may have below its top element (level 0, such as the user interface's root):
    // an insertion that would put an element deeper fails. A layout as deep as a load takes fits below the root,
    // and every walk over a tree, native recursion included, stays within the stack.
    static constexpr unsigned MAX_DEPTH = MAX_LOAD_DEPTH;
    // Why the last load on this thread failed, where the element code knows it; empty otherwise.
    static const String& GetLoadFailure();

    // While one lives on a thread, the loads and style applications there find each style once and read each
    // style element's values once, instead of once per styled element. Every load opens one for its own length;
    // code styling many elements one by one opens one around them all. The style files must not change while
    // one lives: their elements are remembered by address.
    class StyleScope
    {
    public:
        StyleScope();
        ~StyleScope();
        StyleScope(const StyleScope&) = delete;
        StyleScope& operator=(const StyleScope&) = delete;
    };

    // Loads without a style file.
    bool LoadXML(const XMLElement& source, bool setInstanceDefault = false) override;
    // Type, internal flag, style, attributes and children.
    bool SaveXML(XMLElement& dest) const override;
    // Recomputes the gradient flag after the corner colours were written one by one.
    void ApplyAttributes() override;

    // Applies the style that the source names (or the type's style from a given file), then the
    // attributes, animations and children; layout updates wait until the end.
    virtual bool LoadXML(const XMLElement& source, XMLFile* styleFile, bool setInstanceDefault = false);
    // Reads an XML document from the stream and loads from its root element, whatever its name.
    bool LoadXML(Deserializer& source);
    // Writes the element as an XML document with its root "element".
    bool SaveXML(Serializer& dest, const String& indentation = "\t") const;
    // Creates and loads one child that is not internal.
    virtual bool LoadChildXML(const XMLElement& childElem, XMLFile* styleFile = nullptr,
        bool setInstanceDefault = false);
    // Per-frame update.
    virtual void Update(float timeStep);
    // Whether the element is visible and overlaps the scissor rectangle.
    virtual bool IsWithinScissor(const IntRect& currentScissor);
    // The cached absolute position, recomputed after the element or an ancestor moved.
    virtual const IntVector2& GetScreenPosition() const;
    // Appends the element's quads. A plain element adds none; it clears the hover flag, which the
    // user interface sets again while the pointer stays over the element.
    virtual void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor);
    // A blue outline of the element.
    virtual void GetDebugDrawBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        const IntRect& currentScissor);
    virtual void OnHover(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
        Cursor* cursor);
    virtual void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor);
    virtual void OnClickEnd(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor, UIElement* beginElement);
    virtual void OnDoubleClick(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor);
    virtual void OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
        Cursor* cursor);
    virtual void OnDragMove(const IntVector2& position, const IntVector2& screenPosition, const IntVector2& deltaPos,
        int buttons, int qualifiers, Cursor* cursor);
    virtual void OnDragEnd(const IntVector2& position, const IntVector2& screenPosition, int dragButtons, int buttons,
        Cursor* cursor);
    virtual void OnDragCancel(const IntVector2& position, const IntVector2& screenPosition, int dragButtons,
        int cancelButtons, Cursor* cursor);
    // Whether a dragged element may be dropped here; accepts.
    virtual bool OnDragDropTest(UIElement* source);
    // Whether a dragged element is accepted when dropped here; accepts.
    virtual bool OnDragDropFinish(UIElement* source);
    virtual void OnWheel(int delta, int buttons, int qualifiers);
    virtual void OnKey(int key, int buttons, int qualifiers);
    virtual void OnTextInput(const String& text, int buttons, int qualifiers);
    // Called by SetSize after the size changed.
    virtual void OnResize() {}
    // Called by SetPosition after the position changed.
    virtual void OnPositionSet() {}
    // Called by SetEditable.
    virtual void OnSetEditable() {}
    // Called by SetIndent and SetIndentSpacing.
    virtual void OnIndentSet() {}
    // Removes from a saved element the attributes that the layout determines. Widgets extend it.
    virtual bool FilterImplicitAttributes(XMLElement& dest) const;

    // Hierarchy.
    // Creates a child through the object factory of the type; null (and no change) when the type is
    // unknown or not an element. M_MAX_UNSIGNED appends.
    UIElement* CreateChild(StringHash type, const String& name = String::EMPTY, unsigned index = M_MAX_UNSIGNED);
    template <class T> T* CreateChild(const String& name = String::EMPTY, unsigned index = M_MAX_UNSIGNED)
    {
        return static_cast<T*>(CreateChild(T::GetTypeStatic(), name, index));
    }
    /// By the name of the type: a name that no type has is reported by that name.
    UIElement* CreateChild(const String& typeName, const String& name = String::EMPTY, unsigned index = M_MAX_UNSIGNED)
    {
        const TypeNameHint named(typeName);
        return CreateChild(StringHash(typeName), name, index);
    }
    UIElement* CreateChild(const char* typeName, const String& name = String::EMPTY, unsigned index = M_MAX_UNSIGNED)
    {
        return CreateChild(String(typeName), name, index);
    }
    bool AddChild(UIElement* element);
    // Inserts or moves an element here; true when it was inserted or is a child already. Null, this element and
    // ancestors of this element are refused, and so is an element whose subtree would reach deeper than MAX_DEPTH
    // here (see FitsBelow); a refused element stays where it was.
    bool InsertChild(unsigned index, UIElement* element);
    // Searches the children from the index onward and removes the element when found.
    void RemoveChild(UIElement* element, unsigned index = 0);
    void RemoveChildAtIndex(unsigned index);
    // Removes the children one by one, in order, as many as there were; children inserted meanwhile by event
    // handlers may stay.
    void RemoveAllChildren();
    // Removes the element from its parent.
    void Remove();
    // Inserts the element under the parent as InsertChild does; a null parent leaves it where it is and fails.
    bool SetParent(UIElement* parent, unsigned index = M_MAX_UNSIGNED);
    UIElement* GetParent() const { return parent_; }
    // The level of the element in its tree: 0 for an element without a parent.
    unsigned GetDepth() const { return depth_; }
    // Whether the element, with its whole subtree, would lie within MAX_DEPTH levels as a child of this element, and
    // this element is not in that subtree. Walks the element's subtree.
    bool FitsBelow(const UIElement* element) const;
    // The topmost ancestor, or null for an element without a parent.
    UIElement* GetRoot() const;
    // The position among the children, or M_MAX_UNSIGNED.
    unsigned FindChild(UIElement* element) const;
    // Null beyond the end.
    UIElement* GetChild(unsigned index) const;
    // The first child of that exact name; recursively, each child's subtree is searched right after
    // the child (depth first).
    UIElement* GetChild(const String& name, bool recursive = false) const;
    UIElement* GetChild(const char* name, bool recursive = false) const { return GetChild(String(name), recursive); }
    // The first child whose user variable under the key equals the value; with an empty value, the
    // first child that has the variable at all.
    UIElement* GetChild(StringHash key, const Variant& value = Variant::EMPTY, bool recursive = false) const;
    const Vector<SharedPtr<UIElement>>& GetChildren() const { return children_; }
    // The children, or all descendants in depth-first pre-order.
    void GetChildren(PODVector<UIElement*>& dest, bool recursive = false) const;
    unsigned GetNumChildren(bool recursive = false) const;
    // The element that sends the add and remove events of this subtree: the nearest one flagged as a
    // sender from this element up, else the topmost element of the chain.
    UIElement* GetElementEventSender() const;
    void SetElementEventSender(bool flag);
    bool IsElementEventSender() const { return elementEventSender_; }
    // Raises the top-level window that holds this element above its siblings; the windows that
    // shared the band of priorities below it move down by one.
    void BringToFront();
    // Sorts the children by priority when they are marked for it (free layouts only).
    void SortChildren();
    void SetPriority(int priority);
    void SetSortChildren(bool enable);
    void SetBringToFront(bool enable) { bringToFront_ = enable; }
    void SetBringToBack(bool enable) { bringToBack_ = enable; }
    int GetPriority() const { return priority_; }
    bool GetSortChildren() const { return sortChildren_; }
    bool GetBringToFront() const { return bringToFront_; }
    bool GetBringToBack() const { return bringToBack_; }
    void SetTraversalMode(TraversalMode mode) { traversalMode_ = mode; }
    TraversalMode GetTraversalMode() const { return traversalMode_; }

    // State flags.
    void SetName(const String& name);
    const String& GetName() const { return name_; }
    void SetEnabled(bool enable);
    // Sets the enabled flag of this element and its descendants, keeping their own settings.
    void SetDeepEnabled(bool enable);
    // Restores the enabled flags of this element and its descendants from their own settings.
    void ResetDeepEnabled();
    void SetEnabledRecursive(bool enable);
    bool IsEnabled() const { return enabled_; }
    bool IsEnabledSelf() const { return enabledSelf_; }
    void SetVisible(bool enable);
    bool IsVisible() const { return visible_; }
    // Whether the element and all its ancestors are visible.
    bool IsVisibleEffective() const;
    void SetEditable(bool enable);
    bool IsEditable() const { return editable_; }
    void SetSelected(bool enable) { selected_ = enable; }
    bool IsSelected() const { return selected_; }
    void SetHovering(bool enable) { hovering_ = enable; }
    bool IsHovering() const { return hovering_; }
    void SetInternal(bool enable) { internal_ = enable; }
    bool IsInternal() const { return internal_; }
    void SetFocusMode(FocusMode mode) { focusMode_ = mode; }
    // Asks the user interface to focus this element (when its focus mode allows) or to clear the focus
    // when this element holds it.
    void SetFocus(bool enable);
    bool HasFocus() const;
    FocusMode GetFocusMode() const { return focusMode_; }
    void SetDragDropMode(unsigned mode) { dragDropMode_ = mode; }
    unsigned GetDragDropMode() const { return dragDropMode_; }
    unsigned GetDragButtonCombo() const { return dragButtonCombo_; }
    int GetDragButtonCount() const { return dragButtonCount_; }

    // User variables.
    void SetVar(StringHash key, const Variant& value);
    // The shared empty value when the key is absent.
    const Variant& GetVar(StringHash key) const;
    const VariantMap& GetVars() const { return vars_; }
    VariantMap& GetVars() { return vars_; }

    // Styles.
    // The own style file; with recursiveUp the first one found from this element up.
    XMLFile* GetDefaultStyle(bool recursiveUp = true) const;
    void SetDefaultStyle(XMLFile* style);
    // The name of the style last applied; empty when that is the type's own style.
    const String& GetAppliedStyle() const;
    // Applies the named style (the type name when empty, nothing for "none") from the file, or from
    // the default style file when none is given; the file becomes the element's default style. A style other
    // than the type's own that cannot be found is reported; a type without a style of its own is not.
    bool SetStyle(const String& styleName, XMLFile* file = nullptr);
    // Applies a style element; its values become the instance defaults.
    bool SetStyle(const XMLElement& element);
    bool SetStyleAuto(XMLFile* file = nullptr);
    // Removes saved attributes that the style or the layout already determine.
    bool FilterAttributes(XMLElement& dest) const;
    // Remove the "attribute" child of that name (and value) from a saved element; true when none
    // matched or the removal succeeded.
    bool RemoveChildXML(XMLElement& parent, const String& name) const;
    bool RemoveChildXML(XMLElement& parent, const String& name, const String& value) const;

    // Size and limits. Sizes are validated against the limits; a minimum above the maximum wins for
    // requests below it.
    void SetSize(const IntVector2& size);
    void SetSize(int width, int height);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetMinSize(const IntVector2& minSize);
    void SetMinSize(int width, int height);
    void SetMinWidth(int width);
    void SetMinHeight(int height);
    void SetMaxSize(const IntVector2& maxSize);
    void SetMaxSize(int width, int height);
    void SetMaxWidth(int width);
    void SetMaxHeight(int height);
    void SetFixedSize(const IntVector2& size);
    void SetFixedSize(int width, int height);
    void SetFixedWidth(int width);
    void SetFixedHeight(int height);
    const IntVector2& GetSize() const { return size_; }
    int GetWidth() const { return size_.x; }
    int GetHeight() const { return size_.y; }
    const IntVector2& GetMinSize() const { return minSize_; }
    int GetMinWidth() const { return minSize_.x; }
    int GetMinHeight() const { return minSize_.y; }
    const IntVector2& GetMaxSize() const { return maxSize_; }
    int GetMaxWidth() const { return maxSize_.x; }
    int GetMaxHeight() const { return maxSize_.y; }
    bool IsFixedSize() const { return IsFixedWidth() && IsFixedHeight(); }
    bool IsFixedWidth() const { return minSize_.x == maxSize_.x; }
    bool IsFixedHeight() const { return minSize_.y == maxSize_.y; }

    // Position and alignment.
    void SetPosition(const IntVector2& position);
    void SetPosition(int x, int y);
    const IntVector2& GetPosition() const { return position_; }
    // Alignments other than left (top) are forced to left (top) inside a horizontal (vertical) layout.
    void SetHorizontalAlignment(HorizontalAlignment align);
    void SetVerticalAlignment(VerticalAlignment align);
    void SetAlignment(HorizontalAlignment hAlign, VerticalAlignment vAlign);
    HorizontalAlignment GetHorizontalAlignment() const { return horizontalAlignment_; }
    VerticalAlignment GetVerticalAlignment() const { return verticalAlignment_; }
    // Re-applies the alignment rules to the children after a change of the layout mode.
    void VerifyChildAlignment();
    // Moves every child on screen (scrolling).
    void SetChildOffset(const IntVector2& offset);
    const IntVector2& GetChildOffset() const { return childOffset_; }
    IntVector2 ScreenToElement(const IntVector2& screenPosition);
    IntVector2 ElementToScreen(const IntVector2& position);

    // Inside tests and clipping.
    bool IsInside(IntVector2 position, bool isScreen);
    // Against the element's rectangle extended by its direct children's, unless it clips them.
    bool IsInsideCombined(IntVector2 position, bool isScreen);
    IntRect GetCombinedScreenRect();
    void SetClipBorder(const IntRect& rect);
    const IntRect& GetClipBorder() const { return clipBorder_; }
    void SetClipChildren(bool enable) { clipChildren_ = enable; }
    bool GetClipChildren() const { return clipChildren_; }
    // Narrows the scissor to the element's clipping rectangle when it clips its children; the result
    // is empty rather than inverted.
    void AdjustScissor(IntRect& currentScissor);
    // Collects the batches of the element and its visible descendants moved by an offset (the
    // scissor rectangles are not moved).
    void GetBatchesWithOffset(const IntVector2& offset, PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        IntRect currentScissor);

    // Opacity and colours.
    void SetOpacity(float opacity);
    float GetOpacity() const { return opacity_; }
    void SetUseDerivedOpacity(bool enable);
    bool GetUseDerivedOpacity() const { return useDerivedOpacity_; }
    // The own opacity, multiplied by the ancestors' when derived opacity is in use.
    float GetDerivedOpacity() const;
    void SetColor(const Color& color);
    void SetColor(Corner corner, const Color& color);
    const Color& GetColor(Corner corner) const { return colors_[corner]; }
    // The top-left colour, as the "Color" attribute reads it.
    const Color& GetColorAttr() const { return colors_[C_TOPLEFT]; }
    bool GetColorGradient() const { return colorGradient_; }
    // The top-left colour with the derived opacity in its alpha.
    const Color& GetDerivedColor() const;
    // Marks the cached screen position, opacity and colour of the element and its descendants dirty.
    void MarkDirty();

    // Indentation.
    void SetIndent(int indent);
    void SetIndentSpacing(int indentSpacing);
    int GetIndent() const { return indent_; }
    int GetIndentSpacing() const { return indentSpacing_; }
    int GetIndentWidth() const;

    // Layout.
    void SetLayout(LayoutMode mode, int spacing = 0, const IntRect& border = IntRect::ZERO);
    void SetLayoutMode(LayoutMode mode);
    void SetLayoutSpacing(int spacing);
    void SetLayoutBorder(const IntRect& border);
    void SetLayoutFlexScale(const Vector2& scale);
    LayoutMode GetLayoutMode() const { return layoutMode_; }
    int GetLayoutSpacing() const { return layoutSpacing_; }
    const IntRect& GetLayoutBorder() const { return layoutBorder_; }
    const Vector2& GetLayoutFlexScale() const { return layoutFlexScale_; }
    // The smallest and largest child extent along the layout axis at the last layout.
    int GetLayoutMinSize() const { return layoutMinSize_; }
    int GetLayoutMaxSize() const { return layoutMaxSize_; }
    // Sizes and places the visible children; nothing in a free layout or while updates are disabled.
    void UpdateLayout();
    // Suspends layout updates; calls nest and must be paired with EnableLayoutUpdate.
    void DisableLayoutUpdate() { ++layoutNestingLevel_; }
    void EnableLayoutUpdate() { --layoutNestingLevel_; }

protected:
    void OnAttributeAnimationAdded() override;
    void OnAttributeAnimationRemoved() override;
    // Follows "#index" path segments down to children before naming the attribute.
    void SetObjectAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode,
        float speed) override;
    // Also removes what the object animation set on children through "#index" paths.
    void OnObjectAnimationRemoved(ObjectAnimation* objectAnimation) override;

    // Shares the available size among the entries within their limits (sizes are outputs), then
    // places them one after the other.
    void CalculateLayout(PODVector<int>& positions, PODVector<int>& sizes, const PODVector<int>& minSizes,
        const PODVector<int>& maxSizes, const PODVector<float>& flexScales, int targetSize, int begin, int end,
        int spacing);
    // The child's place on the axis across the layout.
    IntVector2 GetLayoutChildPosition(UIElement* child);

private:
    void HandlePostUpdate(StringHash eventType, VariantMap& eventData);
    // Reports the applied style, when it is not the type's own, as missing from the file.
    void ReportMissingStyle(const XMLFile* file) const;
    // Sends "ElementRemoved" for the child at the index, detaches it and erases it from the children.
    // False when a handler of the event destroyed this element.
    bool RemoveChildAt(unsigned index);
    // Detaches a child without events: its parent is cleared and its caches marked dirty.
    static void Detach(UIElement* child);
    // Recomputes the cached top of the chain, event sender and depth of this element and its descendants, after
    // the element moved or its sender flag changed.
    void RefreshChain();
    bool FilterUIStyleAttributes(XMLElement& dest, const XMLElement& styleElem) const;
    // Filters the saved children of an element with the nested elements of its style; false when the style has a
    // nested element that is not internal.
    bool FilterUIStyleChildren(XMLElement& dest, const XMLElement& styleElem) const;

protected:
    // The children. While all of them are removed one by one, the first can be dropped in constant time: the start
    // of the storage moves past it, and moves back before the storage grows or is freed. So clearing many children
    // takes time linear in their number, and every event on the way sees the children that are left, in order.
    class ChildVector : public Vector<SharedPtr<UIElement>>
    {
    public:
        ChildVector() = default;
        ~ChildVector() { Restore(); }
        ChildVector(const ChildVector&) = delete;
        ChildVector& operator=(const ChildVector&) = delete;

        // Erases the first element; it is released after the vector is consistent again.
        void EraseFront();
        // Moves the elements back to the start of their storage.
        void Restore();
        void Insert(unsigned index, const SharedPtr<UIElement>& value)
        {
            if (gap_ && Size() == Capacity())
                Restore();
            Vector::Insert(index, value);
        }
        // Everything else that can grow, move or free the storage goes through Insert and Erase only.
        void Push(const SharedPtr<UIElement>& value) = delete;
        void Resize(unsigned newSize) = delete;
        void Reserve(unsigned newCapacity) = delete;
        void Compact() = delete;
        void Swap(Vector& vector) = delete;

    private:
        // Elements dropped from the front of the storage since it was last restored.
        unsigned gap_ = 0;
    };

    String name_;
    ChildVector children_;
    UIElement* parent_ = nullptr;
    IntRect clipBorder_;
    Color colors_[MAX_UIELEMENT_CORNERS];
    VariantMap vars_;
    int priority_ = 0;
    bool bringToFront_ = false;
    bool bringToBack_ = true;
    bool clipChildren_ = false;
    bool sortChildren_ = true;
    bool useDerivedOpacity_ = true;
    bool enabled_ = false;
    bool enabledSelf_ = false;
    bool editable_ = true;
    bool selected_ = false;
    bool visible_ = true;
    bool hovering_ = false;
    bool internal_ = false;
    FocusMode focusMode_ = FM_NOTFOCUSABLE;
    unsigned dragDropMode_ = DD_DISABLED;
    LayoutMode layoutMode_ = LM_FREE;
    int layoutSpacing_ = 0;
    IntRect layoutBorder_;
    Vector2 layoutFlexScale_ = Vector2::ONE;
    unsigned resizeNestingLevel_ = 0;
    unsigned layoutNestingLevel_ = 0;
    int layoutMinSize_ = 0;
    int layoutMaxSize_ = 0;
    int indent_ = 0;
    int indentSpacing_ = 16;
    IntVector2 position_;
    mutable IntVector2 screenPosition_;
    mutable bool positionDirty_ = true;
    String appliedStyle_;
    unsigned dragButtonCombo_ = 0;
    int dragButtonCount_ = 0;
    IntVector2 size_;
    IntVector2 minSize_;
    IntVector2 maxSize_ = IntVector2(M_MAX_INT, M_MAX_INT);
    IntVector2 childOffset_;
    HorizontalAlignment horizontalAlignment_ = HA_LEFT;
    VerticalAlignment verticalAlignment_ = VA_TOP;
    float opacity_ = 1.0f;
    mutable float derivedOpacity_ = 1.0f;
    mutable Color derivedColor_;
    mutable bool opacityDirty_ = true;
    mutable bool derivedColorDirty_ = true;
    bool sortOrderDirty_ = false;
    bool colorGradient_ = false;
    SharedPtr<XMLFile> defaultStyle_;
    TraversalMode traversalMode_ = TM_BREADTH_FIRST;
    bool elementEventSender_ = false;
    // What GetRoot (with a parent) and GetElementEventSender answer, kept so that inserting a child costs the
    // same at any depth.
    UIElement* topmost_ = this;
    UIElement* eventSender_ = this;
    // Ancestors up to topmost_.
    unsigned depth_ = 0;
};

}
