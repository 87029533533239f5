/*
 * Tests UIElement through UIFixture: defaults and registered attributes, child creation, insertion
 * and removal with their added/removed events, lookups, priority sorting, BringToFront, enabled
 * and visible flags, drag hooks, and attribute animation. EventRecorder collects events of the
 * listed types in the order they are sent, and tests read their type, sender and parameters.
 * Destroyer resets a caller's SharedPtr on element removal, so a test can destroy an element in
 * the middle of a removal or a move. Clock drives animations by sending E_POSTUPDATE with a time
 * step. Priorities and Names read a parent's direct children in index order.
 */
#include "UITestSupport.h"

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <string>

using namespace MorvekTest;

namespace
{

class UIElementTest : public UIFixture
{
};

// Drops the element it holds when an element is removed.
class Destroyer : public Object
{
    MORVEK_OBJECT(Destroyer, Object);

public:
    // Holds a reference to the caller's SharedPtr, so that variable must outlive the Destroyer.
    // The subscription takes E_ELEMENTREMOVED from any sender.
    Destroyer(Context* context, SharedPtr<UIElement>& victim) : Object(context), victim_(victim)
    {
        SubscribeToEvent(E_ELEMENTREMOVED, MORVEK_HANDLER(Destroyer, Handle));
    }
    // Resetting may drop the last strong reference and destroy the element while it is still
    // sending the event.
    void Handle(StringHash, VariantMap&) { victim_.Reset(); }
    SharedPtr<UIElement>& victim_;
};

// Sends the frame's post-update step.
class Clock : public Object
{
    MORVEK_OBJECT(Clock, Object);

public:
    using Object::Object;
    void Tick(float timeStep)
    {
        using namespace PostUpdate;
        VariantMap& eventData = GetEventDataMap();
        // The time step is stored as a float, the type the post-update handlers read.
        eventData[P_TIMESTEP] = timeStep;
        SendEvent(E_POSTUPDATE, eventData);
    }
};

std::vector<int> Priorities(const UIElement* parent)
{
    std::vector<int> result;
    for (unsigned i = 0; i < parent->GetNumChildren(); ++i)
        result.push_back(parent->GetChild(i)->GetPriority());
    return result;
}

std::vector<std::string> Names(const UIElement* parent)
{
    std::vector<std::string> result;
    for (unsigned i = 0; i < parent->GetNumChildren(); ++i)
        result.push_back(parent->GetChild(i)->GetName().CString());
    return result;
}

}

TEST_F(UIElementTest, NewElementHasTheDocumentedDefaults)
{
    SharedPtr<UIElement> element = Create();
    // A new element is not enabled, neither in effect nor by its own flag.
    EXPECT_FALSE(element->IsEnabled());
    EXPECT_FALSE(element->IsEnabledSelf());
    EXPECT_TRUE(element->IsVisible());
    EXPECT_TRUE(element->IsEditable());
    EXPECT_FALSE(element->IsSelected());
    EXPECT_TRUE(element->GetBringToBack());
    EXPECT_FALSE(element->GetBringToFront());
    EXPECT_TRUE(element->GetSortChildren());
    EXPECT_TRUE(element->GetUseDerivedOpacity());
    EXPECT_EQ(FM_NOTFOCUSABLE, element->GetFocusMode());
    EXPECT_EQ(DD_DISABLED, element->GetDragDropMode());
    EXPECT_EQ(LM_FREE, element->GetLayoutMode());
    EXPECT_EQ(IntVector2(M_MAX_INT, M_MAX_INT), element->GetMaxSize());
    EXPECT_EQ(16, element->GetIndentSpacing());
    EXPECT_EQ(Vector2::ONE, element->GetLayoutFlexScale());
    EXPECT_EQ(TM_BREADTH_FIRST, element->GetTraversalMode());
    EXPECT_EQ(Color::WHITE, element->GetColor(C_BOTTOMRIGHT));
    EXPECT_EQ(UIElement::GetTypeStatic(), element->GetBaseType());
    EXPECT_EQ(nullptr, element->GetParent());
    // A detached element reports no root; a root is only reported for elements below a topmost
    // one.
    EXPECT_EQ(nullptr, element->GetRoot());
}

TEST_F(UIElementTest, RegistersFactoryInUICategoryAndAttributesInOrder)
{
    const auto& categories = context_->GetObjectCategories();
    auto it = categories.Find("UI");
    ASSERT_NE(categories.End(), it);
    EXPECT_TRUE(it->second_.Contains(UIElement::GetTypeStatic()));

    const char* const expected[] = {"Name", "Position", "Size", "Min Size", "Max Size", "Horiz Alignment",
        "Vert Alignment", "Clip Border", "Priority", "Opacity", "Color", "Top Left Color", "Top Right Color",
        "Bottom Left Color", "Bottom Right Color", "Is Enabled", "Is Editable", "Is Selected", "Is Visible",
        "Bring To Front", "Bring To Back", "Clip Children", "Use Derived Opacity", "Focus Mode", "Drag And Drop Mode",
        "Layout Mode", "Layout Spacing", "Layout Border", "Layout Flex Scale", "Indent", "Indent Spacing", "Variables"};
    const Vector<AttributeInfo>* attributes = context_->GetAttributes(UIElement::GetTypeStatic());
    ASSERT_NE(nullptr, attributes);
    // The attributes are indexed by position, so their order and count are part of what is tested.
    ASSERT_EQ(sizeof expected / sizeof expected[0], attributes->Size());
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        EXPECT_EQ(String(expected[i]), (*attributes)[i].name_) << i;
        EXPECT_EQ(AM_FILE, (*attributes)[i].mode_) << expected[i];
    }

    SharedPtr<UIElement> element = Create();
    // On a fresh element, every attribute's current value equals its registered default.
    for (unsigned i = 0; i < attributes->Size(); ++i)
        EXPECT_EQ(element->GetAttributeDefault(i), element->GetAttribute(i)) << expected[i];
}

TEST_F(UIElementTest, EnumAttributesUseTheirValueNames)
{
    struct Case
    {
        const char* attribute;
        const char* const* names;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"Horiz Alignment", horizontalAlignmentNames, {"Left", "Center", "Right"}},
        {"Vert Alignment", verticalAlignmentNames, {"Top", "Center", "Bottom"}},
        {"Focus Mode", focusModeNames, {"NotFocusable", "ResetFocus", "Focusable", "FocusableDefocusable"}},
        {"Drag And Drop Mode", dragDropModeNames, {"Disabled", "Source", "Target", "SourceAndTarget"}},
        {"Layout Mode", layoutModeNames, {"Free", "Horizontal", "Vertical"}},
    };
    for (const Case& c : cases)
    {
        const AttributeInfo* info = context_->GetAttribute<UIElement>(c.attribute);
        ASSERT_NE(nullptr, info) << c.attribute;
        // The attribute points at the shared name array itself, not a copy.
        EXPECT_EQ(c.names, info->enumNames_);
        for (unsigned i = 0; i < c.expected.size(); ++i)
            EXPECT_STREQ(c.expected[i], info->enumNames_[i]);
        // The array ends with a null entry right after the last name.
        EXPECT_EQ(nullptr, info->enumNames_[c.expected.size()]);
    }
}

TEST_F(UIElementTest, AttributesWriteThroughTheSetters)
{
    SharedPtr<UIElement> element = Create();
    EXPECT_TRUE(element->SetAttribute("Opacity", 2.0f));
    // Opacity is clamped to at most 1.
    EXPECT_EQ(1.0f, element->GetOpacity());
    EXPECT_TRUE(element->SetAttribute("Clip Border", IntRect(-1, 2, 3, -4)));
    // Negative clip borders are raised to 0.
    EXPECT_EQ(IntRect(0, 2, 3, 0), element->GetClipBorder());
    EXPECT_TRUE(element->SetAttribute("Focus Mode", static_cast<int>(FM_FOCUSABLE)));
    EXPECT_EQ(FM_FOCUSABLE, element->GetFocusMode());
    EXPECT_TRUE(element->SetAttribute("Drag And Drop Mode", 3));
    // Value 3 maps to the fourth entry, DD_SOURCE_AND_TARGET.
    EXPECT_EQ(DD_SOURCE_AND_TARGET, element->GetDragDropMode());
    EXPECT_TRUE(element->SetAttribute("Is Enabled", true));
    EXPECT_TRUE(element->IsEnabledSelf());

    // Corner colours are written directly; the gradient flag follows once the attributes are applied.
    EXPECT_TRUE(element->SetAttribute("Bottom Right Color", Color::RED));
    // Writing one corner colour does not yet recompute the gradient flag.
    EXPECT_FALSE(element->GetColorGradient());
    element->ApplyAttributes();
    EXPECT_TRUE(element->GetColorGradient());
    EXPECT_TRUE(element->SetAttribute("Color", Color::BLUE));
    // "Color" sets all four corners alike, which clears the gradient.
    EXPECT_FALSE(element->GetColorGradient());
    EXPECT_EQ(Color::BLUE, element->GetColor(C_BOTTOMRIGHT));
    EXPECT_EQ(Variant(Color::BLUE), element->GetAttribute("Color"));
}

TEST_F(UIElementTest, CreateChildByTypeNameAndIndex)
{
    SharedPtr<UIElement> parent = Create("parent");
    UIElement* a = parent->CreateChild(UIElement::GetTypeStatic(), "a");
    UIElement* b = parent->CreateChild<UIElement>("b");
    // Index 1 inserts between a and b.
    UIElement* c = parent->CreateChild(StringHash("UIElement"), "c", 1);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b"}), Names(parent));
    EXPECT_EQ(parent.Get(), c->GetParent());
    // A new child inherits nothing: it starts disabled like any new element.
    EXPECT_FALSE(c->IsEnabled());

    // Unknown types and objects that are not elements create nothing.
    context_->RegisterFactory<ValueAnimation>();
    EXPECT_EQ(nullptr, parent->CreateChild(StringHash("NoSuchType"), "x"));
    EXPECT_EQ(nullptr, parent->CreateChild(ValueAnimation::GetTypeStatic(), "x"));
    EXPECT_EQ(3u, parent->GetNumChildren());
}

TEST_F(UIElementTest, InsertChildRefusesSelfAncestorsAndReinsertionWithoutEvents)
{
    SharedPtr<UIElement> root = Create("root");
    UIElement* a = root->CreateChild<UIElement>("a");
    UIElement* b = a->CreateChild<UIElement>("b");
    UIElement* c = b->CreateChild<UIElement>("c");
    EventRecorder recorder(context_, {E_ELEMENTADDED, E_ELEMENTREMOVED});

    // Adding an ancestor to its descendant, adding an element to itself, re-inserting an existing
    // child and adding null are all refused. None of them sends an event or changes the tree.
    c->AddChild(a);
    c->AddChild(root);
    b->AddChild(b);
    a->InsertChild(0, b);
    root->AddChild(nullptr);
    EXPECT_TRUE(recorder.events_.empty());
    EXPECT_EQ(a, b->GetParent());
    EXPECT_EQ(b, c->GetParent());
    EXPECT_EQ(1u, a->GetNumChildren());
    // The three descendants are a, b and c, still in a chain.
    EXPECT_EQ(3u, root->GetNumChildren(true));
}

TEST_F(UIElementTest, InsertChildPastTheEndAppends)
{
    SharedPtr<UIElement> parent = Create();
    parent->CreateChild<UIElement>("a");
    parent->CreateChild<UIElement>("b");
    SharedPtr<UIElement> e = Create("e");
    // An index past the end appends instead of failing.
    parent->InsertChild(100, e);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "e"}), Names(parent));
    parent->InsertChild(0, Create("first"));
    EXPECT_EQ((std::vector<std::string>{"first", "a", "b", "e"}), Names(parent));
}

TEST_F(UIElementTest, MoveSendsRemovedFromOldThenAddedFromNewParentAndKeepsGrandchildren)
{
    SharedPtr<UIElement> root = Create("root");
    UIElement* left = root->CreateChild<UIElement>("left");
    UIElement* right = root->CreateChild<UIElement>("right");
    UIElement* moved = left->CreateChild<UIElement>("moved");
    moved->CreateChild<UIElement>("grandchild");
    // Flagging left makes it the sender of events about its own children.
    left->SetElementEventSender(true);

    EventRecorder recorder(context_, {E_ELEMENTADDED, E_ELEMENTREMOVED});
    // Moving first removes from the old parent, then adds to the new one.
    right->AddChild(moved);

    // The removed event is sent by the flagged old parent, while P_ROOT is still the topmost
    // element.
    ASSERT_EQ(2u, recorder.events_.size());
    const RecordedEvent& removed = recorder.events_[0];
    EXPECT_EQ(E_ELEMENTREMOVED, removed.type_);
    EXPECT_EQ(left, removed.sender_);
    EXPECT_EQ(root.Get(), removed[ElementRemoved::P_ROOT].GetPtr());
    EXPECT_EQ(left, removed[ElementRemoved::P_PARENT].GetPtr());
    EXPECT_EQ(moved, removed[ElementRemoved::P_ELEMENT].GetPtr());
    const RecordedEvent& added = recorder.events_[1];
    EXPECT_EQ(E_ELEMENTADDED, added.type_);
    // Without a flagged ancestor the topmost element sends.
    EXPECT_EQ(root.Get(), added.sender_);
    EXPECT_EQ(root.Get(), added[ElementAdded::P_ROOT].GetPtr());
    EXPECT_EQ(right, added[ElementAdded::P_PARENT].GetPtr());
    EXPECT_EQ(moved, added[ElementAdded::P_ELEMENT].GetPtr());

    EXPECT_EQ(right, moved->GetParent());
    EXPECT_EQ(0u, left->GetNumChildren());
    EXPECT_EQ(moved, right->GetChild(0u));
    // The moved element keeps its own children.
    EXPECT_NE(nullptr, moved->GetChild("grandchild"));
}

TEST_F(UIElementTest, DetachedSubtreeSendsFromItsTopmostElement)
{
    SharedPtr<UIElement> top = Create("top");
    UIElement* middle = top->CreateChild<UIElement>("middle");
    EXPECT_EQ(nullptr, top->GetRoot());
    EXPECT_EQ(top.Get(), middle->GetRoot());
    // Without any flagged ancestor, the sender is the topmost element, even when asked of the
    // topmost itself.
    EXPECT_EQ(top.Get(), middle->GetElementEventSender());
    EXPECT_EQ(top.Get(), top->GetElementEventSender());
    middle->SetElementEventSender(true);
    EXPECT_EQ(middle, middle->GetElementEventSender());

    EventRecorder recorder(context_, {E_ELEMENTADDED});
    // Unflagging returns the sender to the topmost element.
    middle->SetElementEventSender(false);
    UIElement* leaf = middle->CreateChild<UIElement>("leaf");
    ASSERT_EQ(1u, recorder.events_.size());
    EXPECT_EQ(top.Get(), recorder.events_[0].sender_);
    EXPECT_EQ(top.Get(), recorder.events_[0][ElementAdded::P_ROOT].GetPtr());
    EXPECT_EQ(leaf, recorder.events_[0][ElementAdded::P_ELEMENT].GetPtr());
}

TEST_F(UIElementTest, RemovalFormsSendRemovedInChildOrderAndDetach)
{
    SharedPtr<UIElement> parent = Create("parent");
    SharedPtr<UIElement> a(parent->CreateChild<UIElement>("a"));
    SharedPtr<UIElement> b(parent->CreateChild<UIElement>("b"));
    SharedPtr<UIElement> c(parent->CreateChild<UIElement>("c"));
    SharedPtr<UIElement> d(parent->CreateChild<UIElement>("d"));
    a->CreateChild<UIElement>("aa");
    EventRecorder recorder(context_, {E_ELEMENTREMOVED});

    // The search starts at index 1 and a sits at index 0, so nothing is removed and no event is
    // sent.
    parent->RemoveChild(a, 1);
    EXPECT_EQ(4u, parent->GetNumChildren());
    EXPECT_TRUE(recorder.events_.empty());
    parent->RemoveChild(a);
    // An index past the end removes nothing. Index 1 then holds c, because a is already gone.
    parent->RemoveChildAtIndex(7);
    parent->RemoveChildAtIndex(1);
    EXPECT_EQ((std::vector<std::string>{"b", "d"}), Names(parent));
    // Removal sends b then d, in child order.
    parent->RemoveAllChildren();
    EXPECT_EQ(0u, parent->GetNumChildren());
    std::vector<UIElement*> order;
    for (const RecordedEvent& event : recorder.events_)
        order.push_back(static_cast<UIElement*>(event[ElementRemoved::P_ELEMENT].GetPtr()));
    EXPECT_EQ((std::vector<UIElement*>{a, c, b, d}), order);
    for (UIElement* element : {a.Get(), b.Get(), c.Get(), d.Get()})
        EXPECT_EQ(nullptr, element->GetParent());
    // Detaching a child keeps its own children.
    EXPECT_EQ(1u, a->GetNumChildren());

    // Remove on an element without a parent does nothing.
    b->Remove();
    parent->AddChild(b);
    b->Remove();
    EXPECT_EQ(nullptr, b->GetParent());
    // SetParent(nullptr) detaches, and SetParent with an element adds to it like AddChild.
    b->SetParent(nullptr);
    EXPECT_EQ(nullptr, b->GetParent());
    b->SetParent(parent);
    EXPECT_EQ(parent.Get(), b->GetParent());
}

TEST_F(UIElementTest, DestroyingParentDetachesChildrenHeldElsewhere)
{
    SharedPtr<UIElement> held;
    WeakPtr<UIElement> dropped;
    {
        SharedPtr<UIElement> parent = Create();
        // held keeps a strong reference; dropped is referenced only by its parent.
        held = parent->CreateChild<UIElement>("held");
        dropped = parent->CreateChild<UIElement>("dropped");
        held->SetPosition(5, 5);
        EXPECT_EQ(IntVector2(5, 5), held->GetScreenPosition());
        parent->SetPosition(100, 100);
        // Screen position adds the parent's position: 100 + 5.
        EXPECT_EQ(IntVector2(105, 105), held->GetScreenPosition());
    }
    // Destroying the parent destroys children that nobody else holds, and detaches the others.
    EXPECT_TRUE(dropped.Expired());
    EXPECT_EQ(nullptr, held->GetParent());
    // Without a parent, the screen position is the element's own position.
    EXPECT_EQ(IntVector2(5, 5), held->GetScreenPosition());
}

TEST_F(UIElementTest, HandlerThatDestroysTheParentEndsTheRemoval)
{
    SharedPtr<UIElement> parent = Create();
    WeakPtr<UIElement> weakParent(parent);
    SharedPtr<UIElement> child(parent->CreateChild<UIElement>("child"));

    // The removed event makes the Destroyer drop the only strong reference to the parent while
    // RemoveChild runs. The call goes through a WeakPtr because the SharedPtr is reset during it.
    Destroyer destroyer(context_, parent);
    weakParent->RemoveChild(child);
    EXPECT_TRUE(weakParent.Expired());
    // The child is still left detached after the parent is destroyed.
    EXPECT_EQ(nullptr, child->GetParent());
}

TEST_F(UIElementTest, HandlerThatDestroysTheNewParentEndsTheMove)
{
    SharedPtr<UIElement> oldParent = Create();
    SharedPtr<UIElement> child(oldParent->CreateChild<UIElement>("child"));
    SharedPtr<UIElement> newParent = Create();
    WeakPtr<UIElement> weakNewParent(newParent);
    Destroyer destroyer(context_, newParent);
    // AddChild first removes the child from its old parent. That event destroys the new parent, so
    // the child ends up with no parent and the old parent ends up empty.
    weakNewParent->AddChild(child);
    EXPECT_TRUE(weakNewParent.Expired());
    EXPECT_EQ(nullptr, child->GetParent());
    EXPECT_EQ(0u, oldParent->GetNumChildren());
}

TEST_F(UIElementTest, LookupsByNameVariableAndIndex)
{
    SharedPtr<UIElement> root = Create("root");
    UIElement* a = root->CreateChild<UIElement>("a");
    UIElement* a1 = a->CreateChild<UIElement>("x");
    UIElement* b = root->CreateChild<UIElement>("x");
    UIElement* b1 = b->CreateChild<UIElement>("deep");
    const StringHash key("Key");
    a1->SetVar(key, 5);
    b->SetVar(key, 7);

    // Without recursion only direct children are searched, so the direct child named "x" is found.
    EXPECT_EQ(b, root->GetChild("x"));
    // With recursion the search is depth-first, so a's child "x" is found before root's own "x".
    // The GetChildren order below shows the same walk.
    EXPECT_EQ(a1, root->GetChild("x", true));
    // Name matching is case-sensitive.
    EXPECT_EQ(nullptr, root->GetChild("X", true));
    EXPECT_EQ(b1, root->GetChild("deep", true));
    EXPECT_EQ(nullptr, root->GetChild("deep"));

    // Without a value, any element having the variable matches.
    EXPECT_EQ(b, root->GetChild(key));
    // Variant::EMPTY as the value also matches any value of the variable.
    EXPECT_EQ(a1, root->GetChild(key, Variant::EMPTY, true));
    // Non-recursively only b is checked, and it holds 7, not 5.
    EXPECT_EQ(nullptr, root->GetChild(key, 5));
    EXPECT_EQ(a1, root->GetChild(key, 5, true));
    EXPECT_EQ(b, root->GetChild(key, 7, true));
    EXPECT_EQ(Variant(7), b->GetVar(key));
    EXPECT_TRUE(a->GetVar(key).IsEmpty());

    EXPECT_EQ(a, root->GetChild(0u));
    EXPECT_EQ(nullptr, root->GetChild(2u));
    EXPECT_EQ(1u, root->FindChild(b));
    // FindChild looks only at direct children and returns the largest unsigned value when there is
    // no match.
    EXPECT_EQ(4294967295u, root->FindChild(b1));
    EXPECT_EQ(M_MAX_UNSIGNED, root->FindChild(nullptr));

    PODVector<UIElement*> children;
    root->GetChildren(children, true);
    EXPECT_EQ((PODVector<UIElement*>{a, a1, b, b1}), children);
    root->GetChildren(children);
    EXPECT_EQ((PODVector<UIElement*>{a, b}), children);
    EXPECT_EQ(4u, root->GetNumChildren(true));
    EXPECT_EQ(2u, root->GetNumChildren());
}

TEST_F(UIElementTest, ChildrenSortByPriorityOnlyInFreeLayout)
{
    SharedPtr<UIElement> parent = Create();
    for (int priority : {3, 1, 2})
        parent->CreateChild<UIElement>(String(priority))->SetPriority(priority);
    parent->SetLayoutMode(LM_HORIZONTAL);
    // In a non-free layout, sorting leaves the order alone.
    parent->SortChildren();
    EXPECT_EQ((std::vector<int>{3, 1, 2}), Priorities(parent));

    parent->SetLayoutMode(LM_FREE);
    parent->SortChildren();
    // Switching to free mode alone does not reorder the children.
    EXPECT_EQ((std::vector<int>{3, 1, 2}), Priorities(parent)) << "the dirty mark was used up by the layout";
    // Setting a priority marks the parent for sorting again, and it sorts ascending.
    parent->GetChild(0u)->SetPriority(3);
    parent->SortChildren();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Priorities(parent));

    parent->GetChild(0u)->SetPriority(9);
    parent->SetSortChildren(false);
    parent->SortChildren();
    // With sorting off, a changed priority stays where it is.
    EXPECT_EQ((std::vector<int>{9, 2, 3}), Priorities(parent));
    parent->SetSortChildren(true);
    parent->SortChildren();
    // Turning sorting back on sorts at the next call.
    EXPECT_EQ((std::vector<int>{2, 3, 9}), Priorities(parent));
}

TEST_F(UIElementTest, BringToFrontTable)
{
    struct Sibling
    {
        int priority;
        bool enabled;
        bool bringToBack;
    };
    struct Case
    {
        const char* name;
        int windowPriority;
        bool windowBringToFront;
        std::vector<Sibling> siblings;
        int expectedWindow;
        std::vector<int> expectedSiblings;
    };
    // In these cases the window takes the highest priority among siblings that are enabled, have
    // bring-to-back set and have a priority below M_MAX_INT, provided it is at least the window's
    // own. Each such sibling at or above the window's old priority drops by one. Traced: a window
    // at 3 with siblings at 0, 4 and 5 becomes 5, the siblings 4 and 5 become 3 and 4, and 0
    // stays.
    const Case cases[] = {
        {"band below", 0, true, {{0, true, true}, {1, true, true}, {2, true, true}}, 2, {-1, 0, 1}},
        {"not flagged", 0, false, {{0, true, true}, {1, true, true}, {2, true, true}}, 0, {0, 1, 2}},
        {"already on top", 5, true, {{0, true, true}, {1, true, true}}, 5, {0, 1}},
        {"popup ignored", 0, true, {{M_MAX_INT, true, true}, {1, true, true}}, 1, {M_MAX_INT, 0}},
        {"disabled and pinned kept", 0, true, {{1, false, true}, {2, true, true}, {1, true, false}}, 2, {1, 1, 1}},
        {"gap ends the band", 3, true, {{0, true, true}, {4, true, true}, {5, true, true}}, 5, {0, 3, 4}},
        {"equal top", 2, true, {{2, true, true}}, 2, {1}},
        {"no others", 0, true, {}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SharedPtr<UIElement> root = Create("root");
        UIElement* window = root->CreateChild<UIElement>("window");
        window->SetEnabled(true);
        window->SetPriority(c.windowPriority);
        window->SetBringToFront(c.windowBringToFront);
        // The click lands two levels down; BringToFront acts on the window, the ancestor directly
        // under the root.
        UIElement* clicked = window->CreateChild<UIElement>()->CreateChild<UIElement>();
        for (const Sibling& s : c.siblings)
        {
            UIElement* sibling = root->CreateChild<UIElement>();
            sibling->SetPriority(s.priority);
            sibling->SetEnabled(s.enabled);
            sibling->SetBringToBack(s.bringToBack);
            sibling->SetBringToFront(true);
        }
        clicked->BringToFront();
        EXPECT_EQ(c.expectedWindow, window->GetPriority()) << c.name;
        std::vector<int> priorities = Priorities(root);
        // The root's first child is the window itself, so it is removed to leave only the
        // siblings.
        priorities.erase(priorities.begin());
        EXPECT_EQ(c.expectedSiblings, priorities) << c.name;
    }

    // The root itself, and detached elements, have no root to rise in.
    SharedPtr<UIElement> lone = Create();
    lone->SetBringToFront(true);
    lone->BringToFront();
    // A detached element keeps its priority.
    EXPECT_EQ(0, lone->GetPriority());
}

TEST_F(UIElementTest, EnabledFlagsVisibleNameAndEditable)
{
    SharedPtr<UIElement> root = Create();
    UIElement* a = root->CreateChild<UIElement>();
    UIElement* b = a->CreateChild<UIElement>();
    a->SetEnabled(true);
    // Deep disabling changes only the effective state; the element's own flag is kept.
    root->SetDeepEnabled(false);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_TRUE(a->IsEnabledSelf());
    root->SetDeepEnabled(true);
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_FALSE(b->IsEnabledSelf());
    // ResetDeepEnabled returns each element to its own flag: a was enabled earlier, while b and
    // root never were.
    root->ResetDeepEnabled();
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_FALSE(root->IsEnabled());
    // SetEnabledRecursive sets both the own flag and the effective state on the whole subtree.
    root->SetEnabledRecursive(true);
    EXPECT_TRUE(b->IsEnabled() && b->IsEnabledSelf() && root->IsEnabledSelf());

    EventRecorder recorder(context_, {E_VISIBLECHANGED, E_NAMECHANGED});
    b->SetVisible(true);
    // Setting the current visibility sends nothing.
    EXPECT_TRUE(recorder.events_.empty());
    b->SetVisible(false);
    ASSERT_EQ(1u, recorder.events_.size());
    EXPECT_EQ(b, recorder.events_[0].sender_);
    EXPECT_EQ(Variant(false), recorder.events_[0][VisibleChanged::P_VISIBLE]);
    EXPECT_FALSE(b->IsVisibleEffective());
    // Hiding b does not hide its parent.
    EXPECT_TRUE(a->IsVisibleEffective());

    a->SetName("same");
    a->SetName("same");
    // SetName sends the event even when the name is unchanged.
    EXPECT_EQ(2u, recorder.Of(E_NAMECHANGED).size());

    struct EditableProbe : public UIElement
    {
        using UIElement::UIElement;
        void OnSetEditable() override { ++calls_; }
        int calls_ = 0;
    };
    SharedPtr<EditableProbe> probe(new EditableProbe(context_));
    probe->SetEditable(true);
    probe->SetEditable(true);
    // The editable hook also runs on each call, changed or not.
    EXPECT_EQ(2, probe->calls_);
}

TEST_F(UIElementTest, DragHooksTrackTheButtonsAndHoverClearsOnBatching)
{
    SharedPtr<UIElement> element = Create();
    element->OnDragBegin(IntVector2::ZERO, IntVector2::ZERO, 5, 0, nullptr);
    EXPECT_EQ(5u, element->GetDragButtonCombo());
    // Button combo 5 has two bits set, so the count is 2.
    EXPECT_EQ(2, element->GetDragButtonCount());
    element->OnDragEnd(IntVector2::ZERO, IntVector2::ZERO, 5, 0, nullptr);
    EXPECT_EQ(0u, element->GetDragButtonCombo());
    element->OnDragBegin(IntVector2::ZERO, IntVector2::ZERO, 7, 0, nullptr);
    element->OnDragCancel(IntVector2::ZERO, IntVector2::ZERO, 7, 2, nullptr);
    EXPECT_EQ(0, element->GetDragButtonCount());
    // The base element accepts any drop test and drop.
    EXPECT_TRUE(element->OnDragDropTest(nullptr));
    EXPECT_TRUE(element->OnDragDropFinish(nullptr));

    element->OnHover(IntVector2::ZERO, IntVector2::ZERO, 0, 0, nullptr);
    EXPECT_TRUE(element->IsHovering());
    PODVector<QuadBatch> batches;
    PODVector<float> vertexData;
    element->GetBatches(batches, vertexData, IntRect(0, 0, 100, 100));
    // Even an element that draws nothing clears its hover flag when batched.
    EXPECT_FALSE(element->IsHovering());
    EXPECT_TRUE(batches.Empty());
    EXPECT_TRUE(vertexData.Empty());
}

TEST_F(UIElementTest, AttributeAnimationAdvancesOnPostUpdateThroughChildIndexPaths)
{
    SharedPtr<UIElement> root = Create();
    UIElement* first = root->CreateChild<UIElement>();
    UIElement* second = root->CreateChild<UIElement>();
    UIElement* nested = second->CreateChild<UIElement>();

    SharedPtr<ValueAnimation> move(new ValueAnimation(context_));
    move->SetKeyFrame(0.0f, IntVector2(0, 0));
    move->SetKeyFrame(1.0f, IntVector2(100, 50));
    SharedPtr<ValueAnimation> fade(new ValueAnimation(context_));
    fade->SetKeyFrame(0.0f, 1.0f);
    fade->SetKeyFrame(1.0f, 0.0f);

    SharedPtr<ObjectAnimation> animation(new ObjectAnimation(context_));
    // "#1/#0" means the second child of the root, then that child's first child.
    animation->AddAttributeAnimation("#1/#0/Position", move, WM_CLAMP);
    animation->AddAttributeAnimation("Opacity", fade, WM_CLAMP);
    // Segments that are not child indices, and indices that do not exist, animate nothing.
    animation->AddAttributeAnimation("#5/Position", move, WM_CLAMP);
    animation->AddAttributeAnimation("child/Position", move, WM_CLAMP);
    animation->AddAttributeAnimation("#1x/Position", move, WM_CLAMP);
    root->SetObjectAnimation(animation);

    // The path puts the animation on nested itself, not on the elements along the way.
    EXPECT_NE(nullptr, nested->GetAttributeAnimation("Position"));
    EXPECT_NE(nullptr, root->GetAttributeAnimation("Opacity"));
    EXPECT_EQ(nullptr, first->GetAttributeAnimation("Position"));
    EXPECT_EQ(nullptr, second->GetAttributeAnimation("Position"));

    Clock clock(context_);
    clock.Tick(0.5f);
    // Half of one second into a clamped 0-to-(100,50) animation gives (50, 25).
    EXPECT_EQ(IntVector2(50, 25), nested->GetPosition());
    EXPECT_FLOAT_EQ(0.5f, root->GetOpacity());
    clock.Tick(2.0f);
    // Time past the last key frame stays at the last value.
    EXPECT_EQ(IntVector2(100, 50), nested->GetPosition());
    EXPECT_EQ(0.0f, root->GetOpacity());

    // A time step of another type counts as none.
    nested->SetPosition(1, 1);
    VariantMap data;
    data[PostUpdate::P_TIMESTEP] = 3;
    // An integer time step advances nothing, but the clamped animation still writes its last value
    // back.
    clock.SendEvent(E_POSTUPDATE, data);
    EXPECT_EQ(IntVector2(100, 50), nested->GetPosition()) << "clamped animation rewrote its last value";

    // Removing the object animation removes what it set on the children too, but not what was set apart.
    SharedPtr<ValueAnimation> own(new ValueAnimation(context_));
    own->SetKeyFrame(0.0f, 1.0f);
    own->SetKeyFrame(1.0f, 0.0f);
    first->SetAttributeAnimation("Opacity", own);
    root->SetObjectAnimation(nullptr);
    EXPECT_EQ(nullptr, root->GetAttributeAnimation("Opacity"));
    // Once no animation remains, the element no longer listens for post-update.
    EXPECT_FALSE(root->HasSubscribedToEvent(E_POSTUPDATE));
    EXPECT_EQ(nullptr, nested->GetAttributeAnimation("Position"));
    EXPECT_FALSE(nested->HasSubscribedToEvent(E_POSTUPDATE));
    // An animation set on a child by itself survives removal of the root's object animation.
    EXPECT_EQ(own.Get(), first->GetAttributeAnimation("Opacity"));
}
