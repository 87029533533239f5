/*
 * Tests a doubly linked List and its iterators. The checks cover insertion before a node and
 * erasure that returns the following node, and erasure with End or a default iterator changes
 * nothing. They also cover walking backwards from End, copying, self-assignment and moving, and
 * the reuse of node storage after Clear and Reserve. Order turns a list into one comparable
 * string.
 */
#include <Morvek/Foundation/List.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Morvek;

namespace
{

// Concatenates the values in iteration order, so a list of single digits reads as a string such as
// "12345".
std::string Order(const List<int>& list)
{
    std::string text;
    for (int value : list)
        text += std::to_string(value);
    return text;
}

}

TEST(List, InsertBeforeNodesAndErase)
{
    List<int> list;
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Begin(), list.End());
    list.Push(2);
    list.Push(4);
    list.PushFront(1);
    // Insert puts the value before the found node and returns an iterator to the new node.
    auto it = list.Insert(list.Find(4), 3);
    EXPECT_EQ(*it, 3);
    list.Insert(list.End(), 5);
    EXPECT_EQ(Order(list), "12345");
    EXPECT_EQ(list.Size(), 5u);
    EXPECT_EQ(list.Front(), 1);
    EXPECT_EQ(list.Back(), 5);

    it = list.Erase(list.Find(3));
    EXPECT_EQ(*it, 4);
    it = list.Erase(list.Begin());
    EXPECT_EQ(*it, 2);
    // Erasing End or a default ConstIterator changes nothing and returns End; erasing the last
    // element also returns End.
    EXPECT_EQ(list.Erase(list.End()), list.End());
    EXPECT_EQ(list.Erase(List<int>::ConstIterator()), list.End());
    EXPECT_EQ(list.Erase(list.Find(5)), list.End());
    EXPECT_EQ(Order(list), "24");
    EXPECT_EQ(list.Size(), 2u);
    list.Push(6);
    list.Push(8);
    // The range is half-open: 4 and 6 are removed, while 8 stays and is returned.
    auto end = list.Erase(list.Find(4), list.Find(8));
    EXPECT_EQ(*end, 8);
    EXPECT_EQ(Order(list), "28");
    list.Pop();
    list.PopFront();
    EXPECT_TRUE(list.Empty());
    // Pop on an empty list is allowed and leaves it empty.
    list.Pop();
    EXPECT_EQ(list.Begin(), list.End());
}

TEST(List, WalksBothWays)
{
    List<int> list{1, 2, 3};
    std::string backwards;
    // --End lands on the last element; the loop breaks at Begin before it would decrement past it.
    for (auto it = --list.End();; --it)
    {
        backwards += std::to_string(*it);
        if (it == list.Begin())
            break;
    }
    EXPECT_EQ(backwards, "321");
}

TEST(List, CopyAssignClear)
{
    List<std::string> list;
    for (int i = 0; i < 30; ++i)
        list.Push(std::string(40, static_cast<char>('a' + i % 26)));
    List<std::string> copy(list);
    EXPECT_EQ(copy, list);
    copy.Back() = "changed";
    EXPECT_NE(copy, list);
    // Self-assignment must keep the changed element rather than clear or corrupt the list.
    copy = copy;
    EXPECT_EQ(copy.Back(), "changed");
    copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_TRUE(copy.Contains(std::string(40, 'c')));
    copy.Clear();
    EXPECT_TRUE(copy.Empty());
    copy.Push("again");
    EXPECT_EQ(copy.Size(), 1u);
    List<std::string> moved(std::move(list));
    EXPECT_EQ(moved.Size(), 30u);
    // The moved-from list is left empty, not holding copies.
    EXPECT_TRUE(list.Empty());
}

TEST(List, ReusesNodesAfterClear)
{
    List<std::unique_ptr<int>> list;
    for (int i = 0; i < 10; ++i)
        list.Push(std::make_unique<int>(i));
    const std::unique_ptr<int>* last = &list.Back();
    // Clear frees the nodes front to back, so the node of the old Back is freed last and is the
    // first one reused.
    list.Clear();
    list.Push(std::make_unique<int>(99));
    // Freed nodes are reused before any new block: the most recently freed node comes first.
    EXPECT_EQ(&list.Front(), last);
    EXPECT_EQ(*list.Front(), 99);
}

TEST(List, ReserveMakesRoomOnlyOnce)
{
    List<int> list;
    EXPECT_EQ(list.Capacity(), 0u);
    for (int i = 0; i < 3; ++i)
        list.Push(i);
    list.Reserve(20);
    // Capacity counts all elements, the three already present included, not room beyond them.
    EXPECT_EQ(list.Capacity(), 20u);
    // The room holds that many elements, erased and added again, without growing; less asked gives nothing back.
    for (int i = 3; i < 20; ++i)
        list.Push(i);
    list.Erase(list.Begin());
    list.PushFront(0);
    list.Reserve(4);
    EXPECT_EQ(list.Capacity(), 20u);
    EXPECT_EQ(list.Size(), 20u);
    EXPECT_EQ(list.Front(), 0);
    EXPECT_EQ(list.Back(), 19);
    list.Push(20);
    // The 21st element exceeds the reserved room, so capacity has to grow.
    EXPECT_GT(list.Capacity(), 20u);
}
