#include "newest/PacketBuilder.h"

#include "core/Device.h"
#include "core/Pm4Packet.h"
#include "newest/Packets.h"
#include "newest/SettingsLoader.h"

#include <cassert>
#include <cstring>

namespace Ardo4 {

using Platform::ShRegBase;
using Platform::Type3Header;

namespace {

constexpr uint32_t OpPredication = 0x20;
constexpr uint32_t OpDrawIndexIndirect = 0x25;
constexpr uint32_t OpDrawIndirectMulti = 0x2C;
constexpr uint32_t OpDrawIndexIndirectMulti = 0x38;
constexpr uint32_t OpWaitOnMemory = 0x3C;
constexpr uint32_t OpDataCopy = 0x40;
constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t OpEndOfPipe = 0x49;
constexpr uint32_t OpCacheAction = 0x58;
constexpr uint32_t OpCeRamWrite = 0x5E;
constexpr uint32_t OpCeRamLoad = 0x5F;
constexpr uint32_t OpSetShRegIndexed = 0x9B;

uint32_t Lo(uint64_t v) { return static_cast<uint32_t>(v); }
uint32_t Hi(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

bool GraphicsEngine(uint32_t engineType) { return engineType == 0 || engineType == 5 || engineType == 6; }

// Types whose end-of-pipe packets carry event index 5 and may need the
// event write in front.
bool FlushingEvent(uint32_t type) {
    return type == 4 || type == 20 || type == 40 || type == 41 || type == 43 || type == 45;
}

constexpr uint32_t kCacheActionBits[9] = {0, 0x28000, 0xA8000, 0x88000, 0x108000, 0xA0000, 0x220000, 0x10000, 0x11000};
constexpr uint32_t kCacheSync[9] = {0, 0x840000, 0x840008, 0x40008, 0x40010, 0x800008, 0x800020, 0x400000, 0x408000};
constexpr uint32_t kPollInterval = 10;

// The three indirect draws share their first dwords.
void IndirectRegisters(uint32_t dataOffset, uint32_t baseVertexReg, uint32_t startInstanceReg, uint32_t firstIndexReg,
                       uint32_t* out) {
    out[1] = dataOffset;
    out[2] = (baseVertexReg - ShRegBase) & 0xFFFFu;
    if (firstIndexReg != 0) {
        out[2] |= ((firstIndexReg - ShRegBase) & 0xFFFFu) << 16;
    }
    out[3] = (startInstanceReg - ShRegBase) & 0xFFFFu;
}

uint32_t CeRamPacket(uint32_t opcode, uint64_t address, const void* data, uint32_t qwords, uint32_t shaderType,
                     uint32_t paddedDwords, uint32_t* out) {
    out[0] = Type3Header(opcode, 2 * qwords + 2, shaderType);
    out[1] = Lo(address) & ~3u;
    out[2] = Hi(address);
    std::memcpy(out + 3, data, uint64_t{qwords} * 8);
    const uint32_t written = 2 * qwords + 3;
    if (written + 2 <= paddedDwords) {
        // A fixed size lets callers reserve without knowing the count.
        return written + WriteNopPacket(paddedDwords - written, out + written);
    }
    return written;
}

} // namespace

uint32_t EventIndex(uint32_t eventType) {
    switch (eventType) {
    case 1:
    case 2:
    case 3:
    case 32: return 3;
    case 7:
    case 15:
    case 16: return 4;
    case 21:
    case 56:
    case 57: return 1;
    case 30: return 2;
    default: return 0;
    }
}

PacketBuilderSetup PacketBuilder::SetupOf(::Platform::Device* device) {
    PacketBuilderSetup setup;
    setup.hwLevel = device->GetChipProperties().gfxIpLevel;
    setup.microcodeVersion = device->GetEngineInfo(::Platform::EngineTypeUniversal).firmwareVersion;
    if (const Settings* settings = SettingsOf(device)) {
        setup.eventWriteBeforeEndOfPipe = settings->h814916412;
    }
    return setup;
}

uint32_t PacketBuilder::BuildDataCopy(uint32_t dstSel, uint64_t dstAddr, uint32_t srcSel, uint64_t srcAddr,
                                      uint32_t countSel, uint32_t wrConfirm, uint32_t* out) {
    if (dstSel > 5) {
        assert(!"data copy to a destination select above 5");
        return 0;
    }
    out[0] = Type3Header(OpDataCopy, 5);
    out[1] = (srcSel & 0xFu) | (dstSel & 0xFu) << 8 | (countSel & 1u) << 16 | (wrConfirm & 1u) << 20;
    const bool src64 = srcSel == 1 || srcSel == 2 || srcSel == 5;
    const bool src32 = srcSel == 0 || srcSel == 4;
    out[2] = src64 || src32 ? Lo(srcAddr) : 0;
    out[3] = src64 ? Hi(srcAddr) : 0;
    const bool dst64 = dstSel == 1 || dstSel == 2 || dstSel == 5;
    out[4] = Lo(dstAddr);
    out[5] = dst64 ? Hi(dstAddr) : 0;
    return DataCopyDwords;
}

uint32_t PacketBuilder::BuildDrawIndexIndirect(uint32_t dataOffset, uint32_t baseVertexReg, uint32_t startInstanceReg,
                                               uint32_t firstIndexReg, uint32_t predicate, uint32_t* out) {
    out[0] = Type3Header(OpDrawIndexIndirect, 4) | (predicate & 1u);
    IndirectRegisters(dataOffset, baseVertexReg, startInstanceReg, firstIndexReg, out);
    if (firstIndexReg != 0) {
        out[3] |= 1u << 28;
    }
    out[4] = 0;
    return 5;
}

uint32_t PacketBuilder::BuildDrawIndexIndirectMulti(uint32_t dataOffset, uint32_t baseVertexReg,
                                                    uint32_t startInstanceReg, uint32_t drawIndexReg,
                                                    uint32_t firstIndexReg, uint32_t stride, uint32_t count,
                                                    uint64_t countAddr, uint32_t predicate, uint32_t* out) {
    out[0] = Type3Header(OpDrawIndexIndirectMulti, 9) | (predicate & 1u);
    IndirectRegisters(dataOffset, baseVertexReg, startInstanceReg, firstIndexReg, out);
    out[4] = 0;
    if (drawIndexReg != 0) {
        out[4] = ((drawIndexReg - ShRegBase) & 0xFFFFu) | 1u << 31;
    }
    if (firstIndexReg != 0) {
        out[4] |= 1u << 28;
    }
    if (countAddr != 0) {
        out[4] |= 1u << 30;
    }
    out[5] = count;
    out[6] = Lo(countAddr);
    out[7] = Hi(countAddr);
    out[8] = stride;
    out[9] = 0;
    return 10;
}

uint32_t PacketBuilder::BuildDrawIndirectMulti(uint32_t dataOffset, uint32_t baseVertexReg, uint32_t startInstanceReg,
                                               uint32_t drawIndexReg, uint32_t stride, uint32_t count,
                                               uint64_t countAddr, uint32_t predicate, uint32_t* out) {
    BuildDrawIndexIndirectMulti(dataOffset, baseVertexReg, startInstanceReg, drawIndexReg, 0, stride, count, countAddr,
                                predicate, out);
    out[0] = Type3Header(OpDrawIndirectMulti, 9) | (predicate & 1u);
    out[9] = 2;
    return 10;
}

uint32_t PacketBuilder::BuildMemoryTransfer(const MemoryTransferInfo& info, uint32_t* out) {
    out[0] = Type3Header(OpDataTransfer, 6) | (info.predicate & 1u);
    out[1] = (info.engineFlag ? 1u : 0u) | (info.dstSel & 3u) << 20 | (info.srcSel & 3u) << 29 |
             (info.cpSync ? 1u << 31 : 0u);
    const uint64_t source = info.srcSel == 2 ? info.srcData : info.srcAddr;
    out[2] = Lo(source);
    out[3] = Hi(source);
    out[4] = Lo(info.dstAddr);
    out[5] = Hi(info.dstAddr);
    out[6] = (info.numBytes & 0x3FFFFFFu) | (info.srcAddrSpace & 1u) << 26 | (info.dstAddrSpace & 1u) << 27 |
             (info.disableWc ? 1u << 30 : 0u) | (info.rawWait ? 1u << 31 : 0u);
    return MemoryTransferDwords;
}

uint32_t PacketBuilder::BuildCeRamLoad(uint64_t address, const void* data, uint32_t qwords, uint32_t shaderType,
                                       uint32_t* out) {
    return CeRamPacket(OpCeRamLoad, address, data, qwords, shaderType, CeRamLoadDwords, out);
}

uint32_t PacketBuilder::BuildCeRamWrite(uint64_t address, const void* data, uint32_t qwords, uint32_t* out) {
    return CeRamPacket(OpCeRamWrite, address, data, qwords, 0, CeRamWriteDwords, out);
}

uint32_t PacketBuilder::BuildEndOfPipeEvent(const EndOfPipeEventInfo& info, uint32_t* out, uint32_t valueA,
                                            uint32_t valueB) const {
    uint32_t n = 0;
    if (FlushingEvent(info.eventType) && GraphicsEngine(info.engineType) && setup_.eventWriteBeforeEndOfPipe) {
        out[0] = Type3Header(OpEventWrite, 3);
        out[1] = 0x115;
        out[2] = Lo(setup_.dummyWriteAddress);
        out[3] = Hi(setup_.dummyWriteAddress);
        n = EventWriteDwords;
    }
    if (setup_.hwLevel != 5) {
        return n;
    }
    uint32_t* p = out + n;
    const uint32_t index = FlushingEvent(info.eventType) ? 5 : (info.eventType == 47 || info.eventType == 48 ? 6 : 0);
    p[0] = Type3Header(OpEndOfPipe, 7);
    p[1] = (info.eventType & 0x3Fu) | index << 8;
    if (info.cacheAction < 9) {
        p[1] |= kCacheActionBits[info.cacheAction];
    }
    p[2] = info.dataSel << 29 | (info.dataSel != 0 ? 3u << 24 : 0u);
    p[3] = Lo(info.dstAddr);
    p[4] = Hi(info.dstAddr);
    if (info.dataSel == 5) {
        p[5] = (valueA & 0xFFFFu) | valueB << 16;
        p[6] = 0;
    } else {
        p[5] = Lo(info.data);
        p[6] = Hi(info.data);
    }
    p[7] = 0;
    return n + EndOfPipeDwords;
}

uint32_t PacketBuilder::BuildShaderRegHeader(uint32_t firstReg, uint32_t lastReg, uint32_t shaderType,
                                             uint32_t* out) const {
    const uint32_t count = lastReg - firstReg + 1;
    if (setup_.hwLevel == 5 && setup_.microcodeVersion < 26) {
        out[0] = Type3Header(OpSetShReg, count + 1, shaderType);
        out[1] = firstReg - ShRegBase;
    } else {
        out[0] = Type3Header(OpSetShRegIndexed, count + 1, shaderType);
        out[1] = 0x30000000u | (firstReg - ShRegBase);
    }
    return count + 2;
}

uint32_t PacketBuilder::BuildPredication(uint64_t address, bool flagA, bool flagB, uint32_t type, bool flagC,
                                         uint32_t* out) {
    out[0] = Type3Header(OpPredication, 3);
    out[1] = (flagA ? 1u << 8 : 0u) | (type & 7u) << 16;
    if (type == 1) {
        out[1] |= (flagB ? 1u << 12 : 0u) | (flagC ? 1u << 31 : 0u);
    }
    out[2] = Lo(address);
    out[3] = Hi(address) & 0xFFu;
    return PredicationDwords;
}

uint32_t PacketBuilder::BuildEndOfPipeWait(uint32_t engineType, uint32_t eventType, uint32_t cacheAction,
                                           uint64_t marker, uint32_t* out) const {
    out[0] = Type3Header(OpWriteData, 4);
    out[1] = 0x00100500u;
    out[2] = Lo(marker);
    out[3] = Hi(marker);
    out[4] = 0x11111111u;
    uint32_t n = 5;
    EndOfPipeEventInfo eop = {engineType, eventType, cacheAction, marker, 1, 0x22222222u};
    n += BuildEndOfPipeEvent(eop, out + n);
    uint32_t* p = out + n;
    p[0] = Type3Header(OpWaitOnMemory, 6);
    p[1] = 0x13;
    p[2] = Lo(marker);
    p[3] = Hi(marker);
    p[4] = 0x22222222u;
    p[5] = 0xFFFFFFFFu;
    p[6] = kPollInterval;
    return n + 7;
}

uint32_t PacketBuilder::BuildMemoryWriteHeader(uint64_t address, uint32_t dwords, uint32_t engineSel, uint32_t dstSel,
                                               uint32_t wrConfirm, uint32_t predicate, uint32_t* out) {
    out[0] = Type3Header(OpWriteData, dwords + 3) | (predicate & 1u);
    out[1] = (dstSel & 0xFu) << 8 | (wrConfirm & 1u) << 20 | (engineSel & 1u) << 30;
    out[2] = Lo(address);
    out[3] = Hi(address);
    return 4;
}

uint32_t PacketBuilder::BuildMemoryWrite(uint64_t address, uint32_t dwordsPerCopy, uint32_t copies, uint32_t engineSel,
                                         const uint32_t* data, uint32_t predicate, uint32_t* out) {
    const uint32_t total = dwordsPerCopy * copies;
    uint32_t n = BuildMemoryWriteHeader(address, total, engineSel, 5, 1, predicate, out);
    for (uint32_t k = 0; k < copies; ++k, n += dwordsPerCopy) {
        std::memcpy(out + n, data, uint64_t{dwordsPerCopy} * 4);
    }
    return n;
}

uint32_t PacketBuilder::BuildCacheAction(const CacheActionInfo& info, uint32_t* out) const {
    out[0] = Type3Header(OpCacheAction, 6);
    out[1] = 0;
    if (setup_.hwLevel == 5) {
        const uint32_t f = info.flags;
        uint32_t v = (info.cacheSync < 9 ? kCacheSync[info.cacheSync] : 0) & 0x91FFFFFFu;
        v |= info.extraCacheBits;
        v |= ((f >> 4) & 1u) << 25 | ((f >> 5) & 1u) << 26 | ((f >> 2) & 1u) << 27 | ((f >> 1) & 1u) << 29 |
             ((f >> 3) & 1u) << 30;
        v &= ~(1u << 31);
        if (GraphicsEngine(info.engineType) && (f & 1u) == 0) {
            v |= 1u << 31;
        }
        out[1] = v;
    }
    const uint64_t size =
        info.size == ~uint64_t{0}
            ? setup_.wholeRangeSize
            : (info.baseAddress + info.size - (info.baseAddress & ~uint64_t{0xFF}) + 255) & ~uint64_t{0xFF};
    out[2] = Lo(size >> 8);
    out[3] = Hi(size >> 8);
    out[4] = Lo(info.baseAddress >> 8);
    out[5] = Hi(info.baseAddress >> 8);
    out[6] = kPollInterval;
    return CacheActionDwords;
}

} // namespace Ardo4
