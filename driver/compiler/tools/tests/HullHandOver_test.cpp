// A hull shader whose control-point phase writes its outputs to the off-chip
// buffer and whose fork phase reads them back: the threads of a patch hand
// the outputs over at a barrier, and a thread's load after it reads what
// another thread stored before it. So the stores are done (vmcnt 0) before
// the barrier on every family that writes off-chip as it goes: the fence
// in front of the barrier waits for them, which it can only do when no
// store is scheduled behind it.
#include "ListingInstructions.h"
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kHandOverWaitMs = 20000;

// The listing's instructions, one an entry.
std::vector<std::string> HandOverInstructions(valtor::test::ChildProgram& tool) {
    std::vector<std::string> out;
    std::istringstream lines(valtor::test::ListingInstructions(tool, kHandOverWaitMs));
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
}

TEST(HullHandOver, TheOffChipStoresAreDoneBeforeTheBarrier) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "hull-handover.il";
    std::ofstream(path) << "il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\ndcl_ts_domain_id(1)\nhs_cp_phase\ndcl_output o0\n"
                           "mov o0, vicp[0][0]\nendphase\nhs_fork_phase 1\ndcl_output_edge_tessfactor o0.x___\n"
                           "mov o0.x___, vocp[1][0].y\nendphase\nendmain\nend\n";
    // The older families with the patch data off-chip; the newest family
    // always keeps it there.
    const struct {
        const char* family;
        bool offchipFlag;
    } cases[] = {{"5", true}, {"6", true}, {"7", false}, {"7", true}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--family", c.family};
        if (c.offchipFlag) args.push_back("--offchip");
        args.push_back(path.string());
        valtor::test::ChildProgram tool("sccompile", args);
        ASSERT_TRUE(tool.Started()) << c.family;
        const std::vector<std::string> code = HandOverInstructions(tool);
        EXPECT_EQ(tool.WaitExit(kHandOverWaitMs), 0) << c.family << ": " << tool.Errors();
        size_t barrier = 0;
        while (barrier < code.size() && code[barrier] != "s_barrier") ++barrier;
        ASSERT_LT(barrier, code.size()) << "family " << c.family << ": no barrier";
        ASSERT_GE(barrier, 2u) << c.family;
        EXPECT_EQ(code[barrier - 1], "s_waitcnt vmcnt(0)") << "family " << c.family;
        EXPECT_EQ(code[barrier - 2].rfind("tbuffer_store_format_x ", 0), 0u) << "family " << c.family;
        // Every store of the control-point phase stands before the wait, the
        // load of the fork phase after the barrier.
        size_t load = barrier;
        while (load < code.size() && code[load].rfind("tbuffer_load_format_xyzw ", 0) != 0) ++load;
        EXPECT_LT(load, code.size()) << "family " << c.family;
        size_t stores = 0;
        for (size_t i = 0; i < barrier; ++i) stores += code[i].rfind("tbuffer_store_format_x ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(stores, 4u) << "family " << c.family;
    }
}

} // namespace
