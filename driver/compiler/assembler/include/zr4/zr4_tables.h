// Fixed per-generation tables of zr4: instruction rows, operand layouts,
// name vocabularies and the disassembler's encoding patterns. The contents
// are generated at build time from the instruction lists in isa/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sc {

constexpr int ZR4_MAX_FEATURE_WORDS = 5;
constexpr int ZR4_MAX_OPERANDS = 8;

struct zr4_opcode_info {
    const unsigned char* name; // scrambled
    const unsigned char* second_name; // scrambled
    uint32_t encoding;
    uint32_t sub_encoding;
    uint32_t opcode;
    uint32_t features[ZR4_MAX_FEATURE_WORDS];
    uint32_t data_size;
};

struct zr4_operand_slot {
    uint32_t kind;
    uint32_t count; // 0 = the instruction's data size
    uint32_t type;
};

struct zr4_operand_info {
    uint32_t encoding;
    uint32_t lookup_encoding;
    uint32_t sub_encoding;
    uint32_t required[ZR4_MAX_FEATURE_WORDS];
    uint32_t dst_count;
    uint32_t src_count;
    zr4_operand_slot slots[ZR4_MAX_OPERANDS];
};

struct zr4_name_row {
    const unsigned char* name; // scrambled
    const unsigned char* second_name; // scrambled
    uint32_t value;
};

struct zr4_name_table {
    const zr4_name_row* rows;
    size_t count;
};

struct zr4_encoding {
    const unsigned char* name; // plain on YB and YC, scrambled on the later generations
    uint32_t id;
    uint32_t match;
    uint32_t mask;
    uint32_t size;
};

struct zr4_backend_tables {
    const char* label;
    int feature_words;
    bool encoding_names_scrambled;
    const zr4_opcode_info* opcodes;
    size_t opcode_count;
    const zr4_operand_info* operand_infos;
    size_t operand_info_count;
    zr4_name_table named_registers;
    zr4_name_table inline_constants;
    zr4_name_table source_254;
    zr4_name_table hwreg_names;
    zr4_name_table sendmsg_names;
    zr4_name_table msg_op_names;
    zr4_name_table data_formats;
    zr4_name_table number_formats;
    zr4_name_table special_scalars;
    const zr4_encoding* encodings;
    size_t encoding_count;
};

extern const zr4_backend_tables zr4_tables_yb;
extern const zr4_backend_tables zr4_tables_yc;
extern const zr4_backend_tables zr4_tables_yd;
extern const zr4_backend_tables zr4_tables_ardo31;
extern const zr4_backend_tables zr4_tables_ardo4;

extern const unsigned char zr4_name_permutation[255];
extern const unsigned zr4_name_row_step;
extern const unsigned zr4_name_row_offset;
extern const unsigned char* const zr4_asic_names[5];
extern const unsigned char* const zr4_fallback_name;

} // namespace sc
