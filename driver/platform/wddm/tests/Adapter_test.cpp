#include "WddmFixture.h"

namespace {

using namespace wddmtest;

const std::string kOurs = R"({"gpus": [{"familyId": 143, "revisionId": 40}]})";

struct DiscoveryCase {
    const char* name;
    std::vector<std::string> adapters;
    ::Platform::Result result;
    uint32_t adapterCount;
    uint32_t deviceCount;
};

void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

// A kernel interface and driver-model version every adapter of a catalogue
// reports.
struct KernelModel {
    const char* iface;
    uint32_t driverModel;
};

const KernelModel kModels[] = {{"gpuva", 0x2000},  {"gpuva", 0x2200},  {"gpuva", 0x2400},
                               {"legacy", 0x2000}, {"legacy", 0x2200}, {"legacy", 0x2400}};

std::string WithModel(std::string adapter, const KernelModel& model) {
    adapter.insert(1, std::string("\"interface\": \"") + model.iface + "\", \"driverModel\": " +
                          std::to_string(model.driverModel) + (adapter.size() > 2 ? ", " : ""));
    return adapter;
}

class AdapterDiscovery : public WddmTest,
                         public ::testing::WithParamInterface<std::tuple<DiscoveryCase, KernelModel>> {};

TEST_P(AdapterDiscovery, OpensWhatTheCatalogueHolds) {
    const DiscoveryCase& c = std::get<0>(GetParam());
    std::vector<std::string> adapters;
    for (const std::string& a : c.adapters) {
        adapters.push_back(WithModel(a, std::get<1>(GetParam())));
    }
    UseAdapters(adapters);
    MakePlatform();
    EXPECT_EQ(OpenAll(), c.result);
    EXPECT_EQ(platform->AdapterCount(), c.adapterCount);
    EXPECT_EQ(platform->created.size(), c.deviceCount);
    // Skipped adapters are closed again.
    EXPECT_EQ(KmtOpenAdapterCount(), c.adapterCount);
}

std::vector<std::string> Repeat(const std::string& adapter, int n) { return std::vector<std::string>(n, adapter); }

INSTANTIATE_TEST_SUITE_P(
    Catalogues, AdapterDiscovery,
    ::testing::Combine(
        ::testing::Values(
            DiscoveryCase{"OneAdapter", {kOurs}, 0, 1, 1},
            DiscoveryCase{"TwoAdapters", {kOurs, R"({"interface": "legacy", "gpus": [{"vendorId": 7634}]})"}, 0, 2, 2},
            DiscoveryCase{"CompanionGpuBesideOurs", {R"({"gpus": [{"familyId": 143}, {"vendorId": 32902}]})"}, 0, 1, 1},
            DiscoveryCase{"LinkedPair", {R"({"capabilities": 256, "gpus": [{}, {}]})"}, 0, 1, 2},
            DiscoveryCase{"ForeignGpuDropsTheAdapter", {R"({"gpus": [{}, {"vendorId": 4318}]})"}, 1, 0, 1},
            DiscoveryCase{"ForeignGpuBesideAGoodAdapter", {R"({"gpus": [{"vendorId": 4318}]})", kOurs}, 0, 1, 1},
            DiscoveryCase{"BadChecksumAlone", {R"({"badChecksum": true})"}, 0, 0, 0},
            DiscoveryCase{"BadChecksumBesideAGoodAdapter", {R"({"badChecksum": true})", kOurs}, 0, 1, 1},
            DiscoveryCase{"BasicRenderNeverOpened", {R"({"basicrender": true})"}, 0, 0, 0},
            DiscoveryCase{"FiveGpusRefused", {R"({"gpus": [{}, {}, {}, {}, {}]})"}, -3, 0, 0},
            DiscoveryCase{"SeventeenAdaptersKeepSixteen", Repeat(kOurs, 17), 0, 16, 16},
            DiscoveryCase{"Empty", {}, 0, 0, 0}),
        ::testing::ValuesIn(kModels)),
    [](const auto& info) {
        const KernelModel& m = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + "_" + m.iface + "_" + std::to_string(m.driverModel);
    });

struct InterfaceCase {
    const char* iface;
    uint32_t driverModel;
    bool gpuVaVariant;
};

void PrintTo(const InterfaceCase& c, std::ostream* os) { *os << c.iface << "/" << std::hex << c.driverModel; }

class AdapterInterfaces : public WddmTest, public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(AdapterInterfaces, DeviceVariantFollowsTheKernelInterface) {
    const InterfaceCase& c = GetParam();
    UseAdapters({std::string("{\"interface\": \"") + c.iface + "\", \"driverModel\": " + std::to_string(c.driverModel) +
                 ", \"gpus\": [{\"familyId\": 110, \"revisionId\": 7}]}"});
    MakePlatform();
    ASSERT_EQ(OpenAll(), 0);
    ASSERT_EQ(platform->created.size(), 1u);
    EXPECT_EQ((platform->created[0].variantByte & 0x80) != 0, c.gpuVaVariant);
    EXPECT_EQ(platform->created[0].familyId, 110u);
    EXPECT_EQ(platform->created[0].revisionId, 7u);
    EXPECT_EQ(platform->GetAdapter(0)->Header().DriverModelVersion(), c.driverModel);
}

INSTANTIATE_TEST_SUITE_P(Models, AdapterInterfaces,
                         ::testing::Values(InterfaceCase{"gpuva", 0x2000, true}, InterfaceCase{"gpuva", 0x2200, true},
                                           InterfaceCase{"gpuva", 0x2400, true}, InterfaceCase{"legacy", 0x2000, false},
                                           InterfaceCase{"legacy", 0x2200, false},
                                           InterfaceCase{"legacy", 0x2400, false}),
                         [](const auto& info) {
                             return std::string(info.param.iface) + "_" + std::to_string(info.param.driverModel);
                         });

TEST_F(WddmTest, AdapterFlagsFollowModeAndAdapterType) {
    struct Case {
        const char* json;
        uint32_t flags;
    } cases[] = {
        {R"({"mode": 1, "gpus": [{}]})", Wddm::Adapter::FlagMakerGpu0},
        {R"({"mode": 3, "gpus": [{}]})", Wddm::Adapter::FlagMakerGpu0 | Wddm::Adapter::FlagSwitchableByMode},
        {R"({"mode": 3, "adapterType": 16, "gpus": [{}]})", Wddm::Adapter::FlagHybridDiscrete},
        {R"({"mode": 1, "gpus": [{}, {}]})", Wddm::Adapter::FlagMakerGpu0 | Wddm::Adapter::FlagCrossGpuPresent},
    };
    for (const Case& c : cases) {
        UseAdapters({c.json});
        MakePlatform();
        ASSERT_EQ(OpenAll(), 0) << c.json;
        ASSERT_EQ(platform->AdapterCount(), 1u);
        // Bit 4 needs a device for GPU 0, which these tests do not build.
        EXPECT_EQ(platform->GetAdapter(0)->Flags(), c.flags & ~Wddm::Adapter::FlagCrossGpuPresent) << c.json;
    }
}

TEST_F(WddmTest, VaRangeIsWhatEveryGpuCanUse) {
    UseAdapters(
        {R"({"gpus": [{"vaStart": 65536, "vaEnd": 1099511627776}, {"vaStart": 1048576, "vaEnd": 68719476736}]})"});
    MakePlatform();
    ASSERT_EQ(OpenAll(), 0);
    const Wddm::Adapter* a = platform->GetAdapter(0);
    EXPECT_EQ(a->VaStart(), 1048576u);
    EXPECT_EQ(a->VaEnd(), 68719476736u);
}

TEST_F(WddmTest, GpuBlockRequestSizesCarryTheHeaderCopies) {
    UseAdapters({R"({"gpus": [{}, {}]})"});
    MakePlatform();
    ASSERT_EQ(OpenAll(), 0);
    Wddm::GpuInfoRequest r = {};
    ASSERT_EQ(platform->GetAdapter(0)->QueryGpuInfoBlocks(&r), 0);
    EXPECT_EQ(r.part1Size, 2400u + 2 * 608);
    EXPECT_EQ(r.part2Size, 2400u + 2 * 14848);
    EXPECT_EQ(r.totalSize, r.part1Size + r.part2Size);
    Wddm::GpuInfoRequest bad = r;
    bad.buffer = nullptr;
    EXPECT_EQ(platform->GetAdapter(0)->QueryGpuInfoBlocks(&bad), ::Platform::ErrorInvalidPointer);
}

TEST_F(WddmTest, FeatureBitsComeFromBlockTwoWhenValidElseFromTheVariantByte) {
    struct Case {
        const char* json;
        uint32_t expected;
    } cases[] = {
        {R"({"gpus": [{"featureBits": 6}]})", 0xF0 | 6},
        {R"({"gpus": [{}]})", 0xF0},
    };
    for (const Case& c : cases) {
        UseAdapters({c.json});
        MakePlatform();
        ASSERT_EQ(OpenAll(), 0);
        uint32_t bits = 0xF7;
        ASSERT_EQ(platform->GetAdapter(0)->QueryFeatureBits(&bits), 0);
        EXPECT_EQ(bits, c.expected) << c.json;
    }
}

} // namespace
