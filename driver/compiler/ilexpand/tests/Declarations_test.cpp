// Declarations record the stage's facts on its graph, and refuse what the
// hardware cannot hold.
#include "DirectRun.h"
#include "IRTestHarness.h"
#include "frontend/CFG.h"
#include "frontend/StageDeclarations.h"
#include "ir/ObjectDescriptor.h"
#include "ir/SCShaderInfo.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

// A program of the stage with raw declaration words placed before its end,
// for declarations the text form does not write.
std::vector<uint32_t> WithWords(const char* header, const std::string& body, const std::vector<uint32_t>& words) {
    std::vector<uint32_t> tokens = Assemble(Program(header, body));
    // The program ends with endmain and end, one word each.
    tokens.insert(tokens.end() - 2, words.begin(), words.end());
    return tokens;
}

struct Case {
    const char* name;
    const char* header;
    const char* body;
    int32_t code;
};

// Each error code at its edge: the last value accepted, the first refused.
// The family of chip 14 holds 16384 dwords of data share (65536 bytes).
TEST(Declarations, LimitsAndMalformedDeclarations) {
    const Case cases[] = {
        {"last resource id", "il_ps_2_0",
         "dcl_resource_id(127)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n", 0},
        {"resource id past the limit", "il_ps_2_0",
         "dcl_resource_id(128)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n", 5},
        {"local data share filled", "il_cs_2_0", "dcl_lds_id(0) 32768\ndcl_lds_id(1) 32768\n", 0},
        {"sizes round up to eight bytes, to the limit", "il_cs_2_0", "dcl_lds_id(0) 32768\ndcl_lds_id(1) 32761\n", 0},
        {"local data share one byte over", "il_cs_2_0", "dcl_lds_id(0) 32768\ndcl_lds_id(1) 32769\n", 20},
        {"structured regions count whole", "il_cs_2_0", "dcl_struct_lds_id(0) 16384, 4\ndcl_lds_id(1) 8\n", 20},
        {"a region past any data share", "il_cs_2_0", "dcl_struct_lds_id(0) 65536, 65536\n", 20},
        {"global data share filled", "il_cs_2_0", "dcl_gds_id(0) 65536\n", 0},
        {"global data share over", "il_cs_2_0", "dcl_gds_id(0) 65537\n", 29},
        {"three group dimensions", "il_cs_2_0", "dcl_num_thread_per_group 8, 8, 1\n", 0},
        {"four group dimensions", "il_cs_2_0", "dcl_num_thread_per_group 8, 8, 1, 1\n", 13},
        {"four total group dimensions", "il_cs_2_0", "dcl_total_num_thread_group 1, 1, 1, 1\n", 13},
        {"stream after an output", "il_gs_2_0", "dcl_output_generic o0\ndcl_stream 1\n", 22},
        {"stream before the outputs", "il_gs_2_0", "dcl_stream 1\ndcl_output_generic o0\n", 0},
        {"stream in a vertex shader", "il_vs_2_0", "dcl_stream 1\n", 13},
        {"literal declared again alike", "il_ps_2_0", "dcl_literal l1, 1, 2, 3, 4\ndcl_literal l1, 1, 2, 3, 4\n", 0},
        {"literal declared again otherwise", "il_ps_2_0", "dcl_literal l1, 1, 2, 3, 4\ndcl_literal l1, 1, 2, 3, 5\n",
         36},
        {"matching wave size", "il_cs_2_0", "dcl_wavesize 64\n", 0},
        {"other wave size", "il_cs_2_0", "dcl_wavesize 32\n", 38},
    };
    for (const Case& c : cases) {
        DirectRun run(Assemble(Program(c.header, c.body)));
        int32_t code = run.restarted() ? -1 : run.code();
        // A compile stage's own refusals (126) come after the declarations.
        if (code == 126 && c.code == 0) code = 0;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST(Declarations, FactsReachTheStageGraph) {
    {
        DirectRun run(Assemble(Program("il_cs_2_0", "dcl_lds_size_per_thread 3\ndcl_num_thread_per_group 64\n"
                                                    "dcl_lds_id(1) 5\ndcl_lds_id(1) 100\n"
                                                    "dcl_struct_lds_id(2) 12, 3\n")));
        const StageDeclarations& d = run.compiler().GetFrontEndCFG()->Declarations();
        EXPECT_EQ(d.groupDims[0], 64u);
        EXPECT_EQ(d.groupDims[1], 1u);
        EXPECT_EQ(d.threadsPerGroup, 64u);
        // 3 dwords for each of 64 threads, 5 bytes as 8, the repeated id
        // adds nothing, 36 bytes as 40.
        EXPECT_EQ(d.ldsBytes, 3 * 4 * 64 + 8 + 40);
        EXPECT_EQ(d.ldsDwordsPerThread, 3u + 3u);
        EXPECT_EQ(d.lds.Count(), 3u);
    }
    {
        DirectRun run(Assemble(Program("il_cs_2_0", "dcl_max_thread_per_group 65\n")));
        EXPECT_EQ(run.compiler().GetFrontEndCFG()->Declarations().threadsPerGroup, 128u);
    }
    {
        DirectRun run(Assemble(Program("il_gs_2_0", "dcl_output_topology_triangle_strip\ndcl_stream 2\n"
                                                    "dcl_output_topology_line_strip\n")));
        const StageDeclarations& d = run.compiler().GetFrontEndCFG()->Declarations();
        EXPECT_EQ(d.outputTopology[0], 2u);
        EXPECT_EQ(d.outputTopology[2], 1u);
        EXPECT_EQ(d.currentStream, 2);
    }
    {
        DirectRun run(Assemble(
            Program("il_ps_2_0", "dcl_resource_id(3)_type(2d)_fmtx(sint)_fmty(sint)_fmtz(sint)_fmtw(sint)\n")));
        const StageDeclarations& d = run.compiler().GetFrontEndCFG()->Declarations();
        EXPECT_TRUE(d.resourceDeclared[3]);
        EXPECT_EQ(d.resources[3].resourceClass, 3u);
        EXPECT_EQ(d.resources[3].coordinateMode, 1u);
    }
}

// Constant registers the program defines become one value each in the
// entry block; a boolean holds its value in every component.
TEST(Declarations, DefinedConstants) {
    struct Case {
        const char* name;
        const char* body;
        int32_t code;
        const char* listing;
    };
    const Case cases[] = {
        {"float constant read", "def c0, 1.0, 2.0, 0.5, 0.0\nadd r0, c0, c0.y\n", 0,
         "B0:\n  st0 = op307\n  s0 = op320\n  %2:0.xyzw = op307 #0x3f800000, #0x40000000, #0x3f000000, #0x0\n"
         "B1:\n  %0:0.xyzw = op540 %2:0.xyzw, %2:0.yyyy\n"
         "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"boolean constant", "defb b1, 1\nmov r0, b1\n", 0,
         "B0:\n  st0 = op307\n  s0 = op320\n  %3:1.xyzw = op307 #0x1, #0x1, #0x1, #0x1\n"
         "B1:\n  %0:0.xyzw = op824 %3:1.xyzw\n"
         "B2:\n  k17:0 = op277 #0x0, #0x0, #0x0, #0x0\n"},
        {"defined again alike", "def c0, 1.0, 2.0, 0.5, 0.0\ndef c0, 1.0, 2.0, 0.5, 0.0\n", 0, nullptr},
        {"defined again otherwise", "def c0, 1.0, 2.0, 0.5, 0.0\ndef c0, 1.0, 2.0, 0.5, 1.0\n", 13, nullptr},
    };
    for (const Case& c : cases) {
        DirectRun run(Assemble(Program("il_ps_2_0", c.body)));
        ASSERT_EQ(run.code(), c.code) << c.name;
        EXPECT_FALSE(run.restarted()) << c.name;
        if (c.listing) {
            EXPECT_EQ(DumpIR(run.cfg()), c.listing) << c.name;
            EXPECT_EQ(run.cfg().Verify(), "") << c.name;
        }
    }
}

// Bit 0 allows refactoring; bit 4 lets 16-bit data fall back to 32 bits,
// which the stage's information carries to the machine stages.
TEST(Declarations, GlobalFlagsMarkTheGraphAndTheStage) {
    for (uint32_t control : {0u, 1u, 0x10u, 0x11u}) {
        std::vector<uint32_t> tokens = Assemble(Program("il_ps_2_0", "dcl_global_flags\n"));
        for (uint32_t& token : tokens) {
            if ((token & 0xFFFFu) == 349) {
                token |= control << 16;
                break;
            }
        }
        DirectRun run(tokens);
        ASSERT_EQ(run.code(), 0) << control;
        EXPECT_EQ((run.compiler().GetFrontEndCFG()->Flags() >> 25) & 1u, control & 1u) << control;
        EXPECT_EQ(run.compiler().GetFrontEndCFG()->Declarations().globalFlags, control) << control;
        EXPECT_EQ(run.compiler().GetFrontEndCFG()->Flags2(), (control & 0x10u) ? CFG::kFlag2HalfFallback : 0u)
            << control;
        EXPECT_EQ(run.compiler().ShaderInfo()->halfDataFallback, (control & 0x10u) != 0) << control;
    }
}

TEST(Declarations, UnorderedAccessViews) {
    DirectRun run(Assemble(Program("il_cs_2_0", "dcl_uav_id(3)\ndcl_raw_uav_id(1023)\ndcl_struct_uav_id(2) 16\n")));
    ASSERT_EQ(run.code(), 0);
    const StageDeclarations& decl = run.compiler().GetFrontEndCFG()->Declarations();
    EXPECT_TRUE(decl.uavDeclared[3]);
    EXPECT_EQ(decl.uavs[3].kind, 3u);
    EXPECT_TRUE(decl.uavDeclared[1023]);
    EXPECT_EQ(decl.uavs[1023].kind, 1u);
    EXPECT_TRUE(decl.uavDeclared[2]);
    EXPECT_EQ(decl.uavs[2].kind, 2u);
    EXPECT_EQ(decl.uavs[2].strideDwords, 4u);
    EXPECT_FALSE(decl.uavDeclared[0]);
    // Past the last view the table holds.
    DirectRun past(Assemble(Program("il_cs_2_0", "dcl_raw_uav_id(1024)\n")));
    EXPECT_EQ(past.code(), 5);
}

// The newer view declarations carry their format, or their stride and
// maximum, in the words after the token; the next declaration still reads.
// Their ten id bits reach exactly the last view of the table.
TEST(Declarations, ViewsWithFollowingWords) {
    const uint32_t typed = 423u | (5u << 16);
    const uint32_t typeless = 424u;
    const std::vector<uint32_t> words = {typed, (0x1Au << 4) | 0x3u,
                                         // raw, structured, and the last id with the first structured stride
                                         typeless | (7u << 16) | (1u << 26), 4, 100, typeless | (8u << 16) | (2u << 26),
                                         8, 200, typeless | (1023u << 16), 5, 0,
                                         // dcl_raw_uav_id(9)
                                         222u | (9u << 16)};
    DirectRun run(WithWords("il_cs_2_0", "", words));

    ASSERT_EQ(run.code(), 0);
    const StageDeclarations& decl = run.compiler().GetFrontEndCFG()->Declarations();
    ASSERT_TRUE(decl.uavDeclared[5]);
    EXPECT_EQ(decl.uavs[5].kind, 3u);
    EXPECT_EQ(decl.uavs[5].formatA, 0x1Au);
    EXPECT_EQ(decl.uavs[5].formatB, 3u);
    ASSERT_TRUE(decl.uavDeclared[7]);
    EXPECT_EQ(decl.uavs[7].kind, 1u);
    EXPECT_EQ(decl.uavs[7].strideDwords, 1u);
    EXPECT_EQ(decl.uavs[7].extra, 1u);
    EXPECT_EQ(decl.uavs[7].maximum, 100u);
    ASSERT_TRUE(decl.uavDeclared[8]);
    EXPECT_EQ(decl.uavs[8].kind, 2u);
    EXPECT_EQ(decl.uavs[8].strideDwords, 2u);
    EXPECT_EQ(decl.uavs[8].extra, 2u);
    EXPECT_EQ(decl.uavs[8].maximum, 200u);
    EXPECT_EQ(decl.uavs[1023].kind, 2u);
    EXPECT_TRUE(decl.uavDeclared[9]);
    EXPECT_EQ(decl.uavs[9].kind, 1u);
}

// Indexed arrays and constant buffers record their sizes; on the direct
// path each array gets its scratch area, 16 bytes a register.
TEST(Declarations, ArrayAndConstantBufferSizes) {
    DirectRun run(Assemble(Program("il_ps_2_0", "dcl_indexed_temp_array x1[5]\n"
                                                "dcl_indexed_temp_array x1[9]\n"
                                                "dcl_indexed_temp_array x4095[268435455]\n"
                                                "dcl_cb cb2[8]\n")));
    ASSERT_EQ(run.code(), 0);
    const StageDeclarations& decl = run.compiler().GetFrontEndCFG()->Declarations();
    // A repeated array keeps its first size.
    EXPECT_EQ(StageDeclarations::SizeOf(decl.arraySizes, 1), 5u);
    EXPECT_EQ(StageDeclarations::SizeOf(decl.arraySizes, 4095), 268435455u);
    EXPECT_EQ(decl.arraySizes->Size(), 2u);
    EXPECT_EQ(StageDeclarations::SizeOf(decl.constantBufferSizes, 2), 8u);
    EXPECT_EQ(StageDeclarations::SizeOf(decl.constantBufferSizes, 3), 0u);
    uint32_t arrays = 0;
    for (uint32_t i = 0; i < run.cfg().descriptors.Size(); ++i) {
        auto* d = static_cast<ScratchGlobalObjectDescriptor*>(run.cfg().descriptors.At(i));
        if (!d || d->classWord != 8 || !d->scratchArray) continue;
        ++arrays;
        EXPECT_EQ(d->elementDwords, 4u);
        EXPECT_EQ(d->alignment, 4u);
        if (d->scratchIndex == 1) EXPECT_EQ(d->size, 80u);
        if (d->scratchIndex == 4095) EXPECT_EQ(d->size, 0xFFFFFFF0u);
    }
    EXPECT_EQ(arrays, 2u);

    const Case refused[] = {
        {"array past the numbers", "il_ps_2_0", "dcl_indexed_temp_array x4096[4]\n", 125},
        {"array too large to count", "il_ps_2_0", "dcl_indexed_temp_array x0[268435456]\n", 125},
        {"empty array", "il_ps_2_0", "dcl_indexed_temp_array x0[0]\n", 125},
    };
    for (const Case& c : refused) {
        DirectRun refusedRun(Assemble(Program(c.header, c.body)));
        EXPECT_EQ(refusedRun.code(), c.code) << c.name;
    }
}

// The immediate constant buffer's values stay in the program: the stage
// graph and the shader information point at them.
TEST(Declarations, ImmediateConstantBuffer) {
    const std::vector<uint32_t> buffer = {118u | (1u << 31), 3, 0x3F800000u, 7, 0xFFFFFFFFu};
    DirectRun run(WithWords("il_ps_2_0", "", buffer));
    ASSERT_EQ(run.code(), 0);
    const StageDeclarations& decl = run.compiler().GetFrontEndCFG()->Declarations();
    ASSERT_EQ(decl.immediateConstantCount, 3u);
    EXPECT_EQ(decl.immediateConstants[0], 0x3F800000u);
    EXPECT_EQ(decl.immediateConstants[2], 0xFFFFFFFFu);
    EXPECT_EQ(run.compiler().ShaderInfo()->embeddedData, decl.immediateConstants);
    EXPECT_EQ(run.compiler().ShaderInfo()->embeddedDataBytes, 12u);

    // A count running past the program.
    std::vector<uint32_t> tokens = Assemble(Program("il_ps_2_0", ""));
    tokens.insert(tokens.end() - 2, {118u | (1u << 31), 50});
    DirectRun truncated(tokens);
    EXPECT_EQ(truncated.code(), 125);
}

// A wave value starts from its own definition.
TEST(Declarations, WaveValue) {
    DirectRun run(Assemble(Program("il_cs_2_0", "dcl_wv wv0\n")));
    ASSERT_EQ(run.code(), 0) << DumpIR(run.cfg());
    EXPECT_NE(DumpIR(run.cfg()).find("op297"), std::string::npos) << DumpIR(run.cfg());
    EXPECT_EQ(run.cfg().Verify(), "");
}

} // namespace
