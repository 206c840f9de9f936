// The debug image: the line program's opcodes for each kind of advance,
// the line table's header, the ELF container's layout, and the image as a
// real tool reads it.
#include "DWARFDebugLine.h"
#include "SCDebugElfWriter.h"
#include "SCDebugInfoWriter.h"
#include "EmitterTestArena.h"

#include "ToolOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sc {
namespace {

std::vector<uint8_t> Program(DWARFDebugLine& table) {
    std::vector<uint8_t> out;
    for (uint32_t i = table.HeaderSize(); i < table.GetStream().Size(); ++i) out.push_back(table.GetStream().At(i));
    return out;
}

uint32_t U32(const StreamBuffer& s, uint32_t at) {
    return s.At(at) | s.At(at + 1) << 8 | s.At(at + 2) << 16 | static_cast<uint32_t>(s.At(at + 3)) << 24;
}

uint16_t U16(const StreamBuffer& s, uint32_t at) { return static_cast<uint16_t>(s.At(at) | s.At(at + 1) << 8); }

TEST(DebugLineTable, EachAdvanceTakesItsShortestOpcodes) {
    constexpr int64_t kEnd = DWARFDebugLine::kEndSequence;
    const struct {
        int64_t line;
        uint64_t address;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {1, 4, {75}}, // one special opcode: 13 + 6 + 56
        {0, 0, {1}}, // copy
        {20, 0, {3, 20, 1}}, // past the line range: advance, copy
        {-6, 0, {3, 0x7A, 1}}, // below the line base
        {-6, 5, {3, 0x7A, 88}}, // the copy becomes the special opcode
        {8, 0, {26}}, // the last line delta a special opcode takes
        {9, 0, {3, 9, 1}}, // the first it does not
        {8, 17, {8, 26}}, // the constant add, then the special opcode
        {0, 17, {8, 18}}, // 256 alone would not fit
        {0, 18, {8, 32}},
        {0, 20, {8, 60}}, // 298 does not fit, 18 + 14 * 3 does
        {0, 300, {2, 0xAC, 0x02, 18}},
        {kEnd, 17, {8, 0, 1, 1}},
        {kEnd, 0, {2, 0, 0, 1, 1}},
        {kEnd, 5, {2, 5, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        HeapArena heap;
        Arena& arena = heap.arena;
        DWARFDebugLine table(arena);
        table.BeginTable();
        table.EncodeAdvance(c.line, c.address);
        EXPECT_EQ(Program(table), c.bytes) << c.line << " " << c.address;
    }
}

// The header is 56 bytes (header length 46 once patched); a table that is
// only the end of its sequence is 61 bytes with unit length 57.
TEST(DebugLineTable, AnEmptyTableIsItsHeaderAndTheEndOfItsSequence) {
    HeapArena heap;
    Arena& arena = heap.arena;
    DWARFDebugLine table(arena);
    table.BeginTable();
    EXPECT_EQ(table.HeaderSize(), 56u);
    table.EncodeAdvance(DWARFDebugLine::kEndSequence, 0);
    table.PatchLengths();
    const StreamBuffer& s = table.GetStream();
    EXPECT_EQ(s.Size(), 61u);
    EXPECT_EQ(U32(s, 0), 57u);
    EXPECT_EQ(U16(s, 4), 2u);
    EXPECT_EQ(U32(s, 6), 46u);
    // Minimum instruction length, default is-statement, line base, line
    // range, opcode base.
    EXPECT_EQ(s.At(10), 1);
    EXPECT_EQ(s.At(11), 1);
    EXPECT_EQ(s.At(12), 0xFB);
    EXPECT_EQ(s.At(13), 14);
    EXPECT_EQ(s.At(14), 13);
}

// The image's layout: the header (52 bytes), the sections' data in list
// order with no filler between them, 0xAB up to the section headers at a
// multiple of 4, and the name table's offsets from 0 (the null section).
TEST(DebugLineTable, TheImageLaysItsSectionsOutBehindTheHeader) {
    HeapArena heap;
    Arena& arena = heap.arena;
    SCDebugInfoWriter writer(arena);
    writer.Begin();
    writer.AddLineRow(4, 0);
    const StreamBuffer& image = writer.Finish(8);
    ASSERT_GE(image.Size(), 52u);
    EXPECT_EQ(image.At(0), 0x7F);
    EXPECT_EQ(image.At(4), 1); // 32-bit
    EXPECT_EQ(image.At(5), 1); // little-endian
    EXPECT_EQ(U16(image, 16), 1u);
    EXPECT_EQ(U16(image, 18), SCDebugElfWriter::kMachine);
    const uint32_t headersAt = U32(image, 32);
    const uint16_t count = U16(image, 48);
    EXPECT_EQ(count, 5u); // null, abbreviations, unit, line table, names
    EXPECT_EQ(U16(image, 50), 4u);
    EXPECT_EQ(headersAt % 4, 0u);
    ASSERT_EQ(image.Size(), headersAt + 40u * count);
    uint32_t expectedOffset = 52;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t h = headersAt + 40 * i;
        EXPECT_EQ(U32(image, h + 16), expectedOffset) << i;
        expectedOffset += U32(image, h + 20);
    }
    EXPECT_EQ(U32(image, headersAt), 0u); // the null section's name
    EXPECT_EQ(U32(image, headersAt + 40), 1u); // .debug_abbrev's
    EXPECT_EQ(U32(image, headersAt + 20), 0u); // the null section is empty
    for (uint32_t at = expectedOffset; at < headersAt; ++at) EXPECT_EQ(image.At(at), 0xAB) << at;
}

// readelf reads the image as a user's tool would: the five sections by
// name, the line table's parameters, the file and the rows at their
// addresses and lines (positions 1, 2 and 5, recorded four times over).
TEST(DebugLineTable, ReadelfReadsTheImagesLineTable) {
    HeapArena heap;
    Arena& arena = heap.arena;
    SCDebugInfoWriter writer(arena);
    writer.Begin();
    writer.AddLineRow(4, 0);
    writer.AddLineRow(8, 4);
    writer.AddLineRow(20, 12);
    const StreamBuffer& image = writer.Finish(24);
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / "debug-image.o";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.Bytes()), image.Size());
    const std::string sections = ToolOutput("readelf -S " + path.string() + " 2>&1");
    for (const char* name : {".debug_abbrev", ".debug_info", ".debug_line", ".shstrtab"})
        EXPECT_NE(sections.find(name), std::string::npos) << name << "\n" << sections;
    const std::string lines = ToolOutput("readelf --debug-dump=rawline " + path.string() + " 2>&1");
    EXPECT_NE(lines.find("DWARF Version:               2"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Line Base:                   -5"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Line Range:                  14"), std::string::npos) << lines;
    EXPECT_NE(lines.find("<shader>"), std::string::npos) << lines;
    EXPECT_NE(lines.find("<no directory>"), std::string::npos) << lines;
    EXPECT_NE(lines.find("advance Address by 0 to 0 and Line by 3 to 4"), std::string::npos) << lines;
    EXPECT_NE(lines.find("advance Address by 4 to 0x4 and Line by 4 to 8"), std::string::npos) << lines;
    EXPECT_NE(lines.find("to 0xc"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Line by 12 to 20"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Extended opcode 1: End of Sequence"), std::string::npos) << lines;
    // The stub unit's one attribute is the line table's offset.
    const std::string info = ToolOutput("readelf --debug-dump=info " + path.string() + " 2>&1");
    EXPECT_NE(info.find("DW_TAG_compile_unit"), std::string::npos) << info;
    EXPECT_NE(info.find("DW_AT_stmt_list   : 0"), std::string::npos) << info;
}

} // namespace
} // namespace sc
