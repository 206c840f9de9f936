/*
 * Checks how the legaliser rebuilds packed 16-bit instructions, whose source slots come in pairs,
 * so that both halves of a pair come from one dword or one inline immediate. Each table row holds
 * a callback that appends a packed instruction and the listing expected once the pass has run. The
 * table test makes four values, lets the row build on them, runs the legaliser and compares the
 * whole dump, so the checks are on text and legality and nothing is evaluated. The last test
 * leaves the pass out and expects the legality check to name the instruction.
 */
#include "IRTestHarness.h"
#include "SCInstVectorAlu.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace sc;

namespace {

constexpr uint32_t kPackedAdd = 858; // v_pk_add_f16: two operands, four half slots
constexpr uint32_t kPackedMad = 884; // v_pk_mad_u16: three operands, integer

// Made in the order v, w, s, t, with vector and scalar temporaries numbered apart, so the listings
// show them as t0, t1, st0 and st1. The packed result is t2, and what the legaliser adds starts at
// t3 or st2.
struct Values {
    SCInst* v; // vector values
    SCInst* w;
    SCInst* s; // scalar values
    SCInst* t;
};

// A build must append its packed instruction last, because the test looks at the block's last
// instruction before it runs the pass.
struct PackedCase {
    const char* what;
    std::function<void(IRTestHarness&, SCBlock*, const Values&)> build;
    const char* after; // the listing after the values
};

SCInst* Packed(IRTestHarness& h, SCBlock* b, uint32_t opcode) { return h.Add(b, h.Def(opcode)); }

// Slot n reads the half of the value at byte `at`.
void Half(IRTestHarness& h, SCInst* inst, uint32_t n, SCInst* value, uint16_t at, uint16_t size = 2) {
    // The extension code is 0, so a row that reads single bytes asks for their sign through
    // sextMask.
    inst->SetSrcOperandSub(n, value->GetDst(0), at, size, h.compiler(), 0);
}

SCInstVectorAlu& Alu(SCInst* inst) { return *inst->AsVectorAlu(); }

// Slots 2k and 2k+1 are the low and high half of operand k, and bit n of absMask or sextMask
// belongs to slot n. In a listing t0[2:2] is two bytes of t0 from byte 2.
const PackedCase kCases[] = {
    {"no change: both halves of one vector register",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         Half(h, add, 0, x.v, 0);
         Half(h, add, 1, x.v, 2);
         // The high half comes first here: the order within a pair is free as long as one register
         // holds both.
         Half(h, add, 2, x.w, 2);
         Half(h, add, 3, x.w, 0);
     },
     "  t2 = op858 t0[0:2], t0[2:2], t1[2:2], t1[0:2]\n"},
    {"both halves of a scalar register take the one scalar read; a second such pair goes to a vector register",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         Half(h, add, 0, x.s, 0);
         Half(h, add, 1, x.s, 2);
         // The first pair keeps the scalar read of st0, so st1 is copied whole and the halves keep
         // their byte positions in t3.
         Half(h, add, 2, x.t, 0);
         Half(h, add, 3, x.t, 2);
     },
     "  t3 = op824 st1\n  t2 = op858 st0[0:2], st0[2:2], t3[0:2], t3[2:2]\n"},
    {"no change: two equal inline immediates",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         Half(h, add, 0, x.v, 0);
         Half(h, add, 1, x.v, 2);
         add->SetSrcImmed16(2, 7);
         add->SetSrcImmed16(3, 7);
     },
     "  t2 = op858 t0[0:2], t0[2:2], #0x7, #0x7\n"},
    {"two different immediates: one scalar move of both, the scalar read being free",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         Half(h, add, 0, x.v, 0);
         Half(h, add, 1, x.v, 2);
         // The low slot's 3 and the high slot's 5 become one dword, 5 << 16 | 3 = 0x50003.
         add->SetSrcImmed16(2, 3);
         add->SetSrcImmed16(3, 5);
     },
     "  st2 = op447 #0x50003\n  t2 = op858 t0[0:2], t0[2:2], st2[0:2], st2[2:2]\n"},
    {"1.5 twice is no 16-bit inline constant: a move, to a vector register when the scalar read is taken",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         Half(h, add, 0, x.s, 0);
         Half(h, add, 1, x.s, 2);
         add->SetSrcImmed16(2, 0x3e00);
         add->SetSrcImmed16(3, 0x3e00);
     },
     "  t3 = op824 #0x3e003e00\n  t2 = op858 st0[0:2], st0[2:2], t3[0:2], t3[2:2]\n"},
    {"an absolute low half beside the immediate 2: masked, and 2 ORed into the high half",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         Half(h, add, 0, x.v, 0);
         add->SetSrcImmed16(1, 2);
         // Bit 0 makes slot 0 absolute. The and with 0x7fff clears the sign and also t0's high
         // half, which must be zero before 2 << 16 = 0x20000 is ORed in.
         Alu(add).absMask = 1;
         Half(h, add, 2, x.w, 0);
         Half(h, add, 3, x.w, 2);
     },
     "  t3 = op553 #0x7fff, t0\n  t4 = op851 #0x20000, t3\n  t2 = op858 t4[0:2], t4[2:2], t1[0:2], t1[2:2]\n"},
    {"absolute halves of two values: one pack carries them",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         Half(h, add, 0, x.v, 0);
         Half(h, add, 1, x.w, 2);
         // Bit 1 makes slot 1 absolute. The pack applies the modifier itself, so no mask is needed
         // and the packed add reads plain halves.
         Alu(add).absMask = 2;
         Half(h, add, 2, x.w, 0);
         Half(h, add, 3, x.w, 2);
     },
     "  t3 = op854 t0[0:2], |t1[2:2]|\n  t2 = op858 t3[0:2], t3[2:2], t1[0:2], t1[2:2]\n"},
    {"two sign-extended bytes: a permute to the top of each half and a shift down by 8",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* mad = Packed(h, b, kPackedMad);
         Half(h, mad, 0, x.v, 1, 1);
         Half(h, mad, 1, x.w, 3, 1);
         // Selector 0x070c010c gives, from the lowest byte up, zero, byte 1 of t0, zero and byte 3
         // of t1. Each byte then sits at the top of its half, where the shift by 8 brings it down
         // with its sign.
         Alu(mad).sextMask = 3;
         for (uint32_t n : {2u, 4u}) Half(h, mad, n, x.w, 0);
         for (uint32_t n : {3u, 5u}) Half(h, mad, n, x.w, 2);
     },
     "  st2 = op447 #0x70c010c\n  t3 = op855 t1, t0, st2\n  t4 = op863 #0x8, #0x8, t3[0:2], t3[2:2]\n"
     "  t2 = op884 t4[0:2], t4[2:2], t1[0:2], t1[2:2], t1[0:2], t1[2:2]\n"},
    {"halves of two vector values in a float instruction: one pack, read again by the next pair",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         // Both pairs want v's low half and w's high half, so the second reuses t3 instead of
         // packing again.
         for (uint32_t n : {0u, 2u}) Half(h, add, n, x.v, 0);
         for (uint32_t n : {1u, 3u}) Half(h, add, n, x.w, 2);
     },
     "  t3 = op854 t0[0:2], t1[2:2]\n  t2 = op858 t3[0:2], t3[2:2], t3[0:2], t3[2:2]\n"},
    {"halves of two vector values in an integer instruction: a permute by a scalar selector",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* mad = Packed(h, b, kPackedMad);
         // Selector 0x05040302 takes bytes 2 and 3 of t0 for the low half, then bytes 0 and 1 of
         // t1, numbered 4 and 5, for the high half.
         Half(h, mad, 0, x.v, 2);
         Half(h, mad, 1, x.w, 0);
         for (uint32_t n : {2u, 4u}) Half(h, mad, n, x.w, 0);
         for (uint32_t n : {3u, 5u}) Half(h, mad, n, x.w, 2);
     },
     "  st2 = op447 #0x5040302\n  t3 = op855 t1, t0, st2\n  t2 = op884 t3[0:2], t3[2:2], t1[0:2], t1[2:2], t1[0:2], "
     "t1[2:2]\n"},
    {"two scalar halves: a scalar pack of their low halves",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         Half(h, add, 0, x.s, 0);
         Half(h, add, 1, x.t, 0);
         Half(h, add, 2, x.v, 0);
         Half(h, add, 3, x.v, 2);
     },
     "  st2 = op472 st0, st1\n  t2 = op858 st2[0:2], st2[2:2], t0[0:2], t0[2:2]\n"},
    {"a high scalar half first and a low one second: the pack takes them the other way round",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         // op471 joins the low half of its first source with the high half of its second, so st2
         // holds t's half below s's. The slots therefore read st2 high half first.
         Half(h, add, 0, x.s, 2);
         Half(h, add, 1, x.t, 0);
         Half(h, add, 2, x.v, 0);
         Half(h, add, 3, x.v, 2);
     },
     "  st2 = op471 st1, st0\n  t2 = op858 st2[2:2], st2[0:2], t0[0:2], t0[2:2]\n"},
    {"an immediate and a low vector half: the half shifted up, the immediate ORed in",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         // The vector half belongs in the high slot but lies in t0's low bits. Shifting it up by
         // 0x10 leaves zeros below, into which 0x1234 is ORed.
         add->SetSrcImmed16(0, 0x1234);
         Half(h, add, 1, x.v, 0);
         Half(h, add, 2, x.w, 0);
         Half(h, add, 3, x.w, 2);
     },
     "  t3 = op737 #0x10, t0\n  t4 = op851 #0x1234, t3\n  t2 = op858 t4[0:2], t4[2:2], t1[0:2], t1[2:2]\n"},
    {"a high scalar half and the immediate 0: the half kept where it is, the other zero",
     [](IRTestHarness& h, SCBlock* b, const Values& x) {
         SCInst* add = Packed(h, b, kPackedAdd);
         // The mask 0xffff0000 keeps s's half in bits 16 to 31, and the cleared low half serves as
         // the immediate 0, so slot 1 reads st2[0:2].
         Half(h, add, 0, x.s, 2);
         add->SetSrcImmed16(1, 0);
         Half(h, add, 2, x.v, 0);
         Half(h, add, 3, x.v, 2);
     },
     "  st2 = op338 #0xffff0000, st0\n  t2 = op858 st2[2:2], st2[0:2], t0[0:2], t0[2:2]\n"},
};

TEST(PackedLegaliser, EachPairReadsOneDword) {
    for (const PackedCase& c : kCases) {
        // A fresh harness for each row restarts the temporary numbers, which the expected listings
        // rely on.
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(1, {});
        Values x{};
        x.v = h.Add(fn[0], h.Def(824));
        x.v->SetSrcImmed(0, 1);
        x.w = h.Add(fn[0], h.Def(824));
        x.w->SetSrcImmed(0, 2);
        x.s = h.Add(fn[0], h.Def(447, OPERAND_SCALAR_TEMP));
        x.s->SetSrcImmed(0, 3);
        x.t = h.Add(fn[0], h.Def(447, OPERAND_SCALAR_TEMP));
        x.t->SetSrcImmed(0, 4);
        // Taken before the build, so the comparison below also requires the pass to leave the four
        // values as they were, even those a row doesn't read.
        const std::string prefix = DumpIR(h.cfg());
        c.build(h, fn[0], x);
        ASSERT_TRUE(SCLegalizer::IsPacked(*fn[0]->LastInst())) << c.what;
        SCLegalizer(h.compiler()).Run();
        EXPECT_EQ(DumpIR(h.cfg()), prefix + c.after) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what;
    }
}

// The check refuses a packed pair the rules did not rebuild.
TEST(PackedLegaliser, CheckRefusesHalvesOfTwoValues) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(1, {});
    SCInst* v = h.Add(fn[0], h.Def(824));
    v->SetSrcImmed(0, 1);
    SCInst* w = h.Add(fn[0], h.Def(824));
    w->SetSrcImmed(0, 2);
    SCInst* add = Packed(h, fn[0], kPackedAdd);
    Half(h, add, 0, v, 0);
    // No single register holds this pair, while slots 2 and 3 are fine: one bad pair is enough to
    // be refused.
    Half(h, add, 1, w, 2);
    Half(h, add, 2, w, 0);
    Half(h, add, 3, w, 2);
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), add);
}

} // namespace
