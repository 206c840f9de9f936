#pragma once
#include "SCDAGEdge.h"
#include "ScheduleStats.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;
class SCInstDAGNode;
class SCRegisterStateTable;
class SCHazardTracker;
class SCScheduleGroup;
class SCScheduler;

// A block's dependence DAG: one node per instruction, in the node array in
// the initial order, with an edge from every instruction to every later one
// that must stay after it. While the scheduler pass works on the block,
// each node sits on its instruction's pass-data slot (NodeOf).
//
//   v_mov v1, v2        node 0
//   v_add v3, v1, v1    node 1   DataDep 0 -> 1 (v1)
//   v_mov v1, 0         node 2   AntiDep 1 -> 2, OutputDep 0 -> 2
//   s_branch ...        node 3   BranchDep 0, 1, 2 -> 3
struct SCBlockDAGInfo {
    // Made by Arena::New: the record's own arrays (its node and root lists,
    // the schedule tries' work lists) grow in the arena that holds it.
    SCBlockDAGInfo(MachineSession& compiler, SCBlock* block);
    Arena& OwnArena() const;

    // Creates the nodes and edges of the block.
    bool BuildDAG();
    // Adds a dependence from one instruction's node to another's: none
    // between an instruction and itself or across blocks, and a second
    // edge of the same type keeps the first.
    bool AddEdge(SCInst* from, SCInst* to, uint32_t kind, SCDepType type);
    // Cycles the consumer waits after the producer issues, through the
    // operand kind (SCLatencyModel.cpp).
    uint16_t EdgeLatency(SCInst* from, SCInst* to, uint32_t kind) const;
    uint32_t EdgeLatencyOf(const SCInst& producer, const SCInst& consumer, uint32_t kind, bool recursive) const;
    uint32_t ConsumerLatency(const SCInst& producer, const SCInst& consumer, uint32_t latency) const;
    void AppendNode(SCInstDAGNode* node, bool endingBranch);
    // The scalar condition code is no operand of the machine IR: every
    // scalar ALU instruction may write or read it, so they keep their order.
    void OrderConditionCodeUsers();
    // The memory-value readers of unit from `start` on that read producer's
    // value must stay before the writer that replaces it.
    void AddMemoryValueAntiDeps(SCInst* producer, SCInst* writer, uint32_t unit, uint32_t start);

    static SCInstDAGNode* NodeOf(const SCInst* inst);

    // Critical-path heights: the longest latency path to the block's end,
    // at least the base latency; fixed-order instructions get the greatest.
    void ComputeHeights();
    // Schedule groups (SCBlockDAGGroups.cpp): the note-delimited regions of
    // the post-allocation pass, and the memory clauses of the first pass.
    void FormNoteGroups();
    void FormMemoryGroups();
    // Combines that gather what the combine before them gathered read it
    // from that combine's result (SCCombineReuse.cpp): a later combine of a
    // run of the earlier one's sources hands its readers that part of the
    // earlier result; one of the same layout takes the sources already in
    // place from it. Returns the operands rewritten.
    uint32_t ReuseCombineSources();
    // Growth of a schedule group (SCBlockDAGGroupGrowth.cpp): from a member
    // backwards through the ALU producers whose results arrive in time, up
    // to a member that reads a vector-memory result; producers still too
    // slow for the members before their readers wait on `growthStack`, and
    // join once enough members issue ahead of them. Nothing at or before
    // `bound` joins unless the group is a load clause.
    void GrowGroup(SCInstDAGNode* member, int32_t bound);
    void JoinPendingToGroups();
    // The ALU step of grouping: a producer whose reader in an open group
    // would wait for it waits on the growth stack.
    void NoteSlowProducer(SCInstDAGNode* node, int32_t pendingBound);
    // The issue cycles of the group's members before the member.
    static uint32_t IssueLengthBefore(const SCScheduleGroup& group, const SCInstDAGNode* member);
    ArenaVector<SCInstDAGNode*>* growthStack = nullptr;
    // A fresh mark for walks over the block's nodes.
    uint32_t NewMark() { return ++markCounter; }

    // Strategies (SCBlockDAGSchedule.cpp): each fills the output list with
    // an issue order that keeps every edge's order; true when it made one.
    // Identical keeps the block order; Latency1 issues by priority (urgency,
    // height, fixed-order instructions first, loads early).
    bool ScheduleIdentical();
    bool ScheduleLatency1();
    // The group strategy (SCBlockDAGGroupSchedule.cpp): instructions in the
    // order their results arrive, a started schedule group issued member
    // after member; only where the stage asks for it (`groupStrategyAllowed`).
    bool ScheduleGroup();
    SCInstDAGNode* PickGroup();
    bool groupStrategyAllowed = false;
    // Whether the node's group may start: it has no group or an inactive
    // one, it has started, or everything it waits for from outside issued.
    bool GroupMayStart(const SCInstDAGNode* node) const;
    // The skeleton of the priority strategies, after StartTry: heights, the
    // nodes without predecessors seeded in priority order, then each node
    // `pick` chooses issued at its earliest cycle (`afterIssue` sees it
    // before its successors are released).
    bool RunPriorityTry(SCInstDAGNode* (SCBlockDAGInfo::*pick)(),
                        void (SCBlockDAGInfo::*afterIssue)(SCInstDAGNode*) = nullptr);
    // The issue loop of the skeleton once the ready lists are seeded;
    // successors are released in `releaseMode`.
    bool IssueUntilDone(SCInstDAGNode* (SCBlockDAGInfo::*pick)(), void (SCBlockDAGInfo::*afterIssue)(SCInstDAGNode*),
                        uint32_t releaseMode);
    // The wave-based strategies (SCBlockDAGLimitedSchedule.cpp): a priority
    // schedule with at most `limit` vector-memory loads in flight; the
    // largest such limit whose vector registers fit the block's limit
    // (false when not even one load in flight fits, or the block has no
    // loads); and one load in flight (false without loads).
    bool ScheduleLimited(int32_t limit);
    bool ScheduleIterative(const SCScheduler& scheduler);
    bool ScheduleIterativeMin();
    // The reader of the carry the last vector ALU instruction wrote, when it
    // can follow at once; the limited schedule's pick.
    SCInstDAGNode* PickConsumerOfLast();
    SCInstDAGNode* PickLimited();
    // The limited schedule's in-flight list after an issue.
    void TrackInFlight(SCInstDAGNode* node);
    // Chain look-ahead (SCBlockDAGChainPicks.cpp): the next step of the last
    // ALU instruction's chain that can issue now (strict: only ALU steps,
    // combines and scalar loads); steps that would stall are raised in
    // priority with what they wait for.
    SCInstDAGNode* PickChainFollow(bool strict);
    SCInstDAGNode* ChainStart(const SCInstDAGNode& last) const;
    void MarkStalledChain(SCInstDAGNode* node);
    static bool FeedsVectorInstruction(const SCInstDAGNode& node);
    // The second latency strategy: carry readers, chain look-ahead, then
    // priority order with scalar instructions filling vector stalls; only
    // when allowed (compiler option 207).
    bool ScheduleLatency2();
    SCInstDAGNode* PickLatency2();
    // The first latency strategy's pick: the carry's reader, then the head
    // of the priority list, paced after a run of local data-share accesses
    // and giving way to a scalar instruction while a vector one must wait.
    SCInstDAGNode* PickLatency1();
    SCInstDAGNode* PaceDataShare(SCInstDAGNode* head);
    SCInstDAGNode* FillVectorStall(SCInstDAGNode* choice);
    static bool IsLocalDataShare(const SCInst& inst);
    bool latency2Allowed = false;
    // The schedule after register allocation (SCSchedulerPostAllocation.cpp):
    // priority order, the soonest ready instruction when the head must wait,
    // schedule groups issued member after member.
    bool SchedulePostAllocation();
    SCInstDAGNode* PickPostAllocation();
    SCInstDAGNode* GroupContinuation();
    SCInstDAGNode* GroupReplaced(SCInstDAGNode* node) const;
    bool groupsActive = false;
    // The strategy record of the running try (0 block order, 2 and 10 the
    // latency strategies, 3 the class lists, 11 the limited schedule).
    int32_t record = 0;
    ArenaVector<SCInstDAGNode*>* chainWork = nullptr;
    // What every try starts from: an empty output and ready lists, no node
    // scheduled, cycle 0, the saved register state.
    void StartTry();
    // The class-list schedule: exports first, then bursts of vector-memory,
    // data-share and scalar-memory loads as long as their live data stays
    // under the limits and registers allow, the rest by block order.
    bool ScheduleList(int32_t listRecord = 3);
    // The burst sizes and live-data limits of the class-list schedule.
    struct ListScheduleState {
        int32_t vmemBurstLeft = 0;
        int32_t ldsBurstLeft = 0;
        int32_t smemBurstLeft = 0;
        uint32_t vmemLive = 0;
        uint32_t ldsLive = 0;
        uint32_t smemLive = 0;
        uint32_t sinceVmemLoad = 0;
        int32_t vmemBurst = 4;
        int32_t ldsBurst = 4;
        int32_t smemBurst = 1;
        uint32_t vmemGap = 4;
        uint32_t vmemLimit = 16;
        uint32_t ldsLimit = 8;
        uint32_t smemLimit = 48;
        bool userParameters = false;
    };
    ListScheduleState list;
    int32_t scalarLimit = 104;
    int32_t vectorLimit = 128;
    bool iterativeMode = false;
    // The ready list (1-7) a node waits in under the class-list strategy.
    static uint32_t ReadyListClass(const SCInst& inst);
    // Insertion in block order (mode 0), priority order (mode 1) or the
    // order of the cycles the nodes are ready at (mode 2).
    void InsertReady(SCInstDAGNode* node, uint32_t mode, uint32_t list);
    // Cycle order after an issue: the ready cycles that passed become the
    // current one and the nodes behind them are placed anew.
    void RefreshCycleOrder();
    bool ReleaseInCycleOrder();
    // Priority order with active groups: a group goes on with its next
    // member and starts once nothing outside it holds it back.
    bool ReleaseWithGroups();
    // Load pairing: after a load, a load that would not share its clause
    // (an image through another resource, a second local data-share access)
    // gives way to a ready instruction that can issue as soon.
    SCInstDAGNode* PairWithLastLoad(SCInstDAGNode* choice);
    void RemoveFromReady(uint32_t list, SCInstDAGNode* node);
    bool ReleaseSuccessors(uint32_t mode);
    // The earliest cycle the node can issue at, given its scheduled
    // predecessors, the wait counters and special-register writers of the
    // try, and the current cycle; a node already marked scheduled is
    // issued there.
    int32_t EarliestIssueCycle(SCInstDAGNode* node);
    // Puts the block's instructions in the output list's order.
    void ApplyOutputOrder();
    // After the order is applied and the clauses marked: every combine that
    // is no wide combine (and, with `groupsOn`, in no group) moves down to
    // just before the first instruction that needs it, or before the marked
    // clause it would otherwise land in when it needs nothing from inside.
    void RewriteBlock(bool groupsOn);
    // Marks the runs of image loads that share a resource (in group mode:
    // a schedule group) with notes that open and close a clause.
    void InsertClauseMarkers(bool groupMode);
    // Register pressure (SCBlockDAGPressure.cpp), on the use tables of the
    // graph (SCUseTables.h): a try starts from the saved state at the
    // live-in pressure; issuing an instruction frees the dwords whose last
    // read it is and makes its written dwords that have reads live.
    void BeginTry();
    void UpdateRegisterPressure(int32_t& scalar, int32_t& vector, const SCInst& inst);
    // The live-data counter of the class-list schedule that a load's data
    // counts in; null for other instructions.
    uint32_t* LiveLoadCounter(const SCInst* producer);
    // Applies an issued instruction to the current pressure and the peaks.
    void NotePressure(const SCInst& inst);
    // Runs the pressure over an order and keeps its state for later blocks.
    void CommitOrder(const ArenaVector<SCInstDAGNode*>& order);

    // What the output list's order costs (SCScheduleStatsCollect.cpp): cycles
    // per unit weighted by the segments kill pseudos open, stalls, moves and
    // the wait a vector-memory load leaves at the block's end.
    void CollectScheduleStats(ScheduleStats& out) const;

    MachineSession* compiler;
    SCBlock* block;
    // Where the graph's nodes, edges and schedule groups are carved: the
    // instruction arena, unless the pass gives one of its own that it
    // releases once the graphs made since hold about a thousand
    // instructions, so that later blocks' graphs take the memory of
    // earlier ones. Nothing of the graph may be read after its block is
    // done.
    Arena* graphArena = nullptr;
    ArenaVector<SCInstDAGNode*> nodes;
    uint32_t nextFree = 0;
    ArenaVector<SCInstDAGNode*> roots;
    SCRegisterStateTable* registers = nullptr;
    // The hardware state of the current try; reset when a try starts.
    SCHazardTracker* hazards = nullptr;
    // The block's instructions, counted when its graph is built.
    int32_t nodeCount = 0;
    uint32_t markCounter = 0;
    // The issue order of the last try, the ready-list heads (index 0 not
    // used), the current cycle and the last scheduled node.
    ArenaVector<SCInstDAGNode*>* output = nullptr;
    SCInstDAGNode* readyHeads[8] = {};
    int32_t currentCycle = 0;
    int32_t scalarPressure = 0;
    int32_t vectorPressure = 0;
    int32_t peakScalar = 0;
    int32_t peakVector = 0;
    int32_t liveInScalar = 0;
    int32_t liveInVector = 0;
    SCInstDAGNode* lastScheduled = nullptr;
    // The limited schedule's vector-memory accesses in flight, oldest first.
    ArenaVector<SCInstDAGNode*>* inFlight = nullptr;
    int32_t inFlightLimit = 0;
    int32_t vectorBaseLatency = 4;
    int32_t scalarBaseLatency = 4;
};

} // namespace sc
