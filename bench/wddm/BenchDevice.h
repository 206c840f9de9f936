// One GPU on one adapter of the simulated kernel, started up as the platform
// would, on a machine root of the benchmark's own: what the operating-system
// layer's benchmarks measure against.
//
//   ::Platform::AllocCallbacks callbacks{};
//   auto platform = bench_wddm::OpenDevice("valtor-bench-mine", "gpuva", &callbacks);
//   auto* device = static_cast<Wddm::Device*>(platform->GetDevice(0));
//
// Null when the platform cannot start; the callbacks must outlive the
// platform. One machine root per program (the first call's name holds).
#pragma once

#include "../floors/OwnMachineRoot.h"

#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"
#include "wddm/Device.h"
#include "wddm/Platform.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace bench_wddm {

inline void* Alloc(void*, uint64_t size, uint64_t alignment, uint32_t) {
    const uint64_t a = alignment < 16 ? 16 : alignment;
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}
inline void Free(void*, void* p) { std::free(p); }

// `kernelInterface` is the adapter's "interface" in machine.json: "gpuva"
// or "legacy".
inline std::unique_ptr<Wddm::Platform> OpenDevice(const char* rootName, const std::string& kernelInterface,
                                                  ::Platform::AllocCallbacks* callbacks, uint32_t family = 141,
                                                  uint32_t revision = 1) {
    static bench_floors::OwnMachineRoot root(rootName);
    valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(),
        R"({"kmt": {"adapters": [{"path": "\\\\?\\PCI#VEN_1EB5#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}", "interface": ")" +
            kernelInterface + R"(", "gpus": [{"familyId": )" + std::to_string(family) + R"(, "revisionId": )" +
            std::to_string(revision) + R"(}]}]}})");
    KmtReset();
    *callbacks = {nullptr, &Alloc, &Free};
    ::Platform::PlatformCreateInfo info{};
    info.allocCallbacks = callbacks;
    info.clientApiName = "BRV";
    auto platform = std::make_unique<Wddm::Platform>(*callbacks, info, false);
    if (platform->LoadKernelThunks() != ::Platform::Success || platform->EnumerateAdapters() != ::Platform::Success) {
        return nullptr;
    }
    auto* device = static_cast<Wddm::Device*>(platform->GetDevice(0));
    ::Platform::DeviceFinalizeInfo finalize{};
    if (device == nullptr || device->PostInit() != ::Platform::Success ||
        device->Finalize(finalize) != ::Platform::Success) {
        return nullptr;
    }
    return platform;
}

} // namespace bench_wddm
