#pragma once
#include "core/AllocCallbacks.h"

#include <cstdint>

namespace Platform {

// Red-black tree of 64-bit intervals (end inclusive), each node augmented
// with the largest end in its subtree, so overlap queries skip subtrees that
// end before the range. The tree begins with its own nil node, the leaf of
// every node and the parent of the root. Nodes come from the callbacks.
class TreeMap {
public:
    struct Node {
        Node* left;
        Node* right;
        Node* parent;
        uint32_t color; // 1 red, 0 black
        uint64_t maxEnd;
        uint64_t start;
        uint64_t end;
        uint64_t value;
    };
    static constexpr uint32_t Red = 1;
    static constexpr uint32_t Black = 0;

    explicit TreeMap(const AllocCallbacks* callbacks, uint32_t kind = AllocInternal);
    TreeMap(const TreeMap&) = delete;
    TreeMap& operator=(const TreeMap&) = delete;
    ~TreeMap();

    // The new node, or null with the tree unchanged when out of memory.
    Node* Insert(uint64_t start, uint64_t end, uint64_t value);
    // Unlinks a node of this tree and frees it; other nodes keep their
    // addresses, so pointers held to them stay valid.
    void Erase(Node* node);
    // Gives a node a new interval whose start keeps its place among the
    // others (the caller knows its neighbours); the largest ends above it
    // follow.
    void Move(Node* node, uint64_t start, uint64_t end);
    // Frees every node.
    void Clear() { FreeNodes(root_); }

    // Calls f(node) for every interval that overlaps [start, end].
    template <typename F> void ForEachOverlap(uint64_t start, uint64_t end, F&& f) const {
        Visit(root_, start, end, f);
    }

    const Node* Root() const { return root_; }
    const Node* Nil() const { return &nil_; }
    uint64_t Count() const { return count_; }

private:
    template <typename F> void Visit(const Node* n, uint64_t start, uint64_t end, F& f) const {
        if (n == &nil_ || n->maxEnd < start) {
            return;
        }
        Visit(n->left, start, end, f);
        if (n->start <= end && start <= n->end) {
            f(*n);
        }
        if (n->start <= end) {
            Visit(n->right, start, end, f);
        }
    }
    void RebalanceAfterInsert(Node* node);
    void RebalanceAfterErase(Node* node);
    void Transplant(Node* from, Node* to);
    void RefreshMaxEndUpward(Node* node);
    void RotateLeft(Node* node);
    void RotateRight(Node* node);
    uint64_t MaxOfChildren(const Node* node) const;
    void FreeNodes(Node* node);

    Node nil_{};
    Node* root_;
    uint64_t count_ = 0;
    const AllocCallbacks* callbacks_;
    uint32_t kind_;
};

} // namespace Platform
