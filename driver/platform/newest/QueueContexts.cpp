/*
 * Builds the command streams that a compute or universal queue places around each submission. The
 * free Build functions turn device facts into packet dwords, which the two context classes store
 * as images at construction or Init. RebuildStreams then stitches those images and the engine's
 * current ring image into streams. PreProcessSubmit asks the engine whether the ring table
 * changed, rebuilds if needed and lists the streams in the submit record. On a universal queue,
 * one shadow allocation backs both register loads and constant-engine RAM, so it must exist before
 * the images holding its address are built.
 */
#include "newest/QueueContexts.h"

#include "core/CmdAllocator.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/InternalGpuMemoryPool.h"
#include "core/Pm4Packet.h"
#include "newest/Engines.h"
#include "newest/Packets.h"
#include "newest/SettingsLoader.h"

#include <cstring>
#include <mutex>

namespace Ardo4 {

using Platform::Type3Header;

namespace {

constexpr uint32_t OpCondExec = 0x22;
constexpr uint32_t OpContextControl = 0x28;
constexpr uint32_t OpContextSwitchGuard = 0x12;
constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t OpSetShRegIndexed = 0x9B;
constexpr uint32_t OpLoadConfigRegs = 0x5E;
constexpr uint32_t OpLoadShRegs = 0x5F;
constexpr uint32_t OpLoadContextRegs = 0x61;
constexpr uint32_t OpLoadCeRam = 0x80;
constexpr uint32_t OpDumpCeRam = 0x83;
constexpr uint32_t OpIncrementCeCounter = 0x84;
constexpr uint32_t OpIncrementDeCounter = 0x85;
constexpr uint32_t OpWaitOnCeCounter = 0x86;

// A run of count consecutive registers, where first is an offset from the base of its register
// space rather than an absolute register number. {0x20C, 5} covers offsets 0x20C to 0x210.
struct Range {
    uint16_t first;
    uint16_t count;
};

// BuildShadowLoad holds the lengths of these tables as literals (11 here, 22 for context, 7 or 9
// for graphics SH, 6 or 7 for compute SH). Adding or removing an entry means changing the literal
// there and checking the fixed image sizes in the header.
constexpr Range kConfigRanges[] = {{0x3F, 1},  {0x7B, 1},  {0x241, 2}, {0x248, 4}, {0x24D, 5}, {0x258, 1},
                                   {0x25A, 1}, {0x380, 2}, {0x259, 1}, {0x2B5, 1}, {0x382, 1}};
constexpr Range kContextRanges[] = {{0x0, 34},    {0x80, 3},   {0x7A, 6},   {0x8C, 76},  {0xE8, 5},   {0x103, 1},
                                    {0x105, 130}, {0x191, 53}, {0x1D5, 27}, {0x200, 9},  {0x20C, 5},  {0x280, 3},
                                    {0x286, 2},   {0x290, 12}, {0x2A1, 1},  {0x2A3, 1},  {0x2A5, 17}, {0x2B8, 2},
                                    {0x2BC, 2},   {0x2C0, 2},  {0x2CE, 25}, {0x2F5, 155}};
constexpr Range kShRanges[] = {{0x8, 36}, {0x47, 37}, {0x81, 5}, {0x88, 4}, {0xCC, 32}, {0x101, 5}, {0x108, 36}};
// Compared with kShRanges this adds offsets 0x6 and 0x45 and starts two runs one register earlier,
// at 0x80 and 0x100. The late compute table adds only 0x22A.
constexpr Range kShRangesLate[] = {{0x6, 1},  {0x8, 36},  {0x45, 1},  {0x47, 37}, {0x80, 6},
                                   {0x88, 4}, {0xCC, 32}, {0x100, 6}, {0x108, 36}};
constexpr Range kComputeShRanges[] = {{0x204, 6}, {0x20B, 3}, {0x212, 2}, {0x215, 1}, {0x218, 1}, {0x240, 16}};
constexpr Range kComputeShRangesLate[] = {{0x204, 6}, {0x20B, 3}, {0x212, 2}, {0x215, 1},
                                          {0x218, 1}, {0x22A, 1}, {0x240, 16}};

// Family 142 from revision 129 shadows a few more SH registers.
bool LateChip(const QueueImageFacts& f) { return f.familyId == 142 && f.revisionId >= 129 && f.revisionId <= 254; }

uint32_t Lo(uint64_t v) { return static_cast<uint32_t>(v); }
uint32_t Hi(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

// Writes only the two leading dwords of an SH register write; the caller must append exactly count
// values, because the header's length already includes them. Level 5 with microcode below 26 gets
// the plain packet, and every other combination gets the indexed one with 0x30000000 merged into
// the offset.
uint32_t ShWriteHeader(const QueueImageFacts& f, uint32_t count, uint32_t first, uint32_t* out) {
    if (f.hwLevel == 5 && f.microcodeVersion < 26) {
        out[0] = Type3Header(OpSetShReg, count + 1, 1);
        out[1] = first - Platform::ShRegBase;
    } else {
        out[0] = Type3Header(OpSetShRegIndexed, count + 1, 1);
        out[1] = 0x30000000u | (first - Platform::ShRegBase);
    }
    return 2;
}

uint32_t SetOne(uint32_t opcode, uint32_t base, uint32_t reg, uint32_t value, uint32_t* out) {
    out[0] = Type3Header(opcode, 2);
    out[1] = reg - base;
    out[2] = value;
    return 3;
}

// A stream is handed to the queue only when it holds something.
bool HasContent(const CmdStream& s) { return s.ChunkCount() != 0 && s.FirstChunk()->usedDwords != 0; }

// Splits the image into pieces of at most ReserveLimit dwords, since each piece is written into
// one reservation. A count of zero writes nothing, which is how an empty cache image on levels
// other than 5 leaves no packets.
void WriteImage(CmdStream* stream, const uint32_t* dwords, uint32_t count) {
    while (count != 0) {
        const uint32_t n = count < ::Platform::CmdStream::ReserveLimit ? count : ::Platform::CmdStream::ReserveLimit;
        uint32_t* p = stream->ReserveCommands();
        stream->CommitCommands(stream->WriteCommands(n, dwords, p));
        dwords += n;
        count -= n;
    }
}

void Restart(CmdStream* stream) {
    stream->Reset(nullptr, true);
    stream->Begin(0, nullptr);
}

// Turns a CPU write pointer into its GPU address through the dword distance from the start of the
// current chunk. The pointer must lie in that chunk, so call this before anything else can move
// the stream to another one.
uint64_t AddressOf(const CmdStream& stream, const uint32_t* p) {
    const ::Platform::CmdStreamChunk* chunk = stream.CurrentChunk();
    return chunk->GpuVirtAddr() + static_cast<uint64_t>(p - chunk->writeAddr) * 4;
}

} // namespace

// Only the partition value depends on engineType. The microcode version and the shadowing flag are
// read from the universal engine even when the facts are for a compute queue.
QueueImageFacts QueueImageFactsOf(::Platform::Device* device, uint32_t engineType) {
    const ::Platform::ChipProperties& chip = device->GetChipProperties();
    QueueImageFacts f = {};
    f.hwLevel = chip.gfxIpLevel;
    f.microcodeVersion = device->GetEngineInfo(::Platform::EngineTypeUniversal).firmwareVersion;
    f.familyId = chip.familyId;
    f.revisionId = chip.revisionId;
    f.rbCount = chip.newest.totalRbCount;
    f.rbDisableMask = chip.newest.backendDisableMask;
    f.partitionValue = device->GetGdsPartitionSize(engineType, 1) & 0xFFFFu;
    f.a20cSource = 0;
    f.engineShadowing = (device->GetEngineInfo(::Platform::EngineTypeUniversal).flags & 2u) != 0;
    return f;
}

// Answers 11 dwords for engine types 0, 1, 2 and 5: three for the first register, then two SH
// writes of four dwords each, covering 0x2E16 to 0x2E17 and 0x2E19 to 0x2E1A. Other types get just
// the first three. The caller's buffer must hold the larger case.
uint32_t BuildQueueInitImage(const QueueImageFacts& f, uint32_t engineType, uint32_t* out) {
    uint32_t n = SetOne(OpSetUconfigReg, Platform::UConfigRegBase, 0xC07B, 0, out);
    if (engineType == 0 || engineType == 1 || engineType == 2 || engineType == 5) {
        for (uint32_t first : {0x2E16u, 0x2E19u}) {
            n += ShWriteHeader(f, 2, first, out + n);
            out[n++] = 0xFFFFFFFFu;
            out[n++] = 0xFFFFFFFFu;
        }
    }
    return n;
}

// The last header argument of 1 marks the packet as compute, and only the low 16 bits of the value
// are written. The universal state image embeds these same three dwords.
uint32_t BuildEngineValueImage(uint32_t value, uint32_t* out) {
    out[0] = Type3Header(OpSetShReg, 2, 1);
    out[1] = 0x2E4F - Platform::ShRegBase;
    out[2] = value & 0xFFFFu;
    return 3;
}

// A return of 0 leaves the buffer untouched, and callers store it as an image of zero dwords. The
// size of all ones makes the action span the whole address range instead of one allocation.
uint32_t BuildCacheImage(const QueueImageFacts& f, uint32_t engineType, uint32_t* out) {
    if (f.hwLevel != 5) {
        return 0;
    }
    CacheActionInfo info = {};
    info.flags = 6;
    info.engineType = engineType;
    info.cacheSync = 7;
    info.size = ~uint64_t{0};
    PacketBuilderSetup setup;
    setup.hwLevel = f.hwLevel;
    return PacketBuilder(setup).BuildCacheAction(info, out);
}

// Fills at most 24 dwords: 19 on every level and 5 more on level 5. That is exactly the capacity
// of stateImage_, so another packet here needs a larger array in the header.
uint32_t BuildStateImage(const QueueImageFacts& f, const Settings& s, uint32_t* out) {
    uint32_t n = 0;
    // The test for 32 avoids shifting a 32-bit value by its full width, which is undefined. With 8
    // backends and disable mask 0x1 the result is 0xFE, and the event dword below becomes 0xFE <<
    // 11 | 0x400 = 0x7F400.
    const uint32_t enabled = ((f.rbCount >= 32 ? 0xFFFFFFFFu : (1u << f.rbCount) - 1) & ~f.rbDisableMask) & 0xFFFFu;
    out[n++] = Type3Header(OpEventWrite, 3);
    out[n++] = 0x138;
    out[n++] = enabled << 11 | 0x400;
    out[n++] = 0;
    n += SetOne(OpSetContextReg, Platform::ContextRegBase, 0xA317, s.h2495259643 >= 32 ? 32 : 16, out + n);
    // Packs three settings into one byte each; the top byte takes five bits of the fourth and
    // places the fifth from bit 29 up. Settings of 1, 2, 3, 4 and 1, in the order written, give
    // 0x24030201.
    const uint32_t a2d4 = (s.h4075672123 & 0xFFu) | (s.h1693673697 & 0xFFu) << 8 | (s.h169905281 & 0xFFu) << 16 |
                          ((s.h2385212232 & 0x1Fu) | s.h338431624 << 5) << 24;
    n += SetOne(OpSetContextReg, Platform::ContextRegBase, 0xA2D4, a2d4, out + n);
    n += SetOne(OpSetContextReg, Platform::ContextRegBase, 0xA109, 0x12, out + n);
    // A source of zero writes zero. Otherwise bit 0 is set and the inverted source bits 2, 1, 0
    // and 3 land in bits 1 to 4. A source of 1 gives 1 + 2 + 4 + 16 = 0x17, and a source of 0xF
    // gives 1. QueueImageFactsOf supplies 0.
    const uint32_t fv = f.a20cSource & 0xFu;
    const uint32_t a20c =
        fv == 0 ? 0 : 1u | ((~fv >> 2) & 1u) << 1 | ((~fv >> 1) & 1u) << 2 | (~fv & 1u) << 3 | ((~fv >> 3) & 1u) << 4;
    n += SetOne(OpSetContextReg, Platform::ContextRegBase, 0xA20C, a20c, out + n);
    n += BuildEngineValueImage(f.partitionValue, out + n);
    if (f.hwLevel == 5) {
        out[n++] = Type3Header(OpSetUconfigReg, 4);
        out[n++] = 0xC248 - Platform::UConfigRegBase;
        out[n++] = 0xFFFFFFFFu;
        out[n++] = 0;
        out[n++] = 0;
    }
    return n;
}

// Emits a header, a dword-aligned address and one offset and count pair per range, then pads short
// packets with a NOP. Configuration loads thus take 25 dwords, context loads 47 on level 5, and SH
// loads 17, or 21 for the late graphics table. A space above 2 is treated as compute SH.
uint32_t BuildShadowLoad(const QueueImageFacts& f, uint32_t space, uint64_t address, uint32_t* out) {
    const Range* ranges = nullptr;
    uint32_t count = 0;
    uint32_t opcode = OpLoadShRegs;
    uint32_t padded = 17;
    uint32_t shaderType = 0;
    const bool late = LateChip(f);
    switch (space) {
    case 0:
        ranges = kConfigRanges;
        count = 11;
        opcode = OpLoadConfigRegs;
        padded = 25;
        break;
    case 1:
        ranges = kContextRanges;
        count = 22;
        opcode = OpLoadContextRegs;
        padded = 0;
        break;
    case 2:
        ranges = late ? kShRangesLate : kShRanges;
        count = late ? 9 : 7;
        break;
    default:
        ranges = late ? kComputeShRangesLate : kComputeShRanges;
        count = late ? 7 : 6;
        shaderType = 1;
        break;
    }
    // The ranges are this generation's registers; other levels load none.
    if (f.hwLevel != 5) {
        // The load packet is still emitted with no ranges, so its header and address remain.
        // Padding then brings spaces 0, 2 and 3 to 25, 17 and 17 dwords, while the context load
        // stays at 3.
        count = 0;
    }
    out[0] = Type3Header(opcode, 2 + 2 * count, shaderType);
    out[1] = Lo(address) & ~3u;
    out[2] = Hi(address);
    uint32_t n = 3;
    for (uint32_t i = 0; i < count; ++i) {
        out[n++] = ranges[i].first;
        out[n++] = ranges[i].count;
    }
    // The compute table of six ranges ends at 3 + 12 = 15 dwords, so a NOP of two fills it to 17.
    // A gap of a single dword would be left unfilled.
    if (padded > n + 1) {
        n += WriteNopPacket(padded - n, out + n);
    }
    return n;
}

// Without shadowing the image is the five dwords written first, and the address is ignored. With
// it, the longest case is a late level 5 chip: 5 + 25 + 47 + 21 + 17 = 115 dwords, exactly the
// capacity of restoreImage_.
uint32_t BuildRestoreImage(const QueueImageFacts& f, bool shadowing, uint64_t shadowAddress, uint32_t* out) {
    out[0] = Type3Header(OpContextControl, 2);
    out[1] = f.engineShadowing ? 0x91018002u : 0x81010002u;
    out[2] = f.engineShadowing ? 0x81018003u : 0x80000000u;
    out[3] = Type3Header(OpContextSwitchGuard, 1);
    out[4] = 0;
    uint32_t n = 5;
    if (shadowing) {
        n += BuildShadowLoad(f, 0, shadowAddress, out + n);
        n += BuildShadowLoad(f, 1, shadowAddress + UniversalQueueContext::ContextShadowOffset, out + n);
        n += BuildShadowLoad(f, 2, shadowAddress + UniversalQueueContext::ShShadowOffset, out + n);
        n += BuildShadowLoad(f, 3, shadowAddress + UniversalQueueContext::ShShadowOffset, out + n);
    }
    return n;
}

// Takes an absolute register number, not an offset. The tests run in order and the first match
// decides; a register that matches nothing defaults to 0. The value 0x3F800000 is 1.0 as a 32-bit
// float.
uint32_t ContextRegisterDefault(uint32_t reg) {
    // Matches every step-th register from first to last inclusive: (0xA0B5, 0xA0D5, 2) accepts
    // 0xA0B7 but not 0xA0B6. The lower bound is tested first, so the unsigned subtraction cannot
    // wrap.
    auto every = [reg](uint32_t first, uint32_t last, uint32_t step) {
        return reg >= first && reg <= last && (reg - first) % step == 0;
    };
    if (every(0xA0B5, 0xA0D5, 2) || reg == 0xA0E9 || reg == 0xA106 || every(0xA10A, 0xA182, 8) ||
        every(0xA196, 0xA1AE, 8) || every(0xA2FA, 0xA2FD, 1) || every(0xA302, 0xA302 + 8 * 13, 8) ||
        every(0xA303, 0xA303 + 8 * 13, 8) || every(0xA372, 0xA372 + 4 * 6, 4) || every(0xA373, 0xA373 + 4 * 6, 4)) {
        return 0x3F800000u;
    }
    if (reg == 0xA10C || every(0xA10D, 0xA17D, 8) || every(0xA191, 0xA1C1, 8) || every(0xA1D5, 0xA1E5, 8) ||
        reg == 0xA200 || reg == 0xA20C || reg == 0xA290) {
        return 0x01000000u;
    }
    if (reg == 0xA00D || reg == 0xA015 || reg == 0xA01D || reg == 0xA082 || reg == 0xA091 || every(0xA095, 0xA0B3, 2)) {
        return 0x40004000u;
    }
    if (reg == 0xA07B || reg == 0xA090 || every(0xA094, 0xA0B2, 2)) {
        return 0x80000000u;
    }
    if (reg == 0xA295 || reg == 0xA299 || every(0xA2A6, 0xA2B2, 4) || every(0xA2CF, 0xA2E3, 4)) {
        return 0x100;
    }
    if (every(0xA316, 0xA36E, 8)) {
        return 0x1E;
    }
    if (every(0xA317, 0xA36F, 8)) {
        return 0x20;
    }
    if (reg == 0xA1B6 || reg == 0xA1BE || every(0xA1DA, 0xA1EA, 8) || reg == 0xA297) {
        return 2;
    }
    switch (reg) {
    case 0xA08E:
    case 0xA08F:
    case 0xA30E:
    case 0xA30F: return 0xFFFFFFFFu;
    case 0xA204:
    case 0xA2F5:
    case 0xA2FE:
    case 0xA306: return 0x00090000u;
    case 0xA205:
    case 0xA2FF:
    case 0xA307: return 4;
    case 0xA08C: return 0xAA99AAAAu;
    case 0xA296: return 0x80;
    case 0xA2F7: return 0x1000;
    case 0xA2F9: return 5;
    case 0xA311: return 3;
    default: return 0;
    }
}

// Writes one packet per context range, so the defaults follow the same table as the shadow loads.
// The total is 22 headers, 22 offsets and 570 values, or 614 dwords, which WriteRunOnceBlock must
// fit in its local buffer.
uint32_t BuildContextDefaults(uint32_t* out) {
    uint32_t n = 0;
    for (const Range& range : kContextRanges) {
        // 0xA210 is left as the shadow holds it.
        const uint32_t count = range.first == 0x20C ? 4 : range.count;
        out[n++] = Type3Header(OpSetContextReg, count + 1);
        out[n++] = range.first;
        for (uint32_t k = 0; k < count; ++k) {
            out[n++] = ContextRegisterDefault(Platform::ContextRegBase + range.first + k);
        }
    }
    return n;
}

// ---- Compute ----

ComputeQueueContext::ComputeQueueContext(::Platform::Device* device, ::Platform::Queue* queue, EngineBase* engine)
    : device_(device), queue_(queue), engine_(engine),
      statePreamble_(device, nullptr, device->InternalCmdAllocator(0), ::Platform::EngineTypeCompute, 0, false, true),
      cachePreamble_(device, nullptr, device->InternalCmdAllocator(0), ::Platform::EngineTypeCompute, 0, false, true) {
    // The images hold only values fixed for the life of the queue, so they are built once here.
    // The ring image can change and is therefore fetched from the engine in each RebuildStreams.
    const QueueImageFacts facts = QueueImageFactsOf(device, engine->Type());
    deviceImage_.count = BuildQueueInitImage(facts, engine->Type(), deviceImage_.dwords);
    cacheImage_.count = BuildCacheImage(facts, 1, cacheImage_.dwords);
    engineValueImage_.count = BuildEngineValueImage(facts.partitionValue, engineValueImage_.dwords);
}

::Platform::Result ComputeQueueContext::Init() {
    // The internal command allocator comes with the device's settings.
    if (device_->InternalCmdAllocator(0) == nullptr) {
        return ::Platform::ErrorInitializationFailed;
    }
    ::Platform::Result result = statePreamble_.Init();
    if (result == ::Platform::Success) {
        result = cachePreamble_.Init();
    }
    if (result == ::Platform::Success) {
        RebuildStreams();
    }
    return result;
}

// Everything in the state stream goes into a single reservation, so the ring image, the two event
// dwords and both register images together must fit in it. Only the cache image is written through
// the splitting helper.
void ComputeQueueContext::RebuildStreams() {
    Restart(&statePreamble_);
    uint32_t* p = statePreamble_.ReserveCommands();
    std::memcpy(p, engine_->RingImage(), uint64_t{engine_->RingImageDwords()} * 4);
    p += engine_->RingImageDwords();
    p[0] = Type3Header(OpEventWrite, 1);
    p[1] = 0x80000407u;
    p += 2;
    std::memcpy(p, deviceImage_.dwords, uint64_t{deviceImage_.count} * 4);
    p += deviceImage_.count;
    std::memcpy(p, engineValueImage_.dwords, uint64_t{engineValueImage_.count} * 4);
    statePreamble_.CommitCommands(p + engineValueImage_.count);
    statePreamble_.End();
    Restart(&cachePreamble_);
    WriteImage(&cachePreamble_, cacheImage_.dwords, cacheImage_.count);
    cachePreamble_.End();
    // PostProcessSubmit may have set the mark for the earlier contents, so a rebuild clears it for
    // the new ones.
    statePreamble_.SetSubmittedMark(false);
    cachePreamble_.SetSubmittedMark(false);
}

::Platform::Result ComputeQueueContext::PreProcessSubmit(::Platform::InternalSubmitInfo* record,
                                                         const ::Platform::SubmitInfo&) {
    bool changed = false;
    // The stamp belongs to this context, so each queue tracks separately which ring table its
    // streams were built from. If the update fails the old streams stay in place.
    const ::Platform::Result result = engine_->UpdateRingTable(&ringSetStamp_, &changed);
    if (result == ::Platform::Success && changed) {
        RebuildStreams();
    }
    // The record is filled even when the ring update failed, so the caller has to check the
    // returned result before using it. The cache stream is listed ahead of the state stream, and
    // is listed even if it holds no packets.
    record->preambleStreams[0] = &cachePreamble_;
    record->preambleStreams[1] = &statePreamble_;
    record->preambleCount = 2;
    record->postambleCount = 0;
    record->allocatorStamp = device_->InternalCmdAllocator(0)->LastPagingFence();
    (void)queue_;
    return result;
}

void ComputeQueueContext::PostProcessSubmit() {
    if (!device_->GetCoreSettings().stateObjectFeature) {
        statePreamble_.SetSubmittedMark(true);
    }
}

// ---- Universal ----

UniversalQueueContext::UniversalQueueContext(::Platform::Device* device, ::Platform::Queue* queue, EngineBase* engine)
    : device_(device), queue_(queue), engine_(engine), stateShadowing_((queue->Flags() & 2u) != 0),
      statePreamble_(device, nullptr, device->InternalCmdAllocator(0), engine->Type(), 0, false, true),
      restorePreamble_(device, nullptr, device->InternalCmdAllocator(0), engine->Type(), 0, false, true),
      cePreamble_(device, nullptr, device->InternalCmdAllocator(0), engine->Type(), 2, false, true),
      cePostamble_(device, nullptr, device->InternalCmdAllocator(0), engine->Type(), 1, false, true),
      dePostamble_(device, nullptr, device->InternalCmdAllocator(0), engine->Type(), 0, false, true),
      facts_(QueueImageFactsOf(device, ::Platform::EngineTypeUniversal)) {}

// The allocation is released under the same pool lock that guarded its creation, and with the
// offset the pool returned, since the block may be part of a larger piece of GPU memory. A queue
// that needed no shadow memory has nothing to free.
UniversalQueueContext::~UniversalQueueContext() {
    if (shadowMemory_ != nullptr) {
        std::lock_guard guard(device_->InternalMemory().Lock());
        device_->InternalMemory().FreeGpuMemory(shadowMemory_, shadowOffset_);
    }
}

uint64_t UniversalQueueContext::ShadowAddress() const {
    return shadowMemory_ == nullptr ? 0 : shadowMemory_->GpuVirtAddr() + shadowOffset_;
}

::Platform::Result UniversalQueueContext::Init() {
    // The internal command allocator comes with the device's settings.
    if (device_->InternalCmdAllocator(0) == nullptr) {
        return ::Platform::ErrorInitializationFailed;
    }
    for (CmdStream* s : {&statePreamble_, &restorePreamble_, &cePreamble_, &cePostamble_, &dePostamble_}) {
        const ::Platform::Result result = s->Init();
        if (result != ::Platform::Success) {
            return result;
        }
    }
    // Must come before BuildRestoreImage, which bakes the shadow address into its packets. If no
    // memory was needed the address is 0, and the image then contains no loads because shadowing
    // is off.
    const ::Platform::Result result = AllocateShadowMemory();
    if (result != ::Platform::Success) {
        return result;
    }
    deviceImage_.count = BuildQueueInitImage(facts_, engine_->Type(), deviceImage_.dwords);
    cacheImage_.count = BuildCacheImage(facts_, 0, cacheImage_.dwords);
    restoreImage_.count = BuildRestoreImage(facts_, stateShadowing_, ShadowAddress(), restoreImage_.dwords);
    Settings defaults;
    // The local defaults need only live until BuildStateImage returns, because the image keeps
    // computed dwords and not the pointer.
    const Settings* settings = SettingsOf(device_);
    if (settings == nullptr) {
        SetSettingDefaults(&defaults);
        settings = &defaults;
    }
    stateImage_.count = BuildStateImage(facts_, *settings, stateImage_.dwords);
    RebuildStreams();
    return ::Platform::Success;
}

::Platform::Result UniversalQueueContext::AllocateShadowMemory() {
    uint64_t size = 0;
    if (stateShadowing_) {
        regShadowDwords_ = RegShadowDwords;
        // The register area comes first and the constant-engine RAM follows it. With no declared
        // RAM the size is 0x6400 * 4 + 0x440 = 0x19440 bytes, and the saved RAM starts at byte
        // 0x19000, past the context area at 0x10000 and the SH area at 0x18000.
        size = uint64_t{DeclaredCeRamBytes()} + CeSaveExtraBytes + uint64_t{RegShadowDwords} * 4;
    } else {
        size = uint64_t{queue_->CeRamSizeDwords()} * 4;
    }
    shadowSize_ = size;
    // Without shadowing and without persistent constant-engine RAM nothing is allocated, so
    // shadowMemory_ stays null and that is not an error.
    if (size == 0) {
        return ::Platform::Success;
    }
    ::Platform::GpuMemoryCreateInfo info = {};
    info.size = size;
    info.alignment = 256;
    info.vaRange = 1;
    info.priority = 3;
    const bool typeOne = device_->GetChipProperties().gpuType == 1;
    info.heaps[info.heapCount++] = typeOne ? 2 : 1;
    info.heaps[info.heapCount++] = typeOne ? 3 : 0;
    ::Platform::GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 1u << 9;
    std::lock_guard guard(device_->InternalMemory().Lock());
    return device_->InternalMemory().AllocateGpuMemory(info, internal, &shadowMemory_, &shadowOffset_);
}

// Emits a block that fills the shadow memory and reloads the registers from it, and that disables
// itself after its first run. RebuildStreams includes it only while no submission has been
// counted, and it relies on a conditional execute whose skip length the block's last packet
// overwrites.
void UniversalQueueContext::WriteRunOnceBlock() {
    const uint64_t shadow = ShadowAddress();
    // Dwords of the block from the NOP to the end of the final write.
    uint32_t block[1024];
    // The NOP takes 2 dwords, the three loads at most 63 and the defaults 614, so 679 of the 1024
    // are used before the transfer packet is added. Growth in the register tables eats into the
    // rest.
    uint32_t n = 0;
    block[n++] = 0xC0001000u;
    block[n++] = 0;
    MemoryTransferInfo clear = {};
    clear.dstSel = 3;
    clear.dstAddr = shadow;
    clear.srcSel = 2;
    clear.numBytes = static_cast<uint32_t>(shadowSize_);
    clear.engineFlag = true;
    clear.cpSync = true;
    // The transfer must precede the loads, which read the memory it fills. They also replace what
    // the loads in restoreImage_ brought in earlier in the same stream, before the memory had been
    // filled.
    n += PacketBuilder::BuildMemoryTransfer(clear, block + n);
    n += BuildShadowLoad(facts_, 0, shadow, block + n);
    n += BuildShadowLoad(facts_, 2, shadow + ShShadowOffset, block + n);
    n += BuildShadowLoad(facts_, 3, shadow + ShShadowOffset, block + n);
    // The context space is not reloaded from the shadow here; on level 5 its registers get
    // explicit default values instead.
    if (facts_.hwLevel == 5) {
        n += BuildContextDefaults(block + n);
    }
    // Counts the NOP, the block body and the five dwords of the closing write, so a skip of this
    // length lands just after the block. A body of 100 dwords gives 105, and the allocation is 110
    // with the conditional execute in front.
    const uint32_t covered = n + 5;
    // The whole block lies in one chunk so that the conditional execute
    // can skip it.
    uint32_t* p = restorePreamble_.AllocateCommands(5 + covered);
    const uint64_t at = AddressOf(restorePreamble_, p);
    // The condition address, at + 24, is dword 6, the NOP's zero payload, so the condition always
    // fails and the GPU skips p[4] dwords. On the first run that is 2, just the NOP, and the block
    // executes. Its final write then stores covered at at + 16, which is p[4], so a later run of
    // the same stream skips everything.
    p[0] = Type3Header(OpCondExec, 4);
    p[1] = Lo(at + 24);
    p[2] = Hi(at + 24);
    p[3] = 0;
    p[4] = 2;
    std::memcpy(p + 5, block, uint64_t{n} * 4);
    uint32_t* w = p + 5 + n;
    w[0] = Type3Header(OpWriteData, 4);
    w[1] = 0x40100500u;
    w[2] = Lo(at + 16);
    w[3] = Hi(at + 16);
    w[4] = covered;
}

// Rewrites all five streams in place, so the GPU must no longer be reading them. What goes into
// them depends on submissionCount_, which PreProcessSubmit raises only after this returns.
void UniversalQueueContext::RebuildStreams() {
    Restart(&statePreamble_);
    uint32_t* p = statePreamble_.ReserveCommands();
    std::memcpy(p, stateImage_.dwords, uint64_t{stateImage_.count} * 4);
    p += stateImage_.count;
    std::memcpy(p, deviceImage_.dwords, uint64_t{deviceImage_.count} * 4);
    p += deviceImage_.count;
    std::memcpy(p, engine_->RingImage(), uint64_t{engine_->RingImageDwords()} * 4);
    p += engine_->RingImageDwords();
    for (uint32_t event : {0x407u, 0x40Fu, 0x410u}) {
        p[0] = Type3Header(OpEventWrite, 1);
        p[1] = event;
        p += 2;
    }
    statePreamble_.CommitCommands(p);
    statePreamble_.End();

    Restart(&restorePreamble_);
    WriteImage(&restorePreamble_, restoreImage_.dwords, restoreImage_.count);
    if (stateShadowing_) {
        p = restorePreamble_.ReserveCommands();
        restorePreamble_.CommitCommands(restorePreamble_.WriteSetOneContextReg(0xA082, 0x40004000u, p));
        if (submissionCount_ == 0) {
            WriteRunOnceBlock();
        }
    }
    // The cache action follows the shadow loads and the run-once block, so it is the last thing in
    // the restore stream.
    WriteImage(&restorePreamble_, cacheImage_.dwords, cacheImage_.count);
    restorePreamble_.End();

    const uint32_t persistentDwords = queue_->CeRamSizeDwords();
    // These streams are reset but not begun, so one that is not filled below stays empty, and
    // HasContent keeps it out of the submit record.
    for (CmdStream* s : {&cePreamble_, &cePostamble_, &dePostamble_}) {
        s->Reset(nullptr, true);
    }
    if (persistentDwords != 0 || stateShadowing_) {
        // Saved RAM lies behind the register area, whose size is 0 when shadowing is off. With
        // shadowing the copy starts at RAM offset 0 and covers 0x110 dwords, which are the 0x440
        // extra bytes; otherwise it covers just the queue's own range, placed after those bytes.
        // Load and dump must use the same three values, or the RAM would come back shifted.
        const uint64_t save = ShadowAddress() + uint64_t{regShadowDwords_} * 4;
        const uint32_t offset = stateShadowing_ ? 0 : queue_->CeRamOffset() + CeSaveExtraBytes;
        const uint32_t dwords = stateShadowing_ ? DeclaredCeRamBytes() / 4 + 0x110 : persistentDwords;
        cePreamble_.Begin(0, nullptr);
        p = cePreamble_.ReserveCommands();
        p[0] = Type3Header(OpLoadCeRam, 4);
        p[1] = Lo(save);
        p[2] = Hi(save);
        p[3] = dwords & 0x7FFFu;
        p[4] = offset & 0xFFFFu;
        cePreamble_.CommitCommands(p + 5);
        cePreamble_.End();
        if (persistentDwords != 0 || device_->GetCoreSettings().h3413911781) {
            cePostamble_.Begin(0, nullptr);
            p = cePostamble_.ReserveCommands();
            p[0] = Type3Header(OpDumpCeRam, 4);
            p[1] = offset & 0xFFFFu;
            p[2] = dwords & 0x7FFFu;
            p[3] = Lo(save);
            p[4] = Hi(save);
            // The counter is raised after the dump, and the draw engine's postamble waits on it
            // and then raises its own. Both streams are written under one condition because the
            // wait depends on this increment; dropping only one of them would put the two counters
            // out of step.
            p[5] = Type3Header(OpIncrementCeCounter, 1);
            p[6] = 1;
            cePostamble_.CommitCommands(p + 7);
            cePostamble_.End();
            dePostamble_.Begin(0, nullptr);
            p = dePostamble_.ReserveCommands();
            p[0] = Type3Header(OpWaitOnCeCounter, 1);
            p[1] = 0;
            p[2] = Type3Header(OpIncrementDeCounter, 1);
            p[3] = 0;
            dePostamble_.CommitCommands(p + 4);
            dePostamble_.End();
        }
    }
    for (CmdStream* s : {&statePreamble_, &restorePreamble_, &cePreamble_, &cePostamble_, &dePostamble_}) {
        s->SetSubmittedMark(false);
    }
}

::Platform::Result UniversalQueueContext::PreProcessSubmit(::Platform::InternalSubmitInfo* record,
                                                           const ::Platform::SubmitInfo& submitInfo) {
    ::Platform::Result result = ::Platform::Success;
    // A submission without command buffers reuses the streams as they are and is not counted, so
    // it does not use up the run-once block.
    if (submitInfo.cmdBufferCount != 0) {
        bool changed = false;
        result = engine_->UpdateRingTable(&ringSetStamp_, &changed);
        bool forced = false;
        // With shadowing the first two counted submissions each force a rebuild. The first is
        // built at count 0 and carries the run-once block; the second is built at count 1 and
        // drops it. From the third on, only a ring table change causes a rebuild.
        if (stateShadowing_ && submissionCount_ < 2 && !changed && result == ::Platform::Success) {
            // The preambles the GPU may still read are about to be rewritten.
            result = queue_->WaitIdle();
            forced = true;
        }
        if (result == ::Platform::Success && (changed || forced)) {
            RebuildStreams();
        }
        // An abandoned submission never reaches the GPU: counting it would
        // drop the run-once block from the one that does.
        if (result == ::Platform::Success) {
            submissionCount_ += 1;
        }
    }
    uint32_t pre = 0;
    // The order matters: constant-engine RAM is loaded first, then the restore stream, then the
    // state stream. The state stream sets context registers that the shadow load also covers, such
    // as 0xA317, so running it earlier would let the load overwrite them.
    if (HasContent(cePreamble_)) {
        record->preambleStreams[pre++] = &cePreamble_;
    }
    record->preambleStreams[pre++] = &restorePreamble_;
    record->preambleStreams[pre++] = &statePreamble_;
    record->preambleCount = pre;
    uint32_t post = 0;
    if (HasContent(cePostamble_)) {
        record->postambleStreams[post++] = &cePostamble_;
    }
    if (HasContent(dePostamble_)) {
        record->postambleStreams[post++] = &dePostamble_;
    }
    record->postambleCount = post;
    record->allocatorStamp = device_->InternalCmdAllocator(0)->LastPagingFence();
    return result;
}

// Only the state stream is marked, and only while stateObjectFeature is off. The mark lasts until
// the next RebuildStreams clears it.
void UniversalQueueContext::PostProcessSubmit() {
    if (!device_->GetCoreSettings().stateObjectFeature) {
        statePreamble_.SetSubmittedMark(true);
    }
}

} // namespace Ardo4
