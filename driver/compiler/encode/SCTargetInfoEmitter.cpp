/*
 * Picks the emitter class by the target's family and builds it in the compiler's instruction
 * arena. A family outside 1 to 6, including 0, gets SCArdo4Emitter.
 */
#include "IRContext.h"
#include "SCArdo4Emitter.h"
#include "SCTargetInfo.h"

namespace sc {

SCEmitter* SCTargetInfo::CreateEmitter(MachineSession& compiler, SCAssembler* assembler) const {
    Arena& arena = ir::InstArena(compiler);
    switch (Family()) {
    case 1: return arena.New<SCDurnokEmitter>(&compiler, assembler);
    case 2:
    case 3: return arena.New<SCKilmaroEmitter>(&compiler, assembler);
    case 4:
    case 5: return arena.New<SCLostramEmitter>(&compiler, assembler);
    case 6: return arena.New<SCArdo31Emitter>(&compiler, assembler);
    default: return arena.New<SCArdo4Emitter>(&compiler, assembler);
    }
}

} // namespace sc
