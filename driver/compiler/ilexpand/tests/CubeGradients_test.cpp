// Explicit gradients of a cube sample under option 157: the gradients the
// address carries are the derivatives of the face coordinates along the
// program's gradients, checked against central differences of the face
// coordinates themselves on every face.
#include "DirectRun.h"
#include "SCEvaluator.h"
#include "ir/SCInstImage.h"
#include "tools/ClientCompile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sc {
namespace {

constexpr uint32_t kOptionCubeGradients = 157;

uint32_t CubeBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

float CubeFloat(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// The face coordinates of a direction as the hardware addresses the faces:
// the two axes across the face over twice the major axis's magnitude, plus
// 1.5.
std::array<double, 2> FaceCoordinates(const std::array<double, 3>& v) {
    const double ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
    double sc, tc, ma;
    if (ax >= ay && ax >= az) {
        sc = v[0] > 0 ? -v[2] : v[2];
        tc = -v[1];
        ma = ax;
    } else if (ay >= az) {
        sc = v[0];
        tc = v[1] > 0 ? v[2] : -v[2];
        ma = ay;
    } else {
        sc = v[2] > 0 ? v[0] : -v[0];
        tc = -v[1];
        ma = az;
    }
    return {sc / (2 * ma) + 1.5, tc / (2 * ma) + 1.5};
}

// The address dwords of the program's one image instruction after the
// expansion ran up to it: ddx.xyz, ddy.xyz, then the coordinates.
std::vector<uint32_t> AddressOf(DirectRun& run) {
    EXPECT_EQ(run.code(), 0);
    EXPECT_FALSE(run.restarted());
    EXPECT_EQ(run.cfg().Verify(), "");
    SCEvaluator evaluator;
    const SCInst* address = nullptr;
    bool sampled = false;
    for (SCBlock* b = run.cfg().FirstBlock(); b != nullptr && !sampled; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) {
            if (dynamic_cast<SCInstImage*>(i)) {
                sampled = true;
                break;
            }
            // The address: the last combine into a vector register.
            if (i->opcode == 307 && i->GetDst(0)->kind == OPERAND_VECTOR_TEMP) address = i;
            if (i->GetDstCount() == 0 || i->GetDst(0)->kind != OPERAND_VALUE_REF) continue;
            EXPECT_TRUE(evaluator.RunInst(*i)) << evaluator.Error();
        }
    std::vector<uint32_t> dwords;
    if (!address) return dwords;
    for (uint32_t k = 0; k < address->SrcSlotCount(); ++k) {
        const SCOperand* source = address->GetSrcOperand(k);
        if (source->kind != OPERAND_VALUE_REF) {
            dwords.push_back(static_cast<uint32_t>(source->payload));
            continue;
        }
        const auto value = evaluator.Vector(reinterpret_cast<const void*>(source->payload));
        dwords.push_back(value[static_cast<uint32_t>(source->number) & 3u]);
    }
    return dwords;
}

// A cube sample of the direction with the two gradients (and, for the
// comparison form, a comparison value of 0.5 first).
std::string CubeSample(bool compare, const std::array<float, 3>& v, const std::array<float, 3>& gx,
                       const std::array<float, 3>& gy) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "dcl_literal l0, 0x%08X, 0x%08X, 0x%08X, 0x3F000000\n"
                  "dcl_literal l1, 0x%08X, 0x%08X, 0x%08X, 0\ndcl_literal l2, 0x%08X, 0x%08X, 0x%08X, 0\n"
                  "%s r0, l0, %sl1, l2\n",
                  CubeBits(v[0]), CubeBits(v[1]), CubeBits(v[2]), CubeBits(gx[0]), CubeBits(gx[1]), CubeBits(gx[2]),
                  CubeBits(gy[0]), CubeBits(gy[1]), CubeBits(gy[2]),
                  compare ? "sample_c_g_resource(0)_sampler(0)" : "sample_g_resource(0)_sampler(0)",
                  compare ? "l0.w, " : "");
    return Program("il_ps_2_0\ndcl_resource_id(0)_type(cubemap)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)", text);
}

TEST(CubeGradients, AreTheFaceCoordinatesDerivativesOnEveryFace) {
    const std::array<float, 3> directions[] = {
        {1.0f, 0.25f, 0.5f},   {-1.0f, 0.25f, -0.5f}, {0.25f, 2.0f, 0.5f},
        {-0.5f, -2.0f, 0.75f}, {0.25f, 0.5f, 4.0f},   {-0.75f, 0.5f, -4.0f},
    };
    const std::array<float, 3> gx = {0.125f, -0.0625f, 0.25f};
    const std::array<float, 3> gy = {-0.25f, 0.1875f, 0.0625f};
    const std::array<float, 3>* gradients[2] = {&gx, &gy};
    for (bool compare : {false, true}) {
        for (const auto& v : directions) {
            DirectRun run(Assemble(CubeSample(compare, v, gx, gy)), 14, nullptr, {}, {}, {kOptionCubeGradients});
            const std::vector<uint32_t> address = AddressOf(run);
            // The comparison value leads the address.
            const uint32_t first = compare ? 1 : 0;
            ASSERT_GE(address.size(), first + 6u) << compare;
            if (compare) EXPECT_EQ(address[0], CubeBits(0.5f));
            for (uint32_t g = 0; g < 2; ++g) {
                const double e = 1.0 / 1024;
                std::array<double, 3> plus, minus;
                for (uint32_t c = 0; c < 3; ++c) {
                    plus[c] = v[c] + e * (*gradients[g])[c];
                    minus[c] = v[c] - e * (*gradients[g])[c];
                }
                const auto a = FaceCoordinates(plus);
                const auto b = FaceCoordinates(minus);
                for (uint32_t k = 0; k < 2; ++k)
                    EXPECT_NEAR(CubeFloat(address[first + 3 * g + k]), (a[k] - b[k]) / (2 * e), 1e-4)
                        << compare << " toward (" << v[0] << ", " << v[1] << ", " << v[2] << "), gradient " << g
                        << " component " << k;
                // The third component reaches the address as the program gave it.
                EXPECT_EQ(address[first + 3 * g + 2], CubeBits((*gradients[g])[2])) << compare << " gradient " << g;
            }
        }
    }
}

// Without the option the gradients reach the address as the program gave
// them.
TEST(CubeGradients, StayAsGivenWithoutTheOption) {
    const std::array<float, 3> v = {0.25f, 2.0f, 0.5f};
    const std::array<float, 3> gx = {0.125f, -0.0625f, 0.25f};
    const std::array<float, 3> gy = {-0.25f, 0.1875f, 0.0625f};
    DirectRun run(Assemble(CubeSample(false, v, gx, gy)));
    const std::vector<uint32_t> address = AddressOf(run);
    ASSERT_GE(address.size(), 6u);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(address[c], CubeBits(gx[c])) << c;
        EXPECT_EQ(address[3 + c], CubeBits(gy[c])) << c;
    }
}

// The transformed gradients compile to machine code on the oldest, a middle
// and the newest generation when the driver asks for them by the external
// option.
TEST(CubeGradients, CompileToMachineCodeWhenTheDriverAsks) {
    constexpr uint32_t kExternalCubeGradients = 25;
    const std::vector<uint32_t> tokens =
        Assemble(CubeSample(true, {0.25f, 2.0f, 0.5f}, {0.125f, -0.0625f, 0.25f}, {-0.25f, 0.1875f, 0.0625f}));
    for (uint32_t chip : {11u, 14u, 16u}) {
        uint32_t bytes[2] = {};
        for (uint32_t asked = 0; asked < 2; ++asked) {
            ClientCompile run(chip, tokens);
            Compiler* compiler = run.compiler();
            ASSERT_NE(compiler, nullptr);
            run.input().optionWords[0] = asked ? 1u << kExternalCubeGradients : 0u;
            ShaderOutput output{};
            EXPECT_EQ(run.Compile(&output), kCompileResultSuccess)
                << chip << " " << (compiler->LastRefusal() ? compiler->LastRefusal() : "");
            EXPECT_EQ(compiler->Control()->restartCount, 0u) << chip;
            bytes[asked] = output.codeLenInByte;
        }
        // The transform is code of its own.
        EXPECT_GT(bytes[1], bytes[0] + 80) << chip;
    }
}

} // namespace
} // namespace sc
