/*
 * Binds each generation's implementations into zr4_ops, the table that the dispatchers in
 * zr4_context.cpp index with the selected back-end. Entries in every row must follow the
 * zr4_backend order YB, YC, YD, ARDO31, ARDO4. Shared routines that take the back-end as an
 * argument are fixed to one generation by small wrappers, and a null slot makes dispatch report
 * the operation as not implemented.
 */
#include "zr4/zr4_backend_ops.h"

#include "zr4/zr4_disasm.h"
#include "zr4/zr4_names.h"

namespace sc {

namespace {

// The table's function type has no back-end parameter, so B supplies it at compile time and each
// instantiation is a separate function whose address can fill a slot.
template <int B>
char* disasm_instruction_of(zr4_context* ctx, const uint32_t* words, uint64_t base, uint64_t address, unsigned flags) {
    return disasm_instruction(ctx, B, words, base, address, flags);
}

template <int B> const unsigned char* value_to_name_of(zr4_context* ctx, uint32_t cls, uint32_t value) {
    return value_to_name(ctx, B, cls, value);
}

} // namespace

zr4_name_tree* get_name_tree_yb(zr4_context* ctx, int slot) { return get_name_tree_of(ctx, ZR4_YB, slot); }
zr4_name_tree* get_name_tree_yc(zr4_context* ctx, int slot) { return get_name_tree_of(ctx, ZR4_YC, slot); }
zr4_name_tree* get_name_tree_yd(zr4_context* ctx, int slot) { return get_name_tree_of(ctx, ZR4_YD, slot); }
zr4_name_tree* get_name_tree_ardo31(zr4_context* ctx, int slot) { return get_name_tree_of(ctx, ZR4_ARDO31, slot); }
zr4_name_tree* get_name_tree_ardo4(zr4_context* ctx, int slot) { return get_name_tree_of(ctx, ZR4_ARDO4, slot); }

// Initialisation is positional, so the rows must keep the member order of zr4_backend_ops.
// guess_shader_type is overloaded; the slot type selects the version that takes just a shader.
const zr4_backend_ops zr4_ops = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {disasm_yb, disasm_yc, disasm_yd, disasm_ardo31, disasm_ardo4},
    {disasm_instruction_of<ZR4_YB>, disasm_instruction_of<ZR4_YC>, disasm_instruction_of<ZR4_YD>,
     disasm_instruction_of<ZR4_ARDO31>, disasm_instruction_of<ZR4_ARDO4>},
    {value_to_name_of<ZR4_YB>, value_to_name_of<ZR4_YC>, value_to_name_of<ZR4_YD>, value_to_name_of<ZR4_ARDO31>,
     value_to_name_of<ZR4_ARDO4>},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {guess_shader_type, guess_shader_type, guess_shader_type, guess_shader_type, guess_shader_type},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {get_name_tree_yb, get_name_tree_yc, get_name_tree_yd, get_name_tree_ardo31, get_name_tree_ardo4},
    {update_sgpr_names_common, update_sgpr_names_common, update_sgpr_names_common, update_sgpr_names_common,
     update_sgpr_names_ardo4},
};

} // namespace sc
