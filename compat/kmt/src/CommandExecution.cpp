// Submitted work runs on the simulated GPU as it is accepted: the command
// processor carries out the IBs' memory packets, so what a submission copies,
// fills or writes is in memory before its fence is signalled.
#include "ChipFacts.h"
#include "CommandProcessor.h"
#include "CopyEngine.h"
#include "Kernel.h"

#include <cstring>

namespace kmt {

namespace {

// The GPU-address interface's private data: an 8-byte head {tag, record
// count}, then records {type, size, ...}; IB records (type 0, 64 bytes)
// carry the IB's size at 8 and its address at 24.
constexpr uint32_t kRecordHead = 8;
constexpr uint32_t kIbRecordType = 0;
constexpr uint32_t kIbRecordSize = 64;

uint32_t Word(const uint8_t* p, uint32_t at) {
    uint32_t v = 0;
    std::memcpy(&v, p + at, 4);
    return v;
}

} // namespace

uint8_t* Kernel::Reach(D3DKMT_HANDLE adapter, uint64_t address, uint64_t bytes) {
    D3DKMT_HANDLE handle = 0;
    uint64_t offset = 0;
    if (!Translate(address, adapter, &handle, &offset)) {
        return nullptr;
    }
    Allocation& a = allocations_.at(handle);
    if (a.memory == nullptr || offset > a.size || bytes > a.size - offset) {
        return nullptr;
    }
    return a.memory.get() + offset;
}

void Kernel::RunIbs(D3DKMT_HANDLE adapter, const std::vector<KmtIb>& ibs, Context& c) {
    const GpuReach reach = [&](uint64_t address, uint64_t bytes) { return Reach(adapter, address, bytes); };
    if (c.copyEngine) {
        // The engine places tiled elements by the chip's address
        // configuration.
        const auto a = adapters_.find(adapter);
        uint32_t addrConfig = 0;
        if (a != adapters_.end() && !catalogue_.adapters[a->second.desc].gpus.empty()) {
            const GpuDesc& gpu = catalogue_.adapters[a->second.desc].gpus[0];
            addrConfig = LookUpChipFacts(gpu.familyId, gpu.revisionId).addrConfig;
        }
        CopyEngine engine(reach, addrConfig);
        for (const KmtIb& ib : ibs) {
            engine.Run(ib.address, ib.size);
        }
        return;
    }
    CommandProcessor processor(reach, &c.counters);
    for (const KmtIb& ib : ibs) {
        processor.Run(ib.address, ib.size);
    }
}

uint32_t Kernel::RenderBackendsOf(D3DKMT_HANDLE device) {
    const Adapter* adapter = AdapterOfDevice(device);
    if (adapter == nullptr || catalogue_.adapters[adapter->desc].gpus.empty()) {
        return 1;
    }
    const GpuDesc& gpu = catalogue_.adapters[adapter->desc].gpus[0];
    const ChipFacts chip = LookUpChipFacts(gpu.familyId, gpu.revisionId);
    return chip.shaderEngines * chip.rbPerEngine;
}

bool Kernel::IsComputeNode(UINT nodeOrdinal) {
    return nodeOrdinal < sizeof kNodeKinds && (kNodeKinds[nodeOrdinal] == 5 || kNodeKinds[nodeOrdinal] == 6);
}

bool Kernel::IsCopyEngineNode(D3DKMT_HANDLE device, UINT nodeOrdinal) {
    // Node kind 4 is the copy engine (AdapterInfo's node table).
    if (nodeOrdinal >= sizeof kNodeKinds || kNodeKinds[nodeOrdinal] != 4) {
        return false;
    }
    const Adapter* adapter = AdapterOfDevice(device);
    if (adapter == nullptr || catalogue_.adapters[adapter->desc].gpus.empty()) {
        return false;
    }
    // Only the newest chips' copy packets are simulated.
    const uint32_t family = catalogue_.adapters[adapter->desc].gpus[0].familyId;
    return family == 141 || family == 142;
}

std::vector<KmtIb> Kernel::SubmittedIbs(const D3DKMT_SUBMITCOMMAND& a) {
    const KmtIb given{a.Commands, a.CommandLength, 0, 0};
    const auto* data = static_cast<const uint8_t*>(a.pPrivateDriverData);
    const uint32_t size = a.PrivateDriverDataSize;
    if (a.Commands == 0) {
        return {};
    }
    if (data == nullptr || size < kRecordHead) {
        return {given};
    }
    // The records are the driver's list of what this submission runs; one
    // that does not hold together leaves the given IB alone to run.
    std::vector<KmtIb> listed;
    uint64_t shift = 0;
    uint32_t at = kRecordHead;
    for (uint32_t r = 0, count = Word(data, 4); r < count; ++r) {
        if (size - at < 8) {
            return {given};
        }
        const uint32_t type = Word(data, at);
        const uint32_t length = Word(data, at + 4);
        if (length < 8 || length > size - at) {
            return {given};
        }
        if (type == kIbRecordType && length == kIbRecordSize) {
            uint64_t address = 0;
            std::memcpy(&address, data + at + 24, 8);
            // The first IB is the one the kernel was given: it fixes the
            // difference between the driver's addresses and the kernel's.
            shift = listed.empty() ? address - a.Commands : shift;
            listed.push_back({address - shift, Word(data, at + 8), 0, 0});
        }
        at += length;
    }
    return listed.empty() ? std::vector<KmtIb>{given} : listed;
}

} // namespace kmt
