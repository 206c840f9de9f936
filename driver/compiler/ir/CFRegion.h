#pragma once
#include "support/ArenaVector.h"
#include "support/IRListNode.h"

#include <cstdint>

namespace sc {

class SCBlock;
class SCInst;
class SCControlFlowConstruct;
class PointerHashMap;

// Structured regions over the blocks: functions, loops, two-armed
// conditionals, conditional loop exits and jump tables.
class CFRegion : public IRListNode {
public:
    CFRegion(SCBlock* headerBlock, SCBlock* closingBlock);

    virtual SCBlock* GetJoinBlock() const { return nullptr; }
    virtual bool IsSESE() const = 0;
    virtual bool IsIfWithBreak() const { return false; }
    virtual bool IsIfThenElse() const { return false; }
    virtual bool IsJumpTable() const { return false; }
    virtual bool IsWhileLoop() const { return false; }
    virtual bool IsFunc() const { return false; }
    virtual int32_t LoopDepth() const;
    // A copy over the copied blocks of the map (null for functions).
    virtual CFRegion* Clone(const PointerHashMap& blockMap) const = 0;
    CFRegion* FindClone(const PointerHashMap& blockMap) const;

    int CountBreakEdges() const;

    SCBlock* header;
    CFRegion* parent = nullptr;
    void* passData = nullptr;
    SCBlock* closing;
    // The id of the header the region was made with. The builders make a
    // region over fresh blocks, its header first, give the blocks made
    // inside it later the region or one within it, and move a block only
    // out to an enclosing region: no block made before the header lies in
    // the region.
    uint32_t firstBlockId;
};

class SESERegion : public CFRegion {
public:
    using CFRegion::CFRegion;
    bool IsSESE() const override { return true; }
    CFRegion* Clone(const PointerHashMap& blockMap) const override;
};

class SEMERegion : public CFRegion {
public:
    using CFRegion::CFRegion;
    bool IsSESE() const override { return false; }
};

class IfThenElse : public SESERegion {
public:
    using SESERegion::SESERegion;
    SCBlock* GetJoinBlock() const override { return closing; }
    bool IsIfThenElse() const override { return true; }
    CFRegion* Clone(const PointerHashMap& blockMap) const override;

    uint64_t ifWord = 0;
};

class IfWithBreak : public SEMERegion {
public:
    using SEMERegion::SEMERegion;
    SCBlock* GetJoinBlock() const override { return closing; }
    bool IsIfWithBreak() const override { return true; }
    CFRegion* Clone(const PointerHashMap& blockMap) const override;

    uint16_t breakWord = 0;
};

class WhileLoop : public SESERegion {
public:
    WhileLoop(SCBlock* headerBlock, SCBlock* exitBlock, SCBlock* latchBlock, int32_t depth)
        : SESERegion(headerBlock, exitBlock), latch(latchBlock), loopDepth(depth) {}
    bool IsWhileLoop() const override { return true; }
    int32_t LoopDepth() const override { return loopDepth; }
    int32_t GetLoopCount() const { return loopDepth; }
    CFRegion* Clone(const PointerHashMap& blockMap) const override;

    void* valueList = nullptr;
    SCBlock* latch;
    int32_t loopDepth;
    uint32_t loopWordA = 0;
    int32_t loopWordB = -1;
    uint64_t loopWordC = 0;
    uint16_t loopWordD = 0;
    uint8_t loopByte = 0;
};

class FuncRegion : public SESERegion {
public:
    FuncRegion(Arena* arena, SCBlock* entry, SCBlock* exit);
    bool IsFunc() const override { return true; }
    CFRegion* Clone(const PointerHashMap&) const override { return nullptr; }
    int IndexOfBlock(const SCBlock* block) const;
    // Whether the block lies among a kept subroutine's blocks, which run
    // from its entry to its exit in layout order.
    bool HoldsBlock(const SCBlock* block) const;

    ArenaVector<SCBlock*> callSites;
    // The subroutine's construct with its argument and result records,
    // made when the body's interface is built.
    SCControlFlowConstruct* construct = nullptr;
    void* funcPointer = nullptr;
    int32_t functionId = -1;
    uint8_t mainMarker = 0;
    ArenaVector<SCBlock*> listA;
    ArenaVector<SCBlock*> listB;
    // A pixel stage's ordered section: memory accesses flagged as ordered
    // (or calls of functions that hold some), the section's begin markers
    // and its end marker.
    ArenaVector<SCInst*> orderedAccesses;
    ArenaVector<SCInst*> beginMarkers;
    SCInst* endMarker = nullptr;
};

class JumpTableRegion : public SESERegion {
public:
    JumpTableRegion(Arena* arena, SCBlock* headerBlock, SCBlock* joinBlock);
    SCBlock* GetJoinBlock() const override { return nullptr; }
    bool IsJumpTable() const override { return true; }
    CFRegion* Clone(const PointerHashMap& blockMap) const override;
    int32_t GetCaseValue(uint32_t n);
    void SetCaseValue(uint32_t n, int32_t value);

    ArenaVector<int32_t> caseValues;
};

} // namespace sc
