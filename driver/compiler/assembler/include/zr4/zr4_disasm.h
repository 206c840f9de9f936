// The machine-code disassembler of the five generations.
#pragma once

#include <cstdint>

#include "zr4/zr4_context.h"

namespace sc {

enum zr4_disasm_flags : unsigned {
    ZR4_DISASM_NO_HEADER = 1,
    ZR4_DISASM_NO_RAW_WORDS = 2,
    ZR4_DISASM_SOURCE_COMMENTS = 4,
    ZR4_DISASM_NO_REGISTER_COUNTS = 8,
    ZR4_DISASM_SWEEP = 16,
    ZR4_DISASM_NO_ASIC = 32,
};

// Lists a shader; the result is malloc'ed and owned by the caller.
char* disasm_backend(zr4_context* ctx, int backend, zr4_word_memory* image, uint64_t base, const char* name, int type,
                     const char* text, uint64_t count, unsigned flags);
char* disasm_yb(zr4_context* ctx, zr4_word_memory* image, uint64_t base, const char* name, int type, const char* text,
                uint64_t count, unsigned flags);
char* disasm_yc(zr4_context* ctx, zr4_word_memory* image, uint64_t base, const char* name, int type, const char* text,
                uint64_t count, unsigned flags);
char* disasm_yd(zr4_context* ctx, zr4_word_memory* image, uint64_t base, const char* name, int type, const char* text,
                uint64_t count, unsigned flags);
char* disasm_ardo31(zr4_context* ctx, zr4_word_memory* image, uint64_t base, const char* name, int type,
                    const char* text, uint64_t count, unsigned flags);
char* disasm_ardo4(zr4_context* ctx, zr4_word_memory* image, uint64_t base, const char* name, int type,
                   const char* text, uint64_t count, unsigned flags);

// The line of one instruction from its two words; null after a report.
char* disasm_instruction(zr4_context* ctx, int backend, const uint32_t words[2], uint64_t base_address,
                         uint64_t address, unsigned flags);

// The settings header of a listing (appended to the context's text buffer).
void print_shader_settings(zr4_context* ctx, int backend, int type, unsigned flags);

} // namespace sc
