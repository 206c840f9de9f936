// What differs between the five generations' disassemblers.
#include <initializer_list>

#include "zr4_disasm_internal.h"

namespace sc {

namespace zr4dis {
namespace {

// Builds one Backend per hardware generation: encoding ids, the class of each operand kind, flag
// positions and the special sub-encodings that the printers test. Each make function fills a whole
// description, using fill_kinds for the kind table, and backend_of keeps the finished set and
// hands out references. The numbers must agree with the table set assigned to b.tables, because
// the same value means different things in different generations. In the encoding and sub-encoding
// fields, -1 marks something the generation does not have.
struct KindList {
    OperandClass cls;
    std::initializer_list<int> kinds;
};

// Resets the table first, so each call must list every kind that needs a class; nothing survives
// from an earlier call. Kinds index kind_class directly and must lie within it. A kind listed
// twice would take the later class.
void fill_kinds(Backend& b, std::initializer_list<KindList> lists) {
    for (auto& k : b.kind_class) k = C_NONE;
    for (const auto& l : lists)
        for (int k : l.kinds) b.kind_class[k] = l.cls;
}

// Marks a flag the generation does not define. The -1 keeps it distinct from the real positions
// below, which are not negative.
constexpr FlagBit kNone{-1, 0};

Backend make_yb() {
    Backend b{};
    b.id = ZR4_YB;
    b.tables = &zr4_tables_yb;
    b.sop1 = 0, b.sopc = 1, b.sopp = 2, b.sopk = 3, b.sop2 = 4, b.smrd = 5, b.smem = -1, b.vop1 = 6, b.vopc = 7,
    b.vop2 = 8, b.vintrp = 9, b.vop3p = -1, b.vop3 = 10, b.ds = 11, b.mubuf = 12, b.mtbuf = 13, b.mimg = 14, b.exp = 15,
    b.flat = -1;
    fill_kinds(b, {{C_VREG, {0}},
                   {C_EXPT, {1}},
                   {C_SNUM, {5}},
                   {C_SREG, {6, 14, 21, 31}},
                   {C_SRC, {15, 16, 19, 20, 23, 26, 27, 29, 30, 34}},
                   {C_SSRC, {18}},
                   {C_ATTR, {24}},
                   {C_PARAM, {25}},
                   {C_LIT, {32}},
                   {C_SREG_IMM8, {33}},
                   {C_IMM16, {35}},
                   {C_LABEL, {36}}});
    // Must be the kind that stands for VCC in the short forms, since print_vop3 compares layout
    // slots against it to decide whether the long form is needed.
    b.implicit_vcc_kind = 21;
    b.carry_in = {1, 7}, b.sdst = {1, 6}, b.interp = kNone, b.opsel = kNone, b.ds2 = {0, 15}, b.nodata = kNone;
    b.flat_data_a = kNone, b.flat_data_b = kNone, b.ends_code = kNone, b.literal = kNone;
    b.default_sub = 6, b.branch_sub = 11, b.sopk_long_sub = -1, b.vop2_long_sub_a = 12, b.vop2_long_sub_b = 13;
    b.smem_nodata_sub = -1, b.opsel2_sub = -1;
    // Unused places hold -1, which has_sub skips.
    b.sopk_imm_first_subs[0] = 31, b.sopk_imm_first_subs[1] = -1, b.sopk_imm_first_subs[2] = -1;
    return b;
}

// Starts from YB and changes only what differs, so an edit to make_yb also reaches YC unless it is
// overridden here.
Backend make_yc() {
    Backend b = make_yb();
    b.id = ZR4_YC;
    b.tables = &zr4_tables_yc;
    b.flat = 16;
    // The whole list is repeated because fill_kinds clears the copied table. Every kind from 5 up
    // is one higher than in YB, for example 18 becomes 19, while 0 and 1 stay.
    fill_kinds(b, {{C_VREG, {0}},
                   {C_EXPT, {1}},
                   {C_SNUM, {6}},
                   {C_SREG, {7, 15, 22, 32}},
                   {C_SRC, {16, 17, 20, 21, 24, 27, 28, 30, 31, 35}},
                   {C_SSRC, {19}},
                   {C_ATTR, {25}},
                   {C_PARAM, {26}},
                   {C_LIT, {33}},
                   {C_SREG_IMM8, {34}},
                   {C_IMM16, {36}},
                   {C_LABEL, {37}}});
    b.implicit_vcc_kind = 22;
    b.carry_in = {1, 12}, b.sdst = {1, 11}, b.ds2 = {0, 18};
    b.default_sub = 7, b.branch_sub = 12, b.sopk_long_sub = 35, b.vop2_long_sub_a = 13, b.vop2_long_sub_b = 14;
    b.sopk_imm_first_subs[0] = 22, b.sopk_imm_first_subs[1] = 34, b.sopk_imm_first_subs[2] = 35;
    return b;
}

// Serves both YD and ARDO31, which share encoding ids, kinds and sub-encodings. They differ in id,
// tables and flag positions.
Backend make_yd(int id) {
    Backend b{};
    b.id = id;
    b.tables = id == ZR4_YD ? &zr4_tables_yd : &zr4_tables_ardo31;
    b.sop1 = 1, b.sopc = 2, b.sopp = 3, b.sopk = 4, b.sop2 = 5, b.smrd = -1, b.smem = 6, b.vop1 = 7, b.vopc = 8,
    b.vop2 = 9, b.vintrp = 10, b.vop3p = -1, b.vop3 = 11, b.ds = 12, b.mubuf = 13, b.mtbuf = 14, b.mimg = 15,
    b.exp = 16, b.flat = 17;
    fill_kinds(b, {{C_VREG, {63}},
                   {C_EXPT, {77}},
                   {C_SNUM, {53}},
                   {C_SREG, {54, 55, 56, 62}},
                   {C_SRC, {41, 57, 58, 59, 61, 64, 65, 68, 72}},
                   {C_ATTR, {66}},
                   {C_PARAM, {69}},
                   {C_LIT, {67}},
                   {C_SREG_IMM8, {74, 75}},
                   {C_IMM16, {70}},
                   {C_LABEL, {71}},
                   {C_IMM4, {73}},
                   {C_IMM8, {76}}});
    b.implicit_vcc_kind = 62;
    const bool yd = id == ZR4_YD;
    // ARDO31 has each of these flags one bit higher than YD, for example carry_in at 24 instead of
    // 23. The encoding flags below follow the same shift.
    b.carry_in = {2, yd ? 23 : 24}, b.sdst = {2, yd ? 22 : 23}, b.interp = {1, yd ? 10 : 11}, b.opsel = kNone;
    b.ds2 = {0, yd ? 29 : 30}, b.nodata = {1, yd ? 16 : 17};
    b.flat_data_a = kNone, b.flat_data_b = kNone, b.ends_code = kNone, b.literal = kNone;
    b.default_sub = 19, b.branch_sub = 26, b.sopk_long_sub = 37, b.vop2_long_sub_a = 27, b.vop2_long_sub_b = 28;
    b.smem_nodata_sub = -1, b.opsel2_sub = -1;
    b.sopk_imm_first_subs[0] = 36, b.sopk_imm_first_subs[1] = 37, b.sopk_imm_first_subs[2] = -1;
    return b;
}

Backend make_ardo4() {
    Backend b{};
    b.id = ZR4_ARDO4;
    b.tables = &zr4_tables_ardo4;
    // VOP3P takes id 11 here, so VOP3 and the encodings after it are one higher than in make_yd.
    b.sop1 = 1, b.sopc = 2, b.sopp = 3, b.sopk = 4, b.sop2 = 5, b.smrd = -1, b.smem = 6, b.vop1 = 7, b.vopc = 8,
    b.vop2 = 9, b.vintrp = 10, b.vop3p = 11, b.vop3 = 12, b.ds = 13, b.mubuf = 14, b.mtbuf = 15, b.mimg = 16,
    b.exp = 17, b.flat = 18;
    fill_kinds(b, {{C_VREG, {84}},
                   {C_EXPT, {80}},
                   {C_SNUM, {55}},
                   {C_SREG, {52, 66, 67, 82}},
                   {C_SRC, {61, 62, 63, 64, 65, 68, 70, 71, 85}},
                   {C_ATTR, {48}},
                   {C_PARAM, {51}},
                   {C_LIT, {57}},
                   {C_SREG_IMM8, {60}},
                   {C_IMM16, {56}},
                   {C_LABEL, {50}},
                   {C_IMM4, {58}},
                   {C_IMM8, {59}}});
    b.implicit_vcc_kind = 82;
    b.carry_in = {4, 7}, b.sdst = {4, 6}, b.interp = {1, 25}, b.opsel = {2, 11}, b.ds2 = {1, 8}, b.nodata = {2, 0};
    b.flat_data_a = {1, 31}, b.flat_data_b = {1, 30}, b.ends_code = {0, 10}, b.literal = {1, 23};
    b.default_sub = 20, b.branch_sub = 31, b.sopk_long_sub = 45, b.vop2_long_sub_a = -1, b.vop2_long_sub_b = -1;
    // print_smem uses the first value to find rows without a data operand; print_vop3 and
    // print_vop3p use the second to choose the shorter op_sel list.
    b.smem_nodata_sub = 21, b.opsel2_sub = 46;
    b.sopk_imm_first_subs[0] = 44, b.sopk_imm_first_subs[1] = 45, b.sopk_imm_first_subs[2] = -1;
    return b;
}

} // namespace

// The list order must match the numeric backend ids, because id is used directly as the index and
// must be from 0 to ZR4_BACKENDS - 1. The array is built on the first call, and the returned
// references stay valid until the program ends.
const Backend& backend_of(int id) {
    static const Backend all[ZR4_BACKENDS] = {make_yb(), make_yc(), make_yd(ZR4_YD), make_yd(ZR4_ARDO31), make_ardo4()};
    return all[id];
}

} // namespace zr4dis

} // namespace sc
