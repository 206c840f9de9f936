// grRemapVirtualMemoryPages on the device's DMA queue, with the debug
// layers off and on: the kernel maps the virtual pages onto the real ones,
// and every refusal comes before anything is remapped.
#include "DriverFixture.h"
#include "api/Driver.h"
#include "api/GpuMemory.h"
#include "api/PhysicalGpu.h"
#include "api/Queue.h"
#include "api/Sync.h"
#include "api/VirtualRemap.h"
#include "wddm/Device.h"
#include "layers/decorators/QueueDecorator.h"
#include "wddm/GpuMemory.h"
#include "wddm/Queue.h"

#include <kmt/KmtControl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace apitest;
using Range = GR_VIRTUAL_MEMORY_REMAP_RANGE;
const GR_CHAR* const kDmaExtension[] = {"GR_DMA_QUEUE"};

// Each test calls the driver through its entry numbers and then compares two views of the outcome:
// the result and messages the application gets, and the kernel's own record of address updates,
// queue syncs and translations. SetUp must have filled `page` and `unit` before Alloc or any
// offset arithmetic is used.
class VirtualRemapTest : public WithLayeredDevice {
protected:
    void SetUp() override {
        WithLayeredDevice::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // remapping or with a zero page size.
        ASSERT_TRUE(Gr::Driver::Instance()->RemappingAvailable());
        Platform::DeviceProperties properties{};
        ASSERT_EQ(Gr::PhysicalGpu::FromHandle(gpus[0])->platformDevice->GetProperties(&properties), Platform::Success);
        page = properties.memory.pageSize;
        ASSERT_NE(page, 0u);
        // Virtual memory comes in large pages.
        unit = properties.memory.largePageSizes[0] > page ? properties.memory.largePageSizes[0] : page;
    }
    // The cast is unchecked: it relies on BaseDevice returning the WDDM device itself, not a layer
    // around it.
    Wddm::Device* PlatformDevice() const {
        return static_cast<Wddm::Device*>(Gr::PhysicalGpu::FromHandle(gpus[0])->platformDevice->BaseDevice());
    }
    // Memory of `units` allocation units; its pages are PageCount's.
    GR_GPU_MEMORY Alloc(uint64_t units, bool isVirtual) {
        // Fields not set here stay zero. Virtual memory names no heap because it has no storage of
        // its own; real memory names one. A failed allocation is only recorded as a test failure,
        // and the caller then gets a null handle.
        GR_MEMORY_ALLOC_INFO info{};
        info.size = units * unit;
        info.flags = isVirtual ? Gr::MemoryVirtual : 0;
        info.heapCount = isVirtual ? 0 : 1;
        info.memPriority = 0x1102;
        GR_GPU_MEMORY mem = nullptr;
        EXPECT_EQ(Core(device, 8, &info, &mem), GR_RESULT_SUCCESS);
        return mem;
    }
    // A count of 1 lets a wait on the semaphore pass without an earlier signal; 0 suits one that
    // the remap itself is to signal.
    GR_QUEUE_SEMAPHORE Semaphore(GR_UINT32 count) {
        const Gr::QueueSemaphoreCreateInfo info{count, 0};
        GR_QUEUE_SEMAPHORE semaphore = nullptr;
        EXPECT_EQ(Core(device, 25, &info, &semaphore), GR_RESULT_SUCCESS);
        return semaphore;
    }
    GR_RESULT Remap(GR_UINT32 count, const Range* ranges, GR_UINT32 waits = 0,
                    const GR_QUEUE_SEMAPHORE* waitList = nullptr, GR_UINT32 signals = 0,
                    const GR_QUEUE_SEMAPHORE* signalList = nullptr) {
        return Core(device, 13, count, ranges, waits, waitList, signals, signalList);
    }
    // Where the kernel finds the memory's byte at `offset`.
    bool Translate(GR_GPU_MEMORY mem, uint64_t offset, uint32_t* allocation, uint64_t* at) const {
        // The platform's GPU address has the device's address offset in it, so that is subtracted
        // before the kernel is asked. The result is false when the page has no backing; otherwise
        // `allocation` receives the kernel handle and `at` the byte offset inside that allocation.
        const Platform::GpuMemory* memory = Gr::ObjectAs<Gr::GpuMemory>(mem)->PlatformMemory().Get();
        return KmtTranslate(PlatformDevice()->KernelDeviceHandle(),
                            memory->GpuVirtAddr() - PlatformDevice()->AddressOffset() + offset, allocation, at);
    }
    // Gives the handle to compare with the one from Translate. It covers the memory's first kernel
    // allocation only.
    static uint32_t FirstAllocation(GR_GPU_MEMORY mem) {
        return static_cast<const Wddm::GpuMemory*>(Gr::ObjectAs<Gr::GpuMemory>(mem)->PlatformMemory().Get())
            ->Allocation(0);
    }

    // The kernel context of the device's DMA queue, below every layer.
    uint32_t DmaContext() const {
        // Call this only on a device created with a DMA queue: a failed lookup does not stop the
        // helper, and ContextOf would be handed a null queue.
        GR_QUEUE queue = nullptr;
        EXPECT_EQ(Core(device, 1, GR_ENUM{GR_EXT_QUEUE_DMA}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
        return ContextOf(queue);
    }
    // The kernel context of a queue, below every layer.
    static uint32_t ContextOf(GR_QUEUE queue) {
        // With the layers on, the driver's queue is wrapped in decorators, so they are peeled off
        // until the cast fails; with none, the loop ends at once. The final static_cast depends on
        // this, as only the innermost queue has a kernel context.
        Platform::IQueue* platform = Gr::ObjectAs<Gr::Queue>(queue)->PlatformQueue();
        while (auto* layer = dynamic_cast<Layers::QueueDecorator*>(platform)) {
            platform = layer->GetNext();
        }
        return static_cast<Wddm::Queue*>(platform)->ContextHandle();
    }
    static uint64_t Pages(GR_GPU_MEMORY mem) { return Gr::ObjectAs<Gr::GpuMemory>(mem)->PageCount(); }

    // Bytes in one page, the unit in which remap ranges count their offsets and lengths.
    uint64_t page = 0;
    // Bytes in one allocation unit, the larger of the first large page size and `page`. With
    // 4096-byte pages and 65536-byte large pages, a unit is 65536 bytes, or 16 pages.
    uint64_t unit = 0;
};

// A device without a DMA queue has nowhere to remap.
TEST_P(VirtualRemapTest, ADeviceWithoutADmaQueueCannotRemap) {
    // The null virtual memory would be a fault of its own, with a message, on a device that can
    // remap. Getting "unavailable" and no message shows that the queue is looked for before the
    // ranges are read.
    const Range range{nullptr, 0, nullptr, 0, 1};
    EXPECT_EQ(Remap(1, &range), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_TRUE(Messages().empty());
}

// With DMA queues enabled the device remaps on the application's one DMA
// queue, or, when it asked for none, on a DMA queue of its own that
// grGetDeviceQueue never hands out.
TEST_P(VirtualRemapTest, EnabledDmaQueuesRemapOnTheOneQueueOrTheDevicesOwn) {
    // Each case creates its own device, so the fixture's goes first. Clearing the member keeps it
    // from naming a destroyed device if an assertion ends the test early.
    ASSERT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    device = nullptr;
    struct Case {
        const char* what;
        std::vector<GR_DEVICE_QUEUE_CREATE_INFO> queues;
        bool own;
    };
    const Case cases[] = {
        {"no DMA queue asked for", {{GR_QUEUE_UNIVERSAL, 1}}, true},
        {"one DMA queue", {{GR_QUEUE_UNIVERSAL, 1}, {GR_EXT_QUEUE_DMA, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GR_DEVICE_CREATE_INFO info{
            static_cast<GR_UINT32>(c.queues.size()), c.queues.data(), 1, kDmaExtension, GR_VALIDATION_LEVEL_0, 0};
        auto create = reinterpret_cast<PFN_grCreateDeviceEntry>(const_cast<void*>(table[2]));
        ASSERT_EQ(create(nullptr, gpus[0], 0, &info, &device), GR_RESULT_SUCCESS);
        Messages().clear();
        // Read from the driver object rather than through an entry, because the device's own queue
        // cannot be looked up by the application.
        const GR_QUEUE remap = Gr::ObjectAs<Gr::Device>(device)->RemapQueue();
        ASSERT_NE(remap, nullptr);
        GR_QUEUE dma = nullptr;
        const GR_RESULT lookup = Core(device, 1, GR_ENUM{GR_EXT_QUEUE_DMA}, GR_UINT32{0}, &dma);
        GR_QUEUE universal = nullptr;
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &universal), GR_RESULT_SUCCESS);
        if (c.own) {
            EXPECT_EQ(lookup, GR_RESULT_ERROR_INVALID_QUEUE_TYPE) << "the device's own queue stays its own";
            EXPECT_EQ(dma, nullptr);
        } else {
            EXPECT_EQ(lookup, GR_RESULT_SUCCESS);
            EXPECT_EQ(remap, dma);
        }
        // Even the device's own remap queue needs a kernel context apart from the universal
        // queue's, or the context check below could not tell the two queues apart.
        EXPECT_NE(ContextOf(remap), ContextOf(universal));
        Messages().clear();
        const GR_GPU_MEMORY virt = Alloc(1, true);
        const GR_GPU_MEMORY real = Alloc(1, false);
        const Range range{virt, 0, real, 0, 1};
        // Taken after both allocations, so that the records from here on are those of the remap
        // alone.
        const uint32_t before = KmtVaUpdateCount();
        ASSERT_EQ(Remap(1, &range), GR_RESULT_SUCCESS);
        // Without a new record the loop below would run zero times and pass without checking a
        // thing.
        ASSERT_GT(KmtVaUpdateCount(), before);
        for (uint32_t i = before; i < KmtVaUpdateCount(); ++i) {
            KmtVaUpdate u{};
            ASSERT_TRUE(KmtGetVaUpdate(i, &u));
            EXPECT_EQ(u.context, ContextOf(remap)) << i;
        }
        uint32_t allocation = 0;
        uint64_t at = 0;
        ASSERT_TRUE(Translate(virt, 0x10, &allocation, &at));
        EXPECT_EQ(allocation, FirstAllocation(real));
        EXPECT_EQ(Core(device, 5), GR_RESULT_SUCCESS) << "the device waits for its own queue too";
        EXPECT_EQ(Core(real, 9), GR_RESULT_SUCCESS);
        EXPECT_EQ(Core(virt, 9), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
        device = nullptr;
    }
}

// Pages of the virtual memory take the real memory's pages (the last page
// accepted on both sides), or lose them; the waits come before and the
// signals after, and the kernel translates the virtual addresses.
TEST_P(VirtualRemapTest, VirtualPagesTakeTheRealPagesOnTheDmaQueue) {
    ASSERT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    device = nullptr;
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}, {GR_EXT_QUEUE_DMA, 1}}), GR_RESULT_SUCCESS);
    // Two virtual units against one real leave the last virtual page well clear of the three pages
    // mapped at the start. With 16 pages to a unit, `last` is 31 and `realPages` is 16.
    const GR_GPU_MEMORY virt = Alloc(2, true);
    const GR_GPU_MEMORY real = Alloc(1, false);
    const uint64_t last = Pages(virt) - 1;
    const uint64_t realPages = Pages(real);
    // The range below starts at `realPages - 3`, which would wrap around if there were fewer than
    // three pages.
    ASSERT_GE(realPages, 3u);
    const GR_QUEUE_SEMAPHORE wait = Semaphore(1);
    const GR_QUEUE_SEMAPHORE signal = Semaphore(0);
    // With 16 real pages, the first range puts virtual pages 0 to 2 onto real pages 13 to 15. The
    // second has no real memory, which means its page is to lose its backing.
    const Range ranges[] = {{virt, 0, real, realPages - 3, 3}, {virt, last, nullptr, 0, 1}};
    const uint32_t context = DmaContext();
    const uint32_t before = KmtVaUpdateCount();
    // The sync record at this index is the first one the remap adds to the context.
    const uint32_t syncs = KmtGpuSyncCount(context);
    ASSERT_EQ(Remap(2, ranges, 1, &wait, 1, &signal), GR_RESULT_SUCCESS);
    ASSERT_GT(KmtVaUpdateCount(), before);
    for (uint32_t i = before; i < KmtVaUpdateCount(); ++i) {
        KmtVaUpdate u{};
        ASSERT_TRUE(KmtGetVaUpdate(i, &u));
        EXPECT_EQ(u.context, context) << "on the DMA queue: " << i;
    }
    // The application's wait comes first on the queue, its signal after it.
    const uint32_t waitObject = Gr::ObjectAs<Gr::QueueSemaphore>(wait)->PlatformSemaphore()->GetKernelHandle();
    const uint32_t signalObject = Gr::ObjectAs<Gr::QueueSemaphore>(signal)->PlatformSemaphore()->GetKernelHandle();
    KmtGpuSync first{};
    ASSERT_TRUE(KmtGetGpuSync(context, syncs, &first));
    EXPECT_EQ(first.signal, 0u);
    EXPECT_EQ(first.object, waitObject);
    uint32_t signals = 0;
    // Other syncs may follow on this context, so only signals of the application's semaphore are
    // counted, while a second wait on its wait semaphore fails the test.
    for (uint32_t i = syncs + 1; i < KmtGpuSyncCount(context); ++i) {
        KmtGpuSync s{};
        ASSERT_TRUE(KmtGetGpuSync(context, i, &s));
        signals += s.signal == 1 && s.object == signalObject ? 1 : 0;
        EXPECT_NE(s.object, waitObject) << "waited on once";
    }
    EXPECT_EQ(signals, 1u);
    uint32_t allocation = 0;
    uint64_t at = 0;
    ASSERT_TRUE(Translate(virt, 0x40, &allocation, &at));
    EXPECT_EQ(allocation, FirstAllocation(real));
    // With 4096-byte pages and 16 real pages this is 13 * 4096 + 0x40, or 0xD040: the offset
    // within the page is kept and only the page changes.
    EXPECT_EQ(at, (realPages - 3) * page + 0x40);
    // Virtual page 2 is the third page of the range, so it lands on real page 15 in the same
    // example, at 0xF008.
    ASSERT_TRUE(Translate(virt, 2 * page + 8, &allocation, &at));
    EXPECT_EQ(at, (realPages - 1) * page + 8) << "the real memory's last page";
    EXPECT_FALSE(Translate(virt, last * page, &allocation, &at)) << "the virtual memory's last page, unmapped";
    EXPECT_TRUE(Messages().empty());

    // The pages lose their backing again.
    const Range undo{virt, 0, nullptr, 0, 3};
    ASSERT_EQ(Remap(1, &undo), GR_RESULT_SUCCESS);
    EXPECT_FALSE(Translate(virt, 0x40, &allocation, &at));
    for (GR_OBJECT o : {static_cast<GR_OBJECT>(wait), static_cast<GR_OBJECT>(signal)}) {
        EXPECT_EQ(Core(o, 19), GR_RESULT_SUCCESS);
    }
    EXPECT_EQ(Core(real, 9), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(virt, 9), GR_RESULT_SUCCESS);
}

// Each fault, in the order the ranges and lists are read, with its message
// and the index it is reported at; nothing reaches the kernel.
TEST_P(VirtualRemapTest, EveryFaultIsRefusedBeforeAnythingIsRemapped) {
    ASSERT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    device = nullptr;
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}, {GR_EXT_QUEUE_DMA, 1}}), GR_RESULT_SUCCESS);
    const GR_GPU_MEMORY virt = Alloc(1, true);
    const GR_GPU_MEMORY otherVirt = Alloc(1, true);
    const GR_GPU_MEMORY real = Alloc(1, false);
    const uint64_t last = Pages(virt) - 1;
    const uint64_t lastReal = Pages(real) - 1;
    const GR_QUEUE_SEMAPHORE semaphore = Semaphore(0);
    // A valid range goes first in each pair, so a fault has to be reported at index 1, and the
    // valid range must not be remapped on its own either.
    const Range good{virt, 0, real, 0, 1};
    const GR_QUEUE_SEMAPHORE nullSecond[] = {semaphore, nullptr};
    // `second` is the range placed after the good one; the other fields are the result and the
    // single message it must give.
    struct Case {
        const char* what;
        Range second;
        GR_RESULT result;
        uint32_t code;
        std::string text;
    };
    const std::string nullHandle = "The %s object handle is GR_NULL_HANDLE in grRemapVirtualMemoryPages.";
    // Fills the handle's name into a copy, leaving the template intact for the next use.
    const auto named = [&](const char* name) {
        std::string t = nullHandle;
        return t.replace(t.find("%s"), 2, name);
    };
    // Each range breaks one rule and keeps the others, so the expected message can come from one
    // check only. With 16 pages, starting at page 15 and taking 2 ends at 17, one too far.
    // Starting at UINT64_MAX and taking 2 wraps to 1, which a plain comparison of first plus count
    // with the page count would accept.
    const Case cases[] = {
        {"no pages",
         {virt, 0, real, 0, 0},
         GR_RESULT_ERROR_INVALID_VALUE,
         305,
         "The number of pages specified for remapping cannot be zero."},
        {"no virtual memory",
         {nullptr, 0, real, 0, 1},
         GR_RESULT_ERROR_INVALID_HANDLE,
         9,
         named("pRemapRanges[].virtualMem")},
        {"real memory as the destination",
         {real, 0, nullptr, 0, 1},
         GR_RESULT_ERROR_UNAVAILABLE,
         303,
         "Only virtual memory objects can be used as destination allocations for virtual memory remapping."},
        {"one virtual page past the end",
         {virt, last, real, 0, 2},
         GR_RESULT_ERROR_INVALID_VALUE,
         140,
         "Invalid destination memory range of pages is specified for remapping."},
        {"a first virtual page that wraps",
         {virt, UINT64_MAX, real, 0, 2},
         GR_RESULT_ERROR_INVALID_VALUE,
         140,
         "Invalid destination memory range of pages is specified for remapping."},
        {"virtual memory as the source",
         {virt, 0, otherVirt, 0, 1},
         GR_RESULT_ERROR_INVALID_HANDLE,
         138,
         "Only real memory objects can be used as source allocations for virtual memory remapping."},
        {"one real page past the end",
         {virt, 0, real, lastReal, 2},
         GR_RESULT_ERROR_INVALID_VALUE,
         139,
         "Invalid source memory range of pages is specified for remapping."},
    };
    // Compared again only after all the faulty calls, so one check covers every refusal in this
    // test.
    const uint32_t before = KmtVaUpdateCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Messages().clear();
        const Range ranges[] = {good, c.second};
        EXPECT_EQ(Remap(2, ranges), c.result);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].code, c.code);
        EXPECT_EQ(Messages()[0].text, c.text);
        EXPECT_EQ(Messages()[0].location, 1u);
        EXPECT_EQ(Messages()[0].object, device);
    }
    Messages().clear();
    // A null list with a nonzero count, or a count of zero ranges, is refused by the result alone,
    // without a message.
    EXPECT_EQ(Remap(1, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Remap(0, &good), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Remap(1, &good, 1, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Remap(1, &good, 0, nullptr, 1, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_TRUE(Messages().empty());
    // The same list serves first as the waits and then as the signals. Its null handle sits at
    // index 1, and the name in the message tells which list was at fault.
    for (bool waits : {true, false}) {
        Messages().clear();
        EXPECT_EQ(waits ? Remap(1, &good, 2, nullSecond) : Remap(1, &good, 0, nullptr, 2, nullSecond),
                  GR_RESULT_ERROR_INVALID_HANDLE);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].text, named(waits ? "ppPreWaitSems" : "ppPostSignalSems"));
        EXPECT_EQ(Messages()[0].location, 1u);
    }
    // The handle is a live object of the wrong type, so a null check alone would let it through.
    const GR_QUEUE_SEMAPHORE notASemaphore[] = {reinterpret_cast<GR_QUEUE_SEMAPHORE>(real)};
    EXPECT_EQ(Remap(1, &good, 1, notASemaphore), GR_RESULT_ERROR_INVALID_HANDLE) << "a memory named as a semaphore";
    EXPECT_EQ(KmtVaUpdateCount(), before) << "nothing reached the kernel";
    EXPECT_EQ(Core(semaphore, 19), GR_RESULT_SUCCESS);
    // The device outlives its memory here: these are freed while `device` is still valid.
    for (GR_GPU_MEMORY m : {real, otherVirt, virt}) {
        EXPECT_EQ(Core(m, 9), GR_RESULT_SUCCESS);
    }
}

// Bool() gives false and true, so each TEST_P above runs twice, and LayerNames supplies the suffix
// that tells the two runs apart.
INSTANTIATE_TEST_SUITE_P(Layers, VirtualRemapTest, ::testing::Bool(), LayerNames);

} // namespace
