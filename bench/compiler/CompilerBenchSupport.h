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

// The driver's allocator keeps the arena blocks a compile hands back; glibc
// would return them to the system between iterations and the figures would
// measure page faults. Called before the benchmarks run.
inline void KeepArenaBlocks() {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

} // namespace sc::bench
