// A null device stands for the chip a kernel driver would report: what both
// describe of one family and revision is the same, so tools run on a null
// device see the chip the real GPU has.
#include "WddmFixture.h"
#include "core/Device.h"
#include "layers/decorators/LayerStack.h"
#include "null/NullChipTable.h"
#include "null/NullPlatform.h"
#include "wddm/Device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wddmtest;

// Describes one simulated adapter by family and revision only. Whatever else the test compares
// must therefore be worked out by the kernel-side device and can't be copied from the chip table.
std::string Adapter(const Platform::NullChipEntry& chip) {
    return "{\"interface\": \"gpuva\", \"driverModel\": 8192, \"gpus\": [{\"familyId\": " +
           std::to_string(chip.familyId) + ", \"revisionId\": " + std::to_string(chip.revisionId) + "}]}";
}

// Keeps a null platform and a kernel-driver platform alive side by side. NullChip and KernelChip
// return pointers into their devices, valid until TearDown, or null when setup fails or doesn't
// give exactly one device.
class NullAndKernelDevices : public WddmTest {
protected:
    void TearDown() override {
        // Destroy has already ended the object, so release() keeps the unique_ptr from running the
        // destructor again. The operator delete call then returns just the storage that
        // make_unique allocated.
        if (kernel != nullptr) {
            kernel->Destroy();
            ::operator delete(kernel.release());
        }
        // This platform lives inside `block`, so there is nothing to delete; the vector frees the
        // bytes after TearDown.
        if (nullPlatform != nullptr) {
            nullPlatform->Destroy();
        }
    }
    // The null device of one chip-table entry.
    const Platform::ChipProperties* NullChip(uint32_t selector) {
        Platform::RegisterNullPlatform();
        nullCallbacks = {nullptr, &Alloc, &Free};
        Platform::PlatformCreateInfo create{};
        create.allocCallbacks = &nullCallbacks;
        create.clientApiName = "BRV";
        create.flags = Platform::PlatformCreateNullDevices;
        create.nullGpuSelector = selector;
        // Sized before creation and not to be resized afterwards, since the platform is built in
        // this block and moving it would leave nullPlatform dangling.
        block.resize(Platform::GetPlatformSize(create));
        uint32_t count = 0;
        Platform::IDevice* devices[Platform::MaxDevices] = {};
        // The order matters: enumeration runs only once creation has set nullPlatform. Requiring
        // one device also rejects the selector that makes every chip.
        if (Platform::CreatePlatform(&create, block.data(), &nullPlatform) != Platform::Success ||
            nullPlatform->EnumerateDevices(&count, devices) != Platform::Success || count != 1) {
            return nullptr;
        }
        return &static_cast<Platform::Device*>(devices[0])->GetChipProperties();
    }
    // The device the platform builds over the simulated kernel driver.
    const Platform::ChipProperties* KernelChip(const Platform::NullChipEntry& chip) {
        // The simulated adapter must be in place before the thunks are loaded and the adapters
        // enumerated below.
        UseAdapters({Adapter(chip)});
        callbacks = {nullptr, &Alloc, &Free};
        info.allocCallbacks = &callbacks;
        info.clientApiName = "BRV";
        kernel = std::make_unique<Wddm::Platform>(callbacks, info, false);
        if (kernel->LoadKernelThunks() != Platform::Success || kernel->EnumerateAdapters() != Platform::Success ||
            kernel->GetDeviceCount() != 1) {
            return nullptr;
        }
        return &static_cast<Wddm::Device*>(kernel->GetDevice(0))->GetChipProperties();
    }

    Platform::AllocCallbacks nullCallbacks{};
    std::vector<char> block;
    Platform::IPlatform* nullPlatform = nullptr;
    std::unique_ptr<Wddm::Platform> kernel;
};

// The parameter serves both as index into the chip table and as null GPU selector. The range at
// the end of the file excludes its upper bound, so it runs from 0 to 13.
class EveryNullChip : public NullAndKernelDevices, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(EveryNullChip, AgreesWithTheKernelDeviceOfItsChip) {
    const Platform::NullChipEntry& chip = *Platform::GetNullChip(GetParam());
    SCOPED_TRACE(chip.name);
    const Platform::ChipProperties* n = NullChip(GetParam());
    ASSERT_NE(n, nullptr);
    const Platform::ChipProperties* k = KernelChip(chip);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(n->familyId, k->familyId);
    EXPECT_EQ(n->revisionId, k->revisionId);
    EXPECT_EQ(n->gfxIpLevel, k->gfxIpLevel);
    EXPECT_EQ(n->dmaIpLevel, k->dmaIpLevel);
    EXPECT_EQ(n->chipRevision, k->chipRevision);
    EXPECT_EQ(n->gpuKind, k->gpuKind);
    EXPECT_EQ(n->chipTier, k->chipTier);
    EXPECT_EQ(n->generationCode, k->generationCode);
    EXPECT_EQ(n->maxImageWidth, k->maxImageWidth);
    EXPECT_EQ(n->maxImageHeight, k->maxImageHeight);
    EXPECT_EQ(n->maxImageDepth, k->maxImageDepth);
    EXPECT_EQ(n->maxImageArraySlices, k->maxImageArraySlices);
    for (uint32_t d = 0; d < 4; ++d) {
        EXPECT_EQ(n->descriptorSizes[d], k->descriptorSizes[d]) << "descriptor " << d;
    }
}

// Entries 0-13 are chips; 14 and 15 are not.
INSTANTIATE_TEST_SUITE_P(Table, EveryNullChip, ::testing::Range(0u, 14u));

} // namespace
