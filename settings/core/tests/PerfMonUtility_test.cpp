// Performance figures over GPUs of each tuning interface generation: the
// figures and their unit conversions, the refresh interval at its edge, the
// frame-rate clamp and frame-metrics start, the probes that keep their
// answer, and the system figures.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "DisplayLibrary.h"
#include "FrameMetricsSources.h"
#include "PerfMonUtility.h"
#include "ServiceLocator.h"
#include "SystemServices.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"

namespace {

using Core::PerfMonUtility;

// One GPU per bus number, no displays: GPU n is adapter n and bdf n << 8.
std::string Gpu(int bus, int version, const std::string& extra = "") {
    // The text is joined by hand, so extra must start with a comma and lands after the closed
    // "tuning" object. A key given again there, such as "powerW" in the refresh test, comes after
    // the fixed one, and that test relies on the later value counting.
    return R"({"name": "G", "vendorId": 7861, "bus": )" + std::to_string(bus) +
           R"(, "memoryMiB": 8192, "drift": false, "powerW": 180.5, "tuning": {"version": )" + std::to_string(version) +
           "}" + extra + "}";
}

void WriteMachine(const std::string& gpus) {
    // ASSERT_TRUE in a helper leaves only the helper: if the write fails, the calling test goes on
    // with the machine that was there before.
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                     R"({"gpus": [)" + gpus + R"(], "displays": []})"));
    // The order matters: the file must be in place before the library is marked dirty and its
    // context refreshed, or the figures asked for next would still be those of the earlier
    // machine.
    Core::DisplayLibrary::SetDirty();
    Core::DisplayLibrary::GetRefreshedContext();
}

class PerfMonUtilityTest : public ::testing::Test {
protected:
    // The library is bound once for the whole suite, so the tests share it and differ only in the
    // machine they write and the utility they make.
    static void SetUpTestSuite() { ASSERT_TRUE(Core::DisplayLibrary::Load()); }
    static void TearDownTestSuite() {
        Core::DisplayLibrary::Unload();
        Core::ServiceLocator::Teardown();
    }
    // Each call gives a utility that has no probe answers or figures yet, which the tests that
    // change the machine midway depend on. The topology source stays unset. The clock lambda reads
    // the fixture's member through this, so the utility must not outlive the fixture.
    std::unique_ptr<PerfMonUtility> Make() {
        PerfMonUtility::Sources sources;
        // Undoes the layout of Gpu(): bdf 0x400 is bus 4 and so adapter 4. This holds only while
        // the GPUs are listed with buses 0, 1, 2 and so on.
        sources.adapterIndex = [](int bdf) { return bdf >> 8; };
        sources.now = [this] { return now; };
        return std::make_unique<PerfMonUtility>(sources);
    }
    // Time in milliseconds that moves only when a test adds to it, so the edge of the refresh
    // interval can be hit exactly.
    int64_t now = 1'000'000'000;
};

TEST_F(PerfMonUtilityTest, FiguresOfEachInterfaceGeneration) {
    WriteMachine(Gpu(0, 5) + "," + Gpu(1, 6) + "," + Gpu(2, 7) + "," + Gpu(3, 8) + "," + Gpu(4, 0));
    auto p = Make();
    const struct {
        int version;
        bool fanSupported;
        int percent, rpm;
        float watts, celsius;
    } cases[] = {
        {5, true, 30, 990, 180.5f, 48.0f},
        {6, true, 30, 990, 180.5f, 48.0f},
        {7, true, 30, 990, 180.5f, 48.0f},
        // The snapshot gives whole watts and no fan share.
        {8, true, -1, 990, 180.0f, 48.0f},
    };
    // The bus doubles as the index into cases: bus 2 is the GPU written with version 7 and is
    // checked against cases[2]. The fifth GPU, with version 0, stays outside the loop because its
    // calls fail.
    for (int bus = 0; bus < 4; ++bus) {
        const auto& c = cases[bus];
        SCOPED_TRACE(c.version);
        const int bdf = bus << 8;
        EXPECT_EQ(p->CheckFanSpeedSupport(bdf), c.fanSupported);
        EXPECT_EQ(p->TuningApiVersion(bdf), c.version);
        EXPECT_TRUE(p->CheckPowerSupport(bdf));
        EXPECT_TRUE(p->CheckTemperatureSupport(bdf));
        EXPECT_TRUE(p->CheckUtilizationSupport(bdf));
        // Starting from 0 shows that the -1 expected for version 8 was really written by the call.
        int percent = 0, rpm = 0;
        EXPECT_TRUE(p->GetGpuFanSpeed(bdf, &percent, &rpm));
        EXPECT_EQ(percent, c.percent);
        EXPECT_EQ(rpm, c.rpm);
        float watts = 0, celsius = 0;
        EXPECT_TRUE(p->GetGpuPower(bdf, &watts));
        EXPECT_FLOAT_EQ(watts, c.watts);
        EXPECT_TRUE(p->GetGpuTemperature(bdf, &celsius));
        EXPECT_FLOAT_EQ(celsius, c.celsius);
        int engine = 0, memory = 0, activity = 0;
        EXPECT_TRUE(p->GetGpuActivity(bdf, &engine, &memory, &activity));
        // Gpu() sets only the power, so the clocks, the activity, the 990 rpm and the 48 degrees
        // are what the machine reports when its JSON doesn't name them.
        EXPECT_EQ(engine, 2400);
        EXPECT_EQ(memory, 2250);
        EXPECT_EQ(activity, 35);
    }

    // No usable interface: fan, temperature and clocks leave their outputs,
    // power is -1 and its probe fails on every call.
    const int none = 4 << 8;
    EXPECT_FALSE(p->CheckFanSpeedSupport(none));
    EXPECT_EQ(p->TuningApiVersion(none), 0);
    // 7 is a marker that none of the calls would produce here: still finding it afterwards proves
    // that the failed call wrote nothing.
    int percent = 7, rpm = 7;
    EXPECT_FALSE(p->GetGpuFanSpeed(none, &percent, &rpm));
    EXPECT_EQ(percent, 7);
    float celsius = 7;
    EXPECT_FALSE(p->GetGpuTemperature(none, &celsius));
    EXPECT_EQ(celsius, 7);
    // Power differs from the other figures: a failed call does write its output, so 0 has to turn
    // into -1.
    float watts = 0;
    EXPECT_FALSE(p->GetGpuPower(none, &watts));
    EXPECT_EQ(watts, -1.0f);
    EXPECT_FALSE(p->CheckPowerSupport(none));
    EXPECT_FALSE(p->CheckPowerSupport(none));
}

TEST_F(PerfMonUtilityTest, AFigureIsAskedAgainOnlyAfterTheRefreshInterval) {
    WriteMachine(Gpu(0, 6));
    auto p = Make();
    ASSERT_TRUE(p->CheckPowerSupport(0));
    float watts = 0;
    ASSERT_TRUE(p->GetGpuPower(0, &watts));
    EXPECT_FLOAT_EQ(watts, 180.5f);
    // The machine changes before the clock does, so an answer of 180.5 can only be the remembered
    // one and an answer of 18.5 only a new reading.
    WriteMachine(Gpu(0, 6, R"(, "powerW": 18.5)"));
    now += 1000;
    ASSERT_TRUE(p->GetGpuPower(0, &watts));
    EXPECT_FLOAT_EQ(watts, 180.5f) << "1,000 ms old: still served from memory";
    // Brings the age to 1,001 ms. Together with the step before, it fixes the comparison as
    // strictly greater than 1,000, so a change to "at least" would fail the earlier check.
    now += 1;
    ASSERT_TRUE(p->GetGpuPower(0, &watts));
    EXPECT_FLOAT_EQ(watts, 18.5f) << "older than 1,000 ms: read again (0x1280 is 18.5 W)";
}

TEST_F(PerfMonUtilityTest, FrameRateClampAndFrameMetricsStart) {
    // Each case on a source of its own: the library keeps a source running
    // that a utility no longer tracks.
    const struct {
        // Kept as text because it is pasted into the JSON as a number. 12345 is cut to 9999, 9999
        // passes unchanged, and 0 comes back as -1 although the call succeeds.
        const char* fps;
        int source;
        float expected;
    } cases[] = {{"12345", 2, 9999.0f}, {"9999", 3, 9999.0f}, {"0", 4, -1.0f}, {"59.5", 5, 59.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        WriteMachine(Gpu(0, 8, std::string(R"(, "fps": )") + c.fps));
        auto p = Make();
        float fps = 0;
        EXPECT_FALSE(p->GetFrameRate(0, c.source, &fps)) << "not started";
        EXPECT_EQ(fps, -1.0f);
        EXPECT_TRUE(p->CheckFrameMetricsSupport(0, c.source));
        // Moves the clock past the refresh interval, so the second reading can't be answered with
        // the -1 of the one made before the start.
        now += 1001;
        EXPECT_TRUE(p->GetFrameRate(0, c.source, &fps));
        EXPECT_FLOAT_EQ(fps, c.expected);
        EXPECT_TRUE(p->CheckFrameMetricsSupport(0, 0)) << "source 0: the capability alone";
    }
    auto p = Make();
    EXPECT_EQ(p->FindFrameMetricsSource(0), -1) << "no topology while the display services are absent";
}

// The frame-rate source over the system services' displays: the first
// display of the GPU that shows frames is found; a GPU showing none has no
// source, and a disconnected display or an unnumbered one is never probed.
TEST_F(PerfMonUtilityTest, FrameMetricsSourceFromTheSystemServicesDisplays) {
    const struct {
        const char* name;
        double fps;
        // Used as a yes or no: -1 means no source is found, while 0 stands for whatever video
        // source id the service gave the display.
        int expected;
    } cases[] = {{"frames shown", 60, 0}, {"no frames", 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written here and not through WriteMachine, which always leaves the display list empty.
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(
            valtor::machine::MachineJsonPath(),
            R"({"gpus": [)" + Gpu(3, 8, R"(, "fps": )" + std::to_string(c.fps)) +
                R"(], "displays": [{"name": "VLT", "manufacturer": "VLT", "productCode": 1, "serial": 7, "gpu": 0,
                   "connector": "HDMI", "current": {"width": 1920, "height": 1080}}]})"));
        Core::DisplayLibrary::SetDirty();
        Core::SystemServices services;
        const auto displays = services.GetAllQvxDisplays();
        ASSERT_EQ(displays.size(), 1u);
        const auto sources = Core::FrameMetricsSourcesOf(displays);
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0].bdf, 3 << 8);
        EXPECT_GE(sources[0].videoSourceId, 0);
        PerfMonUtility::Sources from;
        // The only GPU sits on bus 3 but is the first adapter, so the shift used in Make() would
        // give 3 where 0 is needed.
        from.adapterIndex = [](int) { return 0; };
        // Captures sources by reference, which holds because p is declared later in the same scope
        // and is destroyed first.
        from.topology = [&] { return sources; };
        PerfMonUtility p(from);
        EXPECT_EQ(p.FindFrameMetricsSource(3 << 8), c.expected < 0 ? -1 : sources[0].videoSourceId);
        EXPECT_EQ(p.FindFrameMetricsSource(4 << 8), -1) << "a GPU without displays";
    }

    // The three records differ in two places: the seventh argument is 0 only for the unplugged
    // one, and the first index is -1 only for the unnumbered one.
    Core::DisplayInfo connected(1, Core::QvxVendorId, {2, 2, 0, 0}, "A", 0, 0, 1, "");
    Core::DisplayInfo unplugged(1, Core::QvxVendorId, {3, 3, 0, 0}, "B", 0, 0, 0, "");
    Core::DisplayInfo unnumbered(1, Core::QvxVendorId, {-1, -1, 0, 0}, "C", 0, 0, 1, "");
    const auto sources = Core::FrameMetricsSourcesOf({connected, unplugged, unnumbered});
    // Only the unplugged display is dropped. The unnumbered one stays in the list with source id
    // -1, so whoever walks the list has to expect that value.
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].videoSourceId, 2);
    EXPECT_EQ(sources[1].videoSourceId, -1);
}

TEST_F(PerfMonUtilityTest, VideoMemoryProbeKeepsItsAnswer) {
    // Both GPUs have 8,192 MiB: 1,024 used is plausible, 9,000 used is not and makes the probe
    // fail.
    WriteMachine(Gpu(0, 8, R"(, "vramUsedMiB": 1024)") + "," + Gpu(1, 8, R"(, "vramUsedMiB": 9000)"));
    auto p = Make();
    EXPECT_TRUE(p->CheckVramSupport(0));
    int used = 0, total = 0;
    EXPECT_TRUE(p->GetVramUsage(0, &used, &total));
    EXPECT_EQ(used, 1024);
    EXPECT_EQ(total, 8192);
    EXPECT_FALSE(p->CheckVramSupport(1 << 8)) << "more used than there is";
    // With 10 MiB used, a new probe of the second GPU would succeed, so the failure that follows
    // comes from the remembered answer.
    WriteMachine(Gpu(0, 8, R"(, "vramUsedMiB": 1024)") + "," + Gpu(1, 8, R"(, "vramUsedMiB": 10)"));
    EXPECT_FALSE(p->CheckVramSupport(1 << 8)) << "probed once";
}

TEST_F(PerfMonUtilityTest, SystemFigures) {
    auto p = Make();
    // The processor's share needs time to pass between two samples.
    Sleep(100);
    // Starts outside the accepted range, so a call that returns true without writing the share
    // fails the next check.
    double cpu = -5;
    EXPECT_TRUE(p->GetCpuUsage(&cpu));
    EXPECT_GE(cpu, 0.0);
    EXPECT_LE(cpu, 100.0);
    // The cast cuts off any fraction: 37.0 equals its cast, while 37.5 would be compared with 37
    // and fail.
    EXPECT_EQ(cpu, static_cast<double>(static_cast<int>(cpu))) << "whole percent";
    int available = 0, total = 0;
    // The test sets up no memory sizes, so it can only check how the two figures relate, not their
    // values.
    EXPECT_TRUE(p->GetSystemMemory(&available, &total));
    EXPECT_GT(available, 0);
    EXPECT_GE(total, available);
}

} // namespace
