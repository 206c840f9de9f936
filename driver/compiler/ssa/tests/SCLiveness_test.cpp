/*
 * Checks the live-in and live-out sets, unit ranges and register pressure that SCLiveness computes
 * for small programs. Program builds a graph, adds instructions through Op and runs the analysis
 * through Live, which a case calls once its instructions and operands are in place. Members and
 * Units turn bit sets and operand ranges into plain sets of unit numbers that can be compared. The
 * random test holds these against a simple fixed point over operands; the other tests fix single
 * situations with known answers, such as phis, loops, subroutines and physical registers.
 */
#include "SCLiveness.h"

#include "CFRegion.h"
#include "IRTestHarness.h"
#include "RandomGraph.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 539;
constexpr uint32_t kPhi = 311;

// Owns the harness, the graph and the analyses run on it. ir is declared first because blocks and
// arena are initialised from it, and the destructor body deletes the analyses while it still
// exists. Copying is disabled, as two copies would delete the same analyses.
struct Program {
    IRTestHarness ir;
    std::vector<SCBlock*> blocks;
    Arena* arena;
    std::vector<SCLiveness*> lives;

    Program(size_t n, const std::vector<std::pair<int, int>>& edges)
        : blocks(ir.Graph(n, edges)), arena(ir.compiler().EnsureArena(CompilerBase::kArenaScratch)) {}
    // The arena runs no destructors; an analysis's maps are on the heap.
    ~Program() {
        for (SCLiveness* live : lives) Arena::Delete(live);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Sources fill the slots from 0 in the order given; an empty list leaves them to be set later.
    // The size is in bytes: 4 makes a value of one unit, 8 one of two.
    SCInst* Op(size_t block, std::vector<SCOperand*> sources, int size = 4, uint32_t opcode = kAdd) {
        SCInst* inst = ir.Add(blocks[block], ir.Def(opcode, OPERAND_VECTOR_TEMP, size));
        uint32_t i = 0;
        for (SCOperand* s : sources) inst->SetSrcOperand(i++, s);
        return inst;
    }
    // A value no instruction of the function defines.
    SCOperand* EntryValue(int size = 4) {
        SCOperand* op = SCOperand::Allocate(*arena);
        op->kind = OPERAND_VECTOR_TEMP;
        // Takes the next number from the counter and steps it, so that a later user of the counter
        // gets a different one.
        op->number = static_cast<int32_t>(ir.compiler().RegisterCounter(OPERAND_VECTOR_TEMP)++);
        op->size = static_cast<uint16_t>(size);
        return op;
    }
    // Analyses the function entered at blocks[entry], which lets a case pick a subroutine. The
    // tests that measure pressure pass sizeForAll as true. The result belongs to this Program and
    // must not be deleted by the caller.
    SCLiveness* Live(bool sizeForAll = false, size_t entry = 0) {
        auto* live = new (arena->AllocObject(sizeof(SCLiveness))) SCLiveness(blocks[entry], SCLiveness::kVector, arena);
        // Set before Compute runs, so that the analysis is made with the mode already chosen.
        live->sizeForAllUnits = sizeForAll;
        uint32_t maxId = 0;
        live->Compute(maxId);
        lives.push_back(live);
        return live;
    }
};

std::set<uint32_t> Members(const HybridBitSet& s) {
    std::set<uint32_t> out;
    s.ForEach([&](uint32_t v) { out.insert(v); });
    return out;
}

// Asks through a reader's slot, so the answer covers the part of the value that slot reads. A
// range of first 6 and count 2 gives {6, 7}; an invalid range, as for an untracked value, gives
// the empty set.
std::set<uint32_t> Units(SCLiveness& live, const SCInst* reader, uint32_t slot) {
    SCLiveness::Range r = live.SrcRange(reader, slot);
    std::set<uint32_t> out;
    for (uint32_t u = 0; r.valid && u < r.count; ++u) out.insert(r.first + u);
    return out;
}

// Random programs over random graphs (loops, self-edges, unreachable blocks,
// values read before any definition, phis): the sets equal those of a plain
// fixed point over operands, iterated until nothing changes.
TEST(SCLivenessTest, RandomProgramsMatchNaiveFixedPoint) {
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        RandomGraphShape shape;
        shape.blocks = 2 + seed % 13;
        shape.extraEdges = seed % 7;
        // The graph's last block stays the function's exit; the one before
        // it is reached by no edge.
        size_t n = shape.blocks + 1;
        // Frees the second-to-last index for the unreached block. With seed 1 the random graph has
        // 3 blocks and n is 4: its block 2 becomes block 3, and block 2 is left without incoming
        // edges.
        int unreachable = static_cast<int>(n) - 2;
        std::vector<std::pair<int, int>> edges;
        for (auto [a, b] : RandomReachableGraph(seed, shape))
            edges.push_back({a == unreachable ? a + 1 : a, b == unreachable ? b + 1 : b});
        // The unreached block leads into the entry, so the entry has a predecessor outside the
        // walk, and a phi there may read a value along that edge.
        edges.push_back({unreachable, 0});
        Program p(n, edges);

        uint32_t rng = seed * 2654435761u;
        auto next = [&](uint32_t bound) {
            // A linear congruential step with unsigned wraparound, so a seed gives the same
            // program each time. The low 8 bits are dropped because in such a generator they
            // repeat after short periods.
            rng = rng * 1664525u + 1013904223u;
            return (rng >> 8) % bound;
        };
        std::vector<SCOperand*> values = {p.EntryValue()};
        std::vector<SCInst*> defs;
        // The bound is drawn anew at each check: k = 0 passes whatever is drawn and k = 3 cannot,
        // so a block gets one to three instructions.
        for (size_t b = 0; b < n; ++b)
            for (uint32_t k = 0; k < 1 + next(3); ++k) {
                SCInst* inst = p.Op(b, {}, next(4) == 0 ? 8 : 4);
                defs.push_back(inst);
                // Keeps the two lists in step: values[i + 1] is the result of defs[i], as
                // values[0] is the entry value. The choice of sources below relies on this shift.
                values.push_back(inst->GetDst(0));
            }
        // Operands that share a register number with another, or carry one
        // past the register counter, still have units of their own.
        for (size_t v = 1; v < values.size(); ++v) {
            // With seed % 3 == 1 the results pair up, value 2 taking the number of value 1 and
            // value 4 that of value 3. An analysis that told values apart by number would merge
            // them.
            if (seed % 3 == 1 && v % 2 == 0) values[v]->number = values[v - 1]->number;
            if (seed % 3 == 2 && v % 3 == 0) values[v]->number += 1000000;
        }
        // Sources from the whole pool, so uses lie in blocks before, after
        // and beside their definitions; inside its own block a value is read
        // only after its definition, as in SSA form.
        std::map<const SCOperand*, std::pair<SCInst*, uint32_t>> reader;
        for (size_t d = 0; d < defs.size(); ++d)
            for (uint32_t s = 0; s < 2; ++s) {
                SCInst* inst = defs[d];
                SCOperand* op = values[0];
                size_t pick = next(static_cast<uint32_t>(values.size()));
                // pick - 1 is the index of the defining instruction. For d = 4, pick 5 is the
                // instruction's own result: same block, and 4 < 4 fails, so the source falls back
                // to the entry value.
                if (pick > 0 && (defs[pick - 1]->block != inst->block || pick - 1 < d)) op = values[pick];
                inst->SetSrcOperand(s, op);
                // emplace keeps the first reader of a value. One is enough, since it serves just
                // as the slot through which the value's units are looked up.
                reader.emplace(op, std::make_pair(inst, s));
            }
        // Phis at the fronts of blocks, reading values of the pool along
        // edges from jumps and from branches alike, a slot for every edge
        // (an edge given twice reads one value). Their own stream, so the
        // programs above stay as they were.
        uint32_t phiRng = seed * 40503u + 7;
        auto nextPhi = [&](uint32_t bound) {
            phiRng = phiRng * 1664525u + 1013904223u;
            return (phiRng >> 8) % bound;
        };
        for (SCBlock* block : p.blocks) {
            // About two in three of the blocks with predecessors get a phi. Its result does not
            // join the pool, so no instruction reads it.
            if (block->PredecessorCount() == 0 || nextPhi(3) == 0) continue;
            SCInst* phi = p.ir.Def(kPhi, OPERAND_VECTOR_TEMP, 4);
            block->Prepend(phi);
            for (uint32_t k = 0; k < block->PredecessorCount(); ++k) {
                // For an edge given twice the lookup finds the earlier slot: with the same
                // predecessor in slots 0 and 1, slot 1 sees first = 0 and copies the operand
                // already set there.
                const auto first = static_cast<uint32_t>(block->PredecessorIndex(block->Predecessor(k)));
                SCOperand* op =
                    first < k ? phi->GetSrcOperand(first) : values[nextPhi(static_cast<uint32_t>(values.size()))];
                phi->SetSrcOperand(k, op);
                reader.emplace(op, std::make_pair(phi, k));
            }
        }

        SCLiveness* live = p.Live();
        // Reference over operands, reachable blocks only; the exit block has
        // nothing live out.
        std::set<SCBlock*> reachable;
        for (SCBlock* b : live->order) reachable.insert(b);
        // Keyed by operand, not by register number, because in some seeds two values share a
        // number.
        std::map<SCBlock*, std::set<const SCOperand*>> in, out, use, def;
        // A phi's source is read at the end of the edge's source block.
        std::map<SCBlock*, std::set<const SCOperand*>> phiReads;
        for (SCBlock* b : reachable)
            for (SCInst* inst = b->FirstInst(); inst; inst = inst->NextInBlock()) {
                for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                    // The phi's read is booked on the predecessor of its slot, so it does not
                    // count as a use in the phi's own block. Other sources count as uses only if
                    // the block has not defined them above.
                    if (inst->IsPhi())
                        phiReads[b->Predecessor(s)].insert(inst->GetSrcOperand(s));
                    else if (!def[b].count(inst->GetSrcOperand(s)))
                        use[b].insert(inst->GetSrcOperand(s));
                }
                def[b].insert(inst->GetDst(0));
            }
        // The sets start empty and can only grow, so the loop ends, and it ends at the smallest
        // solution; a value cannot keep itself live around a loop without a real use.
        for (bool changed = true; changed;) {
            changed = false;
            for (SCBlock* b : reachable) {
                // Starts from what phis read along the edges out of b. The exit block keeps these
                // reads as well, but takes nothing from the live-in sets of its successors.
                std::set<const SCOperand*> o = phiReads[b];
                if (b != p.blocks[n - 1])
                    for (uint32_t i = 0; i < b->SuccessorCount(); ++i)
                        for (const SCOperand* op : in[b->Successor(i)]) o.insert(op);
                std::set<const SCOperand*> i = use[b];
                // What is live out and not defined in the block must already be live at its start.
                for (const SCOperand* op : o)
                    if (!def[b].count(op)) i.insert(op);
                if (o != out[b] || i != in[b]) changed = true;
                out[b] = o;
                in[b] = i;
            }
        }
        auto toUnits = [&](const std::set<const SCOperand*>& ops) {
            std::set<uint32_t> units;
            for (const SCOperand* op : ops) {
                // The lookup cannot miss: an operand enters these sets only as a source of some
                // instruction, and each source was recorded in reader when it was set.
                auto [inst, slot] = reader.at(op);
                std::set<uint32_t> u = Units(*live, inst, slot);
                EXPECT_FALSE(u.empty()) << "seed " << seed << ": a value live across blocks has no units";
                units.insert(u.begin(), u.end());
            }
            return units;
        };
        // Maps each unit to the first value seen with it. A second value on the same unit fails
        // here, also where the two share a register number.
        std::map<uint32_t, const SCOperand*> owner;
        for (const auto& [op, at] : reader)
            for (uint32_t u : Units(*live, at.first, at.second)) {
                const auto [it, fresh] = owner.emplace(u, op);
                EXPECT_TRUE(fresh || it->second == op) << "seed " << seed << ": two values share unit " << u;
            }
        // Blocks of the walk must have sets, and these must match exactly in both directions: a
        // missing unit and a surplus one both fail.
        for (SCBlock* b : reachable) {
            SCLiveness::BlockLiveSets* sets = live->GetBlockSets(b);
            ASSERT_NE(sets, nullptr);
            ASSERT_EQ(Members(*sets->liveIn), toUnits(in[b])) << "seed " << seed << " live-in of block " << b->id;
            ASSERT_EQ(Members(*sets->liveOut), toUnits(out[b])) << "seed " << seed << " live-out of block " << b->id;
        }
        // The value read before any definition reaches the entry.
        if (reader.count(values[0]) && reachable.count(reader.at(values[0]).first->block)) {
            EXPECT_FALSE(toUnits(in[p.blocks[0]]).empty());
        }
        EXPECT_EQ(live->GetBlockSets(p.blocks[unreachable]), nullptr);
        // A block made after the analysis, its id past every block it saw.
        EXPECT_EQ(live->GetBlockSets(p.ir.cfg().AppendNewBlock()), nullptr);
    }
}

TEST(SCLivenessTest, RangesLocalValuesAndPhis) {
    {
        SCOPED_TRACE("the high dword of a 64-bit value read in another block");
        Program p(2, {{0, 1}});
        SCInst* wide = p.Op(0, {}, 8);
        SCInst* use = p.Op(1, {wide->GetDst(0)});
        // Byte offset 4 with size 4 selects the second of the two units, so first + 1 alone may be
        // live into the reading block; the low dword is dead there.
        use->SetSrcByteOffset(0, 4);
        use->SetSrcSlotSize(0, 4);
        SCLiveness* live = p.Live();
        SCLiveness::Range full = live->DstRange(wide, 0);
        ASSERT_TRUE(full.valid);
        EXPECT_EQ(full.count, 2u);
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[1])->liveIn), std::set<uint32_t>({full.first + 1}));
    }
    {
        SCOPED_TRACE("a value used only in its block: untracked, yet counted for pressure");
        Program p(2, {{0, 1}});
        SCInst* a = p.Op(0, {});
        SCInst* b = p.Op(0, {a->GetDst(0)});
        p.Op(0, {b->GetDst(0), a->GetDst(0)});
        SCLiveness* live = p.Live(true);
        // The order of the checks matters: a has no valid range after Compute alone, and gets one
        // from the pressure measurement below.
        EXPECT_FALSE(live->DstRange(a, 0).valid);
        EXPECT_TRUE(Members(*live->GetBlockSets(p.blocks[1])->liveIn).empty());
        EXPECT_TRUE(Members(*live->GetBlockSets(p.blocks[0])->liveOut).empty());
        HybridBitSet working(live->Universe(), p.arena);
        // Between the second and third instruction both a and b are still to be read, which makes
        // 2; the third result has no reader and adds nothing.
        EXPECT_EQ(live->ComputeMaxPressure(p.blocks[0], working), 2u);
        EXPECT_TRUE(live->DstRange(a, 0).valid);
    }
    {
        SCOPED_TRACE("a phi source is live out of its predecessor, not into the phi's block");
        Program p(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        SCInst* x = p.Op(1, {});
        SCInst* y = p.Op(2, {});
        SCInst* phi = p.Op(3, {x->GetDst(0), y->GetDst(0)}, 4, kPhi);
        p.Op(3, {phi->GetDst(0)});
        SCLiveness* live = p.Live();
        std::set<uint32_t> xu = Units(*live, phi, 0);
        ASSERT_EQ(xu.size(), 1u);
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[1])->liveOut), xu);
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[2])->liveOut), Units(*live, phi, 1));
        EXPECT_NE(Units(*live, phi, 1), xu);
        EXPECT_TRUE(Members(*live->GetBlockSets(p.blocks[3])->liveIn).empty());
        // Both arms define their own value, so nothing has to be live at the branch above them.
        EXPECT_TRUE(Members(*live->GetBlockSets(p.blocks[0])->liveOut).empty());
        // Block 0 leads to blocks 1 and 2, neither of which holds a phi, so no phi source is read
        // along its edges.
        EXPECT_FALSE(live->PhiSourceRange(p.blocks[0], 0).valid);
    }
    {
        SCOPED_TRACE("a value defined before a loop and used in its latch is live into the header");
        Program p(4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}});
        SCInst* v = p.Op(0, {});
        SCInst* use = p.Op(2, {v->GetDst(0)});
        SCLiveness* live = p.Live();
        std::set<uint32_t> vu = Units(*live, use, 0);
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[1])->liveIn), vu);
        // The next round reads v again, so it stays live along the back edge although the latch
        // has already used it.
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[2])->liveOut), vu);
    }
    {
        SCOPED_TRACE("a value the latch reads itself and the header's phi reads along the back edge");
        Program p(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}});
        SCInst* x = p.Op(0, {});
        SCInst* u = p.Op(2, {});
        SCInst* v = p.Op(2, {u->GetDst(0)});
        p.Op(2, {v->GetDst(0), u->GetDst(0)});
        SCInst* phi = p.ir.Add(p.blocks[1], p.ir.Def(kPhi, OPERAND_VECTOR_TEMP, 4));
        // Slots follow the order of the incoming edges: 0 belongs to the edge from block 0, 1 to
        // the back edge from block 2.
        phi->SetSrcOperand(0, x->GetDst(0));
        phi->SetSrcOperand(1, v->GetDst(0));
        SCLiveness* live = p.Live();
        const std::set<uint32_t> vu = Units(*live, phi, 1);
        ASSERT_EQ(vu.size(), 1u);
        EXPECT_EQ(live->DstRange(v, 0).first, *vu.begin());
        // u is read within its own block alone and stays untracked; v gets units because of the
        // phi, although no ordinary instruction outside the latch reads it.
        EXPECT_FALSE(live->DstRange(u, 0).valid);
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[2])->liveOut), vu);
        EXPECT_TRUE(Members(*live->GetBlockSets(p.blocks[2])->liveIn).empty());
        EXPECT_TRUE(Members(*live->GetBlockSets(p.blocks[1])->liveIn).empty());
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[0])->liveOut), Units(*live, phi, 0));
    }
    {
        SCOPED_TRACE("a phi in a block outside the walk leaves the value it reads in its block");
        // Blocks 2, 3 and 5 are the subroutine (5 its closing); 4, between
        // their ids, is reached from the closing only.
        Program p(6, {{0, 1}, {2, 3}, {3, 5}, {5, 4}});
        FuncRegion* sub = p.ir.cfg().AddFunction(p.blocks[2], p.blocks[5]);
        // Block 3 is neither the entry nor the closing passed to AddFunction, so its region is set
        // by hand.
        p.blocks[3]->region = sub;
        SCInst* v = p.Op(5, {});
        p.Op(5, {v->GetDst(0)});
        p.Op(4, {v->GetDst(0)}, 4, kPhi);
        SCLiveness* live = p.Live(false, 2);
        // The walk covers blocks 2, 3 and 5 and leaves out block 4 with the phi, so v has no read
        // in another block that would give it units.
        ASSERT_EQ(live->order.Size(), 3u);
        EXPECT_FALSE(live->DstRange(v, 0).valid);
        EXPECT_EQ(live->GlobalUnits(), 0u);
    }
    {
        SCOPED_TRACE("a crossing value a phi outside the walk reads is live out of the closing");
        // The closing's sets take nothing from the fixed point: only the
        // edge to the phi leaves the value live out of it.
        Program p(6, {{0, 1}, {2, 3}, {3, 5}, {5, 4}});
        FuncRegion* sub = p.ir.cfg().AddFunction(p.blocks[2], p.blocks[5]);
        p.blocks[3]->region = sub;
        // Defined in block 3 and read in block 5, v crosses a block edge inside the walk and so
        // has units, unlike in the case before.
        SCInst* v = p.Op(3, {});
        p.Op(5, {v->GetDst(0)});
        SCInst* phi = p.Op(4, {v->GetDst(0)}, 4, kPhi);
        SCLiveness* live = p.Live(false, 2);
        const std::set<uint32_t> vu = Units(*live, phi, 0);
        ASSERT_EQ(vu.size(), 1u);
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[5])->liveIn), vu);
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[5])->liveOut), vu);
    }
    {
        SCOPED_TRACE("physical registers: units below the highest are live into the main entry");
        Program p(2, {{0, 1}});
        SCInst* inst = p.Op(1, {});
        SCOperand* reg = SCOperand::Allocate(*p.arena);
        reg->kind = OPERAND_VECTOR_REG;
        // Register 3 with 8 bytes covers units 3 and 4. The highest unit is thus 4, and units 0 to
        // 4 are live into the entry, including those no instruction names.
        reg->number = 3;
        reg->size = 8;
        inst->SetSrcOperand(0, reg);
        SCLiveness* live = p.Live();
        EXPECT_EQ(live->MaxPhysUnit(), 4u);
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[0])->liveIn), std::set<uint32_t>({0, 1, 2, 3, 4}));
    }
    {
        SCOPED_TRACE("a register an instruction reads and writes is live into its block, a phi's source is not");
        Program p(3, {{0, 1}, {1, 2}});
        SCOperand* reg = SCOperand::Allocate(*p.arena);
        reg->kind = OPERAND_VECTOR_REG;
        reg->number = 2;
        reg->size = 4;
        SCInst* inst = p.Op(1, {reg});
        // The instruction reads register 2 before it overwrites it, so its own write does not hide
        // the read and unit 2 is live into block 1.
        inst->SetDst(0, OPERAND_VECTOR_REG, 2, 4);
        SCInst* v = p.Op(1, {});
        p.Op(2, {v->GetDst(0)}, 4, kPhi);
        SCLiveness* live = p.Live();
        EXPECT_EQ(Members(*live->GetBlockSets(p.blocks[1])->liveIn), std::set<uint32_t>({2}));
        EXPECT_TRUE(Members(*live->GetBlockSets(p.blocks[2])->liveIn).empty());
    }
    {
        SCOPED_TRACE("a long block: a dense set reused after a clear measures what a fresh set does");
        Program p(2, {{0, 1}});
        std::vector<SCInst*> defs;
        for (int i = 0; i < 300; ++i) defs.push_back(p.Op(0, {}));
        // The reads start after all 300 definitions, so the values are live together at that
        // point, which gives the pressure of 300. The results of the pairs are never read.
        for (size_t i = 0; i + 1 < defs.size(); i += 2) p.Op(0, {defs[i]->GetDst(0), defs[i + 1]->GetDst(0)});
        // Carries one of the values into the second block, so that measuring that block leaves
        // something in the working set.
        p.Op(1, {defs[0]->GetDst(0)});
        SCLiveness* live = p.Live(true);
        HybridBitSet fresh(live->Universe(), p.arena);
        const uint32_t expected = live->ComputeMaxPressure(p.blocks[0], fresh);
        EXPECT_EQ(expected, 300u);
        HybridBitSet dense(live->Universe(), p.arena, true);
        // The single instruction leaves nothing live behind it, so the pressure is 0; the value it
        // reads from block 0 stays in the working set afterwards.
        EXPECT_EQ(live->ComputeMaxPressure(p.blocks[1], dense), 0u);
        EXPECT_EQ(Members(dense), Units(*live, p.blocks[1]->FirstInst(), 0));
        // Removes the unit left by block 1, so the second measurement starts as empty as the fresh
        // set did.
        dense.Clear();
        EXPECT_EQ(live->ComputeMaxPressure(p.blocks[0], dense), expected);
        EXPECT_EQ(Members(dense), Members(fresh));
    }
    {
        SCOPED_TRACE("an empty block under no pressure");
        Program p(2, {{0, 1}});
        SCLiveness* live = p.Live(true);
        HybridBitSet working(live->Universe(), p.arena);
        EXPECT_EQ(live->ComputeMaxPressure(p.blocks[1], working), 0u);
        // With no physical register in the program the highest unit reads 0, the same answer as
        // when unit 0 is the highest one.
        EXPECT_EQ(live->MaxPhysUnit(), 0u);
    }
}

// A phi reads each value along the edge from its predecessor, whether that
// predecessor ends in a jump or a branch: a loop's latch that also leaves
// the loop, a branch straight into a join.
TEST(SCLivenessTest, APhiSourceIsLiveOutOfAPredecessorWithTwoSuccessors) {
    struct Case {
        const char* name;
        size_t blocks;
        std::vector<std::pair<int, int>> edges;
        size_t phiBlock;
    };
    const Case cases[] = {
        {"latch that leaves the loop", 4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}}, 1},
        {"branch into the join", 4, {{0, 1}, {0, 2}, {1, 2}, {2, 3}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.blocks, c.edges);
        SCBlock* join = p.blocks[c.phiBlock];
        // The phi is added before its sources exist, so that it stands ahead of the other
        // instruction in the join; its slots are filled in the loop below.
        SCInst* phi = p.ir.Add(join, p.ir.Def(kPhi, OPERAND_VECTOR_TEMP, 4));
        std::vector<SCInst*> sources;
        for (uint32_t k = 0; k < join->PredecessorCount(); ++k) {
            SCBlock* pred = join->Predecessor(k);
            // Op takes a graph index, so the predecessor's position in blocks is looked up. Each
            // predecessor defines the value that its own edge carries.
            sources.push_back(
                p.Op(static_cast<size_t>(std::find(p.blocks.begin(), p.blocks.end(), pred) - p.blocks.begin()), {}));
            phi->SetSrcOperand(k, sources.back()->GetDst(0));
        }
        p.Op(c.phiBlock, {phi->GetDst(0)});
        SCLiveness* live = p.Live(true);
        // The phi takes its sources on the edges, so none of them is live at the start of the
        // join.
        EXPECT_TRUE(Members(*live->GetBlockSets(join)->liveIn).empty());
        for (uint32_t k = 0; k < join->PredecessorCount(); ++k) {
            SCBlock* pred = join->Predecessor(k);
            const std::set<uint32_t> units = Units(*live, phi, k);
            ASSERT_EQ(units.size(), 1u) << "predecessor " << pred->id;
            EXPECT_EQ(Members(*live->GetBlockSets(pred)->liveOut), units) << "predecessor " << pred->id;
            // A value carried by another edge must not leak in: in the loop case the value from
            // block 0 ends at the phi and is not live into the latch.
            EXPECT_TRUE(Members(*live->GetBlockSets(pred)->liveIn).empty()) << "predecessor " << pred->id;
            HybridBitSet working(live->Universe(), p.arena);
            // The predecessor's own definition is the one value live at its end; what the other
            // predecessor supplies does not count here.
            EXPECT_EQ(live->ComputeMaxPressure(pred, working), 1u) << "predecessor " << pred->id;
        }
    }
}

// A subroutine whose blocks' ids lie between the main function's: its sets
// cover its own ids alone, and a block of the other function, below or
// above them, holds none.
TEST(SCLivenessTest, ASubroutineKeepsSetsForItsOwnIdsAlone) {
    Program p(7, {{0, 1}, {1, 5}, {5, 6}, {2, 3}, {3, 3}, {3, 4}});
    FuncRegion* sub = p.ir.cfg().AddFunction(p.blocks[2], p.blocks[4]);
    // Block 3 loops on itself between the entry 2 and the closing 4 and does not touch v, so v has
    // to be carried through it.
    p.blocks[3]->region = sub;
    SCInst* v = p.Op(2, {});
    SCInst* use = p.Op(4, {v->GetDst(0)});
    SCLiveness* live = p.Live(false, 2);
    ASSERT_EQ(live->order.Size(), 3u);
    const std::set<uint32_t> vu = Units(*live, use, 0);
    ASSERT_EQ(vu.size(), 1u);
    // Ids 0 and 1 lie below the subroutine's range and 5 and 6 above it, so both ends of the
    // lookup are tested.
    for (size_t b : {0u, 1u, 5u, 6u}) EXPECT_EQ(live->GetBlockSets(p.blocks[b]), nullptr) << "block " << b;
    struct Expected {
        size_t block;
        bool liveIn;
        bool liveOut;
    };
    // v is born in block 2, passes through block 3 and has its last read in block 4, so it is live
    // out of the first, in and out of the second, and into the third.
    for (const Expected e : {Expected{2, false, true}, Expected{3, true, true}, Expected{4, true, false}}) {
        SCLiveness::BlockLiveSets* sets = live->GetBlockSets(p.blocks[e.block]);
        ASSERT_NE(sets, nullptr) << "block " << e.block;
        EXPECT_EQ(Members(*sets->liveIn), e.liveIn ? vu : std::set<uint32_t>{}) << "block " << e.block;
        EXPECT_EQ(Members(*sets->liveOut), e.liveOut ? vu : std::set<uint32_t>{}) << "block " << e.block;
    }
}

} // namespace
