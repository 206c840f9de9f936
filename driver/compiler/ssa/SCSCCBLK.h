#pragma once
// The block walk of value numbering. Components of blocks are found over
// predecessor edges, so each is complete only after every component that
// reaches it: they are numbered in topological order of the forward graph.
// An acyclic component is numbered once. A loop is numbered optimistically,
// a value carried around its back edge counting as equal to anything until
// it is computed, again and again against a fresh table until no number
// changes; then once for real against the table of final numbers. A loop
// that does not settle within a bounded number of rounds is numbered once
// pessimistically instead (a carried value equals nothing).
//
// While numbering, the walk decides which blocks can execute: a block is
// numbered only once an edge into it is known to be taken. The edges out of
// an if header are judged from a constant branch condition, and from the
// outcome of a dominating compare of the same value (x < 3 taken means
// x < 10 holds inside). A block no taken edge reaches is never numbered.
#include "SCCBase.h"
#include "SCDominatorPlaces.h"
#include "SCOperandUseMap.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sc {

class SC_SCCVN;
class SCCFG;
class SCOperandUseMap;

class SC_SCCBLK : public SCC_BASE<SCBlock> {
public:
    SC_SCCBLK(SC_SCCVN& vn, SCCFG& cfg, Arena& arena);

    void Run() override {
        ResetNumbers();
        VisitAll();
    }
    void ProcessSCC() override;
    bool FollowEdge(SCBlock*, int) override { return true; }
    void VisitAll() override;
    void Reserved() override {}
    int LastSuccIndex(SCBlock* block) override;
    SCBlock* GetSucc(SCBlock* block, int index) override;
    void ResetNumbers() override;

    bool Executable(const SCBlock* block) const;
    // Loops whose numbering settled, and those numbered pessimistically.
    uint32_t SettledLoops() const { return settled_; }
    uint32_t UnsettledLoops() const { return unsettled_; }

private:
    // The outcome of the condition on the edge a block was reached by.
    enum Outcome : uint8_t { kUndecided = 0, kTrue = 1, kFalse = 2 };
    struct ExecuteFlag {
        uint8_t executable = 0;
        uint8_t outcome = kUndecided;
        // Whose condition governs that edge; null when the block has other
        // ways in, so that nothing is known there.
        const SCInst* condition = nullptr;
    };
    ExecuteFlag& Flag(const SCBlock* block) { return flags_[block->id]; }
    const ExecuteFlag& Flag(const SCBlock* block) const { return flags_[block->id]; }

    void NumberComponent(uint32_t n);
    bool IsBlockExecutable(SCBlock* block, bool& changed);
    // Judges the edge from an if header to one of its successors; true when
    // the successor became executable.
    bool InferEdge(SCBlock* block, SCBlock* pred, bool& changed);
    Outcome DominatingOutcome(const SCInst* k, const SCBlock* pred);
    // The nearest block at or above `block` in the dominator tree whose edge
    // in carries a decided condition; null when none. Only such blocks tell
    // a compare anything, and walking every dominator of each edge made the
    // pass quadratic in a program of many loops. A block's flags are final
    // once it is executable, so the answer is kept for each block whose
    // dominators up to the answer are all executable; a block not yet
    // executable may still gain a condition, and nothing below it is kept.
    const SCBlock* NearestConditioned(const SCBlock* block);
    std::vector<const SCBlock*> nearestConditioned_; // by block id
    std::vector<uint8_t> nearestKnown_;
    std::vector<const SCBlock*> nearestPath_;
    // Below an edge on which x == y holds, reads of x read y
    // (SCSCCBLKEquality.cpp).
    void PropagateEquality(const SCInst* k, SCBlock* block, bool trueSuccessor);
    static bool IsIntegerCompare(uint32_t opcode);
    void MarkExecutable(SCBlock* block, bool& changed);
    bool NumberBlock(SCBlock* block, bool cyclic);
    bool SelfLoop(const SCBlock* block) const;

    SC_SCCVN& vn_;
    SCCFG& cfg_;
    std::vector<ExecuteFlag> flags_;
    std::vector<uint32_t> order_; // reverse post-order position by block id
    uint32_t settled_ = 0;
    uint32_t unsettled_ = 0;
    // Reads of every value, built when an equality is first propagated.
    SCOperandUseMap* uses_ = nullptr;
    // Each block's place in a walk of the dominator tree, made when an
    // equality first needs them: one edge's test reads x in every loop of
    // a long program, and walking each read's dominators up to the edge
    // made the pass cubic.
    SCDominatorPlaces places_;
    bool domNumbered_ = false;
    void NumberDominatorTree();
    bool StrictlyDominatedBy(const SCBlock* block, const SCBlock* by) const;
    // An operand's reads in the map by their block's place in that walk
    // (0 for a block outside it), then by their order in the map, made when
    // an edge first tests the operand: an edge's equality rewrites only the
    // reads below it, and reading all of x's reads at every edge that tests
    // x made the pass quadratic in the loops that test one value. A read
    // rewritten away loses its instruction; an operand that gains reads
    // loses its list and has it made again.
    struct PlacedRead {
        uint32_t place;
        uint32_t position;
        SCUseEntry use;
    };
    std::unordered_map<const SCOperand*, std::vector<PlacedRead>> readsByPlace_;
    std::vector<PlacedRead>& ReadsByPlace(const SCOperand* x);
    // The reads of x whose block lies strictly below `block` in the walk or
    // outside it, as indices into x's list, in the map's order: the rewrites,
    // and the reads y gains, come in the order a walk of the map gives.
    void ReadsBelow(const std::vector<PlacedRead>& placed, const SCBlock* block, std::vector<uint32_t>& below) const;
    uint32_t PlaceOf(const SCBlock* block) const { return places_.PlaceOf(block); }
};

} // namespace sc
