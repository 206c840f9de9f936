// Hull shaders on the direct path: the phases become a loop over the
// instances a thread runs and a guard for the last, partial round; the
// control-point phase's outputs are stored into the data share at the
// thread's control point.
#include "DirectRun.h"
#include "IRTestHarness.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

struct HullCase {
    const char* name;
    const char* body;
    const char* listing;
};

void ExpectHullListings(const HullCase* cases, size_t count, uint32_t chip) {
    for (size_t i = 0; i < count; ++i) {
        const HullCase& c = cases[i];
        DirectRun run(Assemble(Program("il_hs_2_0", c.body)), chip);
        ASSERT_EQ(run.code(), 0) << c.name;
        ASSERT_FALSE(run.restarted()) << c.name;
        EXPECT_EQ(DumpIR(run.cfg()), c.listing) << c.name;
        EXPECT_EQ(run.cfg().Verify(), "") << c.name;
    }
}

TEST(HullPhases, ForkPhasesRunTheirInstancesInRounds) {
    const HullCase cases[] = {
        {"five instances over two threads: three rounds, the last guarded",
         "dcl_num_ocp 2\nhs_fork_phase 5\nmov r1, vOutputControlPointID\nendphase\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  v1 = op320\n  %0:-1.xyzw = op307 v1, #0x0, #0x0, #0x0\n"
         "  %0:-2.x___ = op572 %0:-1.xxxx, #0x0, #0x8\n  %0:-3.x___ = op839 %0:-2.xxxx, #0x8\n"
         "  %0:-4.x___ = op572 %0:-1.xxxx, #0x8, #0x5\nB1:\n  %0:-5.x___ = op824 %0:-4.xxxx\n"
         "  %0:-6._y__ = op824 #0x2\nB3:\nB4:\n  %0:-7.x___ = op604 #0x0, %0:-6.yyyy\nB7:\n"
         "  op284 %0:-7.xxxx\nB8:\nB10:\nB11:\n  %0:-8.x___ = op604 #0x5, %0:-5.xxxx\nB12:\n"
         "  op284 %0:-8.xxxx\nB13:\n  %0:1.xyzw = op824 %0:-4.xxxx\nB14:\nB15:\nB16:\n"
         "  %0:-5.x___ = op543 %0:-5.xxxx, #0x2\n  %0:-6._y__ = op543 %0:-6.yyyy, #0xffffffff\nB5:\nB6:\n"
         "B17:\nB2:\n"},
        {"four instances over two threads: two rounds, no guard",
         "dcl_num_ocp 2\nhs_fork_phase 4\nmov r1, vOutputControlPointID\nendphase\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  v1 = op320\n  %0:-1.xyzw = op307 v1, #0x0, #0x0, #0x0\n"
         "  %0:-2.x___ = op572 %0:-1.xxxx, #0x0, #0x8\n  %0:-3.x___ = op839 %0:-2.xxxx, #0x8\n"
         "  %0:-4.x___ = op572 %0:-1.xxxx, #0x8, #0x5\nB1:\n  %0:-5.x___ = op824 %0:-4.xxxx\n"
         "  %0:-6._y__ = op824 #0x1\nB3:\nB4:\n  %0:-7.x___ = op604 #0x0, %0:-6.yyyy\nB7:\n"
         "  op284 %0:-7.xxxx\nB8:\nB10:\nB11:\n  %0:1.xyzw = op824 %0:-4.xxxx\n"
         "  %0:-5.x___ = op543 %0:-5.xxxx, #0x2\n  %0:-6._y__ = op543 %0:-6.yyyy, #0xffffffff\nB5:\nB6:\n"
         "B12:\nB2:\n"},
        {"one instance over four threads: only the first thread runs it",
         "dcl_num_ocp 4\nhs_fork_phase 1\nmov r1, vOutputControlPointID\nendphase\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  v1 = op320\n  %0:-1.xyzw = op307 v1, #0x0, #0x0, #0x0\n"
         "  %0:-2.x___ = op572 %0:-1.xxxx, #0x0, #0x8\n  %0:-3.x___ = op839 %0:-2.xxxx, #0x8\n"
         "  %0:-4.x___ = op572 %0:-1.xxxx, #0x8, #0x5\nB1:\n  %0:-5.x___ = op824 %0:-4.xxxx\n"
         "  %0:-6.x___ = op604 #0x1, %0:-5.xxxx\nB3:\n  op284 %0:-6.xxxx\nB4:\n"
         "  %0:1.xyzw = op824 %0:-4.xxxx\nB5:\nB6:\nB7:\nB2:\n"},
        {"control-point outputs go to the data share",
         "dcl_num_icp 3\ndcl_num_ocp 3\nhs_cp_phase\ndcl_literal l0, 1, 2, 3, 4\nmov o1.x_z_, l0\nendphase\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  %13:0.xyzw = op307 #0x1, #0x2, #0x3, #0x4\n"
         "  %63:4103.xyzw = op280 #0x5, #0x1007, #0x0\n  %0:-1.xyzw = op371 %63:4103.xyzw, #0x0, #0x0\n"
         "  %0:-2.x___ = op839 %0:-1.xxxx, #0x3\n  v1 = op320\n  %0:-3.xyzw = op307 v1, #0x0, #0x0, #0x0\n"
         "  %0:-4.x___ = op572 %0:-3.xxxx, #0x0, #0x8\n  %0:-5.x___ = op839 %0:-4.xxxx, %0:-2.xxxx\n"
         "  %0:-6.x___ = op824 %0:-1.zzzz\n  %0:-7.x___ = op824 %0:-1.wwww\n  %0:-8.x___ = op824 #0x0\n"
         "  %0:-9.x___ = op824 #0x20\n  %0:-10.x___ = op824 #0x60\n"
         "  %0:-11.x___ = op839 %0:-4.xxxx, %0:-8.xxxx\n  %0:-12.x___ = op839 %0:-4.xxxx, %0:-10.xxxx\n"
         "  %0:-13.x___ = op543 %0:-7.xxxx, %0:-12.xxxx\n  %0:-14.xyzw = op371 %63:4103.xyzw, #0x10, #0x0\n"
         "  %0:-15.x___ = op543 %0:-14.yyyy, %0:-11.xxxx\n  %0:-17.x___ = op572 %0:-3.xxxx, #0x8, #0x5\n"
         "  k12:1 = op447 #0x10000\n  k19:0 = op297\nB1:\n  %0:-16.x___ = op824 #0x10\n"
         "  %0:-18.x___ = op839 %0:-17.xxxx, %0:-9.xxxx\n  %0:-19.x___ = op543 %0:-18.xxxx, %0:-16.xxxx\n"
         "  %0:-20.x___ = op543 %0:-19.xxxx, %0:-13.xxxx\n  %0:-21.x_z_ = op824 %13:0.xyzw\n"
         "  %0:-22.x___ = op543 %0:-20.xxxx, #0x0\n  k19:0 = op135 %0:-22.xxxx, %0:-21.xxxx, k12:1\n"
         "  %0:-23.x___ = op543 %0:-20.xxxx, #0x8\n  k19:0 = op135 %0:-23.xxxx, %0:-21.zzzz, k12:1\nB2:\n  k30:0 = "
         "op279 "
         "k19:0\n"},
        {"no count is one instance", "hs_join_phase 0\nmov r1, vOutputControlPointID\nendphase\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  v1 = op320\n  %0:-1.xyzw = op307 v1, #0x0, #0x0, #0x0\n"
         "  %0:-2.x___ = op572 %0:-1.xxxx, #0x0, #0x8\n  %0:-3.x___ = op839 %0:-2.xxxx, #0x8\n"
         "  %0:-4.x___ = op572 %0:-1.xxxx, #0x8, #0x5\nB1:\n  %0:-5.x___ = op824 %0:-4.xxxx\n"
         "  %0:1.xyzw = op824 %0:-4.xxxx\nB2:\n"},
    };
    ExpectHullListings(cases, std::size(cases), 14);
}

// Threads of a patch that go from one phase to the next meet at a barrier,
// in a block of its own, after their data-share accesses completed (the
// fence waits for them); a fork phase after a fork phase needs none.
TEST(HullPhases, PhaseChangesMeetAtABarrier) {
    const HullCase cases[] = {
        {"control points to a fork phase", "dcl_num_ocp 2\nhs_cp_phase\nendphase\nhs_fork_phase 2\nendphase\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  k19:0 = op297\n  v1 = op320\n"
         "  %0:-1.xyzw = op307 v1, #0x0, #0x0, #0x0\n  %0:-2.x___ = op572 %0:-1.xxxx, #0x0, #0x8\n"
         "  %0:-3.x___ = op839 %0:-2.xxxx, #0x8\n  %0:-4.x___ = op572 %0:-1.xxxx, #0x8, #0x5\nB1:\nB3:\n"
         "  k30:0 = op279 k19:0\n  k19:0 = op344\nB4:\n  %0:-5.x___ = op824 %0:-4.xxxx\nB2:\n"},
        {"fork to fork, then join",
         "dcl_num_ocp 2\nhs_fork_phase 2\nendphase\nhs_fork_phase 2\nendphase\n"
         "hs_join_phase 2\nendphase\n",
         "B0:\n  st0 = op307\n  s0 = op320\n  v1 = op320\n  %0:-1.xyzw = op307 v1, #0x0, #0x0, #0x0\n"
         "  %0:-2.x___ = op572 %0:-1.xxxx, #0x0, #0x8\n  %0:-3.x___ = op839 %0:-2.xxxx, #0x8\n"
         "  %0:-4.x___ = op572 %0:-1.xxxx, #0x8, #0x5\n  k19:0 = op297\nB1:\n  %0:-5.x___ = op824 %0:-4.xxxx\n"
         "  %0:-6.x___ = op824 %0:-4.xxxx\nB3:\n  k30:0 = op279 k19:0\n  k19:0 = op344\nB4:\n"
         "  %0:-7.x___ = op824 %0:-4.xxxx\nB2:\n"},
    };
    ExpectHullListings(cases, std::size(cases), 14);
}

// Phases out of place end the compile as malformed (125) or, for a phase
// end without its phase, as an unmatched construct (13); what the direct
// path cannot express yet ends it as not supported (126), never as a
// program without the phase barrier or the factor writes.
TEST(HullPhases, PhasesOutOfPlaceAndUnbuiltFormsEndTheCompile) {
    struct Case {
        const char* name;
        const char* header;
        const char* body;
        int32_t code;
    };
    const Case cases[] = {
        {"a phase end without a phase", "il_hs_2_0", "endphase\n", 13},
        {"a second control-point phase", "il_hs_2_0", "hs_cp_phase\nendphase\nhs_cp_phase\nendphase\n", 125},
        {"a phase inside a phase", "il_hs_2_0", "hs_fork_phase 2\nhs_join_phase 2\nendphase\nendphase\n", 125},
        {"a phase left open", "il_hs_2_0", "hs_cp_phase\n", 125},
        {"a fork phase left open", "il_hs_2_0", "dcl_num_ocp 1\nhs_fork_phase 3\n", 125},
        {"a construct of the phase left open", "il_hs_2_0",
         "dcl_num_ocp 2\nhs_fork_phase 3\nwhileloop\nendphase\nendloop\n", 13},
        {"a phase in a vertex shader", "il_vs_2_0", "hs_cp_phase\nendphase\n", 125},
        // The wave's control point index has five bits; a control point
        // holds 32 output registers.
        {"32 output control points", "il_hs_2_0", "dcl_num_ocp 32\nhs_cp_phase\nmov o31, r0\nendphase\n", 0},
        {"33 output control points", "il_hs_2_0", "dcl_num_ocp 33\nhs_cp_phase\nendphase\n", 125},
        {"33 input control points", "il_hs_2_0", "dcl_num_icp 33\nhs_fork_phase 1\nendphase\n", 125},
        {"output register 32", "il_hs_2_0", "dcl_num_ocp 1\nhs_cp_phase\nmov o32, r0\nendphase\n", 125},
        {"input control point 31", "il_hs_2_0", "dcl_num_ocp 1\nhs_cp_phase\nmov o0, vicp[31][31]\nendphase\n", 0},
        {"input control point 32", "il_hs_2_0", "dcl_num_ocp 1\nhs_cp_phase\nmov o0, vicp[32][0]\nendphase\n", 125},
        {"input attribute 32", "il_hs_2_0", "dcl_num_ocp 1\nhs_cp_phase\nmov o0, vicp[0][32]\nendphase\n", 125},
        // Patch constants: 32 registers each way; no output outside a phase.
        {"a patch constant", "il_hs_2_0", "dcl_num_ocp 1\nhs_fork_phase 1\nmov o0, r0\nendphase\n", 0},
        {"patch constant 31", "il_hs_2_0", "dcl_num_ocp 1\nhs_join_phase 1\nmov vpc31, r0\nendphase\n", 0},
        {"patch constant 32", "il_hs_2_0", "dcl_num_ocp 1\nhs_fork_phase 1\nmov o32, r0\nendphase\n", 125},
        {"a patch constant read 32", "il_hs_2_0", "dcl_num_ocp 1\nhs_join_phase 1\nmov r0, vpc32\nendphase\n", 126},
        {"an output outside a phase", "il_hs_2_0", "dcl_num_ocp 1\nmov o0, r0\n", 126},
        // Isolines (the default domain) have edge factors only.
        {"an inside factor on isolines", "il_hs_2_0",
         "dcl_num_ocp 1\nhs_fork_phase 1\ndcl_output_inside_tessfactor o0.x___\nmov o0.x___, r0\nendphase\n", 125},
        {"an inside factor on triangles", "il_hs_2_0",
         "dcl_num_ocp 1\ndcl_ts_domain_id(1)\nhs_fork_phase 1\ndcl_output_inside_tessfactor o0.x___\n"
         "mov o0.x___, r0\nendphase\n",
         0},
    };
    for (const Case& c : cases) {
        DirectRun run(Assemble(Program(c.header, c.body)));
        EXPECT_EQ(run.code(), c.code) << c.name;
        EXPECT_FALSE(run.restarted()) << c.name;
    }
}

// The hull record carries the declared input and output control points,
// the threads a patch takes, the domain and its factor stride (none
// declared: isolines, 8 bytes).
TEST(HullPhases, TheRecordCarriesTheControlPointsAndTheFactorStride) {
    const std::string program =
        Program("il_hs_2_0", "dcl_num_icp 5\ndcl_num_ocp 3\nhs_cp_phase\nmov o0, r0\nendphase\n");
    for (uint32_t chip : {11u, 14u, 17u}) {
        ShaderOutput output{};
        ASSERT_EQ(CompileThroughEntry(Assemble(program), chip, &output), kCompileResultSuccess) << chip;
        EXPECT_EQ(output.numInputCP, 5u) << chip;
        EXPECT_EQ(output.numOutputCP, 3u) << chip;
        EXPECT_EQ(output.numThreadsPerPatch, 3u) << chip; // one per output control point
        EXPECT_EQ(output.tessFactorStride, 8u) << chip;
        EXPECT_EQ(output.tessDomain, 0u) << chip;
    }
}

// An instruction that reads a patch constant or an output control point
// twice loads it once; the next instruction loads it again (the phase may
// have written it in between).
TEST(HullPhases, PatchConstantReadsAreLoadedOncePerInstruction) {
    auto loads = [](const char* body) {
        DirectRun run(Assemble(Program("il_hs_2_0", body)));
        EXPECT_EQ(run.code(), 0) << body;
        const std::string listing = DumpIR(run.cfg());
        size_t count = 0;
        for (size_t at = listing.find("op113"); at != std::string::npos; at = listing.find("op113", at + 1)) ++count;
        return count;
    };
    EXPECT_EQ(loads("dcl_num_ocp 1\nhs_join_phase 1\nadd r0, vpc0, vpc0\nendphase\n"), 4u);
    EXPECT_EQ(loads("dcl_num_ocp 1\nhs_join_phase 1\nmov r0, vpc0\nmov o0, r0\nmov r1, vpc0\nendphase\n"), 8u);
    EXPECT_EQ(loads("dcl_num_ocp 1\nhs_join_phase 1\nadd r0, vocp[0][1], vocp[0][1]\nendphase\n"), 4u);
}

// Off-chip tessellation with the outputs written as they are made (the
// second mode, flag 0x1000): each written component is a one-dword typed
// store (528) at its byte of the patch's outputs, with the off-chip buffer's
// descriptor (dword 40 of the global table) and its offset, the entry scalar
// of marked slot 4, which the wave receives before the factors' offset.
// The newest generation, always off-chip, stores them the same way. Output
// control points are read back from the buffer (one four-component typed
// load, 519, at the bytes the store wrote) and a phase hands them over at a
// barrier after a fence on the buffer. The first mode keeps them in the
// data share and reads them there.
TEST(HullPhases, OffChipOutputsAreStoredToTheBuffer) {
    const std::string program =
        Program("il_hs_2_0", "dcl_num_ocp 1\nhs_cp_phase\nmov o0.x_z_, r0\nendphase\nhs_fork_phase 1\n"
                             "mov vpc1._y__, r0\nendphase\n");
    CompileParams params{};
    params.hwStage = 1;
    params.flags = 0x1000;
    params.userDataRegisterCount = 8; // the hull stage's reserved registers
    DirectRun offChip(Assemble(program), 14, &params);
    ASSERT_EQ(offChip.code(), 0);
    const std::string listing = DumpIR(offChip.cfg());
    std::vector<std::string> stores;
    for (size_t at = listing.find("op528"); at != std::string::npos; at = listing.find("op528", at + 1))
        stores.push_back(listing.substr(at, listing.find('\n', at) - at));
    // x and z of the control point, y of the patch constant; each store's
    // data selects its component.
    ASSERT_EQ(stores.size(), 3u) << listing;
    EXPECT_NE(stores[0].find(".xxxx, st1"), std::string::npos) << stores[0];
    EXPECT_NE(stores[1].find(".zzzz, st1"), std::string::npos) << stores[1];
    EXPECT_NE(stores[2].find(".yyyy, st1"), std::string::npos) << stores[2];
    EXPECT_EQ(listing.find("op135"), std::string::npos) << listing;
    EXPECT_EQ(offChip.cfg().MarkedSlot(SCCFG::kSlotHullOffchipOffset) != nullptr, true);
    ShaderOutput output{};
    EXPECT_EQ(CompileThroughEntry(Assemble(program), 14, &output, nullptr, &params), kCompileResultSuccess);

    // The first off-chip mode keeps the outputs in the data share until a
    // copy at the end (HullOffchipCopy tests).
    CompileParams firstMode = params;
    firstMode.flags = 8;
    DirectRun byFactors(Assemble(program), 14, &firstMode);
    EXPECT_EQ(byFactors.code(), 0);
    EXPECT_NE(DumpIR(byFactors.cfg()).find("op135"), std::string::npos);
    EXPECT_EQ(DirectRun(Assemble(program), 16).code(), 0);
    // Input control points stay in the data share; output ones come back
    // from the buffer.
    const std::string reads = Program("il_hs_2_0", "dcl_num_ocp 1\nhs_fork_phase 1\nmov r0, vicp[0][0]\nendphase\n");
    EXPECT_EQ(DirectRun(Assemble(reads), 14, &params).code(), 0);
    const std::string outputs = Program("il_hs_2_0", "dcl_num_ocp 1\nhs_fork_phase 1\nmov r0, vocp[0][0]\nendphase\n");
    DirectRun readBack(Assemble(outputs), 14, &params);
    ASSERT_EQ(readBack.code(), 0);
    const std::string back = DumpIR(readBack.cfg());
    EXPECT_NE(back.find("op519"), std::string::npos) << back;
    EXPECT_EQ(back.find("op113"), std::string::npos) << back;
    EXPECT_EQ(DirectRun(Assemble(outputs), 14).code(), 0);
    const std::string handOver =
        Program("il_hs_2_0", "dcl_num_ocp 2\nhs_cp_phase\nendphase\nhs_fork_phase 2\nendphase\n");
    DirectRun phases(Assemble(handOver), 14, &params);
    ASSERT_EQ(phases.code(), 0);
    const std::string met = DumpIR(phases.cfg());
    EXPECT_NE(met.find("op279 k22:0"), std::string::npos) << met;
    EXPECT_NE(met.find("k22:0 = op344"), std::string::npos) << met;
    // In the first mode the outputs stay in the data share until the copy
    // at the end, so a later phase reads them there.
    DirectRun firstModeRead(Assemble(outputs), 14, &firstMode);
    ASSERT_EQ(firstModeRead.code(), 0);
    EXPECT_EQ(DumpIR(firstModeRead.cfg()).find("op519"), std::string::npos);
}

} // namespace
} // namespace sc
