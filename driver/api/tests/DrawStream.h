#pragma once
// The packets of a command buffer's draw-engine stream, walked through its
// chunks as the GPU would run them.
#include "CmdStreamWalker.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "core/Device.h"
#include "gfxip/DescriptorRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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

// The values of `count` shader registers from `reg` on when each packet of
// `opcode` starts, replayed from the stream's register writes (0 for a
// register not written before it).
inline std::vector<std::vector<uint32_t>> ShRegistersAt(const std::vector<PlatformTest::WalkedPacket>& packets,
                                                        uint32_t opcode, uint32_t reg, uint32_t count) {
    std::map<uint32_t, uint32_t> written;
    std::vector<std::vector<uint32_t>> at;
    for (const PlatformTest::WalkedPacket& p : packets) {
        if (p.Opcode() == kSetShPacket && p.dwords.size() >= 3) {
            for (size_t i = 2; i < p.dwords.size(); ++i) {
                written[kShRegisterBase + p.dwords[1] + static_cast<uint32_t>(i - 2)] = p.dwords[i];
            }
        } else if (p.Opcode() == opcode) {
            std::vector<uint32_t>& values = at.emplace_back();
            for (uint32_t r = reg; r < reg + count; ++r) {
                values.push_back(written.count(r) != 0 ? written[r] : 0);
            }
        }
    }
    return at;
}

// The first four dwords of the device's untyped buffer descriptor of a
// view, as a bound dynamic memory view writes them into its entries.
inline std::vector<uint32_t> UntypedViewDescriptor(Platform::Device* device, uint64_t address, uint64_t range,
                                                   uint64_t stride) {
    GfxIp::BufferViewInfo view{};
    view.gpuAddr = address;
    view.range = range;
    view.stride = stride;
    uint32_t dwords[16] = {};
    device->createUntypedBufferViewSrds(device, 1, &view, dwords);
    return std::vector<uint32_t>(dwords, dwords + 4);
}

} // namespace apitest
