// Every form the class encoders write, encoded on each generation and listed
// by the project's disassembler: the name must be the table's and the
// operands the ones encoded.
#include "IRTestHarness.h"
#include "TestOperands.h"
#include "SCAssembler.h"
#include "ProgramListing.h"
#include "SCInstScalarAlu.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sc {
namespace {

// Encodes one instruction at a time on three chip generations and compares the disassembled text
// and the length in dwords. Each test hands Listing a callback that builds the instruction, mostly
// through VectorInst, Interp or CarryInst; Listing runs the assembler over a fresh one-block
// program and reports both the text and whether the stage failed. The callback runs anew for each
// generation, since an instruction belongs to the harness it was made in. Tables are indexed in
// the order of kGenerations, so reordering that array changes the meaning of the expected
// listings.
struct Generation {
    uint32_t chip;
    int backend;
};
// Chips of compiler families 1, 4 and 7 and the disassembler's back end of each.
const Generation kGenerations[] = {{IRTestHarness::kChipFamily1, ZR4_YB},
                                   {IRTestHarness::kChipFamily4, ZR4_YD},
                                   {IRTestHarness::kChipFamily7, ZR4_ARDO4}};

// One instruction alone in a program; answers the listing of its words.
std::string Listing(const Generation& g, const std::function<SCInst*(IRTestHarness&)>& make, bool* failed = nullptr) {
    // A new harness for each call keeps the program down to the one instruction, so ProgramDwords
    // is that instruction's own length.
    IRTestHarness h(g.chip);
    auto blocks = h.Graph(1, {});
    h.Add(blocks[0], make(h));
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    // Run answers true on a fault. The words are listed even then, so a test that expects a
    // failure can still show the text.
    const bool fault = assembler->Run();
    // Written on each call that passes a flag, so a caller may reuse one variable without
    // resetting it.
    if (failed != nullptr) *failed = fault;
    const std::string text = ListWords(assembler->Program(), assembler->ProgramDwords(), g.backend);
    // The program's length tells the compact forms from the long ones.
    return text + " /" + std::to_string(assembler->ProgramDwords());
}

// The destination is always v1, and the sources fill the slots from 0 up. A caller that needs an
// immediate, a partial read or a modifier passes fewer sources, or none, and sets the rest on the
// returned instruction.
SCInst* VectorInst(IRTestHarness& h, uint32_t opcode, std::vector<SCOperand*> sources) {
    SCInst* inst = SCInst::Create(h.compiler(), opcode);
    inst->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
    for (uint32_t i = 0; i < sources.size(); ++i) inst->SetSrcOperand(i, sources[i]);
    return inst;
}

// An interpolation of attribute 1, channel y, under the primitive mask in M0;
// the coordinate and the value it adds to, when given, are sources 1 and 3.
SCInst* Interp(IRTestHarness& h, uint32_t opcode, SCOperand* coordinate, SCOperand* tied) {
    // Operand number 5 is listed as attr1.y, which is 1 * 4 + 1 with four channels to an
    // attribute.
    SCInst* inst = VectorInst(h, opcode, {Reg(h, OPERAND_KIND_13, 5)});
    if (coordinate != nullptr) inst->SetSrcOperand(1, coordinate);
    // M0 goes to source 2 even when no coordinate is given; slot 1 is then open for the caller, as
    // the flat parameter load uses it.
    inst->SetSrcOperand(2, Reg(h, OPERAND_M0, 0));
    if (tied != nullptr) inst->SetSrcOperand(3, tied);
    return inst;
}

// v1 = v2 + v3 + carry (or less borrow), with its carry-out.
SCInst* CarryInst(IRTestHarness& h, uint32_t opcode, uint32_t inKind, int32_t in, uint32_t outKind, int32_t out) {
    // The carry-in is source 2 and the carry-out destination 1. Both are 8 bytes wide because they
    // are lane masks, one bit for each lane, held in VCC or a scalar pair.
    SCInst* inst =
        VectorInst(h, opcode, {Reg(h, OPERAND_VECTOR_REG, 2), Reg(h, OPERAND_VECTOR_REG, 3), Reg(h, inKind, in, 8)});
    inst->SetDst(1, outKind, out, 8);
    return inst;
}

// Each expected string ends in the dword count that Listing appends: " /1" for a compact form, "
// /2" for a long form or for a word followed by a literal.
struct FormCase {
    const char* what;
    std::function<SCInst*(IRTestHarness&)> make;
    // Expected listing on families 1, 4 and 7.
    std::string listing[3];
};

TEST(AssemblerForms, EncodedFormsListAsEncoded) {
    const FormCase cases[] = {
        {"vector move, register",
         [](IRTestHarness& h) { return VectorInst(h, 824, {Reg(h, OPERAND_VECTOR_REG, 2)}); },
         {"v_mov_b32 v1, v2 /1", "v_mov_b32 v1, v2 /1", "v_mov_b32 v1, v2 /1"}},
        {"vector move, inline constant",
         [](IRTestHarness& h) {
             SCInst* i = VectorInst(h, 824, {});
             // 64 is the largest integer the source field can name by itself, so no dword follows
             // the word.
             i->SetSrcImmed(0, 64);
             return i;
         },
         {"v_mov_b32 v1, 64 /1", "v_mov_b32 v1, 64 /1", "v_mov_b32 v1, 64 /1"}},
        {"vector move, literal",
         [](IRTestHarness& h) {
             SCInst* i = VectorInst(h, 824, {});
             // One past the inline range: the value moves to a second dword and is listed in hex,
             // 65 being 0x00000041.
             i->SetSrcImmed(0, 65);
             return i;
         },
         {"v_mov_b32 v1, 0x00000041 /2", "v_mov_b32 v1, 0x00000041 /2", "v_mov_b32 v1, 0x00000041 /2"}},
        {"vector move, scalar source",
         [](IRTestHarness& h) { return VectorInst(h, 824, {Reg(h, OPERAND_SCALAR_REG, 7)}); },
         {"v_mov_b32 v1, s7 /1", "v_mov_b32 v1, s7 /1", "v_mov_b32 v1, s7 /1"}},
        {"two sources, compact",
         [](IRTestHarness& h) {
             return VectorInst(h, 540, {Reg(h, OPERAND_VECTOR_REG, 2), Reg(h, OPERAND_VECTOR_REG, 3)});
         },
         {"v_add_f32 v1, v2, v3 /1", "v_add_f32 v1, v2, v3 /1", "v_add_f32 v1, v2, v3 /1"}},
        {"two sources, scalar second source takes the long form",
         [](IRTestHarness& h) {
             // The compact two-source word can name only a vector register as its second source,
             // so s3 there forces the two-dword form. A scalar first source would not.
             return VectorInst(h, 832, {Reg(h, OPERAND_VECTOR_REG, 2), Reg(h, OPERAND_SCALAR_REG, 3)});
         },
         {"v_mul_f32 v1, v2, s3 /2", "v_mul_f32 v1, v2, s3 /2", "v_mul_f32 v1, v2, s3 /2"}},
        {"two sources with modifiers",
         [](IRTestHarness& h) {
             SCInst* i = VectorInst(h, 540, {Reg(h, OPERAND_VECTOR_REG, 2), Reg(h, OPERAND_VECTOR_REG, 3)});
             // Bit i of each mask stands for source i: negMask 1 negates v2, and absMask 2 takes
             // the absolute value of v3. The compact word has no room for either, hence the long
             // form.
             i->AsVectorAlu()->negMask = 1;
             i->AsVectorAlu()->absMask = 2;
             return i;
         },
         {"v_add_f32 v1, -v2, abs(v3) /2", "v_add_f32 v1, -v2, abs(v3) /2", "v_add_f32 v1, -v2, abs(v3) /2"}},
        {"three sources",
         [](IRTestHarness& h) {
             // The compact word has fields for two sources only, so this operation takes two
             // dwords even with plain vector registers.
             return VectorInst(
                 h, 795, {Reg(h, OPERAND_VECTOR_REG, 2), Reg(h, OPERAND_VECTOR_REG, 3), Reg(h, OPERAND_VECTOR_REG, 4)});
         },
         {"v_med3_f32 v1, v2, v3, v4 /2", "v_med3_f32 v1, v2, v3, v4 /2", "v_med3_f32 v1, v2, v3, v4 /2"}},
        {"multiply-add with a constant addend: the constant follows",
         [](IRTestHarness& h) {
             SCInst* i = VectorInst(h, 754, {Reg(h, OPERAND_SCALAR_REG, 2), Reg(h, OPERAND_VECTOR_REG, 3)});
             // The addend is source 2 for this opcode. It fills the dword after the compact word,
             // so the length is 2 although no long form is used.
             i->SetSrcImmed(2, 0x40400000);
             return i;
         },
         {"v_madak_f32 v1, s2, v3, 0x40400000 /2", "v_madak_f32 v1, s2, v3, 0x40400000 /2",
          "v_madak_f32 v1, s2, v3, 0x40400000 /2"}},
        {"multiply-add with a constant factor, an inline first source",
         [](IRTestHarness& h) {
             SCInst* i = VectorInst(h, 756, {});
             // Here the constant is source 1. Source 0 must fit the word itself, as the inline 2
             // does, because the single following dword already holds the factor.
             i->SetSrcImmed(0, 2);
             i->SetSrcImmed(1, 0xc0400000);
             i->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 4));
             return i;
         },
         {"v_madmk_f32 v1, 2, 0xc0400000, v4 /2", "v_madmk_f32 v1, 2, 0xc0400000, v4 /2",
          "v_madmk_f32 v1, 2, 0xc0400000, v4 /2"}},
        {"scalar move with a literal",
         [](IRTestHarness& h) {
             SCInst* i = SCInst::Create(h.compiler(), 447);
             i->SetDst(0, OPERAND_SCALAR_REG, 5, 4);
             i->SetSrcImmed(0, 0x12345);
             return i;
         },
         {"s_mov_b32 s5, 0x00012345 /2", "s_mov_b32 s5, 0x00012345 /2", "s_mov_b32 s5, 0x00012345 /2"}},
        {"scalar add",
         [](IRTestHarness& h) {
             SCInst* i = SCInst::Create(h.compiler(), 330);
             i->SetDst(0, OPERAND_SCALAR_REG, 5, 4);
             i->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 6));
             // -16 is the smallest inline integer, so the scalar add stays at one dword.
             i->SetSrcImmed(1, static_cast<uint32_t>(-16));
             return i;
         },
         {"s_add_u32 s5, s6, -16 /1", "s_add_u32 s5, s6, -16 /1", "s_add_u32 s5, s6, -16 /1"}},
        {"interpolation, first step",
         [](IRTestHarness& h) { return Interp(h, 723, Reg(h, OPERAND_VECTOR_REG, 2), nullptr); },
         {"v_interp_p1_f32 v1, v2, attr1.y /1", "v_interp_p1_f32 v1, v2, attr1.y /1",
          "v_interp_p1_f32 v1, v2, attr1.y /1"}},
        {"interpolation, second step adds in place",
         [](IRTestHarness& h) { return Interp(h, 725, Reg(h, OPERAND_VECTOR_REG, 3), Reg(h, OPERAND_VECTOR_REG, 1)); },
         {"v_interp_p2_f32 v1, v3, attr1.y /1", "v_interp_p2_f32 v1, v3, attr1.y /1",
          "v_interp_p2_f32 v1, v3, attr1.y /1"}},
        {"flat parameter load",
         [](IRTestHarness& h) {
             SCInst* i = Interp(h, 720, nullptr, nullptr);
             // With no coordinate, source 1 picks the parameter to copy; the value 2 is listed as
             // p0.
             i->SetSrcImmed(1, 2);
             return i;
         },
         {"v_interp_mov_f32 v1, p0, attr1.y /1", "v_interp_mov_f32 v1, p0, attr1.y /1",
          "v_interp_mov_f32 v1, p0, attr1.y /1"}},
        {"add with carry-in and carry-out in VCC, compact",
         [](IRTestHarness& h) { return CarryInst(h, 536, OPERAND_VCC, 0, OPERAND_VCC, 0); },
         {"v_addc_u32 v1, vcc, v2, v3, vcc /1", "v_addc_u32 v1, vcc, v2, v3, vcc /1",
          "v_addc_co_u32 v1, vcc, v2, v3, vcc /1"}},
        {"add with carry-in of an inline constant, long",
         [](IRTestHarness& h) {
             SCInst* i = CarryInst(h, 536, OPERAND_VCC, 0, OPERAND_VCC, 0);
             // This replaces v3 as the second source. -1 is inline and needs no literal, but the
             // compact form takes only a vector register there, so the long form is used although
             // both carries are in VCC.
             i->SetSrcImmed(1, 0xffffffffu);
             return i;
         },
         {"v_addc_u32 v1, vcc, v2, -1, vcc /2", "v_addc_u32 v1, vcc, v2, -1, vcc /2",
          "v_addc_co_u32 v1, vcc, v2, -1, vcc /2"}},
        {"subtract with borrow-in from a scalar pair, long",
         [](IRTestHarness& h) { return CarryInst(h, 958, OPERAND_SCALAR_REG, 4, OPERAND_SCALAR_REG, 6); },
         {"v_subb_u32 v1, s[6:7], v2, v3, s[4:5] /2", "v_subb_u32 v1, s[6:7], v2, v3, s[4:5] /2",
          "v_subb_co_u32 v1, s[6:7], v2, v3, s[4:5] /2"}},
        {"add with carry-in from a scalar pair, carry-out in VCC, long",
         [](IRTestHarness& h) { return CarryInst(h, 536, OPERAND_SCALAR_REG, 4, OPERAND_VCC, 0); },
         {"v_addc_u32 v1, vcc, v2, v3, s[4:5] /2", "v_addc_u32 v1, vcc, v2, v3, s[4:5] /2",
          "v_addc_co_u32 v1, vcc, v2, v3, s[4:5] /2"}},
        {"message: an emit on stream 1",
         [](IRTestHarness& h) {
             // The message arguments are fields of the scalar class, not operands: oppArgA 2 is
             // listed as the emit and oppArgB 1 as the stream.
             auto* i = static_cast<SCInstScalarOppMisc*>(SCInst::Create(h.compiler(), 478));
             i->oppArgA = 2;
             i->oppArgB = 1;
             return i;
         },
         {"s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 1) /1", "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 1) /1",
          "s_sendmsg sendmsg(MSG_GS, GS_OP_EMIT, 1) /1"}},
        {"end of program",
         [](IRTestHarness& h) {
             SCInst* i = SCInst::Create(h.compiler(), 404);
             i->SetSrcImmed(0, 0);
             return i;
         },
         {"s_endpgm /1", "s_endpgm /1", "s_endpgm /1"}},
    };
    for (const FormCase& c : cases)
        for (int g = 0; g < 3; ++g) {
            // Starts as true so that the check below passes only if Listing has written a success.
            bool failed = true;
            EXPECT_EQ(Listing(kGenerations[g], c.make, &failed), c.listing[g]) << c.what << " on generation " << g;
            EXPECT_FALSE(failed) << c.what << " on generation " << g;
        }
}

// Sources read in part, and results extended, take the sub-dword (SDWA)
// form from the fourth family on (the listing leaves out the default whole
// destination, padded); before it the extension is left to the legalisation
// and the plain form is written. What a generation's form cannot carry
// (a scalar source before the newest, an output modifier before it) fails
// the stage. An empty listing: the generation is not checked. (The
// disassembler spaces the selection keywords of the one-source and compare
// forms on the two newest back ends.)
TEST(AssemblerForms, SubDwordSelections) {
    // Reads two bytes at byte offset 2 of register 2 as source 0. The cases show extend 1 listed
    // as a plain selection and extend 2 as sext(). Unless the opcode is the one-source move 824,
    // v3 becomes source 1.
    const auto half = [](IRTestHarness& h, uint32_t opcode, int extend, uint32_t kind = OPERAND_VECTOR_REG) {
        SCInst* i = VectorInst(h, opcode, {});
        i->SetSrcOperandSub(0, Reg(h, kind, 2), 2, 2, h.compiler(), extend);
        if (opcode != 824) i->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, 3));
        return i;
    };
    struct Case {
        const char* what;
        std::function<SCInst*(IRTestHarness&)> make;
        std::string listing[3];
    };
    // Marks a generation on which the stage must fail. It is compared by content with the listing,
    // and no real listing can equal it, since those end in a dword count.
    const char* const kFails = "fails";
    const Case cases[] = {
        {"move of a high half",
         [&](IRTestHarness& h) { return half(h, 824, 1); },
         {"v_mov_b32 v1, v2 /1", "v_mov_b32 v1, v2 src0_sel:WORD_1 /2", "v_mov_b32 v1, v2 src0_sel: WORD_1 /2"}},
        {"add of a sign-extended high half",
         [&](IRTestHarness& h) { return half(h, 540, 2); },
         {"v_add_f32 v1, v2, v3 /1", "v_add_f32 v1, sext(v2), v3 src0_sel:WORD_1 /2",
          "v_add_f32 v1, sext(v2), v3 src0_sel:WORD_1 /2"}},
        {"add of a byte and a negated half",
         [](IRTestHarness& h) {
             SCInst* i = VectorInst(h, 540, {});
             // The two numbers after the register are byte offset and size: 1, 1 selects BYTE_1,
             // and 0, 2 on the next line selects WORD_0.
             i->SetSrcOperandSub(0, Reg(h, OPERAND_VECTOR_REG, 2), 1, 1, h.compiler(), 1);
             i->SetSrcOperandSub(1, Reg(h, OPERAND_VECTOR_REG, 3), 0, 2, h.compiler(), 1);
             // Bit 1 of the mask is source 1, so the sign change applies to v3, the half, and not
             // to the byte.
             i->AsVectorAlu()->negMask = 2;
             return i;
         },
         {"", "v_add_f32 v1, v2, -v3 src0_sel:BYTE_1 src1_sel:WORD_0 /2",
          "v_add_f32 v1, v2, -v3 src0_sel:BYTE_1 src1_sel:WORD_0 /2"}},
        {"clamped",
         [&](IRTestHarness& h) {
             SCInst* i = half(h, 540, 1);
             i->AsVectorAlu()->SetClamp(true);
             return i;
         },
         {"", "v_add_f32 v1, v2, v3 clamp src0_sel:WORD_1 /2", "v_add_f32 v1, v2, v3 clamp src0_sel:WORD_1 /2"}},
        {"with an output modifier",
         [&](IRTestHarness& h) {
             SCInst* i = half(h, 540, 1);
             // An omod of 1 is listed as mul:2. The fourth family's sub-dword form has a clamp but
             // no output modifier, so only the newest accepts this.
             i->AsVectorAlu()->omod = 1;
             return i;
         },
         {"", kFails, "v_add_f32 v1, v2, v3 mul:2 src0_sel:WORD_1 /2"}},
        {"a result sign-extended from its low half",
         [](IRTestHarness& h) {
             SCInst* i = VectorInst(h, 824, {Reg(h, OPERAND_VECTOR_REG, 2)});
             // The 2 is listed as a write of WORD_0 with the sign filling the upper half of v1.
             i->AsVectorAlu()->resultSignExtend = 2;
             return i;
         },
         {"", "v_mov_b32 v1, v2 dst_sel:WORD_0 dst_unused:UNUSED_SEXT /2",
          "v_mov_b32 v1, v2 dst_sel: WORD_0 dst_unused: UNUSED_SEXT /2"}},
        {"a result written into the high half, keeping the low one",
         [](IRTestHarness& h) {
             SCInst* i = VectorInst(h, 540, {Reg(h, OPERAND_VECTOR_REG, 2), Reg(h, OPERAND_VECTOR_REG, 3)});
             i->flags = (i->flags & ~0xf8000000u) | 0x50000000u; // two bytes at byte 2
             // Source 2 is the old value whose low half must survive. The form preserves bits only
             // in the register it writes, so this has to be v1, the destination.
             i->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 1));
             return i;
         },
         {"", "v_add_f32 v1, v2, v3 dst_sel:WORD_1 dst_unused:UNUSED_PRESERVE /2",
          "v_add_f32 v1, v2, v3 dst_sel:WORD_1 dst_unused:UNUSED_PRESERVE /2"}},
        {"a kept part that is not in the destination",
         [](IRTestHarness& h) {
             SCInst* i = VectorInst(h, 540, {Reg(h, OPERAND_VECTOR_REG, 2), Reg(h, OPERAND_VECTOR_REG, 3)});
             // The size is again two bytes, but bit 28, set in the case above for byte 2, is
             // clear.
             i->flags = (i->flags & ~0xf8000000u) | 0x40000000u;
             // The bits to keep are in v4 while the result goes to v1. The word has no field for a
             // separate register to preserve, so the stage fails on both generations that have the
             // form.
             i->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 4));
             return i;
         },
         {"", kFails, kFails}},
        // An equality compare: the generation takes the signed form for it.
        {"a compare of a high half into VCC",
         [](IRTestHarness& h) {
             // Built without VectorInst, which would make v1 the destination; a compare writes a
             // lane mask instead.
             auto* i = static_cast<SCInstVectorOpc*>(SCInst::Create(h.compiler(), 607));
             i->compareCondition = 1;
             i->SetDst(0, OPERAND_VCC, 0, 8);
             i->SetSrcOperandSub(0, Reg(h, OPERAND_VECTOR_REG, 2), 2, 2, h.compiler(), 1);
             i->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, 3));
             return static_cast<SCInst*>(i);
         },
         // The older back end lists the word's destination bits, which a
         // compare's word leaves 0.
         {"", "v_cmp_eq_i32 vcc, v2, v3 dst_sel:BYTE_0 src0_sel:WORD_1 /2",
          "v_cmp_eq_i32 vcc, v2, v3 src0_sel: WORD_1 /2"}},
        {"a compare of a high half into a scalar pair",
         [](IRTestHarness& h) {
             auto* i = static_cast<SCInstVectorOpc*>(SCInst::Create(h.compiler(), 607));
             i->compareCondition = 1;
             // The fourth family's sub-dword compare can write only VCC. The newest has a field
             // for a scalar destination, so the same instruction passes there.
             i->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
             i->SetSrcOperandSub(0, Reg(h, OPERAND_VECTOR_REG, 2), 2, 2, h.compiler(), 1);
             i->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, 3));
             return static_cast<SCInst*>(i);
         },
         {"", kFails, "v_cmp_eq_i32 s[10:11], v2, v3 src0_sel: WORD_1 /2"}},
        {"a select of a high half under VCC",
         [&](IRTestHarness& h) {
             SCInst* i = half(h, 609, 1);
             // The selecting mask is source 2, after the half of v2 and the whole v3 that the
             // helper has set. The sub-dword form reads it from VCC implicitly.
             i->SetSrcOperand(2, Reg(h, OPERAND_VCC, 0, 8));
             return i;
         },
         {"", "v_cndmask_b32 v1, v2, v3, vcc src0_sel:WORD_1 /2", "v_cndmask_b32 v1, v2, v3, vcc src0_sel:WORD_1 /2"}},
        {"a scalar high half",
         [&](IRTestHarness& h) { return half(h, 824, 1, OPERAND_SCALAR_REG); },
         {"", kFails, "v_mov_b32 v1, s2 src0_sel: WORD_1 /2"}},
    };
    for (const Case& c : cases)
        for (int g = 0; g < 3; ++g) {
            // An empty string means not checked, so it must not be used for a form that is
            // expected to fail; that is what kFails is for.
            if (c.listing[g].empty()) continue;
            bool failed = false;
            const std::string text = Listing(kGenerations[g], c.make, &failed);
            if (c.listing[g] == kFails) {
                // Only the flag counts on a failure; the text is printed for diagnosis and not
                // compared.
                EXPECT_TRUE(failed) << c.what << " on generation " << g << ": " << text;
                continue;
            }
            EXPECT_EQ(text, c.listing[g]) << c.what << " on generation " << g;
            EXPECT_FALSE(failed) << c.what << " on generation " << g;
        }
}

// The data-parallel (DPP) forms from the fourth family on: the operation the
// instruction carries in its compact word, with source 0's lane pattern, the
// bank and row masks and the bound control; none before it.
TEST(AssemblerForms, DataParallelForms) {
    // opcode is the data-parallel instruction itself, 549 with one source or 551 with two;
    // operation is the one its compact word carries, 824 for the move and 540 for the add. The
    // meaning of direction and n depends on pattern.
    struct Dpp {
        uint32_t opcode;
        uint32_t operation;
        uint32_t pattern;
        uint32_t direction;
        uint32_t n;
        uint32_t bankMask;
        uint32_t rowMask;
        uint8_t boundKeep;
    };
    const auto make = [](const Dpp& d) {
        // Captures d by value, because the returned callback is run after the reference parameter
        // has gone.
        return [d](IRTestHarness& h) {
            auto* i = static_cast<SCInstVectorAluDPP*>(SCInst::Create(h.compiler(), d.opcode));
            i->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
            i->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 2));
            // The masks and the count n travel as immediate sources 1 to 3, whereas the pattern,
            // direction and bound control are fields of the instruction.
            i->SetSrcImmed(1, d.bankMask);
            i->SetSrcImmed(2, d.rowMask);
            i->SetSrcImmed(3, d.n);
            // Source 4 names v1, the same register as the destination, and does not show up in the
            // listing.
            i->SetSrcOperand(4, Reg(h, OPERAND_VECTOR_REG, 1));
            // The second data source exists only for the two-source opcode; the move leaves slot 5
            // unset.
            if (d.opcode == 551) i->SetSrcOperand(5, Reg(h, OPERAND_VECTOR_REG, 3));
            i->dppOpcode = d.operation;
            i->dppPattern = d.pattern;
            i->dppDirection = d.direction;
            i->dppBoundKeep = d.boundKeep;
            return static_cast<SCInst*>(i);
        };
    };
    struct Case {
        const char* what;
        Dpp dpp;
        std::string listing[2]; // families 4 and 7
    };
    // For the quad permute, n holds two bits for each lane, lowest lane first: 0x1B is 00 01 10 11
    // in binary, so lanes 0 to 3 read lanes 3, 2, 1 and 0. A mask of 15 enables everything and is
    // not listed, while 3, 12 and 10 appear as 0x3, 0xc and 0xa. The rotation by three turns into
    // 16 - 3 = 13 because a row has sixteen lanes.
    const Case cases[] = {
        {"quad permute",
         {549, 824, 0, 0, 0x1B, 15, 15, 1},
         {"v_mov_b32 v1, v2 quad_perm:[3,2,1,0] /2", "v_mov_b32 v1, v2 quad_perm:[3,2,1,0] /2"}},
        {"row shift right by one",
         {549, 824, 2, 1, 1, 15, 15, 1},
         {"v_mov_b32 v1, v2 row_shr:1 /2", "v_mov_b32 v1, v2 row_shr:1 /2"}},
        // Rotating left by three is rotating right by thirteen.
        {"row rotate left by three",
         {549, 824, 2, 2, 3, 15, 15, 1},
         {"v_mov_b32 v1, v2 row_ror:13 /2", "v_mov_b32 v1, v2 row_ror:13 /2"}},
        {"whole wave shift left",
         {549, 824, 1, 0, 0, 15, 15, 1},
         {"v_mov_b32 v1, v2 wave_shl:1 /2", "v_mov_b32 v1, v2 wave_shl:1 /2"}},
        // Lanes without a source read zero: the two back ends print that bit
        // each in its own way.
        {"row mirror, masks and bound control",
         {549, 824, 3, 0, 0, 3, 12, 0},
         {"v_mov_b32 v1, v2 row_mirror bank_mask:0x3 row_mask:0xc bound_ctrl:0 /2",
          "v_mov_b32 v1, v2 row_mirror bank_mask:0x3 row_mask:0xc bound_ctrl:1 /2"}},
        {"row broadcast into an add",
         {551, 540, 5, 0, 0, 15, 10, 1},
         {"v_add_f32 v1, v2, v3 row_bcast:15 row_mask:0xa /2", "v_add_f32 v1, v2, v3 row_bcast:15 row_mask:0xa /2"}},
    };
    for (const Case& c : cases) {
        bool failed = false;
        // The returned text is dropped here, since only the failure matters on the oldest family.
        Listing(kGenerations[0], make(c.dpp), &failed);
        EXPECT_TRUE(failed) << c.what << ": the oldest family has no data-parallel form";
        for (int g = 1; g < 3; ++g) {
            failed = true;
            // The expected listings start at family 4, so generation index 1 reads entry 0.
            EXPECT_EQ(Listing(kGenerations[g], make(c.dpp), &failed), c.listing[g - 1])
                << c.what << " on generation " << g;
            EXPECT_FALSE(failed) << c.what << " on generation " << g;
        }
    }
    // A pattern kind the form does not have fails the stage.
    bool failed = false;
    // Apart from the pattern, 7 instead of 1, these are the values of the whole wave shift that is
    // accepted above, so the pattern alone causes the failure.
    Listing(kGenerations[2], make(Dpp{549, 824, 7, 0, 0, 15, 15, 1}), &failed);
    EXPECT_TRUE(failed);
}

TEST(AssemblerForms, InlineConstantEdges) {
    // g is an index into kGenerations, not a family number.
    struct Case {
        uint32_t value;
        int g;
        bool inlined;
    };
    // The integers check both ends of the inline range, -16 to 64, with the first value beyond
    // each. The constant 0x3e22f983 needs a literal on the oldest generation and is inline on the
    // two later ones.
    for (const Case& c : {Case{64, 0, true}, Case{65, 0, false}, Case{static_cast<uint32_t>(-16), 0, true},
                          Case{static_cast<uint32_t>(-17), 0, false}, Case{0x3e22f983u, 0, false},
                          Case{0x3e22f983u, 1, true}, Case{0x3e22f983u, 2, true}}) {
        const std::string text = Listing(kGenerations[c.g], [&](IRTestHarness& h) {
            SCInst* i = VectorInst(h, 824, {});
            i->SetSrcImmed(0, c.value);
            return i;
        });
        // A literal prints as eight hex digits.
        EXPECT_EQ(text.find("0x") == std::string::npos, c.inlined) << text;
    }
}

// The pack of halves (newest family) names a high half by its operand
// select bit.
TEST(AssemblerForms, PackOfHalvesSelectsHighHalves) {
    // Byte offsets of the halves read from v2 and v3; 2 is the high half. A 2 in the first place
    // sets the first op_sel entry, and in the second place the second.
    const int halves[][2] = {{0, 0}, {2, 0}, {0, 2}};
    const char* const listings[] = {"v_pack_b32_f16 v1, v2, v3 /2", "v_pack_b32_f16 v1, v2, v3 op_sel:[1,0,0,0] /2",
                                    "v_pack_b32_f16 v1, v2, v3 op_sel:[0,1,0,0] /2"};
    for (int i = 0; i < 3; ++i) {
        bool failed = true;
        const std::string text = Listing(
            kGenerations[2],
            [&](IRTestHarness& h) {
                SCInst* pack = VectorInst(h, 854, {});
                // This operation selects halves in its own long form, so a partial read gives
                // op_sel here and not the src0_sel keywords of the sub-dword form.
                pack->SetSrcOperandSub(0, Reg(h, OPERAND_VECTOR_REG, 2), halves[i][0], 2, h.compiler(), 0);
                pack->SetSrcOperandSub(1, Reg(h, OPERAND_VECTOR_REG, 3), halves[i][1], 2, h.compiler(), 0);
                return pack;
            },
            &failed);
        EXPECT_EQ(text, listings[i]);
        EXPECT_FALSE(failed) << text;
    }
}

TEST(AssemblerForms, OperandsWithoutACodeFailTheEncoding) {
    // Shared by the checks below. Listing overwrites it on each call, so a failure from one check
    // cannot carry over into the next.
    bool failed = false;
    // A vector temporary left after allocation has no register to encode.
    Listing(
        kGenerations[2], [](IRTestHarness& h) { return VectorInst(h, 824, {Reg(h, OPERAND_VECTOR_TEMP, 2)}); },
        &failed);
    EXPECT_TRUE(failed);
    // The second interpolation step adds to its destination: one that reads
    // another register would leave the sum where nothing reads it.
    Listing(
        kGenerations[2],
        [](IRTestHarness& h) { return Interp(h, 725, Reg(h, OPERAND_VECTOR_REG, 3), Reg(h, OPERAND_VECTOR_REG, 4)); },
        &failed);
    EXPECT_TRUE(failed);
    // The oldest generation has no long interpolation form for a clamp.
    for (int g : {0, 2}) {
        const std::string text = Listing(
            kGenerations[g],
            [](IRTestHarness& h) {
                SCInst* i = Interp(h, 723, Reg(h, OPERAND_VECTOR_REG, 2), nullptr);
                // Sets the clamp through its bit in outputControl. The one-dword interpolation
                // form has no clamp field, so a longer form is needed.
                i->AsVectorAlu()->outputControl |= 1;
                return i;
            },
            &failed);
        // Failure is expected for index 0 only; on the newest generation the clamp is accepted and
        // the listing grows to two dwords.
        EXPECT_EQ(failed, g == 0) << text;
        if (g == 2) EXPECT_EQ(text, "v_interp_p1_f32 v1, v2, attr1.y clamp /2");
    }
    // A multiply-add with a constant has no room for a second literal, a
    // modifier, or its constant in a register.
    const std::function<void(SCInst*)> faults[] = {
        [](SCInst* i) { i->SetSrcImmed(0, 1000); },
        [](SCInst* i) { i->AsVectorAlu()->negMask = 2; },
        [](SCInst* i) { i->AsVectorAlu()->SetClamp(true); },
    };
    // Each fault is applied to an otherwise valid instruction, so the failure comes from that one
    // change. The value 1000 lies outside the inline range and would need the dword that the
    // addend already fills; the negation and the clamp have no bits in this form.
    for (const auto& fault : faults) {
        Listing(
            kGenerations[2],
            [&](IRTestHarness& h) {
                SCInst* i = VectorInst(h, 754, {Reg(h, OPERAND_VECTOR_REG, 2), Reg(h, OPERAND_VECTOR_REG, 3)});
                // Must come before the fault is applied, so that the instruction is complete when
                // it is changed.
                i->SetSrcImmed(2, 0x40400000);
                fault(i);
                return i;
            },
            &failed);
        EXPECT_TRUE(failed);
    }
    Listing(
        kGenerations[2],
        [](IRTestHarness& h) {
            // For opcode 756 the constant factor is source 1. Here that slot holds s3, whose value
            // is not known when encoding, so there is nothing to write into the following dword.
            return VectorInst(
                h, 756, {Reg(h, OPERAND_VECTOR_REG, 2), Reg(h, OPERAND_SCALAR_REG, 3), Reg(h, OPERAND_VECTOR_REG, 4)});
        },
        &failed);
    EXPECT_TRUE(failed);
    // Two different literals in one scalar instruction.
    Listing(
        kGenerations[2],
        [](IRTestHarness& h) {
            SCInst* i = SCInst::Create(h.compiler(), 330);
            i->SetDst(0, OPERAND_SCALAR_REG, 5, 4);
            // 1000 and 2000 are both beyond the inline limit of 64, and a scalar instruction can
            // be followed by only one literal dword.
            i->SetSrcImmed(0, 1000);
            i->SetSrcImmed(1, 2000);
            return i;
        },
        &failed);
    EXPECT_TRUE(failed);
}

} // namespace
} // namespace sc
