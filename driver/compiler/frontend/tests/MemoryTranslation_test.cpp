#include "TranslationHarness.h"

#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

// Elements of constant buffers at fixed indices: one descriptor read per
// buffer at the start of the program and one load per element read, as
// the direct path makes them; the same machine IR and code words on an
// older family and the newest.
TEST(ConstantBufferTranslation, FixedElementsMatchTheDirectPath) {
    const std::string programs[] = {
        "il_vs_2_0\ndcl_input_position v0\ndcl_input_generic v1\ndcl_output_position o0\ndcl_output_generic o1\n"
        "dcl_cb cb0[8]\ndp4 r0.x___, v0, cb0[0]\ndp4 r0._y__, v0, cb0[1]\ndp4 r0.__z_, v0, cb0[2]\n"
        "dp4 r0.___w, v0, cb0[3]\nmov o0, r0\nmul o1, v1, cb0[7]\nendmain\nend\n",
        "il_ps_2_0\ndcl_output_generic o0\ndcl_output_generic o1\ndcl_cb cb1[4]\ndcl_cb cb3[2]\n"
        "mul r0, cb3[1], cb1[2]\nadd o0, r0, cb1[0].wzyx\nmad o1, cb3[1], r0, cb3[0]\nendmain\nend\n",
    };
    for (const std::string& program : programs) {
        for (uint32_t chip : {11u, 16u})
            CompareTranslation(program, chip, true, [](const SCShaderInfo*, const SCShaderInfo*) {});
        ExpectTheDirectPathsCode(program);
    }
}

// The corpus's transform, its matrix in a constant buffer, gives the direct
// path's code words.
TEST(ConstantBufferTranslation, CorpusTransformCompilesToTheDirectPathsCode) {
    const std::string text = CorpusProgramText("vs_transform");
    ASSERT_FALSE(text.empty());
    ExpectTheDirectPathsCode(text);
}

// An element an index register selects is not built yet: the compile ends
// naming the load.
TEST(ConstantBufferTranslation, IndexedElementsEndTheCompileNamingTheLoad) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_ps_2_0\ndcl_input_generic_interp(constant) v0\ndcl_output_generic o0\ndcl_cb cb0[8]\n"
                           "ftoi r0, v0\nmov o0, cb0[r0.x + 1]\nendmain\nend\n"),
              0);
    EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), CompilerBase::kErrorNotSupported);
    EXPECT_STREQ(h.compiler()->LastRefusal(), "front-end translation");
}

} // namespace
