/*
 * Runs hand-built packet streams through CommandProcessor over a simulated GPU memory and checks
 * both what lands there and the Executed and Skipped counts. A test lays packets from kBase
 * upward, each helper returning the address for the next one, and then gives Run the start and the
 * length in bytes. Targets lie at kData, and a fresh Gpu per stream keeps one stream's results
 * from satisfying the next.
 */
#include "CommandProcessor.h"
#include "GpuMemoryDouble.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using kmt::CommandProcessor;

using namespace kmttest;

// Length counts all dwords of the packet including this one, while the field holds two less:
// Header(0x50, 7) is 0xC0055000.
uint32_t Header(uint32_t opcode, uint32_t length) { return 0xC0000000u | (length - 2) << 16 | opcode << 8; }

class Gpu : public GpuMemoryDouble {
public:
    CommandProcessor Processor() { return CommandProcessor(Reach()); }
    // For source selector 2 the low half of src is the fill value itself, not an address.
    uint64_t Transfer(uint64_t at, uint32_t srcSel, uint64_t src, uint32_t dstSel, uint64_t dst, uint32_t bytes) {
        return Put(at, {Header(0x50, 7), dstSel << 20 | srcSel << 29, Lo(src), Hi(src), Lo(dst), Hi(dst), bytes});
    }
    // Dwords is the length of the target buffer. Bit 20 makes it a chain, which does not come
    // back, where a plain call resumes after this packet.
    uint64_t Call(uint64_t at, uint64_t target, uint32_t dwords, bool chain) {
        return Put(at, {Header(0x3F, 4), Lo(target), Hi(target), dwords | (chain ? 1u << 20 : 0u)});
    }
};

TEST(KmtCommandProcessor, TransfersFillsAndWritesLandInMemory) {
    Gpu gpu;
    for (uint32_t i = 0; i < 16; ++i) {
        gpu.At(kData + 4 * i) = 0x1000 + i;
    }
    uint64_t at = kBase;
    at = gpu.Transfer(at, 0, kData, 0, kData + 0x100, 16); // memory to memory
    at = gpu.Transfer(at, 3, kData + 16, 3, kData + 0x200, 8); // through the L2
    // Seven bytes of a little-endian pattern: one whole dword, then D4 C3 B2, leaving the eighth
    // byte untouched.
    at = gpu.Transfer(at, 2, 0xA1B2C3D4u, 0, kData + 0x300, 7); // fill with a short tail
    at = gpu.Put(at, {0xFFFF1000u}); // one-dword padding
    at = gpu.Put(at, {Header(0x37, 6), 5u << 8, Lo(kData + 0x400), Hi(kData + 0x400), 0x11, 0x22});
    // Bit 16 keeps the address from advancing, so both words go to the same place and 0x44
    // overwrites 0x33.
    at = gpu.Put(at, {Header(0x37, 6), 5u << 8 | 1u << 16, Lo(kData + 0x500), Hi(kData + 0x500), 0x33, 0x44});
    at = gpu.Put(at, {Header(0x10, 3), 0xDEAD, 0xBEEF}); // other packets pass by
    CommandProcessor cp = gpu.Processor();
    cp.Run(kBase, at - kBase);

    // Three transfers and two writes; the padding and the unhandled packet count as neither
    // executed nor skipped.
    EXPECT_EQ(cp.Executed(), 5u);
    EXPECT_EQ(cp.Skipped(), 0u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gpu.At(kData + 0x100 + 4 * i), 0x1000 + i) << i;
    }
    EXPECT_EQ(gpu.At(kData + 0x200), 0x1004u);
    EXPECT_EQ(gpu.At(kData + 0x204), 0x1005u);
    EXPECT_EQ(gpu.At(kData + 0x208), 0u) << "8 bytes and no more";
    EXPECT_EQ(gpu.At(kData + 0x300), 0xA1B2C3D4u);
    EXPECT_EQ(gpu.Byte(kData + 0x304), 0xD4);
    EXPECT_EQ(gpu.Byte(kData + 0x306), 0xB2);
    EXPECT_EQ(gpu.Byte(kData + 0x307), 0) << "the fill stops at its last byte";
    EXPECT_EQ(gpu.At(kData + 0x400), 0x11u);
    EXPECT_EQ(gpu.At(kData + 0x404), 0x22u);
    EXPECT_EQ(gpu.At(kData + 0x500), 0x44u) << "one address: the last word stays";
    EXPECT_EQ(gpu.At(kData + 0x504), 0u);
}

TEST(KmtCommandProcessor, CallsReturnAndChainsContinue) {
    Gpu gpu;
    // main: call A, then transfer 1, then chain to B; B: transfer 3.
    const uint64_t a = kBase + 0x400;
    const uint64_t b = kBase + 0x800;
    // A and B each hold a single transfer, which is 7 dwords.
    uint64_t at = gpu.Call(kBase, a, 7, false);
    at = gpu.Transfer(at, 2, 1, 0, kData + 4, 4);
    at = gpu.Call(at, b, 7, true);
    const uint64_t mainEnd = at;
    gpu.Transfer(a, 2, 0xA, 0, kData, 4);
    gpu.Transfer(b, 2, 3, 0, kData + 8, 4);
    CommandProcessor cp = gpu.Processor();
    cp.Run(kBase, mainEnd - kBase);
    // Only the three transfers count, not the call or the chain. The word from the main buffer
    // also shows that the call returned.
    EXPECT_EQ(cp.Executed(), 3u);
    EXPECT_EQ(gpu.At(kData), 0xAu);
    EXPECT_EQ(gpu.At(kData + 4), 1u);
    EXPECT_EQ(gpu.At(kData + 8), 3u);
}

TEST(KmtCommandProcessor, WhatTheGpuCannotReachIsSkippedAndBadStreamsStop) {
    {
        Gpu gpu;
        uint64_t at = gpu.Transfer(kBase, 0, kData, 0, 0x7000000000ull, 4); // unmapped destination
        // Eight bytes from 0x1FFC would end at 0x2004, so the whole transfer is dropped rather
        // than cut to the part that is mapped.
        at = gpu.Transfer(at, 0, kData + 0x1FFC, 0, kData, 8); // source runs past the memory
        at = gpu.Transfer(at, 1, 0, 0, kData, 4); // from the data share
        // The same packet as a plain memory transfer except for bit 26 beside the byte count,
        // which is enough to have it skipped.
        at = gpu.Put(at, {Header(0x50, 7), 0, Lo(kData), Hi(kData), Lo(kData + 8), Hi(kData + 8), 4u | 1u << 26});
        at = gpu.Put(at, {Header(0x37, 5), 0u << 8, 0x1234, 0, 9}); // a register write
        at = gpu.Call(at, 0x7000000000ull, 4, false); // an unmapped call returns
        // A good transfer at the end proves that the six skipped packets before it did not stop
        // the stream.
        at = gpu.Transfer(at, 2, 5, 0, kData, 4);
        CommandProcessor cp = gpu.Processor();
        cp.Run(kBase, at - kBase);
        EXPECT_EQ(cp.Executed(), 1u);
        EXPECT_EQ(cp.Skipped(), 6u);
        EXPECT_EQ(gpu.At(kData), 5u);
        EXPECT_EQ(gpu.At(kData + 8), 0u);
    }
    {
        Gpu gpu;
        uint64_t at = gpu.Transfer(kBase, 2, 1, 0, kData, 4);
        // The top two bits are 10, where Header sets 11. Its length cannot be known, so the
        // transfer after it must not run.
        at = gpu.Put(at, {0xA0000000u}); // not a packet: the buffer ends here
        at = gpu.Transfer(at, 2, 2, 0, kData + 4, 4);
        CommandProcessor cp = gpu.Processor();
        cp.Run(kBase, at - kBase);
        EXPECT_EQ(gpu.At(kData), 1u);
        EXPECT_EQ(gpu.At(kData + 4), 0u);
    }
    {
        Gpu gpu;
        // A transfer whose length runs past its buffer is not run.
        const uint64_t at = gpu.Transfer(kBase, 2, 1, 0, kData, 4);
        CommandProcessor cp = gpu.Processor();
        // The packet takes 28 bytes but only 24 are offered.
        cp.Run(kBase, at - kBase - 4);
        EXPECT_EQ(gpu.At(kData), 0u);
    }
    {
        Gpu gpu;
        // A buffer that chains to itself stops at the buffer limit.
        uint64_t at = gpu.Put(kBase, {Header(0x37, 5), 5u << 8, Lo(kData), Hi(kData), 0});
        // The buffer is 5 dwords of write plus 4 of chain, hence 9. Each pass executes one write,
        // so the executed count equals the number of buffers entered.
        at = gpu.Call(at, kBase, 9, true);
        CommandProcessor cp = gpu.Processor();
        cp.Run(kBase, at - kBase);
        EXPECT_EQ(cp.Executed(), CommandProcessor::BufferLimit);
    }
}

TEST(KmtCommandProcessor, ReleasesAndDataCopiesWriteDataAndTheClock) {
    Gpu gpu;
    // The data selector picks what is stored: 1 the low 32 bits, 2 all 64 bits, 3 the clock, and 0
    // nothing.
    const auto release = [&](uint64_t at, uint32_t dataSel, uint64_t dst, uint64_t data) {
        return gpu.Put(at, {Header(0x49, 8), 0x28, dataSel << 29 | 3u << 24, Lo(dst), Hi(dst), Lo(data), Hi(data), 0});
    };
    // Source selector 1 reads memory, 5 takes src itself as the value, and 9 reads the clock; wide
    // stores 64 bits instead of 32.
    const auto copy = [&](uint64_t at, uint32_t srcSel, uint64_t src, uint64_t dst, bool wide) {
        return gpu.Put(
            at, {Header(0x40, 6), srcSel | 5u << 8 | (wide ? 1u << 16 : 0u), Lo(src), Hi(src), Lo(dst), Hi(dst)});
    };
    gpu.At(kData + 0x80) = 0x11111111;
    gpu.At(kData + 0x84) = 0x22222222;
    uint64_t at = release(kBase, 1, kData, 0x99999999DEADBEEFull); // the low word only
    at = release(at, 2, kData + 0x10, 0x0123456789ABCDEFull);
    at = release(at, 3, kData + 0x20, 0);
    at = copy(at, 9, 0, kData + 0x28, true);
    at = copy(at, 5, 0xFEEDFACEu, kData + 0x30, false);
    at = copy(at, 1, kData + 0x80, kData + 0x40, true);
    at = release(at, 0, kData + 0x50, 7); // no data
    CommandProcessor cp = gpu.Processor();
    cp.Run(kBase, at - kBase);
    // Three releases and three copies; the release without data is not counted as executed.
    EXPECT_EQ(cp.Executed(), 6u);
    EXPECT_EQ(gpu.At(kData), 0xDEADBEEFu);
    EXPECT_EQ(gpu.At(kData + 4), 0u) << "32 bits and no more";
    EXPECT_EQ(gpu.At(kData + 0x10), 0x89ABCDEFu);
    EXPECT_EQ(gpu.At(kData + 0x14), 0x01234567u);
    const uint64_t released = uint64_t{gpu.At(kData + 0x20)} | uint64_t{gpu.At(kData + 0x24)} << 32;
    const uint64_t copied = uint64_t{gpu.At(kData + 0x28)} | uint64_t{gpu.At(kData + 0x2C)} << 32;
    EXPECT_NE(released, 0u);
    // The release runs before the copy, so a strictly greater value shows that two clock reads in
    // one stream never tie.
    EXPECT_GT(copied, released) << "the clock only goes forward";
    EXPECT_EQ(gpu.At(kData + 0x30), 0xFEEDFACEu);
    EXPECT_EQ(gpu.At(kData + 0x34), 0u);
    EXPECT_EQ(gpu.At(kData + 0x40), 0x11111111u);
    EXPECT_EQ(gpu.At(kData + 0x44), 0x22222222u);
    EXPECT_EQ(gpu.At(kData + 0x50), 0u);
}

// Each case puts old in memory, runs one atomic with src and compares the result. Codes from 0x2F
// up work on 64 bits, the lower ones on 32.
TEST(KmtCommandProcessor, AtomicsCombineWithMemory) {
    struct Case {
        uint32_t code;
        uint64_t old;
        uint64_t src;
        uint64_t expected;
    } cases[] = {
        {0x0F, 0xFFFFFFFF, 2, 1}, // add wraps at 32 bits
        {0x10, 1, 2, 0xFFFFFFFF},
        {0x11, 0xFFFFFFFE, 1, 0xFFFFFFFE}, // signed min: -2
        {0x12, 0xFFFFFFFE, 1, 1},
        {0x13, 0xFFFFFFFE, 1, 1}, // signed max
        {0x14, 0xFFFFFFFE, 1, 0xFFFFFFFE},
        {0x15, 0xF0F0, 0xFF00, 0xF000},
        {0x16, 0xF0F0, 0xFF00, 0xFFF0},
        {0x17, 0xF0F0, 0xFF00, 0x0FF0},
        {0x18, 4, 5, 5}, // the last increment below the source
        {0x18, 5, 5, 0}, // the first that wraps
        {0x19, 1, 5, 0},
        {0x19, 0, 5, 5}, // wraps to the source
        {0x19, 7, 5, 5}, // above the source: the source
        {0x2F, 0xFFFFFFFF, 1, 0x100000000ull}, // 64-bit add carries
        {0x31, ~uint64_t{0}, 1, ~uint64_t{0}}, // 64-bit signed min: -1
    };
    for (const Case& c : cases) {
        Gpu gpu;
        gpu.At(kData) = static_cast<uint32_t>(c.old);
        // For a 32-bit code the upper dword holds a marker instead, so an operation that touches
        // too much shows up below.
        gpu.At(kData + 4) = c.code >= 0x2F ? static_cast<uint32_t>(c.old >> 32) : 0xABCD;
        const uint64_t at =
            gpu.Put(kBase, {Header(0x1E, 9), c.code, Lo(kData), Hi(kData), Lo(c.src), Hi(c.src), 0, 0, 0});
        CommandProcessor cp = gpu.Processor();
        cp.Run(kBase, at - kBase);
        EXPECT_EQ(cp.Executed(), 1u) << std::hex << c.code;
        EXPECT_EQ(gpu.At(kData), static_cast<uint32_t>(c.expected)) << std::hex << c.code << " " << c.old;
        if (c.code >= 0x2F) {
            EXPECT_EQ(gpu.At(kData + 4), static_cast<uint32_t>(c.expected >> 32)) << std::hex << c.code;
        } else {
            EXPECT_EQ(gpu.At(kData + 4), 0xABCDu) << "a 32-bit atomic leaves the next word " << std::hex << c.code;
        }
    }
    Gpu gpu;
    const uint64_t at = gpu.Put(kBase, {Header(0x1E, 9), 0x1A, Lo(kData), Hi(kData), 1, 0, 0, 0, 0});
    CommandProcessor cp = gpu.Processor();
    cp.Run(kBase, at - kBase);
    EXPECT_EQ(cp.Skipped(), 1u) << "an unknown code";
}

} // namespace
