// The system services over machine.json variants: the GPU table (one GPU
// behind two adapter indices, another vendor's GPU, no GPU, no aspects, a
// switchable pair), the displays with their EDID, the once-read facts, the
// paused answers, the game record and one notice per burst of changes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "DisplayLibrary.h"
#include "ErrorFlags.h"
#include "EventIds.h"
#include "ServiceLocator.h"
#include "SystemServices.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"

namespace {

using Core::GPUInfo;
using Core::SystemServices;

// As extra follows the fixed keys, it must start with a comma and may repeat one of them: the
// "Low" GPU passes "device": 2 after the fixed 0 and is expected at device 2.
std::string Gpu(const std::string& name, int bus, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "vendorId": 7861, "bus": )" + std::to_string(bus) +
           R"(, "device": 0, "function": 0)" + extra + "}";
}

// gpu is the position in the machine's GPU list, not a bus number: Display(1) hangs on the second
// GPU whatever its bus.
std::string Display(int gpu, const std::string& extra = "") {
    return R"({"name": "VLT", "manufacturer": "VLT", "productCode": 1, "serial": 7, "gpu": )" + std::to_string(gpu) +
           R"(, "connector": "HDMI", "current": {"width": 1920, "height": 1080})" + extra + "}";
}

// Here extra goes to the top level, after the displays, and also brings its own leading comma. The
// default version is a recent one, so tests that don't care about the driver get the latest
// package.
std::string Machine(const std::vector<std::string>& gpus, const std::vector<std::string>& displays,
                    const std::string& extra = "", const std::string& version = "26.12.1") {
    std::string json = R"({"driver": {"version": ")" + version + R"("}, "gpus": [)";
    for (size_t i = 0; i < gpus.size(); ++i) json += (i ? "," : "") + gpus[i];
    json += R"(], "displays": [)";
    for (size_t i = 0; i < displays.size(); ++i) json += (i ? "," : "") + displays[i];
    return json + "]" + extra + "}";
}

// Posted notices of this thread (the event manager has no window here, so
// its posts come to the posting thread).
int TakePosted(uint32_t eventId) {
    // Equal lower and upper bounds let only this one event through. Removing what it counts makes
    // each call report just the notices posted since the last one.
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, eventId, eventId, PM_REMOVE)) ++n;
    return n;
}

class SystemServicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Core::DisplayLibrary::Load()); }
    static void TearDownTestSuite() {
        Core::DisplayLibrary::Unload();
        Core::ServiceLocator::Teardown();
    }
    // The error flags live in the service locator and the posted notices in the thread's queue, so
    // both outlast a single service. Tests that go through several machines call this again
    // between them.
    void SetUp() override {
        for (int flag : {3, 8, 9}) Core::ServiceLocator::GetErrorFlags()->Clear(flag);
        TakePosted(Core::QK_EVENT_GPUS_DIRTY);
        TakePosted(Core::QK_EVENT_DISPLAYS_DIRTY);
    }
    // A fresh service over a machine of its own.
    std::unique_ptr<SystemServices> Over(const std::string& json) {
        // ASSERT_TRUE can't be used in a function that returns a value, so a failed write is
        // reported and the test goes on.
        EXPECT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), json));
        // Must come after the write and before the service asks for anything, or its first tables
        // could be built from the previous test's machine.
        Core::DisplayLibrary::SetDirty();
        return std::make_unique<SystemServices>();
    }
};

TEST_F(SystemServicesTest, GpuTableOverMachineVariants) {
    const int bdf3 = Core::MakeBDF(3, 0, 0);
    const int bdf4 = Core::MakeBDF(4, 0, 0);
    // Each case gives the bus addresses expected in list order and the two error flags: flag 3 for
    // a machine without a GPU, flag 8 for one without aspects. "no GPU" raises both.
    struct Case {
        const char* name;
        std::string json;
        std::vector<int32_t> bdfs;
        bool noGpuFlag;
        bool noAspectsFlag;
    } cases[] = {
        {"one GPU behind two desktops", Machine({Gpu("A", 3)}, {Display(0), Display(0)}), {bdf3}, false, false},
        {"another vendor's GPU is left out",
         Machine({Gpu("A", 3), R"({"name": "B", "vendorId": 4318, "bus": 4})"}, {Display(0), Display(1)}),
         {bdf3},
         false,
         false},
        {"no GPU", Machine({}, {}), {}, true, true},
        {"no aspects", Machine({Gpu("A", 3, R"(, "aspects": "")")}, {Display(0)}), {bdf3}, false, true},
        {"two GPUs", Machine({Gpu("A", 3), Gpu("B", 4)}, {Display(0)}), {bdf3, bdf4}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "no GPU" case leaves both flags set, so without clearing them here the cases after
        // it would fail.
        SetUp();
        auto s = Over(c.json);
        // The getter builds the table, and building it is what sets the flags, so it has to run
        // before they are checked.
        EXPECT_EQ(s->GetGPUsBDFs(), c.bdfs);
        EXPECT_EQ(Core::ServiceLocator::GetErrorFlags()->IsSet(3), c.noGpuFlag);
        EXPECT_EQ(Core::ServiceLocator::GetErrorFlags()->IsSet(8), c.noAspectsFlag);
        EXPECT_EQ(s->GetNumOfPresentGPUs(), static_cast<int>(c.bdfs.size()));
    }

    // Two displays on one GPU give it the adapter indices 0 and 1. Family type 1 is the bit behind
    // gpuClass 2, which the description shows as "Discrete".
    auto s = Over(Machine({Gpu("A", 3, R"(, "asicFamilyType": 1)")}, {Display(0), Display(0)}));
    const GPUInfo gpu = s->GetGPU(bdf3);
    EXPECT_EQ(gpu.vendorId, Core::QvxVendorId);
    EXPECT_EQ(gpu.adapterIndex, 0);
    EXPECT_EQ(gpu.adapterIndices, (std::set<int32_t>{0, 1})) << "both adapter indices, one record";
    EXPECT_EQ(gpu.present, 1);
    EXPECT_EQ(gpu.GetAdapterName(), "A");
    EXPECT_TRUE(gpu.tuningSupported);
    EXPECT_EQ(gpu.gpuClass, 2);
    EXPECT_EQ(s->GetGPUAdapterIndex(bdf3), 0);
    // An address that isn't in the table gets a neutral answer from each getter: index -1, a
    // record whose bdf is -1 and an empty description.
    EXPECT_EQ(s->GetGPUAdapterIndex(bdf4), -1);
    EXPECT_EQ(s->GetBDFFromAdapterIndex(1), -1) << "only a record's first adapter names it";
    EXPECT_EQ(s->GetBDFFromAdapterIndex(0), bdf3);
    EXPECT_EQ(s->GetGPU(bdf4).bdf, -1);
    EXPECT_TRUE(s->IsGPUPrimary(bdf3));
    EXPECT_FALSE(s->IsGPUHeadless(bdf3));
    EXPECT_EQ(gpu.GetEnabledAdapterIndex(), 0);
    EXPECT_EQ(s->GetGPUTypeDescription(bdf3).toStdString(), "Primary/Discrete");
    EXPECT_EQ(s->GetGPUTypeDescription(bdf4).toStdString(), "");
}

TEST_F(SystemServicesTest, SwitchablePairHeadlessAndLinkedGpus) {
    const int high = Core::MakeBDF(3, 0, 0);
    const int low = Core::MakeBDF(0, 2, 0);
    // The first GPU names the second as its ancillary device by bus 0, device 2. The only display
    // hangs on the second GPU, which leaves the first without one.
    const std::string pair =
        Machine({Gpu("High", 3, R"(, "aspects": "Valtor3D;Juxtral", "ancillaryDevices": [{"bus": 0, "device": 2}])"),
                 Gpu("Low", 0, R"(, "device": 2, "aspects": "Juxtral", "asicFamilyType": 2)")},
                {Display(1)}, R"(, "switchable": {"mode": 1})");
    for (int mode : {1, 3}) {
        SetUp();
        std::string json = pair;
        // The nine characters replaced are the key, the colon, the space and the digit, so the
        // text in the pair must keep exactly this spacing. Machine mode 1 is reported as type 1,
        // and mode 3 as type 2.
        json.replace(json.find("\"mode\": 1"), 9, "\"mode\": " + std::to_string(mode));
        auto s = Over(json);
        EXPECT_EQ(s->GetJXType(), mode == 1 ? 1 : 2);
        EXPECT_EQ(s->GetJXHighPerfGPU().bdf, high);
        if (mode == 1) {
            EXPECT_EQ(s->GetJXPowerSavingGPU().bdf, low);
            EXPECT_TRUE(s->IsDGPU(s->GetGPU(high)));
            EXPECT_TRUE(s->IsPowerSavingGPU(s->GetGPU(low)));
            EXPECT_TRUE(s->IsGPUHeadless(high)) << "its one display is on the other GPU";
            // The machine's primary adapter is its first, the headless one.
            EXPECT_EQ(s->GetGPUTypeDescription(high).toStdString(), "Primary/Discrete/Switchable/Headless");
            EXPECT_EQ(s->GetGPUTypeDescription(low).toStdString(), "Integrated/Switchable");
        }
        // Rules out just one combination: DVR reported as possible with a package older than
        // 201830. Either half may be false on its own.
        EXPECT_FALSE(s->IsDvrPossibleOnThisHardware() && s->GetOmnipakVersion() < 201830);
    }

    // Two GPUs linked in an active combination: the second is linked, the
    // first is the master.
    auto s = Over(Machine({Gpu("A", 3, R"(, "tandemrix": {"supported": 1, "state": 1, "linkedGpus": [1]})"),
                           Gpu("B", 4, R"(, "tandemrix": {"supported": 1, "state": 1})")},
                          {Display(0)}));
    const int a = Core::MakeBDF(3, 0, 0);
    const int b = Core::MakeBDF(4, 0, 0);
    // The service and the record answer in opposite ways: IsGPUMaster() is true for b, the GPU
    // that another one lists as linked, while IsMaster() on the record is true for a, which holds
    // that list. Code that swaps one call for the other gets the wrong GPU.
    EXPECT_TRUE(s->IsGPUMaster(b));
    EXPECT_FALSE(s->IsGPUMaster(a));
    EXPECT_TRUE(s->GetGPU(a).IsMaster());
    EXPECT_FALSE(s->GetGPU(b).IsMaster()) << "it has no combination of its own";
    EXPECT_TRUE(s->GetGPU(a).multiGpuEnabled);
}

// The extended adapter list is longer per record: the second GPU is read
// whole, its external bit names it "External" and makes the graphics
// detachable even where the platform answers otherwise.
TEST_F(SystemServicesTest, ExternalGpuOfTheExtendedAdapterList) {
    const int inside = Core::MakeBDF(3, 0, 0);
    const int outside = Core::MakeBDF(9, 0, 0);
    // The platform's own answer is set to 0, so IsDetachableGraphics() can be true only because of
    // the second GPU's external bit.
    auto s = Over(Machine({Gpu("Inside", 3), Gpu("Outside", 9, R"(, "external": true)")}, {Display(0), Display(1)},
                          R"(, "detachableGraphics": 0)"));
    EXPECT_EQ(s->GetGPUsBDFs(), (std::vector<int32_t>{inside, outside}));
    EXPECT_FALSE(s->GetGPU(inside).external);
    EXPECT_TRUE(s->GetGPU(outside).external);
    EXPECT_EQ(s->GetGPU(outside).GetAdapterName(), "Outside");
    EXPECT_EQ(s->GetGPU(outside).adapterIndex, 1);
    EXPECT_TRUE(s->IsDetachableGraphics());
    // No "Primary", as this GPU holds adapter 1, and no "Headless", as the second display hangs on
    // it.
    EXPECT_EQ(s->GetGPUTypeDescription(outside).toStdString(), "Discrete/External");

    SetUp();
    // The counterpart: the same two buses without the external bit, so both answers turn to false.
    s = Over(Machine({Gpu("Inside", 3), Gpu("Also inside", 9)}, {Display(0)}, R"(, "detachableGraphics": 0)"));
    EXPECT_FALSE(s->GetGPU(outside).external);
    EXPECT_FALSE(s->IsDetachableGraphics());
}

TEST_F(SystemServicesTest, DisplaysWithTheirEdid) {
    // 2,304 bytes of EDID: more than the 2,048 that are kept.
    std::string longEdid;
    // Each byte has its own position modulo 256 as its value, written as two hex digits, so any
    // piece of the text shows where it came from. The whole is 4,608 characters long.
    for (int i = 0; i < 2304; ++i) {
        static const char digits[] = "0123456789abcdef";
        longEdid += digits[(i % 256) >> 4];
        longEdid += digits[i % 16];
    }
    auto s = Over(Machine({Gpu("A", 3), Gpu("B", 4)},
                          {Display(0), Display(0, R"(, "connected": false)"),
                           Display(1, R"(, "connector": "DisplayPort", "edid": ")" + longEdid + "\"")}));
    const std::vector<Core::DisplayInfo> all = s->GetAllDisplays();
    ASSERT_EQ(all.size(), 2u) << "the disconnected display is left out";
    EXPECT_EQ(all[0].gpuBdf, Core::MakeBDF(3, 0, 0));
    EXPECT_EQ(all[0].vendorId, Core::QvxVendorId);
    EXPECT_EQ(all[0].name, "VLT");
    EXPECT_EQ(all[0].flags & 1, 1);
    // The text has two characters per byte, so 256 characters are 128 bytes.
    EXPECT_EQ(all[0].edid.size(), 256u) << "one base block";
    EXPECT_EQ(all[0].edid.substr(0, 16), "00ffffffffffff00");
    EXPECT_EQ(all[1].edid.size(), 4096u) << "2,048 bytes at most";
    // Character 256 is the start of byte 128, whose value is 0x80. A block read twice or left out
    // would show other digits here.
    EXPECT_EQ(all[1].edid.substr(256, 8), "80818283") << "block 1 continues at byte 128";
    EXPECT_EQ(s->GetGPUDisplays(Core::MakeBDF(4, 0, 0)).size(), 1u);
    EXPECT_EQ(s->GetAllQvxDisplays().size(), 2u);
    EXPECT_EQ(s->GetDisplay({0, 0, 0, 0}).gpuBdf, all[0].gpuBdf);
    // No display has logical index 7, so the getter returns the empty record and reports no error
    // of its own.
    const Core::DisplayInfo none = s->GetDisplay({7, 0, 0, 0});
    EXPECT_EQ(none.gpuBdf, -1);
    EXPECT_EQ(none.displayType, -1);
}

TEST_F(SystemServicesTest, ABurstOfChangesCostsOneNoticeAndOneRebuild) {
    auto s = Over(Machine({Gpu("A", 3)}, {Display(0)}));
    // Both tables have to be read first: a notice is posted when a clean table becomes dirty, so
    // without these reads the burst would not be announced.
    ASSERT_EQ(s->GetGPUs().size(), 1u);
    ASSERT_EQ(s->GetAllDisplays().size(), 1u);
    EXPECT_EQ(TakePosted(Core::QK_EVENT_GPUS_DIRTY), 0) << "the first build announces nothing";
    const EventArgs change{WM_DISPLAYCHANGE, 0, 0};
    // Nothing reads the tables between the changes. The first change marks them and posts one
    // notice each, and the other 99 find them already marked.
    for (int i = 0; i < 100; ++i) s->OnEvent(&change);
    EXPECT_EQ(TakePosted(Core::QK_EVENT_GPUS_DIRTY), 1);
    EXPECT_EQ(TakePosted(Core::QK_EVENT_DISPLAYS_DIRTY), 1);

    // The next reader sees the machine as it is now.
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                     Machine({Gpu("A", 3), Gpu("B", 4)}, {Display(0)})));
    // The library was not marked dirty by the test this time. The second GPU appears because the
    // change events made the service read the machine again.
    EXPECT_EQ(s->GetGPUs().size(), 2u);
    s->OnEvent(&change);
    EXPECT_EQ(TakePosted(Core::QK_EVENT_GPUS_DIRTY), 1) << "clean again after the rebuild";

    // A device change of another interface class changes nothing; a display
    // adapter's arrival marks both tables.
    s->GetGPUs();
    // Both tables are clean again from here on, so the missing notice after the camera's arrival
    // means that the event was ignored and not that the table was already marked.
    s->GetAllDisplays();
    // The class id stays all zeros for the first event and is filled in for the second; nothing
    // else differs between the two.
    DEV_BROADCAST_DEVICEINTERFACE_W device{};
    device.dbcc_size = sizeof device;
    device.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // The event carries the address of device as a number, so the structure has to stay alive, and
    // its later change is seen by the second event.
    const EventArgs camera{WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<int64_t>(&device)};
    s->OnEvent(&camera);
    EXPECT_EQ(TakePosted(Core::QK_EVENT_GPUS_DIRTY), 0);
    device.dbcc_classguid = {0x5B45201D, 0xF2F2, 0x4F3B, {0x85, 0xBB, 0x30, 0xFF, 0x1F, 0x95, 0x35, 0x99}};
    const EventArgs adapter{WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<int64_t>(&device)};
    s->OnEvent(&adapter);
    EXPECT_EQ(TakePosted(Core::QK_EVENT_GPUS_DIRTY), 1);
    // One notice also shows that the display change sent before the tables were read again posted
    // none for the displays, as that table was still marked from the burst.
    EXPECT_EQ(TakePosted(Core::QK_EVENT_DISPLAYS_DIRTY), 1);

    // A hot-plug marks only the displays.
    s->GetAllDisplays();
    const EventArgs hotplug{Core::QK_EVENT_GD_HOTPLUG, 0, 0};
    s->OnEvent(&hotplug);
    EXPECT_EQ(TakePosted(Core::QK_EVENT_DISPLAYS_DIRTY), 1);
    EXPECT_EQ(TakePosted(Core::QK_EVENT_GPUS_DIRTY), 0);
}

TEST_F(SystemServicesTest, PausedGettersAnswerWithoutTheLibrary) {
    auto s = Over(Machine({Gpu("A", 3)}, {Display(0)}));
    ASSERT_EQ(s->GetGPUs().size(), 1u);
    s->Pause();
    // Pausing is announced like a change, so readers come back and get the paused answers. The
    // table was read just before, which is why there is a notice to count.
    EXPECT_EQ(TakePosted(Core::QK_EVENT_GPUS_DIRTY), 1);
    EXPECT_TRUE(s->GetGPUs().empty());
    EXPECT_TRUE(s->GetAllDisplays().empty());
    EXPECT_TRUE(s->Is64bitOS());
    // 0 is the answer while paused and not a fact about the system: the same getter gives 4 after
    // Unpause(). Is64bitOS() keeps its answer either way.
    EXPECT_EQ(s->GetOSType(), 0);
    EXPECT_EQ(s->GetGPUAdapterIndex(Core::MakeBDF(3, 0, 0)), -1);
    EXPECT_EQ(s->GetGPU(Core::MakeBDF(3, 0, 0)).bdf, -1);
    s->Unpause();
    // The GPU comes back without a new machine or event, so pausing must not leave the empty list
    // behind as the table's content.
    EXPECT_EQ(s->GetGPUs().size(), 1u);
    EXPECT_EQ(s->GetOSType(), 4);
}

TEST_F(SystemServicesTest, AdaptiveSleepServiceCountsWhileRunningOrStarting) {
    // Only "running" and "start-pending" give 1. A service that is stopping or paused gives 0,
    // just like one that isn't in the list.
    const struct {
        const char* services;
        int32_t expected;
    } cases[] = {
        {R"({"AdaptiveSleepService": {"state": "running"}})", 1},
        {R"({"AdaptiveSleepService": {"state": "start-pending"}})", 1},
        {R"({"AdaptiveSleepService": {"state": "stop-pending"}})", 0},
        {R"({"AdaptiveSleepService": {"state": "paused"}})", 0},
        {R"({"AdaptiveSleepService": {"state": "stopped"}})", 0},
        {R"({"OtherService": {"state": "running"}})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.services);
        auto s = Over(Machine({Gpu("A", 3)}, {}, std::string(R"(, "services": )") + c.services));
        EXPECT_EQ(s->GetVL7ServiceStatus(), c.expected);
        // While paused, the answer is 0 even for the cases that gave 1 just before.
        s->Pause();
        EXPECT_EQ(s->GetVL7ServiceStatus(), 0);
    }
}

TEST_F(SystemServicesTest, DriverPackageVersionAndInGameInterface) {
    // A driver version is mapped to a package number, and the in-content interface depends on that
    // number: 201720 is too old and 201750 is enough. Text that isn't a version gives -1, which
    // also counts as too old.
    struct Case {
        const char* version;
        bool forced;
        int expected;
        bool inContent;
    } cases[] = {
        {"16.1.0", false, 201600, false}, {"17.0.0", false, 201720, false}, {"17.2.0", false, 201750, true},
        {"18.0.0", false, 201830, true},  {"26.12.1", false, 201850, true}, {"bad", false, -1, false},
        {"16.1.0", true, 201850, true},
    };
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The value is written for each case, 0 as well as 1, so none depends on what the registry
        // held before. When it is 1, driver 16.1.0 is reported as 201850 and not as 201600.
        const DWORD forced = c.forced ? 1 : 0;
        RegSetValueExW(key, u"ForceOmnipakToLatest", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&forced),
                       sizeof forced);
        // The service is made only after the registry value is set, and anew for each case, so it
        // can't carry over a version worked out under the previous setting.
        auto s = Over(Machine({Gpu("A", 3)}, {Display(0)}, "", c.version));
        EXPECT_EQ(s->GetOmnipakVersion(), c.expected);
        EXPECT_EQ(s->IsInContentUISupported(), c.inContent);
    }
    // The last case leaves the override at 1 in the user's registry. If it stayed, later tests
    // that ask for the package version would get the latest one whatever their driver.
    RegDeleteValueW(key, u"ForceOmnipakToLatest");
    RegCloseKey(key);
}

TEST_F(SystemServicesTest, GameRecordIsKeptWholeAndShortOnesAreIgnored) {
    SystemServices s;
    EXPECT_EQ(s.GetGameInfo().SteamId, -1);
    Core::GameInfo sent;
    sent.SteamId = 570;
    sent.uPlayID = -1;
    sent.AppId = 4242;
    // sizeof the literal includes its terminator, so five units are copied.
    std::memcpy(sent.AppName, u"Game", sizeof u"Game");
    sent.desktopWidth = 1920;
    sent.InGame = 1;
    // The event points to this structure and the structure to sent, so both must stay alive until
    // OnEvent() returns.
    COPYDATASTRUCT record{0, sizeof sent, &sent};
    const EventArgs game{0x406, 0, reinterpret_cast<int64_t>(&record)};
    s.OnEvent(&game);
    const Core::GameInfo kept = s.GetGameInfo();
    // Comparing the raw bytes covers each field, including those the test never set.
    EXPECT_EQ(std::memcmp(&kept, &sent, sizeof sent), 0);

    Core::GameInfo other = sent;
    other.SteamId = 1;
    // The SteamId lies well inside the shortened length, so a service that copied what did arrive
    // would now report 1 instead of 570.
    COPYDATASTRUCT shortRecord{0, sizeof other - 1, &other};
    const EventArgs cut{0x406, 0, reinterpret_cast<int64_t>(&shortRecord)};
    s.OnEvent(&cut);
    EXPECT_EQ(s.GetGameInfo().SteamId, 570);
}

} // namespace
