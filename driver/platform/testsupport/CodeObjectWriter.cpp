#include "CodeObjectWriter.h"

#include <algorithm>
#include <cstring>

namespace PlatformTest {

namespace {

void PutU16(std::vector<uint8_t>* b, uint16_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}

void Align(std::vector<uint8_t>* b, size_t alignment) {
    while (b->size() % alignment != 0) {
        b->push_back(0);
    }
}

void PutNote(std::vector<uint8_t>* b, uint32_t type, const std::vector<uint8_t>& desc) {
    static const char owner[] = "RARURI";
    PutU32(b, sizeof owner);
    PutU32(b, static_cast<uint32_t>(desc.size()));
    PutU32(b, type);
    b->insert(b->end(), owner, owner + sizeof owner);
    Align(b, 4);
    b->insert(b->end(), desc.begin(), desc.end());
    Align(b, 4);
}

} // namespace

void PutU32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void PutU64(std::vector<uint8_t>* b, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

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
        PutU64(&rela.bytes, (r[2] << 32) | (r[1] & 0xFFFFFFFFu));
        PutU64(&rela.bytes, r[3]);
    }
    extraSections.push_back(rela);
}

void CodeObjectWriter::AddRelData(const std::vector<std::vector<uint64_t>>& relocations) {
    SectionDesc rel{".rel.data", 9, 0, {}, ".symtab", ".data"};
    for (const auto& r : relocations) {
        PutU64(&rel.bytes, r[0]);
        PutU64(&rel.bytes, (r[2] << 32) | (r[1] & 0xFFFFFFFFu));
    }
    extraSections.push_back(rel);
}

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
                return static_cast<uint32_t>(i + 1);
            }
        }
        return 0;
    };
    std::vector<uint8_t> strtab(1, 0);
    std::vector<uint8_t> symtab(24, 0);
    for (const SymbolDesc& sym : symbols) {
        const auto nameOffset = static_cast<uint32_t>(strtab.size());
        strtab.insert(strtab.end(), sym.name.begin(), sym.name.end());
        strtab.push_back(0);
        PutU32(&symtab, nameOffset);
        symtab.push_back(static_cast<uint8_t>(0x10 | (sym.type & 0xF)));
        symtab.push_back(0);
        PutU16(&symtab, static_cast<uint16_t>(sym.section.empty() ? 0 : indexOf(sym.section)));
        PutU64(&symtab, sym.value);
        PutU64(&symtab, sym.size);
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
    // Section 1 is the name table.
    std::vector<uint8_t> names(1, 0);
    std::vector<uint32_t> nameOffsets;
    for (const SectionDesc& s : present) {
        nameOffsets.push_back(static_cast<uint32_t>(names.size()));
        names.insert(names.end(), s.name.begin(), s.name.end());
        names.push_back(0);
    }
    present[0].bytes = names;

    std::vector<uint8_t> image(64, 0);
    offsets_.clear();
    std::vector<uint64_t> offsets;
    for (const SectionDesc& s : present) {
        Align(&image, 8);
        offsets.push_back(image.size());
        offsets_.emplace_back(s.name, image.size());
        image.insert(image.end(), s.bytes.begin(), s.bytes.end());
    }
    Align(&image, 8);
    uint64_t phoff = 0;
    if (textSegment) {
        phoff = image.size();
        const uint32_t text = indexOf(".text");
        PutU32(&image, 1);
        PutU32(&image, 5);
        PutU64(&image, text == 0 ? 0 : offsets[text - 1]);
        PutU64(&image, 0);
        PutU64(&image, 0);
        PutU64(&image, this->text.size());
        PutU64(&image, this->text.size());
        PutU64(&image, 256);
    }
    const uint64_t shoff = image.size();
    image.insert(image.end(), 64, 0); // the null section
    for (size_t i = 0; i < present.size(); ++i) {
        const SectionDesc& s = present[i];
        PutU32(&image, nameOffsets[i]);
        PutU32(&image, s.type);
        PutU64(&image, s.flags);
        PutU64(&image, 0);
        PutU64(&image, offsets[i]);
        PutU64(&image, s.bytes.size());
        PutU32(&image, s.link.empty() ? 0 : indexOf(s.link));
        PutU32(&image, s.info.empty() ? 0 : indexOf(s.info));
        PutU64(&image, s.name == ".data" ? dataAlignment : 8);
        PutU64(&image, s.type == 2 || s.type == 4 ? 24 : s.type == 9 ? 16 : 0);
    }
    uint8_t* h = image.data();
    h[0] = 0x7F;
    h[1] = 'E';
    h[2] = 'L';
    h[3] = 'F';
    h[4] = 2;
    h[5] = 1;
    h[6] = 1;
    h[7] = osAbi;
    const uint16_t type = 3;
    std::memcpy(h + 16, &type, 2);
    std::memcpy(h + 18, &machine, 2);
    const uint32_t version = 1;
    std::memcpy(h + 20, &version, 4);
    std::memcpy(h + 32, &phoff, 8);
    std::memcpy(h + 40, &shoff, 8);
    const uint16_t ehsize = 64;
    const uint16_t phentsize = 56;
    const uint16_t phnum = textSegment ? 1 : 0;
    const uint16_t shentsize = 64;
    const auto shnum = static_cast<uint16_t>(present.size() + 1);
    const uint16_t shstrndx = 1;
    std::memcpy(h + 52, &ehsize, 2);
    std::memcpy(h + 54, &phentsize, 2);
    std::memcpy(h + 56, &phnum, 2);
    std::memcpy(h + 58, &shentsize, 2);
    std::memcpy(h + 60, &shnum, 2);
    std::memcpy(h + 62, &shstrndx, 2);
    return image;
}

} // namespace PlatformTest
