#pragma once

#include "frontend/MachineAssembler.h"
#include "ilexpand/ComputeIds.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class CFG;
class CFRegion;
class FrontEndSession;
class MachineSession;
class SCBlock;
class SCInst;
class SCInstExport;
class VRegInfo;
class SCOperand;
struct ImageAddressPart;
struct UavRecord;

// The common translator of the front-end graph into machine IR: the graph's
// blocks arrive in list order and each one's instructions become machine
// instructions at the current machine block. A form it does not build yet
// ends the compile as not supported, naming the front-end opcode, so the
// path never hands on a half-translated program.
class IRTranslator : public MachineAssembler, private ComputeIds::Host {
public:
    // The counters the caller adds into the graph's own.
    static constexpr int kCounterCount = 7;

    explicit IRTranslator(FrontEndSession* compiler);

    void Init(TranslationContext* context, uint32_t unitPosition, FrontEndSession* compiler) override;
    void BeginTranslation() override;
    void EndTranslation() override;
    uint32_t Counter(int i) const { return counters_[i]; }
    // Blocks translated since the translation began, and the if and loop
    // headers among them.
    uint32_t BlocksTranslated() const { return counters_[0]; }

    void TranslateBlock(Block* block) override;
    void TranslateInstructions(Block* block, bool flag) override;
    // A barrier where the threads meet has no machine form yet: passing
    // over it would let them run on past it.
    void TranslateSyncBarrier(Block* block, FrontEndSession* compiler) override;
    void TranslateInst(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    void EmitExport(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    void EmitMove(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    void EmitIndexedMove(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    void EmitKill(IRInst*, Block*, FrontEndSession*) override {}
    void EmitCompareKill(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    void EmitBufferLoad(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    void EmitTextureOp(IRInst* inst, Block* block, FrontEndSession* compiler) override;

    void TranslateLoopHeader(Block* header, FrontEndSession* compiler) override;
    void TranslateIfHeader(Block* header, FrontEndSession* compiler) override;
    void TranslateStaticIfHeader(Block* header, FrontEndSession* compiler) override;
    void TranslateIfFooter(Block* block, FrontEndSession* compiler) override;
    void StaticIfFooterPrologue(Block*, FrontEndSession*) override {}
    void TranslateJumpTableHeader(Block* block, FrontEndSession* compiler) override;
    void TranslateJumpTableFooter(Block* block, FrontEndSession* compiler) override;
    void TranslateLoopFooter(Block* block, FrontEndSession* compiler) override;
    void TranslatePostLoopFooter(Block* block, FrontEndSession* compiler) override;
    void TranslateBreak(Block* block, FrontEndSession* compiler) override;
    void TranslateContinue(Block* block, FrontEndSession* compiler) override;

    // The table loads of the newest generation's interface; the common
    // translator has none.
    virtual void EmitFirstTableLoad() {}
    virtual void EmitSecondTableLoad() {}
    virtual void EmitThirdTableLoad() {}

protected:
    // One component's byte of a swizzle or write-mask word, and the letter
    // a written component carries there.
    static uint8_t ComponentByte(uint64_t word, uint32_t c) { return static_cast<uint8_t>(word >> (8 * c)); }
    static constexpr uint8_t kWrittenLetter = 'w';
    // Footers, breaks and continues: the block's instructions.
    void TranslateBlockBody(Block* block);
    // Ends the compile as not supported at a form not built yet.
    [[noreturn]] void Unsupported(int32_t opcode) const;
    FrontEndSession* Compiler() const { return compiler_; }
    MachineSession* Machine() const;
    // The colour targets a pixel program can export.
    static constexpr int32_t kColorTargets = 8;
    // Ends the program: the exports' numbers and the defaults the hardware
    // needs of the stage.
    void FinishExports();
    // Where the next machine instruction goes.
    SCBlock* CurrentBlock() const { return current_; }
    // The machine value the translation made for a front-end definition;
    // null when it made none.
    VRegInfo* MachineValueOf(IRInst* def) const;

private:
    // A machine source: a value and its swizzle and modifiers, or an
    // immediate's bits.
    struct AluSource {
        VRegInfo* value = nullptr;
        uint32_t swizzle = 0x03020100u;
        bool negate = false;
        bool absolute = false;
        bool immediate = false;
        uint32_t bits = 0;
    };
    static constexpr int32_t kMaxAluSources = 4;
    VRegInfo* NewMachineTemp();
    // One machine instruction at the current block writing `mask` of `dst`.
    SCInst* EmitAlu(uint32_t machineOpcode, int32_t opcode, VRegInfo* dst, uint32_t mask, const AluSource* sources,
                    int32_t count, bool clamp);
    void EmitModifiedMove(int32_t opcode, VRegInfo* dst, uint32_t mask, const AluSource& source, bool clamp);
    void SetCondition(SCInst* compare, uint32_t condition, int32_t opcode) const;
    VRegInfo* SourceValue(IRInst* inst, int32_t i);
    void RecordValue(IRInst* def, VRegInfo* value);
    void EmitLiteral(IRInst* inst);
    // A vertex shader's fetched attribute.
    void EmitVertexInput(IRInst* inst);
    void FetchVertexAttributes(Block* block);
    // A pixel shader's interpolated inputs: each declared attribute's
    // definitions at the start, each one read interpolated in the entry
    // block in the order the program first reads them, as the direct path
    // makes them.
    void DeclarePixelInputs();
    void EmitPixelInput(IRInst* inst);
    void InterpolateInReadOrder();
    // A read of a system value the hardware gives in vector registers: a
    // copy of it at the reading instruction; null for any other definition.
    VRegInfo* ReadPixelSystemInput(IRInst* def);
    // Constant buffers: the declaration, an element's load and the
    // descriptor read once per buffer.
    void EmitMemoryDeclaration(IRInst* inst);
    void EmitConstantLoad(IRInst* inst);
    VRegInfo* ConstantBufferDescriptor(VRegInfo* buffer);
    // The resource and sampler descriptor tables: their declarations and
    // each descriptor's read, once per program.
    static bool IsDescriptorTable(const VRegInfo* reg);
    void EmitDescriptorLoad(IRInst* inst);
    // Whether a literal is read only as the index of constant-buffer loads.
    bool OnlyIndexesConstants(IRInst* literal) const;
    // Whether an instruction translated after `inst` reads `def`.
    bool ReadLater(IRInst* inst, IRInst* def) const;

    // Control flow: the machine regions of the ifs and loops being built
    // (ControlFlowTranslation.cpp) and the values their joins merge
    // (MergedValues.cpp).
    struct FlowConstruct;
    struct MergedValues;
    void PrepareMergedValues();
    bool BuildMerges(uint32_t count, bool byRegister);
    struct SoundnessGraph;
    bool MergedValuesAreSound(uint32_t count);
    bool MergedValueIsSound(int32_t root, SoundnessGraph& graph);
    static VRegInfo* TemporaryOf(const IRInst* inst);
    void SingleTemporaries(uint32_t count, ArenaVector<VRegInfo*>& single) const;
    void MarkMergedValuesUnwrittenHoldNothing(uint32_t count);
    void CheckMergedMembers();
    int32_t MergeRoot(int32_t n) const;
    int32_t MergePoint(const IRInst* inst) const;
    // The same by the instruction's number alone.
    uint32_t MergePointOf(uint32_t number) const;
    bool MergesTheSame(const IRInst* a, const IRInst* b) const;
    void Merge(IRInst* a, IRInst* b);
    bool Merged(const IRInst* inst) const;
    bool DeadMerge(const IRInst* inst) const;
    // The machine value a definition writes: its merged value, or a new one.
    VRegInfo* DefinitionValue(IRInst* def);
    bool TranslateMergeOrDead(IRInst* inst);
    bool TranslateUndefined(IRInst* inst);
    void EnterFlowBlock(Block* block);
    void LeaveFlowBlock(Block* block);
    void EmitCopiesAtEndOf(Block* block, SCBlock* where);
    uint32_t MoveOpcode() const;
    void ContinueAfter(CFRegion* region);
    FlowConstruct* PushConstruct(Block* header, CFRegion* region, bool loop);
    FlowConstruct* OpenIfOn(Block* header, VRegInfo* tested, uint32_t swizzle, bool zero);
    void BreakFromArm(uint32_t loopAt);
    // A loop counting down its integer constant's count, the loop register
    // stepping beside it.
    void OpenCountedLoop(Block* header);
    void CountIteration(const FlowConstruct* loop);
    bool IsCountedLoopExit(const Block* block) const;
    FlowConstruct* InnermostLoop() const;
    void OpenGuard();
    void CloseGuardsAt(Block* block);
    // One machine instruction of the direct path's opcode for `opcode`,
    // with the compare's condition where it has one.
    SCInst* EmitMapped(int32_t opcode, VRegInfo* dst, uint32_t mask, const AluSource* sources, int32_t count);
    void MarkMayBreak(FlowConstruct* record);

    SCInstExport* NewMachineExport(uint32_t kind, uint32_t channelKind);
    void PlaceExport(SCInstExport* exp);
    void ClearExports();
    void MarkHandled() { handled_ = true; }
    void FinishColorExports();
    // The slot of the machine export a front-end export fills, with the
    // export's kind and its channels' kind; null for an output not carried.
    SCInstExport** ExportSlotOf(IRInst* inst, uint32_t* kind, uint32_t* channelKind);
    SCInstExport** VertexExportSlotOf(VRegInfo* output, uint32_t* kind, uint32_t* channelKind);
    // The pixel stage's depth export: depth, stencil and sample mask, each
    // in its channel read from the x of its value.
    bool IsDepthOutput(int32_t type) const;
    void EmitDepthExport(IRInst* inst, VRegInfo* value);
    uint32_t DepthRegistersCarried() const;
    void FinishVertexExports();
    SCInstExport* MakeExportOf(IRInst* inst, VRegInfo* value, uint32_t kind, uint32_t channelKind);
    void EmitMiscExport(IRInst* inst, VRegInfo* value);
    // An export no channel of which the program wrote: it sends nothing.
    void DropExport(SCInstExport*& slot);
    // The exports go to the end of the program in the order the program
    // first wrote their outputs, as the direct path puts them.
    void PlaceExportsInOrder();

    FrontEndSession* compiler_;
    uint32_t unitPosition_ = 0;
    uint32_t counters_[kCounterCount] = {};
    SCBlock* current_ = nullptr;
    ArenaVector<VRegInfo*>* values_ = nullptr;
    // Whether the instruction being translated made its value or export.
    bool handled_ = false;
    SCInstExport* colorExports_[kColorTargets] = {};
    MergedValues* merged_ = nullptr;
    ArenaVector<FlowConstruct*>* constructs_ = nullptr;
    // A break placed its block's copies before it left.
    bool copiesPlaced_ = false;
    // The input definitions made at the start and the pixel stage's
    // primitive mask.
    ArenaVector<SCInst*>* inputDefinitions_ = nullptr;
    SCInst* primitiveMask_ = nullptr;
    // The vertex stage's: its position and its parameters by output
    // register.
    static constexpr int32_t kVertexOutputs = 32;
    SCInstExport* positionExport_ = nullptr;
    // The miscellaneous vector: the point size in x.
    SCInstExport* miscExport_ = nullptr;
    SCInstExport* depthExport_ = nullptr;
    SCInstExport* parameterExports_[kVertexOutputs] = {};
    // The clip and cull distances, position exports after the position;
    // each has a copy among the parameters.
    SCInstExport* distanceExports_[kVertexOutputs] = {};
    uint32_t distanceCopies_ = 0;
    // The exports translated, each with the creation number of the
    // front-end export it came from.
    struct MadeExport {
        SCInstExport* exp;
        int32_t order;
    };
    static constexpr int32_t kMaxExports = kColorTargets + 1 + kVertexOutputs;
    MadeExport made_[kMaxExports] = {};
    int32_t madeCount_ = 0;
    // The constant buffers whose descriptors the program has read.
    static constexpr int32_t kMaxBuffers = 16;
    VRegInfo* buffers_[kMaxBuffers] = {};
    int32_t bufferCount_ = 0;
    // The descriptors the program has read.
    struct ReadDescriptor {
        uint32_t kind;
        uint32_t id;
        SCInst* read;
    };
    static constexpr int32_t kMaxDescriptors = 32;
    ReadDescriptor descriptors_[kMaxDescriptors] = {};
    int32_t descriptorCount_ = 0;
    // Sampling (SampleTranslation.cpp): the descriptor a table load reads,
    // the read that holds it, and a component the front end packed into a
    // sampling instruction's coordinates, where it came from.
    void DescriptorOfLoad(IRInst* inst, uint32_t* kind, uint32_t* id) const;
    SCOperand* ReadDescriptorOf(IRInst* load, uint32_t bytes);
    SCOperand* DescriptorRead(uint32_t kind, uint32_t id, uint32_t bytes, int32_t opcode);
    ImageAddressPart PackedComponent(IRInst* inst, uint32_t component);
    // Constant buffers: an element an index register selects, and whether an
    // instruction is the sum of its index the load reads in its own form.
    void EmitIndexedConstantLoad(IRInst* inst);
    bool FoldsIntoElementLoad(IRInst* sum) const;
    // Resource queries (QueryTranslation.cpp): the size of a resource at a
    // level, a multisampled image's sample count, a buffer's element count.
    void EmitResourceSize(IRInst* inst);
    void EmitSampleInfo(IRInst* inst);
    void EmitBufferInfo(IRInst* inst);
    // The declared resource a query or load names, and its dimension.
    uint32_t QueriedResource(IRInst* inst, uint32_t* dimension) const;
    // A texel of a typed buffer.
    void EmitBufferTexelLoad(IRInst* inst);
    // A machine instruction of a query at the current block.
    void PlaceFieldInst(SCInst* inst);
    // The front-face register the front end gives the undeclared front
    // face and coverage mask, read in the entry block.
    VRegInfo* ReadFaceRegister(IRInst* load);

    // Whether the stage's outputs leave as the hardware vertex stage's
    // position and parameter exports.
    bool ExportsAsHardwareVertexStage() const;
    // The earlier value of its register a definition writes again; null
    // when it makes a value of its own.
    VRegInfo* RewrittenValue(IRInst* def);
    bool ReadByAPhi(const IRInst* def) const;
    // The register source `i` names when it reads what nothing wrote; null
    // for any other source.
    VRegInfo* UnwrittenRegister(IRInst* inst, int32_t i) const;
    // Whether a definition stands for what nothing wrote.
    static bool IsUnwritten(const IRInst* def);
    // A domain stage's read of its location: the value made at the start
    // of the program; null for any other source.
    VRegInfo* DomainLocationOf(IRInst* inst, int32_t i);
    VRegInfo* domainLocation_ = nullptr;
    // A compute stage's read of a thread or group id: the value built at
    // the start of the program (ComputeIdTranslation.cpp); null for any
    // other register. The builder asks this path for its values, its
    // entry-block placement and the dispatch constants.
    VRegInfo* ComputeIdOf(const VRegInfo* reg);
    // The front end's load of a physical register: what the stage's wave
    // holds in it (WaveRegisterTranslation.cpp), a compute wave's thread or
    // group id (ComputeIdTranslation.cpp).
    void EmitPhysicalLoad(IRInst* inst);
    void EmitComputeIdLoad(IRInst* inst);
    VRegInfo* CombineWaveDwords(SCInst* const sources[4], const int32_t bytes[4]);
    VRegInfo* VertexWaveRegister(int32_t number);
    VRegInfo* GeometryWaveRegister(int32_t number);
    VRegInfo* HullWaveRegister(int32_t number);
    VRegInfo* DomainWaveRegister(int32_t number);
    SCInst* FindSystemInput(uint32_t key) const;
    int32_t PrimitiveIdComponent(int32_t number) const;
    SCInst* PrimitiveIdInput();
    VRegInfo* NewValue() override;
    void PlaceInEntry(SCInst* inst) override;
    VRegInfo* InternalConstant(uint32_t element) override;
    ComputeIds* computeIds_ = nullptr;
    // The direct path makes a pixel stage's literals where they are
    // declared, ahead of the interpolations the body's first reads make:
    // the entry block's literals are made before anything is translated.
    void EmitDeclaredLiterals();

    // Unordered-access views (UavTranslation.cpp): a raw view's and a typed
    // buffer view's loads and stores, the slot of the view an access names,
    // and the views' memory state, defined once in the entry block.
    void EmitUavLoad(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    void EmitUavAtomic(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    uint32_t ViewOf(IRInst* inst, int32_t viewAt, bool* typed);
    // An integer atomic on a raw view (UavAtomicTranslation.cpp): the
    // direct path's buffer atomic, its old value the projection's.
    void EmitAtomic(IRInst* inst);
    SCOperand* UavMemory();
    SCInst* uavMemory_ = nullptr;

    // A typed buffer's size where the descriptor counts bytes
    // (ByteCountTranslation.cpp): the front end's division of the count by
    // the stride just after the count's read (its select, or null), built
    // whole at the count; its instructions are folded into it.
    IRInst* ByteCountDivision(IRInst* count) const;
    void FoldByteCountDivision(IRInst* count);
    bool FoldedIntoByteCount(const IRInst* inst) const;
    ArenaVector<IRInst*>* foldedDivisions_ = nullptr;

    // The slot of the view an access names, checked with the operands past
    // the access's own (UavTranslation.cpp).
    uint32_t ViewSlotOf(IRInst* inst, int32_t viewAt);
    // The view an access names: an indexed access's own (it picks a view
    // of a range by its index operand, 3), else the declaration of `slot`.
    static bool IndexedView(const IRInst* inst);
    UavRecord ViewDeclaration(const IRInst* inst, uint32_t slot);
    // Typed views of an image (UavImageTranslation.cpp): the dimension of
    // the view an access names in operand `viewAt` (0 for any other view),
    // and the direct path's load and store of all four components at its
    // integer coordinates.
    uint32_t ImageViewDimension(IRInst* inst, int32_t viewAt);
    void EmitTypedImageStore(IRInst* inst);
    void EmitTypedImageLoad(IRInst* inst);
    SCOperand* TypedImageTexel(IRInst* inst, int32_t viewAt, uint32_t* slot, uint32_t* dimension);
    // A memory access appended at the current block and registered, writing
    // all four components of a new value, which it answers.
    VRegInfo* AppendWritingNewValue(SCInst* access);
    // The resource an indexed range's sample names and the dimension the
    // instruction carries (SampleTranslation.cpp).
    uint32_t RangeResource(IRInst* inst, uint32_t* dimension) const;
    // The entry `id` plus the x of operand `operand` of a range, read at the
    // current block.
    SCOperand* RangeDescriptorRead(IRInst* inst, int32_t operand, uint32_t kind, uint32_t id, uint32_t bytes);
    // Where no sharing of a merged value is sound (MergedValues.cpp): each
    // phi a value of its own, written by copies at the end of its ways;
    // whether a definition is such a copy's source.
    void BuildPhiCopies(uint32_t count);
    bool CopiedIntoAPhi(const IRInst* def) const;
    // A geometry stage's ring handle and messages (GeometryMessageTranslation.cpp):
    // the handle's first state for its definition, a message for each emit,
    // cut or emitcut, the bound on an emit's counter, and the message that
    // ends the wave.
    static bool IsGeometryMessage(const IRInst* inst);
    VRegInfo* RingHandle() const;
    bool EmitRingHandle(IRInst* inst);
    bool TranslateGeometryMessage(IRInst* inst);
    SCOperand* GeometryWaveId();
    bool TranslateRingExport(IRInst* inst);
    SCOperand* GeometryRingOffset();
    SCOperand* GlobalTableDescriptor(uint32_t dword);
    // A read of an input vertex's attribute (GeometryInputTranslation.cpp).
    void EmitGeometryVertexFetch(IRInst* inst);
    void EmitGeometryMessage(uint32_t kind, uint32_t stream, SCBlock* block);
    void FinishGeometryMessages();
    // A machine instruction of `opcode`, and its placement at the end of
    // `block`, registered so the back end keeps it whatever reads it.
    SCInst* NewMachineInst(uint32_t opcode);
    void PlaceKept(SCInst* inst, SCBlock* block);
    // Whether a message can follow a ring export along the ring handle's
    // chain (GeometryChainTranslation.cpp): the chain members some message
    // reaches, by instruction number, found at the first question.
    bool ReachesAMessage(IRInst* exportInst);
    class BitVector* messageReached_ = nullptr;
    // The vertex reads (GeometryInputTranslation.cpp): the wave's offset
    // registers, on the newest family the extract of a vertex's half of
    // one, the data share's dwords at the offset, and the data share's
    // state at entry, which orders the loads.
    SCInst* VertexOffsetsDefinition();
    VRegInfo* OffsetBytes(VRegInfo* offset, uint32_t component);
    bool TranslatePackedVertexOffset(IRInst* inst);
    void EmitMergedVertexFetch(IRInst* inst);
    VRegInfo* DataShareDword(VRegInfo* address);
    SCInst* DataShareLimit();
    SCOperand* DataShareState();
    SCInst* dataShareMemory_ = nullptr;
    // A hull stage's control-point outputs (HullOutputTranslation.cpp): the
    // data-share stores of their components and the fence at the end that
    // has them stored before the wave ends.
    bool TranslateHullOutput(IRInst* inst);
    void FinishHullStage();
    // The patch's (y) or the output control point's (x) field of the
    // stage's second vector input, extracted once at entry.
    VRegInfo* HullInputField(bool point);
    VRegInfo* hullInputWord_ = nullptr;
    VRegInfo* hullControlPoint_ = nullptr;
    VRegInfo* hullPatch_ = nullptr;
    bool hullOutputsFenced_ = false;
    // Whether a geometry stage's stream has a translation.
    bool StreamIsTranslated(uint32_t stream) const;
    // Indexed arrays (IndexedArrayTranslation.cpp): each declared array's
    // scratch area, the value naming it and its memory state.
    void EmitArrayDeclaration(IRInst* inst);
    void NoteArrayState(IRInst* inst);
    void EmitIndexedScratchLoad(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    void EmitScratchStore(IRInst* inst, Block* block, FrontEndSession* compiler) override;
    void CheckArrayAccess(IRInst* access, int32_t arrayAt);
    class ScratchGlobalObjectDescriptor* ArrayArea(IRInst* access, int32_t number);
    SCOperand* ArrayReference(IRInst* access, int32_t number);
    VRegInfo* ArrayMemory(IRInst* access, int32_t arrayAt);
    VRegInfo* ArrayElementBytes(IRInst* access, uint32_t* fixed);
    VRegInfo* ShiftedToBytes(const AluSource& element);
    uint32_t LoadOrder(IRInst* load, uint32_t mask, uint32_t* order) const;
    static uint32_t ComponentOrder(uint32_t mask, uint32_t swizzle, uint32_t* order);
    bool OnlyIndexesElements(IRInst* def, bool arraysOnly) const;
    // The register of the innermost counted loop being translated
    // (ControlFlowTranslation.cpp); null outside one.
    VRegInfo* InnermostLoopIndex() const;
    SCInst* NewArrayAccess(IRInst* access, uint32_t opcode, VRegInfo* bytes, uint32_t offset);
    ArenaVector<class ScratchGlobalObjectDescriptor*>* arrayAreas_ = nullptr;
    ArenaVector<SCInst*>* arrayReferences_ = nullptr;
    ArenaVector<VRegInfo*>* arrayMemories_ = nullptr;
    // A domain stage's patch reads (PatchReadTranslation.cpp): the patch
    // memories' declarations, the data-share reads a combine gathers (the
    // chain's read whose combine waits for the next) and the off-chip load.
    bool EmitPatchMemoryDeclaration(IRInst* inst);
    bool TranslatePatchRead(IRInst* inst);
    void EmitDataSharePatchRead(IRInst* inst);
    static IRInst* PriorPatchRead(IRInst* inst);
    void EmitOffchipPatchRead(IRInst* inst);
    IRInst* pendingPatchRead_ = nullptr;
    SCInst* pendingCombine_ = nullptr;
    // Whether the instruction is a link of the ring handle's chain: its
    // value is the handle itself, and so is what a join merges of it.
    static bool WritesRingHandle(const IRInst* inst);
    // The bound on an emit in a loop or an if (EmitBoundTranslation.cpp):
    // the test whether vertices are left, a compare into a lane mask, and
    // the stream counters' selects on it.
    bool IsEmitBound(IRInst* test) const;
    bool TranslateEmitBound(IRInst* inst);
    // Each translated test's compare, by the test's instruction number.
    ArenaVector<SCInst*>* emitBoundMasks_ = nullptr;
    // The append counter of a view (AppendCounterTranslation.cpp): the
    // front end's marked atomic, built as the direct path's counter access.
    static bool IsAppendCounter(const IRInst* inst);
    void EmitAppendCounter(IRInst* inst);
};

} // namespace sc
