// The disassembler's code walk and line layout, shared by the five
// generations; the differences live in the Backend descriptors.
#include "zr4/zr4_disasm.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zr4/zr4_diag.h"
#include "zr4/zr4_names.h"
#include "zr4_disasm_internal.h"

namespace sc {

namespace zr4dis {

// An id absent from the tables gives an empty string, so the line for an unknown opcode then
// starts with "_invalid_".
const char* encoding_name(Printer& p, int id) {
    const zr4_backend_tables& t = *p.b->tables;
    for (size_t i = 0; i < t.encoding_count; ++i) {
        if (t.encodings[i].id != static_cast<uint32_t>(id)) continue;
        if (!t.encoding_names_scrambled) return reinterpret_cast<const char*>(t.encodings[i].name);
        return unscramble_name(p.ctx, nullptr, 0, t.encodings[i].name);
    }
    return "";
}

// Prints the mnemonic and leaves the matching row and operand layout in the Printer.
// lookup_encoding finds the opcode row, while name_encoding supplies the printed encoding name and
// the first key of the layout search.
void print_opcode(Printer& p, int name_encoding, int lookup_encoding, uint32_t opcode, uint32_t variant) {
    p.row = find_opcode(p.b->id, static_cast<uint32_t>(lookup_encoding), variant, opcode);
    if (p.row) {
        zr4_print(p.ctx, "  %s ", unscramble_name(p.ctx, nullptr, 0, p.row->name));
        zr4_pad_to_column(p.ctx, 16);
        p.layout = find_operand_info(p.b->id, static_cast<uint32_t>(name_encoding),
                                     static_cast<uint32_t>(lookup_encoding), p.row->sub_encoding, p.row->features);
    } else {
        zr4_print(p.ctx, "  %s_invalid_%d ", encoding_name(p, name_encoding), static_cast<int>(opcode));
        zr4_pad_to_column(p.ctx, 16);
        // Without a row there are no features to match, so the layout is sought with zero feature
        // words and the back-end's default sub-encoding.
        const uint32_t none[ZR4_MAX_FEATURE_WORDS] = {};
        p.layout =
            find_operand_info(p.b->id, static_cast<uint32_t>(name_encoding), static_cast<uint32_t>(lookup_encoding),
                              static_cast<uint32_t>(p.b->default_sub), none);
    }
}

namespace {

// The first matching pattern wins, so table order decides between patterns that overlap. Null
// means that no pattern fits the word.
const zr4_encoding* classify(const Backend& b, uint32_t word) {
    const zr4_backend_tables& t = *b.tables;
    for (size_t i = 0; i < t.encoding_count; ++i)
        if ((word & t.encodings[i].mask) == t.encodings[i].match) return &t.encodings[i];
    return nullptr;
}

using PrintFn = bool (*)(Printer&, const uint32_t*);

// Encoding ids come from the Backend descriptor, which lets one set of printers serve the five
// generations. Any id that classify can return needs an entry, because print_instruction calls the
// result directly.
PrintFn printer_for(const Backend& b, int id) {
    const struct {
        int id;
        PrintFn fn;
    } map[] = {{b.sop1, print_sop1}, {b.sopc, print_sopc}, {b.sopp, print_sopp},     {b.sopk, print_sopk},
               {b.sop2, print_sop2}, {b.smrd, print_smrd}, {b.smem, print_smem},     {b.vop1, print_vop1},
               {b.vopc, print_vopc}, {b.vop2, print_vop2}, {b.vintrp, print_vintrp}, {b.vop3p, print_vop3p},
               {b.vop3, print_vop3}, {b.ds, print_ds},     {b.mubuf, print_mubuf},   {b.mtbuf, print_mtbuf},
               {b.mimg, print_mimg}, {b.exp, print_exp},   {b.flat, print_flat}};
    for (const auto& m : map)
        if (m.id == id) return m.fn;
    return nullptr;
}

bool in_list(uint32_t v, std::initializer_list<uint32_t> list) {
    for (uint32_t x : list)
        if (x == v) return true;
    return false;
}

// length is in words, and ends means that control does not run on into the following word.
struct WalkStep {
    uint64_t length;
    bool branch;
    bool ends;
};

// Length, branch and end-of-code facts of the instruction starting with w0.
WalkStep walk_facts(const Backend& b, const zr4_encoding& e, uint32_t w0) {
    // Table sizes are in bytes: 4 gives one word and 8 gives two. The branches below raise the
    // length to 2 where operands or opcodes demand another word.
    WalkStep s{e.size / 4, false, false};
    const int id = static_cast<int>(e.id);
    const bool late = b.id >= ZR4_YD;
    auto row_for = [&](int enc, uint32_t op) { return find_opcode(b.id, static_cast<uint32_t>(enc), 20, op); };
    auto ends_flag = [&](int enc, uint32_t op) { return has_flag(row_for(enc, op), b.ends_code); };
    const uint32_t src0 = bits(w0, 7, 0), src1 = bits(w0, 15, 8);
    if (id == b.sop1) {
        const uint32_t op = bits(w0, 15, 8);
        // A source field of 255 stands for a literal held in the next word, which must not be
        // walked as an instruction.
        if (src0 == 255) s.length = 2;
        // The opcodes that end a path are numbered differently per generation. ARDO4 takes the
        // fact from a flag in its opcode row instead of a list.
        if (b.id == ZR4_YB)
            s.ends = op == 34;
        else if (b.id == ZR4_YC)
            s.ends = in_list(op, {32, 33, 34});
        else if (b.id == ZR4_ARDO4)
            s.ends = ends_flag(id, op);
        else
            s.ends = in_list(op, {29, 30, 31});
    } else if (id == b.sop2 || id == b.sopc) {
        if (src0 == 255 || src1 == 255) s.length = 2;
        if (id == b.sop2) {
            const uint32_t op = bits(w0, 29, 23);
            if (b.id == ZR4_ARDO4)
                s.ends = ends_flag(id, op);
            else if (late)
                s.ends = op == 43;
        }
    } else if (id == b.sopk || id == b.sopp) {
        // The two formats keep their opcode in different places: five bits from bit 23 for sopk,
        // seven bits from bit 16 for sopp.
        const uint32_t op = id == b.sopk ? bits(w0, 27, 23) : bits(w0, 22, 16);
        const zr4_opcode_info* row = row_for(id, op);
        if (row) {
            // A negative sopk_long_sub turns this test off for generations without such a form.
            if (id == b.sopk && b.sopk_long_sub >= 0 && row->sub_encoding == static_cast<uint32_t>(b.sopk_long_sub))
                s.length = 2;
            s.branch = row->sub_encoding == static_cast<uint32_t>(b.branch_sub);
        }
        if (b.id == ZR4_ARDO4) {
            s.ends = has_flag(row, b.ends_code);
        } else if (id == b.sopp) {
            s.ends = op == 1 || op == 2 || (late && op == 27);
        }
    } else if (id == b.smrd) {
        // On YC, a clear bit 8 together with 255 in the low byte means that a second word follows.
        if (b.id == ZR4_YC && !((w0 >> 8) & 1) && bits(w0, 7, 0) == 255) s.length = 2;
    } else if (id == b.vop1 || id == b.vopc || id == b.vop2) {
        // The first source is nine bits wide here. From YD on, 249 and 250 also bring a second
        // word, so a vop1 with 249 there is two words long but one word on YC.
        const uint32_t v0 = bits(w0, 8, 0);
        if (v0 == 255 || (late && (v0 == 249 || v0 == 250))) s.length = 2;
        if (id == b.vop2) {
            // Some vop2 opcodes carry an extra word whatever their sources are. ARDO4 marks them
            // with a flag, the others with one of two sub-encodings.
            const zr4_opcode_info* row = row_for(id, bits(w0, 30, 25));
            if (row) {
                if (b.id == ZR4_ARDO4) {
                    if (has_flag(row, b.literal)) s.length = 2;
                } else if (row->sub_encoding == static_cast<uint32_t>(b.vop2_long_sub_a) ||
                           row->sub_encoding == static_cast<uint32_t>(b.vop2_long_sub_b)) {
                    s.length = 2;
                }
            }
        }
    }
    return s;
}

// Bit 1 marks the start of an instruction and bit 2 a branch target. Merging with the old value
// lets a word be both, giving 3.
void set_mark(zr4_word_memory* marks, uint64_t index, uint32_t bit) {
    zr4_word_memory_set(marks, index, zr4_word_memory_get(marks, index) | bit);
}

// Marks the instructions reachable from start, with offsets in words relative to base. With follow
// set, branch targets and fall-through paths are both walked; without it, a branch just gets its
// target marked. A null limit leaves the extent of the image as the only bound.
void find_code(const Backend& b, zr4_word_memory* image, zr4_word_memory* marks, uint64_t base, uint64_t start,
               const uint64_t* limit, bool follow) {
    std::vector<uint64_t> pending{start};
    while (!pending.empty()) {
        uint64_t off = pending.back();
        pending.pop_back();
        while (zr4_word_memory_has(image, base + off) && (!limit || off < *limit)) {
            // A word already marked has been walked from here on, so the path can stop. This is
            // what ends the walk on loops and keeps repeated starts in a sweep cheap.
            if (zr4_word_memory_get(marks, base + off) & 1) break;
            const uint32_t w0 = zr4_word_memory_get(image, base + off);
            const zr4_encoding* e = classify(b, w0);
            // The word stays unmarked and so gets no line in a full listing; a sweep resumes from
            // its next start offset.
            if (!e) break;
            const WalkStep s = walk_facts(b, *e, w0);
            set_mark(marks, base + off, 1);
            if (s.branch) {
                // The low 16 bits are a signed word distance from the word after the branch. At
                // offset 10 with 0xFFFD, which is -3, the target is 10 + 1 - 3 = 8. A target
                // before base wraps around as unsigned and comes out right again when base is
                // added.
                const uint64_t t =
                    off + 1 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(w0 & 0xFFFF)));
                set_mark(marks, base + t, 2);
                if (follow) {
                    // The target is walked before this path goes on.
                    if (!s.ends) pending.push_back(off + s.length);
                    // Pushed last, so it is popped first. The break then leaves the fall-through
                    // path waiting on the stack.
                    pending.push_back(t);
                    break;
                }
            }
            // Tested after marking, so the ending instruction itself is still listed.
            if (s.ends) break;
            off += s.length;
        }
    }
}

// One instruction line; returns whether the second word was used.
bool print_instruction(zr4_context* ctx, const Backend& b, const uint32_t* words, bool second_present,
                       uint64_t base_address, uint64_t address, unsigned flags) {
    // The buffer may not exist before the first print, so its start counts as 0.
    const size_t line_start = ctx->text ? ctx->text_length : 0;
    const size_t column_start = ctx->column;
    int line = 0;
    if ((flags & ZR4_DISASM_SOURCE_COMMENTS) && ctx->line_map) {
        line = static_cast<int>(zr4_word_memory_get(ctx->line_map, address / 4));
        if (line && ctx->before_line) {
            if (const char* text = ctx->before_line(ctx->line_data, line)) zr4_append_comment(ctx, text, "  // ");
        }
    }
    // Taken after the source comment, so rewinding a truncated instruction keeps that comment.
    const size_t instr_start = ctx->text ? ctx->text_length : 0;
    const zr4_encoding* e = classify(b, words[0]);
    bool used = false;
    bool eight = false;
    if (!e) {
        // YB treats an unknown pattern as an error that ends the call, while the later generations
        // print a placeholder. Full listings do not get here, since find_code marks classified
        // words alone.
        if (b.id == ZR4_YB) zr4_error(ctx, "ENCODE", "No encoding found for instruction pattern 0x%08x", words[0]);
        zr4_print(ctx, "  invalid_%08x ", words[0]);
    } else {
        Printer p{ctx, &b, nullptr, nullptr, base_address, address};
        used = printer_for(b, static_cast<int>(e->id))(p, words);
        eight = e->size == 8;
        if ((eight || used) && !second_present) {
            // The second word lies past the end of the code: say so instead of
            // printing fields read from a word that is not there.
            ctx->text_length = instr_start;
            ctx->text[instr_start] = '\0';
            // If a source comment was written, it ended with a newline and the column is 0;
            // otherwise the column from entry is restored.
            ctx->column = instr_start == line_start ? column_start : 0;
            zr4_print(ctx, "  truncated_%08x ", words[0]);
            // Clearing both flags keeps the missing second word out of the raw-word column.
            used = false;
            eight = false;
        }
    }
    if ((flags & ZR4_DISASM_SOURCE_COMMENTS) && line && ctx->after_line) {
        // The appended comment ends its line, so the raw words, when enabled, follow on a line of
        // their own.
        if (const char* text = ctx->after_line(ctx->line_data, line)) zr4_append_comment(ctx, text, "    // ");
    }
    if (!(flags & ZR4_DISASM_NO_RAW_WORDS)) {
        // YB prints 8 address digits from column 60, the others 12 from column 56. Both addresses
        // then end at column 71 (60 + 3 + 8 and 56 + 3 + 12), which keeps the raw words aligned if
        // the instruction text is short enough.
        if (b.id == ZR4_YB) {
            zr4_pad_to_column(ctx, 60);
            zr4_print(ctx, "// %08X: %08X", static_cast<unsigned>(address & 0xFFFFFFFFu), words[0]);
        } else {
            zr4_pad_to_column(ctx, 56);
            zr4_print(ctx, "// %04X%08X: %08X", static_cast<unsigned>(address >> 32),
                      static_cast<unsigned>(address & 0xFFFFFFFFu), words[0]);
        }
        if (eight || used) zr4_print(ctx, " %08X", words[1]);
    }
    zr4_print(ctx, "\n");
    return used;
}

} // namespace
} // namespace zr4dis

using namespace zr4dis;

// Works in two passes: find_code marks instruction starts and labels, then the marks are read in
// ascending order and printed. Listing order therefore does not depend on the order of the walk.
// base counts words here, while print_instruction expects byte addresses, hence the factor of 4.
char* disasm_backend(zr4_context* ctx, int backend, zr4_word_memory* image, uint64_t base, const char* name, int type,
                     const char* text, uint64_t count, unsigned flags) {
    // A head that points to itself means an image without blocks. The result is then an empty
    // string, without even the shader line, that the caller still frees.
    if (image->list.next == &image->list) return static_cast<char*>(calloc(1, 1));
    const Backend& b = backend_of(backend);
    zr4_word_memory* marks = zr4_word_memory_new();
    try {
        if (flags & ZR4_DISASM_SWEEP) {
            // Tries each word offset below count as a start, so code that no branch reaches is
            // found too. Second words of long instructions may be marked as well; the print loop
            // skips them.
            for (uint64_t i = 0; i < count; ++i) find_code(b, image, marks, base, i, &count, false);
        } else {
            find_code(b, image, marks, base, 0, nullptr, true);
        }
        zr4_print(ctx, "shader %s\n", name);
        if (!(flags & ZR4_DISASM_NO_HEADER)) print_shader_settings(ctx, backend, type, flags);
        if (text) zr4_print(ctx, "%s", text);
        zr4_print(ctx, "\n");
        uint64_t skip_to = 0;
        bool skipping = false;
        for (zr4_word_block* blk = marks->list.next; blk != &marks->list; blk = blk->next) {
            for (uint64_t k = 0; k < blk->length; ++k) {
                const uint64_t w = blk->first + k;
                // Steps over the second word of the instruction just printed, even if the sweep
                // marked it as a start or a branch targets it. Otherwise a literal would be listed
                // again as code.
                if (skipping && w < skip_to) continue;
                skipping = false;
                const uint32_t mark = blk->words[k];
                // Labels carry the hexadecimal word offset from base: offset 26 gives label_001A.
                // The line comes before the test for code, so a target that was not decoded can
                // still show its label.
                if (mark & 2) zr4_print(ctx, "label_%04llX:\n", static_cast<unsigned long long>(w - base));
                if (!(mark & 1)) continue;
                const uint32_t words[2] = {zr4_word_memory_get(image, w), zr4_word_memory_get(image, w + 1)};
                // Tells a word that is really there from one past the end of the image, which the
                // value alone cannot do.
                const bool second_present = zr4_word_memory_has(image, w + 1);
                const zr4_encoding* e = classify(b, words[0]);
                const bool used = print_instruction(ctx, b, words, second_present, base * 4, w * 4, flags);
                if ((e && e->size == 8) || used) {
                    skip_to = w + 2;
                    skipping = true;
                }
            }
        }
        zr4_print(ctx, "end\n");
    } catch (const zr4_abort&) {
        // The marks belong to this call and are released on both exits. Detaching and freeing the
        // partial text lets the next listing start with an empty buffer.
        zr4_word_memory_free(marks);
        free(zr4_detach_text(ctx));
        return nullptr;
    }
    zr4_word_memory_free(marks);
    return zr4_detach_text(ctx);
}

// Both words must be readable, as the second is taken to be present. Addresses are in bytes. The
// result is the whole text buffer, so anything already in it would come out ahead of the
// instruction.
char* disasm_instruction(zr4_context* ctx, int backend, const uint32_t words[2], uint64_t base_address,
                         uint64_t address, unsigned flags) {
    try {
        print_instruction(ctx, backend_of(backend), words, true, base_address, address, flags);
    } catch (const zr4_abort&) {
        free(zr4_detach_text(ctx));
        return nullptr;
    }
    return zr4_detach_text(ctx);
}

// The dispatch table's function type has no back-end argument, so each generation gets an entry
// point that passes its own id to disasm_backend.
#define ZR4_DISASM_ENTRY(suffix, id)                                                                                   \
    char* disasm_##suffix(zr4_context* ctx, zr4_word_memory* image, uint64_t base, const char* name, int type,         \
                          const char* text, uint64_t count, unsigned flags) {                                          \
        return disasm_backend(ctx, id, image, base, name, type, text, count, flags);                                   \
    }
ZR4_DISASM_ENTRY(yb, ZR4_YB)
ZR4_DISASM_ENTRY(yc, ZR4_YC)
ZR4_DISASM_ENTRY(yd, ZR4_YD)
ZR4_DISASM_ENTRY(ardo31, ZR4_ARDO31)
ZR4_DISASM_ENTRY(ardo4, ZR4_ARDO4)

} // namespace sc
