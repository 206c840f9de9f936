// Lane masks that give short encodings become VCC before allocation: a
// compare whose readers are selects in its segment writes VCC and they read
// it there; a mask read in another segment, or one that another VCC write
// would overwrite before its last reader, stays a temporary.
#include "IRTestHarness.h"
#include "SCKeptPostOrder.h"
#include "SCOpcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kMove = 824;
constexpr uint32_t kCompare = 604;
constexpr uint32_t kSelect = 609;
constexpr uint32_t kAddCarryOut = 537;
constexpr uint32_t kAddCarryIn = 536;
constexpr uint32_t kLaneMaskMove = 448;
constexpr uint32_t kScalarLoad = 426;
constexpr uint32_t kBranchOnMask = 380;
constexpr uint32_t kPhi = 311;
constexpr uint32_t kOptionLoadBlocksBranchMask = 109;

// Fails the test when a VCC value defined in a block is read after another
// write of VCC in that block (the compiler's own check of the allocation).
void ExpectVccReadersSeeTheirValue(SCCFG& cfg) { EXPECT_EQ(cfg.VerifyVccReaders(), ""); }

class VccAllocationTest : public ::testing::Test {
protected:
    explicit VccAllocationTest(uint32_t chip = IRTestHarness::kChipFamily7) : h(chip) {}

    SCInst* Move(SCBlock* b, uint32_t value) {
        SCInst* inst = h.Def(kMove);
        inst->SetSrcImmed(0, value);
        return h.Add(b, inst);
    }
    SCInst* Compare(SCBlock* b, SCInst* x, SCInst* y) {
        SCInst* inst = h.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8);
        inst->SetSrcOperand(0, x->GetDst(0));
        inst->SetSrcOperand(1, y->GetDst(0));
        return h.Add(b, inst);
    }
    SCInst* Select(SCBlock* b, SCInst* mask, SCInst* x, SCInst* y) {
        SCInst* inst = h.Def(kSelect);
        inst->SetSrcOperand(0, x->GetDst(0));
        inst->SetSrcOperand(1, y->GetDst(0));
        inst->SetSrcOperand(2, mask->GetDst(0));
        return h.Add(b, inst);
    }
    SCInst* Branch(SCBlock* b, SCInst* mask) {
        SCInst* inst = h.Def(kBranchOnMask);
        inst->SetSrcOperand(0, mask->GetDst(0));
        return h.Add(b, inst);
    }
    SCInst* ScalarLoad(SCBlock* b) {
        SCInst* inst = h.Add(b, h.Def(kScalarLoad, OPERAND_SCALAR_TEMP, 4));
        EXPECT_TRUE(inst->IsLoad() && inst->IsScalarInst() && inst->IsMemory()) << DumpInst(*inst);
        return inst;
    }

    // Two compares of x and y in one block whose lives overlap, one read by
    // two selects and the other by one between them.
    struct Overlap {
        SCInst* x;
        SCInst* often;
        SCInst* once;
    };
    Overlap OverlappingMasks() {
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* x = Move(b, 1);
        SCInst* y = Move(b, 2);
        SCInst* often = Compare(b, x, y);
        SCInst* once = Compare(b, y, x);
        Select(b, often, x, y);
        Select(b, once, x, y);
        Select(b, often, y, x);
        return {x, often, once};
    }
    void ExpectTheOftenReadMaskWins(const Overlap& masks) {
        EXPECT_TRUE(h.cfg().AllocateVcc());
        EXPECT_EQ(masks.often->GetDst(0)->kind, OPERAND_VCC);
        EXPECT_EQ(masks.once->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
        ExpectVccReadersSeeTheirValue(h.cfg());
    }

    IRTestHarness h;
};

TEST_F(VccAllocationTest, ACompareReadBySelectsInItsSegmentWritesVcc) {
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* x = Move(b, 1);
    SCInst* y = Move(b, 2);
    SCInst* mask = Compare(b, x, y);
    SCInst* first = Select(b, mask, x, y);
    SCInst* second = Select(b, mask, y, x);
    EXPECT_TRUE(h.cfg().AllocateVcc());
    EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_VCC);
    EXPECT_EQ(first->GetSrcOperand(2)->kind, OPERAND_VCC);
    EXPECT_EQ(second->GetSrcOperand(2)->kind, OPERAND_VCC);
    EXPECT_TRUE(h.cfg().flagWord.test(8));
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// Of two masks whose lives overlap the one with more readers takes VCC; the
// other stays a temporary, and no reader sees the wrong value.
TEST_F(VccAllocationTest, OfOverlappingMasksTheOneWithMoreReadersWins) {
    const Overlap masks = OverlappingMasks();
    ExpectTheOftenReadMaskWins(masks);
}

// A mask read by three selects only after many other masks were made and
// read once each, more than the one block's share of the filter of
// recorded operands holds: the first mask's reads are still found (it
// takes VCC), and the others, read less, stay temporaries.
TEST_F(VccAllocationTest, AMaskReadPastManyLaterMasksKeepsItsReads) {
    constexpr int kLater = 40;
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* x = Move(b, 1);
    SCInst* y = Move(b, 2);
    SCInst* often = Compare(b, x, y);
    std::vector<SCInst*> later;
    for (int i = 0; i < kLater; ++i) {
        later.push_back(Compare(b, y, x));
        Select(b, later.back(), x, y);
    }
    for (int r = 0; r < 3; ++r) Select(b, often, x, y);
    EXPECT_TRUE(h.cfg().AllocateVcc());
    EXPECT_EQ(often->GetDst(0)->kind, OPERAND_VCC);
    for (int i = 0; i < kLater; ++i) EXPECT_EQ(later[i]->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP) << "mask " << i;
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// The records of the masks are found through the operands' pass slots: a
// slot another pass left set names the first record, on a mask defined
// after it and on a value the selects read, and neither is taken for that
// record (the mask read once would replace it, the value's reads would
// count for it). Every slot is clear afterwards.
TEST_F(VccAllocationTest, APassSlotLeftSetNamesNoMasksRecord) {
    const Overlap masks = OverlappingMasks();
    void* const stale = reinterpret_cast<void*>(uintptr_t{1});
    masks.once->GetDst(0)->passData = stale;
    masks.x->GetDst(0)->passData = stale;
    ExpectTheOftenReadMaskWins(masks);
    EXPECT_EQ(masks.often->GetDst(0)->passData, nullptr);
    EXPECT_EQ(masks.once->GetDst(0)->passData, nullptr);
}

// Read in another block (no single fall-through edge joins them), and with
// an add writing its carry to VCC between the compare and its reader, the
// mask stays a temporary; the add without a carry destination gets VCC.
TEST_F(VccAllocationTest, MasksOutsideTheirSegmentOrAcrossAVccWriteStayTemporaries) {
    std::vector<SCBlock*> g = h.Graph(2, {{0, 1}});
    SCInst* x = Move(g[0], 1);
    SCInst* y = Move(g[0], 2);
    SCInst* elsewhere = Compare(g[0], x, y);
    SCInst* across = Compare(g[0], y, x);
    SCInst* add = h.Def(kAddCarryOut);
    add->SetSrcOperand(0, x->GetDst(0));
    add->SetSrcOperand(1, y->GetDst(0));
    h.Add(g[0], add);
    Select(g[0], across, x, y);
    Select(g[1], elsewhere, x, y);
    h.cfg().AllocateVcc();
    EXPECT_EQ(elsewhere->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
    EXPECT_EQ(across->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
    bool carry = false;
    for (uint32_t d = 0; d < add->GetDstCount(); ++d)
        carry = carry || (add->GetDst(d) != nullptr && add->GetDst(d)->kind == OPERAND_VCC);
    EXPECT_TRUE(carry) << DumpInst(*add);
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// A phi reads its sources at the ends of its predecessors: a mask a select
// reads and then a phi, with a write of VCC between them, stays a
// temporary, whether the phi joins an if-else (walked after the mask) or
// heads a loop whose body defines the mask (walked before it).
struct PhiCase {
    const char* name;
    std::vector<std::pair<int, int>> edges;
    int maskBlock, otherBlock, phiBlock;
};
void PrintTo(const PhiCase& c, std::ostream* os) { *os << c.name; }
class VccAllocationPhiTest : public VccAllocationTest, public ::testing::WithParamInterface<PhiCase> {};

TEST_P(VccAllocationPhiTest, AMaskAPhiReadsPastAVccWriteStaysATemporary) {
    const PhiCase& c = GetParam();
    const std::vector<SCBlock*> g = h.Graph(4, c.edges);
    SCInst* x = Move(g[c.maskBlock], 1);
    SCInst* y = Move(g[c.maskBlock], 2);
    SCInst* mask = Compare(g[c.maskBlock], x, y);
    Select(g[c.maskBlock], mask, x, y);
    SCInst* add = h.Def(kAddCarryOut); // its carry gets VCC
    add->SetSrcOperand(0, x->GetDst(0));
    add->SetSrcOperand(1, y->GetDst(0));
    h.Add(g[c.maskBlock], add);
    SCInst* other = Compare(g[c.otherBlock], Move(g[c.otherBlock], 3), Move(g[c.otherBlock], 4));
    SCInst* phi = h.Def(kPhi, OPERAND_LANE_MASK_TEMP, 8);
    phi->SetSrcOperand(0, mask->GetDst(0));
    phi->SetSrcOperand(1, other->GetDst(0));
    h.Add(g[c.phiBlock], phi);
    h.cfg().AllocateVcc();
    EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP) << DumpIR(h.cfg());
    EXPECT_EQ(phi->GetSrcOperand(0), mask->GetDst(0));
    ExpectVccReadersSeeTheirValue(h.cfg());
}

INSTANTIATE_TEST_SUITE_P(Joins, VccAllocationPhiTest,
                         ::testing::Values(PhiCase{"IfElseJoin", {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, 1, 2, 3},
                                           PhiCase{"LoopHead", {{0, 1}, {1, 2}, {2, 1}, {2, 3}}, 2, 0, 1}),
                         [](const ::testing::TestParamInfo<PhiCase>& info) { return std::string(info.param.name); });

// A segment that defines no mask lies between two that do: each of theirs
// still takes VCC, and the one between is left as it was.
TEST_F(VccAllocationTest, MasksOnBothSidesOfASegmentWithoutOneTakeVcc) {
    std::vector<SCBlock*> g = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    std::vector<SCInst*> masks;
    for (int b : {0, 3}) {
        SCInst* x = Move(g[b], 1);
        SCInst* y = Move(g[b], 2);
        masks.push_back(Compare(g[b], x, y));
        Select(g[b], masks.back(), x, y);
    }
    for (int b : {1, 2}) Move(g[b], 3);
    EXPECT_TRUE(h.cfg().AllocateVcc());
    for (SCInst* mask : masks) EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_VCC) << DumpInst(*mask);
    for (int b : {1, 2}) EXPECT_EQ(g[b]->FirstInst()->GetDst(0)->kind, OPERAND_VECTOR_TEMP);
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// Blocks joined by a single fall-through edge are one segment: a mask its
// first block defines or only its second does, read in the second, takes
// VCC (segments 0-1 and 2-3; block 2 defines no mask).
TEST_F(VccAllocationTest, AMaskInAnyBlockOfALongerSegmentTakesVcc) {
    std::vector<SCBlock*> g = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    SCBlock::AddAltSuccessor(g[0], g[1]);
    SCBlock::AddAltSuccessor(g[2], g[3]);
    std::vector<SCInst*> masks;
    for (const int defined : {0, 3}) {
        const int first = defined & ~1;
        SCInst* x = Move(g[first], 1);
        SCInst* y = Move(g[first], 2);
        masks.push_back(Compare(g[defined], x, y));
        Select(g[first + 1], masks.back(), x, y);
    }
    EXPECT_TRUE(h.cfg().AllocateVcc());
    for (SCInst* mask : masks) EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_VCC) << DumpInst(*mask);
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// The blocks are walked in the order an earlier pass kept while no edge
// changed since, and in the walk's own once one did. A mask the first
// block defines for the second takes VCC in the walk's order; in a kept
// order with the reader first, the one walked as long as it stands, the
// reader comes before any record of the mask and it stays a temporary.
// Once wave control flow is lowered the allocation walks the layout edges:
// an order kept over the plain ones is not theirs.
TEST(VccAllocationKeptOrder, AKeptOrderIsWalkedOnlyWhileNoEdgeChanged) {
    struct Case {
        const char* name;
        bool readerFirst;
        bool edgeEditedSince;
        bool lowered;
        bool keptOverAlternate;
        bool vcc;
    };
    const Case cases[] = {
        {"the walk's order kept", false, false, false, true, true},
        {"the reader first, kept", true, false, false, true, false},
        {"the reader first, an edge edited since", true, true, false, true, true},
        {"the reader first, kept over the layout edges, lowered", true, false, true, true, false},
        {"the reader first, kept over the plain edges, lowered", true, false, true, false, true},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        SCCFG& cfg = h.cfg();
        std::vector<SCBlock*> g = h.Graph(2, {{0, 1}});
        SCBlock::AddAltSuccessor(g[0], g[1]);
        if (c.lowered) cfg.flagWord.set(SCCFG::kStateWaveLowered);
        SCInst* x = h.Add(g[0], h.Def(kMove));
        x->SetSrcImmed(0, 1);
        SCInst* y = h.Add(g[0], h.Def(kMove));
        y->SetSrcImmed(0, 2);
        SCInst* mask = h.Add(g[0], h.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8));
        mask->SetSrcOperand(0, x->GetDst(0));
        mask->SetSrcOperand(1, y->GetDst(0));
        SCInst* select = h.Add(g[1], h.Def(kSelect));
        select->SetSrcOperand(0, x->GetDst(0));
        select->SetSrcOperand(1, y->GetDst(0));
        select->SetSrcOperand(2, mask->GetDst(0));
        ArenaVector<SCBlock*>& kept = cfg.KeptPostOrder().Start(2);
        kept.PushBack(g[c.readerFirst ? 1 : 0]);
        kept.PushBack(g[c.readerFirst ? 0 : 1]);
        cfg.KeptPostOrder().Keep(cfg, c.keptOverAlternate);
        if (c.edgeEditedSince) {
            // Taken out and put back: the same graph, two edits later.
            g[0]->RemoveSuccessor(g[1]);
            SCBlock::AddSuccessor(g[0], g[1]);
        }
        cfg.AllocateVcc();
        EXPECT_EQ(mask->GetDst(0)->kind, c.vcc ? OPERAND_VCC : OPERAND_LANE_MASK_TEMP) << c.name;
        ExpectVccReadersSeeTheirValue(cfg);
    }
}

// Keeps the order a walk of the layout edges gives now, as the float modes
// leave it, with each block's edge marks or without.
void KeepTheWalk(IRTestHarness& h, bool withMarks) {
    SCCFG& cfg = h.cfg();
    ArenaVector<SCBlock*> post(&ir::PassArena(h.compiler()));
    SCCFG::CollectPostOrderAll(true, cfg, post, false);
    ArenaVector<SCBlock*>& order = cfg.KeptPostOrder().Start(post.Size());
    ArenaVector<uint8_t>& marks = cfg.KeptPostOrder().SingleEdgesToFill();
    for (uint32_t i = post.Size(); i-- > 0;) {
        SCBlock* b = post.At(i);
        order.PushBack(b);
        if (withMarks) marks.PushBack(SCKeptPostOrder::SingleEdgesOf(b->AltSuccessorCount(), b->AltPredecessorCount()));
    }
    cfg.KeptPostOrder().Keep(cfg, true);
}

// A compare in block `definer` read by a select in block `reader`.
SCInst* MaskReadIn(IRTestHarness& h, SCBlock* definer, SCBlock* reader) {
    SCInst* x = h.Add(definer, h.Def(kMove));
    x->SetSrcImmed(0, 1);
    SCInst* y = h.Add(definer, h.Def(kMove));
    y->SetSrcImmed(0, 2);
    SCInst* mask = h.Add(definer, h.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8));
    mask->SetSrcOperand(0, x->GetDst(0));
    mask->SetSrcOperand(1, y->GetDst(0));
    SCInst* select = h.Add(reader, h.Def(kSelect));
    select->SetSrcOperand(0, x->GetDst(0));
    select->SetSrcOperand(1, y->GetDst(0));
    select->SetSrcOperand(2, mask->GetDst(0));
    return mask;
}

// A segment runs on while a block has one layout edge out and the next in
// the walk one in. Read from the kept order's marks of each block, the
// allocation matches the one that counts the edges itself (an order kept
// without marks, or none kept): a mask read in the next block takes VCC
// only where that block continues the segment of its definer. A layout
// edge added or taken away once the order was kept drops the marks with
// the order: the segments are those of the edges as they stand (a second
// edge into the reader ends the one the marks ran on; the definer's other
// edge out taken away, a branch gone, makes one the marks ended).
TEST(VccAllocationKeptOrder, TheKeptEdgeMarksEndSegmentsAsTheEdgeCountsDo) {
    enum class Edit { kNone, kAdded, kTakenAway };
    struct Case {
        const char* name;
        int blocks;
        std::vector<std::pair<int, int>> edges;
        int definer;
        int reader;
        bool vcc;
        Edit edit = Edit::kNone;
        std::pair<int, int> edited = {0, 0};
    };
    const Case cases[] = {
        {"a chain", 3, {{0, 1}, {1, 2}}, 0, 1, true},
        {"the definer branches", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, 0, 1, false},
        {"the reader joins", 3, {{0, 1}, {1, 2}, {0, 2}}, 1, 2, false},
        {"the reader branches", 4, {{0, 1}, {1, 2}, {1, 3}}, 0, 1, true},
        {"the definer joins", 4, {{0, 1}, {0, 2}, {1, 2}, {2, 3}}, 2, 3, true},
        {"a second edge into the reader since", 3, {{0, 1}, {1, 2}}, 1, 2, false, Edit::kAdded, {0, 2}},
        {"a branch gone since", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, 0, 1, true, Edit::kTakenAway, {0, 2}},
    };
    enum class Kept { kWithMarks, kWithoutMarks, kNone };
    for (const Case& c : cases)
        for (Kept kept : {Kept::kWithMarks, Kept::kWithoutMarks, Kept::kNone}) {
            IRTestHarness h;
            SCCFG& cfg = h.cfg();
            std::vector<SCBlock*> g = h.Graph(c.blocks, c.edges);
            for (const auto& [from, to] : c.edges) SCBlock::AddAltSuccessor(g[from], g[to]);
            cfg.flagWord.set(SCCFG::kStateWaveLowered);
            SCInst* mask = MaskReadIn(h, g[c.definer], g[c.reader]);
            if (kept != Kept::kNone) {
                KeepTheWalk(h, kept == Kept::kWithMarks);
                ASSERT_EQ(cfg.KeptPostOrder().SingleEdges() != nullptr, kept == Kept::kWithMarks) << c.name;
            }
            SCBlock* from = g[c.edited.first];
            SCBlock* to = g[c.edited.second];
            if (c.edit == Edit::kAdded) SCBlock::AddAltSuccessor(from, to);
            if (c.edit == Edit::kTakenAway) from->RemoveAltSuccessor(to);
            cfg.AllocateVcc();
            EXPECT_EQ(mask->GetDst(0)->kind, c.vcc ? OPERAND_VCC : OPERAND_LANE_MASK_TEMP)
                << c.name << ", kept " << static_cast<int>(kept);
            ExpectVccReadersSeeTheirValue(cfg);
        }
}

// Empty blocks in a long segment change nothing: the mask its first block
// defines for its second takes VCC. The walks ask for blocks some places
// ahead of them, there reaching the empty ones, whose head links to their
// tail marker.
TEST_F(VccAllocationTest, EmptyBlocksFurtherDownALongSegmentLeaveItsMaskVcc) {
    constexpr int kBlocks = 12;
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i + 1 < kBlocks; ++i) edges.emplace_back(i, i + 1);
    std::vector<SCBlock*> g = h.Graph(kBlocks, edges);
    for (const auto& [from, to] : edges) SCBlock::AddAltSuccessor(g[from], g[to]);
    SCInst* x = Move(g[0], 1);
    SCInst* y = Move(g[0], 2);
    SCInst* mask = Compare(g[0], x, y);
    Select(g[1], mask, x, y);
    EXPECT_TRUE(h.cfg().AllocateVcc());
    EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_VCC) << DumpInst(*mask);
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// What stands between a mask's definition and its reader decides whether
// the mask may live in VCC: an instruction that writes neither VCC nor a
// mask leaves it free; a compare into VCC does not, nor does a kept call,
// which names no VCC or mask destination but whose body may compare.
TEST_F(VccAllocationTest, OnlyAVccWriteOrAKeptCallBetweenDefinitionAndReaderKeepsTheMaskATemporary) {
    struct Case {
        const char* name;
        uint32_t between; // 0: nothing between the definition and the read
        uint32_t kind; // what the mask becomes
    };
    const Case cases[] = {
        {"nothing between", 0, OPERAND_VCC},
        {"a move", kMove, OPERAND_VCC},
        {"a kept call", SCOpCallBlock, OPERAND_LANE_MASK_TEMP},
        {"a compare into VCC", kCompare, OPERAND_LANE_MASK_TEMP},
    };
    // One block a case, each its own segment (no layout edge joins them).
    std::vector<SCBlock*> g = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    std::vector<SCInst*> masks;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCBlock* b = g[i];
        SCInst* x = Move(b, 1);
        SCInst* y = Move(b, 2);
        masks.push_back(Compare(b, x, y));
        const uint32_t between = cases[i].between;
        if (between == kMove) Move(b, 3);
        if (between == SCOpCallBlock) h.Add(b, SCInst::Create(h.compiler(), SCOpCallBlock));
        if (between == kCompare) {
            SCInst* other = h.Add(b, h.Def(kCompare));
            other->SetDst(0, OPERAND_VCC, 0, 8);
            other->SetSrcOperand(0, y->GetDst(0));
            other->SetSrcOperand(1, x->GetDst(0));
        }
        Select(b, masks.back(), x, y);
    }
    h.cfg().AllocateVcc();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(masks[i]->GetDst(0)->kind, cases[i].kind) << cases[i].name;
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// The option that makes scalar loads block branch masks is one of family 4's.
class VccAllocationFamily4Test : public VccAllocationTest {
protected:
    VccAllocationFamily4Test() : VccAllocationTest(IRTestHarness::kChipFamily4) {}
};

// Where scalar loads block branch masks (the option), a scalar load between
// a mask's definition and its reader keeps the mask a temporary, though the
// load writes neither VCC nor a mask; one before the definition does not.
TEST_F(VccAllocationFamily4Test, WhereScalarLoadsBlockMasksOneBetweenDefinitionAndReaderKeepsTheMaskATemporary) {
    h.compiler().SetOption(kOptionLoadBlocksBranchMask);
    // One block a case, each its own segment.
    std::vector<SCBlock*> g = h.Graph(2, {{0, 1}});
    std::vector<SCInst*> masks;
    for (const bool between : {true, false}) {
        SCBlock* b = g[between ? 0 : 1];
        SCInst* x = Move(b, 1);
        SCInst* y = Move(b, 2);
        if (!between) ScalarLoad(b);
        masks.push_back(Compare(b, x, y));
        if (between) ScalarLoad(b);
        Select(b, masks.back(), x, y);
    }
    h.cfg().AllocateVcc();
    EXPECT_EQ(masks[0]->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP) << DumpIR(h.cfg());
    EXPECT_EQ(masks[1]->GetDst(0)->kind, OPERAND_VCC) << DumpIR(h.cfg());
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// Where scalar loads block branch masks, a mask a branch reads stays a
// temporary after a load until something reads the loaded value: a plain
// move of it frees the mask, though the move reads no mask at all.
TEST_F(VccAllocationFamily4Test, AReadOfTheLoadedValueLetsABranchMaskTakeVcc) {
    h.compiler().SetOption(kOptionLoadBlocksBranchMask);
    // One block a case, each its own segment.
    std::vector<SCBlock*> g = h.Graph(2, {{0, 1}});
    std::vector<SCInst*> masks;
    for (const bool read : {true, false}) {
        SCBlock* b = g[read ? 0 : 1];
        SCInst* x = Move(b, 1);
        SCInst* y = Move(b, 2);
        SCInst* load = ScalarLoad(b);
        if (read) {
            SCInst* move = h.Def(kMove);
            move->SetSrcOperand(0, load->GetDst(0));
            h.Add(b, move);
        }
        masks.push_back(Compare(b, x, y));
        SCInst* branch = h.Def(kBranchOnMask);
        ASSERT_TRUE(branch->IsCBranchVariant()) << DumpInst(*branch);
        branch->SetSrcOperand(0, masks.back()->GetDst(0));
        h.Add(b, branch);
    }
    h.cfg().AllocateVcc();
    EXPECT_EQ(masks[0]->GetDst(0)->kind, OPERAND_VCC) << DumpIR(h.cfg());
    EXPECT_EQ(masks[1]->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP) << DumpIR(h.cfg());
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// A phi reads the loaded value as a move does: at the head of the block
// after the load's, in one segment, a phi of it frees the branch mask made
// next, and a phi of another value, scalar or vector, does not (phis'
// sources are of no mask's record, but the loads' check reads them, and
// only a read of the loaded value itself ends the block).
TEST_F(VccAllocationFamily4Test, APhiOfTheLoadedValueLetsABranchMaskTakeVcc) {
    h.compiler().SetOption(kOptionLoadBlocksBranchMask);
    struct Case {
        const char* name;
        bool ofTheLoad;
        uint32_t otherKind; // what the phi reads where not the loaded value
        uint32_t kind; // what the branch mask becomes
    };
    const Case cases[] = {
        {"the loaded value", true, OPERAND_VECTOR_TEMP, OPERAND_VCC},
        {"another scalar value", false, OPERAND_SCALAR_TEMP, OPERAND_LANE_MASK_TEMP},
        {"a vector value", false, OPERAND_VECTOR_TEMP, OPERAND_LANE_MASK_TEMP},
    };
    // Two blocks a case, each case its own segment.
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i + 1 < 2 * static_cast<int>(std::size(cases)); ++i) edges.emplace_back(i, i + 1);
    std::vector<SCBlock*> g = h.Graph(2 * std::size(cases), edges);
    std::vector<SCInst*> masks;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCBlock* first = g[2 * i];
        SCBlock* second = g[2 * i + 1];
        SCBlock::AddAltSuccessor(first, second);
        SCInst* x = Move(first, 1);
        SCInst* y = Move(first, 2);
        SCInst* other = h.Add(first, h.Def(kMove, cases[i].otherKind, 4));
        other->SetSrcImmed(0, 3);
        SCInst* load = ScalarLoad(first);
        SCInst* phi = h.Def(kPhi, OPERAND_SCALAR_TEMP, 4);
        phi->SetSrcOperand(0, cases[i].ofTheLoad ? load->GetDst(0) : other->GetDst(0));
        h.Add(second, phi);
        masks.push_back(Compare(second, x, y));
        Branch(second, masks.back());
    }
    h.cfg().AllocateVcc();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(masks[i]->GetDst(0)->kind, cases[i].kind) << cases[i].name << "\n" << DumpIR(h.cfg());
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// What a segment leaves behind blocks nothing in the next: a load its last
// step leaves unread keeps no branch mask of the segment after it a
// temporary (one block a segment, each defining a mask).
TEST_F(VccAllocationFamily4Test, ALoadUnreadAtASegmentsEndLeavesTheNextSegmentsBranchMaskFree) {
    h.compiler().SetOption(kOptionLoadBlocksBranchMask);
    std::vector<SCBlock*> g = h.Graph(2, {{0, 1}});
    SCInst* x = Move(g[0], 1);
    SCInst* y = Move(g[0], 2);
    SCInst* selected = Compare(g[0], x, y);
    Select(g[0], selected, x, y);
    ScalarLoad(g[0]);
    SCInst* branched = Compare(g[1], y, x);
    Branch(g[1], branched);
    h.cfg().AllocateVcc();
    EXPECT_EQ(selected->GetDst(0)->kind, OPERAND_VCC) << DumpIR(h.cfg());
    EXPECT_EQ(branched->GetDst(0)->kind, OPERAND_VCC) << DumpIR(h.cfg());
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// What a segment leaves held blocks nothing in the next either: a compare
// its last step defines and nothing reads, a candidate to the segment's
// end, scores as high as the next segment's branch mask and would keep it
// a temporary (one block a segment, each defining a mask).
TEST_F(VccAllocationTest, AnUnreadMaskAtASegmentsEndLeavesTheNextSegmentsBranchMaskFree) {
    std::vector<SCBlock*> g = h.Graph(2, {{0, 1}});
    SCInst* x = Move(g[0], 1);
    SCInst* y = Move(g[0], 2);
    SCInst* unread = Compare(g[0], x, y);
    SCInst* branched = Compare(g[1], y, x);
    Branch(g[1], branched);
    h.cfg().AllocateVcc();
    EXPECT_EQ(unread->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP) << DumpIR(h.cfg());
    EXPECT_EQ(branched->GetDst(0)->kind, OPERAND_VCC) << DumpIR(h.cfg());
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// A program of many segments of two blocks, more than the walks record
// ahead of them at once, with empty segments and a block longer than those
// recorded among them: the mask each other segment's first block defines
// for its second takes VCC, in every segment, the last included.
TEST_F(VccAllocationTest, TheMaskOfEverySegmentOfALongProgramTakesVcc) {
    constexpr int kSegments = 150;
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i + 1 < 2 * kSegments; ++i) edges.emplace_back(i, i + 1);
    std::vector<SCBlock*> g = h.Graph(2 * kSegments, edges);
    std::vector<SCInst*> masks;
    for (int s = 0; s < kSegments; ++s) {
        SCBlock::AddAltSuccessor(g[2 * s], g[2 * s + 1]);
        if (s % 5 == 3) continue;
        if (s % 7 == 2)
            for (uint32_t k = 0; k < 80; ++k) Move(g[2 * s], k);
        SCInst* x = Move(g[2 * s], 1);
        SCInst* y = Move(g[2 * s], 2);
        masks.push_back(Compare(g[2 * s], x, y));
        Select(g[2 * s + 1], masks.back(), x, y);
    }
    EXPECT_TRUE(h.cfg().AllocateVcc());
    for (size_t m = 0; m < masks.size(); ++m) EXPECT_EQ(masks[m]->GetDst(0)->kind, OPERAND_VCC) << "mask " << m;
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// With only the carries competing, a compare read by a select keeps its
// temporary while the carry of a low half into the high half's add becomes
// VCC, which that add also writes as its own carry.
TEST_F(VccAllocationTest, WithCarriesOnlyTheCarryBetweenHalvesTakesVcc) {
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* x = Move(b, 1);
    SCInst* y = Move(b, 2);
    SCInst* mask = Compare(b, x, y);
    Select(b, mask, x, y);
    SCInst* low = h.Def(kAddCarryOut);
    low->SetSrcOperand(0, x->GetDst(0));
    low->SetSrcOperand(1, y->GetDst(0));
    low->SetDst(1, OPERAND_LANE_MASK_TEMP, 100, 8);
    h.Add(b, low);
    SCInst* high = h.Def(kAddCarryIn);
    high->SetSrcOperand(0, x->GetDst(0));
    high->SetSrcOperand(1, y->GetDst(0));
    high->SetSrcOperand(2, low->GetDst(1));
    h.Add(b, high);
    EXPECT_TRUE(h.cfg().AllocateVcc(true));
    EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
    EXPECT_EQ(low->GetDst(1)->kind, OPERAND_VCC);
    EXPECT_EQ(high->GetSrcOperand(2)->kind, OPERAND_VCC);
    ASSERT_EQ(high->GetDstCount(), 2u) << DumpInst(*high);
    EXPECT_EQ(high->GetDst(1)->kind, OPERAND_VCC);
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// Generated blocks interleaving compares, selects of any earlier mask, copies
// of a mask into VCC, adds writing a carry and adds reading one: whatever the allocation picks, every
// VCC reader still sees the VCC value it was given, and every add with a
// carry has a carry destination.
TEST(VccAllocationGenerated, InterleavedMaskWritersAndReadersKeepTheirValues) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        uint32_t state = seed;
        const auto next = [&](uint32_t n) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % n;
        };
        std::vector<SCInst*> values, masks, adds;
        for (uint32_t v = 0; v < 3; ++v) {
            SCInst* move = h.Def(kMove);
            move->SetSrcImmed(0, v);
            values.push_back(h.Add(b, move));
        }
        for (uint32_t step = 0; step < 24; ++step) {
            SCInst* x = values[next(static_cast<uint32_t>(values.size()))];
            SCInst* y = values[next(static_cast<uint32_t>(values.size()))];
            const uint32_t kind = next(5);
            if (kind == 0 || masks.empty()) {
                SCInst* cmp = h.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8);
                cmp->SetSrcOperand(0, x->GetDst(0));
                cmp->SetSrcOperand(1, y->GetDst(0));
                masks.push_back(h.Add(b, cmp));
            } else if (kind == 1) {
                SCInst* select = h.Def(kSelect);
                select->SetSrcOperand(0, x->GetDst(0));
                select->SetSrcOperand(1, y->GetDst(0));
                select->SetSrcOperand(2, masks[next(static_cast<uint32_t>(masks.size()))]->GetDst(0));
                values.push_back(h.Add(b, select));
            } else if (kind == 2) {
                SCInst* add = h.Def(kAddCarryOut);
                add->SetSrcOperand(0, x->GetDst(0));
                add->SetSrcOperand(1, y->GetDst(0));
                add->SetDst(1, OPERAND_LANE_MASK_TEMP, static_cast<int32_t>(1000 + step), 8);
                h.Add(b, add);
                adds.push_back(add);
                values.push_back(add);
            } else if (kind == 3) {
                // A copy of an earlier mask into VCC, as a sub-dword form's
                // mask gets, read by the select after it.
                SCInst* copy = h.Def(kLaneMaskMove);
                copy->SetDst(0, OPERAND_VCC, 0, 8);
                copy->SetSrcOperand(0, masks[next(static_cast<uint32_t>(masks.size()))]->GetDst(0));
                h.Add(b, copy);
                SCInst* select = h.Def(kSelect);
                select->SetSrcOperand(0, x->GetDst(0));
                select->SetSrcOperand(1, y->GetDst(0));
                select->SetSrcOperand(2, copy->GetDst(0));
                values.push_back(h.Add(b, select));
            } else if (!adds.empty()) {
                SCInst* high = h.Def(kAddCarryIn);
                high->SetSrcOperand(0, x->GetDst(0));
                high->SetSrcOperand(1, y->GetDst(0));
                high->SetSrcOperand(2, adds[next(static_cast<uint32_t>(adds.size()))]->GetDst(1));
                values.push_back(h.Add(b, high));
            }
        }
        h.cfg().AllocateVcc();
        ExpectVccReadersSeeTheirValue(h.cfg());
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == kAddCarryOut || inst->opcode == kAddCarryIn)
                EXPECT_GE(inst->GetCarryOutDstIndex(), 0) << seed << ": " << DumpInst(*inst);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed << "\n" << DumpIR(h.cfg());
            return;
        }
    }
}

// The check itself: a reader of VCC after another write of it, or after a
// kept call, has lost its value; one after a copy of VCC into VCC has not.
// A phi in the next block reads it at the block's end, past them all.
TEST_F(VccAllocationTest, TheReaderCheckFindsAValueAnotherWriteReplaced) {
    struct Case {
        const char* name;
        uint32_t between; // 0: nothing between the write and the read
        bool lost;
    };
    const Case cases[] = {
        {"nothing between", 0, false},
        {"a copy of VCC into VCC", kLaneMaskMove, false},
        {"another compare into VCC", kCompare, true},
        {"a kept call", SCOpCallBlock, true},
    };
    for (const Case& c : cases)
        for (const bool phi : {false, true}) {
            IRTestHarness harness;
            const std::vector<SCBlock*> g = harness.Graph(2, {{0, 1}});
            SCBlock* b = g[0];
            SCInst* x = harness.Add(b, harness.Def(kMove));
            x->SetSrcImmed(0, 1);
            SCInst* compare = harness.Add(b, harness.Def(kCompare));
            compare->SetDst(0, OPERAND_VCC, 0, 8);
            compare->SetSrcOperand(0, x->GetDst(0));
            compare->SetSrcOperand(1, x->GetDst(0));
            if (c.between != 0) {
                SCInst* other = harness.Add(b, SCInst::Create(harness.compiler(), c.between));
                if (c.between != SCOpCallBlock) other->SetDst(0, OPERAND_VCC, 0, 8);
                if (c.between == kLaneMaskMove) other->SetSrcOperand(0, compare->GetDst(0));
                if (c.between == kCompare) {
                    other->SetSrcOperand(0, x->GetDst(0));
                    other->SetSrcOperand(1, x->GetDst(0));
                }
            }
            if (phi) {
                SCInst* join = harness.Add(g[1], harness.Def(kPhi, OPERAND_LANE_MASK_TEMP, 8));
                join->SetSrcOperand(0, compare->GetDst(0));
            } else {
                SCInst* select = harness.Add(b, harness.Def(kSelect));
                select->SetSrcOperand(0, x->GetDst(0));
                select->SetSrcOperand(1, x->GetDst(0));
                select->SetSrcOperand(2, compare->GetDst(0));
            }
            EXPECT_EQ(harness.cfg().VerifyVccReaders().empty(), !c.lost) << c.name << (phi ? ", read by a phi" : "");
        }
}

} // namespace
} // namespace sc
