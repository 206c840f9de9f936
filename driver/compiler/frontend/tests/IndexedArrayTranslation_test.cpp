// Indexed arrays on the front-end path: element reads and writes at fixed
// indices, at those an index register gives and relative to the loop
// register, whole and through a mask, under if arms and in loops, compile
// to the direct path's code words.
#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

const char* const kPixelHead = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                               "dcl_output_generic o1\n";

TEST(IndexedArrayTranslation, FixedAndRegisterIndexedElementsAreTheDirectPathsAccesses) {
    const std::string bodies[] = {
        "dcl_indexed_temp_array x0[4]\nmov x0[1], v0\nmov o0, x0[1]\nmov o1, v0\n",
        // Through an index register, with and without an offset; a second
        // array after the first in scratch memory.
        "dcl_indexed_temp_array x0[4]\ndcl_indexed_temp_array x1[2]\nftoi r0, v0\nmov x0[r0.x], v0\n"
        "mov x1[1], v0.wzyx\nmov x0[r0.y + 2], v0.yyyy\nadd o0, x0[r0.x], x1[1]\nmov o1, x0[r0.z + 2]\n",
        // A read through a swizzle that reverses the element.
        "dcl_indexed_temp_array x0[4]\nftoi r0, v0\nmov x0[r0.x], v0\nmov o0, x0[r0.x].wzyx\nmov o1, x0[r0.x].yyxx\n",
        // Masked writes, a read of fewer components than it names.
        "dcl_indexed_temp_array x0[8]\nftoi r0, v0\nmov x0[r0.x], v0\nmov x0[r0.y].__z_, v0.x\n"
        "mov x0[3].x___, v0.w\nmov o0, x0[r0.x]\nmov o1.x___, x0[3].x\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCode(kPixelHead + body + "endmain\nend\n");
    }
}

// Arrays in the other stages: a compute program storing a lane's elements
// to a view (its accesses; the lane's id is built by each path in its own
// form), a vertex program reading one its input picks (its code words).
TEST(IndexedArrayTranslation, ComputeAndVertexStagesAreTheDirectPathsAccesses) {
    ExpectTheDirectPathsAccesses("il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\n"
                                 "dcl_indexed_temp_array x0[4]\ndcl_literal l0, 3, 4, 0, 0\n"
                                 "mov r0.x___, vAbsTidFlat.x\niand r1.x___, r0.x, l0.x\nmov x0[r1.x], r0.xxxx\n"
                                 "mov x0[0], l0\nmov r2, x0[r1.x]\nishl r3.x___, r0.x, l0.y\n"
                                 "uav_raw_store_id(0) mem0.xyzw, r3.x, r2\nendmain\nend\n",
                                 [](StageRun& run) { run.compiler->SetStageEntry(kTableComputeOutput, &run.output); });
    ExpectTheDirectPathsCode("il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\n"
                             "dcl_indexed_temp_array x0[3]\nmov x0[0], v0\nmov x0[1], v0.yxwz\nmov x0[2], v0.zwxy\n"
                             "ftoi r0, v0\nmov o0, x0[r0.w]\nendmain\nend\n");
}

// Stores in both arms of an if, read after the join; a loop writing
// x0[k] = k for k = 3 down to 0 through an index register, read after it at
// an index the input gives; a store in an arm the loop breaks out of.
TEST(IndexedArrayTranslation, WritesUnderIfArmsAndInLoopsAreTheDirectPathsAccesses) {
    const std::string bodies[] = {
        "dcl_indexed_temp_array x0[4]\ndcl_literal l0, 1, 3, 4, 100\nftoi r1, v0\niand r2, r1.x, l0.x\n"
        "mov x0[1], l0.w\nif_logicalnz r2.x\niadd x0[1].x___, r1.x, l0.w\nelse\nmov x0[1].x___, r1.y\n"
        "endif\nmov o0, x0[1]\nmov o1, v0\n",
        "dcl_indexed_temp_array x0[4]\ndcl_literal l0, 1, 3, 4, 100\ndcl_literal l1, 0, 0xFFFFFFFF, 0, 0\n"
        "ftoi r1, v0\nmov r4.x___, l0.y\nwhileloop\nilt r5.x___, r4.x, l1.x\nbreak_logicalnz r5.x\n"
        "mov x0[r4.x], r4.x\niadd r4.x___, r4.x, l1.y\nendloop\niand r6, r1.x, l0.y\nmov o0, x0[r6.x]\n"
        "mov o1, v0\n",
        "dcl_indexed_temp_array x0[4]\ndcl_literal l0, 1, 3, 4, 100\ndcl_literal l1, 0, 0xFFFFFFFF, 0, 0\n"
        "ftoi r1, v0\nmov x0[0], v0\nmov r4.x___, l0.y\nwhileloop\nilt r5.x___, r4.x, r1.x\n"
        "if_logicalnz r5.x\nmov x0[r4.x + 1]._y__, r4.x\nbreak\nendif\nmov x0[r4.x].x___, r1.y\n"
        "iadd r4.x___, r4.x, l1.y\nendloop\nmov o0, x0[r1.z]\nmov o1, x0[0]\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCode(kPixelHead + body + "endmain\nend\n");
    }
}

// Elements relative to the loop register of a counted loop (its register
// 1, 3, 5), with and without an offset, in a loop inside another's body;
// outside any counted loop the form has no register to read.
TEST(IndexedArrayTranslation, ElementsRelativeToTheLoopRegisterAreTheDirectPathsAccesses) {
    const std::string fill = "dcl_indexed_temp_array x0[8]\ndef i0, 3, 1, 2, 0\nmov x0[1], v0\n"
                             "mov x0[3], v0.yzwx\nmov x0[5], v0.zwxy\nmov x0[6], v0.wxyz\nmov r0, v0\n";
    const std::string bodies[] = {
        fill + "loop i0\nadd r0, r0, x0[al]\nendloop\nmov o0, r0\nmov o1, v0\n",
        fill + "loop i0\nadd r0, r0, x0[al+1]\nmul r0, r0, x0[al]\nendloop\nmov o0, r0\nmov o1, v0\n",
        fill + "ftoi r1, v0\nloop i0\nilt r2.x___, r1.x, r1.y\nif_logicalnz r2.x\nadd r0, r0, x0[al]\nendif\n"
               "endloop\nmov o0, r0\nmov o1, v0\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCode(kPixelHead + body + "endmain\nend\n");
    }
    const std::string outside = kPixelHead + fill + "mov o0, x0[al+1]\nmov o1, v0\nendmain\nend\n";
    for (const bool frontEnd : {false, true}) {
        const StageCode code = CompileToCode(outside, 16, frontEnd);
        EXPECT_EQ(code.code, CompilerBase::kErrorMalformedIL) << frontEnd;
        EXPECT_TRUE(code.words.empty()) << frontEnd;
    }
}

// A write relative to the loop register, which the IL assembler does not
// write: the program's one write of x0[2] is made x0[al+2] (the relative
// mode, the loop register's word before the offset). The loop writes
// x0[3], x0[5] and x0[7], read after it.
TEST(IndexedArrayTranslation, AWriteRelativeToTheLoopRegisterIsTheDirectPathsStore) {
    const std::string program = kPixelHead + std::string("dcl_indexed_temp_array x0[8]\ndef i0, 3, 1, 2, 0\n"
                                                         "mov r0, v0\nloop i0\nadd r0, r0, v0\nmov x0[2], r0\n"
                                                         "endloop\nmov o0, x0[3]\nmov o1, x0[7]\nendmain\nend\n");
    constexpr uint32_t kFixedElement = 0x041e0000u, kLoopRelative = 1u << 23, kLoopRegisterWord = 1u << 16;
    const auto loopRelative = [&](StageRun& run) {
        std::vector<uint32_t>& tokens = run.tokens;
        size_t at = 0;
        while (at + 1 < tokens.size() && !(tokens[at] == kFixedElement && tokens[at + 1] == 2)) ++at;
        ASSERT_LT(at + 1, tokens.size());
        tokens[at] |= kLoopRelative;
        tokens.insert(tokens.begin() + static_cast<long>(at) + 1, kLoopRegisterWord);
        run.input.tokens = tokens.data();
        run.input.tokenCount = static_cast<uint32_t>(tokens.size());
    };
    ExpectTheDirectPathsCode(program, loopRelative);
    // Not the fixed element's store.
    for (uint32_t chip : {11u, 16u})
        EXPECT_NE(CompileToCode(program, chip, true, loopRelative).words, CompileToCode(program, chip, true).words)
            << chip;
}

// Instructions the expansion builds from several (a sine and cosine, a
// cross product, a normalisation, a distance vector) write the element
// once, whatever parts they are made of.
TEST(IndexedArrayTranslation, InstructionsOfSeveralPartsStoreTheElementOnce) {
    for (const char* op :
         {"sincos x0[1].xy__, v0.x", "crs x0[1].xyz_, v0, v0.yzxw", "nrm x0[1], v0", "dst x0[1], v0, v0"}) {
        SCOPED_TRACE(op);
        ExpectTheDirectPathsCode(kPixelHead + std::string("dcl_indexed_temp_array x0[4]\nmov x0[1], v0.yyyy\n") + op +
                                 "\nmov o0, x0[1]\nmov o1, v0\nendmain\nend\n");
    }
}

// An element's bytes are counted in 32 bits: the last fixed element whose
// bytes fit compiles, the next is refused, naming the access, rather than
// wrapping round to another element.
TEST(IndexedArrayTranslation, AFixedElementPastTheCountableBytesIsRefused) {
    for (const uint32_t element : {0x0FFFFFFFu, 0x10000000u}) {
        const std::string program = kPixelHead + std::string("dcl_indexed_temp_array x0[4]\nmov o0, x0[") +
                                    std::to_string(element) + "]\nmov o1, v0\nendmain\nend\n";
        const StageCode code = CompileToCode(program, 16, true);
        if (element == 0x0FFFFFFFu) {
            EXPECT_EQ(code.code, 0);
        } else {
            EXPECT_EQ(code.code, CompilerBase::kErrorNotSupported);
            EXPECT_EQ(code.construct, 125); // IrScratchLoad
        }
    }
}

// Two arrays side by side under the scratch bounds checks: a register
// index into the first and a fixed element past its end, which the checks
// bound by the first array's own end as on the direct path (the second
// array's accesses are its own). The checks change the code.
TEST(IndexedArrayTranslation, TwoArraysAreBoundedEachByItsOwnEndAsOnTheDirectPath) {
    constexpr uint32_t kOptionScratchBoundsChecks = 194;
    const std::string program =
        kPixelHead + std::string("dcl_indexed_temp_array x0[2]\ndcl_indexed_temp_array x1[2]\nftoi r0, v0\n"
                                 "mov x1[0], v0.wzyx\nmov x1[1], v0\nmov x0[r0.x], v0.yyyy\n"
                                 "add o0, x0[r0.x], x0[3]\nadd o1, x1[0], x1[1]\nendmain\nend\n");
    const auto checked = [](StageRun& run) { run.compiler->SetOption(kOptionScratchBoundsChecks); };
    const auto unchecked = [](StageRun& run) { run.compiler->ClearOption(kOptionScratchBoundsChecks); };
    ExpectTheDirectPathsCode(program, checked);
    ExpectTheDirectPathsCode(program, unchecked);
    EXPECT_NE(CompileToCode(program, 11, true, checked).words, CompileToCode(program, 11, true, unchecked).words);
}

// An element of an array the program never declared: a malformed program
// on the front-end path as on the direct path, read or written.
TEST(IndexedArrayTranslation, AnUndeclaredArrayIsMalformed) {
    const char* const bodies[] = {
        "dcl_indexed_temp_array x0[4]\nmov o0, x1[0]\nmov o1, v0\n",
        "dcl_indexed_temp_array x0[4]\nftoi r0, v0\nmov x1[r0.x], v0\nmov o0, v0\nmov o1, v0\n",
    };
    for (const char* body : bodies) {
        for (const bool frontEnd : {false, true}) {
            const StageCode code = CompileToCode(kPixelHead + std::string(body) + "endmain\nend\n", 16, frontEnd);
            EXPECT_EQ(code.code, CompilerBase::kErrorMalformedIL) << body << frontEnd;
            EXPECT_TRUE(code.words.empty()) << body;
        }
    }
}

} // namespace
