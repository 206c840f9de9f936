/*
 * Turns counter requests into select values and register writes for global and streaming counters.
 * A global counter fixes its select value when constructed; its setup commands write that value,
 * and its sample commands later copy the counter registers to memory. A streaming counter first
 * collects events through AddEvent, then packs them into one or two select registers. Both steer
 * their writes with PerfIndexValue, and the index register stays where they left it, so the caller
 * must restore broadcast afterwards.
 */
#include "newest/PerfCounters.h"

#include "newest/PerfRegisterWrites.h"

namespace Ardo4 {

namespace {

bool InLowRange(uint32_t reg) { return reg >= 0x2000 && reg <= 0x9FFF; }

bool IsWideBlock(uint32_t block) { return block >= 26 && block <= 30; }

uint32_t Low4(uint32_t flags, uint32_t bit, uint32_t value) { return (flags & (1u << bit)) != 0 ? value & 0xF : 0xF; }

} // namespace

// A zero dimension counts as one, which keeps the divisions valid. With 4 instances per array and
// 2 arrays per engine, instance 13 is engine 1, array 1, instance 1, giving 0x10101.
uint32_t PerfIndexValue(uint32_t instance, const PerfBlockInfo& block) {
    const uint32_t p = block.instancesPerArray == 0 ? 1 : block.instancesPerArray;
    const uint32_t a = block.arraysPerEngine == 0 ? 1 : block.arraysPerEngine;
    return (instance / (p * a)) << 16 | ((instance / p) % a) << 8 | instance % p;
}

PerfCounter::PerfCounter(const ::Platform::PerfCounterInfo& info, uint32_t slot, const PerfBlockInfo& block)
    : ::Platform::PerfCounter(info.block, info.instance, info.eventId, slot, info.block == 20 ? 4u : 8u), table_(block),
      needsIndex_((info.block >= 2 && info.block <= 15) || info.block == 29 || info.block == 31), extra_(slot & 0xF),
      sourceKind_(InLowRange(block.counterLow) || InLowRange(block.counterHigh) ? 4u : 0u) {
    if (info.block == 6) {
        // An option whose flag bit is clear becomes 0xF, so an unset option selects the full
        // four-bit field rather than zero.
        const uint32_t o0 = Low4(info.optionFlags, 0, info.options[0]);
        const uint32_t o1 = Low4(info.optionFlags, 1, info.options[1]);
        const uint32_t o2 = Low4(info.optionFlags, 2, info.options[2]);
        select0_ = o0 << 24 | o2 << 16 | o1 << 12 | (info.eventId & 0x1FF);
    } else if (IsWideBlock(info.block)) {
        select0_ = 0x10000000u + (info.eventId & 0xFF);
    } else {
        select0_ = info.eventId;
    }
}

uint32_t* PerfCounter::WriteIndexSelect(uint32_t* p) const {
    return needsIndex_ ? WritePerfRegister(table_.indexRegister, PerfIndexValue(instance, table_), p) : p;
}

uint32_t* PerfCounter::WriteSetupCommands(uint32_t* p) const {
    if (block == 6) {
        // Block 6 is programmed across its whole engine, while sampling still steers to the single
        // instance through WriteIndexSelect.
        const uint32_t engine = PerfIndexValue(instance, table_) >> 16;
        p = needsIndex_ ? WritePerfRegister(table_.indexRegister, EngineBroadcast(engine), p) : p;
    } else {
        p = WriteIndexSelect(p);
    }
    return WritePerfRegister(table_.selectRegister0, select0_, p);
}

uint32_t* PerfCounter::WriteSampleCommands(uint64_t results, uint32_t* p) const {
    p = WriteIndexSelect(p);
    if (IsWideBlock(block)) {
        p = WritePerfRegister(table_.extraSelectRegister, extra_, p);
    }
    p = CopyRegisterToMemory(table_.counterLow, sourceKind_, results + offset, p);
    // Block 20 has four-byte results, so its high register is not copied.
    if (dataSize == 8) {
        p = CopyRegisterToMemory(table_.counterHigh, sourceKind_, results + offset + 4, p);
    }
    return p;
}

SpmCounter::SpmCounter(uint32_t block, uint32_t instance, uint32_t subUnit, const PerfBlockInfo& table)
    : ::Platform::SpmCounter(block, instance, subUnit), table_(table) {
    static constexpr uint32_t kGlobal[] = {0, 1, 11, 12, 15, 22, 23, 25, 29};
    segment_ = PerfIndexValue(instance, table) >> 16;
    for (uint32_t g : kGlobal) {
        if (g == block) {
            segment_ = GlobalSegment;
        }
    }
}

::Platform::Result SpmCounter::AddEvent(uint32_t eventId) {
    // Events fill from slot 0 upwards without gaps, and a repeated event takes another slot.
    const uint32_t slots = block == 6 ? 1 : 4;
    for (uint32_t i = 0; i < slots; ++i) {
        if (events_[i] == Empty) {
            events_[i] = static_cast<int32_t>(eventId);
            return ::Platform::Success;
        }
    }
    return ::Platform::ErrorOutOfGpuMemory;
}

uint32_t* SpmCounter::WriteSetupCommands(uint32_t* p) const {
    if (NeedsIndex()) {
        p = WritePerfRegister(table_.indexRegister, PerfIndexValue(instance, table_), p);
    }
    auto ev = [this](uint32_t i) { return events_[i] == Empty ? 0u : static_cast<uint32_t>(events_[i]); };
    const bool pairOne = block == 6 ? events_[0] != Empty : events_[0] != Empty || events_[1] != Empty;
    if (pairOne) {
        // Two events share a select register, the second from bit 10: events 3 and 5 give 3 |
        // 0x1400 | 0x100000 = 0x101403.
        const uint32_t second = block != 6 && events_[1] != Empty ? ev(1) << 10 : 0u;
        p = WritePerfRegister(table_.selectRegister0, ev(0) | second | 0x100000u, p);
    }
    if (block != 6 && (events_[2] != Empty || events_[3] != Empty)) {
        p = WritePerfRegister(table_.selectRegister1, ev(2) | (events_[3] != Empty ? ev(3) << 10 : 0u), p);
    }
    return p;
}

uint16_t SpmCounter::GetMuxSelect(uint32_t k) const {
    const uint32_t p = table_.instancesPerArray == 0 ? 1 : table_.instancesPerArray;
    // Instance 1 in its array, spmBlockId 3 and k 2 give 0x800 | 0xC0 | 2 = 0x8C2.
    return static_cast<uint16_t>((instance % p) << 11 | ((table_.spmBlockId * 64) & 0x7FF) | (k & 0x3F));
}

} // namespace Ardo4
