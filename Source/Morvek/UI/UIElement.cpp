// UIElement: the base of every user interface element: its attributes, state, colours, drawing and animations.
#include <Morvek/UI/UIElement.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/ValueAnimation.h>
#include <Morvek/UI/QuadBatch.h>

namespace Morvek
{

// Each table ends with nullptr, which the enum attributes read as its end; a name's position is
// the value it stands for, so the order must follow the enum, or for drag and drop the DD_ masks 0
// to 3.
const char* const horizontalAlignmentNames[] = {"Left", "Center", "Right", nullptr};
const char* const verticalAlignmentNames[] = {"Top", "Center", "Bottom", nullptr};
const char* const focusModeNames[] = {"NotFocusable", "ResetFocus", "Focusable", "FocusableDefocusable", nullptr};
const char* const dragDropModeNames[] = {"Disabled", "Source", "Target", "SourceAndTarget", nullptr};
const char* const layoutModeNames[] = {"Free", "Horizontal", "Vertical", nullptr};
const char* const blendModeNames[] = {"replace", "add", "multiply", "alpha", "addalpha", "premulalpha", "invdestalpha",
    "subtract", "subtractalpha", nullptr};

namespace
{

// "#" followed by decimal digits only.
bool ParseChildIndex(const String& segment, unsigned& index)
{
    // A lone "#", a segment not led by '#', or any non-digit after it fails: "#12" yields 12,
    // while "#1a", "#-1" and "# 3" are refused and leave the index untouched.
    if (segment.Length() < 2 || segment[0] != '#')
        return false;
    for (unsigned i = 1; i < segment.Length(); ++i)
    {
        if (segment[i] < '0' || segment[i] > '9')
            return false;
    }
    index = ToUInt(segment.Substring(1));
    return true;
}

}

// Both the effective flag and the element's own setting start false, matching the "Is Enabled"
// attribute default.
UIElement::UIElement(Context* context) : Animatable(context) { SetEnabled(false); }

UIElement::~UIElement()
{
    // A child with a single reference is held only by children_ and dies with it; only children
    // still referenced elsewhere need their parent pointer cleared.
    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        if (children_[i]->Refs() > 1)
            Detach(children_[i]);
    }
}

void UIElement::RegisterObject(Context* context)
{
    context->RegisterFactory<UIElement>("UI");

    MORVEK_ACCESSOR_ATTRIBUTE("Name", GetName, SetName, String, String::EMPTY, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Position", GetPosition, SetPosition, IntVector2, IntVector2::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Size", GetSize, SetSize, IntVector2, IntVector2::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Min Size", GetMinSize, SetMinSize, IntVector2, IntVector2::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Max Size", GetMaxSize, SetMaxSize, IntVector2, IntVector2(M_MAX_INT, M_MAX_INT),
        AM_FILE);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Horiz Alignment", GetHorizontalAlignment, SetHorizontalAlignment,
        HorizontalAlignment, horizontalAlignmentNames, static_cast<int>(HA_LEFT), AM_FILE);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Vert Alignment", GetVerticalAlignment, SetVerticalAlignment, VerticalAlignment,
        verticalAlignmentNames, static_cast<int>(VA_TOP), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Clip Border", GetClipBorder, SetClipBorder, IntRect, IntRect::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Priority", GetPriority, SetPriority, int, 0, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Opacity", GetOpacity, SetOpacity, float, 1.0f, AM_FILE);
    // The attribute reads the top-left colour but writes all four corners; the four corner
    // attributes below write colors_ directly, bypassing SetColor, so the gradient flag is left
    // for ApplyAttributes.
    MORVEK_ACCESSOR_ATTRIBUTE("Color", GetColorAttr, SetColor, Color, Color::WHITE, AM_FILE);
    MORVEK_ATTRIBUTE("Top Left Color", Color, colors_[C_TOPLEFT], Color::WHITE, AM_FILE);
    MORVEK_ATTRIBUTE("Top Right Color", Color, colors_[C_TOPRIGHT], Color::WHITE, AM_FILE);
    MORVEK_ATTRIBUTE("Bottom Left Color", Color, colors_[C_BOTTOMLEFT], Color::WHITE, AM_FILE);
    MORVEK_ATTRIBUTE("Bottom Right Color", Color, colors_[C_BOTTOMRIGHT], Color::WHITE, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Editable", IsEditable, SetEditable, bool, true, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Selected", IsSelected, SetSelected, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Visible", IsVisible, SetVisible, bool, true, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Bring To Front", GetBringToFront, SetBringToFront, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Bring To Back", GetBringToBack, SetBringToBack, bool, true, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Clip Children", GetClipChildren, SetClipChildren, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Use Derived Opacity", GetUseDerivedOpacity, SetUseDerivedOpacity, bool, true, AM_FILE);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Focus Mode", GetFocusMode, SetFocusMode, FocusMode, focusModeNames,
        static_cast<int>(FM_NOTFOCUSABLE), AM_FILE);
    // The mode is a bit mask stored as unsigned; its values 0 to 3 coincide with the positions in
    // dragDropModeNames.
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Drag And Drop Mode", GetDragDropMode, SetDragDropMode, unsigned, dragDropModeNames,
        static_cast<int>(DD_DISABLED), AM_FILE);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Layout Mode", GetLayoutMode, SetLayoutMode, LayoutMode, layoutModeNames,
        static_cast<int>(LM_FREE), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Layout Spacing", GetLayoutSpacing, SetLayoutSpacing, int, 0, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Layout Border", GetLayoutBorder, SetLayoutBorder, IntRect, IntRect::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Layout Flex Scale", GetLayoutFlexScale, SetLayoutFlexScale, Vector2, Vector2::ONE,
        AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Indent", GetIndent, SetIndent, int, 0, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Indent Spacing", GetIndentSpacing, SetIndentSpacing, int, 16, AM_FILE);
    MORVEK_ATTRIBUTE("Variables", VariantMap, vars_, Variant::emptyVariantMap, AM_FILE);
}

// Update and drawing

void UIElement::Update(float /*timeStep*/) {}

bool UIElement::IsWithinScissor(const IntRect& currentScissor)
{
    if (!visible_)
        return false;
    const IntVector2& screenPos = GetScreenPosition();
    // Comparisons are strict, so touching edges do not count: with a scissor from 0 to 100
    // horizontally, an element at x 100, or at x -10 with width 10, is outside.
    return screenPos.x < currentScissor.right && screenPos.x + size_.x > currentScissor.left &&
        screenPos.y < currentScissor.bottom && screenPos.y + size_.y > currentScissor.top;
}

void UIElement::GetBatches(PODVector<QuadBatch>& /*batches*/, PODVector<float>& /*vertexData*/,
    const IntRect& /*currentScissor*/)
{
    hovering_ = false;
}

void UIElement::GetDebugDrawBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
    const IntRect& currentScissor)
{
    QuadBatch batch(this, BLEND_ALPHA, currentScissor, nullptr, &vertexData);
    // Thicker edges show the axis of the parent's layout.
    int horizontalThickness = 1;
    int verticalThickness = 1;
    if (parent_)
    {
        // Here the horizontal thickness is the width of the left and right edges: a vertical
        // layout thickens those, a horizontal one the top and bottom edges.
        if (parent_->layoutMode_ == LM_VERTICAL)
            horizontalThickness = 3;
        else if (parent_->layoutMode_ == LM_HORIZONTAL)
            verticalThickness = 3;
    }
    batch.SetColor(Color::BLUE, true);
    // Left, top, right and bottom edges in element coordinates: at size 100 by 20 under a vertical
    // layout, the left and right edges are 3 wide and the right one starts at x 97.
    batch.AddQuad(0, 0, horizontalThickness, size_.y, 0, 0);
    batch.AddQuad(0, 0, size_.x, verticalThickness, 0, 0);
    batch.AddQuad(size_.x - horizontalThickness, 0, horizontalThickness, size_.y, 0, 0);
    batch.AddQuad(0, size_.y - verticalThickness, size_.x, verticalThickness, 0, 0);
    QuadBatch::AddOrMerge(batch, batches);
}

void UIElement::GetBatchesWithOffset(const IntVector2& offset, PODVector<QuadBatch>& batches,
    PODVector<float>& vertexData, IntRect currentScissor)
{
    // Only the vertices that this element's GetBatches appended are shifted; each vertex starts
    // with its x and y, and FLOATS_PER_VERTEX steps from one vertex to the next.
    const unsigned initialSize = vertexData.Size();
    GetBatches(batches, vertexData, currentScissor);
    const float offsetX = static_cast<float>(offset.x);
    const float offsetY = static_cast<float>(offset.y);
    for (unsigned i = initialSize; i < vertexData.Size(); i += QuadBatch::FLOATS_PER_VERTEX)
    {
        vertexData[i] += offsetX;
        vertexData[i + 1] += offsetY;
    }

    // The element's own quads were clipped with the incoming scissor; only its children get the
    // narrowed one, and since the rectangle is a copy, siblings of this element never see the
    // narrowing.
    AdjustScissor(currentScissor);
    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        // A hidden child is skipped with its whole subtree, whatever its descendants' own flags.
        if (children_[i]->IsVisible())
            children_[i]->GetBatchesWithOffset(offset, batches, vertexData, currentScissor);
    }
}

// State flags

void UIElement::SetName(const String& name)
{
    // The name is stored and the event sent even when it did not change; the event data is only
    // built when someone listens.
    name_ = name;

    if (!HasReceiversOf(E_NAMECHANGED))
        return;
    using namespace NameChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    SendEvent(E_NAMECHANGED, eventData);
}

void UIElement::SetEnabled(bool enable)
{
    enabled_ = enable;
    // enabledSelf_ keeps the element's own setting, which ResetDeepEnabled restores after
    // SetDeepEnabled overrode only enabled_.
    enabledSelf_ = enable;
}

void UIElement::SetDeepEnabled(bool enable)
{
    enabled_ = enable;
    for (unsigned i = 0; i < children_.Size(); ++i)
        children_[i]->SetDeepEnabled(enable);
}

void UIElement::ResetDeepEnabled()
{
    enabled_ = enabledSelf_;
    for (unsigned i = 0; i < children_.Size(); ++i)
        children_[i]->ResetDeepEnabled();
}

void UIElement::SetEnabledRecursive(bool enable)
{
    // Unlike SetDeepEnabled this overwrites each own setting too, so a later ResetDeepEnabled
    // cannot bring back the earlier ones.
    enabled_ = enable;
    enabledSelf_ = enable;
    for (unsigned i = 0; i < children_.Size(); ++i)
        children_[i]->SetEnabledRecursive(enable);
}

void UIElement::SetVisible(bool enable)
{
    // An unchanged flag neither updates the parent's layout nor sends the event.
    if (enable == visible_)
        return;
    visible_ = enable;

    // Hidden children take no room in a layout.
    if (parent_)
        parent_->UpdateLayout();

    if (!HasReceiversOf(E_VISIBLECHANGED))
        return;
    using namespace VisibleChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_VISIBLE] = visible_;
    SendEvent(E_VISIBLECHANGED, eventData);
}

bool UIElement::IsVisibleEffective() const
{
    // Walks up to the top of the tree, so the cost grows with the depth, which MAX_DEPTH bounds.
    for (const UIElement* element = this; element; element = element->parent_)
    {
        if (!element->visible_)
            return false;
    }
    return true;
}

void UIElement::SetEditable(bool enable)
{
    // OnSetEditable runs even when the flag did not change.
    editable_ = enable;
    OnSetEditable();
}

void UIElement::SetVar(StringHash key, const Variant& value) { vars_[key] = value; }

const Variant& UIElement::GetVar(StringHash key) const
{
    auto it = vars_.Find(key);
    return it != vars_.End() ? it->second_ : Variant::EMPTY;
}

// Opacity and colours

void UIElement::SetOpacity(float opacity)
{
    // Out-of-range values are clamped, 1.5 to 1 and -0.2 to 0; MarkDirty follows because every
    // descendant's derived opacity includes this one.
    opacity_ = Clamp(opacity, 0.0f, 1.0f);
    MarkDirty();
}

void UIElement::SetUseDerivedOpacity(bool enable)
{
    useDerivedOpacity_ = enable;
    // The derived colour carries the opacity in use, which the flag just chose.
    derivedColorDirty_ = true;
}

float UIElement::GetDerivedOpacity() const
{
    // When the flag is off, ancestors are ignored and the cached value stays as it was.
    if (!useDerivedOpacity_)
        return opacity_;
    if (opacityDirty_)
    {
        derivedOpacity_ = opacity_;
        // Multiplies the ancestors' own opacities, not their derived ones, and whatever their own
        // flags: 0.5 under parents of 0.8 and 0.5 gives 0.2.
        for (const UIElement* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
            derivedOpacity_ *= ancestor->opacity_;
        opacityDirty_ = false;
    }
    return derivedOpacity_;
}

void UIElement::SetColor(const Color& color)
{
    for (unsigned i = 0; i < MAX_UIELEMENT_CORNERS; ++i)
        colors_[i] = color;
    // Four equal corners make no gradient.
    colorGradient_ = false;
    derivedColorDirty_ = true;
}

void UIElement::SetColor(Corner corner, const Color& color)
{
    colors_[corner] = color;
    colorGradient_ = false;
    // The flag is rebuilt from scratch: with all corners white, setting top-right to red makes a
    // gradient; setting it back to white clears it again.
    for (unsigned i = 0; i < MAX_UIELEMENT_CORNERS; ++i)
    {
        if (i != static_cast<unsigned>(corner) && colors_[i] != color)
            colorGradient_ = true;
    }
    derivedColorDirty_ = true;
}

const Color& UIElement::GetDerivedColor() const
{
    if (derivedColorDirty_)
    {
        // Only the top-left corner feeds the derived colour: alpha 0.5 with a derived opacity of
        // 0.4 gives 0.2.
        derivedColor_ = colors_[C_TOPLEFT];
        derivedColor_.a *= GetDerivedOpacity();
        derivedColorDirty_ = false;
    }
    return derivedColor_;
}

void UIElement::MarkDirty()
{
    // Recursive because a move or an opacity change of this element changes the cached values of
    // every descendant.
    positionDirty_ = true;
    opacityDirty_ = true;
    derivedColorDirty_ = true;
    for (unsigned i = 0; i < children_.Size(); ++i)
        children_[i]->MarkDirty();
}

// Attribute animation

void UIElement::OnAttributeAnimationAdded()
{
    // A size of one means the first animation was just added, so the handler is subscribed once
    // only; the last removal below unsubscribes it.
    if (GetAttributeAnimationInfos().Size() == 1)
        SubscribeToEvent(E_POSTUPDATE, MORVEK_HANDLER(UIElement, HandlePostUpdate));
}

void UIElement::OnAttributeAnimationRemoved()
{
    if (GetAttributeAnimationInfos().Empty())
        UnsubscribeFromEvent(E_POSTUPDATE);
}

void UIElement::SetObjectAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode,
    float speed)
{
    // A path like "#0/#2/Opacity" follows child 0, then its child 2, and animates Opacity there; a
    // name without '/' belongs to this element.
    Vector<String> names = name.Split('/');
    if (names.Size() == 1)
    {
        SetAttributeAnimation(name, attributeAnimation, wrapMode, speed);
        return;
    }

    UIElement* element = this;
    for (unsigned i = 0; i + 1 < names.Size(); ++i)
    {
        unsigned index = 0;
        // A malformed segment or a missing child drops the request silently.
        if (!ParseChildIndex(names[i], index))
            return;
        element = element->GetChild(index);
        if (!element)
            return;
    }
    element->SetAttributeAnimation(names.Back(), attributeAnimation, wrapMode, speed);
}

void UIElement::OnObjectAnimationRemoved(ObjectAnimation* objectAnimation)
{
    Animatable::OnObjectAnimationRemoved(objectAnimation);
    if (!objectAnimation)
        return;
    // The names are copied first: removing an animation may change what the object animation holds.
    Vector<String> paths;
    const HashMap<String, SharedPtr<ValueAnimationInfo>>& infos = objectAnimation->GetAttributeAnimationInfos();
    for (auto it = infos.Begin(); it != infos.End(); ++it)
    {
        if (it->first_.Contains('/'))
            paths.Push(it->first_);
    }
    for (unsigned i = 0; i < paths.Size(); ++i)
    {
        Vector<String> names = paths[i].Split('/');
        UIElement* element = this;
        // The walk stops as soon as a segment is malformed or a child is missing, leaving element
        // null and nothing removed for that path.
        for (unsigned j = 0; element && j + 1 < names.Size(); ++j)
        {
            unsigned index = 0;
            element = ParseChildIndex(names[j], index) ? element->GetChild(index) : nullptr;
        }
        // Only what this object animation set goes: the child may have been given another animation since.
        AttributeAnimationInfo* info = element ? element->GetAttributeAnimationInfo(names.Back()) : nullptr;
        if (info && info->GetAnimation() && info->GetAnimation()->GetOwner() == objectAnimation)
            element->SetAttributeAnimation(names.Back(), nullptr);
    }
}

void UIElement::HandlePostUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace PostUpdate;
    // Without a timestep in the event data the animations are updated with a step of zero.
    auto it = eventData.Find(P_TIMESTEP);
    UpdateAttributeAnimations(it != eventData.End() ? it->second_.GetFloat() : 0.0f);
}

}
