// The wait-counter walk: the waits it places in the machine IR, their
// limits, mixed scalar-memory kinds, loops, and independent simulations of
// the vector-memory and scalar-memory counters over random programs with a
// loop.
#include "CFRegion.h"
#include "EncodeAlone.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "TestOperands.h"
#include "SCAssembler.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarMem.h"
#include "SCShaderInfoCS.h"
#include "SCStageDescriptor.h"
#include "SharedHeaderLoops.h"
#include "SCWaitcntState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpWaitcnt = 497;
constexpr uint32_t kOpScalarLoad = 371;
constexpr uint32_t kOpBufferLoad = 508;
constexpr uint32_t kOpShareLoad = 90;
constexpr uint32_t kOpMove = 824;

class WaitBench {
public:
    explicit WaitBench(uint32_t chip = IRTestHarness::kChipFamily1) : h(chip) {}

    SCOperand* Reg(uint32_t kind, int32_t number, uint16_t bytes = 4) { return sc::Reg(h, kind, number, bytes); }
    SCInst* Load(SCBlock* block, int32_t vgpr) {
        SCInst* inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), kOpBufferLoad,
                                              static_cast<int32_t>(ir::NextInstId(h.compiler())));
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr, 4);
        inst->SetSrcOperand(0, Reg(OPERAND_SCALAR_REG, 8, 16));
        inst->SetSrcSlotSize(0, 16);
        return h.Add(block, inst);
    }
    SCInst* ShareLoad(SCBlock* block, int32_t vgpr) {
        SCInst* inst = SCInstDataShareLoad::Create(ir::InstArena(h.compiler()), h.compiler(), kOpShareLoad,
                                                   static_cast<int32_t>(ir::NextInstId(h.compiler())));
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr, 4);
        inst->SetSrcOperand(0, Reg(OPERAND_VECTOR_REG, 0));
        return h.Add(block, inst);
    }
    SCInst* ScalarLoad(SCBlock* block, int32_t sgpr) {
        SCInst* inst = SCInst::Create(h.compiler(), kOpScalarLoad);
        inst->SetDst(0, OPERAND_SCALAR_REG, sgpr, 4);
        inst->SetSrcOperand(0, Reg(OPERAND_SCALAR_REG, 8, 8));
        inst->SetSrcSlotSize(0, 8);
        return h.Add(block, inst);
    }
    // An atomic adding s[sgpr] at s[8:11] and returning the old value there.
    SCInst* ScalarAtomic(SCBlock* block, int32_t sgpr) {
        auto* inst = static_cast<SCInstScalarMemAtomic*>(SCInstScalarMemAtomic::Create(
            ir::InstArena(h.compiler()), h.compiler(), 369, static_cast<int32_t>(ir::NextInstId(h.compiler()))));
        inst->atomicOp = 3;
        inst->SetDst(0, OPERAND_SCALAR_REG, sgpr, 4);
        inst->SetSrcOperand(0, Reg(OPERAND_SCALAR_REG, 8, 16));
        inst->SetSrcSlotSize(0, 16);
        inst->SetSrcOperand(3, Reg(OPERAND_SCALAR_REG, sgpr));
        inst->SetSrcSlotSize(3, 4);
        return h.Add(block, inst);
    }
    SCInst* Use(SCBlock* block, uint32_t kind, int32_t reg, int32_t dst = 200) {
        SCInst* inst = SCInst::Create(h.compiler(), kOpMove);
        inst->SetDst(0, OPERAND_VECTOR_REG, dst, 4);
        inst->SetSrcOperand(0, Reg(kind, reg));
        inst->SetSrcSlotSize(0, 4);
        return h.Add(block, inst);
    }
    void Walk() {
        assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        assembler->PrepareBlocks();
        assembler->InsertWaitcnts();
    }
    // The block's waits, as "vm,lgkm,exp@position" with -1 for a counter left alone.
    static std::string Waits(SCBlock* block) {
        std::string out;
        int position = 0;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock(), ++position) {
            if (inst->opcode != kOpWaitcnt) continue;
            auto imm = [&](uint32_t k) {
                return std::to_string(static_cast<int32_t>(inst->GetSrcOperand(k)->payload));
            };
            out += (out.empty() ? "" : " ") + imm(0) + "," + imm(1) + "," + imm(2) + "@" + std::to_string(position);
        }
        return out;
    }
    // A loop: entry 0, header 1, body 2, latch 3 (back to 1), exit 4.
    std::vector<SCBlock*> Loop() {
        auto b = h.Graph(5, {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {3, 4}});
        auto* loop = ir::InstArena(h.compiler()).New<WhileLoop>(b[1], b[4], b[3], 1);
        loop->parent = b[0]->region;
        for (int i = 1; i <= 3; ++i) b[i]->region = loop;
        return b;
    }

    // Entry 0; first loop: header 1, body 2, latch 3, way out 4; second
    // loop: header 5, body 6, latch 7; exit 8. Nested, the second loop is
    // the first one's body up to 2 and the way out leaves both. The first
    // header lists its way out first with bodyFirst false.
    std::vector<SCBlock*> TwoLoops(bool nested, bool bodyFirst) {
        std::vector<std::pair<int, int>> edges = {{0, 1}, {2, 3}, {3, 1}, {5, 6}, {6, 7}, {7, 5}};
        if (nested)
            edges.insert(edges.end(), {{5, 2}, {4, 8}});
        else
            edges.insert(edges.end(), {{4, 5}, {5, 8}});
        const std::pair<int, int> body{1, nested ? 5 : 2};
        const std::pair<int, int> out{1, 4};
        edges.insert(edges.begin() + 1, bodyFirst ? out : body);
        edges.insert(edges.begin() + 1, bodyFirst ? body : out);
        auto b = h.Graph(9, edges);
        auto* first = ir::InstArena(h.compiler()).New<WhileLoop>(b[1], nested ? b[4] : b[5], b[3], 1);
        first->parent = b[0]->region;
        auto* second = ir::InstArena(h.compiler()).New<WhileLoop>(b[5], nested ? b[2] : b[8], b[7], nested ? 2 : 1);
        second->parent = nested ? first : b[0]->region;
        for (int i : {1, 2, 3}) b[i]->region = first;
        b[4]->region = nested ? b[0]->region : first;
        for (int i : {5, 6, 7}) b[i]->region = second;
        return b;
    }

    IRTestHarness h;
    SCAssembler* assembler = nullptr;
};

TEST(WaitCounters, ReadWaitsForItsLoadAndNoMore) {
    WaitBench w;
    SCBlock* b = w.h.Graph(1, {})[0];
    w.Load(b, 1);
    w.Load(b, 2);
    w.Use(b, OPERAND_VECTOR_REG, 1);
    w.Use(b, OPERAND_VECTOR_REG, 2);
    w.Use(b, OPERAND_VECTOR_REG, 1);
    w.Walk();
    // The first read waits for one load, the second for none outstanding.
    EXPECT_EQ(WaitBench::Waits(b), "1,-1,-1@2 0,-1,-1@4");
}

// Clearing a board before a merge clears only up to the highest slot ever
// written: every slot must still read zero after it, the highest written
// one (the edge of what is cleared) included, in the vector rows and the
// scalar row alike.
TEST(WaitCounters, ClearedBoardReadsZeroInEverySlot) {
    using S = SCWaitcntState;
    constexpr int kLastSlot = S::kVectorSlots + S::kScalarSlots - 1;
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        {{0, 0}},
        {{7, 1}, {3, 2}},
        {{255, 0}, {S::kMemorySlot, 2}},
        {{S::kVectorSlots, 1}},
        {{kLastSlot, 1}, {S::kVectorSlots + 5, 1}},
        {{200, 3}, {kLastSlot - 1, 1}, {1, 0}},
    };
    IRTestHarness h;
    for (size_t n = 0; n < cases.size(); ++n) {
        S state(ir::InstArena(h.compiler()));
        state.upperBound[1] = 9;
        state.lastEventScore[4] = 9;
        for (const auto& [index, counter] : cases[n]) state.SetRegisterScore(index, counter, 5);
        state.ClearScores();
        EXPECT_EQ(state.upperBound[1], 0) << n;
        EXPECT_EQ(state.lastEventScore[4], 0) << n;
        for (int index = 0; index <= kLastSlot; ++index)
            for (int counter = 0; counter < S::kCounters; ++counter)
                ASSERT_EQ(state.GetRegisterScore(index, counter), 0)
                    << n << " slot " << index << " counter " << counter;
    }
}

// A board takes room as slots are written: every score written reads back
// after the rows grew past it, in any order of slots (the first room's last
// slot and the one after it, the memory slot, the last scalar slot), a slot
// past the last one is not kept, and every slot not written reads zero. A
// copy (a snapshot of the walk) keeps its scores when the board goes on.
TEST(WaitCounters, BoardKeepsEveryScoreAsItsRoomGrows) {
    using S = SCWaitcntState;
    constexpr int kLastSlot = S::kVectorSlots + S::kScalarSlots - 1;
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        {{15, 0}, {16, 1}},
        {{16, 2}, {15, 0}, {0, 3}},
        {{S::kMemorySlot, 1}, {3, 0}},
        {{1, 0}, {40, 1}, {200, 2}, {S::kMemorySlot, 3}},
        {{S::kVectorSlots + 15, 1}, {S::kVectorSlots + 16, 1}, {kLastSlot, 1}},
        {{kLastSlot + 1, 1}, {S::kVectorSlots, 1}},
    };
    IRTestHarness h;
    for (size_t n = 0; n < cases.size(); ++n) {
        S state(ir::InstArena(h.compiler()));
        int32_t score = 1;
        auto expected = [&](int index, int counter) {
            int32_t want = 0;
            int32_t s = 1;
            for (const auto& [i, c] : cases[n]) {
                // The scalar row has one score for every counter.
                if (i == index && (c == counter || index >= S::kVectorSlots) && i <= kLastSlot) want = s;
                ++s;
            }
            return want;
        };
        for (const auto& [index, counter] : cases[n]) state.SetRegisterScore(index, counter, score++);
        const S snapshot(state);
        for (int index = 0; index <= kLastSlot; ++index)
            state.SetRegisterScore(index, index < S::kVectorSlots ? 0 : 1, 99);
        for (int index = 0; index <= kLastSlot + 1; ++index)
            for (int counter = 0; counter < S::kCounters; ++counter)
                ASSERT_EQ(snapshot.GetRegisterScore(index, counter), expected(index, counter))
                    << n << " slot " << index << " counter " << counter;
    }
}

// A board given back by one block and taken again by another reads as
// made: a loop it had cached for its first block would send the new
// block's changed waits to that loop's header and keep its own latch from
// being drained, a wait-all left pending would put a full wait at the new
// block's first instruction, a wait it meant to reuse would be moved out
// of its block.
TEST(WaitCounters, ABoardResetForAnotherBlockReadsAsMade) {
    using S = SCWaitcntState;
    constexpr int kLastSlot = S::kVectorSlots + S::kScalarSlots - 1;
    WaitBench w;
    auto b = w.TwoLoops(false, false);
    S state(ir::InstArena(w.h.compiler()));
    ASSERT_EQ(state.InnermostLoop(b[2]), b[2]->region);
    state.waitAllPending = state.loopChanged = state.expOutOfOrder = true;
    state.orderIndex = 7;
    state.pendingWait = w.Use(b[2], OPERAND_VECTOR_REG, 1);
    for (int c = 0; c < S::kCounters; ++c) {
        state.lowerBound[c] = 1;
        state.upperBound[c] = 4;
        state.flatMark[c] = 3;
    }
    for (int e = 0; e < S::kEvents; ++e) state.lastEventScore[e] = 2;
    for (int index : {0, 200, S::kMemorySlot, S::kVectorSlots, kLastSlot}) state.SetRegisterScore(index, 1, 3);
    state.Reset();
    EXPECT_FALSE(state.waitAllPending);
    EXPECT_FALSE(state.loopChanged);
    EXPECT_FALSE(state.expOutOfOrder);
    EXPECT_EQ(state.orderIndex, 0);
    EXPECT_EQ(state.pendingWait, nullptr);
    EXPECT_EQ(state.InnermostLoop(b[6]), b[6]->region);
    for (int c = 0; c < S::kCounters; ++c) {
        EXPECT_FALSE(state.HasPending(c)) << c;
        EXPECT_EQ(state.flatMark[c], 0) << c;
    }
    for (int e = 0; e < S::kEvents; ++e) EXPECT_EQ(state.lastEventScore[e], 0) << e;
    for (int index = 0; index <= kLastSlot; ++index)
        for (int counter = 0; counter < S::kCounters; ++counter)
            ASSERT_EQ(state.GetRegisterScore(index, counter), 0) << "slot " << index << " counter " << counter;
}

// Where a global wave sync needs its retry, the loop's own full wait
// leaves nothing outstanding: the read after it waits no more. Without
// the loop the load is still waited for.
TEST(WaitCounters, AGlobalWaveSyncsRetryCompletesEveryCounter) {
    for (const auto& [chip, waits] : {std::pair<uint32_t, const char*>{IRTestHarness::kChipFamily4, ""},
                                      std::pair<uint32_t, const char*>{IRTestHarness::kChipFamily7, "0,-1,-1@2"}}) {
        WaitBench w(chip);
        SCBlock* b = w.h.Graph(1, {})[0];
        w.Load(b, 1);
        SCInst* sync = SCInst::Create(w.h.compiler(), 100);
        sync->SetDst(0, OPERAND_SCALAR_REG, 6, 4);
        w.h.Add(b, sync);
        w.Use(b, OPERAND_VECTOR_REG, 1);
        w.Walk();
        EXPECT_EQ(WaitBench::Waits(b), waits) << chip;
    }
}

// Loads issued after the one a read needs; at the counter's limit no wait
// can say more than the hardware already guarantees.
struct LimitCase {
    uint32_t chip;
    int after;
    const char* waits;
};

TEST(WaitCounters, VectorMemoryCountAtItsLimit) {
    const LimitCase cases[] = {
        {IRTestHarness::kChipFamily1, 14, "14,-1,-1@15"},
        {IRTestHarness::kChipFamily1, 15, ""},
        {IRTestHarness::kChipFamily7, 62, "62,-1,-1@63"},
        {IRTestHarness::kChipFamily7, 63, ""},
    };
    for (const LimitCase& c : cases) {
        WaitBench w(c.chip);
        SCBlock* b = w.h.Graph(1, {})[0];
        w.Load(b, 0);
        for (int i = 0; i < c.after; ++i) w.Load(b, 1 + i);
        w.Use(b, OPERAND_VECTOR_REG, 0);
        w.Walk();
        EXPECT_EQ(WaitBench::Waits(b), c.waits) << c.after;
    }
}

TEST(WaitCounters, MixedScalarMemoryKindsWaitForAll) {
    // A data-share load into v1, then a second load of either kind.
    struct {
        const char* what;
        bool secondIsScalar;
        const char* waits;
    } const cases[] = {
        {"a scalar load may complete first: wait for all", true, "-1,0,-1@2"},
        {"data-share loads complete in order: a partial count", false, "-1,1,-1@2"},
    };
    for (const auto& c : cases) {
        WaitBench w;
        SCBlock* b = w.h.Graph(1, {})[0];
        w.ShareLoad(b, 1);
        if (c.secondIsScalar)
            w.ScalarLoad(b, 4);
        else
            w.ShareLoad(b, 2);
        w.Use(b, OPERAND_VECTOR_REG, 1);
        w.Walk();
        EXPECT_EQ(WaitBench::Waits(b), c.waits) << c.what;
    }
}

TEST(WaitCounters, OverwritingALoadsDestinationWaitsToo) {
    WaitBench w;
    SCBlock* b = w.h.Graph(1, {})[0];
    w.Load(b, 3);
    w.Use(b, OPERAND_VECTOR_REG, 9, 3);
    w.Walk();
    EXPECT_EQ(WaitBench::Waits(b), "0,-1,-1@1");
}

TEST(WaitCounters, LoadInTheLoopBodyIsWaitedForAtTheHeaderAfterTheBackEdge) {
    WaitBench w;
    auto b = w.Loop();
    w.Use(b[1], OPERAND_VECTOR_REG, 5);
    w.Load(b[2], 5);
    w.Load(b[3], 6);
    w.Walk();
    // The header's read waits for the body's load, one load later.
    EXPECT_EQ(WaitBench::Waits(b[1]), "1,-1,-1@0");
    EXPECT_EQ(WaitBench::Waits(b[2]), "");
    // A second walk changes nothing and adds no second wait.
    w.assembler->InsertWaitcnts();
    EXPECT_EQ(WaitBench::Waits(b[1]), "1,-1,-1@0");
}

TEST(WaitCounters, ExistingWaitsAreReusedOrDropped) {
    WaitBench w;
    SCBlock* b = w.h.Graph(1, {})[0];
    SCInst* stray = SCInst::Create(w.h.compiler(), kOpWaitcnt);
    for (uint32_t k = 0; k < 3; ++k) stray->SetSrcImmed(k, 0);
    w.h.Add(b, stray);
    w.Load(b, 1);
    SCInst* kept = SCInst::Create(w.h.compiler(), kOpWaitcnt);
    for (uint32_t k = 0; k < 3; ++k) kept->SetSrcImmed(k, 0);
    w.h.Add(b, kept);
    w.Use(b, OPERAND_VECTOR_REG, 1);
    w.Walk();
    EXPECT_EQ(WaitBench::Waits(b), "0,-1,-1@1");
    EXPECT_EQ(b->FirstInst()->NextInBlock(), kept);
}

// Runs the program along the path entry, (header, body, latch) x iterations,
// exit with an in-order vector-memory counter; answers the first read of a
// register a load had not yet written, or "" when every read was covered.
std::string Simulate(const std::vector<SCBlock*>& b, int iterations) {
    std::deque<int32_t> outstanding;
    std::vector<SCBlock*> path{b[0]};
    for (int i = 0; i < iterations; ++i) path.insert(path.end(), {b[1], b[2], b[3]});
    path.push_back(b[4]);
    for (SCBlock* block : path)
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->opcode == kOpWaitcnt) {
                const auto vm = static_cast<int32_t>(inst->GetSrcOperand(0)->payload);
                while (vm >= 0 && static_cast<int32_t>(outstanding.size()) > vm) outstanding.pop_front();
                continue;
            }
            auto pending = [&](int32_t reg) {
                for (int32_t r : outstanding)
                    if (r == reg) return true;
                return false;
            };
            for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                const SCOperand* op = inst->GetSrcOperand(k);
                if (op != nullptr && op->kind == OPERAND_VECTOR_REG && pending(op->number))
                    return "read of v" + std::to_string(op->number) + " in block " + std::to_string(block->id);
            }
            if (inst->opcode == kOpBufferLoad) {
                const int32_t dst = inst->GetDst(0)->number;
                if (pending(dst)) return "second load into v" + std::to_string(dst);
                outstanding.push_back(dst);
            } else if (inst->GetDstCount() > 0 && pending(inst->GetDst(0)->number)) {
                return "write of v" + std::to_string(inst->GetDst(0)->number) + " under a load";
            }
            // The counter's limit holds at most as many loads as it counts.
            while (outstanding.size() > 15) outstanding.pop_front();
        }
    return "";
}

TEST(WaitCounters, RandomLoopsNeverReadALoadStillOutstanding) {
    std::mt19937 random(1234);
    for (int program = 0; program < 200; ++program) {
        WaitBench w;
        auto b = w.Loop();
        for (int i = 0; i < 5; ++i) {
            for (int n = static_cast<int>(random() % 6); n > 0; --n) {
                const auto reg = static_cast<int32_t>(random() % 8);
                if (random() % 2 == 0)
                    w.Load(b[i], reg);
                else
                    w.Use(b[i], OPERAND_VECTOR_REG, reg, static_cast<int32_t>(8 + random() % 8));
            }
        }
        w.Walk();
        for (int iterations = 1; iterations <= 3; ++iterations)
            ASSERT_EQ(Simulate(b, iterations), "") << "program " << program << ", " << iterations << " iterations";
    }
}

// The assembler encodes a block once the walk can no longer come back to it
// (a loop round it walked again changes its waits). Random loads and reads
// on a loop, two loops in a row and a loop in a loop, assembled whole: the
// program's waits are, in layout order, those the walk settled on in the IR,
// each encoded as it stands there.
TEST(WaitCounters, AnAssembledProgramHoldsTheWaitsTheWalkSettledOn) {
    std::mt19937 random(2468);
    for (int program = 0; program < 90; ++program) {
        WaitBench w(IRTestHarness::kChipFamily7);
        const int shape = program % 3;
        auto b = shape == 0 ? w.Loop() : w.TwoLoops(shape == 2, program % 2 == 0);
        for (SCBlock* block : b)
            for (int n = static_cast<int>(random() % 5); n > 0; --n) {
                const auto reg = static_cast<int32_t>(random() % 6);
                if (random() % 2 == 0)
                    w.ScalarLoad(block, 16 + reg)->SetSrcImmed(1, 16);
                else
                    w.Use(block, OPERAND_SCALAR_REG, 16 + reg, static_cast<int32_t>(8 + random() % 8));
            }
        w.assembler = ir::PassArena(w.h.compiler()).New<SCAssembler>(&w.h.compiler());
        bool failed = true;
        ASSERT_EQ(w.h.compiler().RunGuarded([&] { failed = w.assembler->Run(); }), 0) << "program " << program;
        ASSERT_FALSE(failed) << "program " << program;
        std::string programWaits;
        const std::string words = ListWords(w.assembler->Program(), w.assembler->ProgramDwords(), ZR4_YB) + " | ";
        for (size_t at = 0, end = 0; (end = words.find(" | ", at)) != std::string::npos; at = end + 3)
            if (words.compare(at, 9, "s_waitcnt") == 0) programWaits += words.substr(at, end - at) + " | ";
        std::string settled;
        for (SCBlock* block = w.h.cfg().FirstBlock(); block != nullptr; block = block->NextBlock())
            for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                if (inst->opcode == kOpWaitcnt) settled += EncodeAlone(w.h, block, inst, ZR4_YB) + " | ";
        EXPECT_EQ(programWaits, settled) << "program " << program << "\n" << DumpIR(w.h.cfg());
    }
}

// The assembler's walk gives a block's scoreboard back for a later block
// once no block still to be walked merges from it, where the walk of a test
// step keeps every block's board. Random scalar loads and reads on a chain
// of if-else diamonds (each read may wait for a load many blocks up), a
// loop, two loops in a row and a loop in a loop: both walks settle on the
// same waits in every block. A board given back too early loses the loads
// still pending in it.
TEST(WaitCounters, BoardsGivenBackForLaterBlocksChangeNoWait) {
    auto build = [](WaitBench& w, int program) {
        std::mt19937 random(static_cast<uint32_t>(1357 + program));
        const int shape = program % 4;
        std::vector<SCBlock*> b;
        if (shape == 3) {
            // Diamond k: its head 3k, its arms 3k + 1 and 3k + 2, joining at
            // the next head.
            constexpr int kDiamonds = 12;
            std::vector<std::pair<int, int>> edges;
            for (int k = 0; k < kDiamonds; ++k)
                edges.insert(edges.end(),
                             {{3 * k, 3 * k + 1}, {3 * k, 3 * k + 2}, {3 * k + 1, 3 * k + 3}, {3 * k + 2, 3 * k + 3}});
            b = w.h.Graph(3 * kDiamonds + 1, edges);
        } else {
            b = shape == 0 ? w.Loop() : w.TwoLoops(shape == 2, program % 2 == 0);
        }
        for (SCBlock* block : b)
            for (int n = static_cast<int>(random() % 4); n > 0; --n) {
                const auto reg = static_cast<int32_t>(random() % 6);
                if (random() % 3 == 0)
                    w.ScalarLoad(block, 16 + reg)->SetSrcImmed(1, 16);
                else
                    w.Use(block, OPERAND_SCALAR_REG, 16 + reg, static_cast<int32_t>(8 + random() % 8));
            }
        return b;
    };
    auto waits = [](const std::vector<SCBlock*>& b) {
        std::string out;
        for (size_t i = 0; i < b.size(); ++i) out += std::to_string(i) + ": " + WaitBench::Waits(b[i]) + "\n";
        return out;
    };
    for (int program = 0; program < 120; ++program) {
        WaitBench kept(IRTestHarness::kChipFamily7);
        const std::vector<SCBlock*> keptBlocks = build(kept, program);
        kept.Walk();
        WaitBench given(IRTestHarness::kChipFamily7);
        const std::vector<SCBlock*> givenBlocks = build(given, program);
        given.assembler = ir::PassArena(given.h.compiler()).New<SCAssembler>(&given.h.compiler());
        bool failed = true;
        ASSERT_EQ(given.h.compiler().RunGuarded([&] { failed = given.assembler->Run(); }), 0) << "program " << program;
        ASSERT_FALSE(failed) << "program " << program;
        EXPECT_EQ(waits(givenBlocks), waits(keptBlocks)) << "program " << program << "\n" << DumpIR(given.h.cfg());
    }
}

// The same path over the scalar-memory counter, whose loads and atomics may
// complete in any order: only a wait for zero is known to cover a given
// one. Answers the first read or write of a scalar register an access had
// not yet written, or "".
std::string SimulateScalar(const std::vector<SCBlock*>& b, int iterations) {
    std::vector<int32_t> outstanding;
    std::vector<SCBlock*> path{b[0]};
    for (int i = 0; i < iterations; ++i) path.insert(path.end(), {b[1], b[2], b[3]});
    path.push_back(b[4]);
    auto pending = [&](int32_t reg) {
        return std::find(outstanding.begin(), outstanding.end(), reg) != outstanding.end();
    };
    for (SCBlock* block : path)
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->opcode == kOpWaitcnt) {
                if (static_cast<int32_t>(inst->GetSrcOperand(1)->payload) == 0) outstanding.clear();
                continue;
            }
            for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                const SCOperand* op = inst->GetSrcOperand(k);
                if (op != nullptr && op->kind == OPERAND_SCALAR_REG && pending(op->number))
                    return "read of s" + std::to_string(op->number) + " in block " + std::to_string(block->id);
            }
            if (inst->GetDstCount() == 0 || inst->GetDstKind(0) != OPERAND_SCALAR_REG) continue;
            const int32_t dst = inst->GetDst(0)->number;
            if (pending(dst)) return "write of s" + std::to_string(dst) + " under an access";
            if (inst->IsScalarInst() && inst->IsMemory()) outstanding.push_back(dst);
        }
    return "";
}

TEST(WaitCounters, RandomLoopsNeverReadAScalarAccessStillOutstanding) {
    std::mt19937 random(4321);
    for (int program = 0; program < 200; ++program) {
        WaitBench w(IRTestHarness::kChipFamily7);
        auto b = w.Loop();
        for (int i = 0; i < 5; ++i) {
            for (int n = static_cast<int>(random() % 6); n > 0; --n) {
                const auto reg = static_cast<int32_t>(random() % 8);
                switch (random() % 3) {
                case 0: w.ScalarLoad(b[i], reg); break;
                case 1: w.ScalarAtomic(b[i], reg); break;
                default: w.Use(b[i], OPERAND_SCALAR_REG, reg, static_cast<int32_t>(8 + random() % 8)); break;
                }
            }
        }
        w.Walk();
        for (int iterations = 1; iterations <= 3; ++iterations)
            ASSERT_EQ(SimulateScalar(b, iterations), "")
                << "program " << program << ", " << iterations << " iterations";
    }
}

// A cycle's header is walked before its latch; without a loop region round
// it the header is walked only once. Wherever the latch stands in the
// header's predecessor list, the entry's load is still outstanding at the
// header, and its read waits for it. Counting only the predecessors before the
// first unprocessed one would leave the latch-first header of the cycle
// without a loop region with no span, and the read with no wait.
TEST(WaitCounters, EveryProcessedPredecessorCountsWhereverTheListPutsIt) {
    for (bool loopRegion : {true, false})
        for (bool latchFirst : {false, true}) {
            WaitBench w;
            std::vector<std::pair<int, int>> edges = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {3, 4}};
            if (latchFirst) std::rotate(edges.begin(), edges.begin() + 3, edges.begin() + 4);
            auto b = w.h.Graph(5, edges);
            if (loopRegion) {
                auto* loop = ir::InstArena(w.h.compiler()).New<WhileLoop>(b[1], b[4], b[3], 1);
                loop->parent = b[0]->region;
                for (int i = 1; i <= 3; ++i) b[i]->region = loop;
            }
            ASSERT_EQ(b[1]->Predecessor(latchFirst ? 1 : 0), b[0]);
            w.Load(b[0], 5);
            w.Use(b[1], OPERAND_VECTOR_REG, 5);
            w.Use(b[2], OPERAND_VECTOR_REG, 6, 7);
            w.Walk();
            EXPECT_EQ(DumpIR(w.h.cfg()), "B0:\n"
                                         "  v5 = op508 s8\n"
                                         "B1:\n"
                                         "  op497 #0x0, #0xffffffff, #0xffffffff\n"
                                         "  v200 = op824 v5\n"
                                         "B2:\n"
                                         "  v7 = op824 v6\n"
                                         "B3:\n"
                                         "B4:\n")
                << "loop region " << loopRegion << ", latch first " << latchFirst;
        }
}

// A subroutine does not know what its callers left outstanding: the first
// instruction of its entry block waits for everything, even with nothing
// issued before it; the main program's entry waits for nothing.
TEST(WaitCounters, ASubroutinesEntryWaitsForEveryCounter) {
    WaitBench w;
    auto main = w.h.Graph(2, {{0, 1}});
    SCBlock* entry = w.h.cfg().AppendNewBlock();
    SCBlock* exit = w.h.cfg().AppendNewBlock();
    SCBlock::AddSuccessor(entry, exit);
    FuncRegion* sub = w.h.cfg().AddFunction(entry, exit);
    sub->mainMarker = 0;
    entry->region = exit->region = sub;
    w.Use(main[0], OPERAND_VECTOR_REG, 9);
    w.Use(entry, OPERAND_VECTOR_REG, 9);
    w.Use(entry, OPERAND_VECTOR_REG, 10, 11);
    w.Walk();
    EXPECT_EQ(DumpIR(w.h.cfg()), "B0:\n"
                                 "  v200 = op824 v9\n"
                                 "B1:\n"
                                 "B2:\n"
                                 "  op497 #0x0, #0x0, #0x0\n"
                                 "  v200 = op824 v9\n"
                                 "  v11 = op824 v10\n"
                                 "B3:\n");
}

// A loop whose waits still change on the second and third walks: the
// header overwrites a register the latch loads while a scalar load mixes the
// data-share counter's kinds, so what reaches the header keeps moving.
TEST(WaitCounters, ALoopThatDoesNotSettleGetsOneFullWaitInItsLatch) {
    auto build = [](WaitBench& w, bool mixed) {
        auto b = w.Loop();
        w.Use(b[1], OPERAND_VECTOR_REG, 4, 102);
        if (mixed) w.ScalarLoad(b[1], 5);
        w.ShareLoad(b[1], 1);
        w.ShareLoad(b[3], 4);
        w.ShareLoad(b[3], 1);
        return b;
    };
    auto fullWaits = [](SCBlock* block) {
        int n = 0;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            n += DumpInst(*inst) == "op497 #0x0, #0x0, #0x0";
        return n;
    };
    WaitBench w;
    auto b = build(w, true);
    w.Walk();
    ASSERT_NE(b[3]->LastInst(), nullptr);
    EXPECT_EQ(DumpInst(*b[3]->LastInst()), "op497 #0x0, #0x0, #0x0");
    const std::string settled = DumpIR(w.h.cfg());
    // Walked again, the loop reuses that wait and gets no second one.
    w.assembler->InsertWaitcnts();
    EXPECT_EQ(DumpIR(w.h.cfg()), settled);
    EXPECT_EQ(fullWaits(b[3]), 1);

    // Without the scalar load the loop settles on its second walk.
    WaitBench plain;
    auto p = build(plain, false);
    plain.Walk();
    EXPECT_EQ(fullWaits(p[3]), 0) << DumpIR(plain.h.cfg());
}

// A loop header that lists its body before its way out puts, in depth-first
// order, what follows the loop between the header and the latch. Loops in a
// row and a loop inside another get the same waits whichever edge the header
// lists first.
TEST(WaitCounters, LoopsGetTheSameWaitsWhicheverEdgeTheirHeaderListsFirst) {
    struct Shape {
        const char* name;
        bool nested;
        const char* waits;
    };
    // A load waits for its register's load of the iteration before (3, 6; 1
    // nested) and a read for its load (4, and the outer header's read of the
    // inner body's load nested).
    for (const Shape& shape :
         {Shape{"in a row", false, "0: 1: 2: 3:0,-1,-1@0 4:1,-1,-1@1 5: 6:0,-1,-1@0 7: 8: "},
          Shape{"nested", true, "0: 1:1,-1,-1@0 2: 3:1,-1,-1@0 4:1,-1,-1@0 5: 6:0,-1,-1@0 7: 8: "}}) {
        std::string waits[2];
        for (int bodyFirst = 0; bodyFirst < 2; ++bodyFirst) {
            WaitBench w;
            auto b = w.TwoLoops(shape.nested, bodyFirst == 1);
            w.Load(b[0], 1);
            w.Load(b[shape.nested ? 1 : 4], 2);
            w.Load(b[3], 3);
            w.Load(b[6], 4);
            w.Use(b[6], OPERAND_VECTOR_REG, 2);
            w.Use(b[6], OPERAND_VECTOR_REG, 1);
            w.Use(b[1], OPERAND_VECTOR_REG, 4);
            w.Use(b[8], OPERAND_VECTOR_REG, 3);
            w.Use(b[4], OPERAND_VECTOR_REG, 3);
            w.Walk();
            for (SCBlock* block : b)
                waits[bodyFirst] += std::to_string(block->id) + ":" + WaitBench::Waits(block) + " ";
        }
        EXPECT_EQ(waits[0], shape.waits) << shape.name;
        EXPECT_EQ(waits[1], shape.waits) << shape.name;
    }
}

// The walk follows the edges by the blocks' places in the layout: behind a
// long run of blocks, a loop's back edge still carries its body's load to
// the header, and no block of the run waits.
TEST(WaitCounters, ALoopBehindALongRunOfBlocksWaitsAtItsHeaderAfterTheBackEdge) {
    constexpr int kRun = 40;
    WaitBench w;
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < kRun; ++i) edges.emplace_back(i, i + 1);
    const int header = kRun + 1;
    edges.insert(edges.end(), {{kRun, header}, {header, header + 1}, {header + 1, header}, {header + 1, header + 2}});
    auto b = w.h.Graph(static_cast<uint32_t>(header + 3), edges);
    auto* loop = ir::InstArena(w.h.compiler()).New<WhileLoop>(b[header], b[header + 2], b[header + 1], 1);
    loop->parent = b[0]->region;
    b[header]->region = loop;
    b[header + 1]->region = loop;
    w.Load(b[0], 7);
    w.Use(b[header], OPERAND_VECTOR_REG, 5);
    w.Load(b[header + 1], 5);
    w.Walk();
    std::string run;
    for (int i = 1; i <= kRun; ++i) run += WaitBench::Waits(b[i]);
    EXPECT_EQ(run, "");
    EXPECT_EQ(WaitBench::Waits(b[header]), "0,-1,-1@0");
    EXPECT_EQ(WaitBench::Waits(b[header + 1]), "");
}

// A loop inside another that shares the outer loop's header is met before
// the outer loop itself; the outer loop's own blocks are walked all the same.
TEST(WaitCounters, AnOuterLoopFirstMetThroughItsInnerLoopKeepsItsBlocks) {
    WaitBench w;
    auto b = SharedHeaderLoops(w.h);
    w.Load(b[0], 1);
    w.Use(b[2], OPERAND_VECTOR_REG, 1);
    w.Load(b[0], 2);
    w.Use(b[3], OPERAND_VECTOR_REG, 2);
    w.Walk();
    std::string waits;
    for (SCBlock* block : b) waits += std::to_string(block->id) + ":" + WaitBench::Waits(block) + " ";
    EXPECT_EQ(waits, "0: 1: 2:1,-1,-1@0 3:0,-1,-1@0 4: ");
}

// The newest generation's barrier waits for every outstanding operation
// itself; the older ones leave the read after it to wait.
TEST(WaitCounters, OnlyTheNewestGenerationsBarrierDrainsTheCounters) {
    const struct {
        uint32_t chip;
        const char* waits;
    } cases[] = {{IRTestHarness::kChipFamily7, ""}, {IRTestHarness::kChipFamily4, "0,-1,-1@3 -1,0,-1@5"}};
    for (const auto& c : cases) {
        WaitBench w(c.chip);
        SCBlock* b = w.h.Graph(1, {})[0];
        w.Load(b, 5);
        w.ScalarLoad(b, 6);
        SCInst* barrier = SCInst::Create(w.h.compiler(), 344);
        w.h.Add(b, barrier);
        w.Use(b, OPERAND_VECTOR_REG, 5);
        w.Use(b, OPERAND_SCALAR_REG, 6, 201);
        w.Walk();
        EXPECT_EQ(WaitBench::Waits(b), c.waits) << c.chip;
    }
}

// A fence after a data-share load and a buffer load, in a compute stage of
// the given group size (or a vertex stage run as the given hardware stage):
// the counters it waits for.
TEST(WaitCounters, FencesWaitAsTheirGroupAndMemoryAsk) {
    const struct {
        const char* what;
        uint32_t chip;
        uint32_t groupThreads;
        uint32_t memory;
        bool option118;
        bool ownWave;
        bool ldsLoads;
        const char* waits;
        int32_t vertexHwStage = -1; // a vertex stage run as this hardware stage
    } cases[] = {
        {"data share, one wave", IRTestHarness::kChipFamily4, 64, 19, false, false, false, ""},
        {"data share, one wave, option 118", IRTestHarness::kChipFamily4, 64, 19, true, false, false, "-1,0,-1@2"},
        {"data share, two waves", IRTestHarness::kChipFamily4, 65, 19, false, false, false, "-1,0,-1@2"},
        {"data share, group size unknown", IRTestHarness::kChipFamily4, 0, 19, false, false, false, "-1,0,-1@2"},
        {"data share fed by buffer loads", IRTestHarness::kChipFamily4, 128, 19, false, false, true, "0,0,-1@2"},
        {"data share fed by buffer loads, oldest", IRTestHarness::kChipFamily1, 128, 19, false, false, true,
         "-1,0,-1@2"},
        {"global data share, one wave", IRTestHarness::kChipFamily4, 64, 20, false, false, false, "-1,0,-1@2"},
        {"global data share, own wave", IRTestHarness::kChipFamily4, 64, 20, false, true, false, ""},
        {"buffer, own wave", IRTestHarness::kChipFamily4, 64, 21, false, true, false, ""},
        {"buffer, own wave, two waves", IRTestHarness::kChipFamily4, 128, 21, false, true, false, "0,-1,-1@2"},
        {"buffer, one wave", IRTestHarness::kChipFamily4, 64, 21, false, false, false, "0,-1,-1@2"},
        // What a local or export stage leaves in the data share the next
        // stage's waves read.
        {"vertex stage", IRTestHarness::kChipFamily4, 0, 19, false, false, false, "", 4},
        {"local vertex stage", IRTestHarness::kChipFamily4, 0, 19, false, false, false, "-1,0,-1@2", 0},
        {"export vertex stage", IRTestHarness::kChipFamily7, 0, 19, false, false, false, "-1,0,-1@2", 2},
    };
    for (const auto& c : cases) {
        WaitBench w(c.chip);
        SCStageDescriptor descriptor;
        descriptor.stageKind = 64;
        if (c.vertexHwStage >= 0) {
            w.h.compiler().SetCurrentStage(0);
            descriptor.hwStageWord = static_cast<uint32_t>(c.vertexHwStage);
        }
        SCShaderInfo* info = CreateShaderInfo(w.h.compiler(), descriptor);
        if (c.vertexHwStage < 0) static_cast<SCShaderInfoCS*>(info)->numThreadX = c.groupThreads;
        info->usesBufferLoadToLds = c.ldsLoads;
        w.h.compiler().SetShaderInfo(info);
        if (c.option118) w.h.compiler().SetOption(118);
        SCBlock* b = w.h.Graph(1, {})[0];
        w.ShareLoad(b, 1);
        w.Load(b, 2);
        SCInst* fence = SCInst::Create(w.h.compiler(), 279);
        fence->SetSrcOperand(0, w.Reg(c.memory, 0));
        static_cast<SCInstInternalMisc*>(fence)->miscSubKind = c.ownWave ? 1 : 0;
        w.h.Add(b, fence);
        w.Walk();
        EXPECT_EQ(WaitBench::Waits(b), c.waits) << c.what;
        w.h.compiler().SetShaderInfo(nullptr);
    }
}

// With the descriptor's full-wait word every wait is one for everything,
// and what it waited for no later read waits for again.
TEST(WaitCounters, TheFullWaitWordMakesEveryWaitAFullOne) {
    for (uint32_t mode : {0u, SCStageDescriptor::kFullWaits}) {
        WaitBench w;
        SCStageDescriptor descriptor;
        descriptor.stageKind = 64;
        descriptor.waitMode = mode;
        w.h.compiler().SetShaderInfo(CreateShaderInfo(w.h.compiler(), descriptor));
        SCBlock* b = w.h.Graph(1, {})[0];
        w.Load(b, 5);
        w.Load(b, 6);
        w.Use(b, OPERAND_VECTOR_REG, 5);
        w.Use(b, OPERAND_VECTOR_REG, 6, 201);
        w.Walk();
        EXPECT_EQ(WaitBench::Waits(b), mode == 0 ? "1,-1,-1@2 0,-1,-1@4" : "0,0,0@2") << mode;
        w.h.compiler().SetShaderInfo(nullptr);
    }
}

} // namespace
} // namespace sc
