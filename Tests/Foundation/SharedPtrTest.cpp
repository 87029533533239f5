/*
 * Checks the intrusive reference counting behind SharedPtr, WeakPtr and SharedArrayPtr. Objects
 * derived from RefCounted keep their counts in a RefCount block: strong pointers delete the object
 * when the last one lets go, and weak pointers keep the block alive afterwards so they can still
 * report expiry. The static Thing::live counter goes up on each construction and down on each
 * destruction. SetUp zeroes it and TearDown requires it back at zero, so a test that leaks a Thing
 * or destroys one twice fails even when its own expectations pass.
 */
#include <Morvek/Foundation/HugePagePool.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>

#include <gtest/gtest.h>

using namespace Morvek;

namespace
{

// Counted test object; child_ lets one Thing hold the only strong reference to another, which the
// assignment test relies on.
struct Thing : public RefCounted
{
    static int live;
    Thing() { ++live; }
    ~Thing() override { --live; }
    SharedPtr<Thing> child_;
};

int Thing::live = 0;

struct Derived : public Thing
{
};

struct Other : public RefCounted
{
};

class SharedPtrTest : public ::testing::Test
{
protected:
    void SetUp() override { Thing::live = 0; }
    // Each test must end with exactly as many destructions as constructions.
    void TearDown() override { EXPECT_EQ(Thing::live, 0); }
};

}

TEST_F(SharedPtrTest, UnsharedObjectCounts)
{
    // An object no SharedPtr ever held starts with both counts at zero.
    Thing* thing = new Thing();
    EXPECT_EQ(thing->Refs(), 0);
    EXPECT_EQ(thing->WeakRefs(), 0);
    {
        WeakPtr<Thing> weak(thing);
        EXPECT_EQ(thing->WeakRefs(), 1);
        EXPECT_FALSE(weak.Expired());
        EXPECT_EQ(weak.Get(), thing);
        // Only the weak count moves; Refs() stays 0 because no strong pointer exists.
        EXPECT_EQ(weak.Refs(), 0);
        EXPECT_EQ(weak.WeakRefs(), 1);
    }
    EXPECT_EQ(thing->WeakRefs(), 0);
    // Deleted by hand because no strong pointer ever owned it; the weak pointer is already gone,
    // so WeakRefs() is back at 0.
    delete thing;
}

TEST_F(SharedPtrTest, WeakPointerSeesTheObjectGo)
{
    WeakPtr<Thing> weak;
    EXPECT_TRUE(weak.Expired());
    EXPECT_EQ(weak.WeakRefs(), 0);
    {
        SharedPtr<Thing> a(new Thing());
        SharedPtr<Thing> b(a);
        SharedPtr<Thing> c;
        c = b;
        EXPECT_EQ(a.Refs(), 3);
        weak = a;
        EXPECT_EQ(a.WeakRefs(), 1);
        EXPECT_EQ(weak.Refs(), 3);
        RefCount* block = weak.RefCountPtr();
        // While the object lives, the raw field reads one more than WeakRefs() reports: 2 here
        // against 1.
        EXPECT_EQ(block->weakRefs_, 2);
        a.Reset();
        b.Reset();
        EXPECT_EQ(Thing::live, 1);
        // Lock hands out a strong pointer to the object that c still keeps alive.
        EXPECT_EQ(weak.Lock().Get(), c.Get());
        c.Reset();
        EXPECT_EQ(Thing::live, 0);
        // After the last strong pointer goes, refs_ reads -1 and weakRefs_ equals the single
        // remaining weak pointer.
        EXPECT_EQ(block->refs_, -1);
        EXPECT_EQ(block->weakRefs_, 1);
    }
    EXPECT_TRUE(weak.Expired());
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_TRUE(weak.Lock().Null());
    EXPECT_EQ(weak.Refs(), 0);
    EXPECT_EQ(weak.WeakRefs(), 1);
    // An expired weak pointer still holds its block, so it is NotNull even though Get() returns
    // null.
    EXPECT_TRUE(weak.NotNull());
    WeakPtr<Thing> second(weak);
    EXPECT_EQ(weak.WeakRefs(), 2);
    second.Reset();
    // The last weak pointer frees the block (the leak checker sees it otherwise).
    weak.Reset();
    EXPECT_TRUE(weak.Null());
}

TEST_F(SharedPtrTest, CountBlocksReturnOnlyWhenNoWeakPointerIsLeft)
{
    // Blocks of destroyed objects that weak pointers still watch are never handed to new objects.
    Vector<WeakPtr<Thing>> watchers;
    // Raw block addresses, kept so that reuse of a watched block can be detected after its object
    // has died.
    Vector<RefCount*> watched;
    for (int i = 0; i < 100; ++i)
    {
        SharedPtr<Thing> thing(new Thing());
        watchers.Push(WeakPtr<Thing>(thing));
        watched.Push(thing->RefCountPtr());
    }
    EXPECT_EQ(Thing::live, 0);
    Vector<SharedPtr<Thing>> fresh;
    for (int i = 0; i < 200; ++i)
    {
        fresh.Push(SharedPtr<Thing>(new Thing()));
        // None of the 200 new objects may receive a block that an expired weak pointer still
        // watches.
        EXPECT_FALSE(watched.Contains(fresh.Back()->RefCountPtr()));
    }
    for (unsigned i = 0; i < watchers.Size(); ++i)
    {
        EXPECT_TRUE(watchers[i].Expired());
        EXPECT_EQ(watchers[i].Refs(), 0);
        EXPECT_EQ(watchers[i].WeakRefs(), 1);
    }

    // A block that every pointer let go of is reused first (sanitized builds take blocks from the heap).
    RefCount* last = watchers.Back().RefCountPtr();
    watchers.Back().Reset();
    SharedPtr<Thing> next(new Thing());
    // Reuse of the freed block is checked only when the pool is in use; otherwise the address is
    // up to the heap.
    if (HugePagePool::USED)
    {
        EXPECT_EQ(next->RefCountPtr(), last);
    }
    EXPECT_EQ(next.Refs(), 1);
    EXPECT_EQ(next.WeakRefs(), 0);
}

TEST_F(SharedPtrTest, SelfAssignmentKeepsCounts)
{
    SharedPtr<Thing> a(new Thing());
    SharedPtr<Thing> b(a);
    // Self-assignment, assignment of a pointer to the same object and assignment of the raw
    // pointer must all leave the count at 2.
    a = a;
    a = b;
    a = b.Get();
    EXPECT_EQ(a.Refs(), 2);
    a = std::move(a);
    EXPECT_EQ(b.Refs(), 2);

    WeakPtr<Thing> weak(a);
    weak = a.Get();
    weak = weak;
    weak = a;
    EXPECT_EQ(a.WeakRefs(), 1);
}

TEST_F(SharedPtrTest, AssigningAChildOfTheHeldObjectKeepsItAlive)
{
    SharedPtr<Thing> parent(new Thing());
    parent->child_ = new Thing();
    WeakPtr<Thing> child(parent->child_);
    // The old object holds the only other strong reference to the child through child_. The new
    // reference must be taken before the old object is released; otherwise destroying the parent
    // would drop the child to zero first.
    parent = parent->child_;
    EXPECT_EQ(Thing::live, 1);
    EXPECT_EQ(parent.Get(), child.Get());
    EXPECT_EQ(parent.Refs(), 1);

    // The same through a raw pointer and a move.
    parent->child_ = new Thing();
    parent = parent->child_.Get();
    EXPECT_EQ(Thing::live, 1);
    parent->child_ = new Thing();
    parent = std::move(parent->child_);
    EXPECT_EQ(Thing::live, 1);
    EXPECT_EQ(parent.Refs(), 1);
    // The first child died when parent moved on to its own child at the raw-pointer assignment.
    EXPECT_TRUE(child.Expired());
}

TEST_F(SharedPtrTest, Casts)
{
    SharedPtr<Thing> thing(new Derived());
    // A successful cast shares ownership, so the count rises to 2.
    SharedPtr<Derived> derived = DynamicCast<Derived>(thing);
    EXPECT_EQ(derived.Get(), thing.Get());
    EXPECT_EQ(thing.Refs(), 2);
    // A failed cast yields null and leaves the count unchanged.
    SharedPtr<Other> other = DynamicCast<Other>(thing);
    EXPECT_TRUE(other.Null());
    EXPECT_EQ(thing.Refs(), 2);
    SharedPtr<Thing> plain(new Thing());
    EXPECT_TRUE(DynamicCast<Derived>(plain).Null());
    EXPECT_EQ(plain.Refs(), 1);
    EXPECT_TRUE(DynamicCast<Derived>(SharedPtr<Thing>()).Null());
    SharedPtr<Derived> statically = StaticCast<Derived>(thing);
    // StaticCast also adds a reference: thing, derived and statically make 3.
    EXPECT_EQ(thing.Refs(), 3);
    SharedPtr<Thing> base(derived);
    EXPECT_EQ(base, thing);
    SharedPtr<Derived> member;
    member.DynamicCast(plain);
    EXPECT_TRUE(member.Null());
    member.StaticCast(thing);
    EXPECT_EQ(member.Get(), derived.Get());

    WeakPtr<Derived> weakDerived;
    weakDerived.DynamicCast(WeakPtr<Thing>(thing));
    EXPECT_EQ(weakDerived.Get(), derived.Get());
    weakDerived.DynamicCast(WeakPtr<Thing>(plain));
    EXPECT_TRUE(weakDerived.Null());
}

TEST_F(SharedPtrTest, WeakPointersCompareByObjectAndBlock)
{
    SharedPtr<Thing> a(new Thing());
    SharedPtr<Thing> b(new Thing());
    Vector<WeakPtr<Thing>> observers;
    observers.Push(WeakPtr<Thing>(a));
    observers.Push(WeakPtr<Thing>(b));
    observers.Push(WeakPtr<Thing>(a));
    EXPECT_EQ(a.WeakRefs(), 2);
    // Remove matches by equality and removes only the first of the two entries for a; b's entry
    // moves to index 0.
    EXPECT_TRUE(observers.Remove(WeakPtr<Thing>(a)));
    EXPECT_EQ(observers.Size(), 2u);
    EXPECT_EQ(observers[0].Get(), b.Get());
    EXPECT_EQ(a.WeakRefs(), 1);
    b.Reset();
    EXPECT_TRUE(observers[0].Expired());
    observers.Clear();
    EXPECT_EQ(a.WeakRefs(), 0);
}

TEST_F(SharedPtrTest, SwapExchangesObjects)
{
    SharedPtr<Thing> a(new Thing());
    SharedPtr<Thing> b(new Thing());
    Thing* first = a.Get();
    Swap(a, b);
    EXPECT_EQ(b.Get(), first);
    EXPECT_EQ(a.Refs(), 1);
    EXPECT_EQ(b.Refs(), 1);
    Vector<SharedPtr<Thing>> things;
    for (int i = 0; i < 20; ++i)
        things.Push(SharedPtr<Thing>(new Thing()));
    // Inserting a copy of the last element makes 21 entries with that object referenced twice.
    // Erase(5, 3) then leaves 18.
    things.Insert(0, things[19]);
    things.Erase(5, 3);
    EXPECT_EQ(things[0].Refs(), 2);
    things.Clear();
    // Only a and b still hold Things after the vector is cleared.
    EXPECT_EQ(Thing::live, 2);
}

TEST(SharedArrayPtr, DeletesTheArrayOnce)
{
    static int live = 0;
    struct Element
    {
        Element() { ++live; }
        ~Element() { --live; }
    };
    {
        SharedArrayPtr<Element> a(new Element[4]);
        EXPECT_EQ(a.Refs(), 1);
        SharedArrayPtr<Element> b(a);
        SharedArrayPtr<Element> c;
        c = b;
        EXPECT_EQ(a.Refs(), 3);
        // Self-assignment and reassignment of the same array keep the count at 3.
        c = c;
        c = a;
        EXPECT_EQ(a.Refs(), 3);
        a.Reset();
        b.Reset();
        // c still holds the array, so all four elements are alive.
        EXPECT_EQ(live, 4);
        EXPECT_EQ(c.Refs(), 1);
        c.Reset();
        EXPECT_EQ(live, 0);
        EXPECT_TRUE(c.Null());
    }
    SharedArrayPtr<unsigned char> bytes(new unsigned char[8]);
    bytes[3] = 7;
    EXPECT_EQ(bytes.Get()[3], 7);
    // Assigning a new raw array releases the 8-byte one and starts a fresh count of 1.
    bytes = new unsigned char[2];
    EXPECT_EQ(bytes.Refs(), 1);
    bytes = nullptr;
    EXPECT_EQ(bytes.Refs(), 0);
    SharedArrayPtr<int> moved(new int[3]);
    SharedArrayPtr<int> target(std::move(moved));
    // Moving leaves the source null without changing the count.
    EXPECT_TRUE(moved.Null());
    EXPECT_EQ(target.Refs(), 1);
}
