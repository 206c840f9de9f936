#include "IRTestHarness.h"
#include "SCKeptPostOrder.h"
#include "SCOpcodeInfo.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "core/target/TargetInfos.h"
#include "legalize/SCLegalizeFloatModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAddF32 = 540, kAddF64 = 541, kHalfOp = 823, kExport = 277, kScalarMove = 447;
constexpr uint32_t kRoundTowardZero = 4, kRoundUp = 2;
constexpr uint32_t kChipFamily2 = 12;

struct Bench {
    explicit Bench(uint32_t chip = IRTestHarness::kChipFamily7, bool pixel = false) : h(chip) {
        // The generation's own description, not the harness's base answers.
        h.compiler().SetTargetInfo(CreateTargetInfo(ir::InstArena(h.compiler()), h.compiler().Family()));
        if (pixel) {
            h.compiler().SetCurrentStage(1);
            info = CreateShaderInfo(h.compiler(), descriptor);
            h.compiler().SetShaderInfo(info);
        }
    }
    ~Bench() { h.compiler().SetShaderInfo(nullptr); }

    SCInstVectorAlu* Float(SCBlock* b, uint32_t opcode = kAddF32, uint8_t round = 1) {
        SCInst* inst = h.Add(b, h.Def(opcode, OPERAND_VECTOR_TEMP, opcode == kAddF64 ? 8 : 4));
        inst->SetSrcImmed(0, 0);
        inst->SetSrcImmed(1, 0);
        SCInstVectorAlu* alu = inst->AsVectorAlu();
        alu->fpRoundMode = round;
        return alu;
    }
    void Export(SCBlock* b) {
        SCInst* exp = SCInst::Create(h.compiler(), kExport);
        exp->SetDst(0, OPERAND_COLOR_EXPORT, 0, 16);
        h.Add(b, exp);
    }
    void Other(SCBlock* b) { h.Add(b, h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, 7); }
    std::string Run(int32_t* count = nullptr) {
        const int32_t n = SCLegalizeFloatModes(h.compiler()).Run();
        if (count != nullptr) *count = n;
        return DumpIR(h.cfg());
    }
    uint64_t Initial() { return SCLegalizeFloatModes(h.compiler()).InitialWord(); }

    IRTestHarness h;
    SCStageDescriptor descriptor{};
    SCShaderInfo* info = nullptr;
};

// A mode write of the low bits as the listing shows it.
std::string ModeWrite(uint64_t word) {
    char text[48];
    std::snprintf(text, sizeof text, "k8:1 = op482 #0x3801, #0x%llx\n", static_cast<unsigned long long>(word & 0x3ff));
    return text;
}

// Counts the writes of the mode's low bits (of either form) in a listing.
int Writes(const std::string& listing) {
    int n = 0;
    for (const char* form : {"op482 #0x3801", "op481 #0x3801"})
        for (size_t at = listing.find(form); at != std::string::npos; at = listing.find(form, at + 1)) ++n;
    return n;
}

// Each generation writes the new mode once, before the first instruction
// that asks for it; a request the mode already answers costs nothing.
TEST(SCLegalizeFloatModes, ARequestGetsOneWriteBeforeItsFirstInstruction) {
    // Round toward zero on the 32-bit class: field value 3 in bits 0-1.
    struct Case {
        const char* what;
        uint32_t chip;
        bool throughRegister;
    };
    const Case cases[] = {
        {"newest", IRTestHarness::kChipFamily7, false},
        {"middle", IRTestHarness::kChipFamily4, false},
        {"second", kChipFamily2, false},
        {"oldest: through a scalar register", IRTestHarness::kChipFamily1, true},
    };
    for (const Case& c : cases) {
        Bench t(c.chip);
        const uint64_t word = t.Initial() | 3;
        char text[64];
        std::snprintf(text, sizeof text, "  st1 = op447 #0x%llx\n  k8:1 = op481 #0x3801, st1\n",
                      static_cast<unsigned long long>(word & 0x3ff));
        const std::string expected = c.throughRegister ? text : "  " + ModeWrite(word);
        auto b = t.h.Graph(1, {});
        t.Other(b[0]);
        t.Float(b[0], kAddF32, kRoundTowardZero);
        t.Float(b[0], kAddF32, kRoundTowardZero);
        int32_t count = 0;
        const std::string out = t.Run(&count);
        EXPECT_EQ(count, 1) << c.what;
        const size_t first = out.find("op540");
        const size_t moved = out.find("op447 #0x7");
        ASSERT_NE(first, std::string::npos) << c.what;
        const size_t start = out.find('\n', moved) + 1;
        const size_t end = out.rfind('\n', first) + 1;
        EXPECT_EQ(out.substr(start, end - start), expected) << c.what << "\n" << out;
    }
    // Default requests only, outside the pixel stage: nothing.
    Bench t;
    auto b = t.h.Graph(1, {});
    t.Float(b[0]);
    t.Float(b[0], kAddF64);
    t.Export(b[0]);
    int32_t count = -1;
    EXPECT_EQ(Writes(t.Run(&count)), 0);
    EXPECT_EQ(count, 0);
}

// The request changes only the field of the result's class; back to the
// default costs a second write; the toward-zero request of the 32-bit
// conversions is answered by the instruction itself on families 2 and 3.
TEST(SCLegalizeFloatModes, RoundingFieldsAndIgnoredRequests) {
    {
        Bench t;
        auto b = t.h.Graph(1, {});
        t.Float(b[0], kAddF64, kRoundUp);
        t.Float(b[0], kAddF32, kRoundTowardZero);
        t.Float(b[0], kAddF32);
        const uint64_t up64 = t.Initial() | (1u << 2); // class 2: bits 2-3
        const std::string out = t.Run();
        EXPECT_EQ(out, "B0:\n  " + ModeWrite(up64) + "  t0 = op541 #0x0, #0x0\n  " + ModeWrite(up64 | 3) +
                           "  t1 = op540 #0x0, #0x0\n  " + ModeWrite(up64) + "  t2 = op540 #0x0, #0x0\n");
    }
    for (uint32_t chip : {kChipFamily2, IRTestHarness::kChipFamily7}) {
        Bench t(chip);
        const bool ignores = t.h.compiler().TargetInfo()->Family() == 2;
        auto b = t.h.Graph(1, {});
        t.Float(b[0], 710, kRoundTowardZero);
        t.Float(b[0], 711, kRoundTowardZero);
        EXPECT_EQ(Writes(t.Run()), ignores ? 0 : 1) << chip;
    }
}

// Denormal requests and output modifiers, on the mode word itself.
TEST(SCLegalizeFloatModes, DenormalRequestsAndOutputModifiers) {
    struct Case {
        const char* what;
        uint8_t denorm;
        int8_t omod;
        uint64_t in, out; // bits 4-7
    };
    const Case cases[] = {
        {"preserve both", 4, 0, 0x00, 0x30},
        {"flush both", 1, 0, 0x30, 0x00},
        {"preserve input only", 2, 0, 0x00, 0x10},
        {"output only, input unchanged", 7, 0, 0x10, 0x30},
        {"input only, output unchanged", 9, 0, 0x20, 0x30},
        {"no request", 5, 0, 0x20, 0x20},
        {"scaled output flushes the output, keeps the input", 4, 1, 0x00, 0x10},
        {"scaled output without request flushes the output", 5, -1, 0x30, 0x10},
    };
    for (const Case& c : cases) {
        Bench t;
        auto b = t.h.Graph(1, {});
        SCInstVectorAlu* add = t.Float(b[0]);
        add->denormMode = c.denorm;
        add->omod = c.omod;
        SCLegalizeFloatModes pass(t.h.compiler());
        EXPECT_TRUE(pass.NeedsFloatMode(*add)) << c.what;
        uint64_t word = 0x100 | c.in;
        EXPECT_EQ(pass.UpdateFloatMode(*add, word), c.in != c.out) << c.what;
        EXPECT_EQ(word, 0x100 | c.out) << c.what;
        // The pass records an instruction's requests as the bits they set
        // and keep, read off its effect on all zeros and on all ones: its
        // effect on any word must be that.
        uint64_t set = 0, kept = ~0ull;
        pass.UpdateFloatMode(*add, set);
        pass.UpdateFloatMode(*add, kept);
        // The walks keep the compared bits alone: a request may touch no other.
        EXPECT_EQ((set | ~kept) & ~SCLegalizeFloatModes::kCompared, 0u) << c.what;
        for (uint64_t w : {uint64_t{0x100} | c.in, uint64_t{0x2a5}, 0x35a | SCLegalizeFloatModes::kHalfOverflowClamp}) {
            uint64_t applied = w;
            pass.UpdateFloatMode(*add, applied);
            EXPECT_EQ(applied, (w & kept) | set) << c.what << " on " << std::hex << w;
        }
    }
    // The 64-bit class's bits.
    Bench t;
    auto b = t.h.Graph(1, {});
    SCInstVectorAlu* add = t.Float(b[0], kAddF64);
    add->denormMode = 4;
    uint64_t word = 0x100;
    SCLegalizeFloatModes(t.h.compiler()).UpdateFloatMode(*add, word);
    EXPECT_EQ(word, 0x1c0u);
}

// The newest generation's 16-bit overflow clamp is a field of its own: a
// change of it alone is one one-bit write; where paths with different modes
// meet, both fields are written, a no-op between them.
TEST(SCLegalizeFloatModes, HalfOverflowClampOnTheNewestGeneration) {
    for (bool join : {false, true}) {
        Bench t;
        auto b = t.h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        if (join) t.Float(b[1], kAddF32, kRoundTowardZero);
        SCInstVectorAlu* half = t.Float(b[3], kHalfOp);
        ASSERT_TRUE(half->HasHalfResult(t.h.compiler()));
        const bool clampOn = (t.Initial() & SCLegalizeFloatModes::kHalfOverflowClamp) != 0;
        if (!join) half->halfResultMode = clampOn ? 2 : 1;
        // Register 1, offset 23, one bit.
        const std::string bit = std::string("k8:1 = op482 #0x5c1, #0x") + (clampOn != !join ? "1" : "0") + "\n";
        const std::string expected =
            join ? "  " + ModeWrite(t.Initial() | 3) + "  k0:0 = op457 #0x0\n  " + bit : "  " + bit;
        const std::string out = t.Run();
        EXPECT_NE(out.find("B3:\n" + expected + (join ? "  t1" : "  t0") + " = op823 #0x0, #0x0\n"), std::string::npos)
            << out;
    }
}

// Paths that meet with different modes leave the join unsettled: its first
// mode-relevant instruction gets a write even when its request matches one
// of them. A loop whose body changes the mode gets a write at its header.
TEST(SCLegalizeFloatModes, ModesAcrossBlocksAndLoops) {
    {
        Bench t;
        auto b = t.h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        t.Float(b[1], kAddF32, kRoundTowardZero);
        t.Float(b[2]);
        t.Float(b[3], kAddF32, kRoundTowardZero);
        const std::string out = t.Run();
        EXPECT_EQ(Writes(out), 2) << out;
        EXPECT_NE(out.find("B3:\n  " + ModeWrite(t.Initial() | 3)), std::string::npos) << out;
    }
    {
        // Both arms ask for the same mode: the join needs nothing.
        Bench t;
        auto b = t.h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        t.Float(b[1], kAddF32, kRoundTowardZero);
        t.Float(b[2], kAddF32, kRoundTowardZero);
        t.Float(b[3], kAddF32, kRoundTowardZero);
        EXPECT_EQ(Writes(t.Run()), 2);
    }
    {
        // entry -> header -> body -> header; header -> exit. The header's
        // default-mode add sees toward-zero along the back edge.
        Bench t;
        auto b = t.h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}});
        t.Float(b[1]);
        t.Float(b[2], kAddF32, kRoundTowardZero);
        t.Float(b[3]);
        const std::string out = t.Run();
        EXPECT_NE(out.find("B1:\n  " + ModeWrite(t.Initial())), std::string::npos) << out;
        EXPECT_NE(out.find("B2:\n  " + ModeWrite(t.Initial() | 3)), std::string::npos) << out;
        EXPECT_NE(out.find("B3:\n  t2 = op540"), std::string::npos) << out;
        EXPECT_EQ(Writes(out), 2) << out;
    }
}

// Once wave control flow is lowered both arms of an if run, one after the
// other: the else arm starts in the mode the then arm left, whatever the
// branch edges say.
TEST(SCLegalizeFloatModes, LoweredArmsFollowTheLayout) {
    for (bool lowered : {false, true}) {
        Bench t;
        auto b = t.h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        if (lowered) {
            for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {2, 3}, {0, 2}}) SCBlock::AddAltSuccessor(b[from], b[to]);
            t.h.cfg().flagWord.set(SCCFG::kStateWaveLowered);
        }
        t.Float(b[1], kAddF32, kRoundTowardZero);
        t.Float(b[2]);
        const std::string out = t.Run();
        EXPECT_EQ(out.find("B2:\n  " + ModeWrite(t.Initial())) != std::string::npos, lowered) << out;
    }
}

// A loop of two blocks with a branch inside, and once lowered the layout
// edges the mode then flows along.
std::vector<SCBlock*> LoopWithItsLayout(Bench& t, bool lowered) {
    auto b = t.h.Graph(5, {{0, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 1}, {3, 4}});
    if (lowered) {
        for (auto [from, to] : {std::pair{0, 1}, {1, 3}, {3, 2}, {2, 4}, {3, 1}})
            SCBlock::AddAltSuccessor(b[from], b[to]);
        t.h.cfg().flagWord.set(SCCFG::kStateWaveLowered);
    }
    return b;
}

// The pass keeps the order it walked, the walk's reversed over the edges
// the mode flows along, for the next pass to read while no edge changes:
// its mode writes change none.
TEST(SCLegalizeFloatModes, KeepsTheOrderItWalked) {
    for (bool lowered : {false, true}) {
        Bench t;
        SCCFG& cfg = t.h.cfg();
        auto b = LoopWithItsLayout(t, lowered);
        t.Float(b[2], kAddF32, kRoundTowardZero);
        t.Float(b[3]);
        int32_t writes = 0;
        t.Run(&writes);
        EXPECT_GT(writes, 0);
        ArenaVector<SCBlock*> post(&ir::PassArena(t.h.compiler()));
        SCCFG::CollectPostOrderAll(lowered, cfg, post, false);
        std::vector<SCBlock*> expected(post.begin(), post.end());
        std::reverse(expected.begin(), expected.end());
        const SCKeptPostOrder& kept = cfg.KeptPostOrder();
        EXPECT_TRUE(kept.Current(cfg, lowered)) << lowered;
        EXPECT_EQ(std::vector<SCBlock*>(kept.Data(), kept.Data() + kept.Size()), expected) << lowered;
    }
}

// With the order it keeps each block's marks of one layout edge out and
// one in, as the block's own lists count them (a loop's head and a block
// with two edges either way among them); walked over the plain edges, it
// keeps none.
TEST(SCLegalizeFloatModes, KeepsTheLayoutEdgeMarksOfItsBlocks) {
    for (bool lowered : {false, true}) {
        Bench t;
        SCCFG& cfg = t.h.cfg();
        auto b = LoopWithItsLayout(t, lowered);
        t.Float(b[2], kAddF32, kRoundTowardZero);
        t.Run(nullptr);
        const SCKeptPostOrder& kept = cfg.KeptPostOrder();
        ASSERT_TRUE(kept.Current(cfg, true)) << lowered;
        ASSERT_EQ(kept.SingleEdges() != nullptr, lowered);
        if (!lowered) continue;
        // By block: the entry and the loop's head one edge out, the block
        // in the loop one either way, its latch one in, the exit one in.
        constexpr uint8_t kOut = SCKeptPostOrder::kOneSuccessor, kIn = SCKeptPostOrder::kOnePredecessor;
        const uint8_t expected[] = {kOut, kOut, kOut | kIn, kIn, kIn};
        ASSERT_EQ(kept.Size(), 5u);
        for (uint32_t i = 0; i < kept.Size(); ++i) {
            const auto at = static_cast<size_t>(std::find(b.begin(), b.end(), kept.Data()[i]) - b.begin());
            ASSERT_LT(at, b.size());
            EXPECT_EQ(kept.SingleEdges()[i], expected[at]) << "block " << at;
        }
    }
}

// In the pixel stage an export runs under the shader's default mode: after
// a change it gets a write back, under the settled default none.
TEST(SCLegalizeFloatModes, PixelExportsRestoreTheDefault) {
    for (bool changed : {false, true}) {
        Bench t(IRTestHarness::kChipFamily7, true);
        auto b = t.h.Graph(1, {});
        t.Float(b[0], kAddF32, changed ? kRoundTowardZero : 1);
        t.Export(b[0]);
        const std::string out = t.Run();
        EXPECT_EQ(Writes(out), changed ? 2 : 0) << out;
        if (changed) {
            EXPECT_NE(out.find(ModeWrite(t.Initial()) + "  k17:0 = op277"), std::string::npos) << out;
        }
    }
}

} // namespace
