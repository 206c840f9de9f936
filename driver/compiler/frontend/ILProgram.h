#pragma once

#include <cstdint>

namespace sc {

class FrontEndSession;
struct ShaderInput;

// A compile unit: the inputs one compile operation hands to the per-stage
// driver, one shader, a pair of merged stages or a whole pipeline's group,
// with the stage bits of all of them (vertex 2, pixel 4, geometry 16,
// compute 32, domain 64, hull 128).
struct ILProgram {
    static constexpr uint32_t kVertexBit = 2;
    static constexpr uint32_t kPixelBit = 4;
    static constexpr uint32_t kGeometryBit = 16;
    static constexpr uint32_t kComputeBit = 32;
    static constexpr uint32_t kDomainBit = 64;
    static constexpr uint32_t kHullBit = 128;

    // One input, in the machine IR arena (it lives as long as the stage).
    static ILProgram* Create(ShaderInput* input, FrontEndSession* compiler);
    // Two inputs in order, in the compile's arena.
    static ILProgram* CreatePair(ShaderInput* first, ShaderInput* second, FrontEndSession* compiler);
    // Every input of the compiler's stage table in stage order (vertex,
    // pixel, geometry, compute, hull, domain), `count` places at most, in
    // the compile's arena; inputs past the second sit in an array of
    // `count` pointers at their positions.
    static ILProgram* CreateGroup(uint32_t count, FrontEndSession* compiler);
    static uint32_t StageBit(const ShaderInput* input);

    // Input i of the unit; null past its count or where none was placed.
    ShaderInput* Input(uint32_t i) const;

    FrontEndSession* owner;
    uint32_t stageBits;
    uint32_t count;
    ShaderInput* first;
    ShaderInput* second;
    ShaderInput** further;
};

} // namespace sc
