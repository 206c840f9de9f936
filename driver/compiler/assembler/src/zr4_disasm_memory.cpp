// Printers of the memory, interpolation and export encodings.
#include <bit>

#include "zr4/zr4_diag.h"
#include "zr4_disasm_internal.h"

namespace sc {

namespace zr4dis {

// Prints the opcode, an optional destination, up to three sources and then the offsets. From
// ZR4_YD on, the opcode field and the gds bit each sit one position lower in the first word.
bool print_ds(Printer& p, const uint32_t* w) {
    const bool late = p.b->id >= ZR4_YD;
    print_opcode(p, p.b->ds, p.b->ds, late ? bits(w[0], 24, 17) : bits(w[0], 25, 18), 20);
    OperandState s = fresh_state(p, w[1]);
    const int d = layout_dsts(p);
    if (d > 0) print_operand(p, bits(w[1], 31, 24), 0, 0, &s);
    const uint32_t src[3] = {bits(w[1], 7, 0), bits(w[1], 15, 8), bits(w[1], 23, 16)};
    // The layout's source count ends the loop early, so register fields that the opcode does not
    // use are never printed. Sources are numbered after the destinations, hence d + j.
    for (int j = 0; j < 3 && j < layout_srcs(p); ++j) print_operand(p, src[j], d + j, 0, &s);
    // The same 16 bits are either two byte offsets or one wide offset. With 0x0201 in them, the
    // flagged form prints offset0:1 offset1:2 and the other form offset:513.
    if (has_flag(p.row, p.b->ds2)) {
        if (bits(w[0], 7, 0)) zr4_print(p.ctx, " offset0:%d", static_cast<int>(bits(w[0], 7, 0)));
        if (bits(w[0], 15, 8)) zr4_print(p.ctx, " offset1:%d", static_cast<int>(bits(w[0], 15, 8)));
    } else if (bits(w[0], 15, 0)) {
        zr4_print(p.ctx, " offset:%d", static_cast<int>(bits(w[0], 15, 0)));
    }
    if ((w[0] >> (late ? 16 : 17)) & 1) zr4_print(p.ctx, " gds");
    return false;
}

namespace {

// vdata, vaddr, srsrc and soffset of MUBUF and MTBUF.
void print_buffer_operands(Printer& p, const uint32_t* w, bool allow_nodata) {
    OperandState s = fresh_state(p, w[1]);
    const bool early = p.b->id <= ZR4_YC;
    // The srsrc field counts groups of four scalar registers, so a field of 3 means the resource
    // starts at s12. soffset is a plain register code.
    const uint32_t srsrc = bits(w[1], 20, 16) * 4, soffset = bits(w[1], 31, 24);
    // The layout of such an opcode holds just srsrc and soffset, so they take indexes 0 and 1
    // instead of 2 and 3.
    if (allow_nodata && !early && has_flag(p.row, p.b->nodata)) {
        print_operand(p, srsrc, 0, 0, &s);
        print_operand(p, soffset, 1, 0, &s);
        return;
    }
    const int tfe = (w[1] >> 23) & 1;
    // tfe makes the data one register longer. With no opcode row the size is taken as 1.
    const int data_count = static_cast<int>(p.row ? p.row->data_size : 1) + tfe;
    // offen and idxen each need one address register, and addr64 adds two on the early
    // generations. The total is raised to 1 when none is set, because a count of 0 would send
    // print_operand to the layout for the size.
    int addr_count = static_cast<int>(((w[0] >> 12) & 1) + ((w[0] >> 13) & 1));
    if (early) addr_count += 2 * static_cast<int>((w[0] >> 15) & 1);
    if (addr_count == 0) addr_count = 1;
    print_operand(p, bits(w[1], 15, 8), 0, data_count, &s);
    print_operand(p, bits(w[1], 7, 0), 1, addr_count, &s);
    print_operand(p, srsrc, 2, 0, &s);
    print_operand(p, soffset, 3, 0, &s);
}

// The result goes straight into a %s, so a value missing from the table becomes an empty text
// rather than a null pointer.
const char* format_name(Printer& p, const zr4_name_table& t, uint32_t v) {
    const char* n = table_name(p, t, v, true);
    return n ? n : "";
}

} // namespace

// Operands come first and the modifiers follow as separate words, each printed only when its field
// is non-zero. Allowing the no-data form is the difference from print_mtbuf's operand call.
bool print_mubuf(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->mubuf, p.b->mubuf, bits(w[0], 24, 18), 20);
    print_buffer_operands(p, w, true);
    const bool early = p.b->id <= ZR4_YC;
    if ((w[0] >> 12) & 1) zr4_print(p.ctx, " offen");
    if ((w[0] >> 13) & 1) zr4_print(p.ctx, " idxen");
    if (bits(w[0], 11, 0)) zr4_print(p.ctx, " offset:%d", static_cast<int>(bits(w[0], 11, 0)));
    if ((w[0] >> 14) & 1) zr4_print(p.ctx, " glc");
    // slc is in the second word up to ZR4_YC and in the first word after that.
    if (early ? (w[1] >> 22) & 1 : (w[0] >> 17) & 1) zr4_print(p.ctx, " slc");
    if (early && ((w[0] >> 15) & 1)) zr4_print(p.ctx, " addr64");
    if ((w[0] >> 16) & 1) zr4_print(p.ctx, " lds");
    if ((w[1] >> 23) & 1) zr4_print(p.ctx, " tfe");
    return false;
}

bool print_mtbuf(Printer& p, const uint32_t* w) {
    const bool early = p.b->id <= ZR4_YC;
    // Bit 15 belongs to the opcode only on the later generations. On the early ones it is the
    // addr64 flag, which is read further down.
    print_opcode(p, p.b->mtbuf, p.b->mtbuf, early ? bits(w[0], 18, 16) : bits(w[0], 18, 15), 20);
    print_buffer_operands(p, w, false);
    if ((w[0] >> 12) & 1) zr4_print(p.ctx, " offen");
    if ((w[0] >> 13) & 1) zr4_print(p.ctx, " idxen");
    if (bits(w[0], 11, 0)) zr4_print(p.ctx, " offset:%d", static_cast<int>(bits(w[0], 11, 0)));
    if ((w[0] >> 14) & 1) zr4_print(p.ctx, " glc");
    if ((w[1] >> 22) & 1) zr4_print(p.ctx, " slc");
    if (early && ((w[0] >> 15) & 1)) zr4_print(p.ctx, " addr64");
    if ((w[1] >> 23) & 1) zr4_print(p.ctx, " tfe");
    const uint32_t dfmt = bits(w[0], 22, 19), nfmt = bits(w[0], 25, 23);
    const zr4_backend_tables& t = *p.b->tables;
    // Data format 1 and number format 0 are the defaults and are left unprinted. So 1 with 0
    // prints no format at all, 1 with 4 prints the number format's name alone, 5 with 0 the data
    // format's name alone, and 5 with 4 both.
    if (dfmt == 1) {
        if (nfmt != 0) zr4_print(p.ctx, " format:[%s]", format_name(p, t.number_formats, nfmt));
    } else if (nfmt != 0) {
        // Both names must be readable at the same time. They are, because unscramble_name hands
        // out the context's scratch texts in turn; this needs at least two of them.
        const char* dn = format_name(p, t.data_formats, dfmt);
        zr4_print(p.ctx, " format:[%s,%s]", dn, format_name(p, t.number_formats, nfmt));
    } else {
        zr4_print(p.ctx, " format:[%s]", format_name(p, t.data_formats, dfmt));
    }
    return false;
}

bool print_mimg(Printer& p, const uint32_t* w) {
    uint32_t op = bits(w[0], 24, 18);
    // On ZR4_ARDO4 the lowest bit of the first word is the top bit of the opcode. A field of 5
    // with that bit set gives 5 + 128 = 133.
    if (p.b->id == ZR4_ARDO4) op |= (w[0] & 1) << 7;
    print_opcode(p, p.b->mimg, p.b->mimg, op, 20);
    OperandState s = fresh_state(p, w[1]);
    const uint32_t dmask = bits(w[0], 11, 8);
    const int tfe = (w[0] >> 16) & 1;
    const bool r128 = (w[0] >> 15) & 1;
    // One register is used per bit set in dmask, so 0xB gives 3. An empty mask still names one
    // register, and tfe adds one more when the operand is printed.
    int data_count = std::popcount(dmask);
    if (data_count == 0) data_count = 1;
    int addr_count = 4;
    // These two generations take the address size from the first source slot of the layout; the
    // others print four registers. A result of 0 is allowed, since print_operand then applies its
    // own fallbacks.
    if (p.b->id == ZR4_YD || p.b->id == ZR4_ARDO4) {
        addr_count = 0;
        if (p.layout && p.layout->src_count > 0 && p.layout->dst_count < ZR4_MAX_OPERANDS)
            addr_count = static_cast<int>(p.layout->slots[p.layout->dst_count].count);
    }
    print_operand(p, bits(w[1], 15, 8), 0, data_count + tfe, &s);
    print_operand(p, bits(w[1], 7, 0), 1, addr_count, &s);
    // The r128 bit halves the resource from eight registers to four. On ZR4_ARDO4 the same bit
    // means a16, so the size stays at eight there.
    print_operand(p, bits(w[1], 20, 16) * 4, 2, (r128 && p.b->id != ZR4_ARDO4) ? 4 : 8, &s);
    print_operand(p, bits(w[1], 25, 21) * 4, 3, 0, &s);
    // Only a mask of 1 goes unprinted. A mask of 0 is written out, because the register count
    // alone could not tell it from 1.
    if (dmask != 1) zr4_print(p.ctx, " dmask:0x%x", dmask);
    if ((w[0] >> 12) & 1) zr4_print(p.ctx, " unorm");
    if ((w[0] >> 13) & 1) zr4_print(p.ctx, " glc");
    if ((w[0] >> 25) & 1) zr4_print(p.ctx, " slc");
    if (r128) zr4_print(p.ctx, p.b->id == ZR4_ARDO4 ? " a16" : " r128");
    if (tfe) zr4_print(p.ctx, " tfe");
    if ((w[0] >> 17) & 1) zr4_print(p.ctx, " lwe");
    if ((w[0] >> 14) & 1) zr4_print(p.ctx, " da");
    if (p.b->id >= ZR4_YD && ((w[1] >> 31) & 1)) zr4_print(p.ctx, " d16");
    return false;
}

namespace {

// An atomic with glc set returns the memory's old value into vdst. The
// operand layouts come from the non-returning forms, so the destination is
// printed here, in front of the address. Atomics are the upper half of the
// FLAT opcode space: from 48 on the first generation that has the format,
// from 64 on the later ones.
void print_returned_value(Printer& p, const uint32_t* w, int dsts) {
    const uint32_t opcode = bits(w[0], 24, 18);
    const uint32_t first_atomic = p.b->id == ZR4_YC ? 48u : 64u;
    // A layout with a destination has already had it printed by the caller, so printing here would
    // repeat it.
    if (dsts > 0 || opcode < first_atomic || ((w[0] >> 16) & 1) == 0) return;
    const uint32_t vdst = bits(w[1], 31, 24);
    // The text ends in a comma and a space because the address that follows has index 0 here, and
    // print_operand puts no separator before index 0. With vdst 5 and a data size of 2 the result
    // is "v[5:6], ".
    const uint32_t count = p.row && p.row->data_size > 1 ? p.row->data_size : 1;
    if (count > 1)
        zr4_print(p.ctx, "v[%u:%u], ", vdst, vdst + count - 1);
    else
        zr4_print(p.ctx, "v%u, ", vdst);
}

// The segment field decides the name variant, which address operands appear and how the offset is
// read. Segment 3 has no variant entry, so it must be caught before the array is indexed.
bool print_flat_ardo4(Printer& p, const uint32_t* w) {
    const uint32_t seg = bits(w[0], 15, 14);
    OperandState s = fresh_state(p, w[1]);
    if (seg == 3) {
        zr4_print(p.ctx, "flat_illegal_seg");
    } else {
        static const uint32_t variants[3] = {23, 43, 24};
        print_opcode(p, p.b->flat, p.b->flat, bits(w[0], 24, 18), variants[seg]);
        const int d = layout_dsts(p);
        if (d > 0) print_operand(p, bits(w[1], 31, 24), 0, 0, &s);
        if (seg != 1) print_returned_value(p, w, d);
        const uint32_t addr = bits(w[1], 7, 0), data = bits(w[1], 15, 8), saddr = bits(w[1], 22, 16);
        int offset;
        // Segment 0 has no scalar address, and its offset is 12 bits without a sign. The other
        // segments read 13 bits, signed.
        if (seg == 0) {
            print_operand(p, addr, d, 0, &s);
            print_operand(p, data, d + 1, 0, &s);
            offset = static_cast<int>(bits(w[0], 11, 0));
        } else {
            // An saddr of 127 stands for no scalar address. For segment 1, a real saddr means the
            // vector address is unused, so "off" takes its place. That word needs its own comma
            // unless the data form makes it the first operand.
            const bool data_form = has_flag(p.row, p.b->flat_data_a) || has_flag(p.row, p.b->flat_data_b);
            // Past a scalar base a global address is a 32-bit offset.
            if (seg == 2 || saddr == 127)
                print_operand(p, addr, d, seg == 2 && saddr != 127 ? 1 : 0, &s);
            else
                zr4_print(p.ctx, data_form ? "off" : ", off");
            // The scalar address comes after the data in the layout when there is data. A store
            // with d = 0 gives index 2, a load with d = 1 also gives 2.
            const int next = data_form ? d + 2 : d + 1;
            if (data_form) print_operand(p, data, d + 1, 0, &s);
            if (saddr == 127)
                zr4_print(p.ctx, ", off");
            else
                print_operand(p, saddr, next, 0, &s);
            const uint32_t raw = bits(w[0], 12, 0);
            // Bit 12 is the sign of a 13-bit two's complement number: 0x1FFF becomes 8191 - 8192 =
            // -1, while 0x0FFF stays 4095.
            offset = (raw & 0x1000) ? static_cast<int>(raw) - 0x2000 : static_cast<int>(raw);
        }
        if (offset) zr4_print(p.ctx, " inst_offset:%d", offset);
    }
    // The flag words are printed for an illegal segment too, since they are read outside the
    // branch above.
    if ((w[0] >> 16) & 1) zr4_print(p.ctx, " glc");
    if ((w[0] >> 17) & 1) zr4_print(p.ctx, " slc");
    if ((w[0] >> 13) & 1) zr4_print(p.ctx, " lds");
    if ((w[1] >> 23) & 1) zr4_print(p.ctx, " nv");
    return false;
}

} // namespace

bool print_flat(Printer& p, const uint32_t* w) {
    if (p.b->id == ZR4_ARDO4) return print_flat_ardo4(p, w);
    print_opcode(p, p.b->flat, p.b->flat, bits(w[0], 24, 18), 20);
    OperandState s = fresh_state(p, w[1]);
    const int tfe = (w[1] >> 23) & 1;
    const int d = layout_dsts(p);
    // The count is passed explicitly so that the extra tfe register is part of the range; the
    // layout knows nothing of that bit.
    if (d > 0) print_operand(p, bits(w[1], 31, 24), 0, static_cast<int>(p.row ? p.row->data_size : 1) + tfe, &s);
    // Must stay between the destination and the address, as it writes the register that the layout
    // left out.
    print_returned_value(p, w, d);
    print_operand(p, bits(w[1], 7, 0), d, 0, &s);
    print_operand(p, bits(w[1], 15, 8), d + 1, 0, &s);
    if ((w[0] >> 16) & 1) zr4_print(p.ctx, " glc");
    if ((w[0] >> 17) & 1) zr4_print(p.ctx, " slc");
    if (tfe) zr4_print(p.ctx, " tfe");
    return false;
}

bool print_vintrp(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->vintrp, p.b->vintrp, bits(w[0], 17, 16), 20);
    // The encoding is read from a single word, so there is no second word to pass on as a literal.
    OperandState s = fresh_state(p, 0);
    print_operand(p, bits(w[0], 25, 18), 0, 0, &s);
    print_operand(p, bits(w[0], 7, 0), 1, 0, &s);
    // print_operand picks the attribute's component from the state, so the channel has to be set
    // before the attribute operand is printed.
    s.channel = static_cast<int>(bits(w[0], 9, 8));
    print_operand(p, bits(w[0], 15, 10), 2, 0, &s);
    return false;
}

// The opcode is passed as 0 since none is read from the words. The target comes first, then four
// positions that are always considered, so a disabled one still shows as "off".
bool print_exp(Printer& p, const uint32_t* w) {
    print_opcode(p, p.b->exp, p.b->exp, 0, 20);
    OperandState s = fresh_state(p, w[1]);
    const int d = layout_dsts(p);
    if (d > 0) print_operand(p, bits(w[0], 9, 4), 0, 0, &s);
    const bool compr = (w[0] >> 10) & 1;
    uint32_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = bits(w[1], 8 * i + 7, 8 * i);
    // Compressed exports pack two values into one register, so only the two low bytes name
    // registers and each is shown twice. A second word of 0x0504 prints v4, v4, v5, v5.
    if (compr) v[1] = v[0], v[2] = v[3] = bits(w[1], 15, 8);
    for (int i = 0; i < 4; ++i) {
        // The low four bits of the first word enable one position each. "off" brings its own comma
        // because it does not pass through print_operand.
        if (!((w[0] >> i) & 1)) {
            zr4_print(p.ctx, ", off");
        } else if (i < layout_srcs(p)) {
            print_operand(p, v[i], d + i, 0, &s);
        }
    }
    if ((w[0] >> 11) & 1) zr4_print(p.ctx, " done");
    if (compr) zr4_print(p.ctx, " compr");
    if ((w[0] >> 12) & 1) zr4_print(p.ctx, " vm");
    return false;
}

} // namespace zr4dis

} // namespace sc
