// Benchmarks of user-interface trees as scripts build them: many children under one element, deep chains.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/UIElement.h>

#include <benchmark/benchmark.h>

using namespace Morvek;

namespace
{

// Counts the removals it is told of, as a script listening to "ElementRemoved" would.
class RemovalCounter : public Object
{
    MORVEK_OBJECT(RemovalCounter, Object);

public:
    RemovalCounter(Context* context, UIElement* sender) : Object(context)
    {
        SubscribeToEvent(sender, E_ELEMENTREMOVED, MORVEK_HANDLER(RemovalCounter, HandleRemoved));
    }

    unsigned count_ = 0;

private:
    void HandleRemoved(StringHash /*eventType*/, VariantMap& /*eventData*/) { ++count_; }
};

// Clearing an element of many children, without and with a receiver of the removal events. Building the
// children is not timed.
void UIElementRemoveAllChildren(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    UIElement::RegisterObject(context);
    SharedPtr<UIElement> root(new UIElement(context));
    const unsigned count = static_cast<unsigned>(state.range(0));
    SharedPtr<RemovalCounter> counter(state.range(1) ? new RemovalCounter(context, root) : nullptr);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (unsigned i = 0; i < count; ++i)
            root->CreateChild<UIElement>();
        state.ResumeTiming();
        root->RemoveAllChildren();
    }
    if (root->GetNumChildren() || (counter && counter->count_ != state.iterations() * count))
        state.SkipWithError("the children were not all removed and announced");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(UIElementRemoveAllChildren)
    ->ArgsProduct({{10000, 100000, 300000}, {0, 1}})
    ->ArgNames({"children", "observed"})
    ->Unit(benchmark::kMillisecond);

// A list emptied at once, or from its first item on as a console drops its oldest rows. Filling it is not timed.
void ListViewRemoveItems(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<UI> ui(new UI(context));
    context->RegisterSubsystem(ui);
    ListView* list = ui->GetRoot()->CreateChild<ListView>();
    const unsigned count = static_cast<unsigned>(state.range(0));
    const bool oneByOne = state.range(1) != 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        list->DisableLayoutUpdate();
        for (unsigned i = 0; i < count; ++i)
            list->AddItem(new UIElement(context));
        list->EnableLayoutUpdate();
        state.ResumeTiming();
        if (oneByOne)
        {
            list->GetContentElement()->DisableLayoutUpdate();
            for (unsigned i = 0; i < count; ++i)
                list->RemoveItem(0u);
            list->GetContentElement()->EnableLayoutUpdate();
        }
        else
            list->RemoveAllItems();
    }
    if (list->GetNumItems())
        state.SkipWithError("the items were not all removed");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ListViewRemoveItems)
    ->ArgsProduct({{100000}, {0, 1}})
    ->ArgNames({"items", "first"})
    ->Unit(benchmark::kMillisecond);

// Creating many children under one element: what every insertion costs beside its own element.
void UIElementCreateChildren(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    UIElement::RegisterObject(context);
    const unsigned count = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
    {
        SharedPtr<UIElement> root(new UIElement(context));
        for (unsigned i = 0; i < count; ++i)
            root->CreateChild<UIElement>();
        state.PauseTiming();
        root.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(UIElementCreateChildren)->Arg(100000)->Unit(benchmark::kMillisecond);

// Moving a panel of 10 rows of 100 elements between two parents and back: each move walks the whole panel.
void UIElementMovePanel(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    UIElement::RegisterObject(context);
    SharedPtr<UIElement> first(new UIElement(context));
    SharedPtr<UIElement> second(new UIElement(context));
    UIElement* panel = first->CreateChild<UIElement>();
    for (unsigned i = 0; i < 10; ++i)
    {
        UIElement* row = panel->CreateChild<UIElement>();
        for (unsigned j = 0; j < 100; ++j)
            row->CreateChild<UIElement>();
    }
    for (auto _ : state)
    {
        second->AddChild(panel);
        first->AddChild(panel);
    }
    state.SetItemsProcessed(state.iterations() * 2 * 1011);
}
BENCHMARK(UIElementMovePanel)->Unit(benchmark::kMicrosecond);

// Building a chain of elements, each the child of the one before, as deep as a tree may go, and destroying it.
void UIElementBuildChain(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    UIElement::RegisterObject(context);
    const unsigned depth = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
    {
        SharedPtr<UIElement> root(new UIElement(context));
        UIElement* element = root;
        for (unsigned i = 0; i < depth && element; ++i)
            element = element->CreateChild<UIElement>();
        root.Reset();
    }
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(UIElementBuildChain)->Arg(1000)->Unit(benchmark::kMicrosecond);

}
