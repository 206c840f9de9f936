/*
 * Runs the WDDM platform and its devices against a simulated kernel driver and checks what they
 * report, allocate and return on failure. A test describes its adapters as JSON text, Open builds
 * a platform from that text and enumerates it, and Dev hands out the resulting devices.
 * VariantTest's Ready goes on to commit the settings and finalise, and ResidencyTest adds GPU
 * memories that have to go before the platform does. Registry values, environment variables and
 * injected kernel failures are shared state, so they are set before the step that reads them and
 * undone afterwards. The plain TEST cases need no platform and check the static rules by table.
 */
#include "WddmFixture.h"
#include "d3dkmthk.h"
#include "core/PathUtil.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/DmaDevice.h"
#include "gfxip/FormatFeatureTables.h"
#include "gfxip/NewestDevice.h"
#include "gfxip/OlderDevice.h"
#include "newest/SettingsLoader.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/SvmRange.h"
#include "testsupport/CaseNames.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using namespace wddmtest;
using ::Platform::Result;
using Wddm::Device;

// The tests write here what AdapterName and MemoryBandwidthFactor report after Open; the settings
// area of the newest generation is a subkey of it.
constexpr const char* kAdapterKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";

// The size counts the terminating zero for REG_SZ, which is why callers pass sizeof of a char
// array. Callers write before Open. A failed ASSERT leaves only this helper: the calling test is
// marked as failed but runs on.
void SetAdapterValue(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAdapterKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Tests of one program share the machine root: each starts without the
// adapter values.
void ClearAdapterValues() {
    HKEY key = nullptr;
    // The key is opened, not created, so a machine root without it is left as it is. The delete
    // results are ignored because a value that was never set is the normal case.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAdapterKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "DriverDesc");
        RegDeleteValueA(key, "KMD_ACFIGPMemBandwidthFactor");
        RegCloseKey(key);
    }
}

// Gives one GPU as a JSON object. An ip of 0 leaves the field out, so the simulated driver picks
// the version: Gpu(110, 5, 20) gives {"familyId": 110, "revisionId": 5, "ipVersion": 20}, and
// Gpu(110, 5) stops after the revision.
std::string Gpu(uint32_t family, uint32_t revision, uint32_t ip = 0) {
    return "{\"familyId\": " + std::to_string(family) + ", \"revisionId\": " + std::to_string(revision) +
           (ip != 0 ? ", \"ipVersion\": " + std::to_string(ip) : std::string()) + "}";
}

// The gpus text goes between the brackets as it is, so several GPUs of one linked adapter are
// joined by the caller with commas. Numbers are written in decimal: 0x2000 becomes 8192. The
// result has to begin with the brace, because tests add further fields with insert(1, ...), each
// ending in a comma.
std::string Adapter(const std::string& gpus, bool gpuVa, uint32_t driverModel = 0x2000) {
    return std::string("{\"interface\": \"") + (gpuVa ? "gpuva" : "legacy") +
           "\", \"driverModel\": " + std::to_string(driverModel) + ", \"gpus\": [" + gpus + "]}";
}

// A Windows platform over the simulated kernel driver that builds real
// devices.
class DeviceTest : public WddmTest {
protected:
    void SetUp() override { ClearAdapterValues(); }
    // Makes the platform in the order it needs: adapters first, then thunks, then the
    // shared-virtual-memory size, then enumeration, which creates the devices. Whatever a test
    // changes in info or svmSize must be set before this call. To open a second time, call
    // DropPlatform first; otherwise the assignment to real would delete the old platform without
    // its Destroy.
    Result Open(const std::vector<std::string>& adapters) {
        UseAdapters(adapters);
        callbacks = {nullptr, &Alloc, &Free};
        // The platform gets a pointer to a fixture member, which outlives it because TearDown
        // drops the platform first.
        info.allocCallbacks = &callbacks;
        info.clientApiName = "BRV";
        real = std::make_unique<Wddm::Platform>(callbacks, info, false);
        if (real->LoadKernelThunks() != ::Platform::Success) {
            return ::Platform::ErrorInitializationFailed;
        }
        real->SetSvmSize(svmSize);
        return real->EnumerateAdapters();
    }
    // The cast is unchecked and relies on this platform making only Wddm devices. The pointer is
    // dead after DropPlatform.
    Device* Dev(uint32_t i) const { return static_cast<Device*>(real->GetDevice(i)); }
    // Stays 0 unless a test sets it before Open.
    uint64_t svmSize = 0;
    void TearDown() override { DropPlatform(); }
    // The platform is destroyed in place; its memory is the test's.
    void DropPlatform() {
        // The null check lets a test drop its platform itself and TearDown run again afterwards.
        if (real != nullptr) {
            // Destroy already ends the object's life, so the unique_ptr must not run the
            // destructor a second time. Releasing the pointer and handing it to the plain operator
            // delete frees just the memory and leaves real null.
            real->Destroy();
            ::operator delete(real.release());
        }
    }

    std::unique_ptr<Wddm::Platform> real;
};

// The family and revision go into the simulated GPU; the other five fields are what the device
// must report. The row {141, 20, 5, 4, 25, 4, 5} expects graphics level 5, DMA level 4, chip
// revision 25, four shader engines and five compute units per array.
struct ChipCase {
    uint32_t family;
    uint32_t revision;
    uint32_t gfxLevel;
    uint32_t dmaLevel;
    uint32_t chipRevision;
    uint32_t shaderEngines;
    uint32_t cuPerArray;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChipCase. The first row prints as family110rev5.
void PrintTo(const ChipCase& c, std::ostream* os) { *os << "family" << c.family << "rev" << c.revision; }

class DeviceChips : public DeviceTest, public ::testing::WithParamInterface<std::tuple<ChipCase, bool>> {};

// Every family and revision band of the catalogue, on both kernel
// interfaces: a device of the right variant with its chip and engines.
TEST_P(DeviceChips, InitReadsTheChipOfEachFamilyAndBand) {
    const auto& [k, gpuVa] = GetParam();
    ASSERT_EQ(Open({Adapter(Gpu(k.family, k.revision), gpuVa)}), ::Platform::Success);
    ASSERT_EQ(real->GetDeviceCount(), 1u);
    Device* d = Dev(0);
    EXPECT_EQ(d->ManagesGpuVa(), gpuVa);
    // The dynamic type has to agree with the flag, since later tests choose their static_cast to
    // DeviceWddm1 or DeviceWddm2 by the interface alone.
    EXPECT_EQ(dynamic_cast<Wddm::DeviceWddm2*>(d) != nullptr, gpuVa);
    const auto& chip = d->GetChipProperties();
    EXPECT_EQ(chip.familyId, k.family);
    EXPECT_EQ(chip.revisionId, k.revision);
    EXPECT_EQ(chip.gfxIpLevel, k.gfxLevel);
    EXPECT_EQ(chip.dmaIpLevel, k.dmaLevel);
    EXPECT_EQ(chip.chipRevision, k.chipRevision);
    // The shader layout is read from chip.newest at graphics level 5 and from chip.older at levels
    // 1 to 4.
    if (k.gfxLevel == 5) {
        EXPECT_EQ(chip.newest.numShaderEngines, k.shaderEngines);
        EXPECT_EQ(chip.newest.numCuPerShaderArray, k.cuPerArray);
        // Present and maximum counts are equal because the simulated chips have no unit switched
        // off; the same goes for the render backends below.
        EXPECT_EQ(chip.newest.maxCuPerShaderArray, k.cuPerArray);
        EXPECT_EQ(chip.newest.activeRbCount, chip.newest.totalRbCount);
    } else {
        EXPECT_EQ(chip.older.numShaderEngines, k.shaderEngines);
        EXPECT_EQ(chip.older.numCuPerShaderArray, k.cuPerArray);
        EXPECT_EQ(chip.older.maxCuPerShaderArray, k.cuPerArray);
        EXPECT_EQ(chip.older.activeRbCount, chip.older.totalRbCount);
    }
    // Kernel nodes: one universal, two compute, one DMA, one timer, one
    // exclusive compute.
    EXPECT_EQ(d->GetEngineInfo(0).engineCount, 1u);
    EXPECT_EQ(d->GetEngineInfo(1).engineCount, 2u);
    EXPECT_EQ(d->GetEngineInfo(2).engineCount, 1u);
    EXPECT_EQ(d->GetEngineInfo(3).engineCount, 1u);
    EXPECT_EQ(d->GetEngineInfo(4).engineCount, 1u);
    EXPECT_EQ(d->GetEngineInfo(2).instanceKind[0], 1u);
    // Ordinals count kernel nodes across all engine types. The universal engine is node 0 and the
    // compute engines are nodes 1 and 2, so compute engine 1 is node 2 and the single engine of
    // type 3 follows as node 3.
    EXPECT_EQ(d->EngineNodeOrdinal(1, 1), 2u);
    EXPECT_EQ(d->EngineNodeOrdinal(3, 0), 3u);
    EXPECT_EQ(d->GetEngineInfo(3).queueSupportMask, 4u);
    EXPECT_EQ(d->GetEngineInfo(0).limitA, 0x200u);
    EXPECT_EQ(d->GetEngineInfo(0).sizeB, 0x40000u);
    // This name and the factor 75 are the defaults for an adapter key without the two values,
    // which SetUp has just removed.
    EXPECT_STREQ(d->AdapterName(), "Unknown Qvx GPU");
    EXPECT_EQ(d->MemoryBandwidthFactor(), 75u);
    EXPECT_EQ(d->NodeLimit(), 160u);
    // The granularity at index 2 depends on the interface: 4 KiB pages with GPU virtual
    // addressing, 64 KiB on the older one.
    EXPECT_EQ(d->PageGranularity(2), gpuVa ? 4096u : 65536u);
    // The cap follows from the memory of the machine that runs the test, so only its rules are
    // checked: at least the 64 MiB floor, and a multiple of 64 KiB.
    EXPECT_GE(d->SystemMemoryCap(), 64u * 1024 * 1024);
    EXPECT_EQ(d->SystemMemoryCap() % 0x10000, 0u);
}

// The fields follow the order of ChipCase. Family 135 is the one family here whose bands differ in
// graphics level: revisions 1 and 16 are level 3 and revision 97 is level 4, while the DMA level
// stays 3.
const ChipCase kChips[] = {
    {110, 5, 1, 1, 1, 2, 8},    {110, 21, 1, 1, 2, 2, 5},   {110, 41, 1, 1, 3, 1, 5},   {110, 60, 1, 1, 4, 1, 6},
    {110, 70, 1, 1, 5, 1, 5},   {120, 20, 2, 2, 6, 2, 7},   {120, 40, 2, 2, 7, 4, 11},  {125, 1, 2, 2, 12, 1, 8},
    {125, 65, 2, 2, 13, 1, 8},  {125, 129, 2, 2, 10, 1, 2}, {125, 161, 2, 2, 11, 1, 2}, {130, 1, 3, 3, 17, 1, 6},
    {130, 20, 3, 3, 18, 4, 8},  {130, 60, 3, 3, 19, 4, 16}, {130, 80, 3, 3, 20, 4, 9},  {130, 90, 3, 3, 21, 2, 8},
    {130, 100, 3, 3, 22, 2, 5}, {130, 110, 3, 3, 23, 4, 6}, {135, 1, 3, 3, 14, 1, 8},   {135, 16, 3, 3, 15, 1, 8},
    {135, 97, 4, 3, 16, 1, 3},  {141, 1, 5, 4, 24, 4, 16},  {141, 20, 5, 4, 25, 4, 5},  {142, 1, 5, 4, 27, 1, 11},
    {142, 129, 5, 4, 28, 1, 3},
};

// Combine crosses the 25 rows with both interfaces, which makes 50 tests; false is the older
// interface and true the one with GPU virtual addresses.
INSTANTIATE_TEST_SUITE_P(Catalogue, DeviceChips, ::testing::Combine(::testing::ValuesIn(kChips), ::testing::Bool()),
                         valtor::test::PrintedName());

struct GenerationCase {
    uint32_t family;
    uint32_t revision;
    uint32_t gfxLevel;
    uint32_t dmaLevel;
    uint32_t workaroundFlags; // older generation only
    // Like the flags, compared only below graphics level 5; the zeros in the rows of level 5 are
    // fillers.
    uint32_t workaroundValue;
};

void PrintTo(const GenerationCase& c, std::ostream* os) { *os << "family" << c.family << "rev" << c.revision; }

// Runs on the GPU-virtual-address interface only, as the choice of graphics and DMA device depends
// on the chip.
class GenerationSelection : public DeviceTest, public ::testing::WithParamInterface<GenerationCase> {};

// Device creation reaches the graphics IP device of the chip's generation,
// the DMA device of its DMA level and the generation's descriptor writers;
// finalising places the device's internal memory.
TEST_P(GenerationSelection, EachFamilyAndBandGetsItsDevices) {
    const GenerationCase& k = GetParam();
    ASSERT_EQ(Open({Adapter(Gpu(k.family, k.revision), true)}), ::Platform::Success);
    Device* d = Dev(0);
    ASSERT_NE(d, nullptr);
    // The getter returns a more general type, so the dynamic_cast is itself a check: a different
    // object gives null and ends the test before Level is called.
    auto* dma = dynamic_cast<GfxIp::DmaDevice*>(d->GetDmaIpObject());
    ASSERT_NE(dma, nullptr);
    EXPECT_EQ(dma->Level(), k.dmaLevel);
    // The device validates images against its own generation's formats.
    EXPECT_EQ(d->FormatSupportTable(),
              k.gfxLevel == 5 ? Ardo4::GetFormatFeatureTable() : Ardo1::GetFormatFeatureTable(k.gfxLevel));
    // The namespace numbers are not graphics levels: Ardo4 serves level 5, and Ardo1 serves levels
    // 1 to 4.
    if (k.gfxLevel == 5) {
        auto* gfx = dynamic_cast<Ardo4::Device*>(d->GetGfxDevice());
        ASSERT_NE(gfx, nullptr);
        EXPECT_EQ(gfx->GfxLevel(), 5u);
        EXPECT_EQ(gfx->SmallValue16(), 0x0101u);
        EXPECT_EQ(gfx->GetRegisterInfo().registerOffsets[16], 0x2D0Cu);
        EXPECT_EQ(gfx->UserDataBase()[0], 0x2D0Eu);
        // Comparing the function addresses shows which generation's writers were installed without
        // writing a descriptor. The three pointers have to be replaced together, since all come
        // from the same generation.
        EXPECT_EQ(d->createSamplerSrds, &Ardo4::WriteSamplerDescriptors);
        EXPECT_EQ(d->createImageViewSrds, &Ardo4::WriteImageViewDescriptors);
        EXPECT_EQ(d->createFmaskViewSrds, &Ardo4::WriteFmaskViewDescriptors);
    } else {
        auto* gfx = dynamic_cast<Ardo1::Device*>(d->GetGfxDevice());
        ASSERT_NE(gfx, nullptr);
        EXPECT_EQ(gfx->WorkaroundFlags(), k.workaroundFlags);
        EXPECT_EQ(gfx->WorkaroundValue(), k.workaroundValue);
        EXPECT_EQ(d->createSamplerSrds, &Ardo1::WriteSamplerDescriptors);
        EXPECT_EQ(d->createImageViewSrds, &Ardo1::WriteImageViewDescriptors);
        EXPECT_EQ(d->createFmaskViewSrds, &Ardo1::WriteFmaskViewDescriptors);
        // In the table this is reached by the row for family 125, revision 129; revision 1 of the
        // same family skips it.
        if (k.family == 125 && k.revision >= 129) {
            EXPECT_EQ(gfx->CountValue(), 0);
        }
    }
    // From here on the checks are common to both generations, so the shared base is enough. The
    // unchecked cast is covered by the dynamic_cast in the branch that has just passed.
    auto* gfx = static_cast<GfxIp::Device*>(d->GetGfxDevice());
    ASSERT_EQ(d->CommitSettingsAndInit(), ::Platform::Success);
    ::Platform::DeviceFinalizeInfo fin = {};
    // Asks for one DMA engine, which GetEngine returns below as index 0.
    fin.requestedEngines[::Platform::EngineTypeDma] = 1;
    ASSERT_EQ(d->Finalize(fin), ::Platform::Success);
    EXPECT_NE(gfx->Scratch(0).memory, nullptr);
    EXPECT_NE(gfx->Scratch(1).memory, nullptr);
    // The DMA engine comes from the DMA device, ready for queues.
    ::Platform::Engine* engine = d->GetEngine(::Platform::EngineTypeDma, 0);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->Type(), ::Platform::EngineTypeDma);
    ::Platform::QueueCreateInfo ci{};
    ci.queueType = ::Platform::QueueTypeDma;
    ci.engineType = ::Platform::EngineTypeDma;
    // Starts as an error so that the later Success can only have been written by GetQueueSize.
    Result r = ::Platform::ErrorUnknown;
    const size_t size = d->GetQueueSize(ci, &r);
    ASSERT_EQ(r, ::Platform::Success);
    // aligned_alloc requires a size that is a multiple of the alignment, hence the rounding up:
    // 200 bytes give (200 + 63) / 64 * 64 = 256. The memory stays the test's; the queue is only
    // constructed in it.
    void* placement = std::aligned_alloc(64, (size + 63) / 64 * 64);
    // The DMA device gives the queue its context; the queue's internal
    // command buffer needs the level's packet writers, which DMA levels 1
    // (family 110) and 4 (families 141 and 142) have: elsewhere the queue
    // answers "unavailable" and is not made.
    EXPECT_EQ(size, sizeof(::Platform::QueueContext) + d->GetQueueObjectSize());
    ::Platform::IQueue* queue = nullptr;
    const bool dmaWriters = k.dmaLevel == 1 || k.dmaLevel == 4;
    // The size query succeeds at every DMA level, and the missing packet writers show only here.
    // The out pointer must stay null on failure, because the next lines decide by it whether there
    // is a queue to destroy.
    EXPECT_EQ(d->CreateQueue(ci, placement, &queue), dmaWriters ? ::Platform::Success : ::Platform::ErrorUnavailable);
    EXPECT_EQ(queue != nullptr, dmaWriters);
    if (queue != nullptr) {
        queue->Destroy();
    }
    // Freed in both cases, and only after Destroy, since the queue lived in this block.
    std::free(placement);
    EXPECT_EQ(d->Cleanup(), ::Platform::Success);
}

// The newest generation's settings come from the hardware layer's own area
// of the adapter's driver key, as text in any base.
TEST_F(DeviceTest, NewestDevicesReadTheLayersSettings) {
    HKEY key = nullptr;
    // The BRV part matches the clientApiName that Open sets, so the two have to change together.
    const std::string area = std::string(kAdapterKey) + "\\UMD\\BRV\\OMBRIX\\ARDO4";
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, area.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Prefixed text stands for hexadecimal, so the setting has to arrive as 16. The number in the
    // value's name is the one in the name of the settings field checked below.
    const char hex[] = "0x10";
    ASSERT_EQ(RegSetValueExA(key, "#2912214255", 0, REG_SZ, reinterpret_cast<const BYTE*>(hex), sizeof hex),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The second adapter is graphics level 3 and serves as the counter-example: it must not appear
    // to have settings of the newest generation.
    ASSERT_EQ(Open({Adapter(Gpu(141, 20), true), Adapter(Gpu(130, 1), true)}), ::Platform::Success);
    ASSERT_NE(Dev(0), nullptr);
    ASSERT_EQ(Dev(0)->CommitSettingsAndInit(), ::Platform::Success);
    const Ardo4::Settings* settings = Ardo4::SettingsOf(Dev(0));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->h2912214255, 16u);
    EXPECT_TRUE(settings->h814916412); // level 5's own default
    // Asking for these settings on a device of another generation gives null instead of a misread
    // object.
    EXPECT_EQ(Ardo4::SettingsOf(Dev(1)), nullptr);
    // ClearAdapterValues removes just two named values, so this key has to be deleted here or
    // later tests in the same program would read 0x10 too.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, area.c_str());
}

// The flags can depend on a single revision and not just on the band: family 130 has 0x427C10 at
// revision 1 and 0x426C10 at revision 2, a difference of bit 0x1000. Revisions 80 and 110 likewise
// differ from revision 90 in bit 0. A new row therefore needs its own value and cannot copy its
// neighbour's.
const GenerationCase kGenerations[] = {
    {110, 5, 1, 1, 0x3A2000C, 0}, {120, 20, 2, 2, 0x620072, 0},  {120, 40, 2, 2, 0x720392, 0},
    {125, 1, 2, 2, 0x660052, 0},  {125, 129, 2, 2, 0x660072, 0}, {130, 1, 3, 3, 0x427C10, 1},
    {130, 2, 3, 3, 0x426C10, 1},  {130, 20, 3, 3, 0x5A6C10, 1},  {130, 60, 3, 3, 0x594C10, 0},
    {130, 80, 3, 3, 0x494C11, 0}, {130, 90, 3, 3, 0x494C10, 0},  {130, 110, 3, 3, 0x494C11, 0},
    {135, 1, 3, 3, 0x46CC10, 0},  {135, 97, 4, 3, 0x414C10, 0},  {141, 1, 5, 4, 0, 0},
    {141, 20, 5, 4, 0, 0},        {142, 1, 5, 4, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, GenerationSelection, ::testing::ValuesIn(kGenerations),
                         valtor::test::PrintedName());

TEST_F(DeviceTest, ChipsWithoutGraphicsOrOfForeignFamiliesAreHandledApart) {
    // Family 110 below IP 25 has only its DMA engine; family 143 is no chip
    // of ours and gets no device, without failing the adapter.
    ASSERT_EQ(Open({Adapter(Gpu(110, 5, 20), true), Adapter(Gpu(143, 1), true)}), ::Platform::Success);
    // Two adapters were opened and enumeration succeeded, yet only family 110 yields a device.
    ASSERT_EQ(real->GetDeviceCount(), 1u);
    Device* d = Dev(0);
    // Level 0 means no graphics, so there is no format table either, and code that reads the table
    // has to expect null.
    EXPECT_EQ(d->GetChipProperties().gfxIpLevel, 0u);
    EXPECT_EQ(d->FormatSupportTable(), nullptr);
    EXPECT_EQ(d->GetEngineInfo(0).engineCount, 0u);
    EXPECT_EQ(d->GetEngineInfo(1).engineCount, 0u);
    // Engine types 3 and 4 do not need the graphics part and keep their one engine each.
    EXPECT_EQ(d->GetEngineInfo(3).engineCount, 1u);
    EXPECT_EQ(d->GetEngineInfo(4).engineCount, 1u);
}

TEST_F(DeviceTest, LinkedAdapterMakesOneDevicePerGpu) {
    // Both GPUs stand in one adapter, separated by the comma; two adapters would not be linked.
    ASSERT_EQ(Open({Adapter(Gpu(141, 1) + "," + Gpu(141, 1), true)}), ::Platform::Success);
    ASSERT_EQ(real->GetDeviceCount(), 2u);
    EXPECT_TRUE(Dev(0)->IsPrimaryGpu());
    EXPECT_FALSE(Dev(1)->IsPrimaryGpu());
    EXPECT_EQ(Dev(1)->GpuIndex(), 1u);
    // The kernel has one device per adapter, so the linked GPUs share its handle and differ by
    // GpuIndex.
    EXPECT_EQ(Dev(0)->KernelDeviceHandle(), Dev(1)->KernelDeviceHandle());
}

// The device's cache files go where the shader disk cache does; with no
// folder in the environment, to the shell's roaming folder, never nowhere.
TEST_F(DeviceTest, CacheFilesGoToTheShaderCacheFolderElseTheRoamingFolder) {
    ASSERT_EQ(Open({Adapter(Gpu(141, 1), true)}), ::Platform::Success);
    // The QVX variable takes precedence over LOCALAPPDATA, so a value left in the environment
    // would hide the folder under test.
    unsetenv("QVX_SHADER_DISK_CACHE_PATH");
    setenv("LOCALAPPDATA", "C:\\local", 1);
    EXPECT_STREQ(Dev(0)->GetCacheFilePath(), "C:\\local");
    unsetenv("LOCALAPPDATA");
    // 260 is the Windows MAX_PATH, terminating zero included.
    char roaming[260] = {};
    ASSERT_TRUE(::Platform::GetRoamingAppDataFolder(roaming, sizeof roaming));
    // The same device now gives another answer, so the folder must not be fixed at the first call.
    // Device::GetShaderCachePath returns null when neither variable is set; falling back to the
    // roaming folder is what this method adds.
    const char* path = Dev(0)->GetCacheFilePath();
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, roaming);
}

TEST_F(DeviceTest, PropertiesCarryTheAdapterLuidAndPresentationFacts) {
    ASSERT_EQ(Open({Adapter(Gpu(141, 1), true)}), ::Platform::Success);
    Device* d = Dev(0);
    // The display facts checked below are gathered by this step, so it comes before GetProperties.
    ASSERT_EQ(d->OsLateInit(), ::Platform::Success);
    ::Platform::DeviceProperties props = {};
    // Filled with ones so that the last check means something: a bit that started as 0 would pass
    // even if GetProperties never touched it.
    props.trailerFlags = 0xFF;
    ASSERT_EQ(d->GetProperties(&props), ::Platform::Success);
    const uint64_t luid = d->GetAdapter()->Luid();
    ASSERT_NE(luid, 0u);
    // The 64-bit LUID is split in halves: 0x100000002 would give high part 1 and low part 2.
    EXPECT_EQ(props.os.adapterLuidHighPart, static_cast<uint32_t>(luid >> 32));
    EXPECT_EQ(props.os.adapterLuidLowPart, static_cast<uint32_t>(luid));
    EXPECT_TRUE(props.os.windows8OrLater);
    EXPECT_EQ(props.os.propertyBits, 0u);
    EXPECT_EQ(props.os.presentSupport[0], d->PresentSupport(0));
    // The indices differ on purpose: the second public entry comes from the device's entry 2, not
    // 1.
    EXPECT_EQ(props.os.presentSupport[1], d->PresentSupport(2));
    // Four rates are reported; the first two serve as samples.
    EXPECT_EQ(props.os.presentationCount, 4u);
    EXPECT_EQ(props.os.presentationRates[0].numerator, 45u);
    EXPECT_EQ(props.os.presentationRates[1].numerator, 240u);
    EXPECT_EQ(props.os.presentationRates[1].denominator, 1u);
    EXPECT_EQ(props.os.byteFlags[0], 1u);
    EXPECT_EQ(props.os.byteFlags[1], 1u);
    EXPECT_EQ(props.trailerFlags & 4u, 0u);
}

TEST_F(DeviceTest, SvmRangeLivesFromFinalizeToCleanup) {
    // Flag and size both have to be in place before Open.
    info.flags = 1u << 3; // the platform serves shared virtual memory
    // 1 GiB, which fits easily into the GPU range below: that starts at 2^45, or 32 TiB, and is 16
    // TiB long.
    svmSize = 1ull << 30;
    // The range is also reserved in the process's own address space: a GPU
    // range high up keeps clear of what the process (or a sanitizer) holds.
    const std::string gpu = R"({"familyId": 141, "revisionId": 1, "vaStart": 35184372088832, "vaEnd": 52776558133247})";
    ASSERT_EQ(Open({Adapter(gpu + "," + gpu, true)}), ::Platform::Success);
    ASSERT_EQ(real->GetDeviceCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        // The adapter was opened with GPU virtual addresses, so this cast holds. The loop must
        // finalise GPU 0 first, because GPU 1 builds on the reservation GPU 0 makes.
        auto* d = static_cast<Wddm::DeviceWddm2*>(Dev(i));
        ASSERT_EQ(d->OsLateInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo fin = {};
        ASSERT_EQ(d->Finalize(fin), ::Platform::Success);
        Wddm::SvmRange* svm = d->GetSvmRange();
        ASSERT_NE(svm, nullptr) << i;
        EXPECT_EQ(svm->Size(), svmSize);
        // Only GPU 0 reserves the range in the kernel, for both.
        EXPECT_EQ(svm->HoldsReservation(), i == 0);
        // GPU 1 has to be able to allocate from the range as well, although it does not hold the
        // reservation.
        uint64_t address = 0;
        ASSERT_EQ(svm->Allocate(0x10000, 0x10000, &address), ::Platform::Success);
        EXPECT_GE(address, svm->Base());
        EXPECT_LT(address, svm->Base() + svm->Size());
    }
    for (uint32_t i = 0; i < 2; ++i) {
        auto* d = static_cast<Wddm::DeviceWddm2*>(Dev(i));
        EXPECT_EQ(d->Cleanup(), ::Platform::Success);
        // Cleanup ends the range, so pointers taken from GetSvmRange in the first loop are invalid
        // from here on.
        EXPECT_EQ(d->GetSvmRange(), nullptr);
    }
}

TEST_F(DeviceTest, DisplayModesRetryWithThePrivateFormatOrInterlaced) {
    // The adapterExtra text configures how the simulated driver refuses a mode, and calls counts
    // the kernel calls of that one case, retries included.
    struct Case {
        const char* name;
        std::string adapterExtra;
        uint32_t source;
        Result result;
        uint32_t calls;
        // The ordering found in the caller's structure afterwards: an interlaced retry writes 2
        // there, a format retry leaves 0.
        uint32_t scanLine;
    } cases[] = {
        {"accepted at once", "", 0, ::Platform::Success, 1, 0},
        {"format given, then accepted", "\"displayFormat\": 7, ", 0, ::Platform::Success, 2, 0},
        // The format never sticks (no such source): 1 + 11 calls, then the status.
        {"format refused every time", "\"displayFormat\": 7, ", 99, ::Platform::ErrorUnknown, 12, 0},
        {"interlaced only", "\"interlacedOnly\": true, ", 0, ::Platform::Success, 2, 2},
    };
    for (const Case& c : cases) {
        std::string adapter = Adapter(Gpu(141, 1), true);
        // Position 1 is just behind the opening brace, so the extra field comes first and needs
        // its trailing comma. An empty text changes nothing.
        adapter.insert(1, c.adapterExtra);
        ASSERT_EQ(Open({adapter}), ::Platform::Success) << c.name;
        Device* d = Dev(0);
        // A primary allocation to show.
        D3DKMT_ALLOCATIONINFO info = {};
        // The allocation's private data, filled by memcpy since a byte array need not be aligned
        // for 32-bit access. Bytes 0 to 3 hold 64, which equals the array's length, and bytes 20
        // to 23 hold the allocation size of 4096. The local info above hides the fixture's member
        // of that name for the rest of the loop body.
        uint8_t privateData[64] = {};
        const uint32_t size = 4096;
        std::memcpy(privateData, "\x40\0\0\0", 4);
        std::memcpy(privateData + 20, &size, 4);
        info.pPrivateDriverData = privateData;
        info.PrivateDriverDataSize = sizeof privateData;
        D3DKMT_CREATEALLOCATION create = {};
        create.hDevice = d->KernelDeviceHandle();
        create.NumAllocations = 1;
        create.pAllocationInfo = &info;
        // The kernel call writes the new handle into info.hAllocation through
        // create.pAllocationInfo, so it has to succeed before mode is filled.
        ASSERT_EQ(d->Thunks().Call(Wddm::Thunk::CreateAllocation, &create), 0) << c.name;
        D3DKMT_SETDISPLAYMODE mode = {d->KernelDeviceHandle(), info.hAllocation, 0, 0, 0, 0};
        EXPECT_EQ(real->SetDisplayModeWithRetry(&mode, c.source), c.result) << c.name;
        EXPECT_EQ(KmtDisplayModeCalls(), c.calls) << c.name;
        EXPECT_EQ(mode.ScanLineOrdering, c.scanLine) << c.name;
        // Needed before the next case opens its own platform; d and the handles end here.
        DropPlatform();
    }
    // A mode for a display that is gone.
    ASSERT_EQ(Open({Adapter(Gpu(141, 1), true)}), ::Platform::Success);
    // Armed after Open so that the failure meets the call under test. The mode needs no real
    // allocation, because the simulated call fails whatever it is given.
    KmtFailNextCall("D3DKMTSetDisplayMode", 0xC01E0005u);
    D3DKMT_SETDISPLAYMODE mode = {Dev(0)->KernelDeviceHandle(), 0, 0, 0, 0, 0};
    EXPECT_EQ(real->SetDisplayModeWithRetry(&mode, 0), -35);
}

TEST_F(DeviceTest, RegistryValuesOfTheAdapterKey) {
    const char desc[] = "Valtor RX 9700";
    SetAdapterValue("DriverDesc", REG_SZ, desc, sizeof desc);
    const char factor[] = "0x40";
    // Stored as text and parsed in any base, so 0x40 is reported as 64.
    SetAdapterValue("KMD_ACFIGPMemBandwidthFactor", REG_SZ, factor, sizeof factor);
    ASSERT_EQ(Open({Adapter(Gpu(130, 60), false)}), ::Platform::Success);
    EXPECT_STREQ(Dev(0)->AdapterName(), "Valtor RX 9700");
    EXPECT_EQ(Dev(0)->MemoryBandwidthFactor(), 64u);
    // Adapter's default driver model 0x2000 and the missing directRegistry field leave the
    // ordinary registry path in use.
    EXPECT_FALSE(Dev(0)->UsesDirectRegistry());
    ::Platform::DeviceProperties props = {};
    ASSERT_EQ(Dev(0)->GetProperties(&props), ::Platform::Success);
    // The name has to reach the public properties too, not just the device's own accessor.
    EXPECT_STREQ(props.deviceName, "Valtor RX 9700");
}

// Through the kernel driver (driver model 2.4 with the block's switch) the
// factor is a DWORD; it arrives as decimal text rather than being lost.
TEST_F(DeviceTest, DirectRegistryReadsTheFactorAsADword) {
    // Taken as text, the bytes of this DWORD would read as "@", the character with code 0x40,
    // which is no number. It has to be turned into "64" before parsing.
    const DWORD factor = 64;
    SetAdapterValue("KMD_ACFIGPMemBandwidthFactor", REG_DWORD, &factor, sizeof factor);
    const char desc[] = "Valtor Direct";
    SetAdapterValue("DriverDesc", REG_SZ, desc, sizeof desc);
    // 0x2400 stands for driver model 2.4. The switch is inserted behind the opening brace, as a
    // further field of the adapter.
    std::string adapter = Adapter(Gpu(141, 20), true, 0x2400);
    adapter.insert(1, "\"directRegistry\": true, ");
    ASSERT_EQ(Open({adapter}), ::Platform::Success);
    EXPECT_TRUE(Dev(0)->UsesDirectRegistry());
    EXPECT_EQ(Dev(0)->MemoryBandwidthFactor(), 64u);
    EXPECT_STREQ(Dev(0)->AdapterName(), "Valtor Direct");
}

TEST_F(DeviceTest, KernelStateAndQueuedFrameLimit) {
    ASSERT_EQ(Open({Adapter(Gpu(142, 1), true)}), ::Platform::Success);
    Device* d = Dev(0);
    EXPECT_EQ(d->CheckExecutionState(), ::Platform::Success);
    EXPECT_EQ(d->SetMaxQueuedFrames(3), ::Platform::Success);
    // The limit has to arrive in the kernel and in the device's own copy, so both are read.
    EXPECT_EQ(KmtQueuedLimit(d->KernelDeviceHandle()), 3u);
    EXPECT_EQ(d->QueuedFrameLimit(), 3u);
    // Zero frames is refused as an invalid value.
    EXPECT_EQ(d->SetMaxQueuedFrames(0), ::Platform::ErrorInvalidValue);
    // Two different paths follow. Here the state query itself fails and its status is translated;
    // after the injected hang the query succeeds and the state it reports becomes the result. The
    // hang comes last because nothing in this test takes it back.
    KmtFailNextCall("D3DKMTGetDeviceState", KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(d->CheckExecutionState(), ::Platform::ErrorInvalidValue);
    KmtInjectHang(d->KernelDeviceHandle());
    EXPECT_EQ(d->CheckExecutionState(), ::Platform::ErrorDeviceLost);
}

TEST_F(DeviceTest, KernelFailuresDuringCreationAreTheResult) {
    // The device's adapter query fails: the adapter is not accepted.
    UseAdapters({Adapter(Gpu(141, 1), true)});
    // The steps of Open are repeated by hand so that the failure can be armed between UseAdapters
    // and the enumeration.
    KmtFailNextCall("D3DKMTCreateDevice", KMT_STATUS_NO_MEMORY);
    callbacks = {nullptr, &Alloc, &Free};
    info.allocCallbacks = &callbacks;
    real = std::make_unique<Wddm::Platform>(callbacks, info, false);
    ASSERT_EQ(real->LoadKernelThunks(), ::Platform::Success);
    EXPECT_EQ(real->EnumerateAdapters(), ::Platform::ErrorOutOfMemory);
    // A device whose creation failed must not remain in the platform's list.
    EXPECT_EQ(real->GetDeviceCount(), 0u);
}

TEST_F(DeviceTest, ScopesReachTheirRegistryKeys) {
    ASSERT_EQ(Open({Adapter(Gpu(141, 1), true)}), ::Platform::Success);
    // A marker value: a scope that reports nothing found but still writes to the destination would
    // change it. The size of 4 passed below is that of this variable.
    uint32_t v = 7;
    // Nothing is stored: every scope leaves the destination alone.
    for (uint32_t scope = 0; scope < 8; ++scope) {
        EXPECT_FALSE(Dev(0)->ReadSettingInternal("#1", ::Platform::SettingUint32, &v, scope, 4));
    }
    EXPECT_EQ(v, 7u);
}

// The parameter is the interface: false for the older one, true for GPU virtual addresses.
class DeviceLifecycle : public DeviceTest, public ::testing::WithParamInterface<bool> {};

// The core's order: settings and late initialisation, finalisation, clean-up.
TEST_P(DeviceLifecycle, LateInitFinalizeAndCleanup) {
    const bool gpuVa = GetParam();
    ASSERT_EQ(Open({Adapter(Gpu(141, 1), gpuVa)}), ::Platform::Success);
    Device* d = Dev(0);
    ASSERT_EQ(d->CommitSettingsAndInit(), ::Platform::Success);
    // Nonzero only once late initialisation has asked the kernel, so this shows that
    // CommitSettingsAndInit includes that step.
    EXPECT_NE(d->PresentSupport(0), 0u);
    EXPECT_EQ(d->GetEngineInfo(0).flags & 0x10000u, 0u);
    ::Platform::DeviceFinalizeInfo fin = {};
    ASSERT_EQ(d->Finalize(fin), ::Platform::Success);
    if (gpuVa) {
        auto* d2 = static_cast<Wddm::DeviceWddm2*>(d);
        // Finalize creates the paging queue and the device context; the failure cases for both are
        // in VariantFinalizeFailures.
        EXPECT_NE(d2->PagingQueue(), 0u);
        EXPECT_NE(d2->DeviceContext(), 0u);
        // Mapping the graphics device's internal memory is the paging work
        // of finalisation.
        EXPECT_GT(d2->PagingFenceValue(), 0u);
        // No paging work is left unrecorded once Finalize returns.
        EXPECT_EQ(d2->LastPagingFence(), d2->PagingFenceValue());
    } else {
        auto* d1 = static_cast<Wddm::DeviceWddm1*>(d);
        // Ends the test on null, since the next lines index into the template. Entry 5 is a
        // sample: its allocationIndex is its own position, while the other two words are
        // constants.
        ASSERT_NE(d1->PatchTemplate(), nullptr);
        EXPECT_EQ(d1->PatchTemplate()[5].allocationIndex, 5u);
        EXPECT_EQ(d1->PatchTemplate()[5].slotWord, 0x25400u);
        EXPECT_EQ(d1->PatchTemplate()[5].driverId, 0x8000u);
    }
    EXPECT_EQ(d->Cleanup(), ::Platform::Success);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, DeviceLifecycle, ::testing::Bool(), valtor::test::PrintedName());

// All sizes are in bytes. The alignment need not be a power of two.
struct CapCase {
    uint64_t total;
    uint32_t alignment;
    uint64_t cap;
};

TEST(DeviceMemoryCap, HalfOfWhatExceeds512MiBWithAFloor) {
    constexpr uint64_t MiB = 1024 * 1024;
    // The rule is max((total - 512 MiB) / 2, 64 MiB), then truncation. For 16384 MiB this gives
    // 7936 MiB, or 8321499136 bytes, which an alignment of 1000000 cuts to 8321000000; a bit mask
    // could not do that, so the truncation has to divide. At 640 MiB the half is exactly the
    // floor, and below 512 MiB an unchecked unsigned subtraction would give a huge cap.
    const CapCase cases[] = {
        {16384 * MiB, 0, 7936 * MiB}, // 7.75 GiB
        {16384 * MiB, 1000 * 1000, 8321000000}, // truncated to the alignment
        {1024 * MiB, 0, 256 * MiB},
        {640 * MiB, 0, 64 * MiB}, // the floor
        {512 * MiB, 0, 64 * MiB},
        {256 * MiB, 0, 64 * MiB}, // below 512 MiB: no wrap-around
        {0, 0x10000, 64 * MiB},
    };
    for (const CapCase& c : cases) {
        EXPECT_EQ(Device::ComputeSystemMemoryCap(c.total, c.alignment), c.cap) << c.total;
    }
}

TEST(DeviceText, ParseAutoBase) {
    const struct {
        const char* text;
        bool ok;
        // A leading 0x means hexadecimal and a leading 0 octal, so "010" is 8. The last text
        // exceeds 4294967295 and must be refused, not cut to 32 bits.
        uint32_t value;
    } cases[] = {{"75", true, 75}, {"0x40", true, 64}, {"010", true, 8},         {"0", true, 0},
                 {"", false, 0},   {"abc", false, 0},  {"99999999999", false, 0}};
    for (const auto& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(Device::ParseAutoBase(c.text, &v), c.ok) << c.text;
        // The value is compared only on success; nothing is promised about it after a refusal.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(DeviceRules, GfxLevels) {
    const struct {
        // The ip decides whether a chip has graphics: family 110 loses it between 25 and 24 and
        // family 135 between 29 and 28, each keeping its DMA level. Families 130, 141 and 142 are
        // served even with ip 0. Revision 97 of family 135 is level 4, while 255 lies beyond that
        // band and is level 3 again. A high ip does not make the foreign family 143 served.
        uint32_t family, revision, ip;
        bool served;
        uint32_t gfx, dma;
    } cases[] = {
        {110, 1, 25, true, 1, 1}, {110, 1, 24, true, 0, 1},  {120, 1, 25, true, 2, 2},   {125, 1, 24, true, 0, 2},
        {130, 1, 0, true, 3, 3},  {135, 97, 29, true, 4, 3}, {135, 255, 29, true, 3, 3}, {135, 97, 28, true, 0, 3},
        {141, 1, 0, true, 5, 4},  {142, 1, 0, true, 5, 4},   {143, 1, 99, false, 0, 0},  {0, 0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        // Cleared for each row, because the rows that are not served expect both levels to be 0.
        Wddm::GfxLevelInfo info = {};
        EXPECT_EQ(Wddm::DetermineGfxLevel(c.family, c.revision, c.ip, &info), c.served) << c.family;
        EXPECT_EQ(info.gfxLevel, c.gfx) << c.family << "/" << c.revision;
        EXPECT_EQ(info.dmaLevel, c.dma) << c.family;
    }
}

TEST(DeviceRules, ExecutionStates) {
    // Indexed by the kernel's execution state. State 1, active, is success; 5, out of memory,
    // gives -5; 7, a page fault, gives -87; resets, hangs and the other faults give -7. States 0
    // and 8 lie outside the kernel's enumeration and must give -1 rather than pass as success.
    const Result expected[] = {-1, 0, -7, -7, -7, -5, -7, -87, -1};
    for (uint32_t s = 0; s < 9; ++s) {
        EXPECT_EQ(Wddm::DeviceExecutionStateToResult(s), expected[s]) << s;
    }
}

TEST(DeviceEnvironment, ShaderCachePath) {
    setenv("LOCALAPPDATA", "C:\\local", 1);
    unsetenv("QVX_SHADER_DISK_CACHE_PATH");
    EXPECT_STREQ(Device::GetShaderCachePath(), "C:\\local");
    // Both variables are set now, so this shows which one wins.
    setenv("QVX_SHADER_DISK_CACHE_PATH", "D:\\cache", 1);
    EXPECT_STREQ(Device::GetShaderCachePath(), "D:\\cache");
    // The environment belongs to the whole process, so both variables are removed again; with
    // neither set, the answer is null and not an empty string.
    unsetenv("QVX_SHADER_DISK_CACHE_PATH");
    unsetenv("LOCALAPPDATA");
    EXPECT_EQ(Device::GetShaderCachePath(), nullptr);
}

} // namespace

namespace {

using namespace wddmtest;

// A finalised device of each interface.
class VariantTest : public DeviceTest {
protected:
    // Brings a device to the state after Finalize. D has to match gpuVa, DeviceWddm1 with false
    // and DeviceWddm2 with true, because the final cast is unchecked. EXPECT is used throughout
    // since ASSERT cannot return from a function that has a result.
    template <typename D> D* Ready(bool gpuVa, const std::string& gpu = Gpu(141, 1)) {
        EXPECT_EQ(Open({Adapter(gpu, gpuVa)}), ::Platform::Success);
        Device* d = Dev(0);
        EXPECT_EQ(d->CommitSettingsAndInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo fin = {};
        EXPECT_EQ(d->Finalize(fin), ::Platform::Success);
        return static_cast<D*>(d);
    }
};

::Platform::GpuMemory* FakeMemory(uintptr_t n) { return reinterpret_cast<::Platform::GpuMemory*>(n * 64); }

TEST_F(VariantTest, OlderInterfaceCountsDeviceReferences) {
    auto* d = Ready<Wddm::DeviceWddm1>(false);
    ::Platform::GpuMemory* m = FakeMemory(1);
    // The first field marks the reference as read-only. The memory pointer is the made-up address
    // 64 with no object behind it, so the device may use it as a key but must not read through it.
    const ::Platform::GpuMemoryRef readOnly = {1, m};
    const ::Platform::GpuMemoryRef writable = {0, m};
    ASSERT_EQ(d->AddGpuMemoryReferences(1, &readOnly, nullptr, 0), ::Platform::Success);
    ASSERT_EQ(d->AddGpuMemoryReferences(1, &writable, nullptr, 0), ::Platform::Success);
    Wddm::DeviceReference r = {};
    ASSERT_TRUE(d->FindReference(m, &r));
    // Two references to one memory share an entry: the counts add up, and a single writable use
    // makes the whole entry writable.
    EXPECT_EQ(r.useCount, 2u);
    EXPECT_FALSE(r.readOnly);
    ::Platform::IGpuMemory* const removed[] = {m};
    ASSERT_EQ(d->RemoveGpuMemoryReferences(1, removed, nullptr), ::Platform::Success);
    ASSERT_TRUE(d->FindReference(m, &r));
    EXPECT_EQ(r.useCount, 1u);
    ASSERT_EQ(d->RemoveGpuMemoryReferences(1, removed, nullptr), ::Platform::Success);
    // The entry goes with its last use, so FindReference tells a memory that is no longer
    // referenced by returning false.
    EXPECT_FALSE(d->FindReference(m, &r));
    // Two read-only uses stay read-only.
    ASSERT_EQ(d->AddGpuMemoryReferences(1, &readOnly, nullptr, 0), ::Platform::Success);
    ASSERT_EQ(d->AddGpuMemoryReferences(1, &readOnly, nullptr, 0), ::Platform::Success);
    ASSERT_TRUE(d->FindReference(m, &r));
    EXPECT_TRUE(r.readOnly);
    // A count of 1 with no list is refused before anything is read.
    EXPECT_EQ(d->AddGpuMemoryReferences(1, nullptr, nullptr, 0), ::Platform::ErrorInvalidPointer);
}

TEST_F(VariantTest, OperationsOfTheOtherInterfaceAreUnsupported) {
    auto* d1 = Ready<Wddm::DeviceWddm1>(false);
    uint64_t address = 0;
    EXPECT_EQ(d1->ReserveGpuVa(0, 0, 65536, 0, 0, &address), ::Platform::ErrorUnavailable);
    EXPECT_EQ(d1->FreeGpuVa(0, 65536), ::Platform::ErrorUnavailable);
    EXPECT_EQ(d1->WaitPagingFenceOnQueue(nullptr, 1), ::Platform::ErrorUnavailable);
    // Its own escapes reach the kernel driver and come back.
    bool more = true;
    // Both starting values are the opposite of the expected answer: more is true and the first
    // byte is 1, so the checks below prove that the escape's reply was copied back.
    uint8_t batch[64] = {1, 1, 1, 1};
    EXPECT_EQ(d1->FetchRetiredVaRanges(batch, sizeof batch, true, &more), ::Platform::Success);
    EXPECT_FALSE(more);
    EXPECT_EQ(batch[0], 0);
    EXPECT_EQ(d1->SendPageTableNotice(1), ::Platform::Success);
    // The size and alignment are both raised to 64 KiB units: 100000 bytes need two, giving
    // 131072, and the address is a multiple of 65536 although only 4096 was asked for.
    d1->SetEngineReservation(0, {100000, 4096});
    uint64_t size = 0;
    ASSERT_EQ(d1->AllocateEngineVa(0, &address, &size), ::Platform::Success);
    EXPECT_EQ(size, 131072u);
    EXPECT_EQ(address % 65536, 0u);
    EXPECT_NE(address, 0u);

    // The first platform has to go before Ready opens the second; d1 is invalid from here on.
    DropPlatform();
    auto* d2 = Ready<Wddm::DeviceWddm2>(true);
    EXPECT_EQ(d2->FetchRetiredVaRanges(batch, sizeof batch, true, &more), ::Platform::ErrorUnavailable);
    EXPECT_EQ(d2->SendPageTableNotice(1), ::Platform::ErrorUnavailable);
    // This operation answers Unsupported, unlike the two above, which answer ErrorUnavailable.
    EXPECT_EQ(d2->AllocateEngineVa(0, &address, &size), ::Platform::Unsupported);
}

TEST_F(VariantTest, EscapeFailuresOfTheOlderInterface) {
    auto* d = Ready<Wddm::DeviceWddm1>(false);
    bool more = false;
    uint8_t batch[64] = {};
    // The kernel call itself succeeds and the status inside its reply reports the failure. It
    // stays set until changed, so it covers both calls below.
    KmtSetEscapeReplyStatus(5);
    EXPECT_EQ(d->FetchRetiredVaRanges(batch, sizeof batch, false, &more), ::Platform::ErrorUnknown);
    EXPECT_EQ(d->SendPageTableNotice(0), ::Platform::ErrorUnknown);
    // Reset so that the next failure comes from the call's own status, which is translated
    // precisely instead of ending as ErrorUnknown.
    KmtSetEscapeReplyStatus(0);
    KmtFailNextCall("D3DKMTEscape", KMT_STATUS_DEVICE_REMOVED);
    EXPECT_EQ(d->SendPageTableNotice(0), ::Platform::ErrorDeviceLost);
}

TEST_F(VariantTest, NewerInterfaceReservesByPartition) {
    auto* d = Ready<Wddm::DeviceWddm2>(true);
    const auto& m = d->GetMemoryProperties();
    ASSERT_NE(m.flags & ::Platform::MemoryFlag::Partitioned, 0u);
    // Kind 3 is the shared-virtual-memory partition, absent here.
    const uint32_t partitionOfKind[3] = {0, 2, 3};
    // Kinds are not partition numbers: kind 1 uses partition 2 and kind 2 uses partition 3,
    // because partition 1 is the upper range that kind 0 falls back to.
    for (uint32_t kind = 0; kind < 3; ++kind) {
        uint64_t address = 0;
        ASSERT_EQ(d->ReserveGpuVa(kind, 0, 65536, 0, 0, &address), ::Platform::Success) << kind;
        const auto& p = m.partitions[partitionOfKind[kind]];
        EXPECT_GE(address, p.base) << kind;
        // The end of the block is checked as well as its start, since a block could begin inside
        // the partition and run past it.
        EXPECT_LE(address + 65536, p.base + p.size) << kind;
        EXPECT_EQ(d->FreeGpuVa(address, 65536), ::Platform::Success);
    }
    // Only partition 0 falls back; a failed kind-2 reservation is the result.
    KmtFailNextCall("D3DKMTReserveGpuVirtualAddress", KMT_STATUS_NO_VIDEO_MEMORY);
    uint64_t address = 0;
    EXPECT_EQ(d->ReserveGpuVa(2, 0, 65536, 0, 0, &address), ::Platform::ErrorOutOfGpuMemory);
    EXPECT_EQ(d->ReserveGpuVa(0, 0, 65536, 0, 0, nullptr), ::Platform::ErrorInvalidPointer);
}

TEST_F(VariantTest, PartitionZeroFallsBackToTheUpperRange) {
    // An 8 GiB range gets an upper partition above the first 5 GiB.
    auto* d = Ready<Wddm::DeviceWddm2>(
        true, R"({"familyId": 141, "revisionId": 1, "vaStart": 1048576, "vaEnd": 8589934591})");
    // The range ends at 8589934591, the last byte of 8 GiB, which is enough for the layout to
    // include the upper partition.
    const auto& m = d->GetMemoryProperties();
    ASSERT_NE(m.flags & ::Platform::MemoryFlag::UpperRange, 0u);
    // The failure applies to one call only: the first attempt in partition 0 fails and the second,
    // in the upper range, goes through.
    KmtFailNextCall("D3DKMTReserveGpuVirtualAddress", KMT_STATUS_NO_VIDEO_MEMORY);
    uint64_t address = 0;
    ASSERT_EQ(d->ReserveGpuVa(0, 0, 65536, 0, 0, &address), ::Platform::Success);
    EXPECT_GE(address, m.partitions[1].base);
}

TEST_F(VariantTest, MappedReservationsWaitForThePagingFence) {
    auto* d = Ready<Wddm::DeviceWddm2>(true);
    uint64_t address = 0;
    // The graphics device's internal memory was mapped while finalising.
    const uint64_t before = d->PagingFenceValue();
    // No-access pages (mapping kind 1) and zero pages (kind 2) are paging work.
    ASSERT_EQ(d->ReserveGpuVa(0, 0, 65536, 1, 1, &address), ::Platform::Success);
    ASSERT_EQ(d->ReserveGpuVa(0, 0, 65536, 1, 2, &address), ::Platform::Success);
    // Each of the two mappings advances the paging fence by one, and both are already recorded as
    // the last one.
    EXPECT_EQ(d->PagingFenceValue(), before + 2);
    EXPECT_EQ(d->LastPagingFence(), before + 2);
    // A later fence is handed on; an earlier one than the last handed on is
    // waited for at once.
    EXPECT_EQ(d->RecordPagingFence(before + 9), ::Platform::NotReady);
    EXPECT_EQ(d->RecordPagingFence(1), ::Platform::Success);
    // This is the value recorded most recently and not the highest, so it can go backwards.
    EXPECT_EQ(d->LastPagingFence(), 1u);
    EXPECT_EQ(d->WaitPagingFenceCpu(2), ::Platform::Success);
    // A failed mapping frees its reservation again.
    KmtFailNextCall("D3DKMTMapGpuVirtualAddress", KMT_STATUS_NO_MEMORY);
    // The fixed address is what makes the check work: the next call asks for the same address
    // without a mapping and can succeed only if the failed call gave its reservation back.
    EXPECT_EQ(d->ReserveGpuVa(0, 0x200000000, 65536, 1, 1, &address), ::Platform::ErrorOutOfMemory);
    EXPECT_EQ(d->ReserveGpuVa(0, 0x200000000, 65536, 0, 0, &address), ::Platform::Success);
}

TEST_F(VariantTest, PagingFenceWaitsOnAQueueGoToItsContext) {
    auto* d = Ready<Wddm::DeviceWddm2>(true);
    ::Platform::QueueCreateInfo ci{};
    ci.queueType = ::Platform::QueueTypeTimer;
    ci.engineType = ::Platform::EngineTypeTimer;
    Result r = ::Platform::Success;
    const size_t size = d->GetQueueSize(ci, &r);
    ASSERT_EQ(r, ::Platform::Success);
    // Rounded up because aligned_alloc wants a multiple of 64; the block is freed after the
    // queue's Destroy.
    void* placement = std::aligned_alloc(64, (size + 63) / 64 * 64);
    ::Platform::IQueue* queue = nullptr;
    ASSERT_EQ(d->CreateQueue(ci, placement, &queue), ::Platform::Success);
    // Reached values need no wait; later ones are ordered on the queue's
    // context, and a wait without a queue of this layer is refused.
    EXPECT_EQ(d->WaitPagingFenceOnQueue(::Platform::Queue::Of(queue), 0), ::Platform::Success);
    // The fence has not reached 100, but the call returns at once: the wait is handed to the GPU
    // and does not block the thread.
    EXPECT_EQ(d->WaitPagingFenceOnQueue(::Platform::Queue::Of(queue), 100), ::Platform::Success);
    EXPECT_EQ(d->WaitPagingFenceOnQueue(nullptr, 100), ::Platform::ErrorInvalidValue);
    KmtFailNextCall("D3DKMTWaitForSynchronizationObjectFromGpu", KMT_STATUS_DEVICE_REMOVED);
    EXPECT_EQ(d->WaitPagingFenceOnQueue(::Platform::Queue::Of(queue), 100), ::Platform::ErrorDeviceLost);
    queue->Destroy();
    std::free(placement);
}

// GPU memories of a finalised device of the newer interface.
class ResidencyTest : public VariantTest {
protected:
    void TearDown() override {
        // Memories belong to a device of the platform, so they go before the base class drops it.
        // The object's address is given to free, which relies on CreateGpuMemory building the
        // object at the very start of its placement.
        for (auto* m : memories) {
            m->Destroy();
            std::free(static_cast<void*>(m));
        }
        memories.clear();
        VariantTest::TearDown();
    }
    // Creates count memories of 4 KiB and returns writable references to them. The fixture keeps
    // ownership, so callers free nothing. On the first failure it stops and returns fewer
    // references, which is why the caller checks the size.
    std::vector<::Platform::GpuMemoryRef> Make(Device* d, uint32_t count) {
        std::vector<::Platform::GpuMemoryRef> refs;
        for (uint32_t i = 0; i < count; ++i) {
            ::Platform::GpuMemoryCreateInfo ci{};
            ci.size = 4096;
            ci.alignment = 4096;
            ci.heapCount = 1;
            ci.heaps[0] = 3;
            Result r = ::Platform::Success;
            const size_t bytes = d->GetGpuMemorySize(ci, &r);
            EXPECT_EQ(r, ::Platform::Success);
            void* placement = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
            ::Platform::GpuMemory* memory = nullptr;
            EXPECT_EQ(d->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
            // A failed creation is not in the list that TearDown walks, so its placement has to be
            // freed here.
            if (memory == nullptr) {
                std::free(placement);
                break;
            }
            memories.push_back(memory);
            refs.push_back({0, memory});
        }
        return refs;
    }
    // Owns both the objects and the blocks they were placed in.
    std::vector<::Platform::GpuMemory*> memories;
};

TEST_F(ResidencyTest, HandlesBeyondTheStackArrayGoToTheHeap) {
    auto* d = Ready<Wddm::DeviceWddm2>(true);
    const auto refs = Make(d, 300);
    ASSERT_EQ(refs.size(), 300u);
    uint64_t fence = 0;
    // The kernel answers pending: the caller receives the paging fence.
    EXPECT_EQ(d->MakeResident(256, refs.data(), 0, &fence), ::Platform::NotReady);
    // 256 handles are the most that still fit the array on the stack; 300 exceed it and take the
    // heap path.
    EXPECT_FALSE(d->LastResidencyUsedHeap());
    EXPECT_EQ(fence, d->LastPagingFence());
    EXPECT_NE(fence, 0u);
    EXPECT_EQ(d->MakeResident(300, refs.data(), 0, &fence), ::Platform::NotReady);
    EXPECT_TRUE(d->LastResidencyUsedHeap());
    // Without an out value the fence is waited for here.
    EXPECT_EQ(d->MakeResident(300, refs.data(), 0, nullptr), ::Platform::Success);
    EXPECT_EQ(d->AddGpuMemoryReferences(300, refs.data(), nullptr, 0), ::Platform::Success);
    // Removal takes plain interface pointers instead of references with flags, so a second list is
    // built in the same order.
    std::vector<::Platform::IGpuMemory*> list;
    for (const auto& r : refs) {
        list.push_back(r.memory);
    }
    EXPECT_EQ(d->RemoveGpuMemoryReferences(300, list.data(), nullptr), ::Platform::Success);
    // Adding references makes the memory resident and removing them evicts it, so a failure of
    // either kernel call has to come out as the result of the reference call.
    KmtFailNextCall("D3DKMTMakeResident", KMT_STATUS_NO_VIDEO_MEMORY);
    EXPECT_EQ(d->AddGpuMemoryReferences(1, refs.data(), nullptr, 0), ::Platform::ErrorOutOfGpuMemory);
    KmtFailNextCall("D3DKMTEvict", KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(d->RemoveGpuMemoryReferences(1, list.data(), nullptr), ::Platform::ErrorInvalidValue);
}

// The named kernel call fails once with the status, and Finalize has to return the result.
struct FinalizeFailure {
    const char* thunk;
    uint32_t status;
    Result result;
};

// The status is printed in hexadecimal so that the two cases with the same call stay distinct, for
// example D3DKMTCreatePagingQueue_c0000017.
void PrintTo(const FinalizeFailure& c, std::ostream* os) { *os << c.thunk << "_" << std::hex << c.status; }

class VariantFinalizeFailures : public VariantTest, public ::testing::WithParamInterface<FinalizeFailure> {};

TEST_P(VariantFinalizeFailures, KernelFailureIsTheResult) {
    ASSERT_EQ(Open({Adapter(Gpu(142, 1), true)}), ::Platform::Success);
    Device* d = Dev(0);
    ASSERT_EQ(d->CommitSettingsAndInit(), ::Platform::Success);
    // Armed only after the settings are committed, so that the failure meets Finalize. The device
    // stays half finalised, and TearDown still has to be able to destroy the platform with it.
    KmtFailNextCall(GetParam().thunk, GetParam().status);
    ::Platform::DeviceFinalizeInfo fin = {};
    EXPECT_EQ(d->Finalize(fin), GetParam().result);
}

// The statuses are the NTSTATUS codes for no memory, an invalid parameter and a removed device.
// The same call appears twice to show that the result follows the status and not the step that
// failed.
INSTANTIATE_TEST_SUITE_P(
    Thunks, VariantFinalizeFailures,
    ::testing::Values(FinalizeFailure{"D3DKMTCreatePagingQueue", 0xC0000017u, ::Platform::ErrorOutOfMemory},
                      FinalizeFailure{"D3DKMTCreateContextVirtual", 0xC000000Du, ::Platform::ErrorInvalidValue},
                      FinalizeFailure{"D3DKMTCreateContextVirtual", 0xC00002B6u, ::Platform::ErrorDeviceLost}),
    valtor::test::PrintedName());

} // namespace
