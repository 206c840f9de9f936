/*
 * Works out how many primitives and vertices one geometry subgroup may hold within a dword limit,
 * and packs the outcome into register words. Sizing starts from a wanted primitive count, shrinks
 * it when the vertex data is too large, then tries to add the on-chip output. The functions share
 * no state; the subgroup filled by the sizing is the input of the packing.
 */
#include "api/bridge/GeometrySizing.h"

#include <algorithm>

namespace Gr {

namespace {

constexpr uint32_t kMergedPath = 1u << 1;
constexpr uint32_t kFirstSwitch = 1u << 2;

uint32_t RoundTo128(uint32_t dwords) { return (dwords + 127) & ~127u; }

} // namespace

uint32_t VerticesPerPrimitive(uint32_t primitiveType, uint32_t patchControlPoints, bool adjacency) {
    switch (primitiveType) {
    case 1: return adjacency ? 4 : 2;
    case 2: return adjacency ? 6 : 3;
    case 3: return 3;
    case 4: return 4;
    case 5: return patchControlPoints;
    default: return 1;
    }
}

bool SizeGeometryGroup(const uint32_t fixedFunction[16], bool onChip, uint32_t patchControlPoints,
                       uint32_t verticesPerPrimitive, bool adjacency, const GeometrySlotFacts& slot,
                       const GeometrySizingFacts& facts, GeometrySubgroup* group) {
    const uint32_t f = slot.flags;
    const bool merged = (f & kMergedPath) != 0;
    const uint32_t instances = std::max<uint32_t>(slot.InstanceField(), 1);
    const uint32_t e = slot.exportVertexSize;
    const uint32_t local = slot.ldsBytes / 4;
    const uint32_t p = std::max<uint32_t>(verticesPerPrimitive, 1);
    auto even = [&](uint32_t count) { return merged && facts.hardwareLevel > 2 ? count & ~1u : count; };

    // A zero fixed-function word selects the default. On the merged path with the first switch,
    // triangles give (64 / 3) * 4 = 84.
    uint32_t target = fixedFunction[3] != 0 ? fixedFunction[3] : 64;
    if (merged) {
        target = (f & kFirstSwitch) != 0 ? (64 / p) * (fixedFunction[12] != 0 ? fixedFunction[12] : 4)
                                         : (fixedFunction[11] != 0 ? fixedFunction[11] : 63);
    }
    uint32_t m = 0;
    // Vertices stored per primitive: adjacency halves the count, so a triangle's 6 become 3.
    if (patchControlPoints != 0) {
        m = facts.hasHsStage && !facts.propertyFlag1 ? 3 : patchControlPoints;
    } else {
        m = adjacency ? p / 2 : p;
    }
    uint32_t bound = adjacency || instances > 1 ? 127 / instances : 255;
    if ((f & kFirstSwitch) != 0) {
        bound = 255 / p;
        if (facts.hardwareLevel > 2) {
            bound &= ~1u;
        }
    } else if (merged) {
        bound = 255;
    }
    auto exportDwords = [&](uint32_t primitives) { return e * std::min<uint32_t>(primitives * m, 255); };

    uint32_t g = even(std::min(target, bound));
    // The merged path first reserves room for 256 vertices whatever the primitive count.
    uint32_t x = merged ? e * 256 : exportDwords(g);
    uint32_t z = RoundTo128(local + x);
    const uint32_t limit = fixedFunction[4] != 0 ? RoundTo128(fixedFunction[4]) : 8192;
    // Refits the primitives to the room left after the local data. With no local data, 64 dwords
    // per vertex and 3 vertices per primitive, 64 primitives need 12288 dwords against a limit of
    // 8192; 8192 / 192 leaves 42, which take 8064.
    if (z > limit) {
        const uint32_t perPrimitive = m * e;
        const uint32_t room = limit > local ? limit - local : 0;
        g = even(std::min(perPrimitive != 0 ? room / perPrimitive : 0, bound));
        x = exportDwords(g);
        z = RoundTo128(local + x);
    }
    bool met = false;
    if (onChip) {
        // Output for all instances must fit beside the vertex data. If the current count fails, a
        // second count from fixed-function word 2 is tried; if that fails too, the sizes found
        // above stay and the result is false.
        const uint32_t perGroup = instances * slot.outputSize;
        const uint32_t z1 = RoundTo128(perGroup * g + x);
        if (z1 <= limit) {
            z = z1;
            met = true;
        } else {
            const uint32_t g2 = even(std::min(fixedFunction[2] / instances, bound));
            const uint32_t x2 = RoundTo128(exportDwords(g2));
            const uint32_t z2 = g2 * perGroup + x2;
            if (z2 <= limit) {
                g = g2;
                x = x2;
                z = z2;
                met = true;
            }
        }
    }
    uint32_t v = e != 0 ? std::min<uint32_t>(x / e, 255) : 0;
    // Patches counted by control points keep only whole patches: 255 vertices at 4 points become
    // 252.
    if (patchControlPoints != 0 && (!facts.hasHsStage || facts.propertyFlag1)) {
        v -= m != 0 ? v % m : 0;
    } else {
        // A subgroup's last primitive may start at its last vertex but one
        // (or, with adjacency, at the primitive's own size from the end).
        const uint32_t held = adjacency ? p : m;
        v = v + 1 > held ? v + 1 - held : 0;
    }
    *group = {v, g, x, z};
    return onChip && met;
}

// Writes four pairs, a stream's item size and its start. Each start adds 64 times the previous
// item size: with 4 vertices and a first stream of 2, the item size is 32 and the second stream
// starts at 2048.
void CalcGsVsRingOffsets(const GeometrySlotFacts& slot, uint32_t record[8]) {
    const uint32_t m = slot.maxVertices;
    uint32_t offset = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        if (k > 0) {
            offset += 256 * m * slot.streamItemSizes[k - 1];
        }
        record[2 * k] = 4 * m * slot.streamItemSizes[k];
        record[2 * k + 1] = offset;
    }
}

void SetGsRingWords(uint32_t primitiveClass, const GeometrySubgroup& group, const GeometrySlotFacts& slot,
                    GsRingWords* words) {
    const bool merged = (slot.flags & kMergedPath) != 0;
    words->r2c8b = (slot.resourceWord2 & ~(0xFFu << 19)) | ((group.totalDwords / 128) & 0xFFu) << 19;
    static const uint32_t kRingOfClass[6] = {0, 1, 2, 3, 3, 2};
    words->a29b = merged ? (primitiveClass < 6 ? kRingOfClass[primitiveClass] : 0) : slot.ringWord;
    const uint32_t instances = slot.InstanceField();
    const uint32_t g = group.primitives & 0x7FFu;
    // On the merged path an instance field of 0 counts as one instance.
    const uint32_t launched = merged && instances <= 1 ? g : instances * g;
    words->a291 = (group.exportVertices & 0x7FFu) | g << 11 | (launched & 0x3FFu) << 22;
    // Uses the launched count as packed, after its cut to 10 bits.
    words->a2a5 = ((words->a291 >> 22) * slot.maxVertices) & 0xFFFFu;
    // Changes only the low four bits, so the caller must have set this word beforehand.
    words->a297 = (words->a297 & ~0xDu) | 0x2u;
}

} // namespace Gr
