#pragma once

#include "StageDeclarations.h"

#include "support/ArenaHashMap.h"
#include "support/ArenaHashSet.h"
#include "Block.h"
#include "support/DListNode.h"

#include <cstdint>

namespace sc {

class FrontEndSession;
class BitVector;
class ILReader;
class DbgMap;
class SCDebugMap;
class ILCombineContext;
class ValueTable;
class Dominator;
class IRInst;
class VRegInfo;
class PointerHashMap;
class SinkState;
class LiteralTable;

// One stage's front-end program: the list of structured blocks from the
// entry block to the exit block, the register table, the marked-instruction
// set and the bookkeeping the front-end phases share.
class CFG {
public:
    static constexpr uint32_t kFlagSsa = 1u << 2;
    static constexpr uint32_t kFlagUserLists = 1u << 6;
    static constexpr uint32_t kFlagExportsAllocated = 1u << 11;
    static constexpr uint32_t kFlagRegisterMapsChanged = 1u << 13;
    // A geometry shader whose emits are limited to the emit limit (either
    // bit asks for the guard).
    static constexpr uint32_t kFlagLimitEmits = 1u << 17;
    static constexpr uint32_t kFlagLimitEmitsToo = 1u << 18;
    // A geometry shader that emits to several streams.
    static constexpr uint32_t kFlagSeveralStreams = 1u << 23;
    // Subroutines were inlined into their callers.
    static constexpr uint32_t kFlagInlined = 1u << 31;
    // Second flag word: the program lets 16-bit inputs, outputs and memory
    // data fall back to 32-bit forms where the hardware has no 16-bit one.
    static constexpr uint32_t kFlag2HalfFallback = 1u << 1;

    explicit CFG(FrontEndSession* compiler);

    // The stage's graph from its IL: the expansion reads the whole program,
    // the hardware object finalises the stage, then the build phases run
    // (position and default pixel exports, export splitting).
    void Build(ILReader* reader);
    // A pixel shader that exports nothing exports (0, 0, 0, 0): to depth
    // when resource 0 is declared, else to colour target 0.
    void AddDefaultPixelExport();
    // Exports of the exit block split by component: the fourth apart from
    // the first three (option 151), or one export per written component
    // (option 153).
    enum class ExportSplit { kNone, kFourthApart, kEachComponent };
    ExportSplit ExportSplitMode() const;
    void SplitExports(ExportSplit mode);

    // The stage's export records: the instructions that write its colour
    // target 0, depth, sample mask, stencil and position outputs, recorded
    // as they are appended; `extraExport` is one more the expansion keeps.
    enum ExportRecord {
        kColourExport,
        kDepthExport,
        kSampleMaskExport,
        kStencilExport,
        kPositionExport,
        kExtraExport,
        kExportRecordCount
    };
    IRInst* Export(ExportRecord record) const { return exports_[record]; }
    void SetExport(ExportRecord record, IRInst* inst) { exports_[record] = inst; }
    bool DefaultDepthExportMade() const { return defaultDepthExportMade_; }

    FrontEndSession* GetCompiler() const { return compiler_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t bits) { flags_ |= bits; }
    void ClearFlags(uint32_t bits) { flags_ &= ~bits; }
    uint32_t Flags2() const { return flags2_; }
    void SetFlags2(uint32_t bits) { flags2_ |= bits; }
    bool InSsa() const { return (flags_ & kFlagSsa) != 0; }
    bool KeepsUserLists() const { return (flags_ & kFlagUserLists) != 0; }
    int32_t StageKind() const { return stageKind_; }

    Block* EntryBlock() const { return entryBlock_; }
    Block* ExitBlock() const { return exitBlock_; }
    // Inserts a block in front of the exit block.
    void AddBlock(Block* block);
    // Block-list changes; each drops the cached block orders.
    void AppendBlock(Block* block);
    void PrependBlock(Block* block);
    void InsertBlockAfter(Block* where, Block* block);
    void InsertBlockBefore(Block* where, Block* block);
    Block* NewBlockAfter(Block* where);
    Block* NewBlockBefore(Block* where);
    // A listed block's new place: it stays in the list, so the index of
    // listed blocks stays as it is.
    void MoveBlockAfter(Block* where, Block* block);
    void MoveBlockBefore(Block* where, Block* block);
    // Takes a listed block out of the list. Blocks enter and leave the list
    // only through these calls, so that the index of listed blocks by id is
    // the list's; Verify checks that it is.
    void UnlinkBlock(Block* block);
    // The listed blocks by id, null for an id no listed block holds: walked
    // in id order, a large graph's blocks are read without waiting on each
    // other's links. Ids run below ListedIdBound().
    Block* const* ListedBlocksById() const { return listedById_.Data(); }
    uint32_t ListedIdBound() const { return listedById_.Size(); }
    void InvalidateAnalyses();
    // Depth-first block orders from the entry block over successor edges,
    // 1-based (index 0 empty), computed once until the block list changes.
    Block** GetPostOrder();
    Block** PreOrder() const { return preorder_; }
    // Fills every block's immediate dominator, dominator-tree children,
    // depth and dominance frontier (a block's frontier: its successors it
    // does not immediately dominate, then its tree children's frontier
    // entries it does not immediately dominate). Blocks no root reaches get
    // none. The answer also answers nearest common dominators (its table is
    // built at the first such query); it lives in the pass arena.
    Dominator* ComputeDominators();
    // Where ComputeDominators leaves its answers, by block id.
    DominatorAnswers& Dominance() { return dominance_; }
    uint32_t OrderCount() const { return orderCount_; }

    // Binds the operands of a newly built instruction to their registers:
    // the destination becomes a definition, every source a use.
    void RegisterInstOperands(IRInst* inst);
    // Refuses the sources of an instruction that is built but not appended
    // (it writes nothing) as RegisterInstOperands would: a literal the
    // program never declared.
    void JudgeSources(const IRInst* inst) const;
    // The export of an output register and the temporary it exports, made
    // at the start of the exit block; the register remembers both.
    IRInst* CreateValueExport(VRegInfo* reg);
    // The register whose export carries `reg` on a vertex stage that
    // exports its outputs itself: the position's for the declared position,
    // `reg` for a declared parameter; null for every other register.
    VRegInfo* ExportedVertexOutput(VRegInfo* reg);
    // Appends to a block, records the debug positions of the temporary
    // components it writes, and registers its operands.
    void AppendInst(IRInst* inst, Block* block);
    void AddRetainedValue(void* value);
    // The register number a value is translated into: nothing for a value
    // that writes no component or is undefined, else its own destination
    // number (values are not renumbered yet).
    uint32_t ValueRegisterNumber(IRInst* value) const;
    uint32_t RetainedValueCount() const { return retainedValues_->Size(); }
    void* RetainedValue(uint32_t i) const { return retainedValues_->At(i); }
    uint32_t BlockCount() const;
    Block* FirstBlock() const;
    // The node after the last block of the list (not a block).
    const DListNode* ListEnd() const { return &tail_; }
    // The node in front of the first block of the list (not a block).
    const DListNode* ListHead() const { return &head_; }

    // The first register number whose bit in the first register map is
    // clear; the number is taken (its bit set) so the next call answers
    // another. The maps grow when every covered number is taken.
    uint32_t AllocateRegisterNumber();
    // Grows both register maps to cover `index` (doubling, so a run of
    // growing indexes copies each map a logarithmic number of times).
    void GrowRegisterMaps(uint32_t index);
    BitVector* RegisterMap(uint32_t i) const { return registerMaps_[i]; }
    uint32_t HighestRegisterIndex() const { return highestRegisterIndex_; }

    // Shared literal values (`IrLoadConst` of a `K` register in the entry
    // block, Literals): the entry that holds each of the first `count`
    // component words, with `swizzle` set to select them channel by channel
    // (channels past `count` repeat the last word); null when none does.
    IRInst* FindLiteral(const uint64_t words[4], uint32_t count, uint32_t* swizzle) const;
    // The merge instruction of the stage's interface (inputs of a pixel
    // stage, outputs of a vertex stage, the geometry stage's outputs), made
    // when the interface is placed; null until then.
    IRInst* StageMerge() const { return stageMerge_; }
    void SetStageMerge(IRInst* merge) { stageMerge_ = merge; }
    // Records each block's function (the entry block or the subroutine
    // entry last seen in list order) and makes every instruction that
    // indexes the stage's interface registers read the stage's merge too,
    // so nothing moves it across the merge.
    void LinkInterfaceMerges();
    // Every source that reads `from` reads `to` instead (and, in the second
    // form, through `swizzle`); `from` is left without uses unless it is
    // `to` itself.
    void ReplaceAllUses(VRegInfo* from, VRegInfo* to);
    void ReplaceAllUsesWithSwizzle(VRegInfo* from, VRegInfo* to, uint32_t swizzle);
    // FindLiteral, else a new entry of the distinct words.
    IRInst* GetLiteral(uint32_t count, const uint64_t words[4], uint32_t* swizzle);
    uint32_t LiteralCount() const { return literalEntries_ ? literalEntries_->Size() : 0; }
    // Distinct component words the literal entries hold, each indexed to
    // the entries that hold it.
    uint32_t IndexedLiteralWords() const { return literalIndex_.Count(); }
    // The compile's table of preloaded literal values, made on first use.
    LiteralTable* LiteralValues();

    // The register of (type, number) of the main program; null when the
    // table has none.
    VRegInfo* FindVReg(int32_t type, int32_t number) const;
    // The register of (type, number), created on first use.
    VRegInfo* FindOrCreateVReg(int32_t type, int32_t number, int32_t keyExtra);
    // Enters a register made elsewhere under its type, number and function;
    // false (and the table unchanged) when that key has a register already.
    bool AddVReg(VRegInfo* reg);
    // A register of a number nothing has used and nothing looks up (a
    // compiler temporary of the machine-IR expansion, reached through its
    // operands): listed with the others, not entered in the lookup table.
    VRegInfo* NewFreshVReg(int32_t type, int32_t number);
    uint32_t VRegCount() const { return regList_->Size(); }
    // The registers of the table in the order they were entered, so a walk
    // over them (phi placement) gives the same graph every compile.
    VRegInfo* VRegAt(uint32_t i) const { return regList_->At(i); }

    void MarkInst(IRInst* inst);
    void UnmarkInst(IRInst* inst);
    bool IsMarked(IRInst* inst) const;
    int32_t HighestMarkedNumber() const { return highestMarkedNumber_; }

    // Structural normal form. Every if or loop header gets a plain block in
    // front, every if or post-loop footer one behind, and chains of plain
    // blocks merge; with a dominator tree, blocks nothing reaches go
    // (footers stay as their constructs' anchors).
    void NormalizeStructuredBlocks();
    // Joins `second` into `first` when both are plain, `first` leads only
    // to `second` and `second` only comes from `first` and leads on.
    bool MergeSimpleBlocks(Block* first, Block* second);
    // Removes constructs that do nothing and empty plain blocks between
    // plain neighbours, pass after pass until a pass changes nothing; under
    // option 71 an if with an empty then arm takes its else arm as then
    // arm.
    void SimplifyStructure();
    // The construct from `header` to `end` holds nothing but its headers'
    // conditions, and no call or (outside a loop) transfer; one no way
    // leaves, only where dropping it keeps the value form.
    bool IsTrivialRegion(Block* header, Block* end);
    // Whether the value form holds once the construct from `start` to `end`
    // goes and `before` leads to `after` in its place: every source read
    // where the entry then reaches still has its definition above it (a
    // phi's, above its way in).
    bool DropKeepsValueForm(Block* before, Block* start, Block* end, Block* after);
    // The same answer from dominators found anew over the graph as the drop
    // leaves it: what the answer from the kept tree turns to where the drop
    // reshapes more than its own stretch.
    bool DropKeepsValueFormAnew(Block* before, Block* start, Block* end, Block* after);
    // The graph's dominator tree as the structure's clean-up last changed
    // it, which every construct weighed until the next change reads.
    struct NeverLeftTree;
    NeverLeftTree* BuildNeverLeftTree(Arena* kept);
    // The kept tree follows a change of the clean-up where it can (and is
    // forgotten where it cannot): a construct from `start` to `end` about
    // to go with `before` then leading to `after`, `second` about to join
    // `first`, an empty `block` about to go between its two neighbours.
    void NoteNeverLeftDrop(Block* before, Block* start, Block* end, Block* after);
    bool NeverLeftTreeTakesDrop(Block* before, Block* start, Block* end, Block* after);
    void NoteNeverLeftJoin(Block* first, Block* second);
    void NoteNeverLeftBypass(Block* block);
    // Forgets the kept tree and gives back the memory it took.
    void DropNeverLeftTree();
    // Takes the blocks from `start` to `end` out, joining the block before
    // to the one after.
    void RemoveRegion(Block* start, Block* end);
    // Takes out every block between two nodes of the block list with its
    // instructions.
    void DropStretch(DListNode* before, DListNode* after);
    // After value numbering marked the reached blocks and decided the ifs
    // whose condition is known: unreached blocks leave (loop and if footers
    // whose header is reached stay as anchors), decided ifs lose their
    // header and their footer, joins lose the phi operands of the ways in
    // that went, and loops count their remaining breaks. True when
    // anything went.
    bool RemoveDeadConstructs();
    // Adds each block's list entries (markers included) to the count of
    // its function's entry block; the one-block form serves a walk that
    // visits every block for more than the count.
    void CountFunctionInsts();
    void CountFunctionInsts(Block* block);
    // Subroutines: each reached from the main program is placed after it
    // in the order its callers are seen (a call nested deeper than 32 is
    // cut, one no call reaches goes with its blocks); under option 62 one
    // with a single caller takes the call's place, and, unless option 63
    // keeps calls, one with several is copied into each caller while its
    // depth stays within 32. True when anything was inlined (graph flag
    // 31).
    bool InlineSubroutines();
    // A subroutine whose entry leads to one body block, no call, leading
    // to its exit and holding at most six instructions (no loop index).
    bool IsSmallCallTarget(const Block* entry) const;
    // Wraps every call block in a test of a counter of active calls, so a
    // call runs only while fewer than 32 are active: the counter grows in
    // front of the call and shrinks behind it.
    void GuardCalls();
    // Made by the block constructor for subroutine entries and call blocks:
    // without any, the two phases above have nothing to look for and skip
    // their walk over every block.
    void NoteSubroutineBlock() { hasSubroutineBlocks_ = true; }
    // Control transfers that leave more than their own construct are
    // carried by flags: a flag register, false from a home block in front
    // of what the transfer leaves, is set where the transfer was, and the
    // rest of every construct between the two runs under a test of it; a
    // loop it leaves breaks at the top of its body while the flag is set.
    // Transfers are the dynamic returns made into the pending list, and,
    // under option 72, the breaks of a loop with more than three, under
    // option 73 the continues, from inside if constructs. A return's flag
    // is cleared in front of the construct at the top level of its
    // function that holds it, a switch case's return's at the start of the
    // case's arm; a transfer with no such home (a case return outside any
    // case, a block the walk up from it cannot place) ends the compile
    // with internal error 1, the transfer's opcode as value.
    void AddPendingTransfer(IRInst* transfer);
    uint32_t PendingTransferCount() const { return pendingTransfers_ ? pendingTransfers_->Size() : 0; }
    void LowerControlTransfers();
    bool RestructureLoopBreaks();
    bool RestructureContinues();
    int32_t TransfersLowered() const { return transfersLowered_; }
    // When 0, a return at the top level of a hull shader drops what
    // follows it.
    void SetKeepAfterReturn(uint32_t keep) { keepAfterReturn_ = keep; }
    // The control of each counted loop reads its integer constant's words
    // as a literal, when the program or the application gives them.
    void CompleteCountedLoopControls(const ILReader* reader);
    // A loop whose body's straight path reaches a break runs once: under
    // option 64 its body takes the loop's place. True when any loop was
    // unwrapped so far.
    bool UnwrapSingleIterationLoops();
    int32_t LoopsUnwrapped() const { return loopsUnwrapped_; }
    // Live-in and live-out sets of temporaries (register type R) by register
    // id for every block the entry reaches, iterated over the post-order
    // until nothing changes. The sets live as long as the graph.
    void ComputeLiveness();
    // The front-end path's value form, as far as it is built: unreachable
    // blocks go, dominators and frontiers are computed, the blocks that
    // dominate the exit are marked as running on every path, and every
    // register defined in more than one place gets its phis on the
    // iterated dominance frontier of its definitions; then the graph is
    // normalised again. Then every source is linked to the definition that
    // reaches it (RenameAndNumberValues). False when the graph has calls,
    // whose values the walk does not carry yet: its value links are then
    // not made.
    bool RunSSAPipeline();
    // The walk of the dominator tree from the entry block: each
    // instruction's sources read the definitions current at it, each
    // definition becomes its register's current one (a partial write also
    // reads the one before it as its extra last source), and each phi source
    // reads the definition current at the end of its predecessor; an
    // instruction computing a value a dominating one computed goes
    // (FindEqualValue). False, and nothing linked, for a graph with calls.
    bool RenameAndNumberValues();
    // The first value of a register read before anything in the program
    // writes it, made in the entry block during that walk with its value
    // record and made current there: a temporary takes the default value,
    // a constant its load, a resource or a fixed hardware value its load of
    // the register, a memory slot its initialisation, a pixel input its
    // interpolated load, an element of the immediate constant buffer its
    // four values. Null for a register that has no first value of its own
    // (an output, an indexed set).
    ILCombineContext* CreateEntryDefinition(VRegInfo* reg);
    // The value of a temporary read before any write, made once: each
    // component takes its declared default (0.0 or 1.0); a component left
    // undefined stays unwritten, read through an undefined value (with
    // option 21 it is 0.0 instead).
    ILCombineContext* GetDefaultValue();
    // Component `c` of that value: whether it is defined, and its bits.
    bool DefaultComponent(uint32_t c, uint32_t* bits) const;
    // The compute stage's dispatch size in groups and its thread-group size
    // (w: the threads of a group), each a temporary loaded once in the
    // entry block from the driver's constant buffer (elements 0 and 1).
    VRegInfo* GetDispatchSizeTemp();
    VRegInfo* GetGroupSizeTemp();
    // The load at the start of the entry block of physical register
    // `number` (0-15); null before its first reader.
    IRInst* PhysicalLoad(int32_t number) const {
        return number >= 0 && number < kPhysicalRegisters ? physicalLoads_[number] : nullptr;
    }
    static constexpr int32_t kPhysicalRegisters = 16;
    // Where the primitive index reads the wave: the physical register and
    // its component; false before its first reader.
    bool PrimitiveIndexPlace(int32_t* number, uint32_t* component) const {
        *number = primitiveIndexRegister_;
        *component = primitiveIndexComponent_;
        return primitiveIndexRegister_ >= 0;
    }
    // The marks of the physical loads of the thread id in the group and of
    // the group id, which the translation makes the wave's inputs of.
    static constexpr uint32_t kFlag2ThreadIdLoad = 1u << 8;
    static constexpr uint32_t kFlag2GroupIdLoad = 1u << 9;
    // Component liveness from the marked instructions: each instruction's
    // write mask keeps only the components some reader needs (a texture
    // fetch and a phi stay whole), the channels of a source that read
    // nothing any more select nothing, and a marked export that writes
    // nothing and is none of the recorded exports is unmarked. True when
    // something changed.
    bool NarrowWriteMasks();
    // Before the write masks are narrowed every phi of a register splits
    // into one-component parts, and under packed half-precision math
    // (option 131) 16-bit arithmetic writing three or four components
    // splits into an x/y half and a z/w half that completes it; after them
    // neighbouring phi parts reading the same values join again, and
    // pairs of one-component 16-bit operations of neighbouring lanes join
    // into one packed operation (after). True when something changed.
    bool SplitComponents();
    bool PackHalfPrecision();
    // A phi of a register becomes four one-component parts, each linked to
    // the one before it; two neighbouring parts that read the same values
    // join again (their readers read the joined part, `replacedBy`).
    void SplitPhi(IRInst* phi);
    bool RejoinPhiParts(IRInst* p, IRInst** replacedBy, uint32_t numbers);

    // Pixel-shader branch phases (option 67, after the dead sweep): under
    // the if-split mode heavy if arms are split (`SplitLargeIfBranches`
    // answers false at one it cannot split, and then nothing is sunk);
    // every dynamic if header is marked by what its condition reads
    // (`MarkIfConditionSources`: mixed when it depends both on a derivative
    // user and on an interpolated input, else plain); then, in a pixel
    // stage under option 68 unless if-conversion mode 3 is asked,
    // `SinkIntoBranches` moves each move or memory read of an
    // always-executed block outside loops into the if arm that holds all
    // its readers (`FindSinkBlock`), unless a mixed condition guards it.
    void RunPixelBranchPhases(int32_t ifConversionMode);
    // An if arm of more than 20 implicit-derivative samples becomes chunks
    // of at most 20, each after the first in an if-construct of its own on
    // a copy of the condition (IfArmSplitting.cpp); false, and the blocks
    // after it untouched, at a heavy arm of another shape (in a loop, under
    // a header that does not always run, an arm not leading straight to
    // the footer).
    bool SplitLargeIfBranches();
    struct SplitChunk {
        Block* arm;
        Block* otherArm;
        Block* footer;
    };
    void SwapArmsOfValueForm(Block* header);
    // The arm's chunks after the first in constructs of their own; the last
    // footer.
    Block* SplitArm(Block* header, Block* arm, uint32_t samples);
    void RepairChunkValues(ArenaVector<SplitChunk>& chunks, ArenaVector<IRInst*>& oldPhis);
    void MarkIfConditionSources();
    void SinkIntoBranches();
    void MarkIfConditionSources(SinkState& state);
    void SinkIntoBranches(SinkState& state);
    // An implicit-derivative sample sunk into an arm: the arm starts with an
    // any-block that computes the sample's coordinates (the enclosing ifs'
    // other arms name it by mirror blocks), and what the sample's block
    // computes for them alone moves there.
    Block* PrepareAnyBlock(IRInst* sample);
    void PlaceMirrorBlock(Block* header, bool throughThen, Block* any);
    void GatherSampleInputs(IRInst* sample, Block* any, SinkState& state);
    // The nearest block dominating every read of `inst` (a phi reads on
    // its way in) that lies inside an if arm; null when a read is in a
    // subroutine entry or in a block that always runs, or when that block
    // is `inst`'s own.
    Block* FindSinkBlock(IRInst* inst, SinkState& state);
    int32_t InstructionsSunk() const { return instructionsSunk_; }
    // Moves each implicit-derivative sample of a block that does not always
    // run, with the inputs it computes there, to the end of the nearest
    // always-running plain block above it, so every lane of the quad takes
    // the derivatives; one whose inputs cannot all move stays. True when
    // something moved. Samples of subroutines and switch cases stay.
    bool HoistDerivativeSamples();
    int32_t SamplesHoisted() const { return samplesHoisted_; }
    // The most memory reads one block's sinking moved; the register
    // allocator's restarts read it to ask for the if-split mode.
    uint32_t MaxSunkMemoryReads() const { return maxSunkMemoryReads_; }
    int32_t EntryDefinitionsMade() const { return entryDefinitionsMade_; }
    // Under option 65, during that walk: a plain copy (each channel in
    // place or unread, no modifier, nothing that pins it; of part of the
    // register only where nothing defined it before) goes, and the
    // register it writes reads the copied value from there on.
    bool PropagateCopy(IRInst* inst, Block* block);
    int32_t CopiesPropagated() const { return copiesPropagated_; }
    // Sources that read through a move's selects and modifiers instead of
    // the move (ILCombineContext::FoldSourceModifiers).
    int32_t OperandsFolded() const { return operandsFolded_; }
    // The scoped value table of the walk: one scope per block, entered in
    // dominator-tree order, so what it finds dominates the asking block.
    void CreateValueTables();
    void PushScopes();
    void PopScopes();
    // During the walk, for an instruction whose sources read their values:
    // when an earlier instruction in scope computes the same value (same
    // opcode, destination type and mask, modifiers, kind words and source
    // values), the instruction goes, its register's current definition
    // becomes that value, `*record` becomes its record and the answer is
    // true. Only whole writes of pure arithmetic take part: nothing with a
    // side effect, a partial write or a pinned destination.
    bool FindEqualValue(ILCombineContext** record);
    int32_t ValuesMerged() const { return valuesMerged_; }
    // After the walk: an if whose test reads a literal (directly or through
    // plain moves) runs one arm only; the other arm leaves with its blocks,
    // the join's phis become what the arm that stays brings, and the
    // dominators are computed again. Answers how many ifs were decided.
    int32_t DecideConstantBranches();
    int32_t BranchesDecided() const { return branchesDecided_; }
    // Every source linked to a key of `replaced` is linked to its value
    // instead (null: to nothing), in one walk of the graph.
    void ReplaceValueReads(const PointerHashMap& replaced);
    // After the walk: a phi whose sources all read one definition (or the
    // phi itself) goes, and what read it reads that definition; a way on
    // which the register is undefined keeps the phi.
    void RemoveSameValuePhis();
    int32_t PhisRemoved() const { return phisRemoved_; }
    // Asks, at every join of the iterated frontier of each register's
    // defining blocks, for a phi of it; under option 76 a temporary not
    // live into the join gets none. Needs ComputeDominators.
    void PlacePhis();
    // Makes the phis `block` asked for at its start (one source per
    // predecessor, in predecessor order), each a definition of its register.
    void InsertPhis(Block* block);
    // Before translation: the stage's inputs and exports get their hardware
    // places (vertex inputs and exports, pixel inputs), and every export of
    // the exit block reads one of two allocations made at its start, the
    // position allocation (position, point size, clip and cull distances,
    // edge flag) or the parameter allocation (colours in a pixel shader);
    // each allocation counts the exports that read it, less one.
    void CollectExportAllocations();
    IRInst* PositionAllocation() const { return posAlloc_; }
    IRInst* ParameterAllocation() const { return interpAlloc_; }
    // Vertex-pipeline stages: marks every instruction that contributes to
    // what the stage hands on (exports, ring and stream writes, the stores
    // a fence of a local stage waits for, retained values) and every block
    // whose running decides one of them, then the conditions, loop
    // controls, breaks, continues and calls that decide those blocks.
    void MarkOutputRelevant();
    void PropagateRelevance(ArenaVector<IRInst*>* insts, ArenaVector<Block*>* blocks);
    // Deletes the instructions of the blocks from `start` up to `end`.
    void DropRegionInsts(Block* start, Block* end);
    // Readers of a loop value dropped with its empty region read the value
    // the loop was entered with.
    void RelinkDroppedLoopValues();
    // Blocks without predecessors go (the entry, subroutine entries and
    // construct footers excepted), repeatedly; true when any went.
    bool RemoveUnreachableBlocks();
    int32_t UnreachableRemoved() const { return unreachableRemoved_; }
    // Called after each change the structure's clean-up makes, while it
    // runs (null for none): how a test watches the tree the clean-up keeps.
    // A hook that answers false has the tree forgotten, so the next
    // construct is weighed against one built anew.
    void SetCleanUpStepHook(bool (*hook)(CFG*, void*), void* data) {
        cleanUpStepHook_ = hook;
        cleanUpStepData_ = data;
    }
    // Whether the tree the clean-up keeps answers as one built over the
    // graph as it is now would: reached blocks, dominators, tree children,
    // frontiers, every dominance and nearest common dominator, and the
    // readers of each block's definitions. True when no tree is kept; on a
    // difference names it in `fault`.
    bool KeptTreeMatchesFresh(const char** fault = nullptr);
    // The whole graph: the entry block first and the exit block last, each
    // block whole (Block::Verify), construct links naming blocks still in
    // the graph, and, with `normalised`, a plain block before every if or
    // loop header and after every if or post-loop footer that leads on.
    // On a fault answers false and names it in `fault` when given; it
    // repairs nothing.
    bool Verify(bool normalised = false, const char** fault = nullptr) const;
    // The value form once sources are linked: every linked definition is
    // live in the graph and dominates its reader (a phi's source the way in
    // it stands for; in one block, the definition comes first). Computes
    // the dominators again.
    bool VerifyValueForm(const char** fault = nullptr);
    bool ValuesLinked() const { return valuesLinked_; }
    // Verify after a phase, in debug builds, and once sources are linked the
    // value form too: a broken graph ends the compile with an internal error.
    void CheckGraph();
    // The block after `block` in the list; null after the last.
    Block* NextBlock(const Block* block) const;
    Block* InlineEndBlock() const { return inlineEndBlock_; }
    void SetInlineEndBlock(Block* block) { inlineEndBlock_ = block; }

    // The dead-code sweep: every instruction no side-effecting instruction
    // reaches goes; use counts are rebuilt relative to a raised base. An
    // atomic data-share operation whose returned value nobody reads takes
    // its form without return. Always answers true.
    bool RemoveDeadInstructions();
    int32_t DeadRuns() const { return deadRuns_; }
    // Removals of each run; every run from the 32nd on shares the last.
    int32_t RemovedInRun(uint32_t run) const { return removedPerRun_[run < 31 ? run : 31]; }

    int32_t NextVisitMark() { return ++visitMark_; }
    int32_t VisitMark() const { return visitMark_; }
    int32_t UseCountBase() const { return useCountBase_; }
    void RaiseUseCountBase(int32_t by) { useCountBase_ += by; }
    void CountPhi() { ++phiCount_; }
    int32_t PhiCount() const { return phiCount_; }
    DbgMap* GetDbgMap() const { return dbgMap_; }
    // Which outputs each IL-level instruction writes, by instruction number.
    SCDebugMap* GetOutputMap() const { return outputMap_; }

    // Hardware register numbers still free (two maps, all set at first), as
    // many as the hardware object's LimitB, at least 32.
    BitVector* FreeRegs(uint32_t which);
    // Input slots given to the stage's inputs: the highest, and a mask of
    // every slot modulo 32.
    int32_t HighestInputSlot() const { return highestInputSlot_; }
    uint32_t InputSlotMask() const { return inputSlotMask_; }
    void NoteInputSlot(int32_t slot);
    // The packed component word of an instruction's first written
    // component, as the packing mode word asks (1, 2 or as stored).
    // Bits 4-5 of the range flags: the stage has pixel inputs or parameter
    // exports to place.
    static constexpr uint32_t kRangeInputsToPlace = 0x30u;
    uint32_t RangeFlags() const { return rangeFlags_; }
    void SetRangeFlags(uint32_t bits) { rangeFlags_ |= bits; }
    // Lowest and highest number of the interface registers the stage reads
    // as pixel inputs or writes through an index, and of its V registers;
    // empty (99999, -1) until the expansion notes a number.
    struct NumberRange {
        int32_t low;
        int32_t high;
        bool Empty() const { return high < low; }
    };
    static constexpr NumberRange kEmptyRange = {99999, -1};
    NumberRange InterfaceRange() const { return interfaceRange_; }
    NumberRange VRange() const { return vRange_; }
    void NoteInterfaceNumber(int32_t number) { Widen(interfaceRange_, number); }
    void NoteVNumber(int32_t number) { Widen(vRange_, number); }
    // Range flag bits: the interface range and the V range are closed
    // (copied into their placed forms); the V registers are placed by a
    // merge or through scratch.
    static constexpr uint32_t kRangeInterfaceClosed = 0x1u;
    static constexpr uint32_t kRangeVClosed = 0x2u;
    static constexpr uint32_t kRangeVByMerge = 0x4u;
    static constexpr uint32_t kRangeVThroughScratch = 0x8u;
    NumberRange PlacedInterfaceRange() const { return placedInterfaceRange_; }
    NumberRange PlacedVRange() const { return placedVRange_; }
    // A further interface range whose length the vertex inputs start after
    // (high -1 when empty).
    void SetExtraRange(NumberRange range) { extraRange_ = range; }
    // The register type of the interface registers an index addresses.
    int32_t InterfaceRegType() const { return interfaceRegType_; }
    void SetInterfaceRegType(int32_t type) { interfaceRegType_ = type; }
    // The output numbers that stand for the position, point-size and
    // edge-flag registers (-1 while the expansion names none).
    enum ExportAlias { kPositionAlias, kPointSizeAlias, kEdgeFlagAlias, kExportAliasCount };
    int32_t Alias(ExportAlias alias) const { return aliases_[alias]; }
    void SetAlias(ExportAlias alias, int32_t number) { aliases_[alias] = number; }
    // Slot shifts of the placed interface: the pixel inputs' first slot less
    // the first input number, the V registers' likewise, and the shift of
    // loop-indexed operands.
    int32_t InputShift() const { return inputShift_; }
    int32_t VShift() const { return vShift_; }
    int32_t IndexShift() const { return indexShift_; }
    void SetIndexShift(int32_t shift) { indexShift_ = shift; }
    // The interface phases of the front-end path, after the restructuring:
    // interface reads and writes get the operands that order them (the
    // texture-kill state, the shared memory they touch, the memory a store
    // writes) and a write through an index becomes one projection per
    // number of the interface range; then the pixel inputs and the vertex
    // inputs get their slots, collected by the stage's merge in the entry
    // block, and indexed operands take the slot shifts.
    void ExpandInterfaceAccesses();
    void PlacePixelInputs();
    void PlaceVertexInputs();
    void ShiftInterfaceSlots();
    // Scratch words of the build: 32 bits, all clear at first.
    BitVector* TempBits() const { return tempBits_; }
    // The highest output number the stage's output declarations name; -1
    // without any.
    int32_t HighestOutputNumber() const { return highestOutputNumber_; }
    void NoteOutputNumber(int32_t number) {
        if (number > highestOutputNumber_) highestOutputNumber_ = number;
    }
    // A number for one more parameter export (in a pixel stage, one more
    // interpolated input): above the highest declared output and every
    // number given before, and one no parameter register of the graph has
    // (the expansion does not count the exports it makes).
    int32_t NextParameterExport();
    // 3 once the primitive index passes to or from the pixel stage; 0
    // before.
    int32_t ExportStageMarker() const { return exportStageMarker_; }
    void SetExportStageMarker(int32_t marker) { exportStageMarker_ = marker; }
    // Vertices a geometry shader may emit when its emits are limited.
    int32_t EmitLimit() const { return emitLimit_; }
    // The geometry stage's stream chain: a cut right before the end of the
    // chain goes and an emit-then-cut there becomes an emit. Answers whether
    // anything changed.
    bool OptimizeEmitChains();
    void SetEmitLimit(int32_t limit) { emitLimit_ = limit; }
    int32_t ModeWord() const { return modeWord_; }
    void SetModeWord(int32_t mode) { modeWord_ = mode; }
    uint32_t PackComponentInfo(const IRInst* inst) const;
    StageDeclarations& Declarations() { return declarations_; }
    const StageDeclarations& Declarations() const { return declarations_; }

private:
    // The reader the expansion reads while the graph is built, so that a
    // read of what the program never declared names its instruction.
    ILReader* reading_ = nullptr;
    [[noreturn]] void RefuseUndeclaredLiteral(int32_t number) const;
    // Records a block the list just took in the index by id.
    void Enlist(Block* block);
    // The live marked memory export that ends the stream chain, or null.
    IRInst* FinalMemoryExport();
    // Pieces of the subroutine inlining (SubroutineInlining.cpp). Only a
    // subroutine whose exit follows its entry in the block list, in front
    // of the program's exit, is moved, inlined or deleted.
    bool HoldsWholeSubroutine(const Block* entry) const;
    void DeleteSubroutine(Block* entry);
    bool SpliceSubroutine(Block* entry, Block* call);
    void CloneBlockInsts(Block* source, Block* clone);
    void CloneSubroutineAt(Block* entry, Block* call);
    // Pieces of the flag transfers (ControlTransfers.cpp).
    void SetChainLimit();
    Block* EnsureSimpleSuccessor(Block* block);
    Block* FindConstructExitWithLast(Block* start, Block** last, Block** beforeLast);
    Block* FindEnclosingHeader(Block* block, Block** arm);
    Block* FindEnclosingIfHeader(Block* block, Block** arm);
    // Whether the walk on from `construct` ends at the end of the inlined
    // body of `depth` (a return of that body leaves up to there).
    bool EndsInlinedBody(Block* construct, int32_t depth);
    // Whether a walk of the lowering stops at `block` as at a construct end.
    bool EndsWalk(const Block* block) const;
    IRInst* FlagConstant(float value);
    VRegInfo* NewFlag(Block* home);
    void SetFlagAfter(VRegInfo* flag, Block* block, IRInst* after);
    Block* WrapUnderFlag(Block* before, Block* start, Block* last, Block* end, VRegInfo* flag);
    void LowerControlTransferChain(Block* target, Block* from, VRegInfo* flag, bool continueMode);
    void LowerBreakToFlag(VRegInfo* flag, Block* loopEnd);
    void AddBreakFlagUpdate(Block* loop, VRegInfo* flag);
    bool RestructureLoopExits(bool breaks);
    void FoldEmptyTransfer(Block* transfer, Block* footer);
    Block* SplitAfter(IRInst* inst);
    // The plain block a construct is entered from, made on that edge when
    // the construct is entered from anything else.
    Block* PlainBlockInFront(Block* header);

    // The state the build starts from: both free-register maps full, the
    // scratch words clear, the literal index and the ranges empty.
    void PrepareBuild();
    void CreateFreeRegs();
    ArenaHashMap& LiteralIndex();
    void IndexLiteral(IRInst* entry);
    // Pieces of the interface phases (InterfacePlacement.cpp).
    void CloseInterfaceRange();
    IRInst* NewInterfaceMerge();
    void TakeSlot(VRegInfo* reg, int32_t slot);
    void ProjectIndexedWrite(IRInst* inst);
    VRegInfo* PixelInputRegister(int32_t number);
    static void Widen(NumberRange& range, int32_t number) {
        if (number < range.low) range.low = number;
        if (number > range.high) range.high = number;
    }

    FrontEndSession* compiler_;
    int32_t stageKind_;
    StageDeclarations declarations_;
    uint32_t flags_ = 0;
    uint32_t flags2_ = 0;
    DListNode head_;
    DListNode tail_;
    Block* entryBlock_ = nullptr;
    Block* exitBlock_ = nullptr;
    ArenaHashMap regTable_;
    // The registers of the table with a small number of type 0 and no key
    // extra (the program's temporaries), found without the hash: the
    // expansion looks one up for nearly every operand. The table only
    // gains entries, so a register found once stays the one of its key.
    static constexpr int32_t kCachedNumbers = 256;
    VRegInfo* smallRegisters_[kCachedNumbers] = {};
    ArenaVector<VRegInfo*>* regList_ = nullptr;
    ArenaHashSet markedInsts_;
    int32_t highestMarkedNumber_ = -1;
    int32_t visitMark_ = 0;
    int32_t useCountBase_ = 0;
    int32_t phiCount_ = 0;
    // The phis the value form's insertion walk made, where no other phi was
    // ever made: in the graph's order, and by block id whether a block
    // starts with any. The walks after it read these instead of every
    // block's first instruction. Null outside RunSSAPipeline, or where
    // phis made before may lie anywhere.
    struct InsertedPhis {
        ArenaVector<IRInst*>* phis;
        const uint8_t* startsWithPhis;
        uint32_t blocks;
        int32_t count;
    };
    const InsertedPhis* insertedPhis_ = nullptr;
    bool StartsWithPhi(const Block* block) const;
    void CutDecidedIf(Block* header);
    void LinkBlockValues(Block* block);
    // The definition of `reg` current in the walk, made in the entry block
    // when there is none yet.
    IRInst* ReachingDefinition(VRegInfo* reg);
    // A plain block on the edge from `from` to `to`, next to `anchor` in the
    // list and at its loop depth; it dominates `to` and `from` dominates it.
    Block* PlainBlockOnEdge(Block* from, Block* to, Block* anchor, bool afterAnchor);
    // Fills the export record an appended instruction writes, if any.
    void RecordExport(IRInst* inst);

    IRInst* exports_[kExportRecordCount] = {};
    bool defaultDepthExportMade_ = false;
    Block* inlineEndBlock_ = nullptr;
    ArenaVector<IRInst*>* pendingTransfers_ = nullptr;
    IRInst* falseValue_ = nullptr;
    IRInst* trueValue_ = nullptr;
    uint32_t keepAfterReturn_ = 0;
    int32_t transfersLowered_ = 0;
    int32_t instructionsSunk_ = 0;
    int32_t samplesHoisted_ = 0;
    uint32_t maxSunkMemoryReads_ = 0;
    uint32_t chainLimit_ = 0;
    // The inlining depth whose body ends (and shallower) stop the walks of
    // the transfer being lowered; a loop's exits and a case's breaks stay
    // inside a body, meeting only the ends of bodies they call.
    static constexpr int32_t kNoBodyEnds = -1;
    int32_t walkDepth_ = kNoBodyEnds;
    bool hasSubroutineBlocks_ = false;
    int32_t unreachableRemoved_ = 0;
    int32_t loopsUnwrapped_ = 0;
    int32_t copiesPropagated_ = 0;
    int32_t operandsFolded_ = 0;
    int32_t valuesMerged_ = 0;
    int32_t branchesDecided_ = 0;
    bool valuesLinked_ = false;
    // Kept while the structure's clean-up runs, null once the graph changed.
    // The tree lives in an arena of the clean-up's own that goes back with
    // it: a pass that drops many constructs builds many trees, and in the
    // pass arena they would stay until the compile's end.
    bool keepNeverLeftTree_ = false;
    NeverLeftTree* neverLeftTree_ = nullptr;
    bool (*cleanUpStepHook_)(CFG*, void*) = nullptr;
    void* cleanUpStepData_ = nullptr;
    Arena* neverLeftArena_ = nullptr;
    ValueTable* valueTable_ = nullptr;
    int32_t phisRemoved_ = 0;
    int32_t entryDefinitionsMade_ = 0;
    IRInst* defaultValue_ = nullptr;
    // Links a new entry-block definition into the walk's current values.
    ILCombineContext* EnterEntryDefinition(IRInst* inst, VRegInfo* reg);
    // The compute ids (ComputeIdDefinitions.cpp): each id's instructions
    // appended to the entry block after those of the ids it reads, each
    // one's sources reading the definitions current in the walk.
    ILCombineContext* CreateComputeIdDefinition(VRegInfo* reg);
    IRInst* ComputeIdPhysicalLoad(VRegInfo* reg, uint32_t* swizzle);
    IRInst* NewEntryWriter(int32_t opcode, VRegInfo* dst, uint64_t mask);
    void ReadInEntry(IRInst* inst, int32_t i, VRegInfo* reg, uint64_t swizzle);
    void ReadLiteralInEntry(IRInst* inst, int32_t i, const uint32_t values[4]);
    void ReadFloatLiteralInEntry(IRInst* inst, int32_t i, const float values[4]);
    void EnterNewLiteral(IRInst* inst, int32_t i);
    ILCombineContext* PlaceComputeIdInst(IRInst* inst);
    // A system value the wave starts with (SystemValueDefinitions.cpp):
    // physical register `number`, loaded once at the start of the entry
    // block (the translation makes of the load what the stage's wave holds
    // in that register), and a move of it through `swizzle` into `reg`.
    ILCombineContext* MoveSystemValueInEntry(VRegInfo* reg, int32_t number, uint32_t swizzle);
    ILCombineContext* CreateStandardIndexDefinition(VRegInfo* reg);
    ILCombineContext* CreatePrimitiveIndexDefinition(VRegInfo* reg);
    ILCombineContext* CreateGsInstanceIdDefinition(VRegInfo* reg);
    ILCombineContext* CreateOutputControlPointDefinition(VRegInfo* reg);
    // A domain stage's location (DomainLocationDefinition.cpp).
    ILCombineContext* CreateDomainLocationDefinition(VRegInfo* reg);
    VRegInfo* LoadDriverConstants(uint32_t element);
    IRInst* physicalLoads_[kPhysicalRegisters] = {};
    int32_t primitiveIndexRegister_ = -1;
    uint32_t primitiveIndexComponent_ = 0;
    VRegInfo* dispatchSizeTemp_ = nullptr;
    VRegInfo* groupSizeTemp_ = nullptr;
    int32_t deadRuns_ = 0;
    int32_t removedPerRun_[32] = {};
    DbgMap* dbgMap_ = nullptr;
    SCDebugMap* outputMap_ = nullptr;
    Block** preorder_ = nullptr;
    Block** postorder_ = nullptr;
    DominatorAnswers dominance_;
    ArenaVector<Block*> listedById_;
    uint32_t orderCount_ = 0;
    ArenaVector<void*>* retainedValues_ = nullptr;
    BitVector* registerMaps_[2] = {};
    ArenaVector<IRInst*>* literalEntries_ = nullptr;
    // Component word -> the literal entries that hold it, oldest first.
    ArenaHashMap literalIndex_;
    LiteralTable* literalValues_ = nullptr;
    BitVector* tempBits_ = nullptr;
    NumberRange interfaceRange_ = {INT32_MAX, -1};
    NumberRange vRange_ = {INT32_MAX, -1};
    NumberRange placedInterfaceRange_ = {INT32_MAX, -1};
    NumberRange placedVRange_ = {INT32_MAX, -1};
    NumberRange extraRange_ = {0, -1};
    int32_t interfaceRegType_ = 0;
    int32_t aliases_[kExportAliasCount] = {-1, -1, -1};
    int32_t inputShift_ = 0;
    int32_t vShift_ = 0;
    int32_t indexShift_ = 0;
    uint32_t highestRegisterIndex_ = 0;
    BitVector* freeRegs_[2] = {};
    int32_t highestInputSlot_ = -1;
    uint32_t inputSlotMask_ = 0;
    int32_t modeWord_ = 0;
    int32_t emitLimit_ = 1;
    uint32_t rangeFlags_ = 0;
    int32_t highestOutputNumber_ = -1;
    int32_t parameterExports_ = -1;
    int32_t exportStageMarker_ = 0;
    IRInst* stageMerge_ = nullptr;
    IRInst* posAlloc_ = nullptr;
    IRInst* interpAlloc_ = nullptr;
};

} // namespace sc
