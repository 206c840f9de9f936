#include "PatchSite.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace detours {
namespace {

constexpr uint8_t kNop = 0x90;
constexpr uint8_t kJmpRel32 = 0xE9;
// "jmp short -7": from the end of the 2 entry bytes to the start of the 5 spare ones.
constexpr uint8_t kShortJump = 0xEB;
constexpr uint8_t kJumpDistance = 0xF9;

uintptr_t PageSize() { return static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)); }

} // namespace

SiteState PatchSite::State() const {
    const uint8_t* prefix = entry_ - kPrefix;
    const bool spareNops =
        prefix[0] == kNop && prefix[1] == kNop && prefix[2] == kNop && prefix[3] == kNop && prefix[4] == kNop;
    const bool spareJump = prefix[0] == kJmpRel32;
    if (entry_[0] == kNop && entry_[1] == kNop && (spareNops || spareJump)) return SiteState::Detached;
    // Detached after an attach: "nop; stc" in front of the jump (see Arm).
    if (entry_[0] == kNop && entry_[1] == kJumpDistance && spareJump) return SiteState::Detached;
    if (entry_[0] == kShortJump && entry_[1] == kJumpDistance && spareJump) return SiteState::Attached;
    return SiteState::NotPatchable;
}

void* PatchSite::JumpTarget() const {
    const uint8_t* prefix = entry_ - kPrefix;
    if (prefix[0] != kJmpRel32) return nullptr;
    int32_t rel;
    std::memcpy(&rel, prefix + 1, sizeof rel);
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(entry_) +
                                   static_cast<uintptr_t>(static_cast<intptr_t>(rel)));
}

void* PatchSite::FinalTarget() const {
    const uint8_t* target = static_cast<const uint8_t*>(JumpTarget());
    if (sizeof(void*) == 8 && target && target[0] == 0xFF && target[1] == 0x25 && target[2] == 0 && target[3] == 0 &&
        target[4] == 0 && target[5] == 0) {
        uint64_t absolute;
        std::memcpy(&absolute, target + 6, sizeof absolute);
        return reinterpret_cast<void*>(static_cast<uintptr_t>(absolute));
    }
    return const_cast<uint8_t*>(target);
}

void PatchSite::WriteJump(const void* destination) {
    uint8_t* prefix = entry_ - kPrefix;
    // The displacement counts from the end of the jump, which is the entry.
    const int32_t rel = static_cast<int32_t>(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(destination) - reinterpret_cast<uintptr_t>(entry_)));
    std::memcpy(prefix + 1, &rel, sizeof rel);
    prefix[0] = kJmpRel32;
    __builtin___clear_cache(reinterpret_cast<char*>(prefix), reinterpret_cast<char*>(entry_));
}

// The two entry bytes may straddle a cache line (a function's entry has no
// alignment of its own). Then no store changes both at once, and a thread
// running into them reads them at two moments: it could take the new jump
// opcode with the old nop as its distance (EB 90) and land in the middle of
// another function. So only the first byte ever toggles: the first arming
// sets the second byte to the jump's distance (F9) before the opcode, and a
// detach turns the opcode back into a nop, leaving "nop; stc" (90 F9), which
// runs on into the function (the carry flag is not kept across a call).
void PatchSite::Arm() {
    if (entry_[1] != kJumpDistance) __atomic_store_n(entry_ + 1, kJumpDistance, __ATOMIC_SEQ_CST);
    __atomic_store_n(entry_, kShortJump, __ATOMIC_SEQ_CST);
    __builtin___clear_cache(reinterpret_cast<char*>(entry_), reinterpret_cast<char*>(entry_ + kEntry));
}

void PatchSite::Disarm() {
    __atomic_store_n(entry_, kNop, __ATOMIC_SEQ_CST);
    __builtin___clear_cache(reinterpret_cast<char*>(entry_), reinterpret_cast<char*>(entry_ + kEntry));
}

bool PatchSite::MakeWritable() const {
    const uintptr_t first = reinterpret_cast<uintptr_t>(entry_ - kPrefix) & ~(PageSize() - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(entry_ + kEntry);
    return ::mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE | PROT_EXEC) == 0;
}

void PatchSite::Restore() const {
    const uintptr_t first = reinterpret_cast<uintptr_t>(entry_ - kPrefix) & ~(PageSize() - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(entry_ + kEntry);
    ::mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_EXEC);
}

} // namespace detours
