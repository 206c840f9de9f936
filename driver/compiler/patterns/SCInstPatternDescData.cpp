#include "SCInstPatternDescData.h"

#include "SCInst.h"

namespace sc {

void SCInstPatternDescData::InitOpcodeList(Arena& arena) { opcodeList = arena.New<ArenaVector<int32_t>>(&arena); }

SCInstPatternDescData* SCInstPatternDescData::Of(const SCInst& inst) {
    return static_cast<SCInstPatternDescData*>(inst.passData);
}

} // namespace sc
