/*
 * Exercises driver start-up from adapters to GPU handles, and the queries those handles then
 * accept. Most cases describe the adapters and any settings first and call Init() after that; the
 * version, function table, GPU count and handles it yields are then checked, while Messages()
 * shows what the driver reported. The driver is a single process-wide instance, so a test that
 * starts it twice must tear it down through DllMain in between. Two further tests need no started
 * driver: they call the client-settings adjustment and the GPU comparison directly.
 */
#include "DriverFixture.h"
#include "api/NameHash.h"
#include "api/HostCallbacks.h"
#include "core/Device.h"
#include "api/PhysicalGpu.h"
#include "api/GpuSettings.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace apitest;

// Reaches the driver as a client would, through the slots of the returned table. The slots are
// const void pointers, so const_cast has to drop the const before reinterpret_cast can make a
// function pointer. Slot order is part of the contract: a reordered table would call the wrong
// function here.
class IcdInitTest : public DriverTest {
protected:
    GR_RESULT Info(GR_PHYSICAL_GPU gpu, GR_ENUM type, GR_SIZE* size, void* data) {
        return reinterpret_cast<PFN_grGetGpuInfo>(const_cast<void*>(table[0]))(gpu, type, size, data);
    }
    GR_RESULT Extension(GR_PHYSICAL_GPU gpu, const char* name) {
        return reinterpret_cast<PFN_grGetExtensionSupport>(const_cast<void*>(table[1]))(gpu, name);
    }
};

// Uses the two-step query protocol: a call with null data writes the needed size, and a second
// call with that size fills the buffer.
TEST_F(IcdInitTest, ANewestGenerationGpuIsOfferedWhenItsLevelIsAllowed) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    EXPECT_EQ(version, 0x19000u);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(count, 1u);
    ASSERT_NE(gpus[0], nullptr);

    GR_SIZE size = 0;
    EXPECT_EQ(Info(gpus[0], GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, &size, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 320u);
    // The 0xAB fill makes untouched bytes recognisable afterwards; a zeroed buffer could not tell
    // a skipped byte from one written as zero.
    std::vector<unsigned char> props(320, 0xAB);
    ASSERT_EQ(Info(gpus[0], GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, &size, props.data()), GR_RESULT_SUCCESS);
    uint32_t word = 0;
    // Fields are copied out by byte offset, which avoids alignment and aliasing trouble and pins
    // the record's binary layout as well as its values.
    std::memcpy(&word, props.data(), 4);
    EXPECT_EQ(word, 0x19000u);
    std::memcpy(&word, props.data() + 8, 4);
    EXPECT_EQ(word, 0x1EB5u);
    // Bytes the record leaves as they were.
    EXPECT_EQ(props[0x118], 0xAB);
    // 0x13F is 319, the last byte of the 320-byte record.
    EXPECT_EQ(props[0x13F], 0xAB);
    uint64_t largestUpdate = 0;
    std::memcpy(&largestUpdate, props.data() + 0x120, 8);
    EXPECT_EQ(largestUpdate, 0x8000u);
}

TEST_F(IcdInitTest, WithDefaultSettingsNoGenerationIsOffered) {
    // The highest offered level defaults to 4, and the older levels have no
    // hardware layer in this driver.
    UseAdapters({Gpu(141), Gpu(110)});
    // An empty GPU list is not an error: start-up still succeeds and reports a count of zero.
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    EXPECT_EQ(count, 0u);
}

TEST_F(IcdInitTest, InternalEnginesAreOfferedTheNewestGenerationButNeverAnOlderOne) {
    UseAdapters({Gpu(110), Gpu(141)});
    // The raised level is set at index 0, where the 110 sits, and that GPU is still not offered.
    // The 141 at index 1 gets no setting of its own and comes in through the engine name.
    SetSetting(0, "#914671777", "5");
    const GR_APPLICATION_INFO app{"Tool", 1, "QvxInternal", 1, 0};
    ASSERT_EQ(Init(&app), GR_RESULT_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Gr::Driver::Instance()->EngineId(), 3u);
    // GPU indices count the offered GPUs, not the adapters: the 141 was the second adapter but is
    // GPU 0, since the first was dropped.
    EXPECT_EQ(Gr::Driver::Instance()->Gpu(0)->properties.gfxIpLevel, 5u);
}

TEST_F(IcdInitTest, ASecondInitIsRefusedAndTheFirstHandlesStayValid) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    GR_PHYSICAL_GPU first = gpus[0];
    // 99 is a sentinel: finding it unchanged after the refused call shows that the count was not
    // written.
    GR_UINT32 again = 99;
    const void* const* table2 = nullptr;
    GR_PHYSICAL_GPU more[GR_MAX_PHYSICAL_GPUS] = {};
    // Calls IcdInit directly with separate table, count and handle outputs, so that the fixture's
    // results from the first start stay available for the check below.
    EXPECT_EQ(Gr::IcdInit(nullptr, nullptr, &version, &table2, &again, more), GR_RESULT_ERROR_ALREADY_INITIALIZED);
    EXPECT_EQ(again, 99u);
    GR_SIZE size = 0;
    EXPECT_EQ(Info(first, GR_INFO_TYPE_PHYSICAL_GPU_PERFORMANCE, &size, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 20u);
}

// Host callbacks are plain function pointers with no user data, so these counters have to be
// globals. They outlive a single test, which is why a test resets a counter before relying on its
// exact value.
int g_failingAllocs = 0;
void* FailingAlloc(GR_SIZE, GR_SIZE, GR_ENUM) {
    ++g_failingAllocs;
    return nullptr;
}
// Goes up for each allocation request and down for each free, so zero after teardown means that
// the two balanced.
int g_liveBlocks = 0;
void* CountingAlloc(GR_SIZE size, GR_SIZE alignment, GR_ENUM) {
    ++g_liveBlocks;
    return Gr::DefaultAlloc(size, alignment);
}
void CountingFree(void* p) {
    --g_liveBlocks;
    Gr::DefaultFree(p);
}

TEST_F(IcdInitTest, AFailedInitLeavesNothingBehindSoALaterOneSucceeds) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    // Every allocation fails and there is no message callback, so start-up has to unwind without a
    // host to report to.
    const GR_HOST_CALLBACKS failing{nullptr, &FailingAlloc, &CountingFree};
    EXPECT_EQ(Init(nullptr, &failing), GR_RESULT_ERROR_OUT_OF_MEMORY);
    EXPECT_GT(g_failingAllocs, 0);
    EXPECT_EQ(Gr::Driver::Instance(), nullptr);

    // The failing set shares CountingFree, so a free during the failed attempt would have moved
    // the counter; the balance has to start from zero here.
    g_liveBlocks = 0;
    const GR_HOST_CALLBACKS counting{&Record, &CountingAlloc, &CountingFree};
    ASSERT_EQ(Init(nullptr, &counting), GR_RESULT_SUCCESS);
    EXPECT_EQ(count, 1u);
    // Without this check the zero after detach would also hold if the host's allocator had never
    // been used.
    EXPECT_GT(g_liveBlocks, 0);
    // Process detach frees every block through the allocator that made it.
    Gr::DllMain(nullptr, 0, nullptr);
    EXPECT_EQ(g_liveBlocks, 0);
    EXPECT_EQ(Gr::Driver::Instance(), nullptr);
}

TEST_F(IcdInitTest, GpuInfoSizesAreCheckedAtTheirExactEdge) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    // The buffer is larger than the 320-byte record, so data[320] can reveal a write one byte past
    // its end.
    std::vector<unsigned char> data(400, 0xCD);
    GR_SIZE size = 319;
    EXPECT_EQ(Info(gpus[0], GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, &size, data.data()),
              GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    // On a short buffer the caller's size stays at 319 and is not replaced by the needed 320,
    // which appears only in the message; the data stays untouched too.
    EXPECT_EQ(size, 319u);
    EXPECT_EQ(data[0], 0xCD);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 51u);
    EXPECT_EQ(Messages()[0].text, "Insufficient amount of memory was provided to retrieve data in grGetGpuInfo. "
                                  "Need 320 bytes, but only 319 bytes were provided.");
    size = 320;
    EXPECT_EQ(Info(gpus[0], GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, &size, data.data()), GR_RESULT_SUCCESS);
    EXPECT_EQ(data[320], 0xCD);

    // Emptied so that the indices below count only the messages of the next four calls.
    Messages().clear();
    EXPECT_EQ(Info(gpus[0], GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, nullptr, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Info(gpus[0], 0x12345, &size, nullptr), GR_RESULT_ERROR_INVALID_VALUE);
    // A known type that does not apply to a GPU returns the same result as an unknown number; only
    // the message tells the two apart.
    EXPECT_EQ(Info(gpus[0], GR_INFO_TYPE_MEMORY_HEAP_PROPERTIES, &size, nullptr), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Info(nullptr, GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, &size, nullptr), GR_RESULT_ERROR_INVALID_HANDLE);
    // Four calls failed but only three messages arrived: the null handle is refused without one.
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[0].text, "The pDataSize pointer is NULL in grGetGpuInfo.");
    EXPECT_EQ(Messages()[1].text, "Invalid object info type (0x12345) requested in grGetGpuInfo.");
    EXPECT_EQ(Messages()[2].code, 147u);
    EXPECT_EQ(Messages()[2].text,
              "Info type GR_INFO_TYPE_MEMORY_HEAP_PROPERTIES is unavailable for the GR_PHYSICAL_GPU object.");
}

TEST_F(IcdInitTest, QueuePropertiesCountTheDedicatedEntryOnlyWhenTheSizeAsksForIt) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    GR_SIZE size = 0;
    ASSERT_EQ(Info(gpus[0], GR_INFO_TYPE_PHYSICAL_GPU_QUEUE_PROPERTIES, &size, nullptr), GR_RESULT_SUCCESS);
    // Universal, compute, DMA and timer (both extensions are on by default).
    EXPECT_EQ(size, 4 * sizeof(GR_PHYSICAL_GPU_QUEUE_PROPERTIES));
    // One slot more than the query announced. The size passed below is still that of four entries,
    // so the fifth lies outside what the call is told it may fill.
    GR_PHYSICAL_GPU_QUEUE_PROPERTIES entries[5] = {};
    ASSERT_EQ(Info(gpus[0], GR_INFO_TYPE_PHYSICAL_GPU_QUEUE_PROPERTIES, &size, entries), GR_RESULT_SUCCESS);
    EXPECT_EQ(entries[0].queueType, static_cast<GR_ENUM>(GR_QUEUE_UNIVERSAL));
    EXPECT_EQ(entries[0].queueCount, 1u);
    EXPECT_EQ(entries[1].queueType, static_cast<GR_ENUM>(GR_QUEUE_COMPUTE));
    EXPECT_EQ(entries[2].queueType, static_cast<GR_ENUM>(GR_EXT_QUEUE_DMA));
    EXPECT_EQ(entries[3].queueType, static_cast<GR_ENUM>(GR_EXT_QUEUE_TIMER));
}

TEST_F(IcdInitTest, ExtensionSupportFollowsTheSettingsAndRecordsWhatWasAsked) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    SetSetting(0, "#3259021936", "2"); // the DMA extension wants exactly 1
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    Gr::PhysicalGpu* gpu = Gr::PhysicalGpu::FromHandle(gpus[0]);
    EXPECT_EQ(Extension(gpus[0], "GR_BORDER_COLOR_PALETTE"), GR_RESULT_SUCCESS);
    EXPECT_EQ(Extension(gpus[0], "GR_DMA_QUEUE"), GR_RESULT_UNSUPPORTED);
    EXPECT_EQ(Extension(gpus[0], "GR_PERF_PROFILE"), GR_RESULT_UNSUPPORTED);
    EXPECT_EQ(Extension(gpus[0], "GR_OBJECT_MIGRATION"), GR_RESULT_UNSUPPORTED);
    // The trailing space makes this a different name: names have to match in full, not by prefix.
    EXPECT_EQ(Extension(gpus[0], "GR_BORDER_COLOR_PALETTE "), GR_RESULT_UNSUPPORTED);
    // Five names were asked but a single bit is set, 1u << 1 = 2, so not every query leaves a mark
    // in the mask.
    EXPECT_EQ(gpu->queriedMask.load(), 1u << 1);
    // One message for each of the four refused names; the supported one adds none.
    ASSERT_EQ(Messages().size(), 4u);
    EXPECT_EQ(Messages()[0].severity, static_cast<GR_ENUM>(GR_DBG_MSG_WARNING));
    EXPECT_EQ(Messages()[0].code, 530u);
    EXPECT_EQ(Messages()[0].text, "Extension \"GR_DMA_QUEUE\" is unsupported.");
    EXPECT_EQ(Extension(gpus[0], nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Messages().back().text, "The pExtName pointer is NULL in grGetExtensionSupport.");
}

TEST_F(IcdInitTest, ApplicationNamesAreCopiedCutAndHashedWithSignedBytes) {
    UseAdapters({Gpu(141)});
    // 142 characters in all. The copy keeps 127, so the trailing "%s" falls in the part that is
    // cut off.
    const std::string longName = std::string(140, 'a') + "%s";
    const GR_APPLICATION_INFO app{longName.c_str(), 0, "Battlefield", 0, 0x400000};
    ASSERT_EQ(Init(&app), GR_RESULT_SUCCESS);
    const Gr::Driver* d = Gr::Driver::Instance();
    EXPECT_EQ(std::string(d->AppInfo().pAppName), std::string(127, 'a'));
    EXPECT_EQ(d->AppInfo().apiVersion, 0x400000u);
    // "Battlefield" is the engine here, not the application, and gives no application id. The
    // second start passes it as the application name and gets id 4.
    EXPECT_EQ(d->ApplicationId(), 0u);
    // Reason 0 is process detach. Without it the next Init would be refused as already
    // initialised.
    Gr::DllMain(nullptr, 0, nullptr);

    const GR_APPLICATION_INFO bf{"Battlefield", 0, "50%s", 0, 0};
    ASSERT_EQ(Init(&bf), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::Driver::Instance()->ApplicationId(), 4u);
    // The percent sign has to come through literally: names are data and must not be used as a
    // format string.
    EXPECT_STREQ(Gr::Driver::Instance()->AppInfo().pEngineName, "50%s");
}

// The platform's public settings carry the overlay's two lines (names as
// arguments, cut to the line) and the cleared limit pair once the GPU is
// initialised.
TEST_F(IcdInitTest, ThePublicSettingsCarryTheOverlayLines) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    const GR_APPLICATION_INFO app{"Game", 0, "Engine 50%s", 0, 0};
    ASSERT_EQ(Init(&app), GR_RESULT_SUCCESS);
    ASSERT_EQ(count, 1u);
    // The block is read at fixed byte offsets because its layout is what matters. The lines start
    // at 0x25 and 0x62, 61 bytes apart, which is room for 60 characters and a terminator.
    const auto* bytes = reinterpret_cast<const unsigned char*>(
        Gr::PhysicalGpu::FromHandle(gpus[0])->platformDevice->GetClientSettings());
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 0x25), "Rendered by Brovel (ICD v0268.0)");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 0x62), "Game (Engine 50%s)");
    // Starts with all bits set, so a zero afterwards can only have come from the block.
    uint64_t limits = ~0ull;
    std::memcpy(&limits, bytes + 0xAC, sizeof limits);
    EXPECT_EQ(limits, 0u);
}

// The application line: a line that holds text already is kept; a long name
// fills it to its 60 characters and leaves no room for the engine.
// Application 1's words change only while adjustments are on.
TEST(ClientAdjustments, LinesAreKeptOrCutAndApplicationOnesWordsFollowTheSwitch) {
    Gr::GpuSettings settings;
    settings.SetDefaults();
    // The default must be on, because the calls before the loop run with it and the loop then sets
    // both states explicitly.
    ASSERT_EQ(settings.Word(Gr::GpuSettings::AppAdjustments), 1u);
    Platform::ClientSettings block{};
    auto* bytes = reinterpret_cast<unsigned char*>(&block);
    std::strcpy(reinterpret_cast<char*>(bytes + 0x62), "Mine");
    Gr::AdjustClientSettings(&block, settings, 0, "Game", "Engine");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 0x62), "Mine");

    const Platform::ClientSettings empty{};
    // Each case needs a cleared block: a line that already holds text is kept, so leftovers from
    // the previous call would hide the new result.
    block = empty;
    const std::string longName(127, 'n');
    Gr::AdjustClientSettings(&block, settings, 0, longName.c_str(), "Engine");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 0x62)), std::string(60, 'n'));
    block = empty;
    Gr::AdjustClientSettings(&block, settings, 0, nullptr, "Engine");
    // With no application name the engine part still stands, including the space that would have
    // separated the two.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 0x62), " (Engine)");
    block = empty;
    Gr::AdjustClientSettings(&block, settings, 0, nullptr, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 0x62), "") << "no name, no line";

    for (uint32_t adjustments : {1u, 0u}) {
        settings.SetWord(Gr::GpuSettings::AppAdjustments, adjustments);
        block = empty;
        block.words[41] = 0x7F;
        Gr::AdjustClientSettings(&block, settings, 1, "Game", nullptr);
        // 0x7F becomes 0x5F: only bit 0x20 is cleared and the other bits stay. Starting from zero
        // would not show this.
        EXPECT_EQ(block.words[41], adjustments == 1 ? 0x5Fu : 0x7Fu) << adjustments;
        EXPECT_EQ(block.words[3], adjustments == 1 ? 1u : 0u) << adjustments;
    }
}

TEST_F(IcdInitTest, OlderKernelInterfaceOffersTheSameGpu) {
    // The false argument selects the older kernel interface; the other tests leave it at its
    // default.
    UseAdapters({Gpu(141)}, false);
    OfferNewest(0);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    EXPECT_EQ(count, 1u);
}

std::vector<GR_ENUM> g_allocTypes;
void* TypeRecordingAlloc(GR_SIZE size, GR_SIZE alignment, GR_ENUM type) {
    g_allocTypes.push_back(type);
    return Gr::DefaultAlloc(size, alignment);
}

TEST_F(IcdInitTest, ThePlatformAllocatesThroughTheHostWithTheDriversTypes) {
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    // The list is global and shared with the version-edge test, so it is emptied before the start
    // whose types are checked.
    g_allocTypes.clear();
    const GR_HOST_CALLBACKS host{&Record, &TypeRecordingAlloc, &Gr::DefaultFree};
    ASSERT_EQ(Init(nullptr, &host), GR_RESULT_SUCCESS);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(g_allocTypes.empty());
    bool internal = false;
    for (GR_ENUM type : g_allocTypes) {
        // Platform types with bit 31 set never reach the host untranslated.
        EXPECT_EQ(type & 0x80000000u, 0u) << type;
        internal = internal || type == GR_ALLOC_TYPE_INTERNAL;
    }
    EXPECT_TRUE(internal);
}

// The engine that brings its own allocator gets it from its version 0xC00000
// on: one version before, the platform still allocates through the host.
TEST_F(IcdInitTest, TheOwnAllocatorEngineKeepsTheHostsAllocatorBelowItsVersionEdge) {
    // Checked at compile time, so a change to the hash function or to the spelling of the name
    // fails the build rather than quietly testing an ordinary engine.
    static_assert(Gr::HashName("BZUh0m") == 0x22916FE7u, "the engine name of the rule");
    UseAdapters({Gpu(141)});
    OfferNewest(0);
    const GR_HOST_CALLBACKS host{&Record, &TypeRecordingAlloc, &Gr::DefaultFree};
    size_t hostBlocks[2] = {};
    // The two sides of the edge: 0xBFFFFF is 0xC00000 - 1.
    const GR_UINT32 versions[2] = {0xBFFFFF, 0xC00000};
    for (int i = 0; i < 2; ++i) {
        g_allocTypes.clear();
        const GR_APPLICATION_INFO app{"Game", 0, "BZUh0m", versions[i], 0};
        ASSERT_EQ(Init(&app, &host), GR_RESULT_SUCCESS) << versions[i];
        // Read before the detach, so that only requests made during start-up are counted.
        hostBlocks[i] = g_allocTypes.size();
        Gr::DllMain(nullptr, 0, nullptr);
    }
    // The two runs are compared with each other rather than with fixed numbers, so the test
    // survives changes in how many blocks start-up needs.
    EXPECT_GT(hostBlocks[0], hostBlocks[1]) << "the platform's blocks leave the host at 0xC00000";
    EXPECT_GT(hostBlocks[1], 0u) << "the driver's own blocks stay the host's";
}

TEST_F(IcdInitTest, GpuPairCompatibilityPassesThePlatformsAnswer) {
    UseAdapters({Gpu(141), Gpu(141, 20)});
    OfferNewest(0);
    OfferNewest(1);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    ASSERT_EQ(count, 2u);
    auto f = reinterpret_cast<PFN_grGetGpuPairCompatibility>(const_cast<void*>(table[3]));
    // Starts non-zero so that the clearing is visible even though the call returns an error.
    uint32_t word = 0xFFFFFFFF;
    // The Windows device compares no GPUs yet: "unavailable", and the record's
    // word is cleared.
    EXPECT_EQ(f(gpus[0], gpus[1], &word), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(f(gpus[0], gpus[1], nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(f(gpus[0], nullptr, &word), GR_RESULT_ERROR_INVALID_HANDLE);
}

TEST(GpuOrdering, ComparisonFollowsTheRule) {
    Gr::PhysicalGpu a, b;
    const uint32_t byDisplayThenPerformance[4] = {2, 1, 1, 1};
    EXPECT_EQ(Gr::Driver::Compare(a, b, byDisplayThenPerformance), 0);
    a.displayAttached = 1;
    EXPECT_EQ(Gr::Driver::Compare(a, b, byDisplayThenPerformance), 1);
    EXPECT_EQ(Gr::Driver::Compare(b, a, byDisplayThenPerformance), -1);
    // Levels the first criterion; from here on only performance can decide.
    b.displayAttached = 1;
    // Performance: f = 10 x_b / x_a, g = 10 y_b / y_a; a is ahead when f + g < 20
    // equals the preferred outcome.
    a.performance[0] = 20;
    a.performance[1] = 20;
    b.performance[0] = 10;
    // 19 brings in the integer division: 10 * 19 / 20 is 9.5 and counts as 9.
    b.performance[1] = 19;
    EXPECT_EQ(Gr::Driver::Compare(a, b, byDisplayThenPerformance), 1); // 5 + 9 < 20
    b.performance[0] = 20;
    b.performance[1] = 20;
    // Equal figures give 10 + 10 = 20, which the formula alone would rank as behind, so the tie
    // has to be recognised separately.
    EXPECT_EQ(Gr::Driver::Compare(a, b, byDisplayThenPerformance), 0); // equal figures
    b.performance[1] = 21;
    // 10 * 21 / 20 is 10.5 and truncates to 10, so the sum is still 20 and a falls behind b.
    EXPECT_EQ(Gr::Driver::Compare(a, b, byDisplayThenPerformance), -1); // 10 + 10 is not below 20
    // The performance figures still differ at this point, 20 against 21, yet this rule yields a
    // tie.
    const uint32_t other[4] = {3, 0, 1, 1};
    EXPECT_EQ(Gr::Driver::Compare(a, b, other), 0);
}

} // namespace
