#pragma once
// One patchable entry: 5 spare bytes before the function, 2 at its start.
//   detached: 90 90 90 90 90 | 90 90 ...   (or a jump left in the spare bytes)
//   attached: E9 <rel32>     | EB F9 ...   (short jump back into the spare bytes)
// The original code continues at entry + 2, which is what the replacement
// calls to reach the original.
#include <cstdint>

namespace detours {

enum class SiteState { NotPatchable, Detached, Attached };

class PatchSite {
public:
    static constexpr int kPrefix = 5;
    static constexpr int kEntry = 2;

    explicit PatchSite(void* entry) : entry_(static_cast<uint8_t*>(entry)) {}

    SiteState State() const;
    uint8_t* Entry() const { return entry_; }
    void* Trampoline() const { return entry_ + kEntry; }
    // Where the jump in the spare bytes leads; null when there is none.
    void* JumpTarget() const;
    // The same, past a relay (see Relay.h).
    void* FinalTarget() const;

    // Both need the bytes writable (see MakeWritable).
    void WriteJump(const void* destination);
    void Arm();
    void Disarm();

    // Whole pages around the site, made writable and executable and back.
    bool MakeWritable() const;
    void Restore() const;

private:
    uint8_t* entry_;
};

} // namespace detours
