// Subroutines through sccompile as a user runs it. The IL reader streams a
// subroutine's body in place of each call, in the main program's registers,
// so a call costs no instruction: what the listing shows is the body's work
// at every call site. The listings were read by hand against the programs.
#include "ListingInstructions.h"
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSubroutineWaitMs = 20000;

std::filesystem::path SubroutineFile(const std::string& name, const std::string& text) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / name;
    std::ofstream(path) << text;
    return path;
}

std::string CorpusText(const char* name) {
    std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct SubroutineRun {
    std::string listing;
    int exit = -1;
    std::string errors;
};

SubroutineRun CompileSubroutines(const std::filesystem::path& path, const char* family,
                                 const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"--family", family};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path.string());
    valtor::test::ChildProgram tool("sccompile", args);
    SubroutineRun run;
    if (!tool.Started()) return run;
    run.listing = valtor::test::ListingInstructions(tool, kSubroutineWaitMs);
    run.exit = tool.WaitExit(kSubroutineWaitMs);
    run.errors = tool.Errors();
    return run;
}

// The corpus program: r0 = 1; two calls of a subroutine that calls another
// adding 2 (r0 = 5); a subroutine that returns early for the pixels left of
// x = 8 and doubles r0 for the others. So the colour is 5 left of x = 8 and
// 10 elsewhere. The early return is a flag per lane (1 where it returned)
// and an if on its being clear; the doubling runs on the other lanes, the
// returned lanes keep 5.
TEST(Subroutines, NestedCallsAndAnEarlyReturnBecomeMachineCode) {
    std::ifstream in(std::filesystem::path(IL_CORPUS_DIR) / "ps_subroutines.il");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    const auto path = SubroutineFile("subroutines.il", text);
    // The older families save EXEC in the compare's own pair; the newest
    // compares straight into EXEC after saving it.
    // Every channel of the colour is one value: a single register is
    // exported, right behind the conversion that writes it, so the export
    // waits one cycle (two from the fourth generation on).
    const std::string older = "v_add_f32 v1, 1.0, 2.0\nv_add_f32 v1, 2.0, v1\ns_mov_b32 s0, 0x41000000\n"
                              "v_cmp_lt_f32 vcc, v0, s0\ns_and_saveexec_b64 s[0:1], vcc\nv_mov_b32 v0, 1\n"
                              "s_andn2_b64 exec, s[0:1], exec\nv_mov_b32 v0, 0\ns_mov_b64 exec, s[0:1]\n"
                              "v_cmp_ne_i32 vcc, v0, 0\ns_andn2_b64 exec, s[0:1], vcc\n"
                              "v_mul_legacy_f32 v0, 2.0, v1\ns_andn2_b64 exec, s[0:1], exec\n"
                              "v_mov_b32 v0, v1\ns_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n";
    const std::string newest = "v_add_f32 v1, 1.0, 2.0\nv_add_f32 v1, 2.0, v1\ns_mov_b32 s0, 0x41000000\n"
                               "s_mov_b64 s[2:3], exec\nv_cmpx_lt_f32 exec, v0, s0\nv_mov_b32 v0, 1\n"
                               "s_andn2_b64 exec, s[2:3], exec\nv_mov_b32 v0, 0\ns_mov_b64 exec, s[2:3]\n"
                               "v_cmp_ne_i32 vcc, v0, 0\ns_andn2_b64 exec, s[2:3], vcc\n"
                               "v_mul_legacy_f32 v0, 2.0, v1\ns_andn2_b64 exec, s[2:3], exec\n"
                               "v_mov_b32 v0, v1\ns_mov_b64 exec, s[2:3]\nv_cvt_pkrtz_f16_f32 v0, v0, v0\n";
    const std::string exportDone = "exp mrt0, v0, v0, v0, v0 done compr vm\ns_endpgm\n";
    for (const char* family : {"1", "2", "3", "4", "5", "6", "7"}) {
        const SubroutineRun run = CompileSubroutines(path, family);
        const std::string wait = std::string(family) >= "4" ? "s_nop 0x0000\ns_nop 0x0000\n" : "s_nop 0x0000\n";
        EXPECT_EQ(run.listing, (std::string(family) == "7" ? newest : older) + wait + exportDone)
            << "family " << family;
        EXPECT_EQ(run.exit, 0) << "family " << family << ": " << run.errors;
    }
}

// A body streamed at each of its call sites: a subroutine called twice
// runs twice (v * 0.5 + 1, twice, per component), one called from another
// once, one never called not at all.
TEST(Subroutines, EachCallRunsTheBodyOnce) {
    const std::string head = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                             "dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000\n";
    // The interpolated input, component by component (w, x, y, z).
    const std::string interpolated = "v_interp_p1_f32 v2, v0, attr0.w\nv_interp_p2_f32 v2, v1, attr0.w\n";
    const struct {
        const char* what;
        const char* body;
        const char* listing;
    } cases[] = {
        {"called twice",
         "mov r0, v0\ncall 1\ncall 1\nmov o0, r0\nendmain\nfunc 1\nmad r0, r0, l0.xxxx, l0.yyyy\nret\n"
         "endfunc\nend\n",
         "v_mad_legacy_f32 v2, v2, 0.5, 1.0\nv_interp_p1_f32 v3, v0, attr0.x\nv_interp_p2_f32 v3, v1, attr0.x\n"
         "v_mad_legacy_f32 v3, v3, 0.5, 1.0\nv_interp_p1_f32 v4, v0, attr0.y\nv_interp_p2_f32 v4, v1, attr0.y\n"
         "v_mad_legacy_f32 v4, v4, 0.5, 1.0\nv_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\n"
         "v_mad_legacy_f32 v0, v0, 0.5, 1.0\nv_mad_legacy_f32 v1, v2, 0.5, 1.0\n"
         "v_mad_legacy_f32 v2, v3, 0.5, 1.0\nv_mad_legacy_f32 v3, v4, 0.5, 1.0\n"
         "v_mad_legacy_f32 v0, v0, 0.5, 1.0\nv_cvt_pkrtz_f16_f32 v2, v2, v3\nv_cvt_pkrtz_f16_f32 v0, v0, v1\n"
         "exp mrt0, v2, v2, v0, v0 done compr vm\ns_endpgm\n"},
        // v * 2 in the first subroutine, + 1 in the one it calls: one mad.
        {"a call from a subroutine",
         "mov r0, v0\ncall 1\nmov o0, r1\nendmain\nfunc 1\nmul r1, r0, l0.wwww\ncall 2\nret\nendfunc\n"
         "func 2\nadd r1, r1, l0.yyyy\nret\nendfunc\nend\n",
         "v_mad_legacy_f32 v2, v2, 2.0, 1.0\nv_interp_p1_f32 v3, v0, attr0.x\nv_interp_p2_f32 v3, v1, attr0.x\n"
         "v_mad_legacy_f32 v3, v3, 2.0, 1.0\nv_interp_p1_f32 v4, v0, attr0.y\nv_interp_p2_f32 v4, v1, attr0.y\n"
         "v_mad_legacy_f32 v4, v4, 2.0, 1.0\nv_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\n"
         "v_mad_legacy_f32 v0, v0, 2.0, 1.0\nv_cvt_pkrtz_f16_f32 v1, v3, v4\nv_cvt_pkrtz_f16_f32 v0, v0, v2\n"
         "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n"},
        // The uncalled subroutine's add leaves no trace: r0 is v0 * 0.5.
        {"never called", "mul r0, v0, l0.xxxx\nmov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nend\n",
         "v_mul_legacy_f32 v2, 0.5, v2\nv_interp_p1_f32 v3, v0, attr0.x\nv_interp_p2_f32 v3, v1, attr0.x\n"
         "v_mul_legacy_f32 v3, 0.5, v3\nv_interp_p1_f32 v4, v0, attr0.y\nv_interp_p2_f32 v4, v1, attr0.y\n"
         "v_mul_legacy_f32 v4, 0.5, v4\nv_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\n"
         "v_mul_legacy_f32 v0, 0.5, v0\nv_cvt_pkrtz_f16_f32 v1, v3, v4\nv_cvt_pkrtz_f16_f32 v0, v0, v2\n"
         "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto path = SubroutineFile("calls" + std::to_string(n++) + ".il", head + c.body);
        // The newest family waits a cycle between the M0 write and the
        // first interpolation.
        for (const char* family : {"3", "7"}) {
            const SubroutineRun run = CompileSubroutines(path, family);
            const std::string prologue =
                std::string("s_mov_b32 m0, s2\n") + (std::string(family) == "7" ? "s_nop 0x0000\n" : "");
            EXPECT_EQ(run.listing, prologue + interpolated + c.listing) << c.what << ", family " << family;
            EXPECT_EQ(run.exit, 0) << c.what << ", family " << family << ": " << run.errors;
        }
    }
}

// Calls kept as calls (SCOption_KEEP_CALLS) are calls in the code: the
// caller moves its arguments into the callee's argument registers, calls
// with the return address into a scalar pair (s_call_b64 on the newest
// family; the older ones add the distance to the program counter and swap
// it in) and reads the results from the callee's result registers; the
// callee ends with s_setpc_b64 through the pair it was given. The
// listings were read by hand against the programs, the call distances
// against the words' addresses.
TEST(Subroutines, KeptCallsBecomeCallsAndReturns) {
    const struct {
        const char* what;
        std::string text;
        const char* family;
        const char* listing;
    } cases[] = {
        // r0 = (1, 0, 0, 1) doubled in the body: v0-v3 in and out (the
        // colour's components x, y, z, w), the return address in s[2:3]
        // above the state in s2 the program names.
        {"one call, newest family",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov r0, l0\ncall 1\n"
         "mov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nend\n",
         "7",
         "v_mov_b32 v0, 1.0\nv_mov_b32 v1, 0\nv_mov_b32 v2, 0\nv_mov_b32 v3, 1.0\ns_call_b64 s[2:3], label_000C\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
         "s_endpgm\ns_waitcnt 0x0000\nv_add_f32 v3, v3, v3\nv_add_f32 v0, v0, v0\nv_add_f32 v1, v1, v1\n"
         "v_add_f32 v2, v2, v2\ns_setpc_b64 s[2:3]\n"},
        // The program counter after s_getpc_b64 (0x14) plus 0x24 is the
        // body's first word (0x38). The return address lies above where
        // the hardware would write the wave's scratch offset (s3) and
        // resource (s[4:7]) if the program spilled.
        {"one call, older family",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov r0, l0\ncall 1\n"
         "mov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nend\n",
         "3",
         "v_mov_b32 v0, 1.0\nv_mov_b32 v1, 0\nv_mov_b32 v2, 0\nv_mov_b32 v3, 1.0\ns_getpc_b64 s[8:9]\n"
         "s_add_u32 s8, s8, 0x00000024\ns_addc_u32 s9, s9, 0\ns_swappc_b64 s[8:9], s[8:9]\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
         "s_endpgm\ns_waitcnt 0x0000\nv_add_f32 v3, v3, v3\nv_add_f32 v0, v0, v0\nv_add_f32 v1, v1, v1\n"
         "v_add_f32 v2, v2, v2\ns_setpc_b64 s[8:9]\n"},
        // A body that passes nothing still returns, through a pair of its
        // own: two functions never share a register.
        {"a body with no result",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov r0, l0\ncall 1\n"
         "call 2\nmov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nfunc 2\nret\nendfunc\nend\n",
         "7",
         "v_mov_b32 v0, 1.0\nv_mov_b32 v1, 0\nv_mov_b32 v2, 0\nv_mov_b32 v3, 1.0\ns_call_b64 s[2:3], label_000D\n"
         "s_call_b64 s[4:5], label_0013\nv_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\ns_waitcnt 0x0000\nv_add_f32 v3, v3, v3\n"
         "v_add_f32 v0, v0, v0\nv_add_f32 v1, v1, v1\nv_add_f32 v2, v2, v2\ns_setpc_b64 s[2:3]\n"
         "s_waitcnt 0x0000\ns_setpc_b64 s[4:5]\n"},
        // r1 = v * 0.5 goes into function 1 (v2-v5), which doubles it into
        // function 2's argument registers (v6-v9) and calls it with its own
        // return address (s[6:7]) while its own stays in s[4:5]; function 2
        // adds 1 and hands the result back in v6-v9, function 1 in v2-v5.
        // The main program keeps the input (v10-v13) across the call, in
        // registers neither body touches, for r0 + r1 = 1.5 v + 1.
        // The corpus program ps_kept_calls.
        {"nested calls and values live across them", CorpusText("ps_kept_calls.il"), "7",
         "s_mov_b32 m0, s2\ns_nop 0x0000\nv_interp_p1_f32 v2, v0, attr0.w\nv_interp_p2_f32 v2, v1, attr0.w\n"
         "v_mov_b32 v10, v2\nv_mul_legacy_f32 v3, 0.5, v2\nv_interp_p1_f32 v2, v0, attr0.x\n"
         "v_interp_p2_f32 v2, v1, attr0.x\nv_mov_b32 v11, v2\nv_mul_legacy_f32 v2, 0.5, v2\n"
         "v_interp_p1_f32 v4, v0, attr0.y\nv_interp_p2_f32 v4, v1, attr0.y\nv_mov_b32 v12, v4\n"
         "v_mul_legacy_f32 v4, 0.5, v4\nv_interp_p1_f32 v0, v0, attr0.z\nv_interp_p2_f32 v0, v1, attr0.z\n"
         "v_mov_b32 v13, v0\nv_mul_legacy_f32 v0, 0.5, v0\nv_mov_b32 v1, v4\nv_swap_b32 v2, v0\n"
         "v_mov_b32 v4, v2\nv_mov_b32 v5, v3\nv_mov_b32 v2, v0\nv_mov_b32 v3, v1\ns_call_b64 s[4:5], label_0028\n"
         "v_mad_legacy_f32 v0, v10, 0.5, v5\nv_mad_legacy_f32 v1, v11, 0.5, v2\nv_mad_legacy_f32 v2, v12, 0.5, v3\n"
         "v_mad_legacy_f32 v3, v13, 0.5, v4\nv_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v3, v0\n"
         "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n"
         "s_waitcnt 0x0000\nv_mul_legacy_f32 v0, 2.0, v5\nv_mul_legacy_f32 v1, 2.0, v2\n"
         "v_mul_legacy_f32 v2, 2.0, v3\nv_mul_legacy_f32 v3, 2.0, v4\nv_swap_b32 v1, v0\nv_swap_b32 v2, v1\n"
         "v_swap_b32 v3, v2\nv_mov_b32 v6, v0\nv_mov_b32 v7, v1\nv_mov_b32 v8, v2\nv_mov_b32 v9, v3\n"
         "s_call_b64 s[6:7], label_003A\nv_mov_b32 v2, v6\nv_mov_b32 v3, v7\nv_mov_b32 v4, v8\n"
         "v_mov_b32 v5, v9\ns_setpc_b64 s[4:5]\n"
         "s_waitcnt 0x0000\nv_add_f32 v3, 1.0, v9\nv_add_f32 v0, 1.0, v6\nv_add_f32 v1, 1.0, v7\n"
         "v_add_f32 v2, 1.0, v8\nv_mov_b32 v6, v0\nv_mov_b32 v7, v1\nv_mov_b32 v8, v2\nv_mov_b32 v9, v3\n"
         "s_setpc_b64 s[6:7]\n"},
        // Two calls of one body: the second calls a copy of its own (its
        // arguments and results in v6-v9, its return address in s[6:7]), so
        // the first's result, the second's argument, is never saved.
        {"one body called twice",
         "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000\nmov r0, v0\ncall 1\ncall 1\n"
         "mov o0, r0\nendmain\nfunc 1\nmad r0, r0, l0.xxxx, l0.yyyy\nret\nendfunc\nend\n",
         "7",
         "s_mov_b32 m0, s2\ns_nop 0x0000\nv_interp_p1_f32 v2, v0, attr0.x\nv_interp_p2_f32 v2, v1, attr0.x\n"
         "v_interp_p1_f32 v3, v0, attr0.y\nv_interp_p2_f32 v3, v1, attr0.y\nv_interp_p1_f32 v4, v0, attr0.z\n"
         "v_interp_p2_f32 v4, v1, attr0.z\nv_interp_p1_f32 v0, v0, attr0.w\nv_interp_p2_f32 v0, v1, attr0.w\n"
         "v_mov_b32 v1, v3\nv_mov_b32 v3, v0\nv_mov_b32 v0, v2\nv_mov_b32 v5, v3\nv_mov_b32 v2, v0\n"
         "v_mov_b32 v3, v1\ns_call_b64 s[4:5], label_001D\nv_mov_b32 v6, v2\nv_mov_b32 v7, v3\n"
         "v_mov_b32 v8, v4\nv_mov_b32 v9, v5\ns_call_b64 s[6:7], label_002E\nv_cvt_pkrtz_f16_f32 v0, v6, v7\n"
         "v_cvt_pkrtz_f16_f32 v1, v8, v9\nexp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\ns_waitcnt 0x0000\n"
         "v_mad_legacy_f32 v0, v5, 0.5, 1.0\nv_mad_legacy_f32 v1, v2, 0.5, 1.0\nv_mad_legacy_f32 v2, v3, 0.5, 1.0\n"
         "v_mad_legacy_f32 v3, v4, 0.5, 1.0\nv_swap_b32 v1, v0\nv_swap_b32 v2, v1\nv_swap_b32 v3, v2\n"
         "v_mov_b32 v4, v2\nv_mov_b32 v5, v3\nv_mov_b32 v2, v0\nv_mov_b32 v3, v1\ns_setpc_b64 s[4:5]\n"
         "s_waitcnt 0x0000\nv_mad_legacy_f32 v3, v9, 0.5, 1.0\nv_mad_legacy_f32 v0, v6, 0.5, 1.0\n"
         "v_mad_legacy_f32 v1, v7, 0.5, 1.0\nv_mad_legacy_f32 v2, v8, 0.5, 1.0\nv_mov_b32 v6, v0\n"
         "v_mov_b32 v7, v1\nv_mov_b32 v8, v2\nv_mov_b32 v9, v3\ns_setpc_b64 s[6:7]\n"},
        // A call under an if runs with the if's lanes only: the saved mask
        // (s[0:1]) stays across it, the lanes that skipped it take r0 as it
        // was at the join, the others the body's result (v2-v5).
        {"a call under an if",
         "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000\nmov r0, v0\nlt r1, v0, l0.x\n"
         "if_logicalnz r1.x\ncall 1\nendif\nmov o0, r0\nendmain\nfunc 1\nmul r0, r0, l0.wwww\nret\nendfunc\nend\n",
         "7",
         "s_mov_b32 m0, s2\ns_nop 0x0000\nv_interp_p1_f32 v2, v0, attr0.x\nv_interp_p2_f32 v2, v1, attr0.x\n"
         "v_interp_p1_f32 v3, v0, attr0.y\nv_interp_p2_f32 v3, v1, attr0.y\nv_interp_p1_f32 v4, v0, attr0.z\n"
         "v_interp_p2_f32 v4, v1, attr0.z\nv_interp_p1_f32 v0, v0, attr0.w\nv_interp_p2_f32 v0, v1, attr0.w\n"
         "v_cmp_lt_f32 vcc, v2, 0.5\nv_mov_b32 v1, v3\nv_mov_b32 v3, v0\nv_mov_b32 v0, v2\nv_mov_b32 v2, v4\n"
         "s_and_saveexec_b64 s[0:1], vcc\nv_mov_b32 v4, v2\ns_cbranch_execz label_0017\nv_mov_b32 v5, v3\n"
         "v_mov_b32 v2, v0\nv_mov_b32 v3, v1\ns_call_b64 s[4:5], label_0025\ns_andn2_b64 exec, s[0:1], exec\n"
         "v_mov_b32 v4, v2\ns_cbranch_execz label_001D\nv_mov_b32 v5, v3\nv_mov_b32 v2, v0\nv_mov_b32 v3, v1\n"
         "s_mov_b64 exec, s[0:1]\nv_cvt_pkrtz_f16_f32 v0, v2, v3\nv_cvt_pkrtz_f16_f32 v1, v4, v5\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\ns_waitcnt 0x0000\nv_mul_legacy_f32 v0, 2.0, v5\n"
         "v_mul_legacy_f32 v1, 2.0, v2\nv_mul_legacy_f32 v2, 2.0, v3\nv_mul_legacy_f32 v3, 2.0, v4\n"
         "v_swap_b32 v1, v0\nv_swap_b32 v2, v1\nv_swap_b32 v3, v2\nv_mov_b32 v4, v2\nv_mov_b32 v5, v3\n"
         "v_mov_b32 v2, v0\nv_mov_b32 v3, v1\ns_setpc_b64 s[4:5]\n"},
        // A return from a loop of the body: the flag (v4) is 1 on the
        // return's break out of the loop, 0 on the loop's own break; after
        // the loop the doubling runs on the lanes whose flag is clear, and
        // the returned lanes hand back r0 as it was at their return.
        {"a return from a loop",
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
         "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0x40000000\nmov r0, v0\ncall 1\nmov o0, r0\nendmain\n"
         "func 1\nmov r3, r0\nwhileloop\nge r1, r0.x, l0.y\nbreak_logicalnz r1.x\nlt r2, r3.y, r0.x\n"
         "if_logicalnz r2.x\nret_dyn\nendif\nadd r0, r0, l0.xxxx\nendloop\nmul r0, r0, l0.wwww\nret\nendfunc\nend\n",
         "7",
         "v_mov_b32 v4, v0\nv_mov_b32 v5, v1\nv_mov_b32 v6, v2\nv_mov_b32 v7, v3\n"
         "s_call_b64 s[2:3], label_000C\nv_cvt_pkrtz_f16_f32 v0, v4, v5\nv_cvt_pkrtz_f16_f32 v1, v6, v7\n"
         "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\ns_waitcnt 0x0000\ns_mov_b64 s[0:1], exec\n"
         "s_mov_b64 s[4:5], exec\nv_mov_b32 v0, v4\nv_mov_b32 v1, v5\nv_mov_b32 v2, v6\nv_mov_b32 v3, v7\n"
         "s_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_nop 0x0000\ns_mov_b32 s6, 0x41000000\n"
         "v_cmp_ge_f32 vcc, v0, s6\nv_cndmask_b32 v12, 0, -1, vcc\nv_cndmask_b32 v13, 0, -1, vcc\n"
         "v_cndmask_b32 v14, 0, -1, vcc\nv_cndmask_b32 v15, 0, -1, vcc\n"
         "s_and_saveexec_b64 s[6:7], vcc\nv_mov_b32 v4, 0\ns_cbranch_execz label_0029\n"
         "s_andn2_b64 s[4:5], s[4:5], exec\ns_cbranch_scc0 label_004D\ns_and_b64 exec, s[6:7], s[4:5]\n"
         "v_cmp_gt_f32 s[6:7], v0, v5\nv_cmp_gt_f32 s[8:9], v0, v5\nv_cmp_gt_f32 s[10:11], v0, v5\n"
         "v_cmp_gt_f32 vcc, v0, v5\nv_cndmask_b32 v4, 0, -1, s[8:9]\nv_cndmask_b32 v6, 0, -1, s[10:11]\n"
         "v_cndmask_b32 v7, 0, -1, vcc\nv_cndmask_b32 v8, 0, -1, s[6:7]\n"
         "s_and_saveexec_b64 s[6:7], s[8:9]\nv_mov_b32 v16, v4\ns_cbranch_execz label_0042\n"
         "v_mov_b32 v17, v6\nv_mov_b32 v18, v7\nv_mov_b32 v19, v8\nv_mov_b32 v4, 1\n"
         "s_andn2_b64 s[4:5], s[4:5], exec\ns_cbranch_scc0 label_004D\ns_and_b64 exec, s[6:7], s[4:5]\n"
         "v_add_f32 v3, 1.0, v3\nv_add_f32 v0, 1.0, v0\nv_add_f32 v1, 1.0, v1\nv_add_f32 v2, 1.0, v2\n"
         "v_mov_b32 v16, v4\nv_mov_b32 v17, v6\nv_mov_b32 v18, v7\nv_mov_b32 v19, v8\ns_mov_b64 exec, s[4:5]\n"
         "s_branch label_0018\ns_mov_b64 exec, s[0:1]\nv_cmp_ne_i32 vcc, v4, 0\ns_mov_b64 s[0:1], exec\n"
         "s_andn2_b64 exec, s[0:1], vcc\nv_mul_legacy_f32 v3, 2.0, v3\ns_cbranch_execz label_0057\n"
         "v_mul_legacy_f32 v0, 2.0, v0\nv_mul_legacy_f32 v1, 2.0, v1\nv_mul_legacy_f32 v2, 2.0, v2\n"
         "s_mov_b64 exec, s[0:1]\nv_mov_b32 v4, v0\nv_mov_b32 v5, v1\nv_mov_b32 v6, v2\nv_mov_b32 v7, v3\n"
         "v_mov_b32 v8, v0\nv_mov_b32 v9, v1\nv_mov_b32 v10, v2\nv_mov_b32 v11, v3\ns_setpc_b64 s[2:3]\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto path = SubroutineFile("kept" + std::to_string(n++) + ".il", c.text);
        const SubroutineRun run = CompileSubroutines(path, c.family, {"--option", "SCOption_KEEP_CALLS"});
        EXPECT_EQ(run.listing, c.listing) << c.what;
        EXPECT_EQ(run.exit, 0) << c.what << ": " << run.errors;
    }
    // Every family compiles the call; the ones without s_call_b64 jump
    // through the program counter. On the families whose spills go through
    // a scratch resource the return address lies above the wave offset and
    // resource the hardware would write after the inputs (s3, s[4:7]).
    const auto path = SubroutineFile("kept-families.il", cases[0].text);
    for (const char* family : {"1", "2", "3", "4", "5", "6", "7"}) {
        const SubroutineRun run = CompileSubroutines(path, family, {"--option", "SCOption_KEEP_CALLS"});
        EXPECT_EQ(run.exit, 0) << "family " << family << ": " << run.errors;
        const std::string pair = std::string(family) == "7" ? "s[2:3]" : "s[8:9]";
        const bool native = run.listing.find("s_call_b64 " + pair) != std::string::npos;
        const bool swapped = run.listing.find("s_swappc_b64 " + pair + ", " + pair) != std::string::npos;
        EXPECT_TRUE(native != swapped) << "family " << family << ":\n" << run.listing;
        EXPECT_NE(run.listing.find("s_setpc_b64 " + pair), std::string::npos) << "family " << family;
    }
}

// Calls through a stack on an older family: frames of no size, so no stack
// array; the main program's stack register is 0 (s1) and its frame register
// (s2) that plus nothing, written before the call although only the body
// reads it; the caller's frame register (0, as the register tracking knows)
// is handed over in the body's stack register s10, above the return
// address; the body's stack register (s0 from s10), its frame above it (s1),
// and its release (s0); s10 holds the stack as it came to the exit, where
// it is given back.
TEST(Subroutines, KeptCallsThroughAStackHandTheFrameRegisterOver) {
    const auto path = SubroutineFile("kept-stack.il", "il_ps_2_0\ndcl_output_generic o0\n"
                                                      "dcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov r0, l0\n"
                                                      "call 1\nmov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\n"
                                                      "endfunc\nend\n");
    const SubroutineRun run = CompileSubroutines(
        path, "3", {"--option", "SCOption_KEEP_CALLS", "--option", "SCOption_KEL40_ENABLE_CALL_STACK"});
    EXPECT_EQ(run.exit, 0) << run.errors;
    EXPECT_EQ(run.listing,
              "s_mov_b32 s1, 0\ns_mov_b32 s2, 0\nv_mov_b32 v0, 1.0\nv_mov_b32 v1, 0\nv_mov_b32 v2, 0\n"
              "v_mov_b32 v3, 1.0\ns_mov_b32 s10, 0\ns_getpc_b64 s[8:9]\ns_add_u32 s8, s8, 0x00000024\n"
              "s_addc_u32 s9, s9, 0\ns_swappc_b64 s[8:9], s[8:9]\nv_cvt_pkrtz_f16_f32 v0, v0, v1\n"
              "v_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\ns_waitcnt 0x0000\n"
              "s_mov_b32 s0, s10\ns_mov_b32 s1, s10\nv_add_f32 v3, v3, v3\nv_add_f32 v0, v0, v0\n"
              "v_add_f32 v1, v1, v1\nv_add_f32 v2, v2, v2\ns_mov_b32 s0, s0\ns_setpc_b64 s[8:9]\n");
}

// The same on the newest family, whose stack counts each lane's own
// scratch bytes from 0: the main program's stack (s1) and frame (s2)
// registers are 0, the frame register is handed over in the body's stack
// register s1 (the value it holds, the register tracking's rewrite) before
// the call writes its return address over s[2:3]; the body's stack register
// is s0 (from s1), its frame above it (s4), and its release (s0); s1 holds
// the stack as it came to the exit, where it is given back; the body starts
// at dword 15.
TEST(Subroutines, KeptCallsThroughAStackOnTheNewestFamilyStartAtZero) {
    const auto path = SubroutineFile("kept-stack-newest.il", "il_ps_2_0\ndcl_output_generic o0\n"
                                                             "dcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                                                             "mov r0, l0\ncall 1\nmov o0, r0\nendmain\nfunc 1\n"
                                                             "add r0, r0, r0\nret\nendfunc\nend\n");
    const SubroutineRun run = CompileSubroutines(
        path, "7", {"--option", "SCOption_KEEP_CALLS", "--option", "SCOption_KEL40_ENABLE_CALL_STACK"});
    EXPECT_EQ(run.exit, 0) << run.errors;
    EXPECT_EQ(run.listing,
              "s_mov_b32 s1, 0\ns_mov_b32 s2, 0\nv_mov_b32 v0, 1.0\nv_mov_b32 v1, 0\nv_mov_b32 v2, 0\n"
              "v_mov_b32 v3, 1.0\ns_mov_b32 s1, 0\ns_call_b64 s[2:3], label_000F\nv_cvt_pkrtz_f16_f32 v0, v0, v1\n"
              "v_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\ns_waitcnt 0x0000\n"
              "s_mov_b32 s0, s1\ns_mov_b32 s4, s1\nv_add_f32 v3, v3, v3\nv_add_f32 v0, v0, v0\n"
              "v_add_f32 v1, v1, v1\nv_add_f32 v2, v2, v2\ns_mov_b32 s0, s0\ns_setpc_b64 s[2:3]\n");
}

// A dynamic return from an if of a kept body sets a flag per lane, cleared
// at the body's entry, and the rest of the body runs on the lanes that left
// it clear; the returned lanes keep their arguments as results. The corpus
// program ps_facing: r0 is halved on the back faces only (vFace, passed in
// v8, is zero there), the listing read by hand.
TEST(Subroutines, EarlyReturnsFromKeptBodiesAreFlagsPerLane) {
    const auto facing = SubroutineFile("kept-facing.il", CorpusText("ps_facing.il"));
    const SubroutineRun run = CompileSubroutines(facing, "7", {"--option", "SCOption_KEEP_CALLS"});
    EXPECT_EQ(run.exit, 0) << run.errors;
    EXPECT_EQ(run.listing,
              "s_mov_b32 m0, s2\ns_nop 0x0000\nv_interp_p1_f32 v4, v0, attr0.x\nv_interp_p2_f32 v4, v1, attr0.x\n"
              "v_interp_p1_f32 v5, v0, attr0.y\nv_interp_p2_f32 v5, v1, attr0.y\nv_interp_p1_f32 v6, v0, attr0.z\n"
              "v_interp_p2_f32 v6, v1, attr0.z\nv_interp_p1_f32 v0, v0, attr0.w\nv_interp_p2_f32 v0, v1, attr0.w\n"
              "v_mov_b32 v7, v0\nv_mov_b32 v8, v2\ns_call_b64 s[4:5], label_0017\n"
              "v_cvt_pkrtz_f16_f32 v0, v4, v5\nv_cvt_pkrtz_f16_f32 v1, v6, v7\nexp mrt0, v0, v0, v1, v1 compr vm\n"
              "v_mov_b32 v8, 0\nexp mrtz, v5, off, v3, off done vm\ns_endpgm\n"
              "s_waitcnt 0x0000\ns_mov_b64 s[0:1], exec\nv_cmpx_ne_i32 exec, v8, 0\nv_mov_b32 v0, 1\n"
              "s_andn2_b64 exec, s[0:1], exec\nv_mov_b32 v0, 0\ns_mov_b64 exec, s[0:1]\nv_cmp_ne_i32 vcc, v0, 0\n"
              "s_andn2_b64 exec, s[0:1], vcc\nv_mul_legacy_f32 v0, 0.5, v7\ns_cbranch_execz label_002B\n"
              "v_mul_legacy_f32 v1, 0.5, v4\nv_mul_legacy_f32 v2, 0.5, v5\nv_mul_legacy_f32 v4, 0.5, v6\n"
              "v_mov_b32 v5, v2\nv_mov_b32 v6, v4\nv_mov_b32 v7, v0\nv_mov_b32 v4, v1\n"
              "s_mov_b64 exec, s[0:1]\ns_setpc_b64 s[4:5]\n");
    // ps_flow's subroutine returns under an if after the main program's
    // if, loop and switch; ps_subroutines' third body returns under an if
    // on the position input, which the main program moves out of its
    // registers at its entry and the call passes (its first body, called
    // twice and calling the second, gets a copy of both: five bodies).
    // Every family compiles them, each body ending with its return.
    const struct {
        std::filesystem::path path;
        size_t bodies;
    } programs[] = {
        {facing, 1},
        {SubroutineFile("kept-flow.il", CorpusText("ps_flow.il")), 1},
        {SubroutineFile("kept-subroutines.il", CorpusText("ps_subroutines.il")), 5},
    };
    for (const auto& program : programs) {
        for (const char* family : {"1", "2", "3", "4", "5", "6", "7"}) {
            const SubroutineRun kept = CompileSubroutines(program.path, family, {"--option", "SCOption_KEEP_CALLS"});
            EXPECT_EQ(kept.exit, 0) << program.path << ", family " << family << ": " << kept.errors;
            size_t returns = 0;
            for (size_t at = kept.listing.find("s_setpc_b64"); at != std::string::npos;
                 at = kept.listing.find("s_setpc_b64", at + 1))
                ++returns;
            EXPECT_EQ(returns, program.bodies) << program.path << ", family " << family << ":\n" << kept.listing;
            const bool native = kept.listing.find("s_call_b64") != std::string::npos;
            const bool swapped = kept.listing.find("s_swappc_b64") != std::string::npos;
            EXPECT_TRUE(native != swapped) << program.path << ", family " << family << ":\n" << kept.listing;
        }
    }
}

// Function tables and interface pointers are declarations only: a program
// that declares them and calls its functions plainly compiles to the words
// it has without them, its calls inlined or kept.
TEST(Subroutines, FunctionTableDeclarationsAddNoCode) {
    const std::string calls = "mov r0, l0\ncall 1\ncall 2\nmov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\n"
                              "func 2\nmul r0, r0, l0.wwww\nret\nendfunc\nend\n";
    const std::string head = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x40000000\n";
    const auto declared =
        SubroutineFile("tables-declared.il", head +
                                                 "dcl_function_table_id(0) = { 1 }\ndcl_function_table_id(1) = { 2 }\n"
                                                 "dcl_interface_ptr_id(0)_dynamic(1)[2][1] = { 0, 1 }\n" +
                                                 calls);
    const auto plain = SubroutineFile("tables-plain.il", head + calls);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--option", "SCOption_KEEP_CALLS"}}) {
        for (const char* family : {"3", "7"}) {
            const SubroutineRun with = CompileSubroutines(declared, family, options);
            const SubroutineRun without = CompileSubroutines(plain, family, options);
            EXPECT_EQ(with.exit, 0) << "family " << family << ": " << with.errors;
            EXPECT_FALSE(with.listing.empty()) << "family " << family;
            EXPECT_EQ(with.listing, without.listing) << "family " << family << ", " << options.size() << " options";
        }
    }
}

// A program with one interface pointer over two tables of one function
// each, before its call; and its two functions.
constexpr char kInterfaceHead[] = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                                  "dcl_function_table_id(0) = { 1 }\ndcl_function_table_id(1) = { 2 }\n"
                                  "dcl_interface_ptr_id(0)_dynamic(0)[1][1] = { 0, 1 }\nmov r0, l0\n";
constexpr char kInterfaceBodies[] = "func 1\nadd r0, r0, r0\nret\nendfunc\nfunc 2\nmul r0, r0, l0.xxxx\nret\n"
                                    "endfunc\nend\n";

// A call through an interface pointer (the corpus program
// ps_interface_calls, between two plain calls): the pointer this0 is
// element 0 of the function-table buffer, the table id element this0.x + 0
// (a typed load, v4). The pointer is one for the whole wave, so the id is
// too: each listed table is a scalar compare of the first lane's id with
// the table's (v_readfirstlane, s_cmp_eq_i32, s_cbranch_scc0) around a
// call of its entry, and the wave as a whole calls table 0's function 1
// with v8-v11, table 1's function 2 with v4-v7, or neither (r0 kept).
// Inlining would give no call to make: the compile restarts with calls
// kept. Read by hand on the newest family; every family compiles it to
// four bodies, each called once.
TEST(Subroutines, InterfaceCallsTestEachListedTableAgainstTheLanesTableId) {
    const auto path = SubroutineFile("interface-calls.il", CorpusText("ps_interface_calls.il"));
    const SubroutineRun newest = CompileSubroutines(path, "7");
    EXPECT_EQ(newest.exit, 0) << newest.errors;
    EXPECT_EQ(newest.listing,
              "v_mov_b32 v0, 1.0\nv_mov_b32 v1, 0\nv_mov_b32 v2, 0\nv_mov_b32 v3, 1.0\n"
              "s_call_b64 s[8:9], label_0033\ns_buffer_load_dwordx4 s[0:3], s[4:7], 0x00\ns_waitcnt lgkmcnt(0)\n"
              "v_lshlrev_b32 v4, 4, s0\n"
              "tbuffer_load_format_xyzw v[4:7], v4, s[4:7], 0 offen "
              "format:[BUF_DATA_FORMAT_32_32_32_32,BUF_NUM_FORMAT_FLOAT]\n"
              "s_waitcnt vmcnt(0)\nv_readfirstlane_b32 s0, v4\ns_cmp_eq_i32 s0, 0\ns_cbranch_scc0 label_0016\n"
              "v_mov_b32 v8, v0\nv_mov_b32 v9, v1\nv_mov_b32 v10, v2\nv_mov_b32 v11, v3\n"
              "s_call_b64 s[12:13], label_0043\ns_branch label_001A\nv_mov_b32 v8, v0\nv_mov_b32 v9, v1\n"
              "v_mov_b32 v10, v2\nv_mov_b32 v11, v3\nv_readfirstlane_b32 s0, v4\ns_cmp_eq_i32 s0, 1\n"
              "s_cbranch_scc0 label_0023\nv_mov_b32 v4, v8\nv_mov_b32 v5, v9\nv_mov_b32 v6, v10\n"
              "v_mov_b32 v7, v11\ns_call_b64 s[10:11], label_0039\ns_branch label_0027\nv_mov_b32 v4, v8\n"
              "v_mov_b32 v5, v9\nv_mov_b32 v6, v10\nv_mov_b32 v7, v11\nv_mov_b32 v12, v4\nv_mov_b32 v13, v5\n"
              "v_mov_b32 v14, v6\nv_mov_b32 v15, v7\ns_call_b64 s[14:15], label_004D\n"
              "v_cvt_pkrtz_f16_f32 v0, v12, v13\nv_cvt_pkrtz_f16_f32 v1, v14, v15\n"
              "exp mrt0, v0, v0, v1, v1 done compr vm\ns_endpgm\ns_waitcnt 0x0000\nv_add_f32 v3, v3, v3\n"
              "v_add_f32 v0, v0, v0\nv_add_f32 v1, v1, v1\nv_add_f32 v2, v2, v2\ns_setpc_b64 s[8:9]\n"
              "s_waitcnt 0x0000\nv_mul_legacy_f32 v3, 1.0, v7\nv_mul_legacy_f32 v0, 1.0, v4\n"
              "v_mul_legacy_f32 v1, 1.0, v5\nv_mul_legacy_f32 v2, 1.0, v6\nv_mov_b32 v4, v0\nv_mov_b32 v5, v1\n"
              "v_mov_b32 v6, v2\nv_mov_b32 v7, v3\ns_setpc_b64 s[10:11]\ns_waitcnt 0x0000\nv_add_f32 v3, v11, v11\n"
              "v_add_f32 v0, v8, v8\nv_add_f32 v1, v9, v9\nv_add_f32 v2, v10, v10\nv_mov_b32 v8, v0\n"
              "v_mov_b32 v9, v1\nv_mov_b32 v10, v2\nv_mov_b32 v11, v3\ns_setpc_b64 s[12:13]\ns_waitcnt 0x0000\n"
              "v_mul_legacy_f32 v3, 1.0, v15\nv_mul_legacy_f32 v0, 1.0, v12\nv_mul_legacy_f32 v1, 1.0, v13\n"
              "v_mul_legacy_f32 v2, 1.0, v14\nv_mov_b32 v12, v0\nv_mov_b32 v13, v1\nv_mov_b32 v14, v2\n"
              "v_mov_b32 v15, v3\ns_setpc_b64 s[14:15]\n");
    // The last this register the function-table buffer holds (this4096 is
    // refused below).
    const auto last = SubroutineFile("interface-calls-last.il", std::string(kInterfaceHead) +
                                                                    "fcall_id(0) this4095, 0\nmov o0, r0\nendmain\n" +
                                                                    kInterfaceBodies);
    EXPECT_EQ(CompileSubroutines(last, "7").exit, 0);
    for (const char* family : {"1", "2", "3", "4", "5", "6"}) {
        const SubroutineRun run = CompileSubroutines(path, family);
        EXPECT_EQ(run.exit, 0) << "family " << family << ": " << run.errors;
        size_t returns = 0;
        for (size_t at = run.listing.find("s_setpc_b64"); at != std::string::npos;
             at = run.listing.find("s_setpc_b64", at + 1))
            ++returns;
        EXPECT_EQ(returns, 4u) << "family " << family << ":\n" << run.listing;
        EXPECT_NE(run.listing.find("tbuffer_load_format_xyzw v[4:7], v4"), std::string::npos) << "family " << family;
        EXPECT_NE(run.listing.find("v_readfirstlane_b32 s0, v4\ns_cmp_eq_i32 s0, 0\n"), std::string::npos)
            << "family " << family;
        EXPECT_NE(run.listing.find("v_readfirstlane_b32 s0, v4\ns_cmp_eq_i32 s0, 1\n"), std::string::npos)
            << "family " << family;
    }
}

// What cannot compile says so by its exit and prints no code: a call of a
// function the program lacks (23), a function defined twice (24), a body
// kept as a call that calls itself (the entry's 5: it would need a stack,
// and the tool says so) and calls through an interface pointer the
// program's declarations do not lead to (5: malformed).
TEST(Subroutines, RefusedProgramsPrintNoCode) {
    const std::string head = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                             "mov r0, l0\ncall 1\nmov o0, r0\nendmain\n";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        int exit;
        // What the tool names as not built, when it names something.
        const char* missing = nullptr;
    } cases[] = {
        {"unknown function", head + "func 2\nret\nendfunc\nend\n", {}, 23},
        {"function defined twice", head + "func 1\nret\nendfunc\nfunc 1\nret\nendfunc\nend\n", {}, 24},
        {"unknown function, calls kept", head + "func 2\nret\nendfunc\nend\n", {"--option", "SCOption_KEEP_CALLS"}, 23},
        {"function defined twice, calls kept",
         head + "func 1\nret\nendfunc\nfunc 1\nret\nendfunc\nend\n",
         {"--option", "SCOption_KEEP_CALLS"},
         24},
        {"calls kept, a body calling itself",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov r0, l0\ncall 1\n"
         "mov o0, r0\nendmain\nfunc 1\ncall 1\nret\nendfunc\nend\n",
         {"--option", "SCOption_KEEP_CALLS"},
         5,
         "not built yet: recursive subroutine calls need a call stack"},
        // The pointer, or the entry of a table it lists, is not declared.
        {"call through an undeclared interface pointer",
         std::string(kInterfaceHead) + "fcall_id(1) this0, 0\nmov o0, r0\nendmain\n" + kInterfaceBodies,
         {},
         5},
        {"call of an entry past a table's end",
         std::string(kInterfaceHead) + "fcall_id(0) this0, 1\nmov o0, r0\nendmain\n" + kInterfaceBodies,
         {},
         5},
        // The function-table buffer has 4096 elements: this4095 is its last.
        {"call through a this register past the function-table buffer",
         std::string(kInterfaceHead) + "fcall_id(0) this4096, 0\nmov o0, r0\nendmain\n" + kInterfaceBodies,
         {},
         5},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto path = SubroutineFile("refused" + std::to_string(n++) + ".il", c.text);
        for (const char* family : {"3", "7"}) {
            const SubroutineRun run = CompileSubroutines(path, family, c.options);
            EXPECT_EQ(run.exit, c.exit) << c.what << ", family " << family << ": " << run.errors;
            EXPECT_EQ(run.listing, "") << c.what << ", family " << family;
            EXPECT_NE(run.errors.find("the compile ended with " + std::to_string(c.exit)), std::string::npos)
                << c.what << ", family " << family << ": " << run.errors;
            if (c.missing != nullptr) {
                EXPECT_NE(run.errors.find(c.missing), std::string::npos)
                    << c.what << ", family " << family << ": " << run.errors;
            }
        }
    }
}

} // namespace
