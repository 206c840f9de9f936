#include "Kel40Disassembler.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zr4/zr4_context.h"
#include "zr4/zr4_diag.h"

namespace sc {

namespace {

constexpr char kZeroWordLine[] = "v_cndmask_b32  v0, s0, v0, vcc";
// The family that merges stages, the listing type of a hull shader, and the
// registers of a merged hull half's off-chip and factor offsets.
constexpr uint32_t kMergedStagesFamily = 7;
constexpr int kListingHull = 4;
constexpr int32_t kMergedHullOffchipRegister = 2;
constexpr int32_t kMergedHullFactorRegister = 4;

// Whether [line, end) is the listing line of an all-zero code word: the
// instruction text, then nothing or its raw-word comment ending in 00000000.
bool IsZeroWordLine(const char* line, const char* end) {
    const char* p = line;
    while (p < end && *p == ' ') ++p;
    const size_t n = sizeof(kZeroWordLine) - 1;
    if (static_cast<size_t>(end - p) < n || strncmp(p, kZeroWordLine, n) != 0) return false;
    p += n;
    while (p < end && *p == ' ') ++p;
    if (p == end) return true;
    if (end - p < 2 || p[0] != '/' || p[1] != '/') return false;
    return end - p >= 8 && strncmp(end - 8, "00000000", 8) == 0;
}

} // namespace

const char* ListingAsicName(uint32_t chipFamily) {
    switch (chipFamily) {
    case 2:
    case 3: return "YC";
    case 4:
    case 5: return "YD";
    case 6: return "ARDO31";
    case 7:
    case 8:
    case 9: return "ARDO4";
    default: return "YB";
    }
}

void TrimZeroWordTail(char* text) {
    const size_t len = strlen(text);
    if (len < 4 || strcmp(text + len - 4, "end\n") != 0) return;
    char* end_line = text + len - 4;
    while (end_line > text && end_line[-1] != '\n') --end_line;
    // Only the trailing run goes: a zero word that real instructions follow
    // keeps its line and everything after it.
    char* cut = nullptr;
    char* line_end = end_line; // one past the '\n' of the line above
    while (line_end > text) {
        char* line = line_end - 1;
        while (line > text && line[-1] != '\n') --line;
        if (!IsZeroWordLine(line, line_end - 1)) break;
        cut = line;
        line_end = line;
    }
    if (cut == nullptr) return;
    char* first = cut;
    while (*first == ' ') ++first;
    memmove(first, "end\n", 5);
}

void Kel40Disassembler::ListingPrint(const char* format, ...) {
    if (callback_ == nullptr || *callback_ == nullptr) return;
    va_list args;
    va_start(args, format);
    (*callback_)(handle_, "", format, args);
    va_end(args);
}

bool Kel40Disassembler::DisassembleToListing(const void* code, uint32_t length, const char* name) {
    codeLength_ = length;
    if (length == 0) return false;
    if (name) {
        ListingPrint("; -------- Disassembly of %s --------------------\n", name);
    } else {
        ListingPrint("; -------- Disassembly --------------------\n");
    }
    if (shaderType_ == -1) return false;
    zr4_context* ctx = zr4_thread_context();
    const char* asic = ListingAsicName(chipFamily_);
    const int row = find_asic(asic);
    if (row < 0) {
        try {
            zr4_error(ctx, "ZRASIC", "unknown ASIC '%s' specified", asic);
        } catch (const zr4_abort&) {
        }
        return false;
    }
    try {
        set_asic(ctx, row);
    } catch (const zr4_abort&) {
        return false;
    }
    // The context outlives one listing: every listing states its own count,
    // and the system inputs are named from it. Naming them may note its
    // steps in the context's text, which is not part of the listing.
    ctx->settings.user_sgpr_count = static_cast<int32_t>(userSgprCount_);
    const int32_t settingsType = ctx->settings.type;
    ctx->settings.type = shaderType_;
    update_sgpr_names(ctx);
    // The newest family runs a hull shader as the second half of a merged
    // program, whose system scalars come ahead of its user data: the
    // off-chip offset in s2, the factor offset in s4, whatever the count.
    if (chipFamily_ == kMergedStagesFamily && shaderType_ == kListingHull) {
        ctx->settings.s_offchip_lds = kMergedHullOffchipRegister;
        ctx->settings.s_tf_base = kMergedHullFactorRegister;
    }
    ctx->settings.type = settingsType;
    free(zr4_detach_text(ctx));
    const uint32_t count = length / 4;
    std::vector<uint32_t> words(count);
    const unsigned char* bytes = static_cast<const unsigned char*>(code);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* b = bytes + 4 * i;
        words[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    zr4_word_memory* memory = zr4_word_memory_from_words(count, words.data());
    char* text = disasm(ctx, memory, name ? name : "main", shaderType_, count);
    zr4_word_memory_free(memory);
    if (text == nullptr) return false;
    TrimZeroWordTail(text);
    ListingPrint("%s", text);
    free(text);
    return true;
}

} // namespace sc
