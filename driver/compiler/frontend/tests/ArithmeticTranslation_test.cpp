#include "FrontEndHarness.h"

#include "core/Compiler.h"
#include "frontend/IROpcodes.h"
#include "frontend/translate/IRTranslator.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOperand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

using namespace sc;

namespace {

// The machine body block's instructions: opcode, write mask, sources (a
// value by the order it first appears, or an immediate; its swizzle) and
// the modifiers. Values are named by use, so two listings compare the
// shape of the computation, not the values' identities.
std::string MachineListing(SCCFG* cfg) {
    std::string out;
    SCBlock* entry = cfg ? cfg->FirstBlock() : nullptr;
    SCBlock* body = entry ? entry->NextBlock() : nullptr;
    if (!body) return "no body";
    std::map<uint64_t, int> names;
    auto name = [&](const SCOperand* operand) {
        if (!operand) return std::string("-");
        if (operand->IsImmediate()) return "#" + std::to_string(operand->payload);
        const auto found = names.emplace(operand->payload, static_cast<int>(names.size()));
        return "v" + std::to_string(found.first->second);
    };
    char word[16];
    for (SCInst* inst = body->FirstInst(); inst; inst = inst->NextInBlock()) {
        if (!out.empty()) out += '\n';
        out += std::to_string(inst->opcode);
        if (inst->GetDstCount() > 0) {
            std::snprintf(word, sizeof(word), "%08x", static_cast<uint32_t>(inst->GetDst(0)->number));
            out += " " + name(inst->GetDst(0)) + ":" + word;
        }
        for (int32_t i = 0; i < inst->GetNumSrcs(); ++i) {
            const auto n = static_cast<uint32_t>(i);
            std::snprintf(word, sizeof(word), "%08x", static_cast<uint32_t>(*inst->GetSrcSwizzleRef(n)));
            out += " " + name(inst->GetSrcOperand(n)) + "." + word;
        }
        if (const SCInstVectorAlu* alu = inst->AsVectorAlu())
            out += " neg" + std::to_string(alu->negMask) + " abs" + std::to_string(alu->absMask) +
                   (alu->Clamp() ? " sat" : "");
    }
    return out;
}

// The same program on the direct path: its expansion writes the machine IR
// itself.
std::string DirectListing(const std::string& text, uint32_t chip) {
    FakeClient client;
    Compiler* compiler = client.Create(chip);
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    compiler->ResetArenas(true);
    compiler->ResetCompileState();
    compiler->SetCurrentStage(ShaderInput::GetStage(&input));
    compiler->SetStageEntry(compiler->CurrentStage(), &input);
    compiler->BuildStageOptions(nullptr);
    compiler->InitialiseControl();
    const int32_t code = compiler->RunGuarded([&] { compiler->ExpandStage(&input); });
    EXPECT_EQ(code, 0);
    std::string listing = code == 0 ? MachineListing(compiler->MachineCFG()) : "direct path failed";
    compiler->Reset(false);
    DestroyCompiler(compiler);
    return listing;
}

// A straight-line program's arithmetic becomes on the front-end path what
// the direct path makes of it: the same machine opcodes, write masks,
// swizzles, modifiers and clamps, reading the values the same instructions
// wrote. The translation stops at the colour's export, which it does not
// build yet, naming it.
TEST(ArithmeticTranslation, StraightLineArithmeticMatchesTheDirectPath) {
    const std::string text = "il_ps_2_0\ndcl_output_generic o0\n"
                             "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                             "add r0, l0, l0.yxzw\nmul_sat r1, r0, l0_neg(xyzw)\nmax r2, r1, l0.wwww\n"
                             "mad o0, r2, l0.zzzz, r0\nendmain\nend\n";
    for (uint32_t chip : {11u, 16u}) {
        const std::string direct = DirectListing(text, chip);
        FrontEndHarness h(false, chip);
        ASSERT_EQ(h.BuildStage(text), 0) << chip;
        EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), CompilerBase::kErrorNotSupported)
            << chip;
        EXPECT_EQ(h.compiler()->Control()->frontEndConstruct, IrExportFloat) << chip;
        EXPECT_EQ(MachineListing(h.compiler()->MachineCFG()), direct) << chip;
        EXPECT_NE(direct.find('\n'), std::string::npos) << chip << ": four instructions\n" << direct;
    }
}

// A form whose machine operands differ from the front-end ones is not
// built yet: the compile ends naming it, with nothing emitted for it.
TEST(ArithmeticTranslation, FormsNotBuiltEndTheCompileNamingThem) {
    struct Case {
        const char* what;
        const char* body;
        int32_t opcode;
    };
    const Case cases[] = {
        {"a compare", "lt r0, l0, l0.yxzw\nmov o0, r0\n", IrSetGTDx10},
        {"a negated move", "mov r0, l0\nmov r1, r0_neg(xyzw)\nadd o0, r1, r0\n", IrMovFloat},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), CompilerBase::kErrorNotSupported)
            << c.what;
        EXPECT_EQ(h.compiler()->Control()->frontEndConstruct, c.opcode) << c.what;
    }
}

} // namespace
