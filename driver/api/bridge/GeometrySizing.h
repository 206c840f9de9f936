#pragma once
// The sizing of the geometry slot on the newest generation: how many
// primitives and export vertices one subgroup takes so that its local data
// fits, where each stream's vertices start in the GS-VS ring, and the ring
// words that follow from both. Pure arithmetic over what the GS slot's
// compile reported and the fixed-function state.
#include <cstdint>

namespace Gr {

// What the sizing reads of a compiled GS slot.
struct GeometrySlotFacts {
    // Bit 1 the merged single-stage path, bit 2 its first switch.
    uint32_t flags;
    // The 0xA2E4 word (bits 2-8: the instance count).
    uint32_t a2e4;
    // The export vertex size in dwords (the 0xA2AB word's bits 0-14).
    uint32_t exportVertexSize;
    uint32_t ldsBytes;
    // The geometry output size per instance (the 0xA2AC word's bits 0-14).
    uint32_t outputSize;
    // The most vertices one primitive emits.
    uint32_t maxVertices;
    uint32_t streamItemSizes[4];
    // The GS slot's ring word and the base of its resource word 2.
    uint32_t ringWord;
    uint32_t resourceWord2;

    uint32_t InstanceField() const { return (a2e4 >> 2) & 0x7Fu; }
};

// What the sizing needs of the context and the pipeline's shape.
struct GeometrySizingFacts {
    uint32_t hardwareLevel;
    bool hasHsStage;
    // Bit 1 of the context's property flags.
    bool propertyFlag1;
};

// Export vertices, GS primitives, export data and total local data (dwords)
// of one subgroup.
struct GeometrySubgroup {
    uint32_t exportVertices;
    uint32_t primitives;
    uint32_t exportDwords;
    uint32_t totalDwords;
};

// Fills `group` from the fixed-function state words; true only when an
// on-chip layout was asked for and fits. Zero divisors, which the compiler's
// output excludes, give an empty subgroup rather than a fault.
bool SizeGeometryGroup(const uint32_t fixedFunction[16], bool onChip, uint32_t patchControlPoints,
                       uint32_t verticesPerPrimitive, bool adjacency, const GeometrySlotFacts& slot,
                       const GeometrySizingFacts& facts, GeometrySubgroup* group);

// The GS-VS stream record: per stream the bytes one GS primitive writes and
// the stream's ring offset (stream 0 at 0).
void CalcGsVsRingOffsets(const GeometrySlotFacts& slot, uint32_t record[8]);

// The pipeline's geometry ring words, named by the registers they feed.
struct GsRingWords {
    uint32_t r2c8b;
    uint32_t a29b;
    uint32_t a291;
    uint32_t a2a5;
    uint32_t a297;
};

// The ring words for primitive class `primitiveClass`; `words.a297` keeps
// the bits it does not set.
void SetGsRingWords(uint32_t primitiveClass, const GeometrySubgroup& group, const GeometrySlotFacts& slot,
                    GsRingWords* words);

// Vertices one primitive of the topology class has: 1 lines, 2 triangles,
// 3 rectangles, 4 quads, 5 patches (the patch size); 1 for points.
uint32_t VerticesPerPrimitive(uint32_t primitiveType, uint32_t patchControlPoints, bool adjacency);

} // namespace Gr
