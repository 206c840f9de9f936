#include "newest/PerfRegisterWrites.h"
#include "newest/ThreadTrace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ardo4::ThreadTrace;
using Ardo4::ThreadTraceLimits;
using Platform::ThreadTraceInfo;

constexpr uint32_t IndexRegister = 0xC200;
// Two shader arrays, 10 compute units; units 0 and 1 of engine 1 are not
// active and unit 2 is reserved, so unit 3 is the first one traced.
constexpr ThreadTraceLimits Limits{2, 10, 0x3F8, 0x4, IndexRegister};

ThreadTraceInfo WithOption(uint32_t bit, uint64_t value) {
    ThreadTraceInfo info{0, 1, {}};
    info.options.flags = 1u << bit;
    switch (bit) {
    case 0: info.options.bufferSize = value; break;
    case 1: info.options.tokenMask = static_cast<uint32_t>(value); break;
    case 2: info.options.registerMask = static_cast<uint32_t>(value); break;
    case 3: info.options.shaderArray = static_cast<uint32_t>(value); break;
    case 4: info.options.computeUnit = static_cast<uint32_t>(value); break;
    case 5: info.options.value5 = static_cast<uint32_t>(value); break;
    case 6: info.options.value6 = static_cast<uint32_t>(value); break;
    case 7: info.options.simdMask = static_cast<uint32_t>(value); break;
    case 8: info.options.value8 = static_cast<uint32_t>(value); break;
    case 10: info.options.stageFlags = static_cast<uint32_t>(value); break;
    case 11: info.options.value11 = static_cast<uint32_t>(value); break;
    default: break;
    }
    return info;
}

TEST(ThreadTrace, OptionsAreCheckedAtTheirLimits) {
    struct Row {
        uint32_t bit;
        uint64_t lastAccepted;
        uint64_t firstRefused;
    };
    const Row rows[] = {
        {0, 0x8000000, 0x8001000},
        {1, 0xFFFF, 0x10000},
        {2, 0xFF, 0x100},
        {3, 1, 2},
        {4, 9, 10},
        {5, 0xFFFF, 0x10000},
        {6, 0xFFFF, 0x10000},
        {7, 0xF, 0x10},
        {8, 2, 3},
        {10, 0x7F, 0x80},
        {11, 3, 4},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ThreadTrace::Validate(WithOption(r.bit, r.lastAccepted), Limits), Platform::Success) << r.bit;
        EXPECT_EQ(ThreadTrace::Validate(WithOption(r.bit, r.firstRefused), Limits), Platform::ErrorInvalidValue)
            << r.bit;
    }
    // Buffer sizes are whole pages and never empty.
    EXPECT_EQ(ThreadTrace::Validate(WithOption(0, 4096), Limits), Platform::Success);
    EXPECT_EQ(ThreadTrace::Validate(WithOption(0, 4097), Limits), Platform::ErrorInvalidValue);
    EXPECT_EQ(ThreadTrace::Validate(WithOption(0, 0), Limits), Platform::ErrorInvalidValue);
    // An option not flagged is not looked at.
    ThreadTraceInfo unflagged = WithOption(1, 0x10000);
    unflagged.options.flags = 0;
    EXPECT_EQ(ThreadTrace::Validate(unflagged, Limits), Platform::Success);
}

TEST(ThreadTrace, DefaultsAndOptionsBecomeRegisterValues) {
    const ThreadTrace plain(ThreadTraceInfo{0, 1, {}}, Limits);
    EXPECT_EQ(plain.dataSize, 0x100000u);
    EXPECT_EQ(plain.BufferSizeValue(), 0x100u);
    EXPECT_EQ(plain.infoSize, 12u);
    EXPECT_EQ(plain.MaskValue(), 0xF03u) << "the first active unit nothing reserves";
    EXPECT_EQ(plain.ComputeUnit(), 3u);
    EXPECT_EQ(plain.ModeValue(), ThreadTrace::DefaultMode);
    EXPECT_EQ(plain.TokenMask(), 0xFFFFu);
    EXPECT_EQ(plain.RegisterMask(), 0xFFu);
    const ThreadTrace none(ThreadTraceInfo{0, 1, {}}, ThreadTraceLimits{2, 10, 0x4, 0x4, IndexRegister});
    EXPECT_EQ(none.MaskValue(), 0xF00u) << "no usable unit";

    ThreadTraceInfo info{0, 2, {}};
    info.options.flags = 1u << 0 | 1u << 3 | 1u << 4 | 1u << 7 | 1u << 8 | 1u << 10 | 1u << 11 | 1u << 12;
    info.options.bufferSize = 0x200000;
    info.options.shaderArray = 1;
    info.options.computeUnit = 7;
    info.options.simdMask = 0x5;
    info.options.value8 = 2;
    info.options.stageFlags = 0x41; // stages 0 and 6
    info.options.value11 = 3;
    info.options.flag12 = true;
    const ThreadTrace t(info, Limits);
    EXPECT_EQ(t.BufferSizeValue(), 0x200u);
    EXPECT_EQ(t.MaskValue(), 0x2000u | 0x500u | 0x20u | 7u);
    uint32_t mode = ThreadTrace::DefaultMode;
    mode = (mode | 1u) & ~6u;
    mode = (mode | 1u << 18) & ~(6u << 18);
    mode = (mode & ~(3u << 27)) | 3u << 27 | 1u << 31;
    EXPECT_EQ(t.ModeValue(), mode);
}

TEST(ThreadTrace, CommandsProgramTheEnginesTraceRegisters) {
    ThreadTrace t(ThreadTraceInfo{0, 1, {}}, Limits);
    t.dataOffset = 0x3000;
    t.infoOffset = 0x40;
    const uint64_t results = 0x123400000000ull;
    std::vector<uint32_t> buffer(128);
    uint32_t* end = t.WriteSetupCommands(results, buffer.data());
    const std::vector<uint32_t> setup = {
        0xC0017900, 0x200, 1u << 16 | 0x40000000, // index: engine 1, array 0
        0xC0017900, 0x337, 0x1, // base bits 44-47
        0xC0017900, 0x330, static_cast<uint32_t>((results + 0x3000) >> 12),
        0xC0017900, 0x331, 0x100, // 1 MiB
        0xC0017900, 0x332, 0xF03,
        0xC0017900, 0x333, 0x00FFFFFF, // token mask low, register mask high
        0xC0017900, 0x334, 0xFFFFFFFF,
    };
    EXPECT_EQ(std::vector<uint32_t>(buffer.data(), end), setup);

    end = t.WriteStartCommands(buffer.data());
    ASSERT_EQ(end - buffer.data(), 9);
    EXPECT_EQ(buffer[5], 0x80000000u);
    EXPECT_EQ(buffer[8], (ThreadTrace::DefaultMode | 1u << 21) & ~(1u << 22));

    end = t.WriteUpdateCommands(0x1234, buffer.data());
    ASSERT_EQ(end - buffer.data(), 6);
    EXPECT_EQ(buffer[5], 0x00FF1234u) << "the register mask kept";

    end = t.WriteStopCommands(results, buffer.data());
    ASSERT_EQ(end - buffer.data(), 3 + 3 + 2 + 7 + 3 * 6);
    EXPECT_EQ(buffer[5], ThreadTrace::DefaultMode & ~(3u << 21));
    EXPECT_EQ(buffer[6], 0xC0004600u);
    EXPECT_EQ(buffer[7], 54u);
    const std::vector<uint32_t> wait(buffer.begin() + 8, buffer.begin() + 15);
    EXPECT_EQ(wait, (std::vector<uint32_t>{0xC0053C00, 4, 0xC33A, 0, 1, 0x40000000, 10}));
    // The three info words copied to the info record, one after another.
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t* copy = buffer.data() + 15 + i * 6;
        EXPECT_EQ(copy[0], 0xC0044000u);
        EXPECT_EQ(copy[1], 5u << 8 | 4u | 1u << 20);
        EXPECT_EQ(copy[2], (std::vector<uint32_t>{0xC339, 0xC33A, 0xC33C})[i]);
        EXPECT_EQ(copy[4], static_cast<uint32_t>(results + 0x40 + 4 * i));
        EXPECT_EQ(copy[5], static_cast<uint32_t>((results + 0x40) >> 32));
    }
}

TEST(ThreadTrace, RegistersInTheLowRangeAreWrittenByCopy) {
    uint32_t p[8] = {};
    EXPECT_EQ(Ardo4::WritePerfRegister(0x9FFF, 7, p) - p, 6);
    EXPECT_EQ(p[0], 0xC0044000u);
    EXPECT_EQ(p[1], 4u << 8 | 5u | 1u << 20);
    EXPECT_EQ(p[2], 7u);
    EXPECT_EQ(p[4], 0x9FFFu);
    EXPECT_EQ(Ardo4::WritePerfRegister(0xA000, 7, p) - p, 3);
    EXPECT_EQ(Ardo4::WritePerfRegister(0x1FFF, 7, p) - p, 3);
}

} // namespace
