/*
 * Stores 32-bit words sparsely under 64-bit indices, in blocks on a circular doubly linked list
 * whose head sits inside the memory object. The blocks are kept sorted by first index and do not
 * overlap, and lookups rely on both. Writes create missing blocks and join those that touch, while
 * reads may first let an optional fill callback supply the words.
 */
#include "zr4/zr4_word_memory.h"

#include <cstdlib>
#include <cstring>

namespace sc {

namespace {

zr4_word_block* find_block(zr4_word_memory* memory, uint64_t index) {
    for (zr4_word_block* b = memory->list.next; b != &memory->list; b = b->next) {
        // The blocks are sorted, so once one starts above the index no later block can hold it.
        if (index < b->first) return nullptr;
        // Subtracting first, instead of adding length to it, avoids wrapping for a block that
        // reaches the end of the index space.
        if (index - b->first < b->length) return b;
    }
    return nullptr;
}

// Joins b with its successor when they touch.
void merge_with_next(zr4_word_memory* memory, zr4_word_block* b) {
    zr4_word_block* n = b->next;
    if (n == &memory->list || b->first + b->length != n->first) return;
    // The array may move here and the successor is freed below, so word or block pointers taken
    // before a write that creates a block may be stale after it.
    b->words = static_cast<uint32_t*>(realloc(b->words, (b->length + n->length) * sizeof(uint32_t)));
    memcpy(b->words + b->length, n->words, n->length * sizeof(uint32_t));
    b->length += n->length;
    b->next = n->next;
    n->next->prev = b;
    free(n->words);
    free(n);
}

// Links the new block in front of the given one; passing the list head appends at the end. The
// caller must pick the place that keeps the order. Words start at zero.
zr4_word_block* insert_block(zr4_word_block* before, uint64_t first, uint64_t length) {
    auto* b = static_cast<zr4_word_block*>(calloc(1, sizeof(zr4_word_block)));
    b->first = first;
    b->length = length;
    b->words = static_cast<uint32_t*>(calloc(length, sizeof(uint32_t)));
    b->next = before;
    b->prev = before->prev;
    before->prev->next = b;
    before->prev = b;
    return b;
}

} // namespace

zr4_word_memory* zr4_word_memory_new() {
    auto* memory = static_cast<zr4_word_memory*>(calloc(1, sizeof(zr4_word_memory)));
    // An empty list is a head that points to itself, so the walks need no null checks.
    memory->list.next = memory->list.prev = &memory->list;
    return memory;
}

zr4_word_memory* zr4_word_memory_from_words(uint64_t count, const uint32_t* words) {
    zr4_word_memory* memory = zr4_word_memory_new();
    // The words are copied and the input stays with the caller. A count of zero leaves the list
    // empty instead of adding a block without words.
    if (count > 0) {
        zr4_word_block* b = insert_block(&memory->list, 0, count);
        memcpy(b->words, words, count * sizeof(uint32_t));
    }
    return memory;
}

zr4_word_block* zr4_word_memory_block(zr4_word_memory* memory, uint64_t index, int create) {
    zr4_word_block* found = find_block(memory, index);
    if (found || !create) return found;
    zr4_word_block* next = memory->list.next;
    while (next != &memory->list && next->first < index) next = next->next;
    zr4_word_block* prev = next->prev;
    // The aligned 64 words around the index, less what the neighbours hold;
    // kept by its last word, which the last block of the space has at the
    // space's end where one past it would wrap. Neither neighbour holds the
    // index, so prev ends at or below it and next starts above it.
    uint64_t first = index & ~uint64_t{63};
    uint64_t last = first + 63;
    if (prev != &memory->list && prev->first + prev->length > first) first = prev->first + prev->length;
    if (next != &memory->list && next->first <= last) last = next->first - 1;
    // Example: with a previous block holding 0 to 65, creating index 70 starts from 64 to 127, is
    // cut to 66 to 127 and so gets 62 words. Merging then leaves one block of 128.
    zr4_word_block* b = insert_block(next, first, last - first + 1);
    // The successor is joined first, while b still exists. Joining into prev may free b, which is
    // why the block is looked up again afterwards.
    merge_with_next(memory, b);
    if (prev != &memory->list) {
        merge_with_next(memory, prev);
        return find_block(memory, index);
    }
    return b;
}

uint32_t zr4_word_memory_get(zr4_word_memory* memory, uint64_t index) {
    zr4_word_block* b = find_block(memory, index);
    // The callback may add blocks, so the search is repeated after it. An index that is still
    // absent reads as 0, the same as a stored zero; zr4_word_memory_has tells them apart.
    if (b == nullptr && memory->fill) {
        memory->fill(memory, index, memory->fill_data);
        b = find_block(memory, index);
    }
    return b ? b->words[index - b->first] : 0;
}

int zr4_word_memory_has(zr4_word_memory* memory, uint64_t index) {
    zr4_word_block* b = find_block(memory, index);
    if (b == nullptr && memory->fill) {
        memory->fill(memory, index, memory->fill_data);
        b = find_block(memory, index);
    }
    // Presence goes by block: after a single write to index 5 of an empty memory, indices 0 to 63
    // all count as present.
    return b != nullptr;
}

void zr4_word_memory_set(zr4_word_memory* memory, uint64_t index, uint32_t word) {
    zr4_word_block* b = zr4_word_memory_block(memory, index, 1);
    b->words[index - b->first] = word;
}

void zr4_word_memory_free(zr4_word_memory* memory) {
    if (memory == nullptr) return;
    zr4_word_block* b = memory->list.next;
    while (b != &memory->list) {
        // The link is read before the block that holds it is freed.
        zr4_word_block* next = b->next;
        free(b->words);
        free(b);
        b = next;
    }
    free(memory);
}

} // namespace sc
