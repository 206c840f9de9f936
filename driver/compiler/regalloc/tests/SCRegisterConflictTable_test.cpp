#include "SCRegisterConflictTable.h"
#include "IRTestHarness.h"
#include "support/BitVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

using namespace sc;

namespace {

// A table of 8 values over 40 registers (two words a row, the second one
// partly used), with vectors built from register lists.
class ConflictTableTest : public ::testing::Test {
protected:
    static constexpr uint32_t kValues = 8;
    static constexpr uint32_t kRegisters = 40;

    BitVector* Set(std::initializer_list<uint32_t> regs, uint32_t width = kRegisters) {
        BitVector* v = BitVector::Create(width, &arena);
        v->ClearAll();
        for (uint32_t r : regs) v->Set(r);
        return v;
    }
    static std::vector<uint32_t> Members(const BitVector& v) {
        std::vector<uint32_t> out;
        for (uint32_t r = 0; r < v.BitCount(); ++r)
            if (v.Test(r)) out.push_back(r);
        return out;
    }
    std::vector<uint32_t> Excluded(uint32_t value) const {
        std::vector<uint32_t> out;
        for (uint32_t r = 0; r < kRegisters; ++r)
            if (table.IsExcluded(value, 1, r)) out.push_back(r);
        return out;
    }

    IRTestHarness h;
    Arena& arena = *h.compiler().GetArena(CompilerBase::kArenaMachineIR);
    SCRegisterConflictTable table{kValues, kRegisters, &arena};
};

TEST_F(ConflictTableTest, AddSetOrsWithinTheRowWidth) {
    table.AddSet(2, *Set({1, 39}), false);
    table.AddSet(2, *Set({5}), true);
    // A wider set's registers past the row's width stay out of it.
    table.AddSet(2, *Set({7, 40, 63}, 64), false);
    EXPECT_EQ(Excluded(2), (std::vector<uint32_t>{1, 5, 7, 39}));
    table.AddSet(kValues - 1, *Set({0}), false);
    EXPECT_EQ(Excluded(kValues - 1), (std::vector<uint32_t>{0})) << "the last value has a row";
    table.AddSet(kValues, *Set({0}), false);
    EXPECT_FALSE(table.IsExcluded(kValues, 1, 0)) << "a value past the table has none";
    table.ClearSecond();
    EXPECT_EQ(Excluded(2), (std::vector<uint32_t>{1, 7, 39}));
}

TEST_F(ConflictTableTest, UnionConflictsIsTheBaseUntilARowExists) {
    BitVector* base = Set({3});
    BitVector* scratch = Set({30});
    EXPECT_EQ(&table.UnionConflicts(0, 4, *base, *scratch), base) << "no row in the range";
    table.AddRange(5, 10, 2, false);
    table.AddRange(6, 20, 1, true);
    table.AddRange(7, 38, 1, false);
    EXPECT_EQ(&table.UnionConflicts(0, 5, *base, *scratch), base) << "the row just past the range";
    const BitVector& both = table.UnionConflicts(4, 3, *base, *scratch);
    EXPECT_EQ(&both, scratch);
    EXPECT_EQ(Members(both), (std::vector<uint32_t>{3, 10, 11, 20})) << "the scratch's own bits are gone";
    EXPECT_EQ(Members(*base), (std::vector<uint32_t>{3})) << "the base stays as it was";
    // A range running past the table's end takes the rows it has.
    EXPECT_EQ(Members(table.UnionConflicts(7, 4, *base, *scratch)), (std::vector<uint32_t>{3, 38}));
}

TEST_F(ConflictTableTest, MergeRowsGivesBothValuesTheUnion) {
    table.MergeRows(0, 1);
    EXPECT_TRUE(Excluded(0).empty() && Excluded(1).empty()) << "two missing rows stay missing";
    table.AddRange(0, 4, 1, false);
    table.AddRange(1, 9, 1, true); // the second array takes no part
    table.MergeRows(0, 1);
    EXPECT_EQ(Excluded(0), (std::vector<uint32_t>{4}));
    EXPECT_EQ(Excluded(1), (std::vector<uint32_t>{4, 9})) << "a missing first-array row is made";
    table.AddRange(3, 33, 1, false);
    table.MergeRows(3, 1);
    EXPECT_EQ(Excluded(1), (std::vector<uint32_t>{4, 9, 33}));
    EXPECT_EQ(Excluded(3), (std::vector<uint32_t>{4, 33}));
    table.MergeRows(3, kValues);
    EXPECT_EQ(Excluded(3), (std::vector<uint32_t>{4, 33})) << "a value past the table changes nothing";
}

TEST_F(ConflictTableTest, OrRowsIntoKeepsTheTargetWidth) {
    table.AddRange(2, 1, 1, false);
    table.AddRange(2, 36, 2, true);
    BitVector* narrow = Set({0}, 32);
    table.OrRowsInto(2, *narrow);
    EXPECT_EQ(Members(*narrow), (std::vector<uint32_t>{0, 1})) << "registers past its width stay out";
    BitVector* full = Set({});
    table.OrRowsInto(2, *full);
    EXPECT_EQ(Members(*full), (std::vector<uint32_t>{1, 36, 37}));
    table.OrRowsInto(3, *full);
    table.OrRowsInto(kValues, *full);
    EXPECT_EQ(Members(*full), (std::vector<uint32_t>{1, 36, 37})) << "no row, or no such value: unchanged";
}

TEST_F(ConflictTableTest, ResetEmptiesEveryRowForTheNewValueCount) {
    BitVector* base = Set({});
    BitVector* scratch = Set({});
    // Fewer values keep the memory, more make it again: both start empty.
    for (const uint32_t values : {kValues - 1, kValues, 2 * kValues}) {
        table.AddRange(1, 3, 1, false);
        table.AddRange(kValues - 1, 39, 1, true);
        table.Reset(values);
        EXPECT_EQ(table.ValueCount(), values);
        EXPECT_TRUE(Excluded(1).empty() && Excluded(kValues - 1).empty()) << values;
        EXPECT_EQ(&table.UnionConflicts(0, values, *base, *scratch), base) << "no row is left made";
        table.AddRange(values - 1, 0, 1, false);
        EXPECT_TRUE(table.IsExcluded(values - 1, 1, 0)) << "the last value has a row";
        table.AddRange(values, 0, 1, false);
        EXPECT_FALSE(table.IsExcluded(values, 1, 0)) << "the first value past the count has none";
        table.Reset(kValues);
    }
}

TEST_F(ConflictTableTest, RowsPastAChunkKeepTheirOwnRegisters) {
    // Rows are carved 1,024 at a time in the order they are made: values
    // made in reverse, second array first (two registers apart, so a row),
    // cross the chunk edges and still each hold their own registers only,
    // beside first-array runs, also after a reset reuses them.
    constexpr uint32_t kMany = 2100;
    SCRegisterConflictTable many(kMany, kRegisters, &arena);
    for (uint32_t round = 0; round < 2; ++round) {
        // The second round's registers differ: a reused row starts empty.
        const uint32_t shift = 7 * round;
        for (uint32_t v = kMany; v-- > 0;) {
            many.AddRange(v, (v + shift) % kRegisters, 1, true);
            many.AddRange(v, (v + shift + 20) % kRegisters, 1, true);
        }
        for (uint32_t v = 0; v < kMany; v += 2) many.AddRange(v, (v + shift + 1) % kRegisters, 1, false);
        for (const uint32_t v : {0u, 1023u, 1024u, 1025u, 2047u, 2048u, kMany - 1}) {
            std::vector<uint32_t> expected{(v + shift) % kRegisters, (v + shift + 20) % kRegisters};
            if (v % 2 == 0) expected.push_back((v + shift + 1) % kRegisters);
            std::sort(expected.begin(), expected.end());
            std::vector<uint32_t> got;
            for (uint32_t r = 0; r < kRegisters; ++r)
                if (many.IsExcluded(v, 1, r)) got.push_back(r);
            EXPECT_EQ(got, expected) << "value " << v << " round " << round;
        }
        many.Reset(kMany);
    }
}

// A value's ranges held as one run while they join, as a row once they do
// not: the registers are the same either way, and a range that adds no
// register still makes the value's entry.
TEST_F(ConflictTableTest, RangesJoinIntoARunOrMakeARow) {
    struct Range {
        uint32_t first, count;
    };
    struct Case {
        const char* name;
        std::vector<Range> ranges;
        std::vector<uint32_t> excluded;
    };
    const std::vector<Case> cases = {
        {"one range", {{3, 2}}, {3, 4}},
        {"the next register", {{3, 2}, {5, 1}}, {3, 4, 5}},
        {"the register before", {{5, 1}, {3, 2}}, {3, 4, 5}},
        {"overlapping", {{3, 4}, {5, 4}}, {3, 4, 5, 6, 7, 8}},
        {"inside", {{3, 6}, {4, 1}}, {3, 4, 5, 6, 7, 8}},
        {"apart", {{3, 1}, {6, 1}}, {3, 6}},
        {"apart, then the gap", {{3, 1}, {6, 1}, {4, 2}}, {3, 4, 5, 6}},
        {"apart, then a third", {{3, 1}, {6, 1}, {38, 2}}, {3, 6, 38, 39}},
        {"cut at the last register", {{38, 4}}, {38, 39}},
        {"past the last register", {{40, 1}}, {}},
        {"nothing, then a range", {{40, 1}, {2, 1}}, {2}},
        {"no registers", {{4, 0}}, {}},
    };
    BitVector* base = Set({});
    BitVector* scratch = Set({});
    for (const Case& c : cases) {
        table.Reset(kValues);
        for (const Range& r : c.ranges) table.AddRange(3, r.first, r.count, false);
        EXPECT_EQ(Excluded(3), c.excluded) << c.name;
        EXPECT_EQ(Members(table.UnionConflicts(3, 1, *base, *scratch)), c.excluded) << c.name;
        EXPECT_EQ(&table.UnionConflicts(3, 1, *base, *scratch), scratch) << c.name << ": the entry is made";
        EXPECT_TRUE(Excluded(2).empty() && Excluded(4).empty()) << c.name;
        // Emptied, the entry stays made and takes a new range alone.
        table.ClearAll();
        EXPECT_TRUE(Excluded(3).empty()) << c.name;
        EXPECT_EQ(&table.UnionConflicts(3, 1, *base, *scratch), scratch) << c.name;
        table.AddRange(3, 20, 1, false);
        EXPECT_EQ(Excluded(3), (std::vector<uint32_t>{20})) << c.name;
    }
}

// Runs are held for up to 32,767 registers; a wider table keeps rows only.
// At both widths a range over every register, one at the last register and
// one past it, a merge and a clear answer the same.
TEST_F(ConflictTableTest, RunsUpToTheirWidestTableAndRowsBeyond) {
    for (const uint32_t registers : {32767u, 32768u}) {
        SCRegisterConflictTable wide(4, registers, &arena);
        const uint32_t last = registers - 1;
        wide.AddRange(0, 0, registers, false);
        wide.AddRange(1, last, 2, true);
        wide.AddRange(2, registers, 1, false);
        wide.AddRange(2, 7, 1, false);
        for (const uint32_t r : {0u, 1u, last / 2, last})
            EXPECT_TRUE(wide.IsExcluded(0, 1, r)) << registers << " " << r;
        EXPECT_TRUE(wide.IsExcluded(1, 1, last)) << registers;
        EXPECT_FALSE(wide.IsExcluded(1, 1, last - 1)) << registers;
        EXPECT_TRUE(wide.IsExcluded(2, 1, 7) && !wide.IsExcluded(2, 1, 8) && !wide.IsExcluded(2, 1, last)) << registers;
        wide.MergeRows(2, 3);
        EXPECT_TRUE(wide.IsExcluded(3, 1, 7) && !wide.IsExcluded(3, 1, 6)) << registers;
        wide.AddRange(3, last, 1, false);
        EXPECT_TRUE(wide.IsExcluded(3, 1, last) && !wide.IsExcluded(2, 1, last)) << registers;
        wide.ClearAll();
        for (uint32_t v = 0; v < 4; ++v)
            EXPECT_FALSE(wide.IsExcluded(v, 1, 7) || wide.IsExcluded(v, 1, last)) << registers << " " << v;
    }
}

// Ranges, merges and clears in a long mixed sequence against a plain
// register set per value and array: a run, its row and the merge of the
// two always answer what the sets hold, for one register and for pairs.
TEST_F(ConflictTableTest, MixedChangesAnswerWhatASetPerValueHolds) {
    std::vector<std::vector<bool>> model(2 * kValues, std::vector<bool>(kRegisters, false));
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (uint32_t step = 0; step < 3000; ++step) {
        const uint32_t op = next(20);
        const uint32_t v = next(kValues);
        if (op < 14) {
            const bool second = next(2) == 1;
            const uint32_t first = next(kRegisters + 4);
            const uint32_t count = next(4);
            table.AddRange(v, first, count, second);
            for (uint32_t r = first; r < first + count && r < kRegisters; ++r) model[2 * v + second][r] = true;
        } else if (op < 18) {
            const uint32_t w = next(kValues);
            table.MergeRows(v, w);
            if (v != w)
                for (uint32_t r = 0; r < kRegisters; ++r)
                    model[2 * v][r] = model[2 * w][r] = model[2 * v][r] || model[2 * w][r];
        } else if (op == 18) {
            table.ClearSecond();
            for (uint32_t x = 0; x < kValues; ++x) model[2 * x + 1].assign(kRegisters, false);
        } else if (next(8) == 0) {
            table.ClearAll();
            for (auto& m : model) m.assign(kRegisters, false);
        }
        for (uint32_t x = 0; x < kValues; ++x)
            for (uint32_t r = 0; r < kRegisters; ++r) {
                const bool one = model[2 * x][r] || model[2 * x + 1][r];
                ASSERT_EQ(table.IsExcluded(x, 1, r), one) << "step " << step << " value " << x << " register " << r;
                if (x + 1 < kValues && r + 1 < kRegisters) {
                    const bool pair = one || model[2 * x + 2][r + 1] || model[2 * x + 3][r + 1];
                    ASSERT_EQ(table.IsExcluded(x, 2, r), pair) << "step " << step << " pair at " << x << ", " << r;
                }
            }
    }
}

} // namespace
