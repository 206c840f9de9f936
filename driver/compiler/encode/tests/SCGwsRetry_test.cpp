// Which generations retry a refused global wave sync: every family from the
// second to the sixth, neither the oldest nor the newest.
#include "EncodeAlone.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCTargetInfo.h"
#include "TestOperands.h"
#include "session/ChipFamily.h"
#include "zr4/zr4_disasm.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace sc {
namespace {

uint32_t ChipOfFamily(uint32_t family) {
    for (uint32_t c = 1; c < 64; ++c)
        if (MapChipFamily(c) == family) return c;
    return 0;
}

TEST(GwsRetry, FromTheSecondToTheSixthFamily) {
    const bool want[] = {false, true, true, true, true, true, false};
    for (uint32_t family = 1; family <= 7; ++family) {
        uint32_t chip = 0;
        for (uint32_t c = 1; c < 64 && chip == 0; ++c)
            if (MapChipFamily(c) == family) chip = c;
        ASSERT_NE(chip, 0u) << family;
        IRTestHarness h(chip);
        ASSERT_EQ(ir::Target(h.compiler()).Family(), static_cast<int>(family));
        EXPECT_EQ(ir::Target(h.compiler()).NeedsGwsRetry(), want[family - 1]) << family;
    }
}

// Each wave sync as the generations encode it: the sync alone where no
// retry is needed, else in the retry loop through s6, whose branch goes
// back to the clearing of the status bit (seven words back from the word
// after it). The value a sync takes (v3) is in its address field.
TEST(GwsRetry, SyncsAreEncodedWithTheirRetryLoop) {
    const std::string retry = "s_setreg_imm32_b32 hwreg(HW_REG_TRAPSTS, 8, 1), 0x00000000 | %s | s_waitcnt 0x0000 | "
                              "s_getreg_b32 s6, hwreg(HW_REG_TRAPSTS, 8, 1) | s_cmpk_lg_u32 s6, 0x0000 | "
                              "s_cbranch_scc1 label_FFF9";
    auto inLoop = [&](const std::string& sync) {
        return retry.substr(0, retry.find("%s")) + sync + retry.substr(retry.find("%s") + 2);
    };
    struct Case {
        uint32_t family;
        int backend;
        uint32_t opcode;
        std::string listing;
    };
    const Case cases[] = {
        {7, ZR4_ARDO4, 97, "ds_gws_init v3 offset:4 gds"},
        {7, ZR4_ARDO4, 98, "ds_gws_sema_br v3 offset:4 gds"},
        {7, ZR4_ARDO4, 99, "ds_gws_barrier v3 offset:4 gds"},
        {7, ZR4_ARDO4, 100, "ds_gws_sema_v offset:4 gds"},
        {7, ZR4_ARDO4, 101, "ds_gws_sema_p offset:4 gds"},
        {6, ZR4_ARDO31, 99, inLoop("ds_gws_barrier v3 offset:4 gds")},
        {4, ZR4_YD, 98, inLoop("ds_gws_sema_br v3 offset:4 gds")},
        {2, ZR4_YC, 101, inLoop("ds_gws_sema_p offset:4 gds")},
        {1, ZR4_YB, 97, "ds_gws_init v3 offset:4 gds"},
    };
    for (const Case& c : cases) {
        IRTestHarness h(ChipOfFamily(c.family));
        SCBlock* block = h.Graph(1, {})[0];
        auto* sync = static_cast<SCInstDataShareGlobalWaveSync*>(SCInst::Create(h.compiler(), c.opcode));
        sync->gds = 1;
        sync->gwsOffset = 4;
        sync->SetDst(0, OPERAND_SCALAR_REG, 6, 4);
        if (c.opcode <= 99) sync->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 3, 4));
        h.Add(block, sync);
        EXPECT_EQ(EncodeAlone(h, block, sync, c.backend), c.listing) << c.family << " " << c.opcode;
    }
}

// The retry loop reads its status through a scalar register: a sync
// without one cannot be encoded where the loop is needed, and needs none
// where it is not.
TEST(GwsRetry, ARetryWithoutAStatusRegisterFailsTheEncoding) {
    for (const auto& [family, backend, listing] :
         {std::tuple<uint32_t, int, const char*>{4, ZR4_YD, "failed"},
          std::tuple<uint32_t, int, const char*>{7, ZR4_ARDO4, "ds_gws_sema_v gds"}}) {
        IRTestHarness h(ChipOfFamily(family));
        SCBlock* block = h.Graph(1, {})[0];
        auto* sync = static_cast<SCInstDataShareGlobalWaveSync*>(SCInst::Create(h.compiler(), 100));
        sync->gds = 1;
        sync->SetDst(0, OPERAND_VECTOR_REG, 6, 4);
        h.Add(block, sync);
        EXPECT_EQ(EncodeAlone(h, block, sync, backend), listing) << family;
    }
}

} // namespace
} // namespace sc
