#include "TestDoubles.h"
#include "core/ElfContainer.h"
#include "elf/ElfImageWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Platform {
namespace {

// An image the writer lays out reads back through the container section by
// section: the names it put in section 1, each section's bytes at an offset
// of the layout's alignment, the links and the segment over a section; a
// packed layout leaves no gaps. Notes pad the owner and the payload to four
// bytes; a symbol entry is 24 bytes.
TEST(ElfImageWriter, ImagesReadBackThroughTheContainer) {
    for (const uint64_t alignment : {1u, 8u}) {
        ElfImageWriter::Layout layout;
        layout.type = 3;
        layout.machine = 224;
        layout.programHeaderEntrySize = ElfProgramHeaderSize;
        layout.sectionAlignment = alignment;
        layout.tableAlignment = 8;
        ElfImageWriter writer(layout);
        writer.sections.push_back({".shstrtab", 3, 0, 0, 0, 0, 0, {}});
        writer.sections.push_back({".text", 1, 6, 256, 0, 0, 0, {1, 2, 3}});
        std::vector<uint8_t> notes;
        const uint8_t payload[5] = {9, 8, 7, 6, 5};
        ElfAppendNote(notes, "ABCDE", 12, payload, sizeof payload);
        EXPECT_EQ(notes.size(), 12u + 8u + 8u);
        writer.sections.push_back({".note", 7, 0, 0, 0, 0, 0, notes});
        std::vector<uint8_t> names(1, 0);
        std::vector<uint8_t> symbols(24, 0);
        ElfAppendSymbol(symbols, ElfAppendString(names, "main"), 0x12, 2, 0, 3);
        EXPECT_EQ(symbols.size(), 48u);
        writer.sections.push_back({".strtab", 3, 0, 0, 0, 0, 0, names});
        writer.sections.push_back({".symtab", 2, 2, 8, 24, 4, 1, symbols});
        writer.segments.push_back({1, 5, 2, 3, 3, 256});

        std::vector<uint8_t> image(writer.Size());
        writer.Write(image.data());
        EXPECT_EQ(writer.OffsetOf(1), ElfHeaderSize);
        EXPECT_EQ(writer.OffsetOf(3) - writer.OffsetOf(2), alignment == 1 ? 3u : 8u);

        TestDoubles::CountingAllocator counting;
        const AllocCallbacks callbacks = counting.Callbacks();
        ElfContainer elf(&callbacks);
        ASSERT_EQ(elf.ReadFromBuffer(image.data(), image.size()), Success) << alignment;
        ASSERT_EQ(elf.SectionCount(), 6u);
        const char* expected[] = {".shstrtab", ".text", ".note", ".strtab", ".symtab"};
        for (uint32_t i = 1; i < 6; ++i) {
            EXPECT_EQ(elf.FindSectionIndex(expected[i - 1]), i) << alignment;
            EXPECT_EQ(elf.Section(i)->fileOffset, writer.OffsetOf(i));
        }
        const ElfSection* text = elf.Section(2);
        ASSERT_EQ(text->size, 3u);
        EXPECT_EQ(std::memcmp(text->data, "\1\2\3", 3), 0);
        EXPECT_EQ(text->alignment, 256u);
        EXPECT_EQ(elf.Section(5)->linkIndex, 4u);
        EXPECT_EQ(elf.Section(5)->entrySize, 24u);
        ASSERT_EQ(elf.SegmentCount(), 1u);
        EXPECT_EQ(elf.Segment(0)->offset, writer.OffsetOf(2));
        EXPECT_EQ(elf.Segment(0)->fileSize, 3u);
    }
}

} // namespace
} // namespace Platform
