/*
 * Links objects in a ring closed by the list's sentinel. Because the ring has no null ends,
 * insertion and removal need no special case for an empty list, and a null next can mark a node
 * that is in no list. The list owns no nodes: each must be unlinked before its storage goes away,
 * and must not be pushed while it is still linked.
 */
#pragma once

namespace Platform {

// A node of a circular, doubly linked list with a sentinel; the object holds
// its own nodes so linking never allocates.
template <typename T> struct ListNode {
    T* data = nullptr;
    ListNode* prev = nullptr;
    ListNode* next = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

template <typename T> class IntrusiveList {
public:
    IntrusiveList() { sentinel_.prev = sentinel_.next = &sentinel_; }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    bool IsEmpty() const { return sentinel_.next == &sentinel_; }
    ListNode<T>* First() { return IsEmpty() ? nullptr : sentinel_.next; }
    ListNode<T>* Last() { return IsEmpty() ? nullptr : sentinel_.prev; }
    ListNode<T>* End() { return &sentinel_; }

    void PushFront(ListNode<T>* node) { InsertAfter(&sentinel_, node); }
    void PushBack(ListNode<T>* node) { InsertAfter(sentinel_.prev, node); }

    // Needs no list, as the neighbours are enough. Clearing both pointers makes a second call do
    // nothing.
    static void Unlink(ListNode<T>* node) {
        if (node->next != nullptr) {
            node->prev->next = node->next;
            node->next->prev = node->prev;
            node->prev = node->next = nullptr;
        }
    }

    // Moves every node of other in front of this list's first node.
    void SpliceFront(IntrusiveList& other) {
        if (other.IsEmpty()) {
            return;
        }
        ListNode<T>* first = other.sentinel_.next;
        ListNode<T>* last = other.sentinel_.prev;
        other.sentinel_.prev = other.sentinel_.next = &other.sentinel_;
        last->next = sentinel_.next;
        // Has to run before sentinel_.next changes, since it reaches the old first node through
        // it. Splicing 1, 2 in front of 3 gives 1, 2, 3.
        sentinel_.next->prev = last;
        sentinel_.next = first;
        first->prev = &sentinel_;
    }

    template <typename F> void ForEach(F&& f) {
        for (ListNode<T>* n = sentinel_.next; n != &sentinel_;) {
            // Read before the call so that f may unlink n; f must not unlink the node after it.
            ListNode<T>* next = n->next;
            f(n);
            n = next;
        }
    }

    unsigned Count() const {
        unsigned c = 0;
        for (const ListNode<T>* n = sentinel_.next; n != &sentinel_; n = n->next) {
            ++c;
        }
        return c;
    }

private:
    static void InsertAfter(ListNode<T>* at, ListNode<T>* node) {
        node->prev = at;
        node->next = at->next;
        at->next->prev = node;
        at->next = node;
    }

    ListNode<T> sentinel_;
};

} // namespace Platform
