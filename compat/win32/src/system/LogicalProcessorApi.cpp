// The processor relationships of the running machine, from its system tree.
#include <cstring>
#include <vector>

#include "system/ProcessorTopology.h"
#include "win32/errors.h"
#include "win32/system.h"

namespace {

// The processors a mask of this process's width can name.
constexpr uint64_t kVisible = sizeof(ULONG_PTR) == 8 ? ~uint64_t{0} : uint64_t{0xFFFFFFFF};

std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> Records() {
    const win32::system::ProcessorTopology topology = win32::system::ReadProcessorTopology();
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records;
    auto add = [&](uint64_t mask,
                   LOGICAL_PROCESSOR_RELATIONSHIP relationship) -> SYSTEM_LOGICAL_PROCESSOR_INFORMATION* {
        if ((mask & kVisible) == 0) return nullptr;
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION record;
        std::memset(&record, 0, sizeof record);
        record.ProcessorMask = static_cast<ULONG_PTR>(mask & kVisible);
        record.Relationship = relationship;
        records.push_back(record);
        return &records.back();
    };
    for (const auto& core : topology.cores) {
        if (auto* record = add(core.mask, RelationProcessorCore))
            record->ProcessorCore.Flags = core.multithreaded ? LTP_PC_SMT : 0;
    }
    for (const auto& cache : topology.caches) {
        if (auto* record = add(cache.mask, RelationCache)) {
            record->Cache.Level = cache.level;
            record->Cache.Associativity = cache.associativity;
            record->Cache.LineSize = cache.lineSize;
            record->Cache.Size = cache.size;
            record->Cache.Type = static_cast<PROCESSOR_CACHE_TYPE>(cache.type);
        }
    }
    for (uint64_t package : topology.packages) add(package, RelationProcessorPackage);
    for (const auto& node : topology.nodes) {
        if (auto* record = add(node.mask, RelationNumaNode)) record->NumaNode.NodeNumber = node.number;
    }
    return records;
}

} // namespace

extern "C" BOOL WINAPI GetLogicalProcessorInformation(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer,
                                                      PDWORD returnedLength) {
    if (!returnedLength) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    const std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records = Records();
    const DWORD needed = static_cast<DWORD>(records.size() * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (!buffer || *returnedLength < needed) {
        *returnedLength = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, records.data(), needed);
    *returnedLength = needed;
    return TRUE;
}
