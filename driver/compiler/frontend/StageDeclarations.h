#pragma once

#include "RegisterSetRecord.h"

#include <climits>
#include <cstdint>

namespace sc {

// One declared shader resource.
struct ResourceRecord {
    uint32_t coordinateMode; // 1 normalized, 2 unnormalized
    uint32_t dimension;
    uint32_t resultScaling;
    uint32_t strideDwords;
    uint32_t resourceClass; // 1 raw buffer, 2 structured buffer, 3 typed resource
    uint32_t returnType;
};

// One declared unordered-access view.
struct UavRecord {
    uint32_t kind; // 1 raw, 2 structured, 3 typed
    uint32_t formatA;
    uint32_t formatB;
    uint32_t strideDwords;
    uint32_t maximum;
    uint32_t extra;
    uint32_t last;
};

// The size a declaration gives a constant buffer (in elements) or an
// indexed temporary array (in registers), by the register's number.
struct DeclaredSize {
    int32_t number;
    uint32_t size;
};

// A register range the legacy declarations give: an indexed input array,
// or the range of the inputs or outputs read through an index.
struct RegisterRange {
    int32_t first = 0;
    int32_t last = -1;
    int32_t type = 0; // register table type
    uint32_t flag = 0; // ranges: 1 inputs, 2 outputs; arrays: the pass-through state
};

// A patch-constant input that a fork or join phase declares: the phase (2
// fork, 3 join), the register and the components declared.
struct HullPhaseInput {
    uint32_t phase;
    int32_t number;
    uint32_t mask;
};

// What a stage's IL declarations state about the stage, for the phases
// after the expansion: thread groups, data-share regions and their totals,
// resources, streams and the tessellation facts. Kept by the stage's graph.
// A pixel stage's declared input on the front-end path, as the direct
// path would declare it: its register, and for an interpolated attribute
// its input slot, the number and usage its table entry takes and its
// interpolation record; for a system value given in vector registers its
// semantic kind, declared components and flag bits. A bit field of the
// ancillary value is neither.
struct PixelInputRecord {
    int32_t type;
    int32_t reg;
    bool attribute;
    bool systemValue;
    uint32_t kind;
    uint8_t components;
    uint32_t flagBits;
    uint32_t slot;
    int32_t number;
    uint32_t usage;
    uint32_t tableNumber;
    uint8_t record;
    bool custom;
};

struct StageDeclarations {
    // Resource ids 0 .. kResourceLimit - 1; one more record serves an
    // indexed resource.
    static constexpr uint32_t kResourceLimit = 128;

    uint32_t groupDims[3] = {};
    uint32_t threadsPerGroup = 0;
    uint32_t totalGroupDims[3] = {};
    uint32_t totalGroups = 0;
    uint32_t ldsDwordsPerThread = 0;
    int64_t ldsBytes = 0;
    int64_t gdsBytes = 0;
    // The local and global data-share regions: id, size in bytes, stride.
    RegisterSetRecord lds;
    RegisterSetRecord gds;
    uint32_t inputPrimitive = 0;
    uint32_t maxOutputVertices = 0;
    uint32_t outputTopology[4] = {};
    int32_t currentStream = -1;
    uint32_t inputControlPoints = 0;
    uint32_t outputControlPoints = 0;
    // Bytes between two output control points in the data share, as the
    // front-end path's hull outputs are laid out.
    uint32_t hullOutputStride = 0;
    uint32_t hullThreadsPerPatch = 0;
    // A hull output the front-end path does not place yet was written.
    bool hullOutputsUnplaced = false;
    uint32_t tessDomain = 0;
    uint32_t tessPartitioning = 0;
    uint32_t tessOutputPrimitive = 0;
    // Found by the hull prescan before the expansion: the control-point
    // phase only copies each input control point to the output control
    // point of its own index; the fork and join phases' patch-constant
    // inputs in declaration order (null when none).
    bool hullPassThrough = false;
    ArenaVector<HullPhaseInput>* hullPhaseInputs = nullptr;
    float maxTessFactor = 0.0f;
    uint32_t globalFlags = 0;
    bool outputDeclared = false;
    // The vertex stage's declared outputs on the front-end path, by
    // register: those that carry parameters, and those of the other kinds
    // (a point size, a distance, an index), which no export carries yet.
    uint32_t parameterOutputs = 0;
    uint32_t otherOutputs = 0;
    // Of the others, the clip and cull distances, which are exported.
    uint32_t clipOutputs = 0;
    uint32_t cullOutputs = 0;
    // The vertex stage's fetched attributes on the front-end path: their
    // input registers in declaration order, which gives each its registers
    // whether the program reads it or not.
    static constexpr uint32_t kVertexAttributeLimit = 32;
    int32_t vertexAttributes[kVertexAttributeLimit] = {};
    uint32_t vertexAttributeCount = 0;
    // The pixel stage's declared inputs on the front-end path, in
    // declaration order.
    static constexpr uint32_t kPixelInputLimit = 64;
    PixelInputRecord pixelInputs[kPixelInputLimit] = {};
    uint32_t pixelInputCount = 0;
    // A declared wave size that matches the compile's.
    bool laneFlag = false;
    bool resourceDeclared[kResourceLimit + 1] = {};
    ResourceRecord resources[kResourceLimit + 1] = {};
    // Unordered-access views 0 .. kUavLimit - 1.
    static constexpr uint32_t kUavLimit = 1024;
    bool uavDeclared[kUavLimit] = {};
    UavRecord uavs[kUavLimit] = {};
    // Constant-buffer and indexed-array sizes in declaration order, made
    // at the first declaration; a repeated array keeps its first size.
    ArenaVector<DeclaredSize>* constantBufferSizes = nullptr;
    ArenaVector<DeclaredSize>* arraySizes = nullptr;
    // The legacy declarations' register style: 1 legacy pixel inputs, 2
    // legacy ranges, 3 modern declarations; 0 before any.
    uint32_t ioStyle = 0;
    int32_t lowestInput = INT32_MAX;
    int32_t highestInput = -1;
    int32_t lowestVertexInput = INT32_MAX;
    int32_t highestVertexInput = -1;
    // The register table type of the legacy ranged inputs (0 before any).
    int32_t ioClass = 0;
    // Input arrays (dclarray of the array type), with their flag.
    ArenaVector<RegisterRange>* inputArrays = nullptr;
    bool inputArrayDeclared = false;
    RegisterRange inputRange{INT32_MAX, -1, 0, 0};
    RegisterRange outputRange{INT32_MAX, -1, 0, 0};
    // The default value (0, 1, 2) of each component of an undeclared
    // component: for temporaries, and for every other register type.
    uint32_t tempDefaults[4] = {};
    uint32_t otherDefaults[4] = {};
    // The immediate constant buffer's values in the IL program (null when it
    // declares none) and how many there are.
    const uint32_t* immediateConstants = nullptr;
    uint32_t immediateConstantCount = 0;

    // The declared size of a constant buffer or array; 0 when undeclared.
    static uint32_t SizeOf(const ArenaVector<DeclaredSize>* sizes, int32_t number) {
        if (!sizes) return 0;
        for (uint32_t i = 0; i < sizes->Size(); ++i)
            if (sizes->At(i).number == number) return sizes->At(i).size;
        return 0;
    }
};

} // namespace sc
