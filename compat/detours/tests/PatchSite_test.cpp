#include <gtest/gtest.h>

#include <cstring>

#include "PatchSite.h"

using detours::PatchSite;
using detours::SiteState;

namespace {

// Bytes laid out as around a function, with the entry at offset 5.
struct Bytes {
    uint8_t b[16];
    uint8_t* Entry() { return b + 5; }
};

Bytes Make(const char* prefix, const char* head) {
    Bytes x;
    std::memset(x.b, 0xCC, sizeof x.b);
    std::memcpy(x.b, prefix, 5);
    std::memcpy(x.b + 5, head, 2);
    return x;
}

} // namespace

TEST(PatchSite, ReadsTheStateFromTheSpareAndEntryBytes) {
    struct Case {
        const char* name;
        const char* prefix;
        const char* head;
        SiteState want;
    } cases[] = {
        {"fresh", "\x90\x90\x90\x90\x90", "\x90\x90", SiteState::Detached},
        {"detached with jump left", "\xE9\x10\x00\x00\x00", "\x90\x90", SiteState::Detached},
        {"detached after an attach", "\xE9\x10\x00\x00\x00", "\x90\xF9", SiteState::Detached},
        {"nop and stc without the jump", "\x90\x90\x90\x90\x90", "\x90\xF9", SiteState::NotPatchable},
        {"attached", "\xE9\x10\x00\x00\x00", "\xEB\xF9", SiteState::Attached},
        {"ordinary function", "\x66\x0F\x1F\x44\x00", "\x55\x89", SiteState::NotPatchable},
        {"short jump without jump before", "\x90\x90\x90\x90\x90", "\xEB\xF9", SiteState::NotPatchable},
        {"one spare byte short", "\xCC\x90\x90\x90\x90", "\x90\x90", SiteState::NotPatchable},
    };
    for (const Case& c : cases) {
        Bytes x = Make(c.prefix, c.head);
        EXPECT_EQ(PatchSite(x.Entry()).State(), c.want) << c.name;
    }
}

TEST(PatchSite, JumpCountsFromTheEntryAndArmingTogglesOnlyTheFirstEntryByte) {
    // Reading the jump back looks at its destination's first bytes (a relay is
    // followed), so the destination must be memory the test owns.
    static uint8_t landing[0x2000];
    std::memset(landing, 0xCC, sizeof landing);
    static Bytes x;
    x = Make("\x90\x90\x90\x90\x90", "\x90\x90");
    PatchSite site(x.Entry());
    auto* destination = landing + 0x1234;
    site.WriteJump(destination);
    EXPECT_EQ(site.JumpTarget(), destination);
    EXPECT_EQ(site.FinalTarget(), destination);
    EXPECT_EQ(site.State(), SiteState::Detached);
    site.Arm();
    EXPECT_EQ(site.State(), SiteState::Attached);
    EXPECT_EQ(x.b[5], 0xEB);
    EXPECT_EQ(x.b[6], 0xF9);
    EXPECT_EQ(site.Trampoline(), x.Entry() + 2);
    site.Disarm();
    EXPECT_EQ(site.State(), SiteState::Detached);
    // Only the opcode byte toggles: a thread reading the two bytes at two
    // moments never sees a jump with a nop for its distance.
    EXPECT_EQ(x.b[5], 0x90);
    EXPECT_EQ(x.b[6], 0xF9);
    site.Arm();
    EXPECT_EQ(site.State(), SiteState::Attached);
    site.Disarm();
    EXPECT_EQ(site.JumpTarget(), destination);
    EXPECT_EQ(x.b[7], 0xCC) << "nothing past the entry bytes is written";
}
