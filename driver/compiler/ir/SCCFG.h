#pragma once
#include "SCBlockTreeLinks.h"
#include "support/ArenaVector.h"
#include "support/IRListNode.h"

#include <bitset>
#include <functional>
#include <cstdint>
#include <string>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;
class FuncRegion;
class WhileLoop;
class IfThenElse;
class IfWithBreak;
class ObjectDescriptor;
class ScratchGlobalObjectDescriptor;
class RegisteredInstSet;
class PointerHashMap;
class SCBlockIndex;
class SCBlockLayout;
class SCKeptDominators;
class SCKeptPostOrder;
class SCOperandUseMap;

// A numbered control-flow construct that branch instructions refer to.
class SCControlFlowConstruct {
public:
    SCControlFlowConstruct(MachineSession& compiler, int32_t constructId) : compiler(&compiler), id(constructId) {}

    // An argument, result or return-address record of a subroutine's
    // construct: two marker words (the entry's type, then its register), a
    // reserved word and the byte size.
    struct Entry {
        uint32_t word0 = 0;
        uint32_t word1 = 0;
        uint32_t word2 = 0;
        uint32_t bytes = 0;
    };
    // The arguments (first list) and results (second list) in call order;
    // the lists are made in the instruction arena on first use.
    void AddEntryToFirstList(const Entry& entry);
    void AddEntryToSecondList(const Entry& entry);
    uint32_t FirstListSize() const { return firstList ? firstList->Size() : 0; }
    uint32_t SecondListSize() const { return secondList ? secondList->Size() : 0; }
    const Entry& FirstListAt(uint32_t i) const { return firstList->At(i); }
    const Entry& SecondListAt(uint32_t i) const { return secondList->At(i); }
    // Entry types by register class: 2 and 5 vector, 3 and 4 scalar; 6
    // and every other type hold no register of either.
    static constexpr uint32_t kVectorClassCode = 1;
    static constexpr uint32_t kScalarClassCode = 2;
    static uint32_t EntryClassCode(const Entry& entry);
    // The end (register + byte size / 4) of the highest register that an
    // argument, a result or the return entry of the class occupies; 0 when
    // none does.
    uint32_t HighestRegister(uint32_t classCode) const;

    // The main program's interface is of kind 5 (the register allocator
    // marks it); a subroutine's has another kind.
    static constexpr uint32_t kMainProgramKind = 5;

    MachineSession* compiler;
    int32_t id;
    // kMainProgramKind for the main program's construct; a subroutine's
    // keeps 0. An entry's first word is its kind (1 not known yet, 2 vector
    // and 3 scalar wanted, 4 scalar and 5 vector assigned, 6 no register),
    // its second the first register once assigned.
    uint32_t kind = 0;
    ArenaVector<Entry>* firstList = nullptr;
    ArenaVector<Entry>* secondList = nullptr;
    Entry returnAddress;
    bool hasReturnAddress = false;
    // On a call stack, the scalar register a subroutine's caller hands its
    // frame register over in and the subroutine gives its stack back in at
    // its exit.
    Entry stackRegister;
    bool hasStackRegister = false;
    bool registersAssigned = false;
    // The function's memory on the call stack: objects it defines at entry
    // (addressed up from the stack register) and its own frame, whose
    // children are the areas of the calls it makes. Null when empty.
    ObjectDescriptor* localArea = nullptr;
    ObjectDescriptor* frameArea = nullptr;
    // The allocator's save counts that size the registers a frame keeps:
    // scalar dwords saved and given back, vector lanes saved and given
    // back (whole registers of a wave count lanes).
    uint32_t frameCounters[4] = {0, 0, 0, 0};
};

// The control-flow graph of one shader stage: blocks in layout order, the
// functions, the registered instructions, constructs, object descriptors with
// the scratch layout, and the table of preloaded-value definitions.
class SCCFG {
public:
    static constexpr uint32_t kEntryValueSlots = 38;

    explicit SCCFG(MachineSession& owner);
    SCCFG(const SCCFG&) = delete;
    SCCFG& operator=(const SCCFG&) = delete;

    static void InitFlags(std::bitset<10>& flags, MachineSession& compiler);

    // Blocks and functions.
    SCBlock* FirstBlock() const;
    SCBlock* LastBlock() const;
    SCBlock* AppendNewBlock();
    // Room in the arrays by block id for `n` blocks in all, for a graph
    // whose size is known roughly ahead; more still grow them.
    void ReserveBlocks(uint32_t n);
    SCBlock* NewBlockAfter(SCBlock* block);
    SCBlock* NewBlockBefore(SCBlock* block);
    void RemoveBlock(SCBlock* block);
    // Moves a block of the list to another place in it; edges stay.
    void MoveBlockBefore(SCBlock* block, SCBlock* before);
    void MoveBlockAfter(SCBlock* block, SCBlock* after);
    uint32_t CountBlocks() const;
    // The blocks and edges by block id, made on first need and again after
    // an edge or the block list changed.
    const SCBlockIndex& BlockIndex();
    // Every edit of an edge list or of the block list notes itself here, so
    // the block index is made again before its next use.
    void NoteEdgeEdit() { ++edgeEdits; }
    // Every edit of a branch (put in, taken out, a target changed) or of an
    // instruction after one notes itself here: with the edge and list edits
    // it tells whether the layout edges still follow the blocks' ends.
    void NoteBranchEdit() { ++branchEdits; }
    // The layout edges were built from the graph as it stands now.
    void NoteAltEdgesBuilt() { altEdgesBuiltAt = {true, edgeEdits, listEdits, branchEdits}; }
    bool AltEdgesCurrent() const {
        return altEdgesBuiltAt.built && altEdgesBuiltAt.edges == edgeEdits && altEdgesBuiltAt.list == listEdits &&
               altEdgesBuiltAt.branches == branchEdits;
    }
    // The blocks ending in a branch on zero EXEC, the last in layout order
    // first, listed by a walk that has every block's end at hand (the exec
    // clean-up's): a later walk asks only these, where one down the layout
    // read every block's record and last instruction. No other block ends
    // so while no block was put in, taken out or moved and no branch was
    // edited since; null once one was. The lists are given room for `most`
    // entries at once: grown entry by entry from their first room, a list
    // of some thousand blocks was copied a dozen times into fresh arena
    // memory, each copy's lines a write miss on a large program.
    void StartSkipBranchEnds(uint32_t most) {
        skipBranchEndsAt.built = false;
        skipBranchEnds.Clear();
        skipBranchTargets.Clear();
        skipBranchEnds.Reserve(most);
        skipBranchTargets.Reserve(most);
    }
    // Each listed block's branch target (null where the branch names no
    // block), taken as the listing walk reads the branch: a target changes
    // only by an edit of its branch, which ends the list, so the walk that
    // asks the list reads neither the branch's source slots nor its label.
    void ListSkipBranchEnd(SCBlock* block, SCBlock* target) {
        skipBranchEnds.PushBack(block);
        skipBranchTargets.PushBack(target);
    }
    void NoteSkipBranchEndsListed() { skipBranchEndsAt = {true, 0, listEdits, branchEdits}; }
    const ArenaVector<SCBlock*>* SkipBranchEnds() const {
        const bool current =
            skipBranchEndsAt.built && skipBranchEndsAt.list == listEdits && skipBranchEndsAt.branches == branchEdits;
        return current ? &skipBranchEnds : nullptr;
    }
    // The targets, entry by entry, of the list SkipBranchEnds hands out.
    SCBlock* const* SkipBranchTargets() const { return skipBranchTargets.Data(); }
    // The blocks holding phis, in list order, listed by a walk that reads
    // every block's count of them (the SSA steps' last): a later walk for
    // phis reads only these, where one down the list read every block. No
    // other block holds one while no block was put in, taken out or moved
    // and none came to hold its first phi since; null once one did. A
    // listed block may have lost its phis since.
    ArenaVector<SCBlock*>& StartPhiBlocks() {
        phiBlocksAt.built = false;
        phiBlocks.Clear();
        return phiBlocks;
    }
    void NotePhiBlocksListed() { phiBlocksAt = {true, listEdits, blocksGainingPhis}; }
    const ArenaVector<SCBlock*>* PhiBlocks() const {
        const bool current =
            phiBlocksAt.built && phiBlocksAt.list == listEdits && phiBlocksAt.gaining == blocksGainingPhis;
        return current ? &phiBlocks : nullptr;
    }
    // The phis a wide phi split may apply to (four vector dwords, two
    // sources), each with its block's last phi, listed in list order by the
    // walk that lists the blocks holding phis: the split then reads these in
    // place of the blocks. Current while no block was put in, taken out or
    // moved and no phi was linked, unlinked, moved, given a destination or
    // had its source slots grown or shrunk since; null once one was. A
    // listed phi may have stopped being wide by an edit of its destination
    // operand in place: the split checks each one as it reads it.
    struct ListedWidePhi {
        SCInst* phi;
        SCInst* lastPhi;
    };
    ArenaVector<ListedWidePhi>& StartWidePhis() {
        widePhisAt.built = false;
        widePhis.Clear();
        return widePhis;
    }
    // Lists the wide phis among the `held` phis `b` leads with.
    void ListWidePhis(SCBlock* b, uint32_t held);
    void NoteWidePhisListed() { widePhisAt = {true, listEdits, phiEdits}; }
    const ArenaVector<ListedWidePhi>* WidePhis() const {
        const bool current = widePhisAt.built && widePhisAt.list == listEdits && widePhisAt.phis == phiEdits;
        return current ? &widePhis : nullptr;
    }
    // The list for the split, which edits it as it goes: null from then on.
    ArenaVector<ListedWidePhi>* TakeWidePhis() {
        if (WidePhis() == nullptr) return nullptr;
        widePhisAt.built = false;
        return &widePhis;
    }
    void NotePhiEdit() { ++phiEdits; }
    // The blocks in list order, taken on first need and again after the
    // block list changed. A walk that edits the list while it walks the
    // layout must not ask for it again before it is done.
    const SCBlockLayout& Layout();
    // An empty layout, in the instruction arena, for a walk down the whole
    // list to fill with the blocks it meets, in the order it meets them;
    // made before the walk's first edit of the list.
    SCBlockLayout& NewWalkedLayout();
    // Keeps the walked layout as the graph's, so that the next Layout() need
    // not follow the links again, where the walk's edits of the list only
    // added blocks below the one it stood at. It is kept only when it holds
    // as many blocks as the list and the list had no block taken out or
    // moved since the layout was made: with insertions alone the list keeps
    // its order, so a walk down it that met as many blocks as it holds met
    // every block in the list's order; a block added above the walk, or any
    // removal or move, would leave a layout that skips or misplaces a block.
    void KeepLayout(SCBlockLayout& walked);
    // The post order a pass walked last, kept in the instruction arena for
    // a later pass to read while no edge changed (SCKeptPostOrder).
    SCKeptPostOrder& KeptPostOrder();
    FuncRegion* FirstFunction() const;
    FuncRegion* NextFunction(const FuncRegion* func) const;
    // Makes a function over two blocks and links it at the end of the list.
    FuncRegion* AddFunction(SCBlock* entry, SCBlock* exit);
    // Whether `target` is called from `from`'s blocks through a chain of one
    // or more calls (a function calls itself only through some call).
    bool CallsThrough(const FuncRegion* from, const FuncRegion* target) const;
    // The function a block's closing call enters; null for a block that
    // ends in no call of a function's entry.
    FuncRegion* CalleeOf(const SCBlock* block) const;
    // The function (the main program's included) whose entry a call's
    // target label names; null for a call through a register or of a
    // block no function starts at.
    FuncRegion* FunctionCalledBy(const SCInst* call) const;
    SCBlock* MainFuncEntry() const;
    SCBlock* MainFuncExit() const;

    // Registered instructions.
    bool ContainsInst(const SCInst* inst) const;
    SCInst* FindOrAddInstById(SCInst* inst);
    void RemoveInstById(const SCInst* inst);
    void SetMarkedInstA(SCInst* inst);
    void SetMarkedInstB(SCInst* inst);
    // Input definitions (the opcode below) linked in one of this graph's
    // blocks, kept by every insertion into a block and every removal from
    // one: the passes that look for the few of them need not walk every
    // instruction of the entry block. Verify compares them with the blocks.
    static constexpr uint32_t kOpcodeInputDefinition = 320;
    const RegisteredInstSet& InputDefinitions() const { return *inputDefinitions; }
    void NoteInputDefinitionLinked(SCInst* inst);
    void NoteInputDefinitionUnlinked(const SCInst* inst);
    // The stage's entry definitions by marked slot (null when absent): the
    // stage prologue keeps them there, the user-data layout gives them their
    // registers.
    static constexpr uint32_t kSlotPixelPrimitiveMask = 6;
    static constexpr uint32_t kSlotPixelPrimitiveMaskM0 = 24;
    // A pixel stage with an ordered section: the overlap word, the mask of
    // the quad groups and the exiting wave's number the wait reads.
    static constexpr uint32_t kSlotPixelOrderedGroups = 13;
    static constexpr uint32_t kSlotPixelOrderedOverlap = 14;
    static constexpr uint32_t kSlotPixelExitingWave = 15;
    static constexpr uint32_t kSlotComputeThreadId = 7;
    static constexpr uint32_t kSlotComputeGroupId = 8;
    // The hull stage's tessellation-factor buffer offset.
    static constexpr uint32_t kSlotHullFactorOffset = 3;
    // The hull stage's off-chip buffer offset (off-chip tessellation).
    static constexpr uint32_t kSlotHullOffchipOffset = 4;
    // The data-share limit the older generations read from M0.
    static constexpr uint32_t kSlotDataShareLimit = 26;
    static constexpr uint32_t kSlotExportRingOffset = 1;
    static constexpr uint32_t kSlotGeometryRingOffset = 2;
    static constexpr uint32_t kSlotGeometryWaveId = 25;
    // The merged wave information of the newest generation's merged
    // programs (the thread counts of both halves and the wave's id), LS-HS
    // and ES-GS.
    static constexpr uint32_t kSlotMergedWaveInfoLsHs = 5;
    static constexpr uint32_t kSlotMergedWaveInfoEsGs = 7;
    // Stream output of the vertex stage: the configuration word (its lane
    // count in bits 16-22), the first record the wave writes, each buffer's
    // byte offset (20 + buffer) and the mask of the lanes that write.
    static constexpr uint32_t kSlotStreamOutConfig = 18;
    static constexpr uint32_t kSlotStreamOutWriteIndex = 19;
    static constexpr uint32_t kSlotStreamOutOffset0 = 20;
    static constexpr uint32_t kSlotStreamOutLanes = 33;
    SCInst* MarkedSlot(uint32_t slot) const { return slot < markedInsts.Size() ? markedInsts.At(slot) : nullptr; }
    void SetMarkedSlot(uint32_t slot, SCInst* inst) { markedInsts[slot] = inst; }

    SCControlFlowConstruct* NewControlFlowConstruct();

    // Object descriptors and the scratch layout.
    ObjectDescriptor* NewObjectDescriptor();
    ScratchGlobalObjectDescriptor* NewScratchGlobalObjectDescriptor();
    ScratchGlobalObjectDescriptor* NewScratchObjectDescriptor(uint32_t count, uint32_t dwordsPerElement);
    void AssignScratchOffset(ScratchGlobalObjectDescriptor* descriptor);
    void ResetScratchLayout();
    void ResizeLastScratch(uint32_t dwords);
    ObjectDescriptor* ObjectDescriptorAt(uint32_t id);
    uint64_t ScratchSize() const;
    // Descriptor N in placement order of the scratch area (null where none was placed).
    ScratchGlobalObjectDescriptor* GetObjectDescriptor(uint32_t n) { return scratchList[n]; }

    // Whole-graph operations.
    // Fills the dominator-tree links only; a pass that asks dominance
    // queries builds its own SCDominanceInfo over them. Where neither the
    // graph nor the links changed since the last build, the links stand.
    // Answers the count of builds that wrote the links: two calls that
    // answer the same count left the same tree.
    uint32_t BuildDominators();
    // The next BuildDominators writes the links again even where nothing
    // changed: for timing or checking the build itself over one graph.
    void ForgetDominators();
    // Takes out the blocks a walk found can never run and the branches into
    // them; conditionals left with one arm become straight code in their
    // enclosing region, and so do the blocks that stay of a region whose
    // header goes (SCCFGUnexecuted.cpp). True when anything changed;
    // the dominators are then stale.
    bool RemoveUnexecutedBlocks(const std::function<bool(const SCBlock*)>& executable);
    // Lets each region's parent link skip regions that hold no block.
    bool ReparentRegions();
    // Dominance frontier of every block, indexed by block id, from the
    // immediate-dominator links (BuildDominators or an SCDominator must have
    // filled them); in the pass arena. Blocks not reached from an entry have
    // an empty frontier and appear in none.
    ArenaVector<ArenaVector<SCBlock*>*>* ComputeDominanceFrontiers();
    // Fills `frontiers` (indexed by block id; null where a block has none)
    // with every block's dominance frontier, join blocks in the order found.
    // With `includeSelf` a loop header is in its own frontier.
    static void ComputeDominanceFrontiers(SCCFG& graph, ArenaVector<ArenaVector<SCBlock*>*>& frontiers,
                                          bool includeSelf);
    // Appends the blocks reached from `start` in depth-first post-order, not
    // walking through `stop` (appended when reached); answers how many. The
    // alternate edges are followed when asked for and built. With
    // `loopBodyFirst` a loop header's body comes before its exit in the
    // reversed order. `ids`, when given, takes the lowest and the highest id
    // of the blocks appended (left as it was when none is), read as each is
    // appended, where a walk of the list after it would read every block's
    // record again.
    struct IdRange {
        uint32_t lowest = UINT32_MAX;
        uint32_t highest = 0;
    };
    static uint32_t CollectPostOrder(bool useAlternate, SCBlock* start, SCBlock* stop, ArenaVector<SCBlock*>& out,
                                     bool loopBodyFirst, IdRange* ids = nullptr);
    // The same walk for every function, last to first, entry to exit.
    static uint32_t CollectPostOrderAll(bool useAlternate, SCCFG& graph, ArenaVector<SCBlock*>& out,
                                        bool loopBodyFirst);
    // A 12-byte scalar load becomes a 16-byte one, or (when the option asks
    // for it) an 8-byte and a 4-byte load joined into the original operand.
    void SplitWideScalarLoad(SCInst* load);
    // Adds the bytes of the vector memory loads feeding a vertex or domain
    // stage's exports to the stage statistics (position and parameter
    // fetch bytes).
    void CountExportFeedingLoadBytes();
    // Records in the vertex-stage information whether the exported
    // viewport index is the same in every lane with the instance's inputs
    // taken as uniform (passes/StageInputFacts.cpp).
    void TestUniformExportSlot();
    // Gives the input pseudo of the system input (or a move of its dword
    // out of a wider one, which its readers of that dword then read); null
    // when the entry block defines none.
    SCInst* IsolateSystemInput(uint32_t input, SCOperandUseMap& uses);
    // Notes each if whose branch compares a constant-buffer dword with a
    // constant in the stage result's input entries.
    void RecordConstantBranchInputs();
    // An unlinked extract of the single bit of (valueInst's source
    // valueSlot) at the offset (offsetInst's source offsetSlot), into a new
    // vector temporary of `dwords` dwords.
    SCInst* BuildBitExtractFromSrcs(uint32_t dwords, const SCInst* valueInst, uint32_t valueSlot,
                                    const SCInst* offsetInst, uint32_t offsetSlot);
    // Copies the blocks (in that order) behind `after`: entered at the copy
    // of firstEntry, left from the copy of lastExit to after's old first
    // successor. Dominators below the splice are the caller's to recompute.
    void CloneBlocksAfter(const ArenaVector<SCBlock*>& sources, SCBlock* after, SCBlock* firstEntry, SCBlock* lastExit,
                          PointerHashMap& blockMap, PointerHashMap& valueMap);
    // Sets the pass-data pointer of every block, its region, instruction and
    // destination operand to null (or to a recognisable pattern when stale
    // reads are being hunted).
    void ResetPhaseData();
    bool MergeWithSuccessor(SCBlock* block, bool moveOwners);
    // Moves the straight chain first..last (one entry from a predecessor of
    // first, one exit to a successor of last) to follow `after`.
    void MoveChainAfter(ArenaVector<SCBlock*>& blocks, SCBlock* after, SCBlock* first, SCBlock* last);
    // A fresh stamp: a walk marks the blocks it reaches with it, and only
    // the newest is current. Before the counter would reach the value an
    // unstamped block holds, every block's stamp is cleared, so no stale
    // stamp can ever equal a new one.
    uint32_t NewVisitStamp();
    uint32_t NextVisitMark() { return NewVisitStamp(); }
    // Consistency of edges, instruction owners, phis, regions and the
    // dominator links; an empty text when the graph is sound.
    std::string Verify() const;
    // In debug builds, stops the process with Verify's text when a pass has
    // left the graph broken; nothing in release builds.
    void VerifyAfterPass(const char* pass) const;
    // The passes from wave control flow on make and move the EXEC writes,
    // and turn masks and temporaries into registers: in debug builds, stops
    // the process naming the pass when an instruction's marks of its
    // destinations (EXEC, their side) differ from its destinations (one
    // walk of the program); nothing in release builds.
#ifdef NDEBUG
    void VerifyDstMarksAfterPass(const char*) const {}
#else
    void VerifyDstMarksAfterPass(const char* pass) const;
#endif
    // How copy propagation's mark reads the graph: over the sources the fold
    // walk recorded by id, which pays once the graph's objects no longer fit
    // the cache, or over the instruction objects themselves, cheaper below
    // that size; by default chosen from the number of instructions made.
    enum class CopyMark : uint8_t { BySize, Objects, Recorded };
    bool PropagateCopies(CopyMark mark = CopyMark::BySize);
    // Lets an if header's branch test a lane mask directly where its
    // condition was that mask selected into 0/-1 and compared with 0.
    bool SimplifyIfConditions();
    // Splits a four-dword phi of two four-part combines into one phi per
    // dword and a combine after the phis; true when one was split.
    bool SplitWidePhis();
    // Marks what the position and the vertex-pipeline stores depend on:
    // their sources' definitions and the branches and loop exits that decide
    // whether a marked instruction runs (instruction flag FlagMarked).
    void FinishTranslatedCFG();

    // The pixel stage's system values: 15 entries (position x-w, line
    // stipple, coverage, front face, ancillary data, the seven barycentric
    // modes), each the first vector register the wave receives it in, or -1
    // when the shader reads none of it; the counter advances by the
    // registers handed out.
    static constexpr uint32_t kSystemValueEntries = 15;
    void AssignSystemValueRegisters(uint32_t& counter, int32_t (&table)[kSystemValueEntries]);
    // Gives each system-value definition of the main entry block its
    // register; answers the vector registers the values take.
    uint32_t PlaceSystemValueRegisters();
    // Late in the back end, once optimisation removed inputs: the system
    // values the removals asked for are placed again.
    void PackInterfaceSlots();
    // Lane-mask temporaries that give short encodings become VCC before
    // allocation (passes/VccAllocation.cpp); true when one did. With
    // carriesOnly only the carry of an add or subtract with carry competes,
    // and compares and selects keep their scalar pairs.
    bool AllocateVcc(bool carriesOnly = false);
    // Whether every reader of a VCC value still finds it there (no write
    // of VCC or kept call between them in the block): an empty text when
    // so, else the first reader that does not. Debug builds check it after
    // each allocation and stop the process, as after a pass.
    std::string VerifyVccReaders() const;
    void VerifyVccAfterAllocation() const;
    // After the first expansion: the inputs preloaded in vector registers
    // from the target's first movable register on move down into the
    // lowest registers nothing writes, their input records with them.
    // Answers whether one moved.
    bool PackInputVectorRegisters();
    // Hardware workarounds the driver asks for (passes/BufferStoreBoundsChecks,
    // ScratchBoundsChecks, MinMaxDenormals); each answers whether it changed
    // the shader. The bounds checks append a lane mask of the lanes that may
    // access memory as the instruction's last source.
    bool AddBufferStoreBoundsChecks();
    bool AddScratchBoundsChecks();
    bool FixMinMaxDenormals();
    // Whether the min/max denormal fix-up would follow the instruction by a
    // multiplication by 1.0.
    bool MinMaxNeedsDenormFix(const SCInst& inst);
    // Each memory instruction whose last source is such a lane mask moves
    // into the then arm of an if on it (passes/MemoryLaneMasks.cpp).
    bool GuardMaskedMemoryAccesses();

    // Structural builders: they cut a block and put a construct between the
    // halves, keeping regions, dominators and the block list consistent.
    SCBlock* SplitBlockAt(SCBlock* block, SCInst* inst);
    WhileLoop* InsertWhileLoop(SCBlock* block, SCInst* inst, bool headerExits);
    IfThenElse* InsertIfThenElse(SCBlock* block, SCInst* inst);
    // Makes the bits of `mask` in dword `dword` of the instruction's source
    // equal value << shift (or valueInst's result shifted, when given) in a
    // copy built before the instruction, which the source then reads.
    void EmitSourceFieldFixup(SCInst* inst, uint32_t slot, uint32_t dword, uint32_t shift, uint32_t mask,
                              uint32_t value, SCInst* valueInst);
    IfWithBreak* InsertIfWithBreak(WhileLoop* loop, SCBlock* block, SCInst* inst);

    MachineSession* compiler;
    IRListNode blocksHead;
    IRListNode blocksTail;
    IRListNode functionsHead;
    IRListNode functionsTail;
    ArenaVector<SCInst*> markedInsts;
    std::bitset<10> flagWord;
    // The program's functions call each other (set when a call block is
    // recorded in its callee's function): with the call-stack option on,
    // they do so through a stack.
    static constexpr size_t kStateCalls = 1;
    void SetStateBit1() { flagWord.set(kStateCalls); }
    // Wave control flow is lowered: the lowering built every block's
    // alternate edges, which then follow the layout.
    static constexpr size_t kStateWaveLowered = 9;
    int32_t blockCount = 0;
    // The blocks' tree links by id.
    SCBlockTreeLinks treeLinks;
    // Every block made, by id, those taken out of the list too. Blocks are
    // carved one after another as they are made, so this is their order in
    // memory: a walk of the list asks by it for the blocks it meets next.
    ArenaVector<SCBlock*> madeBlocks;
    // By id, whether the block is in the list: a walk that asks ahead by id
    // reads through none that is out, some of which the merge has destroyed.
    ArenaVector<uint8_t> listedById;
    // By id, each block's instruction counts as it keeps them itself
    // (SCBlock::instsLinked, controlInstsLinked) and its last instruction,
    // updated at every link, unlink and merge with the block's: a walk that
    // asks only these of the blocks in layout order reads this dense array
    // and the layout's ids, where it read a line or two of every block.
    struct LinkedCounts {
        uint32_t insts = 0;
        uint32_t controls = 0;
        SCInst* last = nullptr;
    };
    ArenaVector<LinkedCounts> linkedById;
    // By id, how many phis the block's instruction list holds, kept by every
    // link, unlink and move of an instruction and by the merge of blocks: a
    // walk that looks only for phis passes a block counting none without
    // reading its instructions, and asks ahead for nothing of it. Verify
    // holds the counts against the lists.
    ArenaVector<uint32_t> phisById;
    // By id, what the block's instructions mark it for (SCBlock::ExecWritten,
    // LaneMaskRead), set as an instruction goes in or is given what marks it,
    // joined by the merge of blocks, never cleared: a walk that asks only
    // these of the blocks in layout order reads this dense array and the
    // layout's ids, where it read the block's last line.
    enum BlockMark : uint8_t { kMarkExecWritten = 1, kMarkLaneMaskRead = 2 };
    ArenaVector<uint8_t> marksById;
    // Links of a phi into a block that counted none (and merges that gave a
    // block its successor's phis where it held none).
    uint32_t blocksGainingPhis = 0;
    // Every link, unlink and move of a phi, and every edit of a linked phi's
    // destination slot or source slot count.
    uint32_t phiEdits = 0;
    uint32_t edgeEdits = 0;
    uint32_t branchEdits = 0;
    struct EditCounts {
        bool built = false;
        uint32_t edges = 0, list = 0, branches = 0;
    };
    EditCounts altEdgesBuiltAt;
    // The last dominator build's graph and links, made with the first build.
    SCKeptDominators* keptDominators = nullptr;
    SCKeptPostOrder* keptPostOrder = nullptr;
    uint32_t dominatorBuilds = 0;
    SCBlockIndex* blockIndex = nullptr;
    // Edits of the block list alone (every insertion, removal and move), and
    // the count at the layout's last take.
    uint32_t listEdits = 0;
    // The blocks in the list. An insertion adds one to it and to the edits,
    // so the edits less this count grow only by removals and moves.
    uint32_t listedBlocks = 0;
    uint32_t layoutAtEdit = 0;
    SCBlockLayout* layout = nullptr;
    int32_t constructCount = 0;
    uint32_t visitStamp = 0;
    // The path statistics walk has recorded a complete path.
    bool pathRecorded = false;
    // Interface reads (opcode 280) made while this graph was the current
    // one: none made means none to resolve, and the resolution's walk of
    // every instruction is skipped.
    uint32_t interfaceReadsMade = 0;
    // Image operations and buffer memory operations made while this graph
    // was the current one: the 16-bit conversion folding applies to nothing
    // else, and skips its walk of every instruction while none was made.
    uint32_t imageOrBufferAccessesMade = 0;
    // Scalar memory loads made so: the constant branch inputs are loaded by
    // one, and their walk of the if headers is skipped while none was made.
    uint32_t scalarMemoryLoadsMade = 0;
    // Per-lane selects made so: the if-condition simplification takes apart
    // only a branch on a select's compare, and skips its walk while none was
    // made.
    uint32_t laneSelectsMade = 0;
    // Packed two-half operations made so: only their halves of one register
    // are merged before the renaming, and that step's walk of every
    // instruction is skipped while none was made.
    uint32_t packedTwoHalfMade = 0;
    // Instructions with an EXEC destination put into a block of this graph,
    // or given one while in a block (never lowered, by removals neither),
    // input definitions aside: while none was, EXEC is written only as the
    // program's input, and the walks that look for another write of it are
    // skipped.
    uint32_t execWritersLinked = 0;
    // Destinations SetDst made lane mask temporaries in place (their
    // readers follow, unmarked): while none was, the instructions marked as
    // reading one are all that do before allocation, and a count of those
    // reads passes over the others' sources.
    uint32_t laneMasksGivenInPlace = 0;
    RegisteredInstSet* registeredInsts;
    RegisteredInstSet* inputDefinitions;
    int32_t minRegisteredId = 0x7FFFFFFF;
    int32_t maxRegisteredId = static_cast<int32_t>(0x80000000u);
    SCInst* markedInstA = nullptr;
    SCInst* markedInstB = nullptr;
    SCInst* translationInstA = nullptr;
    SCInst* translationInstB = nullptr;
    uint32_t translationValues[3] = {};
    SCInst* translationInstC = nullptr;
    ArenaVector<SCControlFlowConstruct*> constructs;
    ArenaVector<ObjectDescriptor*> descriptors;
    ScratchGlobalObjectDescriptor* scratchGlobal = nullptr;
    ArenaVector<ScratchGlobalObjectDescriptor*> scratchList;
    ArenaVector<SCBlock*> skipBranchEnds;
    ArenaVector<SCBlock*> skipBranchTargets;
    EditCounts skipBranchEndsAt;
    ArenaVector<SCBlock*> phiBlocks;
    struct PhiBlocksStamp {
        bool built = false;
        uint32_t list = 0, gaining = 0;
    };
    PhiBlocksStamp phiBlocksAt;
    ArenaVector<ListedWidePhi> widePhis;
    struct WidePhisStamp {
        bool built = false;
        uint32_t list = 0, phis = 0;
    };
    WidePhisStamp widePhisAt;
    SCInst** entryValues = nullptr;
    uint8_t inputFlagA = 0;
    uint8_t inputFlagB = 0;
    uint32_t instStamp = 0;
    // Dwords the compute stage asks to keep free at the start of scratch.
    uint32_t computeScratchReserveDwords = 0;
    // The instruction that sets up the scratch offset, and the extra scratch
    // area some targets keep behind the shader's own (both set by the back end).
    SCInst* scratchOffsetSetup = nullptr;
    void* extraScratch = nullptr;
    // Elements of the driver's lists when the driver placed them (0 when the
    // compiler laid out user data itself), and elements in extended tables.
    uint32_t driverElementCount = 0;
    uint32_t extElementCount = 0;

private:
    SCBlock* NewBlock();
    void LinkBlockBetween(IRListNode* before, IRListNode* after, SCBlock* block);
    void ReplaceMarked(SCInst*& slot, SCInst* inst);
};

} // namespace sc
