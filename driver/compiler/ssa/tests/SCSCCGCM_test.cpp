#include "SCSCCGCM.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 540; // v_add_f32
constexpr uint32_t kInterp = 723;
constexpr uint32_t kUndefined = 325;
constexpr uint32_t kPhi = 311;

bool Dominates(const SCBlock* a, const SCBlock* b) {
    for (; b != nullptr; b = b->Idom())
        if (b == a) return true;
    return false;
}

// Every value is defined before each of its readers: above it in the same
// block, or in a block dominating the reader's (a phi's, the predecessor's).
std::string ReadersBeforeDefinitions(SCCFG& cfg) {
    std::string out;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                const SCInst* def = op != nullptr && SCOperand::IsTempKind(op->kind) ? op->Definer() : nullptr;
                if (def == nullptr) continue;
                const SCBlock* at = inst->IsPhi() ? b->Predecessor(s) : b;
                bool above = def->block != at ? Dominates(def->block, at) : inst->IsPhi();
                for (const SCInst* i = inst->PrevInBlock(); i != nullptr && !above; i = i->PrevInBlock())
                    above = i == def;
                if (!above) out += DumpInst(*inst) + "\n";
            }
    return out;
}

struct Program {
    // A graph of one function; `loop` names its header, body blocks and
    // exit when the program has a loop (depth 1).
    Program(size_t n, const std::vector<std::pair<int, int>>& edges) { b = h.Graph(n, edges); }

    void Loop(int header, std::initializer_list<int> body, int latch, int exit) {
        auto* loop = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[header], b[exit], b[latch], 1);
        loop->parent = b[0]->region;
        b[header]->region = loop;
        b[exit]->region = loop;
        for (int i : body) b[i]->region = loop;
    }
    // An instruction made after idGap ids went to instructions the graph
    // never holds, as a long compile's passes leave most ids unused.
    SCInst* Def(uint32_t opcode) {
        for (uint32_t i = 0; i < idGap; ++i) ir::NextInstId(h.compiler());
        return h.Def(opcode);
    }
    SCInst* Op(SCBlock* block, uint32_t opcode, std::initializer_list<SCInst*> sources) {
        SCInst* inst = h.Add(block, Def(opcode));
        uint32_t i = 0;
        for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
        return inst;
    }
    SCInst* Constant(SCBlock* block, uint32_t bits) {
        SCInst* inst = h.Add(block, Def(kAdd));
        inst->SetSrcImmed(0, bits);
        inst->SetSrcImmed(1, 0);
        return inst;
    }
    // An interpolation of the attribute channel at the wave's barycentric.
    SCInst* Interp(SCBlock* block, uint32_t channel) {
        SCInst* inst = h.Add(block, Def(kInterp));
        inst->SetSrcImmed(0, channel);
        inst->SetSrcOperand(1, barycentric->GetDst(0));
        return inst;
    }
    SCInst* Keep(SCInst* inst) {
        h.cfg().FindOrAddInstById(inst);
        inst->flags |= SCInst::FlagRequired;
        return inst;
    }
    // Sized, the early places and the records come from the sizing walk;
    // otherwise the pass runs alone, placing early as it meets each block,
    // and makes every record when it is first asked for.
    uint32_t Run(bool sized = true) {
        Arena& arena = ir::PassArena(h.compiler());
        auto* gcm = arena.New<SC_SCCGCM>(h.compiler(), h.cfg(), arena);
        gcm->BuildDominanceInfo();
        if (sized)
            gcm->PlaceAllEarly();
        else
            gcm->placeEarly = 1;
        gcm->Run();
        const uint32_t moved = gcm->Moved();
        records = {gcm->WalkRecords(), gcm->RecordsMadeOnFirstAsk()};
        gcm->~SC_SCCGCM();
        EXPECT_EQ(h.cfg().Verify(), "");
        EXPECT_EQ(ReadersBeforeDefinitions(h.cfg()), "");
        return moved;
    }

    IRTestHarness h;
    std::vector<SCBlock*> b;
    SCInst* barycentric = nullptr;
    uint32_t idGap = 0;
    // Records made by the sizing walk and on first ask.
    std::pair<size_t, size_t> records;
};

// B0 -> B1 (before the loop) -> B2 (header) -> B3 -> B4 (latch) -> B2;
// B2 -> B5 (the loop's exit) -> B6.
struct LoopProgram : Program {
    LoopProgram() : Program(7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 2}, {2, 5}, {5, 6}}) { Loop(2, {3, 4}, 4, 5); }
};

TEST(GlobalCodeMotion, ValuesGoToTheShallowestLatestBlockOnTheirDominatorPath) {
    struct Case {
        const char* what;
        void (*build)(Program& p);
        uint32_t moves;
        const char* listing;
    };
    const Case cases[] = {
        {"readers in the loop: the block before it, not beside them",
         [](Program& p) {
             SCInst* u = p.Op(p.b[0], kUndefined, {});
             p.Keep(p.Op(p.b[4], kAdd, {u, u}));
         },
         1, "B0:\nB1:\n  t0 = op325\nB2:\nB3:\nB4:\n  t1 = op540 t0, t0\nB5:\nB6:\n"},
        {"already before the loop: stays",
         [](Program& p) {
             SCInst* u = p.Op(p.b[1], kUndefined, {});
             p.Keep(p.Op(p.b[3], kAdd, {u, u}));
         },
         0, "B0:\nB1:\n  t0 = op325\nB2:\nB3:\n  t1 = op540 t0, t0\nB4:\nB5:\nB6:\n"},
        {"readers after the loop, at the same depth: the latest block",
         [](Program& p) {
             SCInst* u = p.Op(p.b[0], kUndefined, {});
             p.Keep(p.Op(p.b[6], kAdd, {u, u}));
             p.Keep(p.Op(p.b[5], kAdd, {u, u}));
         },
         1, "B0:\nB1:\nB2:\nB3:\nB4:\nB5:\n  t0 = op325\n  t2 = op540 t0, t0\nB6:\n  t1 = op540 t0, t0\n"},
        {"no reader: not moved", [](Program& p) { p.Op(p.b[0], kUndefined, {}); }, 0,
         "B0:\n  t0 = op325\nB1:\nB2:\nB3:\nB4:\nB5:\nB6:\n"},
        {"arithmetic its block dominates the readers of stays",
         [](Program& p) {
             SCInst* x = p.Constant(p.b[0], 0x3f800000);
             p.Keep(p.Op(p.b[6], kAdd, {x, x}));
         },
         0, "B0:\n  t0 = op540 #0x3f800000, #0x0\nB1:\nB2:\nB3:\nB4:\nB5:\nB6:\n  t1 = op540 t0, t0\n"},
    };
    // The same places whether the graph's ids are dense or far apart.
    for (uint32_t gap : {0u, 4096u})
        for (const Case& c : cases) {
            LoopProgram p;
            p.idGap = gap;
            c.build(p);
            EXPECT_EQ(p.Run(), c.moves) << c.what << ", ids " << gap << " apart";
            EXPECT_EQ(DumpIR(p.h.cfg()), c.listing) << c.what << ", ids " << gap << " apart";
        }
}

// A phi reads its value at the end of the predecessor it arrives from.
TEST(GlobalCodeMotion, APhiReaderCountsAtTheEndOfItsPredecessor) {
    struct Case {
        const char* what;
        bool bothArms;
        const char* listing;
    };
    const Case cases[] = {
        {"read from the first arm only", false,
         "B0:\nB1:\n  t0 = op325\nB2:\n  t1 = op325\nB3:\n  t2 = op311 t0, t1\n"},
        {"read from both arms: their common dominator", true,
         "B0:\n  t0 = op325\nB1:\nB2:\nB3:\n  t1 = op311 t0, t0\n"},
    };
    for (const Case& c : cases) {
        Program p(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        SCInst* u = p.Op(p.b[0], kUndefined, {});
        SCInst* other = c.bothArms ? u : p.Op(p.b[2], kUndefined, {});
        SCInst* phi = p.h.Def(kPhi);
        p.h.Add(p.b[3], phi);
        phi->SetSrcOperand(0, u->GetDst(0));
        phi->SetSrcOperand(1, other->GetDst(0));
        p.Keep(phi);
        p.Run();
        EXPECT_EQ(DumpIR(p.h.cfg()), c.listing) << c.what;
    }
}

// An interpolation goes right before its first reader, in the reader's
// block when its readers are all further down; a group keeps its order.
TEST(GlobalCodeMotion, InterpolationsStandBeforeTheirFirstReader) {
    {
        Program p(3, {{0, 1}, {1, 2}});
        p.barycentric = p.Constant(p.b[0], 0x3f000000);
        SCInst* x = p.Interp(p.b[0], 0);
        SCInst* y = p.Interp(p.b[0], 1);
        p.Keep(p.Constant(p.b[2], 0x40000000));
        p.Keep(p.Op(p.b[2], kAdd, {x, y}));
        EXPECT_EQ(p.Run(), 2u);
        EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n  t0 = op540 #0x3f000000, #0x0\nB1:\nB2:\n  t3 = op540 #0x40000000, #0x0\n"
                                     "  t1 = op723 #0x0, t0\n  t2 = op723 #0x1, t0\n  t4 = op540 t1, t2\n");
    }
    // The group's order is the program's, whether its ids are dense or far
    // apart.
    for (uint32_t gap : {0u, 4096u}) {
        Program p(1, {});
        p.idGap = gap;
        p.barycentric = p.Constant(p.b[0], 0x3f000000);
        SCInst* x = p.Interp(p.b[0], 0);
        SCInst* y = p.Interp(p.b[0], 1);
        p.Keep(p.Constant(p.b[0], 0x40000000));
        p.Keep(p.Op(p.b[0], kAdd, {y, y}));
        p.Keep(p.Op(p.b[0], kAdd, {x, x}));
        p.Run();
        EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n  t0 = op540 #0x3f000000, #0x0\n  t3 = op540 #0x40000000, #0x0\n"
                                     "  t2 = op723 #0x1, t0\n  t4 = op540 t2, t2\n  t1 = op723 #0x0, t0\n"
                                     "  t5 = op540 t1, t1\n")
            << "ids " << gap << " apart";
    }
    {
        // Read in one arm of an if only: it goes into that arm.
        Program p(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        p.barycentric = p.Constant(p.b[0], 0x3f000000);
        SCInst* x = p.Interp(p.b[0], 0);
        p.Keep(p.Op(p.b[2], kAdd, {x, x}));
        EXPECT_EQ(p.Run(), 1u);
        EXPECT_EQ(x->block, p.b[2]);
        EXPECT_EQ(x->NextInBlock()->opcode, kAdd);
    }
    {
        // Right before its reader already: nothing changes.
        Program p(1, {});
        p.barycentric = p.Constant(p.b[0], 0x3f000000);
        SCInst* x = p.Interp(p.b[0], 0);
        p.Keep(p.Op(p.b[0], kAdd, {x, x}));
        EXPECT_EQ(p.Run(), 0u);
    }
}

// Arithmetic one to three dominator levels below the header of an
// outermost loop, whose readers are all in other blocks of the loop and
// whose inputs exist before it, runs once in the loop's pre-header; one
// reader in its own block keeps it there.
TEST(GlobalCodeMotion, ArithmeticNearTheLoopHeaderGoesToThePreHeader) {
    struct Case {
        const char* what;
        bool readerBeside;
        uint32_t moves;
        const char* listing;
    };
    const Case cases[] = {
        {"readers elsewhere in the loop", false, 1,
         "B0:\nB1:\n  t0 = op540 #0x3f800000, #0x0\n  t1 = op540 t0, t0\nB2:\nB3:\nB4:\n  t2 = op540 t1, t0\nB5:\n"
         "B6:\n"},
        {"a reader beside it", true, 0,
         "B0:\nB1:\n  t0 = op540 #0x3f800000, #0x0\nB2:\nB3:\n  t1 = op540 t0, t0\n  t3 = op540 t1, t1\nB4:\n"
         "  t2 = op540 t1, t0\nB5:\nB6:\n"},
    };
    for (const Case& c : cases) {
        LoopProgram p;
        SCInst* x = p.Constant(p.b[1], 0x3f800000);
        SCInst* sum = p.Op(p.b[3], kAdd, {x, x});
        p.Keep(p.Op(p.b[4], kAdd, {sum, x}));
        if (c.readerBeside) p.Keep(p.Op(p.b[3], kAdd, {sum, sum}));
        EXPECT_EQ(p.Run(), c.moves) << c.what;
        EXPECT_EQ(DumpIR(p.h.cfg()), c.listing) << c.what;
    }
}

// One record per instruction the pass meets, each made by the sizing walk
// before any is read or, without that walk, on first ask: run alone, the
// pass meets a loop before the block ahead of it, so the early place of
// arithmetic in the loop asks for its definer's record while its own is
// held (the one it writes next). The places are the sized run's either way,
// and no record is made for the ids between, which went to instructions the
// graph does not hold.
TEST(GlobalCodeMotion, RecordsAreMadeForTheInstructionsMetAndHoldWhileOthersAreMade) {
    for (bool sized : {true, false})
        for (uint32_t gap : {0u, 4096u}) {
            LoopProgram p;
            p.idGap = gap;
            SCInst* x = p.Constant(p.b[1], 0x3f800000);
            SCInst* sum = p.Op(p.b[3], kAdd, {x, x});
            p.Keep(p.Op(p.b[4], kAdd, {sum, x}));
            const std::string run =
                std::string(sized ? "sized" : "first ask") + ", ids " + std::to_string(gap) + " apart";
            EXPECT_EQ(p.Run(sized), 1u) << run;
            EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\nB1:\n  t0 = op540 #0x3f800000, #0x0\n  t1 = op540 t0, t0\nB2:\nB3:\n"
                                         "B4:\n  t2 = op540 t1, t0\nB5:\nB6:\n")
                << run;
            EXPECT_EQ(p.records, (std::pair<size_t, size_t>(sized ? 3 : 0, sized ? 0 : 3))) << run;
        }
}

// A maximum that keeps denormals (mode 4) takes the default mode (1) when
// every reader flushes the denormals it reads; a reader that keeps them, one
// without a float mode, a mode that is already the default or none of its
// own, or an operation other than a minimum, maximum or median, keeps it.
TEST(GlobalCodeMotion, AMaximumTakesTheDefaultModeWhenEveryReaderFlushesDenormals) {
    constexpr uint32_t kMax = 784, kAnd = 553;
    struct Case {
        const char* what;
        uint32_t opcode;
        uint8_t mode;
        std::vector<std::pair<uint32_t, uint8_t>> readers; // opcode, mode
        uint8_t after;
    };
    const Case cases[] = {
        {"one flushing reader", kMax, 4, {{kAdd, 1}}, 1},
        {"two flushing readers", kMax, 4, {{kAdd, 1}, {kAdd, 3}}, 1},
        {"a reader keeps denormals", kMax, 4, {{kAdd, 1}, {kAdd, 4}}, 4},
        {"a reader without a float mode", kMax, 4, {{kAdd, 1}, {kAnd, 1}}, 4},
        {"no mode of its own", kMax, 5, {{kAdd, 1}}, 5},
        {"an add", kAdd, 4, {{kAdd, 1}}, 4},
    };
    for (const Case& c : cases) {
        Program p(2, {{0, 1}});
        SCInst* x = p.Constant(p.b[0], 0x3F800000);
        auto* h = static_cast<SCInstVectorAlu*>(p.Op(p.b[0], c.opcode, {x, x}));
        h->denormMode = c.mode;
        for (auto [opcode, mode] : c.readers)
            static_cast<SCInstVectorAlu*>(p.Keep(p.Op(p.b[1], opcode, {h, x})))->denormMode = mode;
        p.Run();
        EXPECT_EQ(h->denormMode, c.after) << c.what;
    }
}

} // namespace
