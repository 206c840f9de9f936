// DMA queues of the newest chips over the simulated kernel driver: their
// command buffers' copies, fills and data writes are carried out by the
// simulated GPU's copy engine; and a universal queue whose hardware context
// may stage through the DMA engine still runs every command buffer.
#include "GpuWorkFixture.h"
#include "kmt/KmtControl.h"
#include "wddm/Queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace wddmtest;

using DmaQueueTest = GpuWorkTest;

// Copies of whole dwords and of odd bytes, a fill and a data write each
// land where they were asked for and nowhere else.
TEST_F(DmaQueueTest, CopiesFillsAndWritesRunOnTheCopyEngine) {
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
    ASSERT_NE(queue, nullptr);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    const ::Platform::MemoryCopyRegion regions[] = {{0, 0x100, 0x400}, {0x1001, 0x2003, 13}};
    cb->CmdCopyMemory(*src, *dst, 2, regions);
    cb->CmdFillMemory(*dst, 0x3000, 0x20, 0x600DF00D);
    const uint32_t words[3] = {0x11, 0x22, 0x33};
    cb->CmdUpdateMemory(*dst, 0x4000, sizeof words, words);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    Run(queue, {cb});

    for (uint64_t i = 0; i < 0x400; ++i) {
        ASSERT_EQ(dstCpu[0x100 + i], srcCpu[i]) << i;
    }
    EXPECT_EQ(dstCpu[0xFF], 0xEE);
    EXPECT_EQ(dstCpu[0x500], 0xEE);
    for (uint64_t i = 0; i < 13; ++i) {
        ASSERT_EQ(dstCpu[0x2003 + i], srcCpu[0x1001 + i]) << i;
    }
    EXPECT_EQ(dstCpu[0x2002], 0xEE);
    EXPECT_EQ(dstCpu[0x2010], 0xEE);
    for (uint64_t at = 0x3000; at < 0x3020; at += 4) {
        uint32_t v = 0;
        std::memcpy(&v, dstCpu + at, 4);
        ASSERT_EQ(v, 0x600DF00Du) << at;
    }
    EXPECT_EQ(dstCpu[0x3020], 0xEE);
    uint32_t written[3] = {};
    std::memcpy(written, dstCpu + 0x4000, sizeof written);
    EXPECT_EQ(written[0], 0x11u);
    EXPECT_EQ(written[2], 0x33u);
}

// A predicated copy runs only while its word is non-zero; the copy after
// the predicate's reach always runs.
TEST_F(DmaQueueTest, PredicatedCopiesRunOnlyWhileTheirWordIsSet) {
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
    ASSERT_NE(queue, nullptr);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
    ASSERT_NE(cb, nullptr);
    for (uint32_t word : {0u, 1u}) {
        SCOPED_TRACE(word);
        std::memset(dstCpu, 0xEE, kBytes);
        std::memcpy(srcCpu + 0x8000, &word, 4);
        ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
        ::Platform::PredicationParams params{};
        params.memory = src;
        params.offset = 0x8000;
        cb->CmdSetPredication(params);
        const ::Platform::MemoryCopyRegion first{0, 0, 0x100};
        cb->CmdCopyMemory(*src, *dst, 1, &first);
        cb->CmdSetPredication(::Platform::PredicationParams{});
        const ::Platform::MemoryCopyRegion second{0x200, 0x200, 0x100};
        cb->CmdCopyMemory(*src, *dst, 1, &second);
        ASSERT_EQ(cb->End(), ::Platform::Success);
        Run(queue, {cb});
        EXPECT_EQ(dstCpu[0x10], word != 0 ? srcCpu[0x10] : 0xEE);
        EXPECT_EQ(dstCpu[0x210], srcCpu[0x210]);
    }
}

// A universal queue's hardware context of a chip with DMA command buffers
// has its DMA engine to stage chunks through; every command buffer of one
// submission still runs.
TEST_F(DmaQueueTest, EveryCommandBufferOfAStagedSubmissionRuns) {
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(queue, nullptr);
    std::vector<::Platform::ICmdBuffer*> list;
    for (uint32_t i = 0; i < 3; ++i) {
        ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
        ASSERT_NE(cb, nullptr);
        ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
        cb->CmdFillMemory(*dst, 0x100 * i, 0x40, 0xA0 + i);
        ASSERT_EQ(cb->End(), ::Platform::Success);
        list.push_back(cb);
    }
    Run(queue, list);
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, dstCpu + 0x100 * i + 0x3C, 4);
        EXPECT_EQ(v, 0xA0u + i) << "command buffer " << i;
    }
}

// Three command buffers that may not be chained are staged: the queue's
// hardware context copies their draw-engine chunks with its DMA queue into
// staging memory, and the kernel gets one IB of all three command buffers'
// commands and the chain's room, away from their own chunks, in place of
// one IB a command buffer; every fill still lands.
TEST_F(DmaQueueTest, CommandBuffersThatCannotChainAreStagedIntoOneIb) {
    // The draw-engine IB record of each run: the last of its submission.
    const auto lastIb = [&](bool chainable, uint32_t* size, uint64_t* address) {
        ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
        ASSERT_NE(queue, nullptr);
        std::vector<::Platform::ICmdBuffer*> list;
        for (uint32_t i = 0; i < 3; ++i) {
            ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
            ASSERT_NE(cb, nullptr);
            ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
            cb->CmdFillMemory(*dst, 0x100 * i, 0x40, 0xA0 + i);
            ASSERT_EQ(cb->End(), ::Platform::Success);
            cb->SetChainable(chainable);
            list.push_back(cb);
        }
        std::memset(dstCpu, 0xEE, 0x400);
        const uint32_t context = static_cast<Wddm::Queue*>(queue)->ContextHandle();
        const uint32_t before = KmtSubmissionCount(context);
        Run(queue, list);
        ASSERT_EQ(KmtSubmissionCount(context), before + 1) << "one submission either way";
        KmtSubmission s{};
        ASSERT_TRUE(KmtGetSubmission(context, before, &s));
        uint32_t records = 0;
        std::memcpy(&records, s.privateData + 4, 4);
        ASSERT_GE(records, 1u);
        std::memcpy(size, s.privateData + 8 + 64 * (records - 1) + 8, 4);
        std::memcpy(address, s.privateData + 8 + 64 * (records - 1) + 24, 8);
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t v = 0;
            std::memcpy(&v, dstCpu + 0x100 * i + 0x3C, 4);
            EXPECT_EQ(v, 0xA0u + i) << "command buffer " << i << (chainable ? ", chained" : ", staged");
        }
    };
    uint32_t chainedSize = 0, stagedSize = 0;
    uint64_t chainedAt = 0, stagedAt = 0;
    lastIb(true, &chainedSize, &chainedAt);
    lastIb(false, &stagedSize, &stagedAt);
    ASSERT_GT(chainedSize, 0u);
    // The chained run's IB is the first command buffer's stream, which
    // chains on; the staged one holds all three and the chain's 16 bytes.
    EXPECT_EQ(stagedSize, 3 * chainedSize + 16);
    EXPECT_NE(stagedAt, chainedAt);
}

// Command buffers of many chunks are staged whole: the chains between their
// chunks stay behind, so the GPU runs on through the staging memory into the
// next command buffer instead of back into the first one's own chunks (where
// the first command buffer's end used to end the IB, and the later ones never
// ran). Three of about 100 KiB each do not fit one batch of 262,144 bytes:
// no IB is longer than that, and every command buffer still runs.
TEST_F(DmaQueueTest, CommandBuffersOfManyChunksAreStagedWholeUpToTheByteLimit) {
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(queue, nullptr);
    std::vector<::Platform::ICmdBuffer*> list;
    uint64_t recorded = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
        ASSERT_NE(cb, nullptr);
        ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
        constexpr uint32_t Fills = 4000;
        for (uint32_t n = 0; n < Fills; ++n) {
            cb->CmdFillMemory(*dst, 0x100 * i, 0x40, n + 1 == Fills ? 0xA0 + i : n);
        }
        ASSERT_EQ(cb->End(), ::Platform::Success);
        cb->SetChainable(false);
        const ::Platform::CmdStream* drawEngine = cb->GetCmdStream(1);
        ASSERT_GT(drawEngine->ChunkCount(), 1u);
        for (uint32_t c = 0; c < drawEngine->ChunkCount(); ++c) {
            recorded += uint64_t{drawEngine->Chunk(c)->usedDwords} * 4;
        }
        list.push_back(cb);
    }
    ASSERT_GT(recorded, 262144u) << "more than one batch holds";
    const uint32_t context = static_cast<Wddm::Queue*>(queue)->ContextHandle();
    const uint32_t before = KmtSubmissionCount(context);
    Run(queue, list);
    for (uint32_t n = before; n < KmtSubmissionCount(context); ++n) {
        KmtSubmission s{};
        ASSERT_TRUE(KmtGetSubmission(context, n, &s));
        uint32_t records = 0;
        std::memcpy(&records, s.privateData + 4, 4);
        for (uint32_t r = 0; r < records; ++r) {
            uint32_t size = 0;
            std::memcpy(&size, s.privateData + 8 + 64 * r + 8, 4);
            EXPECT_LE(size, 262144u) << "submission " << n << ", IB " << r;
        }
    }
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, dstCpu + 0x100 * i + 0x3C, 4);
        EXPECT_EQ(v, 0xA0u + i) << "command buffer " << i;
    }
}

} // namespace
