/*
 * Sets up the translation state of one stage, around a translator made by the hardware object or
 * around one the caller passes in; either way the three lists draw on the scratch arena.
 */
#include "TranslationContext.h"

#include "CFG.h"
#include "HwLimits.h"
#include "MachineAssembler.h"
#include "FrontEndSession.h"

namespace sc {

TranslationContext::TranslationContext(CFG* cfg, uint32_t unitPosition)
    : compiler_(cfg->GetCompiler()), staticBranches_(compiler_->EnsureArena(CompileSession::kArenaScratch)),
      list2_(compiler_->EnsureArena(CompileSession::kArenaScratch)),
      list3_(compiler_->EnsureArena(CompileSession::kArenaScratch)), cfg_(cfg) {
    translator_ = compiler_->HardwareObject()->CreateTranslator();
    if (!translator_) compiler_->Fail(CompileSession::kErrorNotSupported, -1);
    // Init receives this context from inside its own constructor; the lists and the graph pointer
    // are already set by then.
    translator_->Init(this, unitPosition, compiler_);
}

TranslationContext::TranslationContext(CFG* cfg, MachineAssembler* translator)
    : compiler_(cfg->GetCompiler()), translator_(translator),
      staticBranches_(compiler_->EnsureArena(CompileSession::kArenaScratch)),
      list2_(compiler_->EnsureArena(CompileSession::kArenaScratch)),
      list3_(compiler_->EnsureArena(CompileSession::kArenaScratch)), cfg_(cfg) {}

} // namespace sc
