// Addressing of tiled surfaces: hand-worked addresses, the pipe and bank
// functions, base swizzles, and over surfaces laid out by the library that
// every element's address lies inside the surface and maps back to it.
#include "TiledFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace SurfaceAddr;
using Testing::TiledFixture;
using Testing::TiledOutput;
using Testing::TiledSurface;

ElementAddressInput AddressAt(uint32_t x, uint32_t y, uint32_t slice, uint32_t sample, uint32_t bits, uint32_t pitch,
                              uint32_t height, uint32_t slices, uint32_t samples, TileMode mode, uint32_t kind,
                              const TileInfo* info) {
    ElementAddressInput in{};
    in.size = sizeof in;
    in.x = x;
    in.y = y;
    in.slice = slice;
    in.sample = sample;
    in.bitsPerElement = bits;
    in.pitch = pitch;
    in.height = height;
    in.slices = slices;
    in.samples = samples;
    in.tileMode = int32_t(mode);
    in.microKind = kind;
    in.tileInfo = info;
    return in;
}

ElementCoordInput CoordOf(const ElementAddressInput& a, uint64_t address, uint32_t bit) {
    ElementCoordInput in{};
    in.size = sizeof in;
    in.address = address;
    in.bit = bit;
    in.bitsPerElement = a.bitsPerElement;
    in.pitch = a.pitch;
    in.height = a.height;
    in.slices = a.slices;
    in.samples = a.samples;
    in.tileMode = a.tileMode;
    in.interleaved = a.interleaved;
    in.fragments = a.fragments;
    in.microKind = a.microKind;
    in.tileInfo = a.tileInfo;
    in.bankSwizzle = a.bankSwizzle;
    in.pipeSwizzle = a.pipeSwizzle;
    return in;
}

TEST(TiledAddressing, LinearAddressByHand) {
    TiledFixture lib(130, 1, 0x22010001);
    ElementAddressInput in = AddressAt(3, 2, 1, 0, 32, 64, 16, 2, 1, TileMode::Linear, 0, nullptr);
    ElementAddressOutput out{sizeof out, 0, 0, 0, 0};
    ASSERT_EQ(lib->AddressFromCoord(&in, &out), Result::Ok);
    EXPECT_EQ(out.address, ((16u * 1 + 2) * 64 + 3) * 4);
    EXPECT_EQ(out.bit, 0u);
    // A 1-bit element 13 of row 0 sits in byte 1, bit 5.
    in = AddressAt(13, 0, 0, 0, 1, 64, 16, 1, 1, TileMode::Linear, 0, nullptr);
    ASSERT_EQ(lib->AddressFromCoord(&in, &out), Result::Ok);
    EXPECT_EQ(out.address, 1u);
    EXPECT_EQ(out.bit, 5u);
}

TEST(TiledAddressing, MicroOrders) {
    // Display order at 8 bits: x0 x1 x2 y1 y0 y2.
    EXPECT_EQ(TiledLib::MicroElementIndex(0, 1, 0, 8, int32_t(TileMode::MicroThin), 0), 1u << 4);
    EXPECT_EQ(TiledLib::MicroElementIndex(0, 2, 0, 8, int32_t(TileMode::MicroThin), 0), 1u << 3);
    // Thin order at 32 bits: x0 y0 x1 y1 x2 y2; (5, 0) -> 0b010001.
    EXPECT_EQ(TiledLib::MicroElementIndex(5, 0, 0, 32, int32_t(TileMode::MicroThin), 1), 17u);
    // Thick at 64 bits: x0 y0 z0 x1 y1 z1 x2 y2.
    EXPECT_EQ(TiledLib::MicroElementIndex(0, 0, 2, 64, int32_t(TileMode::MicroThick), 4), 1u << 5);
    // Thin kinds on a thick mode put z0 z1 at 6 and 7.
    EXPECT_EQ(TiledLib::MicroElementIndex(0, 0, 3, 32, int32_t(TileMode::MicroThick), 1), 0xC0u);
    // Rotated has no order at 128 bits: the index comes from z alone.
    EXPECT_EQ(TiledLib::MicroElementIndex(7, 7, 0, 128, int32_t(TileMode::MicroThin), 3), 0u);
    const uint32_t values[] = {1, 0, 1};
    EXPECT_EQ(PackBits(3, values), 5u);
    // The coordinate of each index is its inverse, for every kind and size
    // with an order.
    for (uint32_t kind = 0; kind <= 4; ++kind) {
        for (uint32_t bits : {8u, 16u, 32u, 64u, 128u}) {
            if (kind == 3 && bits == 128) {
                continue;
            }
            const TileMode mode = kind == 4 ? TileMode::MicroThick : TileMode::MicroThin;
            const uint32_t depth = kind == 4 ? 4 : 1;
            for (uint32_t z = 0; z < depth; ++z) {
                for (uint32_t y = 0; y < 8; ++y) {
                    for (uint32_t x = 0; x < 8; ++x) {
                        const uint32_t index = TiledLib::MicroElementIndex(x, y, z, bits, int32_t(mode), kind);
                        MicroCoord c{};
                        TiledLib::MicroTileCoord(index * bits, bits, 1, int32_t(mode), 0, 0, kind, false, &c);
                        ASSERT_EQ(c.x, x) << kind << " " << bits;
                        ASSERT_EQ(c.y, y) << kind << " " << bits;
                        ASSERT_EQ(c.z, z) << kind << " " << bits;
                    }
                }
            }
        }
    }
}

TEST(TiledAddressing, PipesBanksAndSwizzles) {
    TiledFixture lib(130, 1, 0x22010001); // 2 pipes, 256-byte interleave
    TileInfo two{8, 1, 1, 1, 256, 1};
    EXPECT_EQ(lib->PipeFromCoord(8, 0, 0, int32_t(TileMode::MacroThin), 0, two), 1u);
    EXPECT_EQ(lib->PipeFromCoord(8, 8, 0, int32_t(TileMode::MacroThin), 0, two), 0u);
    EXPECT_EQ(lib->PipeFromCoord(8, 0, 0, int32_t(TileMode::MacroThin), 1, two), 0u);
    // 16 pipes, layout 17: with chip flag 0x100000 the bits rotate first.
    TileInfo sixteen{8, 1, 1, 1, 256, 17};
    TiledFixture plain(130, 60, 0x22010001);
    TiledFixture rotating(130, 110, 0x22010001);
    // x = 8 only sets P1 (y4 ^ x3): 0b0010 plain, 0b0001 rotated.
    EXPECT_EQ(plain->PipeFromCoord(8, 0, 0, int32_t(TileMode::MacroThin), 0, sixteen), 2u);
    EXPECT_EQ(rotating->PipeFromCoord(8, 0, 0, int32_t(TileMode::MacroThin), 0, sixteen), 1u);
    // Bank swizzles split from a joined base swizzle come back whole.
    TileInfo eight{8, 1, 1, 1, 256, 1};
    for (uint32_t b = 0; b < 8; ++b) {
        for (uint32_t p = 0; p < 2; ++p) {
            uint32_t bank = 99, pipe = 99;
            lib->SplitBaseSwizzle(lib->JoinBaseSwizzle(b, p, eight, 0), eight, &bank, &pipe);
            EXPECT_EQ(bank, b);
            EXPECT_EQ(pipe, p);
        }
    }
    // Surface index 3 over 8 banks: bank swizzle 3 x 3 mod 8 = 1.
    uint32_t bank = 0, pipe = 0;
    lib->SplitBaseSwizzle(lib->IndexedBaseSwizzle(0, 3, int32_t(TileMode::MacroThin), &eight), eight, &bank, &pipe);
    EXPECT_EQ(bank, 1u);
    EXPECT_EQ(pipe, 0u);
    lib->SplitBaseSwizzle(lib->IndexedBaseSwizzle(1, 3, int32_t(TileMode::MacroThinRotating), &eight), eight, &bank,
                          &pipe);
    EXPECT_EQ(bank, 3u) << "the index itself";
    EXPECT_EQ(pipe, 1u) << "rotating modes take the index's pipe";
    // Slice 1 of a plain macro mode moves the bank by 8 / 2 - 1 = 3.
    uint32_t swizzle = 0;
    ASSERT_EQ(lib->SliceSwizzle(int32_t(TileMode::MacroThin), 0, 1, 0, &eight, &swizzle), Result::Ok);
    lib->SplitBaseSwizzle(swizzle, eight, &bank, &pipe);
    EXPECT_EQ(bank, 3u);
    EXPECT_EQ(lib->SliceSwizzle(int32_t(TileMode::MacroThin), 0, 1, 0, nullptr, &swizzle), Result::InvalidInput);
    ASSERT_EQ(lib->SliceSwizzle(int32_t(TileMode::MicroThin), 5, 1, 0, &eight, &swizzle), Result::Ok);
    EXPECT_EQ(swizzle, 0u);
}

TEST(TiledAddressing, RefusedRequests) {
    TiledFixture lib(130, 1, 0x22010001);
    ElementAddressOutput out{sizeof out, 0, 0, 0, 0};
    const ElementAddressInput ok = AddressAt(63, 15, 1, 0, 32, 64, 16, 2, 1, TileMode::MicroThin, 1, nullptr);
    EXPECT_EQ(lib->AddressFromCoord(&ok, &out), Result::Ok) << "last element";
    struct Case {
        const char* name;
        void (*edit)(ElementAddressInput&);
    };
    const Case cases[] = {
        {"x = pitch", [](ElementAddressInput& i) { i.x = 64; }},
        {"y = height", [](ElementAddressInput& i) { i.y = 16; }},
        {"slice = slices", [](ElementAddressInput& i) { i.slice = 2; }},
        {"sample = samples", [](ElementAddressInput& i) { i.sample = 1; }},
        {"16 samples", [](ElementAddressInput& i) { i.samples = 16; }},
        {"no bits", [](ElementAddressInput& i) { i.bitsPerElement = 0; }},
        {"reserved mode", [](ElementAddressInput& i) { i.tileMode = 5; }},
        {"mode 25", [](ElementAddressInput& i) { i.tileMode = 25; }},
        {"macro without settings", [](ElementAddressInput& i) { i.tileMode = 4; }},
        {"micro pitch not whole tiles", [](ElementAddressInput& i) { i.pitch = 65, i.x = 0; }},
        {"record size", [](ElementAddressInput& i) { i.size = 80; }},
    };
    for (const Case& c : cases) {
        ElementAddressInput bad = ok;
        c.edit(bad);
        EXPECT_EQ(lib->AddressFromCoord(&bad, &out),
                  c.name == std::string("record size") ? Result::RecordSizeMismatch : Result::InvalidInput)
            << c.name;
    }
    ElementCoordInput coord = CoordOf(ok, 0, 8);
    ElementCoordOutput back{sizeof back, 0, 0, 0, 0};
    EXPECT_EQ(lib->CoordFromAddress(&coord, &back), Result::InvalidInput) << "bit 8";
    coord = CoordOf(ok, 64u * 16 * 4 * 2, 0);
    EXPECT_EQ(lib->CoordFromAddress(&coord, &back), Result::InvalidInput) << "past the last slice";
}

// Each thread remembers the plans of the last macro-tiled surfaces it
// addressed. Interleaved requests of two libraries (256- and 512-byte
// interleave), three surfaces and settings changed in place between calls
// get the addresses a thread without remembered plans computes.
TEST(TiledAddressing, RememberedSurfacePlansServeOnlyTheirOwnSurfaceAndLibrary) {
    TiledFixture a(130, 1, 0x20000000);
    TiledFixture b(130, 1, 0x20000010);
    ASSERT_EQ(a.CreateResult(), Result::Ok);
    ASSERT_EQ(b.CreateResult(), Result::Ok);
    TileInfo settings{8, 1, 1, 2, 512, 1};
    const TileInfo other{4, 2, 1, 1, 512, 5};
    struct Request {
        const TiledFixture* lib;
        ElementAddressInput in;
        TileInfo info;
    };
    std::vector<Request> requests;
    std::mt19937 rng(3);
    for (uint32_t k = 0; k < 60; ++k) {
        // Each surface is asked of both libraries in turn.
        const TiledFixture* lib = k % 2 == 0 ? &a : &b;
        const TileInfo info = (k / 2) % 3 == 0 ? other : settings;
        const uint32_t pitch = (k / 6) % 2 == 0 ? 128 : 256;
        const uint32_t x = k % 2 == 0 ? rng() % pitch : requests.back().in.x;
        const uint32_t y = k % 2 == 0 ? rng() % 64 : requests.back().in.y;
        requests.push_back(
            {lib, AddressAt(x, y, 0, 0, (k / 12) % 2 == 0 ? 64 : 32, pitch, 64, 1, 1, TileMode::MacroThin, 1, nullptr),
             info});
    }
    // What a thread that remembers nothing computes.
    std::vector<std::pair<Result, uint64_t>> expected;
    for (Request& r : requests) {
        std::thread fresh([&] {
            r.in.tileInfo = &r.info;
            ElementAddressOutput out{sizeof out, 0, 0, 0, 0};
            const Result result = (**r.lib).AddressFromCoord(&r.in, &out);
            expected.emplace_back(result, out.address);
        });
        fresh.join();
    }
    for (uint32_t k = 0; k < requests.size(); ++k) {
        // One settings record changed in place between the calls.
        settings = requests[k].info;
        ElementAddressInput in = requests[k].in;
        in.tileInfo = &settings;
        ElementAddressOutput out{sizeof out, 0, 0, 0, 0};
        ASSERT_EQ((**requests[k].lib).AddressFromCoord(&in, &out), expected[k].first) << k;
        EXPECT_EQ(out.address, expected[k].second) << k;
    }
    // Settings no layout accepts, in the record a remembered plan was made
    // from, are refused.
    settings.bankCount = 3;
    ElementAddressInput in = requests.back().in;
    in.tileInfo = &settings;
    ElementAddressOutput out{sizeof out, 0, 0, 0, 0};
    EXPECT_EQ((**requests.back().lib).AddressFromCoord(&in, &out), Result::InvalidInput);
}

// The element address reads a surface's pipe and bank from tables its
// remembered plan holds. For every pipe layout (and one without a pipe
// function), bank count, bank tile extent and aspect, rotating and plain
// modes, on a chip that rotates 16-pipe bits and one that does not: the
// pipe and bank bits of each element's address are those the pipe and bank
// functions give its coordinates. The surfaces follow one another on one
// thread, so a table kept from the surface before would show.
TEST(TiledAddressing, ElementAddressesCarryThePipeAndBankOfTheirCoordinates) {
    TiledFixture plain(130, 60, 0x22010001);
    TiledFixture rotating(130, 110, 0x22010001);
    ASSERT_EQ(plain.CreateResult(), Result::Ok);
    ASSERT_EQ(rotating.CreateResult(), Result::Ok);
    const TileMode modes[] = {TileMode::MacroThin, TileMode::MacroThinRotating, TileMode::MacroThick,
                              TileMode::MacroThickRotating};
    std::mt19937 rng(7);
    for (const TiledFixture* lib : {&plain, &rotating}) {
        const uint32_t sb = 31 - uint32_t(__builtin_clz((**lib).InterleaveBytes()));
        for (uint32_t layout : {0u, 1u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 17u, 18u}) {
            for (uint32_t banks : {2u, 4u, 8u, 16u}) {
                for (uint32_t shape = 0; shape < 8; ++shape) {
                    const uint32_t wide = 1 + (shape & 1), high = 1 + (shape >> 1 & 1), aspect = 1 + (shape >> 2);
                    if (aspect > banks) {
                        continue;
                    }
                    const TileInfo info{banks, wide, high, aspect, 4096, layout};
                    const TileMode mode = modes[(layout + banks + shape) % 4];
                    SCOPED_TRACE(testing::Message() << "layout " << layout << " banks " << banks << " shape " << shape
                                                    << " mode " << int(mode));
                    const uint32_t pipes = (**lib).PipeCount(&info);
                    const uint32_t qb = 31 - uint32_t(__builtin_clz(pipes));
                    ElementAddressInput in =
                        AddressAt(0, 0, 0, 0, 32, 2048, 1024, 16, 1, mode, uint32_t(MicroKind::Thin), &info);
                    for (uint32_t k = 0; k < 64; ++k) {
                        in.x = rng() % in.pitch;
                        in.y = rng() % in.height;
                        in.slice = rng() % in.slices;
                        ElementAddressOutput out{sizeof out, 0, 0, 0, 0};
                        ASSERT_EQ((**lib).AddressFromCoord(&in, &out), Result::Ok);
                        const uint32_t pipe = uint32_t(out.address >> sb) & (pipes - 1);
                        const uint32_t bank = uint32_t(out.address >> (sb + qb)) & (banks - 1);
                        EXPECT_EQ(pipe, (**lib).PipeFromCoord(in.x, in.y, in.slice, in.tileMode, 0, info))
                            << in.x << "," << in.y << "," << in.slice;
                        EXPECT_EQ(bank, (**lib).BankFromCoord(in.x, in.y, in.slice, in.tileMode, 0, 0, info))
                            << in.x << "," << in.y << "," << in.slice;
                    }
                }
            }
        }
    }
}

// For every mode a layout accepts, element size, sample count and micro
// kind, on chips of 2 to 16 pipes: random elements of a laid-out surface
// have addresses inside the surface that map back to them.
TEST(TiledAddressing, EveryModeRoundTripsInsideTheSurface) {
    struct Chip {
        uint32_t family, revision;
    };
    const Chip chips[] = {{110, 1}, {110, 70}, {125, 1}, {130, 1}, {130, 20}, {130, 60}, {130, 110}};
    const TileMode modes[] = {TileMode::Linear,
                              TileMode::LinearPadded,
                              TileMode::MicroThin,
                              TileMode::MicroThick,
                              TileMode::MacroThin,
                              TileMode::MacroThick,
                              TileMode::MacroThinRotating,
                              TileMode::MacroThickRotating,
                              TileMode::MacroThicker,
                              TileMode::MacroThickerRotating,
                              TileMode::SparseWrapThin,
                              TileMode::SparseThin,
                              TileMode::SparseThinRotating,
                              TileMode::SparseWrapThick,
                              TileMode::SparseThick,
                              TileMode::SparseThickRotating};
    std::mt19937 random(42);
    std::set<int32_t> reached;
    for (const Chip& chip : chips) {
        TiledFixture lib(chip.family, chip.revision, 0x22010001);
        ASSERT_EQ(lib.CreateResult(), Result::Ok);
        for (TileMode mode : modes) {
            const bool thick = Thickness(int32_t(mode)) > 1;
            for (uint32_t bits : {8u, 16u, 32u, 64u, 128u}) {
                for (uint32_t samples : {1u, 2u, 4u, 8u}) {
                    if (thick && samples > 1) {
                        continue;
                    }
                    for (uint32_t kind : {0u, 1u, 2u, 3u, 4u}) {
                        const std::string where = std::to_string(chip.family) + "/" + std::to_string(chip.revision) +
                                                  " mode " + std::to_string(int(mode)) + " bits " +
                                                  std::to_string(bits) + " samples " + std::to_string(samples) +
                                                  " kind " + std::to_string(kind);
                        TiledSurfaceInput in = TiledSurface(mode, bits, 200, 120, thick ? 9 : 3);
                        in.samples = samples;
                        in.microKind = kind;
                        in.flags = kind == 2 ? TiledFlag::Depth : 0;
                        TileInfo info{};
                        TiledSurfaceOutput out = TiledOutput(&info);
                        if (lib->QuerySurfaceLayout(&in, &out) != Result::Ok) {
                            continue; // e.g. a macro row with no bank settings for this size
                        }
                        if (out.microKind == 3 && bits == 128) {
                            continue; // rotated order has no 128-bit form
                        }
                        reached.insert(out.tileMode);
                        for (int n = 0; n < 40; ++n) {
                            ElementAddressInput a =
                                AddressAt(random() % 200, random() % 120, random() % in.slices, random() % samples,
                                          bits, out.pitch, out.height, out.slices, samples, TileMode(out.tileMode),
                                          out.microKind, &info);
                            ElementAddressOutput addr{sizeof addr, 0, 0, 0, 0};
                            ASSERT_EQ(lib->AddressFromCoord(&a, &addr), Result::Ok) << where;
                            ASSERT_LT(addr.address, out.bytes) << where;
                            const ElementCoordInput c = CoordOf(a, addr.address, addr.bit);
                            ElementCoordOutput back{sizeof back, 0, 0, 0, 0};
                            ASSERT_EQ(lib->CoordFromAddress(&c, &back), Result::Ok) << where;
                            ASSERT_EQ(back.x, a.x) << where;
                            ASSERT_EQ(back.y, a.y) << where;
                            ASSERT_EQ(back.slice, a.slice) << where;
                            ASSERT_EQ(back.sample, a.sample) << where;
                        }
                    }
                }
            }
        }
    }
    // The sparse modes that are not wrapped become wrapped or plain macro
    // modes before the layout; every other mode is reached as asked.
    for (TileMode mode : modes) {
        if (mode != TileMode::SparseThin && mode != TileMode::SparseThinRotating && mode != TileMode::SparseThick &&
            mode != TileMode::SparseThickRotating) {
            EXPECT_EQ(reached.count(int32_t(mode)), 1u) << int(mode);
        }
    }
}

} // namespace
