/*
 * A doubly linked list whose links live in the nodes themselves. Each node also points to its
 * list, so it can be in one list at a time and takes itself out when it is destroyed. The list
 * owns its nodes and deletes them in Delete and Clear, whereas Unlink and Pop hand the node back
 * to the caller.
 */
#include "QelLinkList.h"

#include <stdexcept>

TListNode::~TListNode()
{
    if (FList)
        FList->Detach(this);
}

TLinkList::~TLinkList()
{
    Clear();
}

TListNode *TLinkList::NodeAt(int index) const
{
    if (index < 0 || index >= FCount)
        return nullptr;
    TListNode *node = FHead;
    while (index-- > 0)
        node = node->FNext;
    return node;
}

TListNode *TLinkList::Add(TListNode *node)
{
    return InsertAfter(FTail, node);
}

TListNode *TLinkList::InsertAfter(TListNode *after, TListNode *node)
{
    if (!node)
        return nullptr;
    if (node->FList)
        throw std::logic_error("TLinkList::InsertAfter: the node is in a list already");
    if (node == this)
        throw std::logic_error("TLinkList::InsertAfter: a list cannot hold itself");
    if (after && after->FList != this)
        throw std::logic_error("TLinkList::InsertAfter: the anchor node is not in this list");

    // Without an anchor the node goes to the front. Add relies on this for an empty list, where
    // FTail is null.
    TListNode *before = after ? after->FNext : FHead;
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

// Relinks the neighbours without calling Notify. The node must be in this list, which is not
// checked here.
void TLinkList::Detach(TListNode *node)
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

void TLinkList::Unlink(TListNode *node)
{
    if (!node)
        return;
    if (node->FList != this)
        throw std::logic_error("TLinkList::Unlink: the node is not in this list");
    Detach(node);
    Notify(node, laUnlinked);
}

void TLinkList::Delete(TListNode *node)
{
    if (!node)
        return;
    Unlink(node);
    // Both notifications, laUnlinked and then laDeleted, come while the node still exists.
    Notify(node, laDeleted);
    delete node;
}

void TLinkList::Clear()
{
    // The list is emptied first and each node loses its FList before it is deleted, so its
    // destructor does not call Detach. Notify is not called for these nodes.
    TListNode *node = FHead;
    FHead = nullptr;
    FTail = nullptr;
    FCount = 0;
    while (node) {
        TListNode *next = node->FNext;
        node->FNext = nullptr;
        node->FPrev = nullptr;
        node->FList = nullptr;
        delete node;
        node = next;
    }
}

// Start with a null cursor; at the end it stays on the last node. The current node must remain in
// the list between calls, because unlinking clears its FNext.
bool TLinkList::Iterate(TListNode *&cursor) const
{
    if (!FHead || cursor == FTail)
        return false;
    cursor = cursor ? cursor->FNext : FHead;
    return true;
}

void TLinkList::Notify(TListNode *, TListAction) {}

TListNode *TStack::Pop()
{
    TListNode *top = Tail();
    if (top)
        Unlink(top);
    return top;
}
