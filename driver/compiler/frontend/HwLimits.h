#pragma once

#include "InterfaceRecord.h"
#include "support/ArenaVector.h"

#include <bitset>
#include <cstdint>

namespace sc {

class Block;
class CFG;
class FrontEndSession;
class IRInst;
class MachineAssembler;
struct CompileParams;
class VRegInfo;
struct ShaderOutput;

// Front-end hardware object: everything the front end asks that differs
// between GPU generations and shader stages. Each generation derives from
// the one before it.
class HwLimits {
public:
    static constexpr int kILRegisterTypeCount = 69;
    static constexpr int kLimitWordCount = 13;

    enum StageMap { kVertexMap, kPixelMap, kGeometryMap, kHullMap };

    explicit HwLimits(FrontEndSession* compiler);
    virtual ~HwLimits() = default;

    // Front-end register class of IL register type `ilType` in the current
    // stage, or -1 when the stage has no such register (also for types
    // outside 0-68).
    int32_t RegisterClass(uint32_t ilType) const;
    void SelectStageMap(StageMap map);
    const int16_t* CurrentStageMap() const { return stageMap_; }

    int32_t LimitWord(int index) const { return limitWords_[index]; }
    // Threads per wave of the compile.
    virtual uint32_t WaveSize() const { return 64; }
    // Size of the graph's literal table (the ninth limit word).
    int32_t LiteralTableSize() const { return limitWords_[8]; }
    virtual bool InRange(int32_t value) const;

    // The stage's translator into machine IR, carved in the compiler's
    // translation arena: the newest generation's own translator for its
    // families (7, 10, 11), the common one otherwise; null while no
    // translator is registered.
    virtual MachineAssembler* CreateTranslator();
    // The translator lives above the front end: the layer that builds it
    // registers its makers once, before any compile asks for one.
    using TranslatorMaker = MachineAssembler* (*)(FrontEndSession* compiler);
    static void RegisterTranslators(TranslatorMaker common, TranslatorMaker newest);

    // Lowers the stage's inputs, outputs and system values once its IL is
    // read; the base object has nothing to lower.
    virtual void FinalizeStage(CFG* cfg, int32_t stageKind);
    // The literal values every stage compile numbers before its value
    // tables are used (the float constants, and those kept as pairs); the
    // base object preloads none.
    virtual void PreloadFloatLiterals(FrontEndSession* compiler) { (void)compiler; }
    virtual void PreloadFloatLiteralPairs(FrontEndSession* compiler) { (void)compiler; }
    // Interpolates a pixel stage's inputs where they are read, once its
    // graph is built; the base object has nothing to interpolate.
    virtual void InterpolatePixelInputs(CFG* cfg, FrontEndSession* compiler) {
        (void)cfg;
        (void)compiler;
    }
    // A pixel input's definition as the placed pixel inputs see it: the
    // instruction that interpolates it, whose destination then stands for
    // the input; null (the base object's answer) leaves the input as it is.
    virtual IRInst* InterpolateInputDecl(IRInst* definition, VRegInfo* input, FrontEndSession* compiler) {
        (void)definition;
        (void)input;
        (void)compiler;
        return nullptr;
    }
    // Gives the stage's inputs and exports their hardware places before the
    // exports are allocated; the base object has none to give.
    virtual void PlaceStageInterface(CFG* cfg, int32_t stageKind) {
        (void)cfg;
        (void)stageKind;
    }
    // Makes the position export write all four components; without one the
    // stage cannot be drawn (compiler error 17).
    virtual void EnsurePositionExport(IRInst* positionExport, CFG* cfg, FrontEndSession* compiler);

    // How many front-end opcodes exist.
    virtual int32_t FrontEndOpcodeCount() const { return 986; }
    // The attribute code of a front-end opcode in the opcode property table,
    // which no generation gives any opcode: 0 throughout.
    virtual int32_t ILOpcodeAttr3(int32_t) const { return 0; }
    virtual bool SupportsHalfPacking() const { return false; }

    // Front-end set-on-compare opcode of an IL relational operator; `swap`
    // says whether the operands are to be exchanged ("le", "lt").
    int32_t ComparisonOpcode(uint32_t relop, bool integer, bool* swap) const;

    // Fixed input registers and system-value swizzles (one byte per result
    // component naming the source component).
    virtual void FixedInputLocation(uint32_t index, int32_t* reg, uint32_t* swizzle) const;
    virtual int32_t InputSwizzleA(uint32_t* out) const;
    virtual int32_t InputSwizzleB(uint32_t* out);
    virtual int32_t VertexIndexInput(uint32_t* out) const;
    virtual int32_t ConstantC() const { return 0; }
    virtual bool IsVertexOrPixelStage() const { return false; }

    // The stage being compiled: its kind, and the hardware stage it runs as
    // (7 counts as the export stage).
    uint32_t StageKind() const;
    uint32_t HardwareStage() const;
    bool RunsAsExportStage() const;
    uint8_t InputUseByte(int index) const { return inputUse_[index]; }

    // Per-stage reset of the constant bookkeeping: the constant-availability
    // sets of the stage's input, the allocation cursors and the own set.
    void BeginStage();
    // A constant register of front-end class 13 (K), 14 (KI) or 15 (KB) the
    // compiler may use for its own constants. When none is left: -1 when
    // `mayFail`, else error 10 and the compile unwinds.
    virtual int32_t AllocateConstantRegister(int32_t registerClass, int32_t mode, int32_t fallback, bool mayFail);

    // Per-generation answers; what each stands for is up to its callers.
    virtual int32_t LimitA() const { return 0; }
    virtual int32_t LimitB() const { return 128; }
    virtual int32_t LimitC() const { return 0; }
    virtual bool CapabilityA() const { return true; }
    virtual bool CapabilityB() const { return true; }
    virtual bool CapabilityC() const { return false; }
    virtual bool CapabilityD() const { return false; }
    virtual bool CapabilityE() const { return false; }
    virtual bool CapabilityF() const { return false; }
    virtual bool CapabilityH() const { return false; }
    virtual bool CapabilityI() const { return false; }
    virtual bool CapabilityJ() const { return false; }
    virtual bool CapabilityL() const { return true; }
    virtual bool CapabilityM() const { return false; }
    virtual bool CapabilityO() const { return false; }
    virtual bool CapabilityQ() const { return true; }
    virtual bool CapabilityR() const { return false; }
    virtual bool CapabilityS() const { return false; }
    virtual bool CapabilityT() const { return false; }
    virtual int32_t ConstantD() const { return 0; }
    virtual int32_t ConstantE() const { return 2; }
    virtual int32_t ConstantH() const { return 0; }
    virtual int32_t ConstantI() const { return 0; }
    // Front-end opcode of the position and parameter exports.
    virtual int32_t ExportOpcode() const { return 39; }
    virtual bool IsExportStageVertex() const { return false; }
    virtual bool IsLocalStageVertex() const { return false; }
    virtual bool IsExportStageDomain() const { return false; }

    // Whether an operand of kind `operandKind` reading `reg` fits the
    // instruction's operand class.
    bool CheckOperandClass(const IRInst* inst, int32_t operandKind, const VRegInfo* reg, bool a, bool b) const;

    // Register-use marks in the output record of the hardware stage the
    // current stage runs as. All but the low-register mark are skipped when
    // the stage's record flags have bit 7 or bit 10 set.
    void MarkRegisterUsed(uint32_t reg);
    void MarkRegisterUsedB(uint32_t reg);
    void MarkRegisterUsedC(uint32_t reg);
    void MarkLowRegisterUsed(uint32_t reg);

    FrontEndSession* GetCompiler() const { return compiler_; }

    // Numbers of the driver's internal constant buffers and tables as the IL
    // expansion sees them (4096-4105), and the record words that replace
    // some of them when the record's flag bit 10 is clear.
    virtual int32_t InternalResourceA(int32_t* out) const {
        *out = -1;
        return -1;
    }
    virtual int32_t InternalResourceB() const { return -1; }
    virtual int32_t InternalResourceC() const { return -1; }
    virtual int32_t InternalResourceD() const { return -1; }
    virtual int32_t InternalResourceBase() const { return 0; }
    virtual int32_t InternalResource4098() const { return -1; }
    virtual int32_t InternalResource4099() const { return -1; }
    virtual int32_t InternalResource4104() const { return -1; }
    virtual int32_t InternalConstantBuffer() const { return -1; }
    // Where the driver places value `entry` (1-10) inside the internal
    // constant buffer: its vector index and component; -1 when unknown.
    virtual int32_t InternalEntryVector(int32_t entry) const;
    virtual int32_t InternalEntryComponent(int32_t entry) const;

    // Record words, answered as the record holds them.
    virtual int32_t StageDescriptorValueB() const { return -1; }
    virtual int32_t StageDescriptorValueC() const { return -1; }
    virtual int32_t StageDescriptorValueD() const { return 0; }
    virtual int32_t StageDescriptorValueE() const { return 0; }
    virtual int32_t StageDescriptorValueF() const { return -1; }
    virtual int32_t RecordModeBits() const { return 0; }
    virtual bool StageFlag10AndVertexOrPixel() const { return false; }
    virtual bool IsLocalVertexFlag() const { return false; }
    virtual bool IsDomainFlag() const { return false; }
    virtual bool IsPixelFlag() const { return false; }

    // Stream output of the geometry stage as the record describes it.
    virtual bool StreamOutEnabled() const { return false; }
    virtual bool StreamModeIs2() const { return false; }
    virtual bool StreamModeNonZero() const { return false; }
    virtual int32_t RasterizedStream() const { return 0; }
    virtual uint32_t RecordStreamOutCount() const { return 0; }
    // Word `word` (0-4 for A-E) of stream-out entry `index`; 0 beyond the
    // record's entries.
    virtual uint32_t StreamOutEntryWord(uint32_t index, uint32_t word) const;
    virtual bool HasStreamOutEntry(uint32_t value) const;
    // Which stream is rasterised (a mask of streams in stream mode 2), or
    // -1 for none, once the stage's outputs are known.
    void SelectRasterizedStream();
    int32_t RasterizedStreamWord() const { return rasterisedStream_; }
    void SetStreamMaskBit(uint32_t n) { streamMask_ |= 1u << (n % 32); }
    bool TestFlagMaskBit(uint32_t n) const { return (streamMask_ >> (n % 32)) & 1u; }
    uint32_t GetIndexedWord(uint32_t stream) const { return stream < 4 ? streamCounts_[stream] : 0; }

    // Per-stage bookkeeping shared with the lowering steps.
    void NoteUsedIndex(int32_t index) {
        if (index > usedMax_) usedMax_ = index;
    }
    int32_t UsedCount() const { return usedMax_ + 1; }
    bool ConstantBufferUsed() const { return constantBufferUsed_ != 0; }
    void SetStoredByteB(uint8_t value) { storedByteB_ = value; }
    uint8_t StoredByteB() const { return storedByteB_; }
    uint8_t StoredByteA() const { return primitiveIndexUsed_; }
    void SetStoredByteC() { storedByteC_ = 1; }
    uint8_t StoredByteC() const { return storedByteC_; }
    uint32_t StoredWord() const { return storedWord_; }
    void ClearPendingWord() { pendingWord_ = nullptr; }
    void AddPendingObject(void* object);
    uint32_t PendingCount() const;
    // The newest pending object, taken off the list; null when none is left.
    void* TakePendingObject();
    // The stage's interface records, in the order they were written: the
    // pixel inputs, and the groups of the other stages. Both are emptied
    // when a stage begins.
    void AppendInterfaceRecord(const InterfaceRecord& record, bool pixelInput);
    uint32_t InterfaceRecordCount(bool pixelInput) const;
    const InterfaceRecord& GetInterfaceRecord(bool pixelInput, uint32_t i) const;
    // What a vertex-pipeline stage writes besides its parameters: any
    // special output (render-target or viewport index, point size, edge
    // flag, compound or object index), and the two indexes alone.
    uint32_t SpecialOutputs() const { return specialOutputs_; }
    uint8_t RenderTargetIndexWritten() const { return renderTargetIndex_; }
    uint8_t ViewportIndexWritten() const { return viewportIndex_; }
    uint8_t StageByte() const { return stageByte_; }
    // Bytes between two vertices' outputs in the local data share.
    uint32_t LdsStride() const { return ldsStride_; }
    // Colour exports by render target (0-7) as the stage makes them, and
    // after compaction the render target of each dense export number.
    virtual void RecordColorExport(IRInst* exportInst) { (void)exportInst; }
    IRInst* OutputByIndex(uint32_t target) const { return target < 8 ? outputByIndex_[target] : nullptr; }
    uint32_t RecordedColourExports() const { return recordedColourExports_; }
    uint32_t ColourExportCount() const { return colourExportCount_; }
    uint32_t RenderTargetOf(uint32_t exportNumber) const {
        return exportNumber < 8 ? renderTargetMap_[exportNumber] : 0;
    }
    // 1 when the depth output is clamped from above, 2 from below, else 0.
    uint32_t ConservativeDepthMode() const { return conservativeDepthMode_; }
    // Per output stream (0-3): the locations it carries, the highest one
    // (-1 for none) and its stream-output records (at most 48).
    static constexpr uint32_t kStreamRecordLimit = 48;
    uint64_t StreamLocationMask(uint32_t stream) const { return stream < 4 ? streamMasks_[stream] : 0; }
    int32_t HighestStreamLocation(uint32_t stream) const { return stream < 4 ? streamWords_[stream] : -1; }
    const InterfaceRecord& StreamRecord(uint32_t stream, uint32_t i) const { return streamRecords_[stream][i]; }
    // Packs the barycentric declarations of a pixel shader into input
    // pairs; nothing to pack on the generations built so far.
    virtual void PackInputPairs(ArenaVector<IRInst*>* declarations) { (void)declarations; }
    // A new IrLoad reading `value`.
    IRInst* NewLoad(uint32_t value) const;

    virtual int32_t ConstantA() const { return -1; }
    virtual int32_t ConstantB() const { return -1; }
    virtual int32_t ConstantF() const { return 8; }
    virtual int32_t ConstantG() const { return 0; }
    virtual int32_t ConstantJ() const { return 0; }
    virtual int32_t ConstantK() const { return 0; }
    virtual int32_t ConstantL() const { return 0; }
    virtual int32_t ConstantM() const { return 0; }
    virtual int32_t ConstantN() const { return 2; }
    virtual int32_t ConstantO() const { return 0; }
    virtual bool CapabilityG() const { return false; }
    virtual bool CapabilityK() const { return false; }
    virtual bool CapabilityN() const { return false; }
    virtual bool CapabilityP() const { return false; }
    virtual bool CapabilityU() const { return false; }
    virtual bool CapabilityV() const { return false; }
    virtual bool CapabilityW() const { return true; }
    virtual float ScaleAngle(float x) const { return x; }
    virtual bool IsFirstWithFlag(int32_t a, bool b) const {
        (void)a;
        (void)b;
        return false;
    }
    int32_t ForwardToLimitA() const { return LimitA(); }

    // System-value swizzles (out: one byte per result component naming the
    // source component); the answer says how the value is reached.
    virtual int32_t PrimitiveIndexSwizzle(uint32_t* out);
    virtual int32_t GsInstanceIdSwizzle(uint32_t* out);
    virtual int32_t DomainLocationSwizzle(uint32_t* out) const;
    // The physical register a compute wave starts with its thread id in
    // the group (register type 78) or its group id (82) in, and the
    // swizzle that reads it; -1 for any other register or stage.
    virtual int32_t ThreadIdRegister(int32_t type, uint32_t* out) const;

    // The chip keeps one of the stage's buffers for itself (the stage
    // descriptor names it): a branch on its contents says nothing about the
    // program's own inputs.
    bool ReservesStageBuffer() const { return reservesStageBuffer_ != 0; }

protected:
    uint8_t reservesStageBuffer_ = 0;
    // The stage's constant-buffer declaration once made; cleared per stage.
    IRInst* constantBufferInit_ = nullptr;
    // The current stage's compile-parameter record; null when it has none.
    const CompileParams* Record() const;
    bool RecordFlag(unsigned bit) const;

    const int16_t* stageMap_ = nullptr;
    uint8_t stageByte_ = 0;
    FrontEndSession* compiler_;
    int32_t NextFree(const std::bitset<256>& set, int32_t& cursor, bool mayFail);
    // The output record of the hardware stage; null when marks are off.
    ShaderOutput* MarkTarget(bool honourFlags) const;

    uint8_t inputUse_[2] = {};
    std::bitset<256> available_[3]; // float, integer, boolean
    int32_t cursors_[3] = {}; // classes KI, K, KB
    std::bitset<256> ownConstants_;
    int32_t ownCursor_ = 2;
    uint8_t storedByteC_ = 0;
    uint8_t storedByteB_ = 0;
    uint8_t primitiveIndexUsed_ = 0;
    uint8_t constantBufferUsed_ = 0;
    int32_t usedMax_ = -1;
    uint32_t storedWord_ = 0;
    void* pendingWord_ = nullptr;
    ArenaVector<void*>* pendingList_ = nullptr;
    ArenaVector<InterfaceRecord>* interfaceRecords_[2] = {}; // other stages, pixel inputs
    uint32_t specialOutputs_ = 0;
    uint8_t renderTargetIndex_ = 0;
    uint8_t viewportIndex_ = 0;
    uint32_t ldsStride_ = 0;
    IRInst* outputByIndex_[8] = {};
    uint32_t recordedColourExports_ = 0;
    uint32_t colourExportCount_ = 0;
    uint32_t renderTargetMap_[8] = {};
    uint32_t conservativeDepthMode_ = 0;
    uint64_t streamMasks_[4] = {};
    int32_t streamWords_[4] = {-1, -1, -1, -1};
    InterfaceRecord streamRecords_[4][kStreamRecordLimit] = {};
    int32_t rasterisedStream_ = -1;
    uint32_t streamMask_ = 0;
    uint32_t streamCounts_[4] = {};
    int32_t limitWords_[kLimitWordCount] = {32, 32, 256, 999999, 16, 32, 1023, 256, 256, 2147483647, -1, 2, 1024};
};

} // namespace sc
