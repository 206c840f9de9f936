// Programs compiled with the bridge's input on every family and run lane by
// lane on the wave evaluator, with the constant buffer's descriptor in the
// user-data register the compile laid it out in: each lane exports what
// the program means.
#include "BridgeStageInput.h"
#include "CorpusShaders.h"
#include "SCWaveEvaluator.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceTable.h"
#include "session/ShaderOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using apitest::BridgeInput;
using apitest::ChipCompiler;
using Exports = std::vector<std::array<uint32_t, 4>>;

constexpr uint32_t kCombine = 307;
constexpr int kLanes = sc::SCWaveEvaluator::kLanes;

// Every lane's barycentric pair, and the plane of attribute channel c: all
// values small dyadic fractions, so every sum and product is exact.
float LaneI(int lane) { return static_cast<float>(lane % 8) * 0.5f; }
float LaneJ(int lane) { return static_cast<float>(lane / 8) * 0.25f; }
std::array<float, 3> Plane(uint32_t c) {
    return {static_cast<float>(c) + 1.0f, 0.5f * static_cast<float>(c) - 1.0f, 2.0f};
}
float Interpolated(int lane, uint32_t c) {
    const std::array<float, 3> p = Plane(c);
    return p[0] + LaneI(lane) * p[1] + LaneJ(lane) * p[2];
}

struct WaveRun {
    sc::Compiler* compiler = nullptr;
    std::vector<uint32_t> buffer;
    bool ran = false;
    std::string error;
    // The registers the program reads a buffer descriptor from.
    std::vector<int32_t> descriptorRegisters;
    std::array<Exports, kLanes> exports;
};

// Before register allocation, every lane gets its barycentric pair in each
// input pair the interpolations may read, the planes, and the buffer; every
// four-register user-data value holds the buffer's descriptor.
void RunBeforeAllocation(void* context, const char* step, bool) {
    auto& run = *static_cast<WaveRun*>(context);
    if (run.ran || std::strcmp(step, "register allocation") != 0) return;
    sc::SCCFG* cfg = run.compiler->MachineCFG();
    if (cfg == nullptr) return;
    run.ran = true;
    sc::SCWaveEvaluator wave;
    for (int l = 0; l < kLanes; ++l) {
        sc::SCEvaluator& lane = wave.Lane(l);
        for (int32_t n = 0; n < 8; ++n) lane.SetRegister(n, std::bit_cast<uint32_t>(n % 2 == 0 ? LaneI(l) : LaneJ(l)));
        for (uint32_t c = 0; c < 32; ++c) lane.SetAttributePlane(c, Plane(c));
        lane.SetConstantBuffer(0, run.buffer);
    }
    // The middle families' scalar range check reads the buffer through a
    // copy of the descriptor with its range bits cleared: the same buffer.
    std::vector<const sc::SCOperand*> descriptors;
    for (sc::SCBlock* block = cfg->FirstBlock(); block != nullptr; block = block->NextBlock())
        for (sc::SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->GetDstCount() == 0 || inst->GetDst(0)->size != 16) continue;
            const sc::SCOperand* dst = inst->GetDst(0);
            if (inst->opcode == sc::SCInterfaceTable::kUserDataValue && dst->kind == sc::OPERAND_SCALAR_REG) {
                run.descriptorRegisters.push_back(dst->number);
                descriptors.push_back(dst);
            } else if (const sc::SCOperand* from = inst->opcode == kCombine ? inst->GetSrcOperand(0) : nullptr) {
                if (std::any_of(descriptors.begin(), descriptors.end(), [&](const sc::SCOperand* d) {
                        return d == from || (d->kind == from->kind && d->number == from->number);
                    }))
                    descriptors.push_back(dst);
            }
        }
    for (const sc::SCOperand* descriptor : descriptors)
        for (int l = 0; l < kLanes; ++l) wave.Lane(l).SetDescriptor(descriptor, 0);
    if (!wave.Run(*cfg, ~0ull)) run.error = wave.Error();
    for (int l = 0; l < kLanes; ++l) run.exports[static_cast<size_t>(l)] = wave.Lane(l).Exports();
}

// The program compiled for the chip from the bridge's input on a context of
// the chip's generation, run as a wave.
void RunWithTheBridgesInput(const std::string& text, const apitest::BridgeChip& chip,
                            const std::vector<uint32_t>& buffer, WaveRun* run) {
    BridgeInput bridge(apitest::AssembleIl(text), chip.generation);
    ChipCompiler c(chip.chip);
    run->compiler = c.compiler;
    run->buffer = buffer;
    c.compiler->SetCompileRecorder(RunBeforeAllocation, run);
    sc::ShaderOutput output{};
    sc::CodeBufferDesc code{}, copy{};
    output.code = &code;
    output.copyShaderCode = &copy;
    output.size = sizeof(output);
    const int32_t result = sc::CompileShader(c.compiler, &bridge.input, &output);
    const char* refusal = c.compiler->LastRefusal();
    ASSERT_EQ(result, 0) << (refusal != nullptr ? refusal : "");
    ASSERT_TRUE(run->ran);
    ASSERT_EQ(run->error, "");
    // The driver loads the descriptor into user data the stage counts.
    for (int32_t reg : run->descriptorRegisters) EXPECT_LE(static_cast<uint32_t>(reg) + 4, output.userSgprCount);
}

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// A pixel program scaling its input by one constant and offsetting it by
// the other, squared on the lanes whose first component stays below the
// offset's last: the buffer reaches every lane through the user data the
// bridge gives the stage, on every family.
TEST(BridgeStageLanes, ConstantBufferThroughTheBridgesUserData) {
    const std::string text = "il_ps_2_0\n"
                             "dcl_input_generic_interp(linear) v0\n"
                             "dcl_output_generic o0\n"
                             "dcl_cb cb0[2]\n"
                             "mul r0, v0, cb0[0]\n"
                             "add r0, r0, cb0[1]\n"
                             "ifc_relop(lt) r0.x, cb0[1].w\n"
                             "mul r0, r0, r0\n"
                             "endif\n"
                             "mov o0, r0\n"
                             "endmain\n"
                             "end\n";
    const float scale[4] = {2.0f, 0.5f, -1.0f, 4.0f};
    const float offset[4] = {1.0f, -2.0f, 0.25f, 8.0f};
    std::vector<uint32_t> buffer;
    for (const float* row : {scale, offset})
        for (int c = 0; c < 4; ++c) buffer.push_back(Bits(row[c]));
    for (const apitest::BridgeChip& chip : apitest::kBridgeChips) {
        SCOPED_TRACE(testing::Message() << "chip " << chip.chip);
        WaveRun run;
        ASSERT_NO_FATAL_FAILURE(RunWithTheBridgesInput(text, chip, buffer, &run));
        EXPECT_EQ(run.descriptorRegisters.size(), 1u);
        int squared = 0;
        for (int l = 0; l < kLanes; ++l) {
            std::array<uint32_t, 4> expected{};
            float r[4];
            for (uint32_t c = 0; c < 4; ++c) r[c] = Interpolated(l, c) * scale[c] + offset[c];
            const bool below = r[0] < offset[3];
            squared += below;
            for (uint32_t c = 0; c < 4; ++c) expected[c] = Bits(below ? r[c] * r[c] : r[c]);
            ASSERT_EQ(run.exports[static_cast<size_t>(l)], Exports{expected}) << "lane " << l;
        }
        // Both ways of the if run on some lanes.
        EXPECT_GT(squared, 0);
        EXPECT_LT(squared, kLanes);
    }
}

// Corpus pixel programs that read no buffer, which ended with 1 on the
// older families before the bridge gave them their reserved registers:
// every lane of every family exports what it exports on the newest.
TEST(BridgeStageLanes, CorpusPixelProgramsExportAlikeOnEveryFamily) {
    for (const char* name : {"ps_shade", "ps_lighting", "ps_blend"}) {
        std::ifstream in(std::string(IL_CORPUS_DIR) + "/" + name + ".il");
        std::stringstream text;
        text << in.rdbuf();
        std::array<Exports, kLanes> newest;
        {
            WaveRun run;
            ASSERT_NO_FATAL_FAILURE(RunWithTheBridgesInput(text.str(), {16, 5}, {}, &run)) << name;
            newest = run.exports;
        }
        int distinct = 0;
        for (int l = 1; l < kLanes; ++l) distinct += newest[static_cast<size_t>(l)] != newest[0];
        EXPECT_GT(distinct, 0) << name;
        for (const apitest::BridgeChip& chip : apitest::kBridgeChips) {
            SCOPED_TRACE(testing::Message() << name << " on chip " << chip.chip);
            WaveRun run;
            ASSERT_NO_FATAL_FAILURE(RunWithTheBridgesInput(text.str(), chip, {}, &run));
            for (int l = 0; l < kLanes; ++l) {
                EXPECT_FALSE(run.exports[static_cast<size_t>(l)].empty()) << "lane " << l;
                EXPECT_EQ(run.exports[static_cast<size_t>(l)], newest[static_cast<size_t>(l)]) << "lane " << l;
            }
        }
    }
}

} // namespace
