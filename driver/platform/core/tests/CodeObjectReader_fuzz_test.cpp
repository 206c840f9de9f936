// Mutated code objects through the reader: whatever the bytes, it answers 0,
// -4 or -89, reads nothing outside the image (each image sits in a block of
// exactly its size, so the sanitizer build catches a stray read) and frees
// all it took.
#include "CodeObjectWriter.h"
#include "TestDoubles.h"

#include "core/CodeObjectReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace Platform;

std::vector<uint8_t> Seed(uint32_t variant) {
    PlatformTest::CodeObjectWriter w;
    w.text.resize(64 + 64 * (variant % 3));
    w.data.assign(16, 1);
    for (uint32_t i = 0; i < 6; ++i) {
        w.AddRegister(0x2C00 + i * 3, i);
        w.AddMetadata(i * 15, i);
    }
    w.AddSymbol("_raruri_ps_main", ".text", 0, 64);
    w.AddSymbol("_raruri_vs_main", ".text", 0, 32);
    w.AddSymbol("_raruri_ps_shdr_intrl_tbl", ".data", 0, 16);
    w.textSegment = (variant & 1) != 0;
    if ((variant & 2) != 0) {
        w.AddRelaData({{0, 12, 1, 8}});
    }
    return w.Build();
}

void Mutate(std::mt19937& rng, std::vector<uint8_t>* image) {
    const uint32_t edits = 1 + rng() % 6;
    for (uint32_t e = 0; e < edits && !image->empty(); ++e) {
        const size_t at = rng() % image->size();
        switch (rng() % 6) {
        case 0: (*image)[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: (*image)[at] = static_cast<uint8_t>(rng()); break;
        case 2: {
            // A plausible field value: a small number, a size, or all ones.
            const uint32_t values[] = {0, 1, 2, 0xFF, 0x7FFFFFFF, 0xFFFFFFFF, static_cast<uint32_t>(image->size())};
            const uint32_t v = values[rng() % 7];
            const size_t n = std::min<size_t>(4, image->size() - at);
            std::memcpy(image->data() + at, &v, n);
            break;
        }
        case 3: image->resize(rng() % (image->size() + 1)); break;
        case 4: // the header's section and program tables
            if (image->size() >= 64) {
                const size_t field = 32 + (rng() % 16) * 2;
                (*image)[field] = static_cast<uint8_t>(rng());
            }
            break;
        default: (*image)[at] = 0; break;
        }
    }
}

TEST(CodeObjectReaderFuzz, MutatedImagesAreReadOrRefusedWithinTheirBounds) {
    std::mt19937 rng(20261217);
    TestDoubles::CountingAllocator counting;
    const AllocCallbacks callbacks = counting.Callbacks();
    const std::vector<uint8_t> seeds[] = {Seed(0), Seed(1), Seed(2), Seed(3)};
    uint32_t accepted = 0;
    for (int round = 0; round < 30000; ++round) {
        std::vector<uint8_t> bytes = seeds[round % 4];
        Mutate(rng, &bytes);
        std::unique_ptr<uint8_t[]> image(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
        std::memcpy(image.get(), bytes.data(), bytes.size());
        {
            CodeObjectReader reader(&callbacks);
            const Result r = reader.Parse(image.get(), bytes.size());
            ASSERT_TRUE(r == Success || r == ErrorBadCodeObject || r == ErrorOutOfMemory) << r << " round " << round;
            if (r == Success) {
                ++accepted;
                // What was accepted can be read back.
                for (uint32_t k = 0; k < PipelineSymbolKindCount; ++k) {
                    reader.Symbol(k);
                }
                uint32_t v = 0;
                for (uint32_t id = 0; id < MetadataIdCount; ++id) {
                    reader.MetadataValue(id, &v);
                }
            }
        }
        ASSERT_EQ(counting.Outstanding(), 0u) << "round " << round;
    }
    EXPECT_GT(accepted, 0u) << "some mutations leave an acceptable object";
}

} // namespace
