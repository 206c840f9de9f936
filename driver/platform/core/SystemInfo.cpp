#include "core/SystemInfo.h"

#include <cstring>
#include <vector>

#include <intrin.h>
#include <windows.h>

namespace Platform {

namespace {

class HostQueries final : public SystemQueries {
public:
    void Cpuid(uint32_t leaf, uint32_t regs[4]) override {
        int info[4] = {};
        __cpuid(info, static_cast<int>(leaf));
        std::memcpy(regs, info, sizeof(info));
    }

    uint32_t LogicalProcessorCount() override {
        SYSTEM_INFO info = {};
        GetSystemInfo(&info);
        return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
    }

    Result PhysicalCoreCount(uint32_t* count) override {
        std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records;
        if (!ReadProcessorRecords(&records)) {
            return ErrorUnknown;
        }
        uint32_t cores = 0;
        for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& record : records) {
            cores += record.Relationship == RelationProcessorCore ? 1 : 0;
        }
        *count = cores == 0 ? LogicalProcessorCount() : cores;
        return Success;
    }

    Result TotalPhysicalMemory(uint64_t* bytes) override {
        MEMORYSTATUSEX status = {};
        status.dwLength = sizeof(status);
        if (!GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0) {
            return ErrorUnknown;
        }
        *bytes = status.ullTotalPhys;
        return Success;
    }

    Result L3CacheMasks(uint32_t masks[4], uint32_t* count) override {
        *count = 0;
        std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records;
        if (!ReadProcessorRecords(&records)) {
            return Success;
        }
        for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& record : records) {
            if (*count < 4 && record.Relationship == RelationCache && record.Cache.Level == 3) {
                masks[(*count)++] = static_cast<uint32_t>(record.ProcessorMask);
            }
        }
        return Success;
    }

private:
    // The size query first, then the records; the list may grow between
    // the two when a processor comes online, so the query is repeated.
    static bool ReadProcessorRecords(std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION>* records) {
        DWORD length = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            records->resize(length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
            if (GetLogicalProcessorInformation(records->data(), &length)) {
                records->resize(length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
                return true;
            }
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
                return false;
            }
        }
        return false;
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
    case 6: return CpuType::QvxK7;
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
    default: return CpuType::Unknown;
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
