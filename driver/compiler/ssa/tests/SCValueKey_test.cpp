/*
 * Builds value keys by hand and checks when two of them count as the same value. Keys::Make fills
 * a key's sources in arena memory and has OrderKeyEntries arrange them, and Match then compares
 * two keys and, where they are equal, also requires equal hashes. The vector compare test takes
 * its properties from real instructions placed in a graph of blocks. The last two tests use no
 * such keys: they check the float mode table and the numbering of constants.
 */
#include "SCValueKey.h"

#include "IRTestHarness.h"
#include "SCInstVectorAlu.h"
#include "SCVNProperties.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace sc;

namespace {

class SameWhenEqual : public SC_VNIntrinsicProp {
public:
    explicit SameWhenEqual(int v) : value(v) {}
    // Zero means the same, as in a comparison. The downcast is unchecked, so both sides must be
    // SameWhenEqual.
    int Differs(const SC_VNIntrinsicProp& other) const override {
        return static_cast<const SameWhenEqual&>(other).value == value ? 0 : 1;
    }
    int value;
};

struct Keys {
    IRTestHarness ir;
    // The initializer uses ir, so ir must stay declared ahead of it.
    Arena* arena = ir.compiler().EnsureArena(CompilerBase::kArenaScratch);

    // A key of the opcode over sources with the given value numbers.
    SC_ValueKey Make(uint32_t opcode, std::vector<int32_t> numbers, bool comm01 = false, bool commAll = false,
                     const SC_VNIntrinsicProp* prop = nullptr) {
        SC_ValueKey key{};
        key.header = {opcode, 9, 4, 0};
        key.count = static_cast<uint32_t>(numbers.size());
        // The extra entry keeps the request above zero bytes when a key has no sources.
        key.entries = static_cast<SC_ValueKeyOperand*>(arena->Alloc(sizeof(SC_ValueKeyOperand) * (key.count + 1)));
        // Only the value number varies between entries, so a mismatch can come only from the
        // numbers or their order.
        for (uint32_t i = 0; i < key.count; ++i) key.entries[i] = SC_ValueKeyOperand{0, 0, 0, 0, 4, 0, numbers[i]};
        auto* room = static_cast<SC_ValueKeyOperand*>(arena->Alloc(sizeof(SC_ValueKeyOperand) * (key.count + 1)));
        // The ordered form is written to separate room, leaving entries as given: with comm01, 9,
        // 5, 6 and 5, 9, 6 must both come out alike, with 6 still third.
        key.ordered = OrderKeyEntries(room, key.entries, key.count, comm01, commAll);
        key.property = prop;
        return key;
    }
};

bool Match(const SC_ValueKey& a, const SC_ValueKey& b) {
    bool equal = ValueKeyCompare(a, b) == 0;
    // Hashes are checked in this direction only, since unequal keys may share a hash.
    if (equal) {
        EXPECT_EQ(ValueKeyHash(a), ValueKeyHash(b));
    }
    return equal;
}

TEST(SCValueKeyTest, OrderAndMatch) {
    Keys k;
    struct Case {
        const char* name;
        SC_ValueKey a, b;
        bool match;
    };
    // p1 and p1b are separate objects of equal value, so their keys match only if Differs is asked
    // rather than the pointers compared.
    SameWhenEqual p1(1), p1b(1), p2(2);
    const Case cases[] = {
        {"x+y meets y+x", k.Make(539, {7, 5}, true), k.Make(539, {5, 7}, true), true},
        {"x-y misses y-x", k.Make(540, {7, 5}), k.Make(540, {5, 7}), false},
        {"two-source rule keeps the third in place", k.Make(539, {9, 5, 6}, true), k.Make(539, {5, 9, 6}, true), true},
        {"fully commutative, any order", k.Make(600, {9, 5, 7}, false, true), k.Make(600, {7, 9, 5}, false, true),
         true},
        {"other opcode", k.Make(539, {5, 6}), k.Make(541, {5, 6}), false},
        {"no sources, opcode 304", k.Make(304, {}), k.Make(304, {}), true},
        {"no sources, opcode 325", k.Make(325, {}), k.Make(325, {}), true},
        {"no sources, any other opcode", k.Make(539, {}), k.Make(539, {}), false},
        {"equal properties", k.Make(539, {5}, false, false, &p1), k.Make(539, {5}, false, false, &p1b), true},
        {"different properties", k.Make(539, {5}, false, false, &p1), k.Make(539, {5}, false, false, &p2), false},
        {"one property absent", k.Make(539, {5}, false, false, &p1), k.Make(539, {5}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Match(c.a, c.b), c.match);
    }
    SC_ValueKey alias = k.Make(539, {5, 6});
    // The flag is set on one side only, so it alone must keep otherwise equal keys apart.
    alias.aliasFlag = 1;
    EXPECT_FALSE(Match(alias, k.Make(539, {5, 6})));
    SC_ValueKey already = k.Make(539, {5, 7}, true);
    // Sources already in order need no copy: the result is the given array itself, which the
    // pointer comparison proves.
    EXPECT_EQ(already.ordered, already.entries);
}

// A vector compare equals a copy of itself in its own block alone, and the
// copies of one compare in other blocks hash apart: a program that makes
// the same test in every loop would otherwise put every copy under one
// hash, and each lookup would compare against all the copies before it.
TEST(SCValueKeyTest, AVectorCompareMeetsItsCopyInItsOwnBlockAlone) {
    constexpr uint32_t kVectorCompare = 585;
    constexpr size_t kBlocks = 64;
    Keys k;
    std::vector<std::pair<int, int>> chain;
    for (int n = 0; n + 1 < static_cast<int>(kBlocks); ++n) chain.emplace_back(n, n + 1);
    const std::vector<SCBlock*> blocks = k.ir.Graph(kBlocks, chain);
    // Each call adds a new instruction, so even a match within one block is between two distinct
    // instructions. The sources are fixed at 5 and 6, leaving the property to tell keys apart.
    const auto key = [&](SCBlock* block, uint32_t condition) {
        SCInst* inst = k.ir.Add(block, k.ir.Def(kVectorCompare));
        static_cast<SCInstVectorOpc*>(inst)->compareCondition = condition;
        return k.Make(kVectorCompare, {5, 6}, false, false, MakeIntrinsicProp(*k.arena, inst, false));
    };
    std::set<uint32_t> hashes;
    for (SCBlock* block : blocks) {
        const SC_ValueKey first = key(block, 1);
        EXPECT_TRUE(Match(first, key(block, 1))) << "B" << block->id;
        EXPECT_FALSE(Match(first, key(block, 2))) << "B" << block->id;
        hashes.insert(ValueKeyHash(first));
    }
    EXPECT_FALSE(Match(key(blocks[0], 1), key(blocks[1], 1)));
    // One shared hash among the 64 blocks is enough to fail this.
    EXPECT_EQ(hashes.size(), kBlocks);
}

TEST(SCValueKeyTest, FloatModeTableIsOneWay) {
    EXPECT_TRUE(FloatModesCompatible(1, 5));
    EXPECT_FALSE(FloatModesCompatible(5, 1));
    for (int m = 0; m < 10; ++m) EXPECT_TRUE(FloatModesCompatible(m, m)) << m;
    EXPECT_FALSE(FloatModesCompatible(0, 5));
    // Modes 0 to 9 each accept themselves, but a mode outside the table is refused even against
    // itself.
    EXPECT_FALSE(FloatModesCompatible(10, 10));
    EXPECT_FALSE(FloatModesCompatible(-1, 5));
}

TEST(SCValueKeyTest, ConstantsNumberedByValueTypeAndSize) {
    SCConstantNumbers numbers;
    auto key = [](uint64_t value, uint32_t type, uint16_t size) { return SC_ConstantKey{value, type, size, 0, 0}; };
    SC_ConstantKey a = key(7, 4, 4), same = key(7, 4, 4), wider = key(7, 4, 8), asFloat = key(7, 2, 4);
    // Number returns whether an equal constant was already known, and writes the value number into
    // the key either way.
    EXPECT_FALSE(numbers.Number(a));
    EXPECT_EQ(a.valueNumber, kFirstConstant);
    EXPECT_TRUE(numbers.Number(same));
    EXPECT_EQ(same.valueNumber, a.valueNumber);
    EXPECT_FALSE(numbers.Number(wider));
    EXPECT_FALSE(numbers.Number(asFloat));
    // Numbers count down from kFirstConstant, and the repeated constant used none up, so the
    // second distinct one is just one below.
    EXPECT_EQ(wider.valueNumber, kFirstConstant - 1);
    EXPECT_EQ(asFloat.valueNumber, kFirstConstant - 2);
    // The number trailing the key takes no part in equality.
    SC_ConstantKey stale = key(7, 4, 4);
    stale.valueNumber = 99;
    EXPECT_EQ(ConstantKeyCompare(stale, a), 0);
    EXPECT_EQ(ConstantKeyHash(stale), ConstantKeyHash(a));
}

} // namespace
