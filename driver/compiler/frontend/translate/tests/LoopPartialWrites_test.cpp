#include "LaneExports.h"

#include "frontend/Block.h"
#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

using namespace sc;

namespace {

// Through the phases before translation, with a stage's own options: a
// register written one component at a time round a loop keeps both writes,
// and the phi part of each component reads the write of that component.
// Before, write-mask narrowing left the x part reading the y write, which
// only completes the x write; the y write then dropped that link, as it
// passes nothing on, and the x write went with it.
// r4 is written a component at a time round the loop and read only after it.
const char* const kLoopProgram = "il_ps_2_0\ndcl_output_generic o0\n"
                                 "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                                 "mov r1, l0.xxxx\nmov r4, l0.zzzz\nwhileloop\nlt r3, r1, l0.wwww\n"
                                 "if_logicalz r3.x\nbreak\nendif\nadd r2, r1, l0\nmov r1, r2\n"
                                 "mov r4.x___, r2.y\nmov r4._y__, r2.x\nendloop\nadd o0, r1, r4\nendmain\nend\n";

TEST(LoopPartialWrites, EachPhiPartReadsTheWriteOfItsComponent) {
    const std::string program = kLoopProgram;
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
    run.compiler->RunGuarded([&] {
        run.compiler->ExpandStage(&run.input);
        run.compiler->RunFrontEndPath();
    });
    ASSERT_TRUE(seen.checked);
    EXPECT_EQ(seen.parts, "wDDD<wDDD DwDD<DwDD ");
}

// The translation of that register: its parts below the one read after
// the loop hold the components the loop writes, so they stay with the
// register's value (taken for dead, their writes were lost and the program
// exported the register's value from before the loop). Every lane exports
// the loop's result, as the direct path's program does.
TEST(LoopPartialWrites, TheRegisterReadAfterTheLoopExportsTheLoopsResult) {
    const float sent[4] = {8.0f, 8.0f, 2.5f, 7.5f};
    for (uint32_t chip : {11u, 16u}) {
        SCOPED_TRACE(chip);
        const LaneRun direct = EvaluateOnOnePath(kLoopProgram, chip, false);
        const LaneRun frontEnd = EvaluateOnOnePath(kLoopProgram, chip, true);
        ASSERT_EQ(direct.code, 0);
        ASSERT_EQ(frontEnd.code, 0);
        ASSERT_EQ(frontEnd.error, "");
        ASSERT_EQ(direct.exports.size(), 1u);
        for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(std::bit_cast<float>(direct.exports[0][c]), sent[c]) << c;
        EXPECT_EQ(frontEnd.exports, direct.exports);
    }
}

// Registers a join merges a component at a time, in the shapes loops and
// ifs give them: every export is the direct path's, and where the front
// end leaves the program's shape, so are the code words.
TEST(LoopPartialWrites, RegistersMergedAComponentAtATimeExportWhatTheDirectPathExports) {
    struct Case {
        const char* what;
        const char* body;
        bool sameCode;
    };
    const Case cases[] = {
        {"z and w written round a loop, read after it",
         "mov r1, l0.xxxx\nmov r4, l0.zzzz\nwhileloop\nlt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\nendif\n"
         "add r1, r1, l0\nmov r4.__z_, r1.x\nmov r4.___w, r1.y\nendloop\nadd o0, r1, r4\n",
         true},
        {"one component written round a loop, read in it and after it",
         "mov r1, l0.xxxx\nmov r4, l0.zzzz\nwhileloop\nlt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\nendif\n"
         "add r1, r1, r4.yxzw\nmov r4._y__, r1.x\nendloop\nadd o0, r1, r4\n",
         true},
        {"components written in an if inside a loop",
         "mov r1, l0.xxxx\nmov r4, l0.zzzz\nwhileloop\nlt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\nendif\n"
         "add r1, r1, l0\nif_logicalnz r3.y\nmov r4.x___, r1.y\nelse\nmov r4.__z_, r1.x\nendif\nendloop\n"
         "add o0, r1, r4\n",
         false},
        {"components written in both arms of an if and completed after it",
         "lt r0, l0, l0.yxzw\nmov r3, l0.xxxx\nif_logicalnz r7.x\nmov r3.xy__, l0.yyyy\nelse\n"
         "mov r3.xy__, l0.zzzz\nendif\nmov r3.__zw, l0.wwww\nmov o0, r3\n",
         true},
        // The phi part of w merges the write before the loop, the parts of
        // x, y and z the first write and the loop's: one value all the same.
        {"one component written before a loop that writes the others",
         "mov r1, l0.yxwz\nadd r1.___w, l0.wwww, l0.wwww\nmov r8, l0.xxxx\nwhileloop\nlt r9, r8, l0.wwww\n"
         "if_logicalz r9.x\nbreak\nendif\nadd r8, r8, l0.xxxx\nadd r1.xyz_, r8.yyyy, l0\nendloop\nmov o0, r1\n",
         false},
        // The loop's write of r0.w is overwritten after the loop: narrowed
        // to no component, it must leave the register's other components.
        {"a write in a loop that a write after it overwrites",
         "mov r0, l0\nmov r8, l0.xxxx\nwhileloop\nlt r9, r8, l0.wwww\nif_logicalz r9.x\nbreak\nendif\n"
         "add r8, r8, l0.xxxx\nmov r0.___w, l0.zzzz\nendloop\nmov r0.___w, r0.yyyy\nmov r0.xy__, l0.yxwz\n"
         "mov o0, r0\n",
         true},
        {"nested loops, each writing its own component",
         "mov r1, l0.xxxx\nmov r4, l0.zzzz\nwhileloop\nlt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\nendif\n"
         "mov r5, r1\nwhileloop\nlt r3, r5, l0.wwww\nif_logicalz r3.y\nbreak\nendif\nadd r5, r5, l0\n"
         "mov r4.___w, r5.x\nendloop\nadd r1, r1, l0\nmov r4.x___, r1.y\nendloop\nadd o0, r1, r4\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = std::string("il_ps_2_0\ndcl_output_generic o0\n"
                                                "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n") +
                                    c.body + "endmain\nend\n";
        ExpectTheDirectPathsExports(program);
        if (c.sameCode) ExpectTheDirectPathsCode(program);
    }
}

} // namespace
