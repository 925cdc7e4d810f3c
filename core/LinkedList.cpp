/*
 * Keeps the chain, the count and each node's back pointer to its list in step. Every insertion
 * runs through InsertAfter, and single removals run through Detach, which a node's destructor also
 * calls directly. Clear bypasses Detach and takes the whole chain apart itself.
 */
#include "LinkedList.h"

#include <stdexcept>

ListNode::~ListNode()
{
    if (m_list)
        m_list->Detach(this);
}

LinkedList::~LinkedList()
{
    Clear();
}

ListNode *LinkedList::NodeAt(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    ListNode *node = m_head;
    while (index-- > 0)
        node = node->m_next;
    return node;
}

ListNode *LinkedList::Add(ListNode *node)
{
    return InsertAfter(m_tail, node);
}

ListNode *LinkedList::InsertAfter(ListNode *after, ListNode *node)
{
    if (!node)
        return nullptr;
    // All checks come before the first pointer is changed, so a throw leaves both the list and the
    // node as they were.
    if (node->m_list)
        throw std::logic_error("TLinkList::InsertAfter: the node is in a list already");
    if (node == this)
        throw std::logic_error("TLinkList::InsertAfter: a list cannot hold itself");
    if (after && after->m_list != this)
        throw std::logic_error("TLinkList::InsertAfter: the anchor node is not in this list");

    // A null anchor means the head, which also lets Add work on an empty list, where m_tail is
    // null.
    ListNode *before = after ? after->m_next : m_head;
    node->m_prev = after;
    node->m_next = before;
    if (after)
        after->m_next = node;
    else
        m_head = node;
    if (before)
        before->m_prev = node;
    else
        m_tail = node;
    node->m_list = this;
    ++m_count;
    Notify(node, laInserted);
    return node;
}

void LinkedList::Detach(ListNode *node)
{
    if (node->m_prev)
        node->m_prev->m_next = node->m_next;
    else
        m_head = node->m_next;
    if (node->m_next)
        node->m_next->m_prev = node->m_prev;
    else
        m_tail = node->m_prev;
    node->m_next = nullptr;
    node->m_prev = nullptr;
    node->m_list = nullptr;
    --m_count;
}

void LinkedList::Unlink(ListNode *node)
{
    if (!node)
        return;
    if (node->m_list != this)
        throw std::logic_error("TLinkList::Unlink: the node is not in this list");
    Detach(node);
    Notify(node, laUnlinked);
}

void LinkedList::Delete(ListNode *node)
{
    if (!node)
        return;
    // Unlink clears the node's m_list, so the delete below does not detach it a second time.
    Unlink(node);
    Notify(node, laDeleted);
    delete node;
}

void LinkedList::Clear()
{
    // The list is emptied before any node is freed, so a node's destructor that looks at it finds
    // no half-freed chain. Clearing m_list keeps ~ListNode from calling Detach, which would lower
    // the count below 0.
    ListNode *node = m_head;
    m_head = nullptr;
    m_tail = nullptr;
    m_count = 0;
    while (node) {
        ListNode *next = node->m_next;
        node->m_next = nullptr;
        node->m_prev = nullptr;
        node->m_list = nullptr;
        delete node;
        node = next;
    }
}

bool LinkedList::Iterate(ListNode *&cursor) const
{
    // At the end the cursor stays on the tail, so a further call returns false again instead of
    // starting over.
    if (!m_head || cursor == m_tail)
        return false;
    cursor = cursor ? cursor->m_next : m_head;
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
