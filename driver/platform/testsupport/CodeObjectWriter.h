#pragma once
// Writes small pipeline code objects for tests: a 64-bit little-endian ELF
// image with the section-name table as section 1, ".text", ".data", ".note"
// (ISA, ABI minor version, register and metadata entries), ".strtab" and
// ".symtab", plus any extra sections a test adds. Tests change the pieces to
// make the faults they need (a missing section, a wrong machine).
#include <cstdint>
#include <string>
#include <vector>

namespace PlatformTest {

class CodeObjectWriter {
public:
    struct SymbolDesc {
        std::string name;
        std::string section; // "" for no section (index 0)
        uint64_t value;
        uint64_t size;
        uint8_t type; // low 4 bits of st_info
    };
    struct SectionDesc {
        std::string name;
        uint32_t type;
        uint64_t flags;
        std::vector<uint8_t> bytes;
        std::string link; // section the link names, "" for none
        std::string info;
    };

    CodeObjectWriter();

    std::vector<uint8_t> text;
    std::vector<uint8_t> data;
    std::vector<uint8_t> isa; // 27 bytes by default
    uint32_t abiMinor = 1;
    std::vector<std::pair<uint32_t, uint32_t>> entries; // register and metadata note entries, in order
    std::vector<SymbolDesc> symbols;
    std::vector<SectionDesc> extraSections;
    uint8_t osAbi = 65;
    uint16_t machine = 224;
    // Sections left out of the image by name (".note", ".symtab", ...).
    std::vector<std::string> omit;
    // One program header over ".text" when set.
    bool textSegment = false;
    uint64_t dataAlignment = 8;

    void AddRegister(uint32_t offset, uint32_t value) { entries.emplace_back(offset, value); }
    void AddMetadata(uint32_t id, uint32_t value) { entries.emplace_back(0x10000000u + id, value); }
    void AddSymbol(const std::string& name, const std::string& section, uint64_t value, uint64_t size,
                   uint8_t type = 2) {
        symbols.push_back({name, section, value, size, type});
    }
    // A RELA section over ".data" with entries {offset, type, symbol index, addend}.
    void AddRelaData(const std::vector<std::vector<uint64_t>>& relocations);
    // A REL section over ".data" with entries {offset, type, symbol index}.
    void AddRelData(const std::vector<std::vector<uint64_t>>& relocations);

    std::vector<uint8_t> Build() const;
    // Where a section's bytes start in the last image built.
    uint64_t OffsetOf(const std::string& section) const;

private:
    mutable std::vector<std::pair<std::string, uint64_t>> offsets_;
};

// Small helpers that put values into byte vectors.
void PutU32(std::vector<uint8_t>* bytes, uint32_t v);
void PutU64(std::vector<uint8_t>* bytes, uint64_t v);

} // namespace PlatformTest
