/*
 * Drives a queue through the API's numbered entry points and checks three things after a call: the
 * result code, the message recorded for the caller, and, where it matters, how many submissions
 * the simulated kernel has counted. The usual path is to create a command buffer, begin and end
 * it, submit it with a fence, wait, then destroy both. Refusals are compared against the kernel
 * count taken just before, which shows whether anything got past the checks. The recorded messages
 * are shared state, so a test that counts them clears them right before the call it examines.
 * Tests that need other queues or extensions destroy the fixture's device and make their own.
 */
#include "DriverFixture.h"
#include "api/CmdBuffer.h"
#include "api/GpuMemory.h"
#include "api/HostCallbacks.h"
#include "api/Messages.h"
#include "api/PhysicalGpu.h"
#include "api/Queue.h"
#include "core/Device.h"
#include "layers/decorators/QueueDecorator.h"
#include "wddm/Queue.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace apitest;

// A device with its universal queue, over one newest-generation GPU.
class QueueTest : public WithUniversalQueue {
protected:
    // The base fixture has to run first because it makes the device and queue. Clearing the
    // messages afterwards means a test sees only what its own calls report.
    void SetUp() override {
        WithUniversalQueue::SetUp();
        Messages().clear();
    }
    // Failures are recorded with EXPECT because gtest's ASSERT macros return without a value and
    // so do not compile in a function that returns one. A failed creation therefore leaves the
    // null handle for the caller to check.
    GR_CMD_BUFFER NewCmdBuffer() {
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        GR_CMD_BUFFER cb = nullptr;
        EXPECT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
        return cb;
    }
    // Begun and ended: ready to submit.
    GR_CMD_BUFFER NewBuiltCmdBuffer() {
        GR_CMD_BUFFER cb = NewCmdBuffer();
        EXPECT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        return cb;
    }
    // The fence is created with no flags. The caller owns it and destroys it through entry 19.
    GR_FENCE NewFence() {
        const GR_FLAGS none = 0;
        GR_FENCE fence = nullptr;
        EXPECT_EQ(Core(device, 22, &none, &fence), GR_RESULT_SUCCESS);
        return fence;
    }
    // The finite timeout makes a fence that does not signal fail the test instead of hanging it.
    GR_RESULT WaitFor(GR_FENCE fence) {
        return Core(device, 24, GR_UINT32{1}, static_cast<const GR_FENCE*>(&fence), GR_BOOL{1}, 2.0f);
    }
    // Gives the context that KmtSubmissionCount needs. It is looked up on each call, so it follows
    // the queue member when a test replaces the device.
    uint32_t Context() const {
        // The queue below every layer holds the kernel context.
        Platform::IQueue* below = Gr::ObjectAs<Gr::Queue>(queue)->PlatformQueue();
        // Peels one decorator per turn until the cast yields null. Without layers the first cast
        // already fails and the loop body does not run.
        while (auto* layer = dynamic_cast<Layers::QueueDecorator*>(below)) {
            below = layer->GetNext();
        }
        // This cast is unchecked: it relies on the innermost queue being the WDDM one, so another
        // platform queue at the bottom would need a change here.
        return static_cast<Wddm::Queue*>(below)->ContextHandle();
    }
    // Submits one command buffer with no memory references. The fence may be null when the caller
    // does not wait for this submission.
    GR_RESULT Submit(GR_CMD_BUFFER cb, GR_FENCE fence) {
        return Core(queue, 2, GR_UINT32{1}, &cb, GR_UINT32{0}, static_cast<const void*>(nullptr), fence);
    }
};

// A command buffer built for another kind of queue is refused before the
// kernel sees anything, and the message names both kinds at its index.
TEST_P(QueueTest, ACommandBufferOfAnotherQueueKindIsExplained) {
    // The fixture's device has no DMA queue, so it is replaced by one that has both kinds. The
    // handle is cleared at once so that no stale device stays behind if the new creation fails.
    ASSERT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    device = nullptr;
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}, {GR_EXT_QUEUE_DMA, 1}}), GR_RESULT_SUCCESS);
    // The old queue went with the old device. The member must be fetched again because Context()
    // reads it.
    ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
    const GR_CMD_BUFFER_CREATE_INFO info{GR_EXT_QUEUE_DMA, 0};
    GR_CMD_BUFFER dma = nullptr;
    ASSERT_EQ(Core(device, 59, &info, &dma), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(dma, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(dma, 61), GR_RESULT_SUCCESS);
    // The valid buffer stands first and the wrong one second, so the location expected below is 1
    // and cannot be confused with a default of 0.
    const GR_CMD_BUFFER pair[] = {NewBuiltCmdBuffer(), dma};
    Messages().clear();
    // Taken after both buffers are built. An equal count afterwards shows that the valid first
    // buffer was not sent on its own either.
    const uint32_t before = KmtSubmissionCount(Context());
    EXPECT_EQ(Core(queue, 2, GR_UINT32{2}, pair, GR_UINT32{0}, static_cast<const void*>(nullptr),
                   static_cast<GR_FENCE>(nullptr)),
              GR_RESULT_ERROR_INCOMPATIBLE_QUEUE);
    EXPECT_EQ(KmtSubmissionCount(Context()), before);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 45u);
    EXPECT_EQ(Messages()[0].text, "Incompatible queue is used for submission. Command buffer is built for "
                                  "GR_EXT_QUEUE_DMA queue, but is submitted on GR_QUEUE_UNIVERSAL queue.");
    EXPECT_EQ(Messages()[0].location, 1u);
    for (GR_CMD_BUFFER cb : pair) {
        EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
    }
}

TEST_P(QueueTest, TheDeviceHandsOutItsOneUniversalQueue) {
    GR_QUEUE again = nullptr;
    // Asking twice gives the same handle, so the call looks the queue up and does not make a new
    // one.
    ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &again), GR_RESULT_SUCCESS);
    EXPECT_EQ(again, queue);
    EXPECT_EQ(Gr::ObjectOf(queue)->GetType(), static_cast<uint32_t>(GR_OBJECT_TYPE_QUEUE));
    // The last index accepted is 0; the first refused is 1.
    EXPECT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{1}, &again), GR_RESULT_ERROR_INVALID_ORDINAL);
    // A refused ordinal overwrites the output with null. The handle from the successful call above
    // is gone from it.
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(Messages().back().text, "Invalid GR_QUEUE_UNIVERSAL queue ordinal (1) is used in grGetDeviceQueue.");
    // The ordinal is 0 here, so it is the kind that is refused: this device was made without
    // compute queues, and that has a result of its own, distinct from a bad ordinal.
    EXPECT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_COMPUTE}, GR_UINT32{0}, &again), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    // The device owns its queue: the generic destroy refuses it, and the
    // queue still works afterwards.
    EXPECT_EQ(Core(queue, 19), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(Messages().back().text, "An object of GR_QUEUE type cannot be destroyed with grDestroyObject.");
    EXPECT_EQ(Core(queue, 4), GR_RESULT_SUCCESS) << "grQueueWaitIdle on an idle queue";
    EXPECT_EQ(Core(device, 5), GR_RESULT_SUCCESS) << "grDeviceWaitIdle";
}

TEST_P(QueueTest, ABuiltCommandBufferIsSubmittedWithAFenceThatSignals) {
    GR_CMD_BUFFER cb = NewBuiltCmdBuffer();
    ASSERT_NE(cb, nullptr);
    GR_FENCE fence = NewFence();
    ASSERT_NE(fence, nullptr);
    // The expected difference is exactly one, so signalling the fence must not cost a second
    // kernel submission.
    const uint32_t before = KmtSubmissionCount(Context());
    ASSERT_EQ(Submit(cb, fence), GR_RESULT_SUCCESS);
    EXPECT_EQ(KmtSubmissionCount(Context()), before + 1);
    EXPECT_EQ(WaitFor(fence), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(fence, 23), GR_RESULT_SUCCESS) << "grGetFenceStatus after the wait";
    // The same command buffer can go again, with the same fence.
    ASSERT_EQ(Submit(cb, fence), GR_RESULT_SUCCESS);
    EXPECT_EQ(WaitFor(fence), GR_RESULT_SUCCESS);
    // Destroyed only after the last wait has succeeded, when the GPU no longer uses either object.
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(fence, 19), GR_RESULT_SUCCESS);
}

// Many command buffers in one submission: their pointer array comes from
// the queue's reserved scratch range, not from the host, and the range is
// given back for the next submission.
int g_tempAllocations = 0;
// Host callbacks are plain function pointers and cannot carry state, hence the global counter.
// Requests of other types pass through uncounted, and memory comes from the default allocator in
// either case.
void* CountTempAllocations(GR_SIZE size, GR_SIZE alignment, GR_ENUM type) {
    g_tempAllocations += type == GR_ALLOC_TYPE_TEMP ? 1 : 0;
    return Gr::DefaultAlloc(size, alignment);
}
// Must stay the counterpart of CountTempAllocations, whose memory comes from Gr::DefaultAlloc.
void FreeDefault(void* memory) { Gr::DefaultFree(memory); }

TEST_P(QueueTest, ManyCommandBuffersGoInOneSubmissionWithoutHostMemory) {
    std::vector<GR_CMD_BUFFER> cbs(40);
    for (GR_CMD_BUFFER& cb : cbs) {
        cb = NewBuiltCmdBuffer();
        ASSERT_NE(cb, nullptr);
    }
    GR_FENCE fence = NewFence();
    ASSERT_NE(fence, nullptr);
    // Reset, and the hooks installed, only after the forty buffers and the fence exist. Temporary
    // memory used while building them is therefore not charged to the submissions.
    g_tempAllocations = 0;
    // The three callbacks are installed as one set, so Record has to be passed again here and when
    // the hooks are removed, or messages would no longer be recorded.
    Gr::InstallHostCallbacks({&Record, &CountTempAllocations, &FreeDefault});
    const uint32_t before = KmtSubmissionCount(Context());
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Core(queue, 2, static_cast<GR_UINT32>(cbs.size()), static_cast<const GR_CMD_BUFFER*>(cbs.data()),
                       GR_UINT32{0}, static_cast<const void*>(nullptr), fence),
                  GR_RESULT_SUCCESS);
        EXPECT_EQ(WaitFor(fence), GR_RESULT_SUCCESS);
    }
    // The hooks come off before the checks and the destruction, so the count covers just the two
    // rounds of submitting and waiting.
    Gr::InstallHostCallbacks({&Record, nullptr, nullptr});
    EXPECT_EQ(g_tempAllocations, 0);
    // Only growth is required. How many kernel submissions forty command buffers turn into is left
    // open.
    EXPECT_GT(KmtSubmissionCount(Context()), before);
    // A null handle among them is refused before anything is taken.
    const GR_CMD_BUFFER last = cbs[39];
    // The null goes in the last place, index 39, so the check passes only if the whole array is
    // examined. The real handle is kept aside and put back for the clean-up.
    cbs[39] = nullptr;
    EXPECT_EQ(Core(queue, 2, static_cast<GR_UINT32>(cbs.size()), static_cast<const GR_CMD_BUFFER*>(cbs.data()),
                   GR_UINT32{0}, static_cast<const void*>(nullptr), fence),
              GR_RESULT_ERROR_INVALID_HANDLE);
    cbs[39] = last;
    for (GR_CMD_BUFFER cb : cbs) {
        if (cb != nullptr) {
            EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
        }
    }
    EXPECT_EQ(Core(fence, 19), GR_RESULT_SUCCESS);
}

TEST_P(QueueTest, BeginAndEndOutOfOrderAreRefusedAndExplained) {
    GR_CMD_BUFFER cb = NewCmdBuffer();
    ASSERT_NE(cb, nullptr);
    // Ending a buffer that was not begun gives the same result code as beginning one twice. Only
    // the message tells them apart: 157 here, 156 for the second begin.
    EXPECT_EQ(Core(cb, 61), GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER);
    EXPECT_EQ(Messages().back().code, 157u);
    // Flag bits up to 0x8 are named; 0x10 is the first refused.
    EXPECT_EQ(Core(cb, 60, GR_FLAGS{0x10}), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(Messages().back().text, "Invalid flags (0x10) are " GR_TEXT_GIVEN " in grBeginCommandBuffer.");
    // This begin succeeds after the refused one, which shows that bad flags did not leave the
    // buffer in the building state.
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0x8}), GR_RESULT_SUCCESS);
    // The second begin is refused without ending the recording. The submissions below depend on
    // the buffer still being open.
    EXPECT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER);
    EXPECT_EQ(Messages().back().code, 156u);
    // Still building: the queue refuses it and says which one.
    Messages().clear();
    const uint32_t before = KmtSubmissionCount(Context());
    EXPECT_EQ(Submit(cb, nullptr), GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER);
    EXPECT_EQ(KmtSubmissionCount(Context()), before);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().code, 103u);
    EXPECT_EQ(Messages().back().object, cb);
    EXPECT_EQ(Messages().back().location, 0u);
    // Behind a built one, the message says where in the array it stands.
    GR_CMD_BUFFER built = NewCmdBuffer();
    ASSERT_EQ(Core(built, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(built, 61), GR_RESULT_SUCCESS);
    const GR_CMD_BUFFER pair[] = {built, cb};
    Messages().clear();
    EXPECT_EQ(Core(queue, 2, GR_UINT32{2}, pair, GR_UINT32{0}, static_cast<const void*>(nullptr),
                   static_cast<GR_FENCE>(nullptr)),
              GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER);
    // One message only: the built buffer at index 0 is not reported, and its neighbour is named
    // with location 1.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages().back().object, cb);
    EXPECT_EQ(Messages().back().location, 1u);
    EXPECT_EQ(Core(built, 19), GR_RESULT_SUCCESS);
    // The buffer is still open here, since nothing ended it. Destroying it in that state is
    // accepted.
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
}

TEST_P(QueueTest, CommandBufferCreationChecks) {
    // The value 0x1 is a marker that tells an untouched output from one set to null. Both outcomes
    // occur below.
    GR_CMD_BUFFER cb = reinterpret_cast<GR_CMD_BUFFER>(0x1);
    const GR_CMD_BUFFER_CREATE_INFO undefined{0x1234, 0};
    EXPECT_EQ(Core(device, 59, &undefined, &cb), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    EXPECT_EQ(cb, reinterpret_cast<GR_CMD_BUFFER>(0x1)) << "an undefined type leaves the output alone";
    // The timer kind is defined but takes no command buffers. It gets the same result as the
    // undefined kind, yet the output is cleared, so the check for undefined kinds comes before the
    // output is reset.
    const GR_CMD_BUFFER_CREATE_INFO timer{GR_EXT_QUEUE_TIMER, 0};
    EXPECT_EQ(Core(device, 59, &timer, &cb), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    EXPECT_EQ(cb, nullptr);
    const GR_CMD_BUFFER_CREATE_INFO flagged{GR_QUEUE_UNIVERSAL, 1};
    EXPECT_EQ(Core(device, 59, &flagged, &cb), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(Core(device, 59, static_cast<const GR_CMD_BUFFER_CREATE_INFO*>(nullptr), &cb),
              GR_RESULT_ERROR_INVALID_POINTER);
}

TEST_P(QueueTest, SubmissionArgumentsAreCheckedBeforeTheQueue) {
    // Left unbuilt on purpose. A built state is also required for submission, so getting the
    // argument errors below instead of INCOMPLETE_COMMAND_BUFFER shows that arguments are checked
    // first.
    GR_CMD_BUFFER cb = NewCmdBuffer();
    ASSERT_NE(cb, nullptr);
    const void* none = nullptr;
    EXPECT_EQ(Core(queue, 2, GR_UINT32{1}, static_cast<const GR_CMD_BUFFER*>(nullptr), GR_UINT32{0}, none,
                   static_cast<GR_FENCE>(nullptr)),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Core(queue, 2, GR_UINT32{0}, static_cast<const GR_CMD_BUFFER*>(&cb), GR_UINT32{0}, none,
                   static_cast<GR_FENCE>(nullptr)),
              GR_RESULT_ERROR_INVALID_VALUE);
    // A null reference array is fine with count 0, as other submissions here use it, but not with
    // count 1.
    EXPECT_EQ(Core(queue, 2, GR_UINT32{1}, static_cast<const GR_CMD_BUFFER*>(&cb), GR_UINT32{1}, none,
                   static_cast<GR_FENCE>(nullptr)),
              GR_RESULT_ERROR_INVALID_POINTER);
    const GR_CMD_BUFFER nullBuffer = nullptr;
    EXPECT_EQ(Core(queue, 2, GR_UINT32{1}, &nullBuffer, GR_UINT32{0}, none, static_cast<GR_FENCE>(nullptr)),
              GR_RESULT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
}

TEST_P(QueueTest, MemoryReferencesAreCheckedUpToTheCapacity) {
    Gr::MemoryAllocInfo info{};
    info.size = 64 * 1024;
    info.heapCount = 1;
    info.memPriority = 0x1102;
    GR_GPU_MEMORY mem = nullptr;
    ASSERT_EQ(Core(device, 8, &info, &mem), GR_RESULT_SUCCESS);
    GR_CMD_BUFFER cb = NewCmdBuffer();
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    Gr::Queue* core = Gr::ObjectAs<Gr::Queue>(queue);
    // The limit is read from the queue instead of being fixed here, so the counts and the message
    // text below follow it.
    const uint32_t capacity = core->ReferenceCapacity();
    // The counts below use capacity - 2 in unsigned arithmetic. A capacity of 1 would wrap to a
    // huge number, and 2 would leave the global set empty.
    ASSERT_GT(capacity, 2u);
    // Names the same memory n times. The limit counts entries and not distinct memories, so one
    // allocation is enough to reach it.
    auto submit = [&](uint32_t n, GR_FLAGS flags) {
        const std::vector<GR_MEMORY_REF> refs(n, GR_MEMORY_REF{mem, flags});
        return Core(queue, 2, GR_UINT32{1}, static_cast<const GR_CMD_BUFFER*>(&cb), GR_UINT32{n}, refs.data(),
                    static_cast<GR_FENCE>(nullptr));
    };
    EXPECT_EQ(submit(1, GR_MEMORY_REF_READ_ONLY), GR_RESULT_SUCCESS);

    // The global references stay in force and share the capacity: with all
    // but two taken, two more is the last count accepted.
    const std::vector<GR_MEMORY_REF> global(capacity - 2, GR_MEMORY_REF{mem, 0});
    ASSERT_EQ(Core(queue, 3, GR_UINT32{capacity - 2}, global.data()), GR_RESULT_SUCCESS);
    EXPECT_EQ(core->GlobalReferenceCount(), capacity - 2);
    EXPECT_EQ(submit(2, 0), GR_RESULT_SUCCESS);
    Messages().clear();
    // The total is (capacity - 2) + 3 = capacity + 1. With a capacity of 100, 98 global and 2
    // submitted references make 100 and pass, while 98 and 3 make 101. The message gives this
    // total and not the 3 passed in.
    EXPECT_EQ(submit(3, 0), GR_RESULT_ERROR_TOO_MANY_MEMORY_REFERENCES);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().text, "Too many total memory references (" + std::to_string(capacity + 1) +
                                          ") are " GR_TEXT_GIVEN
                                          " for command buffer submission. Max allowed number is " +
                                          std::to_string(capacity) + ".");

    // Each reference is checked; the first bad one ends the conversion.
    EXPECT_EQ(submit(1, 2), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(Messages().back().text, "Invalid flags (0x2) are " GR_TEXT_GIVEN " in grQueueSubmit.");
    // A good reference comes first so that the reported index must be 1.
    const GR_MEMORY_REF withNull[] = {{mem, 0}, {nullptr, 0}};
    EXPECT_EQ(Core(queue, 2, GR_UINT32{1}, static_cast<const GR_CMD_BUFFER*>(&cb), GR_UINT32{2}, withNull,
                   static_cast<GR_FENCE>(nullptr)),
              GR_RESULT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Messages().back().text, "The pMemRefs[].mem object handle is GR_NULL_HANDLE in grQueueSubmit.");
    EXPECT_EQ(Messages().back().location, 1u) << "the index of the bad reference";

    // Global updates: more than the capacity is refused without a message,
    // a bad reference leaves the set in force as it was, and count 0
    // empties the set even without an array.
    const std::vector<GR_MEMORY_REF> tooMany(capacity + 1, GR_MEMORY_REF{mem, 0});
    EXPECT_EQ(Core(queue, 3, GR_UINT32{capacity + 1}, tooMany.data()), GR_RESULT_ERROR_TOO_MANY_MEMORY_REFERENCES);
    EXPECT_EQ(core->GlobalReferenceCount(), capacity - 2);
    // The count is within capacity, so the null array is what fails. Only a count of 0 may come
    // without an array.
    EXPECT_EQ(Core(queue, 3, GR_UINT32{2}, static_cast<const GR_MEMORY_REF*>(nullptr)),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Core(queue, 3, GR_UINT32{2}, withNull), GR_RESULT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(core->GlobalReferenceCount(), capacity - 2);
    // Setting the same list again succeeds because a new set replaces the old one. If the sets
    // were added, a capacity of 100 would see 98 + 98 = 196 and refuse.
    ASSERT_EQ(Core(queue, 3, GR_UINT32{capacity - 2}, global.data()), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(queue, 3, GR_UINT32{0}, static_cast<const GR_MEMORY_REF*>(nullptr)), GR_RESULT_SUCCESS);
    EXPECT_EQ(core->GlobalReferenceCount(), 0u);
    // The same three references were refused above. With the global set empty they fit, as the
    // capacity is at least 3.
    EXPECT_EQ(submit(3, 0), GR_RESULT_SUCCESS);

    // These submissions carried no fence, so the queue is drained before the command buffer and
    // the memory they used are released.
    EXPECT_EQ(Core(queue, 4), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

TEST_P(QueueTest, QueueInformationIsGatedByTheDevicesExtensions) {
    auto info = [&](GR_ENUM type, GR_SIZE* size, void* data) { return Core(queue, 20, type, size, data); };
    // Priorities: only compute queues of a capable GPU say yes.
    GR_UINT32 word = 0xFFFFFFFFu;
    GR_SIZE size = sizeof word;
    EXPECT_EQ(info(0x306805, &size, &word), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(word, 0u);
    // The other queue types need their extension enabled, before any size
    // is looked at.
    for (GR_ENUM gated : {0x306800u, 0x306801u, 0x306804u, 0x306802u}) {
        // Size 0 with no data is the form of a plain size query. It is refused as well and the
        // size stays 0, so the caller learns nothing about a type whose extension is off.
        size = 0;
        EXPECT_EQ(info(gated, &size, nullptr), GR_RESULT_ERROR_INVALID_EXTENSION) << std::hex << gated;
        EXPECT_EQ(size, 0u);
    }
    // A queue needs no memory of its own and says so.
    Messages().clear();
    // The buffer has the full size, so the refusal concerns the info type and not the memory
    // provided.
    GR_MEMORY_REQUIREMENTS needs{};
    size = sizeof needs;
    EXPECT_EQ(info(GR_INFO_TYPE_MEMORY_REQUIREMENTS, &size, &needs), GR_RESULT_ERROR_INVALID_VALUE);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().text,
              "Info type GR_INFO_TYPE_MEMORY_REQUIREMENTS is unavailable for the given GR_QUEUE object.");
    GR_DEVICE parent = nullptr;
    size = sizeof parent;
    EXPECT_EQ(info(GR_INFO_TYPE_PARENT_DEVICE, &size, &parent), GR_RESULT_SUCCESS);
    EXPECT_EQ(parent, device);
}

// The queue says what its kind can present, from the platform's word for
// that kind: exactly two bits, written whole; too small a buffer is
// reported.
TEST_P(QueueTest, QueuesAnswerTheirPresentationProperties) {
    // The presentation modes are set on the base platform device, beneath any layers, and the
    // queue's answer must follow them.
    Platform::Device* platform = Gr::ObjectAs<Gr::Device>(device)->Gpu()->platformDevice->BaseDevice();
    auto info = [&](GR_SIZE* size, void* data) { return Core(queue, 20, GR_ENUM{0x206800}, size, data); };
    GR_SIZE size = 0;
    ASSERT_EQ(info(&size, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 4u);
    // Bit 0 of the modes becomes bit 1 of the answer, and bit 2 becomes bit 0. So 1 gives 2, 4
    // gives 1, and 5 gives 3. 0xFFFFFFFA has both bits clear and gives 0, which shows that the
    // other bits do not leak through.
    const struct {
        uint32_t modes;
        uint32_t answer;
    } cases[] = {{0, 0}, {1, 2}, {4, 1}, {5, 3}, {0xFFFFFFFA, 0}, {0xFFFFFFFF, 3}};
    // Kept so that the platform device can be put back as it was. The loop uses EXPECT, so a
    // failing case still reaches the restore below.
    const uint32_t saved = platform->PresentModes(Platform::QueueTypeUniversal);
    for (const auto& c : cases) {
        platform->SetPresentModes(Platform::QueueTypeUniversal, c.modes);
        uint32_t word = 0xFFFFFFFF;
        size = sizeof word;
        EXPECT_EQ(info(&size, &word), GR_RESULT_SUCCESS);
        EXPECT_EQ(word, c.answer) << std::hex << c.modes;
    }
    platform->SetPresentModes(Platform::QueueTypeUniversal, saved);
    // Three bytes, one short of the four that the size query reported.
    uint8_t small[3] = {};
    size = sizeof small;
    Messages().clear();
    EXPECT_EQ(info(&size, small), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().code, 51u);
}

// With the extensions enabled, the universal queue answers the words of its
// engine.
TEST_F(WithDevice, AQueueOfADeviceWithTheExtensionsAnswersItsEngineWords) {
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    device = nullptr;
    const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
    const GR_CHAR* const names[] = {"GR_BORDER_COLOR_PALETTE", "GR_CONTROL_FLOW"};
    // One queue record and two extension names. The record is passed to the creation entry
    // directly because MakeDevice, as used here, takes only the queues.
    const Gr::DeviceCreateInfo info{1, &universal, 2, names, GR_VALIDATION_LEVEL_0, 0};
    // The table holds pointers to const, and reinterpret_cast may not remove const, so const_cast
    // has to come first.
    auto create = reinterpret_cast<PFN_grCreateDeviceEntry>(const_cast<void*>(table[2]));
    ASSERT_EQ(create(nullptr, gpus[0], 0, &info, &device), GR_RESULT_SUCCESS);
    GR_QUEUE queue = nullptr;
    ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
    const Gr::PhysicalGpu* gpu = Gr::PhysicalGpu::FromHandle(gpus[0]);
    // The expected values come from the GPU's own properties, so the test holds for whichever GPU
    // the fixture simulates.
    const uint32_t engines = gpu->properties.engines[Platform::EngineTypeUniversal].engineCount;
    // The second word is a guard for the first query, which may write four bytes only.
    GR_UINT32 words[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    GR_SIZE size = 4;
    ASSERT_EQ(Core(queue, 20, GR_ENUM{0x306800}, &size, static_cast<void*>(words)), GR_RESULT_SUCCESS);
    EXPECT_EQ(words[0], engines);
    EXPECT_EQ(words[1], 0xFFFFFFFFu) << "nothing past the four bytes";
    size = 8;
    ASSERT_EQ(Core(queue, 20, GR_ENUM{0x306801}, &size, static_cast<void*>(words)), GR_RESULT_SUCCESS);
    EXPECT_EQ(words[0], engines);
    // Bits 1 to 4 of the engine flags, moved down to bit 0. For example, flags of 0x2B shift to
    // 0x15 and are masked to 0x5.
    EXPECT_EQ(words[1], (gpu->EngineFlags(Platform::EngineTypeUniversal) >> 1) & 0xFu);
    // The per-kind record needs an extension this device did not enable.
    GR_UINT32 record[4] = {};
    size = sizeof record;
    // The size matches the record, so only the extension gate can refuse it.
    EXPECT_EQ(Core(queue, 20, GR_ENUM{0x306804}, &size, static_cast<void*>(record)), GR_RESULT_ERROR_INVALID_EXTENSION);
}

TEST_P(QueueTest, DelaysAreForTimerQueuesAndPrioritiesForComputeQueues) {
    auto delay = [&](float d) {
        auto* header = reinterpret_cast<Gr::ObjectHeader*>(queue);
        // Extension functions are reached through the slot table in the object's header, not
        // through Core. The cast must match the real signature of slot 22, since the compiler
        // cannot check it.
        return reinterpret_cast<GR_RESULT (*)(GR_QUEUE, float)>(header->extension->slots[22])(queue, d);
    };
    EXPECT_EQ(delay(-0.5f), GR_RESULT_ERROR_INVALID_VALUE);
    // NaN compares false with every number, so a test for negative values alone would let it
    // through. This case pins that it is refused too.
    EXPECT_EQ(delay(std::nanf("")), GR_RESULT_ERROR_INVALID_VALUE);
    // 0.0 reaches the platform, which delays only on a timer queue.
    EXPECT_EQ(delay(0.0f), GR_RESULT_ERROR_UNAVAILABLE);
    // Execution priorities are for compute queues only, whatever the value.
    auto* header = reinterpret_cast<Gr::ObjectHeader*>(queue);
    auto priority = reinterpret_cast<GR_RESULT (*)(GR_QUEUE, GR_ENUM)>(header->extension->slots[44]);
    EXPECT_EQ(priority(queue, 0x301000), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(priority(queue, 0x1234), GR_RESULT_ERROR_UNAVAILABLE);
}

// Checks of the vsync delay and of migrations that come before any display
// or object is looked at.
TEST_P(QueueTest, VsyncDelaysNeedADisplayAndMigrationsTheirObjects) {
    auto* header = reinterpret_cast<Gr::ObjectHeader*>(queue);
    auto afterVsync = reinterpret_cast<GR_RESULT (*)(GR_QUEUE, GR_OBJECT, GR_UINT32)>(header->extension->slots[50]);
    EXPECT_EQ(afterVsync(queue, nullptr, 2), GR_RESULT_ERROR_INVALID_HANDLE);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().code, 9u);
    EXPECT_EQ(Messages().back().text, "The display object handle is GR_NULL_HANDLE in grQueueDelayAfterVsync.");

    auto migrate = reinterpret_cast<GR_RESULT (*)(GR_QUEUE, GR_UINT32, const GR_OBJECT_MIGRATION*, GR_FENCE)>(
        header->extension->slots[37]);
    GR_GPU_MEMORY mem = NewMemory();
    ASSERT_NE(mem, nullptr);
    const GR_CMD_BUFFER cb = NewCmdBuffer();
    // Entry 0 is a valid move and entry 1 has a null object. Passing the address of entry 1 with
    // count 1 tests the null object by itself.
    const GR_OBJECT_MIGRATION moves[2] = {{cb, mem, 0}, {nullptr, mem, 0}};
    EXPECT_EQ(migrate(queue, 0, moves, nullptr), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(migrate(queue, 1, nullptr, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(migrate(queue, 1, &moves[1], nullptr), GR_RESULT_ERROR_INVALID_HANDLE);
    const GR_OBJECT_MIGRATION noTarget{cb, nullptr, 0};
    EXPECT_EQ(migrate(queue, 1, &noTarget, nullptr), GR_RESULT_ERROR_INVALID_HANDLE);
    // A command buffer answers the common binding (none) and needs no
    // memory; this GPU does not offer migrations at all.
    EXPECT_EQ(migrate(queue, 1, moves, nullptr), GR_RESULT_ERROR_INVALID_EXTENSION);
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

// The timer queue delays and takes no command buffer; compute queues wait
// for their hardware contexts, and the platform's refusal fails the device
// creation whole; DMA queues are made.
TEST_F(WithDevice, TheQueuesOfEachKindAreMadeAsThePlatformOffersThem) {
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    device = nullptr;
    // The universal queue alone would be possible, but one refused queue undoes the whole creation
    // and the device stays null.
    EXPECT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}, {GR_QUEUE_COMPUTE, 1}}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}, {GR_EXT_QUEUE_DMA, 1}}), GR_RESULT_SUCCESS);
    GR_QUEUE dma = nullptr;
    EXPECT_EQ(Core(device, 1, GR_ENUM{GR_EXT_QUEUE_DMA}, GR_UINT32{0}, &dma), GR_RESULT_SUCCESS);
    EXPECT_NE(dma, nullptr);
    // Destroyed before the next creation, because MakeDevice stores into the same member and the
    // old handle would be lost.
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    device = nullptr;
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}, {GR_EXT_QUEUE_TIMER, 1}}), GR_RESULT_SUCCESS);
    GR_QUEUE timer = nullptr;
    ASSERT_EQ(Core(device, 1, GR_ENUM{GR_EXT_QUEUE_TIMER}, GR_UINT32{0}, &timer), GR_RESULT_SUCCESS);
    auto* header = reinterpret_cast<Gr::ObjectHeader*>(timer);
    auto delay = reinterpret_cast<GR_RESULT (*)(GR_QUEUE, float)>(header->extension->slots[22]);
    // A delay of 0.0, which the universal queue refuses as unavailable, is accepted on a timer
    // queue.
    EXPECT_EQ(delay(timer, 0.0f), GR_RESULT_SUCCESS);
    EXPECT_EQ(delay(timer, 0.001f), GR_RESULT_SUCCESS);
    // The buffer is made for the universal kind, as the timer kind has no command buffers. Even
    // so, the result expected below is UNAVAILABLE and not the incompatible-queue error.
    const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
    GR_CMD_BUFFER cb = nullptr;
    ASSERT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    Messages().clear();
    const GR_RESULT submitted = Core(timer, 2, GR_UINT32{1}, static_cast<const GR_CMD_BUFFER*>(&cb), GR_UINT32{0},
                                     static_cast<const void*>(nullptr), static_cast<GR_FENCE>(nullptr));
    // The platform queue refuses it; that is no misuse to explain.
    EXPECT_EQ(submitted, GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
}

// A device made without a universal queue records no universal work.
TEST_F(WithDevice, ACommandBufferNeedsItsQueueTypeOnTheDevice) {
    const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
    // The marker must turn to null: the universal kind is defined, so the output is cleared even
    // though this device lacks such a queue.
    GR_CMD_BUFFER cb = reinterpret_cast<GR_CMD_BUFFER>(0x1);
    EXPECT_EQ(Core(device, 59, &info, &cb), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    EXPECT_EQ(cb, nullptr);
    EXPECT_EQ(Messages().back().text, "GR_QUEUE_UNIVERSAL queue type isn't supported by the device.");
}

// Each TEST_P above runs twice, with the parameter false and true. The TEST_F cases are not
// multiplied and run once.
INSTANTIATE_TEST_SUITE_P(Layers, QueueTest, ::testing::Bool(), LayerNames);

} // namespace
