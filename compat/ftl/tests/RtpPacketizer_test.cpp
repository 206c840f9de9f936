// The media datagrams of one stream: a unit that fits goes whole, one byte
// more is fragmented; sequence numbers, clock and marker.
#include "../src/RtpPacketizer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using ftl::Datagram;
using ftl::RtpPacketizer;

// With 100 bytes at most and a 12-byte header, 88 remain for the payload.
constexpr size_t kMax = 100, kRoom = kMax - RtpPacketizer::kHeaderSize;

// The length must be at least 1, because the first byte is overwritten with the unit header.
std::vector<uint8_t> Unit(size_t length) {
    std::vector<uint8_t> u(length);
    std::iota(u.begin(), u.end(), uint8_t{0});
    u[0] = 0x65; // a key-frame slice with its priority bits
    return u;
}

TEST(RtpPacketizer, AUnitThatFitsGoesWholeAndOneByteMoreIsFragmented) {
    struct Case {
        size_t length;
        size_t datagrams;
    };
    // A fragment spends 2 of its 88 payload bytes on the indicator and the fragment header,
    // leaving 86. The unit's own header byte travels in those two, so two fragments hold 1 + 2 *
    // 86 = 173 bytes, and 174 need a third.
    const Case cases[] = {{1, 1}, {kRoom, 1}, {kRoom + 1, 2}, {1 + 2 * (kRoom - 2), 2}, {2 + 2 * (kRoom - 2), 3}};
    for (const Case& c : cases) {
        // A new packetizer for each case starts its sequence at 0, so the number must equal the
        // index.
        RtpPacketizer p(96, 7, 90000, kMax);
        const std::vector<uint8_t> unit = Unit(c.length);
        const std::vector<Datagram> out = p.Nal(unit.data(), unit.size(), 0, true);
        ASSERT_EQ(out.size(), c.datagrams) << c.length;
        std::vector<uint8_t> rebuilt;
        for (size_t i = 0; i < out.size(); ++i) {
            const Datagram& d = out[i];
            EXPECT_LE(d.size(), kMax);
            EXPECT_EQ(d[2] << 8 | d[3], static_cast<int>(i)) << "sequence";
            EXPECT_EQ((d[1] & 0x80) != 0, i + 1 == out.size()) << "marker only on the last";
            if (out.size() == 1) {
                rebuilt.assign(d.begin() + 12, d.end());
                continue;
            }
            EXPECT_EQ(d[12], 0x60 | 28) << "indicator keeps the unit's priority bits";
            // 0x80 marks the first fragment, 0x40 the last, and the low bits carry the unit type
            // 5.
            EXPECT_EQ(d[13], (i == 0 ? 0x80 : 0) | (i + 1 == out.size() ? 0x40 : 0) | 5);
            // Joins the header again: 0x7C gives 0x60, the fragment header gives 5, together 0x65.
            if (i == 0) rebuilt.push_back(static_cast<uint8_t>((d[12] & 0xE0) | (d[13] & 0x1F)));
            rebuilt.insert(rebuilt.end(), d.begin() + 14, d.end());
        }
        EXPECT_EQ(rebuilt, unit) << c.length;
    }
}

TEST(RtpPacketizer, TheClockCountsAtTheStreamsRateAndWraps) {
    RtpPacketizer video(96, 1, 90000, kMax), audio(97, 2, 48000, kMax);
    EXPECT_EQ(video.ClockAt(0), 0u);
    EXPECT_EQ(video.ClockAt(1000000), 90000u);
    // 2999.97 ticks, cut down and not rounded.
    EXPECT_EQ(video.ClockAt(33333), 2999u);
    EXPECT_EQ(audio.ClockAt(20000), 960u);
    // Times before zero wrap modulo 2^32.
    EXPECT_EQ(video.ClockAt(-1000000), static_cast<uint32_t>(-90000));
    // 2^32 ticks at 90 kHz: the clock is back at 0.
    EXPECT_EQ(video.ClockAt(4294967296LL * 1000000 / 90000 + 1), 0u);
    const uint8_t opus[3] = {1, 2, 3};
    const Datagram d = audio.Whole(opus, 3, 20000, false);
    ASSERT_EQ(d.size(), 15u);
    EXPECT_EQ(d[1], 97);
    EXPECT_EQ(uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7], 960u);
    EXPECT_EQ(d[11], 2);
}

} // namespace
