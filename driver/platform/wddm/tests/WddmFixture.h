/*
 * Builds the text of machine.json from a test's adapter strings, then runs platform enumeration
 * against it and notes what each device creation was given. UseAdapters writes the catalogue and
 * resets the simulated driver, MakePlatform builds the platform and loads its thunks, and OpenAll
 * enumerates through it, so OpenAll needs MakePlatform first. osJson and machineExtra are read
 * only while UseAdapters writes, so they must be set before it.
 */
#pragma once
// A Windows platform over the simulated kernel driver, with a catalogue of
// adapters written to machine.json. Devices are recorded, not built.
#include "core/AllocCallbacks.h"
#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"
#include "wddm/Adapter.h"
#include "wddm/Platform.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace wddmtest {

inline void* Alloc(void*, uint64_t size, uint64_t alignment, uint32_t) {
    // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
    // up: 100 bytes at alignment 8 become 112 at 16.
    const uint64_t a = alignment < 16 ? 16 : alignment;
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}
inline void Free(void*, void* p) { std::free(p); }

struct CreatedDevice {
    uint32_t deviceIndex;
    uint32_t gpuIndex;
    uint32_t familyId;
    uint32_t revisionId;
    uint8_t variantByte;
};

class RecordingPlatform : public Wddm::Platform {
public:
    RecordingPlatform(const ::Platform::AllocCallbacks& cb, const ::Platform::PlatformCreateInfo& info)
        : Wddm::Platform(cb, info, false) {}
    ::Platform::Result CreateDevice(Wddm::Adapter*, uint32_t deviceIndex, uint32_t gpuIndex, uint32_t,
                                    const uint8_t* block1, const uint8_t* block2,
                                    ::Platform::Device** device) override {
        // The values are copied out here, so the record does not depend on the blocks after the
        // call.
        created.push_back({deviceIndex, gpuIndex, Wddm::ReadAt<uint32_t>(block2, Wddm::GpuBlock2::FamilyId),
                           Wddm::ReadAt<uint32_t>(block2, Wddm::GpuBlock2::RevisionId),
                           block1[Wddm::GpuBlock1::VariantByte]});
        *device = nullptr;
        // Success comes with a null device, so a test checks the created list and must not use the
        // device.
        return ::Platform::Success;
    }
    std::vector<CreatedDevice> created;
};

inline std::string JsonEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Only backslashes are doubled; a quote or control character would pass through and break
        // the JSON string.
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return out;
}

inline std::string DevicePath(int n, const char* kind = "PCI#VEN_1EB5") {
    return std::string("\\\\?\\") + kind + "#" + std::to_string(n) + "#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
}

// Widens char by char, which is right for ASCII text only.
inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class WddmTest : public ::testing::Test {
protected:
    // adapters: JSON objects without "path"; each gets DevicePath(i).
    void UseAdapters(const std::vector<std::string>& adapters, bool emulation = false) {
        std::string list;
        paths.clear();
        for (size_t i = 0; i < adapters.size(); ++i) {
            const std::string path = adapters[i].find("basicrender") != std::string::npos
                                         ? DevicePath(static_cast<int>(i), "ROOT#basicrender")
                                         : DevicePath(static_cast<int>(i));
            paths.push_back(Wide(path));
            std::string obj = adapters[i];
            // Position 1 is just after the opening brace. The added text ends in a comma, so the
            // object needs at least one member of its own.
            obj.insert(1, "\"path\": \"" + JsonEscape(path) + "\", ");
            list += (i ? "," : "") + obj;
        }
        const std::string os = osJson.empty() ? std::string() : "\"os\": " + osJson + ", ";
        const std::string extra = machineExtra.empty() ? std::string() : machineExtra + ", ";
        valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                             "{" + os + extra + "\"kmt\": {\"emulation\": " +
                                                 (emulation ? "true" : "false") + ", \"adapters\": [" + list + "]}}");
        // Resetting after the write means that whatever the driver reads next is the new
        // catalogue.
        KmtReset();
    }
    void MakePlatform() {
        callbacks = {nullptr, &Alloc, &Free};
        info.allocCallbacks = &callbacks;
        info.clientApiName = "BRV";
        platform = std::make_unique<RecordingPlatform>(callbacks, info);
        ASSERT_EQ(platform->LoadKernelThunks(), ::Platform::Success);
    }
    ::Platform::Result OpenAll() { return platform->EnumerateAdapters(); }

    ::Platform::AllocCallbacks callbacks{};
    ::Platform::PlatformCreateInfo info{};
    // Declared after callbacks and info, so it is destroyed before them; info points at callbacks.
    std::unique_ptr<RecordingPlatform> platform;
    // Unescaped paths, indexed like the adapters last passed to UseAdapters.
    std::vector<std::u16string> paths;
    // The "os" object of machine.json, when a test needs other than the default.
    std::string osJson;
    // Further members of machine.json ("gpus" and "displays" for a display
    // topology), written before "kmt".
    std::string machineExtra;
};

} // namespace wddmtest
