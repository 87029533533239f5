#include <Morvek/UI/UIElement.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/ValueAnimation.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/UI.h>

#include <cstdint>

namespace Morvek
{

const char* const horizontalAlignmentNames[] = {"Left", "Center", "Right", nullptr};
const char* const verticalAlignmentNames[] = {"Top", "Center", "Bottom", nullptr};
const char* const focusModeNames[] = {"NotFocusable", "ResetFocus", "Focusable", "FocusableDefocusable", nullptr};
const char* const dragDropModeNames[] = {"Disabled", "Source", "Target", "SourceAndTarget", nullptr};
const char* const layoutModeNames[] = {"Free", "Horizontal", "Vertical", nullptr};
const char* const blendModeNames[] = {"replace", "add", "multiply", "alpha", "addalpha", "premulalpha", "invdestalpha",
    "subtract", "subtractalpha", nullptr};

namespace
{

// Sums and products of pixel values from scripts and files stay inside the int range instead of
// overflowing.
int ClampToInt(int64_t value)
{
    if (value > M_MAX_INT)
        return M_MAX_INT;
    if (value < -M_MAX_INT - 1)
        return -M_MAX_INT - 1;
    return static_cast<int>(value);
}

// Truncation toward zero of a float share that may exceed the int range.
int TruncateToInt(float value)
{
    if (!(value < 2147483648.0f))
        return value > 0.0f ? M_MAX_INT : 0;
    if (value < -2147483648.0f)
        return -M_MAX_INT - 1;
    return static_cast<int>(value);
}

int ClampSize(int value, int minValue, int maxValue)
{
    if (value < minValue)
        return minValue;
    if (value > maxValue)
        return maxValue;
    return value;
}

int CalculateLayoutParentSize(const PODVector<int>& sizes, int begin, int end, int spacing)
{
    int64_t width = static_cast<int64_t>(begin) + end;
    if (sizes.Empty())
        return ClampToInt(width);
    for (unsigned i = 0; i < sizes.Size(); ++i)
    {
        if (sizes[i] == M_MAX_INT)
            return M_MAX_INT;
        width += sizes[i];
    }
    width += static_cast<int64_t>(sizes.Size() - 1) * spacing;
    return ClampToInt(width);
}

bool CompareUIElements(const SharedPtr<UIElement>& lhs, const SharedPtr<UIElement>& rhs)
{
    return lhs->GetPriority() < rhs->GetPriority();
}

// "#" followed by decimal digits only.
bool ParseChildIndex(const String& segment, unsigned& index)
{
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

void SendChildEvent(UIElement* sender, StringHash eventType, UIElement* root, UIElement* parent, UIElement* element)
{
    using namespace ElementAdded;
    VariantMap& eventData = sender->GetEventDataMap();
    eventData[P_ROOT] = root;
    eventData[P_PARENT] = parent;
    eventData[P_ELEMENT] = element;
    sender->SendEvent(eventType, eventData);
}

// Nesting of the load running on this thread, the styles it is applying, and why it was refused.
thread_local unsigned loadDepth = 0;
thread_local PODVector<const XMLFile*> activeStyleFiles;
thread_local PODVector<StringHash> activeStyleNames;
thread_local String loadFailure;
thread_local bool loadRefused = false;
// The element whose load is running its children's loads with no style file found up its chain.
thread_local UIElement* styleLessLoad = nullptr;

// A failure that must end the whole load: the callers up the chain give up instead of going on.
void RefuseLoad(const String& reason)
{
    if (!loadRefused)
        loadFailure = reason;
    loadRefused = true;
}

class LoadDepthScope
{
public:
    LoadDepthScope()
    {
        if (!loadDepth++)
        {
            loadFailure.Clear();
            loadRefused = false;
        }
    }
    ~LoadDepthScope() { --loadDepth; }
    LoadDepthScope(const LoadDepthScope&) = delete;
    LoadDepthScope& operator=(const LoadDepthScope&) = delete;
};

// Prepared once and kept for the rest of the run.
XPathQuery& GetRemoveAttributeQuery()
{
    static XPathQuery query("./attribute[@name=$attributeName]", "attributeName:String");
    return query;
}

XPathQuery& GetRemoveAttributeValueQuery()
{
    static XPathQuery query("./attribute[@name=$attributeName and @value=$attributeValue]",
        "attributeName:String, attributeValue:String");
    return query;
}

// Removes the attribute child that the bound query selects; true when there is none.
bool RemoveSelected(XMLElement& parent, const XPathQuery& query)
{
    XMLElement removeElem = parent.SelectSinglePrepared(query);
    return !removeElem || parent.RemoveChild(removeElem);
}

}

UIElement::UIElement(Context* context) : Animatable(context) { SetEnabled(false); }

UIElement::~UIElement()
{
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

// Loading and saving

bool UIElement::LoadXML(const XMLElement& source, bool setInstanceDefault)
{
    return LoadXML(source, nullptr, setInstanceDefault);
}

const String& UIElement::GetLoadFailure() { return loadFailure; }

bool UIElement::LoadXML(const XMLElement& source, XMLFile* styleFile, bool setInstanceDefault)
{
    if (loadDepth >= MAX_LOAD_DEPTH)
    {
        RefuseLoad(ToString("elements and styles nest deeper than %u levels", MAX_LOAD_DEPTH));
        return false;
    }
    LoadDepthScope depthScope;

    String styleName = source.GetAttribute("style");
    if (styleFile)
    {
        if (styleName.Empty())
            styleName = GetTypeName();
        SetStyle(styleName, styleFile);
    }
    else if (!styleName.Empty() && styleName != appliedStyle_)
    {
        // A style that names another style inherits it; the comparison stops a style naming itself.
        if (XMLFile* defaultStyle = GetDefaultStyle())
        {
            const String appliedStyle(appliedStyle_);
            SetStyle(styleName, defaultStyle);
            appliedStyle_ = appliedStyle;
        }
    }
    if (loadRefused)
        return false;

    DisableLayoutUpdate();
    if (!Animatable::LoadXML(source, setInstanceDefault))
    {
        RefuseLoad("the attributes of a '" + GetTypeName() + "' element could not be read");
        EnableLayoutUpdate();
        return false;
    }

    unsigned nextInternalChild = 0;
    for (XMLElement childElem = source.GetChild("element"); childElem; childElem = childElem.GetNext("element"))
    {
        const bool internalElem = childElem.GetBool("internal");
        String typeName = childElem.GetAttribute("type");
        if (typeName.Empty())
            typeName = "UIElement";
        const unsigned index = childElem.HasAttribute("index") ? childElem.GetUInt("index") : M_MAX_UNSIGNED;

        UIElement* child = nullptr;
        if (internalElem)
        {
            // Internal children are matched in order among the existing ones, never created.
            const StringHash type(typeName);
            for (unsigned i = nextInternalChild; i < children_.Size(); ++i)
            {
                if (children_[i]->IsInternal() && children_[i]->GetType() == type)
                {
                    child = children_[i];
                    nextInternalChild = i + 1;
                    break;
                }
            }
        }
        else
            child = CreateChild(StringHash(typeName), String::EMPTY, index);
        if (!child)
            continue;

        if (!styleFile)
        {
            // A parent being loaded that found no style file up its chain spares this element the walk: a
            // deep layout then loads in time linear in its depth.
            styleFile = defaultStyle_                 ? defaultStyle_.Get()
                : parent_ && parent_ == styleLessLoad ? nullptr
                                                      : GetDefaultStyle();
        }
        UIElement* const outerStyleLess = styleLessLoad;
        styleLessLoad = styleFile ? nullptr : this;
        const bool loaded = child->LoadXML(childElem, styleFile, setInstanceDefault);
        styleLessLoad = outerStyleLess;
        if (!loaded)
        {
            EnableLayoutUpdate();
            return false;
        }
    }

    ApplyAttributes();
    EnableLayoutUpdate();
    UpdateLayout();
    return true;
}

bool UIElement::LoadXML(Deserializer& source)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    if (!xml->Load(source))
        return false;
    return LoadXML(xml->GetRoot(), nullptr, false);
}

bool UIElement::SaveXML(Serializer& dest, const String& indentation) const
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement rootElem = xml->CreateRoot("element");
    return SaveXML(rootElem) && xml->Save(dest, indentation);
}

bool UIElement::LoadChildXML(const XMLElement& childElem, XMLFile* styleFile, bool setInstanceDefault)
{
    if (childElem.GetBool("internal"))
        return false;
    String typeName = childElem.GetAttribute("type");
    if (typeName.Empty())
        typeName = "UIElement";
    const unsigned index = childElem.HasAttribute("index") ? childElem.GetUInt("index") : M_MAX_UNSIGNED;
    UIElement* child = CreateChild(StringHash(typeName), String::EMPTY, index);
    if (!child)
        return true;
    if (!styleFile)
        styleFile = GetDefaultStyle();
    return child->LoadXML(childElem, styleFile, setInstanceDefault);
}

bool UIElement::SaveXML(XMLElement& dest) const
{
    if (GetTypeName() != "UIElement" && !dest.SetString("type", GetTypeName()))
        return false;
    if (internal_ && !dest.SetBool("internal", true))
        return false;
    if (!appliedStyle_.Empty() && appliedStyle_ != "UIElement")
    {
        if (!dest.SetAttribute("style", appliedStyle_))
            return false;
    }
    else if (internal_ && !dest.SetAttribute("style", "none"))
        return false;

    if (!Animatable::SaveXML(dest))
        return false;

    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        UIElement* child = children_[i];
        if (child->IsTemporary())
            continue;
        XMLElement childElem = dest.CreateChild("element");
        if (!child->SaveXML(childElem))
            return false;
    }
    return FilterAttributes(dest);
}

void UIElement::ApplyAttributes()
{
    colorGradient_ = false;
    for (unsigned i = 1; i < MAX_UIELEMENT_CORNERS; ++i)
    {
        if (colors_[i] != colors_[C_TOPLEFT])
            colorGradient_ = true;
    }
    derivedColorDirty_ = true;
}

bool UIElement::FilterAttributes(XMLElement& dest) const
{
    XMLFile* styleFile = GetDefaultStyle();
    if (styleFile)
    {
        const String style = dest.GetAttribute("style");
        if (!style.Empty() && style != "none")
        {
            if (STYLE_XPATH_QUERY.SetVariable("typeName", style))
            {
                XMLElement styleElem = styleFile->GetRoot().SelectSinglePrepared(STYLE_XPATH_QUERY);
                if (styleElem && !FilterUIStyleAttributes(dest, styleElem))
                    return false;
            }
        }
    }
    return FilterImplicitAttributes(dest);
}

bool UIElement::FilterUIStyleAttributes(XMLElement& dest, const XMLElement& styleElem) const
{
    const String style = dest.GetAttribute("style");
    const String styleOfStyle = styleElem.GetAttribute("style");
    // A style that names itself says nothing about which style to apply: dropping the name would lose it.
    if (!styleOfStyle.Empty() && styleOfStyle == style && styleOfStyle != styleElem.GetAttribute("type") &&
        !dest.RemoveAttribute("style"))
        return false;

    XMLElement childDest = dest.GetChild("element");
    XMLElement childStyle = styleElem.GetChild("element");
    for (unsigned i = 0; childDest && childStyle; ++i)
    {
        if (!childStyle.GetBool("internal"))
            return false;
        // The saved children follow the element's own children, temporary ones left out.
        UIElement* child = nullptr;
        for (unsigned j = 0, saved = 0; j < children_.Size(); ++j)
        {
            if (children_[j]->IsTemporary())
                continue;
            if (saved++ == i)
            {
                child = children_[j];
                break;
            }
        }
        if (child && !child->FilterUIStyleAttributes(childDest, childStyle))
            return false;
        childDest = childDest.GetNext("element");
        childStyle = childStyle.GetNext("element");
    }

    const String remaining = dest.GetAttribute("style");
    if (!remaining.Empty() && remaining == dest.GetAttribute("type"))
    {
        if (internal_)
            return dest.SetAttribute("style", "none");
        return dest.RemoveAttribute("style");
    }
    return true;
}

bool UIElement::FilterImplicitAttributes(XMLElement& dest) const
{
    if (layoutMode_ != LM_FREE && !IsFixedWidth() && !IsFixedHeight() && !RemoveChildXML(dest, "Min Size"))
        return false;
    if (parent_ && parent_->layoutMode_ != LM_FREE)
    {
        if (!RemoveChildXML(dest, "Position") || !RemoveChildXML(dest, "Size"))
            return false;
    }
    return true;
}

bool UIElement::RemoveChildXML(XMLElement& parent, const String& name) const
{
    XPathQuery& query = GetRemoveAttributeQuery();
    if (!query.SetVariable("attributeName", name))
        return false;
    return RemoveSelected(parent, query);
}

bool UIElement::RemoveChildXML(XMLElement& parent, const String& name, const String& value) const
{
    XPathQuery& query = GetRemoveAttributeValueQuery();
    if (!query.SetVariable("attributeName", name) || !query.SetVariable("attributeValue", value))
        return false;
    return RemoveSelected(parent, query);
}

// Virtual hooks

void UIElement::Update(float /*timeStep*/) {}

bool UIElement::IsWithinScissor(const IntRect& currentScissor)
{
    if (!visible_)
        return false;
    const IntVector2& screenPos = GetScreenPosition();
    return screenPos.x < currentScissor.right && screenPos.x + size_.x > currentScissor.left &&
        screenPos.y < currentScissor.bottom && screenPos.y + size_.y > currentScissor.top;
}

const IntVector2& UIElement::GetScreenPosition() const
{
    if (positionDirty_)
    {
        IntVector2 pos = position_;
        if (parent_)
        {
            const IntVector2& parentScreenPos = parent_->GetScreenPosition();
            const IntVector2& parentSize = parent_->size_;
            switch (horizontalAlignment_)
            {
            case HA_LEFT:
                pos.x += parentScreenPos.x;
                break;
            case HA_CENTER:
                pos.x += parentScreenPos.x + parentSize.x / 2 - size_.x / 2;
                break;
            case HA_RIGHT:
                pos.x += parentScreenPos.x + parentSize.x - size_.x;
                break;
            }
            switch (verticalAlignment_)
            {
            case VA_TOP:
                pos.y += parentScreenPos.y;
                break;
            case VA_CENTER:
                pos.y += parentScreenPos.y + parentSize.y / 2 - size_.y / 2;
                break;
            case VA_BOTTOM:
                pos.y += parentScreenPos.y + parentSize.y - size_.y;
                break;
            }
            pos += parent_->childOffset_;
        }
        screenPosition_ = pos;
        positionDirty_ = false;
    }
    return screenPosition_;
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
        if (parent_->layoutMode_ == LM_VERTICAL)
            horizontalThickness = 3;
        else if (parent_->layoutMode_ == LM_HORIZONTAL)
            verticalThickness = 3;
    }
    batch.SetColor(Color::BLUE, true);
    batch.AddQuad(0, 0, horizontalThickness, size_.y, 0, 0);
    batch.AddQuad(0, 0, size_.x, verticalThickness, 0, 0);
    batch.AddQuad(size_.x - horizontalThickness, 0, horizontalThickness, size_.y, 0, 0);
    batch.AddQuad(0, size_.y - verticalThickness, size_.x, verticalThickness, 0, 0);
    QuadBatch::AddOrMerge(batch, batches);
}

void UIElement::OnHover(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*buttons*/,
    int /*qualifiers*/, Cursor* /*cursor*/)
{
    hovering_ = true;
}

void UIElement::OnClickBegin(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*button*/,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
}

void UIElement::OnClickEnd(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*button*/,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/, UIElement* /*beginElement*/)
{
}

void UIElement::OnDoubleClick(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*button*/,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
}

void UIElement::OnDragBegin(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int buttons,
    int /*qualifiers*/, Cursor* /*cursor*/)
{
    dragButtonCombo_ = static_cast<unsigned>(buttons);
    dragButtonCount_ = static_cast<int>(CountSetBits(dragButtonCombo_));
}

void UIElement::OnDragMove(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/,
    const IntVector2& /*deltaPos*/, int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
}

void UIElement::OnDragEnd(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*dragButtons*/,
    int /*buttons*/, Cursor* /*cursor*/)
{
    dragButtonCombo_ = 0;
    dragButtonCount_ = 0;
}

void UIElement::OnDragCancel(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*dragButtons*/,
    int /*cancelButtons*/, Cursor* /*cursor*/)
{
    dragButtonCombo_ = 0;
    dragButtonCount_ = 0;
}

bool UIElement::OnDragDropTest(UIElement* /*source*/) { return true; }

bool UIElement::OnDragDropFinish(UIElement* /*source*/) { return true; }

void UIElement::OnWheel(int /*delta*/, int /*buttons*/, int /*qualifiers*/) {}

void UIElement::OnKey(int /*key*/, int /*buttons*/, int /*qualifiers*/) {}

void UIElement::OnTextInput(const String& /*text*/, int /*buttons*/, int /*qualifiers*/) {}

// Hierarchy

UIElement* UIElement::CreateChild(StringHash type, const String& name, unsigned index)
{
    SharedPtr<Object> object = context_->CreateObject(type);
    if (!object || !object->IsInstanceOf<UIElement>())
        return nullptr;
    SharedPtr<UIElement> newElement(static_cast<UIElement*>(object.Get()));
    object.Reset();
    if (!name.Empty())
        newElement->SetName(name);
    InsertChild(index, newElement);
    // An event handler that dropped the new child leaves nobody else holding it.
    return newElement->Refs() > 1 ? newElement.Get() : nullptr;
}

void UIElement::AddChild(UIElement* element) { InsertChild(M_MAX_UNSIGNED, element); }

void UIElement::InsertChild(unsigned index, UIElement* element)
{
    if (!element || element == this || element->parent_ == this)
        return;
    // Only an element with children, in the same tree, can be an ancestor: new elements skip the walk.
    if (!element->children_.Empty() && element->topmost_ == topmost_)
    {
        for (UIElement* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
        {
            if (ancestor == element)
                return;
        }
    }

    SharedPtr<UIElement> elementShared(element);
    const bool hadStyleFile = element->GetDefaultStyle() != nullptr;

    children_.Insert(Min(index, children_.Size()), elementShared);
    WeakPtr<UIElement> self(this);
    element->Remove();
    // A handler of the old parent's removal may have destroyed this element.
    if (self.Expired())
        return;

    if (sortChildren_)
        sortOrderDirty_ = true;
    element->parent_ = this;
    element->RefreshChain();
    element->MarkDirty();

    if (!hadStyleFile && !element->appliedStyle_.Empty() && GetDefaultStyle())
        element->SetStyle(element->appliedStyle_);

    // The other children's alignments are settled already.
    element->SetAlignment(element->horizontalAlignment_, element->verticalAlignment_);
    UpdateLayout();
    if (self.Expired())
        return;

    if (UIElement* sender = GetElementEventSender())
        SendChildEvent(sender, E_ELEMENTADDED, GetRoot(), this, element);
}

void UIElement::RemoveChild(UIElement* element, unsigned index)
{
    for (unsigned i = index; i < children_.Size(); ++i)
    {
        if (children_[i] == element)
        {
            if (RemoveChildAt(i))
                UpdateLayout();
            return;
        }
    }
}

void UIElement::RemoveChildAtIndex(unsigned index)
{
    if (index < children_.Size() && RemoveChildAt(index))
        UpdateLayout();
}

void UIElement::RemoveAllChildren()
{
    // Bounded by the starting count, so that handlers adding children cannot keep it going.
    for (unsigned count = children_.Size(); count && !children_.Empty(); --count)
    {
        if (!RemoveChildAt(0))
            return;
    }
    UpdateLayout();
}

bool UIElement::RemoveChildAt(unsigned index)
{
    SharedPtr<UIElement> child(children_[index]);
    if (Refs() > 0)
    {
        if (UIElement* sender = GetElementEventSender())
        {
            WeakPtr<UIElement> self(this);
            SendChildEvent(sender, E_ELEMENTREMOVED, GetRoot(), this, child);
            if (self.Expired())
                return false;
        }
    }
    // A handler may have moved the child already.
    if (child->parent_ == this)
        Detach(child);
    const unsigned current = children_.IndexOf(child);
    if (current < children_.Size())
        children_.Erase(current);
    return true;
}

void UIElement::Detach(UIElement* child)
{
    child->parent_ = nullptr;
    child->RefreshChain();
    child->MarkDirty();
}

void UIElement::RefreshChain()
{
    topmost_ = parent_ ? parent_->topmost_ : this;
    eventSender_ = elementEventSender_ || !parent_ ? this : parent_->eventSender_;
    for (unsigned i = 0; i < children_.Size(); ++i)
        children_[i]->RefreshChain();
}

void UIElement::SetElementEventSender(bool flag)
{
    if (flag == elementEventSender_)
        return;
    elementEventSender_ = flag;
    RefreshChain();
}

void UIElement::Remove()
{
    if (parent_)
        parent_->RemoveChild(this);
}

void UIElement::SetParent(UIElement* parent, unsigned index)
{
    if (parent)
        parent->InsertChild(index, this);
}

UIElement* UIElement::GetRoot() const { return parent_ ? topmost_ : nullptr; }

unsigned UIElement::FindChild(UIElement* element) const
{
    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        if (children_[i] == element)
            return i;
    }
    return M_MAX_UNSIGNED;
}

UIElement* UIElement::GetChild(unsigned index) const
{
    return index < children_.Size() ? children_[index].Get() : nullptr;
}

UIElement* UIElement::GetChild(const String& name, bool recursive) const
{
    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        UIElement* child = children_[i];
        if (child->name_ == name)
            return child;
        if (recursive)
        {
            if (UIElement* element = child->GetChild(name, true))
                return element;
        }
    }
    return nullptr;
}

UIElement* UIElement::GetChild(StringHash key, const Variant& value, bool recursive) const
{
    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        UIElement* child = children_[i];
        const Variant& varValue = child->GetVar(key);
        if (value != Variant::EMPTY ? varValue == value : varValue != Variant::EMPTY)
            return child;
        if (recursive)
        {
            if (UIElement* element = child->GetChild(key, value, true))
                return element;
        }
    }
    return nullptr;
}

void UIElement::GetChildren(PODVector<UIElement*>& dest, bool recursive) const
{
    dest.Clear();
    if (!recursive)
    {
        dest.Reserve(children_.Size());
        for (unsigned i = 0; i < children_.Size(); ++i)
            dest.Push(children_[i]);
        return;
    }
    // Depth-first pre-order without recursion: each element is followed by its subtree.
    PODVector<const UIElement*> stack;
    for (unsigned i = children_.Size(); i-- > 0;)
        stack.Push(children_[i]);
    while (!stack.Empty())
    {
        const UIElement* element = stack.Back();
        stack.Pop();
        dest.Push(const_cast<UIElement*>(element));
        for (unsigned i = element->children_.Size(); i-- > 0;)
            stack.Push(element->children_[i]);
    }
}

unsigned UIElement::GetNumChildren(bool recursive) const
{
    if (!recursive)
        return children_.Size();
    unsigned count = children_.Size();
    for (unsigned i = 0; i < children_.Size(); ++i)
        count += children_[i]->GetNumChildren(true);
    return count;
}

UIElement* UIElement::GetElementEventSender() const { return eventSender_; }

void UIElement::BringToFront()
{
    UIElement* root = GetRoot();
    if (!root)
        return;
    UIElement* topLevel = this;
    while (topLevel && topLevel->parent_ != root)
        topLevel = topLevel->parent_;
    if (!topLevel || !topLevel->bringToFront_)
        return;

    // Popups and tool tips sit at M_MAX_INT and stay out of the shuffle.
    HashSet<int> usedPriorities;
    int maxPriority = -M_MAX_INT - 1;
    const Vector<SharedPtr<UIElement>>& rootChildren = root->children_;
    for (unsigned i = 0; i < rootChildren.Size(); ++i)
    {
        UIElement* other = rootChildren[i];
        if (other != topLevel && other->enabled_ && other->bringToBack_ && other->priority_ != M_MAX_INT)
        {
            usedPriorities.Insert(other->priority_);
            maxPriority = Max(maxPriority, other->priority_);
        }
    }
    if (usedPriorities.Empty() || maxPriority < topLevel->priority_)
        return;

    topLevel->SetPriority(maxPriority);
    int minPriority = maxPriority;
    while (usedPriorities.Contains(minPriority) && minPriority > -M_MAX_INT - 1)
        --minPriority;
    for (unsigned i = 0; i < rootChildren.Size(); ++i)
    {
        UIElement* other = rootChildren[i];
        if (other != topLevel && other->enabled_ && other->bringToBack_ && other->priority_ >= minPriority &&
            other->priority_ <= maxPriority && other->priority_ > -M_MAX_INT - 1)
            other->SetPriority(other->priority_ - 1);
    }
}

void UIElement::SortChildren()
{
    if (sortChildren_ && sortOrderDirty_ && layoutMode_ == LM_FREE)
        Sort(children_.Begin(), children_.End(), CompareUIElements);
    sortOrderDirty_ = false;
}

void UIElement::SetPriority(int priority)
{
    priority_ = priority;
    if (parent_)
        parent_->sortOrderDirty_ = true;
}

void UIElement::SetSortChildren(bool enable)
{
    if (enable)
        sortOrderDirty_ = true;
    sortChildren_ = enable;
}

// State flags

void UIElement::SetName(const String& name)
{
    name_ = name;

    using namespace NameChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    SendEvent(E_NAMECHANGED, eventData);
}

void UIElement::SetEnabled(bool enable)
{
    enabled_ = enable;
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
    enabled_ = enable;
    enabledSelf_ = enable;
    for (unsigned i = 0; i < children_.Size(); ++i)
        children_[i]->SetEnabledRecursive(enable);
}

void UIElement::SetVisible(bool enable)
{
    if (enable == visible_)
        return;
    visible_ = enable;

    // Hidden children take no room in a layout.
    if (parent_)
        parent_->UpdateLayout();

    using namespace VisibleChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_VISIBLE] = visible_;
    SendEvent(E_VISIBLECHANGED, eventData);
}

bool UIElement::IsVisibleEffective() const
{
    for (const UIElement* element = this; element; element = element->parent_)
    {
        if (!element->visible_)
            return false;
    }
    return true;
}

void UIElement::SetEditable(bool enable)
{
    editable_ = enable;
    OnSetEditable();
}

void UIElement::SetFocus(bool enable)
{
    UI* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    if (enable && (focusMode_ == FM_FOCUSABLE || focusMode_ == FM_FOCUSABLE_DEFOCUSABLE))
    {
        if (!HasFocus())
            ui->SetFocusElement(this);
    }
    else if (HasFocus())
        ui->SetFocusElement(nullptr);
}

bool UIElement::HasFocus() const
{
    UI* ui = GetSubsystem<UI>();
    return ui && ui->GetFocusElement() == this;
}

void UIElement::SetVar(StringHash key, const Variant& value) { vars_[key] = value; }

const Variant& UIElement::GetVar(StringHash key) const
{
    auto it = vars_.Find(key);
    return it != vars_.End() ? it->second_ : Variant::EMPTY;
}

// Styles

XMLFile* UIElement::GetDefaultStyle(bool recursiveUp) const
{
    if (!recursiveUp)
        return defaultStyle_;
    for (const UIElement* element = this; element; element = element->parent_)
    {
        if (element->defaultStyle_)
            return element->defaultStyle_;
    }
    return nullptr;
}

void UIElement::SetDefaultStyle(XMLFile* style) { defaultStyle_ = style; }

const String& UIElement::GetAppliedStyle() const
{
    return appliedStyle_ == GetTypeName() ? String::EMPTY : appliedStyle_;
}

bool UIElement::SetStyle(const String& styleName, XMLFile* file)
{
    appliedStyle_ = styleName.Empty() ? GetTypeName() : styleName;
    if (styleName == "none")
        return true;

    if (file)
        defaultStyle_ = file;
    else
    {
        file = GetDefaultStyle();
        if (!file)
            return false;
    }

    if (!STYLE_XPATH_QUERY.SetVariable("typeName", appliedStyle_))
        return false;
    XMLElement styleElem = file->GetRoot().SelectSinglePrepared(STYLE_XPATH_QUERY);
    if (!styleElem)
        return false;
    return SetStyle(styleElem);
}

bool UIElement::SetStyle(const XMLElement& element)
{
    appliedStyle_ = element.GetAttribute("type");
    // A style that, through the styles it names or the children it gives, comes back to itself would
    // apply itself without end.
    const XMLFile* file = element.GetFile();
    const StringHash name(appliedStyle_);
    for (unsigned i = 0; i < activeStyleNames.Size(); ++i)
    {
        if (activeStyleNames[i] == name && activeStyleFiles[i] == file)
        {
            RefuseLoad("style '" + appliedStyle_ + "' is applied again while it is being applied");
            return false;
        }
    }
    activeStyleFiles.Push(file);
    activeStyleNames.Push(name);
    const bool success = LoadXML(element, nullptr, true);
    activeStyleFiles.Pop();
    activeStyleNames.Pop();
    return success;
}

bool UIElement::SetStyleAuto(XMLFile* file) { return SetStyle(String::EMPTY, file); }

// Size and limits

void UIElement::SetSize(const IntVector2& size)
{
    ++resizeNestingLevel_;

    IntVector2 validatedSize;
    validatedSize.x = size.x < minSize_.x ? minSize_.x : Min(size.x, maxSize_.x);
    validatedSize.y = size.y < minSize_.y ? minSize_.y : Min(size.y, maxSize_.y);

    if (validatedSize != size_)
    {
        size_ = validatedSize;
        // Inner calls made by the steps below only store the size.
        if (resizeNestingLevel_ == 1)
        {
            WeakPtr<UIElement> self(this);
            if (parent_)
                parent_->UpdateLayout();
            if (self.Expired())
                return;
            MarkDirty();
            OnResize();
            UpdateLayout();
            if (self.Expired())
                return;

            using namespace Resized;
            VariantMap& eventData = GetEventDataMap();
            eventData[P_ELEMENT] = this;
            eventData[P_WIDTH] = size_.x;
            eventData[P_HEIGHT] = size_.y;
            SendEvent(E_RESIZED, eventData);
            if (self.Expired())
                return;
        }
    }

    --resizeNestingLevel_;
}

void UIElement::SetSize(int width, int height) { SetSize(IntVector2(width, height)); }

void UIElement::SetWidth(int width) { SetSize(IntVector2(width, size_.y)); }

void UIElement::SetHeight(int height) { SetSize(IntVector2(size_.x, height)); }

void UIElement::SetMinSize(const IntVector2& minSize)
{
    minSize_.x = Max(minSize.x, 0);
    minSize_.y = Max(minSize.y, 0);
    SetSize(size_);
}

void UIElement::SetMinSize(int width, int height) { SetMinSize(IntVector2(width, height)); }

void UIElement::SetMinWidth(int width) { SetMinSize(IntVector2(width, minSize_.y)); }

void UIElement::SetMinHeight(int height) { SetMinSize(IntVector2(minSize_.x, height)); }

void UIElement::SetMaxSize(const IntVector2& maxSize)
{
    maxSize_.x = Max(maxSize.x, 0);
    maxSize_.y = Max(maxSize.y, 0);
    SetSize(size_);
}

void UIElement::SetMaxSize(int width, int height) { SetMaxSize(IntVector2(width, height)); }

void UIElement::SetMaxWidth(int width) { SetMaxSize(IntVector2(width, maxSize_.y)); }

void UIElement::SetMaxHeight(int height) { SetMaxSize(IntVector2(maxSize_.x, height)); }

void UIElement::SetFixedSize(const IntVector2& size)
{
    minSize_ = maxSize_ = IntVector2(Max(size.x, 0), Max(size.y, 0));
    SetSize(size);
}

void UIElement::SetFixedSize(int width, int height) { SetFixedSize(IntVector2(width, height)); }

void UIElement::SetFixedWidth(int width)
{
    minSize_.x = maxSize_.x = Max(width, 0);
    SetWidth(width);
}

void UIElement::SetFixedHeight(int height)
{
    minSize_.y = maxSize_.y = Max(height, 0);
    SetHeight(height);
}

// Position and alignment

void UIElement::SetPosition(const IntVector2& position)
{
    if (position == position_)
        return;
    position_ = position;
    OnPositionSet();
    MarkDirty();

    using namespace Positioned;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_X] = position_.x;
    eventData[P_Y] = position_.y;
    SendEvent(E_POSITIONED, eventData);
}

void UIElement::SetPosition(int x, int y) { SetPosition(IntVector2(x, y)); }

void UIElement::SetHorizontalAlignment(HorizontalAlignment align)
{
    if (align != HA_LEFT && parent_ && parent_->layoutMode_ == LM_HORIZONTAL)
        align = HA_LEFT;
    if (align != horizontalAlignment_)
    {
        horizontalAlignment_ = align;
        MarkDirty();
    }
}

void UIElement::SetVerticalAlignment(VerticalAlignment align)
{
    if (align != VA_TOP && parent_ && parent_->layoutMode_ == LM_VERTICAL)
        align = VA_TOP;
    if (align != verticalAlignment_)
    {
        verticalAlignment_ = align;
        MarkDirty();
    }
}

void UIElement::SetAlignment(HorizontalAlignment hAlign, VerticalAlignment vAlign)
{
    SetHorizontalAlignment(hAlign);
    SetVerticalAlignment(vAlign);
}

void UIElement::VerifyChildAlignment()
{
    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        UIElement* child = children_[i];
        child->SetHorizontalAlignment(child->horizontalAlignment_);
        child->SetVerticalAlignment(child->verticalAlignment_);
    }
}

void UIElement::SetChildOffset(const IntVector2& offset)
{
    if (offset == childOffset_)
        return;
    childOffset_ = offset;
    for (unsigned i = 0; i < children_.Size(); ++i)
        children_[i]->MarkDirty();
}

IntVector2 UIElement::ScreenToElement(const IntVector2& screenPosition) { return screenPosition - GetScreenPosition(); }

IntVector2 UIElement::ElementToScreen(const IntVector2& position) { return position + GetScreenPosition(); }

// Inside tests and clipping

bool UIElement::IsInside(IntVector2 position, bool isScreen)
{
    if (isScreen)
        position = ScreenToElement(position);
    return position.x >= 0 && position.y >= 0 && position.x < size_.x && position.y < size_.y;
}

bool UIElement::IsInsideCombined(IntVector2 position, bool isScreen)
{
    if (clipChildren_)
        return IsInside(position, isScreen);
    if (!isScreen)
        position = ElementToScreen(position);
    const IntRect combined = GetCombinedScreenRect();
    return position.x >= combined.left && position.y >= combined.top && position.x < combined.right &&
        position.y < combined.bottom;
}

IntRect UIElement::GetCombinedScreenRect()
{
    const IntVector2& screenPos = GetScreenPosition();
    IntRect combined(screenPos.x, screenPos.y, screenPos.x + size_.x, screenPos.y + size_.y);
    if (!clipChildren_)
    {
        for (unsigned i = 0; i < children_.Size(); ++i)
        {
            UIElement* child = children_[i];
            const IntVector2& childPos = child->GetScreenPosition();
            combined.left = Min(combined.left, childPos.x);
            combined.top = Min(combined.top, childPos.y);
            combined.right = Max(combined.right, childPos.x + child->size_.x);
            combined.bottom = Max(combined.bottom, childPos.y + child->size_.y);
        }
    }
    return combined;
}

void UIElement::SetClipBorder(const IntRect& rect)
{
    clipBorder_ = IntRect(Max(rect.left, 0), Max(rect.top, 0), Max(rect.right, 0), Max(rect.bottom, 0));
}

void UIElement::AdjustScissor(IntRect& currentScissor)
{
    if (!clipChildren_)
        return;
    const IntVector2& screenPos = GetScreenPosition();
    currentScissor.left = Max(currentScissor.left, screenPos.x + clipBorder_.left);
    currentScissor.top = Max(currentScissor.top, screenPos.y + clipBorder_.top);
    currentScissor.right = Min(currentScissor.right, screenPos.x + size_.x - clipBorder_.right);
    currentScissor.bottom = Min(currentScissor.bottom, screenPos.y + size_.y - clipBorder_.bottom);
    if (currentScissor.right < currentScissor.left)
        currentScissor.right = currentScissor.left;
    if (currentScissor.bottom < currentScissor.top)
        currentScissor.bottom = currentScissor.top;
}

void UIElement::GetBatchesWithOffset(const IntVector2& offset, PODVector<QuadBatch>& batches,
    PODVector<float>& vertexData, IntRect currentScissor)
{
    const unsigned initialSize = vertexData.Size();
    GetBatches(batches, vertexData, currentScissor);
    const float offsetX = static_cast<float>(offset.x);
    const float offsetY = static_cast<float>(offset.y);
    for (unsigned i = initialSize; i < vertexData.Size(); i += QuadBatch::FLOATS_PER_VERTEX)
    {
        vertexData[i] += offsetX;
        vertexData[i + 1] += offsetY;
    }

    AdjustScissor(currentScissor);
    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        if (children_[i]->IsVisible())
            children_[i]->GetBatchesWithOffset(offset, batches, vertexData, currentScissor);
    }
}

// Opacity and colours

void UIElement::SetOpacity(float opacity)
{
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
    if (!useDerivedOpacity_)
        return opacity_;
    if (opacityDirty_)
    {
        derivedOpacity_ = opacity_;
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
    colorGradient_ = false;
    derivedColorDirty_ = true;
}

void UIElement::SetColor(Corner corner, const Color& color)
{
    colors_[corner] = color;
    colorGradient_ = false;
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
        derivedColor_ = colors_[C_TOPLEFT];
        derivedColor_.a *= GetDerivedOpacity();
        derivedColorDirty_ = false;
    }
    return derivedColor_;
}

void UIElement::MarkDirty()
{
    positionDirty_ = true;
    opacityDirty_ = true;
    derivedColorDirty_ = true;
    for (unsigned i = 0; i < children_.Size(); ++i)
        children_[i]->MarkDirty();
}

// Indentation

void UIElement::SetIndent(int indent)
{
    indent_ = indent;
    if (parent_)
        parent_->UpdateLayout();
    UpdateLayout();
    OnIndentSet();
}

void UIElement::SetIndentSpacing(int indentSpacing)
{
    indentSpacing_ = Max(indentSpacing, 0);
    if (parent_)
        parent_->UpdateLayout();
    UpdateLayout();
    OnIndentSet();
}

int UIElement::GetIndentWidth() const { return ClampToInt(static_cast<int64_t>(indent_) * indentSpacing_); }

// Layout

void UIElement::SetLayout(LayoutMode mode, int spacing, const IntRect& border)
{
    layoutMode_ = mode;
    layoutSpacing_ = Max(spacing, 0);
    layoutBorder_ = IntRect(Max(border.left, 0), Max(border.top, 0), Max(border.right, 0), Max(border.bottom, 0));
    VerifyChildAlignment();
    UpdateLayout();
}

void UIElement::SetLayoutMode(LayoutMode mode)
{
    layoutMode_ = mode;
    VerifyChildAlignment();
    UpdateLayout();
}

void UIElement::SetLayoutSpacing(int spacing)
{
    layoutSpacing_ = Max(spacing, 0);
    UpdateLayout();
}

void UIElement::SetLayoutBorder(const IntRect& border)
{
    layoutBorder_ = IntRect(Max(border.left, 0), Max(border.top, 0), Max(border.right, 0), Max(border.bottom, 0));
    UpdateLayout();
}

void UIElement::SetLayoutFlexScale(const Vector2& scale)
{
    layoutFlexScale_ = Vector2(scale.x > 0.0f ? scale.x : 0.0f, scale.y > 0.0f ? scale.y : 0.0f);
}

void UIElement::UpdateLayout()
{
    if (layoutMode_ == LM_FREE || layoutNestingLevel_)
        return;

    // The children's resizes must not run this layout again.
    ++layoutNestingLevel_;
    WeakPtr<UIElement> self(this);

    const int baseIndent = GetIndentWidth();
    const bool horizontal = layoutMode_ == LM_HORIZONTAL;
    PODVector<int> positions;
    PODVector<int> sizes;
    PODVector<int> minSizes;
    PODVector<int> maxSizes;
    PODVector<float> flexScales;
    const unsigned numChildren = children_.Size();
    positions.Reserve(numChildren);
    sizes.Reserve(numChildren);
    minSizes.Reserve(numChildren);
    maxSizes.Reserve(numChildren);
    flexScales.Reserve(numChildren);

    // Largest minimum across the layout axis.
    int minChildCross = 0;
    for (unsigned i = 0; i < numChildren; ++i)
    {
        const UIElement* child = children_[i];
        if (!child->visible_)
            continue;
        if (horizontal)
        {
            const int indentWidth = child->GetIndentWidth();
            sizes.Push(ClampToInt(static_cast<int64_t>(child->size_.x) + indentWidth));
            minSizes.Push(ClampToInt(static_cast<int64_t>(child->minSize_.x) + indentWidth));
            maxSizes.Push(child->maxSize_.x == M_MAX_INT
                    ? M_MAX_INT
                    : ClampToInt(static_cast<int64_t>(child->maxSize_.x) + indentWidth));
            flexScales.Push(child->layoutFlexScale_.x);
            minChildCross = Max(minChildCross, child->minSize_.y);
        }
        else
        {
            sizes.Push(child->size_.y);
            minSizes.Push(child->minSize_.y);
            maxSizes.Push(child->maxSize_.y);
            flexScales.Push(child->layoutFlexScale_.y);
            minChildCross =
                Max(minChildCross, ClampToInt(static_cast<int64_t>(child->minSize_.x) + child->GetIndentWidth()));
        }
    }

    const IntRect border = layoutBorder_;
    if (horizontal)
    {
        CalculateLayout(positions, sizes, minSizes, maxSizes, flexScales, size_.x, border.left, border.right,
            layoutSpacing_);
        const int width = CalculateLayoutParentSize(sizes, border.left, border.right, layoutSpacing_);
        const int minCrossSize = ClampToInt(static_cast<int64_t>(minChildCross) + border.top + border.bottom);
        const int height = Max(size_.y, minCrossSize);
        const int minWidth = CalculateLayoutParentSize(minSizes, border.left, border.right, layoutSpacing_);
        if (!IsFixedWidth())
            minSize_.x = Min(minWidth, maxSize_.x);
        if (!IsFixedHeight())
            minSize_.y = Min(minCrossSize, maxSize_.y);
        SetSize(width, height);
    }
    else
    {
        CalculateLayout(positions, sizes, minSizes, maxSizes, flexScales, size_.y, border.top, border.bottom,
            layoutSpacing_);
        const int height = CalculateLayoutParentSize(sizes, border.top, border.bottom, layoutSpacing_);
        const int minCrossSize = ClampToInt(static_cast<int64_t>(minChildCross) + border.left + border.right);
        const int width = Max(size_.x, minCrossSize);
        const int minHeight = CalculateLayoutParentSize(minSizes, border.top, border.bottom, layoutSpacing_);
        if (!IsFixedWidth())
            minSize_.x = Min(minCrossSize, maxSize_.x);
        if (!IsFixedHeight())
            minSize_.y = Min(minHeight, maxSize_.y);
        SetSize(width, height);
    }
    if (self.Expired())
        return;

    // The limits may have kept the size across the axis from what was asked.
    const int crossSize = horizontal ? size_.y - border.top - border.bottom : size_.x - border.left - border.right;
    for (unsigned i = 0, j = 0; i < children_.Size() && j < sizes.Size(); ++i)
    {
        // Held, so that a handler of the child's events cannot free it between the two calls.
        SharedPtr<UIElement> child(children_[i]);
        if (!child->visible_)
            continue;
        const IntVector2 crossPosition = GetLayoutChildPosition(child);
        if (horizontal)
        {
            child->SetPosition(positions[j], crossPosition.y);
            child->SetSize(sizes[j], crossSize);
        }
        else
        {
            child->SetPosition(ClampToInt(static_cast<int64_t>(crossPosition.x) + baseIndent), positions[j]);
            child->SetSize(crossSize, sizes[j]);
        }
        ++j;
        if (self.Expired())
            return;
    }

    using namespace LayoutUpdated;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    SendEvent(E_LAYOUTUPDATED, eventData);
    if (self.Expired())
        return;

    --layoutNestingLevel_;
}

void UIElement::CalculateLayout(PODVector<int>& positions, PODVector<int>& sizes, const PODVector<int>& minSizes,
    const PODVector<int>& maxSizes, const PODVector<float>& flexScales, int targetSize, int begin, int end, int spacing)
{
    const unsigned numChildren = sizes.Size();
    if (!numChildren)
        return;
    const int count = static_cast<int>(numChildren);

    // All shares, steps and accumulators in single precision, so that the pixel results are exact.
    const int available =
        ClampToInt(Max(static_cast<int64_t>(targetSize) - begin - end - static_cast<int64_t>(count - 1) * spacing,
            static_cast<int64_t>(0)));
    const int share = available / count;
    int remainder = available % count;
    const float step = static_cast<float>(remainder) / static_cast<float>(count);
    float accumulator = 0.0f;

    // One pixel of the remainder at most per entry, where the accumulated fraction reaches one half.
    for (unsigned i = 0; i < numChildren; ++i)
    {
        int targetChildSize = TruncateToInt(static_cast<float>(share) * flexScales[i]);
        if (remainder)
        {
            accumulator += step;
            if (accumulator >= 0.5f)
            {
                accumulator -= 1.0f;
                if (targetChildSize < M_MAX_INT)
                    ++targetChildSize;
                --remainder;
            }
        }
        sizes[i] = ClampSize(targetChildSize, minSizes[i], maxSizes[i]);
    }

    // Spread what the limits left over among the entries that can still move toward the target.
    PODVector<unsigned> resizable;
    for (;;)
    {
        int64_t actualTotal = 0;
        for (unsigned i = 0; i < numChildren; ++i)
            actualTotal += sizes[i];
        const int64_t error = static_cast<int64_t>(available) - actualTotal;
        if (!error)
            break;

        resizable.Clear();
        for (unsigned i = 0; i < numChildren; ++i)
        {
            if ((error < 0 && sizes[i] > minSizes[i]) || (error > 0 && sizes[i] < maxSizes[i]))
                resizable.Push(i);
        }
        if (resizable.Empty())
            break;

        const int64_t numResizable = resizable.Size();
        const int64_t errorPerChild = error / numResizable;
        int64_t errorRemainder = (error < 0 ? -error : error) % numResizable;
        const float errorStep = static_cast<float>(errorRemainder) / static_cast<float>(numResizable);
        float errorAccumulator = 0.0f;
        for (unsigned i = 0; i < resizable.Size(); ++i)
        {
            const unsigned index = resizable[i];
            int64_t targetChildSize = sizes[index] + errorPerChild;
            if (errorRemainder)
            {
                errorAccumulator += errorStep;
                if (errorAccumulator >= 0.5f)
                {
                    errorAccumulator -= 1.0f;
                    targetChildSize += error > 0 ? 1 : -1;
                    --errorRemainder;
                }
            }
            sizes[index] = ClampSize(ClampToInt(targetChildSize), minSizes[index], maxSizes[index]);
        }
    }

    positions.Resize(numChildren);
    int64_t position = begin;
    int minChildSize = M_MAX_INT;
    int maxChildSize = 0;
    for (unsigned i = 0; i < numChildren; ++i)
    {
        positions[i] = ClampToInt(position);
        position += static_cast<int64_t>(sizes[i]) + spacing;
        minChildSize = Min(minChildSize, sizes[i]);
        maxChildSize = Max(maxChildSize, sizes[i]);
    }
    layoutMinSize_ = minChildSize;
    layoutMaxSize_ = maxChildSize;
}

IntVector2 UIElement::GetLayoutChildPosition(UIElement* child)
{
    IntVector2 ret(IntVector2::ZERO);
    switch (child->horizontalAlignment_)
    {
    case HA_LEFT:
        ret.x = layoutBorder_.left;
        break;
    case HA_RIGHT:
        ret.x = -layoutBorder_.right;
        break;
    default:
        break;
    }
    switch (child->verticalAlignment_)
    {
    case VA_TOP:
        ret.y = layoutBorder_.top;
        break;
    case VA_BOTTOM:
        ret.y = -layoutBorder_.bottom;
        break;
    default:
        break;
    }
    return ret;
}

// Attribute animation

void UIElement::OnAttributeAnimationAdded()
{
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
    auto it = eventData.Find(P_TIMESTEP);
    UpdateAttributeAnimations(it != eventData.End() ? it->second_.GetFloat() : 0.0f);
}

}
