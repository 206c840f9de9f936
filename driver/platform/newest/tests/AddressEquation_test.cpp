/*
 * Checks the address equation class against a slow model that is simple enough to trust by
 * reading. An equation is a list of up to 32 rows, each with five masks, and a row yields one
 * output bit: the parity of the input bits its masks select. The tests build random equations from
 * fixed seeds, read them into the model through the row count and masks, apply the same operation
 * to both and compare. Small worked cases pin what the model cannot show.
 */
#include "newest/AddressEquation.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <random>
#include <vector>

namespace {

using Ardo4::AddressEquation;
using Ardo4::EquationBit;
using Ardo4::TermOrder;

using Row = std::array<uint32_t, 5>;

// The plain model: a list of rows, each a list of five masks.
struct Model {
    std::vector<Row> rows;

    // Row i gives bit i of the result. A mask of 0b101 against an input of 0b111 selects two set
    // bits, so its parity is 0; against 0b011 it selects one, so it is 1.
    uint32_t Evaluate(const uint32_t x[5]) const {
        uint32_t out = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            uint32_t parity = 0;
            for (uint32_t k = 0; k < 5; ++k) {
                for (uint32_t j = 0; j < 32; ++j) {
                    parity ^= ((x[k] >> j) & 1u) & ((rows[i][k] >> j) & 1u);
                }
            }
            out |= parity << i;
        }
        return out;
    }
};

// Reads just the rows within the count, so the model relies on RowCount staying at 32 or below:
// Evaluate shifts by the row number.
Model ModelOf(const AddressEquation& e) {
    Model m;
    for (uint32_t r = 0; r < e.RowCount(); ++r) {
        m.rows.push_back({e.Mask(r, 0), e.Mask(r, 1), e.Mask(r, 2), e.Mask(r, 3), e.Mask(r, 4)});
    }
    return m;
}

// density is an upper bound on the bits of a mask, as the same bit may be drawn twice. At 40 draws
// a mask holds about 23 of its 32 bits on average.
AddressEquation Random(std::mt19937& rng, uint32_t rows, uint32_t density) {
    AddressEquation e;
    e.SetRowCount(rows);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t k = 0; k < 5; ++k) {
            uint32_t mask = 0;
            for (uint32_t d = 0; d < density; ++d) {
                mask |= 1u << (rng() % 32);
            }
            // About a third of the masks are empty, so rows with unused inputs, and now and then
            // wholly empty rows, are covered.
            e.Mask(r, k) = rng() % 3 == 0 ? 0 : mask;
        }
    }
    return e;
}

TEST(AddressEquation, EvaluatesAsTheParityOfTheSelectedBits) {
    std::mt19937 rng(7);
    AddressEquation empty;
    // A new equation has no rows, so even inputs of all ones give zero.
    EXPECT_EQ(empty.Evaluate(~0u, ~0u, ~0u, ~0u, ~0u), 0u);
    for (int round = 0; round < 300; ++round) {
        // The row count runs from 0 to 32, both ends included.
        const AddressEquation e = Random(rng, rng() % 33, 1 + rng() % 6);
        const uint32_t x[5] = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                               static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
        const uint32_t expected = ModelOf(e).Evaluate(x);
        ASSERT_EQ(e.Evaluate(x[0], x[1], x[2], x[3], x[4]), expected) << round;
        ASSERT_EQ(e.EvaluateByEights(x[0], x[1], x[2], x[3], x[4]), expected) << "eight at a time, round " << round;
        ASSERT_EQ(e.EvaluateByFours(x[0], x[1], x[2], x[3], x[4]), expected) << "four at a time, round " << round;
    }
    // Rows cut off by a smaller count keep their masks but report nothing;
    // a count past the 32 rows is held at 32. Dense masks in every row put
    // bits in every byte of every lane, where a fold that mixed the rows
    // sharing a register would show.
    for (const uint32_t density : {4u, 40u}) {
        AddressEquation full = Random(rng, 32, density);
        for (const uint32_t rows : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 1000u}) {
            full.SetRowCount(rows);
            for (int round = 0; round < 20; ++round) {
                const uint32_t x[5] = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                                       static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                                       static_cast<uint32_t>(rng())};
                const uint32_t expected = ModelOf(full).Evaluate(x);
                ASSERT_EQ(full.Evaluate(x[0], x[1], x[2], x[3], x[4]), expected) << rows << " rows";
                ASSERT_EQ(full.EvaluateByEights(x[0], x[1], x[2], x[3], x[4]), expected) << rows << " rows";
                ASSERT_EQ(full.EvaluateByFours(x[0], x[1], x[2], x[3], x[4]), expected) << rows << " rows";
            }
        }
    }
}

TEST(AddressEquation, PruneRemovesRelatedTermsAndDeletesEmptyRowsInOrder) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        AddressEquation e = Random(rng, rng() % 33, 1 + rng() % 3);
        const EquationBit reference{static_cast<uint32_t>(rng() % 5), static_cast<uint8_t>(rng() % 32)};
        const auto order = static_cast<TermOrder>(rng() % 3);
        // Five stands for all kinds of term; 0 to 4 limits the pruning to that one kind. Half of
        // the rounds use the unfiltered form.
        const uint32_t filter = rng() % 2 == 0 ? 5u : static_cast<uint32_t>(rng() % 5);
        Model expected;
        for (Row row : ModelOf(e).rows) {
            for (uint32_t k = 0; k < 5; ++k) {
                if (filter != 5 && filter != k) {
                    continue;
                }
                for (uint32_t j = 0; j < 32; ++j) {
                    // The model asks Relates itself, so this test covers which terms Prune removes
                    // and not the order, which the last test pins.
                    if ((row[k] >> j & 1u) != 0 &&
                        Ardo4::Relates(order, EquationBit{k, static_cast<uint8_t>(j)}, reference)) {
                        row[k] &= ~(1u << j);
                    }
                }
            }
            // A row that was empty before the prune is dropped as well, and the remaining rows
            // keep their order.
            if ((row[0] | row[1] | row[2] | row[3] | row[4]) != 0) {
                expected.rows.push_back(row);
            }
        }
        e.Prune(order, reference, filter);
        ASSERT_EQ(ModelOf(e).rows, expected.rows) << round;
    }
}

TEST(AddressEquation, ShiftMovesRowsWithinTheirRangeAndNeverPastIt) {
    // The worked case: +2 from row 1 of five rows.
    AddressEquation e;
    e.SetRowCount(5);
    for (uint32_t r = 0; r < 5; ++r) {
        e.Mask(r, 0) = r + 1;
    }
    e.Shift(2, 1);
    // Row 0 lies before the range and keeps 1. Rows 1 and 2 are left empty, rows 3 and 4 take the
    // old rows 1 and 2, and the old values 4 and 5 fall off the end.
    const uint32_t worked[5] = {1, 0, 0, 2, 3};
    for (uint32_t r = 0; r < 5; ++r) {
        EXPECT_EQ(e.Mask(r, 0), worked[r]) << r;
    }
    std::mt19937 rng(13);
    for (int round = 0; round < 300; ++round) {
        AddressEquation f = Random(rng, rng() % 33, 2);
        // first may lie past the last row, where nothing moves, and the shift runs from -35 to 35,
        // beyond the full 32 rows either way.
        const uint32_t first = rng() % 34;
        const int32_t s = static_cast<int32_t>(rng() % 71) - 35;
        std::vector<Row> rows = ModelOf(f).rows;
        std::vector<Row> expected = rows;
        // Signed 64-bit arithmetic lets r - s go below zero without wrapping. A source row outside
        // the range gives an empty row.
        for (int64_t r = first; r < static_cast<int64_t>(rows.size()); ++r) {
            const int64_t from = r - s;
            expected[r] = from >= first && from < static_cast<int64_t>(rows.size()) ? rows[from] : Row{};
        }
        f.Shift(s, first);
        ASSERT_EQ(ModelOf(f).rows, expected) << round << " shift " << s << " from " << first;
    }
}

TEST(AddressEquation, CopyRowsStaysInsideTheThirtyTwoRows) {
    std::mt19937 rng(17);
    const AddressEquation source = Random(rng, 32, 3);
    struct Case {
        uint32_t first;
        int32_t count;
        uint32_t rows;
    } cases[] = {
        {0, -1, 32}, // the whole equation
        {4, 10, 10}, {31, 1, 1}, // the last row
        {31, 2, 1}, // one row past the end is cut
        {32, 1, 0},  {0, 40, 32},
    };
    for (const Case& c : cases) {
        // The destination starts with three rows of its own, so the count has to be replaced and
        // not added to.
        AddressEquation dest = Random(rng, 3, 1);
        source.CopyRows(&dest, c.first, c.count);
        ASSERT_EQ(dest.RowCount(), c.rows) << c.first << " " << c.count;
        for (uint32_t r = 0; r < c.rows; ++r) {
            for (uint32_t k = 0; k < 5; ++k) {
                EXPECT_EQ(dest.Mask(r, k), source.Mask(c.first + r, k));
            }
        }
    }
}

TEST(AddressEquation, FindsTheRunsOfKindThreeAndFourTerms) {
    AddressEquation e;
    e.SetRowCount(12);
    // Kind 3 from row 2 for three rows (lowest bit 4, at the threshold);
    // kind 4 with bit 0 from row 6 for two rows, then again at row 9.
    for (uint32_t r : {2u, 3u, 4u}) {
        e.Mask(r, 3) = 1u << 4;
    }
    e.Mask(6, 4) = 1;
    e.Mask(7, 4) = 2;
    e.Mask(9, 4) = 4;
    // The -99 marks show whether a value was written at all.
    Ardo4::EquationRuns runs{{-99, -99, -99, -99, -99, -99}};
    // Neither the image nor the setting asks for it: untouched.
    EXPECT_FALSE(e.FindRuns(1u << 5, 0x3, 4, 0, &runs));
    EXPECT_EQ(runs.values[0], -99);
    ASSERT_TRUE(e.FindRuns(1u << 5, 1u << 2, 4, 0, &runs));
    // S3 2, N3 3, S4 6 -> 5, N4 2, H 9, T 8.
    const int32_t expected[6] = {8 - 2 - 3 - 4, 2 - 5, 3, 5 - 4, 2, 8 - 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(runs.values[i], expected[i]) << i;
    }
    // A threshold above the kind-3 bits finds no run.
    ASSERT_TRUE(e.FindRuns(1u << 4, 1u, 5, 0, &runs));
    EXPECT_EQ(runs.values[2], 0);
    EXPECT_EQ(runs.values[1], 0);
}

TEST(AddressEquation, TermOrderPutsKindThreeFirstAndKindFourLast) {
    // Kind 3 leads even with the higher bit and kind 4 trails even with the lower one. Among the
    // others the lower bit goes first, and the lower kind decides a tie.
    EXPECT_TRUE(Ardo4::Relates(TermOrder::Before, {3, 9}, {0, 0}));
    EXPECT_TRUE(Ardo4::Relates(TermOrder::Before, {0, 30}, {4, 0}));
    EXPECT_TRUE(Ardo4::Relates(TermOrder::Before, {0, 2}, {1, 2}));
    EXPECT_TRUE(Ardo4::Relates(TermOrder::Before, {2, 1}, {0, 2}));
    EXPECT_TRUE(Ardo4::Relates(TermOrder::After, {4, 0}, {3, 31}));
    EXPECT_TRUE(Ardo4::Relates(TermOrder::Equal, {2, 5}, {2, 5}));
    EXPECT_FALSE(Ardo4::Relates(TermOrder::After, {2, 5}, {2, 5}));
    // An order value outside the three relates nothing.
    EXPECT_FALSE(Ardo4::Relates(static_cast<TermOrder>(3), {2, 5}, {2, 6}));
}

} // namespace
