#pragma once
// Strongly connected components of a graph of blocks or instructions, each
// handed to the deriving pass the moment it is complete. Components are
// completed in reverse topological order of the component graph: one is
// reported only after every component reachable from it, so over use-to-
// definition edges the definitions a value depends on come first.
//
// The search is the path-based one (a stack of unassigned nodes and a stack
// of candidate roots) driven by an explicit work list: shader graphs can be
// deeper than any native stack.
#include "SCBlock.h"
#include "SCInst.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <new>

namespace sc {

class Compiler;

inline uint32_t SCCNodeId(const SCBlock* block) { return block->id; }
inline uint32_t SCCNodeId(const SCInst* inst) { return static_cast<uint32_t>(inst->id); }

template <class Node> class SCC_BASE {
public:
    SCC_BASE(Compiler* compiler, Arena* arena)
        : compiler_(compiler), arena_(arena), nodeStack(arena), rootStack(arena), curSCC(arena), dfsNum(arena),
          sccHeader(arena, true), nodeMark(arena, true) {
        dfsNum.SetZeroFill(true);
    }
    virtual ~SCC_BASE() = default;
    SCC_BASE(const SCC_BASE&) = delete;
    SCC_BASE& operator=(const SCC_BASE&) = delete;

    // Searches from one unvisited root (dfsNum 0; callers test it first).
    virtual void Visit(Node* root);
    virtual void Run() = 0;
    virtual void ProcessSCC() = 0;
    virtual bool FollowEdge(Node* node, int index) = 0;
    virtual void VisitAll() = 0;
    virtual void Reserved() = 0;
    // Index of the last edge of the node; negative when it has none.
    virtual int LastSuccIndex(Node* node) = 0;
    virtual Node* GetSucc(Node* node, int index) = 0;
    // Zeroes dfsNum and starts sccCount at no less than the node count, so a
    // component number is never mistaken for a stack position.
    virtual void ResetNumbers() = 0;
    virtual bool IsInCurrentSCC(Node* node);
    virtual void AddToSCC(Node* node, uint32_t index, uint32_t size);

    Compiler* GetCompiler() const { return compiler_; }
    Arena* GetArena() const { return arena_; }

protected:
    Compiler* compiler_;
    Arena* arena_;
    ArenaVector<Node*> nodeStack;
    ArenaVector<int32_t> rootStack;
    ArenaVector<Node*> curSCC;
    ArenaVector<int32_t> dfsNum;
    int32_t sccCount = 0;
    ArenaVector<Node*> sccHeader;
    ArenaVector<uint8_t> nodeMark;
};

template <class Node> void SCC_BASE<Node>::Visit(Node* root) {
    ArenaVector<Node*> work(arena_);
    work.PushBack(root);
    while (!work.Empty()) {
        Node* n = work.Back();
        uint32_t id = SCCNodeId(n);
        if (dfsNum[id] == 0) {
            nodeStack.PushBack(n);
            dfsNum[id] = static_cast<int32_t>(nodeStack.Size());
            rootStack.PushBack(dfsNum[id]);
        }
        // Every unvisited successor is pushed at once; one reached through a
        // sibling first leaves a stale entry that is popped harmlessly later.
        bool descended = false;
        int last = LastSuccIndex(n);
        for (int i = 0; i <= last; ++i) {
            Node* w = GetSucc(n, i);
            if (w == nullptr) continue;
            int32_t number = dfsNum[SCCNodeId(w)];
            if (number != 0) {
                while (!rootStack.Empty() && rootStack.Back() > number) rootStack.PopBack();
            } else {
                work.PushBack(w);
                descended = true;
            }
        }
        if (descended) continue;
        if (!rootStack.Empty() && dfsNum[id] == rootStack.Back()) {
            curSCC.Clear();
            rootStack.PopBack();
            ++sccCount;
            int32_t rootPos = dfsNum[id];
            uint32_t size = nodeStack.Size() - static_cast<uint32_t>(rootPos) + 1;
            uint32_t index = 0;
            while (nodeStack.Size() >= static_cast<uint32_t>(rootPos)) {
                Node* u = nodeStack.PopBack();
                dfsNum[SCCNodeId(u)] = sccCount;
                AddToSCC(u, index++, size);
            }
            ProcessSCC();
        }
        work.PopBack();
    }
}

extern template class SCC_BASE<SCBlock>;
extern template class SCC_BASE<SCInst>;

template <class Node> bool SCC_BASE<Node>::IsInCurrentSCC(Node* node) {
    uint32_t id = SCCNodeId(node);
    if (id >= sccHeader.Size()) return false;
    Node* head = curSCC[0];
    return head != nullptr && sccHeader.At(id) == head;
}

template <class Node> void SCC_BASE<Node>::AddToSCC(Node* node, uint32_t, uint32_t) { curSCC.PushBack(node); }

} // namespace sc
