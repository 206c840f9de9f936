#pragma once
#include "core/AllocCallbacks.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

struct CpuInfo {
    uint32_t cpuType;
    char vendor[13];
    char brand[49];
    uint32_t logicalProcessorCount;
    uint32_t physicalCoreCount;
    uint32_t totalPhysicalMemoryMiB;
    uint32_t l3CacheMasks[4];
};

// What the system facts are read through: the processor's identification
// leaves and the operating system's processor and memory queries. The
// platform's own implementation reads the host; tests substitute theirs.
class SystemQueries {
public:
    virtual ~SystemQueries() = default;
    virtual void Cpuid(uint32_t leaf, uint32_t regs[4]) = 0;
    virtual uint32_t LogicalProcessorCount() = 0;
    // Results: 0, or a platform error (-1 when the query fails).
    virtual Result PhysicalCoreCount(uint32_t* count) = 0;
    virtual Result TotalPhysicalMemory(uint64_t* bytes) = 0;
    // Processor masks of the level-3 caches, at most four.
    virtual Result L3CacheMasks(uint32_t masks[4], uint32_t* count) = 0;
};

SystemQueries& HostSystemQueries();

namespace CpuType {
inline constexpr uint32_t Unknown = 0;
inline constexpr uint32_t QvxK5 = 0x1000000;
inline constexpr uint32_t QvxK6 = 0x1000001;
inline constexpr uint32_t QvxK6_3 = 0x1000003;
inline constexpr uint32_t QvxK7 = 0x1000005;
inline constexpr uint32_t QvxK8 = 0x1000007;
inline constexpr uint32_t QvxK10 = 0x1000008;
inline constexpr uint32_t QvxK12 = 0x1000009;
inline constexpr uint32_t QvxK14 = 0x100000A;
inline constexpr uint32_t QvxK15 = 0x100000B;
inline constexpr uint32_t QvxK16 = 0x100000C;
inline constexpr uint32_t QvxK17 = 0x100000D;
inline constexpr uint32_t IntelOld = 0x2000000;
inline constexpr uint32_t IntelP4 = 0x2000008;
} // namespace CpuType

Result QuerySystemInfo(CpuInfo* info, SystemQueries& queries = HostSystemQueries());

} // namespace Platform
