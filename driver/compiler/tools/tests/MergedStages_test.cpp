// The newest family's merged programs as a user compiles them: a geometry
// or hull shader is the second half of one program with the stage before
// it. The wave starts with its system scalars (s3 the merged wave
// information) and its user data from s8 on; EXEC takes the half's thread
// count (bits 8-15; all lanes for a full wave), and the body runs only when
// the count is not zero. A first half compiled on its own, as the tool
// compiles it, ends in a jump to its second half at the address in s[6:7].
#include "ListingInstructions.h"
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kMergedWaitMs = 20000;

std::string MergedInstructions(valtor::test::ChildProgram& tool) {
    return valtor::test::ListingInstructions(tool, kMergedWaitMs);
}

// With the stage flag given (--export-stage, --local-stage), or none ("").
std::string CompileOnTheNewestFamily(const std::string& path, const std::string& stageFlag) {
    std::vector<std::string> args = {"--family", "7"};
    if (!stageFlag.empty()) args.push_back(stageFlag);
    args.push_back(path);
    valtor::test::ChildProgram tool("sccompile", args);
    EXPECT_TRUE(tool.Started()) << path;
    std::string code = MergedInstructions(tool);
    EXPECT_EQ(tool.WaitExit(kMergedWaitMs), 0) << path << ": " << tool.Errors();
    return code;
}

std::string CompileCorpusOnTheNewestFamily(const char* name) {
    valtor::test::ChildProgram tool("sccompile", {"--family", "7", std::string(IL_CORPUS_DIR) + "/" + name});
    EXPECT_TRUE(tool.Started()) << name;
    std::string code = MergedInstructions(tool);
    EXPECT_EQ(tool.WaitExit(kMergedWaitMs), 0) << name << ": " << tool.Errors();
    return code;
}

// The geometry corpus program: M0 takes the wave's id (bits 16-23 of the
// wave information) for the messages; each vertex's offset is a half of v0
// or v1, and its attributes are data-share reads at 4 x the offset + 4c,
// stored to the output ring (the descriptor at dword 16 of the global table
// in s[8:9], the wave's offset in s2); a wave without threads goes to the end
// at once. The copy shader follows the program, as on the older families.
TEST(MergedStages, TheGeometryCorpusProgramIsASecondHalf) {
    EXPECT_EQ(CompileCorpusOnTheNewestFamily("gs_passthrough.il"),
              "s_bfe_u32 s0, s3, 0x00080008\ns_bfm_b64 exec, s0, 0\ns_cmp_eq_u32 s0, 64\n"
              "s_cselect_b64 exec, -1, exec\ns_bfe_u32 s1, s3, 0x00080010\ns_mov_b32 m0, s1\n"
              "s_load_dwordx4 s[4:7], s[8:9], 0x40\ns_cmp_eq_u32 s0, 0\ns_cbranch_scc1 label_006C\n"
              "v_bfe_u32 v2, v0, 0, 16\nv_lshlrev_b32 v2, 2, v2\nds_read_b32 v3, v2\nv_mov_b32 v4, 0\n"
              "s_waitcnt lgkmcnt(0)\nbuffer_store_dword v3, v4, s[4:7], s2 offen glc slc\n"
              "v_add_u32 v3, 4, v2\nds_read_b32 v3, v3\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v3, v4, s[4:7], s2 offen offset:12 glc slc\nv_add_u32 v3, 8, v2\n"
              "ds_read_b32 v3, v3\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v3, v4, s[4:7], s2 offen offset:24 glc slc\nv_add_u32 v2, 12, v2\n"
              "ds_read_b32 v2, v2\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v2, v4, s[4:7], s2 offen offset:36 glc slc\nv_bfe_u32 v0, v0, 16, 16\n"
              "v_lshlrev_b32 v0, 2, v0\nds_read_b32 v2, v0\nv_cmp_gt_u32 vcc, 2, 0\n"
              "v_mov_b32 v3, 0xfff00001\nv_cndmask_b32 v3, v3, 1, vcc\nv_mul_i32_i24 v4, 4, v3\n"
              "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v2, v4, s[4:7], s2 offen glc slc\nv_add_u32 v2, 4, v0\n"
              "ds_read_b32 v2, v2\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v2, v4, s[4:7], s2 offen offset:12 glc slc\nv_add_u32 v2, 8, v0\n"
              "ds_read_b32 v2, v2\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v2, v4, s[4:7], s2 offen offset:24 glc slc\nv_add_u32 v0, 12, v0\n"
              "ds_read_b32 v0, v0\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v0, v4, s[4:7], s2 offen offset:36 glc slc\nv_bfe_u32 v0, v1, 0, 16\n"
              "v_lshlrev_b32 v0, 2, v0\nds_read_b32 v1, v0\nv_mov_b32 v2, 0xfff00000\n"
              "v_cndmask_b32 v2, v2, v3, vcc\nv_add_u32 v2, 1, v2\nv_mul_i32_i24 v2, 4, v2\n"
              "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v1, v2, s[4:7], s2 offen glc slc\nv_add_u32 v1, 4, v0\n"
              "ds_read_b32 v1, v1\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v1, v2, s[4:7], s2 offen offset:12 glc slc\nv_add_u32 v1, 8, v0\n"
              "ds_read_b32 v1, v1\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v1, v2, s[4:7], s2 offen offset:24 glc slc\nv_add_u32 v0, 12, v0\n"
              "ds_read_b32 v0, v0\ns_waitcnt lgkmcnt(0)\n"
              "buffer_store_dword v0, v2, s[4:7], s2 offen offset:36 glc slc\n"
              "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 0)\ns_sendmsg sendmsg(MSG_GS, GS_OP_CUT, 0)\n"
              "s_sendmsg sendmsg(MSG_GS_DONE, GS_OP_NOP)\ns_endpgm\ns_load_dwordx4 s[4:7], s[0:1], 0x80\n"
              "v_mul_i32_i24 v0, 4, v0\ns_waitcnt lgkmcnt(0)\n"
              "buffer_load_dword v1, v0, s[4:7], 0 offen glc slc\n"
              "buffer_load_dword v2, v0, s[4:7], 0 offen offset:768 glc slc\n"
              "buffer_load_dword v3, v0, s[4:7], 0 offen offset:1536 glc slc\n"
              "buffer_load_dword v4, v0, s[4:7], 0 offen offset:2304 glc slc\nv_mov_b32 v5, 0\n"
              "v_mov_b32 v6, 1.0\ns_waitcnt vmcnt(0)\nexp pos0, v1, v2, v3, v4 done\n"
              "exp param0, v6, v6, v6, v6\ns_endpgm\n");
}

// The hull corpus program: the control point's output goes off-chip (the
// newest family always keeps patch data there) by typed stores at the
// off-chip offset in s2, the descriptor at dword 40 of the global table in
// s[8:9], the layout buffer in s[12:15]; the fork phase's instance loop
// follows under the same branch.
TEST(MergedStages, TheHullCorpusProgramIsASecondHalf) {
    EXPECT_EQ(CompileCorpusOnTheNewestFamily("hs_constant.il"),
              "v_mov_b32 v0, v1\ns_bfe_u32 s0, s3, 0x00080008\ns_bfm_b64 exec, s0, 0\n"
              "s_cmp_eq_u32 s0, 64\ns_cselect_b64 exec, -1, exec\n"
              "s_buffer_load_dwordx4 s[4:7], s[12:15], 0x00\nv_bfe_u32 v1, v0, 0, 8\n"
              "s_load_dwordx4 s[8:11], s[8:9], 0xa0\ns_waitcnt lgkmcnt(0)\nv_mad_i32_i24 v1, v1, 0, s7\n"
              "v_bfe_u32 v0, v0, 8, 5\ns_cmp_eq_u32 s0, 0\ns_cbranch_scc1 label_0026\n"
              "v_mad_i32_i24 v0, v0, 16, v1\n"
              "tbuffer_store_format_x v1, v0, s[8:11], s2 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "tbuffer_store_format_x v1, v0, s[8:11], s2 offen offset:4 glc "
              "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "tbuffer_store_format_x v1, v0, s[8:11], s2 offen offset:8 glc "
              "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "tbuffer_store_format_x v1, v0, s[8:11], s2 offen offset:12 glc "
              "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "v_mov_b32 v0, 2\ns_nop 0x0000\ns_nop 0x0000\nv_readfirstlane_b32 s0, v0\n"
              "s_cmp_lt_i32 s0, 0\ns_cbranch_scc0 label_0024\ns_branch label_0026\nv_add_u32 v0, -1, v0\n"
              "s_branch label_0020\ns_endpgm\n");
}

// A fork phase's edge factor: stored off-chip at the off-chip offset in s2
// and to the factor buffer (dword 36 of the global table) at the factor
// offset in s4, at the patch's factors without the word the older families
// keep before them off-chip.
TEST(MergedStages, HullFactorsGoToTheFactorOffsetAfterTheOffChipOne) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "merged-hull-factors.il";
    std::ofstream(path) << "il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\ndcl_ts_domain_id(1)\nhs_fork_phase 3\n"
                           "dcl_output_edge_tessfactor o0.x___\nmov o0.x___, vicp[0][0].y\nendphase\nendmain\nend\n";
    valtor::test::ChildProgram tool("sccompile", {"--family", "7", path.string()});
    ASSERT_TRUE(tool.Started());
    EXPECT_EQ(MergedInstructions(tool),
              "v_mov_b32 v0, v1\ns_bfe_u32 s0, s3, 0x00080008\ns_bfm_b64 exec, s0, 0\n"
              "s_cmp_eq_u32 s0, 64\ns_cselect_b64 exec, -1, exec\n"
              "s_buffer_load_dwordx4 s[16:19], s[12:15], 0x00\n"
              "s_buffer_load_dwordx4 s[12:15], s[12:15], 0x10\ns_waitcnt lgkmcnt(0)\n"
              "v_mul_i32_i24 v1, s16, 3\nv_bfe_u32 v0, v0, 0, 8\ns_load_dwordx4 s[20:23], s[8:9], 0x90\n"
              "s_load_dwordx4 s[8:11], s[8:9], 0xa0\nv_mul_i32_i24 v1, v0, v1\n"
              "v_mad_i32_i24 v2, v0, 16, s13\ns_cmp_eq_u32 s0, 0\ns_cbranch_scc1 label_002E\n"
              "v_mad_i32_i24 v1, 0, s16, v1\nv_add_u32 v3, 4, v1\nv_add_u32 v4, 8, v1\n"
              "v_add_u32 v5, 12, v1\nv_mad_i32_i24 v0, v0, 16, 0\nds_read_b32 v1, v1\n"
              "s_waitcnt lgkmcnt(0)\nds_read_b32 v1, v3\nds_read_b32 v3, v4\ns_waitcnt lgkmcnt(0)\n"
              "ds_read_b32 v3, v5\n"
              "tbuffer_store_format_x v1, v2, s[8:11], s2 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "buffer_store_dword v1, v0, s[20:23], s4 offen glc\ns_waitcnt lgkmcnt(0)\ns_endpgm\n");
    EXPECT_EQ(tool.WaitExit(kMergedWaitMs), 0) << tool.Errors();
}

// The first half before a geometry stage: EXEC takes its thread count
// (bits 0-7 of the wave information in s3); the fetched attributes follow
// the second half's inputs and the half's own ids (from v9); each vertex's
// outputs go to the data share at (wave index x 64 + lane) x 32 bytes, two
// slots of 16, the wave index being bits 24-27 of s3 (the wave's base made
// first, the lane's vertex where the stores are). s2, s3 and v0-v4,
// which the geometry half reads, are left as the hardware loaded them; the
// stores complete and the group's waves meet before the second half.
TEST(MergedStages, AVertexExportStageWritesItsVerticesToTheDataShare) {
    EXPECT_EQ(CompileOnTheNewestFamily(std::string(IL_CORPUS_DIR) + "/vs_passthrough.il", "--export-stage"),
              "v_mov_b32 v5, v9\nv_mov_b32 v6, v10\nv_mov_b32 v7, v11\nv_mov_b32 v8, v12\nv_mov_b32 v9, v13\n"
              "v_mov_b32 v10, v14\nv_mov_b32 v11, v15\nv_mov_b32 v12, v16\ns_bfe_u32 s0, s3, 0x00080000\n"
              "s_bfm_b64 exec, s0, 0\ns_cmp_eq_u32 s0, 64\ns_cselect_b64 exec, -1, exec\nv_bfe_u32 v13, s3, 24, 4\n"
              "v_mov_b32 v14, 0x00000800\nv_mul_i32_i24 v13, v13, v14\nv_mad_legacy_f32 v12, v12, v12, v12\n"
              "v_mad_legacy_f32 v9, v9, v9, v9\nv_mad_legacy_f32 v10, v10, v10, v10\n"
              "v_mad_legacy_f32 v11, v11, v11, v11\nv_mbcnt_lo_u32_b32 v14, -1, 0\nv_mbcnt_hi_u32_b32 v14, -1, v14\n"
              "v_mad_u32_u24 v13, v14, 32, v13\nds_write_b32 v13, v5\nds_write_b32 v13, v6 offset:4\n"
              "ds_write_b32 v13, v7 offset:8\nds_write_b32 v13, v8 offset:12\nds_write_b32 v13, v9 offset:16\n"
              "ds_write_b32 v13, v10 offset:20\nds_write_b32 v13, v11 offset:24\nds_write_b32 v13, v12 offset:28\n"
              "s_waitcnt lgkmcnt(0)\ns_barrier\ns_setpc_b64 s[6:7]\ns_endpgm\n");
}

// A domain stage there: u and v arrive in v5 and v6 (behind the geometry
// half's v0-v4), w = 1 - (u + v); the highest slot written is 2, so a vertex
// takes 48 bytes, and o2.xy = (v, u) lands at bytes 32 and 36 of it.
TEST(MergedStages, ADomainExportStageFindsItsCoordinatesBehindTheSecondHalfsInputs) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "merged-domain-export.il";
    std::ofstream(path) << "il_ds_2_0\ndcl_output_position o0\ndcl_output_generic o2\nmov o0, vDomain\n"
                           "mov o2.xy__, vDomain.yxxx\nendmain\nend\n";
    EXPECT_EQ(CompileOnTheNewestFamily(path.string(), "--export-stage"),
              "s_bfe_u32 s0, s3, 0x00080000\ns_bfm_b64 exec, s0, 0\ns_cmp_eq_u32 s0, 64\n"
              "s_cselect_b64 exec, -1, exec\nv_add_f32 v7, v5, v6\nv_sub_f32 v7, 1.0, v7\nv_bfe_u32 v8, s3, 24, 4\n"
              "v_mov_b32 v9, 0x00000c00\nv_mul_u32_u24 v8, v8, v9\nv_mbcnt_lo_u32_b32 v9, -1, 0\n"
              "v_mbcnt_hi_u32_b32 v9, -1, v9\nv_mad_u32_u24 v8, v9, 48, v8\nds_write_b32 v8, v5\n"
              "ds_write_b32 v8, v6 offset:4\nds_write_b32 v8, v7 offset:8\nv_mov_b32 v7, 0\n"
              "ds_write_b32 v8, v7 offset:12\nds_write_b32 v8, v6 offset:32\nds_write_b32 v8, v5 offset:36\n"
              "s_waitcnt lgkmcnt(0)\ns_barrier\ns_setpc_b64 s[6:7]\ns_endpgm\n");
}

// The first half before a hull stage: its wave information (s3) is the
// local-hull program's; the ids come in v2-v5 and the attributes from v6,
// behind the hull half's v0 and v1, which stay as loaded, like s2 and s4
// (the off-chip and factor offsets). The vertices go to the data share in
// lane order as before a geometry stage, where the hull half reads control
// point i of patch p at (p x input control points + i) x the stride.
TEST(MergedStages, AVertexLocalStageWritesItsVerticesToTheDataShare) {
    EXPECT_EQ(CompileOnTheNewestFamily(std::string(IL_CORPUS_DIR) + "/vs_passthrough.il", "--local-stage"),
              "v_mov_b32 v2, v6\nv_mov_b32 v3, v7\nv_mov_b32 v4, v8\nv_mov_b32 v5, v9\nv_mov_b32 v6, v10\n"
              "v_mov_b32 v7, v11\nv_mov_b32 v8, v12\nv_mov_b32 v9, v13\ns_bfe_u32 s0, s3, 0x00080000\n"
              "s_bfm_b64 exec, s0, 0\ns_cmp_eq_u32 s0, 64\ns_cselect_b64 exec, -1, exec\nv_bfe_u32 v10, s3, 24, 4\n"
              "v_mbcnt_lo_u32_b32 v11, -1, 0\nv_mbcnt_hi_u32_b32 v11, -1, v11\nv_mul_i32_i24 v11, 32, v11\n"
              "v_mov_b32 v12, 0x00000800\nv_mad_i32_i24 v10, v10, v12, v11\nv_mad_legacy_f32 v9, v9, v9, v9\n"
              "v_mad_legacy_f32 v6, v6, v6, v6\nv_mad_legacy_f32 v7, v7, v7, v7\nv_mad_legacy_f32 v8, v8, v8, v8\n"
              "ds_write_b32 v10, v2\nv_add_u32 v2, 4, v10\nds_write_b32 v2, v3\nv_add_u32 v2, 8, v10\n"
              "ds_write_b32 v2, v4\nv_add_u32 v2, 12, v10\nds_write_b32 v2, v5\nv_add_u32 v2, 16, v10\n"
              "ds_write_b32 v2, v6\nv_add_u32 v2, 20, v10\nds_write_b32 v2, v7\nv_add_u32 v2, 24, v10\n"
              "ds_write_b32 v2, v8\nv_add_u32 v2, 28, v10\nds_write_b32 v2, v9\ns_waitcnt lgkmcnt(0)\ns_barrier\n"
              "s_setpc_b64 s[6:7]\ns_endpgm\n");
}

// An output with a gap in its mask: o1.x_z_ = v0.yw stores y (v3) at byte 16
// of the vertex and w (v5) at byte 24, where the hull half reads o1.z;
// nothing goes to byte 20 (o1.y), whatever the count of stored channels.
TEST(MergedStages, ALocalStageStoresEachChannelOfAMaskWithAGapAtItsOwnOffset) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "merged-local-gap.il";
    std::ofstream(path) << "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\ndcl_output_generic o1\n"
                           "mov o0, v0\nmov o1.x_z_, v0.yxwz\nendmain\nend\n";
    const std::string code = CompileOnTheNewestFamily(path.string(), "--local-stage");
    EXPECT_NE(code.find("v_mul_i32_i24 v7, 32, v7\n"), std::string::npos) << code;
    const size_t first = code.find("ds_write_b32 v6, v2\n");
    ASSERT_NE(first, std::string::npos) << code;
    const std::string stores = code.substr(first);
    EXPECT_EQ(stores, "ds_write_b32 v6, v2\nv_add_u32 v2, 4, v6\nds_write_b32 v2, v3\nv_add_u32 v2, 8, v6\n"
                      "ds_write_b32 v2, v4\nv_add_u32 v2, 12, v6\nds_write_b32 v2, v5\nv_add_u32 v2, 16, v6\n"
                      "ds_write_b32 v2, v3\nv_add_u32 v2, 24, v6\nds_write_b32 v2, v5\ns_waitcnt lgkmcnt(0)\n"
                      "s_barrier\ns_setpc_b64 s[6:7]\ns_endpgm\n");
}

// Under the client option that restores the local stage's ids (on a chip
// with the fault) a wave without hull threads has them two registers
// lower: the vertex id (input 2) in v0, the instance id (input 5) in v3.
// The half picks the registers on the hull thread count (bits 8-15 of s3):
// with threads v9 takes v2 and v3 the instance id kept in v4 (from v5);
// without, v9 keeps v0 and v3 is the input's own. v10 is the move of input
// 1 that the shift always makes; the attributes (v6-v9) move to v5-v8.
TEST(MergedStages, ALocalStageWithoutHullThreadsReadsItsIdsTwoRegistersLower) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "merged-local-ids.il";
    std::ofstream(path) << "il_vs_2_0\ndcl_input_vertexid v0\ndcl_input_instanceid v1\ndcl_input_generic v2\n"
                           "dcl_output_position o0\ndcl_output_generic o1\nmov o0, v2\nitof r0.x___, v0.x\n"
                           "itof r0._y__, v1.x\nmov o1, r0.xyxy\nendmain\nend\n";
    valtor::test::ChildProgram tool("sccompile",
                                    {"--family", "7", "--local-stage", "--option",
                                     "SCOption_ARDO4_LS_VGPR_RESTORE_WORKAROUND_BUGPESVOGX90_1415", path.string()});
    ASSERT_TRUE(tool.Started());
    EXPECT_EQ(
        MergedInstructions(tool),
        "v_mov_b32 v4, v5\nv_mov_b32 v5, v6\nv_mov_b32 v6, v7\nv_mov_b32 v7, v8\nv_mov_b32 v8, v9\n"
        "v_mov_b32 v9, v0\nv_mov_b32 v10, v1\ns_bfe_u32 s0, s3, 0x00080000\ns_bfm_b64 exec, s0, 0\n"
        "s_cmp_eq_u32 s0, 64\ns_cselect_b64 exec, -1, exec\nv_bfe_u32 v11, s3, 24, 4\n"
        "v_mbcnt_lo_u32_b32 v12, -1, 0\nv_mbcnt_hi_u32_b32 v12, -1, v12\nv_mul_i32_i24 v12, 32, v12\n"
        "v_mov_b32 v13, 0x00000800\nv_mad_i32_i24 v11, v11, v13, v12\ns_bfe_u32 s0, s3, 0x00080008\n"
        "s_cmp_eq_u32 s0, 0\ns_cbranch_scc0 label_001C\ns_branch label_001E\nv_mov_b32 v3, v4\n"
        "v_mov_b32 v9, v2\nv_cvt_f32_i32 v2, v9\nv_cvt_f32_i32 v3, v3\nds_write_b32 v11, v5\n"
        "v_add_u32 v4, 4, v11\nds_write_b32 v4, v6\nv_add_u32 v4, 8, v11\nds_write_b32 v4, v7\n"
        "v_add_u32 v4, 12, v11\nds_write_b32 v4, v8\nv_add_u32 v4, 16, v11\nds_write_b32 v4, v2\n"
        "v_add_u32 v4, 20, v11\nds_write_b32 v4, v3\nv_add_u32 v4, 24, v11\nds_write_b32 v4, v2\n"
        "v_add_u32 v2, 28, v11\nds_write_b32 v2, v3\ns_waitcnt lgkmcnt(0)\ns_barrier\ns_setpc_b64 s[6:7]\ns_endpgm\n");
    EXPECT_EQ(tool.WaitExit(kMergedWaitMs), 0) << tool.Errors();
}

// The listing names a merged hull half's factor offset where it is, s4,
// not after the user data as on the older families.
TEST(MergedStages, TheHullListingNamesTheFactorOffsetRegister) {
    valtor::test::ChildProgram tool("sccompile", {"--family", "7", std::string(IL_CORPUS_DIR) + "/hs_constant.il"});
    ASSERT_TRUE(tool.Started());
    const std::string line = tool.NextLine("  user_sgpr_count(", kMergedWaitMs);
    EXPECT_EQ(line, "  user_sgpr_count(8)");
    const std::string comment = tool.NextLine(" ", kMergedWaitMs);
    EXPECT_NE(comment.find("// s_tf_base in s4"), std::string::npos) << comment;
    EXPECT_EQ(tool.WaitExit(kMergedWaitMs), 0) << tool.Errors();
}

// A fork phase reading an output control point back: the control-point
// phase's typed stores at cp x 16 + the patch's outputs, the patch's
// threads meet at a barrier once the stores are done (the fence's wait),
// and the fork phase loads the four components of control point 1 from the
// same bytes of the off-chip buffer (s[8:11], offset s2) for its factor.
TEST(MergedStages, AForkPhaseReadsOutputControlPointsBackFromTheBuffer) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "merged-hull-readback.il";
    std::ofstream(path) << "il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\ndcl_ts_domain_id(1)\nhs_cp_phase\ndcl_output o0\n"
                           "mov o0, vicp[0][0]\nendphase\nhs_fork_phase 1\ndcl_output_edge_tessfactor o0.x___\n"
                           "mov o0.x___, vocp[1][0].y\nendphase\nendmain\nend\n";
    EXPECT_EQ(CompileOnTheNewestFamily(path.string(), ""),
              "v_mov_b32 v0, v1\ns_bfe_u32 s0, s3, 0x00080008\ns_bfm_b64 exec, s0, 0\n"
              "s_cmp_eq_u32 s0, 64\ns_cselect_b64 exec, -1, exec\n"
              "s_buffer_load_dwordx4 s[16:19], s[12:15], 0x00\n"
              "s_buffer_load_dwordx4 s[12:15], s[12:15], 0x10\ns_waitcnt lgkmcnt(0)\n"
              "v_mul_i32_i24 v1, s16, 3\nv_bfe_u32 v2, v0, 0, 8\ns_load_dwordx4 s[20:23], s[8:9], 0x90\n"
              "s_load_dwordx4 s[8:11], s[8:9], 0xa0\nv_mul_i32_i24 v1, v2, v1\n"
              "v_mad_u32_u24 v3, v2, 48, s19\nv_mad_i32_i24 v4, v2, 16, s13\nv_bfe_u32 v0, v0, 8, 5\n"
              "s_cmp_eq_u32 s0, 0\ns_cbranch_scc1 label_0045\nv_mad_i32_i24 v5, v0, 16, v3\n"
              "v_mad_i32_i24 v1, 0, s16, v1\nv_add_u32 v6, 4, v1\nv_add_u32 v7, 8, v1\n"
              "v_add_u32 v8, 12, v1\nds_read_b32 v1, v1\nds_read_b32 v6, v6\nds_read_b32 v7, v7\n"
              "ds_read_b32 v8, v8\ns_waitcnt lgkmcnt(0)\n"
              "tbuffer_store_format_x v1, v5, s[8:11], s2 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "tbuffer_store_format_x v6, v5, s[8:11], s2 offen offset:4 glc "
              "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "tbuffer_store_format_x v7, v5, s[8:11], s2 offen offset:8 glc "
              "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "tbuffer_store_format_x v8, v5, s[8:11], s2 offen offset:12 glc "
              "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "s_waitcnt vmcnt(0)\ns_barrier\ns_mov_b64 s[0:1], exec\nv_cmpx_lt_i32 exec, v0, 1\n"
              "v_add_u32 v0, 16, v3\ns_cbranch_execz label_0044\n"
              "tbuffer_load_format_xyzw v[5:8], v0, s[8:11], s2 offen glc "
              "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
              "v_mad_i32_i24 v0, v2, 16, 0\ns_waitcnt vmcnt(0)\n"
              "tbuffer_store_format_x v6, v4, s[8:11], s2 offen glc format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
              "buffer_store_dword v6, v0, s[20:23], s4 offen glc\ns_mov_b64 exec, s[0:1]\ns_endpgm\n");
}

} // namespace

namespace {

// The bounds the ring writes are checked against, in listing order (the
// last operand of each unsigned greater-or-equal compare), and how many
// ring writes there are.
struct GuardedWrites {
    std::string bounds;
    int writes = 0;
};

GuardedWrites GuardsOf(const std::string& code) {
    GuardedWrites out;
    size_t start = 0;
    for (size_t end = code.find('\n'); end != std::string::npos; start = end + 1, end = code.find('\n', start)) {
        const std::string line = code.substr(start, end - start);
        if (line.rfind("buffer_store_dword ", 0) == 0) ++out.writes;
        if (line.rfind("v_cmpx_ge_u32 ", 0) == 0 || line.rfind("v_cmp_ge_u32 ", 0) == 0 ||
            line.rfind("s_cmp_ge_u32 ", 0) == 0)
            out.bounds += (out.bounds.empty() ? "" : " ") + line.substr(line.rfind(' ') + 1);
    }
    return out;
}

// A geometry shader that emits inside an if or a loop may emit more
// vertices than its output item holds (here 3 vertices of one position: 48
// bytes, one component every 12): each ring write runs only on the lanes
// whose byte address is below the item's end less the write's offset. One
// that emits outside any construct is left as it is.
TEST(MergedStages, RingWritesOfAnEmitInAnIfAreBoundToTheOutputItem) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path dir = std::filesystem::path(root ? root : ".");
    const std::string head = "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                             "dcl_max_output_vertex_count(3)\ndcl_output_position o0\n"
                             "dcl_literal l0, 0x00000003, 0x00000001, 0x00000000, 0x00000000\nmov r0, vicp[0][0]\n"
                             "mov o0, r0\nemit\n";
    struct Case {
        const char* name;
        const char* body;
        const char* bounds;
    };
    const Case cases[] = {
        {"guarded-if.il", "if_logicalnz r0.x\nmov o0, vicp[1][0]\nemit\nendif\n", "48 36 24 12 48 36 24 12"},
        {"guarded-loop.il",
         "mov r1.x___, l0.z\nwhileloop\nige r2.x___, r1.x, l0.x\nbreak_logicalnz r2.x\nmov o0, vicp[1][0]\n"
         "emit\niadd r1.x___, r1.x, l0.y\nendloop\n",
         "48 36 24 12 48 36 24 12"},
        {"unguarded.il", "mov o0, vicp[1][0]\nemit\n", ""},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / c.name) << head << c.body << "cut\nendmain\nend\n";
        valtor::test::ChildProgram tool("sccompile", {"--family", "7", (dir / c.name).string()});
        ASSERT_TRUE(tool.Started()) << c.name;
        const GuardedWrites guards = GuardsOf(MergedInstructions(tool));
        EXPECT_EQ(tool.WaitExit(kMergedWaitMs), 0) << c.name << ": " << tool.Errors();
        EXPECT_EQ(guards.bounds, c.bounds) << c.name;
        EXPECT_EQ(guards.writes, 8) << c.name;
    }
}

} // namespace
