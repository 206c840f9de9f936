// Chunk tails of the newest generation: the padding header and the chain
// packet a queue hardware context writes when a submission closes a chunk.
#include "CmdStreamWalker.h"
#include "TestDoubles.h"

#include "core/Queue.h"
#include "newest/QueueHardwareContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Ardo4::QueueHardwareContext;

// A chunk's memory that the context writes into, with the writes it saw.
struct ChunkMemory final : Platform::ChunkWriter {
    explicit ChunkMemory(uint32_t dwords, uint32_t fill = 0xDEADBEEF) : words(dwords, fill) {}
    Platform::Result Write(void* handle, uint32_t byteOffset, uint32_t byteCount, const void* bytes) override {
        EXPECT_EQ(handle, this);
        writes.push_back({byteOffset, byteCount});
        if (byteOffset + byteCount > words.size() * 4) {
            return Platform::ErrorInvalidValue;
        }
        std::memcpy(reinterpret_cast<uint8_t*>(words.data()) + byteOffset, bytes, byteCount);
        return result;
    }
    std::vector<uint32_t> words;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    Platform::Result result = Platform::Success;
};

class QueueHardwareContextTest : public ::testing::Test {
protected:
    QueueHardwareContext Context(uint32_t engineType) {
        Platform::QueueCreateInfo info = {};
        info.engineType = engineType;
        info.engineIndex = 3;
        return QueueHardwareContext(info, f.device);
    }
    TestDoubles::DeviceFixture f;
};

TEST_F(QueueHardwareContextTest, ChainReservePerEngineType) {
    for (uint32_t type = 0; type < 8; ++type) {
        const bool chains = type == 0 || type == 1 || type == 5 || type == 6;
        const QueueHardwareContext context = Context(type);
        EXPECT_EQ(context.ChainReserve(), chains ? 16u : 0u) << type;
        EXPECT_EQ(context.EngineType(), type);
        EXPECT_EQ(context.EngineIndex(), 3u);
        EXPECT_EQ(context.SizeLimit(), 0x3FFFFCu);
    }
}

TEST_F(QueueHardwareContextTest, TailsWithAndWithoutANextChunk) {
    struct Case {
        const char* name;
        uint32_t engineType;
        uint32_t tailSize;
        uint64_t next;
        uint32_t nextSize;
        bool constantEngine;
        bool bit21;
        std::vector<uint32_t> tail; // the tail's dwords afterwards
    };
    constexpr uint32_t X = 0xDEADBEEF;
    const Case cases[] = {
        {"one dword, no chunk after", 0, 4, 0, 0, false, false, {0xFFFF1000}},
        {"two dwords, no chunk after", 0, 8, 0, 0, false, false, {0xC0001000, X}},
        {"five dwords, no chunk after", 5, 20, 0, 0, false, true, {0xC0031000, X, X, X, X}},
        {"exactly the chain", 0, 16, 0x123456789A00, 0x400, false, false, {0xC0023F00, 0x56789A00, 0x1234, 0x100100}},
        {"padding and chain", 0, 24, 0x1000, 0x40, false, true, {0xC0001000, X, 0xC0023F00, 0x1000, 0, 0x300010}},
        {"constant engine", 6, 20, 0x2000, 8, true, false, {0xFFFF1000, 0xC0023300, 0x2000, 0, 0x100002}},
        {"compute ignores bit 21", 1, 16, 0x3000, 0x3FFFFC, false, true, {0xC0023F00, 0x3000, 0, 0x9FFFFF}},
        {"compute without bit 21", 1, 16, 0x3000, 4, false, false, {0xC0023F00, 0x3000, 0, 0x900001}},
        {"largest chunk", 5, 16, 0x3000, 0x3FFFFC, false, false, {0xC0023F00, 0x3000, 0, 0x1FFFFF}},
        {"no reserve: all padding", 3, 12, 0x4000, 0x40, false, false, {0xC0011000, X, X}},
    };
    for (const Case& c : cases) {
        QueueHardwareContext context = Context(c.engineType);
        ChunkMemory chunk(64);
        const uint32_t tailOffset = 4 * 40;
        EXPECT_EQ(context.WriteChunkTail(&chunk, chunk, tailOffset, c.tailSize, c.next, c.nextSize, c.constantEngine,
                                         c.bit21),
                  Platform::Success)
            << c.name;
        const std::vector<uint32_t> tail(chunk.words.begin() + 40, chunk.words.begin() + 40 + c.tailSize / 4);
        EXPECT_EQ(tail, c.tail) << c.name;
        EXPECT_EQ(chunk.words[39], X) << c.name;
        EXPECT_EQ(chunk.words[40 + c.tailSize / 4], X) << c.name;
        // Packets hold together: the walker splits the tail without error.
        PlatformTest::CmdStreamWalker walker({});
        EXPECT_TRUE(walker.WalkHost(chunk.words.data() + 40, c.tailSize / 4)) << c.name << ": " << walker.Error();
    }
}

TEST_F(QueueHardwareContextTest, EmptyTailWritesNothing) {
    QueueHardwareContext context = Context(0);
    ChunkMemory chunk(8);
    EXPECT_EQ(context.WriteChunkTail(&chunk, chunk, 32, 0, 0, 0, false, false), Platform::Success);
    EXPECT_TRUE(chunk.writes.empty());
    // A non-chaining engine writes the chain's zero bytes all the same.
    QueueHardwareContext other = Context(2);
    EXPECT_EQ(other.WriteChunkTail(&chunk, chunk, 32, 0, 0x1000, 4, false, false), Platform::Success);
    ASSERT_EQ(chunk.writes.size(), 1u);
    EXPECT_EQ(chunk.writes[0], (std::pair<uint32_t, uint32_t>{32, 0}));
}

TEST_F(QueueHardwareContextTest, BrokenTailsAreRefused) {
    QueueHardwareContext context = Context(0);
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t size;
        uint64_t next;
    };
    const Case cases[] = {
        {"shorter than the chain", 0, 12, 0x1000},
        {"part of a dword", 0, 18, 0x1000},
        {"part of a dword, no chunk after", 0, 6, 0},
        {"offset inside a dword", 2, 16, 0x1000},
    };
    for (const Case& c : cases) {
        ChunkMemory chunk(16);
        EXPECT_EQ(context.WriteChunkTail(&chunk, chunk, c.offset, c.size, c.next, 4, false, false),
                  Platform::ErrorInvalidValue)
            << c.name;
        EXPECT_TRUE(chunk.writes.empty()) << c.name;
    }
}

TEST_F(QueueHardwareContextTest, TheLastWritersResultIsAnswered) {
    QueueHardwareContext context = Context(0);
    ChunkMemory chunk(16);
    chunk.result = Platform::ErrorOutOfMemory;
    EXPECT_EQ(context.WriteChunkTail(&chunk, chunk, 0, 20, 0x1000, 4, false, false), Platform::ErrorOutOfMemory);
    EXPECT_EQ(chunk.writes.size(), 2u);
}

TEST_F(QueueHardwareContextTest, CreatedFromTheDevicesCallbacks) {
    Platform::QueueCreateInfo info = {};
    info.engineType = 1;
    QueueHardwareContext* context = nullptr;
    const auto before = f.allocator.Outstanding();
    ASSERT_EQ(QueueHardwareContext::Create(info, f.device, &context), Platform::Success);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->ChainReserve(), 16u);
    EXPECT_EQ(context->CountCombinable(nullptr, 0), 0u);
    EXPECT_GT(f.allocator.Outstanding(), before);
    context->Destroy();
    EXPECT_EQ(f.allocator.Outstanding(), before);
    f.allocator.FailAfter(0);
    context = nullptr;
    EXPECT_EQ(QueueHardwareContext::Create(info, f.device, &context), Platform::ErrorOutOfMemory);
    EXPECT_EQ(context, nullptr);
    f.allocator.FailAfter(-1);
}

} // namespace

#include "StreamFixture.h"

namespace {

using ClosedTails = NewestTest::StreamFixture;

// A submission closes a stream's end through its queue's context: the same
// chain (or padding) the engine walks, written in the context's forms, and
// the chain carries the next stream's preemption bit.
TEST_F(ClosedTails, AStreamsEndChainsThroughTheQueuesContext) {
    Ardo4::CmdStream* a = NewStream();
    Ardo4::CmdStream* b = NewStream();
    for (Ardo4::CmdStream* s : {a, b}) {
        ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
        Raw(s, s == a ? NewestTest::RegA : NewestTest::RegB, 1);
        ASSERT_EQ(s->End(), Platform::Success);
    }
    Platform::QueueCreateInfo info = {};
    info.engineType = Platform::EngineTypeUniversal;
    QueueHardwareContext context(info, f.device);
    ASSERT_EQ(a->CloseTail(b, context), Platform::Success);
    const uint32_t* tail = a->TailChainLocation();
    ASSERT_NE(tail, nullptr);
    const Platform::CmdStreamChunk* first = b->FirstChunk();
    EXPECT_EQ(tail[0], 0xC0023F00u);
    EXPECT_EQ(tail[1], static_cast<uint32_t>(first->GpuVirtAddr()));
    EXPECT_EQ(tail[2], static_cast<uint32_t>(first->GpuVirtAddr() >> 32));
    EXPECT_EQ(tail[3], first->finalDwords | 1u << 20);
    const PlatformTest::GpuMemoryMap memory = Memory({a, b});
    PlatformTest::CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, a)) << walker.Error();
    EXPECT_EQ(walker.Listing(false), "SET_CONTEXT 0x100 x1\nCHAIN 8\nSET_CONTEXT 0x101 x1\n");

    b->SetFlags(1u << 8);
    ASSERT_EQ(a->CloseTail(b, context), Platform::Success);
    EXPECT_EQ(tail[3], first->finalDwords | 1u << 20 | 1u << 21) << "the next stream's preemption bit";

    ASSERT_EQ(a->CloseTail(nullptr, context), Platform::Success);
    EXPECT_EQ(tail[0], 0xC0021000u) << "no next stream: padding over the chain's room";
    ASSERT_TRUE(WalkStream(&walker, a)) << walker.Error();
    EXPECT_EQ(walker.Listing(false), "SET_CONTEXT 0x100 x1\n");
}

} // namespace
