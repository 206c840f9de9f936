#pragma once
#include "SCDAGEdge.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
class SCOperand;
class SCScheduleGroup;
struct SCBlockDAGInfo;

// An instruction in its block's dependence DAG, on the instruction's
// per-pass data slot.
class SCInstDAGNode {
public:
    SCInstDAGNode(MachineSession& compiler, SCInst* inst, SCBlockDAGInfo* owner);

    bool HasSuccessor(const SCInstDAGNode* node, SCDepType type) const;
    void AddSuccessorEdge(SCInstDAGNode* node, SCDepType type, uint16_t latency);
    void AddPredecessorEdge(SCInstDAGNode* node, SCDepType type, uint16_t latency);
    // The first data edge to (from) that node leaves; nothing when absent.
    void RemoveSuccessorEdge(const SCInstDAGNode* node);
    void RemovePredecessorEdge(const SCInstDAGNode* node);
    SCDAGEdge* GetSuccessorEdge(uint32_t i) const { return i < successors_.Size() ? successors_.At(i) : nullptr; }
    SCDAGEdge* GetPredecessorEdge(uint32_t i) const { return i < predecessors_.Size() ? predecessors_.At(i) : nullptr; }
    uint32_t SuccessorCount() const { return successors_.Size(); }
    uint32_t PredecessorCount() const { return predecessors_.Size(); }
    // Whether every node this one depends on has been issued.
    bool AllPredecessorsScheduled() const;
    // A wide combine: a combine into one vector value of more than two
    // dwords, read by several instructions, whose inputs feed only it.
    // Issued early it would hold the whole value while its parts are still
    // live; the priority order keeps it ahead of what works on wide values
    // of another size, so those do not hold theirs beside it.
    bool IsWideCombine() const;
    // Whether this node must follow `other` when `other` is a wide combine:
    // it is no combine, and reads and writes wide vector values, the
    // written one of another size than the combine's.
    bool MustFollowWideCombine(const SCInstDAGNode& other) const;

    // Whether the node may join the group without splitting it: a group
    // issues in one run, so nothing outside it may lie on a path from one
    // member to another. Not for a closed group, a node that reads a
    // member, or one that feeds a member through an outside node.
    bool CanJoinGroup(const SCScheduleGroup& group) const;
    // Whether the node is met walking backwards from `start` (a group met
    // on the way stands for its outside predecessors); `stamp` marks the
    // nodes visited.
    bool ReachesThroughGroup(SCInstDAGNode* start, const SCScheduleGroup& group, uint32_t stamp) const;

    // Where the node's edges live, and what else belongs to its graph: the
    // block's graph arena, or the instruction arena for a node of no block.
    Arena* GraphArena() const { return arena_; }

    SCBlockDAGInfo* owner;
    SCInst* inst;
    // Index in the block's node array (the initial order); -1 until placed.
    int32_t position = -1;
    // Bit 3: reads the result of a vector-memory access.
    uint8_t status = 0;
    const SCOperand* firstDst = nullptr;
    // Cycles the instruction occupies its unit.
    uint32_t issueLength;
    // The schedule group the node belongs to, and its register footprint
    // (ComputeRegisterFootprint), null and 0 until grouping.
    SCScheduleGroup* group = nullptr;
    uint16_t footprintVector = 0;
    uint16_t footprintScalar = 0;
    int32_t height = -1;
    uint32_t mark = 0;
    uint8_t memoryClass = 13;
    // Scheduling: the ready list the node stands in, its cycles, urgency
    // (raised for stalled chains) and the status bits below.
    SCInstDAGNode* readyPrev = nullptr;
    SCInstDAGNode* readyNext = nullptr;
    int32_t issueCycle = 0;
    int32_t readyCycle = 0;
    uint8_t urgency = 0;

    static constexpr uint8_t kScheduled = 0x1;
    static constexpr uint8_t kInReadyList = 0x4;

    static constexpr uint8_t kReadsVectorMemory = 0x8;

private:
    static void RemoveFirstData(ArenaVector<SCDAGEdge*>& edges, const SCInstDAGNode* node);

    Arena* arena_;
    ArenaVector<SCDAGEdge*> successors_;
    ArenaVector<SCDAGEdge*> predecessors_;
};

} // namespace sc
