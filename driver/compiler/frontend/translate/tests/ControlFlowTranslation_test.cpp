#include "LaneExports.h"
#include "TranslationHarness.h"
#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace sc;

namespace {

// A pixel program over the literal l0 = (1.0, 2.0, 0.5, 3.0) and the
// compare r0 = (l0 < l0.yxzw): all ones in x, zero in y, z and w. Its main
// is `body`.
std::string BranchingProgram(const std::string& body) {
    return "il_ps_2_0\ndcl_output_generic o0\n"
           "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
           "lt r0, l0, l0.yxzw\n" +
           body + "endmain\nend\n";
}

struct Shape {
    const char* what;
    const char* body;
    // Where the front end reshapes the program: whether its code is the
    // direct path's all the same.
    bool sameCode = false;
};

// Ifs and loops whose graph the front end leaves as the program has them:
// both paths build the same machine regions and values.
const Shape kSameCodeShapes[] = {
    {"if/else, then arm taken", "mov r1, l0.yyyy\nif_logicalnz r0.x\nmov r1, l0\nelse\nadd r1, l0, l0\nendif\n"
                                "mov o0, r1\n"},
    {"if/else, else arm taken", "if_logicalnz r0.y\nmul r1, l0, l0\nelse\nadd r1, l0, l0.wzyx\nendif\nmov o0, r1\n"},
    {"if without else", "mov r1, l0.yyyy\nif_logicalnz r0.x\nmov r1, l0\nendif\nmov o0, r1\n"},
    {"if on zero", "mov r1, l0.yyyy\nif_logicalz r0.y\nadd r1, r1, l0\nendif\nmov o0, r1\n"},
    // r7 is never written: both paths read what the register holds.
    {"if on a register nothing wrote", "mov r1, l0.yyyy\nif_logicalnz r7.x\nmov r1, l0\nendif\nmov o0, r1\n"},
    {"loop with a break in the then arm",
     "mov r1, l0.yyyy\nwhileloop\nlt r2, r1, l0.wwww\nif_logicalz r2.x\nbreak\nendif\nadd r1, r1, l0\nendloop\n"
     "mov o0, r1\n"},
    {"loop with a break in the else arm",
     "mov r1, l0.yyyy\nwhileloop\nlt r2, r1, l0.wwww\nif_logicalnz r2.x\nadd r1, r1, l0\nelse\nbreak\nendif\n"
     "endloop\nmov o0, r1\n"},
    {"loop leaving on a compare", "mov r1, l0.yyyy\nwhileloop\nbreakc_relop(ge) r1.x, l0.w\nadd r1, r1, l0\nendloop\n"
                                  "mov o0, r1\n"},
    {"loop leaving on a flag", "mov r1, l0.yyyy\nwhileloop\nadd r1, r1, l0\nbreak_logicalnz r0.x\nendloop\n"
                               "mov o0, r1\n"},
    {"nested loops",
     "mov r1, l0.yyyy\nmov r3, l0.xxxx\nwhileloop\nlt r2, r1, l0.wwww\nif_logicalz r2.x\nbreak\nendif\nwhileloop\n"
     "add r3, r3, l0\nlt r2, l0.wwww, r3\nif_logicalnz r2.y\nbreak\nendif\nendloop\nadd r1, r1, r3\nendloop\n"
     "mov o0, r1\n"},
    // Loops over an integer constant: its x counts the iterations down
    // (none for a count of 0), its y and z start and step the loop
    // register.
    {"a counted loop", "def i0, 3, 1, 2, 0\nmov r1, l0.yyyy\nloop i0\nadd r1, r1, l0\nendloop\nmov o0, r1\n"},
    {"a counted loop of no iterations",
     "def i0, 0, 1, 2, 3\nmov r1, l0.yyyy\nloop i0\nadd r1, r1, l0\nendloop\nmov o0, r1\n"},
    {"a counted loop with a break in an if",
     "def i0, 5, 1, 2, 0\nmov r1, l0.yyyy\nloop i0\nlt r2, r1, l0.wwww\nif_logicalz r2.x\nbreak\nendif\n"
     "add r1, r1, l0\nendloop\nmov o0, r1\n"},
    {"counted loops one inside the other, over one constant and two",
     "def i0, 2, 0, 1, 0\ndef i1, 3, 1, 1, 0\nmov r1, l0.yyyy\nloop i0\nloop i1\nadd r1, r1, l0\nendloop\n"
     "loop i0\nmul r1, r1, l0.zzzz\nendloop\nendloop\nmov o0, r1\n"},
    {"an if in a counted loop",
     "def i0, 4, 0, 1, 0\nmov r1, l0.yyyy\nloop i0\nlt r2, r1, l0.wwww\nif_logicalnz r2.x\nadd r1, r1, l0\nelse\n"
     "mul r1, r1, l0.zzzz\nendif\nendloop\nmov o0, r1\n"},
    {"a counted loop inside a while loop",
     "def i0, 2, 0, 1, 4\nmov r1, l0.yyyy\nwhileloop\nlt r2, r1, l0.wwww\nif_logicalz r2.y\nbreak\nendif\n"
     "loop i0\nadd r1, r1, l0.xxxx\nendloop\nadd r1, r1, l0\nendloop\nmov o0, r1\n"},
};

// Ifs and loops inside one another compile on the front-end path to the
// direct path's code words, on an older family and the newest.
TEST(ControlFlowTranslation, IfsAndLoopsCompileToTheDirectPathsCode) {
    for (const Shape& shape : kSameCodeShapes) {
        SCOPED_TRACE(shape.what);
        ExpectTheDirectPathsCode(BranchingProgram(shape.body));
    }
}

// A loop over a constant the application supplies for the stage (the
// pixel stage's class) counts by it as by one the program defines.
TEST(ControlFlowTranslation, ACountedLoopOverASuppliedConstantCompilesToTheDirectPathsCode) {
    const StageIntConstant supplied[] = {{9, 9, 9, 9}, {4, 1, 3, 0}};
    ExpectTheDirectPathsCode(BranchingProgram("mov r1, l0.yyyy\nloop i1\nadd r1, r1, l0\nendloop\nmov o0, r1\n"),
                             [&](StageRun& run) {
                                 run.input.intConstants[1] = supplied;
                                 run.input.intConstantCount[1] = 2;
                             });
}

// Where the front end reshapes the program (a continue lowered to a flag,
// compares split by component, the cases of a switch), every export carries
// what the direct path's does; most shapes still give the direct path's
// code words.
TEST(ControlFlowTranslation, ReshapedProgramsExportWhatTheDirectPathExports) {
    const Shape shapes[] = {
        {"nested ifs",
         "mov r1, l0.yyyy\nif_logicalz r0.y\nmov r1, l0\nif_logicalnz r0.z\nadd r1, r1, l0\nelse\n"
         "mul r1, r1, l0\nendif\nendif\nmov o0, r1\n",
         true},
        // The value form propagates the copy r1 := r2 into the loop's phi
        // of r1: a move at the end of the body writes it.
        {"a copy carried round a loop",
         "mov r1, l0.xxxx\nmov r2, l0.yyyy\nwhileloop\nlt r3, r2, l0.wwww\nif_logicalz r3.x\nbreak\nendif\n"
         "add r2, r2, l0\nmov r1, r2\nendloop\nadd o0, r1, r2\n",
         true},
        {"a copy merged at an if",
         "mov r1, l0.xxxx\nmov r2, l0.wwww\nif_logicalnz r0.x\nmov r1, r2\nendif\n"
         "add o0, r1, r2\n",
         true},
        {"a continue", "mov r1, l0.xxxx\nwhileloop\nadd r1, r1, l0\nlt r3, r1, l0.wwww\ncontinue_logicalnz r3.y\n"
                       "if_logicalz r3.x\nbreak\nendif\nendloop\nmov o0, r1\n"},
        {"an output written in one arm", "mov o0, l0.wwww\nif_logicalnz r0.y\nmov o0, l0\nendif\n"},
        {"a switch",
         "ftoi r4, l0\nswitch r4.y\ncase 1\nadd r1, l0, l0\nbreak\ncase 2\nmul r1, l0, l0\nbreak\n"
         "default\nmov r1, l0.wwww\nbreak\nendswitch\nmov o0, r1\n",
         true},
        {"a counted loop", "def i0, 3, 1, 2, 0\nmov r1, l0.yyyy\nloop i0\nadd r1, r1, l0\nendloop\nmov o0, r1\n", true},
        // The value after the loop is the copy the value form propagated:
        // a move writes it on the way out at the count's test too.
        {"a copy carried round a counted loop",
         "def i0, 3, 1, 2, 0\nmov r1, l0.xxxx\nmov r2, l0.yyyy\nloop i0\nadd r2, r2, l0\nmov r1, r2\nendloop\n"
         "add o0, r1, r2\n",
         true},
        {"a counted loop left early",
         "def i0, 7, 1, 2, 0\nmov r1, l0.yyyy\nloop i0\nlt r2, r1, l0.wwww\nif_logicalz r2.x\nbreak\nendif\n"
         "add r1, r1, l0\nendloop\nmov o0, r1\n",
         true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        ExpectTheDirectPathsExports(BranchingProgram(shape.body));
        if (shape.sameCode) ExpectTheDirectPathsCode(BranchingProgram(shape.body));
    }
}

// Where sharing one value between what a join merges would read a member
// after another overwrote it (a copy of a loop's value taken before the
// body changes it, an old value read after the loop, two registers a loop
// swaps), each phi is a value of its own, written at the end of each way
// by a copy of what the way brings (all of a way's copies read before any
// writes), and the program exports what the direct path's does.
TEST(ControlFlowTranslation, AMergeThatWouldReadAnOverwrittenValueGetsAValueOfItsOwn) {
    const Shape shapes[] = {
        {"a copy taken before the body changes its source",
         "mov r1, l0.xxxx\nmov r2, l0.yyyy\nwhileloop\nlt r3, r2, l0.wwww\nif_logicalz r3.x\nbreak\nendif\n"
         "mov r1, r2\nadd r2, r2, l0\nendloop\nmov o0, r1\n"},
        {"an earlier value read after the loop",
         "mov r1, l0.xxxx\nwhileloop\nmov r2, r1\nadd r1, r1, l0\nlt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\n"
         "endif\nendloop\nadd o0, r1, r2\n"},
        {"two registers a loop swaps",
         "mov r1, l0.xxxx\nmov r2, l0.yyyy\nmov r5, l0.xxxx\nwhileloop\nlt r3, r5, l0.wwww\nif_logicalz r3.x\n"
         "break\nendif\nadd r5, r5, l0.xxxx\nmov r4, r1\nmov r1, r2\nmov r2, r4\nendloop\nmad o0, r1, l0.wwww, r2\n"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        ExpectTheDirectPathsExports(BranchingProgram(shape.body));
    }
    // The same among loops whose breaks and continue become flags: each
    // merged value is checked over its own part of the graph, which must
    // still reach from the writes before the other loops to the reads
    // after them.
    const std::string exits = "mov r6, l0.yyyy\nwhileloop\nif_logicalnz r0.y\nbreak\nendif\nlt r2, r6, l0.wwww\n"
                              "if_logicalz r2.x\nbreak\nendif\nif_logicalnz r0.z\ncontinue\nendif\n"
                              "add r6, r6, l0\nendloop\nadd r7, r7, r6\n";
    const std::string read = "add r1, r1, r7\nadd o0, r1, r2\n";
    const std::string among[] = {
        "mov r7, l0.zzzz\nmov r1, l0.xxxx\n" + exits +
            "whileloop\nmov r2, r1\nadd r1, r1, l0\nlt r3, r1, l0.wwww\nif_logicalz r3.x\nbreak\n"
            "endif\nendloop\n" +
            exits + exits + read,
        "mov r7, l0.zzzz\n" + exits + exits +
            "mov r1, l0.xxxx\nmov r2, l0.yyyy\nmov r5, l0.xxxx\nwhileloop\nlt r3, r5, l0.wwww\nif_logicalz r3.x\n"
            "break\nendif\nadd r5, r5, l0.xxxx\nmov r4, r1\nmov r1, r2\nmov r2, r4\nendloop\n" +
            exits + read,
    };
    for (const std::string& body : among) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsExports(BranchingProgram(body));
    }
}

// An output written in the arms of an if leaves with what the arm that ran
// wrote: the join merges its writes like any register's.
TEST(ControlFlowTranslation, AnOutputWrittenInTheArmsLeavesWithTheTakenArmsValue) {
    struct Case {
        const char* what;
        const char* body;
        std::array<uint32_t, 4> exported;
    };
    constexpr uint32_t kOne = 0x3F800000u, kTwo = 0x40000000u, kHalf = 0x3F000000u, kThree = 0x40400000u;
    const Case cases[] = {
        {"then arm", "if_logicalnz r0.x\nmov o0, l0\nelse\nmov o0, l0.yyyy\nendif\n", {kOne, kTwo, kHalf, kThree}},
        {"else arm", "if_logicalnz r0.y\nmov o0, l0\nelse\nmov o0, l0.yyyy\nendif\n", {kTwo, kTwo, kTwo, kTwo}},
        {"one arm, not taken",
         "mov o0, l0.wwww\nif_logicalnz r0.y\nmov o0, l0\nendif\n",
         {kThree, kThree, kThree, kThree}},
        {"one arm, taken", "mov o0, l0.wwww\nif_logicalnz r0.x\nmov o0, l0\nendif\n", {kOne, kTwo, kHalf, kThree}},
    };
    for (const Case& c : cases) {
        for (uint32_t chip : {11u, 16u}) {
            const LaneRun run = EvaluateOnOnePath(BranchingProgram(c.body), chip, true);
            ASSERT_EQ(run.code, 0) << c.what << " " << chip;
            EXPECT_EQ(run.error, "") << c.what << " " << chip;
            const std::vector<std::array<uint32_t, 4>> expected{c.exported};
            EXPECT_EQ(run.exports, expected) << c.what << " " << chip;
        }
    }
}

// A dynamic return from an if inside a called function skips the rest of
// the function for the lanes that take it: the flag the return sets guards
// what follows, and the caller goes on after the call either way.
TEST(ControlFlowTranslation, AReturnFromAnIfInACalledFunctionSkipsTheRestOfIt) {
    for (const char* test : {"r0.x", "r0.y"}) {
        const std::string program = std::string("il_ps_2_0\ndcl_output_generic o0\n"
                                                "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                                                "lt r0, l0, l0.yxzw\nmov r1, l0\ncall 4\nadd o0, r1, l0.xxxx\n"
                                                "endmain\nfunc 4\nif_logicalnz ") +
                                    test + "\nret_dyn\nendif\nadd r1, r1, l0\nret\nendfunc\nend\n";
        SCOPED_TRACE(test);
        ExpectTheDirectPathsExports(program);
    }
}

// Continues the front end leaves as blocks (option 73 off) are built as the
// direct path builds them: the loop's flag set where the lanes continue, the
// rest of each construct that holds them guarded by it. They export what
// the direct path exports and compile to its code words. One from an else
// arm after a then arm that left the loop is not built and ends the
// compile.
TEST(ControlFlowTranslation, ContinuesLeftAsBlocksAreBuiltAsTheDirectPathBuildsThem) {
    const auto keepContinues = [](StageRun& run) { run.compiler->ClearOption(73); };
    const Shape shapes[] = {
        {"a continue on a flag",
         "mov r1, l0.xxxx\nwhileloop\nadd r1, r1, l0\nlt r3, r1, l0.wwww\ncontinue_logicalnz r3.y\n"
         "if_logicalz r3.x\nbreak\nendif\nendloop\nmov o0, r1\n"},
        {"a continue at the end of a then arm",
         "mov r1, l0.xxxx\nwhileloop\nadd r1, r1, l0\nlt r3, r1, l0.wwww\nif_logicalnz r3.y\nadd r1, r1, l0\n"
         "continue\nendif\nif_logicalz r3.x\nbreak\nendif\nendloop\nmov o0, r1\n"},
        {"a continue from a nested if",
         "mov r1, l0.xxxx\nwhileloop\nadd r1, r1, l0\nlt r3, r1, l0.wwww\nif_logicalnz r3.y\n"
         "if_logicalnz r3.z\nmul r1, r1, l0.yyyy\ncontinue\nendif\nadd r1, r1, l0\nendif\n"
         "if_logicalz r3.x\nbreak\nendif\nendloop\nmov o0, r1\n"},
        {"a counted loop with a continue",
         "def i0, 4, 0, 1, 0\nmov r1, l0.xxxx\nloop i0\nadd r1, r1, l0\nlt r3, r1, l0.wwww\n"
         "continue_logicalnz r3.y\nadd r1, r1, l0\nendloop\nmov o0, r1\n"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        ExpectTheDirectPathsExports(BranchingProgram(shape.body), keepContinues);
        ExpectTheDirectPathsCode(BranchingProgram(shape.body), keepContinues);
    }
    for (uint32_t chip : {11u, 16u}) {
        const StageCode refused = CompileToCode(
            BranchingProgram("mov r1, l0.xxxx\nwhileloop\nadd r1, r1, l0\nlt r3, r1, l0.wwww\nif_logicalz r3.x\n"
                             "break\nelse\ncontinue\nendif\nendloop\nmov o0, r1\n"),
            chip, true, keepContinues);
        EXPECT_EQ(refused.code, CompilerBase::kErrorNotSupported) << chip;
    }
}

} // namespace
