#include "IRTestHarness.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace sc;

namespace {

// Lists the wide phis as the SSA steps' last walk does.
void ListWidePhis(SCCFG& cfg) {
    cfg.StartWidePhis();
    for (SCBlock* x = cfg.FirstBlock(); x != nullptr; x = x->NextBlock()) cfg.ListWidePhis(x, cfg.phisById.At(x->id));
    cfg.NoteWidePhisListed();
}

enum class Incoming { TwoCombines, PlainSecond, ThreePartCombine, EightBytes };

// entry -> left / right -> join; each arm builds a value, the join holds a
// one-dword phi, the phi of the two values and a reader of it.
struct DiamondFixture {
    explicit DiamondFixture(Incoming incoming) {
        b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        const int size = incoming == Incoming::EightBytes ? 8 : 16;
        const uint32_t parts = incoming == Incoming::EightBytes ? 2 : 4;
        left = Combine(b[1], size, incoming == Incoming::ThreePartCombine ? 3 : parts);
        right = incoming == Incoming::PlainSecond ? h.Add(b[2], h.Def(539, OPERAND_VECTOR_TEMP, 16))
                                                  : Combine(b[2], size, parts);
        SCInst* small = h.Add(b[3], h.Def(SCOpPhi));
        small->SetSrcOperand(0, left->GetSrcOperand(0));
        small->SetSrcOperand(1, right->GetDst(0));
        phi = h.Add(b[3], h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, size));
        phi->SetSrcOperand(0, left->GetDst(0));
        phi->SetSrcOperand(1, right->GetDst(0));
        reader = h.Add(b[3], h.Def(539, OPERAND_VECTOR_TEMP, size));
        reader->SetSrcOperand(0, phi->GetDst(0));
    }
    SCInst* Combine(SCBlock* block, int size, uint32_t parts) {
        SCInst* combine = h.Def(SCOpCombine, OPERAND_VECTOR_TEMP, size);
        for (uint32_t k = 0; k < parts; ++k) combine->SetSrcOperand(k, h.Add(block, h.Def(539))->GetDst(0));
        return h.Add(block, combine);
    }
    IRTestHarness h;
    std::vector<SCBlock*> b;
    SCInst* left;
    SCInst* right;
    SCInst* phi;
    SCInst* reader;
};

TEST(SplitWidePhisTest, FourDwordPhiBecomesOnePhiPerDwordJoinedAfterThePhis) {
    DiamondFixture f(Incoming::TwoCombines);
    SCOperand* value = f.phi->GetDst(0);
    EXPECT_TRUE(f.h.cfg().SplitWidePhis());
    EXPECT_EQ(DumpIR(f.h.cfg()), "B0:\n"
                                 "B1:\n"
                                 "  t1 = op539\n"
                                 "  t2 = op539\n"
                                 "  t3 = op539\n"
                                 "  t4 = op539\n"
                                 "  t0 = op307 t1, t2, t3, t4\n"
                                 "B2:\n"
                                 "  t6 = op539\n"
                                 "  t7 = op539\n"
                                 "  t8 = op539\n"
                                 "  t9 = op539\n"
                                 "  t5 = op307 t6, t7, t8, t9\n"
                                 "B3:\n"
                                 "  t10 = op311 t1, t5\n"
                                 "  t14 = op311 t1, t6\n"
                                 "  t15 = op311 t2, t7\n"
                                 "  t16 = op311 t3, t8\n"
                                 "  t13 = op311 t4, t9\n"
                                 "  t11 = op307 t14, t15, t16, t13\n"
                                 "  t12 = op539 t11\n");
    EXPECT_EQ(f.reader->GetSrcOperand(0), value) << "the reader keeps its operand, now the join's";
    EXPECT_EQ(value->Definer()->opcode, SCOpCombine);
    EXPECT_TRUE(f.left->IsLinked()) << "the combines stay for the copy propagation";
    EXPECT_EQ(f.h.cfg().Verify(), "");
    EXPECT_FALSE(f.h.cfg().SplitWidePhis()) << "one-dword phis are not split again";
}

TEST(SplitWidePhisTest, NoChange) {
    for (Incoming incoming : {Incoming::PlainSecond, Incoming::ThreePartCombine, Incoming::EightBytes}) {
        DiamondFixture f(incoming);
        const std::string before = DumpIR(f.h.cfg());
        EXPECT_FALSE(f.h.cfg().SplitWidePhis()) << static_cast<int>(incoming);
        EXPECT_EQ(DumpIR(f.h.cfg()), before) << static_cast<int>(incoming);
    }
}

// The gather walks the list itself where no layout is current and keeps
// what it met as the graph's: the passes after it walk that layout, so it
// must hold every block in the list's order, whether there was none, a
// current one, or one the list has changed since (the arms swapped).
TEST(SplitWidePhisTest, TheLayoutAfterTheSplitFollowsTheList) {
    enum class Before { kNone, kCurrent, kStale };
    for (Before before : {Before::kNone, Before::kCurrent, Before::kStale}) {
        DiamondFixture f(Incoming::TwoCombines);
        SCCFG& cfg = f.h.cfg();
        if (before != Before::kNone) cfg.Layout();
        if (before == Before::kStale) cfg.MoveBlockBefore(f.b[2], f.b[1]);
        EXPECT_TRUE(cfg.SplitWidePhis()) << static_cast<int>(before);
        std::vector<SCBlock*> list, laidOut;
        for (SCBlock* x = cfg.FirstBlock(); x != nullptr; x = x->NextBlock()) list.push_back(x);
        cfg.Layout().Forward([&](SCBlock* x) { laidOut.push_back(x); });
        EXPECT_EQ(laidOut, list) << static_cast<int>(before);
        EXPECT_EQ(cfg.Verify(), "") << static_cast<int>(before);
    }
}

// A loop whose header's phi reads, across the back edge, the wide phi of
// the diamond in its body: the walk meets the header's phi first, before
// the body's split makes its source a combine, so it splits on a second
// round, its join after the header's last phi.
TEST(SplitWidePhisTest, AHeaderPhiSplitsOnceTheBodysPhiItReadsHasSplit) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(6, {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 1}, {1, 5}});
    auto combine = [&](SCBlock* block) {
        SCInst* c = h.Def(SCOpCombine, OPERAND_VECTOR_TEMP, 16);
        for (uint32_t k = 0; k < 4; ++k) c->SetSrcOperand(k, h.Add(block, h.Def(539))->GetDst(0));
        return h.Add(block, c);
    };
    SCInst* entry = combine(b[0]);
    SCInst* header = h.Add(b[1], h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
    SCInst* left = combine(b[2]);
    SCInst* right = combine(b[3]);
    SCInst* body = h.Add(b[4], h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
    body->SetSrcOperand(0, left->GetDst(0));
    body->SetSrcOperand(1, right->GetDst(0));
    header->SetSrcOperand(0, entry->GetDst(0));
    header->SetSrcOperand(1, body->GetDst(0));
    // A one-dword phi after the wide one: the join goes after it.
    SCInst* counter = h.Add(b[1], h.Def(SCOpPhi));
    counter->SetSrcOperand(0, entry->GetSrcOperand(0));
    counter->SetSrcOperand(1, left->GetSrcOperand(0));
    h.Add(b[5], h.Def(539, OPERAND_VECTOR_TEMP, 16))->SetSrcOperand(0, header->GetDst(0));
    EXPECT_TRUE(h.cfg().SplitWidePhis());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t1 = op539\n"
                               "  t2 = op539\n"
                               "  t3 = op539\n"
                               "  t4 = op539\n"
                               "  t0 = op307 t1, t2, t3, t4\n"
                               "B1:\n"
                               "  t24 = op311 t1, t20\n"
                               "  t25 = op311 t2, t21\n"
                               "  t26 = op311 t3, t22\n"
                               "  t23 = op311 t4, t19\n"
                               "  t17 = op311 t1, t7\n"
                               "  t5 = op307 t24, t25, t26, t23\n"
                               "B2:\n"
                               "  t7 = op539\n"
                               "  t8 = op539\n"
                               "  t9 = op539\n"
                               "  t10 = op539\n"
                               "  t6 = op307 t7, t8, t9, t10\n"
                               "B3:\n"
                               "  t12 = op539\n"
                               "  t13 = op539\n"
                               "  t14 = op539\n"
                               "  t15 = op539\n"
                               "  t11 = op307 t12, t13, t14, t15\n"
                               "B4:\n"
                               "  t20 = op311 t7, t12\n"
                               "  t21 = op311 t8, t13\n"
                               "  t22 = op311 t9, t14\n"
                               "  t19 = op311 t10, t15\n"
                               "  t16 = op307 t20, t21, t22, t19\n"
                               "B5:\n"
                               "  t18 = op539 t5\n");
    EXPECT_EQ(h.cfg().Verify(), "");
    EXPECT_FALSE(h.cfg().SplitWidePhis()) << "both phis split, nothing is left";
}

// Two diamonds one after the other, each join with a wide phi of its arms'
// combines, the second join moved above the first: the splits, and so the
// numbers of their parts, follow the list as it is when the pass runs,
// whether no layout was taken, one after the move, or one before it, whose
// order (the first join first) a gather down it would follow.
TEST(SplitWidePhisTest, TheSplitsFollowTheListWhateverLayoutWasTaken) {
    enum class Before { kNone, kCurrent, kStale };
    for (Before before : {Before::kNone, Before::kCurrent, Before::kStale}) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(7, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}, {3, 5}, {4, 6}, {5, 6}});
        auto combine = [&](SCBlock* block) {
            SCInst* c = h.Def(SCOpCombine, OPERAND_VECTOR_TEMP, 16);
            for (uint32_t k = 0; k < 4; ++k) c->SetSrcOperand(k, h.Add(block, h.Def(539))->GetDst(0));
            return h.Add(block, c);
        };
        for (int join : {3, 6}) {
            SCInst* left = combine(b[join - 2]);
            SCInst* right = combine(b[join - 1]);
            SCInst* phi = h.Add(b[join], h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
            phi->SetSrcOperand(0, left->GetDst(0));
            phi->SetSrcOperand(1, right->GetDst(0));
        }
        SCCFG& cfg = h.cfg();
        if (before == Before::kStale) cfg.Layout();
        cfg.MoveBlockBefore(b[6], b[3]);
        if (before == Before::kCurrent) cfg.Layout();
        EXPECT_TRUE(cfg.SplitWidePhis()) << static_cast<int>(before);
        // The second join's parts are numbered first.
        EXPECT_EQ(DumpInst(*b[6]->FirstInst()), "t23 = op311 t12, t17") << static_cast<int>(before);
        EXPECT_EQ(DumpInst(*b[3]->FirstInst()), "t27 = op311 t1, t6") << static_cast<int>(before);
        EXPECT_EQ(cfg.Verify(), "") << static_cast<int>(before);
    }
}

} // namespace

namespace {

// Three diamonds one after the other, joins 3, 6 and 9, each join with a
// reader; the first two joins hold a wide phi of their arms' combines, the
// third none yet (its arms' combines are made).
struct ThreeDiamonds {
    ThreeDiamonds() {
        b = h.Graph(10,
                    {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}, {3, 5}, {4, 6}, {5, 6}, {6, 7}, {6, 8}, {7, 9}, {8, 9}});
        for (int join : {3, 6, 9}) {
            SCInst* left = Combine(b[join - 2]);
            SCInst* right = Combine(b[join - 1]);
            SCInst* phi = h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16);
            phi->SetSrcOperand(0, left->GetDst(0));
            phi->SetSrcOperand(1, right->GetDst(0));
            phis.push_back(phi);
            if (join != 9) h.Add(b[join], phi);
            h.Add(b[join], h.Def(539, OPERAND_VECTOR_TEMP, 16))->SetSrcOperand(0, phi->GetDst(0));
        }
    }
    SCInst* Combine(SCBlock* block) {
        SCInst* c = h.Def(SCOpCombine, OPERAND_VECTOR_TEMP, 16);
        for (uint32_t k = 0; k < 4; ++k) c->SetSrcOperand(k, h.Add(block, h.Def(539))->GetDst(0));
        return h.Add(block, c);
    }
    // As the SSA steps' last walk lists them.
    void ListPhiBlocks() {
        ArenaVector<SCBlock*>& listed = h.cfg().StartPhiBlocks();
        for (SCBlock* x = h.cfg().FirstBlock(); x != nullptr; x = x->NextBlock())
            if (h.cfg().phisById.At(x->id) != 0) listed.PushBack(x);
        h.cfg().NotePhiBlocksListed();
    }
    IRTestHarness h;
    std::vector<SCBlock*> b;
    std::vector<SCInst*> phis;
};

// An edit between a listing and the pass, and whether the list is still
// current after it.
template <typename Fixture> struct ListEdit {
    const char* what;
    void (*edit)(Fixture&);
    bool listed;
};

// Each edit made to a graph `list` lists and to its twin, listed by none:
// the list is current on the listed one as the case says, and the splits
// match, part for part and number for number.
template <typename Fixture, size_t N, typename List, typename Current>
void ExpectSplitsAsTheUnlistedTwins(const ListEdit<Fixture> (&cases)[N], List list, Current current) {
    for (const ListEdit<Fixture>& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dumps[2];
        for (bool listed : {true, false}) {
            Fixture d;
            if (listed) list(d);
            c.edit(d);
            EXPECT_EQ(current(d), listed && c.listed);
            d.h.cfg().SplitWidePhis();
            dumps[listed] = DumpIR(d.h.cfg());
        }
        EXPECT_EQ(dumps[true], dumps[false]);
    }
}

// The blocks the SSA steps listed as holding phis are all the gather reads
// while no block came to hold its first phi and the list kept its blocks
// and order: the splits then match, part for part and number for number,
// those of a twin graph no list was made for, whose gather walks the list,
// whatever edit came between the listing and the pass.
TEST(SplitWidePhisTest, TheListedPhiBlocksServeOnlyWhileNoBlockGainedAPhi) {
    const ListEdit<ThreeDiamonds> cases[] = {
        {"nothing", [](ThreeDiamonds&) {}, true},
        {"a phi taken out of a listed block", [](ThreeDiamonds& d) { d.b[3]->Unlink(d.phis[0]); }, true},
        {"a phi put into a block that held none", [](ThreeDiamonds& d) { d.b[9]->Prepend(d.phis[2]); }, false},
        {"a phi moved into a block that held none",
         [](ThreeDiamonds& d) { SCBlock::MoveBefore(d.b[6], d.phis[1], d.b[9], d.b[9]->FirstInst()); }, false},
        {"a listed block moved", [](ThreeDiamonds& d) { d.h.cfg().MoveBlockBefore(d.b[6], d.b[3]); }, false},
        {"a block put in", [](ThreeDiamonds& d) { d.h.cfg().NewBlockAfter(d.b[0]); }, false},
    };
    ExpectSplitsAsTheUnlistedTwins(
        cases, [](ThreeDiamonds& d) { d.ListPhiBlocks(); },
        [](ThreeDiamonds& d) { return d.h.cfg().PhiBlocks() != nullptr; });
}

// Three diamonds as above, and in the third join three phis not yet wide
// that one edit each makes wide: one four bytes wide, one with one source,
// one with three; all read the third join's combines.
struct NearlyWide : ThreeDiamonds {
    NearlyWide() {
        SCOperand* left = phis[2]->GetSrcOperand(0);
        SCOperand* right = phis[2]->GetSrcOperand(1);
        triple = Lead(h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
        for (uint32_t k = 0; k < 3; ++k) triple->SetSrcOperand(k, k == 1 ? right : left);
        lone = Lead(h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
        lone->SetSrcOperand(0, left);
        narrow = Lead(h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 4));
        narrow->SetSrcOperand(0, left);
        narrow->SetSrcOperand(1, right);
    }
    // Phis lead their block.
    SCInst* Lead(SCInst* phi) {
        b[9]->Prepend(phi);
        return phi;
    }
    SCInst* FreshWidePhi() {
        SCInst* phi = h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16);
        phi->SetSrcOperand(0, phis[0]->GetSrcOperand(0));
        phi->SetSrcOperand(1, phis[0]->GetSrcOperand(1));
        return phi;
    }
    SCInst* narrow;
    SCInst* lone;
    SCInst* triple;
};

// The wide phis the SSA steps listed are all the splits read while no phi
// was linked, unlinked or moved, given a destination or had its source
// slots grown or shrunk, and the list kept its blocks and order: the splits
// then match, part for part and number for number, those of a twin graph no
// list was made for, whatever edit came between the listing and the pass.
// A listed phi made narrower in place, or left with no destination by
// another instruction taking it over (no edit the list hears of), is left
// as the twin leaves it.
TEST(SplitWidePhisTest, TheListedWidePhisServeOnlyWhileNoPhiWasEdited) {
    const ListEdit<NearlyWide> cases[] = {
        {"nothing", [](NearlyWide&) {}, true},
        {"a listed phi taken out", [](NearlyWide& d) { d.b[3]->Unlink(d.phis[0]); }, false},
        {"a wide phi put before a listed one", [](NearlyWide& d) { d.b[3]->Prepend(d.FreshWidePhi()); }, false},
        {"a listed phi moved to another block holding phis",
         [](NearlyWide& d) { SCBlock::MoveBefore(d.b[3], d.phis[0], d.b[6], d.b[6]->FirstInst()); }, false},
        {"a listed block moved", [](NearlyWide& d) { d.h.cfg().MoveBlockBefore(d.b[6], d.b[3]); }, false},
        {"a block put in", [](NearlyWide& d) { d.h.cfg().NewBlockAfter(d.b[0]); }, false},
        {"a phi given a wide destination",
         [](NearlyWide& d) { d.narrow->SetDst(0, OPERAND_VECTOR_TEMP, d.narrow->GetDst(0)->number, 16); }, false},
        {"a phi given its second source", [](NearlyWide& d) { d.lone->SetSrcOperand(1, d.phis[2]->GetSrcOperand(1)); },
         false},
        {"a phi's third source taken out", [](NearlyWide& d) { d.triple->RemoveSrc(2); }, false},
        {"a phi's source replaced in its slot",
         [](NearlyWide& d) { d.phis[1]->SetSrcOperand(1, d.phis[0]->GetSrcOperand(1)); }, true},
        {"another instruction's destination and slots edited",
         [](NearlyWide& d) {
             SCInst* reader = d.phis[0]->NextInBlock();
             reader->SetDst(0, OPERAND_VECTOR_TEMP, reader->GetDst(0)->number, 16);
             reader->SetSrcOperand(2, d.phis[0]->GetSrcOperand(0));
         },
         true},
        {"a phi outside the blocks edited", [](NearlyWide& d) { d.FreshWidePhi()->SetSrcOperand(2, nullptr); }, true},
        {"a listed phi narrowed in place", [](NearlyWide& d) { d.phis[1]->GetDst(0)->size = 8; }, true},
        {"a listed phi's destination taken by another instruction",
         [](NearlyWide& d) { d.h.Def(539)->SetDstOperand(0, d.phis[1]->GetDst(0)); }, true},
    };
    ExpectSplitsAsTheUnlistedTwins(
        cases, [](NearlyWide& d) { ListWidePhis(d.h.cfg()); },
        [](NearlyWide& d) { return d.h.cfg().WidePhis() != nullptr; });
}

} // namespace

namespace {

enum class GatherPath { kListedPhis, kListed, kLayout, kWalk };

// Diamonds one after the other: diamond k (from 0) is blocks 3k to 3k + 3,
// its join the entry of the next.
std::vector<SCBlock*> DiamondChain(IRTestHarness& h, int joins) {
    std::vector<std::pair<int, int>> edges;
    for (int k = 0; k < joins; ++k)
        for (std::pair<int, int> e : {std::pair{0, 1}, {0, 2}, {1, 3}, {2, 3}})
            edges.emplace_back(3 * k + e.first, 3 * k + e.second);
    return h.Graph(3 * joins + 1, edges);
}

SCInst* FourPartCombine(IRTestHarness& h, SCBlock* block) {
    SCInst* c = h.Def(SCOpCombine, OPERAND_VECTOR_TEMP, 16);
    for (uint32_t k = 0; k < 4; ++k) c->SetSrcOperand(k, h.Add(block, h.Def(539))->GetDst(0));
    return h.Add(block, c);
}

// Sets the graph up for the gather to take the path, then splits: the
// wide phis or the blocks holding phis listed as the SSA steps' last walk
// lists them, a current layout, or neither (a walk of the list). Whether any phi split on
// that path.
bool SplitOnPath(SCCFG& cfg, GatherPath path) {
    if (path == GatherPath::kListedPhis) {
        ListWidePhis(cfg);
    } else if (path == GatherPath::kListed) {
        ArenaVector<SCBlock*>& listed = cfg.StartPhiBlocks();
        for (SCBlock* x = cfg.FirstBlock(); x != nullptr; x = x->NextBlock())
            if (cfg.phisById.At(x->id) != 0) listed.PushBack(x);
        cfg.NotePhiBlocksListed();
    } else if (path == GatherPath::kLayout) {
        cfg.Layout();
    }
    if ((cfg.WidePhis() != nullptr) != (path == GatherPath::kListedPhis) ||
        (cfg.PhiBlocks() != nullptr) != (path == GatherPath::kListed)) {
        ADD_FAILURE() << "the gather would take another path";
        return false;
    }
    return cfg.SplitWidePhis();
}

// Forty diamonds one after the other, more blocks than the gather reads
// ahead; join k holds k % 6 wide phis of its arms' combines (more than the
// read-ahead follows in a block), behind a one-dword phi where k is odd.
// Each path of the gather (the listed wide phis, the listed blocks, a
// current layout, a walk of the list) reads every phi of every block, to the last of the list.
TEST(SplitWidePhisTest, EveryPathReadsEveryPhiOfManyBlocksHoldingMany) {
    constexpr int kJoins = 40;
    std::string dumps[4];
    for (GatherPath path : {GatherPath::kListedPhis, GatherPath::kListed, GatherPath::kLayout, GatherPath::kWalk}) {
        SCOPED_TRACE(static_cast<int>(path));
        IRTestHarness h;
        std::vector<SCBlock*> b = DiamondChain(h, kJoins);
        uint32_t wide = 0;
        for (int k = 1; k <= kJoins; ++k) {
            SCBlock* join = b[3 * k];
            if (k % 2 == 1) {
                SCInst* small = h.Add(join, h.Def(SCOpPhi));
                small->SetSrcOperand(0, h.Add(b[3 * k - 2], h.Def(539))->GetDst(0));
                small->SetSrcOperand(1, h.Add(b[3 * k - 1], h.Def(539))->GetDst(0));
            }
            for (int p = 0; p < k % 6; ++p, ++wide) {
                SCInst* left = FourPartCombine(h, b[3 * k - 2]);
                SCInst* right = FourPartCombine(h, b[3 * k - 1]);
                SCInst* phi = h.Add(join, h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
                phi->SetSrcOperand(0, left->GetDst(0));
                phi->SetSrcOperand(1, right->GetDst(0));
            }
        }
        SCCFG& cfg = h.cfg();
        ASSERT_TRUE(SplitOnPath(cfg, path));
        uint32_t parts = 0, leftWide = 0;
        for (SCBlock* x = cfg.FirstBlock(); x != nullptr; x = x->NextBlock())
            for (SCInst* i = x->FirstInst(); i != nullptr && i->IsPhi(); i = i->NextInBlock()) {
                parts += i->GetDst(0)->size == 4;
                leftWide += i->GetDst(0)->size == 16;
            }
        EXPECT_EQ(leftWide, 0u);
        EXPECT_EQ(parts, 4 * wide + kJoins / 2);
        EXPECT_EQ(cfg.Verify(), "");
        dumps[static_cast<int>(path)] = DumpIR(cfg);
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_EQ(dumps[0], dumps[2]);
    EXPECT_EQ(dumps[0], dumps[3]);
}

// A chain of diamonds, longer than the splits follow the gather behind it:
// join k's wide phi reads the wide phi of join k - 1 where k % 5 == 0, and a
// plain value where k % 7 == 0, else its arms' combines. A phi reading a
// plain value stays wide, and so does one reading such a phi; every other
// splits in the round that meets it, in the list's order (its parts then
// numbered after those of every join before it), whichever path the
// gather takes and however many phis wait behind it unsplit.
TEST(SplitWidePhisTest, ChainedPhisSplitInTheListsOrderAsTheGatherGoes) {
    constexpr int kJoins = 40;
    for (GatherPath path : {GatherPath::kListedPhis, GatherPath::kListed, GatherPath::kLayout, GatherPath::kWalk}) {
        SCOPED_TRACE(static_cast<int>(path));
        IRTestHarness h;
        std::vector<SCBlock*> b = DiamondChain(h, kJoins);
        std::vector<SCInst*> phis;
        std::vector<bool> splits;
        for (int k = 1; k <= kJoins; ++k) {
            SCInst* phi = h.Add(b[3 * k], h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
            const bool chained = k % 5 == 0;
            const bool plain = k % 7 == 0;
            phi->SetSrcOperand(0, chained ? phis.back()->GetDst(0) : FourPartCombine(h, b[3 * k - 2])->GetDst(0));
            phi->SetSrcOperand(1, plain ? h.Add(b[3 * k - 1], h.Def(539, OPERAND_VECTOR_TEMP, 16))->GetDst(0)
                                        : FourPartCombine(h, b[3 * k - 1])->GetDst(0));
            h.Add(b[3 * k], h.Def(539, OPERAND_VECTOR_TEMP, 16))->SetSrcOperand(0, phi->GetDst(0));
            splits.push_back(!plain && (!chained || splits.back()));
            phis.push_back(phi);
        }
        SCCFG& cfg = h.cfg();
        ASSERT_TRUE(SplitOnPath(cfg, path));
        int32_t lastPart = -1;
        for (int k = 1; k <= kJoins; ++k) {
            SCInst* first = b[3 * k]->FirstInst();
            ASSERT_TRUE(first != nullptr && first->IsPhi()) << k;
            EXPECT_EQ(first->GetDst(0)->size, splits[k - 1] ? 4 : 16) << k;
            if (!splits[k - 1]) continue;
            // The join's last part is the split phi itself, numbered first.
            EXPECT_GT(phis[k - 1]->GetDst(0)->number, lastPart) << k;
            lastPart = first->GetDst(0)->number;
        }
        EXPECT_EQ(cfg.Verify(), "");
    }
}

// A loop whose header holds more wide phis than the splits trail the
// gather by, each reading a combine from the entry and, across the back
// edge, one of as many wide phis of the diamond in the body. The splits
// that follow the gather meet the header's phis first and leave them wide
// (their sources are phis yet), to split on the second round once the
// body's have; and a block's phis split only once the gather has read its
// last, after which every join goes.
TEST(SplitWidePhisTest, AHeaderWithMorePhisThanTheSplitsTrailBySplitsOnTheSecondRound) {
    constexpr int kWide = 20;
    for (GatherPath path : {GatherPath::kListedPhis, GatherPath::kListed, GatherPath::kLayout, GatherPath::kWalk}) {
        SCOPED_TRACE(static_cast<int>(path));
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(6, {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 1}, {1, 5}});
        std::vector<SCInst*> headers, bodies;
        for (int k = 0; k < kWide; ++k) {
            SCInst* header = h.Add(b[1], h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
            header->SetSrcOperand(0, FourPartCombine(h, b[0])->GetDst(0));
            SCInst* body = h.Add(b[4], h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
            body->SetSrcOperand(0, FourPartCombine(h, b[2])->GetDst(0));
            body->SetSrcOperand(1, FourPartCombine(h, b[3])->GetDst(0));
            header->SetSrcOperand(1, body->GetDst(0));
            h.Add(b[5], h.Def(539, OPERAND_VECTOR_TEMP, 16))->SetSrcOperand(0, header->GetDst(0));
            headers.push_back(header);
            bodies.push_back(body);
        }
        SCCFG& cfg = h.cfg();
        ASSERT_TRUE(SplitOnPath(cfg, path));
        int32_t lastBody = -1;
        for (SCInst* body : bodies) lastBody = std::max(lastBody, body->GetDst(0)->number);
        for (int k = 0; k < kWide; ++k) {
            EXPECT_EQ(headers[k]->GetDst(0)->size, 4) << k;
            EXPECT_EQ(bodies[k]->GetDst(0)->size, 4) << k;
            EXPECT_GT(headers[k]->GetDst(0)->number, lastBody) << k << ": a header phi split on the first round";
        }
        for (SCBlock* x : {b[1], b[4]}) {
            SCInst* inst = x->FirstInst();
            for (int k = 0; k < 4 * kWide; ++k, inst = inst->NextInBlock())
                ASSERT_TRUE(inst != nullptr && inst->IsPhi() && inst->GetDst(0)->size == 4) << x->id << " " << k;
            for (int k = 0; k < kWide; ++k, inst = inst->NextInBlock())
                ASSERT_TRUE(inst != nullptr && inst->opcode == SCOpCombine) << x->id << " " << k;
        }
        EXPECT_EQ(cfg.Verify(), "");
        EXPECT_FALSE(cfg.SplitWidePhis()) << "every phi split, nothing is left";
    }
}

} // namespace

namespace {

// One join holding `n` wide phis, the first source of each a four-part
// combine; the second is one too where k % 3 == 0, a three-part combine
// (its slots inside its record) where k % 3 == 1, and a plain value
// otherwise. The splits ask ahead, at several distances, for what the
// phis after them read: every length from one to well past the farthest
// (so each distance is met shorter, as long and one longer) splits exactly
// the phis of two four-part combines, each once.
TEST(SplitWidePhisTest, ListsOfEveryLengthAroundTheReadAheadSplitJustTheirSplittablePhis) {
    constexpr int kLongest = 64;
    for (GatherPath path : {GatherPath::kListedPhis, GatherPath::kWalk})
        for (int n = 1; n <= kLongest; ++n) {
            SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << ", " << n << " phis");
            IRTestHarness h;
            std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
            std::vector<SCInst*> phis;
            for (int k = 0; k < n; ++k) {
                SCInst* second = nullptr;
                if (k % 3 == 0) {
                    second = FourPartCombine(h, b[2]);
                } else if (k % 3 == 1) {
                    second = h.Def(SCOpCombine, OPERAND_VECTOR_TEMP, 16);
                    for (uint32_t s = 0; s < 3; ++s) second->SetSrcOperand(s, h.Add(b[2], h.Def(539))->GetDst(0));
                    h.Add(b[2], second);
                } else {
                    second = h.Add(b[2], h.Def(539, OPERAND_VECTOR_TEMP, 16));
                }
                SCInst* phi = h.Add(b[3], h.Def(SCOpPhi, OPERAND_VECTOR_TEMP, 16));
                phi->SetSrcOperand(0, FourPartCombine(h, b[1])->GetDst(0));
                phi->SetSrcOperand(1, second->GetDst(0));
                phis.push_back(phi);
            }
            SCCFG& cfg = h.cfg();
            ASSERT_TRUE(SplitOnPath(cfg, path));
            uint32_t parts = 0, wide = 0, joins = 0;
            for (SCInst* i = b[3]->FirstInst(); i != nullptr; i = i->NextInBlock()) {
                if (i->IsPhi()) {
                    parts += i->GetDst(0)->size == 4;
                    wide += i->GetDst(0)->size == 16;
                } else {
                    joins += i->opcode == SCOpCombine;
                }
            }
            const uint32_t splittable = static_cast<uint32_t>((n + 2) / 3);
            for (int k = 0; k < n; ++k) EXPECT_EQ(phis[k]->GetDst(0)->size, k % 3 == 0 ? 4 : 16) << k;
            EXPECT_EQ(parts, 4 * splittable);
            EXPECT_EQ(wide, static_cast<uint32_t>(n) - splittable);
            EXPECT_EQ(joins, splittable);
            EXPECT_EQ(cfg.Verify(), "");
            EXPECT_FALSE(cfg.SplitWidePhis()) << "what is left stays as it is";
        }
}

} // namespace
