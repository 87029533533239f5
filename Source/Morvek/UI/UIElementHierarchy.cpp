// UIElement: adding, removing and finding children, and their order by priority.
#include <Morvek/UI/UIElement.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Foundation/WeakPtr.h>

#include <new>
#include <utility>

namespace Morvek
{

namespace
{

bool CompareUIElements(const SharedPtr<UIElement>& lhs, const SharedPtr<UIElement>& rhs)
{
    return lhs->GetPriority() < rhs->GetPriority();
}

// Elements attached to a parent on this thread so far. A tree grows deeper only by an attachment: an insertion whose
// count did not change while handlers could run need not check the depth again.
thread_local unsigned attachments = 0;

void SendChildEvent(UIElement* sender, StringHash eventType, UIElement* root, UIElement* parent, UIElement* element)
{
    if (!sender->HasReceiversOf(eventType))
        return;
    using namespace ElementAdded;
    VariantMap& eventData = sender->GetEventDataMap();
    eventData[P_ROOT] = root;
    eventData[P_PARENT] = parent;
    eventData[P_ELEMENT] = element;
    sender->SendEvent(eventType, eventData);
}

}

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
    if (!InsertChild(index, newElement))
        return nullptr;
    // An event handler that dropped the new child leaves nobody else holding it.
    return newElement->Refs() > 1 ? newElement.Get() : nullptr;
}

bool UIElement::AddChild(UIElement* element) { return InsertChild(M_MAX_UNSIGNED, element); }

bool UIElement::InsertChild(unsigned index, UIElement* element)
{
    if (!element || element == this)
        return false;
    if (element->parent_ == this)
        return true;
    // Only an element with children, in the same tree, can be an ancestor: new elements skip the walk.
    if (!element->children_.Empty() && element->topmost_ == topmost_)
    {
        for (UIElement* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
        {
            if (ancestor == element)
                return false;
        }
    }
    if (!FitsBelow(element))
        return false;

    SharedPtr<UIElement> elementShared(element);
    const bool hadStyleFile = element->GetDefaultStyle() != nullptr;

    children_.Insert(Min(index, children_.Size()), elementShared);
    WeakPtr<UIElement> self(this);
    const unsigned attachmentsBefore = attachments;
    element->Remove();
    // A handler of the old parent's removal may have destroyed this element.
    if (self.Expired())
        return false;
    // Or moved the element elsewhere, or this element below it (its subtree then holds this element), or made
    // either deeper: the element no longer comes here.
    if (attachments != attachmentsBefore && (element->parent_ || topmost_ == element || !FitsBelow(element)))
    {
        const unsigned inserted = children_.IndexOf(elementShared);
        if (inserted < children_.Size())
            children_.Erase(inserted);
        return false;
    }

    if (sortChildren_)
        sortOrderDirty_ = true;
    element->parent_ = this;
    ++attachments;
    element->RefreshChain();
    element->MarkDirty();

    if (!hadStyleFile && !element->appliedStyle_.Empty() && GetDefaultStyle())
        element->SetStyle(element->appliedStyle_);

    // The other children's alignments are settled already.
    element->SetAlignment(element->horizontalAlignment_, element->verticalAlignment_);
    UpdateLayout();
    if (self.Expired())
        return false;

    if (UIElement* sender = GetElementEventSender())
        SendChildEvent(sender, E_ELEMENTADDED, GetRoot(), this, element);
    return true;
}

bool UIElement::FitsBelow(const UIElement* element) const
{
    if (!element || depth_ >= MAX_DEPTH)
        return false;
    // The deepest level the subtree may reach below the element itself.
    const unsigned room = MAX_DEPTH - depth_ - 1;
    if (element->children_.Empty())
        return true;
    if (!room)
        return false;
    // The walk follows the children's lists, which during a move also hold an element still on its way from its old
    // parent: its levels are counted where it is going, and finding this element there means the insertion would
    // close a loop. It keeps a stack of its own: nothing it calls can come back here, so one per thread serves.
    struct Entry
    {
        const UIElement* element;
        unsigned level;
    };
    thread_local PODVector<Entry> stack;
    stack.Clear();
    stack.Push({element, 0});
    while (!stack.Empty())
    {
        const Entry entry = stack.Back();
        stack.Pop();
        if (entry.element != this && entry.element->children_.Empty())
            continue;
        if (entry.element == this || entry.level + 1 > room)
        {
            stack.Clear();
            return false;
        }
        for (const SharedPtr<UIElement>& child : entry.element->children_)
            stack.Push({child, entry.level + 1});
    }
    return true;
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
    // Bounded by the starting count, so that handlers adding children cannot keep it going. Each removal takes the
    // first child, which the children's vector drops in constant time.
    for (unsigned count = children_.Size(); count && !children_.Empty(); --count)
    {
        if (!RemoveChildAt(0))
            return;
    }
    children_.Restore();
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
    if (current == 0)
        children_.EraseFront();
    else if (current < children_.Size())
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
    depth_ = parent_ ? parent_->depth_ + 1 : 0;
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

bool UIElement::SetParent(UIElement* parent, unsigned index) { return parent && parent->InsertChild(index, this); }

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

void UIElement::ChildVector::EraseFront()
{
    if (!size_)
        return;
    SharedPtr<UIElement>* front = Buffer();
    const SharedPtr<UIElement> released(std::move(*front));
    front->~SharedPtr<UIElement>();
    buffer_ += sizeof(SharedPtr<UIElement>);
    --size_;
    --capacity_;
    ++gap_;
}

void UIElement::ChildVector::Restore()
{
    if (!gap_)
        return;
    SharedPtr<UIElement>* from = Buffer();
    SharedPtr<UIElement>* to = from - gap_;
    // Front to back: each element lands where an earlier one was already moved away.
    for (unsigned i = 0; i < size_; ++i)
    {
        ::new (static_cast<void*>(to + i)) SharedPtr<UIElement>(std::move(from[i]));
        from[i].~SharedPtr<UIElement>();
    }
    buffer_ = reinterpret_cast<unsigned char*>(to);
    capacity_ += gap_;
    gap_ = 0;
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

}
