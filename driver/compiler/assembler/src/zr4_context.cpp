/*
 * Owns the per-thread zr4 state and routes generation-specific operations to the selected
 * back-end. A context is built on a thread's first request, with its name trees filled at once,
 * and released by a thread_local guard. set_asic records a row of the ASIC table; dispatch turns
 * that row into a back-end index and takes the function from zr4_ops. The public operations call
 * dispatch inside a try block, so a zr4_abort becomes a null, -1 or plain return after the report
 * is written.
 */
#include "zr4/zr4_context.h"

#include <cstdlib>
#include <cstring>

#include "zr4/zr4_backend_ops.h"
#include "zr4/zr4_diag.h"
#include "zr4/zr4_disasm.h"
#include "zr4/zr4_names.h"
#include "zr4_case.h"

namespace sc {

// The row index is what asic_row holds and what asic_names stores as a value. The last row's null
// name ends the loops in create_context and find_asic, so it must stay last.
const zr4_asic zr4_asic_table[6] = {
    {zr4_asic_names[0], 0, {64, 1, 0, 0, 0, 0, 0}}, {zr4_asic_names[1], 1, {64, 0, 0, 0, 1, 0, 0}},
    {zr4_asic_names[2], 2, {64, 0, 0, 1, 1, 0, 0}}, {zr4_asic_names[3], 3, {64, 0, 1, 1, 0, 0, 0}},
    {zr4_asic_names[4], 4, {64, 0, 0, 1, 1, 0, 0}}, {nullptr, 0, {0, 0, 0, 0, 0, 0, 0}},
};

namespace {

const struct {
    const char* name;
    uint32_t value;
} kConstants[] = {
    {"ASIC_THREAD_SIZE", 1}, {"ASIC_FED_INSTRUCTIONS", 2},
    {"ASIC_LEGACY_LOG", 3},  {"ASIC_LARGE_DS_READ", 4},
    {"ASIC_32BANK_LDS", 5},  {"ASIC_DEEP_LEARNING", 7},
    {"PS", 0x8100},          {"VS", 0x8101},
    {"GS", 0x8102},          {"ES", 0x8103},
    {"HS", 0x8104},          {"LS", 0x8105},
    {"CS", 0x8106},          {"ACV", 0x8107},
};

// The trees, positions and text are separate allocations and go first; the scratch ring and the
// slot arrays lie inside the context and go with it.
void zr4_free(zr4_context* ctx) {
    for (auto& backend : ctx->trees)
        for (auto*& slot : backend) zr4_name_tree_free(&slot);
    zr4_name_tree_free(&ctx->asic_names);
    zr4_name_tree_free(&ctx->constants);
    zr4_name_tree_free(&ctx->file_names);
    free(ctx->positions);
    free(ctx->text);
    free(ctx);
}

struct ThreadSlot {
    zr4_context* ctx = nullptr;
    ~ThreadSlot() {
        if (ctx) zr4_free(ctx);
    }
};

thread_local ThreadSlot t_slot;

// calloc leaves pointers null and counters zero, so just the fields whose idle state is not zero
// are set here. A cited_position of -1 makes reports omit the location.
zr4_context* create_context() {
    auto* ctx = static_cast<zr4_context*>(calloc(1, sizeof(zr4_context)));
    ctx->file_name = "<none>";
    ctx->cited_position = -1;
    ctx->asic_row = -1;
    ctx->settings.type = -1;
    // Flag value 5 includes bit 2 (value 4), which marks the stored name as scrambled; the plain
    // constants below pass 1.
    for (int row = 0; zr4_asic_table[row].name; ++row)
        zr4_name_lookup(&ctx->asic_names, reinterpret_cast<const char*>(zr4_asic_table[row].name),
                        static_cast<uint32_t>(row), 5);
    for (const auto& c : kConstants) zr4_name_lookup(&ctx->constants, c.name, c.value, 1);
    for (int b = 0; b < ZR4_BACKENDS; ++b) init_tables(ctx, b);
    return ctx;
}

// Indexed by Operation in dispatch's reports, so both lists must keep the same order.
const char* const kOperationNames[] = {"disasm",          "gen_opcode",    "gen_epilogue",     "guess_shader_type",
                                       "pack_reg_stream", "get_name_tree", "update_sgpr_names"};
enum Operation { OP_DISASM, OP_GEN_OPCODE, OP_GEN_EPILOGUE, OP_GUESS, OP_PACK, OP_NAME_TREE, OP_SGPR };

// Ensures an ASIC is selected and returns the selected back-end's
// implementation of the operation.
template <typename Fn> Fn dispatch(zr4_context* ctx, Operation op, Fn const (&table)[ZR4_BACKENDS]) {
    // Without an earlier choice row 0 is selected, and asic_set then stays on for later calls.
    if (!ctx->asic_set) set_asic(ctx, 0);
    const zr4_asic& row = zr4_asic_table[ctx->asic_row];
    const int backend = static_cast<int>(row.backend);
    // Must precede the table access below, which uses the back-end number as an index.
    if (row.backend >= ZR4_BACKENDS) {
        char name[256];
        zr4_error(ctx, "INTERR", "Internal error while dispatching %s: requested ASIC %s, backend %d, limit is %d",
                  kOperationNames[op], unscramble_name(ctx, name, sizeof name, row.name), backend, ZR4_BACKENDS);
    }
    if (table[backend] == nullptr) {
        char name[256];
        zr4_error(ctx, "INTERR",
                  "Internal error while dispatching %s: requested ASIC %s, backend %d, function not implemented for "
                  "this backend",
                  kOperationNames[op], unscramble_name(ctx, name, sizeof name, row.name), backend);
    }
    return table[backend];
}

} // namespace

zr4_context* zr4_thread_context() {
    if (t_slot.ctx == nullptr) t_slot.ctx = create_context();
    return t_slot.ctx;
}

// Returns the row, or -1 for an unknown name. No context is needed, because names are unscrambled
// into the local buffer.
int find_asic(const char* name) {
    char plain[256];
    for (int row = 0; zr4_asic_table[row].name; ++row) {
        if (zr4_compare_ignoring_case(unscramble_name(nullptr, plain, sizeof plain, zr4_asic_table[row].name), name) ==
            0)
            return row;
    }
    return -1;
}

// row must be a valid table index, so a caller has to handle find_asic's -1 first. The error
// leaves this function as a zr4_abort, which direct callers must be ready to catch.
void set_asic(zr4_context* ctx, int row) {
    // Once parsing has started, a new row is accepted only if it keeps the back-end; a first
    // selection passes at any time.
    if (ctx->parsing_started && ctx->asic_set && zr4_asic_table[row].backend != zr4_asic_table[ctx->asic_row].backend) {
        zr4_error(ctx, "INTERR",
                  "Setting ASIC %s (was previously set to %s), this changes the backend after we have already "
                  "started parsing the shader, not currently supported by zr4, sorry.",
                  unscramble_name(ctx, nullptr, 0, zr4_asic_table[row].name),
                  unscramble_name(ctx, nullptr, 0, zr4_asic_table[ctx->asic_row].name));
    }
    ctx->asic_row = row;
    ctx->asic_set = 1;
}

// Type 5 yields 0 without reading the row. Other types index seven words directly and must lie
// between 0 and 6.
uint32_t asic_capability(int row, int type) {
    if (type == 5) return 0;
    return zr4_asic_table[row].words[type];
}

// Lists from base 0 in sweep mode, where count bounds the words tried as instruction starts. A
// null result means the failure has already been reported.
char* disasm(zr4_context* ctx, zr4_word_memory* memory, const char* name, int type, uint64_t count) {
    try {
        return dispatch(ctx, OP_DISASM, zr4_ops.disasm)(ctx, memory, 0, name, type, nullptr, count, ZR4_DISASM_SWEEP);
    } catch (const zr4_abort&) {
        return nullptr;
    }
}

// While the slot is null, dispatch reports and throws before the call is made, and the catch turns
// that into a normal return.
void gen_opcode(zr4_context* ctx, const char* name, zr4_value* operands, zr4_value* modifiers) {
    try {
        dispatch(ctx, OP_GEN_OPCODE, zr4_ops.gen_opcode)(ctx, name, operands, modifiers);
    } catch (const zr4_abort&) {
    }
}

void gen_epilogue(zr4_context* ctx) {
    try {
        dispatch(ctx, OP_GEN_EPILOGUE, zr4_ops.gen_epilogue)(ctx);
    } catch (const zr4_abort&) {
    }
}

// The -1 returned on failure equals the value for an undecided shader type, so callers cannot tell
// the two apart.
int guess_shader_type(zr4_context* ctx, const zr4_shader* shader) {
    try {
        return dispatch(ctx, OP_GUESS, zr4_ops.guess_shader_type)(shader);
    } catch (const zr4_abort&) {
        return -1;
    }
}

void pack_reg_stream(zr4_context* ctx, int type, zr4_shader* shader) {
    try {
        dispatch(ctx, OP_PACK, zr4_ops.pack_reg_stream)(ctx, type, shader);
    } catch (const zr4_abort&) {
    }
}

void update_sgpr_names(zr4_context* ctx) {
    try {
        dispatch(ctx, OP_SGPR, zr4_ops.update_sgpr_names)(ctx);
    } catch (const zr4_abort&) {
    }
}

zr4_name_tree* get_name_tree(zr4_context* ctx) {
    try {
        // Slot 7 is fixed here; other slots are reached through the per-generation functions or
        // get_name_tree_of.
        return dispatch(ctx, OP_NAME_TREE, zr4_ops.get_name_tree)(ctx, 7);
    } catch (const zr4_abort&) {
        return nullptr;
    }
}

} // namespace sc
