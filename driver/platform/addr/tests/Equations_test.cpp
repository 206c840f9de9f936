// The newest generation's address equations against the direct address
// computation: the table's empty cells, a listing checked bit by bit, the
// equation inverted by solving its XOR system, and distinct addresses that
// stay inside the surface.
#include "TestAllocator.h"

#include "addr/EquationEvaluator.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace SurfaceAddr;
using Testing::LibraryFixture;

// A channel byte holds a used flag in bit 0, the coordinate in bits 1 and 2 (0 for x, 1 for y, 2
// for z) and the bit index from bit 3 up. For example, 27 is 0b11011: used, y, index 3, so y3.
uint32_t Channel(ChannelByte c) { return (c >> 1) & 3u; }
uint32_t Index(ChannelByte c) { return c >> 3u; }

// Reads the coordinate bit that a channel byte names. A byte with bit 0 clear counts as 0, so an
// unused XOR term leaves the result alone. x must be given in bytes, that is, the element's x
// times the element's size.
uint32_t Bit(ChannelByte c, uint64_t xBytes, uint64_t y, uint64_t z) {
    if ((c & 1u) == 0) {
        return 0;
    }
    const uint64_t coord = Channel(c) == 0 ? xBytes : Channel(c) == 1 ? y : z;
    return static_cast<uint32_t>((coord >> Index(c)) & 1u);
}

// Computes the address one bit at a time, each the XOR of up to three coordinate bits. It is kept
// plain so that the library's addresses and EquationEvaluator can both be compared with it.
uint64_t Evaluate(const Equation& eq, uint64_t xBytes, uint64_t y, uint64_t z) {
    uint64_t address = 0;
    for (uint32_t k = 0; k < eq.numBits; ++k) {
        const uint32_t bit =
            Bit(eq.addr[k], xBytes, y, z) ^ Bit(eq.xor1[k], xBytes, y, z) ^ Bit(eq.xor2[k], xBytes, y, z);
        address |= uint64_t{bit} << k;
    }
    return address;
}

// Names the first term of each address bit, lowest bit first. The XOR terms and the used flag are
// not shown, and each name is followed by a blank, so expected strings end in one too.
std::string Listing(const Equation& eq) {
    std::string s;
    for (uint32_t k = 0; k < eq.numBits; ++k) {
        s += "xyz"[Channel(eq.addr[k])];
        s += std::to_string(Index(eq.addr[k]));
        s += ' ';
    }
    return s;
}

TEST(Equations, EmptyCells) {
    LibraryFixture library;
    const Equation* table = nullptr;
    const uint32_t count = library->GetEquationTable(&table);
    // The fixture's own count and table pointer must be the ones the library hands out.
    EXPECT_EQ(count, library.EquationCount());
    EXPECT_EQ(table, library.Equations());
    ASSERT_GT(count, 0u);
    ASSERT_LE(count, EquationTableSize);
    for (uint32_t type : {Resource2D, Resource3D}) {
        for (uint32_t mode = 0; mode < 32; ++mode) {
            const uint32_t p = library->Property(mode);
            for (uint32_t i = 0; i < 5; ++i) {
                // i is the log2 of the element's bytes, so the five steps run from 8 to 128 bits.
                SurfaceInfoInput in = Testing::Surface2D(mode, 8u << i, 64, 64);
                in.resourceType = type;
                const int32_t index = library->EquationIndexOf(in, nullptr);
                // A cell is empty for linear modes, for rotated and 256-byte modes in 3D, and for
                // rotated and Z modes in 2D at 128 bits (i of 4). Any other cell must have an
                // equation.
                const bool empty =
                    (p & SwizzleProp::Linear) != 0 ||
                    (type == Resource3D && (p & (SwizzleProp::OrderRotated | SwizzleProp::Block256)) != 0) ||
                    (type == Resource2D && i == 4 && (p & (SwizzleProp::OrderRotated | SwizzleProp::OrderZ)) != 0);
                if (empty) {
                    EXPECT_EQ(index, -1) << type << "/" << mode << "/" << i;
                } else {
                    // This check has to stop the test, since the index is used to read the table
                    // below.
                    ASSERT_GE(index, 0) << type << "/" << mode << "/" << i;
                    EXPECT_LT(static_cast<uint32_t>(index), count);
                    // An equation has one entry for each address bit inside a block, so a 4 KiB
                    // block needs 12.
                    EXPECT_EQ(table[index].numBits, library->BlockLog2(mode));
                    EXPECT_EQ(table[index].flags, 0u);
                }
            }
        }
    }
    // A one-dimensional surface and a format past 128 bits have no equation.
    SurfaceInfoInput oneD = Testing::Surface2D(25, 32, 64, 1);
    oneD.resourceType = Resource1D;
    EXPECT_EQ(library->EquationIndexOf(oneD, nullptr), -1);
}

TEST(Equations, ZOrderListing) {
    LibraryFixture library;
    Equation eq{};
    // The arguments after the resource type are the swizzle mode and the log2 of the element's
    // bytes. Mode 8 lists 16 bits, 8 of x and 8 of y, which makes a 64 KiB block of 256 x 256
    // one-byte elements.
    ASSERT_EQ(library->BuildEquationThin(Resource2D, 8, 0, &eq), Result::Ok);
    EXPECT_EQ(Listing(eq), "x0 y0 x1 y1 x2 y2 y3 x3 y4 x4 y5 x5 y6 x6 y7 x7 ");
    // At 32 bits the two byte bits come first and x counts from 2.
    ASSERT_EQ(library->BuildEquationThin(Resource2D, 4, 2, &eq), Result::Ok);
    // Of the 12 bits, x0 and x1 pick the byte in a 4-byte element. The five x and five y bits left
    // make a block of 32 x 32 elements, or 4096 bytes.
    EXPECT_EQ(Listing(eq), "x0 x1 x2 y0 x3 y1 y2 x4 y3 x5 y4 x6 ");
    // The 256-byte display order at 8 bits, straight from its row.
    ASSERT_EQ(library->BuildEquation256(Resource2D, 2, 0, &eq), Result::Ok);
    EXPECT_EQ(Listing(eq), "x0 x1 x2 y1 y0 y2 x3 y3 ");
    // A size log2 of 4 means 128 bits, which has no equation in Z order; EmptyCells expects the
    // same gap in the table.
    EXPECT_EQ(library->BuildEquationThin(Resource2D, 8, 4, &eq), Result::InvalidInput);
    EXPECT_EQ(library->BuildEquationThick(Resource3D, 10, 2, &eq), Result::InvalidInput); // display is thin in 3D
}

struct Surface {
    // bpe counts bits per element, and depth is the number of slices when the type is 2D.
    uint32_t type, mode, bpe, width, height, depth;
};

// Solves the equation's XOR system for the coordinate bits inside the
// block; bits above the block come from the block index.
bool Invert(const Library& library, const Equation& eq, const Surface& s, uint32_t pitchBlocks, uint32_t heightBlocks,
            uint64_t address, uint64_t* x, uint64_t* y, uint64_t* z) {
    // The address must come from a single-sample surface with one mip level and no pipe-bank XOR,
    // as AddressInput describes it. The result is false if the block size is refused or the
    // equation leaves a coordinate bit undetermined.
    Dims3 block{};
    if (library.BlockDimsForSamples(s.bpe, 1, s.type, s.mode, &block) != Result::Ok) {
        return false;
    }
    const uint32_t b = library.BlockLog2(s.mode);
    const uint32_t i = Library::ElemLog2(s.bpe);
    const bool thick = library.IsThick(s.type, s.mode);
    // The bits above the block size number the blocks along x first, then y, then z. With 3 blocks
    // per row and 2 rows, block 7 is at x 1, y 0, z 1. In a thin mode z is the slice itself.
    uint64_t blockIndex = address >> b;
    const uint64_t bx = blockIndex % pitchBlocks;
    blockIndex /= pitchBlocks;
    const uint64_t by = blockIndex % heightBlocks;
    const uint64_t bz = blockIndex / heightBlocks;
    // Block sides are powers of two, so counting trailing zeros gives their log2. A thin block has
    // no z bits to solve for.
    const uint32_t wBits = __builtin_ctz(block.width), hBits = __builtin_ctz(block.height);
    const uint32_t dBits = thick ? __builtin_ctz(block.depth) : 0;
    // highX is shifted to bytes because the equation's x terms count byte bits.
    const uint64_t highX = (bx * block.width) << i, highY = by * block.height;
    const uint64_t highZ = thick ? bz * block.depth : bz;
    // Unknowns: x bits i .. i + wBits - 1 (byte units), y bits, z bits.
    const uint32_t n = wBits + hBits + dBits;
    std::vector<std::pair<uint32_t, uint32_t>> vars;
    // With 4-byte elements, i is 2, so bit 0 of the element's x appears in the equation as x2.
    for (uint32_t k = 0; k < wBits; ++k) {
        vars.push_back({0, i + k});
    }
    for (uint32_t k = 0; k < hBits; ++k) {
        vars.push_back({1, k});
    }
    for (uint32_t k = 0; k < dBits; ++k) {
        vars.push_back({2, k});
    }
    std::vector<std::vector<uint8_t>> rows;
    // Address bits below i only select a byte within the element and say nothing about the
    // unknowns, so the rows start at bit i.
    for (uint32_t k = i; k < eq.numBits; ++k) {
        // A row has one coefficient for each unknown and, in column n, the value their XOR must
        // have.
        std::vector<uint8_t> row(n + 1, 0);
        uint32_t rhs = (address >> k) & 1u;
        for (ChannelByte c : {eq.addr[k], eq.xor1[k], eq.xor2[k]}) {
            if ((c & 1u) == 0) {
                continue;
            }
            bool unknown = false;
            for (uint32_t v = 0; v < n; ++v) {
                if (vars[v].first == Channel(c) && vars[v].second == Index(c)) {
                    // Toggling instead of setting lets a coordinate bit that occurs twice in one
                    // address bit cancel itself, as XOR does.
                    row[v] ^= 1;
                    unknown = true;
                }
            }
            // A term outside the block is already known from the block index, so its value moves
            // to the right-hand side. In thin modes that applies to each z term.
            if (!unknown) {
                rhs ^= Bit(c, highX, highY, highZ);
            }
        }
        row[n] = static_cast<uint8_t>(rhs);
        rows.push_back(row);
    }
    // Gaussian elimination over GF(2).
    uint32_t rank = 0;
    std::vector<int> pivotOf(n, -1);
    for (uint32_t v = 0; v < n; ++v) {
        uint32_t r = rank;
        while (r < rows.size() && rows[r][v] == 0) {
            ++r;
        }
        // No remaining row contains this unknown, so two coordinates in a block would share an
        // address and the equation cannot be inverted.
        if (r == rows.size()) {
            return false;
        }
        std::swap(rows[r], rows[rank]);
        // The column is cleared from the rows above the pivot as well as those below, so no back
        // substitution is needed later.
        for (uint32_t o = 0; o < rows.size(); ++o) {
            if (o != rank && rows[o][v] != 0) {
                for (uint32_t c = 0; c <= n; ++c) {
                    rows[o][c] ^= rows[rank][c];
                }
            }
        }
        pivotOf[v] = static_cast<int>(rank++);
    }
    uint64_t lowX = 0, lowY = 0, lowZ = 0;
    for (uint32_t v = 0; v < n; ++v) {
        // After the elimination each pivot row holds a single unknown, and its last column is that
        // unknown's value.
        const uint64_t bit = rows[pivotOf[v]][n];
        if (vars[v].first == 0) {
            // Subtracting i turns the byte bit back into a bit of the element's x.
            lowX |= bit << (vars[v].second - i);
        } else if (vars[v].first == 1) {
            lowY |= bit << vars[v].second;
        } else {
            lowZ |= bit << vars[v].second;
        }
    }
    *x = bx * block.width + lowX;
    *y = by * block.height + lowY;
    *z = thick ? bz * block.depth + lowZ : bz;
    return true;
}

// Describes a single-sample surface with one level. The coordinates, level, sample, flags and
// pipe-bank XOR stay zero until the caller sets them. The size must be filled in, as a record with
// a wrong size is refused.
TiledAddressInput AddressInput(const Surface& s) {
    TiledAddressInput in{};
    in.size = sizeof(in);
    in.swizzleMode = s.mode;
    in.resourceType = s.type;
    in.bitsPerElement = s.bpe;
    in.width = s.width;
    in.height = s.height;
    in.depth = s.depth;
    in.mipLevels = 1;
    in.samples = 1;
    in.fragments = 1;
    return in;
}

// The configuration words of the simulated chips of both families (pipes,
// interleave, banks, engines and back ends differ), and the tests' own.
struct ChipConfig {
    uint32_t family, revision, word;
};
constexpr ChipConfig kChips[] = {
    {141, 1, Testing::kConfigWord}, {142, 1, 0x26010011}, {141, 1, 0x2A110012}, {141, 20, 0x26110011}};

// Tests on this fixture run once for each entry of kChips, through the instantiation at the end.
class EquationsPerChip : public ::testing::TestWithParam<ChipConfig> {};

TEST_P(EquationsPerChip, EveryEquationAgreesWithAddressingAndInverts) {
    LibraryFixture library(GetParam().family, GetParam().revision, GetParam().word);
    ASSERT_EQ(library.CreateResult(), Result::Ok);
    const Equation* table = nullptr;
    library->GetEquationTable(&table);
    // The fixed seed gives the same coordinates on every run, so a failure can be repeated.
    std::mt19937 rng(42);
    uint32_t checked = 0;
    for (uint32_t type : {Resource2D, Resource3D}) {
        // Mode 0 is linear and has no equation, so the loop starts at 1.
        for (uint32_t mode = 1; mode < 32; ++mode) {
            for (uint32_t i = 0; i < 5; ++i) {
                // The 3D surface is 40 deep, while the 2D one is an array of 3 slices, so z terms
                // get values other than 0 in both.
                const Surface s{type, mode, 8u << i, 300, 200, type == Resource3D ? 40u : 3u};
                SurfaceInfoInput in = Testing::Surface2D(mode, s.bpe, s.width, s.height);
                in.resourceType = type;
                in.depth = s.depth;
                const int32_t index = library->EquationIndexOf(in, nullptr);
                if (index < 0) {
                    continue;
                }
                SurfaceInfoOutput layout = Testing::EmptyOutput();
                ASSERT_EQ(library->QuerySurfaceLayout(&in, &layout), Result::Ok) << mode << "/" << i;
                const Equation& eq = table[index];
                // The evaluator is built once per equation and must match the plain bit loop of
                // Evaluate at each trial.
                const EquationEvaluator compiled(eq);
                const uint32_t b = library->BlockLog2(mode);
                for (int trial = 0; trial < 200; ++trial) {
                    TiledAddressInput a = AddressInput(s);
                    a.x = rng() % s.width;
                    a.y = rng() % s.height;
                    a.slice = rng() % s.depth;
                    TiledAddressOutput out{sizeof(out), 0, 0};
                    ASSERT_EQ(library->TiledAddressFromCoord(&a, &out), Result::Ok) << mode << "/" << i;
                    EXPECT_LT(out.address, layout.surfSize);
                    // The equation takes x in bytes, so the element's x is shifted by the log2 of
                    // the element's size.
                    const uint64_t fromEquation = Evaluate(eq, uint64_t{a.x} << i, a.y, a.slice);
                    // Only the offset inside the block is compared, since the equation knows
                    // nothing of the block's place in the surface. With b at 16 the mask is
                    // 0xFFFF.
                    ASSERT_EQ(out.address & ((uint64_t{1} << b) - 1), fromEquation & ((uint64_t{1} << b) - 1))
                        << type << "/" << mode << "/" << i << " at " << a.x << "," << a.y << "," << a.slice;
                    ASSERT_EQ(compiled.Evaluate(a.x << i, a.y, a.slice), fromEquation);
                    uint64_t x = 0, y = 0, z = 0;
                    // Invert splits the block index with the pitch and height counted in blocks,
                    // so the layout's sizes in elements are divided by the block's. Getting the
                    // same coordinates back also checks the address bits above the block, which
                    // the comparison above masks out.
                    ASSERT_TRUE(Invert(*library, eq, s, layout.mipChainPitch / layout.blockWidth,
                                       layout.mipChainHeight / layout.blockHeight, out.address, &x, &y, &z))
                        << type << "/" << mode << "/" << i;
                    ASSERT_EQ(x, a.x) << type << "/" << mode << "/" << i;
                    ASSERT_EQ(y, a.y) << type << "/" << mode << "/" << i;
                    ASSERT_EQ(z, a.slice) << type << "/" << mode << "/" << i;
                }
                ++checked;
            }
        }
    }
    // The number of cells that have an equation must equal the number of table entries, so an
    // entry that no cell uses would show here.
    EXPECT_EQ(checked, library.EquationCount());
}

TEST_P(EquationsPerChip, AddressesAreDistinctAndInsideTheSurface) {
    LibraryFixture library(GetParam().family, GetParam().revision, GetParam().word);
    struct Case {
        // No case has both several mips and several samples.
        uint32_t mode, bpe, width, height, mips, samples;
    };
    // Mip chains with and without a tail, and sample counts in Z and XOR
    // modes, over every coordinate.
    const Case cases[] = {
        {25, 32, 40, 24, 6, 1}, {24, 8, 70, 33, 7, 1}, {5, 64, 33, 17, 6, 1},
        {9, 128, 20, 20, 5, 1}, {8, 32, 40, 40, 1, 4}, {24, 16, 30, 30, 1, 8},
        {27, 32, 50, 20, 6, 1}, {1, 32, 8, 8, 1, 1},   {16, 32, 300, 40, 1, 2},
    };
    for (const Case& c : cases) {
        const Surface s{Resource2D, c.mode, c.bpe, c.width, c.height, 1};
        SurfaceInfoInput in = Testing::Surface2D(c.mode, c.bpe, c.width, c.height, c.mips);
        // With as many fragments as samples, each sample has storage of its own and must get its
        // own address.
        in.samples = in.fragments = c.samples;
        if (c.samples > 1) {
            in.flags = SurfaceFlag::Depth;
        }
        SurfaceInfoOutput layout = Testing::EmptyOutput();
        ASSERT_EQ(library->QuerySurfaceLayout(&in, &layout), Result::Ok) << c.mode;
        // One set serves all levels and samples of a case, so an overlap between two mip levels is
        // caught as well as one within a level.
        std::set<uint64_t> seen;
        const uint64_t elementBytes = c.bpe / 8;
        for (uint32_t level = 0; level < c.mips; ++level) {
            for (uint32_t sample = 0; sample < c.samples; ++sample) {
                // Each level halves the size but never goes below 1: 40 x 24 at level 5 is 1 x 1,
                // where 24 >> 5 alone would give 0.
                for (uint32_t y = 0; y < std::max(c.height >> level, 1u); ++y) {
                    for (uint32_t x = 0; x < std::max(c.width >> level, 1u); ++x) {
                        TiledAddressInput a = AddressInput(s);
                        // Flags, mip count and samples must match the layout query; otherwise the
                        // address would belong to another surface than the one surfSize was
                        // computed for.
                        a.flags = in.flags;
                        a.mipLevels = c.mips;
                        a.samples = a.fragments = c.samples;
                        a.mipLevel = level;
                        a.sample = sample;
                        a.x = x;
                        a.y = y;
                        TiledAddressOutput out{sizeof(out), 0, 0};
                        ASSERT_EQ(library->TiledAddressFromCoord(&a, &out), Result::Ok) << c.mode;
                        // The whole element has to fit, not just its first byte.
                        ASSERT_LE(out.address + elementBytes, layout.surfSize)
                            << c.mode << " level " << level << " at " << x << "," << y;
                        // The insertion reports false when the address was already taken by
                        // another coordinate, level or sample.
                        ASSERT_TRUE(seen.insert(out.address).second)
                            << c.mode << " level " << level << " at " << x << "," << y << " sample " << sample;
                    }
                }
            }
        }
    }
}

// Addressing remembers the last surface's layout per thread: an answer must
// not depend on which library or surface was addressed just before, even
// when a new library with another configuration takes a freed one's place.
TEST(Equations, AddressesDoNotDependOnTheCallBefore) {
    struct Probe {
        // x and y are given at level 0 and are shifted down to the probe's level when it is asked.
        uint32_t mode, type, bpe, width, height, depth, mips, level, samples, x, y, slice;
    };
    // The first four probes share mode and size but differ in mip count, level or element bits, so
    // a remembered layout matched on too few of these would give a wrong address.
    const Probe probes[] = {
        {25, Resource2D, 32, 300, 200, 1, 1, 0, 1, 299, 199, 0}, {25, Resource2D, 32, 300, 200, 1, 9, 3, 1, 20, 11, 0},
        {25, Resource2D, 32, 300, 200, 1, 9, 7, 1, 1, 0, 0},     {25, Resource2D, 64, 300, 200, 1, 1, 0, 1, 5, 6, 0},
        {27, Resource2D, 32, 300, 200, 4, 1, 0, 1, 77, 3, 3},    {24, Resource2D, 16, 30, 30, 1, 1, 0, 8, 29, 17, 0},
        {29, Resource3D, 32, 64, 64, 40, 1, 0, 1, 63, 1, 39},    {5, Resource2D, 64, 33, 17, 1, 6, 2, 1, 8, 4, 0},
    };
    const auto address = [](const Library& library, const Probe& p, uint32_t sample) {
        TiledAddressInput a = AddressInput(Surface{p.type, p.mode, p.bpe, p.width, p.height, p.depth});
        a.mipLevels = p.mips;
        a.mipLevel = p.level;
        a.samples = a.fragments = p.samples;
        a.flags = p.samples > 1 ? SurfaceFlag::Depth : 0u;
        a.sample = sample;
        // For the second probe, 20 and 11 at level 3 become 2 and 1.
        a.x = p.x >> p.level;
        a.y = p.y >> p.level;
        a.slice = p.slice;
        TiledAddressOutput out{sizeof(out), 0, 0};
        // The lambda returns a value, so it uses EXPECT here; a fatal ASSERT works only in
        // functions that return void.
        EXPECT_EQ(library.TiledAddressFromCoord(&a, &out), Result::Ok) << p.mode << " level " << p.level;
        return out.address;
    };
    // This surface differs from each probe in mode and size, so asking for it replaces whatever
    // layout the thread remembered.
    const Probe other{1, Resource2D, 8, 8, 8, 1, 1, 0, 1, 0, 0, 0};
    // Each answer asked right after an unrelated surface's, on a library of
    // its own.
    std::vector<std::vector<uint64_t>> alone;
    for (const ChipConfig& chip : kChips) {
        LibraryFixture library(chip.family, chip.revision, chip.word);
        // Answers are stored per chip, in order of probe and then sample, 15 for each chip. Both
        // passes below must walk them in that same order for k to match.
        alone.emplace_back();
        for (const Probe& p : probes) {
            for (uint32_t sample = 0; sample < p.samples; ++sample) {
                address(*library, other, 0);
                alone.back().push_back(address(*library, p, sample));
            }
        }
    }
    // The same answers asked back to back, each library made where the last
    // one was freed, so the first call of each meets the previous library's
    // memory of an identical surface.
    for (size_t c = 0; c < std::size(kChips); ++c) {
        // The fixture lives for one turn of the loop, so each library is gone before the next is
        // made.
        LibraryFixture library(kChips[c].family, kChips[c].revision, kChips[c].word);
        size_t k = 0;
        for (const Probe& p : probes) {
            for (uint32_t sample = 0; sample < p.samples; ++sample) {
                EXPECT_EQ(address(*library, p, sample), alone[c][k++]) << "chip " << c << " mode " << p.mode;
            }
        }
    }
    // All libraries alive together, asked in turn.
    std::vector<std::unique_ptr<LibraryFixture>> libraries;
    for (const ChipConfig& chip : kChips) {
        libraries.push_back(std::make_unique<LibraryFixture>(chip.family, chip.revision, chip.word));
    }
    size_t k = 0;
    for (const Probe& p : probes) {
        for (uint32_t sample = 0; sample < p.samples; ++sample, ++k) {
            // The chip loop is innermost, so the same surface is asked of four libraries in a row
            // and only the library can tell the answers apart. k moves on only after all of them
            // have answered.
            for (size_t c = 0; c < std::size(kChips); ++c) {
                EXPECT_EQ(address(**libraries[c], p, sample), alone[c][k]) << "chip " << c << " mode " << p.mode;
            }
        }
    }
}

TEST(Equations, AddressingRefusesWhatTheSurfaceDoesNotHave) {
    LibraryFixture library;
    // Level 2 of this 64 x 32 surface is 16 x 8, so x 15, y 7 and slice 1 are the last valid
    // values. Cases that raise one of them by 1 step just past the edge.
    const Surface s{Resource2D, 25, 32, 64, 32, 2};
    TiledAddressInput ok = AddressInput(s);
    ok.mipLevels = 3;
    ok.x = 15;
    ok.y = 7;
    ok.mipLevel = 2;
    ok.slice = 1;
    TiledAddressOutput out{sizeof(out), 0, 0};
    ASSERT_EQ(library->TiledAddressFromCoord(&ok, &out), Result::Ok);
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which keeps the table
        // simple.
        void (*edit)(TiledAddressInput&);
    };
    const Case cases[] = {
        {"x at the level's width", [](TiledAddressInput& a) { a.x = 16; }},
        {"y at the level's height", [](TiledAddressInput& a) { a.y = 8; }},
        {"slice past the array", [](TiledAddressInput& a) { a.slice = 2; }},
        {"sample past the count", [](TiledAddressInput& a) { a.sample = 1; }},
        {"level past the chain", [](TiledAddressInput& a) { a.mipLevel = 3; }},
        {"sample past the fragments",
         [](TiledAddressInput& a) {
             // Sample 2 is below the sample count of 4 but not below the 2 fragments, and it is
             // the fragment count that limits it.
             a.mipLevels = 1;
             a.mipLevel = 0;
             a.samples = 4;
             a.fragments = 2;
             a.sample = 2;
         }},
        {"XOR value of 2^(np + nb)", [](TiledAddressInput& a) { a.pipeBankXor = 1u << 7; }},
        {"linear mode", [](TiledAddressInput& a) { a.swizzleMode = 0; }},
        {"record size", [](TiledAddressInput& a) { a.size = 71; }},
    };
    for (const Case& c : cases) {
        // Each edit starts from a fresh copy of the valid input, so one case cannot hide or cause
        // the failure of another.
        TiledAddressInput a = ok;
        c.edit(a);
        EXPECT_NE(library->TiledAddressFromCoord(&a, &out), Result::Ok) << c.name;
    }
    // The counterpart of the fragment case: with 2 fragments, sample 1 is the last one accepted.
    TiledAddressInput lastFragment = ok;
    lastFragment.mipLevels = 1;
    lastFragment.mipLevel = 0;
    lastFragment.samples = 4;
    lastFragment.fragments = 2;
    lastFragment.sample = 1;
    EXPECT_EQ(library->TiledAddressFromCoord(&lastFragment, &out), Result::Ok);
    TiledAddressInput last = ok;
    // With 3 pipe and 4 bank bits, 127 is the largest value that fits.
    last.pipeBankXor = (1u << 7) - 1;
    EXPECT_EQ(library->TiledAddressFromCoord(&last, &out), Result::Ok);
    TiledAddressInput noXorMode = ok;
    // Mode 9 takes no pipe-bank XOR, so even a value of 1 is refused.
    noXorMode.swizzleMode = 9;
    noXorMode.pipeBankXor = 1;
    EXPECT_EQ(library->TiledAddressFromCoord(&noXorMode, &out), Result::InvalidInput);
}

TEST(Equations, PipeBankXorValues) {
    LibraryFixture library; // 64 KiB XOR modes: 3 pipe bits, 4 bank bits
    PipeBankXorInput in{sizeof(PipeBankXorInput), 5, 0, 25, 0, 13, 1, 1};
    XorOutput out{sizeof(XorOutput), 0};
    ASSERT_EQ(library->PipeBankXor(&in, &out), Result::Ok);
    // The bank value sits above the 3 pipe bits, which stay 0, hence the shift by 3.
    EXPECT_EQ(out.value, 15u << 3); // narrow table, index 5
    in.format = 29; // 64 bits: the wide table
    ASSERT_EQ(library->PipeBankXor(&in, &out), Result::Ok);
    EXPECT_EQ(out.value, 3u << 3);
    // Two banks of 8 (3 bank bits): (5 x 3) & 7 = 7.
    LibraryFixture eightBanks(141, 1, (Testing::kConfigWord & ~(7u << 12)) | (3u << 12));
    // The format goes back to 32 bits, so the narrow table's multiplier applies, again for index
    // 5.
    in.format = 13;
    ASSERT_EQ(eightBanks->PipeBankXor(&in, &out), Result::Ok);
    EXPECT_EQ(out.value, 7u << 3);

    SlicePipeBankXorInput slice{sizeof(SlicePipeBankXorInput), 25, 0, 0, 0b1011};
    ASSERT_EQ(library->SlicePipeBankXor(&slice, &out), Result::Ok);
    // Low 3 slice bits 011 reversed to 110, the rest 1 reversed over 4 bits.
    EXPECT_EQ(out.value, 0b110u | (0b1000u << 3));

    SubresourceOffsetInput sub{sizeof(SubresourceOffsetInput), 25, 0, 0, 1, 0, 65536, 4096, 0x100, 0};
    SubresourceOffsetOutput offset{sizeof(offset), 0, 0};
    // Slice 1 is 001 in the 3 pipe bits and reverses to 100, which is the 0b100 used below.
    ASSERT_EQ(library->SubresourceXorOffset(&sub, &offset), Result::Ok);
    // Slice 1 XOR 0b100 << 8 = 0x400; (0x100 ^ 0x400) - 0x400 = 0x100.
    EXPECT_EQ(offset.offset, 65536u + 4096u + 0x100u);
}

INSTANTIATE_TEST_SUITE_P(Chips, EquationsPerChip, ::testing::ValuesIn(kChips),
                         [](const ::testing::TestParamInfo<ChipConfig>& info) {
                             // The number after "word" is the position in kChips, not the
                             // configuration word. It keeps the names unique, since three of the
                             // chips share family 141.
                             return "family" + std::to_string(info.param.family) + "word" + std::to_string(info.index);
                         });

} // namespace
