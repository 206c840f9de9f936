#pragma once
// The simulated GPU's copy (DMA) engine of the newest chips: it runs the
// packets of a submitted DMA buffer whose opcode is the header's low byte
// and sub-opcode the next (linear copies, sub-window copies between linear
// layouts, data writes, fences, constant fills, timestamps, memory
// increments, conditional execution, and sub-window copies to, from and
// between swizzled images); polls find their value at once, as all work
// runs when it is submitted. Encrypted copies, and tiled copies of what
// SwizzledSurface does not place (one-dimensional images, mip chains,
// variable-size blocks), are passed by: their bytes are not moved.
#include "CommandProcessor.h"
#include "SwizzleAddressing.h"

#include <cstdint>

namespace kmt {

class CopyEngine {
public:
    // addrConfig: the chip's address configuration word, which places the
    // elements of tiled images.
    explicit CopyEngine(GpuReach reach, uint32_t addrConfig = 0)
        : reach_(std::move(reach)), geometry_(DecodeAddrConfig(addrConfig)) {}

    // Runs the DMA buffer of bytes bytes at address.
    void Run(uint64_t address, uint64_t bytes);
    uint32_t Executed() const { return executed_; }
    uint32_t Skipped() const { return skipped_; }

private:
    // Carries out one packet of length dwords; false when it is not one
    // this engine knows (the engine stops reading the buffer).
    bool Execute(const uint32_t* p, uint32_t length);
    void LinearCopy(const uint32_t* p);
    void SubWindowCopy(const uint32_t* p);
    void TiledSubWindowCopy(const uint32_t* p);
    void TiledToTiledCopy(const uint32_t* p);
    void Fill(const uint32_t* p);
    void Store(uint64_t address, const void* data, uint64_t bytes);
    // The packet's length in dwords from its header and first dwords, 0
    // for a packet the engine does not know.
    static uint32_t Length(const uint32_t* p, uint32_t available);

    GpuReach reach_;
    SwizzleGeometry geometry_;
    uint32_t executed_ = 0;
    uint32_t skipped_ = 0;
};

} // namespace kmt
