#pragma once
#include "SCInstVisitor.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCFetchSetup;
class SCBlock;
struct SCBlockHazards;
struct SCWaitcntState;
class WhileLoop;
class SCEmitter;
class SCInst;
class SCInstFlatBase;
class SCInstMemBuf;
class SCInstScalarMem;
class SCInstVectorAlu;
class SCOperand;
class SCTargetInfo;

// Per-block record of the assembler pass, on the block's pass-data pointer.
// Every block of a long program has one, made together before the walks,
// so its size is what the stage's first touch of them costs: no room is
// kept for what only some stages record.
struct SCBlockAssemblerPhaseData {
    explicit SCBlockAssemblerPhaseData(Arena* arena) : code(arena) {}

    // The block's hardware words, branch words last.
    ArenaVector<uint32_t> code;
    // With debug information asked for: the IL position and the word
    // offset in the block of each instruction that starts a new position;
    // made with the block's first row.
    ArenaVector<int32_t>* lineRows = nullptr;
    // The wait-state trackers, made when the block is encoded; writes still
    // pending at the block's end. Given back once the last successor that
    // merges from them is encoded.
    SCBlockHazards* hazards = nullptr;
    // The wait-counter scoreboard (whether this walk processed the block is
    // below, with the other flags): made when the wait walk first reaches
    // the block, none before (a block not reached has nothing pending), and
    // given back once no block that merges from it is walked again.
    SCWaitcntState* waitcntState = nullptr;
    int32_t estimatedDwords = 0;
    // ALU (vector, scalar, moves) and memory (vector, scalar) instructions
    // counted while encoding the block.
    int32_t aluCount = 0;
    int32_t memoryCount = 0;
    int32_t startDword = 0;
    // Just past the block, with the words reserved for its final branch.
    int32_t endDword = 0;
    // Words reserved for the final branch while its form is not known.
    int32_t reserved = 0;
    // The block's place in the layout, and in the wait walk's order.
    int32_t layoutIndex = 0;
    int32_t walkPlace = 0;
    bool waitcntVisited = false;
    // Its instructions were prepared: estimated, and their records reset.
    bool prepared = false;
    bool encoded = false;
    bool endsWithBarrier = false;
    // The block's last emittable instruction is a vector-memory (scalar-memory) clause note.
    bool endsWithVmemNote = false;
    bool endsWithSmemNote = false;
    bool noLoopAlign = false;
};

// Per-instruction record, created where a rule needs one.
struct SCInstAssemblerPhaseData {
    // Expected to take two dwords.
    bool longForm = false;
    // First of a run of more than eight two-dword instructions: starts on an even dword.
    bool alignEven = false;
    // Waits asked of the wait-counter walk before the instruction.
    bool waitAll = false;
    bool waitLgkm = false;
    bool waitExpLgkm = false;
    bool waitVm = false;
    bool waitSpare = false;
};

// Per loop: the full wait a loop whose waits keep changing gets in its
// latch, and how many times in a row the walk went round it again.
struct SCLoopRegionWaitcntPhaseData {
    SCInst* forcedWait = nullptr;
    int32_t passCount = 0;
};

// The last pass of a stage compile: lays the blocks out, encodes every
// instruction through the visitor operations of its class and the
// generation's emitter, relaxes the branches and writes the program with its
// register counts into the shader information. The instruction word
// emitters call back after each instruction they write (the hazard step)
// and raise the flag of an operand they cannot encode.
// Whether a buffer or image access runs under the resource-validity skip:
// one without a sampler, a load marked for the type check (unless option
// 111 turns that off), or under option 139 one reading (a store: writing)
// a resource of unchecked type.
bool NeedsResourceSkip(const SCInst& inst, MachineSession& compiler);

class SCDebugMap;

class SCAssembler : public SCInstVisitor {
public:
    // With a compiler the emitter of its generation is made; without one
    // (emitter tests) the object only takes the emitters' call-backs.
    explicit SCAssembler(MachineSession* compiler = nullptr);

    // Encodes the current stage; answers true when an operand could not be
    // encoded (the pass manager fails the compile then).
    bool Run();
    // The generation's share of the vertex stage's fetch-shader call; none
    // by default.
    void SetFetchSetup(SCFetchSetup* setup) { fetchSetup = setup; }

    // Whether the instruction produces words (pseudo instructions and
    // instructions marked removed do not).
    bool IsEmittable(const SCInst& inst) const;

    // Per-class encoders.
    void VisitScalarOpp(SCInstScalarOpp& inst) override;
    void VisitScalarOp1(SCInstScalarOp1& inst) override;
    void VisitScalarOp2(SCInstScalarOp2& inst) override;
    void VisitScalarOpk(SCInstScalarOpk& inst) override;
    void VisitScalarOpc(SCInstScalarOpc& inst) override;
    void VisitVectorOp1(SCInstVectorOp1& inst) override;
    void VisitVectorOp2(SCInstVectorOp2& inst) override;
    void VisitVectorOp2MadXk(SCInstVectorOp2MadXk& inst) override;
    void VisitVectorOp3(SCInstVectorOp3& inst) override;
    void VisitVectorOpc(SCInstVectorOpc& inst) override;
    void VisitVectorOp2Cndmask(SCInstVectorOp2Cndmask& inst) override;
    void VisitVectorOp2CarryIn(SCInstVectorOp2CarryIn& inst) override;
    void VisitVectorAluDPP(SCInstVectorAluDPP& inst) override;
    void VisitVectorInterp(SCInstVectorInterp& inst) override;
    void VisitExport(SCInstExport& inst) override;
    void VisitScalarOppMisc(SCInstScalarOppMisc& inst) override;
    void VisitScalarMemLoad(SCInstScalarMemLoad& inst) override;
    void VisitScalarMemStore(SCInstScalarMemStore& inst) override;
    void VisitScalarMemAtomic(SCInstScalarMemAtomic& inst) override;
    void VisitScalarMemOther(SCInstScalarMemOther& inst) override;
    void VisitFlatLoad(SCInstFlatLoad& inst) override;
    void VisitFlatStore(SCInstFlatStore& inst) override;
    void VisitFlatAtomic(SCInstFlatAtomic& inst) override;
    void VisitGlobalLoad(SCInstGlobalLoad& inst) override;
    void VisitGlobalStore(SCInstGlobalStore& inst) override;
    void VisitGlobalAtomic(SCInstGlobalAtomic& inst) override;
    void VisitScratchLoad(SCInstScratchLoad& inst) override;
    void VisitScratchStore(SCInstScratchStore& inst) override;
    void VisitTbufLoad(SCInstTbufLoad& inst) override;
    void VisitTbufStore(SCInstTbufStore& inst) override;
    void VisitUbufLoad(SCInstUbufLoad& inst) override;
    void VisitUbufStore(SCInstUbufStore& inst) override;
    void VisitUbufAtomic(SCInstUbufAtomic& inst) override;
    void VisitDataShareLoad(SCInstDataShareLoad& inst) override;
    void VisitDataShareStore(SCInstDataShareStore& inst) override;
    void VisitDataShareAtomic(SCInstDataShareAtomic& inst) override;
    void VisitDataShareGlobalWaveSync(SCInstDataShareGlobalWaveSync& inst) override;
    void VisitImageSample(SCInstImageSample& inst) override;
    void VisitImageGather4(SCInstImageGather4& inst) override;
    void VisitImageLoad(SCInstImageLoad& inst) override;
    void VisitImageStore(SCInstImageStore& inst) override;
    void VisitImageMisc(SCInstImageMisc& inst) override;
    // Image atomics (SCAssemblerImageAtomic.cpp).
    void VisitImageAtomic(SCInstImageAtomic& inst) override;
    // Indexed register reads and writes, and their loops over per-lane
    // indices (SCAssemblerIndexedMoves.cpp).
    void VisitInternalOpn(SCInstInternalOpn& inst) override;
    void VisitInternalCF(SCInstInternalCF& inst) override;
    void VisitInternalMisc(SCInstInternalMisc& inst) override;
    // Memory and image classes without an encoder of their own reach these:
    // dropping one would lose its access, so the encoding fails instead
    // (SCAssemblerUnencoded.cpp).
    void VisitHsaMem(SCInstHsaMem& inst) override;
    void VisitImage(SCInstImage& inst) override;
    // The resource-validity skip around a buffer or image access
    // (SCAssemblerResourceSkip.cpp): the opening sequence when the access
    // needs it, answering whether it was written, and the closing one.
    // Under option 127: the block's buffer loads and stores that ask for
    // it run in skip mode while their offset is past the buffer's records;
    // loads read zeros there.
    void WrapRobustBufferAccess(SCBlock* block);
    bool BeginResourceSkip(const SCInst& inst);
    void EndResourceSkip(bool started);
    // A call through the register pair holding its target, and a
    // subroutine's return through its return address (SCAssemblerCalls.cpp).
    void EncodeRegisterCall(SCInst& inst);
    void EncodeReturn(SCInst& inst);
    // One step of the scalar division loop (SCAssemblerDivisionStep.cpp).
    void EncodeDivisionStep(SCInst& inst);
    // Image instructions (SCAssemblerImage.cpp).
    uint32_t ImageOpcodeField(const SCInstImage& inst);
    static uint32_t ImageChannelMask(const SCInstImage& inst);
    void EncodeImage(SCInstImage& inst);
    // Whether a byte offset fits the immediate field of scalar memory.
    bool ScalarOffsetFits(int64_t value) const;

    // The rewrites of the IR before encoding (SCAssemblerRewrites.cpp):
    // kills, and the pixel stage's EXEC restore before its final export.
    void SplitVectorMoves64(SCBlock* block);
    // The lane mask's size and whether 64-bit vector moves are split, asked
    // once for every block's loop pseudos.
    struct LoopMaskForm {
        int laneMask = 0;
        bool splitMoves64 = false;
    };
    LoopMaskForm LoopMasks() const;
    // Expands the block's loop pseudos; answers the last of the pieces the
    // block was split into.
    SCBlock* ExpandLoopMasks(SCBlock* block, const LoopMaskForm& form);
    void RewriteBeforeEncoding();
    void ExpandKill(SCBlock* block, SCInst* kill);
    void SplitAfterBlockAddress(SCBlock* block, SCInst* inst);
    void InsertExportExecRestore();
    // The vertex stage's call of its fetch shader (SCAssemblerFetchCall.cpp).
    void InsertFetchShaderCall();
    // The per-block records every later step uses, and each block's
    // instructions prepared (tests of one step make them alone; Run makes
    // the records first and prepares each block as its walk reaches it).
    void PrepareBlocks();
    void MakeBlockRecords();
    void PrepareBlock(SCBlock* block);
    // The wait-counter walk over the whole stage (SCAssemblerWaitcnt.cpp):
    // wait-counter instructions are placed, updated or removed in the IR.
    void InsertWaitcnts();
    void ComputeBlockWaitcnts(SCBlock* block);
    void MergeWaitcntStates(SCBlock* block);
    // The block's scoreboard, made (or taken from those given back) on first use.
    SCWaitcntState& WaitcntState(SCBlock* block);
    void PlaceWaitcnt(SCInst* inst, SCWaitcntState* state);
    void NoteWaitcntEvents(SCInst* inst, SCWaitcntState* state);
    void RequestVmWait(SCInst* inst);
    void RequestLgkmWait(SCInst* inst);
    // Memory ordering (SCAssemblerMemoryOrdering.cpp): the scope and order
    // of a block's memory instructions and fences become wait requests, glc
    // bits, cache invalidates and waiting fences, before the wait walk.
    void ApplyMemoryOrdering(SCBlock* block);
    void ApplyMemoryOrdering(SCInst* inst, uint32_t scope, uint32_t order, bool opt8);
    // A new instruction of `opcode` directly after `after`, in its block.
    SCInst* InsertAfter(SCInst* after, uint32_t opcode);
    // A first-level cache invalidate after `after` that waits for vector
    // memory first.
    SCInst* InsertCacheInvalidate(SCInst* after);
    // A fence after `after` that waits for vector memory (respectively the
    // scalar and data-share counter); it emits no word of its own.
    void InsertFenceWithVmWait(SCInst* after);
    void InsertFenceWithLgkmWait(SCInst* after);
    // Outstanding operations a counter can count (0 vm, 1 lgkm, 2 exp, 3 spare).
    int32_t WaitCounterLimit(int counter) const;

    // The patchable sequence of a colour export in one export format (0-9),
    // written into buffer in the emitter's direct mode: conversions, no-ops
    // up to n words, the export last. Answers true when the probe flag left
    // the no-ops out; words gives the sequence's length.
    bool EncodeColorExport(SCInstExport& inst, uint32_t format, uint32_t* buffer, uint32_t n, bool vm, bool probe,
                           uint32_t& words);
    // The export target field of an export's destination.
    uint32_t ExportTargetCode(const SCInst& inst);

    // Operand codes of the source and destination fields; an operand without
    // one fails the encoding and gives 0.
    uint32_t SrcCode(const SCInst& inst, uint32_t i, uint32_t dwordOffset);
    uint32_t VectorSrcCode(const SCInst& inst, uint32_t i);
    uint32_t Literal32Code(uint32_t value);
    uint32_t VectorDstCode(const SCInst& inst, uint32_t i);
    uint32_t ScalarDstCode(const SCInst& inst, uint32_t i, uint32_t dwordOffset);
    uint32_t LaneMaskDstCode(const SCInst& inst, uint32_t i);
    void EmitWaitStates(uint32_t n);
    void CountAluStatistics(const SCInst& inst);
    // The longest and shortest entry-to-exit paths by instruction count
    // (SCAssemblerPathStatistics.cpp), into the shader information.
    void ComputePathStatistics();

    // One instruction issued: the wait-state windows move on by one.
    virtual void AdvanceHazards();
    void SetEncodeFailed() { encodeFailed = true; }

    // The program after Run: dwords of every block in list order.
    const uint32_t* Program() const { return program_; }
    uint32_t ProgramDwords() const { return programDwords_; }

    static SCBlockAssemblerPhaseData* Data(const SCBlock* block);
    static SCInstAssemblerPhaseData* Data(const SCInst* inst);

    MachineSession* compiler = nullptr;
    SCFetchSetup* fetchSetup = nullptr;
    bool encodeFailed = false;
    SCEmitter* emitter = nullptr;
    SCTargetInfo* target = nullptr;
    SCBlock* currentBlock = nullptr;
    // The records of the outputs each instruction writes, marked as the
    // instructions are encoded; null when nobody keeps them.
    SCDebugMap* debugMap = nullptr;
    // The stage asked for debug information: line rows are recorded.
    bool debugRows = false;
    int32_t vectorRegisterCount = 0;
    int32_t scalarRegisterCount = 0;
    uint64_t hazardSteps = 0;

    // Where the exports went, for their done bits and the colour patch record.
    int32_t positionExportWord = 0;
    SCBlock* positionExportBlock = nullptr;
    bool hasColorExportPatch = false;
    bool lastPixelExportIsColor = false;
    int32_t lastColorTarget = 0;
    int32_t colorExportWord[8] = {};
    SCBlock* colorExportBlock[8] = {};
    int32_t lastPixelExportWord = 0;
    SCBlock* lastPixelExportBlock = nullptr;

    // Error codes of the compile's error path.
    static constexpr int kErrorOpcodeUnavailable = 33;
    static constexpr int kErrorSkipOutOfRange = 39;

private:
    uint32_t ImmediateCode(const SCOperand& op, uint32_t bytes);
    // The 8-bit register field of a compact vector form: a vector register only.
    uint32_t VectorRegisterField(const SCInst& inst, uint32_t i);
    // The three-operand form of a one- or two-source instruction.
    void WriteVop3(const SCInstVectorAlu& inst, uint32_t hwOpcode, uint32_t sources);
    // The two-source vector form: one word where the operands allow it, the
    // three-operand word otherwise, with the carry-out lane mask it writes.
    void EncodeTwoSourceAlu(SCInstVectorAlu& inst);
    // The sub-dword (SDWA) form where a source needs an extension or the
    // result is sign-extended; true when the instruction is handled (written,
    // or failed because the generation cannot encode what it asks).
    bool WriteSubDwordForm(SCInstVectorAlu& inst, uint32_t hw, uint32_t sources, bool compactOpcode);
    uint32_t Hw(uint32_t opcode) const;
    SCInstAssemblerPhaseData* EnsureData(SCInst* inst);
    // A block's trackers, made on first use (or taken from those given back).
    SCBlockHazards& Hazards(SCBlock* block);
    void ReleaseHazards(SCBlock* block);
    // Whether a block's trackers start from its predecessors' pending writes.
    bool HazardsCrossEdges() const;
    void EncodeScalarMemory(SCInstScalarMem& inst, uint32_t opcode, bool load, uint32_t data, uint32_t glc);
    uint32_t ScalarDataCode(const SCInst& inst);
    // The hardware opcode of a scalar-memory atomic: by its operation when it
    // names one (0 when the generation has none), else the table's.
    int32_t ScalarAtomicHwOpcode(const SCInst& inst) const;
    // Buffer helpers (SCAssemblerBufferMemory.cpp): the address register
    // field (0 when the access reads none), the immediate offset and the
    // resource field.
    uint32_t BufferAddressField(const SCInstMemBuf& inst);
    uint32_t BufferOffsetField(const SCInstMemBuf& inst);
    uint32_t BufferResourceField(const SCInst& inst, uint32_t i);
    // Flat-family helpers (SCAssemblerFlatMemory.cpp).
    uint32_t ScalarBaseCode(const SCInst& inst, uint32_t k);
    void NoteFlatAccess(SCInstFlatBase& inst, bool store, bool atomic, uint32_t dataBytesOver);
    void WriteGlobal(SCInstFlatBase& inst, uint32_t opcode, uint32_t glc, uint32_t vdst, bool hasData);
    void WriteScratch(SCInstFlatBase& inst, uint32_t vdst, bool hasData);
    SCLoopRegionWaitcntPhaseData* LoopData(WhileLoop* loop);
    // Export encoding helpers (SCAssemblerExport.cpp).
    uint32_t ColorPatchSize();
    // Keeps the instruction when it is a patchable colour export: the first
    // rewrite walk notes every instruction, so the patch size needs no walk
    // of its own.
    void NoteColorExport(SCInst* inst);
    void CopyExportWords(const uint32_t* words, uint32_t count, bool notePixelExport);
    bool InMainExit() const;
    void WriteExportDoneBits();

    // The blocks in layout order, the next to encode, and where each block's
    // trackers go back (SCAssembler.cpp).
    struct LayoutWalk;
    // Memory ordering, wait counts and encoding, block by block: each block
    // is ordered as the wait walk first reaches it, and the blocks the walk
    // has settled are encoded in layout order while their instructions are
    // still in the caches. Branch targets are laid out after every block is
    // sized, so no block waits for a later one.
    void AssembleBlocks();
    // The wait walk; with a layout, the steps around it block by block.
    void WalkWaitcnts(LayoutWalk* layout);
    void StartLayout(LayoutWalk& walk);
    // Encodes the blocks in layout order up to the first the wait walk has
    // not reached (every block with `all`).
    void EncodeWalkedBlocks(LayoutWalk& walk, bool all);
    // A block's size estimate, from its instructions as they were before
    // memory ordering and the wait walk added any.
    int32_t EstimatedDwords(SCBlock* block);
    void EncodeBlock(SCBlock* block, SCBlockAssemblerPhaseData* previous, int32_t& extra);
    // Words reserved for the branch that ends a block, and how many of them a
    // short form gives back; -1 for a branch this pass does not lay out.
    int32_t BranchReservation(const SCInst& branch, int32_t& shrink) const;
    void AlignLoopHeader(SCBlock* block, SCBlockAssemblerPhaseData* data, SCBlockAssemblerPhaseData* previous,
                         int32_t extra);
    // Branch layout (SCAssemblerBranches.cpp): the branch that ends a block
    // is noted when the block is encoded, and its form and target are fixed
    // up from those notes once every block is sized: the block's record, the
    // branch and its target's record.
    struct BranchFixup {
        SCBlockAssemblerPhaseData* data;
        SCInst* branch;
        const SCBlockAssemblerPhaseData* target;
        // MayBeShort of the branch, asked while its block is encoded: each
        // round of the relaxation read every branch again, from memory on a
        // long program.
        bool mayBeShort;
    };
    void NoteFinalBranch(SCBlock* block);
    void RelaxBranches();
    // Whether the final branch of a block can take its one-word form at all.
    bool MayBeShort(const SCInst& branch) const;
    void WriteBranches();
    void WriteBranch(const BranchFixup& fixup);
    void WriteSkipBranchTarget();
    void WriteProgram();
    void WriteRegisterCounts();
    // The line table of the code, delivered in client memory as the
    // stage's debug image (SCAssemblerDebugImage.cpp).
    void WriteDebugImage();
    void Bind(SCBlockAssemblerPhaseData* data);
    void WriteNop(uint32_t waitStates);
    // Wait states for the reads of a loop header whose writes lie at the
    // end of a block branching back to it, which was encoded before them.
    void DrainBackEdgeHazards(SCBlock* block);
    bool SkipBranchWanted() const;

    Arena* arena_ = nullptr;
    const uint32_t* program_ = nullptr;
    uint32_t programDwords_ = 0;
    // Scoreboards saved at kills; they count at the main exit.
    ArenaVector<SCWaitcntState*>* waitcntSnapshots_ = nullptr;
    // The wait walk's own visit stamp: a block carrying it was reached by
    // this walk. Kept apart from the graph's current stamp, which any step
    // the walk runs (preparing and encoding blocks) may take anew. The marks
    // are still the blocks' own stamps: a step that marks blocks with a
    // stamp of its own, or takes one as the stamps wrap, unmarks those the
    // walk reached.
    uint32_t waitWalkStamp_ = 0;
    // Trackers no block still merges from, emptied for the next block.
    ArenaVector<SCBlockHazards*>* freeHazards_ = nullptr;
    // Likewise the scoreboards: on a long program one board a block, each
    // touched first as the walk reached it, was several megabytes written
    // fresh from memory, where the boards in use at once are those of the
    // blocks still to merge from.
    ArenaVector<SCWaitcntState*>* freeWaitcntStates_ = nullptr;
    // Words of every patchable colour-export sequence of the stage; 0 until
    // the first one is written.
    uint32_t colorPatchSize_ = 0;
    // Every block's record in layout order, and the branches to fix up in
    // that order.
    ArenaVector<SCBlockAssemblerPhaseData*>* blockData_ = nullptr;
    ArenaVector<BranchFixup>* fixups_ = nullptr;
    // Each block by its place in the layout, with what the walks over every
    // block read of it: the places of its successors and predecessors, and
    // its innermost loop. Made with the records, in the one walk that reads
    // the blocks themselves: on a long program each later walk that read
    // every block's own record for its edges missed the cache on each one.
    struct BlockTable {
        explicit BlockTable(Arena* arena) : successors(arena), predecessors(arena) {}
        static constexpr uint32_t kNone = 0xffffffffu;
        uint32_t count = 0;
        SCBlock** blocks = nullptr;
        WhileLoop** loops = nullptr;
        // Block i's successors are successors[firstSuccessor[i]] up to
        // successors[firstSuccessor[i + 1]], in the order of its list; an
        // empty entry or a block out of the list is left out. Likewise the
        // predecessors.
        uint32_t* firstSuccessor = nullptr;
        uint32_t* firstPredecessor = nullptr;
        ArenaVector<uint32_t> successors;
        ArenaVector<uint32_t> predecessors;
    };
    BlockTable* blockTable_ = nullptr;
    // The stage's patchable colour exports in layout order; null until a
    // walk gathered them.
    ArenaVector<SCInst*>* colorExports_ = nullptr;
};

// The block-label target of a branch: its first source that is a label.
SCBlock* BranchTarget(const SCInst& branch);
// The block-address pseudo: the address of the block its source 0 names,
// into its destination pair; it ends its block and is laid out as a branch.
bool IsBlockAddress(const SCInst& inst);

} // namespace sc
