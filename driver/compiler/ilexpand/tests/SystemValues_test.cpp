// The system values of the compute and domain stages on the direct path:
// each is computed from the registers the wave starts with, and runs (one
// lane, the evaluator) to what the IL register means.
#include "DirectRun.h"
#include "SCEvaluator.h"

#include "frontend/CFG.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCShaderInfoCS.h"
#include "ir/SCShaderInfoPS.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <map>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpcodeInputDefinition = 320;
constexpr int32_t kTypeThreadId = 78;
constexpr int32_t kTypeGroupId = 82;
constexpr uint32_t kInternalBuffer = 4103;

using Vec = std::array<uint32_t, 4>;

// The system-value definition of the register table type in the entry
// block, null when there is none.
SCInst* Definition(DirectRun& run, int32_t type) {
    for (SCInst* inst = run.cfg().MainFuncEntry()->FirstInst(); inst; inst = inst->NextInBlock()) {
        auto* def = dynamic_cast<SCInstInternalOp0*>(inst);
        if (def && inst->opcode == kOpcodeInputDefinition && def->op0ArgB == static_cast<uint32_t>(type)) return inst;
    }
    return nullptr;
}

// The program's temporaries r0 .. r(count-1) after one lane ran it, the
// wave's vector registers from v0 on and the group id as given.
void RunLane(DirectRun& run, const std::vector<uint32_t>& vectors, const Vec& groupId,
             const std::map<uint32_t, std::vector<uint32_t>>& buffers, uint32_t count, std::vector<Vec>* temps) {
    ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
    ASSERT_FALSE(run.restarted()) << run.construct();
    ASSERT_EQ(run.cfg().Verify(), "");
    SCEvaluator evaluator;
    for (uint32_t i = 0; i < vectors.size(); ++i) evaluator.SetRegister(static_cast<int32_t>(i), vectors[i]);
    if (SCInst* gid = Definition(run, kTypeGroupId))
        evaluator.SetDwords(gid->GetDst(0), {groupId[0], groupId[1], groupId[2]});
    for (const auto& [id, dwords] : buffers) evaluator.SetConstantBuffer(id, dwords);
    for (SCBlock* block = run.cfg().FirstBlock(); block; block = block->NextBlock()) {
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            if (inst->GetDstCount() == 0 || inst->GetDst(0)->kind != OPERAND_VALUE_REF) continue;
            ASSERT_TRUE(evaluator.RunInst(*inst)) << inst->opcode << ": " << evaluator.Error();
        }
    }
    for (uint32_t r = 0; r < count; ++r)
        temps->push_back(evaluator.Vector(run.compiler().GetFrontEndCFG()->FindOrCreateVReg(0, r, 0)));
}

// The components each value defines; the others are left unwritten.
const char* const kReadEveryId = "mov r0, vTidInGrp\n"
                                 "mov r1.x___, vTidInGrpFlat.x\n"
                                 "mov r2.xyz_, vAbsTid\n"
                                 "mov r3.x___, vAbsTidFlat.x\n"
                                 "mov r4, vThreadGrpId\n"
                                 "mov r5.x___, vThreadGrpIdFlat.x\n";

// Thread (5, 3, 1) of group (2, 4, 6) in each group shape; the group counts
// declared or given by the driver in its own constant buffer.
TEST(SystemValues, ComputeIdsFollowTheGroupShape) {
    struct Case {
        const char* what;
        const char* declarations;
        Vec tid; // what the thread id's registers hold
        Vec expect[6];
    };
    const Case cases[] = {
        {"8 x 4 x 2, counts declared",
         "dcl_num_thread_per_group 8, 4, 2\ndcl_total_num_thread_group 3, 5, 7\n",
         {5, 3, 1, 0},
         {{5, 3, 1, 0}, {61, 0, 0, 0}, {21, 19, 13, 0}, {104 * 64 + 61, 0, 0, 0}, {2, 4, 6, 0}, {104, 0, 0, 0}}},
        {"8 x 4 x 2, counts from the driver",
         "dcl_num_thread_per_group 8, 4, 2\n",
         {5, 3, 1, 0},
         {{5, 3, 1, 0}, {61, 0, 0, 0}, {21, 19, 13, 0}, {104 * 64 + 61, 0, 0, 0}, {2, 4, 6, 0}, {104, 0, 0, 0}}},
        // Without the group's shape, its size comes from the driver too.
        {"8 x 4 x 2 from the driver, counts too",
         "",
         {5, 3, 1, 0},
         {{5, 3, 1, 0}, {61, 0, 0, 0}, {21, 19, 13, 0}, {104 * 64 + 61, 0, 0, 0}, {2, 4, 6, 0}, {104, 0, 0, 0}}},
        // A dimension one thread wide has id 0 along it, whatever its
        // register holds.
        {"64 x 1 x 1",
         "dcl_num_thread_per_group 64\n",
         {5, 77, 99, 0},
         {{5, 0, 0, 0}, {5, 0, 0, 0}, {2 * 64 + 5, 4, 6, 0}, {104 * 64 + 5, 0, 0, 0}, {2, 4, 6, 0}, {104, 0, 0, 0}}},
    };
    const std::map<uint32_t, std::vector<uint32_t>> counts = {{kInternalBuffer, {3, 5, 7, 0, 8, 4, 2, 0}}};
    for (const Case& c : cases) {
        DirectRun run(Assemble(Program("il_cs_2_0", std::string(c.declarations) + kReadEveryId)));
        std::vector<Vec> temps;
        ASSERT_NO_FATAL_FAILURE(RunLane(run, {c.tid[0], c.tid[1], c.tid[2]}, {2, 4, 6, 0}, counts, 6, &temps))
            << c.what;
        for (uint32_t r = 0; r < 6; ++r) EXPECT_EQ(temps[r], c.expect[r]) << c.what << ": r" << r;
        auto* info = dynamic_cast<SCShaderInfoCS*>(run.compiler().ShaderInfo());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->tidigCompCnt, 2u) << c.what;
        EXPECT_EQ(info->tgidXEnable + info->tgidYEnable + info->tgidZEnable, 3) << c.what;
        if (c.declarations[0] != '\0') {
            EXPECT_EQ(info->numThreadX * info->numThreadY * info->numThreadZ, 64u) << c.what;
        }
    }
}

// Each value is made once, however often it is read, and a program that
// reads only the thread id takes no group id and no scalar registers.
TEST(SystemValues, EachIdIsMadeOnceAndOnlyWhenRead) {
    DirectRun run(Assemble(Program("il_cs_2_0", "dcl_num_thread_per_group 8, 8, 1\n"
                                                "iadd r0, vTidInGrp, vTidInGrp\n"
                                                "iadd r1.x___, vTidInGrpFlat.x, vTidInGrpFlat.x\n"
                                                "mov r2.x___, vTidInGrpFlat.x\n")));
    ASSERT_EQ(run.code(), 0);
    uint32_t definitions = 0, multiplyAdds = 0;
    for (SCBlock* block = run.cfg().FirstBlock(); block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            definitions += inst->opcode == kOpcodeInputDefinition ? 1 : 0;
            multiplyAdds += inst->opcode == 773 ? 1 : 0;
        }
    EXPECT_EQ(definitions, 2u); // the frame's first scalar input and the thread id
    EXPECT_EQ(multiplyAdds, 2u);
    EXPECT_NE(Definition(run, kTypeThreadId), nullptr);
    EXPECT_EQ(Definition(run, kTypeGroupId), nullptr);
    auto* info = dynamic_cast<SCShaderInfoCS*>(run.compiler().ShaderInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->tgidXEnable, 0);
    EXPECT_EQ(info->numThreadX, 8u);
    EXPECT_EQ(info->numThreadY, 8u);
    EXPECT_EQ(info->numThreadZ, 1u);
    std::vector<Vec> temps;
    ASSERT_NO_FATAL_FAILURE(RunLane(run, {3, 6, 0}, {}, {}, 3, &temps));
    EXPECT_EQ(temps[0], (Vec{6, 12, 0, 0}));
    EXPECT_EQ(temps[1][0], 2u * (3 + 6 * 8));
    EXPECT_EQ(temps[2][0], 3u + 6 * 8);
}

// Through the compile entry: the record gives the driver the group's shape
// and enables the thread-id components and group-id registers the shader's
// ids are computed from.
TEST(SystemValues, ComputeRecordCarriesTheGroupShapeAndIdEnables) {
    const std::vector<uint32_t> tokens =
        Assemble(Program("il_cs_2_0", "dcl_num_thread_per_group 16, 4, 2\n"
                                      "iadd r0.x___, vAbsTidFlat.x, vTidInGrpFlat.x\n"));
    for (uint32_t chip : {11u, 14u, 17u}) {
        ShaderOutput output{};
        uint32_t restarts = 0;
        ASSERT_EQ(CompileThroughEntry(tokens, chip, &output, &restarts), kCompileResultSuccess) << chip;
        EXPECT_EQ(restarts, 0u) << chip;
        EXPECT_EQ(output.NumThreadX, 16u) << chip;
        EXPECT_EQ(output.NumThreadY, 4u) << chip;
        EXPECT_EQ(output.NumThreadZ, 2u) << chip;
        const uint32_t word = output.COMPUTE_PGM_RSRC2;
        EXPECT_EQ((word >> 7) & 7u, 7u) << chip; // group id x, y, z
        EXPECT_EQ((word >> 11) & 3u, 2u) << chip; // thread id x, y, z
        EXPECT_EQ((word >> 1) & 31u, output.userSgprCount) << chip;
    }
}

// The domain location: u and v from the wave's first two vector registers,
// the third coordinate 1 - (u + v).
TEST(SystemValues, DomainLocationCompletesTheBarycentricCoordinates) {
    const float samples[][2] = {{0.25f, 0.5f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.125f, 0.75f}};
    for (const auto& uv : samples) {
        DirectRun run(Assemble(Program("il_ds_2_0", "dcl_output_position o0\nmov r0, vDomain\nmov o0, r0\n")));
        std::vector<Vec> temps;
        ASSERT_NO_FATAL_FAILURE(
            RunLane(run, {std::bit_cast<uint32_t>(uv[0]), std::bit_cast<uint32_t>(uv[1])}, {}, {}, 1, &temps));
        EXPECT_EQ(std::bit_cast<float>(temps[0][0]), uv[0]);
        EXPECT_EQ(std::bit_cast<float>(temps[0][1]), uv[1]);
        EXPECT_EQ(std::bit_cast<float>(temps[0][2]), 1.0f - (uv[0] + uv[1]));
    }
}

// The pixel stage's front face and coverage mask: a move of the register
// the wave receives each in, which the pixel record enables; one definition
// however often the program reads it.
TEST(SystemValues, FrontFaceAndCoverageReadTheirRegisters) {
    for (const char* name : {"vFace", "vCoverageMask"}) {
        const std::string body = std::string("dcl_output_generic o0\nmov r0, ") + name + ".x\niadd r1, " + name +
                                 ".x, " + name + ".x\nmov o0, r1\n";
        DirectRun run(Assemble(Program("il_ps_2_0", body)));
        std::vector<Vec> temps;
        ASSERT_NO_FATAL_FAILURE(RunLane(run, {0x1234u}, {}, {}, 2, &temps)) << name;
        EXPECT_EQ(temps[0], (Vec{0x1234u, 0x1234u, 0x1234u, 0x1234u})) << name;
        EXPECT_EQ(temps[1][0], 0x2468u) << name;
        uint32_t definitions = 0;
        for (SCInst* inst = run.cfg().MainFuncEntry()->FirstInst(); inst; inst = inst->NextInBlock())
            definitions += inst->opcode == kOpcodeInputDefinition && inst->GetDst(0)->kind == OPERAND_VECTOR_REG;
        EXPECT_EQ(definitions, 1u) << name;
        auto* info = dynamic_cast<SCShaderInfoPS*>(run.compiler().ShaderInfo());
        ASSERT_NE(info, nullptr);
        const bool face = std::string(name) == "vFace";
        EXPECT_EQ(info->frontFace, face) << name;
        EXPECT_EQ(info->sampleCoverage, !face) << name;
    }
}

// A system value of another stage names nothing the wave receives.
TEST(SystemValues, ValuesOfAnotherStageAreRefused) {
    const struct {
        const char* header;
        const char* body;
    } cases[] = {
        {"il_ps_2_0", "mov r0, vAbsTidFlat\n"},
        {"il_vs_2_0", "mov r0, vTidInGrp\n"},
        {"il_cs_2_0", "dcl_num_thread_per_group 8\nmov r0, vDomain\n"},
        {"il_vs_2_0", "mov r0, vFace\n"},
    };
    for (const auto& c : cases) {
        DirectRun run(Assemble(Program(c.header, c.body)));
        EXPECT_FALSE(run.restarted()) << c.body;
        EXPECT_EQ(run.code(), CompileSession::kErrorUnsupportedConstruct) << c.body;
    }
}

} // namespace
} // namespace sc
