/*
 * Exercises the Object layer: runtime type identity along a base chain, context subsystems,
 * factories filed under categories, event handler dispatch and cloning, and the intrusive
 * LinkedList. Animal, Dog and Plant form a small hierarchy declared through MORVEK_OBJECT, with
 * Plant as the unrelated sibling, the subsystem and the event sender. Mixed places Object behind
 * another polymorphic base, so dispatch has to reach the whole receiver. Node logs its value into
 * a shared vector when destroyed, which lets the list test see exactly which nodes were deleted
 * and in what order.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/LinkedList.h>
#include <Morvek/Foundation/Object.h>

#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;

namespace
{

class Animal : public Object
{
    MORVEK_OBJECT(Animal, Object);

public:
    explicit Animal(Context* context) : Object(context) {}
    // Counts every delivery so a test can tell how many subscriptions fired; the signature is the
    // one EventHandlerImpl<Animal> is given in HandlerClone.
    void Handle(StringHash, VariantMap&) { ++calls_; }
    int calls_ = 0;
};

class Dog : public Animal
{
    MORVEK_OBJECT(Dog, Animal);

public:
    explicit Dog(Context* context) : Animal(context) {}
};

class Plant : public Object
{
    MORVEK_OBJECT(Plant, Object);

public:
    explicit Plant(Context* context) : Object(context) {}
};

// A receiver whose Object part is not its first base: the handler must still reach the right object.
struct Padding
{
    virtual ~Padding() = default;
    int value_ = 5;
};

class Mixed : public Padding, public Object
{
    MORVEK_OBJECT(Mixed, Object);

public:
    explicit Mixed(Context* context) : Object(context) {}
    // Copies value_, which reads 5 only through the complete Mixed object, so seen_ shows whether
    // the handler was called on the right object.
    void Handle(StringHash, VariantMap&) { seen_ = value_; }
    int seen_ = 0;
};

struct Node : LinkedListNode
{
    Node(int value, std::vector<int>* deleted) : value_(value), deleted_(deleted) {}
    // Appends to the vector the node was given, so that vector must outlive every node.
    ~Node() override { deleted_->push_back(value_); }
    int value_;
    std::vector<int>* deleted_;
};

std::vector<int> Values(const LinkedList<Node>& list)
{
    std::vector<int> values;
    for (Node* node = list.First(); node; node = LinkedList<Node>::Next(node))
        values.push_back(node->value_);
    return values;
}

} // namespace

TEST(Object, TypeIdentity)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Dog> dog(new Dog(context.Get()));
    // Queries go through a const Object pointer so the virtual accessors, not only the statics,
    // are checked.
    const Object* object = dog.Get();
    EXPECT_EQ(StringHash("Dog"), object->GetType());
    EXPECT_EQ("Dog", object->GetTypeName());
    EXPECT_EQ(StringHash("Animal"), object->GetBaseType());
    EXPECT_EQ(StringHash("Object"), Animal::GetBaseTypeStatic());
    EXPECT_EQ(StringHash("Object"), Object::GetTypeStatic());
    EXPECT_EQ("Object", Object::GetTypeNameStatic());
    // The statics are built once.
    EXPECT_EQ(&Dog::GetTypeNameStatic(), &object->GetTypeName());
    EXPECT_EQ(Dog::GetTypeInfoStatic(), object->GetTypeInfo());

    const TypeInfo* info = object->GetTypeInfo();
    EXPECT_EQ(StringHash("Dog"), info->GetType());
    EXPECT_EQ("Dog", info->GetTypeName());
    EXPECT_EQ(StringHash("Animal"), info->GetBaseType());
    ASSERT_EQ(Animal::GetTypeInfoStatic(), info->GetBaseTypeInfo());
    EXPECT_EQ(Object::GetTypeInfoStatic(), info->GetBaseTypeInfo()->GetBaseTypeInfo());
    // Object is the root: its base type is the default-constructed hash.
    EXPECT_EQ(StringHash(), Object::GetTypeInfoStatic()->GetBaseType());

    EXPECT_TRUE(object->IsInstanceOf<Dog>());
    EXPECT_TRUE(object->IsInstanceOf<Animal>());
    EXPECT_TRUE(object->IsInstanceOf(StringHash("Object")));
    EXPECT_FALSE(object->IsInstanceOf<Plant>());
    EXPECT_FALSE(object->IsInstanceOf(StringHash("dogs")));
    // Type hashes ignore case, like every name hash.
    EXPECT_TRUE(object->IsInstanceOf(StringHash("DOG")));
}

TEST(Object, ContextAndSubsystems)
{
    SharedPtr<Context> context(new Context());
    Plant* plant = new Plant(context.Get());
    context->RegisterSubsystem(plant);
    SharedPtr<Dog> dog(new Dog(context.Get()));
    EXPECT_EQ(context.Get(), dog->GetContext());
    EXPECT_EQ(plant, dog->GetSubsystem<Plant>());
    EXPECT_EQ(plant, dog->GetSubsystem(StringHash("Plant")));
    // Lookup is by the exact registered type; no Animal was registered, so the result is null even
    // though a Dog exists.
    EXPECT_EQ(nullptr, dog->GetSubsystem<Animal>());
}

TEST(Object, Category)
{
    SharedPtr<Context> context(new Context());
    context->RegisterFactory<Plant>("Garden");
    context->RegisterFactory<Dog>("Pets");
    // Dog is filed under Pets first and Garden second, yet the expectation below is Garden, the
    // category the Plant registration created earlier.
    context->RegisterFactory<Dog>("Garden");
    context->RegisterFactory<Mixed>("Pets");
    context->RegisterFactory<Mixed>("Garden");
    context->RegisterFactory<Animal>();
    SharedPtr<Object> dog = context->CreateObject(Dog::GetTypeStatic());
    SharedPtr<Object> plant = context->CreateObject(Plant::GetTypeStatic());
    SharedPtr<Object> animal = context->CreateObject(Animal::GetTypeStatic());
    SharedPtr<Object> mixed = context->CreateObject(Mixed::GetTypeStatic());
    // The first category in creation order that lists the type, whatever order the type was filed in.
    EXPECT_STREQ("Garden", dog->GetCategory().CString());
    EXPECT_STREQ("Garden", mixed->GetCategory().CString());
    EXPECT_STREQ("Garden", plant->GetCategory().CString());
    // Animal was registered with no category, so its category string is empty.
    EXPECT_STREQ("", animal->GetCategory().CString());
}

TEST(Object, HandlerReachesReceiverBehindAnotherBase)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Mixed> mixed(new Mixed(context.Get()));
    SharedPtr<Plant> sender(new Plant(context.Get()));
    // The handler is typed on Mixed and holds the Mixed pointer, while the subscription goes
    // through the Object part.
    mixed->SubscribeToEvent(sender, "Grow", new EventHandlerImpl<Mixed>(mixed.Get(), &Mixed::Handle));
    sender->SendEvent("Grow");
    EXPECT_EQ(5, mixed->seen_);
}

TEST(Object, HandlerClone)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Animal> animal(new Animal(context.Get()));
    SharedPtr<Plant> sender(new Plant(context.Get()));
    int userData = 0;
    EventHandler* original = new EventHandlerImpl<Animal>(animal.Get(), &Animal::Handle, &userData);
    animal->SubscribeToEvent(sender, "Grow", original);
    // Subscribing fills in the sender and event type on the handler.
    EXPECT_EQ(sender.Get(), original->GetSender());
    EXPECT_EQ(StringHash("Grow"), original->GetEventType());

    // A clone keeps receiver, function and user data, but not sender and event type.
    EventHandler* clone = original->Clone();
    EXPECT_EQ(animal.Get(), clone->GetReceiver());
    EXPECT_EQ(&userData, clone->GetUserData());
    EXPECT_EQ(nullptr, clone->GetSender());
    EXPECT_EQ(StringHash(), clone->GetEventType());
    // With no sender given, the clone fires for Wilt from the sender; the original still fires for
    // Grow, one call each, so calls_ ends at 2.
    animal->SubscribeToEvent("Wilt", clone);
    sender->SendEvent("Wilt");
    sender->SendEvent("Grow");
    EXPECT_EQ(2, animal->calls_);
}

TEST(Object, LinkedListOperations)
{
    std::vector<int> deleted;
    {
        LinkedList<Node> list;
        EXPECT_TRUE(list.Empty());
        Node* one = new Node(1, &deleted);
        Node* two = new Node(2, &deleted);
        Node* three = new Node(3, &deleted);
        list.InsertFront(one);
        list.InsertFront(two);
        list.InsertFront(three);
        // The null insert is ignored: the list still reads 3, 2, 1, front insertion having
        // reversed the order.
        list.InsertFront(nullptr);
        EXPECT_EQ((std::vector<int>{3, 2, 1}), Values(list));

        // Erase with a known predecessor, then by search.
        list.Erase(two, three);
        // three precedes two in the list, so it is the predecessor passed in, and two is deleted
        // at once.
        EXPECT_EQ((std::vector<int>{2}), deleted);
        EXPECT_EQ((std::vector<int>{3, 1}), Values(list));
        EXPECT_TRUE(list.Erase(three));
        EXPECT_EQ((std::vector<int>{1}), Values(list));
        Node stranger(9, &deleted);
        // A node not in the list is neither unlinked nor deleted; 9 appears in the log only when
        // stranger leaves scope.
        EXPECT_FALSE(list.Erase(&stranger));
        EXPECT_FALSE(list.Erase(nullptr));
        EXPECT_EQ((std::vector<int>{2, 3}), deleted);

        list.InsertFront(new Node(4, &deleted));
        // Clear deletes from the front, so 4, inserted last, is logged before 1.
        list.Clear();
        EXPECT_TRUE(list.Empty());
        EXPECT_EQ((std::vector<int>{2, 3, 4, 1}), deleted);
        list.InsertFront(new Node(5, &deleted));
    }
    // The list deletes what it still holds, after the stack node declared later.
    EXPECT_EQ((std::vector<int>{2, 3, 4, 1, 9, 5}), deleted);
}
