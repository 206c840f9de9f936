// A geometry stage's primitive index on the front-end path: the id the wave
// starts with in v2, beside its vertex offsets, lane by lane on an older
// family and the newest (whose offsets are packed two to a register); and
// its instance id, 0 in a stage without an instance count, whatever the
// wave's registers hold. A hull stage's id in v0 and a domain stage's in v3
// give what the direct path gives the same program reading the id as a
// literal; a pixel stage's wave has none.
#include "LaneExports.h"
#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

using namespace sc;

namespace {

std::string GeometryProgram(const std::string& body) {
    return "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
           "dcl_max_output_vertex_count(3)\ndcl_output_position o0\n"
           "dcl_literal l0, 0x00000010, 0x00000020, 0x00000030, 0x00000040\n" +
           body + "endmain\nend\n";
}

TEST(PrimitiveIndexValues, EachVertexWritesTheWavesPrimitiveId) {
    struct Case {
        const char* body;
        // The position of each vertex emitted, from the primitive id.
        std::array<uint32_t, 4> (*vertex[2])(uint32_t id);
    };
    const Case cases[] = {
        {"mov o0, vPrimIndex\nemit\n",
         {[](uint32_t id) {
              return std::array<uint32_t, 4>{id, id, id, id};
          },
          nullptr}},
        {"iadd o0, vPrimIndex, l0\nemit\nishl o0, vPrimIndex.x, l0.wzyx\nemit\n",
         {[](uint32_t id) {
              return std::array<uint32_t, 4>{id + 0x10, id + 0x20, id + 0x30, id + 0x40};
          },
          [](uint32_t id) {
              return std::array<uint32_t, 4>{id << (0x40 & 31), id << (0x30 & 31), id << (0x20 & 31),
                                             id << (0x10 & 31)};
          }}},
    };
    const auto geometry = [](StageRun& run) { run.compiler->SetStageEntry(kTableGeometryOutput, &run.output); };
    for (const Case& c : cases) {
        for (uint32_t id : {3u, 0x2345u}) {
            // The id in v2; the registers around it hold values no read of
            // the id should find.
            const auto seed = [&](SCEvaluator& e) {
                e.SetRegister(0, 0xBAD00000u | 0xBAD00001ull << 32);
                e.SetRegister(2, id | 0xBAD00003ull << 32);
            };
            for (uint32_t chip : {11u, 16u}) {
                SCOPED_TRACE(std::string(c.body) + " chip " + std::to_string(chip) + " id " + std::to_string(id));
                const LaneRun run =
                    EvaluateOnOnePath(GeometryProgram(c.body), chip, true, geometry, seed, "wide phi splitting");
                ASSERT_EQ(run.code, 0);
                ASSERT_TRUE(run.evaluated);
                EXPECT_EQ(run.error, "");
                for (uint32_t v = 0; v < 2 && c.vertex[v]; ++v) {
                    const std::array<uint32_t, 4> want = c.vertex[v](id);
                    for (uint32_t k = 0; k < 4; ++k) {
                        const auto at = run.ring.find({0, v, k});
                        ASSERT_NE(at, run.ring.end()) << "vertex " << v << " component " << k;
                        EXPECT_EQ(at->second, want[k]) << "vertex " << v << " component " << k;
                    }
                }
            }
        }
    }
}

TEST(PrimitiveIndexValues, WithoutAnInstanceCountTheInstanceIdIsZero) {
    const auto geometry = [](StageRun& run) { run.compiler->SetStageEntry(kTableGeometryOutput, &run.output); };
    // Every register the hardware could put an id in holds a value.
    const auto seed = [](SCEvaluator& e) {
        for (uint32_t r = 0; r < 8; r += 2) e.SetRegister(r, (0x100u + r) | static_cast<uint64_t>(0x101u + r) << 32);
    };
    for (uint32_t chip : {11u, 16u}) {
        SCOPED_TRACE("chip " + std::to_string(chip));
        const LaneRun run = EvaluateOnOnePath(GeometryProgram("iadd o0, vInstanceID.wzyx, l0\nemit\n"), chip, true,
                                              geometry, seed, "wide phi splitting");
        ASSERT_EQ(run.code, 0);
        ASSERT_TRUE(run.evaluated);
        EXPECT_EQ(run.error, "");
        for (uint32_t k = 0; k < 4; ++k) {
            const auto at = run.ring.find({0, 0, k});
            ASSERT_NE(at, run.ring.end()) << "component " << k;
            EXPECT_EQ(at->second, 0x10u * (k + 1)) << "component " << k;
        }
    }
}

// The id reaches what the stage writes as the literal `id` would on the
// direct path (which hands a program reading the id to the front end).
TEST(PrimitiveIndexValues, HullAndDomainStagesReadTheWavesPrimitiveId) {
    struct Case {
        const char* header;
        const char* body; // reads the id as "ID"
        // The wave register holding the id, the chips run.
        uint32_t reg;
        uint32_t chips[2];
    };
    const Case cases[] = {
        {"il_vs_2_0\ndcl_output_position o0\ndcl_output_generic o1\n",
         "mov o0, ID\niadd o1, ID.wzyx, l0\n",
         2,
         {11, 16}},
        {"il_hs_2_0\ndcl_num_ocp 3\n", "hs_cp_phase\nmov o2.x_z_, ID\niadd o1, ID.wzyx, l0\nendphase\n", 0, {11, 14}},
        {"il_ds_2_0\ndcl_output_position o0\ndcl_output_generic o1\n",
         "mov o0, ID\niadd o1, ID.wzyx, l0\n",
         3,
         {11, 16}},
    };
    constexpr uint32_t kLayoutBuffer = 4103;
    const auto hull = [](StageRun& run) {
        if (run.compiler->CurrentStage() == kStageHull) run.compiler->SetStageEntry(kTableHullOutput, &run.output);
    };
    const auto replaced = [](std::string text, const std::string& by) {
        for (size_t at = text.find("ID"); at != std::string::npos; at = text.find("ID", at + by.size()))
            text.replace(at, 2, by);
        return text;
    };
    for (const Case& c : cases) {
        for (uint32_t id : {5u, 0x12345u}) {
            const std::string literals = "dcl_literal l0, 0x00000010, 0x00000020, 0x00000030, 0x00000040\n"
                                         "dcl_literal l1, " +
                                         std::to_string(id) + ", " + std::to_string(id) + ", " + std::to_string(id) +
                                         ", " + std::to_string(id) + "\n";
            const std::string program = c.header + literals + replaced(c.body, "vPrimIndex") + "endmain\nend\n";
            const std::string reference = c.header + literals + replaced(c.body, "l1") + "endmain\nend\n";
            // The id in its register; every other one the wave could hold
            // it in has a value no read of the id should find.
            const auto seed = [&](SCEvaluator& e) {
                for (uint32_t r = 0; r < 8; ++r) e.SetRegister(r, r == c.reg ? id : 0xBAD00000u + r);
                for (const int32_t user : {4, 12}) e.SetDescriptorRegister(user, kLayoutBuffer);
                e.SetConstantBuffer(kLayoutBuffer, {3, 3, 16, 48, 64, 96, 0, 0});
            };
            for (uint32_t chip : c.chips) {
                SCOPED_TRACE(program + " chip " + std::to_string(chip));
                const LaneRun direct = EvaluateOnOnePath(reference, chip, false, hull, seed);
                const LaneRun frontEnd = EvaluateOnOnePath(program, chip, true, hull, seed);
                ASSERT_EQ(direct.code, 0);
                ASSERT_EQ(frontEnd.code, 0);
                ASSERT_TRUE(direct.evaluated && frontEnd.evaluated);
                EXPECT_EQ(frontEnd.error, "");
                EXPECT_EQ(frontEnd.exports, direct.exports);
                EXPECT_EQ(frontEnd.dataShare, direct.dataShare);
                EXPECT_FALSE(direct.exports.empty() && (direct.dataShare.empty() || direct.dataShare[0].empty()));
            }
        }
    }
}

TEST(PrimitiveIndexValues, APixelStageHasNoneToRead) {
    const std::string program = "il_ps_2_0\ndcl_output_generic o0\nmov o0, vPrimIndex\nendmain\nend\n";
    for (uint32_t chip : {11u, 16u})
        EXPECT_EQ(CompileToCode(program, chip, true).code, CompileSession::kErrorUnsupportedConstruct) << chip;
}

// On the newest family a local stage's wave holds its vertex id where the
// primitive id's slot points (v2): that compile ends with an error, never
// with code reading the vertex id as the index. (Today it ends before the
// read, at the local stage's data-share declaration, which the front end
// does not translate.) The hardware vertex stage reads its id on every
// family.
TEST(PrimitiveIndexValues, TheNewestLocalStageHasNoneToRead) {
    const std::string program = "il_vs_2_0\ndcl_raw_uav_id(0)\ndcl_literal l0, 4, 0, 0, 0\n"
                                "uav_raw_store_id(0) mem0.x___, l0.x, vPrimIndex.x\nendmain\nend\n";
    struct Case {
        uint32_t chip;
        uint32_t hwStage;
        bool compiles;
    };
    const Case cases[] = {{16, 0, false}, {16, 4, true}, {14, 4, true}, {11, 4, true}};
    for (const Case& c : cases) {
        CompileParams params{};
        params.hwStage = c.hwStage;
        params.userDataRegisterCount = 12;
        const StageCode run = CompileToCode(program, c.chip, true, [&](StageRun& r) { r.input.params = &params; });
        EXPECT_EQ(run.code == 0, c.compiles) << "chip " << c.chip << " stage " << c.hwStage;
        EXPECT_EQ(run.words.empty(), !c.compiles) << "chip " << c.chip << " stage " << c.hwStage;
    }
}

} // namespace
