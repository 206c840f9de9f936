#include "core/SystemServices.h"

#include <gtest/gtest.h>

#include <cstring>

#include "SystemServicesFixture.h"
#include "core/Configurations.h"
#include "core/base/EventIds.h"

using namespace Core;
using namespace recordertest;

namespace {

const char16_t* const kQk = u"SOFTWARE\\Qvx\\Qk";

// A maker GPU on bus 3 with the given extra fields and package version.
std::string OneGpu(const std::string& version, const std::string& extra = "") {
    return R"({"driver":{"version":")" + version +
           R"(","registryPath":"x"},"gpus":[{"name":"Valtor A","vendorId":7861,"bus":3)" + extra +
           R"(}],"displays":[{"gpu":0,"current":{"width":1920,"height":1080}}]})";
}

TEST(SystemServicesRules, PackageVersionFamilyMemoryAndBrand) {
    struct Version {
        int year, minor, expected;
    } versions[] = {{2016, 0, 201600},  {2017, 0, 201720}, {2017, 3, 201750}, {2018, 0, 201830},
                    {2018, -1, 201830}, {2019, 3, 201850}, {2015, 9, -1}};
    for (const auto& v : versions) EXPECT_EQ(SystemServices::PackageVersionOf(v.year, v.minor), v.expected) << v.year;
    struct Family {
        int bits, valid, expected;
    } families[] = {{0x44, 0xFF, 4}, {0x05, 0xFF, 2}, {0x09, 0xFF, 1}, {0x28, 0xFF, 3},
                    {0x20, 0xFF, 5}, {0x02, 0xFF, 0}, {0x44, 0x00, 0}, {0x44, 0x04, 2}};
    for (const auto& f : families) EXPECT_EQ(SystemServices::FamilyClassOf(f.bits, f.valid), f.expected) << f.bits;
    struct Memory {
        uint64_t kb;
        int gb;
    } memory[] = {{0, 0}, {1048576, 0}, {1048577, 1}, {16777216, 16}, {16777215, 15}};
    for (const auto& m : memory) EXPECT_EQ(SystemServices::MemoryGBOf(m.kb), m.gb) << m.kb;
    uint32_t leaves[12] = {};
    const char brand[] = "  Valtor Proc 8 Core\t ";
    std::memcpy(leaves, brand, sizeof(brand));
    EXPECT_EQ(SystemServices::BrandTextOf(0x80000004u, leaves), u"Valtor Proc 8 Core");
    EXPECT_EQ(SystemServices::BrandTextOf(0x80000003u, leaves), u"");
}

TEST_F(SystemServicesTest, GpuCacheKeepsTheMakersGpusOncePerBdf) {
    // GPU 0 drives two desktops, so the library lists it under two adapter
    // indices; GPU 1 belongs to another vendor.
    SystemServices* s = Machine(R"({"driver":{"version":"18.50.1"},
    "gpus":[{"name":"Valtor A","vendorId":7861,"bus":3,"asicFamilyType":4},{"name":"Other","vendorId":32902,"bus":0,"device":2}],
    "displays":[{"gpu":0},{"gpu":0},{"gpu":1}]})");
    std::vector<GPUInfo> gpus = s->GetGPUs();
    ASSERT_EQ(gpus.size(), 1u);
    EXPECT_EQ(gpus[0].bdf, 3 << 8);
    EXPECT_EQ(gpus[0].adapterIndex, 0);
    EXPECT_EQ(gpus[0].vendorId, 1002);
    EXPECT_EQ(gpus[0].name, u"Valtor A");
    EXPECT_EQ(gpus[0].familyClass, 2);
    EXPECT_TRUE(gpus[0].recordingSupported);
    EXPECT_EQ(s->GetGPU(3 << 8).adapterIndex, 0);
    EXPECT_EQ(s->GetGPU(2 << 3).bdf, -1); // the other vendor's GPU is not kept
    EXPECT_EQ(s->GetPresentRarURIsBDFs(1), -1); // the second index of GPU 0 is not its key
    EXPECT_EQ(s->GetPresentRarURIsBDFs(0), 3 << 8);
    EXPECT_EQ(ServiceLocator::GetConfigurations()->GetProductType(), 2);
}

TEST_F(SystemServicesTest, FactsOverMachineVariants) {
    struct Case {
        const char* name;
        std::string json;
        bool forceLatest;
        int version, jx;
        bool possible, recordingOnFirst, vyRender;
    } cases[] = {
        {"new package", OneGpu("18.50.3"), false, 201850, 0, true, true, true},
        {"old package", OneGpu("17.0.1"), false, 201720, 0, true, true, false},
        {"unreadable package", OneGpu("none"), false, -1, 0, true, true, false},
        {"forced to latest", OneGpu("none"), true, 201850, 0, true, true, true},
        {"driver says no recording", OneGpu("18.50.3", R"(,"dvrSupport":0)"), false, 201850, 0, true, false, true},
        {"switchable before 18.50", OneGpu("18.0.0", R"(,"aspects":"Valtor3D;Juxtral","ancillaryDevices":[{"bus":5}])"),
         false, 201830, 1, false, false, true},
        {"switchable from 18.50", OneGpu("18.50.0", R"(,"aspects":"Valtor3D,Juxtral","ancillaryDevices":[{"bus":5}])"),
         false, 201850, 1, true, true, true},
        {"switchable partner of another vendor",
         R"({"driver":{"version":"17.1.0"},"gpus":[{"vendorId":7861,"bus":3,"aspects":"Juxtral"},{"vendorId":32902,"bus":0}],"displays":[]})",
         false, 201750, 2, false, false, true},
        {"aspect that only contains the token", OneGpu("18.50.0", R"(,"aspects":"NotJuxtral;JuxtralX")"), false, 201850,
         0, true, true, true},
    };
    for (const Case& c : cases) {
        SystemServices* s = Machine(c.json);
        if (c.forceLatest) SetDword(HKEY_CURRENT_USER, kQk, u"ForceOmnipakToLatest", 1);
        EXPECT_EQ(s->GetOmnipakVersion(), c.version) << c.name;
        EXPECT_EQ(s->GetJXType(), c.jx) << c.name;
        EXPECT_EQ(s->IsDvrPossibleOnThisHardware(), c.possible) << c.name;
        EXPECT_EQ(s->GetGPUs()[0].recordingSupported, c.recordingOnFirst) << c.name;
        EXPECT_EQ(s->IsVYRenderAvailable(), c.vyRender) << c.name;
        RegDeleteTreeW(HKEY_CURRENT_USER, kQk);
    }
}

TEST_F(SystemServicesTest, SwitchablePairLeavesThePowerSavingGpuOutFrom1850) {
    // The library lists only the discrete GPU; its ancillary partner on bus 5
    // is added to the cache as the high-performance GPU.
    const std::string pair =
        R"({"driver":{"version":"%V"},"gpus":[{"vendorId":7861,"bus":3,"aspects":"Juxtral","ancillaryDevices":[{"bus":5}]}],"displays":[]})";
    for (const char* version : {"18.0.0", "18.50.0"}) {
        std::string json = pair;
        json.replace(json.find("%V"), 2, version);
        SystemServices* s = Machine(json);
        s->GetOmnipakVersion(); // else the next query rebuilds the cache without the partner
        EXPECT_EQ(s->GetJXType(), 1);
        EXPECT_EQ(s->GetGPU(5 << 8).vendorId, 1002);
        EXPECT_FALSE(s->GetGPUDVRSupport(3 << 8)) << version; // the power-saving GPU
        EXPECT_FALSE(s->GetGPUDVRSupport(7 << 8)) << version; // no such GPU
        EXPECT_EQ(s->IsDvrPossibleOnThisHardware(), std::string(version) == "18.50.0");
    }
}

TEST_F(SystemServicesTest, DetachableGraphicsAndRecorderMode) {
    struct Case {
        const char* name;
        std::string json;
        int dvrEnabled; // -1 absent
        bool detachable;
        int overrideIsWS; // -1 absent
        int mode;
    } cases[] = {
        {"recording enabled", OneGpu("18.50.0"), 1, false, -1, 2},
        {"in-game interface only", OneGpu("18.50.0"), -1, false, -1, 1},
        {"workstation without recording", OneGpu("18.50.0"), 0, false, 1, 0},
        {"old package without recording", OneGpu("17.0.0"), -1, false, -1, 0},
        {"detachable graphics before 18.50", OneGpu("18.0.0"), 1, true, -1, 0},
        {"detachable graphics from 18.50", OneGpu("18.50.0"), 1, true, -1, 2},
    };
    for (const Case& c : cases) {
        ClearRecorderKeys();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\services\\qvxkmdap");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQk);
        if (c.dvrEnabled >= 0) SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"DvrEnabled", c.dvrEnabled);
        if (c.detachable) {
            SetDword(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\services\\qvxkmdap", u"DetachGfxPlatform", 1);
        }
        if (c.overrideIsWS >= 0) SetDword(HKEY_LOCAL_MACHINE, kQk, u"OverrideIsWS", c.overrideIsWS);
        SystemServices* s = Machine(c.json);
        EXPECT_EQ(s->IsDetachableGraphics(), c.detachable) << c.name;
        EXPECT_EQ(s->GetDvrMode(), c.mode) << c.name;
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\services\\qvxkmdap");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQk);
}

TEST_F(SystemServicesTest, ConfigurationChangeRecomputesTheMode) {
    SystemServices* s = Machine(OneGpu("18.50.0"));
    EXPECT_EQ(s->GetDvrMode(), 1);
    SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"DvrEnabled", 1);
    ServiceLocator::GetConfigurations()->OnEvent(nullptr);
    EXPECT_EQ(s->GetDvrMode(), 1); // cached until the change is announced
    EventArgs changed{DVR_CONFIGCHANGED, 0, 0};
    s->OnEvent(&changed);
    EXPECT_EQ(s->GetDvrMode(), 2);
}

TEST_F(SystemServicesTest, OnlyDisplayAdapterArrivalsRebuildTheGpuCache) {
    struct Broadcast {
        DWORD size, deviceType, reserved;
        GUID classGuid;
        char16_t name[8];
    };
    const GUID display = {0x5b45201d, 0xf2f2, 0x4f3b, {0x85, 0xbb, 0x30, 0xff, 0x1f, 0x95, 0x35, 0x99}};
    const GUID usb = {0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};
    struct Case {
        const char* name;
        WPARAM wParam;
        DWORD deviceType;
        GUID guid;
        bool rebuilt;
    } cases[] = {
        {"display adapter arrival", 0x8000, 5, display, true}, {"display adapter removal", 0x8004, 5, display, true},
        {"storage stick arrival", 0x8000, 5, usb, false},      {"volume arrival", 0x8000, 2, display, false},
        {"query remove", 0x8001, 5, display, false},
    };
    for (const Case& c : cases) {
        SystemServices* s = Machine(OneGpu("18.50.0"));
        ASSERT_EQ(s->GetOmnipakVersion(), 201850); // a cache built from now on stays until a change
        ASSERT_EQ(s->GetGPUs().size(), 1u);
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(
            valtor::machine::MachineJsonPath(),
            R"({"driver":{"version":"18.50.0"},"gpus":[{"vendorId":7861,"bus":3},{"vendorId":7861,"bus":4}],"displays":[]})"));
        Broadcast b{sizeof(Broadcast), c.deviceType, 0, c.guid, {}};
        EventArgs args{WM_DEVICECHANGE, c.wParam, reinterpret_cast<intptr_t>(&b)};
        s->OnEvent(&args);
        EXPECT_EQ(s->GetGPUs().size(), c.rebuilt ? 2u : 1u) << c.name;
    }
    EventArgs none{WM_DEVICECHANGE, 0x8000, 0};
    EXPECT_EQ(ServiceLocator::GetSystemServices()->OnEvent(&none), 0);
}

TEST_F(SystemServicesTest, ProcessorAndMemoryFacts) {
    SystemServices* s = Machine(OneGpu("18.50.0"));
    std::u16string name = s->GetCPUName();
    if (!name.empty()) {
        EXPECT_NE(name.front(), u' ');
        EXPECT_NE(name.back(), u' ');
    }
    EXPECT_GE(s->GetInstalledMemoryGB(), 0);
    EXPECT_EQ(s->GetOSType(), 4); // the default machine runs Windows 10
    EXPECT_TRUE(s->Is64bitOS());
}

TEST_F(SystemServicesTest, ProductTypeFromGpuFamiliesAndOverrides) {
    const std::string workstation = OneGpu("18.50.0", R"(,"asicFamilyType":64)");
    const std::string consumer = OneGpu("18.50.0");
    const std::string none = R"({"driver":{"version":"18.50.0"},"gpus":[],"displays":[]})";
    struct Case {
        const char* name;
        std::string json;
        int overrideIsWS, overrideProductType; // -1 absent
        int productType;
        bool streamingOffered;
    } cases[] = {
        {"workstation GPU", workstation, -1, -1, 2, false},
        {"consumer GPU", consumer, -1, -1, 1, true},
        {"no GPU", none, -1, -1, 0, true},
        {"workstation GPU said not to be one", workstation, 0, 3, 3, true},
        {"consumer GPU said to be a workstation", consumer, 1, 3, 2, false},
        {"override of 0 is no override", consumer, -1, 0, 1, true},
    };
    for (const Case& c : cases) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQk);
        if (c.overrideIsWS >= 0) SetDword(HKEY_LOCAL_MACHINE, kQk, u"OverrideIsWS", c.overrideIsWS);
        if (c.overrideProductType >= 0)
            SetDword(HKEY_LOCAL_MACHINE, kQk, u"OverrideProductType", c.overrideProductType);
        Machine(c.json);
        Configurations* store = ServiceLocator::GetConfigurations();
        EXPECT_EQ(store->GetProductType(), c.productType) << c.name;
        EXPECT_EQ(store->GetOverrideSOption(), c.streamingOffered) << c.name;
    }
    // The machine's value, and only that, decides whether streaming is offered.
    SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"OverrideSOption", 0);
    SetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\DVR", u"OverrideSOption", 1);
    Machine(workstation);
    EXPECT_TRUE(ServiceLocator::GetConfigurations()->GetOverrideSOption());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQk);
}

TEST_F(SystemServicesTest, OperatingSystemGenerations) {
    struct Case {
        const char* os;
        int type;
    } cases[] = {
        {R"({"type":4,"build":22631})", 4},   {R"({"type":3})", 3}, {R"({"type":2})", 2},
        {R"({"type":1,"servicePack":1})", 1}, {R"({"type":1})", 0}, // Windows 7 needs its service pack
        {R"({"type":1,"servicePack":2})", 0},
    };
    for (const Case& c : cases) {
        SystemServices* s = Machine(std::string(R"({"os":)") + c.os + R"(,"gpus":[],"displays":[]})");
        EXPECT_EQ(s->GetOSType(), c.type) << c.os;
    }
}

} // namespace
