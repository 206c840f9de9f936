// Sparse word memory holding a shader's code image and the disassembler's
// marks: ascending blocks in a circular list behind a head, contiguous
// blocks merged.
#pragma once

#include <cstdint>

namespace sc {

struct zr4_word_memory;
using zr4_word_fill_fn = void (*)(zr4_word_memory* memory, uint64_t index, void* data);

struct zr4_word_block {
    zr4_word_block* next;
    zr4_word_block* prev;
    uint64_t first;
    uint64_t length;
    uint32_t* words;
};

struct zr4_word_memory {
    zr4_word_block list; // head of the circular list; never holds words
    zr4_word_fill_fn fill;
    void* fill_data;
};

zr4_word_memory* zr4_word_memory_new();
zr4_word_memory* zr4_word_memory_from_words(uint64_t count, const uint32_t* words);
zr4_word_block* zr4_word_memory_block(zr4_word_memory* memory, uint64_t index, int create);
uint32_t zr4_word_memory_get(zr4_word_memory* memory, uint64_t index);
int zr4_word_memory_has(zr4_word_memory* memory, uint64_t index);
void zr4_word_memory_set(zr4_word_memory* memory, uint64_t index, uint32_t word);
void zr4_word_memory_free(zr4_word_memory* memory);

} // namespace sc
