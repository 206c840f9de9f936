// Printers of the scalar and vector ALU encodings.
#include "zr4/zr4_diag.h"
#include "zr4/zr4_names.h"
#include "zr4_disasm_internal.h"

namespace sc {

namespace zr4dis {
namespace {

// Turns the instruction words of the scalar and vector ALU encodings, plus scalar memory reads,
// into assembly text. Each public printer emits the mnemonic, makes a fresh OperandState, slices
// operand fields out of the words and prints them by layout slot, destinations before sources. The
// short vector forms share print_short, which hands over to print_extended when src0 selects SDWA
// or DPP. Modifier flags in the shared state affect the next print_operand call, so they are set
// just before a source and cleared after it. The public printers' bool result mostly passes on the
// state's literal_used.
void print_dsts(Printer& p, const uint32_t* values, int n, OperandState& s) {
    for (int i = 0; i < n && i < layout_dsts(p); ++i) print_operand(p, values[i], i, 0, &s);
}

// Source slots follow the destination slots in the layout, so source j goes to slot d + j. With
// one destination, the second source is slot 2. Values beyond the layout's source count are
// dropped, which lets callers pass more fields than a given opcode uses.
void print_srcs(Printer& p, const uint32_t* values, int n, OperandState& s) {
    const int d = layout_dsts(p);
    for (int j = 0; j < n && j < layout_srcs(p); ++j) print_operand(p, values[j], d + j, 0, &s);
}

// Negative entries in subs are unused places. They must be skipped before the cast, because -1
// would become 4294967295 as an unsigned value. A null row matches nothing.
bool has_sub(const zr4_opcode_info* row, const int* subs, int n) {
    if (!row) return false;
    for (int i = 0; i < n; ++i)
        if (subs[i] >= 0 && row->sub_encoding == static_cast<uint32_t>(subs[i])) return true;
    return false;
}

const char* sel_name(uint32_t sel) {
    static const char* const names[] = {"BYTE_0", "BYTE_1", "BYTE_2", "BYTE_3", "WORD_0", "WORD_1", "DWORD"};
    return sel < 7 ? names[sel] : nullptr;
}

// Selector 6 (DWORD) selects the whole register and is left out of the text. Selector 7 has no
// name, so returning early also keeps a null pointer away from %s.
void print_sdwa_sel(Printer& p, const char* keyword, uint32_t sel) {
    if (sel > 5) return;
    zr4_print(p.ctx, "%s%s", keyword, sel_name(sel));
}

// Decodes the 9-bit DPP control. Values up to 255 pack four 2-bit lane numbers, lowest lane first:
// 228 (0xE4) prints quad_perm:[0,1,2,3]. The shift and rotate ranges subtract their base, so 260
// prints row_shl:4. The bases themselves (256, 272, 288) would mean a count of zero and fall
// through to the invalid text, while values above 323 print nothing.
void print_dpp_ctrl(Printer& p, uint32_t c) {
    if (c > 323) return;
    if (c <= 255) {
        zr4_print(p.ctx, " quad_perm:[%d,%d,%d,%d]", static_cast<int>(c & 3), static_cast<int>((c >> 2) & 3),
                  static_cast<int>((c >> 4) & 3), static_cast<int>((c >> 6) & 3));
    } else if (c >= 257 && c <= 271) {
        zr4_print(p.ctx, " row_shl:%d", static_cast<int>(c - 256));
    } else if (c >= 273 && c <= 287) {
        zr4_print(p.ctx, " row_shr:%d", static_cast<int>(c - 272));
    } else if (c >= 289 && c <= 303) {
        zr4_print(p.ctx, " row_ror:%d", static_cast<int>(c - 288));
    } else if (c == 304) {
        zr4_print(p.ctx, " wave_shl:1");
    } else if (c == 308) {
        zr4_print(p.ctx, " wave_rol:1");
    } else if (c == 312) {
        zr4_print(p.ctx, " wave_shr:1");
    } else if (c == 316) {
        zr4_print(p.ctx, " wave_ror:1");
    } else if (c == 320) {
        zr4_print(p.ctx, " row_mirror");
    } else if (c == 321) {
        zr4_print(p.ctx, " row_half_mirror");
    } else if (c == 322) {
        zr4_print(p.ctx, " row_bcast:15");
    } else if (c == 323) {
        zr4_print(p.ctx, " row_bcast:31");
    } else {
        zr4_print(p.ctx, " invalid sel:%d", static_cast<int>(c));
    }
}

enum class ShortKind { VOP1, VOP2, VOPC };

// The SDWA (src0 249) and DPP (src0 250) forms of VOP1, VOP2 and VOPC.
void print_extended(Printer& p, const uint32_t* w, ShortKind k, bool sdwa) {
    const bool a4 = p.b->id == ZR4_ARDO4;
    const uint32_t w1 = w[1];
    const uint32_t vdst = bits(w[0], 24, 17), vsrc1 = bits(w[0], 16, 9);
    OperandState s = fresh_state(p, w1);
    // 106 is the VCC register number. It fills the second destination, which print_dsts emits only
    // if the layout has two, such as a carry-out.
    uint32_t dsts[2] = {vdst, 106};
    if (k == ShortKind::VOPC) {
        // A compare writes VCC unless this ARDO4 SDWA word has bit 15 set, in which case bits
        // 14..8 name another scalar destination.
        dsts[0] = (a4 && sdwa && (w1 & 0x8000)) ? bits(w1, 14, 8) : 106;
    }
    print_dsts(p, dsts, 2, s);
    const int d = layout_dsts(p);
    uint32_t src0, src1 = vsrc1;
    if (sdwa) {
        // The 8-bit field is a vector register number, and adding 256 moves it into the vector
        // half of the 9-bit source numbering: 5 becomes 261. On ARDO4, bit 23 marks a scalar
        // source, whose number is used unchanged.
        src0 = (a4 && (w1 & (1u << 23))) ? bits(w1, 7, 0) : bits(w1, 7, 0) + 256;
        s.sext = (w1 >> 19) & 1, s.negate = (w1 >> 20) & 1, s.absolute = (w1 >> 21) & 1;
    } else {
        src0 = bits(w1, 7, 0) + 256;
        s.negate = (w1 >> 20) & 1, s.absolute = (w1 >> 21) & 1;
    }
    if (layout_srcs(p) > 0) print_operand(p, src0, d, 0, &s);
    // Without this reset the second source would inherit the first one's sext, negate and
    // absolute.
    s.sext = s.negate = s.absolute = false;
    if (k != ShortKind::VOP1) {
        if (sdwa) {
            s.sext = (w1 >> 27) & 1, s.negate = (w1 >> 28) & 1, s.absolute = (w1 >> 29) & 1;
            // ARDO4 bit 31 does for src1 what bit 23 does for src0. The src1 number gets no offset
            // here, so the flag tells print_operand how to read it. It is cleared below, before
            // the third source is printed.
            if (a4 && (w1 & (1u << 31))) s.force_source = true;
        } else {
            s.negate = (w1 >> 22) & 1, s.absolute = (w1 >> 23) & 1;
        }
        if (layout_srcs(p) > 1) print_operand(p, src1, d + 1, 0, &s);
        s.sext = s.negate = s.absolute = s.force_source = false;
        // A third VOP2 source has no field of its own. Carry-in opcodes read VCC (106); for the
        // others vsrc1 is passed again.
        if (k == ShortKind::VOP2 && layout_srcs(p) > 2)
            print_operand(p, has_flag(p.row, p.b->carry_in) ? 106 : vsrc1, d + 2, 0, &s);
    }
    if (sdwa) {
        // The space after the colon depends on both generation and encoding: only VOP1 and VOPC on
        // ARDO31 and ARDO4 have it.
        const bool spaced = k != ShortKind::VOP2 && (p.b->id == ZR4_ARDO31 || a4);
        const char* kw_dst = spaced ? " dst_sel: " : " dst_sel:";
        const char* kw_unused = spaced ? " dst_unused: " : " dst_unused:";
        const char* kw_src0 = spaced ? " src0_sel: " : " src0_sel:";
        const char* kw_src1 = spaced ? " src1_sel: " : " src1_sel:";
        // On ARDO4 a VOPC SDWA word uses bits 15..8 for the scalar destination. Those bits overlap
        // dst_sel, dst_unused, clamp and the output modifier, so none of these may be decoded for
        // it.
        const bool vopc_a4 = k == ShortKind::VOPC && a4;
        if ((w1 >> 13) & 1 && !vopc_a4) zr4_print(p.ctx, " clamp");
        if (a4 && k != ShortKind::VOPC) {
            static const char* const omod[] = {"", " mul:2", " mul:4", " div:2"};
            zr4_print(p.ctx, "%s", omod[bits(w1, 15, 14)]);
        }
        if (!vopc_a4) {
            print_sdwa_sel(p, kw_dst, bits(w1, 10, 8));
            const uint32_t unused = bits(w1, 12, 11);
            static const char* const unused_names[] = {"UNUSED_PAD", "UNUSED_SEXT", "UNUSED_PRESERVE"};
            // Value 0 (UNUSED_PAD) is left out of the text, and 3 would index past the three
            // names.
            if (unused == 1 || unused == 2) zr4_print(p.ctx, "%s%s", kw_unused, unused_names[unused]);
        }
        print_sdwa_sel(p, kw_src0, bits(w1, 18, 16));
        if (k != ShortKind::VOP1) print_sdwa_sel(p, kw_src1, bits(w1, 26, 24));
    } else {
        print_dpp_ctrl(p, bits(w1, 16, 8));
        // A mask of 15 enables all four banks or rows and is omitted. A top byte of 0x5F prints
        // only row_mask:0x5.
        if (bits(w1, 27, 24) != 15) zr4_print(p.ctx, " bank_mask:0x%x", bits(w1, 27, 24));
        if (bits(w1, 31, 28) != 15) zr4_print(p.ctx, " row_mask:0x%x", bits(w1, 31, 28));
        // A set bit is written as 0 before ARDO4 and as 1 on ARDO4. A clear bit prints nothing, so
        // bound_ctrl:0 in the text still means the bit is set.
        if ((w1 >> 19) & 1) {
            if (a4)
                zr4_print(p.ctx, " bound_ctrl:%d", 1);
            else
                zr4_print(p.ctx, " bound_ctrl:0");
        }
    }
}

// Prints the operands of a VOP1, VOP2 or VOPC word after its caller has printed the mnemonic. The
// result is true for SDWA and DPP, whose control fields occupy w[1]; otherwise it is the state's
// literal_used.
bool print_short(Printer& p, const uint32_t* w, ShortKind k) {
    const uint32_t src0 = bits(w[0], 8, 0);
    // Source values 249 and 250 select the extended forms only from ZR4_YD on. The comparison
    // relies on backend ids rising with the generation.
    if (p.b->id >= ZR4_YD && (src0 == 249 || src0 == 250)) {
        print_extended(p, w, k, src0 == 249);
        return true;
    }
    OperandState s = fresh_state(p, w[1]);
    const uint32_t vdst = bits(w[0], 24, 17), vsrc1 = bits(w[0], 16, 9);
    if (k == ShortKind::VOPC) {
        const uint32_t d[1] = {106};
        print_dsts(p, d, 1, s);
    } else {
        const uint32_t d[2] = {vdst, 106};
        print_dsts(p, d, 2, s);
    }
    const uint32_t srcs[3] = {src0, vsrc1, (k == ShortKind::VOP2 && has_flag(p.row, p.b->carry_in)) ? 106u : vsrc1};
    // The count limits how many of the three prepared values may be used per encoding, and
    // print_srcs cuts it further to the layout. A plain two-source VOP2 therefore never shows the
    // third value.
    print_srcs(p, srcs, k == ShortKind::VOP1 ? 1 : (k == ShortKind::VOPC ? 2 : 3), s);
    return s.literal_used;
}

} // namespace

bool print_sop2(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->sop2, p.b->sop2, bits(w[0], 29, 23), 20);
    OperandState s = fresh_state(p, w[1]);
    const uint32_t d[1] = {bits(w[0], 22, 16)};
    const uint32_t src[2] = {bits(w[0], 7, 0), bits(w[0], 15, 8)};
    print_dsts(p, d, 1, s);
    print_srcs(p, src, 2, s);
    return s.literal_used;
}

bool print_sop1(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->sop1, p.b->sop1, bits(w[0], 15, 8), 20);
    OperandState s = fresh_state(p, w[1]);
    const uint32_t d[1] = {bits(w[0], 22, 16)};
    const uint32_t src[1] = {bits(w[0], 7, 0)};
    print_dsts(p, d, 1, s);
    print_srcs(p, src, 1, s);
    return s.literal_used;
}

bool print_sopc(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->sopc, p.b->sopc, bits(w[0], 22, 16), 20);
    OperandState s = fresh_state(p, w[1]);
    const uint32_t src[2] = {bits(w[0], 7, 0), bits(w[0], 15, 8)};
    print_srcs(p, src, 2, s);
    return s.literal_used;
}

bool print_sopk(Printer& p, const uint32_t* w) {
    const uint32_t op = bits(w[0], 27, 23);
    print_opcode(p, p.b->sopk, p.b->sopk, op, 20);
    OperandState s = fresh_state(p, w[1]);
    // Some sub-encodings list the immediate before the register. The values are swapped to match,
    // because the loop index is also the layout slot.
    const bool imm_first = has_sub(p.row, p.b->sopk_imm_first_subs, 3);
    const uint32_t sdst = bits(w[0], 22, 16), simm = bits(w[0], 15, 0);
    const uint32_t values[2] = {imm_first ? simm : sdst, imm_first ? sdst : simm};
    // Index of the operand that is printed as a hardware register description instead of a plain
    // number, or -1 for none. Opcode numbers differ between generations: 18 puts it second up to
    // YC but first from YD on.
    int hwreg_index = -1;
    if (p.b->id <= ZR4_YC) {
        if (op == 19 || (p.b->id == ZR4_YC && op == 21)) hwreg_index = 0;
        if (op == 18) hwreg_index = 1;
    } else {
        if (op == 18 || op == 20) hwreg_index = 0;
        if (op == 17) hwreg_index = 1;
    }
    for (int i = 0; i < 2; ++i) {
        // The bound keeps print_hwreg from being used for a slot the layout does not have; such
        // operands go to print_operand instead.
        if (i == hwreg_index && p.layout && static_cast<uint32_t>(i) < p.layout->dst_count + p.layout->src_count) {
            print_hwreg(p, values[i], i, &s);
        } else {
            print_operand(p, values[i], i, 0, &s);
        }
    }
    // YB reports false whatever the operand state says.
    return p.b->id == ZR4_YB ? false : s.literal_used;
}

bool print_sopp(Printer& p, const uint32_t* w) {
    const uint32_t op = bits(w[0], 22, 16);
    print_opcode(p, p.b->sopp, p.b->sopp, op, 20);
    OperandState s = fresh_state(p, w[1]);
    const uint32_t simm = bits(w[0], 15, 0);
    if (op == 12) {
        print_waitcnt(p, simm, &s);
    } else if ((op == 16 || op == 17) && layout_dsts(p) + layout_srcs(p) > 0) {
        print_sendmsg(p, simm, &s);
    } else {
        print_operand(p, simm, 0, 0, &s);
    }
    return false;
}

bool print_smrd(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->smrd, p.b->smrd, bits(w[0], 26, 22), 20);
    OperandState s = fresh_state(p, w[1]);
    print_operand(p, bits(w[0], 21, 15), 0, 0, &s);
    // The base field counts register pairs, so 3 means the pair starting at register 6.
    print_operand(p, bits(w[0], 14, 9) * 2, 1, 0, &s);
    // Set only now because the flag describes the last field, the offset, and not the two
    // registers already printed.
    s.immediate = (w[0] >> 8) & 1;
    print_operand(p, bits(w[0], 7, 0), 2, 0, &s);
    return p.b->id == ZR4_YC ? s.literal_used : false;
}

bool print_smem(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->smem, p.b->smem, bits(w[0], 25, 18), 20);
    OperandState s = fresh_state(p, w[1]);
    const uint32_t sdata = bits(w[0], 12, 6), sbase = bits(w[0], 5, 0) * 2;
    s.immediate = (w[0] >> 17) & 1;
    if (p.b->id != ZR4_ARDO4) {
        print_operand(p, sdata, 0, 0, &s);
        print_operand(p, sbase, 1, 0, &s);
        print_operand(p, bits(w[1], 19, 0), 2, 0, &s);
        if ((w[0] >> 16) & 1) zr4_print(p.ctx, " glc");
        return s.literal_used;
    }
    const uint32_t offset = bits(w[1], 20, 0);
    const bool soffset_en = (w[0] >> 14) & 1;
    // Rows of this sub-encoding have no data operand, so the base moves to slot 0 and the offset
    // to slot 1.
    if (p.row && static_cast<int>(p.row->sub_encoding) == p.b->smem_nodata_sub) {
        print_operand(p, sbase, 0, 0, &s);
        print_operand(p, offset, 1, 0, &s);
    } else {
        print_operand(p, sdata, 0, 0, &s);
        print_operand(p, sbase, 1, 0, &s);
        if (soffset_en) {
            // With bit 14 set the offset comes from the register in bits 31..25. The flag makes
            // print_operand treat the value as a source although s.immediate may also be set.
            s.force_source = true;
            print_operand(p, bits(w[1], 31, 25), 2, 0, &s);
            s.force_source = false;
        } else {
            print_operand(p, offset, 2, 0, &s);
        }
    }
    if ((w[0] >> 16) & 1) zr4_print(p.ctx, " glc");
    if ((w[0] >> 15) & 1) zr4_print(p.ctx, " nv");
    // When both the register and the immediate offset are enabled, slot 2 already holds the
    // register, so the immediate follows as a modifier.
    if (((w[0] >> 17) & 1) && soffset_en) zr4_print(p.ctx, " offset:0x%x", offset);
    return s.literal_used;
}

bool print_vop1(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->vop1, p.b->vop1, bits(w[0], 16, 9), 20);
    return print_short(p, w, ShortKind::VOP1);
}

bool print_vop2(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->vop2, p.b->vop2, bits(w[0], 30, 25), 20);
    return print_short(p, w, ShortKind::VOP2);
}

bool print_vopc(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->vopc, p.b->vopc, bits(w[0], 24, 17), 20);
    return print_short(p, w, ShortKind::VOPC);
}

// Decodes the 64-bit vector form, which can also carry opcodes of the short encodings. While
// printing, it tracks in needs whether the text already implies the long form; if nothing does, a
// vop3 suffix is added so the text stays distinct from the short one.
bool print_vop3(Printer& p, const uint32_t* w) {
    const bool late = p.b->id >= ZR4_YD;
    const uint32_t op = late ? bits(w[0], 25, 16) : bits(w[0], 25, 17);
    int enc = p.b->vop3;
    // Opcode ranges map back to the short encodings by subtracting a base. 257 becomes VOP2 opcode
    // 1, while VOP1 starts at 384 up to YC and at 320 from YD on. What matches no range is native
    // to VOP3.
    uint32_t folded = op;
    bool native = false;
    if (op < 256) {
        enc = p.b->vopc;
    } else if (op < 320) {
        enc = p.b->vop2, folded = op - 256;
    } else if (!late && op >= 384) {
        enc = p.b->vop1, folded = op - 384;
    } else if (late && op < 448) {
        enc = p.b->vop1, folded = op - 320;
    } else if (late && op >= 624 && op <= 627) {
        enc = p.b->vintrp, folded = op - 624;
    } else {
        native = true;
    }
    print_opcode(p, p.b->vop3, enc, folded, 20);
    const bool sdst_row = has_flag(p.row, p.b->sdst);
    const uint32_t w0 = w[0], w1 = w[1];
    const uint32_t vdst = bits(w0, 7, 0), sdst = bits(w0, 14, 8);
    const uint32_t src[3] = {bits(w1, 8, 0), bits(w1, 17, 9), bits(w1, 26, 18)};
    bool needs = native;
    if (!native && p.row) {
        // Looks up the short form's layout to find operands it fixes to VCC. If the matching long
        // field holds something other than 106, the short form cannot express it. A compare with
        // vdst 10 sets needs, while one with vdst 106 does not.
        const zr4_operand_info* shortl = find_operand_info(
            p.b->id, static_cast<uint32_t>(enc), static_cast<uint32_t>(enc), p.row->sub_encoding, p.row->features);
        if (shortl) {
            const uint32_t total = shortl->dst_count + shortl->src_count;
            for (uint32_t i = 0; i < total && i < ZR4_MAX_OPERANDS; ++i) {
                if (shortl->slots[i].kind != static_cast<uint32_t>(p.b->implicit_vcc_kind)) continue;
                uint32_t field;
                if (i < shortl->dst_count)
                    field = i == 0 ? vdst : sdst;
                else
                    field = (i - shortl->dst_count) < 3 ? src[i - shortl->dst_count] : 106;
                if (field != 106) needs = true;
            }
        }
    }
    bool neg[3], abs[3];
    for (int i = 0; i < 3; ++i) {
        neg[i] = (w1 >> (29 + i)) & 1;
        // In rows with a scalar destination, bits 14..8 hold its number, so bits 10..8 must not be
        // read as absolute flags.
        abs[i] = !sdst_row && ((w0 >> (8 + i)) & 1);
        if (neg[i] || abs[i]) needs = true;
    }
    OperandState s = fresh_state(p, w1);
    const uint32_t dsts[2] = {vdst, sdst};
    print_dsts(p, dsts, 2, s);
    const int d = layout_dsts(p);
    const bool interp = late && has_flag(p.row, p.b->interp);
    // Interpolation opcodes print field 1 before field 0. Here f picks the field and its
    // modifiers, while j picks the layout slot.
    const int order[3] = {interp ? 1 : 0, interp ? 0 : 1, 2};
    bool high = false;
    bool scalar_late = false;
    for (int j = 0; j < 3 && j < layout_srcs(p); ++j) {
        const int f = order[j];
        s.negate = neg[f], s.absolute = abs[f];
        if (interp && f == 0) {
            // For interpolation the src0 field also carries the channel in bits 7..6 and the high
            // flag in bit 8.
            s.channel = static_cast<int>(bits(w1, 7, 6));
            high = (w1 >> 8) & 1;
        }
        print_operand(p, src[f], d + j, 0, &s);
        s.negate = s.absolute = false;
        // Drops what was recorded up to the first source, so the check after the loop sees only a
        // scalar in a later source, which forces the long form.
        if (j == 0) s.scalar = false;
    }
    scalar_late = s.scalar;
    if (scalar_late) needs = true;
    if (p.b->id == ZR4_ARDO4 && has_flag(p.row, p.b->opsel) && bits(w0, 14, 11) != 0) {
        // These rows print bits 11, 12 and 14 and skip bit 13, which belongs to a third source.
        if (p.row && static_cast<int>(p.row->sub_encoding) == p.b->opsel2_sub) {
            zr4_print(p.ctx, " op_sel:[%d,%d,%d]", (w0 >> 11) & 1, (w0 >> 12) & 1, (w0 >> 14) & 1);
        } else {
            zr4_print(p.ctx, " op_sel:[%d,%d,%d,%d]", (w0 >> 11) & 1, (w0 >> 12) & 1, (w0 >> 13) & 1, (w0 >> 14) & 1);
        }
    }
    if (late && high) {
        zr4_print(p.ctx, " high");
        needs = true;
    }
    static const char* const omod[] = {"", " mul:2", " mul:4", " div:2"};
    if (bits(w1, 28, 27)) {
        zr4_print(p.ctx, "%s", omod[bits(w1, 28, 27)]);
        needs = true;
    }
    const bool clamp = late ? (w0 >> 15) & 1 : (w0 >> 11) & 1;
    if (clamp && !sdst_row) {
        zr4_print(p.ctx, " clamp");
        needs = true;
    }
    if (late) {
        // Modifier bits set on sources the layout does not have would otherwise vanish from the
        // text, so they are printed by index.
        for (int i = layout_srcs(p); i <= 2; ++i) {
            if (neg[i]) zr4_print(p.ctx, " neg%d", i);
            if (abs[i]) zr4_print(p.ctx, " abs%d", i);
        }
    }
    if (!needs) zr4_print(p.ctx, " vop3");
    return false;
}

bool print_vop3p(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->vop3p, p.b->vop3p, bits(w[0], 22, 16), 20);
    const uint32_t w0 = w[0], w1 = w[1];
    OperandState s = fresh_state(p, w1);
    const uint32_t d[1] = {bits(w0, 7, 0)};
    const uint32_t src[3] = {bits(w1, 8, 0), bits(w1, 17, 9), bits(w1, 26, 18)};
    print_dsts(p, d, 1, s);
    print_srcs(p, src, 3, s);
    // The lists need the row to know whether to show two or three entries, so without a row only
    // clamp can follow the operands.
    if (p.row) {
        const bool two = static_cast<int>(p.row->sub_encoding) == p.b->opsel2_sub;
        if (bits(w0, 13, 11)) {
            if (two)
                zr4_print(p.ctx, " op_sel:[%d,%d]", (w0 >> 11) & 1, (w0 >> 12) & 1);
            else
                zr4_print(p.ctx, " op_sel:[%d,%d,%d]", (w0 >> 11) & 1, (w0 >> 12) & 1, (w0 >> 13) & 1);
        }
        // All three high selects set is the default and is omitted. The third bit is in w0, apart
        // from the other two; if it alone is clear, the text is op_sel_hi:[1,1,0], or [1,1] for
        // two-source rows.
        if (!(bits(w1, 28, 27) == 3 && ((w0 >> 14) & 1))) {
            if (two)
                zr4_print(p.ctx, " op_sel_hi:[%d,%d]", (w1 >> 27) & 1, (w1 >> 28) & 1);
            else
                zr4_print(p.ctx, " op_sel_hi:[%d,%d,%d]", (w1 >> 27) & 1, (w1 >> 28) & 1, (w0 >> 14) & 1);
        }
        if (bits(w1, 31, 29)) {
            if (two)
                zr4_print(p.ctx, " neg_lo:[%d,%d]", (w1 >> 29) & 1, (w1 >> 30) & 1);
            else
                zr4_print(p.ctx, " neg_lo:[%d,%d,%d]", (w1 >> 29) & 1, (w1 >> 30) & 1, (w1 >> 31) & 1);
        }
        if (bits(w0, 10, 8)) {
            if (two)
                zr4_print(p.ctx, " neg_hi:[%d,%d]", (w0 >> 8) & 1, (w0 >> 9) & 1);
            else
                zr4_print(p.ctx, " neg_hi:[%d,%d,%d]", (w0 >> 8) & 1, (w0 >> 9) & 1, (w0 >> 10) & 1);
        }
    }
    if ((w0 >> 15) & 1) zr4_print(p.ctx, " clamp");
    return false;
}

} // namespace zr4dis

} // namespace sc
