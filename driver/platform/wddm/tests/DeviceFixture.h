#pragma once
// A Windows platform over the simulated kernel driver that builds real
// devices, for tests of what lives on a device (memory, queues).
#include "WddmFixture.h"
#include "wddm/Device.h"

#include <memory>
#include <string>
#include <vector>

namespace wddmtest {

inline std::string GpuJson(uint32_t family, uint32_t revision) {
    return "{\"familyId\": " + std::to_string(family) + ", \"revisionId\": " + std::to_string(revision) + "}";
}

inline std::string AdapterJson(const std::string& gpus, bool gpuVa) {
    return std::string("{\"interface\": \"") + (gpuVa ? "gpuva" : "legacy") + "\", \"gpus\": [" + gpus + "]}";
}

class RealDeviceTest : public WddmTest {
protected:
    ::Platform::Result Open(const std::vector<std::string>& adapters) {
        UseAdapters(adapters);
        callbacks = {nullptr, &Alloc, &Free};
        info.allocCallbacks = &callbacks;
        info.clientApiName = "BRV";
        real = std::make_unique<Wddm::Platform>(callbacks, info, false);
        if (real->LoadKernelThunks() != ::Platform::Success) {
            return ::Platform::ErrorInitializationFailed;
        }
        return real->EnumerateAdapters();
    }
    Wddm::Device* Dev(uint32_t i) const { return static_cast<Wddm::Device*>(real->GetDevice(i)); }
    void TearDown() override {
        if (real != nullptr) {
            // Destroyed in place; the memory is then the test's to free.
            real->Destroy();
            ::operator delete(real.release());
        }
    }

    std::unique_ptr<Wddm::Platform> real;
};

} // namespace wddmtest
