/*
 * Builds an ELF image in memory from a header buffer and a list of sections that each own a data
 * buffer. WriteElfHeader comes first and leaves placeholders whose positions it remembers.
 * Sections are then added and filled, WriteSectionNameTable follows once the last one exists, and
 * Finalize assigns offsets, patches the header and joins everything into the output.
 */
#include "SCDebugElfWriter.h"

#include "support/Arena.h"

namespace sc {

namespace {

constexpr uint16_t kHeaderSize = 52;
constexpr uint16_t kSectionHeaderSize = 40;
constexpr uint8_t kFiller = 0xAB;

uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    // Zero, the default alignment of a section, means no constraint and must not reach the
    // division.
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

} // namespace

SCDebugElfWriter::SCDebugElfWriter(Arena& arena)
    : arena_(arena), header_(arena), output_(arena), sectionHeaders_(arena), sections_(&arena) {}

void SCDebugElfWriter::WriteElfHeader() {
    const uint8_t ident[16] = {
        0x7F, 'E', 'L', 'F', static_cast<uint8_t>(class64_ ? 2 : 1), static_cast<uint8_t>(littleEndian_ ? 1 : 2), 1};
    header_.WriteBytes(ident, 16);
    header_.WriteU16(1); // relocatable
    header_.WriteU16(kMachine);
    header_.WriteU32(1);
    header_.WriteU32(0); // entry
    header_.WriteU32(0); // program headers
    // The section header offset is unknown until Finalize has placed the data, so only its
    // position is kept here.
    sectionHeaderOffsetAt_ = header_.Size();
    header_.WriteU32(0);
    header_.WriteU32(elfFlags_);
    header_.WriteU16(kHeaderSize);
    header_.WriteU16(0);
    header_.WriteU16(0);
    header_.WriteU16(kSectionHeaderSize);
    sectionCountAt_ = header_.Size();
    header_.WriteU16(0);
    nameTableIndexAt_ = header_.Size();
    header_.WriteU16(0);
    // ELF reserves section index 0 for a null entry, so this must precede every other AddSection.
    AddSection("", 0);
}

SCDebugElfWriter::Section* SCDebugElfWriter::AddSection(const std::string& name, uint32_t type) {
    Section* section = arena_.New<Section>();
    section->name = name;
    section->type = type;
    section->index = static_cast<uint16_t>(sectionCount_);
    section->data = arena_.New<StreamBuffer>(arena_, 8);
    sections_.PushBack(section);
    ++sectionCount_;
    return section;
}

void SCDebugElfWriter::WriteStubCompileUnit() {
    // One abbreviation: a compile unit with the line table's offset, in a
    // two-byte constant (form 5), which the unit's two zero bytes hold.
    StreamBuffer& abbrev = *AddSection(".debug_abbrev", kTypeProgBits)->data;
    for (uint8_t b : {0x01, 0x11, 0x00, 0x10, 0x05, 0x00, 0x00, 0x00}) abbrev.WriteU8(b);
    StreamBuffer& info = *AddSection(".debug_info", kTypeProgBits)->data;
    info.WriteU32(0);
    info.WriteU16(2);
    info.WriteU32(0);
    info.WriteU8(8);
    info.WriteU8(1);
    info.WriteU8(0);
    info.WriteU8(0);
    // The DWARF unit length leaves out its own four bytes: 14 bytes written give a length of 10.
    info.PatchU32(info.Size() - 4, 0);
}

void SCDebugElfWriter::WriteSectionNameTable() {
    Section* table = AddSection(".shstrtab", kTypeStringTable);
    header_.PatchU16(table->index, nameTableIndexAt_);
    // The table is already in the list, so its own name is stored too. A section added after this
    // loop would keep name offset 0.
    for (Section* s : sections_) {
        s->nameOffset = table->data->Size();
        table->data->WriteCString(s->name);
    }
}

// Output is appended, so this runs once, after all section data is complete.
void SCDebugElfWriter::Finalize() {
    uint32_t position = header_.Size();
    for (Section* s : sections_) {
        position = AlignUp(position, s->alignment);
        s->fileOffset = position;
        s->size = s->data->Size();
        position += s->size;
    }
    header_.PatchU16(static_cast<uint16_t>(sectionCount_), sectionCountAt_);
    // The headers start on a four-byte boundary: data ending at 74 puts them at 76, behind two
    // filler bytes.
    const uint32_t headersAt = AlignUp(position, 4);
    header_.PatchU32(headersAt, sectionHeaderOffsetAt_);
    output_.WriteBytes(header_.Bytes(), header_.Size());
    for (Section* s : sections_) {
        while (output_.Size() < s->fileOffset) output_.WriteU8(kFiller);
        output_.WriteBytes(s->data->Bytes(), s->data->Size());
        // Ten 32-bit fields make up the 40 bytes announced as kSectionHeaderSize, in the order ELF
        // fixes.
        sectionHeaders_.WriteU32(s->nameOffset);
        sectionHeaders_.WriteU32(s->type);
        sectionHeaders_.WriteU32(s->flags);
        sectionHeaders_.WriteU32(static_cast<uint32_t>(s->address));
        sectionHeaders_.WriteU32(s->fileOffset);
        sectionHeaders_.WriteU32(s->size);
        sectionHeaders_.WriteU32(s->link);
        sectionHeaders_.WriteU32(s->info);
        sectionHeaders_.WriteU32(s->alignment);
        sectionHeaders_.WriteU32(s->entrySize);
    }
    while (output_.Size() < headersAt) output_.WriteU8(kFiller);
    output_.WriteBytes(sectionHeaders_.Bytes(), sectionHeaders_.Size());
}

} // namespace sc
