// The queue decorator's submissions: the queue below gets a copy naming the
// command buffers, memories and fence below, each list translated on the
// stack up to its inline room and through one block of the platform's
// callbacks past it; a block that cannot be had fails the submission with
// -4 before the queue below hears of it.
#include "TestDoubles.h"

#include "core/GpuMemory.h"
#include "core/Queue.h"
#include "layers/decorators/CmdBufferDecorator.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/PlatformDecorator.h"
#include "layers/decorators/QueueDecorator.h"
#include "layers/decorators/SwapChainDecorator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// A queue below a decorator that keeps a deep copy of each submission it
// gets and answers with the test's value.
class SubmissionRecorder final : public IQueue {
public:
    // Counts are kept apart from the lists because a caller may give a count with a null list. The
    // vectors are empty for a null list and for a list of zero entries alike, so the two "Given"
    // flags tell these cases apart.
    struct Seen {
        uint32_t cmdBufferCount = 0;
        bool cmdBuffersGiven = false;
        std::vector<ICmdBuffer*> cmdBuffers;
        std::vector<CmdBufferOption> options;
        uint32_t memoryRefCount = 0;
        bool memoryRefsGiven = false;
        std::vector<GpuMemoryRef> memoryRefs;
        uint32_t secondaryRefCount = 0;
        std::vector<GpuMemoryRef> secondaryRefs;
        uint8_t passThrough[16] = {};
        uint32_t limitedMemoryCount = 0;
        std::vector<IGpuMemory*> limitedMemory;
        IFence* fence = nullptr;
    };

    void Destroy() override {}
    // Copies the arrays, not just the pointers to them: the decorator's translated lists live on
    // its stack or in a scratch block, so nothing the submission points at may be read once this
    // call has returned.
    Result Submit(const SubmitInfo& info) override {
        Seen s;
        s.cmdBufferCount = info.cmdBufferCount;
        s.cmdBuffersGiven = info.cmdBuffers != nullptr;
        if (info.cmdBuffers != nullptr) {
            s.cmdBuffers.assign(info.cmdBuffers, info.cmdBuffers + info.cmdBufferCount);
        }
        // The options have no count of their own; they run parallel to the command buffers, so
        // cmdBufferCount is the length of both lists.
        if (info.cmdBufferInfos != nullptr) {
            s.options.assign(info.cmdBufferInfos, info.cmdBufferInfos + info.cmdBufferCount);
        }
        s.memoryRefCount = info.memoryRefCount;
        s.memoryRefsGiven = info.memoryRefs != nullptr;
        if (info.memoryRefs != nullptr) {
            s.memoryRefs.assign(info.memoryRefs, info.memoryRefs + info.memoryRefCount);
        }
        s.secondaryRefCount = info.secondaryRefCount;
        if (info.secondaryRefs != nullptr) {
            s.secondaryRefs.assign(info.secondaryRefs, info.secondaryRefs + info.secondaryRefCount);
        }
        std::memcpy(s.passThrough, info.passThrough, sizeof(s.passThrough));
        s.limitedMemoryCount = info.limitedMemoryCount;
        if (info.limitedMemory != nullptr) {
            s.limitedMemory.assign(info.limitedMemory, info.limitedMemory + info.limitedMemoryCount);
        }
        s.fence = info.fence;
        // The record is stored whatever the answer will be, so the size of seen counts the calls
        // that got this far, including those answered with an error.
        seen.push_back(s);
        return answer;
    }
    Result WaitIdle() override { return Success; }
    Result SignalQueueSemaphore(IQueueSemaphore*) override { return Success; }
    Result WaitQueueSemaphore(IQueueSemaphore*) override { return Success; }
    Result KeyedMutexAcquireSync(IGpuMemory*, uint64_t, uint32_t) override { return Success; }
    Result KeyedMutexReleaseSync(IGpuMemory*, uint64_t) override { return Success; }
    Result SendOsNotification(const char16_t*, const char16_t*) override { return Success; }
    // A plain copy is enough here, as the tests compare the pointers in the structure and never
    // follow them.
    Result PresentDirect(const PresentDirectInfo& info) override {
        presents.push_back(info);
        return answer;
    }
    Result PresentSwapChain(const PresentSwapChainInfo& info) override {
        chainPresents.push_back(info);
        return answer;
    }
    Result Delay(float) override { return Success; }
    Result DelayAfterVsync(float, const IPrivateScreen*) override { return Success; }
    // Each call replaces the recorded ranges and fence, so only the last remap can be seen. A test
    // that wants to show that no call came must clear remaps first.
    Result RemapVirtualMemoryPages(uint32_t count, const VirtualMemoryRemapRange* ranges, IFence* fence) override {
        remaps.assign(ranges, ranges + count);
        remapFence = fence;
        return answer;
    }
    Result CopyVirtualMemoryPageMappings() override { return Success; }
    Result AssociateFenceWithLastSubmit(IFence*) override { return Success; }
    void SetExecutionPriority(uint32_t) override {}
    Result QueryAllocationCount(uint64_t*) const override { return Success; }
    uint32_t GetQueueType() const override { return 0; }
    uint32_t GetEngineType() const override { return 0; }
    Result QueryKernelContextInfo(void*) const override { return Success; }

    std::vector<Seen> seen;
    std::vector<PresentDirectInfo> presents;
    std::vector<PresentSwapChainInfo> chainPresents;
    std::vector<VirtualMemoryRemapRange> remaps;
    IFence* remapFence = nullptr;
    // Returned by submissions, both kinds of present and remaps; the other operations succeed
    // regardless. Tests set it to something other than Success to show that the decorator hands
    // back what it got.
    Result answer = Success;
};

// Stands for an object below: decorators only ever pass its address on.
template <typename T> T* Below(uintptr_t n) { return reinterpret_cast<T*>(n * 64); }

// A queue decorator over the recorder, owned by a device decorator whose
// platform decorator allocates through a counting allocator.
class QueueDecoratorTest : public ::testing::Test {
protected:
    // Each decorator takes the address of the one before it, and members are built in the order
    // they are declared, whatever this list says. The allocator must therefore stay first, with
    // the callbacks, platform, device and recorder ahead of the queue.
    QueueDecoratorTest()
        : callbacks(allocator.Callbacks()), platform(callbacks, nullptr, 0), device(&platform, nullptr),
          queue(&recorder, &device) {}

    // A decorator of kind D in front of the object below, kept for the test.
    template <typename D, typename I> I* Wrapped(I* below) {
        // The storage is held through a pointer per object, so growing keep moves the pointers and
        // not the decorators; an address handed out earlier stays valid until the fixture goes.
        keep.emplace_back(new unsigned char[sizeof(D)]);
        // Built in place in raw bytes that are later released as bytes, so D's destructor does not
        // run. The D* is converted to the interface pointer on return, which is what callers would
        // hand to the queue.
        return new (keep.back().get()) D(below, &device);
    }
    // Entry i fronts the object numbered first + i, so CmdBuffers(3, 100) gives decorators over
    // 100, 101 and 102, and a test can work out what should arrive below from the index alone.
    std::vector<ICmdBuffer*> CmdBuffers(uint32_t count, uintptr_t first) {
        std::vector<ICmdBuffer*> out;
        for (uint32_t i = 0; i < count; ++i) {
            out.push_back(Wrapped<Layers::CmdBufferDecorator>(Below<ICmdBuffer>(first + i)));
        }
        return out;
    }
    // Makes a new decorator on each call, even for the same n. A test that compares the
    // decorator's address later has to keep the pointer it got.
    IGpuMemory* Memory(uintptr_t n) { return Wrapped<Layers::GpuMemoryDecorator>(Below<IGpuMemory>(n)); }
    // Counts the recorded allocations of one kind. Blocks already given back still count, so this
    // is a running total: tests take it before a call and compare the difference, and use
    // Outstanding() to learn what is still held.
    uint64_t ScratchBlocks() {
        const std::vector<uint32_t> kinds = allocator.Kinds();
        return static_cast<uint64_t>(std::count(kinds.begin(), kinds.end(), 0x80000002u));
    }

    CountingAllocator allocator;
    AllocCallbacks callbacks;
    Layers::PlatformDecorator platform;
    Layers::DeviceDecorator device;
    SubmissionRecorder recorder;
    Layers::QueueDecorator queue;
    // Owns the bytes of the decorators made by Wrapped; they are not freed one by one but together
    // at the end of the test.
    std::vector<std::unique_ptr<unsigned char[]>> keep;
};

TEST_F(QueueDecoratorTest, ASubmissionReachesTheQueueBelowNamingTheObjectsBelow) {
    const std::vector<ICmdBuffer*> cmdBuffers = CmdBuffers(3, 100);
    // Kept in a variable because the test checks at the end that the caller's option still names
    // this decorator and not the object below.
    IGpuMemory* optionMemory = Memory(200);
    // The second option does not ask for its memory: only its flags go on.
    const CmdBufferOption options[3] = {{0x3, optionMemory}, {0x6, Memory(201)}, {0x1, nullptr}};
    // Each list draws its numbers from its own hundred, so an entry that ended up in the wrong
    // list would show as a wrong address.
    const GpuMemoryRef refs[2] = {{1, Memory(300)}, {0, Memory(301)}};
    const GpuMemoryRef secondary[1] = {{2, Memory(400)}};
    IGpuMemory* const limited[2] = {Memory(500), Memory(501)};
    IFence* fence = Wrapped<Layers::FenceDecorator>(Below<IFence>(600));

    SubmitInfo info{};
    info.cmdBufferCount = 3;
    info.cmdBuffers = cmdBuffers.data();
    info.cmdBufferInfos = options;
    info.memoryRefCount = 2;
    info.memoryRefs = refs;
    info.secondaryRefCount = 1;
    info.secondaryRefs = secondary;
    // Sixteen different bytes, 0xA0 to 0xAF, so a shifted or shortened copy would not compare
    // equal.
    for (uint8_t i = 0; i < 16; ++i) {
        info.passThrough[i] = static_cast<uint8_t>(0xA0 + i);
    }
    info.limitedMemoryCount = 2;
    info.limitedMemory = limited;
    info.fence = fence;
    const SubmitInfo before = info;

    // The same structure is submitted three times. This checks the answers and also that a
    // submission leaves its input fit for use again; the record examined below is that of the
    // third pass.
    for (const Result answer : {Success, ErrorIncompleteCommandBuffer, NotReady}) {
        recorder.answer = answer;
        EXPECT_EQ(queue.Submit(info), answer) << "the answer below comes back as it is";
    }
    ASSERT_EQ(recorder.seen.size(), 3u);
    const SubmissionRecorder::Seen& s = recorder.seen.back();
    EXPECT_EQ(s.cmdBufferCount, 3u);
    EXPECT_EQ(s.cmdBuffers,
              (std::vector<ICmdBuffer*>{Below<ICmdBuffer>(100), Below<ICmdBuffer>(101), Below<ICmdBuffer>(102)}));
    ASSERT_EQ(s.options.size(), 3u);
    // Bit 0 of the flags decides whether the memory goes on: 0x3 is binary 011 and keeps it, 0x6
    // is 110 and drops it although the caller gave one. The flags themselves arrive unchanged in
    // both cases.
    EXPECT_EQ(s.options[0].flags, 0x3u);
    EXPECT_EQ(s.options[0].memory, Below<IGpuMemory>(200));
    EXPECT_EQ(s.options[1].flags, 0x6u);
    EXPECT_EQ(s.options[1].memory, nullptr) << "bit 0 clear: the record carries its flags only";
    EXPECT_EQ(s.options[2].memory, nullptr) << "a missing memory stays missing";
    ASSERT_EQ(s.memoryRefs.size(), 2u);
    EXPECT_EQ(s.memoryRefs[0].flags, 1u);
    EXPECT_EQ(s.memoryRefs[0].memory, Below<IGpuMemory>(300));
    EXPECT_EQ(s.memoryRefs[1].flags, 0u);
    EXPECT_EQ(s.memoryRefs[1].memory, Below<IGpuMemory>(301));
    ASSERT_EQ(s.secondaryRefs.size(), 1u);
    EXPECT_EQ(s.secondaryRefs[0].flags, 2u);
    EXPECT_EQ(s.secondaryRefs[0].memory, Below<IGpuMemory>(400));
    EXPECT_EQ(s.limitedMemory, (std::vector<IGpuMemory*>{Below<IGpuMemory>(500), Below<IGpuMemory>(501)}));
    EXPECT_EQ(s.fence, Below<IFence>(600));
    EXPECT_EQ(std::memcmp(s.passThrough, info.passThrough, 16), 0) << "bytes that name no object go on as given";

    // The caller's structure and arrays are left as they were.
    EXPECT_EQ(std::memcmp(&before, &info, sizeof(info)), 0);
    EXPECT_EQ(options[0].memory, optionMemory);
    EXPECT_EQ(cmdBuffers[0], info.cmdBuffers[0]);
    // The total can be compared with zero here because the fixture is new for each test and these
    // lists have at most three entries.
    EXPECT_EQ(ScratchBlocks(), 0u) << "short lists stay on the stack";
}

TEST_F(QueueDecoratorTest, MissingListsAndEntriesAreLeftForTheQueueBelowToRefuse) {
    // Counts without lists. Translation has to go by the pointer and not by the count, since
    // walking two command buffers from a null list would read through null; both the count and the
    // null are passed on.
    SubmitInfo info{};
    info.cmdBufferCount = 2;
    info.memoryRefCount = 3;
    info.secondaryRefCount = 1;
    info.limitedMemoryCount = 1;
    EXPECT_EQ(queue.Submit(info), Success);
    ASSERT_EQ(recorder.seen.size(), 1u);
    const SubmissionRecorder::Seen& s = recorder.seen.back();
    EXPECT_EQ(s.cmdBufferCount, 2u);
    EXPECT_FALSE(s.cmdBuffersGiven);
    EXPECT_EQ(s.memoryRefCount, 3u);
    EXPECT_FALSE(s.memoryRefsGiven);
    EXPECT_EQ(s.secondaryRefCount, 1u);
    EXPECT_EQ(s.limitedMemoryCount, 1u);
    EXPECT_TRUE(s.limitedMemory.empty());
    EXPECT_TRUE(s.options.empty());

    // The vector is gone after this line, but the decorator it named is held by keep, so the
    // pointer may still be used.
    ICmdBuffer* const withNull[2] = {CmdBuffers(1, 700)[0], nullptr};
    SubmitInfo holes{};
    holes.cmdBufferCount = 2;
    holes.cmdBuffers = withNull;
    EXPECT_EQ(queue.Submit(holes), Success);
    // The hole keeps its place, so the entries after a null one would not move up and lose step
    // with their options.
    EXPECT_EQ(recorder.seen.back().cmdBuffers, (std::vector<ICmdBuffer*>{Below<ICmdBuffer>(700), nullptr}));
}

// Each list one past its inline room takes one scratch block; when the
// block cannot be had the submission fails with -4 and the queue below is
// never called. At the room's edge no block is taken at all.
TEST_F(QueueDecoratorTest, ListsPastTheInlineRoomTakeABlockOrFailWithoutCallingBelow) {
    // Taken from the decorator so that the test follows a change of the constant. Room is the
    // longest list that fits inline and Room + 1 the shortest that does not.
    constexpr uint32_t Room = Layers::QueueDecorator::InlineSubmitEntries;
    const std::vector<ICmdBuffer*> cmdBuffers = CmdBuffers(Room + 1, 1000);
    std::vector<CmdBufferOption> options;
    std::vector<GpuMemoryRef> refs;
    for (uint32_t i = 0; i < Room + 1; ++i) {
        IGpuMemory* memory = Memory(2000 + i);
        // Bit 0 is set in each option; without it the memory would be dropped and the check of the
        // last option's memory would fail.
        options.push_back({1, memory});
        // The flags alternate between 0 and 1 by index, so a flag taken from a neighbouring entry
        // would be noticed.
        refs.push_back({i & 1, memory});
    }
    enum class List { CmdBuffers, Options, MemoryRefs, SecondaryRefs };
    // Builds a submission in which the list under test has count entries and the others stay short
    // or absent, so the blocks taken can be put down to that list. The result points into the
    // vectors above, which must not grow while it is in use.
    const auto make = [&](List list, uint32_t count) {
        SubmitInfo info{};
        // The options borrow the command buffers' count, so testing them lengthens both lists; for
        // the reference lists a single command buffer is enough.
        info.cmdBufferCount = list == List::CmdBuffers || list == List::Options ? count : 1;
        info.cmdBuffers = cmdBuffers.data();
        if (list == List::Options) {
            info.cmdBufferInfos = options.data();
        }
        if (list == List::MemoryRefs) {
            info.memoryRefCount = count;
            info.memoryRefs = refs.data();
        }
        if (list == List::SecondaryRefs) {
            info.secondaryRefCount = count;
            info.secondaryRefs = refs.data();
        }
        return info;
    };
    // The options ride beside the command buffers: both lists need a block.
    const struct {
        List list;
        uint64_t blocks;
        const char* name;
    } rows[] = {
        {List::CmdBuffers, 1, "command buffers"},
        {List::Options, 2, "per-command-buffer options"},
        {List::MemoryRefs, 1, "memory references"},
        {List::SecondaryRefs, 1, "secondary references"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row so that the expected sizes, one after the failure and two at the
        // end, do not depend on the rows before.
        recorder.seen.clear();
        const uint64_t blocks = ScratchBlocks();
        // From here a request for memory through the callbacks fails until FailAfter(-1).
        // Submitting Room entries in this state shows more than a block count would: had the
        // decorator asked for a block, the submission would have failed.
        allocator.FailAfter(0);
        EXPECT_EQ(queue.Submit(make(row.list, Room)), Success) << "the inline room needs no block";
        EXPECT_EQ(queue.Submit(make(row.list, Room + 1)), ErrorOutOfMemory);
        EXPECT_EQ(recorder.seen.size(), 1u) << "the failed submission never reached the queue below";
        allocator.FailAfter(-1);
        EXPECT_EQ(ScratchBlocks(), blocks) << "nothing was taken for it";

        ASSERT_EQ(queue.Submit(make(row.list, Room + 1)), Success);
        // Two for the options row, as the command buffers and the options each take their own
        // block; one for the others.
        EXPECT_EQ(ScratchBlocks(), blocks + row.blocks);
        ASSERT_EQ(recorder.seen.size(), 2u);
        const SubmissionRecorder::Seen& s = recorder.seen.back();
        // Means something only in the two reference rows; in the others it names the secondary
        // list, which is not looked at.
        const std::vector<GpuMemoryRef>& got = row.list == List::MemoryRefs ? s.memoryRefs : s.secondaryRefs;
        if (row.list == List::CmdBuffers || row.list == List::Options) {
            ASSERT_EQ(s.cmdBuffers.size(), Room + 1);
            // Index Room is the first entry without inline space, so it shows that the block was
            // filled to its end and not just up to the inline size.
            EXPECT_EQ(s.cmdBuffers[Room], Below<ICmdBuffer>(1000 + Room));
        }
        if (row.list == List::Options) {
            ASSERT_EQ(s.options.size(), Room + 1);
            EXPECT_EQ(s.options[Room].memory, Below<IGpuMemory>(2000 + Room));
        }
        if (row.list == List::MemoryRefs || row.list == List::SecondaryRefs) {
            ASSERT_EQ(got.size(), Room + 1);
            EXPECT_EQ(got[Room].memory, Below<IGpuMemory>(2000 + Room));
            EXPECT_EQ(got[Room].flags, Room & 1);
        }
    }
    // Checked after the last row, so it covers the failed submissions as well as the ones that
    // took one or two blocks.
    EXPECT_EQ(allocator.Outstanding(), 0u) << "every scratch block went back";
}

TEST_F(QueueDecoratorTest, TheWrittenPrimaryListHoldsSixteenMemories) {
    std::vector<IGpuMemory*> limited;
    // The loop runs to MaxLimitedMemory inclusive and makes one memory more than is allowed, so
    // the count that is too large still describes an array that really has that many entries.
    for (uint32_t i = 0; i <= MaxLimitedMemory; ++i) {
        limited.push_back(Memory(3000 + i));
    }
    SubmitInfo info{};
    info.limitedMemory = limited.data();
    info.limitedMemoryCount = MaxLimitedMemory;
    ASSERT_EQ(queue.Submit(info), Success);
    ASSERT_EQ(recorder.seen.size(), 1u);
    // At the limit the list goes through whole: of sixteen memories numbered from 3000, the last
    // is 3015.
    EXPECT_EQ(recorder.seen.back().limitedMemory.back(), Below<IGpuMemory>(3000 + MaxLimitedMemory - 1));
    info.limitedMemoryCount = MaxLimitedMemory + 1;
    EXPECT_EQ(queue.Submit(info), ErrorInvalidValue) << "refused as every queue refuses it";
    // The recorder has no limit of its own and would have stored the submission, so an unchanged
    // size shows that the decorator refused it before calling down.
    EXPECT_EQ(recorder.seen.size(), 1u);
}

// Presents name the image below; the destination (a window or a screen),
// the swap chain and every other field go on as given.
TEST_F(QueueDecoratorTest, PresentsNameTheImageAndSwapChainBelow) {
    PresentDirectInfo info{};
    info.presentMode = PresentModeFullscreen;
    info.flags = 1;
    info.sourceImage = Wrapped<Layers::ImageDecorator>(Below<IImage>(800));
    // Not the address of a decorator. It must arrive as it is, because the decorator cannot tell
    // what kind of object the destination is and so has nothing to translate.
    info.destination = reinterpret_cast<void*>(uintptr_t{0x1234});
    info.values[2] = 77;
    info.syncInterval = 2;
    // Differs from the default so that an answer made up by the decorator would not pass for the
    // one from below; it stays set for all the presents in this test.
    recorder.answer = ErrorUnavailable;
    EXPECT_EQ(queue.PresentDirect(info), ErrorUnavailable);
    ASSERT_EQ(recorder.presents.size(), 1u);
    const PresentDirectInfo& got = recorder.presents[0];
    EXPECT_EQ(got.sourceImage, Below<IImage>(800));
    EXPECT_EQ(got.destination, info.destination);
    EXPECT_EQ(got.presentMode, PresentModeFullscreen);
    EXPECT_EQ(got.flags, 1u);
    EXPECT_EQ(got.values[2], 77u);
    EXPECT_EQ(got.syncInterval, 2u);
    // A null image has no object below to look up, so it must be passed on as null, and the call
    // must still be made.
    info.sourceImage = nullptr;
    EXPECT_EQ(queue.PresentDirect(info), ErrorUnavailable);
    EXPECT_EQ(recorder.presents.back().sourceImage, nullptr) << "the queue below answers for a missing image";

    // A swap chain's present: its image and its chain below.
    const PresentSwapChainInfo chained{PresentModeFullscreen, Wrapped<Layers::ImageDecorator>(Below<IImage>(801)),
                                       Wrapped<Layers::SwapChainDecorator>(Below<ISwapChain>(802)), 3, 1};
    EXPECT_EQ(queue.PresentSwapChain(chained), ErrorUnavailable);
    ASSERT_EQ(recorder.chainPresents.size(), 1u);
    EXPECT_EQ(recorder.chainPresents[0].srcImage, Below<IImage>(801));
    EXPECT_EQ(recorder.chainPresents[0].swapChain, Below<ISwapChain>(802));
    EXPECT_EQ(recorder.chainPresents[0].imageIndex, 3u);
    EXPECT_EQ(recorder.chainPresents[0].flags, 1u);
    // Both pointers are null here. The second record and the answer from below show that the
    // decorator neither refuses the present nor follows the pointers.
    const PresentSwapChainInfo unchained{0, nullptr, nullptr, 0, 0};
    EXPECT_EQ(queue.PresentSwapChain(unchained), ErrorUnavailable);
    ASSERT_EQ(recorder.chainPresents.size(), 2u);
    EXPECT_EQ(recorder.chainPresents[1].swapChain, nullptr) << "the queue below answers for a missing chain";
}

// A remap goes down with each range's memories below (a range without real
// memory keeps none), offsets, sizes and flags as given, and the fence
// below; the queue below's answer comes back. A list one past the inline
// room takes a scratch block, and without one fails before the queue
// below hears of it.
TEST_F(QueueDecoratorTest, RemapsNameTheMemoriesAndFenceBelow) {
    constexpr uint32_t Room = Layers::QueueDecorator::InlineSubmitEntries;
    std::vector<VirtualMemoryRemapRange> ranges;
    for (uint32_t i = 0; i < Room + 1; ++i) {
        // The two offsets grow at different rates, so swapping them would show: range 2 has
        // 0x20000 and 0x40000. Ranges 0, 3, 6 and so on have no real memory, and the flags run
        // through 0 to 3 and start again.
        ranges.push_back(
            {Memory(3000 + i), 0x10000u * i, i % 3 == 0 ? nullptr : Memory(4000 + i), 0x20000u * i, 0x10000, i & 3});
    }
    IFence* fence = Wrapped<Layers::FenceDecorator>(Below<IFence>(700));
    recorder.answer = ErrorUnavailable;
    // Two ranges cover both cases at once: range 0 has no real memory and range 1 has one.
    EXPECT_EQ(queue.RemapVirtualMemoryPages(2, ranges.data(), fence), ErrorUnavailable);
    ASSERT_EQ(recorder.remaps.size(), 2u);
    EXPECT_EQ(recorder.remapFence, Below<IFence>(700));
    recorder.answer = Success;
    const uint64_t blocks = ScratchBlocks();
    allocator.FailAfter(0);
    // Requests for memory fail at this point, so success means that none was made. The null fence
    // also replaces the one recorded before, which shows that this call reached the queue below.
    ASSERT_EQ(queue.RemapVirtualMemoryPages(Room, ranges.data(), nullptr), Success) << "inline";
    EXPECT_EQ(recorder.remapFence, nullptr);
    // The recorder still holds the ranges of the call before; only after clearing them does an
    // empty list prove that the failed remap was not passed on.
    recorder.remaps.clear();
    EXPECT_EQ(queue.RemapVirtualMemoryPages(Room + 1, ranges.data(), fence), ErrorOutOfMemory);
    EXPECT_TRUE(recorder.remaps.empty());
    allocator.FailAfter(-1);
    EXPECT_EQ(ScratchBlocks(), blocks);
    ASSERT_EQ(queue.RemapVirtualMemoryPages(Room + 1, ranges.data(), fence), Success);
    EXPECT_EQ(ScratchBlocks(), blocks + 1);
    ASSERT_EQ(recorder.remaps.size(), Room + 1);
    for (uint32_t i = 0; i < Room + 1; ++i) {
        const VirtualMemoryRemapRange& r = recorder.remaps[i];
        EXPECT_EQ(r.virtualMemory, Below<IGpuMemory>(3000 + i)) << i;
        // Worked through: range 3 has 3 % 3 == 0 and stays null, while range 4 leaves 1 and must
        // name the object numbered 4004.
        EXPECT_EQ(r.realMemory, i % 3 == 0 ? nullptr : Below<IGpuMemory>(4000 + i)) << i;
        EXPECT_EQ(r.virtualOffset, 0x10000u * i);
        EXPECT_EQ(r.realOffset, 0x20000u * i);
        EXPECT_EQ(r.size, 0x10000u);
        EXPECT_EQ(r.flags, i & 3);
    }
    // The inline remap left null here and the failed one left it alone, so this fence can only
    // have come from the last call.
    EXPECT_EQ(recorder.remapFence, Below<IFence>(700));
    EXPECT_EQ(allocator.Outstanding(), 0u);
}

} // namespace
