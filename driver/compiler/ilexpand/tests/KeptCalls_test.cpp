// Calls the reader keeps as calls (internal option 63) on the direct path:
// each called function becomes a region of its own, and each call a block
// ending with the call of the region's entry, followed by the block the
// call returns to.
#include "DirectRun.h"
#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCOpcodes.h"
#include "ir/SCOperand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kKeepCalls = 63;

// Per block in layout order: its id, "f" for the main program's region or
// "f<n>" for function n's, its instructions' opcodes and its successors.
std::string KeptCallShape(SCCFG& cfg) {
    std::string out;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const CFRegion* r = b->region;
        std::string region = "?";
        if (r != nullptr && r->IsFunc()) {
            const auto* f = static_cast<const FuncRegion*>(r);
            region = f->mainMarker ? "f" : "f" + std::to_string(f->functionId);
        } else if (r != nullptr) {
            region = "r";
        }
        out += "B" + std::to_string(b->id) + region;
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) out += " " + std::to_string(i->opcode);
        out += " ->";
        for (uint32_t s = 0; s < b->SuccessorCount(); ++s) out += " " + std::to_string(b->Successor(s)->id);
        out += "\n";
    }
    return out;
}

const FuncRegion* Function(SCCFG& cfg, int32_t number) {
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (!f->mainMarker && f->functionId == number) return f;
    return nullptr;
}

const char* const kHeader = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000";

TEST(KeptCalls, EachFunctionIsARegionAndEachCallABlockEndingWithItsCall) {
    // Function 1 is called twice and defined after function 2, which is
    // called once from inside function 1.
    DirectRun run(Assemble(std::string(kHeader) +
                           "\nmov r0, l0\ncall 1\ncall 1\nmov o0, r0\nendmain\nfunc 2\nmul r0, r0, r0\nret\nendfunc\n"
                           "func 1\nadd r0, r0, r0\ncall 2\nret\nendfunc\nend\n"),
                  14, nullptr, {}, {}, {kKeepCalls});
    ASSERT_EQ(run.code(), 0);
    ASSERT_FALSE(run.restarted());
    // Main: the move into r0 (824), the two calls (271) each in a block
    // of its own with the block it returns to behind it, the colour's
    // move and the export (277) in the exit. Function 1 (made at the first
    // call, B5-B7): the add (540), then its call of function 2 (B10-B12,
    // made at its definition), whose body is the multiply (840). Each
    // function's entry defines the literal again (307), as the main
    // program's entry does.
    EXPECT_EQ(KeptCallShape(run.cfg()),
              "B0f 307 320 307 -> 1\nB1f 824 -> 3\nB3f 271 -> 4\nB4f -> 8\nB8f 271 -> 9\nB9f 824 -> 2\n"
              "B2f 277 ->\nB5f1 307 -> 6\nB6f1 540 -> 13\nB13f1 271 -> 14\nB14f1 -> 7\nB7f1 ->\nB10f2 307 -> 11\n"
              "B11f2 840 -> 12\nB12f2 ->\n");
    EXPECT_EQ(run.cfg().Verify(), "");
    const FuncRegion* one = Function(run.cfg(), 1);
    const FuncRegion* two = Function(run.cfg(), 2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(one->callSites.Size(), 2u);
    ASSERT_EQ(two->callSites.Size(), 1u);
    // Each function's entry dominates its body's blocks down to its exit.
    for (const FuncRegion* f : {one, two}) {
        EXPECT_EQ(f->header->Idom(), nullptr);
        const SCBlock* walk = f->closing;
        while (walk != nullptr && walk != f->header) walk = walk->Idom();
        EXPECT_EQ(walk, f->header) << f->functionId;
    }
    const struct {
        const FuncRegion* callee;
        uint32_t site;
        const char* caller; // "f" main, "f1" function 1
    } sites[] = {{one, 0, "f"}, {one, 1, "f"}, {two, 0, "f1"}};
    std::vector<int32_t> pairs;
    for (const auto& s : sites) {
        SCBlock* call = s.callee->callSites.At(s.site);
        SCInst* inst = call->LastInst();
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->opcode, SCOpCallBlock);
        // The return address goes into a scalar pair of its own.
        const SCOperand* dst = inst->GetDst(0);
        ASSERT_NE(dst, nullptr);
        EXPECT_EQ(dst->kind, OPERAND_SCALAR_TEMP);
        EXPECT_EQ(dst->size, 8u);
        for (int32_t other : pairs) EXPECT_NE(dst->number, other);
        pairs.push_back(dst->number);
        EXPECT_EQ(inst->GetSrcOperand(0)->kind, OPERAND_BLOCK_LABEL);
        EXPECT_EQ(inst->GetSrcOperand(0)->Block(), s.callee->header);
        // The call block and the block it returns to are the caller's.
        ASSERT_EQ(call->SuccessorCount(), 1u);
        EXPECT_EQ(call->region, call->Successor(0)->region);
        EXPECT_EQ(call->region->IsFunc() && static_cast<const FuncRegion*>(call->region)->mainMarker ? "f" : "f1",
                  std::string(s.caller));
    }
}

// What the regions cannot express is refused with 126.
TEST(KeptCalls, ReturnsThatAreNotABodysEndAreRefused) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        // Some lanes would leave, others not.
        {"from inside an if", "\nmov r0, l0\ncall 1\nmov o0, r0\nendmain\nfunc 1\nif_logicalnz r0.x\nret\nendif\n"
                              "add r0, r0, r0\nret\nendfunc\nend\n"},
        // The add after the return would run in the exit block.
        {"code after the return", "\nmov r0, l0\ncall 1\nmov o0, r0\nendmain\nfunc 1\nret\nadd r0, r0, r0\n"
                                  "endfunc\nend\n"},
        {"of the main program", "\nmov r0, l0\ncall 1\nmov o0, r0\nret\nendmain\nfunc 1\nret\nendfunc\nend\n"},
    };
    for (const auto& c : cases) {
        DirectRun run(Assemble(std::string(kHeader) + c.text), 14, nullptr, {}, {}, {kKeepCalls});
        EXPECT_EQ(run.code(), 126) << c.what;
    }
}

} // namespace
