/*
 * Builds either translator behind a MachineAssembler pointer, so code that gets the makers through
 * HwLimits needs neither concrete class.
 */
#include "TranslatorMakers.h"

#include "IRTranslatorArdo4.h"
#include "frontend/FrontEndSession.h"
#include "frontend/HwLimits.h"
#include "support/Arena.h"

namespace sc {

MachineAssembler* MakeCommonTranslator(FrontEndSession* compiler) {
    return compiler->EnsureArena(CompileSession::kArenaTranslation)->New<IRTranslator>(compiler);
}

MachineAssembler* MakeArdo4Translator(FrontEndSession* compiler) {
    return compiler->EnsureArena(CompileSession::kArenaTranslation)->New<IRTranslatorArdo4>(compiler);
}

// Both makers share one signature, so swapping these arguments would still compile.
void RegisterFrontEndTranslators() { HwLimits::RegisterTranslators(&MakeCommonTranslator, &MakeArdo4Translator); }

} // namespace sc
