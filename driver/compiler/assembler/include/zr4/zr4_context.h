// The per-thread state of zr4, the ASIC table and the dispatch of the
// generation-specific operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zr4/zr4_shader.h"
#include "zr4/zr4_tables.h"
#include "zr4/zr4_word_memory.h"

namespace sc {

constexpr int ZR4_BACKENDS = 5;
constexpr int ZR4_TREE_SLOTS = 9;
constexpr int ZR4_SCRATCH_TEXTS = 16;
constexpr int ZR4_SCRATCH_TEXT_SIZE = 4096;

enum zr4_backend { ZR4_YB = 0, ZR4_YC = 1, ZR4_YD = 2, ZR4_ARDO31 = 3, ZR4_ARDO4 = 4 };

struct zr4_name {
    char* name;
    uint32_t value;
    uint32_t flags; // bit 2: the stored name is scrambled
    zr4_name* next;
};

struct zr4_name_tree {
    zr4_name* buckets[512];
    uint32_t bucket_count;
    uint32_t accesses;
};

struct zr4_position {
    const char* file;
    int32_t line;
};

struct zr4_asic {
    const unsigned char* name; // scrambled
    uint32_t backend;
    uint32_t words[7];
};

extern const zr4_asic zr4_asic_table[6];

using zr4_line_text_fn = const char* (*)(void* data, int line);

struct zr4_context {
    // Source position.
    const char* file_name;
    int32_t line;
    int reading_source;
    int parsing_started;
    zr4_position* positions;
    uint32_t position_count;
    uint32_t position_capacity;
    zr4_name_tree* file_names;

    // Diagnostics.
    const char* report_prefix;
    int32_t cited_position;
    uint32_t warning_count;
    int warnings_as_errors;

    // ASIC state.
    int32_t asic_row;
    int asic_set;

    // Current shader settings block.
    zr4_settings settings;

    // Name trees.
    zr4_name_tree* asic_names;
    zr4_name_tree* constants;
    zr4_name_tree* trees[ZR4_BACKENDS][ZR4_TREE_SLOTS];

    // Unscramble scratch ring.
    char scratch[ZR4_SCRATCH_TEXTS][ZR4_SCRATCH_TEXT_SIZE];
    uint32_t scratch_next;

    // Text output buffer.
    char* text;
    size_t text_length;
    size_t text_capacity;
    size_t column;

    // Source comments of the disassembler; nothing in the driver sets them.
    zr4_word_memory* line_map;
    zr4_line_text_fn before_line;
    zr4_line_text_fn after_line;
    void* line_data;
};

// The calling thread's context, created on first use and freed at thread exit.
zr4_context* zr4_thread_context();

int find_asic(const char* name);
void set_asic(zr4_context* ctx, int row);
uint32_t asic_capability(int row, int type);

const zr4_backend_tables* zr4_backend_tables_of(int backend);

// Dispatched operations. A failure is reported on stderr and yields a null
// result (disasm) or nothing.
char* disasm(zr4_context* ctx, zr4_word_memory* memory, const char* name, int type, uint64_t count);
int guess_shader_type(zr4_context* ctx, const zr4_shader* shader);
void update_sgpr_names(zr4_context* ctx);
zr4_name_tree* get_name_tree(zr4_context* ctx);

// Per-generation implementations.
void update_sgpr_names_common(zr4_context* ctx);
void update_sgpr_names_ardo4(zr4_context* ctx);

} // namespace sc
