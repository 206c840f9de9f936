#include "BufferAccess.h"

#include "ir/MachineSession.h"
#include "ir/SCInstHsaMem.h"

namespace sc {

SCInstMemBuf* NewBufferAccess(MachineSession* compiler, uint32_t opcode, bool indexed) {
    auto* access = dynamic_cast<SCInstMemBuf*>(SCInst::Create(*compiler, opcode));
    if (!access) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    access->idxen = indexed ? 1 : 0;
    access->offen = indexed ? 0 : 1;
    return access;
}

} // namespace sc
