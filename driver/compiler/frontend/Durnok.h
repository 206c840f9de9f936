#pragma once

#include "HwLimits.h"

namespace sc {

class Durnok : public HwLimits {
public:
    using HwLimits::HwLimits;

    int32_t ConstantC() const override { return 1; }
    bool IsVertexOrPixelStage() const override { return StageKind() == 0 || StageKind() == 1; }
    // Durnok hands out its own constant numbers 2-127, shared by the three
    // classes.
    int32_t AllocateConstantRegister(int32_t registerClass, int32_t mode, int32_t fallback, bool mayFail) override {
        if ((registerClass == 13 && mode == 1) || registerClass == 14 || registerClass == 15)
            return NextFree(ownConstants_, ownCursor_, mayFail);
        return fallback;
    }

    int32_t LimitA() const override { return 64; }
    int32_t LimitC() const override { return 8192; }
    bool CapabilityE() const override { return true; }
    bool CapabilityH() const override { return true; }
    bool CapabilityM() const override { return true; }
    bool CapabilityO() const override { return true; }
    int32_t ConstantD() const override { return 3; }
    int32_t ConstantE() const override { return 8; }
    int32_t ConstantH() const override { return 4; }
    int32_t ConstantI() const override { return 1; }
    int32_t ExportOpcode() const override {
        return (StageKind() == 0 || StageKind() == 5) && RunsAsExportStage() ? 830 : 39;
    }
    bool IsExportStageVertex() const override { return StageKind() == 0 && RunsAsExportStage(); }

    int32_t InternalResourceA(int32_t* out) const override;
    int32_t InternalResourceB() const override;
    int32_t InternalResourceC() const override;
    int32_t InternalResourceD() const override;
    int32_t InternalResourceBase() const override { return 4096; }
    int32_t InternalResource4098() const override { return 4098; }
    int32_t InternalResource4099() const override { return 4099; }
    int32_t InternalResource4104() const override { return 4104; }
    int32_t InternalConstantBuffer() const override { return 4103; }
    int32_t InternalEntryVector(int32_t entry) const override;
    int32_t InternalEntryComponent(int32_t entry) const override;

    int32_t StageDescriptorValueB() const override { return DescriptorValue(1); }
    int32_t StageDescriptorValueC() const override { return DescriptorValue(2); }
    int32_t StageDescriptorValueD() const override { return DescriptorValue(3); }
    int32_t StageDescriptorValueE() const override { return DescriptorValue(4); }
    int32_t StageDescriptorValueF() const override { return DescriptorValue(5); }
    int32_t RecordModeBits() const override;
    bool StageFlag10AndVertexOrPixel() const override { return RecordFlag(10) && IsVertexOrPixelStage(); }
    bool IsLocalVertexFlag() const override { return RecordFlag(2) && StageKind() == 0; }
    bool IsDomainFlag() const override { return RecordFlag(2) && StageKind() == 5; }
    bool IsPixelFlag() const override { return RecordFlag(2) && StageKind() == 1; }

    bool StreamOutEnabled() const override { return RecordFlag(5); }
    bool StreamModeIs2() const override;
    bool StreamModeNonZero() const override;
    int32_t RasterizedStream() const override;
    uint32_t RecordStreamOutCount() const override;
    uint32_t StreamOutEntryWord(uint32_t index, uint32_t word) const override;
    bool HasStreamOutEntry(uint32_t value) const override;

    float ScaleAngle(float x) const override { return x * 6.2831855f; }
    bool IsFirstWithFlag(int32_t a, bool b) const override { return a == 0 && b; }

    // A vertex or domain shader that runs as the hardware's vertex stage
    // (not feeding the geometry ring or the local data share).
    bool IsHardwareVertexStage() const {
        return (StageKind() == 0 && !IsExportStageVertex() && !IsLocalStageVertex()) ||
               (StageKind() == 5 && !IsExportStageDomain());
    }
    // Adds the default position (0, 0, 0, 1) when a hardware vertex stage
    // that rasterises writes none; an existing position export stays.
    void EnsurePositionExport(IRInst* positionExport, CFG* cfg, FrontEndSession* compiler) override;

    // Small queries of the oldest generation, which the later ones keep.
    void NoteConstantBufferUse(uint32_t) { constantBufferUsed_ = true; }
    bool ConstantBufferUsed() const { return constantBufferUsed_; }
    static int32_t SelectByte2(bool flag, uint32_t record) {
        return flag ? static_cast<int32_t>((record >> 16) & 0xFF) : 0;
    }
    static int32_t SelectLowNibble3(bool flag, uint32_t record) {
        return flag ? static_cast<int32_t>((record >> 24) & 0xF) : 0;
    }
    // Indexes below 32 are remembered in a mask; larger ones are not.
    void MarkLowIndex(uint32_t index) {
        if (index < 32) lowIndexMask_ |= 1u << index;
    }
    uint32_t LowIndexMask() const { return lowIndexMask_; }
    static bool IsNotRegisterType78Or79(int32_t type) { return type != 78 && type != 79; }
    // A domain stage's location: u and v in x and y of the first register
    // (the third coordinate is computed from them).
    int32_t DomainLocationSwizzle(uint32_t* out) const override {
        *out = 0x01010100u;
        return 0;
    }
    // The primitive index: x of the first register in a hull stage, w in a
    // domain stage, z elsewhere.
    int32_t PrimitiveIndexSwizzle(uint32_t* out) override;
    // The output control-point id sits in z.
    static int32_t DefaultSwizzle(uint32_t* out) {
        *out = 0x02020202u;
        return 0;
    }
    // Whether the hardware runs `opcode` for `value`: fused multiply-add
    // never, the multiply-adds not under option 22, otherwise when `value`
    // lies within the object's value range.
    bool IsOpcodeEnabled(int32_t value, int32_t opcode, FrontEndSession* compiler) const;
    // A literal's components as the literal lookup compares them: a value
    // and a flag byte each (bit 0: the component cannot be shared).
    struct LiteralComponents {
        uint32_t value[4];
        uint8_t flags[4];
    };
    // Classifies the components `selector` names (byte 4: none): code 0,
    // 1 or 2 when every one of them is 0.0, 1.0 or 1.5, else the general
    // code 4 with, as common value, the value they all share (0 when they
    // differ). The common value fills the components not named. False
    // when none is named or a named one cannot be shared.
    static bool MatchLiteralSelector(LiteralComponents* literal, int32_t* code, uint32_t selector);

    // Whether the stage reads its resource words from the driver's internal
    // tables (record flag bit 10) rather than the record.
    bool StageDescriptorFlagBit10() const { return RecordFlag(10); }
    // The graph's literal entry for the components `selector` names; none
    // when it names no component.
    static IRInst* FindLiteralEntry(CFG* cfg, const uint64_t words[4], uint32_t count, uint32_t* selector);
    // The floats -1, -0.5, 0.5, 0, 1, 2 and 4 in the compile's literal table
    // (DurnokLiteralPreloads.cpp), each added once with a number from the
    // descending counter; the pairs: 0 and 1, each its own second value.
    void PreloadFloatLiterals(FrontEndSession* compiler) override;
    void PreloadFloatLiteralPairs(FrontEndSession* compiler) override;
    // The stage's constant-buffer declaration, made at the end of the entry
    // block on first use and kept until the next stage begins.
    IRInst* GetConstantBufferInit(FrontEndSession* compiler);
    // A source reading a declaration that writes z and w of its register
    // reads them as a pair (z, w, z, w).
    static void AdjustPairWriteSwizzle(IRInst* inst);
    // Whether a pass may narrow or split `inst`: always, except a scratch
    // load on hardware without indexed scratch, whose address must then be
    // one written component of a register the load can index with.
    bool AcceptsScratchLoad(const IRInst* inst) const;
    // Whether operand `operand` of `inst` may read through `selector`: the
    // scratch accesses index only with a constant register and one
    // component, a scratch store writes whole registers, and an ALU
    // instruction reads every source in place.
    static bool AcceptsOperandSelector(const IRInst* inst, int32_t operand, uint32_t selector);

    // Lowers a stage's inputs, outputs and system values on the front-end
    // path, in the order the stage needs them; the direct path lowers them
    // in the machine IR instead.
    void FinalizeStage(CFG* cfg, int32_t stageKind) override;
    // Vertex inputs and exports of a vertex shader, exports of a domain
    // shader, inputs of a pixel shader.
    void PlaceStageInterface(CFG* cfg, int32_t stageKind) override;
    // Kills read their own result and every view written without a format;
    // in a pixel shader every instruction with a side effect reads the
    // kill register, so nothing reorders the two.
    void OrderSideEffects(CFG* cfg, FrontEndSession* compiler);

    // Vertex-pipeline inputs and outputs. Fetches of the entry block take
    // free hardware input registers from the starting one on (answers the
    // last number tried); parameter exports become export slots and the
    // special outputs are noted; a vertex shader that feeds a hull shader
    // stores its outputs to the local data share instead and ends with a
    // fence.
    int32_t NumberVertexInputs(CFG* cfg);
    void NumberVertexExports(CFG* cfg);
    int32_t StoreOutputsToLds(FrontEndSession* compiler);
    // The render-target array index, viewport array index, point size and
    // edge flag of a vertex-pipeline stage leave in one export (z, w, x
    // and y of it).
    virtual void MergeMiscVectorExports(CFG* cfg);
    // The miscellaneous exports of the exit block in merge order (render
    // target and viewport index, point size, edge flag), null where absent,
    // and the component each one writes (a mask of several counts as x).
    // Answers the merge target, the first present; null when there is none
    // or the stage is not a vertex, hull or domain shader.
    struct MiscExport {
        IRInst* inst;
        int32_t component;
    };
    IRInst* FindMiscExports(CFG* cfg, MiscExport exports[4]) const;
    // The merge target writes `mask` from `merged`; the other exports go.
    void FinishMiscMerge(CFG* cfg, MiscExport exports[4], IRInst* target, VRegInfo* merged, uint64_t mask);

    // The primitive index passed to the pixel shader when the record asks
    // for it (flag 0x4): a domain or vertex shader exports it as one more
    // parameter (semantic 16, in x); a pixel shader reads it from a new
    // input of its own in place of the component its declaration gave it.
    void ExportDomainPrimitiveIndex(FrontEndSession* compiler);
    void ExportVertexPrimitiveIndex(CFG* cfg);
    // Pairs of 16-bit outputs of a vertex or domain stage packed into one
    // export (HalfOutputPairs.cpp); an export's first interpolation flag
    // byte marks it a half output (bit 2) and, once paired, packed (bit 0).
    static constexpr uint8_t kHalfOutputBit = 0x04;
    static constexpr uint8_t kPackedBit = 0x01;
    void PackHalfOutputPairs(FrontEndSession* compiler);
    // The live export of output `number` in the exit block; null when the
    // shader writes none.
    IRInst* LiveOutputExport(CFG* cfg, int32_t number) const;
    // The parameter number an export-stage domain shader gives the
    // primitive index; -1 when it exports none.
    int32_t PrimitiveExportNumber() const { return primitiveExport_; }

    // System values of a pixel shader: the front face, primitive type,
    // coverage and ancillary value arrive in the four components of one
    // front-face register; the line-stipple value is formed from its input;
    // the fragment position takes the adjustments its declaration asks
    // for (answers its declaration, or null without a position).
    void SetupPixelSystemValues(CFG* cfg, FrontEndSession* compiler);
    static IRInst* SetupPixelPosition(CFG* cfg, FrontEndSession* compiler);
    // The declaration (an interpolated load of the entry block) of input
    // register (type, number), made with the register when absent.
    static IRInst* DeclareInput(CFG* cfg, int32_t type, int32_t number, FrontEndSession* compiler);

    // Domain shaders under option 168: the whole body runs only when a
    // word of the patch's data in the local data share is not zero;
    // otherwise the position is a NaN and the primitive is dropped. The
    // address (x of the answer) is computed at the end of `block`.
    void CullPatchByLdsWord(FrontEndSession* compiler);
    VRegInfo* ComputePatchLdsAddress(FrontEndSession* compiler, Block* block);

    // Geometry-shader output streams: which locations each stream carries
    // (from the record's stream-output entries and the output
    // declarations), and the stream each ring export belongs to, that of
    // the next emit it reaches; exports no emit of a carrying stream
    // follows are removed.
    void InitStreamMasks(FrontEndSession* compiler);
    void RecordStreamOutput(uint32_t stream, uint32_t reg, uint32_t location, uint32_t mask, uint8_t value);
    bool TestIndexedMaskBit(uint32_t stream, uint32_t location) const;
    int32_t IndexedOrUsedCount(uint32_t stream) const;
    int32_t SingleActiveStream(FrontEndSession* compiler) const;
    void AssignExportStreams(FrontEndSession* compiler);
    // Whether the graph keeps its streams apart: stream output that gives
    // a stream other than the first a location. The masks are filled from
    // the record first.
    bool KeepsStreamsApart(FrontEndSession* compiler);
    // The rasterised streams' records become the stage's interface entries
    // (the copy shader's outputs), one per record.
    void EmitStreamCopies(FrontEndSession* compiler);
    void RecordInterfaceEntry(uint32_t stream, uint32_t index, CFG* cfg);
    // Every stream gets a vertex counter that its ring exports carry and
    // its emits advance; with the emit limit asked for, an emit past the
    // limit turns every counter into the discard value.
    void FinishGeometryStage(FrontEndSession* compiler);

    // Pixel-shader outputs. Colour exports are recorded by render target
    // and later numbered densely (dropping those nothing writes); depth,
    // stencil and sample mask share one export; a conservative depth
    // output is clamped against the fragment's depth; the sample index is
    // loaded flat into the w of a temporary.
    void RecordColorExport(IRInst* exportInst) override;
    void CompactColorExports(FrontEndSession* compiler);
    uint32_t MergePixelDepthExports(CFG* cfg);
    void ClampConservativeDepth(CFG* cfg);
    void LoadSampleIndexInput(FrontEndSession* compiler);
    // The stencil operation value (the y of the `EM` export) goes into the
    // stencil export's bits 8 and up, or becomes the stencil export.
    void MergeStencilExport(FrontEndSession* compiler);

    // Pixel-shader inputs. Interpolated declarations of the entry block take
    // parameter slots (LDS_PARAM), the others free hardware input registers
    // (R); each declared group of components is recorded for the
    // pipeline's interpolation set-up.
    void AssignPixelInputs(CFG* cfg);
    // Barycentric declarations share input registers: kinds 0 and 1, 2 and
    // 3, 4 and 5 two components each of one register, kind 6 three
    // components of its own; each declaration becomes its register.
    void PackInputPairs(ArenaVector<IRInst*>* declarations) override;
    // An interface record: a pixel input in the pixel stage, else a group
    // of another stage's outputs (which raises the used-location count).
    struct InterfaceEntry {
        int32_t location;
        uint32_t code;
        uint32_t semanticLocation;
        uint32_t selector;
        uint8_t flagsA;
        uint8_t flagsB;
        uint32_t componentMask;
        uint32_t declLocation;
        uint32_t modeBytes;
        uint32_t packedComponent;
    };
    void RecordInterfaceEntry(const InterfaceEntry& entry);
    void RecordPixelInput(const InterfaceEntry& entry);
    // The declaration an input register was loaded by: the one it records,
    // else its first definition when that is an interpolated load.
    static const IRInst* InputDeclaration(const VRegInfo* input);
    // Interpolation of the input register `input` into `dst` before
    // `insertBefore`, one instruction per component whose `mask` byte is
    // non-zero (x, y, z, w in order), each reading the barycentric register of
    // its component and, after the first, the destination as written so far;
    // a half-precision input converts each component after it. Answers the
    // last interpolation made; null for an empty mask.
    IRInst* EmitPerComponentInterpolation(VRegInfo* dst, VRegInfo* input, VRegInfo* const bary[4], uint32_t mask,
                                          bool mark, IRInst* insertBefore, FrontEndSession* compiler);
    // The same with one barycentric register for every component: a flat
    // input loads the provoking vertex's parameter (a paired one, read from
    // its partner's register, then shifted down by 16); an input whose value
    // is the barycentric pair is one move of it. A paired input whose
    // partner register does not exist, or an input without its declaration,
    // ends the compile with an internal error.
    IRInst* EmitBarycentricInterpolation(VRegInfo* dst, VRegInfo* input, VRegInfo* bary, uint32_t mask, bool mark,
                                         IRInst* insertBefore, FrontEndSession* compiler);

    // Re-does the interpolation a centroid or snapped evaluation reads with
    // the barycentric pair its second source computes, one interpolation per
    // component its first source selects, and turns the evaluation into a
    // move of the last. Works on the value form; an evaluation whose input,
    // interpolation or barycentric source has no defining instruction ends
    // the compile with an internal error. Answers the last interpolation.
    IRInst* InterpolateEvaluation(IRInst* eval, FrontEndSession* compiler);
    // A pixel's rank among the wave's lanes that start a new primitive
    // quad (LaneRank.cpp), computed at the end of the entry block.
    VRegInfo* EmitLaneRank(FrontEndSession* compiler);

    // The per-use interpolation of an input range (range flags 0x30), then
    // the pending evaluations are lowered.
    void InterpolatePixelInputs(CFG* cfg, FrontEndSession* compiler) override;
    // Under range flags 0x30 (InputReadRewrites.cpp): each read of an
    // interpolated input reads the value the entry block interpolated for
    // its location, else a new interpolation with the declaration's pair.
    void InterpolateInputUses(CFG* cfg, FrontEndSession* compiler);
    // A placed input range's declaration: all four components of `input`
    // interpolated with the declaration's pair at the end of the entry
    // block into a new temporary, which then stands for the input (the
    // declaration leaves the marked set); null for a declaration that does
    // not read the range.
    IRInst* InterpolateInputDecl(IRInst* definition, VRegInfo* input, FrontEndSession* compiler) override;
    // The reads of `input` in `use`: each reads `given` when there is one,
    // else a new interpolation into a new temporary made in front of the
    // use (at the end of the plain block before a block that is not plain)
    // with the pair `bary`, else the barycentric register `selector`, or
    // each component's own pair. Interpolations and evaluations keep their
    // reads.
    void RewriteInputReads(IRInst* use, const IRInst* decl, VRegInfo* given, VRegInfo* bary, VRegInfo* input,
                           int32_t selector, FrontEndSession* compiler);
    // The centroid and snapped evaluations read while the IL was read, last
    // first: each interpolates its input again with the barycentrics of its
    // kind (centroid: the centroid pair of the input's mode; snapped: the
    // pixel's pair moved by the offset along the derivatives; flat inputs
    // none) into a new temporary and becomes a move of it. An element of an
    // indexed input range goes through scratch memory, which this
    // generation cannot make yet: the compile ends as not supported.
    void LowerPendingEvaluations(FrontEndSession* compiler);
    // The barycentric pair of the pixel moved by `eval`'s offset (its second
    // source), into `pair`, in front of `eval`; a perspective pair is
    // divided by its third weight.
    void OffsetBarycentrics(VRegInfo* pair, IRInst* eval, bool linear, FrontEndSession* compiler);
    // When the translator is set up: each evaluation still pending becomes a
    // move of its source when its offset is a zero constant, else is
    // interpolated again with its own pair (InterpolateEvaluation); then
    // dead instructions go.
    void ResolvePendingEvaluations(FrontEndSession* compiler);

    // The barycentric register (BARY_COORD) of an interpolation mode.
    static int32_t SelectBarycentric(bool p, bool q, bool r, bool s);
    // Pairs interpolated inputs whose components complement each other
    // (half packing only, not under option 175).
    void PairPixelInputs(FrontEndSession* compiler);
    // The first declaration of the entry block that declares a component
    // of `semantic`; those components are written ('w') in `mask`.
    static IRInst* FindInputDeclBySemantic(uint32_t semantic, CFG* cfg, uint64_t* mask);
    // The components `mask` writes read `value` (through `selector`)
    // instead of the declaration's register; a read that mixes them with
    // components still declared goes through a merge temporary.
    static void SubstituteInputComponents(IRInst* decl, VRegInfo* value, uint64_t mask, uint64_t selector, CFG* cfg,
                                          FrontEndSession* compiler);

private:
    // The export of parameter `number` (a PIVO register), reading `value`
    // through x, appended to the exit block.
    IRInst* NewPrimitiveIndexExport(CFG* cfg, int32_t number, VRegInfo* value);
    bool constantBufferUsed_ = false;
    int32_t primitiveExport_ = -1;
    uint32_t lowIndexMask_ = 0;
    // Descriptor word `index` (0-5 for A-F) of the record; 0 without one.
    int32_t DescriptorValue(int index) const;
    bool IsLocalStageVertex() const override { return StageKind() == 0 && HardwareStage() == 0; }
    bool IsExportStageDomain() const override { return StageKind() == 5 && RunsAsExportStage(); }
};

} // namespace sc
