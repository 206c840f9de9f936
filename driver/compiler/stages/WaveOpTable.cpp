/*
 * Looks up constants for wave-wide operations: the operand size an opcode implies, and the row
 * that says how a kind, type and size is combined. WaveOpOperandSize gives 0 for an opcode outside
 * 974-995 and FindWaveOpEntry turns size 0 into null, so one result can feed the other. A row that
 * is found can still hold kNoWaveOpcode, as the bitwise and of floats does, so its opcode has to
 * be checked before use.
 */
#include "WaveOpTable.h"

namespace sc {

namespace {

constexpr uint32_t N = kNoWaveOpcode;
// Identity of the 64-bit unsigned minimum and of the 64-bit and: either one with all ones gives
// the other operand back.
constexpr uint64_t kAll64 = ~0ull;

// [kind][type][size 1, 2, 4, 8].
constexpr WaveOpEntry kTable[kWaveOpKinds][3][4] = {
    // minimum
    {{{N, N, 0, 0}, {806, N, 0x7c00, 0}, {807, N, 0x7f800000, 0}, {808, N, 0x7ff0000000000000, 0}},
     {{813, 440, 0xff, 3}, {813, 440, 0xffff, 4}, {813, 440, 0xffffffff, 0}, {608, N, kAll64, 0}},
     {{810, 439, 0x7f, 1}, {810, 439, 0x7fff, 2}, {810, 439, 0x7fffffff, 0}, {605, N, 0x7fffffffffffffff, 0}}},
    // maximum
    {{{N, 0, 0, 0}, {783, N, 0xfc00, 0}, {784, N, 0xff800000, 0}, {785, N, 0xfff0000000000000, 0}},
     {{790, 436, 0, 3}, {790, 436, 0, 4}, {790, 436, 0, 0}, {608, N, 0, 0}},
     {{787, 435, 0xffffff80, 1},
      {787, 435, 0xffff8000, 2},
      {787, 435, 0x80000000, 0},
      {605, N, 0x8000000000000000, 0}}},
    // add
    {{{N, 0, 0, 0}, {539, N, 0, 0}, {540, N, 0, 0}, {541, N, 0, 0}},
     {{545, 330, 0, 0}, {545, 330, 0, 0}, {545, 330, 0, 0}, {545, 331, 0, 0}},
     {{545, 330, 0, 0}, {545, 330, 0, 0}, {545, 330, 0, 0}, {545, 331, 0, 0}}},
    // multiply
    {{{N, 0, 0, 0}, {831, N, 0x3c00, 0}, {832, N, 0x3f800000, 0}, {833, N, 0x3ff0000000000000, 0}},
     {{839, 452, 1, 0}, {839, 452, 1, 0}, {844, 452, 1, 0}, {847, 453, 1, 0}},
     {{839, 452, 1, 0}, {839, 452, 1, 0}, {844, 452, 1, 0}, {847, 453, 1, 0}}},
    // and
    {{{N, 0, 0, 0}, {N, 0, 0, 0}, {N, 0, 0, 0}, {N, 0, 0, 0}},
     {{553, 338, 0xff, 0}, {553, 338, 0xffff, 0}, {553, 338, 0xffffffff, 0}, {553, 339, kAll64, 0}},
     {{553, 338, 0xff, 0}, {553, 338, 0xffff, 0}, {553, 338, 0xffffffff, 0}, {553, 339, kAll64, 0}}},
    // or
    {{{N, 0, 0, 0}, {N, 0, 0, 0}, {N, 0, 0, 0}, {N, 0, 0, 0}},
     {{851, 467, 0, 0}, {851, 467, 0, 0}, {851, 467, 0, 0}, {851, 468, 0, 0}},
     {{851, 467, 0, 0}, {851, 467, 0, 0}, {851, 467, 0, 0}, {851, 468, 0, 0}}},
    // exclusive or
    {{{N, 0, 0, 0}, {N, 0, 0, 0}, {N, 0, 0, 0}, {N, 0, 0, 0}},
     {{998, 505, 0, 0}, {998, 505, 0, 0}, {998, 505, 0, 0}, {998, 506, 0, 0}},
     {{998, 505, 0, 0}, {998, 505, 0, 0}, {998, 505, 0, 0}, {998, 506, 0, 0}}},
};

int SizeIndex(int size) {
    switch (size) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
    }
}

} // namespace

int WaveOpOperandSize(uint32_t opcode) {
    // Each run of opcodes holds one type's sizes 2, 4, 8 and then 1.
    static constexpr uint32_t kRunStarts[] = {974, 977, 981, 984, 988, 992};
    static constexpr int kSizes[] = {2, 4, 8, 1};
    if (opcode < 974 || opcode > 995) return 0;
    uint32_t start = 974;
    // The starts ascend, so the last one not above the opcode wins: 983 belongs to the run from
    // 981, index 2, hence 8 bytes. The runs from 974 and 981 hold three opcodes and so never reach
    // the 1-byte entry.
    for (uint32_t s : kRunStarts)
        if (opcode >= s) start = s;
    return kSizes[opcode - start];
}

const WaveOpEntry* FindWaveOpEntry(uint32_t kind, uint32_t type, int size) {
    const int s = SizeIndex(size);
    if (kind >= kWaveOpKinds || type > kWaveSigned || s < 0) return nullptr;
    // A signed byte maximum (kind 1, type 2, size 1) gives {787, 435, 0xffffff80, 1}: the byte is
    // sign-extended first, so its identity is -128 in 32 bits.
    return &kTable[kind][type][s];
}

} // namespace sc
