#pragma once
// Serialises a 64-bit little-endian ELF image: the header, each section's
// bytes in list order, the program headers, then the section header table
// (the null section's first). Section 1 holds the section names; the writer
// fills it. Writers of code objects give the sections and the layout; the
// table layouts (strings, symbols, notes) come from the helpers below.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// The fixed sizes of a 64-bit image's header and of its section and program
// header entries, for the writer and the container that reads images.
inline constexpr uint32_t ElfHeaderSize = 64;
inline constexpr uint32_t ElfSectionHeaderSize = 64;
inline constexpr uint32_t ElfProgramHeaderSize = 56;

class ElfImageWriter {
public:
    struct Layout {
        uint16_t type = 1;
        uint16_t machine = 0;
        uint8_t osAbi = 0;
        // The entry size the header states for program headers (0 in
        // images that never carry any).
        uint16_t programHeaderEntrySize = 0;
        // File alignment of each section's bytes and of the tables behind them.
        uint64_t sectionAlignment = 1;
        uint64_t tableAlignment = 4;
    };
    struct Section {
        std::string name;
        uint32_t type = 0;
        uint64_t flags = 0;
        uint64_t alignment = 0;
        uint64_t entrySize = 0;
        uint32_t link = 0;
        uint32_t info = 0;
        std::vector<uint8_t> bytes;
    };
    // A segment over one section's bytes (section 0: at offset 0).
    struct Segment {
        uint32_t type = 0;
        uint32_t flags = 0;
        uint32_t section = 0;
        uint64_t fileSize = 0;
        uint64_t memorySize = 0;
        uint64_t alignment = 0;
    };

    explicit ElfImageWriter(const Layout& layout) : layout_(layout) {}

    // Sections after the null one; their index is their place in the list.
    std::vector<Section> sections;
    std::vector<Segment> segments;

    // Lays the image out (the name table included) and answers its size.
    uint64_t Size();
    // Where section i's bytes start, once laid out.
    uint64_t OffsetOf(uint32_t index) const { return index == 0 ? 0 : offsets_[index - 1]; }
    // Writes the laid-out image, every byte of it, to `out`.
    void Write(uint8_t* out) const;

private:
    Layout layout_;
    std::vector<uint64_t> offsets_;
    std::vector<uint32_t> nameOffsets_;
    uint64_t segmentsAt_ = 0;
    uint64_t headersAt_ = 0;
};

// Appends a value's little-endian bytes.
template <typename T> void ElfPut(std::vector<uint8_t>& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    }
}

// Appends a zero-terminated string to a string table; answers its offset.
uint32_t ElfAppendString(std::vector<uint8_t>& table, const std::string& text);

// Appends one 24-byte symbol table entry.
void ElfAppendSymbol(std::vector<uint8_t>& table, uint32_t name, uint8_t info, uint16_t section, uint64_t value,
                     uint64_t size);

// Appends a note: the owner's name with its terminator and the payload, each
// padded to four bytes.
void ElfAppendNote(std::vector<uint8_t>& notes, const char* owner, uint32_t type, const void* payload, uint32_t size);

} // namespace Platform
