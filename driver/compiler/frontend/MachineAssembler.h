#pragma once

#include <cstdint>

namespace sc {

class Block;
class FrontEndSession;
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
    virtual void Init(TranslationContext* context, uint32_t unitPosition, FrontEndSession* compiler);
    virtual void BeginTranslation() = 0;
    virtual void EndTranslation() = 0;

    virtual void EmitJumpTable(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitConstantBufferLoad(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitIndexedScratchLoad(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitTimer(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitDSLoad(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitDSStore(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitUavAtomic(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitUavLoad(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitGdsOp(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitScratchStore(IRInst*, Block*, FrontEndSession*) {}

    virtual void TranslateBlock(Block* block) = 0;
    // Translates the live instructions of `block` in order.
    virtual void TranslateInstructions(Block* block, bool flag) = 0;
    // Translates any instruction by its descriptor's flags.
    virtual void TranslateInst(IRInst* inst, Block* block, FrontEndSession* compiler) = 0;
    virtual void EmitExport(IRInst* inst, Block* block, FrontEndSession* compiler) = 0;
    virtual void EmitRingExport(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitMove(IRInst* inst, Block* block, FrontEndSession* compiler) = 0;
    virtual void EmitIndexedMove(IRInst* inst, Block* block, FrontEndSession* compiler) = 0;
    virtual void EmitKill(IRInst* inst, Block* block, FrontEndSession* compiler) = 0;
    virtual void EmitCompareKill(IRInst* inst, Block* block, FrontEndSession* compiler) = 0;
    virtual void EmitBufferLoad(IRInst* inst, Block* block, FrontEndSession* compiler) = 0;
    virtual void EmitTextureOp(IRInst* inst, Block* block, FrontEndSession* compiler) = 0;
    virtual void EmitWaveSemaphore(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitCalleeDef(IRInst*, Block*, FrontEndSession*) {}

    virtual void TranslateLoopHeader(Block* header, FrontEndSession* compiler) = 0;
    virtual void TranslateIfHeader(Block* header, FrontEndSession* compiler) = 0;
    // A static if: its instructions, then a branch on the condition's
    // register, inverted unless the condition's relation is 1.
    virtual void TranslateStaticIfHeader(Block* header, FrontEndSession* compiler);
    virtual void TranslateIfFooter(Block* block, FrontEndSession* compiler) = 0;
    virtual void StaticIfFooterPrologue(Block* block, FrontEndSession* compiler) = 0;
    virtual void TranslateJumpTableHeader(Block* block, FrontEndSession* compiler) = 0;
    virtual void TranslateJumpTableFooter(Block* block, FrontEndSession* compiler) = 0;
    virtual void TranslateLoopFooter(Block* block, FrontEndSession* compiler) = 0;
    virtual void TranslatePostLoopFooter(Block* block, FrontEndSession* compiler) = 0;
    virtual void TranslateBreak(Block* block, FrontEndSession* compiler) = 0;
    virtual void TranslateContinue(Block* block, FrontEndSession* compiler) = 0;
    virtual void TranslateSyncBarrier(Block*, FrontEndSession*) {}
    virtual void TranslateCall(Block*, FrontEndSession*) {}
    virtual void TranslateSubrEntry(Block*, FrontEndSession*) {}
    virtual void TranslateSubrExit(Block*, FrontEndSession*) {}
    virtual void EmitTransformVertices(IRInst*, Block*, FrontEndSession*) {}
    virtual void EmitOrderedSection(IRInst*, Block*, FrontEndSession*) {}

    virtual uint32_t LiteralBits(const LiteralComponent* component) const { return component->bits; }
    // The branch record of a static if; null when the translator keeps no
    // records.
    virtual void* EmitStaticBranch(bool invert, uint32_t conditionRegister, int32_t flags);

    TranslationContext* Context() const { return context_; }

private:
    TranslationContext* context_ = nullptr;
};

} // namespace sc
