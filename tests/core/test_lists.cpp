// The intrusive list: linking, ownership, notifications, iteration, stacks and nested lists.
#include "LinkedList.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Records every node destroyed, by name, into a shared log.
struct NamedNode : ListNode {
    // The log is borrowed and must outlive the node, so tests declare it before the list that owns
    // the nodes. A null log turns recording off.
    NamedNode(std::string name, std::vector<std::string> *freed)
        : Name(std::move(name)), Freed(freed)
    {
    }
    ~NamedNode() override
    {
        if (Freed)
            Freed->push_back(Name);
    }
    std::string Name;
    std::vector<std::string> *Freed;
};

// A nested list that logs its own destruction after its nodes were freed.
struct NamedList : LinkedList {
    NamedList(std::string name, std::vector<std::string> *freed)
        : Name(std::move(name)), Freed(freed)
    {
    }
    ~NamedList() override
    {
        // The base destructor runs only after this body, so without Clear() here the list would
        // log its own name before those of its nodes.
        Clear();
        Freed->push_back(Name);
    }
    std::string Name;
    std::vector<std::string> *Freed;
};

// Logs Notify calls as "name:action"; checks the node's state at the time of the call.
struct RecordingList : LinkedList {
    // Both vectors grow by one entry per call, so the same index in each describes the same
    // notification.
    std::vector<std::string> Calls;
    std::vector<bool> InListAtCall;

protected:
    void Notify(ListNode *node, ListAction action) override
    {
        // The cast is unchecked: this list may hold only NamedNode objects. Reading Name also
        // relies on the node still being alive during the call, even for a deletion.
        Calls.push_back(static_cast<NamedNode *>(node)->Name + ":" + std::to_string(action));
        InListAtCall.push_back(node->List() == this);
    }
};

std::vector<std::string> Names(const LinkedList &list)
{
    std::vector<std::string> names;
    ListNode *cursor;
    // ResetIterator must come first, since the cursor is uninitialised. It then stands before the
    // first node, and each Iterate moves it on by one until it returns false.
    list.ResetIterator(cursor);
    while (list.Iterate(cursor))
        names.push_back(static_cast<NamedNode *>(cursor)->Name);
    return names;
}

// Walks the links both ways and checks the invariants between head, tail, count and m_list.
void ExpectConsistent(const LinkedList &list)
{
    EXPECT_EQ(list.Head() == nullptr, list.Tail() == nullptr);
    EXPECT_EQ(list.IsEmpty(), list.Count() == 0);
    int forward = 0;
    const ListNode *prev = nullptr;
    // One forward walk is enough for both directions, because each node's Prev() is compared with
    // the node visited just before it.
    for (const ListNode *n = list.Head(); n; n = n->Next()) {
        EXPECT_EQ(n->List(), &list);
        EXPECT_EQ(n->Prev(), prev);
        prev = n;
        ++forward;
    }
    // The last node visited must be the tail; for an empty list both are null.
    EXPECT_EQ(prev, list.Tail());
    EXPECT_EQ(forward, list.Count());
}

} // namespace

TEST(LinkList, EmptyListHasNoNodes)
{
    LinkedList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.NodeAt(0), nullptr);
    ListNode *cursor;
    list.ResetIterator(cursor);
    EXPECT_FALSE(list.Iterate(cursor));
    ExpectConsistent(list);
}

TEST(LinkList, AddAndInsertAfterKeepOrder)
{
    std::vector<std::string> freed;
    LinkedList list;
    auto *b = new NamedNode("b", &freed);
    EXPECT_EQ(list.Add(b), b);
    list.Add(new NamedNode("d", &freed));
    // A null position means the front of the list. The order grows from b, d to a, b, d, then a,
    // b, c, d, and the insertion after the tail must also move the tail to e.
    list.InsertAfter(nullptr, new NamedNode("a", &freed));
    list.InsertAfter(b, new NamedNode("c", &freed));
    list.InsertAfter(list.Tail(), new NamedNode("e", &freed));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(static_cast<NamedNode *>(list.Tail())->Name, "e");
    ExpectConsistent(list);
    // Inserting null returns null and leaves the five nodes as they were.
    EXPECT_EQ(list.InsertAfter(b, nullptr), nullptr);
    EXPECT_EQ(list.Count(), 5);
}

TEST(LinkList, NodeAtBounds)
{
    LinkedList list;
    ListNode *first = list.Add(new ListNode);
    ListNode *second = list.Add(new ListNode);
    EXPECT_EQ(list.NodeAt(0), first);
    EXPECT_EQ(list.NodeAt(1), second);
    // An index outside the list, one past the end or negative, gives null.
    EXPECT_EQ(list.NodeAt(2), nullptr);
    EXPECT_EQ(list.NodeAt(-1), nullptr);
}

TEST(LinkList, IterateOverOneNodeOnce)
{
    LinkedList list;
    ListNode *only = list.Add(new ListNode);
    ListNode *cursor;
    // With one node, head and tail are the same, and the second Iterate must end instead of
    // returning it again.
    list.ResetIterator(cursor);
    EXPECT_TRUE(list.Iterate(cursor));
    EXPECT_EQ(cursor, only);
    EXPECT_FALSE(list.Iterate(cursor));
}

TEST(LinkList, UnlinkHandsNodeToCallerAtEveryPosition)
{
    // Head, middle and tail are tried in turn, as each needs different links repaired.
    for (int position = 0; position < 3; ++position) {
        std::vector<std::string> freed;
        LinkedList list;
        list.Add(new NamedNode("a", &freed));
        list.Add(new NamedNode("b", &freed));
        list.Add(new NamedNode("c", &freed));
        auto *node = static_cast<NamedNode *>(list.NodeAt(position));
        list.Unlink(node);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(node->List(), nullptr);
        EXPECT_EQ(node->Next(), nullptr);
        EXPECT_EQ(node->Prev(), nullptr);
        EXPECT_TRUE(freed.empty());
        ExpectConsistent(list);
        // After Unlink the caller owns the node. Its destructor must not touch the former list, so
        // the count stays 2.
        delete node;
        EXPECT_EQ(list.Count(), 2);
    }
}

TEST(LinkList, NotifyOnInsertUnlinkAndDeleteButNotOnClear)
{
    std::vector<std::string> freed;
    RecordingList list;
    auto *a = new NamedNode("a", &freed);
    auto *b = new NamedNode("b", &freed);
    list.Add(a);
    list.Add(b);
    list.Unlink(a);
    list.Delete(b);
    // Action 0 is an insertion, 2 an unlinking and 3 a deletion. Delete reports twice, first the
    // unlinking of b and then its deletion, while Unlink reports only once for a.
    EXPECT_EQ(list.Calls, (std::vector<std::string>{"a:0", "b:0", "a:2", "b:2", "b:3"}));
    // inserted: in the list at the call; unlinked and deleted: already out of it
    EXPECT_EQ(list.InListAtCall, (std::vector<bool>{true, true, false, false, false}));
    // Only b has been freed, because the unlinked a belongs to the test, which deletes it next.
    EXPECT_EQ(freed, std::vector<std::string>{"b"});
    delete a;

    list.Calls.clear();
    list.Add(new NamedNode("c", &freed));
    list.Add(new NamedNode("d", &freed));
    // Drops the two insertions just recorded, so that anything found afterwards can only come from
    // Clear().
    list.Calls.clear();
    list.Clear();
    EXPECT_TRUE(list.Calls.empty());
    EXPECT_EQ(freed, (std::vector<std::string>{"b", "a", "c", "d"}));
    ExpectConsistent(list);
}

TEST(LinkList, DestructorFreesNodesHeadToTailWithoutNotify)
{
    // Declared outside the block because the nodes still write to it while the list is being
    // destroyed.
    std::vector<std::string> freed;
    {
        RecordingList list;
        list.Add(new NamedNode("x", &freed));
        list.Add(new NamedNode("y", &freed));
    }
    EXPECT_EQ(freed, (std::vector<std::string>{"x", "y"}));
}

TEST(LinkList, NilArgumentsChangeNothing)
{
    // A RecordingList shows that null isn't reported either; its Notify would dereference the
    // node.
    RecordingList list;
    list.Unlink(nullptr);
    list.Delete(nullptr);
    EXPECT_EQ(list.Add(nullptr), nullptr);
    EXPECT_TRUE(list.Calls.empty());
    EXPECT_TRUE(list.IsEmpty());
}

TEST(LinkList, MisuseThatWouldCorruptListsIsRefused)
{
    std::vector<std::string> freed;
    LinkedList one, other;
    auto *node = new NamedNode("n", &freed);
    one.Add(node);
    // A node has one set of links and so can be in one list at a time. Adding it again, even to
    // its own list, throws before anything changes, as the counts below confirm.
    EXPECT_THROW(other.Add(node), std::logic_error);
    EXPECT_THROW(one.Add(node), std::logic_error);
    EXPECT_THROW(other.Unlink(node), std::logic_error);
    EXPECT_THROW(other.Delete(node), std::logic_error);
    // A refused node stays with the caller.
    const auto spare = std::make_unique<ListNode>();
    // The position belongs to another list, so the insertion is refused. The unique_ptr still owns
    // the spare node and frees it, which would be a double free if the list had taken it.
    EXPECT_THROW(other.InsertAfter(node, spare.get()), std::logic_error);
    // A list is itself a node, so it could otherwise be made to contain itself.
    EXPECT_THROW(one.Add(&one), std::logic_error);
    EXPECT_EQ(one.Count(), 1);
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_TRUE(freed.empty());
}

TEST(LinkList, NodeFreedWhileListedLeavesTheList)
{
    std::vector<std::string> freed;
    LinkedList list;
    list.Add(new NamedNode("a", &freed));
    ListNode *middle = list.Add(new NamedNode("b", &freed));
    list.Add(new NamedNode("c", &freed));
    // The node's destructor takes it out of its list and joins a and c, so deleting a listed node
    // directly leaves no dangling link.
    delete middle;
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
    ExpectConsistent(list);
}

TEST(Stack, PushPopLastInFirstOut)
{
    std::vector<std::string> freed;
    LinkedStack stack;
    // Popping an empty stack returns null rather than throwing.
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Count(), 0);
    stack.Push(new NamedNode("first", &freed));
    stack.Push(new NamedNode("second", &freed));
    EXPECT_EQ(static_cast<NamedNode *>(stack.Tail())->Name, "second");
    // The top of the stack is the tail. Pop unlinks the node without freeing it, so the caller has
    // to delete it.
    ListNode *top = stack.Pop();
    EXPECT_EQ(static_cast<NamedNode *>(top)->Name, "second");
    EXPECT_EQ(top->List(), nullptr);
    EXPECT_TRUE(freed.empty());
    delete top;
    EXPECT_EQ(static_cast<NamedNode *>(stack.Tail())->Name, "first");
    EXPECT_EQ(stack.Count(), 1);
    ExpectConsistent(stack);
}

TEST(LinkList, NestedListsAreFreedWithTheirNodes)
{
    std::vector<std::string> freed;
    {
        LinkedList outer;
        // The inner list is a node of the outer one and owner of its own nodes, so outer counts it
        // as one and reaches 3, not 5.
        auto *inner = new NamedList("inner", &freed);
        inner->Add(new NamedNode("inner-1", &freed));
        inner->Add(new NamedNode("inner-2", &freed));
        outer.Add(new NamedNode("before", &freed));
        outer.Add(inner);
        outer.Add(new NamedNode("after", &freed));
        EXPECT_EQ(inner->Count(), 2);
        EXPECT_EQ(inner->List(), &outer);
        EXPECT_EQ(outer.Count(), 3);
        ExpectConsistent(*inner);
        ExpectConsistent(outer);
    }
    // The inner list is freed at its place between its neighbours, and its own nodes go before it.
    EXPECT_EQ(freed, (std::vector<std::string>{"before", "inner-1", "inner-2", "inner", "after"}));
}
