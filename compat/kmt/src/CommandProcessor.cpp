#include "CommandProcessor.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

namespace kmt {

namespace {

constexpr uint32_t OpCall = 0x3F;
constexpr uint32_t OpWriteData = 0x37;
constexpr uint32_t OpDataTransfer = 0x50;
constexpr uint32_t OpDataCopy = 0x40;
constexpr uint32_t OpMemoryAtomic = 0x1E;
constexpr uint32_t AtomicDwords = 9;
constexpr uint32_t OpEndOfPipe = 0x49;
constexpr uint32_t EndOfPipeDwords = 8;
constexpr uint32_t DataCopyDwords = 6;
constexpr uint32_t CallDwords = 4;
constexpr uint32_t TransferDwords = 7;
constexpr uint32_t ChainBit = 1u << 20;
constexpr uint32_t IbSizeMask = 0xFFFFF;
constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t OpSetShReg = 0x76;
constexpr uint32_t OpSetShRegIndexed = 0x9B;
constexpr uint32_t OpSetUconfigReg = 0x79;
constexpr uint32_t OpNumInstances = 0x2F;
constexpr uint32_t OpSetBase = 0x11;
constexpr uint32_t OpDrawIndexAuto = 0x2D;
constexpr uint32_t OpDrawIndex2 = 0x27;
constexpr uint32_t OpDrawIndexOffset2 = 0x35;
constexpr uint32_t OpDrawIndexIndirect = 0x25;
constexpr uint32_t OpDrawIndirectMulti = 0x2C;
constexpr uint32_t OpDrawIndexIndirectMulti = 0x38;
constexpr uint32_t OpDispatchDirect = 0x15;
constexpr uint32_t OpDispatchIndirect = 0x16;
constexpr uint32_t OpOcclusionQuery = 0x1F;
constexpr uint32_t OcclusionQueryDwords = 5;
constexpr uint32_t ShSpace = 0x2C00;
constexpr uint32_t UconfigSpace = 0xC000;
// Registers the counts depend on.
constexpr uint32_t RegPrimitiveType = 0xC242;
constexpr uint32_t RegComputeStartX = 0x2E04;
constexpr uint32_t RegComputeThreadsX = 0x2E07;
// Events: the samples of queries, and the statistics counters' start and
// stop.
constexpr uint32_t EventSampleCounts = 0x39;
constexpr uint32_t EventSampleStatistics = 0x1E;
constexpr uint32_t EventSampleStreamOut = 0x20;
constexpr uint32_t EventStatisticsStart = 0x19;
constexpr uint32_t EventStatisticsStop = 0x1A;
constexpr uint64_t ValidBit = uint64_t{1} << 63;
// A dispatch initiator's bit that starts the groups at 0 rather than at the
// start registers.
constexpr uint32_t ForceStartAtZero = 1u << 2;

// Transfer sides: 0 and 3 are memory (3 through the L2), 2 is the packet's
// own data word (fills; sources only). 1 is the data share, which is not
// simulated.
bool MemorySide(uint32_t select) { return select == 0 || select == 3; }
// Data-write destinations that are memory: 1 and 5 (with and without
// confirmation), 2 through the L2.
bool MemoryDestination(uint32_t select) { return select == 1 || select == 2 || select == 5; }

uint64_t Address(const uint32_t* p) { return uint64_t{p[0]} | uint64_t{p[1]} << 32; }

} // namespace

void CommandProcessor::Run(uint64_t address, uint64_t bytes) {
    buffers_ = 0;
    RunBuffer(address, static_cast<uint32_t>(bytes / 4 > IbSizeMask ? IbSizeMask : bytes / 4), 0);
}

void CommandProcessor::RunBuffer(uint64_t address, uint32_t dwords, uint32_t depth) {
    // Chains continue in this loop; only calls nest.
    while (dwords != 0 && ++buffers_ <= BufferLimit) {
        const auto* memory = reinterpret_cast<const uint8_t*>(reach_(address, uint64_t{dwords} * 4));
        if (memory == nullptr) {
            ++skipped_;
            return;
        }
        // The buffer as it was when the processor fetched it: a transfer
        // into the buffer itself changes what runs next time only.
        std::vector<uint32_t> ib(dwords);
        std::memcpy(ib.data(), memory, ib.size() * 4);
        uint64_t next = 0;
        uint32_t nextDwords = 0;
        for (uint32_t pos = 0; pos < dwords;) {
            const uint32_t header = ib[pos];
            if (header == 0xFFFF1000u || header == 0x80000000u) {
                ++pos;
                continue;
            }
            if ((header >> 30) != 3) {
                return; // not a packet: the processor stops reading this buffer
            }
            const uint32_t length = ((header >> 16) & 0x3FFF) + 2;
            if (length > dwords - pos) {
                return;
            }
            const uint32_t* p = ib.data() + pos;
            const uint32_t opcode = (header >> 8) & 0xFF;
            if (opcode == OpDataTransfer && length == TransferDwords) {
                Transfer(p);
            } else if (opcode == OpWriteData && length >= 4) {
                WriteData(p, length);
            } else if (opcode == OpEndOfPipe && length == EndOfPipeDwords) {
                Release(p);
            } else if (opcode == OpDataCopy && length == DataCopyDwords) {
                CopyData(p);
            } else if (opcode == OpMemoryAtomic && length == AtomicDwords) {
                Atomic(p);
            } else if (opcode == OpOcclusionQuery && length == OcclusionQueryDwords) {
                AddOcclusionCounts(p);
            } else if (opcode == OpEventWrite) {
                Event(p, length);
            } else if (opcode == OpSetShReg || opcode == OpSetShRegIndexed) {
                SetRegisters(p, length, ShSpace);
            } else if (opcode == OpSetUconfigReg) {
                SetRegisters(p, length, UconfigSpace);
            } else if (opcode == OpNumInstances && length >= 2) {
                counters_->instances = p[1];
            } else if (opcode == OpSetBase && length >= 4) {
                if ((p[1] & 0xFu) == 1) {
                    counters_->indirectBase = Address(p + 2);
                }
            } else if (opcode == OpDispatchDirect || opcode == OpDispatchIndirect) {
                Dispatch(p, opcode);
            } else if (opcode == OpDrawIndexAuto || opcode == OpDrawIndex2 || opcode == OpDrawIndexOffset2 ||
                       opcode == OpDrawIndexIndirect || opcode == OpDrawIndirectMulti ||
                       opcode == OpDrawIndexIndirectMulti) {
                Draw(p, opcode, length);
            } else if (opcode == OpCall && length == CallDwords) {
                if ((p[3] & ChainBit) != 0) {
                    next = Address(p + 1);
                    nextDwords = p[3] & IbSizeMask;
                    break;
                }
                if (depth + 1 < CallDepthLimit) {
                    RunBuffer(Address(p + 1), p[3] & IbSizeMask, depth + 1);
                }
            }
            pos += length;
        }
        address = next;
        dwords = nextDwords;
    }
}

void CommandProcessor::Transfer(const uint32_t* p) {
    const uint32_t dstSel = (p[1] >> 20) & 3u;
    const uint32_t srcSel = (p[1] >> 29) & 3u;
    const uint32_t bytes = p[6] & 0x3FFFFFFu;
    // Bits 26 and 27 put a side in register space, which holds no memory.
    const bool registers = (p[6] & (3u << 26)) != 0;
    if (bytes == 0 || registers || !MemorySide(dstSel) || !(MemorySide(srcSel) || srcSel == 2)) {
        ++skipped_;
        return;
    }
    uint8_t* dst = reach_(Address(p + 4), bytes);
    if (dst == nullptr) {
        ++skipped_;
        return;
    }
    if (srcSel == 2) {
        // A fill repeats the data word; a tail shorter than a dword takes
        // its first bytes.
        for (uint32_t at = 0; at < bytes; at += 4) {
            std::memcpy(dst + at, &p[2], bytes - at < 4 ? bytes - at : 4);
        }
        ++executed_;
        return;
    }
    const uint8_t* src = reach_(Address(p + 2), bytes);
    if (src == nullptr) {
        ++skipped_;
        return;
    }
    std::memmove(dst, src, bytes);
    ++executed_;
}

void CommandProcessor::WriteData(const uint32_t* p, uint32_t length) {
    const uint32_t dstSel = (p[1] >> 8) & 0xFu;
    const bool oneAddress = (p[1] & (1u << 16)) != 0;
    const uint32_t data = length - 4;
    if (!MemoryDestination(dstSel) || data == 0) {
        ++skipped_;
        return;
    }
    const uint64_t bytes = oneAddress ? 4 : uint64_t{data} * 4;
    uint8_t* dst = reach_(Address(p + 2), bytes);
    if (dst == nullptr) {
        ++skipped_;
        return;
    }
    if (oneAddress) {
        std::memcpy(dst, &p[4 + data - 1], 4); // every word lands on one address; the last stays
    } else {
        std::memcpy(dst, &p[4], bytes);
    }
    ++executed_;
}

uint64_t CommandProcessor::GpuClock() {
    static std::atomic<uint64_t> last{0};
    const auto now = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    uint64_t seen = last.load();
    uint64_t next = now > seen ? now : seen + 1;
    while (!last.compare_exchange_weak(seen, next)) {
        next = now > seen ? now : seen + 1;
    }
    return next;
}

void CommandProcessor::Store(uint64_t address, uint64_t value, uint32_t bytes) {
    uint8_t* dst = reach_(address, bytes);
    if (dst == nullptr) {
        ++skipped_;
        return;
    }
    std::memcpy(dst, &value, bytes); // little-endian, as the GPU writes
    ++executed_;
}

void CommandProcessor::Release(const uint32_t* p) {
    // Data selects: 1 the low data word, 2 both data words, 3 the clock;
    // the others (none, the data share) write no memory here.
    const uint32_t dataSel = (p[2] >> 29) & 7u;
    const uint64_t address = Address(p + 3);
    const uint64_t data = Address(p + 5);
    switch (dataSel) {
    case 1: Store(address, data & 0xFFFFFFFFu, 4); break;
    case 2: Store(address, data, 8); break;
    case 3: Store(address, GpuClock(), 8); break;
    default: break;
    }
}

void CommandProcessor::CopyData(const uint32_t* p) {
    // Sources: 0 and 4 registers, 1 and 2 memory, 5 the packet's immediate
    // data, 9 the clock; destinations 1, 2 and 5 memory. Bit 16 copies 64
    // bits.
    const uint32_t srcSel = p[1] & 0xFu;
    const uint32_t dstSel = (p[1] >> 8) & 0xFu;
    const uint32_t bytes = (p[1] & (1u << 16)) != 0 ? 8 : 4;
    if (!MemoryDestination(dstSel)) {
        ++skipped_;
        return;
    }
    uint64_t value = 0;
    if (srcSel == 9) {
        value = GpuClock();
    } else if (srcSel == 5) {
        value = Address(p + 2);
    } else if (srcSel == 1 || srcSel == 2) {
        const uint8_t* src = reach_(Address(p + 2), bytes);
        if (src == nullptr) {
            ++skipped_;
            return;
        }
        std::memcpy(&value, src, bytes);
    } else if (srcSel == 0 || srcSel == 4) {
        // Registers: only the performance counters read back.
        uint32_t read = 0;
        if (!counters_->ReadPerfRegister(p[2], &read)) {
            ++skipped_;
            return;
        }
        value = read;
    } else {
        ++skipped_;
        return;
    }
    Store(Address(p + 4), value, bytes);
}

namespace {

// One atomic operation on a value of the given width (mask: all ones of
// it): hardware codes 0x0F-0x19 (32 bits; 0x2F-0x39 the 64-bit forms).
bool Combine(uint32_t code, uint64_t old, uint64_t src, uint64_t mask, uint32_t bits, uint64_t* out) {
    const auto signedOf = [bits](uint64_t v) {
        return bits == 32 ? int64_t{static_cast<int32_t>(v)} : static_cast<int64_t>(v);
    };
    switch (code) {
    case 0x0F: *out = old + src; break;
    case 0x10: *out = old - src; break;
    case 0x11: *out = signedOf(old) < signedOf(src) ? old : src; break;
    case 0x12: *out = old < src ? old : src; break;
    case 0x13: *out = signedOf(old) > signedOf(src) ? old : src; break;
    case 0x14: *out = old > src ? old : src; break;
    case 0x15: *out = old & src; break;
    case 0x16: *out = old | src; break;
    case 0x17: *out = old ^ src; break;
    case 0x18: *out = old >= src ? 0 : old + 1; break; // wraps to 0 past the source
    case 0x19: *out = old == 0 || old > src ? src : old - 1; break; // wraps to the source
    default: return false;
    }
    *out &= mask;
    return true;
}

} // namespace

void CommandProcessor::Atomic(const uint32_t* p) {
    const uint32_t code = p[1] & 0x7Fu;
    const bool wide = code >= 0x2F;
    const uint32_t bytes = wide ? 8 : 4;
    const uint64_t mask = wide ? ~uint64_t{0} : 0xFFFFFFFFu;
    uint8_t* at = reach_(Address(p + 2), bytes);
    uint64_t old = 0;
    uint64_t result = 0;
    if (at != nullptr) {
        std::memcpy(&old, at, bytes);
    }
    if (at == nullptr || !Combine(wide ? code - 0x20 : code, old, Address(p + 4) & mask, mask, bytes * 8, &result)) {
        ++skipped_;
        return;
    }
    std::memcpy(at, &result, bytes);
    ++executed_;
}

void CommandProcessor::Event(const uint32_t* p, uint32_t length) {
    const uint32_t event = p[1] & 0x3Fu;
    if (length == 2) {
        if (event == EventStatisticsStart || event == EventStatisticsStop) {
            counters_->statisticsRunning = event == EventStatisticsStart;
        }
        return;
    }
    if (length != 4) {
        return;
    }
    const uint32_t index = (p[1] >> 8) & 0xFu;
    const uint64_t address = Address(p + 2);
    GpuCounters& c = *counters_;
    if (event == EventSampleCounts && index == 1) {
        // Each back end writes its begin or end count into its own 16-byte
        // entry, the valid bit set.
        uint8_t* at = reach_(address, uint64_t{c.backends - 1} * 16 + 8);
        if (at == nullptr) {
            ++skipped_;
            return;
        }
        for (uint32_t rb = 0; rb < c.backends; ++rb) {
            const uint64_t value = c.samples[rb] | ValidBit;
            std::memcpy(at + uint64_t{rb} * 16, &value, 8);
        }
        ++executed_;
    } else if (event == EventSampleStatistics && index == 2) {
        // A compute engine counts compute work only: its sample is the
        // compute invocations alone.
        const uint64_t* from = c.computeEngine ? &c.statistics[GpuCounters::CsInvocations] : c.statistics;
        const uint64_t bytes = c.computeEngine ? 8 : sizeof c.statistics;
        uint8_t* at = reach_(address, bytes);
        if (at == nullptr) {
            ++skipped_;
            return;
        }
        std::memcpy(at, from, bytes);
        ++executed_;
    } else if (index == 3 && (event == EventSampleStreamOut || (event >= 1 && event <= 3))) {
        // Primitives written and the room they needed: nothing is streamed
        // out here.
        uint8_t* at = reach_(address, 16);
        if (at == nullptr) {
            ++skipped_;
            return;
        }
        std::memset(at, 0, 16);
        ++executed_;
    }
}

void CommandProcessor::AddOcclusionCounts(const uint32_t* p) {
    // The slot holds a begin and an end entry for each back end; only
    // entries whose two samples both landed (valid bits) count.
    const uint32_t backends = counters_->backends;
    const uint8_t* slot = reach_(Address(p + 1), uint64_t{backends} * 16);
    uint8_t* dst = reach_(Address(p + 3), 8);
    if (slot == nullptr || dst == nullptr) {
        ++skipped_;
        return;
    }
    uint64_t sum = 0;
    for (uint32_t rb = 0; rb < backends; ++rb) {
        uint64_t begin = 0;
        uint64_t end = 0;
        std::memcpy(&begin, slot + uint64_t{rb} * 16, 8);
        std::memcpy(&end, slot + uint64_t{rb} * 16 + 8, 8);
        if ((begin & end & ValidBit) != 0) {
            sum += (end & ~ValidBit) - (begin & ~ValidBit);
        }
    }
    uint64_t total = 0;
    std::memcpy(&total, dst, 8);
    total += sum;
    std::memcpy(dst, &total, 8);
    ++executed_;
}

void CommandProcessor::SetRegisters(const uint32_t* p, uint32_t length, uint32_t space) {
    if (length < 3) {
        return;
    }
    // The offset's top bits name an index, which changes nothing here.
    const uint32_t first = space + (p[1] & 0xFFFFu);
    GpuCounters& c = *counters_;
    for (uint32_t i = 0; i < length - 2; ++i) {
        const uint32_t reg = first + i;
        const uint32_t value = p[2 + i];
        if (reg == GpuCounters::PerfControlRegister) {
            c.SetPerfControl(value);
        } else if (reg == RegPrimitiveType) {
            c.primitiveType = value & 0x3Fu;
        } else if (reg >= RegComputeStartX && reg < RegComputeStartX + 3) {
            c.groupStart[reg - RegComputeStartX] = value;
        } else if (reg >= RegComputeThreadsX && reg < RegComputeThreadsX + 3) {
            c.groupSize[reg - RegComputeThreadsX] = value & 0xFFFFu; // the full groups' threads
        }
    }
}

void CommandProcessor::Draw(const uint32_t* p, uint32_t opcode, uint32_t length) {
    GpuCounters& c = *counters_;
    switch (opcode) {
    case OpDrawIndexAuto:
        if (length >= 3) {
            c.CountDraw(p[1]);
        }
        return;
    case OpDrawIndex2:
        if (length >= 6) {
            c.CountDraw(p[4]);
        }
        return;
    case OpDrawIndexOffset2:
        if (length >= 5) {
            c.CountDraw(p[3]);
        }
        return;
    default: break;
    }
    // Indirect draws read {count, instances, ...} records at the base: one
    // record, or up to the packet's count (or the smaller count in memory)
    // at its stride. The record's instances are that draw's only.
    uint32_t records = 1;
    uint32_t stride = 0;
    if (opcode == OpDrawIndexIndirect) {
        if (length < 5) {
            return;
        }
    } else {
        if (length < 10) {
            return;
        }
        records = p[5];
        stride = p[8];
        if ((p[4] & (1u << 30)) != 0) {
            const uint8_t* count = reach_(Address(p + 6), 4);
            if (count == nullptr) {
                ++skipped_;
                return;
            }
            uint32_t inMemory = 0;
            std::memcpy(&inMemory, count, 4);
            records = inMemory < records ? inMemory : records;
        }
    }
    if (records > IndirectRecordLimit) {
        records = IndirectRecordLimit;
    }
    const uint32_t instances = c.instances;
    for (uint32_t r = 0; r < records; ++r) {
        const uint8_t* record = reach_(c.indirectBase + p[1] + uint64_t{r} * stride, 8);
        if (record == nullptr) {
            ++skipped_;
            break;
        }
        uint32_t args[2] = {};
        std::memcpy(args, record, sizeof args);
        c.instances = args[1];
        c.CountDraw(args[0]);
    }
    c.instances = instances;
}

void CommandProcessor::Dispatch(const uint32_t* p, uint32_t opcode) {
    GpuCounters& c = *counters_;
    const uint32_t length = ((p[0] >> 16) & 0x3FFFu) + 2;
    uint32_t dims[3] = {};
    uint32_t initiator = 0;
    if (opcode == OpDispatchDirect) {
        if (length < 5) {
            return;
        }
        std::memcpy(dims, p + 1, sizeof dims);
        initiator = p[4];
    } else {
        if (length < 3) {
            return;
        }
        const uint8_t* args = reach_(c.indirectBase + p[1], sizeof dims);
        if (args == nullptr) {
            ++skipped_;
            return;
        }
        std::memcpy(dims, args, sizeof dims);
        initiator = p[2];
    }
    // Without the force-start bit the dimensions are where the groups end,
    // counted from the start registers.
    if ((initiator & ForceStartAtZero) == 0) {
        for (uint32_t i = 0; i < 3; ++i) {
            dims[i] = dims[i] > c.groupStart[i] ? dims[i] - c.groupStart[i] : 0;
        }
    }
    c.CountDispatch(dims[0], dims[1], dims[2]);
}

} // namespace kmt
