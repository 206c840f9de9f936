#include "LaneExports.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace sc;

namespace {

using Exports = std::vector<std::array<uint32_t, 4>>;

constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kHalf = 0x3F000000, kThree = 0x40400000;
// The default parameter a vertex stage without one sends.
constexpr std::array<uint32_t, 4> kDefaultParameter = {kOne, kOne, kOne, kOne};

// A vertex program writing its position (o0) in `body`. l0 = (1, 2, 0.5, 3),
// and r0.x = (1 < 2) is true, r0.y = (2 < 1) false: an if on r0.x takes its
// then arm, one on r0.y its else arm.
std::string VertexProgram(const std::string& body, const std::string& outputs = "dcl_output_position o0\n") {
    return "il_vs_2_0\n" + outputs +
           "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
           "lt r0, l0, l0.yxzw\n" +
           body + "endmain\nend\n";
}

// The program exports `right` lane by lane, on the direct path and the
// front-end path, on an older family and the newest.
void ExpectExports(const std::string& program, const Exports& right) {
    for (uint32_t chip : {11u, 16u})
        for (bool frontEnd : {false, true}) {
            SCOPED_TRACE(std::to_string(chip) + (frontEnd ? " front end" : " direct"));
            const LaneRun run = EvaluateOnOnePath(program, chip, frontEnd);
            ASSERT_EQ(run.code, 0) << program;
            ASSERT_TRUE(run.evaluated);
            EXPECT_EQ(run.error, "");
            EXPECT_EQ(run.exports, right) << program;
        }
}

// A vertex stage's output written under control flow is exported with what
// the program wrote last on the lane's way: the output register gets its
// join as a temporary does (the position was exported with nothing in it:
// every channel off).
TEST(StageOutputJoins, AVertexPositionWrittenUnderControlFlowIsExportedWithItsLastWrite) {
    struct Case {
        std::string body;
        std::array<uint32_t, 4> position;
    };
    const std::string loop = "mov r1, l0.xxxx\nmov o0, l0\nwhileloop\nlt r3, r1, l0.wwww\nif_logicalz r3.x\n"
                             "break\nendif\nadd r1, r1, l0.xxxx\n";
    const Case cases[] = {
        // Both arms.
        {"if_logicalnz r0.x\nmov o0, l0.wzyx\nelse\nmov o0, l0\nendif\n", {kThree, kHalf, kTwo, kOne}},
        {"if_logicalnz r0.y\nmov o0, l0.wzyx\nelse\nmov o0, l0\nendif\n", {kOne, kTwo, kHalf, kThree}},
        // One arm, over a write before the if.
        {"mov o0, l0\nif_logicalnz r0.x\nmov o0, l0.wwww\nendif\n", {kThree, kThree, kThree, kThree}},
        {"mov o0, l0\nif_logicalnz r0.y\nmov o0, l0.wwww\nendif\n", {kOne, kTwo, kHalf, kThree}},
        {"mov o0, l0\nif_logicalnz r0.y\nelse\nmov o0, l0.yyyy\nendif\n", {kTwo, kTwo, kTwo, kTwo}},
        // Round a loop: the last of three rounds writes r1 = 3.
        {(loop + "mov o0, r1\nendloop\n"), {kThree, kThree, kThree, kThree}},
        // A component at a time: one in each arm, one in a loop.
        {"mov o0, l0\nif_logicalnz r0.x\nmov o0.x___, l0.w\nelse\nmov o0._y__, l0.w\nendif\n",
         {kThree, kTwo, kHalf, kThree}},
        {"mov o0, l0\nif_logicalnz r0.y\nmov o0.x___, l0.w\nelse\nmov o0._y__, l0.w\nendif\n",
         {kOne, kThree, kHalf, kThree}},
        {(loop + "mov o0.__z_, r1\nendloop\n"), {kOne, kTwo, kThree, kThree}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ExpectExports(VertexProgram(c.body), {kDefaultParameter, c.position});
    }
}

// The same for a parameter, beside a position written outside the if.
TEST(StageOutputJoins, AVertexParameterWrittenInAnArmIsExportedWithItsLastWrite) {
    const std::string outputs = "dcl_output_position o0\ndcl_output_generic o1\n";
    const std::string body = "mov o0, l0\nmov o1, l0.xxxx\nif_logicalnz r0.x\nmov o1._y_w, l0.wwww\nendif\n";
    ExpectExports(VertexProgram(body, outputs), {{kOne, kTwo, kHalf, kThree}, {kOne, kThree, kOne, kThree}});
}

// A domain stage's outputs, and a vertex stage's distances and point size
// (the clipper's position exports, a distance's copy as a parameter), the
// same. vDomain reads 0 here, so the if takes its then arm.
TEST(StageOutputJoins, DomainOutputsAndVertexDistancesWrittenInArmsAreExportedWithTheirLastWrite) {
    const std::string domain = "il_ds_2_0\ndcl_output_position o0\ndcl_output_generic o1\n"
                               "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                               "mov o1, l0\nlt r0, vDomain.x, l0.z\nif_logicalnz r0.x\nmov o0, l0.wzyx\n"
                               "mov o1._y__, l0.w\nelse\nmov o0, l0\nendif\nendmain\nend\n";
    ExpectExports(domain, {{kOne, kThree, kHalf, kThree}, {kThree, kHalf, kTwo, kOne}});
    const std::string outputs = "dcl_output_position o0\ndcl_output_clipdistance o2\ndcl_output_pointsize o3\n";
    const std::string body = "mov o0, l0\nif_logicalnz r0.y\nmov o2.x___, l0.w\nmov o3.x___, l0.w\nelse\n"
                             "mov o2.x___, l0.y\nmov o3.x___, l0.y\nendif\n";
    const std::array<uint32_t, 4> two = {kTwo, 0, 0, 0};
    ExpectExports(VertexProgram(body, outputs), {{kOne, kTwo, kHalf, kThree}, two, two, two});
}

// An output and a temporary given one value (the value form makes the two
// moves one definition) and each completed in another arm of an if or a
// switch keep their own arms' writes on the front-end path too: their
// joins' component phis that merge that one definition on every way were
// taken for components of one merge, and the two registers shared a value
// (the temporary lost its write). r8.x is 0: the else arm and the default
// case run.
TEST(StageOutputJoins, AnOutputAndATemporaryOfOneValueKeepTheirOwnArmsWrites) {
    const std::string start = "mov o0, l0\nmov r1, l0\nftoi r8, l0.zzzz\n";
    const std::string arms[] = {
        "if_logicalnz r8.x\nadd o0.x___, l0.yyyy, l0.yyyy\nelse\nmul r1._y__, l0.xxxx, l0.zzzz\nendif\n",
        "switch r8.x\ncase 1\nadd o0.x_z_, l0.yyyy, l0.wwww\nbreak\ndefault\nmul r1._y__, l0.xxxx, l0.zzzz\nbreak\n"
        "endswitch\n",
    };
    const std::array<uint32_t, 4> output = {kOne, kTwo, kHalf, kThree}, temporary = {kOne, kHalf, kHalf, kThree};
    for (const std::string& arm : arms) {
        SCOPED_TRACE(arm);
        ExpectExports(VertexProgram(start + arm + "mov o1, r1\n", "dcl_output_position o0\ndcl_output_generic o1\n"),
                      {output, temporary});
        ExpectExports("il_ps_2_0\ndcl_output_generic o0\ndcl_output_generic o1\n"
                      "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n" +
                          start + arm + "mov o1, r1\nendmain\nend\n",
                      {output, temporary});
    }
}

// An export or local stage sends its outputs to the next stage from the end
// of the program too: after the SSA steps no channel of a ring export or a
// data-share output store reads the undefined default, and each channel of
// the ring export reads the join's phi.
TEST(StageOutputJoins, ExportAndLocalStageOutputsWrittenInArmsAreSentFromTheJoin) {
    struct Case {
        uint32_t hardwareStage;
        uint32_t chip;
    };
    // The export stage on both families; the local stage on the newest,
    // whose first half of the merged program writes the data share.
    for (const Case c : {Case{2, 11}, Case{2, 16}, Case{0, 16}}) {
        SCOPED_TRACE(std::to_string(c.hardwareStage) + " on " + std::to_string(c.chip));
        StageRun run(VertexProgram("if_logicalnz r0.x\nmov o0, l0.wzyx\nelse\nmov o0, l0\nendif\n"), c.chip, false);
        CompileParams params{};
        params.hwStage = c.hardwareStage;
        params.userDataRegisterCount = 12;
        run.input.params = &params;
        struct Seen {
            Compiler* compiler;
            bool checked = false;
            uint32_t sends = 0, fromPhis = 0, fromDefault = 0;
        } seen{run.compiler};
        run.compiler->SetCompileRecorder(
            [](void* opaque, const char* step, bool) {
                auto* s = static_cast<Seen*>(opaque);
                if (s->checked || std::strcmp(step, "wide phi splitting") != 0) return;
                s->checked = true;
                std::set<const SCOperand*> undefined, defaults, phis;
                SCCFG* cfg = s->compiler->MachineCFG();
                for (SCBlock* b = cfg->FirstBlock(); b; b = b->NextBlock())
                    for (SCInst* inst = b->FirstInst(); inst; inst = inst->NextInBlock()) {
                        if (inst->opcode == 325) undefined.insert(inst->GetDst(0));
                        if (inst->opcode == 307 && inst->SrcSlotCount() > 0 && undefined.count(inst->GetSrcOperand(0)))
                            defaults.insert(inst->GetDst(0));
                        if (inst->IsPhi()) phis.insert(inst->GetDst(0));
                    }
                for (SCBlock* b = cfg->FirstBlock(); b; b = b->NextBlock())
                    for (SCInst* inst = b->FirstInst(); inst; inst = inst->NextInBlock()) {
                        if (inst->opcode != 278 && !inst->IsDataShare()) continue;
                        ++s->sends;
                        for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
                            s->fromDefault +=
                                defaults.count(inst->GetSrcOperand(i)) + undefined.count(inst->GetSrcOperand(i));
                            if (inst->opcode == 278) s->fromPhis += phis.count(inst->GetSrcOperand(i));
                        }
                    }
            },
            &seen);
        ASSERT_EQ(run.compiler->RunGuarded([&] {
            run.compiler->ExpandStage(&run.input);
            run.compiler->FinishStage(&run.input);
        }),
                  0);
        ASSERT_TRUE(seen.checked);
        EXPECT_GT(seen.sends, 0u);
        EXPECT_EQ(seen.fromDefault, 0u);
        if (c.hardwareStage == 2) EXPECT_EQ(seen.fromPhis, 4u);
    }
}

} // namespace
