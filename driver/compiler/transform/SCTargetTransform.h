#pragma once
// The per-generation hooks of the back end. The one pass order of every
// generation calls these at fixed points; the base does nothing or answers
// no, and a generation's class overrides only what it must rewrite.
#include <cstdint>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;
template <class T> class ArenaVector;

// The out record of the value-range queries.
struct SCValueRange {
    SCInst* inst;
    int32_t value;
};

class SCTargetTransform {
public:
    explicit SCTargetTransform(MachineSession& compiler) : compiler(&compiler) {}
    virtual ~SCTargetTransform() = default;

    // The transform of the compiler's family, in its instruction arena; a
    // family outside 1 to 7 ends the compile with error 12.
    static SCTargetTransform* Create(MachineSession& compiler);

    virtual SCInst* GetEntryInsertPoint() { return entryInsertPoint; }
    virtual void SetEntryInsertPoint(SCInst* inst) { entryInsertPoint = inst; }
    virtual SCInst* GetAuxInst() { return auxInst; }
    virtual void SetAuxInst(SCInst* inst) { auxInst = inst; }
    virtual void SetSystemInputDecl(SCInst*) {}
    virtual SCInst* GetSystemInputDecl() { return nullptr; }
    virtual SCInst* GetWaveCFEntryInst() { return nullptr; }
    virtual void PrepareEntrySetup(uint32_t) {}
    virtual SCInst* FindEntryDecl(SCInst*) { return nullptr; }
    virtual void PrepareWaveCFA() {}
    virtual void PrepareWaveCFB() {}
    virtual void RewriteStageInput(SCInst*, SCInst*, SCInst*, uint32_t, uint32_t, uint32_t) {}
    virtual void SetEntrySetupInst(SCInst*) {}
    virtual void FinishStageA() {}
    virtual SCInst* GetEntrySetupInst() { return nullptr; }
    virtual void FinishEncodingSetup() {}
    virtual SCInst* GetEncodingRecord() { return nullptr; }
    virtual void PrepareEncoding() {}
    virtual void FinishStageB() {}
    virtual ArenaVector<SCInst*>* GetExitValueList() { return nullptr; }
    virtual bool WantsStageRewrite() { return false; }
    virtual void RewriteStage() {}
    virtual SCBlock* GetPlacementBlock(SCInst*) { return nullptr; }
    virtual SCBlock* GetPlacementLimit(SCInst*, SCBlock* candidate) { return candidate; }
    // The block a stage's set-up put on the main function's entry edge.
    virtual SCBlock* GetEntryEdgeBlock() { return nullptr; }
    // A block the transform may keep was merged into its predecessor.
    virtual void BlockMerged(SCBlock*, SCBlock*) {}
    virtual void AfterStageInputPass() {}
    virtual void BeforeStageInputPass() {}
    virtual uint32_t GetInputRegisterBase() { return 0; }
    virtual bool QueryExitFlag() { return false; }
    virtual uint32_t QueryExitValue() { return 0; }
    virtual bool BuildDispatchDrawExit() { return false; }
    virtual void RecordCallSite(SCInst*) {}
    virtual bool BuildDispatchDrawCalls() { return false; }
    virtual void MarkPresentInputs() {}
    virtual bool CallSitesInStraightLine() { return false; }
    virtual bool BuildDispatchDrawLoop() { return false; }
    virtual void PackInputRegisters() {}
    virtual uint8_t* GetConstantDataBuffer(uint32_t) { return nullptr; }
    // Right after descriptor expansion, and after the late expansion stage.
    virtual void GuardGeometryEmits() {}
    virtual void EmitDomainDataFetch() {}
    virtual SCBlock* GetSetupBlock() { return nullptr; }
    virtual void SetStageValues(SCInst* const*) {}
    virtual SCInst* GetStageValue(uint32_t) { return nullptr; }
    virtual SCInst* GetStageCondition() { return nullptr; }
    virtual void SetStageResult(SCInst*) {}
    virtual SCInst* GetStageValueB(uint32_t) { return nullptr; }
    virtual void SetStageValueB(SCInst*) {}
    virtual void SetStageValueC(SCInst*) {}
    virtual void GetValueRangeA(SCValueRange& out) { out = {nullptr, 0}; }
    virtual SCInst* GetStageRegister(uint32_t, uint32_t, uint32_t) { return nullptr; }
    virtual void GetValueRange(SCValueRange& out, uint32_t) { out = {nullptr, -1}; }
    // The first input declaration (297) of the main function's entry block
    // with the two keys.
    virtual SCInst* FindInputDeclByKey(uint32_t keyA, uint32_t keyB);
    // The first input declaration of physical scalar (or vector) registers
    // that covers registers first..first+count-1; the dword offset of first
    // inside it goes to *offset (left alone when none covers them).
    virtual SCInst* FindInputDeclCovering(int32_t first, uint32_t count, bool scalar, int32_t* offset);
    virtual void FinishStageC() {}

    // The EXEC set-up of a merged program's halves; the generations that
    // do not merge programs leave EXEC to the wave lowering.
    virtual SCInst* InitExecAtEntry() { return nullptr; }
    virtual SCInst* EmitMergedExecSetup(SCInst*) { return nullptr; }
    virtual void ExpandExecPlaceholder() {}
    virtual void WrapSecondHalf() {}
    virtual void PrepareVertexInputs() {}
    // A first half's end: the hand-over of what the second half reads, and
    // the jump to it.
    virtual void EmitHandOver() {}
    virtual SCInst* EmitFirstHalfExitJump() { return nullptr; }
    virtual SCInst* PlaceFirstHalfExit() { return nullptr; }
    virtual void DropFirstHalfEndOfProgram() {}
    virtual void LoadExtendedUserData() {}
    // The vertex stage's fetch-shader call as the encoder sets it up: told
    // of the set-up, the instruction the call follows, a call made ahead,
    // and the call itself.
    virtual void NoteFetchSetup() {}
    virtual SCInst* GetFetchAnchor() { return nullptr; }
    virtual SCInst* GetFetchCall() { return nullptr; }
    virtual void SetFetchCall(SCInst*) {}

    MachineSession* compiler;
    SCInst* entryInsertPoint = nullptr;
    SCInst* auxInst = nullptr;
};

// The older generations' classes. What the middle generations override
// comes with their own transforms; until then they behave as the base,
// which keeps every default path of the pass order. The newest
// generation's class is in SCArdo4Transform.h.
class SCDurnokTransform : public SCTargetTransform {
public:
    using SCTargetTransform::SCTargetTransform;
};

class SCKilmaroTransform : public SCTargetTransform {
public:
    using SCTargetTransform::SCTargetTransform;
};

class SCLostramTransform : public SCKilmaroTransform {
public:
    using SCKilmaroTransform::SCKilmaroTransform;
};

class SCArdo31Transform : public SCKilmaroTransform {
public:
    using SCKilmaroTransform::SCKilmaroTransform;
};

} // namespace sc
