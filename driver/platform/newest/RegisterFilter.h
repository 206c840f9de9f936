#pragma once
#include <cstdint>

namespace Ardo4 {

// What the stream's shadow knows of one register: flag bit 0 the value is
// known, bit 1 the register is written every time.
struct ShadowEntry {
    uint32_t flags;
    uint32_t value;
};

inline constexpr uint32_t ShadowKnown = 1u << 0;
inline constexpr uint32_t ShadowAlwaysWrite = 1u << 1;

// Registers the hardware device says must never be filtered, as register
// numbers (SH from 0x2C00, context from 0xA000).
struct RegisterInfo {
    const uint32_t* alwaysWrite;
    uint32_t alwaysWriteCount;
};

// The register shadow of one recording: SET-register writes whose value the
// engine already holds are dropped. It lives in the command buffer's linear
// allocator and holds no pointers, so a rewind simply forgets it.
class RegisterFilter {
public:
    static constexpr uint32_t ShRegisterCount = 0x400;
    static constexpr uint32_t ContextRegisterCount = 0x400;

    void Reset(const RegisterInfo* info, uint8_t option);
    // Copies packets from source to destination (which may be the same
    // place), dropping writes the shadow already holds; dwords is the count
    // in and out. Answers whether any register changed.
    bool ObserveCommands(const uint32_t* source, uint32_t* destination, uint32_t* dwords);
    // A SET-register packet of the given opcode holding only the registers
    // that change, trimmed to the span from the first to the last of them;
    // nothing when none changes. Answers the end of what it wrote.
    uint32_t* WriteSetRegisters(uint32_t opcode, uint32_t shaderType, uint32_t firstOffset, uint32_t count,
                                const uint32_t* values, uint32_t* destination, ShadowEntry* entries);

    ShadowEntry* ShEntries() { return sh_; }
    ShadowEntry* ContextEntries() { return context_; }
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
    // Shadow entries of the packet's register space, or null when the
    // packet writes no register the shadow covers.
    ShadowEntry* EntriesFor(uint32_t opcode, uint32_t offset, uint32_t count);

    ShadowEntry sh_[ShRegisterCount];
    ShadowEntry context_[ContextRegisterCount];
};

} // namespace Ardo4
