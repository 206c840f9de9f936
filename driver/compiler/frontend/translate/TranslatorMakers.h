#pragma once

namespace sc {

class FrontEndSession;
class MachineAssembler;

// The translators' makers as the hardware object asks for them: each
// carves its translator in the compiler's translation arena.
MachineAssembler* MakeCommonTranslator(FrontEndSession* compiler);
MachineAssembler* MakeArdo4Translator(FrontEndSession* compiler);
// Hands both makers to the hardware objects; the compiler calls it once.
void RegisterFrontEndTranslators();

} // namespace sc
