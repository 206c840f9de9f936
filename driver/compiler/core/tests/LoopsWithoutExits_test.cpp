// Loops with no way out, or whose only way out is a break under a test,
// nested so that the code no path reaches takes some loops' headers out of
// the graph while blocks of theirs stay: each compiles for every family, and
// the machine graph checks whole (no region naming a header or a latch out
// of the list among what it checks) at every step.
#include "core/Compiler.h"
#include "ir/SCCFG.h"
#include "session/ChipFamily.h"
#include "session/ShaderOutput.h"
#include "tools/ClientCompile.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sc {
namespace {

struct ExitlessLoopShape {
    const char* name;
    const char* body;
};

// An endless loop four deep, then, past it, a loop left by a break only.
const char* const kEndlessThenBreakOnly = "whileloop\nwhileloop\nwhileloop\nwhileloop\nendloop\n"
                                          "if_logicalnz r8.y\nwhileloop\nif_logicalnz r6.z\nendif\nbreak\nendloop\n"
                                          "endif\nendloop\nif_logicalnz r8.z\nendif\nendloop\nendloop\n";

const ExitlessLoopShape kExitlessLoopShapes[] = {
    {"endless four deep, a break-only loop past it", kEndlessThenBreakOnly},
    {"the same with an exit under a test and an endless loop after",
     "whileloop\nwhileloop\nwhileloop\nwhileloop\nendloop\nif_logicalnz r8.y\nwhileloop\nif_logicalnz r6.z\nendif\n"
     "if_logicalnz r5.x\nbreak\nendif\nendloop\nendif\nendloop\nif_logicalnz r8.z\nendif\nendloop\nendloop\n"
     "whileloop\nendloop\n"},
    {"endless three deep, a break-only loop past it",
     "whileloop\nwhileloop\nwhileloop\nendloop\nif_logicalnz r8.y\nwhileloop\nif_logicalnz r6.z\nendif\nbreak\n"
     "endloop\nendif\nendloop\nif_logicalnz r8.z\nendif\nendloop\n"},
    {"an endless loop, then a loop left by a break only",
     "whileloop\nendloop\nwhileloop\nif_logicalnz r6.z\nendif\nbreak\nendloop\n"},
    {"an endless loop after an endless loop", "whileloop\nendloop\nwhileloop\nendloop\n"},
    {"an endless loop inside an endless loop", "whileloop\nwhileloop\nendloop\nendloop\n"},
    {"the only exit a break under a test, two deep",
     "whileloop\nwhileloop\nif_logicalnz r5.x\nbreak\nendif\nendloop\nendloop\n"},
    // What no lane reaches reads values nothing defined: the value numbering
    // finds the break's test never taken and takes the loop's exit out.
    {"past an endless loop, a loop holding a break-only loop",
     "whileloop\nendloop\nwhileloop\nwhileloop\nbreak\nendloop\nendloop\n"},
    {"a break past an endless loop three deep",
     "whileloop\nwhileloop\nwhileloop\nwhileloop\nendloop\nendloop\nendloop\nbreak\nendloop\n"},
    {"past an endless loop three deep, an if whose arms are loops left by a break",
     "whileloop\nwhileloop\nwhileloop\nwhileloop\nendloop\nendloop\nendloop\nif_logicalnz r1.x\nwhileloop\nbreak\n"
     "endloop\nelse\nwhileloop\nbreak\nendloop\nendif\nendloop\n"},
    // The program's end is past a break no lane reaches: the lanes a
    // discard leaves are all that may end.
    {"a discard, then an endless loop and breaks no lane reaches",
     "whileloop\ndiscard_logicalnz r7.x\nwhileloop\nendloop\nwhileloop\nbreak\nendloop\nbreak\nendloop\n"},
    {"a discard in an endless loop, a break past it under a test",
     "whileloop\nwhileloop\ndiscard_logicalnz r9.z\ncontinue\nendloop\nif_logicalnz r0.w\nbreak\nendif\n"
     "continue\nendloop\n"},
    // Each arm an endless loop: a block of the loop around the if outlives
    // both the loop's header and its latch.
    {"an if whose arms are endless loops, under endless loops",
     "whileloop\nwhileloop\nwhileloop\nwhileloop\nendloop\nif_logicalnz r8.y\nif_logicalnz r6.z\nwhileloop\nendloop\n"
     "else\nwhileloop\nendloop\nendif\nendif\nendloop\nif_logicalnz r8.z\nendif\nendloop\nendloop\n"},
    // The tests read registers nothing wrote: the numbering finds the way
    // into the loop never taken, and the loop's header goes: no block kept
    // of it is left naming it.
    {"an endless loop under ifs on unwritten registers",
     "mov r0, v0.x\nif_logicalnz r1.z\nadd r1, r6, r0\nendif\nif_logicalz r6.w\nif_logicalz r1.w\nif_logicalnz r1.z\n"
     "if_logicalnz r5.z\nendif\nwhileloop\nendloop\nendif\nendif\nendif\nadd r0, r0, r1\nmov o0, r0\n"},
};

uint32_t FirstChipOfFamily(uint32_t family) {
    for (uint32_t chip = 1; chip < 64; ++chip)
        if (MapChipFamily(chip) == family) return chip;
    return 0;
}

TEST(LoopsWithoutExits, EveryShapeCompilesForEveryFamily) {
    for (const ExitlessLoopShape& shape : kExitlessLoopShapes) {
        const std::string text =
            std::string("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n") + shape.body +
            "end\n";
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        ASSERT_TRUE(assembler.Assemble(text, tokens, error)) << shape.name << ": " << error;
        for (uint32_t family : {1u, 4u, 7u}) {
            SCOPED_TRACE(std::string(shape.name) + ", family " + std::to_string(family));
            const uint32_t chip = FirstChipOfFamily(family);
            ASSERT_NE(chip, 0u);
            ClientCompile run(chip, tokens);
            ASSERT_NE(run.compiler(), nullptr);
            // The first step before which the graph fails its check, and how.
            struct Watch {
                Compiler* compiler;
                std::string broken;
            } watch{run.compiler(), {}};
            run.compiler()->SetCompileRecorder(
                [](void* context, const char* step, bool) {
                    auto* w = static_cast<Watch*>(context);
                    const SCCFG* graph = w->compiler->MachineCFG();
                    if (!w->broken.empty() || graph == nullptr) return;
                    const std::string fault = graph->Verify();
                    if (!fault.empty()) w->broken = std::string("before ") + step + ": " + fault;
                },
                &watch);
            ShaderOutput output{};
            EXPECT_EQ(run.Compile(&output), 0);
            EXPECT_NE(output.programCode, nullptr);
            EXPECT_GT(output.codeLenInByte, 0u);
            EXPECT_EQ(watch.broken, "");
        }
    }
}

} // namespace
} // namespace sc
