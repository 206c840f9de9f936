/*
 * Checks how API values become the platform's: aspects, states, object types, heap lists, copy
 * regions, memory views and trace options. Conversions that need a device, for its messages,
 * heaps, memory or presentation states, run on the WithDevice fixture; the others call the
 * functions directly. Several tests walk a table that includes the values just outside the
 * accepted range. Image states are tested in both directions, and the answers for some indices
 * depend on whether a driver is present, which is why they are split over two tests.
 */
#include "DriverFixture.h"
#include "api/GpuMemory.h"
#include "api/Messages.h"
#include "api/ResourceStates.h"
#include "api/Translation.h"

#include <vector>

namespace {

using namespace apitest;

using TranslationTest = WithDevice;

// The platform's numbers skip 3, so 0x1703 becomes 4 and the mapping is no plain subtraction. An
// unknown aspect also yields 0, the value of 0x1700, so the result code and the message are what
// tell the two apart.
TEST_F(TranslationTest, AspectsAreTranslatedAndAnUnknownOneIsReported) {
    const struct {
        GR_ENUM aspect;
        uint32_t platform;
        GR_RESULT result;
    } cases[] = {
        {0x1700, 0, GR_RESULT_SUCCESS},
        {0x1701, 1, GR_RESULT_SUCCESS},
        {0x1702, 2, GR_RESULT_SUCCESS},
        {0x1703, 4, GR_RESULT_SUCCESS},
        {0x1704, 5, GR_RESULT_SUCCESS},
        {0x16FF, 0, GR_RESULT_ERROR_INVALID_VALUE},
        {0x1705, 0, GR_RESULT_ERROR_INVALID_VALUE},
    };
    Gr::Device* core = Gr::ObjectAs<Gr::Device>(device);
    for (const auto& c : cases) {
        // Cleared for each case, so that the emptiness check below sees this call's message and
        // not an earlier one's.
        Messages().clear();
        GR_RESULT result = 0;
        EXPECT_EQ(Gr::TranslateAspect(core, c.aspect, "grCmdClearColorImage", &result), c.platform) << c.aspect;
        EXPECT_EQ(result, c.result) << c.aspect;
        EXPECT_EQ(Messages().empty(), c.result == GR_RESULT_SUCCESS) << c.aspect;
    }
    // Relies on 0x1705 being the last row of the table: its message is the one still held after
    // the loop.
    EXPECT_EQ(Messages().back().text, "Invalid image aspect (0x1705) is " GR_TEXT_GIVEN " in grCmdClearColorImage.");
}

TEST(Translation, ImageStatesComeBackAsTheStateThatNamesThem) {
    std::vector<GR_ENUM> states;
    for (GR_ENUM s = 0x1300; s <= 0x1311; ++s) {
        states.push_back(s);
    }
    // These three lie outside the run of 18 consecutive states above, so they are added by hand.
    states.insert(states.end(), {0x300100, 0x300101, 0x300102});
    for (GR_ENUM s : states) {
        const GR_ENUM back = Gr::TranslateImageStateBack(Gr::ImageStateIndex(s));
        // Both transfer directions share the transfer index.
        EXPECT_EQ(back, s == 0x1310 || s == 0x1311 ? 0x1300u : s) << std::hex << s;
    }
    // Without a driver, memory-only and presentation-only indices name no
    // image state; past the table nothing is named.
    for (uint32_t index : {2u, 6u, 16u, 21u, 22u, 25u, 30u, 31u}) {
        // Of these, 2, 21 and 22 do get a name once a driver is there, as
        // TheDriverNamesThePresentationStates expects; 30 stays unnamed in both tests.
        EXPECT_EQ(Gr::TranslateImageStateBack(index), 0xFFFFFFFFu) << index;
    }
}

// Every listed type is put to both predicates, so the sets must not overlap. Neighbouring numbers
// can fall on different sides, such as 0x20919 and 0x2091B for memory with 0x2091A between them
// for images, so a simple range check would not do.
TEST(Translation, ObjectTypeSets) {
    for (uint32_t t : {0x20903u, 0x20917u, 0x20919u, 0x2091Bu, 0x2091Cu, 0x210700u}) {
        EXPECT_TRUE(Gr::IsMemoryObjectType(t)) << std::hex << t;
        EXPECT_FALSE(Gr::IsImageObjectType(t)) << std::hex << t;
    }
    for (uint32_t t : {0x20904u, 0x2091Au, 0x210701u, 0x210901u, 0x310901u, 0x310902u}) {
        EXPECT_TRUE(Gr::IsImageObjectType(t)) << std::hex << t;
        EXPECT_FALSE(Gr::IsMemoryObjectType(t)) << std::hex << t;
    }
    EXPECT_FALSE(Gr::IsMemoryObjectType(GR_OBJECT_TYPE_CMD_BUFFER));
    EXPECT_FALSE(Gr::IsImageObjectType(GR_OBJECT_TYPE_QUEUE));
}

TEST_F(TranslationTest, TheDriverNamesThePresentationStates) {
    EXPECT_EQ(Gr::ImageStateIndex(0x200000), 21u);
    // Masking 0x7F200001 to 24 bits leaves 0x200001, which has index 22.
    EXPECT_EQ(Gr::ImageStateIndex(0x7F200001), 22u) << "the low 24 bits name it";
    EXPECT_EQ(Gr::ImageStateIndex(0x200002), 30u);
    EXPECT_EQ(Gr::TranslateImageStateBack(21), 0x200000u);
    EXPECT_EQ(Gr::TranslateImageStateBack(22), 0x200001u);
    // Here the way back is not the inverse of the way in: 0x200002 goes to index 30, yet index 2
    // is the one that comes back as 0x200002.
    EXPECT_EQ(Gr::TranslateImageStateBack(2), 0x200002u) << "no image state of its own";
    EXPECT_EQ(Gr::TranslateImageStateBack(30), 0xFFFFFFFFu);
}

TEST_F(TranslationTest, HeapFiltersSplitTheListedHeapsByCpuVisibility) {
    const Gr::Device& core = *Gr::ObjectAs<Gr::Device>(device);
    std::vector<uint32_t> platform;
    for (uint32_t h = 0; h < Platform::HeapCount; ++h) {
        platform.push_back(h);
    }
    // One heap index past the platform's is dropped rather than read.
    platform.push_back(Platform::HeapCount);
    // A filter can drop heaps but adds none, so outputs as long as the input are large enough.
    std::vector<uint32_t> all(platform.size()), visible(platform.size()), invisible(platform.size());
    const uint32_t n = static_cast<uint32_t>(platform.size());
    const uint32_t allCount = Gr::FilterHeaps(core, 0, n, platform.data(), all.data());
    const uint32_t visibleCount = Gr::FilterHeaps(core, 1, n, platform.data(), visible.data());
    const uint32_t invisibleCount = Gr::FilterHeaps(core, 2, n, platform.data(), invisible.data());
    EXPECT_EQ(allCount, core.ApiHeapCount());
    // Filter 1 keeps the CPU-visible heaps and filter 2 the rest, so together they must account
    // for each heap that filter 0 lists.
    EXPECT_EQ(visibleCount + invisibleCount, allCount);
    for (uint32_t i = 0; i < visibleCount; ++i) {
        // The filtered lists hold API heap indices, which must be turned back into platform ones
        // before the flags are read; bit 0 marks CPU visibility.
        EXPECT_NE(core.PlatformHeap(core.ApiHeapToPlatformHeap(visible[i])).flags & 1u, 0u);
    }
    for (uint32_t i = 0; i < invisibleCount; ++i) {
        EXPECT_EQ(core.PlatformHeap(core.ApiHeapToPlatformHeap(invisible[i])).flags & 1u, 0u);
    }
}

TEST(Translation, CopyRegionsTakeThePlatformsAspectsAndPackedPitches) {
    const GR_MEMORY_IMAGE_COPY memoryRegions[] = {
        {0x100, {0x1700, 2, 3}, {4, 5, 6}, {64, 32, 1}}, {0x200, {0x1701, 0, 0}, {0, 0, 0}, {8, 8, 2}},
        {0x300, {0x1702, 0, 0}, {0, 0, 0}, {1, 1, 1}},   {0x400, {0x1703, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {0x500, {0x1704, 0, 0}, {0, 0, 0}, {1, 1, 1}},   {0x600, {0x1705, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    };
    GfxIp::MemoryImageCopyRegion out[6] = {};
    // The 4 is the size of an element in bytes, from which the packed pitches are worked out.
    Gr::ConvertCopyRegions(6, memoryRegions, 4, out);
    EXPECT_EQ(out[0].gpuMemoryOffset, 0x100u);
    EXPECT_EQ(out[0].imageSubres.mipLevel, 2u);
    EXPECT_EQ(out[0].imageSubres.arraySlice, 3u);
    EXPECT_EQ(out[0].imageOffset.z, 6u);
    EXPECT_EQ(out[0].imageExtent.height, 32u);
    EXPECT_EQ(out[0].gpuMemoryRowPitch, 256u) << "4 bytes x 64";
    // Rows follow one another without padding, so a slice of 32 rows takes 256 x 32 = 8192 bytes.
    EXPECT_EQ(out[0].gpuMemoryDepthPitch, 256u * 32u);
    EXPECT_EQ(out[0].numSlices, 1u);
    // The last region's unknown aspect 0x1705 becomes 0; this conversion has no result through
    // which to report it.
    const uint32_t aspects[6] = {0, 1, 2, 4, 5, 0};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i].imageSubres.aspect, aspects[i]) << i;
    }

    // Apart from the aspects, the fields count from 1 to 13 without repeats, so a mix-up of source
    // and destination, or of two axes, would show as a wrong number.
    const GR_IMAGE_COPY imageRegion{{0x1702, 1, 2}, {3, 4, 5}, {0x1701, 6, 7}, {8, 9, 10}, {11, 12, 13}};
    GfxIp::ImageCopyRegion copy{};
    Gr::ConvertCopyRegions(1, &imageRegion, &copy);
    EXPECT_EQ(copy.srcSubres.aspect, 2u);
    EXPECT_EQ(copy.srcSubres.arraySlice, 2u);
    EXPECT_EQ(copy.srcOffset.y, 4u);
    EXPECT_EQ(copy.dstSubres.aspect, 1u);
    EXPECT_EQ(copy.dstSubres.mipLevel, 6u);
    EXPECT_EQ(copy.dstOffset.z, 10u);
    EXPECT_EQ(copy.extent.depth, 13u);
    EXPECT_EQ(copy.numSlices, 1u);
}

// A memory view keeps what it was given and names its memory's core object
// and state index; the states are checked at both ends of each range.
TEST_F(TranslationTest, MemoryViewsKeepTheirFieldsAndIndexTheirState) {
    GR_GPU_MEMORY mem = NewMemory();
    ASSERT_NE(mem, nullptr);
    const GR_MEMORY_VIEW_ATTACH_INFO given{mem, 0x40, 0x200, 16, 0x00020005, GR_MEMORY_STATE_DATA_TRANSFER};
    const Gr::MemoryView view = Gr::ConvertMemoryView(given);
    EXPECT_EQ(view.memory, Gr::ObjectAs<Gr::GpuMemory>(mem));
    EXPECT_EQ(view.offset, 0x40u);
    EXPECT_EQ(view.range, 0x200u);
    EXPECT_EQ(view.stride, 16u);
    EXPECT_EQ(view.format, 0x00020005u);
    EXPECT_EQ(view.stateIndex, 1u);

    // Indices do not follow the order of the states, and two states may share one: 0x1200 and
    // 0x120E both give 1.
    const struct {
        GR_ENUM state;
        uint32_t index;
    } states[] = {
        {0x11FF, Gr::InvalidStateIndex},
        {0x1200, 1},
        {0x1201, 7},
        {0x1207, 16},
        {0x120B, 4},
        {0x120C, 26},
        {0x120E, 1},
        {0x120F, Gr::InvalidStateIndex},
        {0x300000, 25},
        {0x300001, 3},
        {0x300002, Gr::InvalidStateIndex},
    };
    for (const auto& c : states) {
        // All but the state is left zero, which also covers a view with no memory object.
        GR_MEMORY_VIEW_ATTACH_INFO none{};
        none.state = c.state;
        const Gr::MemoryView converted = Gr::ConvertMemoryView(none);
        EXPECT_EQ(converted.memory, nullptr) << "null stays null";
        EXPECT_EQ(converted.stateIndex, c.index) << std::hex << c.state;
    }
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

// A trace's options set their flag bits and words, each option type at the
// edges of the range; the buffer size is widened, option 12 is a switch,
// types outside the range are skipped and a count without options gives none.
TEST(Translation, TraceOptionsSetTheirBitsAndWords) {
    std::vector<GR_PERF_EXPERIMENT_TRACE_OPTION> options;
    for (uint32_t i = 0; i <= 12; ++i) {
        options.push_back({0x400500 + i, 0x100 + i});
    }
    // One type below the range and one above it; either would disturb the flags or words checked
    // below if it were not skipped.
    options.push_back({0x4004FF, 1});
    options.push_back({0x40050D, 1});
    const GR_PERF_EXPERIMENT_TRACE_INFO info{0x400700, 3, options.size(), options.data()};
    const Platform::ThreadTraceInfo trace = Gr::ConvertPerfExperimentCreateInfo(info);
    EXPECT_EQ(trace.type, 0u);
    EXPECT_EQ(trace.shaderEngine, 3u);
    const Platform::ThreadTraceOptions& o = trace.options;
    // Thirteen options, 0 to 12, set one bit each: 0x1FFF.
    EXPECT_EQ(o.flags, 0x1FFFu);
    EXPECT_EQ(o.bufferSize, 0x100u);
    const uint32_t words[11] = {o.tokenMask, o.registerMask, o.shaderArray, o.computeUnit, o.value5, o.value6,
                                o.simdMask,  o.value8,       o.value9,      o.stageFlags,  o.value11};
    // Option 0 is the buffer size, so word i belongs to option i + 1 and holds 0x100 + i + 1.
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(words[i], 0x101 + i) << "option " << i + 1;
    }
    EXPECT_TRUE(o.flag12);

    // The flag bit records that option 12 was given, while its value sets the switch: with 0, bit
    // 12 is set and flag12 is false.
    const GR_PERF_EXPERIMENT_TRACE_OPTION off{0x40050C, 0};
    const Platform::ThreadTraceInfo streaming = Gr::ConvertPerfExperimentCreateInfo({0x400701, 0, 1, &off});
    EXPECT_EQ(streaming.type, 1u);
    EXPECT_EQ(streaming.options.flags, 1u << 12);
    EXPECT_FALSE(streaming.options.flag12);

    // A count of 4 with a null list must be taken as no options, not read through.
    const Platform::ThreadTraceInfo none = Gr::ConvertPerfExperimentCreateInfo({0x400700, 0, 4, nullptr});
    EXPECT_EQ(none.options.flags, 0u);
}

} // namespace
