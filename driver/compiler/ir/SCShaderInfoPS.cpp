#include "SCShaderInfoPS.h"

#include "IRContext.h"
#include "SCTargetInfo.h"

namespace sc {

SCShaderInfoPS::SCShaderInfoPS(MachineSession& compiler, SCStageDescriptor& descriptor)
    : SCShaderInfo(compiler, 1, descriptor) {
    AttachStatistics(6);
    colorExportPatch.patchSize = 0;
    colorExportPatch.part2Size = 0;
    for (ColorExportPatchEntry* set : {colorExportPatch.entries, colorExportPatch.compacted})
        for (uint32_t t = 0; t < 8; ++t) {
            set[t].codeOffset = -1;
            for (auto& variant : set[t].variants)
                for (uint32_t& word : variant) word = ir::Target(compiler).VectorNopWord();
        }
}

bool SCShaderInfoPS::CheckTargetQuery(uint32_t a, uint32_t b, uint32_t c) const {
    return ir::Target(*owner).CheckPixelStageQuery(a, b, c) && ir::TestOption(*owner, 184);
}

int SCShaderInfoPS::FillStageOutput(ShaderOutput* record) {
    if (int result = SCShaderInfo::FillStageOutput(record)) return result;
    // The pixel stage hashes last, after its own words are in place.
    ComputeCodeHash(record);
    FillIoMappings(record);
    return 0;
}

void SCShaderInfoPS::FillIoMappings(ShaderOutput* record) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMaxInputs; ++i) {
        const SCShaderIoRecord& r = inputs[i];
        if (!r.valid) continue;
        const bool flat = r.flat || r.usage == 2 || r.usage == 3;
        uint32_t w0 = (r.usage & 0xff) | ((r.usageIndex & 0xff) << 8) | ((r.channelFlags & 0xf) << 16) |
                      ((r.inputSlot & 0xff) << 20) | ((r.defaultValue & 3) << 28) | (flat ? 1u << 30 : 0);
        uint32_t w1 = (r.custom ? 1u : 0) | (r.half16 ? 2u : 0) | (r.halfPair ? 4u : 0) | ((r.paramSlot & 0xff) << 11);
        if (r.halfPair) w1 |= ((r.usageIndex >> 16) & 0xff) << 3;
        record->inputMappings[count][0] = w0;
        record->inputMappings[count][1] = w1;
        ++count;
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        for (uint32_t j = 0; j + 1 < count - i; ++j) {
            uint32_t* a = record->inputMappings[j];
            uint32_t* b = record->inputMappings[j + 1];
            const uint32_t ua = a[0] & 0xff, ub = b[0] & 0xff;
            if (ua > ub || (ua == ub && ((a[0] >> 8) & 0xff) > ((b[0] >> 8) & 0xff))) {
                for (int k = 0; k < 2; ++k) {
                    const uint32_t t = a[k];
                    a[k] = b[k];
                    b[k] = t;
                }
            }
        }
    }
    record->inputMappingCount = count;
}

} // namespace sc
