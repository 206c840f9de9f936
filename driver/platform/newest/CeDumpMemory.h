#pragma once
// The GPU memory every universal command buffer of a device dumps its
// constant-engine tables into: one block for root command buffers and one
// for nested ones. The GPU runs one command buffer of the universal engine
// at a time and each restarts its rings at slot 0, so the device keeps the
// blocks once for all of them.
#include "core/Result.h"
#include "newest/CeTables.h"
#include "newest/GpuOnlyMemory.h"

#include <cstdint>

namespace Platform {
class Device;
}

namespace Ardo4 {

struct Settings;

// The tables' sizes and ring slot counts of a device's command buffers,
// without memory. User-data entries: every entry the command buffer keeps,
// or 32 with the viewport-state table, which sits at 8N + 64 and must end
// before the indirect table at 1088.
CeTableParams DeviceCeTableShape(const Settings& settings, uint32_t firmwareVersion);

class CeDumpMemory {
public:
    static constexpr uint32_t RingSlots = 64;
    static constexpr uint32_t NestedSlots = 64;

    explicit CeDumpMemory(::Platform::Device* device) : device_(device) {}
    ~CeDumpMemory();
    CeDumpMemory(const CeDumpMemory&) = delete;
    CeDumpMemory& operator=(const CeDumpMemory&) = delete;

    // Allocates both blocks for the shape; on failure neither is kept.
    ::Platform::Result Allocate(const CeTableParams& shape);
    // The shape with the blocks' addresses, ready for `CeTables::Init`; the
    // memory sizes are 0 (no tables) before a successful `Allocate`.
    const CeTableParams& Params() const { return params_; }

private:
    ::Platform::Device* device_;
    GpuOnlyBlock root_;
    GpuOnlyBlock nested_;
    CeTableParams params_ = {};
};

} // namespace Ardo4
