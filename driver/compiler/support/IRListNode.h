#pragma once

namespace sc {

// The previous and next links that thread instructions through their block,
// blocks through the graph and functions through the function list. Lists
// have a head and a tail sentinel, so a node whose own neighbour has no
// further link in that direction is at an end.
class IRListNode {
public:
    virtual ~IRListNode() = default;
    IRListNode* prev = nullptr;
    IRListNode* next = nullptr;
};

} // namespace sc
