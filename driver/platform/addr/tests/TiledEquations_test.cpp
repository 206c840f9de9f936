// Address equations of the tiled back ends, against equations worked out by
// hand from the micro-tile order and the pipe and bank functions.
#include "TiledFixture.h"
#include "addr/LayoutMath.h"

#include <gtest/gtest.h>

#include <vector>

namespace SurfaceAddr::Testing {
namespace {

// A row word of the first back end.
struct RowWord {
    uint32_t kind = uint32_t(MicroKind::Thin);
    uint32_t mode = 4;
    uint32_t pipeLayout = 1;
    uint32_t splitCode = 4; // 1 KiB
    uint32_t bankWideCode = 0;
    uint32_t bankHighCode = 0;
    uint32_t aspectCode = 0;
    uint32_t bankCode = 1; // 4 banks
    uint32_t Word() const {
        return kind | mode << 2 | (pipeLayout - 1) << 6 | splitCode << 11 | bankWideCode << 14 | bankHighCode << 16 |
               aspectCode << 18 | bankCode << 20;
    }
};
constexpr uint32_t kLinearWord = 0; // mode 0, display kind

struct RowTable {
    std::vector<uint32_t> words;
    TiledConfig Config() const {
        TiledConfig c;
        c.tileWords = words.data();
        c.tileCount = uint32_t(words.size());
        return c;
    }
};

ChannelByte X(uint32_t b) { return ChannelByte(1u | (b << 3)); }
ChannelByte Y(uint32_t b) { return ChannelByte(1u | 2u | (b << 3)); }

struct ExpectedBit {
    ChannelByte terms[3];
};

void ExpectEquation(const Equation& e, const std::vector<ExpectedBit>& bits) {
    ASSERT_EQ(e.numBits, bits.size());
    EXPECT_EQ(e.flags, 0u);
    for (uint32_t i = 0; i < bits.size(); ++i) {
        EXPECT_EQ(e.addr[i], bits[i].terms[0]) << "bit " << i;
        EXPECT_EQ(e.xor1[i], bits[i].terms[1]) << "bit " << i;
        EXPECT_EQ(e.xor2[i], bits[i].terms[2]) << "bit " << i;
    }
}

TEST(TiledEquations, TwoPipeFourBankThinMacroTileByHand) {
    RowTable t{{RowWord{}.Word()}};
    TiledFixture lib(110, 5, t.Config());
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    const int32_t index = lib->EquationIndex(2, 0);
    ASSERT_GE(index, 0);
    const Equation* table = nullptr;
    ASSERT_GT(lib->GetEquationTable(&table), uint32_t(index));
    // Bytes x0 x1, the thin micro order on 4-byte elements, then the pipe
    // bit at the 256-byte interleave and the two bank bits above it.
    ExpectEquation(table[index], {{{X(0)}},
                                  {{X(1)}},
                                  {{X(2)}},
                                  {{Y(0)}},
                                  {{X(3)}},
                                  {{Y(1)}},
                                  {{X(4)}},
                                  {{Y(2)}},
                                  {{X(5), Y(3)}},
                                  {{Y(4), X(6)}},
                                  {{Y(3), X(7)}}});
    uint32_t w = 0, h = 0, d = 0;
    ASSERT_TRUE(lib->EquationBlock(index, &w, &h, &d));
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 32u);
    EXPECT_EQ(d, 1u);
}

TEST(TiledEquations, LaidOutSurfacesReportTheirRowsEquation) {
    // The second back end on the kernel driver's own rows.
    TiledFixture lib(130, 1, 0x22010001);
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    const Equation* table = nullptr;
    EXPECT_GT(lib->GetEquationTable(&table), 0u);
    uint32_t reported = 0;
    for (uint32_t bits : {8u, 32u, 64u}) {
        for (TileMode mode : {TileMode::MicroThin, TileMode::MacroThin}) {
            TileInfo info{};
            TiledSurfaceInput in = TiledSurface(mode, bits, 256, 256);
            TiledSurfaceOutput out = TiledOutput(&info);
            ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
            ASSERT_GE(out.tileIndex, 0);
            const int32_t expected = out.tileMode == lib->Row(out.tileIndex).tileMode
                                         ? lib->EquationIndex(Log2Of(bits / 8), out.tileIndex)
                                         : -1;
            EXPECT_EQ(out.equationIndex, expected) << bits << " bits, mode " << int32_t(mode);
            reported += expected >= 0 ? 1 : 0;
            uint32_t w = 0, h = 0, d = 0;
            if (lib->EquationBlock(expected, &w, &h, &d)) {
                EXPECT_EQ(out.blockWidth, w);
                EXPECT_EQ(out.blockHeight, h);
                EXPECT_EQ(out.blockDepth, d);
            }
        }
    }
    EXPECT_GT(reported, 0u);
    // Sample bits are not in any equation.
    TileInfo info{};
    TiledSurfaceInput in = TiledSurface(TileMode::MacroThin, 32, 256, 256);
    in.samples = 4;
    TiledSurfaceOutput out = TiledOutput(&info);
    ASSERT_EQ(lib->QuerySurfaceLayout(&in, &out), Result::Ok);
    EXPECT_EQ(out.equationIndex, -1);
}

TEST(TiledEquations, AllLinearRowsGiveAnEmptyTable) {
    RowTable t{{kLinearWord, kLinearWord, kLinearWord}};
    TiledFixture lib(110, 5, t.Config());
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    const Equation* table = reinterpret_cast<const Equation*>(1);
    EXPECT_EQ(lib->GetEquationTable(&table), 0u);
    EXPECT_EQ(table, nullptr);
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(lib->EquationIndex(k, 0), -1);
    }
}

TEST(TiledEquations, SharingExclusionsAndUnexpressibleBanks) {
    RowWord depthMicro;
    depthMicro.kind = uint32_t(MicroKind::Depth);
    depthMicro.mode = 2;
    RowWord config15 = RowWord{};
    config15.pipeLayout = 15;
    RowWord config15Wide = config15;
    config15Wide.bankWideCode = 1;
    RowWord thinSplit = RowWord{};
    thinSplit.splitCode = 1; // 128 bytes: too small for a 32-bit thin tile
    thinSplit.bankWideCode = 1;
    // Rows 0 and 4 are identical; 8 and 9 take every element class.
    RowTable t{{RowWord{}.Word(), kLinearWord, depthMicro.Word(), kLinearWord, RowWord{}.Word(), kLinearWord,
                kLinearWord, kLinearWord, config15.Word(), config15Wide.Word(), kLinearWord, kLinearWord, kLinearWord,
                thinSplit.Word()}};
    TiledFixture lib(110, 5, t.Config());
    ASSERT_EQ(lib.CreateResult(), Result::Ok);

    EXPECT_GE(lib->EquationIndex(2, 0), 0);
    EXPECT_EQ(lib->EquationIndex(2, 4), lib->EquationIndex(2, 0));
    // Row 0 takes classes 0-2 only.
    EXPECT_EQ(lib->EquationIndex(3, 0), -1);

    // Depth micro tiles: up to 32-bit elements only.
    EXPECT_GE(lib->EquationIndex(2, 2), 0);
    EXPECT_EQ(lib->EquationIndex(3, 2), -1);
    EXPECT_EQ(lib->EquationIndex(4, 2), -1);

    // Configuration 15: one-tile-wide banks are no XOR of coordinate bits.
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(lib->EquationIndex(k, 8), -1) << k;
    }
    EXPECT_GE(lib->EquationIndex(2, 9), 0);

    // Split edge: 128 bytes hold 8-bit (64 B) and 16-bit (128 B) thin tiles,
    // not 32-bit ones.
    EXPECT_NE(lib->EquationIndex(1, 13), -1);
    EXPECT_EQ(lib->EquationIndex(2, 13), -1);
}

TEST(TiledEquations, SparseRowsWidenTheirBlockToSixtyFourKiB) {
    RowWord sparse = RowWord{};
    sparse.bankWideCode = 1; // two tiles wide: 16-bit tiles reach the interleave
    // Row 3 takes class 1 (16-bit) only, and its key marks it sparse.
    RowTable t{{kLinearWord, kLinearWord, kLinearWord, sparse.Word()}};
    TiledFixture lib(110, 5, t.Config());
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    EXPECT_EQ(lib->EquationIndex(2, 3), -1);
    const int32_t index = lib->EquationIndex(1, 3);
    ASSERT_EQ(index, 0);
    uint32_t w = 0, h = 0, d = 0;
    ASSERT_TRUE(lib->EquationBlock(index, &w, &h, &d));
    // 32 x 32 two-byte elements are 2 KiB: 32 times wider.
    EXPECT_EQ(w, 1024u);
    EXPECT_EQ(h, 32u);
    const Equation* table = nullptr;
    const uint32_t count = lib->GetEquationTable(&table);
    const Equation& e = table[index];
    ASSERT_EQ(e.numBits, 11u + 5u);
    for (uint32_t l = 0; l < 5; ++l) {
        EXPECT_EQ(e.addr[11 + l], X(1 + 5 + l)) << l;
        EXPECT_EQ(e.xor1[11 + l], 0);
    }
    // Row 3's extra equations follow the table: 8-bit tiles fall short of
    // the interleave, the four wider classes succeed.
    const auto& a = static_cast<const TiledLibA&>(*lib);
    EXPECT_EQ(a.FirstExtraEquation(), 1u);
    EXPECT_EQ(count, 1u + 4u);
    ASSERT_TRUE(lib->EquationBlock(1, &w, &h, &d));
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 32u);
}

TEST(TiledEquations, PipeBitsOutsideAWrappingMacroTileAreDropped) {
    RowTable t{{RowWord{}.Word()}};
    TiledFixture lib(110, 5, t.Config());
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    Equation e{};
    TileInfo info{4, 1, 1, 1, 1024, 18};
    // x3 needs a macro tile at least 16 wide, y6 one at least 128 high.
    ASSERT_EQ(lib->PipeEquation(2, 4, 6, info, &e), 0u);
    ExpectEquation(e, {{{X(5), Y(3)}}, {{Y(4)}}, {{}}, {{Y(5)}}});
    ASSERT_EQ(lib->PipeEquation(0, 3, 3, info, &e), 0u);
    ExpectEquation(e, {{{}}, {{}}, {{}}, {{}}});
    info.pipeLayout = 16;
    EXPECT_EQ(lib->PipeEquation(0, 32, 32, info, &e), 4u);
    info = TileInfo{32, 1, 1, 1, 1024, 1};
    EXPECT_EQ(lib->BankEquation(0, 32, 32, info, &e), 4u);
}

} // namespace
} // namespace SurfaceAddr::Testing
