/*
 * Calls a universal command buffer's entries by slot number and compares, as text lines, what
 * reached the platform below the API. The fixture makes a device, a memory object and a command
 * buffer, and each test runs with the debug layers off and on. Record puts a recording fake in
 * place, begins, runs the given calls, ends, and returns the fake's lines for comparison. The
 * expected lines are built from the memory's GPU address, which is known only at run time. The
 * last test leaves the fake out, so its commands reach the real hardware layer and the result of
 * End is what it checks.
 */
#include "DriverFixture.h"
#include "RecordingCmdBuffer.h"
#include "TestQueryPools.h"
#include "api/Formats.h"
#include "api/GpuMemory.h"
#include "api/PhysicalGpu.h"
#include "api/UserDataLayout.h"
#include "core/Device.h"
#include "gfxip/DescriptorRecords.h"

#include <cstring>
#include <functional>

namespace {

using namespace apitest;

// A universal command buffer recording into a RecordingCmdBuffer, and a
// 64 KiB memory object whose GPU address the lines name.
class CmdRecordingTest : public WithLayeredDevice {
protected:
    // The range tests count back from this end. It is 0x10000 bytes, so an argument block of 16
    // bytes fits last at 0xfff0.
    static constexpr GR_UINT64 kMemorySize = 64 * 1024;

    // The device comes first because the memory and the command buffer are both created on it. The
    // memory's GPU address is read here once, as the expected lines of nearly every test are made
    // from it.
    void SetUp() override {
        DriverTest::SetUp();
        InitLayeredGpu();
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
        mem = NewMemory(kMemorySize);
        ASSERT_NE(mem, nullptr);
        va = Gr::ObjectAs<Gr::GpuMemory>(mem)->PlatformMemory()->GpuVirtAddr();
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        ASSERT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
        // With the layers on the application's command buffer is their
        // decorator, and entries record through both.
        Platform::ICmdBuffer* top = Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformObject();
        // The cast finds a decorator exactly when the test parameter switched the layers on.
        // Without this check a layered run that got no layers would just repeat the plain one and
        // still pass.
        EXPECT_EQ(dynamic_cast<Layers::CmdBufferDecorator*>(top) != nullptr, GetParam());
    }
    // Runs even when an assertion stopped SetUp halfway, hence the null checks. The command buffer
    // and the memory are destroyed before the base class takes down the device they came from.
    void TearDown() override {
        if (cb != nullptr) {
            EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
        }
        if (mem != nullptr) {
            EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
        }
        WithDevice::TearDown();
    }

    // Calls an extension entry through the table in the command buffer's own object header. The
    // function pointer type is deduced from the arguments, so nothing converts them to the entry's
    // parameter types: each caller must spell the exact type, as in GR_UINT64{64}, or the entry is
    // called with the wrong signature.
    template <typename... A> void Ext(uint32_t slot, A... args) {
        auto* header = reinterpret_cast<Gr::ObjectHeader*>(cb);
        reinterpret_cast<void (*)(GR_CMD_BUFFER, A...)>(header->extension->slots[slot])(cb, args...);
    }
    // The same rule on exact argument types holds here, since the types are deduced and handed on
    // to Core.
    template <typename... A> void Cmd(uint32_t slot, A... args) { Core<void>(cb, slot, args...); }

    // What one recording of `record` gave the platform, line by line.
    std::vector<std::string> Record(const std::function<void()>& record) {
        // The fake has to be in place before the recording begins and must outlive the copy of its
        // lines, which the return statement takes before swap is destroyed. Begin and end add no
        // lines of their own, so a command that is dropped gives an empty result.
        RecordingSwap swap(cb);
        EXPECT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        record();
        EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        return swap.Fake().calls;
    }
    // The text of a GPU address inside the memory. Lines that carry memory and offset separately
    // use At(0) followed by the offset; lines with a single address, such as BindIndexData, use At
    // of the offset.
    std::string At(uint64_t offset) const { return RecordingCmdBuffer::Hex(va + offset); }
    static std::string H(uint64_t v) { return RecordingCmdBuffer::Hex(v); }

    GR_GPU_MEMORY mem = nullptr;
    GR_CMD_BUFFER cb = nullptr;
    // GPU address of the first byte of mem.
    uint64_t va = 0;
};

using Lines = std::vector<std::string>;

// The arguments print as hexadecimal, so 36 becomes 0x24 and the signed -2 shows as its 32-bit
// pattern 0xfffffffe.
TEST_P(CmdRecordingTest, DrawsAndDispatchesPassTheirArgumentsOnUnchanged) {
    EXPECT_EQ(Record([&] {
                  Cmd(72, GR_UINT32{3}, GR_UINT32{36}, GR_INT32{-2}, GR_UINT32{1}, GR_UINT32{4});
                  Cmd(75, GR_UINT32{8}, GR_UINT32{4}, GR_UINT32{1});
                  Ext(41, GR_UINT32{1}, GR_UINT32{2}, GR_UINT32{3}, GR_UINT32{4}, GR_UINT32{5}, GR_UINT32{6});
              }),
              (Lines{"DrawIndexed 0x3 0x24 0xfffffffe 0x1 0x4", "Dispatch 0x8 0x4 0x1",
                     "DispatchOffset 0x1 0x2 0x3 0x4 0x5 0x6"}));
}

// The argument blocks are 16 bytes for a draw, 20 for an indexed draw and 12 for a dispatch. Each
// entry is tried at the last offset that fits and one byte further, for example 65536 - 20 =
// 0xffec and then 0xffed. In the wrapping case the offset is 2^64 - 8, and adding 16 gives 8,
// which a check on the plain sum would accept.
TEST_P(CmdRecordingTest, IndirectArgumentsAreRecordedOnlyWhenTheyLieWhollyInTheirMemory) {
    const struct {
        uint32_t slot;
        GR_UINT64 offset;
        const char* expected; // null: nothing recorded
    } cases[] = {
        {73, kMemorySize - 16, "DrawIndirect %s 0xfff0 0x10 0x1 0x0 0x0"},
        {73, kMemorySize - 15, nullptr},
        {74, kMemorySize - 20, "DrawIndexedIndirect %s 0xffec 0x14 0x1 0x0 0x0"},
        {74, kMemorySize - 19, nullptr},
        {76, kMemorySize - 12, "DispatchIndirect %s 0xfff4"},
        {76, kMemorySize - 11, nullptr},
        // An offset so large that offset + size wraps is past the end too.
        {73, ~GR_UINT64{0} - 7, nullptr},
    };
    for (const auto& c : cases) {
        const Lines lines = Record([&] { Cmd(c.slot, mem, c.offset); });
        if (c.expected == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.slot << " at " << c.offset;
            continue;
        }
        // The expected text is itself the format string, with %s standing for the memory's
        // address. The longest line is well under 96 characters; a longer one would be cut short
        // and no longer match.
        char line[96];
        std::snprintf(line, sizeof line, c.expected, At(0).c_str());
        EXPECT_EQ(lines, Lines{line}) << c.slot;
    }
    EXPECT_TRUE(Record([&] { Cmd(73, GR_GPU_MEMORY{}, GR_UINT64{0}); }).empty()) << "no memory";
}

TEST_P(CmdRecordingTest, IndexDataPipelinesAndUserDataBindAsTheHardwareExpects) {
    const uint32_t first = Gr::UserDataLayout::FirstApplicationEntry;
    const uint32_t limit = Gr::UserDataLayout::ApplicationLimitBytes[1];
    // The first two words differ from each other and from the filler, so the recorded values show
    // which words were read.
    std::vector<GR_UINT32> words(limit / 4 + 1, 0x11);
    words[0] = 0xAA;
    words[1] = 0xBB;
    EXPECT_EQ(Record([&] {
                  Cmd(67, mem, GR_UINT64{256}, GR_ENUM{GR_INDEX_16});
                  // The platform gets a count of indices, not bytes: 65536 / 4 = 0x4000 for 32-bit
                  // indices, and 65536 / 8 = 0x2000 for the type in the next call.
                  Cmd(67, mem, GR_UINT64{0}, GR_ENUM{GR_INDEX_32});
                  Cmd(67, mem, GR_UINT64{0}, GR_ENUM{0x2102});
                  // Without memory the offset of 64 is dropped as well: address and count are both
                  // recorded as 0.
                  Cmd(67, GR_GPU_MEMORY{}, GR_UINT64{64}, GR_ENUM{GR_INDEX_16});
                  Cmd(63, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, GR_OBJECT{});
                  // An unknown bind point is still passed on here, as 0x4, while the user-data
                  // entry below ignores one.
                  Cmd(63, GR_ENUM{0x1E02}, GR_OBJECT{});
                  // Bytes 8-15 are entries 2 and 3 of the application's.
                  Ext(43, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, GR_UINT32{8}, GR_UINT32{8},
                      static_cast<const GR_UINT32*>(words.data()));
                  // The last entry the application may write. Byte offset limit - 4 is entry limit
                  // / 4 - 1, counted from the first application entry.
                  Ext(43, GR_ENUM{GR_PIPELINE_BIND_POINT_COMPUTE}, GR_UINT32{limit - 4}, GR_UINT32{4},
                      static_cast<const GR_UINT32*>(words.data()));
                  // One entry past the limit, at either end, or an unknown
                  // bind point, writes nothing.
                  Ext(43, GR_ENUM{GR_PIPELINE_BIND_POINT_COMPUTE}, GR_UINT32{limit - 4}, GR_UINT32{8},
                      static_cast<const GR_UINT32*>(words.data()));
                  // In 32 bits 0xFFFFFFFC + 8 wraps to 4, which is below the limit, so a check on
                  // the plain sum would let this range through.
                  Ext(43, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, GR_UINT32{0xFFFFFFFC}, GR_UINT32{8},
                      static_cast<const GR_UINT32*>(words.data()));
                  Ext(43, GR_ENUM{0x1E02}, GR_UINT32{0}, GR_UINT32{4}, static_cast<const GR_UINT32*>(words.data()));
              }),
              (Lines{"BindIndexData " + At(256) + " 0x8000 0x1", "BindIndexData " + At(0) + " 0x4000 0x2",
                     "BindIndexData " + At(0) + " 0x2000 0x3", "BindIndexData 0x0 0x0 0x1", "BindPipeline 0x1 0x0",
                     "BindPipeline 0x4 0x0", "SetUserData 0x1 " + H(first + 2) + " 0x2 0xaa 0xbb",
                     "SetUserData 0x0 " + H(first + limit / 4 - 1) + " 0x1 0xaa"}));
}

// The dynamic memory view: the range clipped to the memory from the offset
// on (and to the given range when smaller), turned into the device's
// buffer descriptor in the view's user-data entries; no view binds the
// all-zero one. A format the platform holds makes the typed descriptor of
// its platform format and swizzle; a depth-stencil numeric format counts
// as none, and a format without a platform one binds the untyped view.
TEST_P(CmdRecordingTest, DynamicMemoryViewsBindTheDevicesDescriptor) {
    Platform::Device* platformDevice = Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer()->GetDevice();
    // Makes the expected line by having the device itself write a descriptor for the same view, so
    // the test does not depend on the descriptor's bit layout. Format 0 takes the untyped path;
    // any other format is converted first and must be one the platform holds. Only the first four
    // dwords go into the line.
    auto descriptor = [&](uint64_t address, uint64_t range, uint64_t stride, GR_UINT32 format = 0) {
        GfxIp::BufferViewInfo view{};
        view.gpuAddr = address;
        view.range = range;
        view.stride = stride;
        uint32_t dwords[16] = {};
        if (format == 0) {
            platformDevice->createUntypedBufferViewSrds(platformDevice, 1, &view, dwords);
        } else {
            const Platform::SwizzledFormat platformFormat = Gr::ConvertFormat(format);
            EXPECT_NE(platformFormat.format, 0u);
            view.format = platformFormat.format;
            std::memcpy(view.swizzle, platformFormat.swizzle, sizeof view.swizzle);
            platformDevice->createTypedBufferViewSrds(platformDevice, 1, &view, dwords);
        }
        std::string line = "SetUserData 0x1 " + H(Gr::UserDataLayout::DynamicViewFirst) + " 0x4";
        for (uint32_t i = 0; i < 4; ++i) {
            line += " " + H(dwords[i]);
        }
        return line;
    };
    // If the device wrote nothing, all the expected lines would be equal and the comparison below
    // would prove little.
    ASSERT_NE(descriptor(va, 16, 16), descriptor(0, 0, 0)) << "the device writes real descriptors";
    // A range of 0 asks for everything from the offset on, here 65536 - 256 = 65280 bytes, while
    // the next view's range of 64 is smaller than that and is kept.
    const GR_MEMORY_VIEW_ATTACH_INFO whole{mem, 256, 0, 16, 0, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY};
    const GR_MEMORY_VIEW_ATTACH_INFO part{mem, 256, 64, 4, 0, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY};
    // Eight bytes past the end: the address is held at the memory's end and the range becomes 0,
    // rather than wrapping to a huge value.
    const GR_MEMORY_VIEW_ATTACH_INFO past{mem, kMemorySize + 8, 0, 4, 0, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY};
    const GR_MEMORY_VIEW_ATTACH_INFO typed{mem, 0, 0, 4, 0x10008, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY};
    const GR_MEMORY_VIEW_ATTACH_INFO depth{mem, 0, 0, 4, 0x70008, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY};
    const GR_MEMORY_VIEW_ATTACH_INFO none{mem, 0, 0, 4, 0x50008, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY};
    ASSERT_EQ(Gr::ConvertFormat(0x50008).format, 0u) << "a format the platform cannot hold";
    // Typed and untyped descriptors must differ for the same range, or the list below could not
    // tell which kind was bound.
    EXPECT_NE(descriptor(va, kMemorySize, 4, 0x10008), descriptor(va, kMemorySize, 4));
    EXPECT_EQ(Record([&] {
                  for (const GR_MEMORY_VIEW_ATTACH_INFO* info : {&whole, &part, &past, &typed, &depth, &none}) {
                      Cmd(66, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, info);
                  }
                  // A null view still records a write, so the entries do not keep the descriptor
                  // of the view bound before.
                  Cmd(66, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS},
                      static_cast<const GR_MEMORY_VIEW_ATTACH_INFO*>(nullptr));
              }),
              (Lines{descriptor(va + 256, kMemorySize - 256, 16), descriptor(va + 256, 64, 4),
                     descriptor(va + kMemorySize, 0, 4), descriptor(va, kMemorySize, 4, 0x10008),
                     descriptor(va, kMemorySize, 4), descriptor(va, kMemorySize, 4), descriptor(0, 0, 0)}));
}

TEST_P(CmdRecordingTest, AtomicsTimestampsAndCountersTakeThePlatformsNumbers) {
    // The two bind points share the counter memory: compute counters start at 0 and graphics
    // counters at the half, so the same counter index lands at different offsets.
    const uint32_t gdsHalf = Gr::ObjectAs<Gr::Device>(device)->Gpu()->platformDevice->GetGdsSize() / 2;
    const GR_UINT32 counters[2] = {5, 6};
    EXPECT_EQ(Record([&] {
                  Cmd(90, mem, GR_UINT64{8}, GR_UINT64{1}, GR_ENUM{GR_ATOMIC_ADD_INT32});
                  Cmd(90, mem, GR_UINT64{8}, GR_UINT64{1}, GR_ENUM{GR_ATOMIC_DEC_UINT64});
                  // A value one past the last named here is not refused but passed on in sequence,
                  // 0x16 after 0x15.
                  Cmd(90, mem, GR_UINT64{8}, GR_UINT64{1}, GR_ENUM{GR_ATOMIC_DEC_UINT64 + 1});
                  Cmd(94, GR_ENUM{GR_TIMESTAMP_TOP}, mem, GR_UINT64{16});
                  Cmd(94, GR_ENUM{GR_TIMESTAMP_BOTTOM}, mem, GR_UINT64{16});
                  // An unknown timestamp type is recorded like the bottom one, as 0x7.
                  Cmd(94, GR_ENUM{0x1234}, mem, GR_UINT64{16});
                  Cmd(95, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, GR_UINT32{0}, GR_UINT32{2},
                      static_cast<const GR_UINT32*>(counters));
                  Cmd(95, GR_ENUM{GR_PIPELINE_BIND_POINT_COMPUTE}, GR_UINT32{0}, GR_UINT32{2},
                      static_cast<const GR_UINT32*>(counters));
                  // Counters are 4 bytes each, so first counter 3 becomes offset 0xc and two
                  // counters become 0x8 bytes.
                  Cmd(96, GR_ENUM{GR_PIPELINE_BIND_POINT_COMPUTE}, GR_UINT32{3}, GR_UINT32{2}, mem, GR_UINT64{32});
                  // The graphics counter 1 is stored from gdsHalf + 4. The first number of the
                  // line also depends on the bind point, 0x4 for graphics and 0x5 for compute.
                  Cmd(97, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, GR_UINT32{1}, GR_UINT32{2}, mem, GR_UINT64{48});
                  Cmd(97, GR_ENUM{GR_PIPELINE_BIND_POINT_COMPUTE}, GR_UINT32{1}, GR_UINT32{2}, mem, GR_UINT64{48});
              }),
              (Lines{"MemoryAtomic " + At(0) + " 0x8 0x1 0x0", "MemoryAtomic " + At(0) + " 0x8 0x1 0x15",
                     "MemoryAtomic " + At(0) + " 0x8 0x1 0x16", "WriteTimestamp 0x0 " + At(0) + " 0x10",
                     "WriteTimestamp 0x7 " + At(0) + " 0x10", "WriteTimestamp 0x7 " + At(0) + " 0x10",
                     "UpdateGds 0x0 " + H(gdsHalf) + " 0x8 0x5", "UpdateGds 0x0 0x0 0x8 0x5",
                     "LoadGds 0x0 0xc " + At(0) + " 0x20 0x8",
                     "StoreGds 0x4 " + H(gdsHalf + 4) + " " + At(0) + " 0x30 0x8 0x1",
                     "StoreGds 0x5 0x4 " + At(0) + " 0x30 0x8 0x1"}));
}

// The platform's compare numbers count up from never: never is 0x0, equal 0x2, greater-or-equal
// 0x6 and always 0x7.
TEST_P(CmdRecordingTest, PredicationControlFlowAndWaitsTakeComparesFromZero) {
    EXPECT_EQ(
        Record([&] {
            Ext(15, mem, GR_UINT64{64});
            // Switching predication off passes no memory but keeps the predicate's type: 0x3 here,
            // as in the call before, and 0x1 for the next call, the type occlusion predication
            // uses.
            Ext(16);
            Ext(14);
            Ext(17, mem, GR_UINT64{0}, GR_UINT64{1}, GR_UINT64{0xFF}, GR_ENUM{GR_COMPARE_EQUAL});
            Ext(18);
            Ext(19);
            Ext(20, mem, GR_UINT64{8}, GR_UINT64{2}, GR_UINT64{3}, GR_ENUM{GR_COMPARE_ALWAYS});
            Ext(21);
            Ext(38, GR_UINT32{0x2C00}, GR_UINT32{1}, GR_UINT32{0xF}, GR_ENUM{GR_COMPARE_NEVER});
            Ext(39, mem, GR_UINT64{4}, GR_UINT32{9}, GR_UINT32{0xF}, GR_ENUM{GR_COMPARE_GREATER_EQUAL});
            Ext(40, GR_UINT32{0x2C01}, mem, GR_UINT64{12});
            // The marker type is counted from the first one, so FIRST + 1 is recorded as 0x1; the
            // 77 is 0x4d.
            Ext(11, GR_ENUM{GR_EXT_MARKER_TYPE_FIRST + 1}, GR_UINT32{77});
            // Null memory, where the platform needs it, records nothing.
            Ext(15, GR_GPU_MEMORY{}, GR_UINT64{64});
            Ext(17, GR_GPU_MEMORY{}, GR_UINT64{0}, GR_UINT64{1}, GR_UINT64{1}, GR_ENUM{GR_COMPARE_EQUAL});
        }),
        (Lines{"SetPredication 0x0 0x0 " + At(0) + " 0x40 0x3 0x1 0x0 0x0",
               "SetPredication 0x0 0x0 0x0 0x0 0x3 0x0 0x0 0x0", "SetPredication 0x0 0x0 0x0 0x0 0x1 0x0 0x0 0x0",
               "If " + At(0) + " 0x0 0x1 0xff 0x2", "Else", "EndIf", "While " + At(0) + " 0x8 0x2 0x3 0x7", "EndWhile",
               "WaitRegisterValue 0x2c00 0x1 0xf 0x0", "WaitMemoryValue " + At(0) + " 0x4 0x9 0xf 0x6",
               "CopyRegisterToMemory 0x2c01 " + At(0) + " 0xc", "InsertTraceMarker 0x1 0x4d"}));
}

// Occlusion predication names the platform pool and the slot, the visible
// condition as the polarity and the two switches only when they are 1; no
// pool, or another object named as one, records nothing.
TEST_P(CmdRecordingTest, OcclusionPredicationNamesThePlatformPool) {
    Gr::PhysicalGpu* gpu = Gr::PhysicalGpu::FromHandle(gpus[0]);
    TestQueryPoolMaker maker(gpu->platformDevice);
    // Set before the pool is created, so that the pool comes from this maker.
    gpu->queryPools = &maker;
    GR_OBJECT pool = nullptr;
    const GR_QUERY_POOL_CREATE_INFO info{GR_QUERY_OCCLUSION, 4};
    ASSERT_EQ(Core(device, 32, &info, &pool), GR_RESULT_SUCCESS);
    EXPECT_EQ(
        Record([&] {
            Ext(13, pool, GR_UINT32{3}, GR_ENUM{GR_EXT_OCCLUSION_CONDITION_VISIBLE}, GR_BOOL{1}, GR_BOOL{1});
            // The 2 is recorded as 0x0: a switch that is merely nonzero does not count as on.
            Ext(13, pool, GR_UINT32{0}, GR_ENUM{GR_EXT_OCCLUSION_CONDITION_INVISIBLE}, GR_BOOL{2}, GR_BOOL{0});
            Ext(13, GR_OBJECT{}, GR_UINT32{0}, GR_ENUM{GR_EXT_OCCLUSION_CONDITION_VISIBLE}, GR_BOOL{1}, GR_BOOL{1});
            Ext(13, static_cast<GR_OBJECT>(mem), GR_UINT32{0}, GR_ENUM{GR_EXT_OCCLUSION_CONDITION_VISIBLE}, GR_BOOL{1},
                GR_BOOL{1});
        }),
        (Lines{"SetPredication 0x1 0x3 0x0 0x0 0x1 0x1 0x1 0x1", "SetPredication 0x1 0x0 0x0 0x0 0x1 0x0 0x0 0x0"}));
    EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);
    // The maker is a local of this test and the GPU object outlives it, so the pointer must not
    // stay behind. The pool goes first, while its maker still exists.
    gpu->queryPools = nullptr;
}

// Uses the swap directly because Record would begin a recording. Two commands come before begin
// and two after end, so both states outside a recording are covered, and one fake collects
// whatever any of them let through.
TEST_P(CmdRecordingTest, ACommandBufferThatIsNotRecordingTakesNothing) {
    RecordingSwap swap(cb);
    Cmd(72, GR_UINT32{0}, GR_UINT32{3}, GR_INT32{0}, GR_UINT32{0}, GR_UINT32{1});
    Cmd(94, GR_ENUM{GR_TIMESTAMP_TOP}, mem, GR_UINT64{0});
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    Ext(17, mem, GR_UINT64{0}, GR_UINT64{1}, GR_UINT64{1}, GR_ENUM{GR_COMPARE_EQUAL});
    Cmd(67, mem, GR_UINT64{0}, GR_ENUM{GR_INDEX_16});
    EXPECT_TRUE(swap.Fake().calls.empty());
}

// On the newest generation these commands are not built yet: each one
// fails the recording, and End says so, rather than leave it out. Draws
// are built, but with no pipeline bound there is nothing to run: they fail
// the recording as invalid.
TEST_P(CmdRecordingTest, CommandsTheHardwareLayerHasNotBuiltFailTheRecording) {
    const struct {
        const char* name;
        std::function<void()> record;
        GR_RESULT expected;
    } cases[] = {
        {"indexed draw", [&] { Cmd(72, GR_UINT32{0}, GR_UINT32{3}, GR_INT32{0}, GR_UINT32{0}, GR_UINT32{1}); },
         GR_RESULT_ERROR_INVALID_VALUE},
        {"indirect draw", [&] { Cmd(73, mem, GR_UINT64{0}); }, GR_RESULT_ERROR_INVALID_VALUE},
        {"if", [&] { Ext(17, mem, GR_UINT64{0}, GR_UINT64{1}, GR_UINT64{1}, GR_ENUM{GR_COMPARE_EQUAL}); },
         GR_RESULT_ERROR_UNAVAILABLE},
    };
    for (const auto& c : cases) {
        // Slot 62 and a new begin come before each case, so End reports this case's command and
        // not a failure left by the one before.
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        c.record();
        EXPECT_EQ(Core(cb, 61), c.expected) << c.name;
    }
    // Index data and user data it keeps for the draws and dispatches, and
    // unbinding a pipeline records nothing that could fail.
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    // These commands share one recording, so a failure in any of them shows up at the End below,
    // which does not tell which one it was.
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    const GR_UINT32 words[2] = {7, 8};
    Cmd(67, mem, GR_UINT64{0}, GR_ENUM{GR_INDEX_16});
    Cmd(63, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, GR_OBJECT{});
    Ext(43, GR_ENUM{GR_PIPELINE_BIND_POINT_GRAPHICS}, GR_UINT32{0}, GR_UINT32{8}, static_cast<const GR_UINT32*>(words));
    Ext(43, GR_ENUM{GR_PIPELINE_BIND_POINT_COMPUTE}, GR_UINT32{0}, GR_UINT32{8}, static_cast<const GR_UINT32*>(words));
    // Timestamps the newest generation writes at both ends of the pipe, and
    // memory atomics.
    Cmd(94, GR_ENUM{GR_TIMESTAMP_TOP}, mem, GR_UINT64{0});
    Cmd(94, GR_ENUM{GR_TIMESTAMP_BOTTOM}, mem, GR_UINT64{8});
    Cmd(90, mem, GR_UINT64{8}, GR_UINT64{1}, GR_ENUM{GR_ATOMIC_ADD_INT32});
    // Predication, switched off.
    Ext(16);
    EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
}

// Bool() gives false and true, which SetUp compares with whether a decorator is present.
INSTANTIATE_TEST_SUITE_P(Layers, CmdRecordingTest, ::testing::Bool(), LayerNames);

} // namespace
