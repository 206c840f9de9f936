#pragma once
#include "newest/PreparedImage.h"

#include <cstdint>

namespace Ardo4 {

// What the stream's shadow knows of one register: flag bit 0 the value is
// known, bit 1 the register is written every time (no other bits are used:
// the filter judges an entry by comparing its eight bytes whole).
struct ShadowEntry {
    uint32_t flags;
    uint32_t value;
};

inline constexpr uint32_t ShadowKnown = 1u << 0;
inline constexpr uint32_t ShadowAlwaysWrite = 1u << 1;

// Registers the hardware device says must never be filtered, as register
// numbers (SH from 0x2C00, context from 0xA000).
struct UnfilteredRegisters {
    const uint32_t* alwaysWrite;
    uint32_t alwaysWriteCount;
};

// The register shadow of one recording: SET-register writes whose value the
// engine already holds are dropped. It lives in the command buffer's linear
// allocator and owns nothing, so a rewind simply forgets it.
class RegisterFilter {
public:
    // Context registers 0xA000-0xA38F and SH registers 0x2C00-0x2E4F.
    static constexpr uint32_t ShRegisterCount = 592;
    static constexpr uint32_t ContextRegisterCount = 912;
    // A packet longer than this is written whole: splitting it would cost
    // more than the writes it saves.
    static constexpr uint32_t MaxFilteredRegisters = 32;

    void Reset(const UnfilteredRegisters* info, uint8_t option);
    // Copies packets from source to destination (which may be the same
    // place), dropping writes the shadow already holds; dwords is the count
    // in and out. Answers whether any register changed.
    bool ObserveCommands(const uint32_t* source, uint32_t* destination, uint32_t* dwords);
    // The registers of a SET-register packet that change, as packets of the
    // same header: runs from a changed register over the following changed
    // ones, taking single unchanged registers between them along; nothing
    // when none changes, the packet whole when all change or it holds more
    // than 32. offsetWord keeps its bits above 15 in every run. Answers the
    // end of what it wrote.
    uint32_t* WriteSetRegisters(uint32_t header, uint32_t offsetWord, uint32_t count, const uint32_t* values,
                                uint32_t* destination, ShadowEntry* entries);
    // The step this filter takes over the packet at the start of remaining
    // dwords, as ObserveCommands would take it (see PreparedImage); for a
    // single-register write, entry is its shadow entry.
    static PreparedStep PrepareStep(const uint32_t* packet, uint32_t remaining, uint16_t* entry);
    // The image's packets to destination, dropping writes the shadow
    // already holds, as ObserveCommands of each of its parts in turn would.
    // Answers the end of what it wrote; lastPartChanged is whether the last
    // part changed a context register.
    uint32_t* WritePrepared(const PreparedImage& image, uint32_t* destination, bool* lastPartChanged);
    // The shadow's side of a context read-modify-write (offset from 0xA000):
    // whether the write must go out.
    bool FilterReadModifyWrite(uint32_t offset, uint32_t mask, uint32_t value) {
        bool passes = true;
        if (offset < ContextRegisterCount) {
            ShadowEntry& entry = ContextEntries()[offset];
            if ((entry.flags & ShadowKnown) != 0) {
                const uint32_t next = (value & mask) | (entry.value & ~mask);
                passes = next != entry.value || (entry.flags & ShadowAlwaysWrite) != 0;
                entry.value = next;
            }
        }
        changed |= passes ? 1 : 0;
        return passes;
    }

    ShadowEntry* ShEntries() { return entries_; }
    ShadowEntry* ContextEntries() { return entries_ + ShRegisterCount; }
    // Set whenever a context register was written.
    uint8_t changed = 0;
    uint8_t option = 0;

    // Whether a write of value through the entry is needed; the entry takes
    // the value when it is.
    static bool Update(ShadowEntry* entry, uint32_t value) {
        if ((entry->flags & (ShadowKnown | ShadowAlwaysWrite)) == ShadowKnown && entry->value == value) {
            return false;
        }
        entry->flags |= ShadowKnown;
        entry->value = value;
        return true;
    }

private:
    struct Observed {
        uint32_t* end;
        uint32_t contextWritten;
    };
    // One packet of any kind but a single-register write: filtered,
    // copied, or read for what it changes behind the shadow's back. Answers
    // the end of what it wrote and whether it wrote a context register.
    Observed ObservePacket(const uint32_t* packet, uint32_t length, uint32_t* out);
    // Registers changed behind the shadow's back become unknown.
    void Forget(ShadowEntry* entries, uint32_t limit, uint32_t offset, uint32_t count);
    // Load packets: {first, count} pairs after the first two payload words,
    // two dwords each, or one dword each (first in bits 0-15, count above)
    // in the packed forms.
    void ForgetLoaded(ShadowEntry* entries, uint32_t limit, const uint32_t* packet, uint32_t length, bool packed);

    // The steps of one part: from words, to out; any takes whether a
    // context register changed.
    uint32_t* RunSteps(const uint32_t*& words, const uint16_t*& singles, const PreparedStep* steps, uint32_t count,
                       uint32_t* out, uint32_t* any);

    // The device's never-filtered registers, static for the device's life.
    const UnfilteredRegisters* info_ = nullptr;
    // SH entries, then context entries: a prepared single write names its
    // entry by one index.
    ShadowEntry entries_[ShRegisterCount + ContextRegisterCount];
};

} // namespace Ardo4
