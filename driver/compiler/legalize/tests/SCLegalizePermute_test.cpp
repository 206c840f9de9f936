/*
 * Checks what the legaliser makes of byte permutes with a constant selector: a plain move, a
 * permute with an adjusted selector, or a pack of two halves. Both tests go through a table,
 * evaluate the permute on fixed register values, run the pass, compare the listing and evaluate
 * again. The listing pins the form chosen, and the second evaluation shows that the result is
 * unchanged.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstVectorAlu.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace sc;

namespace {

// Selector bytes run from the result's lowest byte up: 0 to 3 pick a byte of source 1, 4 to 7 a
// byte of source 0, and 0x0c gives zero.
constexpr uint32_t kPermute = 855;

struct PermuteCase {
    const char* what;
    uint32_t selector;
    // Source 0 and 1: bytes read and how they extend (0 none, 1 zero, 2
    // sign), at byte 0 of input registers 0 and 1.
    uint32_t size0, extend0, size1, extend1;
    const char* after;
};

// With source 1 a zero-extended byte, selector 0x0c0c0100 asks for its bytes 0 and 1. Byte 1 lies
// past the byte read, so it becomes 0x0c and the whole register can be read with 0x0c0c0c00.
// Selectors that remain are moved into a scalar register first.
const PermuteCase kCases[] = {
    {"source 1's dword in order is a move of it", 0x03020100, 4, 0, 4, 0, "  t0 = op824 v1\n"},
    {"source 0's dword in order is a move of it", 0x07060504, 4, 0, 4, 0, "  t0 = op824 v0\n"},
    {"a zero-extended byte is read whole, zeros past it", 0x0c0c0100, 4, 0, 1, 1,
     "  st0 = op447 #0xc0c0c00\n  t0 = op855 v0, v1, st0\n"},
    {"a zero-extended half of source 0, zeros past it", 0x07060504, 2, 1, 4, 0,
     "  st0 = op447 #0xc0c0504\n  t0 = op855 v0, v1, st0\n"},
    {"in order over a zero-extended half: no move, the high half zeros", 0x03020100, 4, 0, 2, 1,
     "  st0 = op447 #0xc0c0100\n  t0 = op855 v0, v1, st0\n"},
    {"no change: halves of both", 0x05040100, 4, 0, 4, 0, "  st0 = op447 #0x5040100\n  t0 = op855 v0, v1, st0\n"},
};

// A byte permute with a constant selector: a zero-extended narrow source is
// read whole with zeros past it, and a selector picking one source's dword
// in order is a move of it; every case gives what the permute gave.
TEST(PermuteLegaliser, ConstantSelectorsReadNarrowSourcesWholeAndMoveADwordInOrder) {
    for (const PermuteCase& c : kCases) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* perm = h.Add(b, h.Def(kPermute));
        perm->SetSrcOperandSub(0, InputRegister(h.compiler(), 0, 4), 0, static_cast<int32_t>(c.size0), h.compiler(),
                               static_cast<int>(c.extend0));
        perm->SetSrcOperandSub(1, InputRegister(h.compiler(), 1, 4), 0, static_cast<int32_t>(c.size1), h.compiler(),
                               static_cast<int>(c.extend1));
        perm->SetSrcImmed(2, c.selector);
        // Held as an operand because the permute may become another instruction, such as the move,
        // that writes the same t0.
        SCOperand* result = perm->GetDst(0);
        auto evaluate = [&] {
            SCEvaluator ev;
            // All eight bytes differ, so a wrongly picked byte changes the result. The low bytes
            // 0x81 and 0xf5 have their top bit set, so a sign extension in place of zeros would
            // show too.
            ev.SetRegister(0, 0x44332281u);
            ev.SetRegister(1, 0x887766f5u);
            EXPECT_TRUE(ev.Run(h.cfg())) << c.what << ": " << ev.Error();
            return static_cast<uint32_t>(ev.Value(result));
        };
        const uint32_t before = evaluate();
        SCLegalizer(h.compiler()).Run();
        const std::string listing = DumpIR(h.cfg());
        EXPECT_EQ(listing, std::string("B0:\n") + c.after) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << listing;
        EXPECT_EQ(evaluate(), before) << c.what;
    }
}

// The last two rows repeat the first row's selector and change only the definer or the chip, so
// each shows one condition that keeps the permute.
struct PackCase {
    const char* what;
    uint32_t chip;
    uint32_t selector;
    uint32_t definer; // of both sources: 540 a float add, 851 an integer or
    const char* after;
};

constexpr uint32_t kF4 = IRTestHarness::kChipFamily4, kF7 = IRTestHarness::kChipFamily7;

// Selector 0x05040100 takes bytes 0 and 1 of source 1 (t1) for the low half and bytes 0 and 1 of
// source 0 (t0) for the high half; the pack lists the low half first. 0x07060302 also picks
// aligned halves, yet it stays a permute.
const PackCase kPackCases[] = {
    {"the two low halves: a pack", kF7, 0x05040100, 540, "  t2 = op854 t1[0:2], t0[0:2]\n"},
    {"a high half of each", kF7, 0x03020706, 540, "  t2 = op854 t0[2:2], t1[2:2]\n"},
    {"one source's halves swapped", kF7, 0x05040706, 540, "  t2 = op854 t0[2:2], t0[0:2]\n"},
    {"no change: a selector outside the table", kF7, 0x07060302, 540,
     "  st0 = op447 #0x7060302\n  t2 = op855 t0, t1, st0\n"},
    {"no change: integer halves", kF7, 0x05040100, 851, "  st0 = op447 #0x5040100\n  t2 = op855 t0, t1, st0\n"},
    {"no change: no pack before the newest generation", kF4, 0x05040100, 540,
     "  st0 = op447 #0x5040100\n  t2 = op855 t0, t1, st0\n"},
};

// A permute taking one aligned half of float results per result half is a
// pack on the newest generation; every case gives what the permute gave.
TEST(PermuteLegaliser, AlignedHalvesOfFloatResultsArePacked) {
    for (const PackCase& c : kPackCases) {
        IRTestHarness h(c.chip);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* defs[2];
        for (int i = 0; i < 2; ++i) {
            // Both sources come from the same opcode and share register 2, so they differ only
            // through registers 0 and 1.
            defs[i] = h.Add(b, h.Def(c.definer));
            defs[i]->SetSrcOperand(0, InputRegister(h.compiler(), static_cast<uint32_t>(i), 4));
            defs[i]->SetSrcOperand(1, InputRegister(h.compiler(), 2, 4));
        }
        // Holds the block header and the two definers, which the pass must leave alone; the rows
        // list only what follows.
        const std::string prefix = DumpIR(h.cfg());
        SCInst* perm = h.Add(b, h.Def(kPermute));
        perm->SetSrcOperand(0, defs[0]->GetDst(0));
        perm->SetSrcOperand(1, defs[1]->GetDst(0));
        perm->SetSrcImmed(2, c.selector);
        SCOperand* result = perm->GetDst(0);
        auto evaluate = [&] {
            SCEvaluator ev;
            ev.SetRegister(0, 0x40490fdbu);
            ev.SetRegister(1, 0xc02df854u);
            ev.SetRegister(2, 0x3f800000u);
            EXPECT_TRUE(ev.Run(h.cfg())) << c.what << ": " << ev.Error();
            return static_cast<uint32_t>(ev.Value(result));
        };
        const uint32_t before = evaluate();
        SCLegalizer(h.compiler()).Run();
        const std::string listing = DumpIR(h.cfg());
        // This has to stop the test on a mismatch, since substr throws when the listing is shorter
        // than the prefix.
        ASSERT_EQ(listing.compare(0, prefix.size(), prefix), 0) << c.what << "\n" << listing;
        EXPECT_EQ(listing.substr(prefix.size()), c.after) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << listing;
        EXPECT_EQ(evaluate(), before) << c.what;
    }
}

} // namespace
