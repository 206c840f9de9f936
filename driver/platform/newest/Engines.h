#pragma once
// The newest generation's engines: each keeps the shader rings of its
// queues and the register image that points the engine at them, and brings
// them up to the device's requested sizes before a submission.
#include "core/Queue.h"
#include "gfxip/RingSizeRecord.h"
#include "newest/CeDumpMemory.h"
#include "newest/ShaderRingSet.h"
#include "newest/ShaderRings.h"

#include <atomic>
#include <cstdint>

namespace Ardo4 {

class EngineBase : public ::Platform::Engine {
public:
    ::Platform::Result Init() override;
    // Brings the rings up to the requested sizes when the request's
    // generation passed the engine's (waiting for the engine's queues to
    // go idle first); changed tells whether the caller's seen generation
    // was behind. Answers the first failure of the wait or of the rings.
    ::Platform::Result UpdateRingTable(uint32_t* seenGeneration, bool* changed);
    const uint32_t* RingImage() const { return ringSet_->Block(); }
    uint32_t RingImageDwords() const { return ringSet_->BlockDwords(); }
    ShaderRingSet& RingSet() { return *ringSet_; }
    // The ring sizes the engine brings its rings to: the device's record
    // once shared, else the engine's own.
    GfxIp::RingSizeRecord& Request() { return *request_; }
    void ShareRingSizes(GfxIp::RingSizeRecord* record) { request_ = record != nullptr ? record : &ownRequest_; }

protected:
    EngineBase(::Platform::Device* device, uint32_t engineType, uint32_t index, ShaderRingSet* ringSet)
        : Engine(device, engineType, index), ringParams_(RingParamsOf(device)), ringSet_(ringSet) {}
    // The rings are made by this engine's ring kinds.
    RingSetSetup SetupFor(::Platform::Device* device) const;

private:
    ShaderRingParams ringParams_;
    ShaderRingSet* ringSet_;
    GfxIp::RingSizeRecord ownRequest_;
    GfxIp::RingSizeRecord* request_ = &ownRequest_;
    uint32_t seenGeneration_ = 0;
};

// Engine types 0, 5 and 6. The first universal engine, the one with the
// constant engine, also keeps the device's constant-engine dump memory.
class UniversalEngine final : public EngineBase {
public:
    UniversalEngine(::Platform::Device* device, uint32_t engineType, uint32_t index)
        : EngineBase(device, engineType, index, &rings_), rings_(device, SetupFor(device)), ceDump_(device) {}
    ::Platform::Result Init() override;
    const CeDumpMemory& CeDump() const { return ceDump_; }

private:
    UniversalRingSet rings_;
    CeDumpMemory ceDump_;
};

// The constant-engine tables a command buffer of the device gets: those of
// the device's first universal engine, or none.
CeTableParams DeviceCeTables(const ::Platform::Device* device);

// Engine types 1 and 2.
class ComputeEngine final : public EngineBase {
public:
    ComputeEngine(::Platform::Device* device, uint32_t engineType, uint32_t index)
        : EngineBase(device, engineType, index, &rings_), rings_(device, SetupFor(device)) {}

private:
    ComputeRingSet rings_;
};

} // namespace Ardo4
