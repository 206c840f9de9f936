// Events, timestamps and memory atomics of the universal engine: values the
// GPU writes into memory once the work before them has reached a point of
// the pipe, or combines with what memory holds.
#include "core/GpuMemory.h"
#include "core/Pm4Packet.h"
#include "newest/UniversalCmdBuffer.h"

namespace Ardo4 {

namespace {

// gfxStateFlags bits that say which work may still be in flight and so
// where a wait for "everything before" has to be placed.
constexpr uint32_t PendingEndOfPipe = 1u << 2;
constexpr uint32_t PendingPixelWork = 1u << 4;

constexpr uint32_t PipePointTop = 0;
constexpr uint32_t PipePointAllWork = 6;
constexpr uint32_t PipePointBottom = 7;
constexpr uint32_t PipePointNone = 2;

// End-of-pipe release events of the pipe points that have one.
constexpr uint32_t EventBottomOfPipe = 0x28;
constexpr uint32_t EventPixelsDone = 0x2F;
constexpr uint32_t EventShadersDone = 0x30;

constexpr uint32_t WriteToMemory = 5;
constexpr uint32_t EndOfPipeData32 = 1;
constexpr uint32_t EndOfPipeTimestamp = 3;
constexpr uint32_t CopyFromTimestamp = 9;
constexpr uint32_t CopyToMemory = 5;
constexpr uint32_t CopyCount64 = 1;

// Hardware atomic codes by platform operation: add, subtract, unsigned
// min and max, signed min and max, and, or, xor, wrapping increment and
// decrement; the 64-bit forms are 0x20 above.
constexpr uint32_t AtomicOperationCount = 22;
constexpr uint32_t kAtomicCodes[AtomicOperationCount] = {0x0F, 0x10, 0x12, 0x14, 0x11, 0x13, 0x15, 0x16,
                                                         0x17, 0x18, 0x19, 0x2F, 0x30, 0x32, 0x34, 0x31,
                                                         0x33, 0x35, 0x36, 0x37, 0x38, 0x39};
constexpr uint32_t OpMemoryAtomic = 0x1E;

// Wait packets: the hardware function by platform compare function (never,
// less, equal, less or equal, greater, not equal, greater or equal,
// always), the memory bit and the poll interval.
constexpr uint32_t OpWait = 0x3C;
constexpr uint32_t kWaitFunctions[8] = {0, 1, 3, 2, 6, 4, 5, 0};
constexpr uint32_t WaitOnMemory = 0x10;
constexpr uint32_t WaitPollInterval = 10;

uint32_t ReleaseEventOf(uint32_t pipePoint) {
    switch (pipePoint) {
    case 1:
    case 3:
    case 4: return EventShadersDone;
    case 5: return EventPixelsDone;
    case PipePointBottom: return EventBottomOfPipe;
    default: return 0;
    }
}

} // namespace

void UniversalCmdBuffer::WriteEventCmd(::Platform::GpuMemory* memory, uint64_t offset, uint32_t pipePoint,
                                       uint32_t value) {
    WriteEventAtPipePoint(memory->GpuVirtAddr() + offset, pipePoint, value);
}

void UniversalCmdBuffer::WriteEventAtPipePoint(uint64_t address, uint32_t pipePoint, uint32_t value) {
    uint32_t* p = deCmdStream_.ReserveCommands();
    if (pipePoint >= PipePointAllWork && (gfxStateFlags_ & DmaPending) != 0) {
        // Transfers still running count as work before the event.
        MemoryTransferInfo sync = {};
        sync.dstSel = 2;
        sync.cpSync = true;
        p += PacketBuilder::BuildMemoryTransfer(sync, p);
        gfxStateFlags_ &= ~DmaPending;
    }
    if (pipePoint == PipePointAllWork) {
        pipePoint = (gfxStateFlags_ & PendingEndOfPipe) != 0   ? PipePointBottom
                    : (gfxStateFlags_ & PendingPixelWork) != 0 ? 5
                                                               : PipePointTop;
    }
    if (pipePoint == PipePointTop) {
        // Memory, confirmed, from the prefetch engine: control 0x40100500.
        p += PacketBuilder::BuildMemoryWriteHeader(address, 1, 1, WriteToMemory, 1, 0, p);
        *p++ = value;
    } else if (pipePoint != PipePointNone && ReleaseEventOf(pipePoint) != 0) {
        EndOfPipeEventInfo eop{};
        eop.engineType = deCmdStream_.EngineType();
        eop.eventType = ReleaseEventOf(pipePoint);
        eop.dstAddr = address;
        eop.dataSel = EndOfPipeData32;
        eop.data = value;
        p += packetBuilder_.BuildEndOfPipeEvent(eop, p);
    }
    deCmdStream_.CommitCommands(p);
}

void UniversalCmdBuffer::CmdWriteTimestamp(uint32_t pipePoint, const ::Platform::GpuMemory& dst, uint64_t dstOffset) {
    const uint64_t address = dst.GpuVirtAddr() + dstOffset;
    uint32_t* p = deCmdStream_.ReserveCommands();
    if (pipePoint == PipePointTop) {
        p += PacketBuilder::BuildDataCopy(CopyToMemory, address, CopyFromTimestamp, 0, CopyCount64, 1, p);
    } else {
        EndOfPipeEventInfo eop{};
        eop.engineType = deCmdStream_.EngineType();
        eop.eventType = EventBottomOfPipe;
        eop.dstAddr = address;
        eop.dataSel = EndOfPipeTimestamp;
        p += packetBuilder_.BuildEndOfPipeEvent(eop, p);
    }
    deCmdStream_.CommitCommands(p);
}

void UniversalCmdBuffer::CmdMemoryAtomic(const ::Platform::GpuMemory& dst, uint64_t dstOffset, uint64_t srcData,
                                         uint32_t operation) {
    if (operation >= AtomicOperationCount) {
        return;
    }
    const uint64_t address = dst.GpuVirtAddr() + dstOffset;
    uint32_t* p = deCmdStream_.ReserveCommands();
    p[0] = ::Platform::Type3Header(OpMemoryAtomic, 8);
    p[1] = kAtomicCodes[operation] & 0x7Fu;
    p[2] = static_cast<uint32_t>(address);
    p[3] = static_cast<uint32_t>(address >> 32);
    p[4] = static_cast<uint32_t>(srcData);
    p[5] = static_cast<uint32_t>(srcData >> 32);
    p[6] = 0;
    p[7] = 0;
    p[8] = 0;
    deCmdStream_.CommitCommands(p + 9);
}

void UniversalCmdBuffer::WriteWait(uint32_t function, uint64_t addressOrRegister, uint32_t data, uint32_t mask) {
    uint32_t* p = deCmdStream_.ReserveCommands();
    p[0] = ::Platform::Type3Header(OpWait, 6);
    p[1] = function;
    p[2] = static_cast<uint32_t>(addressOrRegister);
    p[3] = static_cast<uint32_t>(addressOrRegister >> 32);
    p[4] = data;
    p[5] = mask;
    p[6] = WaitPollInterval;
    deCmdStream_.CommitCommands(p + 7);
}

void UniversalCmdBuffer::CmdWaitRegisterValue(uint32_t registerOffset, uint32_t data, uint32_t mask,
                                              uint32_t compareFunc) {
    WriteWait(kWaitFunctions[compareFunc & 7u], registerOffset, data, mask);
}

void UniversalCmdBuffer::CmdWaitMemoryValue(const ::Platform::GpuMemory& memory, uint64_t offset, uint32_t data,
                                            uint32_t mask, uint32_t compareFunc) {
    WriteWait(kWaitFunctions[compareFunc & 7u] | WaitOnMemory, memory.GpuVirtAddr() + offset, data, mask);
}

} // namespace Ardo4
