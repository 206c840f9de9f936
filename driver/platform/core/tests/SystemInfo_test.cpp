/*
 * Feeds QuerySystemInfo a scripted processor through the SystemQueries interface and compares the
 * resulting CpuInfo with fixed answers. FakeCpu takes a vendor text, a leaf 1 value and the
 * highest extended leaf, which steer CPU typing and the brand text; its counts, memory and cache
 * masks are constants. The last test passes no queries object and asks the real host, so it can
 * check just loose conditions.
 */
#include "core/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Platform;

// A processor described by its identification leaves.
class FakeCpu final : public SystemQueries {
public:
    FakeCpu(const char* vendor, uint32_t leaf1Eax, uint32_t maxExtended)
        : leaf1Eax_(leaf1Eax), maxExtended_(maxExtended) {
        // Twelve bytes are copied without a terminator, so the argument must have at least twelve
        // characters.
        std::memcpy(vendor_, vendor, 12);
    }
    void Cpuid(uint32_t leaf, uint32_t r[4]) override {
        r[0] = r[1] = r[2] = r[3] = 0;
        if (leaf == 0) {
            // CPUID leaf 0 spreads the vendor text over EBX, EDX, ECX in that order, hence indices
            // 1, 3, 2. "GenuineIntel" becomes "Genu", "ineI" and "ntel".
            std::memcpy(&r[1], vendor_ + 0, 4);
            std::memcpy(&r[3], vendor_ + 4, 4);
            std::memcpy(&r[2], vendor_ + 8, 4);
        } else if (leaf == 1) {
            r[0] = leaf1Eax_;
        } else if (leaf == 0x80000000) {
            r[0] = maxExtended_;
        } else if (leaf >= 0x80000002 && leaf <= 0x80000004) {
            // One letter per leaf, A to C, makes a swapped or skipped leaf visible in the brand.
            std::memset(r, 'A' + (leaf - 0x80000002), 16);
        }
    }
    uint32_t LogicalProcessorCount() override { return 8; }
    Result PhysicalCoreCount(uint32_t* count) override {
        *count = 4;
        return Success;
    }
    Result TotalPhysicalMemory(uint64_t* bytes) override {
        *bytes = uint64_t{16} << 30;
        return Success;
    }
    Result L3CacheMasks(uint32_t masks[4], uint32_t* count) override {
        masks[0] = 0x0F;
        masks[1] = 0xF0;
        *count = 2;
        return Success;
    }

private:
    char vendor_[12];
    uint32_t leaf1Eax_;
    uint32_t maxExtended_;
};

// Eax(15, 0, 8) gives 0x00800F00. Nothing is masked, so a family or model above 15 would spill
// into the next field.
uint32_t Eax(uint32_t family, uint32_t model, uint32_t extFamily) { return family << 8 | model << 4 | extFamily << 20; }

TEST(QuerySystemInfo, CpuTypeFromVendorAndFamily) {
    struct Case {
        const char* vendor;
        uint32_t eax;
        uint32_t type;
    };
    // Family 15 needs the extended family to decide: 0, 8 and 2 give three different results.
    // Family 5 with another vendor shows that the vendor is checked too.
    const Case cases[] = {
        {"AuthenticQvx", Eax(5, 2, 0), CpuType::QvxK5},    {"AuthenticQvx", Eax(5, 5, 0), CpuType::QvxK6},
        {"AuthenticQvx", Eax(5, 9, 0), CpuType::QvxK6_3},  {"AuthenticQvx", Eax(6, 0, 0), CpuType::QvxK7},
        {"AuthenticQvx", Eax(15, 0, 0), CpuType::QvxK8},   {"AuthenticQvx", Eax(15, 0, 8), CpuType::QvxK17},
        {"AuthenticQvx", Eax(15, 0, 2), CpuType::Unknown}, {"GenuineIntel", Eax(5, 0, 0), CpuType::IntelOld},
        {"GenuineIntel", Eax(15, 0, 0), CpuType::IntelP4}, {"GenuineIntel", Eax(6, 0, 0), CpuType::Unknown},
        {"OtherVendorX", Eax(5, 0, 0), CpuType::Unknown},
    };
    for (const Case& c : cases) {
        FakeCpu cpu(c.vendor, c.eax, 0x80000008);
        CpuInfo info = {};
        ASSERT_EQ(QuerySystemInfo(&info, cpu), Success);
        EXPECT_EQ(info.cpuType, c.type) << c.vendor << " " << std::hex << c.eax;
        EXPECT_STREQ(info.vendor, c.vendor);
    }
}

TEST(QuerySystemInfo, FillsCountsMemoryAndCacheMasks) {
    FakeCpu cpu("AuthenticQvx", Eax(15, 0, 8), 0x80000008);
    CpuInfo info = {};
    ASSERT_EQ(QuerySystemInfo(&info, cpu), Success);
    EXPECT_EQ(info.logicalProcessorCount, 8u);
    EXPECT_EQ(info.physicalCoreCount, 4u);
    EXPECT_EQ(info.totalPhysicalMemoryMiB, 16384u);
    EXPECT_EQ(info.l3CacheMasks[0], 0x0Fu);
    EXPECT_EQ(info.l3CacheMasks[1], 0xF0u);
    // Sixteen letters from the first brand leaf and one from the second prove that the leaves join
    // without a gap.
    EXPECT_EQ(std::string(info.brand).substr(0, 17), "AAAAAAAAAAAAAAAAB");
}

TEST(QuerySystemInfo, WithoutBrandLeavesIsUnavailable) {
    // The highest extended leaf lies just below 0x80000002, where the brand text starts.
    FakeCpu cpu("AuthenticQvx", Eax(6, 0, 0), 0x80000001);
    CpuInfo info = {};
    EXPECT_EQ(QuerySystemInfo(&info, cpu), ErrorUnavailable);
}

TEST(QuerySystemInfo, HostAnswers) {
    CpuInfo info = {};
    const Result result = QuerySystemInfo(&info);
    ASSERT_TRUE(result == Success || result == ErrorUnavailable);
    if (result == Success) {
        EXPECT_GT(info.logicalProcessorCount, 0u);
        EXPECT_GT(info.totalPhysicalMemoryMiB, 0u);
    }
}

} // namespace
