#include "core/SystemInfo.h"

#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

namespace Platform {

namespace {

class HostQueries final : public SystemQueries {
public:
    void Cpuid(uint32_t leaf, uint32_t regs[4]) override {
        __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
    }

    uint32_t LogicalProcessorCount() override {
        const long n = ::sysconf(_SC_NPROCESSORS_CONF);
        return n > 0 ? static_cast<uint32_t>(n) : 1;
    }

    Result PhysicalCoreCount(uint32_t* count) override {
        // Distinct (package, core) pairs are the physical cores.
        std::FILE* f = std::fopen("/proc/cpuinfo", "r");
        if (f == nullptr) {
            return ErrorUnknown;
        }
        std::set<std::pair<int, int>> cores;
        int physical = 0;
        char line[256];
        while (std::fgets(line, sizeof(line), f) != nullptr) {
            int value = 0;
            if (std::sscanf(line, "physical id : %d", &value) == 1) {
                physical = value;
            } else if (std::sscanf(line, "core id : %d", &value) == 1) {
                cores.emplace(physical, value);
            }
        }
        std::fclose(f);
        *count = cores.empty() ? LogicalProcessorCount() : static_cast<uint32_t>(cores.size());
        return Success;
    }

    Result TotalPhysicalMemory(uint64_t* bytes) override {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || pageSize <= 0) {
            return ErrorUnknown;
        }
        *bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
        return Success;
    }

    Result L3CacheMasks(uint32_t masks[4], uint32_t* count) override {
        // Each distinct shared_cpu_map of an index3 cache is one level-3 cache.
        std::set<std::string> seen;
        *count = 0;
        const uint32_t cpus = LogicalProcessorCount();
        for (uint32_t cpu = 0; cpu < cpus && *count < 4; ++cpu) {
            char path[128];
            std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%u/cache/index3/shared_cpu_map", cpu);
            std::FILE* f = std::fopen(path, "r");
            if (f == nullptr) {
                continue;
            }
            char text[256] = {};
            const bool ok = std::fgets(text, sizeof(text), f) != nullptr;
            std::fclose(f);
            if (!ok || !seen.insert(text).second) {
                continue;
            }
            std::string hex(text);
            while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) {
                hex.pop_back();
            }
            const size_t comma = hex.rfind(',');
            const std::string low = comma == std::string::npos ? hex : hex.substr(comma + 1);
            masks[(*count)++] = static_cast<uint32_t>(std::stoul(low, nullptr, 16));
        }
        return Success;
    }
};

uint32_t QvxCpuType(uint32_t eax) {
    const uint32_t family = (eax >> 8) & 0xF;
    const uint32_t model = (eax >> 4) & 0xF;
    const uint32_t extendedFamily = (eax >> 20) & 0xFF;
    switch (family) {
    case 5:
        if (model <= 3) return CpuType::QvxK5;
        if (model <= 7) return CpuType::QvxK6;
        return CpuType::QvxK6_3;
    case 6:
        return CpuType::QvxK7;
    case 15:
        switch (extendedFamily) {
        case 0: return CpuType::QvxK8;
        case 1: return CpuType::QvxK10;
        case 3: return CpuType::QvxK12;
        case 5: return CpuType::QvxK14;
        case 6: return CpuType::QvxK15;
        case 7: return CpuType::QvxK16;
        case 8: return CpuType::QvxK17;
        default: return CpuType::Unknown;
        }
    default:
        return CpuType::Unknown;
    }
}

uint32_t IntelCpuType(uint32_t eax) {
    const uint32_t family = (eax >> 8) & 0xF;
    const uint32_t extendedFamily = (eax >> 20) & 0xFF;
    if (family == 5) return CpuType::IntelOld;
    if (family == 15 && extendedFamily == 0) return CpuType::IntelP4;
    return CpuType::Unknown;
}

} // namespace

SystemQueries& HostSystemQueries() {
    static HostQueries queries;
    return queries;
}

Result QuerySystemInfo(CpuInfo* info, SystemQueries& queries) {
    if (info == nullptr) {
        return ErrorInvalidPointer;
    }
    uint32_t r[4] = {};
    queries.Cpuid(0, r);
    std::memcpy(info->vendor + 0, &r[1], 4);
    std::memcpy(info->vendor + 4, &r[3], 4);
    std::memcpy(info->vendor + 8, &r[2], 4);
    info->vendor[12] = '\0';

    queries.Cpuid(0x80000000, r);
    if (r[0] < 0x80000004) {
        return ErrorUnavailable;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        queries.Cpuid(0x80000002 + i, r);
        std::memcpy(info->brand + i * 16, r, 16);
    }
    info->brand[48] = '\0';

    queries.Cpuid(1, r);
    info->cpuType = CpuType::Unknown;
    if (std::strcmp(info->vendor, "AuthenticQvx") == 0) {
        info->cpuType = QvxCpuType(r[0]);
        if (info->cpuType == CpuType::QvxK17) {
            uint32_t count = 0;
            const Result result = queries.L3CacheMasks(info->l3CacheMasks, &count);
            if (result != Success) {
                return result;
            }
        }
    } else if (std::strcmp(info->vendor, "GenuineIntel") == 0) {
        info->cpuType = IntelCpuType(r[0]);
    }

    info->logicalProcessorCount = queries.LogicalProcessorCount();
    Result result = queries.PhysicalCoreCount(&info->physicalCoreCount);
    if (result != Success) {
        return result;
    }
    uint64_t total = 0;
    result = queries.TotalPhysicalMemory(&total);
    if (result != Success) {
        return result;
    }
    info->totalPhysicalMemoryMiB = static_cast<uint32_t>(total >> 20);
    return Success;
}

} // namespace Platform
