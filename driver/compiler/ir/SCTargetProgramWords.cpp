// Bit layouts of the program register words, as the generations before the
// newest one place them; the newest generation adds its bits in its own
// target description.
#include "SCTargetInfo.h"

#include <cassert>

namespace sc {

uint32_t SCTargetInfo::PackPixelInputControl(const PixelInputWord& in) {
    const uint32_t m = in.modes;
    // The pull model's enable sits between the perspective and the linear
    // modes.
    return (m & 7u) | ((m >> 6 & 1u) << 3) | ((m >> 3 & 7u) << 4) | (in.lineStipple ? 1u << 7 : 0u) |
           ((in.positionComponents & 15u) << 8) | (in.frontFace ? 1u << 12 : 0u) | (in.ancillary ? 1u << 13 : 0u) |
           (in.coverage ? 1u << 14 : 0u);
}

uint32_t SCTargetInfo::PackProgramWordB(bool flag, bool twoCounts, int32_t second, uint32_t count) {
    uint32_t word = flag ? 1u << 6 : 0u;
    if (!twoCounts) return word | (count & 63u);
    if (second >= 0) return word | (count & 63u) | ((static_cast<uint32_t>(second) & 127u) << 7);
    // Without a second count the first one goes in its place, and one more
    // than it in the low field.
    return word | ((count & 127u) << 7) | ((count + 1u) & 63u);
}

uint32_t SCTargetInfo::PackProgramWordD(const uint32_t (&values)[8]) {
    uint32_t word = 0;
    for (uint32_t n = 0; n < 7; ++n) word |= (values[n] & 15u) << (4 * n);
    return word | (values[7] << 28);
}

uint32_t SCTargetInfo::PackProgramWordC(const uint32_t (&types)[4], bool unique) {
    return (types[0] & 63u) | (types[1] & 63u) << 8 | (types[2] & 63u) << 16 | (types[3] & 63u) << 22 |
           (unique ? 1u << 31 : 0u);
}

uint32_t SCTargetInfo::PackPixelOutputWord(const PixelOutputWord& out, bool allowReZ) const {
    uint32_t word = (out.depth ? 1u : 0u) | (out.stencilTest ? 2u : 0u) | (out.stencilOp ? 4u : 0u);
    const uint32_t order = out.flagA ? 1u : out.outputFlag ? 0u : allowReZ ? 3u : 1u;
    word |= order << 4;
    word |= (out.extra & 1u) << 6;
    if (out.mask) word |= 1u << 8 | 1u << 11;
    if (out.outputFlag) word |= out.flagA ? 1u << 10 : 1u << 9;
    if (out.flagA) word |= 1u << 12;
    if (out.depth) word |= (out.depthModeOne ? 1u : out.depthModeTwo ? 2u : 0u) << 13;
    return word;
}

uint32_t SCTargetInfo::PackProgramWordCompute(const ComputeProgramWord& in) {
    assert(in.granules <= 0x1FFu);
    return (in.scratch ? 1u : 0u) | ((in.userDataCount & 31u) << 1) | (in.groupIdX ? 1u << 7 : 0u) |
           (in.groupIdY ? 1u << 8 : 0u) | (in.groupIdZ ? 1u << 9 : 0u) | (in.groupSize ? 1u << 10 : 0u) |
           ((in.threadIdComponents & 3u) << 11) | ((in.granules & 0x1FFu) << 15);
}

uint32_t SCTargetInfo::PackProgramWordVs(const VertexProgramWord& in) const {
    uint32_t word = (in.scratch ? 1u : 0u) | ((in.userDataCount & 31u) << 1) | (in.domain ? 1u << 7 : 0u);
    // With stream output the buffers stream 0 writes take bits 8-11; the
    // other flag then has no place.
    if (in.streamOutput)
        word |= (in.streamBuffers & 15u) << 8 | 1u << 12;
    else if (in.flagB)
        word |= 1u << 12;
    return word | ((in.graphFlag & 1u) << 24);
}

uint32_t SCTargetInfo::PackPaClVsOutCntl(const VertexOutputControl& in) const {
    uint32_t word = in.clipDistances | static_cast<uint32_t>(in.cullDistances) << 8;
    if (in.pointSize) word |= 1u << 16;
    if (in.renderTargetIndex) word |= 1u << 18;
    if (in.viewportIndex) word |= 1u << 19;
    // The miscellaneous vector is position export 1; each clip-and-cull
    // vector is enabled once any of its four distances is.
    if (in.pointSize || in.renderTargetIndex || in.viewportIndex) word |= 1u << 21;
    const uint32_t distances = in.clipDistances | in.cullDistances;
    if (distances & 0x0Fu) word |= 1u << 22;
    if (distances & 0xF0u) word |= 1u << 23;
    return word;
}

uint32_t SCTargetInfo::PackProgramWordPs(bool scratch, uint32_t graphFlag, uint32_t userDataCount, uint32_t granules,
                                         bool) const {
    // The granule field is 8 bits; a larger count would spill into the
    // newest generation's bits.
    assert(granules <= 0xFFu);
    return (scratch ? 1u : 0u) | ((userDataCount & 31u) << 1) | ((graphFlag & 1u) << 7) | ((granules & 0xFFu) << 8);
}

} // namespace sc
