#pragma once
// The register allocator of one shader stage: gives every temporary of the
// scalar and vector classes a physical register, turns combines and phi
// operands into moves and writes the stage's register counts.
#include "SCRegAllocData.h"
#include "SCRegisterBudget.h"
#include "SCRegisterTracker.h"
#include "SCCFG.h"
#include "SCOperand.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <vector>

namespace sc {

class BitVector;
class FuncRegion;
class HybridBitSet;
class MachineSession;
class SCBlock;
class SCCFG;
class SCCopyGroupMap;
struct SCClassDestination;
struct SCClassInst;
struct SCClassOperands;
struct SCClassSource;
class SCInst;
class SCOperand;
class SCRegisterConflictTable;
struct SCScratchSetup;
class ScratchGlobalObjectDescriptor;
class SCRegisterTracker;

// One allocation attempt of the current class.
struct SCAllocRequest {
    uint32_t level = 0;
    bool forceSingle = false;
    bool schedulingHeadroom = false;
    bool useHints = false;
    bool allowCostMatrix = false;
    const char* label = "";
    uint64_t levelMasks[10] = {};
};

// The answer for one destination: invalid when the destination is not the
// scan's to assign.
struct SCRegisterChoice {
    bool valid = false;
    SCRegAssignment assignment;
};

struct SCAllocResult {
    bool success = false;
    uint32_t registersInUse = 0;
};

// A value the spill steps may move out of its class's registers: its
// definition and the walk positions of that and of its last reader.
struct SCSpillCandidate {
    SCInst* def = nullptr;
    SCOperand* value = nullptr;
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t place = 0; // the result's place among its instruction's results
    bool spillable = true;
};

// A spilled phi and its spilled sources (indices into the spilled values),
// and whether they all took one memory slot.
struct SCSpillJoin {
    size_t phi = 0;
    std::vector<size_t> sources;
    bool joined = false;
};

class SCRegisterAllocator {
public:
    // Internal error codes the allocator ends a compile with.
    static constexpr int32_t kErrorOutOfRegisters = 3;
    static constexpr int32_t kErrorInternal = 1;
    static constexpr int32_t kErrorNotSupported = 126;
    // Restart mode flags: the first skips the front end's instruction motion,
    // the second makes earlier passes take their lower-pressure forms.
    static constexpr uint32_t kRestartFlagMotion = 4;
    static constexpr uint32_t kRestartFlagLowPressure = 8;

    SCRegisterAllocator(MachineSession& compiler, SCCFG* cfg);
    // Its records go with it: the program keeps no pointer to one (see
    // ForgetRecords).
    ~SCRegisterAllocator();
    SCRegisterAllocator(const SCRegisterAllocator&) = delete;
    SCRegisterAllocator& operator=(const SCRegisterAllocator&) = delete;

    // The whole pass; failures end the compile through the compiler's error
    // path.
    void Run();

    int32_t GetHighestUsedRegister(int cls) const;
    const ArenaVector<SCRegAssignment>& AssignmentTable(int cls) const { return *assignmentTable[cls]; }
    const SCRegisterBudget& Budget() const { return budget; }
    SCFunctionRegInfo* MainFunctionInfo() const { return mainFunctionInfo; }
    // The arena of the allocator's records (see `records`).
    Arena& RecordArena() { return records; }

    // Phases, in the order Run calls them (public for their tests).
    // The preparation's walk sets up each block's operand constraints right
    // after preparing it, but for the blocks whose set-up waits for the
    // whole program, which SetUpConstraints then takes.
    void PrepareAllocation();
    void SetUpConstraints();
    void PlaceM0Values();
    // The values bound for M0, in program order: how many, and the last.
    struct SCM0Census {
        uint32_t count = 0;
        SCInst* single = nullptr;
        uint32_t singleDst = 0;
    };
    // With the census the preparation's walk took, for the placement right
    // after it (nothing has changed the program in between).
    void PlaceM0Values(const SCM0Census& census);
    static void NoteM0Values(const SCInst* inst, SCM0Census& census);
    // True when M0 values are placed after allocation, from the readers'
    // trailing operands.
    bool AnyM0Constraint() const;
    void RenumberTemporaries();
    void SplitPartiallyUsedValues();
    // Scalar values kept in vector lanes when the scalar file runs out: at
    // most `count` of the longest-lived; false when none can be.
    bool SpillScalarsToLanes(uint32_t count);
    // At most `count` one-dword temporaries of class `cls`, the longest-lived
    // first (ties in program order); values read or defined by phis only
    // `throughPhis`. Code the allocator made is never chosen.
    std::vector<SCSpillCandidate> ChooseSpillValues(int cls, uint32_t count, bool throughPhis);
    // Vector values kept in per-lane scratch memory when the vector file
    // runs out: at most `count` of the longest-lived, each in a slot of its
    // own; false when none can be (a subroutine, or no slot left within
    // the accesses' immediate offsets).
    bool SpillVectorsToMemory(uint32_t count);
    // The slot (from 0) each spilled value takes when values whose lives
    // never meet share one, and the slots used (SCSpillSlotSharing.cpp);
    // each join says whether its phi and all its sources got one slot.
    std::vector<uint32_t> ShareSpillSlots(const std::vector<SCSpillCandidate>& chosen, std::vector<SCSpillJoin>& joins,
                                          uint32_t* slotCount);
    // Whether a vector failure would no longer restart the compile.
    bool VectorRestartsSpent() const;
    // What the spill accesses of the function entered at `entry` address
    // scratch memory through, made on first need.
    SCScratchSetup SpillScratchSetup(SCBlock* entry);
    void PlaceScratchEntryRegisters(const SCScratchSetup& setup);
    // The main program's scratch offset and resource, made on first need
    // and placed where the hardware writes them.
    SCScratchSetup PlacedMainScratchSetup();
    uint32_t NamedScalarEnd() const;
    // A spill store or load of the slot at `byteOffset`, unlinked.
    SCInst* MakeSpillAccess(const SCScratchSetup& setup, bool store, uint32_t byteOffset);
    // The program's record names the register the wave's scratch offset
    // was given.
    void NoteScratchOffsetRegister();
    // Marks the analyses of one class (-1: both) stale after new code.
    void InsertedAllocatorCode(int onlyClass);
    // Renumbers the values of one class (-1: both).
    void RenumberClassValues(int onlyClass);
    bool AllocateFunctions();
    // With `cleanUp`, each block is cleaned up as soon as its moves are
    // placed, while it is still in the caches: no later block's moves
    // change what the clean-up reads in it.
    void ExpandCombines(bool cleanUp = false);
    void CleanupPass();
    void WriteRegisterCounts();

    // Analyses of the current class (Ensure* run them when stale).
    void EnsureBlockAnalyses();
    void EnsureClassAnalyses();
    // The live-in and live-out sets; the marks of last uses and dead
    // definitions follow in the pressure walk.
    void ComputeClassLiveness();
    // Records the operands of the current class (SCClassOperands) for the
    // liveness and pressure walks; with `compareRuns` the blocks' runs are
    // compared with the record's instead of set (false when they differ).
    bool RecordClassOperands(SCClassOperands& into, bool compareRuns);
    // Whether the record the liveness made for the current class still
    // describes the program: the pressure reruns read it, so nothing may
    // change the operands of the class between them without new liveness.
    bool ClassOperandsMatchProgram();
    // Next-use distances of the current class for the spill steps, which
    // are their only reader: the assignment without spilling never asks.
    void ComputeSpillLiveness();
    // The most values of the current class live at once; fills the
    // conflict table on the way. With `markLiveness` (right after new live
    // sets) each block's last uses and dead definitions are marked first.
    uint32_t AnalyzePressure(bool markLiveness = false);
    // After an assignment level: the conflicts of the registers the levels
    // fixed, made again from the blocks that hold them.
    void RefreshLevelConflicts();
    void JoinPhiValues(const SCClassOperands& rec, const SCClassInst& phi);
    void ResetClassTables();

    SCAllocResult AllocateClass(SCAllocRequest request);
    SCAllocResult RunLevels(SCAllocRequest request, bool multi);
    SCAllocResult AssignClass(SCAllocRequest request);
    // `recorded`, when given, is the destination's entry in the class's
    // operand record (read instead of the operand).
    // `recordedInst`, when given, is the instruction's entry in the current
    // class's operand record.
    bool IsDestinationInLevel(const SCAllocRequest& request, SCInst* inst, uint32_t dst,
                              const SCClassDestination* recorded = nullptr, const SCClassInst* recordedInst = nullptr);
    // False when no temporary of the class can be in the request's level,
    // whatever the assignments: its scan would leave nothing behind.
    bool LevelMayAssignTemporaries(const SCAllocRequest& request);
    // `recorded`, when given, is the destination's entry in the class's
    // operand record (read instead of the operand), `data` the
    // instruction's allocation data, `recordedInst` its entry in the
    // current class's operand record.
    SCRegisterHint GetDestinationHint(SCInst* inst, uint32_t dst, bool consultAssignments,
                                      const SCClassDestination* recorded = nullptr,
                                      const SCInstRegAllocData* data = nullptr,
                                      const SCClassInst* recordedInst = nullptr);
    // The value a source slot of a recorded instruction reads (-1 when the
    // record holds none: not a register or temporary of the class).
    int32_t RecordedSourceValue(const SCClassInst& ci, uint32_t slot) const;
    // The assignment of the first value related to `value` by copies that
    // has a register; register -1 when none has.
    SCRegAssignment FindAliasLocation(int cls, uint32_t value) const;
    const SCCopyGroupMap& CopyGroups() const { return *copyGroups; }
    // Writes both classes' registers into the operands.
    void CommitAssignments();
    // The pixel stage's 64-bit kind-29 pair: an aligned pair of scalar
    // registers above everything the assignment used.
    void BindKind29Pair();
    void BindLaneSelect(SCInst* inst);
    void ResetAttemptRegisters(int cls);

    // Copy and tie operations of the constraint phase.
    SCInst* MakeCopy(uint32_t kind, int32_t reg, SCOperand* source, uint32_t subLoc, uint32_t dwords, bool withData);
    void TieToSource(SCInst* inst, uint32_t slot, bool widenToResult);
    void MarkLateSources(SCInst* inst, SCInstRegAllocData* data);
    void PrivatizeUndefinedReads(SCBlock* block, SCInst* inst);
    void CopyExportedHalves(SCBlock* block, SCInst* exp);
    SCOperand* NewTemp(int cls, uint32_t size);
    // Parallel copies before `before`, or at the end of `block`.
    void SequenceParallelMoves(SCBlock* block, SCInst* before, ArenaVector<SCInst*>& moves,
                               ArenaVector<uint32_t>& counters);

    // Kept calls: the functions' interfaces and every call pinned to the
    // registers of the callee's construct; while `link` holds, each call
    // block leads into its callee and the callee's exit back after it.
    void LowerCallSites();
    // A call inside its callee's own cycle of calls, lowered but not linked:
    // the first instruction the lowering put before the call (the call when
    // none), the block's first instruction after the lowering's copies (null
    // when none), and the call's source that hands the stack over.
    struct RecursiveCallSite {
        SCBlock* block;
        SCInst* call;
        FuncRegion* caller;
        FuncRegion* callee;
        SCInst* firstPinned;
        SCInst* firstAfter;
        uint32_t stackSlot;
    };
    void SaveAroundRecursiveCalls(const ArenaVector<RecursiveCallSite>& sites);
    SCInst* MainScratchResource(FuncRegion* function);
    FuncRegion* FunctionOf(const SCBlock* block) const;
    void KeepOuterValuesThroughCycles();
    std::vector<const FuncRegion*> LinkedCallersOf(const SCBlock* call);
    void PlaceMainStackBase();
    void PrepareFunction(FuncRegion* function);
    SCOperand* ReadPinnedThroughCopy(FuncRegion* function, SCOperand* value);
    SCInst* PairMove(SCInst* copy);
    void LowerCallBlock(SCBlock* block, FuncRegion* callee);
    void HandOverStack(SCBlock* block, SCInst* call, FuncRegion* callee);
    void LinkCallEdges(bool link);
    void CheckConventionRegisters();
    // A function's frame instructions: at its entry gathered at the top,
    // each joined to its readers through a copy; at its exit the releases
    // at the bottom, a scalar one reading a copy of its own.
    void PlaceFunctionArguments(SCBlock* block);
    void PlaceEntryFrames(FuncRegion* function, SCBlock* block);
    void PlaceExitReleases(SCBlock* block);
    // A copy of the source in a new temporary right before the
    // instruction, which reads the copy from then on.
    SCInst* CopySourceToTemp(SCBlock* block, SCInst* inst, uint32_t slot);

    // The register parallel copies may use to break a cycle (-1 none).
    void SetSpareForTest(int cls, int32_t reg) { attemptState[cls] = reg; }

    int currentClass = 0;

private:
    friend class SCRegisterAllocatorTestAccess;

    void BuildBlockOrder(SCFunctionRegInfo* info);
    void SetUpBlockConstraints(SCBlock* block);
    // A function's entry or exit block: its frame instructions are placed
    // after the walk.
    bool IsFunctionBoundary(const SCBlock* block) const;
    void PinDestinationThroughCopy(SCBlock* block, SCInst* inst, uint32_t dst, const SCControlFlowConstruct::Entry& e,
                                   bool copyInSuccessor);
    void PinSourceThroughCopy(SCBlock* block, SCInst* inst, uint32_t slot, const SCControlFlowConstruct::Entry& e);
    // Fills the records given (one per class, null for a class left out)
    // in one walk of the program.
    bool RecordOperands(SCClassOperands* const (&records)[2], bool compareRuns);
    void RecordInstOperands(int cls, SCClassOperands& into, SCInst* inst, SCInstRegAllocData* data);
    void CleanupBlock(SCBlock* block);
    // Before the records go: the program keeps no pointer to one (the
    // blocks' and instructions' pass data). Debug builds stop the process
    // when one is left after a whole run.
    void ForgetRecords();
    void SplitPhiEdges();
    void NoteFixedRegisters(const SCInst* inst);
    void AssignNextNumber(SCInst* inst, uint32_t dst, bool commit);
    void NumberSourceDefinition(SCInst* inst, uint32_t slot);
    void BeginBlockOccupancy(SCBlock* block, SCRegisterTracker& tracker);
    void ReleaseSources(const SCAllocRequest& request, const SCClassInst& inst, const SCClassSource* sources,
                        SCRegisterTracker& tracker, bool late);
    // The operand record of the current class, made afresh when it belongs
    // to another function.
    const SCClassOperands& CurrentClassOperands();
    SCRegisterChoice AssignDestination(const SCClassInst& ci, SCRegisterTracker& tracker,
                                       const SCClassDestination& dest, bool useHints, bool strict);
    uint32_t RegisterTarget(int cls) const;
    void RestoreSavedConstraints();
    // Makes a destination's constraint a level or preferred register and
    // notes the record, so the restore visits the records changed instead
    // of every instruction. `recorded` is the destination's position in the
    // class's operand record, which changes with it (kNotRecorded: the
    // record's copies are no longer current).
    static constexpr uint32_t kNotRecorded = UINT32_MAX;
    void SetLevelRegister(SCDstAllocRecord& rec, uint32_t recorded, uint8_t kind, int32_t reg);
    void PropagateCombineHints();
    // A destination the combine hints reach: its instruction and index,
    // and, when the current class's record holds it, its instruction's
    // record and its position there (the chain then reads the record, not
    // the instruction, its operands and its definitions, which lie far
    // apart in a large program).
    struct HintLink {
        SCInst* inst = nullptr;
        uint32_t dst = 0;
        const SCClassInst* recorded = nullptr;
        uint32_t position = kNotRecorded;

        // The result whose value a recorded source or phi argument reads from
        // its start, found through the record's definer of the value; none
        // when the record knows no single definer.
        static HintLink Recorded(const SCClassOperands& rec, int32_t value);
        // The result the reader's slot reads, found through its operand;
        // none unless the slot reads a temporary of the class from its
        // start that an instruction with allocation data defines.
        static HintLink OfSource(const SCClassOperands& rec, SCInst* reader, uint32_t slot, int cls);
        void FindRecord(const SCClassOperands& rec);
    };
    void HintSourceChain(HintLink link, int32_t reg);
    uint32_t CountRemainingCopies();
    int32_t GetHighestAttemptRegister(int cls) const;
    // A copy of the class's assignment and attempt registers, kept while a
    // strategy compares two runs.
    struct SavedAssignment {
        ArenaVector<SCRegAssignment>* table = nullptr;
        BitVector* regs = nullptr;
    };
    SavedAssignment SaveAssignment();
    void RestoreAssignment(const SavedAssignment& saved);
    SCAllocResult AllocateMultiThenSingle(SCAllocRequest request);
    SCAllocResult AllocateSingleThenMulti(SCAllocRequest request);
    SCAllocResult AllocateSingleWithinLimit(SCAllocRequest request);
    SCAllocResult AllocateByWavesAndCopies(SCAllocRequest request);
    void FailAllocation(int cls, const SCAllocResult& result);
    void PlaceReadyMoves(SCBlock* block, SCInst* before, ArenaVector<SCInst*>& moves, ArenaVector<uint32_t>& counters);
    void EmitMove(SCBlock* block, SCInst* before, SCInst* move);
    uint32_t CounterIndex(uint32_t kind, uint32_t reg) const;
    int32_t SourceValue(const SCInst* inst, uint32_t slot, int cls) const;
    bool IsClassInst(const SCInst* inst) const;

    MachineSession* compiler;
    SCCFG* cfg;
    Arena* scratchArena;
    // The program's own memory: what the allocator puts into the program
    // (instructions, operands) goes here.
    Arena* irArena;
    // What the allocator keeps of the program while it runs: the records of
    // the instructions and blocks, the functions', the tables and the
    // operand records of each class. About a fifth of a large program's
    // memory, read by no later step: carved from the instruction arena it
    // would stay to the end of the compile, interleaved with the
    // instructions the allocator makes, so the late steps' walks would read
    // the program from lines and pages it shares. They go with the
    // allocator, and its run leaves no pointer to them in the program.
    Arena records;
    // Whether Run went through to its end.
    bool ran = false;
    bool coalesceMoves;
    uint32_t budgetMode[2] = {0, 0};
    ArenaVector<SCBlock*>* functionBlocks = nullptr;
    SCFunctionRegInfo* mainFunctionInfo = nullptr;
    SCFunctionRegInfo* currentFunctionInfo = nullptr;
    BitVector* attemptRegs[2] = {};
    BitVector* usedRegs[2] = {};
    BitVector* fixedOperandRegs[2] = {};
    SCRegisterConflictTable* conflictTables[2] = {};
    int32_t attemptState[2] = {-2, -2};
    ArenaVector<SCRegAssignment>* assignmentTable[2] = {};
    // Per class, the records whose constraint a level or a combine hint
    // replaced since the last restore.
    ArenaVector<SCDstAllocRecord*>* levelRecords[2] = {};
    // Beside each, its destination's position in the operand record of
    // generation levelGeneration.
    ArenaVector<uint32_t>* levelPositions[2] = {};
    uint32_t levelGeneration[2] = {0, 0};
    // The copy groups of the current class, built by the pressure analysis.
    SCCopyGroupMap* copyGroups = nullptr;
    // Whether the map holds the groups of copyGroupsClass for the current
    // numbering and liveness.
    bool copyGroupsCurrent = false;
    int copyGroupsClass = -1;
    // Per class, the operands the liveness recorded and the function they
    // belong to.
    SCClassOperands* classOperands[2] = {};
    const SCFunctionRegInfo* classOperandsOwner[2] = {};
    // Per class, the function whose record the other class's liveness made
    // in its own walk; cleared when numbers or operands change.
    const SCFunctionRegInfo* recordedAhead[2] = {};
    // The pressure analysis's live-value arrays, kept for its reruns.
    uint32_t* PressureArrays(uint32_t values);
    uint32_t* pressureArrays = nullptr;
    uint32_t pressureCapacity = 0;
    // Per class, the blocks (indices into the class's block order) whose
    // results took a level register since the last restore; the level
    // reruns walk only these.
    ArenaVector<uint32_t>* levelBlocks[2] = {};
    SCRegisterBudget budget;
    // Blocks whose constraint set-up waits for the end of the preparation.
    ArenaVector<SCBlock*>* waitingBlocks = nullptr;
    // Instructions the preparation's walk met: sizes the numbering's list.
    uint32_t preparedInstructions = 0;
    SCM0Census preparedM0;
    bool rematerializeM0 = false;
    bool hasEntryM0Value = false;
    bool hasSubroutineTable = false;
    ArenaVector<SCInst*>* kind29Writers = nullptr;
    bool hasSubroutineCalls = false;
    // Per kept call: its block, the block after it, the callee's entry and
    // exit.
    ArenaVector<SCBlock*>* callLinks = nullptr;
    // Some call runs its callee inside the callee's own cycle of calls:
    // every run of a body shares its registers and fixed memory slots, so
    // nothing of it may be spilled.
    bool recursiveCalls = false;
    bool hasPhysicalResultInBody = false;
    bool reprocessNeeded = false;
    bool vectorMode1 = false;
    // The scratch object that holds the spill slots, and the slots used.
    ScratchGlobalObjectDescriptor* spillArea = nullptr;
    uint32_t spillSlots = 0;
    // The newest generation's zero scalar base of the spill accesses.
    SCInst* spillZeroOffset = nullptr;
};

// Asked for every operand by every walk: inline.
inline int32_t SCRegisterAllocator::SourceValue(const SCInst* inst, uint32_t slot, int cls) const {
    const SCOperand* op = inst->GetSrcOperand(slot);
    if (op == nullptr || RegClassOfKind(op->kind) != cls || op->kind == OPERAND_KIND_29) return -1;
    if (op->number < 0) return -1;
    return op->number + static_cast<int32_t>(inst->SrcSubLoc(slot) / 4);
}

inline bool SCRegisterAllocator::IsClassInst(const SCInst* inst) const {
    const SCInstRegAllocData* data = InstData(inst);
    return data != nullptr && data->HasClass(currentClass);
}

} // namespace sc
