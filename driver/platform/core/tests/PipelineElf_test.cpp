#include "core/PipelineElf.h"

#include "FlakyAllocator.h"
#include "PipelineElfImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace Platform;
using PlatformTest::PipelineElfImage;
using TestDoubles::FlakyAllocator;

// Parses from a block of exactly the image's size, so that a read past it is
// caught by the sanitizer build.
Result ParseExact(PipelineElf* elf, const std::vector<uint8_t>& bytes, uint64_t* total = nullptr) {
    static std::unique_ptr<uint8_t[]> keep;
    keep.reset(new uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(keep.get(), bytes.data(), bytes.size());
    return elf->Parse(keep.get(), bytes.size(), total);
}

TEST(PipelineElf, SectionsAreFoundByNameWithTheirDataAndTheTotalSize) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    {
        PipelineElf elf(&cb, AllocPlatformChain, 0x2E02);
        PipelineElfImage image = PlatformTest::SamplePipelineImage();
        image.sections.push_back({".ombrix", std::vector<uint8_t>(8, 0x33)});
        const std::vector<uint8_t> bytes = image.Build();
        std::vector<uint8_t> stored = bytes;
        uint64_t total = 0;
        ASSERT_EQ(elf.Parse(stored.data(), stored.size(), &total), Success);
        EXPECT_EQ(flaky.LastKind(), 0x2E02u) << "the records' kind";
        EXPECT_EQ(elf.SectionCount(), 6u) << "five names and the name table; the repeat is not kept";
        // 52 + 7 section headers x 40 + data (24 + 4 + 100 + 0 + 4 + 8 + names).
        const uint64_t names = 1 + 11 + 15 + 8 + 6 + 15 + 8 + 10;
        EXPECT_EQ(total, 52u + 7 * 40 + 24 + 4 + 100 + 4 + 8 + names);
        const PipelineElfSection* ombrix = elf.FindSection(".ombrix");
        ASSERT_NE(ombrix, nullptr);
        EXPECT_EQ(ombrix->Size(), 100u) << "a repeated name keeps its first section";
        EXPECT_EQ(ombrix->data, stored.data() + ombrix->Offset());
        EXPECT_EQ(ombrix->data[99], 0x22);
        EXPECT_EQ(elf.FindSection(".scpc")->Size(), 0u);
        EXPECT_EQ(elf.FindSection(".missing"), nullptr);
        EXPECT_STREQ(elf.NameTable().name, ".shstrtab");
        EXPECT_EQ(elf.NameTable().Type(), 3u);
        EXPECT_EQ(std::memcmp(elf.Header(), stored.data(), 52), 0);

        // Parsing again replaces what was read before.
        PipelineElfImage other;
        other.sections.push_back({".brvHeader", {1}});
        ASSERT_EQ(ParseExact(&elf, other.Build()), Success);
        EXPECT_EQ(elf.FindSection(".ombrix"), nullptr);
        EXPECT_NE(elf.FindSection(".brvHeader"), nullptr);
    }
    EXPECT_EQ(flaky.Live(), 0);
}

TEST(PipelineElf, ImagesThatLeaveTheirBoundsAreRefusedAndKeepNothing) {
    uint32_t shoff = 0;
    const std::vector<uint8_t> good = PlatformTest::SamplePipelineImage().Build(&shoff);
    // Section 2 (.ombrix) and the name table (section 5).
    const size_t ombrix = shoff + 2 * 40;
    const size_t names = shoff + 5 * 40;
    const uint32_t namesSize = [&] {
        uint32_t v;
        std::memcpy(&v, good.data() + names + 20, 4);
        return v;
    }();
    using Edit = std::function<void(std::vector<uint8_t>*)>;
    const std::pair<const char*, Edit> cases[] = {
        {"machine 1020", [](auto* b) { PipelineElfImage::Put16(b, 18, 1020); }},
        {"no magic", [](auto* b) { (*b)[1] = 'e'; }},
        {"section entries of 64 bytes", [](auto* b) { PipelineElfImage::Put16(b, 46, 64); }},
        {"one section past the table", [](auto* b) { PipelineElfImage::Put16(b, 48, 7); }},
        {"table past the end", [](auto* b) { PipelineElfImage::Put32(b, 32, 0xFFFFFFF0u); }},
        {"name table past the end, read before the sections that come first",
         [&](auto* b) { PipelineElfImage::Put32(b, names + 16, 0xFFFFFF00u); }},
        {"names index past the sections", [](auto* b) { PipelineElfImage::Put16(b, 50, 6); }},
        {"data one past the end",
         [&](auto* b) { PipelineElfImage::Put32(b, ombrix + 20, uint32_t(b->size()) - 52 - 24 - 4 + 1); }},
        {"offset and size that wrap 32 bits",
         [&](auto* b) {
             PipelineElfImage::Put32(b, ombrix + 16, 0xFFFFFF00u);
             PipelineElfImage::Put32(b, ombrix + 20, 0x200u);
         }},
        {"name offset past the name table", [&](auto* b) { PipelineElfImage::Put32(b, ombrix, namesSize); }},
        {"name table that cuts the last name", [&](auto* b) { PipelineElfImage::Put32(b, names + 20, namesSize - 1); }},
        {"names read behind the header, not from the table", [&](auto* b) { PipelineElfImage::Put16(b, 50, 0); }},
    };
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    PipelineElf elf(&cb);
    for (const auto& [what, edit] : cases) {
        std::vector<uint8_t> bytes = good;
        edit(&bytes);
        uint64_t total = 12345;
        EXPECT_EQ(ParseExact(&elf, bytes, &total), ErrorInvalidFormat) << what;
        EXPECT_EQ(elf.SectionCount(), 0u) << what;
        EXPECT_EQ(elf.FindSection(".brvHeader"), nullptr) << what;
        EXPECT_EQ(total, 12345u) << what;
    }
    // The last accepted data size: ending exactly at the image's end.
    {
        std::vector<uint8_t> bytes = good;
        uint32_t offset;
        std::memcpy(&offset, bytes.data() + ombrix + 16, 4);
        PipelineElfImage::Put32(&bytes, ombrix + 20, uint32_t(bytes.size()) - offset);
        EXPECT_EQ(ParseExact(&elf, bytes), Success);
    }
    // Every cut of a valid image.
    for (size_t size = 0; size < good.size(); ++size) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        ASSERT_EQ(ParseExact(&elf, cut), ErrorInvalidFormat) << size;
        ASSERT_EQ(elf.SectionCount(), 0u);
    }
    EXPECT_EQ(ParseExact(&elf, good), Success);
    EXPECT_EQ(elf.Parse(nullptr, 100, nullptr), ErrorInvalidFormat);
}

TEST(PipelineElf, OutOfMemoryAnywhereKeepsNothingAndLeaksNothing) {
    const std::vector<uint8_t> good = PlatformTest::SamplePipelineImage().Build();
    for (uint32_t granted = 0;; ++granted) {
        FlakyAllocator flaky;
        const AllocCallbacks cb = flaky.Callbacks();
        Result r;
        {
            PipelineElf elf(&cb);
            flaky.FailAfter(granted);
            r = ParseExact(&elf, good);
            if (r != Success) {
                ASSERT_EQ(r, ErrorOutOfMemory) << granted;
                EXPECT_EQ(elf.SectionCount(), 0u) << granted;
                EXPECT_EQ(elf.FindSection(".ombrix"), nullptr) << granted;
            }
        }
        EXPECT_EQ(flaky.Live(), 0) << granted;
        if (r == Success) {
            EXPECT_EQ(granted, 7u) << "the buckets and six records";
            break;
        }
    }
}

} // namespace
