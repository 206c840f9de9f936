// Random word streams through every generation's disassembler: no crash,
// no read outside the code, always a complete listing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "zr4/zr4_context.h"
#include "zr4/zr4_disasm.h"

using namespace sc;

namespace {

uint32_t RandomWord(std::mt19937& rng) {
    // Bias the top bits towards the encodings' patterns.
    static const uint32_t tops[] = {0xBE800000, 0xBF000000, 0xBF800000, 0xB0000000, 0x80000000, 0xC0000000, 0x7E000000,
                                    0x7C000000, 0x00000000, 0xC8000000, 0xD4000000, 0xD3800000, 0xD0000000, 0xD8000000,
                                    0xE0000000, 0xE8000000, 0xF0000000, 0xF8000000, 0xC4000000, 0xDC000000};
    const uint32_t r = rng();
    // About a quarter of the words stay fully random, to reach patterns outside the table.
    if (rng() % 4 == 0) return r;
    const uint32_t top = tops[rng() % (sizeof tops / sizeof tops[0])];
    // The OR can set bits but not clear them, so the set bits of the chosen top survive. With bit
    // 31 set, only the low 26 bits are random; without it, bits 26 to 30 are mixed in too, so a
    // top of 0 varies everywhere except bit 31.
    return top | (r & 0x03FFFFFF) | ((top & 0x80000000) ? 0 : (r & 0x7C000000));
}

TEST(Zr4DisasmFuzz, RandomStreamsListCompletely) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(12345);
    zr4_context* ctx = zr4_thread_context();
    for (int round = 0; round < 400; ++round) {
        const int backend = round % ZR4_BACKENDS;
        const uint32_t count = 1 + rng() % 96;
        // Exactly sized, so a read past the end is caught by the sanitizer build.
        std::unique_ptr<uint32_t[]> words(new uint32_t[count]);
        for (uint32_t i = 0; i < count; ++i) words[i] = RandomWord(rng);
        zr4_word_memory* m = zr4_word_memory_from_words(count, words.get());
        set_asic(ctx, backend);
        // Bit 3 of the round alternates eight walked listings with eight swept ones.
        const unsigned flags = (round & 8) ? static_cast<unsigned>(ZR4_DISASM_SWEEP) : 0u;
        // The cast comes before the subtraction, so the argument runs from -1 to 6 instead of
        // wrapping at zero.
        char* text = disasm_backend(ctx, backend, m, 0, "fuzz", static_cast<int>(rng() % 8) - 1, nullptr, count, flags);
        zr4_word_memory_free(m);
        // YB returns no text for a word that matches no encoding, so null is an accepted result
        // there.
        if (backend == ZR4_YB && text == nullptr) continue;
        ASSERT_NE(text, nullptr);
        const size_t len = strlen(text);
        // Must hold before the next check, which points four characters back from the end.
        ASSERT_GE(len, 4u);
        EXPECT_STREQ(text + len - 4, "end\n");
        free(text);
    }
}

TEST(Zr4DisasmFuzz, RandomInstructionPairs) {
    std::mt19937 rng(777);
    zr4_context* ctx = zr4_thread_context();
    for (int i = 0; i < 20000; ++i) {
        // Takes four backends in turn from YC on, which leaves out YB and its null results.
        const int backend = ZR4_YC + i % 4;
        const uint32_t w[2] = {RandomWord(rng), static_cast<uint32_t>(rng())};
        char* text = disasm_instruction(ctx, backend, w, 0, static_cast<uint64_t>(i) * 4, 0);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(strchr(text, '\n'), nullptr);
        free(text);
    }
}

} // namespace
