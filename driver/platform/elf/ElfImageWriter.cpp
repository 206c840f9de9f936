/*
 * Lays out and writes an ELF image in two steps over the same lists. Size builds the name table
 * and fixes the offsets; Write only reads what Size stored, so Size must run again after any
 * change to sections or segments, and the output must hold as many bytes as it returned. The free
 * functions build the contents of string, symbol and note sections.
 */
#include "elf/ElfImageWriter.h"

#include <cstring>

namespace Platform {

namespace {

// Divides instead of masking, so the alignment need not be a power of two: 65 at alignment 4 gives
// 68 / 4 * 4 = 68. Alignments 0 and 1 leave the value alone, which also avoids a division by zero.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

void Store(uint8_t* out, const std::vector<uint8_t>& bytes) {
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
}

} // namespace

uint64_t ElfImageWriter::Size() {
    nameOffsets_.clear();
    if (!sections.empty()) {
        // The leading zero byte makes offset 0 the empty name, which the null section's zeroed
        // header refers to.
        std::vector<uint8_t> names(1, 0);
        for (const Section& s : sections) {
            nameOffsets_.push_back(ElfAppendString(names, s.name));
        }
        // Must happen before the offsets are computed, since the table's length moves everything
        // behind it.
        sections[0].bytes = std::move(names);
    }
    offsets_.clear();
    uint64_t position = ElfHeaderSize;
    for (const Section& s : sections) {
        position = AlignUp(position, layout_.sectionAlignment);
        offsets_.push_back(position);
        position += s.bytes.size();
    }
    // With default layout, no sections and one segment, this is 64, the section headers start at
    // 64 + 56 = 120, and the image ends at 184.
    segmentsAt_ = AlignUp(position, layout_.tableAlignment);
    headersAt_ = segmentsAt_ + ElfProgramHeaderSize * segments.size();
    return headersAt_ + ElfSectionHeaderSize * (sections.size() + 1);
}

void ElfImageWriter::Write(uint8_t* out) const {
    const uint64_t end = headersAt_ + ElfSectionHeaderSize * (sections.size() + 1);
    // Alignment gaps and the null section's header are not written later, so they get their zeros
    // here.
    std::memset(out, 0, end);
    std::vector<uint8_t> header;
    const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 2, 1, 1, layout_.osAbi};
    header.insert(header.end(), ident, ident + 16);
    ElfPut<uint16_t>(header, layout_.type);
    ElfPut<uint16_t>(header, layout_.machine);
    ElfPut<uint32_t>(header, 1);
    ElfPut<uint64_t>(header, 0);
    ElfPut<uint64_t>(header, segments.empty() ? 0 : segmentsAt_);
    ElfPut<uint64_t>(header, headersAt_);
    ElfPut<uint32_t>(header, 0);
    ElfPut<uint16_t>(header, static_cast<uint16_t>(ElfHeaderSize));
    ElfPut<uint16_t>(header, layout_.programHeaderEntrySize);
    ElfPut<uint16_t>(header, static_cast<uint16_t>(segments.size()));
    ElfPut<uint16_t>(header, static_cast<uint16_t>(ElfSectionHeaderSize));
    ElfPut<uint16_t>(header, static_cast<uint16_t>(sections.size() + 1));
    ElfPut<uint16_t>(header, 1);
    Store(out, header);
    for (size_t i = 0; i < sections.size(); ++i) {
        Store(out + offsets_[i], sections[i].bytes);
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& g = segments[i];
        std::vector<uint8_t> h;
        ElfPut<uint32_t>(h, g.type);
        ElfPut<uint32_t>(h, g.flags);
        ElfPut<uint64_t>(h, OffsetOf(g.section));
        ElfPut<uint64_t>(h, 0);
        ElfPut<uint64_t>(h, 0);
        ElfPut<uint64_t>(h, g.fileSize);
        ElfPut<uint64_t>(h, g.memorySize);
        ElfPut<uint64_t>(h, g.alignment);
        Store(out + segmentsAt_ + ElfProgramHeaderSize * i, h);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        std::vector<uint8_t> h;
        ElfPut<uint32_t>(h, nameOffsets_[i]);
        ElfPut<uint32_t>(h, s.type);
        ElfPut<uint64_t>(h, s.flags);
        ElfPut<uint64_t>(h, 0);
        ElfPut<uint64_t>(h, offsets_[i]);
        ElfPut<uint64_t>(h, s.bytes.size());
        ElfPut<uint32_t>(h, s.link);
        ElfPut<uint32_t>(h, s.info);
        ElfPut<uint64_t>(h, s.alignment);
        ElfPut<uint64_t>(h, s.entrySize);
        Store(out + headersAt_ + ElfSectionHeaderSize * (i + 1), h);
    }
}

uint32_t ElfAppendString(std::vector<uint8_t>& table, const std::string& text) {
    const auto offset = static_cast<uint32_t>(table.size());
    table.insert(table.end(), text.begin(), text.end());
    table.push_back(0);
    return offset;
}

void ElfAppendSymbol(std::vector<uint8_t>& table, uint32_t name, uint8_t info, uint16_t section, uint64_t value,
                     uint64_t size) {
    ElfPut<uint32_t>(table, name);
    ElfPut<uint8_t>(table, info);
    ElfPut<uint8_t>(table, 0);
    ElfPut<uint16_t>(table, section);
    ElfPut<uint64_t>(table, value);
    ElfPut<uint64_t>(table, size);
}

// Both sizes are stored without padding: owner "abcd" states 5 and occupies 8 bytes. Padding
// follows the length of the whole buffer, so it must be a multiple of four on entry.
void ElfAppendNote(std::vector<uint8_t>& notes, const char* owner, uint32_t type, const void* payload, uint32_t size) {
    const size_t ownerSize = std::strlen(owner) + 1;
    ElfPut<uint32_t>(notes, static_cast<uint32_t>(ownerSize));
    ElfPut<uint32_t>(notes, size);
    ElfPut<uint32_t>(notes, type);
    notes.insert(notes.end(), owner, owner + ownerSize);
    while (notes.size() % 4 != 0) {
        notes.push_back(0);
    }
    const auto* bytes = static_cast<const uint8_t*>(payload);
    notes.insert(notes.end(), bytes, bytes + size);
    while (notes.size() % 4 != 0) {
        notes.push_back(0);
    }
}

} // namespace Platform
