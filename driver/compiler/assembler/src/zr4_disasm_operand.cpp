// How one operand field is written: registers, ranges, named registers,
// inline constants, literals, immediates, labels, attributes, export targets.
#include "zr4/zr4_diag.h"
#include "zr4/zr4_names.h"
#include "zr4_disasm_internal.h"

namespace sc {

namespace zr4dis {

// Scans the rows in order, so the first row with the value wins. The text lives in one of the
// context's scratch buffers and is overwritten after enough further calls, so print or copy it
// promptly. A value without a row gives null, and callers pick their own fallback.
const char* table_name(Printer& p, const zr4_name_table& table, uint32_t value, bool second) {
    for (size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].value == value)
            return unscramble_name(p.ctx, nullptr, 0, second ? table.rows[i].second_name : table.rows[i].name);
    }
    return nullptr;
}

// A missing layout counts as zero operands, which keeps the callers' loops and destination checks
// from running.
int layout_dsts(const Printer& p) { return p.layout ? static_cast<int>(p.layout->dst_count) : 0; }
int layout_srcs(const Printer& p) { return p.layout ? static_cast<int>(p.layout->src_count) : 0; }

OperandState fresh_state(const Printer& p, uint32_t literal) {
    // Value initialisation clears every modifier and result flag, so only the literal and the two
    // addresses need setting.
    OperandState s{};
    s.literal = literal;
    s.base_address = p.base_address;
    s.address = p.address;
    return s;
}

// Tries a single name for a pair, then a name for each register, then plain numbers. A count of
// zero or less prints nothing.
void print_scalar_register(Printer& p, uint32_t code, int count) {
    if (count == 2) {
        // Only these start codes can have a name for the whole pair. Codes 106 and 126 apply to
        // every generation, 102 to ZR4_ARDO4, and 108 and 110 to the others.
        const bool pair =
            code == 106 || code == 126 || (p.b->id == ZR4_ARDO4 ? code == 102 : (code == 108 || code == 110));
        if (pair) {
            // If the table has no entry for the pair, control falls through to the
            // register-by-register form.
            if (const char* name = table_name(p, p.b->tables->special_scalars, code, false)) {
                zr4_print(p.ctx, "%s", name);
                return;
            }
        }
    }
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) {
        // The first register settles the form. Without a name for it the whole range is written at
        // once, so code 4 with count 2 gives s[4:5] and the function returns. With a name, a
        // bracketed list is opened, and later registers lacking a name are marked invalid.
        const char* name = table_name(p, p.b->tables->named_registers, code + i, false);
        if (name) {
            zr4_print(p.ctx, "%s%s", count == 1 ? "" : (i == 0 ? "[" : ","), name);
        } else if (i == 0) {
            if (count == 1) {
                zr4_print(p.ctx, "s%d", static_cast<int>(code));
            } else {
                zr4_print(p.ctx, "s[%d:%d]", static_cast<int>(code), static_cast<int>(code + count - 1));
            }
            return;
        } else {
            zr4_print(p.ctx, ",invalid_%d", static_cast<int>(code + i));
        }
    }
    // Reached only when the first register had a name, so the bracket being closed was opened
    // above.
    if (count > 1) zr4_print(p.ctx, "]");
}

static void print_scalar_source(Printer& p, uint32_t code, int count) {
    // Constants are tried before registers because both share one code range; a code found in the
    // constants table is never shown as a register.
    if (const char* name = table_name(p, p.b->tables->inline_constants, code, false)) {
        zr4_print(p.ctx, "%s", name);
    } else if (code == 254 && p.b->tables->source_254.count) {
        // The table serves the single code 254, so its first row is the one wanted.
        zr4_print(p.ctx, "%s", unscramble_name(p.ctx, nullptr, 0, p.b->tables->source_254.rows[0].name));
    } else {
        print_scalar_register(p, code, count);
    }
}

// Codes below 256 are scalar registers or constants, with 255 meaning the literal, and codes from
// 256 on are vector registers. Code 260 with count 2 prints v[4:5]. Modifiers wrap the operand
// from the outside in, as sext(-abs(x)).
void print_source(Printer& p, uint32_t code, int count, OperandState* s) {
    const bool late = p.b->id >= ZR4_YD;
    if (late && s->sext) zr4_print(p.ctx, "sext(");
    if (s->negate) zr4_print(p.ctx, "-");
    if (s->absolute) zr4_print(p.ctx, "abs(");
    if (code == 255) {
        zr4_print(p.ctx, "0x%08x", s->literal);
        s->literal_used = true;
    } else if (code < 256) {
        print_scalar_source(p, code, count);
        // Set for inline constants as well as scalar registers, but not for the literal.
        s->scalar = true;
    } else if (count < 2) {
        zr4_print(p.ctx, "v%d", static_cast<int>(code - 256));
    } else {
        zr4_print(p.ctx, "v[%d:%d]", static_cast<int>(code - 256), static_cast<int>(code - 256 + count - 1));
    }
    // The closing brackets come in the reverse order of the opening ones, and sext is tied to the
    // same generation test on both sides.
    if (s->absolute) zr4_print(p.ctx, ")");
    if (late && s->sext) zr4_print(p.ctx, ")");
}

static void print_attribute(Printer& p, uint32_t value, OperandState* s) {
    if (s->negate) zr4_print(p.ctx, "-");
    if (s->absolute) zr4_print(p.ctx, "abs(");
    // The low six bits are the attribute number and the state's channel picks the component, so
    // value 3 with channel 1 prints attr3.y.
    zr4_print(p.ctx, "attr%d.%c", static_cast<int>(value & 63), "xyzw"[s->channel & 3]);
    if (s->absolute) zr4_print(p.ctx, ")");
}

// Finds the slot for index in the layout, settles the register count, then writes the value by the
// slot's class. An index outside the layout returns before the comma is written, so it leaves no
// trace in the text. A null state is replaced by a blank local one, and what the printers report
// is then lost.
void print_operand(Printer& p, uint32_t value, int index, int count, OperandState* state) {
    if (p.layout == nullptr || index < 0) return;
    OperandState local{};
    OperandState* s = state ? state : &local;
    const zr4_operand_info& l = *p.layout;
    const zr4_operand_slot* slot;
    if (static_cast<uint32_t>(index) < l.dst_count) {
        slot = &l.slots[index];
    } else {
        uint32_t j = static_cast<uint32_t>(index) - l.dst_count;
        if (j >= l.src_count || l.dst_count + j >= ZR4_MAX_OPERANDS) return;
        slot = &l.slots[l.dst_count + j];
    }
    // The count comes from the first non-zero source: the caller, the layout slot, the opcode's
    // data size, and finally 1.
    if (count == 0) count = static_cast<int>(slot->count);
    if (count == 0 && p.row) count = static_cast<int>(p.row->data_size);
    if (count == 0) count = 1;
    // The separator depends on the index alone, so operands must be printed in order starting from
    // index 0.
    if (index != 0) zr4_print(p.ctx, ", ");
    OperandClass cls = slot->kind < 128 ? static_cast<OperandClass>(p.b->kind_class[slot->kind]) : C_NONE;
    if (p.b->id == ZR4_ARDO4 && s->force_source) cls = C_SRC;
    const bool late = p.b->id >= ZR4_YD;
    switch (cls) {
    case C_VREG:
        if (late) {
            // Setting bit 8 turns a register number into a source code, so 5 becomes 261 and
            // prints as v5. Going through print_source is what applies the modifiers, which the
            // earlier generations do not get here.
            print_source(p, value | 256, count, s);
        } else if (count > 1) {
            zr4_print(p.ctx, "v[%d:%d]", static_cast<int>(value), static_cast<int>(value + count - 1));
        } else {
            zr4_print(p.ctx, "v%d", static_cast<int>(value));
        }
        break;
    case C_EXPT:
        // Targets fall into ranges with gaps between them: 13 prints pos1 and 33 prints param1.
        // Codes in a gap, such as 10, are printed as invalid with their number.
        if (value <= 7)
            zr4_print(p.ctx, "mrt%d", static_cast<int>(value));
        else if (value == 8)
            zr4_print(p.ctx, "mrtz");
        else if (value == 9)
            zr4_print(p.ctx, "null");
        else if (value >= 12 && value <= 15)
            zr4_print(p.ctx, "pos%d", static_cast<int>(value - 12));
        else if (value >= 32 && value <= 63)
            zr4_print(p.ctx, "param%d", static_cast<int>(value - 32));
        else
            zr4_print(p.ctx, "invalid_target_%d", static_cast<int>(value));
        break;
    case C_SNUM:
        // These are always written as numbers, with no lookup of register names as C_SREG does.
        if (count > 1)
            zr4_print(p.ctx, "s[%d:%d]", static_cast<int>(value), static_cast<int>(value + count - 1));
        else
            zr4_print(p.ctx, "s%d", static_cast<int>(value));
        break;
    case C_SREG: print_scalar_register(p, value, count); break;
    case C_SRC: print_source(p, value, count, s); break;
    case C_SSRC: print_scalar_source(p, value, count); break;
    case C_ATTR:
        if (late)
            print_attribute(p, value, s);
        else
            zr4_print(p.ctx, "attr%d.%c", static_cast<int>(value), "xyzw"[s->channel & 3]);
        break;
    case C_PARAM:
        if (value == 0)
            zr4_print(p.ctx, "p10");
        else if (value == 1)
            zr4_print(p.ctx, "p20");
        else if (value == 2)
            zr4_print(p.ctx, "p0");
        else
            zr4_print(p.ctx, "invalid_param_%d", static_cast<int>(value));
        break;
    case C_LIT:
        // Two sub-encodings on ZR4_ARDO4 show their literal with four digits. The width is a
        // minimum, so a larger value would still be printed in full.
        if (p.b->id == ZR4_ARDO4 && p.row && (p.row->sub_encoding == 32 || p.row->sub_encoding == 34))
            zr4_print(p.ctx, "0x%04x", s->literal);
        else
            zr4_print(p.ctx, "0x%08x", s->literal);
        s->literal_used = true;
        break;
    case C_SREG_IMM8:
        // The field has three readings: an immediate byte when the caller says so, the literal
        // when ZR4_YC has 255 in it, and a scalar register otherwise. The immediate test comes
        // first so that an immediate 255 is not taken for a literal.
        if (s->immediate) {
            zr4_print(p.ctx, "0x%02x", value);
        } else if (p.b->id == ZR4_YC && value == 255) {
            zr4_print(p.ctx, "0x%08x", s->literal);
            s->literal_used = true;
        } else {
            print_scalar_register(p, value, count);
        }
        break;
    case C_IMM16:
        // Flagged opcodes take the value from the literal in the state, and the operand field
        // itself is ignored.
        if (p.b->id == ZR4_ARDO4 && has_flag(p.row, p.b->literal)) {
            zr4_print(p.ctx, "0x%04x", s->literal);
            s->literal_used = true;
        } else {
            zr4_print(p.ctx, "0x%04x", value);
        }
        break;
    case C_LABEL: {
        // Branch offsets count words from the end of a four-byte instruction. At 0x10 past the
        // base, from is (16 + 4) / 4 = 5; a field of 0xFFFE is -2, which gives label_0003. The
        // result is cut to 16 bits, so label numbers wrap.
        const int64_t from = static_cast<int64_t>((s->address - s->base_address + 4) / 4);
        const int16_t offset = static_cast<int16_t>(value & 0xFFFF);
        zr4_print(p.ctx, "label_%04X", static_cast<unsigned>((from + offset) & 0xFFFF));
        break;
    }
    case C_IMM4:
        if (late) zr4_print(p.ctx, "0x%01x", value);
        break;
    case C_IMM8:
        if (late) zr4_print(p.ctx, "0x%02x", value);
        break;
    case C_NONE: break;
    }
}

void print_hwreg(Printer& p, uint32_t value, int index, OperandState* s) {
    // Bits above the low 16 have no place in the hwreg form, so such a value is printed as an
    // ordinary operand to keep them visible.
    if (value & ~0xFFFFu) {
        print_operand(p, value, index, 0, s);
        return;
    }
    if (index != 0) zr4_print(p.ctx, ", ");
    zr4_print(p.ctx, "hwreg(");
    const uint32_t id = value & 63;
    if (const char* name = table_name(p, p.b->tables->hwreg_names, id, true))
        zr4_print(p.ctx, "%s", name);
    else
        zr4_print(p.ctx, "%d", static_cast<int>(id));
    const uint32_t offset = bits(value, 10, 6);
    // The size is stored less one, so the field covers 1 to 32. The value 0xF803 means register 3,
    // offset 0 and size 32; that is the full register, and the range is left out.
    const uint32_t size = bits(value, 15, 11) + 1;
    if (!(offset == 0 && size == 32)) zr4_print(p.ctx, ", %d, %d", static_cast<int>(offset), static_cast<int>(size));
    zr4_print(p.ctx, ")");
}

void print_sendmsg(Printer& p, uint32_t value, OperandState* s) {
    // The mask covers exactly the message, operation and stream fields. A value with other bits
    // set is printed plainly, since the sendmsg form would drop them.
    if (value & ~0x33Fu) {
        print_operand(p, value, 0, 0, s);
        return;
    }
    const uint32_t msg = bits(value, 3, 0), op = bits(value, 5, 4), stream = bits(value, 9, 8);
    zr4_print(p.ctx, "sendmsg(");
    if (const char* name = table_name(p, p.b->tables->sendmsg_names, msg, true))
        zr4_print(p.ctx, "%s", name);
    else
        zr4_print(p.ctx, "%d", static_cast<int>(msg));
    // Trailing arguments are left out only where they are zero and the message allows it. Message
    // 1 can stand alone, and messages 2 and 3 can drop the stream: 0x02 prints the message and
    // operation, while 0x22 prints all three.
    if (msg != 1 || op != 0 || stream != 0) {
        if (const char* name = table_name(p, p.b->tables->msg_op_names, op, true))
            zr4_print(p.ctx, ", %s", name);
        else
            zr4_print(p.ctx, ", %d", static_cast<int>(op));
        if ((msg != 2 && msg != 3) || op != 0 || stream != 0) zr4_print(p.ctx, ", %d", static_cast<int>(stream));
    }
    zr4_print(p.ctx, ")");
}

void print_waitcnt(Printer& p, uint32_t v, OperandState* s) {
    const bool a4 = p.b->id == ZR4_ARDO4;
    const uint32_t all = a4 ? 0xCF7Fu : 0x0F7Fu;
    // The named form leaves out counters at their maximum, so a value with all of them there would
    // print nothing. That case, zero, and values with bits outside the fields are written as a
    // plain operand instead.
    if (v == 0 || (v & ~all) || v == all) {
        print_operand(p, v, 0, 0, s);
        return;
    }
    // ZR4_ARDO4 splits this count, with the upper two bits at 15 and 14. For 0x4F72 that is (1 <<
    // 4) | 2 = 18; the other two counters are at their maximum, so only vmcnt(18) is printed.
    const uint32_t vm = a4 ? (bits(v, 15, 14) << 4) | bits(v, 3, 0) : bits(v, 3, 0);
    const uint32_t vm_all = a4 ? 63 : 15;
    // Stays empty until a counter has been printed, so the joining sign appears only between two
    // counters.
    const char* sep = "";
    if (vm != vm_all) {
        zr4_print(p.ctx, "%svmcnt(%d)", sep, static_cast<int>(vm));
        sep = " & ";
    }
    if (bits(v, 6, 4) != 7) {
        zr4_print(p.ctx, "%sexpcnt(%d)", sep, static_cast<int>(bits(v, 6, 4)));
        sep = " & ";
    }
    if (bits(v, 11, 8) != 15) zr4_print(p.ctx, "%slgkmcnt(%d)", sep, static_cast<int>(bits(v, 11, 8)));
}

} // namespace zr4dis

} // namespace sc
