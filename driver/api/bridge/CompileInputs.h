#pragma once
// What the API core hands the compile bridge for a pipeline: per shader its
// binding (the shader, its link-time constants, descriptor data and the
// user-data entries of its descriptor slots) and the pipeline's flags.
#include <cstdint>

namespace Gr {

class IlShader;

// One entry of a shader's user data: kind 0 shader resource, 1 UAV, 3
// sampler, 4 nested table (children), 8 internal table.
struct UserDataEntry {
    uint32_t kind;
    uint32_t size; // registers
    uint32_t offset; // registers
    uint32_t zero;
    union {
        uint32_t entityIndex;
        struct {
            uint32_t childCount;
            const UserDataEntry* children;
        } nested;
        uint64_t internalTable;
    };
};

struct LinkConstantBlock {
    uint8_t id;
    uint64_t size;
    const void* data;
};

struct DescriptorDataBlock {
    uint32_t kind;
    uint32_t values[2];
    uint32_t count;
    const void* data;
};

struct ShaderBinding {
    const IlShader* shader;
    uint32_t constantBlockCount;
    const LinkConstantBlock* constantBlocks;
    uint32_t dataBlockCount;
    const DescriptorDataBlock* dataBlocks;
    uint32_t slotCount;
    const UserDataEntry* slots;
    // Bit 0 trap-handler registers, bit 1 debug, bit 5 undefined values read as zero.
    uint32_t flags;
    uint32_t indexMask;
    const uint8_t* usageBytes;
};

struct ComputeCompileInput {
    // Bit 1 asks for the listing section; bit 2 forbids IL variants.
    uint16_t flags;
    uint16_t flagsHigh;
    const void* passThrough[2];
    const char* name;
    ShaderBinding cs;
};

} // namespace Gr
