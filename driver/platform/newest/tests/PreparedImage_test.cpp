// Prepared images through the register filter: every kind of packet, in
// shadows of every state, must come out as the filter's reading of each part
// in turn gives it (the same words, shadow, marks and answer).
#include "newest/PreparedImage.h"
#include "newest/RegisterFilter.h"

#include "core/Pm4Packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Ardo4::PreparedImage;
using Ardo4::RegisterFilter;
using Platform::Type3Header;
using Words = std::vector<uint32_t>;
using Parts = std::vector<Words>;

Words Single(uint32_t opcode, uint32_t offset, uint32_t value, uint32_t low = 0) {
    return {Type3Header(opcode, 2) | low, offset, value};
}

Words Set(uint32_t opcode, uint32_t offset, const Words& values) {
    Words p = {Type3Header(opcode, static_cast<uint32_t>(values.size()) + 1), offset};
    p.insert(p.end(), values.begin(), values.end());
    return p;
}

Words Join(std::initializer_list<Words> packets) {
    Words all;
    for (const Words& p : packets) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Registers the images below write: few, so that random values repeat.
constexpr uint32_t kContextOffsets[] = {0x1C3, 0x1C4, 0x1C5, 0x2D5, 0x300, 0x2FB, 0x095};
constexpr uint32_t kShOffsets[] = {0x48, 0x49, 0x4A, 0x4D, 0x46};

// Images of every step kind, values drawn from a few so that registers keep
// or change their values from one write to the next.
Parts RandomParts(std::mt19937& rng) {
    const auto value = [&rng] { return static_cast<uint32_t>(rng() % 3); };
    const auto context = [&rng] { return kContextOffsets[rng() % 7]; };
    const auto sh = [&rng] { return kShOffsets[rng() % 5]; };
    const auto packet = [&]() -> Words {
        switch (rng() % 14) {
        case 0:
        case 1:
        case 2: return Single(0x69, context(), value());
        case 3:
        case 4: return Single(0x76, sh(), value(), rng() % 2);
        // Indexed offsets keep their upper bits.
        case 5: return Single(0x69, 0x20000000u | context(), value());
        case 6: return Set(0x69, 0x1C3, {value(), value(), value()});
        case 7: return Set(0x76, 0x48, {value(), value(), value(), value()});
        case 8: return {Type3Header(0x51, 3), context(), 0xFFu, value()};
        // Outside the shadows, and a read-modify-write too short to judge.
        case 9: return rng() % 2 == 0 ? Single(0x69, 0x390, value()) : Words{Type3Header(0x51, 1), 0x300};
        case 10: return {Type3Header(0x46, 1), 0x12};
        // The shadow's view changes behind its back: loads, a call.
        case 11: return {Type3Header(0x61, 4), 0x1000, 0, 0x1C3, 2};
        case 12: return {Type3Header(0x5F, 4), 0x1000, 0, 0x48, 1};
        default: return {Type3Header(0x3F, 3), 0x1000, 0, 16};
        }
    };
    Parts parts(1 + rng() % 4);
    for (Words& part : parts) {
        for (uint32_t n = rng() % 7; n > 0; --n) {
            const Words p = packet();
            part.insert(part.end(), p.begin(), p.end());
        }
    }
    if (rng() % 5 == 0) {
        // A last packet that runs past its part's end.
        parts.back().push_back(Type3Header(0x69, 4));
        parts.back().push_back(0x1C3);
    }
    return parts;
}

struct Twins {
    std::unique_ptr<RegisterFilter> prepared = std::make_unique<RegisterFilter>();
    std::unique_ptr<RegisterFilter> plain = std::make_unique<RegisterFilter>();

    Twins() {
        static const uint32_t always[] = {0xA1C5, 0x2C49};
        static const Ardo4::UnfilteredRegisters info = {always, 2};
        prepared->Reset(&info, 0);
        plain->Reset(&info, 0);
    }
    // The parts through each filter, which must agree in their words,
    // answer, marks and shadows; answers the prepared write's answer.
    bool Write(const Parts& parts) {
        PreparedImage image;
        for (const Words& part : parts) {
            EXPECT_TRUE(image.Append(part.data(), static_cast<uint32_t>(part.size())));
        }
        Words outPrepared(image.Dwords() + 1, 0xDEADBEEFu);
        bool lastChanged = false;
        uint32_t* end = prepared->WritePrepared(image, outPrepared.data(), &lastChanged);
        outPrepared.resize(static_cast<size_t>(end - outPrepared.data()));

        Words outPlain;
        bool plainChanged = false;
        for (const Words& part : parts) {
            Words out(part.size());
            auto dwords = static_cast<uint32_t>(part.size());
            plainChanged = plain->ObserveCommands(part.data(), out.data(), &dwords);
            outPlain.insert(outPlain.end(), out.begin(), out.begin() + dwords);
        }
        EXPECT_EQ(outPrepared, outPlain);
        EXPECT_EQ(lastChanged, plainChanged);
        EXPECT_EQ(prepared->changed, plain->changed);
        EXPECT_EQ(std::memcmp(prepared->ShEntries(), plain->ShEntries(),
                              sizeof(Ardo4::ShadowEntry) * RegisterFilter::ShRegisterCount),
                  0);
        EXPECT_EQ(std::memcmp(prepared->ContextEntries(), plain->ContextEntries(),
                              sizeof(Ardo4::ShadowEntry) * RegisterFilter::ContextRegisterCount),
                  0);
        return lastChanged;
    }
};

TEST(PreparedImage, WritesWhatTheFilterWritesOfEachPartInTurn) {
    std::mt19937 rng(11);
    for (int sequence = 0; sequence < 60; ++sequence) {
        Twins twins;
        // A few images, written again and again in random order, so each
        // meets shadows its own and the others' writes left.
        std::vector<Parts> images;
        for (int k = 0; k < 3; ++k) {
            images.push_back(RandomParts(rng));
        }
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(testing::Message() << "sequence " << sequence << ", round " << round);
            twins.Write(images[rng() % images.size()]);
            if (rng() % 4 == 0) {
                twins.prepared->changed = 0;
                twins.plain->changed = 0;
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST(PreparedImage, TheChangeReportedIsTheLastPartsAlone) {
    const struct {
        const char* name;
        Parts parts;
        bool lastChanged;
    } cases[] = {
        {"an unchanged last part hides earlier changes", {Single(0x69, 0x1C3, 5), Single(0x69, 0x1C4, 6)}, false},
        {"a changed last part", {Single(0x69, 0x1C4, 6), Single(0x69, 0x1C3, 7)}, true},
        {"an empty last part", {Single(0x69, 0x1C3, 8), {}}, false},
        {"SH registers are no context change", {Single(0x69, 0x1C3, 9), Single(0x76, 0x48, 9)}, false},
        {"a read-modify-write of an unknown register goes out", {{}, {Type3Header(0x51, 3), 0x300, 0xFF, 1}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Twins twins;
        // 0x1C4 holds 6 already, so the writes of 6 to it drop.
        twins.Write({Single(0x69, 0x1C4, 6)});
        EXPECT_EQ(twins.Write(c.parts), c.lastChanged);
    }
}

TEST(PreparedImage, PacketsAtTheShadowsEndsAreJudgedAsTheFilterJudgesThem) {
    // A packet that reaches the last register of its shadow is filtered;
    // one that reaches past it goes out as it is and leaves the shadows as
    // they were. Each is written twice, the second time onto what the first
    // left.
    constexpr uint32_t kContext = RegisterFilter::ContextRegisterCount;
    constexpr uint32_t kSh = RegisterFilter::ShRegisterCount;
    const struct {
        const char* name;
        Words packet;
    } cases[] = {
        {"context registers up to the last", Set(0x69, kContext - 2, {1, 2})},
        {"context registers one past the last", Set(0x69, kContext - 2, {1, 2, 3})},
        {"SH registers up to the last", Set(0x76, kSh - 2, {1, 2})},
        {"SH registers one past the last", Set(0x76, kSh - 2, {1, 2, 3})},
        {"the last context register alone", Single(0x69, kContext - 1, 4)},
        {"the first past the context registers alone", Single(0x69, kContext, 4)},
        {"the last SH register alone", Single(0x76, kSh - 1, 4)},
        {"the first past the SH registers alone", Single(0x76, kSh, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Twins twins;
        twins.Write({c.packet});
        twins.Write({c.packet});
    }
}

TEST(PreparedImage, ARunOfSinglesAsLongAsTheImageHoldsLosesNone) {
    // The image full of single writes of one kind makes one run, judged
    // whole before any write goes out: every answer, the last one's too,
    // must reach the output.
    Words run;
    for (uint32_t k = 0; k < PreparedImage::CapacitySingles; ++k) {
        const Words p = Single(0x69, 0x200 + k, k);
        run.insert(run.end(), p.begin(), p.end());
    }
    ASSERT_EQ(run.size(), PreparedImage::CapacityDwords);
    Twins twins;
    EXPECT_TRUE(twins.Write({run}));
    // Only the last register changes: it alone goes out.
    run.back() = 1000;
    EXPECT_TRUE(twins.Write({run}));
    EXPECT_FALSE(twins.Write({run}));
}

TEST(PreparedImage, AppendStopsAtItsCapacity) {
    // Single writes fill it exactly; one dword more does not fit and leaves
    // the image as it was.
    Words full;
    while (full.size() + 3 <= PreparedImage::CapacityDwords) {
        const Words p = Single(0x69, 0x100 + static_cast<uint32_t>(full.size()) / 3, 1);
        full.insert(full.end(), p.begin(), p.end());
    }
    // One-dword packets (not type 3) make up the rest.
    while (full.size() < PreparedImage::CapacityDwords) {
        full.push_back(0x80000000u);
    }
    auto image = std::make_unique<PreparedImage>();
    ASSERT_TRUE(image->Append(full.data(), static_cast<uint32_t>(full.size() - 1)));
    ASSERT_TRUE(image->Append(full.data(), 1));
    EXPECT_EQ(image->Dwords(), PreparedImage::CapacityDwords);
    const uint32_t steps = image->StepCount();
    EXPECT_FALSE(image->Append(full.data(), 1));
    EXPECT_EQ(image->Dwords(), PreparedImage::CapacityDwords);
    EXPECT_EQ(image->StepCount(), steps);

    image->Clear();
    EXPECT_TRUE(image->Append(full.data(), static_cast<uint32_t>(full.size())));
    EXPECT_FALSE(image->Append(full.data(), 1));
}

} // namespace
