#pragma once
// A device as a game opens one: the driver loaded by name through the
// loader, on the simulated kernel driver of a machine root of this run's own
// (two runs at once must not share a machine), with one newest-generation
// GPU offered.
#include "../floors/OwnMachineRoot.h"

#include "gr/GrLoader.h"
#include "machine/MachineRoot.h"

#include <windows.h>

#include <cstdlib>

namespace benchapi {

inline GR_DEVICE OpenDevice(const GR_DEVICE_QUEUE_CREATE_INFO* queue) {
    static bench_floors::OwnMachineRoot root("valtor-bench-api");
    valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(),
        R"({"kmt": {"adapters": [{"path": "\\\\?\\PCI#VEN_1EB5#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}", )"
        R"("interface": "gpuva", "gpus": [{"familyId": 141, "revisionId": 1}]}]}})");
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000\\UMD\\BRV",
                    0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    const char level[] = "5";
    RegSetValueExA(key, "#914671777", 0, REG_SZ, reinterpret_cast<const BYTE*>(level), sizeof level);
    RegCloseKey(key);

    GR_UINT32 count = 0;
    GR_PHYSICAL_GPU gpus[GR_MAX_PHYSICAL_GPUS] = {};
    if (grLoaderInit(nullptr, nullptr, &count, gpus) != GR_RESULT_SUCCESS || count == 0) {
        std::abort();
    }
    const GR_DEVICE_CREATE_INFO info{queue != nullptr ? 1u : 0u, queue, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
    GR_DEVICE device = nullptr;
    if (grCreateDevice(gpus[0], &info, &device) != GR_RESULT_SUCCESS) {
        std::abort();
    }
    return device;
}

} // namespace benchapi
