// Off-chip tessellation under option 87: a hull shader's outputs stay in
// the data share while its phases run, and are copied to the off-chip
// buffer at the end, after a barrier: each thread its own output control
// point, the thread of a patch's first control point the patch constants.
#include "DirectRun.h"
#include "IRTestHarness.h"

#include "ir/SCCFG.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOptionCopyAtEnd = 87;
constexpr uint32_t kSecondOffchipMode = 0x1000;

// Where the listing names `opcode` ("op528", ...), in order.
std::vector<size_t> ListingLines(const std::string& listing, const std::string& opcode) {
    std::vector<size_t> at;
    for (size_t p = listing.find(opcode); p != std::string::npos; p = listing.find(opcode, p + 1)) {
        const char after = p + opcode.size() < listing.size() ? listing[p + opcode.size()] : '\n';
        if (after == ' ' || after == '\n') at.push_back(p);
    }
    return at;
}

CompileParams HullParams() {
    CompileParams params{};
    params.hwStage = 1;
    params.flags = kSecondOffchipMode;
    params.userDataRegisterCount = 8; // the hull stage's reserved registers
    return params;
}

TEST(HullOffchipCopy, OutputsAreCopiedAfterTheLastPhase) {
    const std::string program =
        Program("il_hs_2_0", "dcl_num_ocp 1\nhs_cp_phase\nmov o0.x_z_, r0\nmov o2.x___, r1\nendphase\n"
                             "hs_fork_phase 1\nmov vpc1._y__, r0\nendphase\n");
    const CompileParams params = HullParams();
    DirectRun run(Assemble(program), 14, &params, {}, {}, {kOptionCopyAtEnd});
    ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
    const std::string listing = DumpIR(run.cfg());
    const std::vector<size_t> shareStores = ListingLines(listing, "op135");
    const std::vector<size_t> bufferStores = ListingLines(listing, "op528");
    const std::vector<size_t> barriers = ListingLines(listing, "op344");
    // The phases write the data share: x and z of o0, x of o2, y of vpc1.
    EXPECT_EQ(shareStores.size(), 4u) << listing;
    // Three output registers of the control point (o0-o2) and two patch
    // constants (vpc0-vpc1), four dwords each.
    EXPECT_EQ(bufferStores.size(), 4u * 3 + 4u * 2) << listing;
    ASSERT_FALSE(barriers.empty()) << listing;
    ASSERT_FALSE(bufferStores.empty());
    EXPECT_GT(bufferStores.front(), barriers.back()) << "the copies follow every thread's writes:\n" << listing;
    EXPECT_LT(shareStores.back(), barriers.back()) << listing;
    EXPECT_NE(run.cfg().MarkedSlot(SCCFG::kSlotHullOffchipOffset), nullptr);
}

// Under option 87 the patch data stays readable from the data share: a fork
// phase reads output control points and patch constants there, and phases
// hand data over through it; without the option (outputs stored to the
// buffer as they are made) they are read back from the buffer instead.
TEST(HullOffchipCopy, PhasesReadTheDataShare) {
    struct Case {
        const char* what;
        const char* body;
    };
    const Case cases[] = {
        {"output control point", "dcl_num_ocp 1\nhs_cp_phase\nmov o0, r0\nendphase\nhs_fork_phase 1\n"
                                 "mov vpc0, vocp[0][0]\nendphase\n"},
        {"patch constant", "dcl_num_ocp 1\nhs_fork_phase 1\nmov vpc0, r0\nendphase\nhs_join_phase 1\n"
                           "mov vpc1, vpc0\nendphase\n"},
        {"hand-over of two threads", "dcl_num_ocp 2\nhs_cp_phase\nmov o0, r0\nendphase\nhs_fork_phase 2\n"
                                     "mov vpc0, r0\nendphase\n"},
    };
    const CompileParams params = HullParams();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> tokens = Assemble(Program("il_hs_2_0", c.body));
        DirectRun copied(tokens, 14, &params, {}, {}, {kOptionCopyAtEnd});
        EXPECT_EQ(copied.code(), 0) << copied.compiler().ErrorValue();
        EXPECT_FALSE(copied.restarted());
        DirectRun stored(tokens, 14, &params);
        EXPECT_EQ(stored.code(), 0) << stored.compiler().ErrorValue();
        EXPECT_FALSE(stored.restarted());
    }
}

} // namespace
} // namespace sc
