/*
 * Sends a block to the one translator routine that fits its kind. The switch on `kind_` is the
 * whole decision: kinds without a construct of their own share the plain instruction walk, the
 * others go to a routine that also gets the session kept in the block's details. A kind without a
 * case emits nothing.
 */
#include "Block.h"

#include "MachineAssembler.h"
#include "TranslationContext.h"

namespace sc {

void Block::Translate(TranslationContext* context) {
    MachineAssembler* translator = context->Translator();
    FrontEndSession* compiler = details_->compiler_;
    // Bit 14 of the block's flags matters only to the calls of TranslateInstructions; the
    // construct routines are not handed it.
    const bool flag = ((details_->flags_ >> 14) & 1u) != 0;
    switch (kind_) {
    case Kind::kSimple:
    case Kind::kEntry:
    case Kind::kExit:
    case Kind::kAny:
    case Kind::kMirror:
    case Kind::kBreakOrContinue:
    case Kind::kInlineFuncEnd: translator->TranslateInstructions(this, flag); return;
    case Kind::kLoopHeader: translator->TranslateLoopHeader(this, compiler); return;
    case Kind::kIfHeader: translator->TranslateIfHeader(this, compiler); return;
    case Kind::kIfHeaderStatic: translator->TranslateStaticIfHeader(this, compiler); return;
    case Kind::kJumpTableHeader: translator->TranslateJumpTableHeader(this, compiler); return;
    case Kind::kIfFooter: translator->TranslateIfFooter(this, compiler); return;
    case Kind::kJumpTableFooter: translator->TranslateJumpTableFooter(this, compiler); return;
    case Kind::kLoopFooter: translator->TranslateLoopFooter(this, compiler); return;
    case Kind::kPostLoopFooter: translator->TranslatePostLoopFooter(this, compiler); return;
    case Kind::kBreak: translator->TranslateBreak(this, compiler); return;
    case Kind::kContinue: translator->TranslateContinue(this, compiler); return;
    // The one kind that takes two calls: the prologue has to come before the block's own
    // instructions, which are then translated like those of a plain block.
    case Kind::kIfFooterStatic:
        translator->StaticIfFooterPrologue(this, compiler);
        translator->TranslateInstructions(this, flag);
        return;
    case Kind::kSyncBarrier: translator->TranslateSyncBarrier(this, compiler); return;
    case Kind::kCall: translator->TranslateCall(this, compiler); return;
    case Kind::kSubrEntry: translator->TranslateSubrEntry(this, compiler); return;
    case Kind::kSubrExit: translator->TranslateSubrExit(this, compiler); return;
    }
}

} // namespace sc
