/*
 * Keeps the assembler's names in scrambled form and provides the lookups over the backend tables,
 * both from text to value and from value to text. init_tables reads a backend's static tables and
 * enters their names into the hash trees held by the context, which zr4_name_lookup both fills and
 * searches. Names are turned back into plain text when they are compared or printed, using two
 * shared translation tables built on first use. The opcode and operand searches work directly on
 * the static tables and need no trees.
 */
#include "zr4/zr4_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace sc {

namespace {

// Indexed by row and then by byte. Within a row this table undoes g_scramble, and both are only
// read once build_tables has finished.
unsigned char g_unscramble[256][256];
unsigned char g_scramble[256][256];
std::once_flag g_tables_once;

void build_tables() {
    for (unsigned r = 0; r < 256; ++r) {
        // Zero maps to itself in every row, so a scrambled name still ends at its first zero byte
        // after the start row.
        g_unscramble[r][0] = 0;
        g_scramble[r][0] = 0;
        for (unsigned j = 1; j < 256; ++j) {
            // Each row reads the permutation from a different starting point. As j runs from 1 to
            // 255 the index visits all 255 positions once, so a row can be undone only if the
            // permutation holds each non-zero byte exactly once.
            unsigned char stored = zr4_name_permutation[(r * zr4_name_row_step + zr4_name_row_offset + j) % 255];
            g_scramble[r][j] = stored;
            g_unscramble[r][stored] = static_cast<unsigned char>(j);
        }
    }
}

// Rotates a nine-bit value right by one and mixes in the next byte. For "ab", 0x61 rotates to
// 0x130, and 0x130 ^ 0x62 is 0x152, bucket 338. The mask of 511 has to match the 512 buckets of a
// tree.
unsigned name_hash(const char* name) {
    unsigned h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = (((h & 1) << 8) | (h >> 1)) ^ *p;
    return h & 511;
}

} // namespace

// Threads arriving together wait until one of them has built the tables, so callers may use them
// right after this returns.
void init_unscramble_table() { std::call_once(g_tables_once, build_tables); }

// The first byte of a name is its start row, and each character moves on one row, wrapping after
// 255. With a null buffer the text goes into the context's scratch space, so ctx must then be
// valid; with a caller's buffer ctx is not used and may be null.
const char* unscramble_name(zr4_context* ctx, char* buffer, size_t size, const unsigned char* name) {
    if (buffer == nullptr) {
        buffer = ctx->scratch[ctx->scratch_next];
        // The scratch texts are used in rotation, so a returned pointer holds its text only until
        // the rotation comes round to it again.
        ctx->scratch_next = (ctx->scratch_next + 1) % ZR4_SCRATCH_TEXTS;
        size = ZR4_SCRATCH_TEXT_SIZE;
    } else if (size == 0) {
        return buffer;
    } else if (size == 1) {
        buffer[0] = '\0';
        return buffer;
    }
    init_unscramble_table();
    unsigned row = name[0];
    size_t n = 0;
    // Longer names are cut without notice: a 256-byte buffer takes at most 254 characters.
    for (const unsigned char* p = name + 1; *p && n < size - 2; ++p) {
        buffer[n++] = static_cast<char>(g_unscramble[row][*p]);
        row = (row + 1) & 0xFF;
    }
    buffer[n] = '\0';
    return buffer;
}

// The inverse of unscramble_name. The output is the start row, the scrambled text and a zero, so a
// size of 4 has room for two characters. A size below 2 leaves out untouched.
void scramble_name(const char* text, unsigned char start, unsigned char* out, size_t size) {
    init_unscramble_table();
    if (size < 2) return;
    out[0] = start;
    unsigned row = start;
    size_t n = 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && n < size - 1; ++p) {
        out[n++] = g_scramble[row][*p];
        row = (row + 1) & 0xFF;
    }
    out[n] = 0;
}

// Bit 1 of flags adds the name if it is not found, bit 2 adds it even if it is, and bit 4 says the
// name is scrambled. Without bit 1 this is a pure search that returns null on a miss.
zr4_name* zr4_name_lookup(zr4_name_tree** slot, const char* name, uint32_t value, uint32_t flags) {
    if (*slot == nullptr) {
        // A tree is created only when something is to be added, so searching an absent tree leaves
        // the slot null.
        if (!(flags & 1)) return nullptr;
        *slot = static_cast<zr4_name_tree*>(calloc(1, sizeof(zr4_name_tree)));
        (*slot)->bucket_count = 512;
    }
    zr4_name_tree* tree = *slot;
    tree->accesses++;
    char plain[256];
    const char* key = name;
    // Hashing and comparing use the plain text, so the same name scrambled from different start
    // rows still lands in one bucket and matches.
    if (flags & 4) key = unscramble_name(nullptr, plain, sizeof plain, reinterpret_cast<const unsigned char*>(name));
    unsigned h = name_hash(key);
    for (zr4_name* e = tree->buckets[h]; e; e = e->next) {
        char other[256];
        const char* stored = e->name;
        // Each entry's own flags tell how its name is stored, so plain and scrambled names can
        // share a tree.
        if (e->flags & 4)
            stored = unscramble_name(nullptr, other, sizeof other, reinterpret_cast<const unsigned char*>(e->name));
        if (strcmp(stored, key) == 0) {
            // Leaving the loop leads to the insertion below. Otherwise the existing entry is
            // returned with its old value and the value argument is ignored, so the first name
            // entered wins.
            if (flags & 2) break;
            return e;
        }
    }
    if (!(flags & 1)) return nullptr;
    zr4_name* e = static_cast<zr4_name*>(calloc(1, sizeof(zr4_name)));
    // A stored name begins with its start row, which may be a zero byte.
    const size_t length = (flags & 4) ? 1 + strlen(name + 1) : strlen(name);
    e->name = static_cast<char*>(malloc(length + 1));
    // The tree keeps its own copy, including the final zero, and zr4_name_tree_free releases it.
    memcpy(e->name, name, length + 1);
    e->value = value;
    e->flags = flags;
    // New entries go to the front of the bucket, so one added with bit 2 hides the older entry of
    // the same name.
    e->next = tree->buckets[h];
    tree->buckets[h] = e;
    return e;
}

void zr4_name_tree_free(zr4_name_tree** slot) {
    zr4_name_tree* tree = *slot;
    if (tree == nullptr) return;
    for (zr4_name* b : tree->buckets) {
        while (b) {
            // The link must be read before its entry is freed.
            zr4_name* next = b->next;
            free(b->name);
            free(b);
            b = next;
        }
    }
    free(tree);
    *slot = nullptr;
}

// Flags 5 means add if absent and treat the name as scrambled. A repeated name keeps the value of
// its first row.
void add_name_rows(zr4_name_tree** slot, const zr4_name_row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i)
        zr4_name_lookup(slot, reinterpret_cast<const char*>(rows[i].name), rows[i].value, 5);
}

// Enters the second names, with flag combined into the value so that a search result also tells
// which kind of table it came from.
void add_flagged_name_rows(zr4_name_tree** slot, const zr4_name_row* rows, size_t count, uint32_t flag) {
    for (size_t i = 0; i < count; ++i)
        zr4_name_lookup(slot, reinterpret_cast<const char*>(rows[i].second_name), rows[i].value | flag, 5);
}

const zr4_backend_tables* zr4_backend_tables_of(int backend) {
    // The order must follow the numbering of the backend ids, since the id is used as the index.
    static const zr4_backend_tables* const all[ZR4_BACKENDS] = {&zr4_tables_yb, &zr4_tables_yc, &zr4_tables_yd,
                                                                &zr4_tables_ardo31, &zr4_tables_ardo4};
    return backend >= 0 && backend < ZR4_BACKENDS ? all[backend] : nullptr;
}

// Backend must be a valid id, as it selects both the tables and the context's trees. Opcode
// entries store the row's index in the opcode table as their value, not the hardware opcode.
void init_tables(zr4_context* ctx, int backend) {
    const zr4_backend_tables* t = zr4_backend_tables_of(backend);
    zr4_name_tree** slots = ctx->trees[backend];
    // Rows without a name (the no-name feature bit) are left out of the trees.
    static const struct {
        int word;
        uint32_t bit;
    } no_name[ZR4_BACKENDS] = {{0, 0x400000u}, {0, 0x4000000u}, {1, 0x100u}, {1, 0x200u}, {1, 0x1000000u}};
    for (size_t i = 0; i < t->opcode_count; ++i) {
        const zr4_opcode_info& row = t->opcodes[i];
        if (row.features[no_name[backend].word] & no_name[backend].bit) continue;
        zr4_name_lookup(&slots[0], reinterpret_cast<const char*>(row.name), static_cast<uint32_t>(i), 5);
        // If both names are the same text, this call just finds the entry made by the one before
        // it.
        zr4_name_lookup(&slots[0], reinterpret_cast<const char*>(row.second_name), static_cast<uint32_t>(i), 5);
        const zr4_operand_info* info =
            find_operand_info(backend, row.encoding, row.encoding, row.sub_encoding, row.features);
        if (info == nullptr) {
            fprintf(stderr,
                    "Zr4 internal error: pl_od.arch is malformed, unable to find operand information for "
                    "encoding 0x%x, subencoding 0x%x with specific flags.\n",
                    row.encoding, row.sub_encoding);
            // The opcode's names are already in slot 0 by now; only the check for slot 1 is
            // skipped.
            continue;
        }
        // Slot 1 holds the opcodes that take no operands at all, under the same names and values
        // as slot 0.
        if (info->dst_count == 0 && info->src_count == 0) {
            zr4_name_lookup(&slots[1], reinterpret_cast<const char*>(row.name), static_cast<uint32_t>(i), 5);
            zr4_name_lookup(&slots[1], reinterpret_cast<const char*>(row.second_name), static_cast<uint32_t>(i), 5);
        }
    }
    // Slot 3 mixes several tables, and 0x30000 marks the number formats among them. The order
    // counts, because a name that occurs in two of these tables keeps the value entered first.
    add_flagged_name_rows(&slots[3], t->number_formats.rows, t->number_formats.count, 0x30000);
    add_flagged_name_rows(&slots[3], t->data_formats.rows, t->data_formats.count, 0);
    add_flagged_name_rows(&slots[3], t->hwreg_names.rows, t->hwreg_names.count, 0);
    add_flagged_name_rows(&slots[3], t->sendmsg_names.rows, t->sendmsg_names.count, 0);
    add_name_rows(&slots[4], t->named_registers.rows, t->named_registers.count);
    add_name_rows(&slots[4], t->inline_constants.rows, t->inline_constants.count);
    add_name_rows(&slots[4], t->source_254.rows, t->source_254.count);
    add_name_rows(&slots[5], t->special_scalars.rows, t->special_scalars.count);
    add_flagged_name_rows(&slots[7], t->hwreg_names.rows, t->hwreg_names.count, 0);
    add_flagged_name_rows(&slots[7], t->sendmsg_names.rows, t->sendmsg_names.count, 0);
    add_flagged_name_rows(&slots[7], t->msg_op_names.rows, t->msg_op_names.count, 0);
    add_name_rows(&slots[8], t->msg_op_names.rows, t->msg_op_names.count);
}

zr4_name_tree* get_name_tree_of(zr4_context* ctx, int backend, int slot) {
    if (slot < 0 || slot >= ZR4_TREE_SLOTS) return nullptr;
    return ctx->trees[backend][slot];
}

// From ZR4_YD on, the long encoding holds the opcodes of several shorter ones in fixed ranges. An
// opcode in such a range is turned back into its own encoding and number before the search: 300
// becomes encoding 9, opcode 44. Opcodes outside the ranges are searched as given, and a miss
// returns null.
const zr4_opcode_info* find_opcode(int backend, uint32_t encoding, uint32_t sub_encoding, uint32_t opcode) {
    const zr4_backend_tables* t = zr4_backend_tables_of(backend);
    if (backend >= ZR4_YD) {
        const uint32_t vop3 = backend == ZR4_ARDO4 ? 12 : 11;
        if (encoding == vop3) {
            if (opcode <= 255) {
                encoding = 8;
            } else if (opcode <= 319) {
                encoding = 9, opcode -= 256;
            } else if (opcode <= 447) {
                encoding = 7, opcode -= 320;
            } else if (opcode >= 624 && opcode <= 627) {
                encoding = 10, opcode -= 624;
            } else if (backend == ZR4_ARDO4 && opcode >= 896 && opcode <= 1023) {
                encoding = 11, opcode -= 896;
            }
        }
    }
    for (size_t i = 0; i < t->opcode_count; ++i) {
        const zr4_opcode_info& row = t->opcodes[i];
        if (row.encoding != encoding || row.opcode != opcode) continue;
        // For this one encoding the sub-encoding has to match as well. In the other cases it plays
        // no part and the first row with the opcode is returned.
        if (backend == ZR4_ARDO4 && encoding == 18 && row.sub_encoding != sub_encoding) continue;
        return &row;
    }
    return nullptr;
}

// Returns the first entry whose encodings match and whose required bits are all present in
// features, so entries with more requirements must come before looser ones. Null features count as
// all zero, which only entries without requirements can meet.
const zr4_operand_info* find_operand_info(int backend, uint32_t encoding, uint32_t lookup_encoding,
                                          uint32_t sub_encoding, const uint32_t* features) {
    const zr4_backend_tables* t = zr4_backend_tables_of(backend);
    for (size_t i = 0; i < t->operand_info_count; ++i) {
        const zr4_operand_info& info = t->operand_infos[i];
        if (info.encoding != encoding || info.lookup_encoding != lookup_encoding || info.sub_encoding != sub_encoding)
            continue;
        bool fits = true;
        for (int w = 0; w < t->feature_words && fits; ++w) {
            uint32_t have = features ? features[w] : 0;
            // Extra bits do no harm: a requirement of 0x6 is met by 0x7 but not by 0x5.
            fits = (info.required[w] & have) == info.required[w];
        }
        if (fits) return &info;
    }
    return nullptr;
}

// Uses the same class marks that init_tables puts into the slot 3 values: 0x30000 for number
// formats and 0 for data formats. A match is returned as stored, still scrambled. Other classes
// and unknown values give the fallback name instead of null.
const unsigned char* value_to_name(zr4_context*, int backend, uint32_t cls, uint32_t value) {
    const zr4_backend_tables* t = zr4_backend_tables_of(backend);
    const zr4_name_table* table = nullptr;
    if (cls == 0x30000)
        table = &t->number_formats;
    else if (cls == 0)
        table = &t->data_formats;
    if (table) {
        for (size_t i = 0; i < table->count; ++i)
            if (table->rows[i].value == value) return table->rows[i].second_name;
    }
    return zr4_fallback_name;
}

} // namespace sc
