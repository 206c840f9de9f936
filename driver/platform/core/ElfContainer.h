#pragma once
#include "core/AllocCallbacks.h"
#include "core/Result.h"
#include "core/Vector.h"
#include "elf/ElfImageWriter.h"

#include <cstdint>

namespace Platform {

// An image that is not an acceptable code object.
inline constexpr Result ErrorBadCodeObject = -89;

struct ElfSection {
    uint32_t index;
    // A static name for well-known sections, else a pointer into the image
    // the container was read from, which must outlive the container.
    const char* name;
    uint8_t* data;
    ElfSection* link;
    ElfSection* info;
    uint32_t nameOffset;
    uint32_t type;
    uint64_t flags;
    uint64_t address;
    uint64_t fileOffset;
    uint64_t size;
    uint32_t linkIndex;
    uint32_t infoIndex;
    uint64_t alignment;
    uint64_t entrySize;
    const AllocCallbacks* callbacks;

    // Replaces the data with a copy of size bytes.
    Result SetData(const void* bytes, uint64_t byteCount);
    // Grows the data by n bytes; answers where the new bytes go, or null.
    uint8_t* AppendData(uint64_t n);
};

struct ElfSegment {
    explicit ElfSegment(const AllocCallbacks* callbacks) : sections(callbacks) {}
    uint32_t type = 0;
    uint32_t flags = 0;
    uint64_t offset = 0;
    uint64_t virtualAddress = 0;
    uint64_t fileSize = 0;
    uint64_t memorySize = 0;
    uint64_t alignment = 0;
    Vector<ElfSection*, 8> sections;
};

// Appends zero-terminated strings to a string-table section.
class ElfStringTable {
public:
    void Bind(ElfSection* section) { section_ = section; }
    // The string's offset from the section's data start, or -1.
    int64_t AddString(const char* text);

private:
    ElfSection* section_ = nullptr;
};

// An in-memory 64-bit ELF model: header, ordered sections with their
// section-name string table, and segments.
class ElfContainer {
public:
    explicit ElfContainer(const AllocCallbacks* callbacks);
    ~ElfContainer();
    ElfContainer(const ElfContainer&) = delete;
    ElfContainer& operator=(const ElfContainer&) = delete;

    Result InitSections();
    // Fills the container from an image of size bytes. Nothing outside the
    // image is read: offsets, sizes, names and links that leave it, or a
    // link of a section to itself, make the image unacceptable (-89).
    Result ReadFromBuffer(const uint8_t* image, uint64_t size);
    ElfSection* AddSectionByName(const char* name);
    // Index of the first section of that exact name, 0 when none.
    uint32_t FindSectionIndex(const char* name) const;
    ElfSegment* AddSegment();

    const uint8_t* Header() const { return header_; }
    uint32_t SectionCount() const { return sections_.Size(); }
    ElfSection* Section(uint32_t index) const { return index < sections_.Size() ? sections_[index] : nullptr; }
    uint32_t SegmentCount() const { return segments_.Size(); }
    const ElfSegment* Segment(uint32_t index) const { return segments_[index]; }

private:
    ElfSection* NewSection(const char* name);
    void FreeSection(ElfSection* section);

    const AllocCallbacks* callbacks_;
    uint8_t header_[ElfHeaderSize];
    Vector<ElfSection*, 8> sections_;
    ElfSection* null_ = nullptr;
    ElfSection* shstrtab_ = nullptr;
    ElfStringTable names_;
    Vector<ElfSegment*, 8> segments_;
};

} // namespace Platform
