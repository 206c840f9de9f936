/*
 * Packs thread trace options into register values and writes the packets that set up, start,
 * change and stop the trace. Validate comes first, then the constructor, which starts from
 * defaults and overwrites the fields whose option flag is set. The write methods change no member:
 * each selects the trace's engine and array through WriteIndex, appends its own packets at p and
 * returns the new end. The caller provides the room and sends setup before start.
 */
#include "newest/ThreadTrace.h"

#include "newest/PerfRegisterWrites.h"

namespace Ardo4 {

using ::Platform::ErrorInvalidValue;
using ::Platform::Result;
using ::Platform::Success;

namespace {

constexpr uint32_t EventHeader = 0xC0004600u;
constexpr uint32_t WaitRegMemHeader = 0xC0053C00u;
constexpr uint32_t TraceFinishEvent = 54;
constexpr uint32_t KindRegister = 4;

constexpr uint32_t RegBaseHigh = 0xC337;
constexpr uint32_t RegBaseLow = 0xC330;
constexpr uint32_t RegSize = 0xC331;
constexpr uint32_t RegMask = 0xC332;
constexpr uint32_t RegTokenMask = 0xC333;
constexpr uint32_t RegPerfMask = 0xC334;
constexpr uint32_t RegControl = 0xC335;
constexpr uint32_t RegMode = 0xC336;
constexpr uint32_t RegStatus = 0xC339;
constexpr uint32_t RegWritePointer = 0xC33A;
constexpr uint32_t RegCounter = 0xC33C;
constexpr uint32_t ModeEnable = 1u << 21;
constexpr uint32_t ModeFlush = 1u << 22;

// The second argument is a bit position, not a mask: 3 tests 0x8.
bool Has(const ::Platform::ThreadTraceOptions& o, uint32_t bit) { return (o.flags & (1u << bit)) != 0; }

} // namespace

// An option is checked only when its flag is set, so stray values in unused fields do no harm. The
// limits keep values inside the fields the constructor packs them into.
Result ThreadTrace::Validate(const ::Platform::ThreadTraceInfo& info, const ThreadTraceLimits& limits) {
    const ::Platform::ThreadTraceOptions& o = info.options;
    const bool bad[] = {
        Has(o, 0) && (o.bufferSize == 0 || o.bufferSize > MaxBufferSize || o.bufferSize % 4096 != 0),
        Has(o, 1) && o.tokenMask > 0xFFFF,
        Has(o, 2) && o.registerMask > 0xFF,
        Has(o, 3) && o.shaderArray >= limits.shaderArraysPerEngine,
        Has(o, 4) && o.computeUnit >= limits.computeUnitCount,
        Has(o, 5) && o.value5 > 0xFFFF,
        Has(o, 6) && o.value6 > 0xFFFF,
        Has(o, 7) && o.simdMask > 0xF,
        Has(o, 8) && o.value8 > 2,
        Has(o, 10) && o.stageFlags > 0x7F,
        Has(o, 11) && o.value11 >= 4,
    };
    for (bool b : bad) {
        if (b) {
            return ErrorInvalidValue;
        }
    }
    return Success;
}

ThreadTrace::ThreadTrace(const ::Platform::ThreadTraceInfo& info, const ThreadTraceLimits& limits)
    : ::Platform::ThreadTrace(info.shaderEngine), limits_(limits) {
    const ::Platform::ThreadTraceOptions& o = info.options;
    dataSize = Has(o, 0) ? o.bufferSize : DefaultBufferSize;
    infoSize = InfoBytes;
    // The register counts 4096-byte pages, which is why Validate wants a multiple of 4096: the
    // default 0x100000 becomes 0x100.
    bufferSizeValue_ = static_cast<uint32_t>(dataSize >> 12) & 0x3FFFFF;
    // The first compute unit the engine has and nothing else claims.
    mask_ = 0xF00;
    // With active units 0xFF and reserved units 0x03 the first usable one is 2, and the mask
    // becomes 0xF02. If none is usable the field stays 0.
    const uint32_t usable = limits.activeCuMask & ~limits.reservedCuMask;
    for (uint32_t cu = 0; cu < 32; ++cu) {
        if ((usable & (1u << cu)) != 0) {
            mask_ |= cu;
            break;
        }
    }
    if (Has(o, 1)) {
        tokenMask_ = static_cast<uint16_t>(o.tokenMask);
    }
    if (Has(o, 2)) {
        registerMask_ = static_cast<uint16_t>(o.registerMask);
    }
    if (Has(o, 3)) {
        // Bit 5 holds the shader array, and WriteIndex reads it back from there.
        mask_ = (mask_ & ~(1u << 5)) | (o.shaderArray & 1u) << 5;
    }
    if (Has(o, 4)) {
        // An explicit unit replaces the one found above, even a reserved one.
        mask_ = (mask_ & ~0x1Fu) | (o.computeUnit & 0x1F);
    }
    if (Has(o, 5)) {
        value5_ = static_cast<uint16_t>(o.value5);
    }
    if (Has(o, 6)) {
        value6_ = static_cast<uint16_t>(o.value6);
    }
    if (Has(o, 7)) {
        mask_ = (mask_ & ~0xF00u) | (o.simdMask & 0xF) << 8;
    }
    if (Has(o, 8)) {
        mask_ = (mask_ & ~0x3000u) | (o.value8 & 0x3) << 12;
    }
    if (Has(o, 10)) {
        for (uint32_t k = 0; k < 7; ++k) {
            if ((o.stageFlags & (1u << k)) != 0) {
                // Each stage has three bits; a set flag writes 1 into them. Stage 2 sets bit 6 and
                // clears bits 7 and 8. Stages without a flag keep their default.
                mode_ = (mode_ | 1u << (3 * k)) & ~(3u << (3 * k + 1));
            }
        }
    }
    if (Has(o, 11)) {
        mode_ = (mode_ & ~(3u << 27)) | (o.value11 & 3) << 27;
    }
    // Needs both the option's flag and a true value.
    if (Has(o, 12) && o.flag12) {
        mode_ |= 1u << 31;
    }
}

uint32_t* ThreadTrace::WriteIndex(uint32_t* p) const {
    const uint32_t array = (mask_ >> 5) & 1u;
    // Engine 1 with array 1 gives 0x40010100.
    return WritePerfRegister(limits_.indexRegister, shaderEngine << 16 | 0x40000000u | array << 8, p);
}

uint32_t* ThreadTrace::WriteSetupCommands(uint64_t results, uint32_t* p) const {
    const uint64_t data = results + dataOffset;
    p = WriteIndex(p);
    // The address is split in 4096-byte units: 0x123456789000 puts 0x1 in the high register and
    // 0x23456789 in the low one. The low 12 bits are dropped, hence the 4096-byte data alignment.
    p = WritePerfRegister(RegBaseHigh, static_cast<uint32_t>(data >> 44) & 0xF, p);
    p = WritePerfRegister(RegBaseLow, static_cast<uint32_t>(data >> 12), p);
    p = WritePerfRegister(RegSize, bufferSizeValue_, p);
    p = WritePerfRegister(RegMask, mask_, p);
    // Two 16-bit masks share this register; the defaults give 0x00FFFFFF.
    p = WritePerfRegister(RegTokenMask, uint32_t{tokenMask_} | uint32_t{registerMask_} << 16, p);
    return WritePerfRegister(RegPerfMask, uint32_t{value5_} | uint32_t{value6_} << 16, p);
}

uint32_t* ThreadTrace::WriteStartCommands(uint32_t* p) const {
    p = WriteIndex(p);
    p = WritePerfRegister(RegControl, 0x80000000u, p);
    // The enable bit goes out last, after the control register.
    return WritePerfRegister(RegMode, (mode_ | ModeEnable) & ~ModeFlush, p);
}

uint32_t* ThreadTrace::WriteUpdateCommands(uint32_t tokenMask, uint32_t* p) const {
    p = WriteIndex(p);
    // The register mask is sent again because it shares the register. The member tokenMask_ keeps
    // its value, so a later setup restores the original mask.
    return WritePerfRegister(RegTokenMask, (tokenMask & 0xFFFF) | uint32_t{registerMask_} << 16, p);
}

uint32_t* ThreadTrace::WriteStopCommands(uint64_t results, uint32_t* p) const {
    p = WriteIndex(p);
    // Tracing is switched off before the finish event is sent.
    p = WritePerfRegister(RegMode, mode_ & ~(ModeEnable | ModeFlush), p);
    p[0] = EventHeader;
    p[1] = TraceFinishEvent;
    p += 2;
    const uint32_t wait[] = {WaitRegMemHeader, 4, RegWritePointer, 0, 1, 0x40000000, 10};
    for (uint32_t w : wait) {
        *p++ = w;
    }
    const uint64_t infoAddress = results + infoOffset;
    // Status, write pointer and counter land in three consecutive words, which fill the InfoBytes
    // of 12.
    p = CopyRegisterToMemory(RegStatus, KindRegister, infoAddress, p);
    p = CopyRegisterToMemory(RegWritePointer, KindRegister, infoAddress + 4, p);
    return CopyRegisterToMemory(RegCounter, KindRegister, infoAddress + 8, p);
}

} // namespace Ardo4
