// Shared pieces of the disassembler's printers.
#pragma once

#include <cstdint>

#include "zr4/zr4_context.h"
#include "zr4/zr4_tables.h"

namespace sc {

namespace zr4dis {

// A layout slot carries a generation-specific kind, which Backend::kind_class turns into one of
// these classes. print_operand then switches on the class, so a new class needs a case there as
// well as entries in the backend's map.
enum OperandClass : uint8_t {
    C_NONE,
    C_VREG,
    C_EXPT,
    C_SNUM,
    C_SREG,
    C_SRC,
    C_SSRC,
    C_ATTR,
    C_PARAM,
    C_LIT,
    C_SREG_IMM8,
    C_IMM16,
    C_LABEL,
    C_IMM4,
    C_IMM8,
};

// Names one bit in the features words of an opcode row: word picks the array element and bit the
// position inside it. Test it through has_flag, which handles the -1 case.
struct FlagBit {
    int word; // -1: the generation has no such flag
    int bit;
};

struct Backend {
    int id;
    const zr4_backend_tables* tables;
    // Encoding ids (-1 where the generation lacks the encoding).
    int sop1, sopc, sopp, sopk, sop2, smrd, smem, vop1, vopc, vop2, vintrp, vop3p, vop3, ds, mubuf, mtbuf, mimg, exp,
        flat;
    // Indexed by the kind of a layout slot and holding OperandClass values. print_operand checks
    // the kind against the 128 entries before it reads here.
    uint8_t kind_class[128];
    int implicit_vcc_kind;
    FlagBit carry_in, sdst, interp, opsel, ds2, nodata, flat_data_a, flat_data_b, ends_code, literal;
    int default_sub, branch_sub, sopk_long_sub, vop2_long_sub_a, vop2_long_sub_b, smem_nodata_sub, opsel2_sub;
    int sopk_imm_first_subs[3];
};

const Backend& backend_of(int id);

// Carried from operand to operand within one instruction. The caller sets modifiers, channel and
// literal before a print call, and the operand printers report back through literal_used and
// scalar.
struct OperandState {
    uint32_t literal;
    // Set once a printer has written the literal's text; fresh_state starts it at false.
    bool literal_used;
    bool scalar;
    bool immediate;
    bool negate;
    bool absolute;
    bool sext;
    int channel;
    // Honoured on ZR4_ARDO4 only, where it makes print_operand treat the operand as C_SRC whatever
    // its slot says.
    bool force_source;
    uint64_t base_address;
    uint64_t address;
};

// Everything one instruction's printers share.
struct Printer {
    zr4_context* ctx;
    const Backend* b;
    // May be null, as may layout. Without a row has_flag answers false, and without a layout
    // print_operand writes nothing.
    const zr4_opcode_info* row;
    const zr4_operand_info* layout;
    uint64_t base_address;
    uint64_t address;
};

// Both ends are inclusive: bits(0x1234, 11, 8) is 2. The full-width case has its own mask because
// shifting a 32-bit 1 left by 32 is undefined in C++.
inline uint32_t bits(uint32_t w, int hi, int lo) {
    return (w >> lo) & ((hi - lo == 31) ? 0xFFFFFFFFu : ((1u << (hi - lo + 1)) - 1));
}
// A null row or a word of -1 gives false, so callers need not check the generation first.
inline bool has_flag(const zr4_opcode_info* row, FlagBit f) {
    return row && f.word >= 0 && (row->features[f.word] >> f.bit) & 1;
}

OperandState fresh_state(const Printer& p, uint32_t literal);
void print_opcode(Printer& p, int name_encoding, int lookup_encoding, uint32_t opcode, uint32_t variant);
const char* encoding_name(Printer& p, int id);

void print_operand(Printer& p, uint32_t value, int index, int count, OperandState* state);
void print_scalar_register(Printer& p, uint32_t code, int count);
void print_source(Printer& p, uint32_t code, int count, OperandState* state);
void print_hwreg(Printer& p, uint32_t value, int index, OperandState* state);
void print_sendmsg(Printer& p, uint32_t value, OperandState* state);
void print_waitcnt(Printer& p, uint32_t value, OperandState* state);
const char* table_name(Printer& p, const zr4_name_table& table, uint32_t value, bool second);

// Destinations at indexes 0.., sources after the layout's destinations.
int layout_dsts(const Printer& p);
int layout_srcs(const Printer& p);

bool print_sop2(Printer& p, const uint32_t* w);
bool print_sop1(Printer& p, const uint32_t* w);
bool print_sopc(Printer& p, const uint32_t* w);
bool print_sopk(Printer& p, const uint32_t* w);
bool print_sopp(Printer& p, const uint32_t* w);
bool print_smrd(Printer& p, const uint32_t* w);
bool print_smem(Printer& p, const uint32_t* w);
bool print_vop1(Printer& p, const uint32_t* w);
bool print_vop2(Printer& p, const uint32_t* w);
bool print_vopc(Printer& p, const uint32_t* w);
bool print_vop3(Printer& p, const uint32_t* w);
bool print_vop3p(Printer& p, const uint32_t* w);
bool print_vintrp(Printer& p, const uint32_t* w);
bool print_ds(Printer& p, const uint32_t* w);
bool print_mubuf(Printer& p, const uint32_t* w);
bool print_mtbuf(Printer& p, const uint32_t* w);
bool print_mimg(Printer& p, const uint32_t* w);
bool print_exp(Printer& p, const uint32_t* w);
bool print_flat(Printer& p, const uint32_t* w);

} // namespace zr4dis

} // namespace sc
