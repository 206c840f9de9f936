/*
 * Checks what the functions in an object's dispatch tables do when they are called through its
 * handle: which refuse, with what result and message, and which reach the object. A handle points
 * at a header holding a dispatch block and an extension table, and the fixture builds such objects
 * around a recording test object. Calls pick a function by slot number, messages arrive in a
 * global list through the host's message callback, and the tests compare that list with the
 * expected code, object and text. The list is global, so it has to be cleared before a count of
 * its entries means anything. The last test works without the fixture and supplies its own
 * allocator to inspect the raw block.
 */
#include "api/DefaultSlots.h"
#include "api/Dispatch.h"
#include "api/HostCallbacks.h"
#include "api/Object.h"

#include <gtest/gtest.h>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace Gr;

// One reported message. The text is copied into a string, so it stays readable after the callback
// has returned.
struct Seen {
    GR_BASE_OBJECT object;
    GR_ENUM code;
    std::string text;
};
std::vector<Seen> g_seen;
// The message callback that SetUp installs. It keeps the object, code and text and drops the other
// three arguments, which no test looks at.
void Record(GR_ENUM, GR_ENUM, GR_BASE_OBJECT o, GR_UINT64, GR_ENUM c, const GR_CHAR* t) { g_seen.push_back({o, c, t}); }

// An object of any type code, whose Destroy may keep its allocation.
class TestObject : public Object {
public:
    // The type is whatever the test passes and is not tied to the dispatch block, so an object of
    // one type can carry the table of another kind.
    TestObject(GR_OBJECT handle, uint32_t type) : handle_(handle), type_(type) {}
    // Writes the size without checking the pointer, so a null one has to be refused before the
    // call gets here. The data pointer is ignored.
    GR_RESULT GetInfo(uint32_t index, GR_SIZE* size, void*) override {
        lastInfoIndex = index;
        *size = 4;
        return GR_RESULT_SUCCESS;
    }
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return type_; }
    Object* GetDevice() const override { return device; }
    // Releases nothing itself: it counts the call and tells the caller through keep whether the
    // allocation must stay. The result is set separately, so a test can combine a failure with
    // either choice.
    GR_RESULT Destroy(uint32_t* keep) override {
        ++destroyed;
        *keep = keepAllocation;
        return destroyResult;
    }
    // Takes the memory both as an object and as a handle, and records both so that a test can see
    // they belong together.
    GR_RESULT BindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY handle) override {
        boundTo = memory;
        boundOffset = offset;
        boundHandle = handle;
        return GR_RESULT_SUCCESS;
    }

    uint32_t lastInfoIndex = 0;
    int destroyed = 0;
    uint32_t keepAllocation = 0;
    GR_RESULT destroyResult = GR_RESULT_SUCCESS;
    Object* boundTo = nullptr;
    GR_UINT64 boundOffset = 0;
    GR_GPU_MEMORY boundHandle = nullptr;
    // Null unless a test sets it; the tag test needs it because the message there is expected on
    // the device, not on the image.
    Object* device = nullptr;

private:
    GR_OBJECT handle_;
    uint32_t type_;
};

class DefaultSlotsTest : public ::testing::Test {
protected:
    // Only the message callback is given. The two allocation members stay null, and Make still
    // relies on AllocApiObject returning memory.
    void SetUp() override {
        g_seen.clear();
        InstallHostCallbacks({&Record, nullptr, nullptr});
    }
    // Frees the objects before the callbacks are reset, so they are released under the same
    // callbacks they were allocated with.
    void TearDown() override {
        for (GR_OBJECT h : live_) {
            FreeApiObject(h);
        }
        ResetHostCallbacks();
    }

    // Puts a TestObject behind a new header. The header points at block and table instead of
    // copying them, so both must outlive the calls made through the handle. Pass owned as false
    // when a destroy slot will free the object during the test, or TearDown would free it a second
    // time.
    GR_OBJECT Make(uint32_t type, const DispatchBlock& block, const ExtensionTable& table = PlainExtensionTable(),
                   bool owned = true) {
        void* allocation = AllocApiObject(sizeof(TestObject), &block, &table);
        // The handle is worked out before the object exists because the constructor stores it.
        GR_OBJECT h = HandleOfPlacement(allocation);
        new (ObjectPlacement(allocation)) TestObject(h, type);
        if (owned) {
            live_.push_back(h);
        }
        return h;
    }
    static TestObject* Of(GR_OBJECT h) { return ObjectAs<TestObject>(h); }

    // Calls a slot of the dispatch block. The function pointer type is deduced from the arguments,
    // so callers must spell out exact types such as GR_ENUM{0x6100} or a cast null pointer; a
    // plain int or nullptr would give a different signature without any compile error.
    template <typename R = GR_RESULT, typename... A> static R Core(GR_OBJECT h, uint32_t slot, A... args) {
        auto* header = reinterpret_cast<ObjectHeader*>(h);
        return reinterpret_cast<R (*)(GR_OBJECT, A...)>(header->dispatch->core[slot])(h, args...);
    }
    // As Core, but through the extension table, which the header points at separately from the
    // dispatch block.
    template <typename R = GR_RESULT, typename... A> static R Ext(GR_OBJECT h, uint32_t slot, A... args) {
        auto* header = reinterpret_cast<ObjectHeader*>(h);
        return reinterpret_cast<R (*)(GR_OBJECT, A...)>(header->extension->slots[slot])(h, args...);
    }
    // The presentation table hangs off the dispatch block, not the header, so this takes one more
    // step than the other two.
    template <typename R = GR_RESULT, typename... A> static R Present(GR_OBJECT h, uint32_t slot, A... args) {
        auto* header = reinterpret_cast<ObjectHeader*>(h);
        return reinterpret_cast<R (*)(GR_OBJECT, A...)>(header->dispatch->present->slots[slot])(h, args...);
    }

    std::vector<GR_OBJECT> live_;
};

// For "queue", "grQueueSubmit", "GR_QUEUE" and "GR_DEVICE" this gives "The queue has an invalid
// object type in grQueueSubmit. The expected object type is GR_QUEUE, however a GR_DEVICE object
// is used."
std::string InvalidType(const char* parameter, const char* function, const char* expected, const char* found) {
    return std::string("The ") + parameter + " has an invalid object type in " + function +
           ". The expected object type is " + expected + ", however a " + found + " object is used.";
}

TEST_F(DefaultSlotsTest, InvalidTypeStubsNameTheParameterTheFunctionAndBothTypes) {
    GR_OBJECT device = Make(0x20901, PlainBlock());
    GR_OBJECT queue = Make(0x20902, PlainBlock());
    // Extension slot 50 is tried with a device and with a queue. The queue is refused too, with
    // GR_QUEUE as both expected and found type: the entry in the plain table refuses whatever the
    // handle's type is.
    struct Case {
        GR_OBJECT handle;
        bool extension;
        uint32_t slot;
        std::string text;
    } const cases[] = {
        {device, false, 2, InvalidType("queue", "grQueueSubmit", "GR_QUEUE", "GR_DEVICE")},
        {queue, false, 13, InvalidType("device", "grRemapVirtualMemoryPages", "GR_DEVICE", "GR_QUEUE")},
        {device, false, 11, InvalidType("mem", "grMapMemory", "GR_GPU_MEMORY", "GR_DEVICE")},
        {device, false, 23, InvalidType("fence", "grGetFenceStatus", "GR_FENCE", "GR_DEVICE")},
        {device, false, 60, InvalidType("cmdBuffer", "grBeginCommandBuffer", "GR_CMD_BUFFER", "GR_DEVICE")},
        {device, true, 49, InvalidType("display", "grSetEventAfterVsync", "GR_PRIVATE_DISPLAY", "GR_DEVICE")},
        {device, true, 50, InvalidType("queue", "grQueueDelayAfterVsync", "GR_QUEUE", "GR_DEVICE")},
        {queue, true, 50, InvalidType("queue", "grQueueDelayAfterVsync", "GR_QUEUE", "GR_QUEUE")},
        {queue, true, 6, InvalidType("perfExperiment", "grAddPerfExperimentCounter", "GR_PERF_EXPERIMENT", "GR_QUEUE")},
    };
    for (const Case& c : cases) {
        // Without this the count below would include the messages of earlier cases.
        g_seen.clear();
        const GR_RESULT r = c.extension ? Ext(c.handle, c.slot) : Core(c.handle, c.slot);
        EXPECT_EQ(r, GR_RESULT_ERROR_INVALID_OBJECT_TYPE) << c.slot;
        ASSERT_EQ(g_seen.size(), 1u) << c.slot;
        EXPECT_EQ(g_seen[0].code, 11u);
        EXPECT_EQ(g_seen[0].object, c.handle);
        EXPECT_EQ(g_seen[0].text, c.text);
    }
}

TEST_F(DefaultSlotsTest, CommandBufferBlocksOfComputeAndDmaRefuseWhatTheirQueueCannotRecord) {
    // Slots 71 and 77 get an entry that does nothing, so a later refusal or silence shows what the
    // queue kind changed.
    DispatchBlock universal = BuildBlock({{77, AsEntry(&EmptyEntry)}, {71, AsEntry(&EmptyEntry)}}, {});
    ExtensionTable universalTable = BuildExtensionTable({{41, AsEntry(&EmptyEntry)}});
    DispatchBlock compute = universal;
    ExtensionTable computeTable = universalTable;
    // Edits the copies in place. Slot 71 had an entry and slot 68 had none, yet both must now
    // refuse with code 195, while 77 and extension slot 41 stay live.
    ApplyComputeUnavailable(&compute, &computeTable);
    DispatchBlock dma = universal;
    // Built empty instead of copied from the universal table, which is why slot 41 answers here
    // with the invalid type message, code 11, and not with code 195.
    ExtensionTable dmaTable = BuildExtensionTable({});
    ApplyDmaUnavailable(&dma, &dmaTable);

    GR_OBJECT c = Make(0x20912, compute, computeTable);
    GR_OBJECT d = Make(0x20912, dma, dmaTable);
    struct Case {
        GR_OBJECT handle;
        bool extension;
        uint32_t slot;
        // Zero means the slot is live and must report nothing.
        GR_ENUM code;
        std::string text;
    } const cases[] = {
        {c, false, 71, 195, "grCmdDraw is unavailable for command buffers built for GR_QUEUE_COMPUTE queue type."},
        {c, false, 68, 195,
         "grCmdBindTargets is unavailable for command buffers built for GR_QUEUE_COMPUTE queue type."},
        {d, false, 68, 195,
         "grCmdBindTargets is unavailable for command buffers built for GR_EXT_QUEUE_DMA queue type."},
        {d, true, 17, 195, "grCmdIf is unavailable for command buffers built for GR_EXT_QUEUE_DMA queue type."},
        // Not a queue-type refusal: the DMA table has no dispatch offset at all.
        {d, true, 41, 11, InvalidType("cmdBuffer", "grCmdDispatchOffset", "GR_CMD_BUFFER", "GR_CMD_BUFFER")},
        // Copies stay live on every kind.
        {c, false, 77, 0, ""},
        {d, false, 77, 0, ""},
        {c, true, 41, 0, ""},
    };
    for (const Case& k : cases) {
        g_seen.clear();
        if (k.extension) {
            // These functions are called as returning void, so a refusal can be seen only in its
            // message.
            Ext<void>(k.handle, k.slot);
        } else {
            Core<void>(k.handle, k.slot);
        }
        if (k.code == 0) {
            EXPECT_TRUE(g_seen.empty()) << k.slot;
            continue;
        }
        ASSERT_EQ(g_seen.size(), 1u) << k.slot;
        EXPECT_EQ(g_seen[0].code, k.code) << k.slot;
        EXPECT_EQ(g_seen[0].text, k.text);
    }
}

TEST_F(DefaultSlotsTest, QueueKindStubsRefuseWithTheQueueTypeResult) {
    // Each stub is made for its slot number, from which it knows the function to name: 2 gives
    // grQueueSubmit and 4 gives grQueueWaitIdle.
    DispatchBlock timer = BuildBlock(
        {{2, TimerQueueUnsupportedStub(2)}, {3, TimerQueueUnsupportedStub(3)}, {4, TimerQueueUnsupportedStub(4)}},
        {true, nullptr});
    ExtensionTable queueTable = BuildExtensionTable({{22, NonTimerQueueDelayStub()}});
    GR_OBJECT t = Make(0x20902, timer);
    GR_OBJECT q = Make(0x20902, PlainBlock(), queueTable);
    EXPECT_EQ(Core(t, 2), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    EXPECT_EQ(Core(t, 4), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    EXPECT_EQ(Ext(q, 22), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    // The list is not cleared between the three calls, so the indexes below follow the order of
    // the calls.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].code, 380u);
    EXPECT_EQ(g_seen[0].text, "The function grQueueSubmit is not supported by timer queues.");
    EXPECT_EQ(g_seen[1].text, "The function grQueueWaitIdle is not supported by timer queues.");
    EXPECT_EQ(g_seen[2].code, 379u);
    EXPECT_EQ(g_seen[2].text, "The function grQueueDelay is not supported by non-timer queues.");
}

TEST_F(DefaultSlotsTest, RefusalStubsKeepTheObjectAlive) {
    // Slots 19 and 21 are not among these entries, yet the cases expect both to refuse for this
    // memory object. Slot 9 differs between the two blocks: opened memory can be freed, internal
    // memory cannot.
    DispatchBlock opened = BuildBlock({{9, AsEntry(&GenericDestroy)},
                                       {10, AsEntry(&OpenedPriorityRefusedStub)},
                                       {11, AsEntry(&OpenedMapRefusedStub)}},
                                      {true, nullptr});
    DispatchBlock internal = BuildBlock({{9, AsEntry(&FreeRefusedStub)},
                                         {10, AsEntry(&InternalPriorityRefusedStub)},
                                         {11, AsEntry(&InternalMapRefusedStub)}},
                                        {true, nullptr});
    // Not owned, because the call of slot 9 at the end of the test frees it. The internal object
    // below refuses that slot and is left to TearDown.
    GR_OBJECT o = Make(0x20903, opened, PlainExtensionTable(), false);
    GR_OBJECT i = Make(0x20903, internal);
    GR_OBJECT shader = Make(0x20908, PlainBlock());
    struct Case {
        GR_OBJECT handle;
        uint32_t slot;
        GR_RESULT result;
        GR_ENUM code;
        const char* text;
    } const cases[] = {
        {o, 19, 0x11013, 287, "An object of GR_GPU_MEMORY type cannot be destroyed with grDestroyObject."},
        {o, 21, 0x11013, 163, "Memory binding to GR_GPU_MEMORY object isn't supported."},
        {o, 10, 0x11001, 524, "The priority of opened memory can't be changed."},
        {o, 11, 0x11001, 522, "Opened GPU memory cannot be mapped."},
        {i, 9, 0x11001, 290, "Unable to free internal memory object."},
        {i, 10, 0x11001, 525, "The priority of internal memory can't be changed."},
        {i, 11, 0x11001, 523, "Internal GPU memory cannot be mapped."},
        {shader, 43, 0x11013, 289, "The pipeline object type must be a pipeline in grStorePipeline."},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        EXPECT_EQ(Core(c.handle, c.slot), c.result) << c.text;
        ASSERT_EQ(g_seen.size(), 1u) << c.text;
        EXPECT_EQ(g_seen[0].code, c.code);
        EXPECT_EQ(g_seen[0].text, c.text);
        // A refusal must come before the object's Destroy is reached; the object is also still
        // there to be read.
        EXPECT_EQ(Of(c.handle)->destroyed, 0);
    }
    // grFreeMemory on opened memory is the generic destroy: it frees.
    EXPECT_EQ(Core(o, 9), GR_RESULT_SUCCESS);
}

TEST_F(DefaultSlotsTest, GenericDestroyFreesUnlessTheObjectKeepsItsAllocation) {
    // Owned although it gets destroyed: the slot leaves the allocation in place, so TearDown still
    // has to free it.
    GR_OBJECT kept = Make(0x2090B, PlainBlock());
    Of(kept)->keepAllocation = 1;
    EXPECT_EQ(Core(kept, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Of(kept)->destroyed, 1); // still readable: the allocation stayed

    // Not owned, since the slot frees it even on failure; it must not be read after the call.
    GR_OBJECT failing = Make(0x2090B, PlainBlock(), PlainExtensionTable(), false);
    Of(failing)->destroyResult = GR_RESULT_ERROR_UNKNOWN;
    // Freed even though Destroy failed (the sanitizer build checks the free).
    EXPECT_EQ(Core(failing, 19), GR_RESULT_ERROR_UNKNOWN);
}

TEST_F(DefaultSlotsTest, GetObjectInfoChecksTheSizePointerAndTheInfoType) {
    // Of the three calls only the last reaches GetInfo. The info type is turned into an index on
    // the way: 0x6200 arrives as 6, which differs from the initial 0 and so proves the call got
    // through.
    GR_OBJECT h = Make(0x2090B, PlainBlock());
    EXPECT_EQ(Core(h, 20, GR_ENUM{0x6100}, static_cast<GR_SIZE*>(nullptr), static_cast<void*>(nullptr)),
              GR_RESULT_ERROR_INVALID_POINTER);
    GR_SIZE size = 0;
    EXPECT_EQ(Core(h, 20, GR_ENUM{0x12345}, &size, static_cast<void*>(nullptr)), GR_RESULT_ERROR_INVALID_VALUE);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].text, "The pDataSize pointer is NULL in grGetObjectInfo.");
    EXPECT_EQ(g_seen[1].code, 39u);
    EXPECT_EQ(g_seen[1].text, "Invalid object info type (0x12345) requested in grGetObjectInfo.");
    EXPECT_EQ(Core(h, 20, GR_ENUM{0x6200}, &size, static_cast<void*>(nullptr)), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(Of(h)->lastInfoIndex, 6u);
}

TEST_F(DefaultSlotsTest, BindAndTagReachTheObject) {
    GR_OBJECT image = Make(0x20904, PlainBlock());
    GR_OBJECT memory = Make(0x20903, PlainBlock());
    GR_OBJECT device = Make(0x20901, PlainBlock());
    Of(image)->device = Of(device);
    // The slot receives a memory handle and must pass on the object behind it along with the
    // handle itself and the offset.
    EXPECT_EQ(Core(image, 21, memory, GR_UINT64{256}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Of(image)->boundTo, Of(memory));
    EXPECT_EQ(Of(image)->boundOffset, 256u);
    EXPECT_EQ(Of(image)->boundHandle, memory);

    const char tag[] = "t";
    // A tag with size zero is a size error, but a null tag with size zero, below, passes that
    // check and ends as unavailable like a proper tag.
    EXPECT_EQ(Core(image, 102, GR_SIZE{0}, static_cast<const void*>(tag)), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].code, 161u);
    EXPECT_EQ(g_seen[0].object, device);
    // Core objects keep no tag.
    EXPECT_EQ(Core(image, 102, GR_SIZE{0}, static_cast<const void*>(nullptr)), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Core(image, 102, GR_SIZE{1}, static_cast<const void*>(tag)), GR_RESULT_ERROR_UNAVAILABLE);
}

TEST_F(DefaultSlotsTest, PresentationSlotsOfObjectsWithoutThemAreInvalidType) {
    GR_OBJECT device = Make(0x20901, PlainBlock());
    EXPECT_EQ(Present(device, 1), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].text, InvalidType("queue", "grWsiWinQueuePresent", "GR_QUEUE", "GR_DEVICE"));
}

// Every API object is one host allocation of its header and object: 16
// bytes more than the object, alignment 8, the API object type, both header
// words written. A refused allocation gives null and nothing is written.
struct HostRequest {
    GR_SIZE size;
    GR_SIZE alignment;
    GR_ENUM type;
};
std::vector<HostRequest> g_requests;
bool g_refuse = false;
// Large enough for the 56 bytes the test requests, 16 of header and 40 of object, and aligned more
// strictly than the 8 it expects to be asked for.
alignas(16) unsigned char g_block[64];

// Records the request before deciding, so a refused one is counted as well.
void* RecordedAlloc(GR_SIZE size, GR_SIZE alignment, GR_ENUM type) {
    g_requests.push_back({size, alignment, type});
    return g_refuse ? nullptr : g_block;
}
// The block is static storage and must not be handed to a real free.
void KeepFree(void*) {}

TEST(ApiObjectAllocation, OneHostBlockWithItsHeaderOrNothing) {
    g_requests.clear();
    g_refuse = false;
    // A known pattern shows afterwards which bytes were written.
    std::memset(g_block, 0xAB, sizeof g_block);
    InstallHostCallbacks({nullptr, &RecordedAlloc, &KeepFree});
    // The driver's own slots come back however the test ends.
    struct Restore {
        ~Restore() { ResetHostCallbacks(); }
    } restore;
    const DispatchBlock& block = PlainBlock();
    const ExtensionTable& table = PlainExtensionTable();
    void* made = AllocApiObject(40, &block, &table);
    EXPECT_EQ(made, static_cast<void*>(g_block));
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].size, 56u);
    EXPECT_EQ(g_requests[0].alignment, 8u);
    EXPECT_EQ(g_requests[0].type, static_cast<GR_ENUM>(GR_ALLOC_TYPE_API_OBJECT));
    const auto* header = reinterpret_cast<const ObjectHeader*>(g_block);
    EXPECT_EQ(header->dispatch, &block);
    EXPECT_EQ(header->extension, &table);
    // Byte 16 is the first one after the two header pointers, so the pattern must survive there.
    EXPECT_EQ(g_block[16], 0xAB) << "the object itself is the caller's to construct";

    g_refuse = true;
    // The first allocation wrote its header into the block, so the pattern has to be laid down
    // again before byte 0 can tell anything.
    std::memset(g_block, 0xAB, sizeof g_block);
    EXPECT_EQ(AllocApiObject(40, &block, &table), nullptr);
    EXPECT_EQ(g_requests.size(), 2u);
    EXPECT_EQ(g_block[0], 0xAB) << "no header is written";
}

} // namespace
