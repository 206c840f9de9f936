#include "newest/RegisterFilter.h"

#include "core/Pm4Packet.h"
#include "newest/Packets.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace Ardo4 {

namespace {

constexpr uint32_t OpSetShRegIndexed = 0x9B;
constexpr uint32_t OpDrawIndirect = 0x24;
constexpr uint32_t OpDrawIndexIndirect = 0x25;
constexpr uint32_t OpDrawIndirectMulti = 0x2C;
constexpr uint32_t OpDrawIndexIndirectMulti = 0x38;
constexpr uint32_t OpLoadShReg = 0x5F;
constexpr uint32_t OpLoadContextReg = 0x61;
constexpr uint32_t OpLoadShRegPacked = 0x63;
constexpr uint32_t OpLoadContextRegPacked = 0x9F;

// The headers of single-register writes, without the low bits (shader type,
// predicate).
constexpr uint32_t kSingleContextForm = 0xC0010000u | OpSetContextReg << 8;
constexpr uint32_t kSingleShForm = 0xC0010000u | OpSetShReg << 8;

// Context registers whose writes always go out (offsets from 0xA000, last
// included).
constexpr uint32_t kAlwaysWrite[][2] = {{0x094, 0x0D3}, {0x10F, 0x16E}, {0x2FA, 0x2FD}};

// Whether a SET packet's registers all lie in its file: only then are its
// writes judged; any other is copied as it is. Asked alike where commands
// are filtered and where a prepared image is classed, so both agree.
inline bool SetsRegistersInRange(const uint32_t* packet, uint32_t length, bool context) {
    const uint32_t limit = context ? RegisterFilter::ContextRegisterCount : RegisterFilter::ShRegisterCount;
    const uint32_t offset = length >= 3 ? packet[1] & 0xFFFFu : limit;
    return offset < limit && length - 2 <= limit - offset;
}

// The filter writes in place or behind what it reads (its output never
// outgrows its input), so a forward copy is safe; packets are short, so a
// loop beats a library call.
uint32_t* Copy(const uint32_t* source, uint32_t* destination, uint32_t dwords) {
    if (source != destination) {
        for (uint32_t k = 0; k < dwords; ++k) {
            destination[k] = source[k];
        }
    }
    return destination + dwords;
}

// Whether a write of value through the entry must go out (the value is
// unknown or another, or the register is always written); the entry takes
// the value. Flags hold no bits but those two, so the entry lets the write
// drop exactly when it reads {ShadowKnown, value}: one compare of its eight
// bytes, without branches (what the shadow holds alternates from one image
// to the next, so it cannot be foreseen).
inline uint32_t Judge(ShadowEntry* entry, uint32_t value) {
    static_assert(sizeof(ShadowEntry) == 8 && offsetof(ShadowEntry, value) == 4);
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t now;
        std::memcpy(&now, entry, 8);
        const uint64_t held = uint64_t{value} << 32 | ShadowKnown;
        const uint64_t next = held | static_cast<uint32_t>(now);
        std::memcpy(entry, &next, 8);
        return now != held ? 1u : 0u;
    } else {
        const uint32_t write =
            ((entry->flags & (ShadowKnown | ShadowAlwaysWrite)) != ShadowKnown) | (entry->value != value);
        entry->flags |= ShadowKnown;
        entry->value = value;
        return write;
    }
}

// A SET-register packet's changed registers, as WriteSetRegisters answers
// them, without the context mark. Inlined where prepared images write it.
inline __attribute__((always_inline)) uint32_t* SetRegisters(uint32_t header, uint32_t offsetWord, uint32_t count,
                                                             const uint32_t* values, uint32_t* destination,
                                                             ShadowEntry* entries) {
    ShadowEntry* first = entries + (offsetWord & 0xFFFFu);
    // Bit j (mod 32) of changedMask: register offset + j changed.
    uint32_t changedMask = 0;
    uint32_t changedCount = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t write = Judge(first + j, values[j]);
        changedMask |= write << (j % 32);
        changedCount += write;
    }
    if (changedCount == 0) {
        return destination;
    }
    if (changedCount == count || count > RegisterFilter::MaxFilteredRegisters) {
        destination[0] = header;
        destination[1] = offsetWord;
        return Copy(values, destination + 2, count);
    }
    // A single unchanged register between changed ones goes along (both its
    // neighbours are set); each run of the result is one packet. Wider than
    // the 32 registers, so every run ends below the top bit.
    uint64_t runs = changedMask | ((changedMask << 1) & (changedMask >> 1));
    const uint32_t keep = header & ~(0x3FFFu << 16);
    uint32_t* out = destination;
    while (runs != 0) {
        const auto at = static_cast<uint32_t>(__builtin_ctzll(runs));
        const auto n = static_cast<uint32_t>(__builtin_ctzll(~(runs >> at)));
        out[0] = keep | n << 16;
        // The packet's registers lie inside the shadow, so the offset
        // cannot carry into the bits above it.
        out[1] = offsetWord + at;
        out = Copy(values + at, out + 2, n);
        runs &= ~uint64_t{0} << (at + n);
    }
    return out;
}

} // namespace

void RegisterFilter::Reset(const UnfilteredRegisters* info, uint8_t filterOption) {
    std::memset(entries_, 0, sizeof entries_);
    changed = 0;
    option = filterOption;
    info_ = info;
    for (const auto& range : kAlwaysWrite) {
        for (uint32_t k = range[0]; k <= range[1]; ++k) {
            ContextEntries()[k].flags = ShadowAlwaysWrite;
        }
    }
    if (info == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < info->alwaysWriteCount; ++i) {
        const uint32_t reg = info->alwaysWrite[i];
        if (reg >= Platform::ContextRegBase && reg - Platform::ContextRegBase < ContextRegisterCount) {
            ContextEntries()[reg - Platform::ContextRegBase].flags |= ShadowAlwaysWrite;
        } else if (reg >= Platform::ShRegBase && reg - Platform::ShRegBase < ShRegisterCount) {
            ShEntries()[reg - Platform::ShRegBase].flags |= ShadowAlwaysWrite;
        }
    }
}

uint32_t* RegisterFilter::WriteSetRegisters(uint32_t header, uint32_t offsetWord, uint32_t count,
                                            const uint32_t* values, uint32_t* destination, ShadowEntry* entries) {
    uint32_t* end = SetRegisters(header, offsetWord, count, values, destination, entries);
    if (end != destination && entries == ContextEntries()) {
        changed = 1;
    }
    return end;
}

void RegisterFilter::Forget(ShadowEntry* entries, uint32_t limit, uint32_t offset, uint32_t count) {
    for (uint32_t k = 0; k < count && offset < limit; ++k, ++offset) {
        entries[offset].flags &= ~ShadowKnown;
    }
}

void RegisterFilter::ForgetLoaded(ShadowEntry* entries, uint32_t limit, const uint32_t* packet, uint32_t length,
                                  bool packed) {
    // Dwords 1 and 2 are the source address.
    for (uint32_t k = 3; k < length;) {
        if (packed) {
            Forget(entries, limit, packet[k] & 0xFFFFu, packet[k] >> 16);
            k += 1;
        } else if (k + 1 < length) {
            Forget(entries, limit, packet[k], packet[k + 1]);
            k += 2;
        } else {
            break;
        }
    }
}

RegisterFilter::Observed RegisterFilter::ObservePacket(const uint32_t* packet, uint32_t length, uint32_t* out) {
    const uint32_t header = packet[0];
    const bool type3 = (header >> 30) == 3;
    if (!type3 || header == 0xFFFF1000u) {
        return {Copy(packet, out, length), 0};
    }
    const uint32_t opcode = Platform::Type3Opcode(header);
    // The packets of prebuilt images are tested first, with branches that
    // follow the image's order, rather than through one jump of many
    // targets.
    if (opcode == OpSetContextReg || opcode == OpSetShReg || opcode == OpSetShRegIndexed) {
        const bool context = opcode == OpSetContextReg;
        if (!SetsRegistersInRange(packet, length, context)) {
            return {Copy(packet, out, length), 0};
        }
        ShadowEntry* entries = context ? ContextEntries() : ShEntries();
        // Output never outgrows input, so this works in place.
        uint32_t* end = SetRegisters(header, packet[1], length - 2, packet + 2, out, entries);
        const uint32_t contextWritten = context && end != out ? 1u : 0u;
        changed |= static_cast<uint8_t>(contextWritten);
        return {end, contextWritten};
    }
    if (opcode == OpContextRegRmw) {
        if (length < 4 || FilterReadModifyWrite(packet[1] & 0xFFFFu, packet[2], packet[3])) {
            return {Copy(packet, out, length), length >= 4 ? 1u : 0u};
        }
        return {out, 0};
    }
    switch (opcode) {
    case OpSetShRegFromAddress:
        if (length >= 2) {
            const uint32_t offset = packet[1] & 0xFFFFu;
            Forget(ShEntries(), ShRegisterCount, offset, (packet[1] & 0x80000000u) != 0 ? 1 : 2);
        }
        return {Copy(packet, out, length), 0};
    case OpDrawIndirect:
    case OpDrawIndexIndirect:
    case OpDrawIndirectMulti:
    case OpDrawIndexIndirectMulti:
        for (uint32_t k = 2; k <= 3 && k < length; ++k) {
            Forget(ShEntries(), ShRegisterCount, packet[k] & 0xFFFFu, 1);
        }
        if ((opcode == OpDrawIndirectMulti || opcode == OpDrawIndexIndirectMulti) && length > 4 &&
            (packet[4] & 0x80000000u) != 0) {
            Forget(ShEntries(), ShRegisterCount, packet[4] & 0xFFFFu, 1);
        }
        return {Copy(packet, out, length), 0};
    case OpLoadContextReg:
    case OpLoadContextRegPacked:
        ForgetLoaded(ContextEntries(), ContextRegisterCount, packet, length, opcode == OpLoadContextRegPacked);
        changed = 1;
        return {Copy(packet, out, length), 1};
    case OpLoadShReg:
    case OpLoadShRegPacked:
        ForgetLoaded(ShEntries(), ShRegisterCount, packet, length, opcode == OpLoadShRegPacked);
        return {Copy(packet, out, length), 0};
    case OpCall:
        // What the called buffer writes is unknown.
        Reset(info_, option);
        return {Copy(packet, out, length), 0};
    default: return {Copy(packet, out, length), 0};
    }
}

bool RegisterFilter::ObserveCommands(const uint32_t* source, uint32_t* destination, uint32_t* dwords) {
    const uint32_t total = *dwords;
    uint32_t in = 0;
    uint32_t* out = destination;
    uint32_t any = 0;
    // Whether a single-register write changed a context register since the
    // last packet of another kind.
    uint32_t contextWritten = 0;
    while (in < total) {
        const uint32_t* packet = source + in;
        const uint32_t header = packet[0];
        // Single-register writes make up most prebuilt images: they are
        // judged here, in a loop kept small enough to hold its state in
        // registers, and without branches on what the shadow holds (which
        // alternates from one image to the next, so it cannot be foreseen).
        // The packet is written whether or not it goes out, then kept or
        // overwritten: it never reaches past the packet read, so this is
        // safe in place too.
        const uint32_t form = header & 0xFFFFFF00u;
        if ((form == kSingleContextForm || form == kSingleShForm) && total - in >= 3) {
            const uint32_t context = form == kSingleContextForm ? 1u : 0u;
            const uint32_t offsetWord = packet[1];
            const uint32_t value = packet[2];
            const uint32_t offset = offsetWord & 0xFFFFu;
            if (offset < (context != 0 ? ContextRegisterCount : ShRegisterCount)) {
                in += 3;
                const uint32_t write = Judge((context != 0 ? ContextEntries() : ShEntries()) + offset, value);
                out[0] = header;
                out[1] = offsetWord;
                out[2] = value;
                out += 3 * write;
                contextWritten |= write & context;
                continue;
            }
        }
        const uint32_t length = (header >> 30) == 3 ? Platform::Type3BodyDwords(header) + 1 : 1;
        if (length > total - in) {
            // A packet that runs past the end is not the filter's to judge.
            out = Copy(packet, out, total - in);
            break;
        }
        in += length;
        // The writes before count as changes before this packet is looked
        // at (a call forgets them).
        if (contextWritten != 0) {
            changed = 1;
            any = 1;
            contextWritten = 0;
        }
        const Observed observed = ObservePacket(packet, length, out);
        out = observed.end;
        any |= observed.contextWritten;
    }
    if (contextWritten != 0) {
        changed = 1;
        any = 1;
    }
    *dwords = static_cast<uint32_t>(out - destination);
    return any != 0;
}

PreparedStep RegisterFilter::PrepareStep(const uint32_t* packet, uint32_t remaining, uint16_t* entry) {
    // The same judgements as ObserveCommands and ObservePacket, in the same
    // order, made once.
    const uint32_t header = packet[0];
    const uint32_t form = header & 0xFFFFFF00u;
    if ((form == kSingleContextForm || form == kSingleShForm) && remaining >= 3) {
        const bool context = form == kSingleContextForm;
        const uint32_t offset = packet[1] & 0xFFFFu;
        if (offset < (context ? ContextRegisterCount : ShRegisterCount)) {
            *entry = static_cast<uint16_t>((context ? ShRegisterCount : 0) + offset);
            return {context ? PreparedImage::StepContextSingles : PreparedImage::StepShSingles, 3};
        }
    }
    const bool type3 = (header >> 30) == 3;
    const uint32_t length = type3 ? Platform::Type3BodyDwords(header) + 1 : 1;
    if (length > remaining) {
        // The rest is copied as it is.
        return {PreparedImage::StepCopy, static_cast<uint16_t>(remaining)};
    }
    const auto step = [length](uint16_t code) { return PreparedStep{code, static_cast<uint16_t>(length)}; };
    if (!type3 || header == 0xFFFF1000u) {
        return step(PreparedImage::StepCopy);
    }
    const uint32_t opcode = Platform::Type3Opcode(header);
    if (opcode == OpSetContextReg || opcode == OpSetShReg || opcode == OpSetShRegIndexed) {
        const bool context = opcode == OpSetContextReg;
        if (!SetsRegistersInRange(packet, length, context)) {
            return step(PreparedImage::StepCopy);
        }
        return step(context ? PreparedImage::StepSetContextRegisters : PreparedImage::StepSetShRegisters);
    }
    if (opcode == OpContextRegRmw) {
        return step(length < 4 ? PreparedImage::StepCopy : PreparedImage::StepReadModifyWrite);
    }
    switch (opcode) {
    case OpSetShRegFromAddress:
    case OpDrawIndirect:
    case OpDrawIndexIndirect:
    case OpDrawIndirectMulti:
    case OpDrawIndexIndirectMulti:
    case OpLoadContextReg:
    case OpLoadContextRegPacked:
    case OpLoadShReg:
    case OpLoadShRegPacked:
    case OpCall: return step(PreparedImage::StepOther);
    default: return step(PreparedImage::StepCopy);
    }
}

namespace {

// Single-register writes through their listed entries, judged as in
// ObserveCommands; answers the end of what went out. All are judged before
// any is written: where the next write goes then never waits for the
// shadow's answer on the one before, and the shadow's reads never wait for
// those writes.
inline __attribute__((always_inline)) uint32_t* WriteSingles(ShadowEntry* entries, const uint32_t* p,
                                                             const uint16_t* list, uint32_t count, uint32_t* out) {
    uint64_t writes = 0;
    for (uint32_t j = 0; j < count; ++j) {
        writes |= uint64_t{Judge(entries + list[j], p[3 * j + 2])} << j;
    }
    for (; writes != 0; writes &= writes - 1) {
        const uint32_t* packet = p + 3 * static_cast<uint32_t>(__builtin_ctzll(writes));
        out[0] = packet[0];
        out[1] = packet[1];
        out[2] = packet[2];
        out += 3;
    }
    return out;
}

} // namespace

uint32_t* RegisterFilter::RunSteps(const uint32_t*& words, const uint16_t*& singles, const PreparedStep* steps,
                                   uint32_t count, uint32_t* out, uint32_t* any) {
    const uint32_t* p = words;
    // As in ObserveCommands: context changes of single writes are counted
    // in before a packet that may forget them.
    uint32_t contextWritten = 0;
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PreparedStep step = steps[i];
        switch (step.code) {
        case PreparedImage::StepShSingles:
            out = WriteSingles(entries_, p, singles, step.dwords / 3u, out);
            singles += step.dwords / 3u;
            break;
        case PreparedImage::StepContextSingles: {
            uint32_t* end = WriteSingles(entries_, p, singles, step.dwords / 3u, out);
            singles += step.dwords / 3u;
            contextWritten |= end != out ? 1u : 0u;
            out = end;
            break;
        }
        case PreparedImage::StepSetShRegisters:
            out = SetRegisters(p[0], p[1], step.dwords - 2u, p + 2, out, ShEntries());
            break;
        case PreparedImage::StepSetContextRegisters: {
            uint32_t* end = SetRegisters(p[0], p[1], step.dwords - 2u, p + 2, out, ContextEntries());
            if (end != out) {
                changed = 1;
                written = 1;
            }
            out = end;
            break;
        }
        case PreparedImage::StepReadModifyWrite:
            if (FilterReadModifyWrite(p[1] & 0xFFFFu, p[2], p[3])) {
                out = Copy(p, out, step.dwords);
                written = 1;
            }
            break;
        case PreparedImage::StepOther: {
            if (contextWritten != 0) {
                changed = 1;
                written = 1;
                contextWritten = 0;
            }
            const Observed observed = ObservePacket(p, step.dwords, out);
            out = observed.end;
            written |= observed.contextWritten;
            break;
        }
        default: out = Copy(p, out, step.dwords); break;
        }
        p += step.dwords;
    }
    if (contextWritten != 0) {
        changed = 1;
        written = 1;
    }
    words = p;
    *any = written;
    return out;
}

uint32_t* RegisterFilter::WritePrepared(const PreparedImage& image, uint32_t* destination, bool* lastPartChanged) {
    const uint32_t* words = image.Words();
    const uint16_t* singles = image.Singles();
    const PreparedStep* steps = image.Steps();
    const uint32_t last = image.LastPartStep();
    uint32_t any = 0;
    uint32_t* out = RunSteps(words, singles, steps, last, destination, &any);
    out = RunSteps(words, singles, steps + last, image.StepCount() - last, out, &any);
    *lastPartChanged = any != 0;
    return out;
}

} // namespace Ardo4
