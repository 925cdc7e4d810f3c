// Intrusive doubly linked list. Records derive from ListNode, so a record needs no separate
// container cell; a list is itself a node, so lists nest (an element that holds child elements).
//
// A list owns its nodes: Delete, Clear and the list's destructor free them. Unlink hands a node
// back to the caller, who then owns it.
//
// Iteration keeps the cursor in the caller:
//
//     ListNode *cursor;
//     list.ResetIterator(cursor);
//     while (list.Iterate(cursor))
//         use(static_cast<TMyNode *>(cursor));
//
// A node must not be unlinked while it is the cursor.
#pragma once

class LinkedList;

// What happened to a node when LinkedList::Notify is called.
enum ListAction : int {
    laInserted = 0, // the node was just linked in
    laUnlinked = 2, // the node was just unlinked (by Unlink, Delete or LinkedStack::Pop)
    laDeleted = 3,  // the node was unlinked by Delete and is freed right after Notify returns
};

class ListNode
{
public:
    ListNode() = default;
    // A node freed while it is still in a list leaves that list first (without Notify), so the
    // list never keeps a dangling node.
    virtual ~ListNode();

    ListNode(const ListNode &) = delete;
    ListNode &operator=(const ListNode &) = delete;

    ListNode *Next() const { return m_next; }
    ListNode *Prev() const { return m_prev; }
    LinkedList *List() const { return m_list; }

private:
    friend class LinkedList;

    ListNode *m_next = nullptr;
    ListNode *m_prev = nullptr;
    LinkedList *m_list = nullptr;
};

class LinkedList : public ListNode
{
public:
    LinkedList() = default;
    ~LinkedList() override;

    bool IsEmpty() const { return m_head == nullptr; }
    int Count() const { return m_count; }
    ListNode *Head() const { return m_head; }
    ListNode *Tail() const { return m_tail; }

    // The node at a 0-based index; nullptr for an index below 0 or at or past the count.
    ListNode *NodeAt(int index) const;

    // Links the node in at the tail; returns it (nullptr for nullptr).
    ListNode *Add(ListNode *node);
    // Links the node in after `after`, at the head when `after` is nullptr. Returns the node;
    // nullptr for nullptr. Raises std::logic_error when the node is in a list already or
    // `after` is not in this list, both of which would corrupt the lists.
    ListNode *InsertAfter(ListNode *after, ListNode *node);
    // Takes the node out of the list without freeing it; the caller owns it afterwards.
    // nullptr does nothing; a node of another list (or of none) raises std::logic_error.
    void Unlink(ListNode *node);
    // Unlinks and frees the node (Notify with laUnlinked, then laDeleted). nullptr does nothing.
    void Delete(ListNode *node);
    // Frees every node, head to tail, without Notify.
    void Clear();

    void ResetIterator(ListNode *&cursor) const { cursor = nullptr; }
    // Moves the cursor to the head (cursor nullptr) or to the next node and returns true;
    // returns false when the cursor is the tail or the list is empty.
    bool Iterate(ListNode *&cursor) const;

protected:
    // Called after a node was inserted (laInserted), unlinked (laUnlinked), and after it was
    // unlinked by Delete just before it is freed (laDeleted).
    virtual void Notify(ListNode *node, ListAction action);

private:
    friend class ListNode;
    void Detach(ListNode *node);

    ListNode *m_head = nullptr;
    ListNode *m_tail = nullptr;
    int m_count = 0;
};

// A stack on a list: the top is the tail.
class LinkedStack : public LinkedList
{
public:
    void Push(ListNode *node) { Add(node); }
    // Unlinks the top node and returns it (the caller frees it); nullptr on an empty stack.
    ListNode *Pop();
};
