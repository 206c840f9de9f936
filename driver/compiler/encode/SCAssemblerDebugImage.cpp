// The debug image of a stage that asked for debug information: the line
// table maps the byte address of every instruction that starts a new IL
// position to four times that position, the rows in address order; the
// image goes to memory from the client's allocation callback, which the
// client owns from then on (the stage's debug start, end and size point at
// it).
#include "SCAssembler.h"

#include "SCDebugInfoWriter.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCShaderInfo.h"

#include <cstring>

namespace sc {

void SCAssembler::WriteDebugImage() {
    SCDebugInfoWriter writer(ir::InstArena(*compiler));
    writer.Begin();
    SCCFG& cfg = *compiler->MachineCFG();
    int32_t last = -1;
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        const SCBlockAssemblerPhaseData* data = Data(block);
        if (data->lineRows == nullptr) continue;
        const ArenaVector<int32_t>& rows = *data->lineRows;
        for (uint32_t i = 0; i + 1 < rows.Size(); i += 2) {
            const int32_t position = rows.At(i);
            if (position == last) continue;
            last = position;
            writer.AddLineRow(4 * static_cast<int64_t>(position),
                              4 * static_cast<uint64_t>(data->startDword + rows.At(i + 1)));
        }
    }
    const StreamBuffer& image = writer.Finish(4 * static_cast<uint64_t>(programDwords_));
    void* out = compiler->ClientAllocate(image.Size());
    if (out == nullptr) compiler->Fail(ArenaHost::kErrorOutOfMemory, -1);
    std::memcpy(out, image.Bytes(), image.Size());
    if (SCShaderInfo* info = compiler->ShaderInfo()) {
        info->debugStart = out;
        info->debugEnd = static_cast<const uint8_t*>(out) + image.Size();
        info->debugSize = image.Size();
    }
}

} // namespace sc
