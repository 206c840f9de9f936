#pragma once
#include "SCBlockTreeLinks.h"
#include "SCCFG.h"
#include "SCEdgeList.h"
#include "SCInst.h"
#include "support/IRListNode.h"

#include <cstddef>
#include <cstdint>

namespace sc {

class CFRegion;
class FuncRegion;
class PointerHashMap;

// A basic block: its instruction list between two sentinels, four ordered
// edge lists (structured and alternate) and its innermost region; its links
// in the dominator, post-dominator and alternate dominator trees are the
// graph's, read through the accessors below.
class SCBlock : public IRListNode {
public:
    explicit SCBlock(SCCFG* graph);
    ~SCBlock() override;
    SCBlock(const SCBlock&) = delete;
    SCBlock& operator=(const SCBlock&) = delete;

    // Instruction list.
    SCInst* FirstInst() const { return IsEmpty() ? nullptr : static_cast<SCInst*>(instHead.next); }
    SCInst* LastInst() const { return IsEmpty() ? nullptr : static_cast<SCInst*>(instTail.prev); }
    bool IsEmpty() const { return instHead.next == &instTail; }
    void Append(SCInst* inst);
    void Prepend(SCInst* inst);
    static void InsertAfter(SCBlock* block, SCInst* after, SCInst* inst);
    static void InsertBefore(SCBlock* block, SCInst* before, SCInst* inst);
    void InsertAfterPhis(SCInst* inst);
    void InsertAfterHeaderPseudos(SCInst* inst);
    void InsertBeforeTrailingBranches(SCInst* inst);
    void AppendBeforeBranch(SCInst* inst);
    void Unlink(SCInst* inst);
    // Unlinks `inst` from `from` and puts it before `before` in `to`, with
    // the bookkeeping of the two, each question of the instruction asked
    // once.
    static void MoveBefore(SCBlock* from, SCInst* inst, SCBlock* to, SCInst* before);
    SCInst* GetTrailingBranch() const;
    SCInst* FirstNonPhiInst() const;
    uint32_t InstCount() const;
    // An instruction with an EXEC destination (not an input definition)
    // came into the block, or was given one in it.
    void NoteExecWriter();
    // Some instruction with an EXEC destination, an input definition aside,
    // was put in the block, given one in it, or came with a block merged
    // into it (never cleared): a block without one writes EXEC nowhere.
    bool ExecWritten() const { return (cfg->marksById.At(id) & SCCFG::kMarkExecWritten) != 0; }
    // Likewise for an instruction marked as reading a lane mask temporary
    // (SCInst::FlagMayReadLaneMask): a block without one holds none.
    bool LaneMaskRead() const { return (cfg->marksById.At(id) & SCCFG::kMarkLaneMaskRead) != 0; }
    void NoteLaneMaskReader() { cfg->marksById.Data()[id] |= SCCFG::kMarkLaneMaskRead; }

    // Layout neighbours in the graph's block list.
    // The list's sentinels have no link beyond them.
    SCBlock* NextBlock() const {
        return next != nullptr && next->next != nullptr ? static_cast<SCBlock*>(next) : nullptr;
    }
    SCBlock* PrevBlock() const {
        return prev != nullptr && prev->prev != nullptr ? static_cast<SCBlock*>(prev) : nullptr;
    }

    // Edges.
    uint32_t SuccessorCount() const { return successors.Size(); }
    uint32_t PredecessorCount() const { return predecessors.Size(); }
    uint32_t AltSuccessorCount() const { return altSuccessors.Size(); }
    uint32_t AltPredecessorCount() const { return altPredecessors.Size(); }
    SCBlock* Successor(uint32_t i) const { return successors.Data()[i]; }
    SCBlock* Predecessor(uint32_t i) const { return predecessors.Data()[i]; }
    SCBlock* AltSuccessor(uint32_t i) const { return altSuccessors.Data()[i]; }
    SCBlock* AltPredecessor(uint32_t i) const { return altPredecessors.Data()[i]; }
    int SuccessorIndex(const SCBlock* block) const;
    int PredecessorIndex(const SCBlock* block) const;
    int AltSuccessorIndex(const SCBlock* block) const;
    int AltEdgeIndex(const SCBlock* block) const;
    SCBlock* GetSuccessorOrNull(int n) const;
    SCBlock* GetAltSuccessorOrNull(int n) const;
    static void AddSuccessor(SCBlock* from, SCBlock* to);
    void RemoveSuccessor(SCBlock* to);
    static void AddAltSuccessor(SCBlock* from, SCBlock* to);
    void RemoveAltSuccessor(SCBlock* to);
    void ReplaceSuccessor(SCBlock* oldBlock, SCBlock* newBlock);
    void ReplacePredecessor(SCBlock* oldBlock, SCBlock* newBlock);
    void ReplaceAltPredecessor(SCBlock* oldBlock, SCBlock* newBlock);
    static void RedirectPredecessor(SCBlock* block, SCBlock* oldPred, SCBlock* newPred);
    static void RedirectSuccessor(SCBlock* pred, SCBlock* oldSucc, SCBlock* newSucc);
    void SwapFirstPredecessors();
    void SwapFirstAltPredecessors();
    void AppendSuccessorEntry(SCBlock* block);

    // Tree links: each a reference into the graph's arrays by id, so a
    // const block still hands out its writable links.
    SCBlock*& Idom() const { return TreeLink(SCBlockTreeLinks::kDominators).up; }
    SCBlock*& DomFirstChild() const { return TreeLink(SCBlockTreeLinks::kDominators).first; }
    SCBlock*& DomNextSibling() const { return TreeLink(SCBlockTreeLinks::kDominators).next; }
    SCBlock*& Ipdom() const { return TreeLink(SCBlockTreeLinks::kPostDominators).up; }
    SCBlock*& PdomFirstChild() const { return TreeLink(SCBlockTreeLinks::kPostDominators).first; }
    SCBlock*& PdomNextSibling() const { return TreeLink(SCBlockTreeLinks::kPostDominators).next; }
    SCBlock*& AltIdom() const { return TreeLink(SCBlockTreeLinks::kAltDominators).up; }
    SCBlock*& AltDomFirstChild() const { return TreeLink(SCBlockTreeLinks::kAltDominators).first; }
    SCBlock*& AltDomNextSibling() const { return TreeLink(SCBlockTreeLinks::kAltDominators).next; }
    SCBlockTreeLinks::Links& TreeLink(SCBlockTreeLinks::Tree tree) const { return cfg->treeLinks.Of(tree, id); }
    static void SetIdom(SCBlock* idomBlock, SCBlock* block);
    static void SetPostIdom(SCBlock* ipdomBlock, SCBlock* block);
    void RemoveDomChild(SCBlock* child);

    // Region queries (innermost region only).
    bool IsFuncEntry() const;
    bool IsFuncExit() const;
    bool IsMainFuncEntry() const;
    bool IsLoopHeader() const;
    bool IsLoopLatch() const;
    bool IsIfHeader() const;
    bool IsIfJoinBlock() const;
    bool IsIfSecondArm() const;
    // The same question by the name the wave lowering asks it: the else
    // arm's entry is its if header's second successor.
    bool IsIfElseEntry() const { return IsIfSecondArm(); }
    SCBlock* IfHeaderSecondSuccessor() const;
    bool HasLoopLatchSuccessor() const;
    bool IsLoopBreakSource() const;
    bool BeginsWithMarker() const;
    bool DominatesFuncExit() const;
    SCBlock* EnclosingConstructHeader() const;

    // Editing.
    SCBlock* SplitEdgeTo(SCBlock* succ, bool placeAfterThis);
    // Fills `copy` with copies of this block's instructions (fresh
    // temporaries), recording block -> copy and each destination -> its copy.
    SCBlock* Clone(SCBlock* copy, PointerHashMap& blockMap, PointerHashMap& valueMap) const;
    // Sources found in the map read their copies.
    void RemapOperands(const PointerHashMap& valueMap);
    void RemoveFromFuncRegion();

    // Whether the block holds its graph's newest visit stamp (also by the
    // name the scheduler's chain walks use).
    bool IsVisited() const;
    bool HasCurrentVisitMark() const { return IsVisited(); }

    // What the walks of the block list read comes first, together: the
    // links above, the id and visit stamp, the instruction counts, the
    // instruction list's ends and the four edge lists with the edges inside
    // them, then the region the region queries read; the fields a few
    // passes read come last. A block is carved among instructions, at no
    // particular place in a line, so the walks' fields take the fewest lines
    // when they span the fewest bytes, and a walk that reads only the id
    // and the counts mostly one line.
    uint32_t id;
    uint32_t visitStamp = 0xffffffffu;
    // Kept by every link and unlink: how many instructions the list holds,
    // and how many of them are of the classes that end or leave a block
    // (internal control flow, program flow, kills) or are branches of any
    // class. A walk that asks only about those reads a block's instructions
    // only when one stands before its last, and not even its last while
    // the block holds none.
    uint32_t instsLinked = 0;
    uint32_t controlInstsLinked = 0;
    IRListNode instHead;
    IRListNode instTail;
    SCEdgeList successors{this};
    SCEdgeList predecessors{this};
    SCEdgeList altSuccessors{this};
    SCEdgeList altPredecessors{this};
    CFRegion* region = nullptr;
    SCCFG* cfg;
    void* passData = nullptr;
    FuncRegion* funcRegion = nullptr;
    int32_t sourceLocation[2] = {-1, -1};
    uint32_t flags = 0;
};

// A list finds its block from a one-byte distance, so a field added in front
// of the lists must not push one past it. The record has a virtual table, so
// offsetof is only conditionally supported; GCC and Clang give its layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(SCBlock, successors) <= SCEdgeList::kMaxOwnerDistance &&
                  offsetof(SCBlock, predecessors) <= SCEdgeList::kMaxOwnerDistance &&
                  offsetof(SCBlock, altSuccessors) <= SCEdgeList::kMaxOwnerDistance &&
                  offsetof(SCBlock, altPredecessors) <= SCEdgeList::kMaxOwnerDistance,
              "an edge list keeps its distance from its block in one byte");
#pragma GCC diagnostic pop

} // namespace sc
