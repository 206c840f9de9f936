#pragma once
// The packets of a command buffer's draw-engine stream, walked through its
// chunks as the GPU would run them.
#include "CmdStreamWalker.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace apitest {

inline std::vector<PlatformTest::WalkedPacket> DrawStreamPackets(const Platform::CmdBuffer* cmdBuffer) {
    const Platform::CmdStream* stream = cmdBuffer->GetCmdStream(1);
    PlatformTest::GpuMemoryMap map;
    for (uint32_t i = 0; i < stream->ChunkCount(); ++i) {
        const Platform::CmdStreamChunk* chunk = stream->Chunk(i);
        map.Add(chunk->GpuVirtAddr(), chunk->cpuAddr, chunk->capacityDwords);
    }
    const Platform::CmdStreamChunk* first = stream->FirstChunk();
    PlatformTest::CmdStreamWalker walker(map.Reader());
    EXPECT_TRUE(walker.Walk(first->GpuVirtAddr(), first->usedDwords)) << walker.Error();
    return walker.Packets();
}

} // namespace apitest
