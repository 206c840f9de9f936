#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class SCCFG;
class SCBlock;

// Lengauer-Tarjan dominators (path compression and balanced linking, near
// linear in the edges) over a graph that subclasses present through their edge and root operations. The
// result is handed block by block to LinkIdom, which writes it into the
// blocks; the object itself is scratch in the pass arena.
template <typename Node> class DominatorBase {
public:
    DominatorBase(Arena* arena, int32_t capacity);
    virtual ~DominatorBase() = default;

    virtual void Compute(bool flag);
    virtual void NumberBlocksDFS();
    virtual int32_t NumberedCount() const { return numbered; }
    virtual Node** PostOrderBlocks() = 0;
    virtual void Compress(uint32_t v);
    virtual uint32_t Eval(uint32_t v);
    void Link(uint32_t v, uint32_t w);
    virtual uint32_t GetNumber(const Node* block) const = 0;
    virtual void SetNumber(const Node* block, uint32_t number) = 0;
    virtual void LinkIdom(Node* idomBlock, Node* block, bool flag) = 0;
    virtual Node* FirstRoot() const = 0;
    virtual Node* NextRoot(const Node* root) const = 0;
    virtual uint32_t NewVisitStamp() = 0;
    virtual uint32_t CurrentVisitStamp() const = 0;
    virtual bool IsVisited(const Node* block) const = 0;
    virtual uint32_t SuccessorCount(const Node* block) const = 0;
    virtual uint32_t PredecessorCount(const Node* block) const = 0;
    virtual const char* NodeKindName() const = 0;
    virtual Node* Successor(const Node* block, int32_t i) const = 0;
    virtual Node* Predecessor(const Node* block, int32_t i) const = 0;
    virtual Node* NextUnvisitedSuccessor(const Node* block, uint32_t stamp) const = 0;

    static constexpr uint32_t kUnnumbered = 0x7FFFFFFF;

    uint32_t* parent;
    uint32_t* semi;
    uint32_t* idom = nullptr;
    uint32_t* ancestor = nullptr;
    // The link forest's balance: tree sizes and the chain of children.
    uint32_t* child = nullptr;
    uint32_t* size = nullptr;
    struct BucketNode {
        uint32_t number;
        BucketNode* next;
    };
    BucketNode** buckets = nullptr;
    Node** vertex;
    Node** postOrder;
    uint32_t* label;
    int32_t capacity;
    int32_t numbered = 0;
    Arena* arena;
    SCCFG* graph = nullptr;

protected:
    uint32_t* compressStack = nullptr;
    virtual void StampVisited(Node* block) = 0;
};

// The three trees over SCBlock: dominators on the successor lists,
// post-dominators on the swapped lists, dominators of the alternate edges.
class SCDominatorCommon : public DominatorBase<SCBlock> {
public:
    explicit SCDominatorCommon(SCCFG& graph);

    SCBlock** PostOrderBlocks() override { return postOrder; }
    uint32_t GetNumber(const SCBlock* block) const override;
    void SetNumber(const SCBlock* block, uint32_t number) override;
    uint32_t NewVisitStamp() override;
    uint32_t CurrentVisitStamp() const override;
    bool IsVisited(const SCBlock* block) const override;
    const char* NodeKindName() const override { return "Block"; }
    SCBlock* NextUnvisitedSuccessor(const SCBlock* block, uint32_t stamp) const override;

protected:
    void StampVisited(SCBlock* block) override;

    ArenaVector<int32_t> numberStore;
};

class SCDominator : public SCDominatorCommon {
public:
    using SCDominatorCommon::SCDominatorCommon;
    void LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) override;
    SCBlock* FirstRoot() const override;
    SCBlock* NextRoot(const SCBlock* root) const override;
    uint32_t SuccessorCount(const SCBlock* block) const override;
    uint32_t PredecessorCount(const SCBlock* block) const override;
    SCBlock* Successor(const SCBlock* block, int32_t i) const override;
    SCBlock* Predecessor(const SCBlock* block, int32_t i) const override;
};

class SCPostDominator : public SCDominatorCommon {
public:
    using SCDominatorCommon::SCDominatorCommon;
    void LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) override;
    SCBlock* FirstRoot() const override;
    SCBlock* NextRoot(const SCBlock* root) const override;
    uint32_t SuccessorCount(const SCBlock* block) const override;
    uint32_t PredecessorCount(const SCBlock* block) const override;
    SCBlock* Successor(const SCBlock* block, int32_t i) const override;
    SCBlock* Predecessor(const SCBlock* block, int32_t i) const override;
};

class SCDominatorSeq : public SCDominatorCommon {
public:
    using SCDominatorCommon::SCDominatorCommon;
    void LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) override;
    SCBlock* FirstRoot() const override;
    SCBlock* NextRoot(const SCBlock* root) const override;
    uint32_t SuccessorCount(const SCBlock* block) const override;
    uint32_t PredecessorCount(const SCBlock* block) const override;
    SCBlock* Successor(const SCBlock* block, int32_t i) const override;
    SCBlock* Predecessor(const SCBlock* block, int32_t i) const override;
};

} // namespace sc
