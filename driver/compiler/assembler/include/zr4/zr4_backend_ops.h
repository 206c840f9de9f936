// The table of generation-specific operations, indexed by back-end. The
// assembling half (instruction encoding, epilogues, register streams) is not
// part of this library yet: its slots are empty and its dispatchers report
// that the operation is not implemented.
#pragma once

#include <cstdint>

#include "zr4/zr4_context.h"

namespace sc {

struct zr4_value;

using zr4_disasm_fn = char* (*)(zr4_context*, zr4_word_memory*, uint64_t, const char*, int, const char*, uint64_t,
                                unsigned);
using zr4_disasm_instruction_fn = char* (*)(zr4_context*, const uint32_t*, uint64_t, uint64_t, unsigned);
using zr4_value_to_name_fn = const unsigned char* (*)(zr4_context*, uint32_t, uint32_t);
using zr4_gen_opcode_fn = void (*)(zr4_context*, const char*, zr4_value*, zr4_value*);
using zr4_gen_epilogue_fn = void (*)(zr4_context*);
using zr4_guess_fn = int (*)(const zr4_shader*);
using zr4_pack_fn = void (*)(zr4_context*, int, zr4_shader*);
using zr4_unpack_fn = void (*)(zr4_context*, zr4_shader*);
using zr4_get_name_tree_fn = zr4_name_tree* (*)(zr4_context*, int);
using zr4_update_sgpr_fn = void (*)(zr4_context*);

struct zr4_backend_ops {
    zr4_unpack_fn unpack_reg_stream[ZR4_BACKENDS];
    zr4_disasm_fn disasm[ZR4_BACKENDS];
    zr4_disasm_instruction_fn disasm_instruction[ZR4_BACKENDS];
    zr4_value_to_name_fn value_to_name[ZR4_BACKENDS];
    zr4_gen_opcode_fn gen_opcode[ZR4_BACKENDS];
    zr4_gen_epilogue_fn gen_epilogue[ZR4_BACKENDS];
    zr4_guess_fn guess_shader_type[ZR4_BACKENDS];
    zr4_pack_fn pack_reg_stream[ZR4_BACKENDS];
    zr4_get_name_tree_fn get_name_tree[ZR4_BACKENDS];
    zr4_update_sgpr_fn update_sgpr_names[ZR4_BACKENDS];
};

extern const zr4_backend_ops zr4_ops;

zr4_name_tree* get_name_tree_yb(zr4_context* ctx, int slot);
zr4_name_tree* get_name_tree_yc(zr4_context* ctx, int slot);
zr4_name_tree* get_name_tree_yd(zr4_context* ctx, int slot);
zr4_name_tree* get_name_tree_ardo31(zr4_context* ctx, int slot);
zr4_name_tree* get_name_tree_ardo4(zr4_context* ctx, int slot);

// Dispatched operations of the assembling half.
void gen_opcode(zr4_context* ctx, const char* name, zr4_value* operands, zr4_value* modifiers);
void gen_epilogue(zr4_context* ctx);
void pack_reg_stream(zr4_context* ctx, int type, zr4_shader* shader);

} // namespace sc
