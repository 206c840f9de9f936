#pragma once

namespace sc {

// Links of an intrusive doubly linked list (blocks of a graph, instructions
// of a block).
struct DListNode {
    DListNode* prev = nullptr;
    DListNode* next = nullptr;

    virtual ~DListNode() = default;

    void InsertAfter(DListNode* node) {
        node->prev = this;
        node->next = next;
        if (next) next->prev = node;
        next = node;
    }
    void InsertBefore(DListNode* node) { prev->InsertAfter(node); }
    void Unlink() {
        if (prev) prev->next = next;
        if (next) next->prev = prev;
        prev = nullptr;
        next = nullptr;
    }
};

} // namespace sc
