/*
 * Builds the adapter header and the two per-GPU blocks from a small description and checks chosen
 * byte offsets, sizes and checksums. The offsets are the layout being pinned, so moving a field
 * must fail here.
 */
#include "AdapterInfo.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Copies the bytes out, so offsets that are not multiples of four, such as 14, can be read.
uint32_t At(const std::vector<uint8_t>& v, size_t offset) {
    uint32_t d;
    std::memcpy(&d, v.data() + offset, 4);
    return d;
}

// The first GPU's vendor is left at its default, which the tests expect to be 0x1EB5.
kmt::AdapterDesc TwoGpus() {
    kmt::AdapterDesc a;
    a.gpus.resize(2);
    a.gpus[0].familyId = 143;
    a.gpus[0].revisionId = 40;
    a.gpus[1].vendorId = 0x8086;
    return a;
}

TEST(AdapterInfo, HeaderCarriesCountsVendorsAndAValidChecksum) {
    const auto h = kmt::BuildHeader(TwoGpus());
    ASSERT_EQ(h.size(), 2400u);
    EXPECT_EQ(At(h, 8), 2u);
    EXPECT_EQ(At(h, 12) & 0xFFFF, 0x1EB5u);
    // Vendor ids are 16 bits wide and two bytes apart, hence the mask.
    EXPECT_EQ(At(h, 14) & 0xFFFF, 0x8086u);
    EXPECT_EQ(At(h, 2224), 0x2000u);
    EXPECT_EQ(At(h, 2220), kmt::XorIndexChecksum(h.data(), 2400, 2220));
}

TEST(AdapterInfo, BadChecksumAdapterIsOffByOne) {
    auto a = TwoGpus();
    a.badChecksum = true;
    const auto h = kmt::BuildHeader(a);
    EXPECT_EQ(At(h, 2220), kmt::XorIndexChecksum(h.data(), 2400, 2220) + 1);
}

TEST(AdapterInfo, ChecksumIsTheSumOfDwordsXorTheirIndex) {
    // d = {5, 0 (checksum), 7}: (5^0) + (0^1) + (7^2) = 5 + 1 + 5.
    const uint32_t d[3] = {5, 0xFFFFFFFF, 7};
    // Offset 4 is the checksum's own slot; its 0xFFFFFFFF counts as 0, so a stored checksum does
    // not change the result.
    EXPECT_EQ(kmt::XorIndexChecksum(reinterpret_cast<const uint8_t*>(d), 12, 4), 11u);
}

TEST(AdapterInfo, BlocksCarryIdentityRangeAndInterface) {
    auto a = TwoGpus();
    a.gpuVa = false;
    a.gpus[0].gpuType = 2;
    const auto b1 = kmt::BuildBlock1(a, a.gpus[0]);
    const auto b2 = kmt::BuildBlock2(a, a.gpus[0]);
    ASSERT_EQ(b1.size(), 608u);
    ASSERT_EQ(b2.size(), 14848u);
    EXPECT_EQ(b1[500] & 0x80, 0);
    EXPECT_EQ(At(b2, 2564), 143u);
    EXPECT_EQ(At(b2, 2568), 40u);
    EXPECT_EQ(At(b2, 2576), 0x1EB5u);
    EXPECT_EQ(At(b2, 2184), 2u); // the GPU type
    EXPECT_EQ(At(b2, 11808), kmt::XorIndexChecksum(b2.data(), 14848, 11808));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b2.data() + 12584)).back(), '\\');
}

} // namespace
