#pragma once
// One IL instruction on literal operands, expanded on the direct path and
// run by the test-side evaluator: what the recipe and row tests compare with
// the instruction's meaning.
#include "DirectRun.h"
#include "SCEvaluator.h"
#include "frontend/CFG.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sc {

using Vec = std::array<float, 4>;

inline std::string Hex(float v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", std::bit_cast<uint32_t>(v));
    return text;
}

inline std::string Literal(int n, const Vec& v) {
    return "dcl_literal l" + std::to_string(n) + ", " + Hex(v[0]) + ", " + Hex(v[1]) + ", " + Hex(v[2]) + ", " +
           Hex(v[3]) + "\n";
}

// Equal bits, or both NaN.
inline bool Same(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Four lanes of work as the literal's components, from their bits.
inline Vec Bits4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    return Vec{std::bit_cast<float>(x), std::bit_cast<float>(y), std::bit_cast<float>(z), std::bit_cast<float>(w)};
}

// Runs `instruction` on l0, l1, l2 = a, b, c on the direct path of a
// compiler for `chip` and gives r0's components and the opcodes emitted.
// Each source carries `modifiers` (as "_neg(xyzw)").
inline void RunOne(const std::string& instruction, int sources, const Vec& a, const Vec& b, const Vec& c, uint32_t chip,
                   std::array<uint32_t, 4>* got, std::vector<uint32_t>* opcodes = nullptr, const char* modifiers = "") {
    std::string text = "il_ps_2_0\n" + Literal(0, a) + Literal(1, b) + Literal(2, c);
    text += instruction + " r0";
    for (int i = 0; i < sources; ++i) text += ", l" + std::to_string(i) + modifiers;
    text += "\nendmain\nend\n";
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    ASSERT_TRUE(assembler.Assemble(text, tokens, error)) << instruction << ": " << error;

    DirectRun run(tokens, chip);
    ASSERT_EQ(run.code(), 0) << instruction << " value " << run.compiler().ErrorValue();
    ASSERT_EQ(run.cfg().Verify(), "") << instruction;
    SCEvaluator evaluator;
    for (SCBlock* block = run.cfg().FirstBlock(); block; block = block->NextBlock()) {
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            if (inst->GetDstCount() == 0 || inst->GetDst(0)->kind != OPERAND_VALUE_REF) continue;
            if (opcodes) opcodes->push_back(inst->opcode);
            // A float clamp on a bit operation would not saturate.
            const auto* alu = inst->AsVectorAlu();
            if (inst->opcode == 553 || inst->opcode == 851 || inst->opcode == 998) {
                EXPECT_FALSE(alu && alu->Clamp()) << instruction << modifiers;
            }
            ASSERT_TRUE(evaluator.RunInst(*inst)) << instruction << ": " << evaluator.Error();
        }
    }
    const void* r0 = run.compiler().GetFrontEndCFG()->FindOrCreateVReg(0, 0, 0);
    *got = evaluator.Vector(r0);
}

} // namespace sc
