// A geometry shader's stream output as a user compiles it: the copy shader
// behind the geometry program stores each vertex's declared components to
// the stream-output buffers. Its user data is the global table in s[0:1]
// and the buffers' table in s[2:3]; the hardware puts the stream-output
// configuration (s4), the wave's first record (s5) and each written
// buffer's offset in dwords (s6 on) after them. Only the lanes below the
// configuration's count (bits 16-22) store, each at the first record plus
// its index.
#include "ListingInstructions.h"
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kStreamOutWaitMs = 20000;

// The copy shader's instructions (what follows the geometry program's end)
// with its labels unnamed: where they fall depends on the program before.
std::string CopyShader(const std::vector<std::string>& args) {
    valtor::test::ChildProgram tool("sccompile", args);
    EXPECT_TRUE(tool.Started());
    const std::string listing = valtor::test::ListingInstructions(tool, kStreamOutWaitMs);
    EXPECT_EQ(tool.WaitExit(kStreamOutWaitMs), 0) << tool.Errors();
    const std::string end = "s_endpgm\n";
    const size_t at = listing.find(end);
    if (at == std::string::npos) return listing;
    std::string copy = listing.substr(at + end.size());
    for (size_t label = copy.find("label_"); label != std::string::npos; label = copy.find("label_", label))
        copy.erase(label + 5, 5);
    return copy;
}

// Stream 0 rasterised, unless `raster` names another ("" for none).
std::vector<std::string> Args(const char* family, const std::string& declarations, const std::string& path,
                              const char* raster = "0") {
    std::vector<std::string> args = {"--family", family, "--geometry-stream-out", declarations};
    if (*raster != '\0') args.insert(args.end(), {"--rasterized-stream", raster});
    args.push_back(path);
    return args;
}

// The corpus program's two streams, declared stream:slot:buffer:offset:mask.
// Stream 0 (rasterised) writes o0 whole to buffer 0 at dword 0 and o1's x
// and y in two declarations that continue one another: one store of two
// components at dword 4. Stream 1 writes o2's x, z and w to buffer 1 at
// dword 0: x alone, then z and w at dword 1 (never y between them); o2 has
// no w, which is stored as 0. Each stream's block is skipped by the waves
// of the other (the stream in bits 24 up of the configuration, in s22);
// stream 1's vertices follow stream 0's two slots in the ring (8 dwords of
// 2 vertices, 64 lanes apart: byte 4096), its slot 2 another 4096 bytes on
// (s24). The buffers' descriptors are at 16 bytes each in their table.
TEST(GeometryStreamOut, TheCopyShaderStoresEachStreamsDeclaredComponents) {
    const std::string path = std::string(IL_CORPUS_DIR) + "/gs_stream_out.il";
    const std::string declarations = "0:0:0:0:15,0:1:0:4:1,0:1:0:5:2,1:2:1:0:13";
    const auto listing = [](const char* ring, const char* buffer1, const char* add) {
        return std::string("s_load_dwordx4 s[8:11], s[0:1], ") + ring +
               "\n"
               "v_mul_i32_i24 v0, 4, v0\n"
               "s_load_dwordx4 s[12:15], s[2:3], 0x00\n"
               "s_load_dwordx4 s[16:19], s[2:3], " +
               buffer1 +
               "\n"
               "s_lshl_b32 s6, s6, 2\n"
               "s_lshl_b32 s7, s7, 2\n"
               "s_bfe_u32 s23, s4, 0x00070010\n"
               "v_mbcnt_lo_u32_b32 v1, -1, 0\n"
               "v_mbcnt_hi_u32_b32 v1, -1, v1\n"
               "v_cmp_lt_u32 s[20:21], v1, s23\n"
               "s_lshr_b32 s22, s4, 24\n"
               "s_waitcnt lgkmcnt(0)\n"
               "s_cmpk_eq_u32 s22, 0x0000\n"
               "s_cbranch_scc0 label\n"
               "buffer_load_dword v3, v0, s[8:11], 0 offen glc slc\n"
               "buffer_load_dword v4, v0, s[8:11], 0 offen offset:512 glc slc\n"
               "buffer_load_dword v5, v0, s[8:11], 0 offen offset:1024 glc slc\n"
               "buffer_load_dword v6, v0, s[8:11], 0 offen offset:1536 glc slc\n"
               "buffer_load_dword v7, v0, s[8:11], 0 offen offset:2048 glc slc\n"
               "buffer_load_dword v8, v0, s[8:11], 0 offen offset:2560 glc slc\n"
               "s_waitcnt vmcnt(0)\n"
               "exp pos0, v3, v4, v5, v6 done\n"
               "exp param0, v7, v8, off, off\n"
               "s_and_saveexec_b64 s[20:21], s[20:21]\n" +
               add +
               " s5, v1\n"
               "tbuffer_store_format_xyzw v[3:6], v2, s[12:15], s6 idxen glc slc "
               "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
               "tbuffer_store_format_xy v[7:8], v2, s[12:15], s6 idxen offset:16 glc slc "
               "format:[BUF_DATA_FORMAT_32_32,BUF_NUM_FORMAT_FLOAT]\n"
               "s_or_saveexec_b64 s[20:21], s[20:21]\n"
               "s_cmpk_eq_u32 s22, 0x0001\n"
               "s_cbranch_scc0 label\n"
               "s_mov_b32 s24, 0x00002000\n"
               "s_nop 0x0003\n"
               "buffer_load_dword v3, v0, s[8:11], s24 offen glc slc\n"
               "buffer_load_dword v4, v0, s[8:11], s24 offen offset:512 glc slc\n"
               "buffer_load_dword v5, v0, s[8:11], s24 offen offset:1024 glc slc\n"
               "s_waitcnt vmcnt(0)\n"
               "s_and_saveexec_b64 s[20:21], s[20:21]\n" +
               add +
               " s5, v1\n"
               "v_mov_b32 v6, 0\n"
               "tbuffer_store_format_x v3, v2, s[16:19], s7 idxen glc slc "
               "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
               "tbuffer_store_format_xy v[5:6], v2, s[16:19], s7 idxen offset:4 glc slc "
               "format:[BUF_DATA_FORMAT_32_32,BUF_NUM_FORMAT_FLOAT]\n"
               "s_or_saveexec_b64 s[20:21], s[20:21]\n"
               "s_endpgm\n";
    };
    // The oldest families count the table's offsets in dwords; the newest
    // adds without a carry.
    for (const char* family : {"1", "2", "3"})
        EXPECT_EQ(CopyShader(Args(family, declarations, path)), listing("0x20", "0x04", "v_add_i32 v2, vcc,"))
            << family;
    for (const char* family : {"4", "5", "6"})
        EXPECT_EQ(CopyShader(Args(family, declarations, path)), listing("0x80", "0x10", "v_add_u32 v2, vcc,"))
            << family;
    EXPECT_EQ(CopyShader(Args("7", declarations, path)), listing("0x80", "0x10", "v_add_u32 v2,"));

    // Without a rasterised stream the blocks only store; with stream 1
    // rasterised its block exports the default position and o2 as the
    // parameter, stream 0's only stores.
    const std::string none = CopyShader(Args("1", declarations, path, ""));
    EXPECT_EQ(none.find("exp "), std::string::npos) << none;
    EXPECT_NE(none.find("tbuffer_store_format_xy v[5:6], v2, s[16:19], s7"), std::string::npos) << none;
    const std::string second = CopyShader(Args("1", declarations, path, "1"));
    const size_t block1 = second.find("s_cmpk_eq_u32 s22, 0x0001\n");
    ASSERT_NE(block1, std::string::npos) << second;
    EXPECT_EQ(second.find("exp "), second.find("exp pos0, v7, v7, v7, v8 done\nexp param0, v3, v4, v5, off\n"))
        << second;
    EXPECT_GT(second.find("exp "), block1) << second;

    // With both streams rasterised (the mask form), each block first sends
    // the wave's stream (s22) as parameter 0 from a register of its own,
    // then its position and its parameters from parameter 1 on; the stores
    // are unchanged.
    std::vector<std::string> args = Args("4", declarations, path, "");
    args.insert(args.end() - 1, {"--rasterized-streams", "3"});
    const std::string both = CopyShader(args);
    const size_t second1 = both.find("s_cmpk_eq_u32 s22, 0x0001\n");
    ASSERT_NE(second1, std::string::npos) << both;
    EXPECT_EQ(both.find("exp "), both.find("exp param0, v11, v11, v11, v11\nexp pos0, v3, v4, v5, v6 done\n"
                                           "exp param1, v7, v8, off, off\n"))
        << both;
    EXPECT_LT(both.find("v_mov_b32 v11, s22\n"), second1) << both;
    EXPECT_NE(both.find("v_mov_b32 v9, s22\nexp param0, v9, v9, v9, v9\nexp pos0, v7, v7, v7, v8 done\n"
                        "exp param1, v3, v4, v5, off\n",
                        second1),
              std::string::npos)
        << both;
    EXPECT_NE(both.find("tbuffer_store_format_xy v[5:6], v2, s[16:19], s7"), std::string::npos) << both;
    // The mask takes 1 to 15.
    for (const char* mask : {"0", "16"}) {
        std::vector<std::string> bad = Args("4", declarations, path, "");
        bad.insert(bad.end() - 1, {"--rasterized-streams", mask});
        valtor::test::ChildProgram tool("sccompile", bad);
        ASSERT_TRUE(tool.Started());
        EXPECT_EQ(tool.WaitExit(kStreamOutWaitMs), 64) << mask;
    }
}

// One stream: no stream id and no blocks; the only buffer written is 2,
// whose offset is the first after the first record (s6) and whose
// descriptor is 32 bytes into the table. A declaration of a slot the
// shader never writes stores zeros from registers of their own.
TEST(GeometryStreamOut, OneStreamWritesItsBufferWithoutBlocks) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "one_stream_out.il";
    std::ofstream(path) << "il_gs_2_0\ndcl_input_primitive_point\ndcl_output_topology_point_list\n"
                           "dcl_max_output_vertex_count(1)\ndcl_output_position o0\nmov o0, vicp[0][0]\nemit\n"
                           "endmain\nend\n";
    EXPECT_EQ(CopyShader(Args("4", "0:0:2:1:6", path.string())),
              "s_load_dwordx4 s[8:11], s[0:1], 0x80\n"
              "v_mul_i32_i24 v0, 4, v0\n"
              "s_load_dwordx4 s[12:15], s[2:3], 0x20\n"
              "s_lshl_b32 s6, s6, 2\n"
              "s_bfe_u32 s18, s4, 0x00070010\n"
              "v_mbcnt_lo_u32_b32 v1, -1, 0\n"
              "v_mbcnt_hi_u32_b32 v1, -1, v1\n"
              "v_cmp_lt_u32 s[16:17], v1, s18\n"
              "s_waitcnt lgkmcnt(0)\n"
              "buffer_load_dword v3, v0, s[8:11], 0 offen glc slc\n"
              "buffer_load_dword v4, v0, s[8:11], 0 offen offset:256 glc slc\n"
              "buffer_load_dword v5, v0, s[8:11], 0 offen offset:512 glc slc\n"
              "buffer_load_dword v6, v0, s[8:11], 0 offen offset:768 glc slc\n"
              "v_mov_b32 v7, 0\n"
              "v_mov_b32 v8, 1.0\n"
              "s_waitcnt vmcnt(0)\n"
              "exp pos0, v3, v4, v5, v6 done\n"
              "exp param0, v8, v8, v8, v8\n"
              "s_and_saveexec_b64 s[16:17], s[16:17]\n"
              "v_add_u32 v2, vcc, s5, v1\n"
              "tbuffer_store_format_xy v[4:5], v2, s[12:15], s6 idxen offset:4 glc slc "
              "format:[BUF_DATA_FORMAT_32_32,BUF_NUM_FORMAT_FLOAT]\n"
              "s_or_saveexec_b64 s[16:17], s[16:17]\n"
              "s_endpgm\n");
    const std::string stores = CopyShader(Args("2", "0:3:0:0:3,0:0:0:2:1", path.string()));
    EXPECT_NE(stores.find("v_add_i32 v2, vcc, s5, v1\n"
                          "v_mov_b32 v9, 0\n"
                          "v_mov_b32 v10, 0\n"
                          "tbuffer_store_format_xy v[9:10], v2, s[12:15], s6 idxen glc slc "
                          "format:[BUF_DATA_FORMAT_32_32,BUF_NUM_FORMAT_FLOAT]\n"
                          "tbuffer_store_format_x v3, v2, s[12:15], s6 idxen offset:8 glc slc "
                          "format:[BUF_DATA_FORMAT_32,BUF_NUM_FORMAT_FLOAT]\n"
                          "s_or_saveexec_b64 s[16:17], s[16:17]\n"),
              std::string::npos)
        << stores;
}

// Declarations the tool cannot give: a field past its limit (stream 3,
// slot 31, buffer 3, dword 1023, mask 15 are the last taken), too few or
// too many fields, a shader that is no geometry shader; the same for the
// rasterised stream.
TEST(GeometryStreamOut, MalformedDeclarationsAreUsageErrors) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path gs = std::filesystem::path(root ? root : ".") / "stream_out_gs.il";
    const std::filesystem::path vs = std::filesystem::path(root ? root : ".") / "stream_out_vs.il";
    std::ofstream(gs) << "il_gs_2_0\ndcl_output_position o0\nmov o0, r0\nemit\nendmain\nend\n";
    std::ofstream(vs) << "il_vs_2_0\ndcl_output_position o0\nmov o0, r0\nendmain\nend\n";
    struct ToolCase {
        const char* what;
        std::vector<std::string> args;
        int exit;
        const char* error;
        const std::filesystem::path* path;
    };
    struct Case {
        const char* what;
        const char* declarations;
        const std::filesystem::path* path;
        int exit;
    };
    const Case cases[] = {
        {"the last value of each field", "3:31:3:1023:1", &gs, 0},
        // Taken by the tool, but four components from dword 1023 reach past
        // the store's offset: the compile refuses the declaration.
        {"components past the last dword", "3:31:3:1023:15", &gs, 1},
        {"a fifth stream", "4:0:0:0:15", &gs, 64},
        {"slot 32", "0:32:0:0:15", &gs, 64},
        {"a fifth buffer", "0:0:4:0:15", &gs, 64},
        {"dword 1024", "0:0:0:1024:15", &gs, 64},
        {"mask past w", "0:0:0:0:16", &gs, 64},
        {"four fields", "0:0:0:0", &gs, 64},
        {"six fields", "0:0:0:0:15:0", &gs, 64},
        {"a vertex shader", "0:0:0:0:15", &vs, 64},
    };
    // The rasterised stream: 0 to 3, only beside geometry stream output.
    const ToolCase rasterCases[] = {
        {"stream 3", {"--geometry-stream-out", "0:0:0:0:15", "--rasterized-stream", "3"}, 0, "", &gs},
        {"stream 4", {"--geometry-stream-out", "0:0:0:0:15", "--rasterized-stream", "4"}, 64, "0 to 3", &gs},
        {"alone", {"--rasterized-stream", "0"}, 64, "goes with geometry stream output", &gs},
    };
    for (const ToolCase& c : rasterCases) {
        std::vector<std::string> args = c.args;
        args.push_back(c.path->string());
        valtor::test::ChildProgram tool("sccompile", args);
        ASSERT_TRUE(tool.Started()) << c.what;
        EXPECT_EQ(tool.WaitExit(kStreamOutWaitMs), c.exit) << c.what << ": " << tool.Errors();
        EXPECT_NE(tool.Errors().find(c.error), std::string::npos) << c.what << ": " << tool.Errors();
    }
    for (const Case& c : cases) {
        valtor::test::ChildProgram tool("sccompile", {"--geometry-stream-out", c.declarations, c.path->string()});
        ASSERT_TRUE(tool.Started()) << c.what;
        EXPECT_EQ(tool.WaitExit(kStreamOutWaitMs), c.exit) << c.what << ": " << tool.Errors();
        if (c.exit == 64) {
            EXPECT_NE(tool.Errors().find("geometry stream output"), std::string::npos) << c.what;
        }
    }
}

// The copy shader's miscellaneous vector (position export 1) on the newest
// family: the viewport index in bits 16-19 of the layer's lane (z), by a
// shift and a bit-field insert under 0xF0000, w left 0; under the option
// that sends an index of 16 or more as 0, the index is selected first. The
// family before keeps the layer in z and the index in w.
TEST(GeometryStreamOut, TheNewestFamilyPacksTheViewportIndexWithTheLayer) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "layer_and_viewport.il";
    std::ofstream(path) << "il_gs_2_0\ndcl_input_primitive_point\ndcl_output_topology_point_list\n"
                           "dcl_max_output_vertex_count(1)\ndcl_output_position o0\ndcl_output_generic o1\n"
                           "dcl_output_rendertarget_array_index o2\ndcl_output_viewport_array_index o3\n"
                           "mov o0, vicp[0][0]\nmov o1, vicp[0][1]\nmov o2.x___, vicp[0][2].x\n"
                           "mov o3.x___, vicp[0][2].y\nemit\nendmain\nend\n";
    // v5 the layer (ring slot 2), v6 the viewport index (slot 3), v11 zero.
    const std::string newest = CopyShader({"--family", "7", path.string()});
    EXPECT_NE(newest.find("exp pos0, v1, v2, v3, v4\n"
                          "v_lshlrev_b32 v13, 16, v6\n"
                          "s_mov_b32 s8, 0x000f0000\n"
                          "v_bfi_b32 v13, s8, v13, v5\n"
                          "exp pos1, v11, v11, v13, v11 done\n"),
              std::string::npos)
        << newest;
    const std::string inRange =
        CopyShader({"--family", "7", "--option", "SCOption_ARDO4_SET_OUT_OF_BOUND_VIEWPORT_INDEX_ZERO", path.string()});
    EXPECT_NE(inRange.find("v_cmp_gt_u32 vcc, 16, v6\n"
                           "v_cndmask_b32 v13, 0, v6, vcc\n"
                           "v_lshlrev_b32 v14, 16, v13\n"
                           "s_mov_b32 s8, 0x000f0000\n"
                           "v_bfi_b32 v14, s8, v14, v5\n"
                           "exp pos1, v11, v11, v14, v11 done\n"),
              std::string::npos)
        << inRange;
    const std::string before = CopyShader({"--family", "6", path.string()});
    EXPECT_NE(before.find("exp pos1, v11, v11, v5, v6 done\n"), std::string::npos) << before;
    EXPECT_EQ(before.find("v_bfi_b32"), std::string::npos) << before;
}

} // namespace
