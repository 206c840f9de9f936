#include "TranslationContext.h"

#include "CFG.h"
#include "HwLimits.h"
#include "MachineAssembler.h"
#include "core/Compiler.h"

TranslationContext::TranslationContext(CFG* cfg, uint32_t unitPosition)
    : compiler_(cfg->GetCompiler()),
      staticBranches_(compiler_->EnsureArena(CompilerBase::kArenaScratch)),
      list2_(compiler_->EnsureArena(CompilerBase::kArenaScratch)),
      list3_(compiler_->EnsureArena(CompilerBase::kArenaScratch)),
      cfg_(cfg)
{
    translator_ = compiler_->HardwareObject()->CreateTranslator();
    if (!translator_)
        compiler_->Fail(CompilerBase::kErrorNotSupported, -1);
    translator_->Init(this, unitPosition, compiler_);
}
