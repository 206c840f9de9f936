/*
 * Checks that the two source slots beside the constant of a multiply-add end up holding a plain
 * vector register or an inline constant. A row is built behind one vector and one scalar move,
 * which supply its register sources, and then legalised. The complete listing is compared, so the
 * two moves must survive unchanged and any copy must stand directly before the multiply-add. The
 * constant must still be in its slot, and the independent check must find nothing illegal.
 */
#include "IRTestHarness.h"
#include "SCInstVectorAlu.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace sc;

namespace {

// Multiply-adds with a constant: 754 adds the constant in slot 2, 756
// multiplies by the one in slot 1; 753 and 755 are their 16-bit forms.
constexpr uint32_t kMadAddK16 = 753, kMadAddK = 754, kMadMulK16 = 755, kMadMulK = 756;
constexpr uint32_t kThree = 0x40400000; // 3.0: no inline constant
constexpr uint32_t kTwelve = 0x41400000;

struct MadCase {
    const char* what;
    uint32_t opcode;
    // Sources other than the constant, built after the vector value t0 and
    // the scalar value st0; -1 a vector, -2 a scalar, else an immediate.
    int64_t first;
    // Goes to slot 1 when the constant is the addend and to slot 2 when the constant is a factor.
    int64_t other;
    // Bit n negates slot n: 1 negates the first source, and 4 negates slot 2, the addend of the
    // multiply-by-constant form.
    uint8_t neg; // modifiers of the sources
    const char* after;
};

// The multiply-add takes t1 for its result when it is built, so a copy made later by the legaliser
// is t2 although it is listed first. A literal 12.0 in slot 0 thus gives t2 = 0x41400000 and then
// t1 reading t2.
const MadCase kCases[] = {
    {"no change: two vector sources", kMadAddK, -1, -1, 0, "  t1 = op754 t0, t0, #0x40400000\n"},
    {"a scalar first source goes to a vector register", kMadAddK, -2, -1, 0,
     "  t2 = op824 st0\n  t1 = op754 t2, t0, #0x40400000\n"},
    {"a negated first source: the copy carries the negation", kMadAddK, -1, -1, 1,
     "  t2 = op824 -t0\n  t1 = op754 t2, t0, #0x40400000\n"},
    {"a negated addend: the copy carries it, the first source stays", kMadMulK, -1, -1, 4,
     "  t2 = op824 -t0\n  t1 = op756 t0, #0x40400000, t2\n"},
    {"a scalar factor of the multiply-by-constant form", kMadMulK, -1, -2, 0,
     "  t2 = op824 st0\n  t1 = op756 t0, #0x40400000, t2\n"},
    {"no change: an inline constant first source", kMadAddK, 2, -1, 0, "  t1 = op754 #0x2, t0, #0x40400000\n"},
    {"a literal first source of the 32-bit form", kMadAddK, kTwelve, -1, 0,
     "  t2 = op824 #0x41400000\n  t1 = op754 t2, t0, #0x40400000\n"},
    // 16-bit: 0x3c00 is 1.0, an inline constant; 0x4a00 is 12.0.
    {"a 16-bit form's wide immediate is cut to its low half, an inline constant", kMadAddK16, 0x12343c00, -1, 0,
     "  t1 = op753 #0x3c00, t0, #0x40400000\n"},
    {"a 16-bit form's half that is no inline constant goes to a register", kMadMulK16, 0x55554a00, -1, 0,
     "  t2 = op824 #0x4a00\n  t1 = op755 t2, #0x40400000, t0\n"},
};

TEST(MadConstantLegaliser, TheOtherSourcesAreVectorRegistersWithoutModifiers) {
    for (const MadCase& c : kCases) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* v = h.Add(b, h.Def(824));
        v->SetSrcImmed(0, 1);
        SCInst* s = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        s->SetSrcImmed(0, 1);
        const std::string prefix = DumpIR(h.cfg());
        SCInst* mad = h.Add(b, h.Def(c.opcode));
        const bool addsConstant = c.opcode == kMadAddK16 || c.opcode == kMadAddK;
        // The constant's slot follows from the opcode: 754 reads factor, factor, constant, while
        // 756 reads factor, constant, addend.
        const uint32_t constantSlot = addsConstant ? 2 : 1, otherSlot = addsConstant ? 1 : 2;
        auto source = [&](uint32_t slot, int64_t what) {
            if (what == -1)
                mad->SetSrcOperand(slot, v->GetDst(0));
            else if (what == -2)
                mad->SetSrcOperand(slot, s->GetDst(0));
            else
                mad->SetSrcImmed(slot, static_cast<uint32_t>(what));
        };
        source(0, c.first);
        source(otherSlot, c.other);
        mad->SetSrcImmed(constantSlot, kThree);
        mad->AsVectorAlu()->negMask = c.neg;
        SCLegalizer(h.compiler()).Run();
        EXPECT_EQ(DumpIR(h.cfg()), prefix + c.after) << c.what;
        // Reads through the pointer taken before the run, so this also expects the multiply-add to
        // be rewritten in place and not replaced.
        EXPECT_EQ(mad->GetSrcOperand(constantSlot)->payload, kThree) << c.what << ": the constant stays";
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what;
    }
}

} // namespace
