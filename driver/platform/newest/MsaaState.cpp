/*
 * Turns a multisample description into a ready run of register packets, and packs sample order and
 * positions into register words. The constructor works out the main register values first, then
 * writes the packets one after another through a cursor into image_ and keeps their length in
 * imageDwords_. The two packing functions work only on their arguments.
 */
#include "newest/MsaaState.h"

#include "newest/Packets.h"
#include "newest/Settings.h"

namespace Ardo4 {

using ::Platform::ContextRegBase;
using ::Platform::Type3Header;
using Info = GfxIp::MsaaStateCreateInfo;

namespace {

constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t EventFlushSampleState = 0x12;

} // namespace

// Rounds down, and answers 0 for 0 as well as for 1, so a count left at 0 acts as one sample.
uint32_t MsaaState::Log2(uint32_t value) {
    uint32_t log = 0;
    while (value > 1) {
        value >>= 1;
        ++log;
    }
    return log;
}

MsaaState::MsaaState(const Info& createInfo, const Settings& settings, uint32_t chipRegister)
    : log2CoverageSamples_(Log2(createInfo.values[Info::CoverageSamples])),
      sampleMask_(createInfo.values[Info::SampleMask]),
      pixelShaderSamples_(createInfo.values[Info::PixelShaderSamples]), log2SamplesC_(Log2(createInfo.samplesC)) {
    const uint32_t* v = createInfo.values;
    // A register holds 16 samples per pixel; a larger count has no more.
    const uint32_t samples = 1u << (log2CoverageSamples_ < 4 ? log2CoverageSamples_ : 4);
    // Replicate the pixel's samples over the register's 16 bits per pixel.
    uint32_t mask = sampleMask_ & ((1u << samples) - 1);
    // Each pass doubles the pattern: 4 samples with mask 0x5 give 0x55, then 0x5555.
    for (uint32_t width = samples; width < 16; width *= 2) {
        mask |= mask << width;
    }
    uint32_t maskRegister = (mask & 0xFFFFu) | mask << 16;
    // With one sample the replicated mask is either 0 or 0xFFFF; the setting narrows the latter to
    // bit 0 of each half.
    if (settings.h2042380720 && log2CoverageSamples_ == 0 && mask != 0) {
        maskRegister = 0x00010001;
    }
    uint32_t sampleConfig = 0x00170000;
    uint32_t a2f8 = 0;
    if (v[Info::CoverageSamples] > 1) {
        const uint32_t colorLog = Log2(v[Info::ColorTargetSamples]);
        // The last field is a difference cut to three bits: 8 colour samples against 2 give 3 - 1
        // = 2.
        sampleConfig |= Log2(v[Info::DepthStencilSamples]) | Log2(v[Info::PixelShaderSamples]) << 4 | colorLog << 8 |
                        Log2(v[Info::AlphaToCoverageSamples]) << 12 | ((colorLog - Log2(v[Info::SamplesB])) & 7u) << 24;
        a2f8 |= (Log2(v[Info::SamplesA]) & 7u) << 20;
    }
    uint32_t a313 = 0x00100000;
    if ((createInfo.flags & 1u) != 0) {
        // Has to follow the sample fields, as it replaces the difference written at bit 24.
        sampleConfig = (sampleConfig & ~(3u << 24 | 1u << 27)) | 1u << 26;
        a2f8 |= 1u << 4;
        a313 = 0x01C00441;
    }

    uint32_t* p = image_;
    // Leaves the cursor at the first value; exactly count values must follow.
    auto context = [&p](uint32_t reg, uint32_t count) {
        p[0] = Type3Header(OpSetContextReg, count + 1);
        p[1] = reg - ContextRegBase;
        p += 2;
    };
    context(0xA201, 1);
    *p++ = sampleConfig;
    context(0xA30E, 2);
    *p++ = maskRegister;
    *p++ = maskRegister;
    context(0xA292, 1);
    *p++ = (samples > 1 ? 1u : 0u) | 0x22u;
    context(0xA2DC, 1);
    *p++ = 1u | (createInfo.altDetailMode != 0 ? 0xAA00u : 0x18700u);
    context(chipRegister, 1);
    *p++ = createInfo.chipValue;
    auto rmw = [&p](uint32_t reg, uint32_t mask, uint32_t data) {
        p[0] = Type3Header(OpContextRegRmw, 3);
        p[1] = reg - ContextRegBase;
        p[2] = mask;
        p[3] = data;
        p += 4;
    };
    rmw(0xA2F8, 0xF3FE1FF8, a2f8);
    rmw(0xA313, 0xFFDFFFDF, a313);
    p[0] = Type3Header(OpEventWrite, 1);
    p[1] = EventFlushSampleState;
    p += 2;
    // The packets above come to 26 dwords; image_ needs room for any that are added.
    imageDwords_ = static_cast<uint32_t>(p - image_);
}

void MsaaState::ComputeSampleOrder(const int32_t (*offsets)[2], uint32_t sampleCount, uint32_t out[2]) {
    const uint32_t k = sampleCount < 1 ? 1 : (sampleCount > 16 ? 16 : sampleCount);
    uint32_t distance[16];
    for (uint32_t i = 0; i < k; ++i) {
        // Unsigned arithmetic: far offsets wrap instead of overflowing.
        const uint32_t x = static_cast<uint32_t>(offsets[i][0]);
        const uint32_t y = static_cast<uint32_t>(offsets[i][1]);
        distance[i] = x * x + y * y;
    }
    uint32_t order[16];
    for (uint32_t rank = 0; rank < k; ++rank) {
        uint32_t best = 0;
        for (uint32_t i = 1; i < k; ++i) {
            if (distance[i] < distance[best]) {
                best = i;
            }
        }
        order[rank] = best;
        // Takes the sample out of the later ranks. The strict comparison above gives ties to the
        // lower index.
        distance[best] = 0xFFFFFFFF;
    }
    out[0] = 0;
    out[1] = 0;
    for (uint32_t e = 0; e < 16; ++e) {
        // A count that is no power of two repeats its order from the start.
        const uint32_t entry = order[(e & (k - 1)) % k];
        // Four bits a rank, eight ranks a word: two samples in the order 1, 0 give 0x01010101 in
        // both words.
        out[e / 8] |= entry << (4 * (e % 8));
    }
}

void MsaaState::PackSamplePositions(const int32_t (*pattern)[16][2], uint32_t sampleCount, uint32_t out[16]) {
    const uint32_t k = sampleCount > 16 ? 16 : sampleCount;
    for (uint32_t pixel = 0; pixel < 4; ++pixel) {
        for (uint32_t j = 0; j < k; ++j) {
            const uint32_t x = static_cast<uint32_t>(pattern[pixel][j][0]) & 0xFu;
            const uint32_t y = static_cast<uint32_t>(pattern[pixel][j][1]) & 0xFu;
            // One byte a sample, x in the low half: x = -2, y = 3 packs to 0x3E. Sample 5 of pixel
            // 1 lands in word 5, byte 1. The bits are ORed in, so out must be zeroed beforehand.
            out[4 * pixel + j / 4] |= (x | y << 4) << (8 * (j & 3u));
        }
    }
}

} // namespace Ardo4
