// The display library stand-in as a program loads it by name: adapters come
// from machine.json, features not simulated answer "not supported", and a
// build without an export really lacks it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "machine/MachineRoot.h"
#include "oxl/CallerProof.h"
#include "oxl/oxl.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/OwnRoot.h"
#include "testsupport/TestSupport.h"

namespace {

typedef int (*CreateFn)(OXL_MAIN_MALLOC_CALLBACK, int, void**, int);
typedef int (*ContextFn)(void*);
typedef int (*CountFn)(void*, int*);
typedef int (*InfoFn)(void*, int, int*, void**);
typedef int (*EventFn)(void*, int, int, int, HANDLE);
typedef int (*RaiseFn)(int);

void* Alloc(int size) { return std::malloc(static_cast<size_t>(size)); }

const char kTwoGpus[] =
    R"({"driver":{"version":"26.12.1","registryPath":"{4d36e968-e325-11ce-bfc1-08002be10318}\\0001"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"bus":3,"device":0,"function":0},
          {"name":"Valtor A","vendorId":7861,"bus":3,"device":0,"function":1}],"displays":[]})";
const char kNoGpu[] = R"({"driver":{"version":"26.12.1","registryPath":"x"},"gpus":[],"displays":[]})";

// The capture state, its counts and the exclusive-mode flags are kept for the
// machine root, so a test that reads them as a new root has them runs alone
// in a root of its own.
class DisplayLib : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(u"vkqoxlxx.dll");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }
    template <typename F> F Get(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    }
    void* Create() {
        void* ctx = nullptr;
        EXPECT_EQ(Get<CreateFn>("OXL2_Main_ControlX2_Create")(Alloc, 1, &ctx, 1), OXL_OK);
        return ctx;
    }
    void Destroy(void* ctx) { Get<ContextFn>("OXL2_Main_Control_Destroy")(ctx); }
    HMODULE module_ = nullptr;
};

TEST_F(DisplayLib, AdapterRecordsFollowMachineJson) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
    void* ctx = Create();
    int n = 0;
    ASSERT_EQ(Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(ctx, &n), OXL_OK);
    EXPECT_EQ(n, 2);
    void* records = nullptr;
    int count = 0;
    ASSERT_EQ(Get<InfoFn>("OXL2_Adapter_AdapterInfoX3_Get")(ctx, -1, &count, &records), OXL_OK);
    ASSERT_EQ(count, 2);
    auto* r = static_cast<OxlAdapterRecord*>(records);
    EXPECT_EQ(r[1].size, 1572);
    EXPECT_EQ(r[1].adapterIndex, 1);
    EXPECT_EQ(r[1].bus, 3);
    EXPECT_EQ(r[1].function, 1);
    EXPECT_STREQ(r[0].adapterName, "Valtor A");
    EXPECT_STREQ(r[0].driverPathExtension, "{4d36e968-e325-11ce-bfc1-08002be10318}\\0001");
    std::free(records);
    records = nullptr;
    EXPECT_EQ(Get<InfoFn>("OXL2_Adapter_AdapterInfoX3_Get")(ctx, 2, &count, &records), OXL_ERR_INVALID_ADAPTER_INDEX);
    EXPECT_EQ(records, nullptr);
    Destroy(ctx);
}

// The extended list: the common fields first (a reader of the first record's
// driver path reads either form alike), then the information bits.
TEST_F(DisplayLib, ExtendedAdapterRecordsCarryTheExternalBit) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(),
        R"({"driver":{"version":"26.12.1","registryPath":"{4d36e968-e325-11ce-bfc1-08002be10318}\\0001"},
  "gpus":[{"name":"Inside","vendorId":7861,"bus":3},{"name":"Outside","vendorId":7861,"bus":9,"external":true}],
  "displays":[]})"));
    void* ctx = Create();
    void* records = nullptr;
    int count = 0;
    ASSERT_EQ(Get<InfoFn>("OXL2_Adapter_AdapterInfoX4_Get")(ctx, -1, &count, &records), OXL_OK);
    ASSERT_EQ(count, 2);
    auto* r = static_cast<OxlAdapterRecordX4*>(records);
    EXPECT_EQ(r[0].base.size, 1580);
    EXPECT_STREQ(static_cast<const char*>(records) + 1056, "{4d36e968-e325-11ce-bfc1-08002be10318}\\0001");
    EXPECT_EQ(r[0].infoValue & r[0].infoMask, 0);
    EXPECT_STREQ(r[1].base.adapterName, "Outside");
    EXPECT_EQ(r[1].base.bus, 9);
    EXPECT_EQ(r[1].infoValue & r[1].infoMask, OXL_ADAPTER_INFO_EXTERNAL);
    std::free(records);
    records = nullptr;
    ASSERT_EQ(Get<InfoFn>("OXL2_Adapter_AdapterInfoX4_Get")(ctx, 1, &count, &records), OXL_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(static_cast<OxlAdapterRecordX4*>(records)->base.adapterIndex, 1);
    EXPECT_EQ(static_cast<OxlAdapterRecordX4*>(records)->infoValue, OXL_ADAPTER_INFO_EXTERNAL);
    std::free(records);
    Destroy(ctx);
}

TEST_F(DisplayLib, NoGpuGivesNoRecordsAndRefreshSeesChanges) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kNoGpu));
    void* ctx = Create();
    int n = -1;
    Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(ctx, &n);
    EXPECT_EQ(n, 0);
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
    ASSERT_EQ(Get<ContextFn>("OXL2_Main_Control_Refresh")(ctx), OXL_OK);
    Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(ctx, &n);
    EXPECT_EQ(n, 2);
    Destroy(ctx);
}

TEST_F(DisplayLib, MalformedMachineJsonGivesTheDefaultMachine) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), "{ not json"));
    void* ctx = Create();
    int adapters = 0;
    EXPECT_EQ(Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(ctx, &adapters), OXL_OK);
    EXPECT_EQ(adapters, 2) << "the default machine's GPU drives two displays, each a desktop of its own";
    Destroy(ctx);
    // A stale or foreign context is refused rather than dereferenced.
    int n = 0;
    EXPECT_EQ(Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(&n, &n), OXL_ERR);
}

TEST_F(DisplayLib, FeaturesNotSimulatedAnswerNotSupported) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
    void* ctx = Create();
    for (const char* name : {"OXL2_Adapter_Tandemrix_Get", "OXL2_Clockvane6_StateEx_Get", "OXL2_FPS_Settings_Get",
                             "OXL2_Display_Modes_Get"}) {
        auto fn = Get<ContextFn>(name);
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_EQ(fn(ctx), OXL_ERR_NOT_SUPPORTED) << name;
    }
    Destroy(ctx);
}

TEST_F(DisplayLib, RegisteredDriverEventIsSignalledByTheSimulation) {
    void* ctx = Create();
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(Get<EventFn>("OXL2_RegisterEventX2")(ctx, -1, 2, 10, e), OXL_OK);
    EXPECT_EQ(Get<RaiseFn>("OXLSim_RaiseEvent")(10), 1);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Get<EventFn>("OXL2_UnRegisterEventX2")(ctx, -1, 2, 10, e), OXL_OK);
    EXPECT_EQ(Get<RaiseFn>("OXLSim_RaiseEvent")(10), 0);
    EXPECT_EQ(Get<EventFn>("OXL2_UnRegisterEventX2")(ctx, -1, 2, 10, e), OXL_ERR_INVALID_PARAM);
    CloseHandle(e);
    Destroy(ctx);
}

// The per-frame capture state answers for every adapter the machine has and
// no other; consumed frames are counted for the tests of the host.
TEST_F(DisplayLib, CaptureStateAndConsumedFramesPerAdapter) {
    if (valtor::test::RanInOwnRoot()) return;
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
    void* ctx = Create();
    int n = 0;
    ASSERT_EQ(Get<CountFn>("OXL2_Adapter_NumberOfAdapters_Get")(ctx, &n), OXL_OK);
    ASSERT_GT(n, 0);
    using StateFn = int (*)(void*, int, int, int*);
    using CompleteFn = int (*)(void*, int, int);
    auto state = Get<StateFn>("OXL2_Desktop_WTVMState_Get");
    auto complete = Get<CompleteFn>("OXL2_Desktop_WTVMComplete_Set");
    auto setState = Get<void (*)(int)>("OXLSim_SetWtvmState");
    auto consumed = Get<long long (*)()>("OXLSim_FramesConsumed");
    int value = -1;
    EXPECT_EQ(state(ctx, n - 1, 0, &value), OXL_OK);
    EXPECT_EQ(value, 1) << "ACTIVE at first";
    EXPECT_EQ(state(ctx, n, 0, &value), OXL_ERR_INVALID_ADAPTER_INDEX);
    EXPECT_EQ(state(ctx, -1, 0, &value), OXL_ERR_INVALID_ADAPTER_INDEX);
    EXPECT_EQ(state(ctx, 0, 0, nullptr), OXL_ERR_NULL_POINTER);
    EXPECT_EQ(state(&n, 0, 0, &value), OXL_ERR);
    setState(3);
    EXPECT_EQ(state(ctx, 0, 0, &value), OXL_OK);
    EXPECT_EQ(value, 3);
    setState(1);
    const long long before = consumed();
    EXPECT_EQ(complete(ctx, n - 1, 0), OXL_OK);
    EXPECT_EQ(complete(ctx, n, 0), OXL_ERR_INVALID_ADAPTER_INDEX);
    EXPECT_EQ(consumed(), before + 1);
    Destroy(ctx);
}

// The capture state, the consumed frames and the exclusive-mode flags are
// the machine root's: what one process sets or reports, any other process of
// the root reads.
TEST_F(DisplayLib, CaptureStateAndConsumedFramesAreSharedByTheMachineRootsProcesses) {
    if (valtor::test::RanInOwnRoot()) return;
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
    using StateFn = int (*)(void*, int, int, int*);
    using CompleteFn = int (*)(void*, int, int);
    valtor::test::ForkedChild host([this] {
        void* ctx = nullptr;
        if (Get<CreateFn>("OXL2_Main_ControlX2_Create")(Alloc, 1, &ctx, 1) != OXL_OK) return 1;
        for (int i = 0; i < 3; ++i)
            if (Get<CompleteFn>("OXL2_Desktop_WTVMComplete_Set")(ctx, 0, 0) != OXL_OK) return 2;
        Get<void (*)(int)>("OXLSim_SetWtvmState")(4);
        Get<void (*)(int, int, int)>("OXLSim_SetExclusiveMode")(1, 1, 1);
        Get<void (*)(int, int, int)>("OXLSim_SetExclusiveMode")(3, 0, 1);
        for (const long long number : {0LL, 41LL, 0xFFFFFFFELL, 0xFFFFFFFFLL, -1LL})
            Get<void (*)(int, long long)>("OXLSim_NoteDesktopFrame")(1, number);
        Get<void (*)(int, long long)>("OXLSim_NoteDesktopFrame")(3, 7);
        Get<void (*)(int, long long)>("OXLSim_NoteDesktopFrame")(4, 9);
        return 0;
    });
    ASSERT_EQ(host.Wait(), 0);
    EXPECT_EQ(Get<long long (*)()>("OXLSim_FramesConsumed")(), 3);
    void* ctx = Create();
    int value = -1;
    EXPECT_EQ(Get<StateFn>("OXL2_Desktop_WTVMState_Get")(ctx, 1, 0, &value), OXL_OK);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(Get<CompleteFn>("OXL2_Desktop_WTVMComplete_Set")(ctx, 1, 0), OXL_OK);
    EXPECT_EQ(Get<long long (*)()>("OXLSim_FramesConsumed")(), 4);
    // A full-screen game another process put on the desktops.
    auto exclusive = Get<int (*)(void*, int, int, uint8_t*)>("OXL2_Desktop_ExclusiveModeX2_Get");
    const struct {
        int adapter;
        uint8_t fullScreen, borderless;
    } desktops[] = {{0, 0, 0}, {1, 1, 1}};
    for (const auto& d : desktops) {
        uint8_t flags[2] = {9, 9};
        ASSERT_EQ(exclusive(ctx, d.adapter, 0, flags), OXL_OK) << d.adapter;
        EXPECT_EQ(flags[0], d.fullScreen) << d.adapter;
        EXPECT_EQ(flags[1], d.borderless) << d.adapter;
    }
    Destroy(ctx);
    // The newest desktop frames: the last number that fits kept, the first
    // that does not and a negative one ignored, none beyond index 3.
    auto newest = Get<long long (*)(int)>("OXLSim_NewestDesktopFrame");
    EXPECT_EQ(newest(0), -1);
    EXPECT_EQ(newest(1), 0xFFFFFFFELL);
    EXPECT_EQ(newest(3), 7);
    EXPECT_EQ(newest(4), -1);
}

// The capture state's queries are counted for the machine root (any
// process) and for the calling thread: every call with a valid context,
// answered or refused, and none with a handle that is not a context.
TEST_F(DisplayLib, CaptureStateQueriesAreCountedForTheRootAndTheCallingThread) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
    using StateFn = int (*)(void*, int, int, int*);
    using QueriesFn = long long (*)(int);
    auto state = Get<StateFn>("OXL2_Desktop_WTVMState_Get");
    auto queries = Get<QueriesFn>("OXLSim_WtvmStateQueries");
    ASSERT_TRUE(state && queries);
    void* ctx = Create();
    const long long rootBefore = queries(0);
    const long long threadBefore = queries(1);
    int value = 0;
    EXPECT_EQ(state(ctx, 0, 0, &value), OXL_OK);
    EXPECT_EQ(state(ctx, 2, 0, &value), OXL_ERR_INVALID_ADAPTER_INDEX);
    EXPECT_EQ(state(ctx, 0, 0, nullptr), OXL_ERR_NULL_POINTER);
    EXPECT_EQ(state(&value, 0, 0, &value), OXL_ERR);
    EXPECT_EQ(queries(1), threadBefore + 3);
    EXPECT_EQ(queries(0), rootBefore + 3);

    // Another thread's queries count for the root, not for this thread.
    long long otherThread = -1;
    std::thread other([&] {
        int v = 0;
        state(ctx, 1, 0, &v);
        state(ctx, 1, 0, &v);
        otherThread = queries(1);
    });
    other.join();
    EXPECT_EQ(otherThread, 2);
    EXPECT_EQ(queries(1), threadBefore + 3);
    EXPECT_EQ(queries(0), rootBefore + 5);

    // So do another process's.
    valtor::test::ForkedChild host([this] {
        void* child = nullptr;
        if (Get<CreateFn>("OXL2_Main_ControlX2_Create")(Alloc, 1, &child, 1) != OXL_OK) return 1;
        int v = 0;
        for (int i = 0; i < 4; ++i)
            if (Get<StateFn>("OXL2_Desktop_WTVMState_Get")(child, 0, 0, &v) != OXL_OK) return 2;
        return 0;
    });
    ASSERT_EQ(host.Wait(), 0);
    EXPECT_EQ(queries(0), rootBefore + 9);
    EXPECT_EQ(queries(1), threadBefore + 3);
    Destroy(ctx);
}

const char kFacts[] = R"({"driver":{"version":"18.50.3","registryPath":"x"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"bus":3,"aspects":"Valtor3D;Juxtral","asicFamilyType":68,
           "asicFamilyValid":4,"tandemrix":{"supported":1,"state":1},"dvrSupport":0,
           "driverSwitch":{"supported":1,"gaming":0},"pnpId":"PCI\\VEN_1002&DEV_73BF&REV_C1\\6&1",
           "ancillaryDevices":[{"bus":5,"device":1,"function":2}]},
          {"name":"Other","vendorId":32902,"bus":0,"device":2,"present":0,"active":0}],
  "displays":[{"gpu":0,"current":{"width":1920,"height":1080},"orientation":90,"scaling":1},
              {"gpu":0,"current":{"width":1920,"height":1080},"scaling":2,"primary":true},
              {"gpu":0,"position":{"x":1920},"current":{"width":1920,"height":1080}},
              {"gpu":0,"position":{"x":3840},"current":{"width":1920,"height":1080}}],
  "desktops":[{"displays":[0]},{"displays":[1,2,3],"width":5760,"height":1080}],
  "surrounds":[{"displays":[1,2,3],"nativeModes":[{"width":5760,"height":1080}],
                "transientModes":[{"width":3840,"height":1080},{"width":5760,"height":1200}]}]})";

TEST_F(DisplayLib, AdapterFactsFollowMachineJson) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kFacts));
    void* ctx = Create();
    void* records = nullptr;
    int count = 0;
    // One adapter index per desktop of GPU 0, one for GPU 1 without desktops.
    ASSERT_EQ(Get<InfoFn>("OXL2_Adapter_AdapterInfoX3_Get")(ctx, -1, &count, &records), OXL_OK);
    ASSERT_EQ(count, 3);
    auto* r = static_cast<OxlAdapterRecord*>(records);
    EXPECT_EQ(r[0].vendorId, 1002);
    EXPECT_EQ(r[2].vendorId, 32902);
    EXPECT_EQ(r[2].present, 0);
    EXPECT_STREQ(r[1].gdiDisplayName, "\\\\.\\DISPLAY2");
    EXPECT_EQ(r[1].bus, 3);
    EXPECT_STREQ(r[1].uniqueId, "PCI\\VEN_1002&DEV_73BF&REV_C1\\6&1");
    EXPECT_STREQ(r[2].uniqueId, "PCI_BUS_0&DEV_2&FN_0");
    std::free(records);

    char aspects[4096] = {};
    EXPECT_EQ((Get<int (*)(void*, int, char*, int)>("OXL2_Adapter_Aspects_Get")(ctx, 1, aspects, 4096)), OXL_OK);
    EXPECT_STREQ(aspects, "Valtor3D;Juxtral");
    EXPECT_EQ((Get<int (*)(void*, int, char*, int)>("OXL2_Adapter_Aspects_Get")(ctx, 0, aspects, 4)),
              OXL_ERR_INVALID_PARAM);
    int bits = 0, valid = 0;
    EXPECT_EQ((Get<int (*)(void*, int, int*, int*)>("OXL2_Adapter_ASICFamilyType_Get")(ctx, 0, &bits, &valid)), OXL_OK);
    EXPECT_EQ(bits, 68);
    EXPECT_EQ(valid, 4);
    OxlTandemrixInfo info{};
    EXPECT_EQ(
        (Get<int (*)(void*, int, void*, OxlTandemrixInfo*)>("OXL2_Adapter_TandemrixX2_Get")(ctx, 0, nullptr, &info)),
        OXL_OK);
    EXPECT_EQ(info.supported, 1);
    EXPECT_EQ(info.state, 1);
    OxlPciLocation* devices = nullptr;
    EXPECT_EQ((Get<int (*)(void*, int, int*, OxlPciLocation**)>("OXL2_Juxtral_AncillaryDevices_Get")(ctx, 0, &count,
                                                                                                     &devices)),
              OXL_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(devices[0].function, 2);
    std::free(devices);
    int value = -1;
    EXPECT_EQ((Get<int (*)(void*, int, int*)>("OXL2_DVRSupport_Get")(ctx, 0, &value)), OXL_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ((Get<int (*)(void*, int, int*)>("OXL2_Adapter_Active_Get")(ctx, 2, &value)), OXL_OK);
    EXPECT_EQ(value, 0);
    // The driver switch: GPU 0 can switch and runs the professional driver;
    // a GPU that says nothing cannot switch and runs the gaming one.
    typedef int (*GamingFn)(void*, int, int*, int*);
    int switchable = -1, gaming = -1;
    EXPECT_EQ(Get<GamingFn>("OXL2_Adapter_IsGamingDriver_Info_Get")(ctx, 0, &switchable, &gaming), OXL_OK);
    EXPECT_EQ(switchable, 1);
    EXPECT_EQ(gaming, 0);
    EXPECT_EQ(Get<GamingFn>("OXL2_Adapter_IsGamingDriver_Info_Get")(ctx, 2, &switchable, &gaming), OXL_OK);
    EXPECT_EQ(switchable, 0);
    EXPECT_EQ(gaming, 1);
    EXPECT_EQ(Get<GamingFn>("OXL2_Adapter_IsGamingDriver_Info_Get")(ctx, 0, nullptr, &gaming), OXL_ERR_NULL_POINTER);
    int year = 0, minor = 0, build = 0;
    EXPECT_EQ(
        (Get<int (*)(void*, int, int*, int*, int*)>("OXL2_Adapter_Omnipak_Info_Get")(ctx, 0, &year, &minor, &build)),
        OXL_OK);
    EXPECT_EQ(year * 100 + minor, 201850);
    EXPECT_EQ((Get<int (*)(void*, int*)>("OXL2_Adapter_Primary_Get")(ctx, &value)), OXL_OK);
    EXPECT_EQ(value, 1);
    // Every per-adapter entry refuses an index the machine does not have.
    EXPECT_EQ((Get<int (*)(void*, int, int*)>("OXL2_DVRSupport_Get")(ctx, 3, &value)), OXL_ERR_INVALID_ADAPTER_INDEX);
    EXPECT_EQ((Get<int (*)(void*, int, int*, int*)>("OXL2_Adapter_ASICFamilyType_Get")(ctx, -1, &bits, &valid)),
              OXL_ERR_INVALID_ADAPTER_INDEX);
    Destroy(ctx);
}

TEST_F(DisplayLib, DesktopsAreDisplayMapsAndSurroundGroups) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kFacts));
    void* ctx = Create();
    typedef int (*MapFn)(void*, int, int*, OxlDisplayMap**, int*, OxlDisplayTarget**, int);
    int mapCount = 0, targetCount = 0;
    OxlDisplayMap* maps = nullptr;
    OxlDisplayTarget* targets = nullptr;
    // Either adapter index of GPU 0 lists both of its desktops.
    ASSERT_EQ(Get<MapFn>("OXL2_Display_DisplayMapConfig_Get")(ctx, 1, &mapCount, &maps, &targetCount, &targets, 1),
              OXL_OK);
    ASSERT_EQ(mapCount, 2);
    ASSERT_EQ(targetCount, 4);
    EXPECT_EQ(maps[0].mode.orientation, 90);
    EXPECT_EQ(maps[0].mode.width, 1920); // as scanned out, before rotation
    EXPECT_EQ(maps[1].mode.adapterIndex, 1);
    EXPECT_EQ(maps[1].mode.width, 5760);
    EXPECT_EQ(maps[1].targetCount, 3);
    EXPECT_EQ(targets[3].mapIndex, maps[1].mapIndex);
    EXPECT_EQ(targets[3].display.logicalDisplay, 3);
    EXPECT_EQ(targets[3].display.logicalAdapter, 1);
    EXPECT_EQ(targets[3].display.physicalAdapter, 0);
    std::free(maps);
    std::free(targets);
    ASSERT_EQ(Get<MapFn>("OXL2_Display_DisplayMapConfig_Get")(ctx, 2, &mapCount, &maps, &targetCount, &targets, 1),
              OXL_OK);
    EXPECT_EQ(mapCount, 0);
    EXPECT_EQ(maps, nullptr);

    typedef int (*ScalingFn)(void*, int, int, int*, int*, int*);
    struct ScalingCase {
        int adapter, display, expansion, aspect;
    } scaling[] = {{0, 0, 1, 0}, {1, 1, 1, 1}, {1, 2, 0, 0}};
    for (const auto& c : scaling) {
        int supported = 0, current = -1, def = 0;
        ASSERT_EQ(
            Get<ScalingFn>("OXL2_Display_ImageExpansion_Get")(ctx, c.adapter, c.display, &supported, &current, &def),
            OXL_OK);
        EXPECT_EQ(current, c.expansion) << c.display;
        ASSERT_EQ(Get<ScalingFn>("OXL2_Display_PreservedAspectRatio_Get")(ctx, c.adapter, c.display, &supported,
                                                                          &current, &def),
                  OXL_OK);
        EXPECT_EQ(current, c.aspect) << c.display;
    }
    int s = 0, cur = 0, def = 0;
    EXPECT_EQ(Get<ScalingFn>("OXL2_Display_ImageExpansion_Get")(ctx, 0, 1, &s, &cur, &def), OXL_ERR_INVALID_PARAM);

    int* list = nullptr;
    int listCount = 0;
    ASSERT_EQ(
        (Get<int (*)(void*, int, int*, int**, int)>("OXL2_Display_YKDMapIndexList_Get")(ctx, 0, &listCount, &list, 1)),
        OXL_OK);
    ASSERT_EQ(listCount, 1);
    typedef int (*YkdFn)(void*, int, int, OxlYkdMap*, int*, OxlYkdTarget**, int*, OxlYkdMode**, int*, OxlYkdOffset**,
                         int*, OxlYkdBezelTransientMode**, int*, OxlYkdBezelTransientMode**, int*, OxlYkdOffset**, int);
    OxlYkdMap ykd{};
    OxlYkdTarget* ykdTargets = nullptr;
    OxlYkdMode* native = nullptr;
    OxlYkdOffset *nativeOffsets = nullptr, *offsets = nullptr;
    OxlYkdBezelTransientMode *bezel = nullptr, *transient = nullptr;
    int nt = 0, nn = 0, nno = 0, nb = 0, ntr = 0, no = 0;
    ASSERT_EQ(Get<YkdFn>("OXL2_Display_YKDMapConfigX2_Get")(ctx, 0, list[0], &ykd, &nt, &ykdTargets, &nn, &native, &nno,
                                                            &nativeOffsets, &nb, &bezel, &ntr, &transient, &no,
                                                            &offsets, 2),
              OXL_OK);
    EXPECT_EQ(nt, 3);
    EXPECT_EQ(ykdTargets[0].display.logicalDisplay, 1);
    ASSERT_EQ(nn, 1);
    EXPECT_EQ(native[0].height, 1080);
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(bezel, nullptr);
    ASSERT_EQ(ntr, 2);
    EXPECT_EQ(transient[1].height, 1200);
    EXPECT_EQ(Get<YkdFn>("OXL2_Display_YKDMapConfigX2_Get")(ctx, 2, list[0], &ykd, &nt, &ykdTargets, &nn, &native, &nno,
                                                            &nativeOffsets, &nb, &bezel, &ntr, &transient, &no,
                                                            &offsets, 2),
              OXL_ERR_INVALID_PARAM); // the group belongs to another GPU
    for (void* p : {static_cast<void*>(list), static_cast<void*>(ykdTargets), static_cast<void*>(native),
                    static_cast<void*>(transient)}) {
        std::free(p);
    }
    Destroy(ctx);
}

TEST_F(DisplayLib, DesktopDeviceHandlesAreCountedUntilDestroyed) {
    void* ctx = Create();
    auto create = Get<int (*)(void*, int, uint32_t*, int, int)>("OXL2_Desktop_Device_Create");
    auto destroy = Get<int (*)(void*, uint32_t)>("OXL2_Desktop_Device_Destroy");
    auto open = Get<int (*)()>("OXLSim_OpenDesktopDevices");
    uint32_t a = 0, b = 0;
    ASSERT_EQ(create(ctx, 0, &a, 0, 0), OXL_OK);
    ASSERT_EQ(create(ctx, 0, &b, 0, 0), OXL_OK);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(open(), 2);
    EXPECT_EQ(destroy(ctx, a), OXL_OK);
    EXPECT_EQ(destroy(ctx, a), OXL_ERR_INVALID_PARAM);
    EXPECT_EQ(create(ctx, 99, &a, 0, 0), OXL_ERR_INVALID_ADAPTER_INDEX);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(destroy(ctx, b), OXL_OK);
    EXPECT_EQ(open(), 0);
    Destroy(ctx);
}

// Desktop capture is switched on only by a caller that left the proof on its
// own thread; another thread of the same process is refused.
TEST_F(DisplayLib, CaptureIsSwitchedOnOnlyWithTheCallersProof) {
    if (valtor::test::RanInOwnRoot()) return;
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kFacts));
    void* ctx = Create();
    auto enable = Get<int (*)(void*, int, int, int)>("OXL2_Desktop_KZRD_EnableX2");
    auto kzrd = Get<int (*)(int)>("OXLSim_KzrdState");
    EXPECT_EQ(enable(ctx, 1, 1, 0), OXL_ERR) << "no proof yet";
    EXPECT_EQ(kzrd(1), -1);

    DWORD slots[4];
    for (DWORD& slot : slots) slot = TlsAlloc();
    ASSERT_EQ(slots[3], slots[0] + 3);
    const oxl::CallerProofValues proof = oxl::CallerProof(GetCurrentProcessId());
    auto leaveProof = [&](uint32_t lastValue) {
        for (int i = 0; i < 4; ++i)
            TlsSetValue(slots[i], reinterpret_cast<void*>(uintptr_t(i == 3 ? lastValue : proof.value[i])));
    };
    leaveProof(proof.value[3] ^ 1);
    EXPECT_EQ(enable(ctx, 1, 1, 0), OXL_ERR) << "one value wrong";
    leaveProof(proof.value[3]);
    EXPECT_EQ(enable(ctx, 1, 1, 1), OXL_OK);
    EXPECT_EQ(kzrd(1), 1) << "recording disabled";
    EXPECT_EQ(enable(ctx, 1, 1, 0), OXL_OK);
    EXPECT_EQ(kzrd(1), 0);
    EXPECT_EQ(enable(ctx, 3, 3, 0), OXL_ERR_INVALID_ADAPTER_INDEX);
    int otherThread = 0;
    std::thread([&] { otherThread = enable(ctx, 0, 0, 0); }).join();
    EXPECT_EQ(otherThread, OXL_ERR);
    EXPECT_EQ(kzrd(0), -1);
    for (DWORD slot : slots) TlsFree(slot);
    Destroy(ctx);
}

TEST_F(DisplayLib, DesktopTexturePrimarySurfaceAndExclusiveMode) {
    if (valtor::test::RanInOwnRoot()) return;
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kFacts));
    void* ctx = Create();
    auto textureState = Get<int (*)(void*, int, int, int*)>("OXL2_Desktop_TextureState_Get");
    auto textureEnable = Get<int (*)(void*, int, int, int)>("OXL2_Desktop_Texture_Enable");
    int state = -1;
    ASSERT_EQ(textureState(ctx, 1, 1, &state), OXL_OK);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(textureEnable(ctx, 1, 1, 1), OXL_OK);
    ASSERT_EQ(textureState(ctx, 1, 1, &state), OXL_OK);
    EXPECT_EQ(state, 10);
    EXPECT_EQ(textureEnable(ctx, 1, 1, 2), OXL_ERR_INVALID_PARAM);
    EXPECT_EQ(textureEnable(ctx, 1, 1, 0), OXL_OK);
    ASSERT_EQ(textureState(ctx, 1, 1, &state), OXL_OK);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(textureState(ctx, 3, 3, &state), OXL_ERR_INVALID_ADAPTER_INDEX);
    EXPECT_EQ(textureState(ctx, 1, 1, nullptr), OXL_ERR_NULL_POINTER);

    auto primary = Get<int (*)(void*, int, int, OxlPrimaryInfo*)>("OXL2_Desktop_PrimaryInfo_Get");
    OxlPrimaryInfo info{};
    ASSERT_EQ(primary(ctx, 1, 1, &info), OXL_OK);
    EXPECT_EQ(info.width, 5760);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.pixelFormat, OXL_PIXEL_FORMAT_BGRA8);
    Get<void (*)(int, int)>("OXLSim_SetDesktopPixelFormat")(1, 7);
    ASSERT_EQ(primary(ctx, 1, 1, &info), OXL_OK);
    EXPECT_EQ(info.pixelFormat, 7);
    EXPECT_EQ(primary(ctx, 2, 2, &info), OXL_ERR) << "the second GPU drives no desktop";
    EXPECT_EQ(primary(ctx, 3, 3, &info), OXL_ERR_INVALID_ADAPTER_INDEX);

    auto exclusive = Get<int (*)(void*, int, int, uint8_t*)>("OXL2_Desktop_ExclusiveModeX2_Get");
    uint8_t flags[2] = {9, 9};
    ASSERT_EQ(exclusive(ctx, 0, 0, flags), OXL_OK);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 0);
    Get<void (*)(int, int, int)>("OXLSim_SetExclusiveMode")(0, 1, 0);
    ASSERT_EQ(exclusive(ctx, 0, 0, flags), OXL_OK);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(exclusive(ctx, 0, 0, nullptr), OXL_ERR_NULL_POINTER);
    Destroy(ctx);
}

// Driver options land in the driver's key, where the host's driver reads
// find them; a sub-key never climbs out of it.
TEST_F(DisplayLib, IntegerDriverOptionsAreWrittenUnderTheDriverKey) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kTwoGpus));
    void* ctx = Create();
    auto set = Get<int (*)(void*, int, int, const char*, const char*, int)>("OXL2_Adapter_RegValueInt_Set");
    ASSERT_EQ(set(ctx, 1, 0, nullptr, "KMD_EnableDesktopTexture", 0), OXL_OK);
    ASSERT_EQ(set(ctx, 0, 0, "UMD", "Level", 3), OXL_OK);
    const std::u16string driverKey = u"{4d36e968-e325-11ce-bfc1-08002be10318}\\0001";
    struct Written {
        std::u16string key;
        const char16_t* name;
        DWORD value;
    } written[] = {{driverKey, u"KMD_EnableDesktopTexture", 0}, {driverKey + u"\\UMD", u"Level", 3}};
    for (const Written& w : written) {
        DWORD value = 99, size = sizeof value, type = 0;
        ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, w.key.c_str(), w.name, RRF_RT_ANY, &type, &value, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD(REG_DWORD));
        EXPECT_EQ(value, w.value);
    }
    struct Refused {
        const char* subKey;
        const char* name;
        int answer;
    } refused[] = {{"..", "X", OXL_ERR_INVALID_PARAM},
                   {"UMD\\..\\..", "X", OXL_ERR_INVALID_PARAM},
                   {"\\UMD", "X", OXL_ERR_INVALID_PARAM},
                   {nullptr, "", OXL_ERR_INVALID_PARAM},
                   {nullptr, "na\xC3\xAFve", OXL_ERR_INVALID_PARAM},
                   {nullptr, nullptr, OXL_ERR_NULL_POINTER}};
    for (const Refused& r : refused)
        EXPECT_EQ(set(ctx, 0, 0, r.subKey, r.name, 1), r.answer) << (r.subKey ? r.subKey : "-");
    EXPECT_EQ(set(ctx, 2, 0, nullptr, "X", 1), OXL_ERR_INVALID_ADAPTER_INDEX);
    Destroy(ctx);
}

TEST_F(DisplayLib, DesktopEventsReachTheirDesktopsRegistrations) {
    void* ctx = Create();
    auto reg = Get<EventFn>("OXL2_RegisterEventX2");
    auto raise = Get<int (*)(int, int)>("OXLSim_RaiseDesktopEvent");
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE every = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(reg(ctx, 0, 2, 3, first), OXL_OK);
    ASSERT_EQ(reg(ctx, 1, 2, 3, second), OXL_OK);
    ASSERT_EQ(reg(ctx, -1, 2, 3, every), OXL_OK);
    EXPECT_EQ(reg(ctx, -2, 2, 3, every), OXL_ERR_INVALID_PARAM);
    EXPECT_EQ(raise(1, 3), 2);
    EXPECT_EQ(WaitForSingleObject(first, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(every, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Get<RaiseFn>("OXLSim_RaiseEvent")(3), 3) << "every desktop";
    EXPECT_EQ(Get<EventFn>("OXL2_UnRegisterEventX2")(ctx, 0, 2, 3, second), OXL_ERR_INVALID_PARAM)
        << "registered for another desktop";
    for (HANDLE e : {first, second, every}) CloseHandle(e);
    Destroy(ctx);
}

// Displays with their EDID block by block, each GPU answering only through
// its own tuning generation, and frame metrics only on a started source.
TEST_F(DisplayLib, DisplaysEdidTuningGenerationsAndFrameMetrics) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(),
        R"({"gpus":[{"name":"A","vendorId":7861,"bus":3,"tuning":{"version":6},"drift":false,"fps":75},
                   {"name":"B","vendorId":7861,"bus":4,"tuning":{"version":8},"drift":false}],
  "displays":[{"name":"P","manufacturer":"VLT","productCode":5,"gpu":0,"connector":"HDMI"},
              {"name":"Q","gpu":0,"connected":false}]})"));
    void* ctx = Create();
    typedef int (*DisplaysFn)(void*, int, int*, OxlDisplayInfo**, int);
    int count = 0;
    OxlDisplayInfo* list = nullptr;
    ASSERT_EQ(Get<DisplaysFn>("OXL2_Display_DisplayInfo_Get")(ctx, 0, &count, &list, 1), OXL_OK);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].displayName, "P");
    EXPECT_EQ(list[0].infoValue & OXL_DISPLAY_CONNECTED, OXL_DISPLAY_CONNECTED);
    EXPECT_EQ(list[1].infoValue & OXL_DISPLAY_CONNECTED, 0);
    std::free(list);

    typedef int (*EdidFn)(void*, int, int, OxlEdidData*);
    auto edid = Get<EdidFn>("OXL2_Display_EdidData_Get");
    const struct {
        int display, block, result, size;
    } reads[] = {
        {0, 0, OXL_OK, 128}, {0, 1, OXL_OK, 0}, {1, 0, OXL_ERR_INVALID_PARAM, 0}, {7, 0, OXL_ERR_INVALID_PARAM, 0}};
    for (const auto& r : reads) {
        OxlEdidData request{};
        request.size = sizeof request;
        request.blockIndex = r.block;
        EXPECT_EQ(edid(ctx, 0, r.display, &request), r.result) << r.display << "/" << r.block;
        EXPECT_EQ(request.edidSize, r.size) << r.display << "/" << r.block;
        if (r.size == 128) {
            const unsigned char header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
            EXPECT_EQ(std::memcmp(request.data, header, 8), 0);
            int sum = 0;
            for (int i = 0; i < 128; ++i) sum += static_cast<unsigned char>(request.data[i]);
            EXPECT_EQ(sum % 256, 0) << "the block's checksum";
        }
    }
    OxlEdidData wrongSize{};
    EXPECT_EQ(edid(ctx, 0, 0, &wrongSize), OXL_ERR_INVALID_PARAM);

    // GPU A (adapters 0 and 1, one a desktop) offers version 6 only, GPU B
    // (adapter 2) the snapshot only.
    typedef int (*TemperatureFn)(void*, int, int*);
    typedef int (*SnapshotFn)(void*, int, OxlPMLogData*);
    int millidegrees = 0;
    EXPECT_EQ(Get<TemperatureFn>("OXL2_Clockvane6_Temperature_Get")(ctx, 0, &millidegrees), OXL_OK);
    EXPECT_EQ(millidegrees, 48000);
    EXPECT_EQ(Get<TemperatureFn>("OXL2_Clockvane6_Temperature_Get")(ctx, 2, &millidegrees), OXL_ERR_NOT_SUPPORTED);
    OxlPMLogData log{};
    EXPECT_EQ(Get<SnapshotFn>("OXL2_New_QueryPMLogData_Get")(ctx, 0, &log), OXL_ERR_NOT_SUPPORTED);
    ASSERT_EQ(Get<SnapshotFn>("OXL2_New_QueryPMLogData_Get")(ctx, 2, &log), OXL_OK);
    EXPECT_EQ(log.sensors[OXL_SENSOR_ENGINE_CLOCK][0], 1);
    EXPECT_EQ(log.sensors[OXL_SENSOR_ENGINE_CLOCK][1], 2400);

    typedef int (*SourceFn)(void*, int, int);
    typedef int (*RateFn)(void*, int, int, float*);
    float fps = 0;
    EXPECT_EQ(Get<RateFn>("OXL2_Adapter_FrameMetrics_Get")(ctx, 0, 1, &fps), OXL_ERR) << "not started";
    ASSERT_EQ(Get<SourceFn>("OXL2_Adapter_FrameMetrics_Start")(ctx, 0, 1), OXL_OK);
    ASSERT_EQ(Get<RateFn>("OXL2_Adapter_FrameMetrics_Get")(ctx, 0, 1, &fps), OXL_OK);
    EXPECT_FLOAT_EQ(fps, 75.0f);
    ASSERT_EQ(Get<SourceFn>("OXL2_Adapter_FrameMetrics_Stop")(ctx, 0, 1), OXL_OK);
    EXPECT_EQ(Get<RateFn>("OXL2_Adapter_FrameMetrics_Get")(ctx, 0, 1, &fps), OXL_ERR);
    Destroy(ctx);
}

TEST(DisplayLibMissingExport, LacksOnlyTheOmittedEntryPoint) {
    std::string path = (valtor::test::BinDir() / "displaylib-missing-export" / "libvkqoxlxx.so").string();
    HMODULE m = LoadLibraryA(path.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetProcAddress(m, "OXL2_Adapter_Tandemrix_Get"), nullptr);
    EXPECT_NE(GetProcAddress(m, "OXL2_Display_YKDRecords_Get"), nullptr);
    FreeLibrary(m);
}

} // namespace
