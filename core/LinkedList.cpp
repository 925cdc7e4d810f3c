#include "LinkedList.h"

#include <stdexcept>

ListNode::~ListNode()
{
    if (FList)
        FList->Detach(this);
}

LinkedList::~LinkedList()
{
    Clear();
}

ListNode *LinkedList::NodeAt(int index) const
{
    if (index < 0 || index >= FCount)
        return nullptr;
    ListNode *node = FHead;
    while (index-- > 0)
        node = node->FNext;
    return node;
}

ListNode *LinkedList::Add(ListNode *node)
{
    return InsertAfter(FTail, node);
}

ListNode *LinkedList::InsertAfter(ListNode *after, ListNode *node)
{
    if (!node)
        return nullptr;
    if (node->FList)
        throw std::logic_error("TLinkList::InsertAfter: the node is in a list already");
    if (node == this)
        throw std::logic_error("TLinkList::InsertAfter: a list cannot hold itself");
    if (after && after->FList != this)
        throw std::logic_error("TLinkList::InsertAfter: the anchor node is not in this list");

    ListNode *before = after ? after->FNext : FHead;
    node->FPrev = after;
    node->FNext = before;
    if (after)
        after->FNext = node;
    else
        FHead = node;
    if (before)
        before->FPrev = node;
    else
        FTail = node;
    node->FList = this;
    ++FCount;
    Notify(node, laInserted);
    return node;
}

void LinkedList::Detach(ListNode *node)
{
    if (node->FPrev)
        node->FPrev->FNext = node->FNext;
    else
        FHead = node->FNext;
    if (node->FNext)
        node->FNext->FPrev = node->FPrev;
    else
        FTail = node->FPrev;
    node->FNext = nullptr;
    node->FPrev = nullptr;
    node->FList = nullptr;
    --FCount;
}

void LinkedList::Unlink(ListNode *node)
{
    if (!node)
        return;
    if (node->FList != this)
        throw std::logic_error("TLinkList::Unlink: the node is not in this list");
    Detach(node);
    Notify(node, laUnlinked);
}

void LinkedList::Delete(ListNode *node)
{
    if (!node)
        return;
    Unlink(node);
    Notify(node, laDeleted);
    delete node;
}

void LinkedList::Clear()
{
    ListNode *node = FHead;
    FHead = nullptr;
    FTail = nullptr;
    FCount = 0;
    while (node) {
        ListNode *next = node->FNext;
        node->FNext = nullptr;
        node->FPrev = nullptr;
        node->FList = nullptr;
        delete node;
        node = next;
    }
}

bool LinkedList::Iterate(ListNode *&cursor) const
{
    if (!FHead || cursor == FTail)
        return false;
    cursor = cursor ? cursor->FNext : FHead;
    return true;
}

void LinkedList::Notify(ListNode *, ListAction) {}

ListNode *LinkedStack::Pop()
{
    ListNode *top = Tail();
    if (top)
        Unlink(top);
    return top;
}
