#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

// A pixel program over two interpolated inputs and the literal
// l0 = (0.0, 1.0, 0.5, 2.0), with `body` as its main.
std::string PixelProgram(const std::string& body) {
    return "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_input_generic_interp(linear) v1\n"
           "dcl_output_generic o0\ndcl_literal l0, 0x00000000, 0x3F800000, 0x3F000000, 0x40000000\n" +
           body + "endmain\nend\n";
}

// Writes of several components whose last ones nothing reads: the front
// end narrows them, and the translation computes what is left in the order
// the direct path's program keeps once it drops the unread components.
TEST(ComponentOrder, NarrowedWritesKeepTheDirectPathsOrder) {
    struct Case {
        const char* what;
        const char* body;
    };
    const Case cases[] = {
        {"w dropped, three left", "mul r1, v1, v0.x\ndp3 r2.x___, r1, l0.yyxx\nmov o0, r2.xxxx\n"},
        {"z and w dropped", "mul r1, v1, v0.x\nadd r2, r1.xyxy, r1.yxyx\nmov o0, r2\n"},
        {"w dropped from a write of three", "mul r1.xyz_, v1, v0.x\nmov r1.___w, l0.w\nmov o0, r1.xyzz\n"},
        {"y and w dropped", "mad r1, v1, l0.w, v0\nmul r2, r1.xzxz, l0.z\nmov o0, r2\n"},
        {"a compare giving all ones, w dropped", "lt r1, v0, v1\ndp3 r2.x___, r1, v1\nmov o0, r2.xxxx\n"},
        {"a compare giving 1.0, y and w dropped", "eq r1, v0, v1\nmul r2, r1.xzxz, v1\nmov o0, r2\n"},
        {"a saturated write, w dropped", "add_sat r1, v0, v1\ndp3 r2.x___, r1, v1\nmov o0, r2.xxxx\n"},
        // Nothing narrowed: the order is the split's own.
        {"every component read", "mul r1, v1, v0.x\nmov o0, r1\n"},
        {"the last component kept", "mul r1, v1, v0.x\nadd r2, r1.xwxw, r1.wxwx\nmov o0, r2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectTheDirectPathsCode(PixelProgram(c.body));
    }
}

// Corpus programs whose narrowed writes ran in another order compile to the
// direct path's code words.
TEST(ComponentOrder, CorpusProgramsCompileToTheDirectPathsCode) {
    for (const char* name : {"ps_lighting", "ps_literal_color", "vs_literal_position"}) {
        SCOPED_TRACE(name);
        const std::string text = CorpusProgramText(name);
        ASSERT_FALSE(text.empty());
        ExpectTheDirectPathsCode(text);
    }
}

} // namespace
