#pragma once
// Minimal intrusive list node for the machine-IR tests (see Arena.h).
class DListNode {
public:
    virtual ~DListNode() = default;
    DListNode* prev = nullptr;
    DListNode* next = nullptr;
};

class InstBase : public DListNode {
};
