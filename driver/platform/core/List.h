#pragma once
#include "core/AllocCallbacks.h"
#include "core/Result.h"

#include <cstdint>
#include <type_traits>

namespace Platform {

// Doubly linked list of small trivially copyable payloads, with its header
// and footer nodes inside the list object (so the list itself never moves).
// Nodes come from the callbacks with the list's kind; an append that cannot
// get one is -4 and the list is unchanged.
template <typename T> class List {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    struct Node {
        T payload;
        Node* previous;
        Node* next;
    };

    class Iterator {
    public:
        bool AtEnd() const { return node_ == &list_->footer_; }
        T& Get() const { return node_->payload; }
        Node* GetNode() const { return node_; }
        void Next() { node_ = node_->next; }

    private:
        friend class List;
        Iterator(List* list, Node* node) : list_(list), node_(node) {}
        List* list_;
        Node* node_;
    };

    explicit List(const AllocCallbacks* callbacks, uint32_t kind = AllocInternal) : callbacks_(callbacks), kind_(kind) {
        header_.previous = nullptr;
        header_.next = &footer_;
        footer_.previous = &header_;
        footer_.next = nullptr;
    }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { Clear(); }

    Result PushBack(const T& payload) {
        auto* node = static_cast<Node*>(Allocate(*callbacks_, sizeof(Node), 8, kind_));
        if (node == nullptr) {
            return ErrorOutOfMemory;
        }
        node->payload = payload;
        node->next = &footer_;
        node->previous = footer_.previous;
        footer_.previous = node;
        node->previous->next = node;
        ++count_;
        return Success;
    }

    // Unlinks and frees the iterator's node; the iterator moves to the next.
    void Erase(Iterator* it) {
        Node* node = it->node_;
        it->node_ = node->next;
        node->previous->next = node->next;
        node->next->previous = node->previous;
        --count_;
        Release(*callbacks_, node);
    }

    void Clear() {
        for (Iterator it = Begin(); !it.AtEnd();) {
            Erase(&it);
        }
    }

    Iterator Begin() { return Iterator(this, header_.next); }
    uint64_t Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

private:
    uint64_t count_ = 0;
    Node header_{};
    Node footer_{};
    const AllocCallbacks* callbacks_;
    uint32_t kind_;
};

template <typename T> using List8 = std::enable_if_t<sizeof(T) <= 8, List<T>>;
template <typename T> using List16 = std::enable_if_t<(sizeof(T) > 8 && sizeof(T) <= 16), List<T>>;

} // namespace Platform
