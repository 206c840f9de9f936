// Stream output of the universal command buffer: the buffers' sizes in
// their registers and their descriptors, kept in the command buffer and in
// the stream-out table that the shaders read; the descriptors' strides
// follow the bound pipeline.
#include "newest/GraphicsPipeline.h"
#include "newest/UniversalCmdBuffer.h"

#include <cstring>

namespace Ardo4 {

namespace {

// Descriptor word 3: the bits kept from before, and the fixed fields of a
// raw 32-bit buffer read as X, Y, Z, W.
constexpr uint32_t kWord3Kept = 0x3F780000;
constexpr uint32_t kWord3Fixed = 0x24FAC;
constexpr uint32_t kStrideMask = 0x3FFF;
// Descriptor word 0 bit 0 right after Begin: no targets were bound yet.
constexpr uint32_t kNothingBoundMark = 1;

} // namespace

void UniversalCmdBuffer::ResetStreamOutDescriptors() {
    std::memset(streamOutDescriptors_, 0, sizeof streamOutDescriptors_);
    if (hwLevel_ == 5) {
        streamOutDescriptors_[0][0] = kNothingBoundMark;
        for (uint32_t(&d)[4] : streamOutDescriptors_) {
            d[2] = 0u - StreamOutStrideUnit;
        }
    }
}

void UniversalCmdBuffer::CmdBindStreamOutTargets(const StreamOutTarget (&targets)[StreamOutBuffers]) {
    uint32_t* p = deCmdStream_.ReserveCommands();
    for (uint32_t i = 0; i < StreamOutBuffers; ++i) {
        uint32_t(&d)[4] = streamOutDescriptors_[i];
        uint32_t size = 0;
        if (targets[i].gpuAddr != 0) {
            // The register counts dwords; a size past what it holds is cut
            // at its largest value rather than wrapped.
            const uint64_t dwords = targets[i].size / 4;
            size = dwords > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(dwords);
            const uint32_t stride = graphicsPipeline_ != nullptr ? graphicsPipeline_->StreamOutStride(i) * 4 : 0;
            if (hwLevel_ == 5) {
                d[0] = static_cast<uint32_t>(targets[i].gpuAddr);
                d[1] = (static_cast<uint32_t>(targets[i].gpuAddr >> 32) & 0xFFFFu) | (stride & kStrideMask) << 16;
                d[2] = 0u - StreamOutStrideUnit;
                d[3] = (d[3] & kWord3Kept) | kWord3Fixed;
            }
        } else {
            std::memset(d, 0, sizeof d);
        }
        p = deCmdStream_.WriteSetOneContextReg(RegStreamOutSize0 + 4 * i, size, p);
    }
    deCmdStream_.CommitCommands(p);
    if (ceTables_.HasTables()) {
        uint32_t* ce = ceCmdStream_.ReserveCommands();
        ceCmdStream_.CommitCommands(
            CeTables::WriteCeRamEntries(&ceTables_.StreamOut(), 0, CeTables::StreamOutTableDwords,
                                        &streamOutDescriptors_[0][0], CeTables::StreamOutTableDwords, ce));
    }
    stateDirty2_ |= 0x1;
}

uint32_t* UniversalCmdBuffer::UpdateStreamOutStrides(const GraphicsPipeline& pipeline, uint32_t* ce) {
    // Below level 5 the descriptors carry no stride: there is nothing to
    // compare or update.
    if (hwLevel_ != 5) {
        return ce;
    }
    for (uint32_t i = 0; i < StreamOutBuffers; ++i) {
        uint32_t(&d)[4] = streamOutDescriptors_[i];
        const uint32_t stride = (pipeline.StreamOutStride(i) * 4) & kStrideMask;
        const uint32_t unitWord = 0u - StreamOutStrideUnit;
        if (((d[1] >> 16) & kStrideMask) == stride && d[2] == unitWord) {
            continue;
        }
        d[1] = (d[1] & 0xFFFFu) | stride << 16;
        d[2] = unitWord;
        if (ceTables_.HasTables()) {
            ce = CeTables::WriteCeRamEntries(&ceTables_.StreamOut(), 4 * i + 1, 2, &d[1],
                                             CeTables::StreamOutTableDwords, ce);
        }
    }
    return ce;
}

} // namespace Ardo4
