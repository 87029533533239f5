// Element trees as scripts build them: clearing an element child by child, and the deepest level a tree may have.
#include "UITestSupport.h"

#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/ScrollBar.h>
#include <Morvek/UI/Slider.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

#include <functional>
#include <string>

using namespace MorvekTest;

namespace
{

std::string Names(const UIElement* parent)
{
    std::string names;
    for (unsigned i = 0; i < parent->GetNumChildren(); ++i)
        names += parent->GetChild(i)->GetName().CString();
    return names;
}

// Calls a function for every "ElementRemoved" from any sender.
class RemovalHandler : public Object
{
    MORVEK_OBJECT(RemovalHandler, Object);

public:
    RemovalHandler(Context* context, std::function<void(UIElement* parent, UIElement* element)> function) :
        Object(context),
        function_(std::move(function))
    {
        SubscribeToEvent(E_ELEMENTREMOVED, MORVEK_HANDLER(RemovalHandler, Handle));
    }

private:
    void Handle(StringHash /*eventType*/, VariantMap& eventData)
    {
        using namespace ElementRemoved;
        function_(static_cast<UIElement*>(eventData[P_PARENT].GetPtr()),
            static_cast<UIElement*>(eventData[P_ELEMENT].GetPtr()));
    }

    std::function<void(UIElement* parent, UIElement* element)> function_;
};

class UIElementTreeTest : public UIFixture
{
protected:
    // A chain of plain elements below the parent, as deep as asked; the deepest one.
    UIElement* Chain(UIElement* parent, unsigned levels)
    {
        UIElement* element = parent;
        for (unsigned i = 0; i < levels && element; ++i)
            element = element->CreateChild<UIElement>();
        return element;
    }

    // An element at the depth, at the end of a chain below a new top element.
    UIElement* AtDepth(unsigned depth)
    {
        tops_.Push(Create("top"));
        return Chain(tops_.Back(), depth);
    }

    Vector<SharedPtr<UIElement>> tops_;
};

// Each event of a clear sees what removing the children one by one from the front shows: the child still in its
// place at the front, the ones before it gone, the ones after it still there. Handlers that change the children on
// the way get what they always got.
// A child asked for by the name of its type, as a program writes it, is told by that name when no type has it.
TEST_F(UIElementTreeTest, AChildOfATypeNamedByHandIsToldByThatName)
{
    SharedPtr<UIElement> parent = Create();
    DiagnosticCapture capture;
    EXPECT_EQ(parent->CreateChild("UIElemnt", "odd"), nullptr);
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Object type 'UIElemnt': no such type is registered (did you mean 'UIElement'?)");
    UIElement* child = parent->CreateChild(String("UIElement"), "plain");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Names(parent), "plain");
    EXPECT_EQ(std::string(capture.TakeText().CString()), "");
}

TEST_F(UIElementTreeTest, ClearingSendsEachRemovalWithTheChildrenThatAreLeft)
{
    struct Case
    {
        const char* name;
        // What the handler does at the removal of the named child.
        char at;
        std::function<void(UIElement* parent, UIElement* other)> action;
        const char* events;
        const char* left;
    };
    const Case cases[] = {
        {"nothing", 0, nullptr, "a[abcd] b[bcd] c[cd] d[d]", ""},
        {"a later child removed", 'a', [](UIElement* parent, UIElement*) { parent->RemoveChildAtIndex(2); },
            "a[abcd] c[abcd] b[bd] d[d]", ""},
        {"a child appended", 'a', [](UIElement* parent, UIElement*) { parent->CreateChild<UIElement>("x"); },
            "a[abcd] b[bcdx] c[cdx] d[dx]", "x"},
        {"a child put in front", 'b', [](UIElement* parent, UIElement*) { parent->CreateChild<UIElement>("y", 0); },
            "a[abcd] b[bcd] y[ycd] c[cd]", "d"},
        {"the child moved elsewhere", 'b',
            [](UIElement* parent, UIElement* other) { other->AddChild(parent->GetChild(0u)); },
            "a[abcd] b[bcd] b[bcd] c[cd] d[d]", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<UIElement> parent = Create("p");
        SharedPtr<UIElement> other = Create("q");
        Vector<SharedPtr<UIElement>> children;
        for (const char* name : {"a", "b", "c", "d"})
            children.Push(SharedPtr<UIElement>(parent->CreateChild<UIElement>(name)));
        std::string events;
        bool acted = false;
        SharedPtr<RemovalHandler> handler(new RemovalHandler(context_, [&](UIElement* from, UIElement* element) {
            if (from != parent)
                return;
            EXPECT_EQ(parent, element->GetParent()) << element->GetName().CString();
            events += std::string(events.empty() ? "" : " ") + element->GetName().CString() + "[" + Names(parent) + "]";
            if (c.action && !acted && element->GetName()[0] == c.at)
            {
                acted = true;
                c.action(parent, other);
            }
        }));
        parent->RemoveAllChildren();
        EXPECT_EQ(c.events, events);
        EXPECT_EQ(c.left, Names(parent));
        for (const SharedPtr<UIElement>& child : children)
        {
            if (child->GetParent() != parent)
            {
                EXPECT_TRUE(!child->GetParent() || child->GetParent() == other) << child->GetName().CString();
            }
        }
    }
}

// A handler that lets the last hold on the parent go ends the clear: the children that are left die with it, and
// the one being removed is let go of.
TEST_F(UIElementTreeTest, AClearEndsWhenAHandlerDestroysTheParent)
{
    SharedPtr<UIElement> parent = Create("p");
    SharedPtr<UIElement> held;
    for (const char* name : {"a", "b", "c", "d"})
        parent->CreateChild<UIElement>(name);
    held = parent->GetChild(1);
    WeakPtr<UIElement> last(parent->GetChild(3));
    unsigned removals = 0;
    SharedPtr<RemovalHandler> handler(new RemovalHandler(context_, [&](UIElement*, UIElement* element) {
        ++removals;
        if (element == held)
            parent.Reset();
    }));
    UIElement* raw = parent;
    raw->RemoveAllChildren();
    EXPECT_EQ(2u, removals);
    EXPECT_FALSE(parent);
    EXPECT_EQ(nullptr, held->GetParent());
    EXPECT_TRUE(last.Expired());
}

// The first children come off in constant time and the storage moves back later: children removed from the
// front while others are added stay in order, and a parent destroyed in between frees everything.
TEST_F(UIElementTreeTest, ChildrenTakenFromTheFrontAndAddedAtTheEndStayInOrder)
{
    SharedPtr<UIElement> parent = Create("p");
    for (const char* name : {"a", "b", "c"})
        parent->CreateChild<UIElement>(name);
    const char* const added = "defghijk";
    for (unsigned i = 0; added[i]; ++i)
    {
        parent->RemoveChildAtIndex(0);
        parent->CreateChild<UIElement>(String(added[i]));
    }
    EXPECT_EQ("ijk", Names(parent));
    parent->RemoveChildAtIndex(0);
    parent->CreateChild<UIElement>("l", 0);
    EXPECT_EQ("ljk", Names(parent));
    parent->RemoveChildAtIndex(0);
    parent->RemoveChildAtIndex(0);
    SharedPtr<UIElement> k(parent->GetChild(0u));
    EXPECT_EQ(0u, parent->FindChild(k));
    parent.Reset();
    EXPECT_EQ(nullptr, k->GetParent());
}

// Elements go as deep as the bound and no deeper, however they are inserted; a refused element stays where it
// was, and nobody is told of a move.
TEST_F(UIElementTreeTest, InsertionsStopAtTheDeepestLevel)
{
    UIElement* deepest = AtDepth(UIElement::MAX_DEPTH);
    ASSERT_TRUE(deepest);
    EXPECT_EQ(UIElement::MAX_DEPTH, deepest->GetDepth());
    EXPECT_EQ(tops_.Back(), deepest->GetRoot());
    UIElement* above = deepest->GetParent();
    EXPECT_EQ(UIElement::MAX_DEPTH - 1, above->GetDepth());

    SharedPtr<UIElement> oldParent = Create("old");
    SharedPtr<UIElement> leaf(oldParent->CreateChild<UIElement>("leaf"));
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, {E_ELEMENTADDED, E_ELEMENTREMOVED}));
    EXPECT_EQ(nullptr, deepest->CreateChild<UIElement>());
    EXPECT_FALSE(deepest->AddChild(leaf));
    EXPECT_FALSE(deepest->InsertChild(0, leaf));
    EXPECT_FALSE(leaf->SetParent(deepest));
    EXPECT_EQ(0u, deepest->GetNumChildren());
    EXPECT_EQ(oldParent, leaf->GetParent());
    EXPECT_TRUE(recorder->events_.empty());

    // One level up there is room for the leaf, not for a leaf with a child.
    EXPECT_TRUE(above->AddChild(leaf));
    EXPECT_EQ(UIElement::MAX_DEPTH, leaf->GetDepth());
    EXPECT_EQ(nullptr, leaf->CreateChild<UIElement>());
    SharedPtr<UIElement> pair = Create("pair");
    pair->CreateChild<UIElement>();
    EXPECT_FALSE(above->AddChild(pair));
    EXPECT_TRUE(above->GetParent()->AddChild(pair));
    EXPECT_EQ(UIElement::MAX_DEPTH, pair->GetChild(0u)->GetDepth());

    // Detached, the deepest element starts a tree of its own and may have children again.
    EXPECT_TRUE(oldParent->AddChild(deepest));
    EXPECT_EQ(1u, deepest->GetDepth());
    EXPECT_TRUE(deepest->CreateChild<UIElement>());
    EXPECT_EQ(2u, deepest->GetChild(0u)->GetDepth());
}

// A subtree fits by its height: the levels below it count, whatever else it holds.
TEST_F(UIElementTreeTest, SubtreesFitByTheirDeepestBranch)
{
    SharedPtr<UIElement> subtree = Create("subtree");
    for (unsigned i = 0; i < 5; ++i)
        subtree->CreateChild<UIElement>();
    Chain(subtree->GetChild(3), 3);
    Chain(subtree->GetChild(1), 2);
    ASSERT_EQ(3u + 2u + 5u, subtree->GetNumChildren(true));

    struct Case
    {
        unsigned depth;
        bool fits;
    };
    // The subtree's deepest element lies 4 levels below its top, which goes one level below the parent.
    const Case cases[] = {{UIElement::MAX_DEPTH - 5, true}, {UIElement::MAX_DEPTH - 4, false},
        {UIElement::MAX_DEPTH, false}, {0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        UIElement* parent = AtDepth(c.depth);
        EXPECT_EQ(c.fits, parent->FitsBelow(subtree));
        EXPECT_EQ(c.fits, parent->AddChild(subtree));
        EXPECT_EQ(c.fits ? parent : nullptr, subtree->GetParent());
        subtree->Remove();
    }
    EXPECT_FALSE(tops_[0]->FitsBelow(nullptr));
}

// Widgets bring the levels of their internal children along.
TEST_F(UIElementTreeTest, WidgetsNeedRoomForTheirInternalChildren)
{
    SharedPtr<UI> ui(new UI(context_));
    context_->RegisterSubsystem(ui);
    // Below a scroll bar lie its slider and, one level further, the slider's knob.
    EXPECT_EQ(nullptr, AtDepth(UIElement::MAX_DEPTH - 2)->CreateChild<ScrollBar>());
    ScrollBar* bar = AtDepth(UIElement::MAX_DEPTH - 3)->CreateChild<ScrollBar>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(UIElement::MAX_DEPTH, bar->GetSlider()->GetKnob()->GetDepth());

    // A list's items lie three levels below it; an item that cannot go there leaves the list as it was.
    ListView* list = AtDepth(UIElement::MAX_DEPTH - 4)->CreateChild<ListView>();
    ASSERT_TRUE(list);
    for (bool hierarchy : {false, true})
    {
        SCOPED_TRACE(hierarchy);
        list->RemoveAllItems();
        list->SetHierarchyMode(hierarchy);
        SharedPtr<UIElement> item(new UIElement(context_));
        list->AddItem(item);
        list->SetSelection(0);
        EXPECT_EQ(UIElement::MAX_DEPTH, item->GetDepth());

        SharedPtr<UIElement> tall(new UIElement(context_));
        tall->CreateChild<UIElement>();
        list->InsertItem(0, tall);
        EXPECT_EQ(1u, list->GetNumItems());
        EXPECT_EQ(nullptr, tall->GetParent());
        EXPECT_FALSE(tall->IsEnabled());
        EXPECT_EQ(0u, list->GetSelection());
        if (hierarchy)
        {
            EXPECT_EQ(1u, list->GetChild(String("LV_OverlayContainer"))->GetNumChildren());
        }
    }
}

// A window as deep as a tree may go, with no room left below the modal root, is refused as modal.
TEST_F(UIElementTreeTest, AWindowWithoutRoomBelowTheModalRootIsNotMadeModal)
{
    SharedPtr<UI> ui(new UI(context_));
    context_->RegisterSubsystem(ui);
    SharedPtr<Morvek::Window> window(new Morvek::Window(context_));
    UIElement* deepest = Chain(window, UIElement::MAX_DEPTH);
    ASSERT_TRUE(deepest);
    EXPECT_FALSE(ui->SetModalElement(window, true));
    EXPECT_EQ(nullptr, window->GetParent());
    EXPECT_FALSE(ui->HasModalElement());
    EXPECT_TRUE(window->GetVars().Empty());
    deepest->Remove();
    EXPECT_TRUE(ui->SetModalElement(window, true));
    EXPECT_EQ(ui->GetRootModalElement(), window->GetParent());
    EXPECT_TRUE(ui->SetModalElement(window, false));
}

// A load that would put an element past the deepest level fails and says why; a layout as deep as a load takes
// fits below the root.
TEST_F(UIElementTreeTest, LoadsPastTheDeepestLevelFailAndSayWhy)
{
    SharedPtr<XMLFile> file(new XMLFile(context_));
    ASSERT_TRUE(file->FromString("<element><element><element /></element></element>"));
    UIElement* parent = AtDepth(UIElement::MAX_DEPTH - 1);
    EXPECT_FALSE(parent->LoadXML(file->GetRoot()));
    EXPECT_NE(std::string::npos,
        std::string(UIElement::GetLoadFailure().CString()).find("deeper than 1000 levels below the top of its tree"))
        << UIElement::GetLoadFailure().CString();
    EXPECT_EQ(1u, parent->GetNumChildren(true));
    EXPECT_FALSE(parent->GetChild(0u)->LoadChildXML(file->GetRoot()));
    EXPECT_TRUE(parent->LoadChildXML(file->GetRoot().GetChild("element").GetChild("element")));

    SharedPtr<UI> ui(new UI(context_));
    context_->RegisterSubsystem(ui);
    std::string deep;
    for (unsigned i = 0; i < UIElement::MAX_LOAD_DEPTH; ++i)
        deep += "<element>";
    for (unsigned i = 0; i < UIElement::MAX_LOAD_DEPTH; ++i)
        deep += "</element>";
    SharedPtr<XMLFile> layout(new XMLFile(context_));
    ASSERT_TRUE(layout->FromString(deep.c_str()));
    SharedPtr<UIElement> loaded = ui->LoadLayout(layout);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(ui->GetRoot()->CreateChild<UIElement>()->AddChild(loaded));
    EXPECT_TRUE(ui->GetRoot()->AddChild(loaded));
    EXPECT_EQ(UIElement::MAX_DEPTH, loaded->GetNumChildren(true) + 1);
}

// Handlers of the old parent's removal event run in the middle of an insertion; what they change is checked again.
TEST_F(UIElementTreeTest, HandlersCannotTakeAnInsertionPastTheBoundOrIntoALoop)
{
    SharedPtr<UIElement> oldParent = Create("old");
    SharedPtr<UIElement> leaf(oldParent->CreateChild<UIElement>("leaf"));
    UIElement* target = AtDepth(UIElement::MAX_DEPTH - 1);

    // The handler gives the element a child, which has no room below the target.
    {
        SharedPtr<RemovalHandler> handler(new RemovalHandler(context_, [&](UIElement* from, UIElement*) {
            if (from == oldParent)
                leaf->CreateChild<UIElement>("grown");
        }));
        EXPECT_FALSE(target->AddChild(leaf));
    }
    EXPECT_EQ(0u, target->GetNumChildren());
    EXPECT_EQ(nullptr, leaf->GetParent());
    EXPECT_EQ(1u, leaf->GetNumChildren());
    leaf->RemoveAllChildren();

    // The handler puts the new parent below the element on its way there: that would close a loop.
    oldParent->AddChild(leaf);
    SharedPtr<UIElement> newParent = Create("new");
    bool nested = true;
    {
        SharedPtr<RemovalHandler> handler(new RemovalHandler(context_, [&](UIElement* from, UIElement*) {
            if (from == oldParent)
                nested = leaf->AddChild(newParent);
        }));
        EXPECT_TRUE(newParent->AddChild(leaf));
    }
    EXPECT_FALSE(nested);
    EXPECT_EQ(newParent, leaf->GetParent());
    EXPECT_EQ(nullptr, newParent->GetParent());
    EXPECT_EQ(0u, leaf->GetNumChildren());
    EXPECT_EQ(1u, newParent->GetNumChildren(true));
}

}
