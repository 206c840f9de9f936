// Lowered control flow means what the structured program meant: each shader
// is run once lane by lane on its structured graph (after the expansion
// stages, before loop-invariant motion, the legaliser and its copy clean-up
// and the wave lowering) and once as a wave of 64 lanes on the lowered graph
// (right before register allocation), on random pixel positions and a random
// set of live lanes; every live lane must export the same values both ways.
#include "SCWaveEvaluator.h"
#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr int kLanes = SCWaveEvaluator::kLanes;
using Exports = std::vector<std::array<uint32_t, 4>>;

struct WaveRun {
    Compiler* compiler;
    std::array<std::array<uint32_t, 4>, kLanes> position;
    uint64_t live;
    std::array<Exports, kLanes> structured;
    std::array<Exports, kLanes> lowered;
    std::string error;
    bool sawStructured = false;
    bool sawLowered = false;
};

void SetPosition(SCEvaluator& lane, const std::array<uint32_t, 4>& p) {
    for (int c = 0; c < 4; ++c) lane.SetRegister(c, p[static_cast<size_t>(c)]);
}

void Observe(void* context, const char* step, bool) {
    WaveRun& run = *static_cast<WaveRun*>(context);
    SCCFG* cfg = run.compiler->MachineCFG();
    if (cfg == nullptr) return;
    if (std::strcmp(step, "loop-invariant motion") == 0) {
        run.sawStructured = true;
        for (int l = 0; l < kLanes; ++l) {
            SCEvaluator lane;
            SetPosition(lane, run.position[static_cast<size_t>(l)]);
            if (!lane.Run(*cfg)) run.error = "structured lane " + std::to_string(l) + ": " + lane.Error();
            run.structured[static_cast<size_t>(l)] = lane.Exports();
        }
    } else if (std::strcmp(step, "register allocation") == 0) {
        run.sawLowered = true;
        SCWaveEvaluator wave;
        for (int l = 0; l < kLanes; ++l) SetPosition(wave.Lane(l), run.position[static_cast<size_t>(l)]);
        if (!wave.Run(*cfg, run.live)) run.error = "wave: " + wave.Error();
        for (int l = 0; l < kLanes; ++l) run.lowered[static_cast<size_t>(l)] = wave.Lane(l).Exports();
    }
}

uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Compiles the shader with the observer on random pixel positions (0 to 16)
// and, after the first round, a random set of live lanes.
void CompileOnWave(const std::vector<uint32_t>& tokens, std::mt19937& random, int round, WaveRun& run) {
    std::uniform_real_distribution<float> coordinate(0.0f, 16.0f);
    FakeClient client;
    run.compiler = client.Create(16);
    for (auto& p : run.position)
        for (auto& c : p) c = FloatBits(coordinate(random));
    run.live = round == 0 ? ~0ull : (static_cast<uint64_t>(random()) << 32 | random());
    run.compiler->SetCompileRecorder(Observe, &run);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    ShaderOutput output{};
    EXPECT_EQ(CompileShader(run.compiler, &input, &output), 0);
    DestroyCompiler(run.compiler);
}

struct Shape {
    const char* what;
    const char* body; // between the declarations and the export of r0
};

const Shape kShapes[] = {
    {"if/else", "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, r0\nelse\nmov r0, l0.y\nendif\n"},
    {"if without else", "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, r0\nendif\n"},
    {"nested ifs", "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, r0\nif_logicalnz r1.y\nmul r0, r0, r0\nelse\n"
                   "mov r0._y__, l0.x\nendif\nelse\nif_logicalz r1.y\nmov r0, v0\nendif\nendif\n"},
    {"loop with a divergent break", "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nadd r0, r0, r0\nendloop\n"},
    {"loop with an if inside",
     "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nlt r2, r0.y, v0.y\nif_logicalnz r2.x\nadd r0._y__, r0.y, "
     "r0.y\nendif\nadd r0.x___, r0.x, r0.x\nendloop\n"},
    // r2 from each lane's last iteration: the iterations differ per lane.
    {"lane mask read after its loop",
     "whileloop\nlt r1, r0.x, v0.x\nlt r2, r0.y, v0.y\nbreak_logicalz r1.x\nadd r0, r0, r0\nendloop\n"
     "if_logicalnz r2.x\nmov r0.x___, l0.y\nendif\n"},
    {"lane mask made under an if in the loop, read after it",
     "mov r2, l0.z\nwhileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nlt r3, r0.y, v0.y\nif_logicalnz r3.x\n"
     "lt r2, r0.x, v0.y\nendif\nadd r0, r0, r0\nendloop\nif_logicalnz r2.x\nmov r0.x___, l0.y\nendif\n"},
    {"loop with an if/else and an invariant product",
     "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nlt r2, r0.y, v0.y\nif_logicalnz r2.x\nmul r3, v0, v0\n"
     "add r0._y__, r0.y, r3.y\nelse\nadd r0._y__, r0.y, l0.y\nendif\nadd r0.x___, r0.x, r0.x\nendloop\n"},
    {"loop with a divergent continue",
     "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nadd r0.x___, r0.x, r0.x\nlt r2, r0.y, v0.y\n"
     "continue_logicalnz r2.x\nadd r0._y__, r0.y, l0.y\nendloop\n"},
    {"switch", "ftoi r4, v0\nswitch r4.x\ncase 0\nadd r0, r0, l0.y\nbreak\ncase 1\nmul r0, r0, l0.y\nbreak\ndefault\n"
               "mov r0, v0\nbreak\nendswitch\n"},
    {"loop under an if", "lt r1, v0, l0.y\nif_logicalnz r1.x\nwhileloop\nlt r2, r0.x, v0.x\nbreak_logicalz r2.x\n"
                         "add r0, r0, r0\nendloop\nendif\n"},
    {"nested loops with divergent breaks",
     "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nwhileloop\nlt r2, r0.y, v0.y\nbreak_logicalz r2.x\n"
     "add r0._y__, r0.y, r0.y\nendloop\nadd r0, r0, r0\nendloop\n"},
};

TEST(WaveSemantics, LoweredControlFlowGivesEachLaneItsStructuredResult) {
    std::mt19937 random(4242);
    for (const Shape& shape : kShapes) {
        const std::string text = std::string("il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                             "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n") +
                                 shape.body + "mov o0, r0\nendmain\nend\n";
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        ASSERT_TRUE(assembler.Assemble(text, tokens, error)) << shape.what << ": " << error;
        for (int round = 0; round < 3; ++round) {
            WaveRun run{};
            CompileOnWave(tokens, random, round, run);
            ASSERT_TRUE(run.sawStructured && run.sawLowered) << shape.what;
            ASSERT_EQ(run.error, "") << shape.what;
            for (int l = 0; l < kLanes; ++l) {
                const bool live = (run.live >> l) & 1u;
                const auto& lowered = run.lowered[static_cast<size_t>(l)];
                if (!live) {
                    EXPECT_TRUE(lowered.empty()) << shape.what << ": lane " << l << " is not live";
                    continue;
                }
                ASSERT_EQ(lowered.size(), 1u) << shape.what << ": lane " << l;
                EXPECT_EQ(lowered, run.structured[static_cast<size_t>(l)]) << shape.what << ": lane " << l;
            }
        }
    }
}

// A pass changes no lane's result: the shader runs lane by lane on its
// structured graph right before the pass and again right after it. The
// measure (taken at both points) shows that the pass did something.
struct AroundPass {
    const char* pass;
    uint32_t (*measure)(SCCFG& cfg);
    Compiler* compiler;
    std::array<std::array<uint32_t, 4>, kLanes> position;
    std::array<Exports, kLanes> before;
    std::array<Exports, kLanes> after;
    std::string error;
    uint32_t measureBefore = 0;
    uint32_t measureAfter = 0;
    bool sawPass = false;
    bool sawNext = false;
};

// Instructions weighted by the depth of the loops they run in.
uint32_t InstructionsInLoops(SCCFG& cfg) {
    uint32_t n = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        int32_t depth = 0;
        for (const CFRegion* r = b->region; r != nullptr && depth == 0; r = r->parent)
            if (r->IsWhileLoop() && r->closing != b) depth = r->LoopDepth();
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            n += static_cast<uint32_t>(depth);
    }
    return n;
}

uint32_t Instructions(SCCFG& cfg) {
    uint32_t n = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) ++n;
    return n;
}

void ObserveAroundPass(void* context, const char* step, bool) {
    AroundPass& run = *static_cast<AroundPass*>(context);
    SCCFG* cfg = run.compiler->MachineCFG();
    // The step recorded next runs right after the pass.
    const bool first = std::strcmp(step, run.pass) == 0;
    if (cfg == nullptr || (!first && (!run.sawPass || run.sawNext))) return;
    (first ? run.sawPass : run.sawNext) = true;
    (first ? run.measureBefore : run.measureAfter) = run.measure(*cfg);
    for (int l = 0; l < kLanes; ++l) {
        SCEvaluator lane;
        SetPosition(lane, run.position[static_cast<size_t>(l)]);
        if (!lane.Run(*cfg)) run.error = std::string(step) + ", lane " + std::to_string(l) + ": " + lane.Error();
        (first ? run.before : run.after)[static_cast<size_t>(l)] = lane.Exports();
    }
}

void ExpectPassKeepsEachLanesResult(const char* pass, uint32_t (*measure)(SCCFG&), const Shape* shapes, size_t count) {
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coordinate(0.0f, 16.0f);
    for (const Shape* shape = shapes; shape != shapes + count; ++shape) {
        const std::string text = std::string("il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                             "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n") +
                                 shape->body + "mov o0, r0\nendmain\nend\n";
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        ASSERT_TRUE(assembler.Assemble(text, tokens, error)) << shape->what << ": " << error;
        FakeClient client;
        AroundPass run{};
        run.pass = pass;
        run.measure = measure;
        run.compiler = client.Create(16);
        for (auto& p : run.position)
            for (auto& c : p) c = FloatBits(coordinate(random));
        run.compiler->SetCompileRecorder(ObserveAroundPass, &run);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        EXPECT_EQ(CompileShader(run.compiler, &input, &output), 0) << shape->what;
        DestroyCompiler(run.compiler);
        ASSERT_EQ(run.error, "") << shape->what;
        ASSERT_TRUE(run.sawPass && run.sawNext) << shape->what;
        EXPECT_LT(run.measureAfter, run.measureBefore) << shape->what << ": " << pass << " changed nothing";
        for (int l = 0; l < kLanes; ++l) {
            ASSERT_EQ(run.before[static_cast<size_t>(l)].size(), 1u) << shape->what << ": lane " << l;
            EXPECT_EQ(run.after[static_cast<size_t>(l)], run.before[static_cast<size_t>(l)])
                << shape->what << ": lane " << l;
        }
    }
}

// Expressions invariant in their loops (one under an if in the loop, one
// invariant only in an inner loop) leave the loops.
TEST(WaveSemantics, LoopInvariantMotionKeepsEachLanesResult) {
    const Shape shapes[] = {
        {"invariant sum in the body",
         "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nadd r2, v0, l0.y\nadd r0, r0, r2\nendloop\n"},
        {"invariant sum under an if in the loop",
         "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nlt r2, r0.y, v0.y\nif_logicalnz r2.x\n"
         "add r3, v0, v0\nadd r0._y__, r0.y, r3.y\nendif\nadd r0.x___, r0.x, r0.x\nendloop\n"},
        {"invariant of the inner loop only",
         "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nmov r4, l0.x\nadd r5, r0, r0\nwhileloop\n"
         "lt r2, r4.x, v0.y\nbreak_logicalz r2.x\nadd r3, r5, r5\nadd r4, r4, r4\nadd r0._y__, r0.y, r3.x\n"
         "endloop\nadd r0.x___, r0.x, r0.x\nendloop\n"},
    };
    ExpectPassKeepsEachLanesResult("loop-invariant motion", InstructionsInLoops, shapes, std::size(shapes));
}

// The legaliser's copies of one literal (8.0, no inline constant) in a
// block become one.
TEST(WaveSemantics, LegaliserCopyCleanUpKeepsEachLanesResult) {
    const Shape shapes[] = {
        {"one literal read four times",
         "mul r1, v0, l0.y\nadd r0, r0, l0.y\nmad r0, r0, r1, l0.y\nlt r2, v0, l0.y\nand r0, r0, r2\n"},
        {"the literal in both arms of an if",
         "lt r1, v0, l0.y\nif_logicalnz r1.x\nmul r0, r0, l0.y\nadd r0, r0, l0.y\nelse\nadd r0, v0, l0.y\n"
         "mul r0, r0, l0.y\nendif\n"},
    };
    ExpectPassKeepsEachLanesResult("move clean-up", Instructions, shapes, std::size(shapes));
}

// A kill through the whole back end on a lane mask of the lowering's own (a
// branch condition, which no discard reads): one is put in the graph the
// expansion made, right before wave control flow, keeping the
// lanes of the shader's first lane mask (x below 8). The compile ends in
// machine code; the lowered wave exports from the live lanes the kill kept
// only, each the structured program's value; a loop's killed lanes leave it.
struct KillRun {
    Compiler* compiler;
    std::array<std::array<uint32_t, 4>, kLanes> position;
    uint64_t live;
    std::array<Exports, kLanes> structured;
    std::array<Exports, kLanes> lowered;
    std::string error;
    SCOperand* keep = nullptr;
    uint64_t kept = 0;
    bool killed = false;
    bool sawLowered = false;
};

void ObserveKill(void* context, const char* step, bool) {
    KillRun& run = *static_cast<KillRun*>(context);
    SCCFG* cfg = run.compiler->MachineCFG();
    if (cfg == nullptr) return;
    if (std::strcmp(step, "loop-invariant motion") == 0) {
        for (int l = 0; l < kLanes; ++l) {
            SCEvaluator lane;
            SetPosition(lane, run.position[static_cast<size_t>(l)]);
            if (!lane.Run(*cfg)) run.error = "structured lane " + std::to_string(l) + ": " + lane.Error();
            run.structured[static_cast<size_t>(l)] = lane.Exports();
        }
    } else if (std::strcmp(step, "move clean-up") == 0 && !run.killed) {
        // The lanes the first if (or break) takes, right where they are known.
        for (SCBlock* b = cfg->FirstBlock(); b != nullptr && !run.killed; b = b->NextBlock()) {
            SCInst* branch = b->LastInst();
            if (branch == nullptr || (branch->opcode != 283 && branch->opcode != 284)) continue;
            run.keep = branch->GetSrcOperand(0);
            SCInst* def = run.keep->Definer();
            SCInst* kill = SCInst::Create(*run.compiler, 300);
            kill->SetSrcOperand(0, run.keep);
            SCBlock::InsertAfter(def->block, def, kill);
            run.killed = true;
        }
    } else if (std::strcmp(step, "register allocation") == 0) {
        run.sawLowered = true;
        SCWaveEvaluator wave;
        for (int l = 0; l < kLanes; ++l) SetPosition(wave.Lane(l), run.position[static_cast<size_t>(l)]);
        if (!wave.Run(*cfg, run.live)) run.error = "wave: " + wave.Error();
        for (int l = 0; l < kLanes; ++l) run.lowered[static_cast<size_t>(l)] = wave.Lane(l).Exports();
        run.kept = wave.Mask(run.keep);
    }
}

TEST(WaveSemantics, KilledLanesExportNothing) {
    // Before an if, the kill keeps the lanes that take it (y below 8); in a
    // loop those that stay, so every lane is killed in the iteration it
    // breaks and none exports.
    const struct {
        Shape shape;
        bool allKilled;
    } cases[] = {
        {{"kill before an if", "lt r2, v0.y, l0.y\nif_logicalnz r2.x\nadd r0, r0, r0\nendif\n"}, false},
        {{"kill in a loop", "whileloop\nlt r2, r0.x, v0.y\nbreak_logicalz r2.x\nadd r0, r0, r0\nendloop\n"}, true},
    };
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(0.0f, 16.0f);
    for (const auto& c : cases) {
        const Shape& shape = c.shape;
        const std::string text = std::string("il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                             "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n") +
                                 shape.body + "mov o0, r0\nendmain\nend\n";
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        ASSERT_TRUE(assembler.Assemble(text, tokens, error)) << shape.what << ": " << error;
        for (int round = 0; round < 2; ++round) {
            FakeClient client;
            KillRun run{};
            run.compiler = client.Create(16);
            for (auto& p : run.position)
                for (auto& c : p) c = FloatBits(coordinate(random));
            run.live = round == 0 ? ~0ull : (static_cast<uint64_t>(random()) << 32 | random());
            run.compiler->SetCompileRecorder(ObserveKill, &run);
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            ShaderOutput output{};
            EXPECT_EQ(CompileShader(run.compiler, &input, &output), 0) << shape.what;
            DestroyCompiler(run.compiler);
            ASSERT_TRUE(run.killed && run.sawLowered) << shape.what;
            ASSERT_EQ(run.error, "") << shape.what;
            // Some live lanes are kept and some killed.
            if (!c.allKilled) {
                EXPECT_NE(run.live & run.kept, 0u) << shape.what;
                EXPECT_NE(run.live & run.kept, run.live) << shape.what;
            }
            for (int l = 0; l < kLanes; ++l) {
                const bool kept = !c.allKilled && ((run.live & run.kept) >> l & 1u) != 0;
                const auto& lowered = run.lowered[static_cast<size_t>(l)];
                if (!kept) {
                    EXPECT_TRUE(lowered.empty()) << shape.what << ": lane " << l << " was killed";
                    continue;
                }
                ASSERT_EQ(lowered.size(), 1u) << shape.what << ": lane " << l;
                EXPECT_EQ(lowered, run.structured[static_cast<size_t>(l)]) << shape.what << ": lane " << l;
            }
        }
    }
}

// Discards from IL: each lane run on its own stops at the discard that
// ends it and sends nothing; the lowered wave exports from the live lanes no
// discard ended only, each the lane's own value, and from no other lane.
TEST(WaveSemantics, DiscardedLanesExportNothing) {
    const struct {
        Shape shape;
        // Whether the IL discards the pixel at (x, y).
        bool (*discards)(float x, float y);
    } cases[] = {
        {{"discard before an if",
          "lt r2, v0.y, l0.y\ndiscard_logicalz r2.x\nif_logicalnz r2.y\nadd r0, r0, r0\nendif\n"},
         [](float, float y) { return !(y < 8.0f); }},
        {{"discard inside an if",
          "lt r1, v0.x, l0.y\nif_logicalnz r1.x\nlt r2, v0.y, l0.y\ndiscard_logicalnz r2.x\nadd r0, r0, v0\nendif\n"},
         [](float x, float y) { return x < 8.0f && y < 8.0f; }},
        {{"discards in both arms and after the join",
          "lt r1, v0.x, l0.y\nif_logicalnz r1.x\nlt r2, v0.y, l0.y\ndiscard_logicalnz r2.x\nelse\n"
          "lt r2, v0.y, l0.x\ndiscard_logicalz r2.x\nendif\nadd r3, v0.x, v0.y\nlt r4, r3.x, l0.y\n"
          "discard_logicalnz r4.x\nadd r0, r0, v0\n"},
         [](float x, float y) { return (x < 8.0f ? y < 8.0f : !(y < 1.0f)) || x + y < 8.0f; }},
        {{"discard in a loop", "mov r0, l0.z\nwhileloop\nlt r1, r0.x, v0.y\nbreak_logicalz r1.x\nlt r2, r0.x, v0.x\n"
                               "discard_logicalz r2.x\nadd r0, r0, l0.x\nendloop\n"},
         // r0.x counts 0, 1, 2, ... while below y; a count not below x ends
         // the pixel.
         [](float x, float y) { return std::ceil(x) < y; }},
        {{"discard under an if in a loop",
          "mov r0, l0.z\nwhileloop\nlt r1, r0.x, v0.y\nbreak_logicalz r1.x\nlt r2, l0.y, r0.x\n"
          "if_logicalnz r2.x\ndiscard_logicalnz r2.x\nendif\nadd r0, r0, l0.x\nendloop\n"},
         [](float, float y) { return 9.0f < y; }},
        // The legacy kill: where a selected component is below zero.
        {{"legacy kill", "sub r5, v0, l0.y\nkill r5.xyxy\nadd r0, r0, v0\n"},
         [](float x, float y) { return x - 8.0f < 0.0f || y - 8.0f < 0.0f; }},
    };
    std::mt19937 random(2027);
    for (const auto& c : cases) {
        const Shape& shape = c.shape;
        const std::string text = std::string("il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                             "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n") +
                                 shape.body + "mov o0, r0\nendmain\nend\n";
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        ASSERT_TRUE(assembler.Assemble(text, tokens, error)) << shape.what << ": " << error;
        int discarded = 0;
        int kept = 0;
        for (int round = 0; round < 3; ++round) {
            WaveRun run{};
            CompileOnWave(tokens, random, round, run);
            ASSERT_TRUE(run.sawStructured && run.sawLowered) << shape.what;
            ASSERT_EQ(run.error, "") << shape.what;
            for (int l = 0; l < kLanes; ++l) {
                const bool live = (run.live >> l) & 1u;
                const auto& structured = run.structured[static_cast<size_t>(l)];
                const auto& lowered = run.lowered[static_cast<size_t>(l)];
                const auto& p = run.position[static_cast<size_t>(l)];
                EXPECT_EQ(structured.empty(), c.discards(std::bit_cast<float>(p[0]), std::bit_cast<float>(p[1])))
                    << shape.what << ": lane " << l;
                if (live) ++(structured.empty() ? discarded : kept);
                EXPECT_EQ(lowered, live ? structured : Exports{}) << shape.what << ": lane " << l;
            }
        }
        // The positions make both outcomes happen.
        EXPECT_GT(discarded, 0) << shape.what;
        EXPECT_GT(kept, 0) << shape.what;
    }
}

} // namespace
} // namespace sc
