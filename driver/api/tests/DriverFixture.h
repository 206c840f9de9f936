#pragma once
// A driver over the simulated kernel driver: machine.json lists the test's
// adapters, the adapters' registry keys hold the test's settings, and IcdInit
// runs in the test's process.
#include "api/Device.h"
#include "api/Driver.h"
#include "api/Entry.h"
#include "api/Object.h"
#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace apitest {

inline std::string Gpu(uint32_t family, uint32_t revision = 1) {
    return "{\"familyId\": " + std::to_string(family) + ", \"revisionId\": " + std::to_string(revision) + "}";
}

inline std::string AdapterPath(size_t n) {
    return "\\\\\\\\?\\\\PCI#VEN_1EB5#" + std::to_string(n) + "#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
}

// The API settings key of adapter n (instance 0000, 0001, ...): the client
// subkey "BRV" below the user-mode driver key.
inline std::string SettingsKey(size_t n) {
    char instance[8];
    std::snprintf(instance, sizeof instance, "%04zu", n);
    return std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\") +
           instance + "\\UMD\\BRV";
}

struct Message {
    GR_ENUM severity;
    GR_ENUM code;
    GR_BASE_OBJECT object;
    std::string text;
    GR_UINT64 location;
};

class DriverTest : public ::testing::Test {
protected:
    static std::vector<Message>& Messages() {
        static std::vector<Message> messages;
        return messages;
    }
    static void Record(GR_ENUM severity, GR_ENUM, GR_BASE_OBJECT object, GR_UINT64 location, GR_ENUM code,
                       const GR_CHAR* text) {
        Messages().push_back({severity, code, object, text, location});
    }

    // The settings of an earlier test in this process are gone.
    void SetUp() override {
        Messages().clear();
        for (size_t n = 0; n < 4; ++n) {
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, SettingsKey(n).c_str());
        }
    }
    void TearDown() override { Gr::DllMain(nullptr, 0, nullptr); }

    // One adapter per entry; gpuVa picks the kernel interface.
    void UseAdapters(const std::vector<std::string>& gpus, bool gpuVa = true) {
        std::string list;
        for (size_t i = 0; i < gpus.size(); ++i) {
            list += std::string(i ? "," : "") + "{\"path\": \"" + AdapterPath(i) + "\", \"interface\": \"" +
                    (gpuVa ? "gpuva" : "legacy") + "\", \"gpus\": [" + gpus[i] + "]}";
        }
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                         "{\"kmt\": {\"adapters\": [" + list + "]}}"));
        KmtReset();
    }

    // A driver setting of adapter n, as the registry holds it (text).
    static void SetSetting(size_t n, const char* name, const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SettingsKey(n).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Both debug layers of adapter n on: the platform's own settings key
    // below the client's.
    static void SwitchDebugLayersOn(size_t n) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (SettingsKey(n) + "\\OMBRIX").c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const char on[] = "1";
        for (const char* name : {"GpuProfilerMode", "DebugOverlayEnabled"}) {
            ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(on), sizeof on),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }
    // The newest generation is level 5, above the default highest level.
    static void OfferNewest(size_t n) { SetSetting(n, "#914671777", "5"); }

    // One newest-generation GPU, offered and initialised.
    void InitOneNewestGpu(const GR_APPLICATION_INFO* app = nullptr) {
        UseAdapters({Gpu(141)});
        OfferNewest(0);
        SetSetting(0, "#1196501327", "1");
        ASSERT_EQ(Init(app), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 1u);
    }

    GR_RESULT Init(const GR_APPLICATION_INFO* app = nullptr, const GR_HOST_CALLBACKS* callbacks = nullptr) {
        GR_HOST_CALLBACKS recording{&Record, nullptr, nullptr};
        return Gr::IcdInit(app, callbacks != nullptr ? callbacks : &recording, &version, &table, &count, gpus);
    }

    GR_UINT32 version = 0;
    const void* const* table = nullptr;
    GR_UINT32 count = 0;
    GR_PHYSICAL_GPU gpus[GR_MAX_PHYSICAL_GPUS] = {};
};

// One newest-generation GPU with a device and no queues; device messages are
// reported (no validation), and entries are called through the handle's
// tables as the loader would.
class WithDevice : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        InitOneNewestGpu();
        ASSERT_EQ(MakeDevice({}), GR_RESULT_SUCCESS);
    }
    // The device with the queues asked for; the messages of its creation
    // are cleared.
    GR_RESULT MakeDevice(std::initializer_list<GR_DEVICE_QUEUE_CREATE_INFO> queues,
                         std::vector<const GR_CHAR*> extensions = {}) {
        const std::vector<GR_DEVICE_QUEUE_CREATE_INFO> list(queues);
        const Gr::DeviceCreateInfo info{static_cast<GR_UINT32>(list.size()),
                                        list.data(),
                                        static_cast<GR_UINT32>(extensions.size()),
                                        extensions.empty() ? nullptr : extensions.data(),
                                        GR_VALIDATION_LEVEL_0,
                                        0};
        auto create = reinterpret_cast<PFN_grCreateDeviceEntry>(const_cast<void*>(table[2]));
        const GR_RESULT result = create(nullptr, gpus[0], 0, &info, &device);
        Messages().clear();
        return result;
    }
    void TearDown() override {
        if (device != nullptr) {
            EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
        }
        DriverTest::TearDown();
    }
    // Memory in the first heap at normal priority; null when refused.
    GR_GPU_MEMORY NewMemory(GR_UINT64 size = 64 * 1024) {
        GR_MEMORY_ALLOC_INFO alloc{};
        alloc.size = size;
        alloc.heapCount = 1;
        alloc.memPriority = 0x1102;
        GR_GPU_MEMORY mem = nullptr;
        EXPECT_EQ(Core(device, 8, &alloc, &mem), GR_RESULT_SUCCESS);
        return mem;
    }
    template <typename R = GR_RESULT, typename... A> static R Core(GR_OBJECT h, uint32_t slot, A... args) {
        auto* header = reinterpret_cast<Gr::ObjectHeader*>(h);
        return reinterpret_cast<R (*)(GR_OBJECT, A...)>(header->dispatch->core[slot])(h, args...);
    }
    // Extension slot `slot` of the handle's table, as the loader calls it.
    template <typename R = GR_RESULT, typename... A> static R Extension(GR_OBJECT h, uint32_t slot, A... args) {
        auto* header = reinterpret_cast<Gr::ObjectHeader*>(h);
        return reinterpret_cast<R (*)(GR_OBJECT, A...)>(header->extension->slots[slot])(h, args...);
    }
    // Ends the command buffer, submits it on the queue with a fence and
    // waits for the fence (bounded).
    void EndSubmitAndWait(GR_CMD_BUFFER cb, GR_QUEUE queue) {
        ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        GR_FENCE fence = nullptr;
        const GR_FLAGS none = 0;
        ASSERT_EQ(Core(device, 22, &none, &fence), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(queue, 2, GR_UINT32{1}, static_cast<const GR_CMD_BUFFER*>(&cb), GR_UINT32{0},
                       static_cast<const void*>(nullptr), fence),
                  GR_RESULT_SUCCESS);
        EXPECT_EQ(Core(device, 24, GR_UINT32{1}, static_cast<const GR_FENCE*>(&fence), GR_BOOL{1}, 5.0f),
                  GR_RESULT_SUCCESS);
        EXPECT_EQ(Core(fence, 19), GR_RESULT_SUCCESS);
    }

    GR_DEVICE device = nullptr;
};

// A device whose GPU has both debug layers on when the parameter says so;
// a suite instantiates it with both values (LayerNames names them).
class WithLayeredDevice : public WithDevice, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        InitLayeredGpu();
        ASSERT_EQ(MakeDevice({}), GR_RESULT_SUCCESS);
    }
    // The newest-generation GPU, under both layers when the parameter is on.
    void InitLayeredGpu(const GR_APPLICATION_INFO* app = nullptr) {
        if (GetParam()) {
            SwitchDebugLayersOn(0);
        }
        InitOneNewestGpu(app);
    }
};

// The layered device with its universal queue.
class WithUniversalQueue : public WithLayeredDevice {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        InitLayeredGpu();
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
        ASSERT_NE(queue, nullptr);
    }
    GR_QUEUE queue = nullptr;
};

inline std::string LayerNames(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "LayersOn" : "LayersOff";
}

} // namespace apitest
