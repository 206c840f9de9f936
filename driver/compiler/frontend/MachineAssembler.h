#pragma once

#include <cstdint>

class Block;
class Compiler;
class IRInst;
class TranslationContext;

// One component of a literal-constant load: its kind (1 refers to another
// value, 2 float, 3 integer) and its bits.
struct LiteralComponent {
    uint32_t kind;
    uint32_t bits;
};

// The interface through which the front end hands its program to the
// machine-IR translator. Blocks call the Translate* operations with
// themselves; opcode descriptors pick the emitter of each instruction.
// Emitters with an empty default are families the translator may ignore.
class MachineAssembler {
public:
    virtual ~MachineAssembler() = default;

    // Keeps the stage's context; `unitPosition` is the driver's position in
    // its compile unit.
    virtual void Init(TranslationContext* context, uint32_t unitPosition, Compiler* compiler);
    virtual void BeginTranslation() = 0;
    virtual void EndTranslation() = 0;

    virtual void EmitJumpTable(IRInst*, Block*, Compiler*) {}
    virtual void EmitConstantBufferLoad(IRInst*, Block*, Compiler*) {}
    virtual void EmitIndexedScratchLoad(IRInst*, Block*, Compiler*) {}
    virtual void EmitTimer(IRInst*, Block*, Compiler*) {}
    virtual void EmitDSLoad(IRInst*, Block*, Compiler*) {}
    virtual void EmitDSStore(IRInst*, Block*, Compiler*) {}
    virtual void EmitUavAtomic(IRInst*, Block*, Compiler*) {}
    virtual void EmitUavLoad(IRInst*, Block*, Compiler*) {}
    virtual void EmitGdsOp(IRInst*, Block*, Compiler*) {}
    virtual void EmitScratchStore(IRInst*, Block*, Compiler*) {}

    virtual void TranslateBlock(Block* block) = 0;
    // Translates the live instructions of `block` in order.
    virtual void TranslateInstructions(Block* block, bool flag) = 0;
    // Translates any instruction by its descriptor's flags.
    virtual void TranslateInst(IRInst* inst, Block* block, Compiler* compiler) = 0;
    virtual void EmitExport(IRInst* inst, Block* block, Compiler* compiler) = 0;
    virtual void EmitRingExport(IRInst*, Block*, Compiler*) {}
    virtual void EmitMove(IRInst* inst, Block* block, Compiler* compiler) = 0;
    virtual void EmitIndexedMove(IRInst* inst, Block* block, Compiler* compiler) = 0;
    virtual void EmitKill(IRInst* inst, Block* block, Compiler* compiler) = 0;
    virtual void EmitCompareKill(IRInst* inst, Block* block, Compiler* compiler) = 0;
    virtual void EmitBufferLoad(IRInst* inst, Block* block, Compiler* compiler) = 0;
    virtual void EmitTextureOp(IRInst* inst, Block* block, Compiler* compiler) = 0;
    virtual void EmitWaveSemaphore(IRInst*, Block*, Compiler*) {}
    virtual void EmitCalleeDef(IRInst*, Block*, Compiler*) {}

    virtual void TranslateLoopHeader(Block* header, Compiler* compiler) = 0;
    virtual void TranslateIfHeader(Block* header, Compiler* compiler) = 0;
    // A static if: its instructions, then a branch on the condition's
    // register, inverted unless the condition's relation is 1.
    virtual void TranslateStaticIfHeader(Block* header, Compiler* compiler);
    virtual void TranslateIfFooter(Block* block, Compiler* compiler) = 0;
    virtual void StaticIfFooterPrologue(Block* block, Compiler* compiler) = 0;
    virtual void TranslateJumpTableHeader(Block* block, Compiler* compiler) = 0;
    virtual void TranslateJumpTableFooter(Block* block, Compiler* compiler) = 0;
    virtual void TranslateLoopFooter(Block* block, Compiler* compiler) = 0;
    virtual void TranslatePostLoopFooter(Block* block, Compiler* compiler) = 0;
    virtual void TranslateBreak(Block* block, Compiler* compiler) = 0;
    virtual void TranslateContinue(Block* block, Compiler* compiler) = 0;
    virtual void TranslateSyncBarrier(Block*, Compiler*) {}
    virtual void TranslateCall(Block*, Compiler*) {}
    virtual void TranslateSubrEntry(Block*, Compiler*) {}
    virtual void TranslateSubrExit(Block*, Compiler*) {}
    virtual void EmitTransformVertices(IRInst*, Block*, Compiler*) {}
    virtual void EmitOrderedSection(IRInst*, Block*, Compiler*) {}

    virtual uint32_t LiteralBits(const LiteralComponent* component) const { return component->bits; }
    // The branch record of a static if; null when the translator keeps no
    // records.
    virtual void* EmitStaticBranch(bool invert, uint32_t conditionRegister, int32_t flags);

    TranslationContext* Context() const { return context_; }

private:
    TranslationContext* context_ = nullptr;
};
