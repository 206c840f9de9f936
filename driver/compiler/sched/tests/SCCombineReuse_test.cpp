// Combines reading what the combine before them already gathered.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"

#include <gtest/gtest.h>

#include <vector>

namespace sc {
namespace {

// Builds blocks of single values, combines of them and readers, then checks what the reuse step
// redirects to an earlier combine's result. The block must be complete before its DAG is built,
// since the step works on that graph and the edge checks read the same nodes. The step returns how
// many operands it redirected, and the tests compare that count along with the operands, their
// byte offsets and the data edges, which must follow the new operands without a rebuild.
constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpAdd = 540;

struct Bench {
    IRTestHarness h;
    // Initialised from h, so h has to stay declared before it.
    SCBlock* block = h.Graph(1, {})[0];

    // Each call makes a new 4-byte temporary with its own producer, so two values are never the
    // same source even though both hold the immediate 1.
    SCOperand* Value() {
        SCInst* inst = h.Def(kOpMove, OPERAND_VECTOR_TEMP, 4);
        inst->SetSrcImmed(0, 1);
        return h.Add(block, inst)->GetDst(0);
    }
    // Source k fills bytes 4*k to 4*k+3 of the result, which is where the offsets expected by the
    // tests come from.
    SCInst* Combine(const std::vector<SCOperand*>& sources) {
        SCInst* inst = h.Def(kOpCombine, OPERAND_VECTOR_TEMP, static_cast<int>(4 * sources.size()));
        for (uint32_t k = 0; k < sources.size(); ++k) {
            inst->SetSrcOperand(k, sources[k]);
            inst->SetSrcSlotSize(k, 4);
        }
        return h.Add(block, inst);
    }
    SCInst* Read(SCOperand* value, uint16_t bytes, uint32_t opcode = kOpMove) {
        SCInst* inst = h.Def(opcode, OPERAND_VECTOR_TEMP, bytes);
        inst->SetSrcOperand(0, value);
        inst->SetSrcSlotSize(0, bytes);
        return h.Add(block, inst);
    }
    SCBlockDAGInfo* Dag() {
        auto* info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
        return info;
    }
    // Valid only after Dag(), which gives the instructions their nodes. Edges of other types
    // between the two are ignored.
    static bool HasDataEdge(const SCInst* from, const SCInst* to) {
        const SCInstDAGNode* node = SCBlockDAGInfo::NodeOf(from);
        for (uint32_t e = 0; e < node->SuccessorCount(); ++e)
            if (node->GetSuccessorEdge(e)->type == DataDep && node->GetSuccessorEdge(e)->other->inst == to) return true;
        return false;
    }
};

// A later combine of a run of the earlier one's sources: its readers read
// the earlier result at the run's place instead.
TEST(CombineReuse, ReadersOfARunReadTheEarlierResult) {
    Bench b;
    SCOperand* v[4] = {b.Value(), b.Value(), b.Value(), b.Value()};
    SCInst* wide = b.Combine({v[0], v[1], v[2], v[3]});
    SCInst* pair = b.Combine({v[1], v[2]});
    SCInst* reader = b.Read(pair->GetDst(0), 8);
    SCBlockDAGInfo* dag = b.Dag();
    // The pair's sources are numbers 1 and 2 of the wide combine, so the reader takes 8 bytes at
    // offset 4*1 = 4. One redirected operand gives the count of 1, and the reader's data edge now
    // comes from the wide combine instead of the pair.
    EXPECT_EQ(dag->ReuseCombineSources(), 1u);
    EXPECT_EQ(reader->GetSrcOperand(0), wide->GetDst(0));
    EXPECT_EQ(reader->SrcSubLoc(0), 4u);
    EXPECT_EQ(reader->SrcSlotSize(0), 8u);
    EXPECT_TRUE(Bench::HasDataEdge(wide, reader));
    EXPECT_FALSE(Bench::HasDataEdge(pair, reader));
}

// The same layout: sources already in place, whose producers feed only
// combines there, come from the earlier result; the others stay.
TEST(CombineReuse, SameLayoutTakesTheSourcesInPlace) {
    Bench b;
    SCOperand* a = b.Value();
    SCOperand* c = b.Value();
    SCOperand* x = b.Value();
    SCOperand* y = b.Value();
    SCInst* first = b.Combine({a, c, x});
    SCInst* second = b.Combine({a, c, y});
    SCBlockDAGInfo* dag = b.Dag();
    // a and c stand at places 0 and 1 in both combines, so those two slots now read the first
    // result at bytes 0 and 4. Place 2 holds x in one and y in the other, so y stays a direct
    // source.
    EXPECT_EQ(dag->ReuseCombineSources(), 2u);
    EXPECT_EQ(second->GetSrcOperand(0), first->GetDst(0));
    EXPECT_EQ(second->SrcSubLoc(0), 0u);
    EXPECT_EQ(second->GetSrcOperand(1), first->GetDst(0));
    EXPECT_EQ(second->SrcSubLoc(1), 4u);
    EXPECT_EQ(second->GetSrcOperand(2), y);
    EXPECT_TRUE(Bench::HasDataEdge(first, second));
    // With its slot redirected, the second combine no longer depends on a's producer directly,
    // only through the first combine.
    EXPECT_FALSE(Bench::HasDataEdge(a->Definer(), second));
}

TEST(CombineReuse, WhatStaysAsItIs) {
    struct Case {
        const char* name;
        void (*build)(Bench&);
    };
    const Case cases[] = {
        {"sources that are no run of the earlier combine",
         [](Bench& b) {
             // The later combine skips v[1], so its sources are not adjacent in the earlier
             // result, and only v[0] is at the same place.
             SCOperand* v[3] = {b.Value(), b.Value(), b.Value()};
             b.Combine({v[0], v[1], v[2]});
             b.Read(b.Combine({v[0], v[2]})->GetDst(0), 8);
         }},
        {"a combine of 17 sources",
         [](Bench& b) {
             // v[0] and v[1] do form a run here, so it is the earlier combine's 17 sources that
             // rule the reuse out.
             std::vector<SCOperand*> v;
             for (int i = 0; i < 17; ++i) v.push_back(b.Value());
             b.Combine(v);
             b.Read(b.Combine({v[0], v[1]})->GetDst(0), 8);
         }},
        {"only one source in place",
         [](Bench& b) {
             SCOperand* v[4] = {b.Value(), b.Value(), b.Value(), b.Value()};
             b.Combine({v[0], v[1]});
             b.Combine({v[0], v[2]});
         }},
        {"a source in place whose producer feeds more than combines",
         [](Bench& b) {
             // v[0] and v[1] are both in place, but the add also reads v[1]. It comes after both
             // combines, so readers further down the block count too.
             SCOperand* v[4] = {b.Value(), b.Value(), b.Value(), b.Value()};
             b.Combine({v[0], v[1], v[2]});
             b.Combine({v[0], v[1], v[3]});
             b.Read(v[1], 4, kOpAdd);
         }},
        {"a source at another place",
         [](Bench& b) {
             // The same three values, but the last two are swapped, leaving only v[0] at its
             // place.
             SCOperand* v[3] = {b.Value(), b.Value(), b.Value()};
             b.Combine({v[0], v[1], v[2]});
             b.Combine({v[0], v[2], v[1]});
         }},
    };
    for (const Case& c : cases) {
        Bench b;
        c.build(b);
        EXPECT_EQ(b.Dag()->ReuseCombineSources(), 0u) << c.name;
    }
}

} // namespace
} // namespace sc
