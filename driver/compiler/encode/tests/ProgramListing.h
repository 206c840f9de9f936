#pragma once
// The project's disassembler's listing of encoded words, one instruction per
// entry joined by " | ", spaces collapsed.
#include "zr4/zr4_disasm.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace sc {

// Words of the instruction that starts with w0: its format, and a literal
// when a source field asks for one. Scalar memory takes two words from the
// Lostram generation on.
inline uint32_t InstructionWords(uint32_t w0, int backend) {
    const uint32_t top6 = w0 >> 26;
    const bool twoWordScalarMemory = top6 == 0x30 && backend != ZR4_YB && backend != ZR4_YC;
    const bool twoWords = top6 == 0x34 || top6 == 0x36 || top6 == 0x38 || top6 == 0x3A || top6 == 0x3C ||
                          top6 == 0x31 || top6 == 0x3E || top6 == 0x37 || twoWordScalarMemory;
    bool literal = false;
    // A literal, or the second word of the SDWA (249) and DPP (250) forms.
    if ((w0 >> 25) == 0x3F || (w0 >> 31) == 0)
        literal = (w0 & 0x1FFu) == 255 ||
                  (backend != ZR4_YB && backend != ZR4_YC && ((w0 & 0x1FFu) == 249 || (w0 & 0x1FFu) == 250));
    // The multiply-adds with a constant carry it as the word that follows.
    if ((w0 >> 31) == 0) {
        const uint32_t op = (w0 >> 25) & 0x3Fu;
        const bool oldest = backend == ZR4_YB || backend == ZR4_YC;
        literal = literal || (oldest ? op == 32 || op == 33 : op == 23 || op == 24 || op == 36 || op == 37);
    }
    if ((w0 >> 30) == 2 && (w0 >> 28) != 0xB) literal = (w0 & 0xFFu) == 255 || ((w0 >> 8) & 0xFFu) == 255;
    if ((w0 >> 23) == 0x17D) literal = (w0 & 0xFFu) == 255;
    // The one scalar immediate form followed by a literal: the hardware
    // register write of a 32-bit immediate (SOPK 21 on the two oldest
    // generations, 20 from the third on).
    if ((w0 >> 28) == 0xB && (w0 >> 23) != 0x17D && (w0 >> 23) != 0x17E && (w0 >> 23) != 0x17F)
        literal = ((w0 >> 23) & 0x1Fu) == (backend == ZR4_YB || backend == ZR4_YC ? 21u : 20u);
    return (twoWords ? 2u : 1u) + (literal ? 1u : 0u);
}

inline std::string ListWords(const uint32_t* words, uint32_t count, int backend) {
    std::string text;
    for (uint32_t at = 0; at < count;) {
        const uint32_t w[2] = {words[at], at + 1 < count ? words[at + 1] : 0};
        char* line = disasm_instruction(zr4_thread_context(), backend, w, 0, 0, ZR4_DISASM_NO_RAW_WORDS);
        std::string s = line ? line : "";
        std::free(line);
        std::string out;
        for (char c : s)
            if ((c != ' ' && c != '\n') || (!out.empty() && out.back() != ' ')) out += c == '\n' ? ' ' : c;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        text += (text.empty() ? "" : " | ") + out;
        at += InstructionWords(w[0], backend);
    }
    return text;
}

} // namespace sc
