// Scrambled name storage, name trees and table lookups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zr4/zr4_context.h"

namespace sc {

void init_unscramble_table();
const char* unscramble_name(zr4_context* ctx, char* buffer, size_t size, const unsigned char* name);
// Produces the stored form of a plain name (start row chosen by the caller).
void scramble_name(const char* text, unsigned char start, unsigned char* out, size_t size);

zr4_name* zr4_name_lookup(zr4_name_tree** slot, const char* name, uint32_t value, uint32_t flags);
void zr4_name_tree_free(zr4_name_tree** slot);
void add_name_rows(zr4_name_tree** slot, const zr4_name_row* rows, size_t count);
void add_flagged_name_rows(zr4_name_tree** slot, const zr4_name_row* rows, size_t count, uint32_t flag);

void init_tables(zr4_context* ctx, int backend);
zr4_name_tree* get_name_tree_of(zr4_context* ctx, int backend, int slot);

const zr4_opcode_info* find_opcode(int backend, uint32_t encoding, uint32_t sub_encoding, uint32_t opcode);
const zr4_operand_info* find_operand_info(int backend, uint32_t encoding, uint32_t lookup_encoding,
                                          uint32_t sub_encoding, const uint32_t* features);
const unsigned char* value_to_name(zr4_context* ctx, int backend, uint32_t cls, uint32_t value);

} // namespace sc
