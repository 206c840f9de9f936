#pragma once

// Records exchanged between the driver's compile bridge and the shader
// compiler. Field order is part of the contract with the bridge.

#include "ShaderOutput.h"

#include <cstdint>

namespace sc {

struct CodeBufferDesc {
    void* buffer;
    uint32_t length;
};

using CompilerAllocFn = void* (*)(void* userData, uint32_t bytes);
using CompilerFreeFn = void (*)(void* userData, void* memory);
using CompilerQueryFn = uint32_t (*)(void* userData);
using CompilerOptionalFn = void (*)(void* userData);
using CompilerOpenFileFn = void* (*)(void* userData, const char* name, const char* mode);
using CompilerCloseFileFn = void (*)(void* userData, void* handle);
using CompilerWriteFileFn = uint32_t (*)(void* userData, void* handle, const void* data, uint32_t bytes);
using CompilerReadFileFn = uint32_t (*)(void* userData, void* handle, void* buffer, uint32_t bytes);
using CompilerAllocCodeFn = void* (*)(void* userData, uint32_t bytes, CodeBufferDesc* desc, uint32_t stage);
using CompilerReleaseCodeFn = int32_t (*)(void* userData, void* memory, CodeBufferDesc* desc);
using CompilerCodeAuxFn = int32_t (*)(void* userData);

struct CompilerCreateInfo {
    int64_t reservedWord; // -1 from the driver; not read
    uint32_t chip;
    uint8_t driverWords[40];
    void* userData;
    CompilerAllocFn allocate;
    CompilerFreeFn free;
    CompilerQueryFn query;
    CompilerOptionalFn optional;
    CompilerOpenFileFn openFile;
    CompilerCloseFileFn closeFile;
    CompilerWriteFileFn writeFile;
    CompilerReadFileFn readFile;
    CompilerAllocCodeFn allocCodeBuffer;
    CompilerReleaseCodeFn releaseCodeBuffer;
    CompilerCodeAuxFn codeAux;
    void* last; // must be null
};

// Compile-parameter record of one stage.
struct CompileParams {
    uint32_t flags; // bit 0 debug information, bit 1 copy propagation skipped
    uint32_t hwStage; // 0 local, 1 hull, 2 export, 3 geometry, 4 vertex, 5 pixel, 6 compute; 7 as 2
    uint32_t scheduleStrategy;
    uint32_t minVectorRegisterStrategy;
    uint32_t userListLimits[6];
    uint32_t userDataRegisterCount;
    // Words the front-end hardware objects read; what each stands for is
    // the driver's business.
    uint32_t internalResourceWords[4]; // A, B, G, I: used while flag bit 10 is clear
    uint32_t descriptorValues[6]; // A-F
    uint32_t streamWord; // 0 none; 2: the rasterised stream word is a mask of streams
    uint32_t rasterizedStream;
    uint32_t exportWords[2]; // P, Q
    uint32_t streamOutCount;
    const uint32_t (*streamOutEntries)[5]; // words A-E of each stream-out entry
    // Stream output of a vertex or domain stage, one declaration per output
    // register, seven words each: the dword offset in the buffer's record,
    // an unused word, the buffer (0-3), the component mask (bit c for
    // component c), a word that leaves the output out when non-zero, the
    // variant word (non-zero: a store without data) and an unused word. A
    // geometry stage's declarations are laid out otherwise: the output slot,
    // the dword offset, an unused word, the buffer, the component mask, the
    // stream (0-3) and an unused word.
    // Then the records' strides in dwords of the four buffers.
    uint32_t streamOutDeclarationCount;
    const uint32_t (*streamOutDeclarations)[7];
    uint32_t streamOutStrides[4];
    // Pairs of 16-bit outputs to pack into one export: entries of eight
    // bytes, an entry naming outputs byte 1 and bits 3-10 of the word at
    // byte 4 when bit 2 of byte 4 is set.
    uint32_t outputPairCount;
    const uint8_t (*outputPairs)[8];
    // 2: every wait the code makes waits for all outstanding operations.
    uint32_t waitMode;
    // Room the driver gives for the stage's user-data elements: the result
    // record's list is written into it and lives as long as it does (none
    // given: the record lists no element).
    SCUserDataElement* userElementStorage;
    uint32_t userElementCapacity;
};

struct StageIntConstant {
    uint32_t count;
    uint32_t loopStart;
    uint32_t loopStep;
    uint32_t extra;
};

struct StageFloatConstant {
    uint32_t index;
    float value[4];
};

struct ShaderInput {
    const StageIntConstant* intConstants[3];
    uint32_t intConstantCount[3];
    const uint8_t* boolConstants[3];
    uint32_t boolConstantCount[3];
    const StageFloatConstant* floatConstants[3];
    uint32_t floatConstantCount[3];
    const CompileParams* params;
    uint32_t optionWords[7];
    const uint32_t* tokens;
    // Length of the token stream in 32-bit words. The reader never looks past
    // it, so a truncated or corrupt stream fails instead of overrunning.
    uint32_t tokenCount;
    uint32_t floatAvailable[8];
    uint32_t intAvailable[8];
    uint32_t boolAvailable[8];

    // 0-5 from the IL header's shader type; 6 for anything else (also for a
    // stream too short to hold the header).
    static uint32_t GetStage(const ShaderInput* input);
};

// Stage kinds of shader inputs.
enum ShaderStageKind : uint32_t {
    kStageVertex = 0,
    kStagePixel = 1,
    kStageGeometry = 2,
    kStageCompute = 3,
    kStageHull = 4,
    kStageDomain = 5,
    kStageNone = 6,
};

// Hardware stages a program runs as.
enum HardwareStage : uint32_t {
    kHwLocal = 0,
    kHwHull = 1,
    kHwExport = 2,
    kHwGeometry = 3,
    kHwVertex = 4,
    kHwPixel = 5,
    kHwCompute = 6,
};

// Entries of the compiler's stage table.
enum StageTableEntry : uint32_t {
    kTableVertexInput = 0,
    kTablePixelInput = 1,
    kTableGeometryInput = 2,
    kTableComputeInput = 3,
    kTableHullInput = 4,
    kTableDomainInput = 5,
    kTablePixelOutput = 6,
    kTableVertexOutput = 7,
    kTableGeometryOutput = 8,
    kTableComputeOutput = 9,
    kTableHullOutput = 10,
    kTableLocalOutput = 11,
    kTableExportOutput = 12,
    kTableLocalHullOutput = 13,
    kTableExportGeometryOutput = 14,
    kStageTableSize = 15,
};

} // namespace sc
