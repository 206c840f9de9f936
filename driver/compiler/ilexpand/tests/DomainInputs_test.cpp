// A domain shader's control points and patch constants on the direct path:
// read where the hull stage put them, at the hull stage's addresses.
#include "DirectRun.h"
#include "IRTestHarness.h"

#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpcodeTypedLoad4 = 519;
constexpr uint32_t kOpcodeDataShareLoad = 113;
constexpr uint32_t kOffchipFlag = 0x1000;
constexpr uint32_t kFirstOffchipModeFlag = 0x8;

std::vector<SCInst*> OfOpcode(SCCFG& cfg, uint32_t opcode) {
    std::vector<SCInst*> found;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == opcode) found.push_back(inst);
    return found;
}

CompileParams DomainParams(uint32_t flags) {
    CompileParams params{};
    params.flags = flags;
    params.hwStage = 4;
    params.userDataRegisterCount = 4;
    return params;
}

// On-chip each read is four data-share loads; off-chip (either mode) one
// typed load of the four components from the buffer at the wave's offset
// (marked slot 4); two reads of one element by one instruction share the
// loads. Each compiles to machine code on families 1-6.
TEST(DomainInputs, ReadsComeFromWhereTheHullStagePutThem) {
    struct Case {
        const char* what;
        const char* body;
        uint32_t flags;
        size_t dataShareLoads;
        size_t typedLoads;
    };
    const Case cases[] = {
        {"control point on-chip", "mov o0, vicp[1][2]\n", 0, 4, 0},
        {"patch constant on-chip", "mov o0, vpc3\n", 0, 4, 0},
        {"control point off-chip", "mov o0, vicp[1][2]\n", kOffchipFlag, 0, 1},
        {"patch constant, first off-chip mode", "mov o0, vpc3\n", kFirstOffchipModeFlag, 0, 1},
        {"one element read twice", "add o0, vicp[0][1], vicp[0][1]\n", kOffchipFlag, 0, 1},
        {"three elements", "mad o0, vicp[0][0], vicp[2][0], vpc0\n", kOffchipFlag, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> tokens =
            Assemble(Program("il_ds_2_0", std::string("dcl_output_position o0\n") + c.body));
        const CompileParams params = DomainParams(c.flags);
        DirectRun run(tokens, FirstChipOf(3), &params);
        ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
        ASSERT_FALSE(run.restarted()) << run.construct();
        EXPECT_EQ(OfOpcode(run.cfg(), kOpcodeDataShareLoad).size(), c.dataShareLoads);
        const std::vector<SCInst*> loads = OfOpcode(run.cfg(), kOpcodeTypedLoad4);
        ASSERT_EQ(loads.size(), c.typedLoads);
        for (SCInst* load : loads) {
            const auto* typed = dynamic_cast<SCInstMemBuf*>(load);
            ASSERT_NE(typed, nullptr);
            EXPECT_EQ(typed->offen, 1);
            EXPECT_EQ(typed->idxen, 0);
            EXPECT_EQ(load->GetSrcOperand(1), run.cfg().MarkedSlot(SCCFG::kSlotHullOffchipOffset)->GetDst(0));
        }
        EXPECT_EQ(run.cfg().MarkedSlot(SCCFG::kSlotHullOffchipOffset) != nullptr, c.typedLoads != 0);
        for (uint32_t family = 1; family <= 6; ++family) {
            ShaderOutput output{};
            EXPECT_EQ(CompileThroughEntry(tokens, FirstChipOf(family), &output, nullptr, &params),
                      kCompileResultSuccess)
                << "family " << family;
        }
    }
}

// The address of control point i, attribute j: i times the stride (layout
// element 1's z) plus 16 j plus the patch's base; of patch constant j: the
// constants' base plus 16 j. Read off the expanded graph's listing.
TEST(DomainInputs, AddressesTakeTheLayoutsStridesAndBases) {
    const CompileParams params = DomainParams(kOffchipFlag);
    DirectRun point(Assemble(Program("il_ds_2_0", "dcl_output_position o0\nmov o0, vicp[3][5]\n")), FirstChipOf(3),
                    &params);
    ASSERT_EQ(point.code(), 0);
    const std::string listing = DumpIR(point.cfg());
    // 3 * stride and 16 * 5.
    const size_t stride = listing.find("op839 #0x3, ");
    ASSERT_NE(stride, std::string::npos) << listing;
    EXPECT_EQ(listing.substr(listing.find('\n', stride) - 5, 5), ".zzzz") << listing;
    EXPECT_NE(listing.find("xxxx, #0x50\n"), std::string::npos) << listing;
    // The relative patch masked to 31 bits off-chip.
    EXPECT_NE(listing.find("op553 %0:-1.xxxx, #0x7fffffff"), std::string::npos) << listing;
    DirectRun constant(Assemble(Program("il_ds_2_0", "dcl_output_position o0\nmov o0, vpc2\n")), FirstChipOf(3));
    ASSERT_EQ(constant.code(), 0);
    const std::string onChip = DumpIR(constant.cfg());
    EXPECT_NE(onChip.find("xxxx, #0x20\n"), std::string::npos) << onChip;
    EXPECT_EQ(onChip.find("op553"), std::string::npos) << "on-chip the patch is not masked: " << onChip;
}

// What the domain stage may not read: a control point past the 32 a patch
// has or an attribute past 32 (malformed IL); the newest family reads its
// patch (off-chip) as the older ones do.
TEST(DomainInputs, ReadsTheCompileRefuses) {
    struct Case {
        const char* what;
        const char* body;
        uint32_t family;
        int32_t code;
    };
    const Case cases[] = {
        {"the newest family", "mov o0, vicp[0][0]\n", 7, 0},
        {"the newest family, a patch constant", "mov o0, vpc0\n", 7, 0},
        {"the newest family, control point 32", "mov o0, vicp[32][0]\n", 7, CompileSession::kErrorMalformedIL},
        {"the last control point", "mov o0, vicp[31][0]\n", 3, 0},
        {"control point 32", "mov o0, vicp[32][0]\n", 3, CompileSession::kErrorMalformedIL},
        {"the last patch constant", "mov o0, vpc31\n", 3, 0},
        {"patch constant 32", "mov o0, vpc32\n", 3, CompileSession::kErrorMalformedIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DirectRun run(Assemble(Program("il_ds_2_0", std::string("dcl_output_position o0\n") + c.body)),
                      FirstChipOf(c.family));
        EXPECT_FALSE(run.restarted()) << run.construct();
        EXPECT_EQ(run.code(), c.code) << run.compiler().ErrorValue();
    }
}

} // namespace
} // namespace sc
