#include "TranslationHarness.h"

#include "frontend/Block.h"
#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

// Through the phases before translation, with a stage's own options: a
// register written one component at a time round a loop keeps both writes,
// and the phi part of each component reads the write of that component.
// Before, write-mask narrowing left the x part reading the y write, which
// only completes the x write; the y write then dropped that link, as it
// passes nothing on, and the x write went with it.
TEST(LoopPartialWrites, EachPhiPartReadsTheWriteOfItsComponent) {
    const std::string program = "il_ps_2_0\ndcl_output_generic o0\n"
                                "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                                "mov r1, l0.xxxx\nmov r4, l0.zzzz\nwhileloop\nlt r3, r1, l0.wwww\n"
                                "if_logicalz r3.x\nbreak\nendif\nadd r2, r1, l0\nmov r1, r2\n"
                                "mov r4.x___, r2.y\nmov r4._y__, r2.x\nendloop\nadd o0, r1, r4\nendmain\nend\n";
    StageRun run(program, 11, true);
    struct Seen {
        Compiler* compiler;
        bool checked = false;
        std::string parts;
    } seen{run.compiler};
    run.compiler->SetCompileRecorder(
        [](void* context, const char* step, bool ran) {
            auto* s = static_cast<Seen*>(context);
            CFG* cfg = s->compiler->GetFrontEndCFG();
            if (!ran || !cfg || std::string(step) != "front-end write masks") return;
            s->checked = true;
            // Each loop-header phi part whose back edge brings a move: the
            // part's mask and the mask of that move.
            for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block)) {
                if (!block->IsLoopHeader()) continue;
                for (IRInst* phi = block->FirstInstruction(); phi && phi != block->ExitMarker();
                     phi = static_cast<IRInst*>(phi->next)) {
                    if (!phi->IsLinked() || phi->Opcode() != IrPhi || phi->OperandCount() < 2) continue;
                    const IRInst* way = phi->GetOperandDef(2);
                    if (!way || way->Opcode() != IrMovFloat) continue;
                    s->parts += WriteMaskLetters(phi->GetOperand(0)->component) + "<" +
                                WriteMaskLetters(way->GetOperand(0)->component) + " ";
                }
            }
        },
        &seen);
    EXPECT_EQ(run.compiler->RunGuarded([&] {
        run.compiler->ExpandStage(&run.input);
        run.compiler->RunFrontEndPath();
    }),
              0);
    ASSERT_TRUE(seen.checked);
    EXPECT_EQ(seen.parts, "wDDD<wDDD DwDD<DwDD ");
}

} // namespace
