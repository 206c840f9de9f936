// The assembler's rewrites before encoding, through the whole pass and the
// project's disassembler: kills, the vertex stage's fetch-shader call and
// the pixel stage's EXEC restore.
#include "CFRegion.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCFetchSetup.h"
#include "SCInstInternal.h"
#include "SCInstExportBase.h"
#include "SCInstVectorAlu.h"
#include "SCShaderInfo.h"
#include "SCShaderInfoVS.h"
#include "SCStageDescriptor.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

constexpr uint32_t kOpKill = 299;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpMove = 824;

class RewriteBench {
public:
    explicit RewriteBench(uint32_t stage = 0) {
        h.compiler().SetCurrentStage(stage);
        info = CreateShaderInfo(h.compiler(), descriptor);
        h.compiler().SetShaderInfo(info);
    }
    ~RewriteBench() { h.compiler().SetShaderInfo(nullptr); }

    // Kills the lanes of s[2:3] out of s[4:5]; the survivors go to s[10:11].
    SCInst* Kill(SCBlock* block) {
        SCInst* kill = SCInst::Create(h.compiler(), kOpKill);
        kill->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
        kill->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 2, 8));
        kill->SetSrcSlotSize(0, 8);
        kill->SetSrcOperand(1, Reg(h, OPERAND_SCALAR_REG, 4, 8));
        kill->SetSrcSlotSize(1, 8);
        kill->SetSrcOperand(2, Reg(h, OPERAND_EXEC, 0, 8));
        kill->SetSrcSlotSize(2, 8);
        return h.Add(block, kill);
    }
    void Move(SCBlock* block) {
        SCInst* move = SCInst::Create(h.compiler(), kOpMove);
        move->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
        move->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 2));
        move->SetSrcSlotSize(0, 4);
        h.Add(block, move);
    }
    // A back edge from `loop` to itself keeping the live lanes (s[4:5]) in
    // its mask (s[2:3]), leaving for `exit` once none is left.
    void BackEdge(SCBlock* loop, SCBlock* exit) {
        SCInst* back = SCInst::Create(h.compiler(), 364);
        back->SetDst(0, OPERAND_NONE, 0, 4);
        back->SetSrcBlock(0, loop);
        back->SetSrcOperand(1, Reg(h, OPERAND_SCALAR_REG, 2, 8));
        back->SetSrcSlotSize(1, 8);
        back->SetSrcOperand(2, Reg(h, OPERAND_SCALAR_REG, 4, 8));
        back->SetSrcSlotSize(2, 8);
        back->SetSrcBlock(3, exit);
        h.Add(loop, back);
    }
    // A colour export of v1..v4; its fifth source (s[20:21]) is the EXEC the
    // export restores.
    void ColorExport(SCBlock* block, bool restoresExec) {
        auto* exp = static_cast<SCInstExport*>(SCInst::Create(h.compiler(), 277));
        exp->SetDst(0, OPERAND_COLOR_EXPORT, 0, 4);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcOperand(c, Reg(h, OPERAND_VECTOR_REG, static_cast<int32_t>(1 + c)));
            exp->SetSrcSlotSize(c, 4);
        }
        exp->channelEnable[0] = 1;
        exp->exportFormat = 1;
        if (restoresExec) {
            exp->SetSrcOperand(4, Reg(h, OPERAND_SCALAR_REG, 20, 8));
            exp->SetSrcSlotSize(4, 8);
        }
        h.Add(block, exp);
    }
    void End(SCBlock* block) {
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(block, end);
    }
    std::string Assemble() {
        auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        if (assembler->Run()) return "failed";
        return ListWords(assembler->Program(), assembler->ProgramDwords(), ZR4_ARDO4);
    }

    IRTestHarness h;
    SCStageDescriptor descriptor{};
    SCShaderInfo* info = nullptr;
};

TEST(AssemblerRewrites, KillBeforeTheExitIsOnlyTheMaskUpdate) {
    RewriteBench b;
    auto blocks = b.h.Graph(2, {{0, 1}});
    b.Kill(blocks[0]);
    b.End(blocks[1]);
    EXPECT_EQ(b.Assemble(), "s_andn2_b64 s[10:11], s[4:5], s[2:3] | s_endpgm");
}

TEST(AssemblerRewrites, KillWithWorkAfterItLeavesEarlyAndNarrowsExec) {
    RewriteBench b;
    auto blocks = b.h.Graph(2, {{0, 1}});
    b.Kill(blocks[0]);
    b.Move(blocks[0]);
    b.End(blocks[1]);
    // The branch skips the two words of the continuation to the end of the program.
    EXPECT_EQ(b.Assemble(), "s_andn2_b64 s[10:11], s[4:5], s[2:3] | s_cbranch_scc0 label_0003 | "
                            "s_and_b64 exec, exec, s[10:11] | v_mov_b32 v1, v2 | s_endpgm");
    EXPECT_EQ(blocks[0]->SuccessorCount(), 2u);
}

// A kill inside a subroutine leaves for the subroutine's own exit; EXEC is
// narrowed again only in the main function, so the continuation starts with
// the work that followed the kill. (A subroutine starts by waiting for
// everything; the labels count from the branch's own listing line.)
TEST(AssemblerRewrites, KillInASubroutineLeavesForItsExitWithoutNarrowingExec) {
    RewriteBench b;
    auto main = b.h.Graph(1, {});
    b.End(main[0]);
    SCCFG& cfg = b.h.cfg();
    SCBlock* entry = cfg.AppendNewBlock();
    SCBlock* exit = cfg.AppendNewBlock();
    SCBlock::AddSuccessor(entry, exit);
    cfg.AddFunction(entry, exit);
    b.Kill(entry);
    b.Move(entry);
    b.Move(exit);
    const std::string listing = b.Assemble();
    EXPECT_EQ(listing, "s_endpgm | s_waitcnt 0x0000 | s_andn2_b64 s[10:11], s[4:5], s[2:3] | "
                       "s_cbranch_scc0 label_0002 | v_mov_b32 v1, v2 | v_mov_b32 v1, v2");
    EXPECT_EQ(entry->SuccessorCount(), 2u);
    EXPECT_EQ(listing.find("exec"), std::string::npos);
}

// A loop's back edge that keeps the live lanes (s[4:5]) in its mask
// (s[2:3]): the others leave it, and with none left the loop is left for
// its exit; the exit is an edge of the graph too.
TEST(AssemblerRewrites, BackEdgeKeepingTheLiveLanesLeavesWhenNoneIsLeft) {
    RewriteBench b;
    auto blocks = b.h.Graph(3, {{0, 1}, {1, 1}, {1, 2}});
    b.Move(blocks[1]);
    b.BackEdge(blocks[1], blocks[2]);
    b.End(blocks[2]);
    // Labels count from the branch's own line: the exit three words on,
    // the loop's head four back.
    EXPECT_EQ(b.Assemble(), "v_mov_b32 v1, v2 | s_and_b64 s[2:3], s[2:3], s[4:5] | s_cbranch_scc0 label_0003 | "
                            "s_mov_b64 exec, s[2:3] | s_branch label_FFFC | s_endpgm");
    EXPECT_EQ(blocks[1]->SuccessorCount(), 2u);
}

// A kill and a loop's back edge in one block: the back edge went to the
// kill's continuation and is rewritten there; a kill in the block after a
// back edge split its own is rewritten too.
TEST(AssemblerRewrites, KillsAndLoopMasksOfOneBlockAreBothRewritten) {
    for (const bool killFirst : {true, false}) {
        RewriteBench b;
        auto blocks = b.h.Graph(4, {{0, 1}, {1, 1}, {1, 2}, {2, 3}});
        if (killFirst) b.Kill(blocks[1]);
        b.Move(blocks[1]);
        b.BackEdge(blocks[1], blocks[2]);
        if (!killFirst) {
            b.Kill(blocks[2]);
            b.Move(blocks[2]);
        }
        b.End(blocks[3]);
        // Labels count from the branch's own line.
        const char* expected =
            killFirst ? "s_andn2_b64 s[10:11], s[4:5], s[2:3] | s_cbranch_scc0 label_0007 | "
                        "s_and_b64 exec, exec, s[10:11] | v_mov_b32 v1, v2 | s_and_b64 s[2:3], s[2:3], s[4:5] | "
                        "s_cbranch_scc0 label_0003 | s_mov_b64 exec, s[2:3] | s_branch label_FFF9 | s_endpgm"
                      : "v_mov_b32 v1, v2 | s_and_b64 s[2:3], s[2:3], s[4:5] | s_cbranch_scc0 label_0003 | "
                        "s_mov_b64 exec, s[2:3] | s_branch label_FFFC | s_andn2_b64 s[10:11], s[4:5], s[2:3] | "
                        "s_cbranch_scc0 label_0003 | s_and_b64 exec, exec, s[10:11] | v_mov_b32 v1, v2 | s_endpgm";
        EXPECT_EQ(b.Assemble(), expected) << killFirst;
    }
}

TEST(AssemblerRewrites, PixelExportRestoresExecFromItsFifthSource) {
    for (const bool fifth : {true, false}) {
        RewriteBench b(1);
        SCBlock* exit = b.h.Graph(1, {})[0];
        b.ColorExport(exit, fifth);
        b.End(exit);
        EXPECT_EQ(b.Assemble(), std::string(fifth ? "s_mov_b64 exec, s[20:21] | " : "") +
                                    "exp mrt0, v1, off, off, off done vm | s_endpgm");
    }
}

// The rewrites leave every block's size estimate, and one they change again
// after (the exit, by the EXEC restore) is estimated again: the loop whose
// body is the exit takes the alignment of a body of at least 32 words (the
// header at word 3 stays) only with the restore counted.
TEST(AssemblerRewrites, TheExecRestoreCountsInItsBlocksSizeEstimate) {
    for (const bool fifth : {true, false}) {
        RewriteBench b(1);
        auto blocks = b.h.Graph(3, {{0, 1}, {1, 2}});
        const auto nops = [&](SCBlock* block, int n) {
            for (int i = 0; i < n; ++i) b.h.Add(block, SCInst::Create(b.h.compiler(), 457))->SetSrcImmed(0, 0);
        };
        nops(blocks[0], 3);
        nops(blocks[1], 1);
        // 28 words, the export's two, the restore's one and the end's.
        nops(blocks[2], 28);
        b.ColorExport(blocks[2], fifth);
        b.End(blocks[2]);
        blocks[1]->region = ir::InstArena(b.h.compiler()).New<WhileLoop>(blocks[1], blocks[2], blocks[1], 1);
        auto* assembler = ir::PassArena(b.h.compiler()).New<SCAssembler>(&b.h.compiler());
        EXPECT_FALSE(assembler->Run());
        EXPECT_EQ(SCAssembler::Data(blocks[1])->startDword, fifth ? 3 : 8) << fifth;
    }
}

// A 64-bit move is two moves where the generation has none; a double's
// absolute value or negation acts on its sign bit, in the high half: that
// half's move carries it (v[1:2] = |v[4:5]|, then v[2:3] = -v[1:2], read
// high half first since the source lies one register below).
TEST(AssemblerRewrites, SplitDoubleMovesKeepTheSignModifiersOnTheHighHalf) {
    RewriteBench b;
    SCBlock* block = b.h.Graph(1, {})[0];
    const struct {
        int32_t to, from;
        uint8_t abs, neg;
    } moves[] = {{1, 4, 1, 0}, {2, 1, 0, 1}};
    for (const auto& m : moves) {
        SCInst* wide = SCInst::Create(b.h.compiler(), 825);
        wide->SetDst(0, OPERAND_VECTOR_REG, m.to, 8);
        wide->SetSrcOperand(0, Reg(b.h, OPERAND_VECTOR_REG, m.from, 8));
        wide->SetSrcSlotSize(0, 8);
        wide->AsVectorAlu()->absMask = m.abs;
        wide->AsVectorAlu()->negMask = m.neg;
        b.h.Add(block, wide);
    }
    b.End(block);
    EXPECT_EQ(b.Assemble(),
              "v_mov_b32 v1, v4 | v_mov_b32 v2, abs(v5) | v_mov_b32 v3, -v2 | v_mov_b32 v2, v1 | s_endpgm");
}

// A transform's share of the fetch-shader call: an anchor the call follows,
// a call it made ahead, and the call it receives.
class FakeFetchSetup : public SCFetchSetup {
public:
    void NoteFetchSetup() override { ++noted; }
    SCInst* GetFetchAnchor() override { return anchor; }
    SCInst* GetFetchCall() override { return ahead; }
    void SetFetchCall(SCInst* call) override { received = call; }

    int noted = 0;
    SCInst* anchor = nullptr;
    SCInst* ahead = nullptr;
    SCInst* received = nullptr;
};

// A vertex stage with a move, then the fetch shader's scalar input (s4) and
// its address (s[2:3]), as the interface declares them.
struct FetchStage {
    explicit FetchStage(bool calls, uint32_t hwStage = 4) : b(0) {
        b.descriptor.hwStageWord = hwStage;
        static_cast<SCShaderInfoVS*>(b.info)->callsFetchShader = calls;
        SCBlock* block = b.h.Graph(1, {})[0];
        b.Move(block);
        move = block->LastInst();
        Declare(block, 16, 4, 4);
        Declare(block, 11, 2, 8);
        b.End(block);
    }
    void Declare(SCBlock* block, uint32_t kind, int32_t reg, uint16_t bytes) {
        SCInst* decl = SCInst::Create(b.h.compiler(), 297);
        static_cast<SCInstInternalOp0*>(decl)->op0ArgA = kind;
        decl->SetDst(0, OPERAND_SCALAR_REG, reg, bytes);
        b.h.Add(block, decl);
    }
    std::string Assemble(SCFetchSetup* setup = nullptr) {
        auto* assembler = ir::PassArena(b.h.compiler()).New<SCAssembler>(&b.h.compiler());
        assembler->SetFetchSetup(setup);
        if (assembler->Run()) return "failed";
        return ListWords(assembler->Program(), assembler->ProgramDwords(), ZR4_ARDO4);
    }

    RewriteBench b;
    SCInst* move = nullptr;
};

TEST(AssemblerRewrites, AVertexStageCallsItsFetchShaderFirst) {
    const std::string body = "v_mov_b32 v1, v2 | s_endpgm";
    EXPECT_EQ(FetchStage(false).Assemble(), body);
    EXPECT_EQ(FetchStage(true).Assemble(), "s_swappc_b64 s[2:3], s[2:3] | " + body);
    // The newest stage path runs on every lane after the call.
    EXPECT_EQ(FetchStage(true, 7).Assemble(), "s_swappc_b64 s[2:3], s[2:3] | s_mov_b64 exec, -1 | " + body);
    // A dispatch-drawn stage makes no call.
    FetchStage drawn(true);
    drawn.b.h.compiler().SetOption(60);
    EXPECT_EQ(drawn.Assemble(), body);

    // The call follows the transform's anchor and is handed to it.
    FetchStage anchored(true);
    FakeFetchSetup setup;
    setup.anchor = anchored.move;
    EXPECT_EQ(anchored.Assemble(&setup), "v_mov_b32 v1, v2 | s_swappc_b64 s[2:3], s[2:3] | s_endpgm");
    EXPECT_EQ(setup.noted, 1);
    ASSERT_NE(setup.received, nullptr);
    EXPECT_EQ(setup.received->opcode, 495u);

    // A call the transform made stands; none is added.
    FetchStage ahead(true);
    FakeFetchSetup made;
    made.ahead = ahead.move;
    EXPECT_EQ(ahead.Assemble(&made), body);
    EXPECT_EQ(made.received, ahead.move);
}

TEST(AssemblerRewrites, AFetchShaderCallWithoutItsAddressFailsTheStage) {
    RewriteBench b(0);
    static_cast<SCShaderInfoVS*>(b.info)->callsFetchShader = true;
    SCBlock* block = b.h.Graph(1, {})[0];
    b.Move(block);
    b.End(block);
    EXPECT_EQ(b.Assemble(), "failed");
}

} // namespace
} // namespace sc
