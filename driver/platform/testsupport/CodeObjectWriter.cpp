/*
 * Collects the pieces of a small 64-bit ELF image and serialises them into a byte vector. Callers
 * set the fields and use the Add helpers, then call Build, which encodes the notes and symbols,
 * drops omitted sections, turns section names into indexes and hands the result to ElfImageWriter.
 * Build leaves the collected pieces untouched, so it can run again after a change. It also
 * refreshes the offsets that OffsetOf reads, so OffsetOf has to follow Build.
 */
#include "CodeObjectWriter.h"

#include "elf/ElfImageWriter.h"

#include <algorithm>

namespace PlatformTest {

namespace {

constexpr char kNoteOwner[] = "RARURI";

void PutNote(std::vector<uint8_t>* b, uint32_t type, const std::vector<uint8_t>& desc) {
    Platform::ElfAppendNote(*b, kNoteOwner, type, desc.data(), static_cast<uint32_t>(desc.size()));
}

} // namespace

void PutU32(std::vector<uint8_t>* b, uint32_t v) { Platform::ElfPut<uint32_t>(*b, v); }

void PutU64(std::vector<uint8_t>* b, uint64_t v) { Platform::ElfPut<uint64_t>(*b, v); }

// Gives text sixteen dwords that read 0xBF000000 in little-endian order, and isa the bytes 1 to
// 27.
CodeObjectWriter::CodeObjectWriter() : text(64, 0), isa(27, 0) {
    for (size_t i = 0; i < text.size(); i += 4) {
        text[i + 3] = 0xBF; // a recognisable code pattern
    }
    for (size_t i = 0; i < isa.size(); ++i) {
        isa[i] = static_cast<uint8_t>(i + 1);
    }
}

void CodeObjectWriter::AddRelaData(const std::vector<std::vector<uint64_t>>& relocations) {
    SectionDesc rela{".rela.data", 4, 0, {}, ".symtab", ".data"};
    for (const auto& r : relocations) {
        PutU64(&rela.bytes, r[0]);
        // ELF64 packs the symbol index into the high half and the type into the low half: symbol 2
        // with type 1 gives 0x200000001.
        PutU64(&rela.bytes, (r[2] << 32) | (r[1] & 0xFFFFFFFFu));
        PutU64(&rela.bytes, r[3]);
    }
    extraSections.push_back(rela);
}

// REL entries carry no addend, so three values suffice and an entry takes 16 bytes instead of 24.
void CodeObjectWriter::AddRelData(const std::vector<std::vector<uint64_t>>& relocations) {
    SectionDesc rel{".rel.data", 9, 0, {}, ".symtab", ".data"};
    for (const auto& r : relocations) {
        PutU64(&rel.bytes, r[0]);
        PutU64(&rel.bytes, (r[2] << 32) | (r[1] & 0xFFFFFFFFu));
    }
    extraSections.push_back(rel);
}

// Answers 0 for an omitted or unknown name and before the first Build; with duplicate names the
// first one wins.
uint64_t CodeObjectWriter::OffsetOf(const std::string& section) const {
    for (const auto& [name, offset] : offsets_) {
        if (name == section) {
            return offset;
        }
    }
    return 0;
}

std::vector<uint8_t> CodeObjectWriter::Build() const {
    // Sections in image order; links only name earlier ones.
    std::vector<SectionDesc> sections;
    sections.push_back({".shstrtab", 3, 0, {}, "", ""});
    sections.push_back({".text", 1, 6, text, "", ""});
    sections.push_back({".data", 1, 3, data, "", ""});
    std::vector<uint8_t> note;
    PutNote(&note, 3, isa);
    std::vector<uint8_t> minor;
    PutU32(&minor, abiMinor);
    PutNote(&note, 8, minor);
    std::vector<uint8_t> regs;
    for (const auto& [key, value] : entries) {
        PutU32(&regs, key);
        PutU32(&regs, value);
    }
    PutNote(&note, 12, regs);
    sections.push_back({".note", 7, 0, note, "", ""});
    std::vector<SectionDesc> extras = extraSections;
    // Extra sections that symbols may name come before the symbol table.
    for (const SectionDesc& s : extras) {
        // Relocation sections wait until after the symbol table. The sections taken here can be
        // indexed by symbols, since later ones are only appended.
        if (s.type != 4 && s.type != 9) {
            sections.push_back(s);
        }
    }
    const auto kept = [&](const std::string& name) { return std::find(omit.begin(), omit.end(), name) == omit.end(); };
    std::vector<SectionDesc> present;
    for (const SectionDesc& s : sections) {
        if (kept(s.name)) {
            present.push_back(s);
        }
    }
    const auto indexOf = [&](const std::string& name) -> uint32_t {
        for (size_t i = 0; i < present.size(); ++i) {
            if (present[i].name == name) {
                // Index 0 is ELF's null section, so .shstrtab, .text and .data are 1, 2 and 3;
                // omitting .text moves .data to 2.
                return static_cast<uint32_t>(i + 1);
            }
        }
        return 0;
    };
    // Both tables open with the entries ELF reserves: a zero byte, so name offset 0 is empty, and
    // a 24-byte null symbol.
    std::vector<uint8_t> strtab(1, 0);
    std::vector<uint8_t> symtab(24, 0);
    for (const SymbolDesc& sym : symbols) {
        // 0x10 marks the symbol as global. A section that was omitted yields index 0, just like a
        // symbol without one.
        Platform::ElfAppendSymbol(
            symtab, Platform::ElfAppendString(strtab, sym.name), static_cast<uint8_t>(0x10 | (sym.type & 0xF)),
            static_cast<uint16_t>(sym.section.empty() ? 0 : indexOf(sym.section)), sym.value, sym.size);
    }
    if (kept(".strtab")) {
        present.push_back({".strtab", 3, 0, strtab, "", ""});
    }
    if (kept(".symtab")) {
        present.push_back({".symtab", 2, 2, symtab, ".strtab", ""});
    }
    for (const SectionDesc& s : extras) {
        if ((s.type == 4 || s.type == 9) && kept(s.name)) {
            present.push_back(s);
        }
    }
    Platform::ElfImageWriter::Layout layout;
    layout.type = 3;
    layout.machine = machine;
    layout.osAbi = osAbi;
    layout.programHeaderEntrySize = 56;
    layout.sectionAlignment = 8;
    layout.tableAlignment = 8;
    Platform::ElfImageWriter writer(layout);
    for (const SectionDesc& s : present) {
        Platform::ElfImageWriter::Section section;
        section.name = s.name;
        section.type = s.type;
        section.flags = s.flags;
        section.alignment = s.name == ".data" ? dataAlignment : 8;
        // ELF64 entry sizes: 24 bytes for symbols and RELA, 16 for REL, 0 for the rest.
        section.entrySize = s.type == 2 || s.type == 4 ? 24 : s.type == 9 ? 16 : 0;
        section.link = s.link.empty() ? 0 : indexOf(s.link);
        section.info = s.info.empty() ? 0 : indexOf(s.info);
        section.bytes = s.bytes;
        writer.sections.push_back(std::move(section));
    }
    if (textSegment) {
        writer.segments.push_back({1, 5, indexOf(".text"), text.size(), text.size(), 256});
    }
    std::vector<uint8_t> image(writer.Size());
    writer.Write(image.data());
    offsets_.clear();
    for (uint32_t i = 0; i < present.size(); ++i) {
        offsets_.emplace_back(present[i].name, writer.OffsetOf(i + 1));
    }
    return image;
}

} // namespace PlatformTest
