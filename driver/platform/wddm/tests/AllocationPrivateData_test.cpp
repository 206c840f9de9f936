#include "wddm/AllocationPrivateData.h"

#include "core/Formats.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

using namespace Wddm;

template <typename T> T At(const std::vector<uint8_t>& b, size_t offset) {
    T v;
    std::memcpy(&v, b.data() + offset, sizeof(T));
    return v;
}

AllocationPrivateDataDesc Plain(uint64_t size) {
    AllocationPrivateDataDesc d{};
    d.size = size;
    d.alignment = 0x10000;
    d.gpuVirtAddr = 0x4000000000;
    d.allocationCount = 1;
    d.heapCount = 1;
    d.heaps[0] = 1;
    d.priority = 2;
    d.recordSize = 160;
    return d;
}

std::vector<uint8_t> Write(const AllocationPrivateDataDesc& d, uint32_t index) {
    std::vector<uint8_t> out(PrivateDataSize(d), 0xCD);
    EXPECT_EQ(WriteAllocationPrivateData(d, index, out.data(), static_cast<uint32_t>(out.size())), Platform::Success);
    return out;
}

TEST(AllocationPrivateData, ChecksumOfAZeroBlockIs120) {
    uint8_t zero[64] = {};
    EXPECT_EQ(PrivateDataChecksum(zero), 120u);
}

TEST(AllocationPrivateData, SplitMemoryDescribesEachPiece) {
    constexpr uint64_t MiB = 1ull << 20;
    AllocationPrivateDataDesc d = Plain(300 * MiB);
    d.allocationCount = 3;
    const uint64_t expectSize[3] = {128 * MiB, 128 * MiB, 44 * MiB};
    for (uint32_t i = 0; i < 3; ++i) {
        const auto b = Write(d, i);
        const uint64_t address = d.gpuVirtAddr + i * 128 * MiB;
        EXPECT_EQ(At<uint32_t>(b, 0), 196u + 276u);
        EXPECT_EQ(At<uint32_t>(b, 8), 128u);
        EXPECT_EQ(At<uint32_t>(b, 8 + 12), static_cast<uint32_t>(expectSize[i])) << i;
        EXPECT_EQ(At<uint64_t>(b, 8 + 96), expectSize[i]) << i;
        EXPECT_EQ(At<uint64_t>(b, 8 + 104), address) << i;
        EXPECT_EQ(At<uint64_t>(b, 8 + 112), expectSize[i]) << i;
        EXPECT_EQ(At<uint32_t>(b, 176), 196u) << "tail offset";
        EXPECT_EQ(At<uint32_t>(b, 196), 276u);
        EXPECT_EQ(At<uint64_t>(b, 196 + 8), address);
        EXPECT_EQ(At<uint64_t>(b, 196 + 16), expectSize[i]);
    }
}

TEST(AllocationPrivateData, SegmentPreferencesAndHeapFlags) {
    struct Case {
        const char* name;
        std::vector<uint32_t> heaps;
        uint32_t internalFlags;
        uint8_t prefs[4];
        uint32_t heapBits; // F bits 0-3 and 14
    } cases[] = {
        {"video then system doubles the first", {0, 2}, 0, {1, 1, 3, 0}, 0x5},
        {"two video heaps", {0, 1}, 0, {1, 2, 0, 0}, 0x3},
        {"two system heaps", {2, 3}, 0, {3, 4, 0, 0}, 0xC},
        {"invisible then system", {1, 2}, 0, {2, 2, 3, 0}, 0x6},
        {"video only gets the system fallback", {0}, 0x10000, {1, 1, 3, 0}, 0x5},
        {"fallback not for uncached", {0}, 0x10002, {1, 0, 0, 0}, 0x1},
        {"CPU-visible shareable skips heap 0", {0, 3}, (1u << 4) | (1u << 18), {4, 0, 0, 0}, 0x9},
        {"unless heap 0 comes first", {0, 3}, (1u << 4) | (1u << 18) | (1u << 27), {1, 1, 4, 0}, 0x4009},
    };
    for (const auto& c : cases) {
        AllocationPrivateDataDesc d = Plain(4096);
        d.heapCount = static_cast<uint32_t>(c.heaps.size());
        for (size_t h = 0; h < c.heaps.size(); ++h) {
            d.heaps[h] = c.heaps[h];
        }
        d.internalFlags = c.internalFlags;
        const auto b = Write(d, 0);
        EXPECT_EQ(0, std::memcmp(b.data() + 8 + 24, c.prefs, 4)) << c.name;
        EXPECT_EQ(b[8 + 28], c.prefs[0]) << c.name;
        EXPECT_EQ(At<uint32_t>(b, 8 + 8) & 0x400Fu, c.heapBits) << c.name;
    }
}

TEST(AllocationPrivateData, FlagWordsFromTheInternalFlags) {
    struct Case {
        const char* name;
        uint32_t internalFlags;
        bool isVirtual;
        bool svm;
        uint32_t flagsF; // without heap bits
        uint16_t flagsW;
    } cases[] = {
        {"plain", 0, false, false, 1u << 13, 0x100},
        {"virtual", 0, true, false, 0, 0x100},
        {"pinned", 1u << 0, false, false, (1u << 13) | (1u << 26), 0x100},
        {"CPU-shared backing needs SVM", 1u << 20, false, false, 1u << 13, 0x180},
        {"CPU-shared backing on SVM", 1u << 20, false, true, (1u << 13) | (1u << 26), 0x180},
        {"CPU-visible and shareable", (1u << 18) | (1u << 5), false, false, (1u << 13) | (1u << 29) | (1u << 31),
         0x100},
        {"W bits", (1u << 21) | (1u << 19) | (1u << 29) | (1u << 13), false, false, 1u << 13,
         0x100 | 0x8 | 0x10 | 0x40 | 0x400},
        {"F bits", (1u << 11) | (1u << 12) | (1u << 22) | (1u << 10) | (1u << 9) | (1u << 6) | (1u << 7) | (1u << 2),
         false, false, 0x9DA900, 0x100},
    };
    for (const auto& c : cases) {
        AllocationPrivateDataDesc d = Plain(4096);
        d.internalFlags = c.internalFlags;
        d.isVirtual = c.isVirtual;
        d.svmCapable = c.svm;
        const auto b = Write(d, 0);
        EXPECT_EQ(At<uint32_t>(b, 8 + 8) & ~0x400Fu, c.flagsF) << c.name;
        EXPECT_EQ(At<uint16_t>(b, 8 + 94), c.flagsW) << c.name;
    }
}

TEST(AllocationPrivateData, PriorityClassInFlagsG) {
    const uint32_t classes[6] = {1, 1, 2, 0, 3, 4};
    for (uint32_t p = 0; p < 6; ++p) {
        AllocationPrivateDataDesc d = Plain(4096);
        d.priority = p;
        d.priorityOffset = 7;
        const auto b = Write(d, 0);
        EXPECT_EQ(At<uint32_t>(b, 8 + 20), 0x5u | (((classes[p] << 4) | 7u) << 7)) << p;
    }
}

TEST(AllocationPrivateData, TypedBufferAndSingleRecords) {
    TypedBufferDesc tb{
        32, {Platform::SwizzleZ, Platform::SwizzleY, Platform::SwizzleX, Platform::SwizzleW}, 64, 1, 16, 16, 3, true};
    struct Case {
        const char* name;
        bool newest;
        bool perElement;
        uint32_t records;
    } cases[] = {
        {"newest, per element", true, true, 3},
        {"older, one record", false, false, 1},
    };
    for (const auto& c : cases) {
        AllocationPrivateDataDesc d = Plain(4096);
        d.newestGeneration = c.newest;
        d.internalFlags = InternalFlag::TypedBuffer;
        tb.perElement = c.perElement;
        d.typedBuffer = &tb;
        ASSERT_EQ(PrivateDataRecordCount(d), c.records) << c.name;
        const auto b = Write(d, 0);
        EXPECT_EQ(At<uint32_t>(b, 0), 196 + c.records * 160 + 276) << c.name;
        EXPECT_EQ(At<uint32_t>(b, 4), 0xDu) << c.name;
        EXPECT_EQ(At<uint32_t>(b, 136), c.records) << c.name;
        EXPECT_EQ(At<uint16_t>(b, 148), 1u);
        EXPECT_EQ(At<uint16_t>(b, 150), 0xFFFFu);
        EXPECT_EQ(At<uint32_t>(b, 156), c.perElement ? 3u : 1u);
        for (uint32_t k = 0; k < c.records; ++k) {
            const size_t r = 196 + k * 160;
            EXPECT_EQ(At<uint32_t>(b, r + 0), 160u);
            EXPECT_EQ(At<uint32_t>(b, r + 8), c.newest ? 0u : 9u);
            EXPECT_EQ(At<uint32_t>(b, r + 12), c.perElement ? 2u : 3u);
            EXPECT_EQ(At<uint32_t>(b, r + 16), 21u) << "format 32 with mapping ZYXW";
            EXPECT_EQ(At<uint32_t>(b, r + 36), c.perElement ? 1u : 3u);
            EXPECT_EQ(At<uint32_t>(b, r + 44), k * 16) << c.name << " record " << k;
            EXPECT_EQ(At<uint32_t>(b, r + 84), c.newest ? 0u : 0x800000FEu);
            EXPECT_EQ(At<uint32_t>(b, r + 120), c.newest ? 16u : 0u);
        }
        EXPECT_EQ(At<uint32_t>(b, 196 + c.records * 160), 276u) << "tail after the records";
    }

    AllocationPrivateDataDesc s = Plain(8192);
    s.internalFlags = InternalFlag::Shareable | InternalFlag::SingleRecord;
    const auto b = Write(s, 0);
    EXPECT_EQ(At<uint32_t>(b, 136), 1u);
    EXPECT_EQ(At<uint16_t>(b, 150), 0u);
    EXPECT_EQ(At<uint32_t>(b, 196 + 8), 9u);
    EXPECT_EQ(At<uint32_t>(b, 196 + 20), 8192u);
    EXPECT_EQ(At<uint32_t>(b, 196 + 84), 0x800000FEu);
}

TEST(AllocationPrivateData, DisplayFormatCodes) {
    using namespace Platform;
    const uint8_t xyzw[4] = {SwizzleX, SwizzleY, SwizzleZ, SwizzleW};
    const uint8_t xyz1[4] = {SwizzleX, SwizzleY, SwizzleZ, SwizzleOne};
    const uint8_t zyx1[4] = {SwizzleZ, SwizzleY, SwizzleX, SwizzleOne};
    const uint8_t wzyx[4] = {SwizzleW, SwizzleZ, SwizzleY, SwizzleX};
    EXPECT_EQ(DisplayFormatCode(32, xyzw), 32u);
    EXPECT_EQ(DisplayFormatCode(32, xyz1), 33u);
    EXPECT_EQ(DisplayFormatCode(32, zyx1), 22u);
    EXPECT_EQ(DisplayFormatCode(32, wzyx), 0u) << "no listed mapping";
    EXPECT_EQ(DisplayFormatCode(5, wzyx), 52u);
    EXPECT_EQ(DisplayFormatCode(1, xyzw), 402u);
}

TEST(AllocationPrivateData, TailAndBackingWord) {
    AllocationPrivateDataDesc d = Plain(4096);
    d.internalFlags = InternalFlag::CpuSharedBacking;
    d.svmCapable = true;
    d.createValues[0] = 24;
    d.createValues[1] = 0xAB;
    d.pageDirectoryHandle = 0x77;
    auto b = Write(d, 0);
    EXPECT_EQ(At<uint32_t>(b, 180), 24u | (1u << 8) | (0xABu << 11));
    EXPECT_EQ(At<uint32_t>(b, 196 + 32), 0x77u);
    const uint32_t codes[5] = {0, 1, 2, 4, 0};
    for (uint32_t v = 0; v < 5; ++v) {
        d.createValues[0] = v;
        b = Write(d, 0);
        EXPECT_EQ(At<uint32_t>(b, 196 + 204), codes[v]) << v;
    }
}

TEST(AllocationPrivateData, RefusesWhatDoesNotFit) {
    AllocationPrivateDataDesc d = Plain(4096);
    std::vector<uint8_t> out(PrivateDataSize(d));
    EXPECT_EQ(WriteAllocationPrivateData(d, 0, out.data(), static_cast<uint32_t>(out.size() - 1)),
              Platform::ErrorInvalidValue);
    EXPECT_EQ(WriteAllocationPrivateData(d, 1, out.data(), static_cast<uint32_t>(out.size())),
              Platform::ErrorInvalidValue);
    d.internalFlags = InternalFlag::Shareable | InternalFlag::SingleRecord;
    d.recordSize = 64;
    out.resize(PrivateDataSize(d));
    EXPECT_EQ(WriteAllocationPrivateData(d, 0, out.data(), static_cast<uint32_t>(out.size())),
              Platform::ErrorInvalidValue);
}

TEST(AllocationPrivateData, BlocksCarryTheirChecksums) {
    uint8_t block[64];
    WriteResourcePrivateData(block, 2, true, 536);
    uint32_t stored;
    std::memcpy(&stored, block + 12, 4);
    std::memset(block + 12, 0, 4);
    EXPECT_EQ(PrivateDataChecksum(block), stored);
    EXPECT_EQ(block[8], 0x80);

    WriteAllocationPrivateHeader(block, 1, 472);
    std::memcpy(&stored, block + 20, 4);
    std::memset(block + 20, 0, 4);
    EXPECT_EQ(PrivateDataChecksum(block), stored);
    uint32_t v;
    std::memcpy(&v, block + 4, 4);
    EXPECT_EQ(v, 472u) << "size behind the header sits at the owner's GPU index";
    std::memcpy(&v, block + 16, 4);
    EXPECT_EQ(v, 1u);
}

TEST(AllocationPrivateData, FindsTheBlockOfThisGpu) {
    auto own = [](uint32_t size) {
        std::vector<uint8_t> v(size, 0);
        std::memcpy(v.data(), &size, 4);
        return v;
    };
    auto withHeader = [&](uint32_t gpu, uint32_t size) {
        std::vector<uint8_t> v(64 + size, 0);
        WriteAllocationPrivateHeader(v.data(), gpu, size);
        std::memcpy(v.data() + 64, &size, 4);
        return v;
    };
    const auto plain = own(472);
    const auto h0 = withHeader(0, 472);
    const auto h1 = withHeader(1, 472);
    uint8_t resourceNoHeaders[64], resourceHeaders[64];
    WriteResourcePrivateData(resourceNoHeaders, 1, false, 472);
    WriteResourcePrivateData(resourceHeaders, 0, true, 536);
    const OpenedAllocation plainList[] = {{1, plain.data(), 472}};
    const OpenedAllocation headerList[] = {{1, h0.data(), 536}, {2, h1.data(), 536}};

    struct Case {
        const char* name;
        const void* data;
        uint32_t size;
        const OpenedAllocation* list;
        uint32_t count;
        uint32_t gpu;
        const void* expect;
        uint32_t index;
    } cases[] = {
        {"no resource data", nullptr, 0, plainList, 1, 5, plain.data(), 0},
        {"no resource data, header in front", nullptr, 0, headerList, 2, 5, h0.data() + 64, 0},
        {"headers: second GPU", resourceHeaders, 64, headerList, 2, 1, h1.data() + 64, 1},
        {"headers: unknown GPU", resourceHeaders, 64, headerList, 2, 3, nullptr, 0},
        {"single GPU, same index", resourceNoHeaders, 64, plainList, 1, 1, plain.data(), 0},
        {"single GPU, other index", resourceNoHeaders, 64, plainList, 1, 0, nullptr, 0},
        {"resource data too short", resourceNoHeaders, 32, plainList, 1, 1, nullptr, 0},
        {"no allocations", nullptr, 0, plainList, 0, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        uint32_t index = 99;
        EXPECT_EQ(FindAllocationPrivateData(c.data, c.size, c.list, c.count, c.gpu, &index), c.expect) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

} // namespace
