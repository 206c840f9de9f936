#pragma once
// The packets of a command buffer's draw-engine stream, walked through its
// chunks as the GPU would run them.
#include "CmdStreamWalker.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace apitest {

// A packet that sets a run of shader registers from its first one on.
inline constexpr uint32_t kSetShPacket = 0x76;
inline constexpr uint32_t kShRegisterBase = 0x2C00;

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

// The index of the first packet whose run of shader registers holds `reg`
// to `reg + count - 1`, with their values; -1 when none does.
inline int FindShRegisters(const std::vector<PlatformTest::WalkedPacket>& packets, uint32_t reg, uint32_t count,
                           std::vector<uint32_t>* values) {
    for (size_t i = 0; i < packets.size(); ++i) {
        const PlatformTest::WalkedPacket& p = packets[i];
        if (p.Opcode() != kSetShPacket || p.dwords.size() < 3) {
            continue;
        }
        const uint32_t first = p.dwords[1] + kShRegisterBase;
        if (reg >= first && reg - first + 2 + count <= p.dwords.size()) {
            const auto start = p.dwords.begin() + (reg - first + 2);
            values->assign(start, start + count);
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace apitest
