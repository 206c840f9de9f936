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

struct StreamOutDeclaration {
    uint8_t stream;
    uint8_t buffer;
    uint8_t reserved[2];
    uint32_t outputSlot;
    uint8_t componentMask; // low 4 bits
    uint8_t reserved2[3];
    uint32_t unread;
    uint32_t offset;
    uint32_t reserved3;
};

struct GraphicsColourTarget {
    uint8_t blendEnable;
    uint8_t blendEnableAgain;
    uint64_t format; // platform format
    uint8_t writeMask;
};

// A graphics pipeline: the API core fills the stages and the fixed-function
// description, the platform device's completion hook the platform fields.
struct GraphicsCompileInput {
    uint16_t flags;
    uint16_t flagsHigh;
    const void* passThrough[2];
    const char* name;
    ShaderBinding vs;
    ShaderBinding hs;
    ShaderBinding ds;
    ShaderBinding gs;
    ShaderBinding ps;
    uint32_t vertexWords[3];
    uint32_t primitiveType; // 0 points, 1 lines, 2 triangles, 3 rectangles, 4 quads, 5 patches
    uint32_t patchControlPoints;
    uint8_t adjacency;
    uint8_t bridgeBoolean1;
    uint8_t bridgeBoolean2;
    uint32_t s1;
    // Platform fields.
    uint8_t b4;
    uint32_t hashValues[2];
    uint8_t b2;
    uint8_t b1;
    uint32_t streamOutCount;
    const StreamOutDeclaration* streamOut;
    uint8_t rasterizedStream;
    uint32_t streamOutStrides[4];
    uint8_t alphaExport;
    uint8_t dualSourceBlend;
    GraphicsColourTarget targets[8];
    uint64_t depthStencilFormat;
    // The fixed-function words the platform's completion hook fills.
    uint32_t fixedFunction[16];
    // Bit 0 permits the merged single-stage path, bits 1-10 its switches.
    uint16_t optionWord;
    uint32_t primitiveIndex;
};

} // namespace Gr
