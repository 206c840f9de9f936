#pragma once
// What the compiler benchmarks share: IL text assembled or the program
// ends, straight-line pixel shaders of a given length that the direct path
// expands whole, and the allocator setting the figures need.
#include "tools/ILAssembler.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sc::bench {

inline std::vector<uint32_t> Assemble(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    if (!assembler.Assemble(text, tokens, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return tokens;
}

inline const char kPixelHeader[] = "il_ps_2_0\ndcl_output_generic o0\n"
                                   "dcl_literal l0, 0x3F800000, 0x00000000, 0x3F000000, 0x40000000\n";

// Straight-line arithmetic: float and integer operations with masks,
// swizzles and modifiers over 32 temporaries and a literal, ending in a
// colour write.
inline std::vector<uint32_t> PixelShader(int instructions) {
    std::string text = kPixelHeader;
    for (int i = 0; i < instructions - 2; ++i) {
        int r = i % 32;
        char line[160];
        switch (i % 6) {
        case 0:
            std::snprintf(line, sizeof line, "add r%d.xy__, r%d.yxwz, r%d_neg(xyzw)\n", r, (r + 3) % 32, (r + 5) % 32);
            break;
        case 1: std::snprintf(line, sizeof line, "mul r%d, r%d.x, l0.zzzw\n", r, (r + 7) % 32); break;
        case 2: std::snprintf(line, sizeof line, "mov r%d, r%d_abs\n", r, (r + 9) % 32); break;
        case 3: std::snprintf(line, sizeof line, "iadd r%d, r%d, l0\n", r, (r + 11) % 32); break;
        case 4: std::snprintf(line, sizeof line, "iand r%d.x___, r%d, r%d.w\n", r, (r + 13) % 32, (r + 1) % 32); break;
        default: std::snprintf(line, sizeof line, "inot r%d, r%d\n", r, (r + 15) % 32); break;
        }
        text += line;
    }
    text += "mov o0, r0\nendmain\nend\n";
    return Assemble(text);
}

// A pixel shader of one loop after another, each with four breaks and a
// continue from ifs, adding to one register that the shader writes out.
inline std::vector<uint32_t> LoopExitsShader(int loops) {
    std::string text = std::string(kPixelHeader) + "mov r5, l0.y\n";
    for (int i = 0; i < loops; ++i)
        text += "whileloop\nif_logicalnz r0.x\nbreak\nendif\nif_logicalnz r1.x\nbreak\nendif\n"
                "if_logicalnz r2.x\nbreak\nendif\nif_logicalnz r3.x\nbreak\nendif\nif_logicalnz r0.y\n"
                "continue\nendif\nadd r5, r5, l0.x\nendloop\n";
    text += "mov o0, r5\nendmain\nend\n";
    return Assemble(text);
}

// A pixel shader of ifs whose else arm is a loop no way leaves: the then
// arm's sum is what follows each if reads, so every such loop stays, and
// the structure clean-up weighs each one.
inline std::vector<uint32_t> EndlessArmsShader(int ifs) {
    std::string text = kPixelHeader;
    text += "dcl_input_generic_interp(linear) v0\nmov r1, v0\n";
    for (int i = 0; i < ifs; ++i) text += "if_logicalnz v0.x\nadd r1, r1, v0\nelse\nwhileloop\nendloop\nendif\n";
    text += "mov o0, r1\nendmain\nend\n";
    return Assemble(text);
}

// Ifs beside endless loops, by turns one the clean-up keeps (as in the
// shader above) and one it drops (nothing reads what its arms leave): each
// drop changes the graph the next loop is weighed against.
inline std::vector<uint32_t> AlternatingArmsShader(int pairs) {
    std::string text = kPixelHeader;
    text += "dcl_input_generic_interp(linear) v0\nmov r1, v0\n";
    for (int i = 0; i < pairs; ++i)
        text += "if_logicalnz v0.x\nadd r1, r1, v0\nelse\nwhileloop\nendloop\nendif\n"
                "if_logicalnz v0.y\nwhileloop\nendloop\nendif\n";
    text += "mov o0, r1\nendmain\nend\n";
    return Assemble(text);
}

// The driver's allocator keeps the arena blocks a compile hands back; glibc
// would return them to the system between iterations and the figures would
// measure page faults. A compile of 20,000 instructions of diamonds hands
// back some 100 MB at the heap's top at once, so the threshold sits far
// above any compile's peak. Called before the benchmarks run.
inline void KeepArenaBlocks() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

// A pixel shader of if-else diamonds on its input, every fourth inside a
// loop that breaks on the diamond's condition register: many short blocks,
// a shallow dominator tree. Each arm does the straight-line shader's kind
// of arithmetic over eight temporaries, and the colour sums them all, so
// every arm stays live. `units` receives the program's IL instruction count.
inline std::vector<uint32_t> DiamondsShader(int instructions, int& units) {
    std::string text = std::string(kPixelHeader) + "dcl_input_generic_interp(linear) v0\n";
    const char* const kInit[] = {"v0", "v0.yzwx", "v0.zwxy", "v0.wxyz", "v0_neg(xyzw)", "v0.yxwz", "v0_abs", "v0.x"};
    for (int r = 0; r < 8; ++r) text += "mov r" + std::to_string(r) + ", " + kInit[r] + "\n";
    units = 8;
    for (int i = 0; units < instructions - 8; ++i) {
        const std::string c = std::to_string(i % 8), a = std::to_string((i + 3) % 8), b = std::to_string((i + 5) % 8);
        const bool loop = i % 4 == 3;
        if (loop) text += "whileloop\nbreak_logicalz r" + c + ".y\n";
        text += "if_logicalnz r" + c + "." + "xyzw"[i % 4] + "\nadd r" + a + ".xy__, r" + a + ".yxwz, r" + b +
                "_neg(xyzw)\nmul r" + b + ", r" + a + ".x, l0.zzzw\nelse\niadd r" + a + ", r" + a + ", l0\nmov r" + b +
                ", r" + a + "_abs\nendif\n";
        if (loop) text += "iadd r" + c + ", r" + c + ", l0\nendloop\n";
        units += loop ? 11 : 7;
    }
    for (int r = 1; r < 8; ++r) text += "add r0, r0, r" + std::to_string(r) + "\n";
    text += "mov o0, r0\nendmain\nend\n";
    units += 8;
    return Assemble(text);
}

} // namespace sc::bench
