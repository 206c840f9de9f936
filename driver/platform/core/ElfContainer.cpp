/*
 * Holds a 64-bit little-endian ELF object in memory as a header, sections and segments, filled
 * section by section or from an image. The null section and the section-name table take indices 0
 * and 1, and the name of each further section is appended to that table. The container owns
 * sections and segments, while segments and links only point at sections. Reading copies section
 * data out of the image after range checks, resolves links in a second pass, then matches sections
 * to segments by file offset.
 */
#include "core/ElfContainer.h"

#include <cstring>

namespace Platform {

namespace {

struct WellKnown {
    const char* name;
    uint32_t type;
    uint32_t flags;
};

// Default type and flags by exact name, in ELF's own codes: .text is type 1, program data, with
// flags 6, allocated (2) plus executable (4). Other names keep zeros.
const WellKnown WellKnownSections[] = {
    {"", 0, 0},      {".bss", 8, 3},      {".data", 1, 3},    {".interp", 1, 2}, {".rodata", 1, 2},
    {".text", 1, 6}, {".comment", 1, 0},  {".dynamic", 6, 3}, {".dynstr", 3, 3}, {".dynsym", 11, 3},
    {".got", 1, 0},  {".hash", 5, 2},     {".note", 7, 0},    {".plt", 1, 0},    {".rel", 9, 2},
    {".rela", 4, 2}, {".shstrtab", 3, 0}, {".strtab", 3, 0},  {".symtab", 2, 2},
};

// Record sizes of ELF64: 24 bytes for a symbol or a relocation with addend, 16 for a relocation
// without.
uint64_t EntrySizeFor(uint32_t type) {
    if (type == 2 || type == 4) {
        return 24;
    }
    return type == 9 ? 16 : 0;
}

// Uses memcpy because a field in the image need not be aligned for T. The caller must have checked
// that the bytes lie inside the image.
template <typename T> T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Relocation sections (with and without addends) name in their info the
// section they apply to.
bool HasInfoSection(uint32_t type) { return type == 4 || type == 9; }

// Whether [offset, offset + length) lies inside size bytes, without overflow.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

} // namespace

// The old data is released only after the copy is made, so a failed allocation leaves the section
// as it was, and bytes may point into the current data. A count of zero leaves data null.
Result ElfSection::SetData(const void* bytes, uint64_t byteCount) {
    uint8_t* copy = nullptr;
    if (byteCount != 0) {
        copy = static_cast<uint8_t*>(Allocate(*callbacks, byteCount, 8, AllocTemp));
        if (copy == nullptr) {
            return ErrorOutOfMemory;
        }
        std::memcpy(copy, bytes, byteCount);
    }
    Release(*callbacks, data);
    data = copy;
    size = byteCount;
    return Success;
}

// Moves the contents to a new block and returns the first of the n added bytes, which the caller
// has to fill. Earlier pointers into data are dead afterwards; on null the section is unchanged.
uint8_t* ElfSection::AppendData(uint64_t n) {
    auto* grown = static_cast<uint8_t*>(Allocate(*callbacks, size + n, 8, AllocTemp));
    if (grown == nullptr) {
        return nullptr;
    }
    if (size != 0) {
        std::memcpy(grown, data, size);
    }
    Release(*callbacks, data);
    data = grown;
    uint8_t* added = data + size;
    size += n;
    return added;
}

// Returns the new string's offset, or -1 when unbound or out of memory. Equal strings are stored
// again, not shared. The text must not lie in this section's data, which AppendData releases
// before the text is copied.
int64_t ElfStringTable::AddString(const char* text) {
    if (section_ == nullptr) {
        return -1;
    }
    const uint64_t length = std::strlen(text) + 1;
    const uint64_t offset = section_->size;
    uint8_t* p = section_->AppendData(length);
    if (p == nullptr) {
        return -1;
    }
    std::memcpy(p, text, length);
    return static_cast<int64_t>(offset);
}

ElfContainer::ElfContainer(const AllocCallbacks* callbacks)
    : callbacks_(callbacks), sections_(callbacks), segments_(callbacks) {
    std::memset(header_, 0, sizeof header_);
    header_[0] = 0x7F;
    header_[1] = 'E';
    header_[2] = 'L';
    header_[3] = 'F';
    header_[4] = 2; // 64-bit
    header_[5] = 1; // little-endian
    header_[6] = 1;
    const uint32_t version = 1;
    // In the ELF64 header the version is at byte 20 and the header's own size at byte 52.
    std::memcpy(header_ + 20, &version, 4);
    const uint16_t headerSize = ElfHeaderSize;
    std::memcpy(header_ + 52, &headerSize, 2);
}

ElfContainer::~ElfContainer() {
    for (uint32_t i = 0; i < segments_.Size(); ++i) {
        Delete(*callbacks_, segments_[i]);
    }
    segments_.FreeStorage();
    // The null and name-table sections may exist without being listed.
    bool nullListed = false;
    bool namesListed = false;
    for (uint32_t i = 0; i < sections_.Size(); ++i) {
        nullListed = nullListed || sections_[i] == null_;
        namesListed = namesListed || sections_[i] == shstrtab_;
        FreeSection(sections_[i]);
    }
    if (!nullListed) {
        FreeSection(null_);
    }
    if (!namesListed) {
        FreeSection(shstrtab_);
    }
    sections_.FreeStorage();
}

// Zeroed memory stands in for a constructor. Only the pointer to the name is kept, so the string
// must outlive the section.
ElfSection* ElfContainer::NewSection(const char* name) {
    auto* s = static_cast<ElfSection*>(AllocateZeroed(*callbacks_, sizeof(ElfSection), 8, AllocTemp));
    if (s != nullptr) {
        s->name = name;
        s->callbacks = callbacks_;
    }
    return s;
}

void ElfContainer::FreeSection(ElfSection* section) {
    if (section != nullptr) {
        Release(*callbacks_, section->data);
        Release(*callbacks_, section);
    }
}

// Makes each part only if it is absent, so it can run again. The table starts with an empty string
// at 0 and ".shstrtab" at 1, ten bytes with its terminator, so the next name goes to offset 11.
// Listing the two sections is left to the callers.
Result ElfContainer::InitSections() {
    if (null_ == nullptr) {
        null_ = NewSection("");
    }
    if (shstrtab_ == nullptr) {
        shstrtab_ = NewSection(".shstrtab");
        if (shstrtab_ != nullptr) {
            shstrtab_->index = 1;
            shstrtab_->type = 3;
        }
    }
    if (null_ == nullptr || shstrtab_ == nullptr) {
        return ErrorOutOfMemory;
    }
    names_.Bind(shstrtab_);
    if (shstrtab_->size == 0) {
        if (names_.AddString("") != 0) {
            return ErrorOutOfMemory;
        }
        shstrtab_->nameOffset = 1;
        if (names_.AddString(".shstrtab") != 1) {
            return ErrorOutOfMemory;
        }
    }
    return Success;
}

// The first call lists the null section and the name table, so the first named section gets index
// 2. Equal names make separate sections.
ElfSection* ElfContainer::AddSectionByName(const char* name) {
    if (sections_.IsEmpty()) {
        if (InitSections() != Success || sections_.PushBack(null_) != Success ||
            sections_.PushBack(shstrtab_) != Success || sections_.Size() != 2) {
            return nullptr;
        }
    }
    ElfSection* s = NewSection(name);
    if (s == nullptr) {
        return nullptr;
    }
    for (const WellKnown& w : WellKnownSections) {
        if (std::strcmp(w.name, name) == 0) {
            s->type = w.type;
            s->flags = w.flags;
            s->entrySize = EntrySizeFor(w.type);
            break;
        }
    }
    const int64_t offset = names_.AddString(name);
    if (offset < 0 || sections_.PushBack(s) != Success) {
        FreeSection(s);
        return nullptr;
    }
    s->nameOffset = static_cast<uint32_t>(offset);
    s->index = sections_.Size() - 1;
    return s;
}

// Zero also means not found, since index 0 is the null section. Of equal names the first wins.
uint32_t ElfContainer::FindSectionIndex(const char* name) const {
    for (uint32_t i = 0; i < sections_.Size(); ++i) {
        if (sections_[i]->name != nullptr && std::strcmp(sections_[i]->name, name) == 0) {
            return i;
        }
    }
    return 0;
}

ElfSegment* ElfContainer::AddSegment() {
    ElfSegment* segment = New<ElfSegment>(*callbacks_, AllocTemp, callbacks_);
    if (segment != nullptr && segments_.PushBack(segment) != Success) {
        Delete(*callbacks_, segment);
        return nullptr;
    }
    return segment;
}

// Expects a container with no sections listed yet, since image index i has to become index i here.
// The image must outlive the container's use of section names, which point into it. An error part
// way leaves what was already read in place.
Result ElfContainer::ReadFromBuffer(const uint8_t* image, uint64_t size) {
    Result result = InitSections();
    if (result != Success) {
        return result;
    }
    if (image == nullptr || size < ElfHeaderSize) {
        return ErrorBadCodeObject;
    }
    std::memcpy(header_, image, ElfHeaderSize);
    const uint64_t shoff = Read<uint64_t>(image + 40);
    const uint16_t shnum = Read<uint16_t>(image + 60);
    const uint64_t phoff = Read<uint64_t>(image + 32);
    const uint16_t phnum = Read<uint16_t>(image + 56);
    if (shnum > 0) {
        // The whole header table is checked before an entry is read; two entries are the least,
        // because the names come from entry 1.
        if (!Inside(shoff, uint64_t{shnum} * ElfSectionHeaderSize, size) || shnum < 2) {
            return ErrorBadCodeObject;
        }
        // Section 1 holds every section's name; the header's string-table
        // index is not consulted.
        const uint8_t* names = image + shoff + ElfSectionHeaderSize;
        const uint64_t namesOffset = Read<uint64_t>(names + 24);
        const uint64_t namesSize = Read<uint64_t>(names + 32);
        if (!Inside(namesOffset, namesSize, size)) {
            return ErrorBadCodeObject;
        }
        const char* nameBase = reinterpret_cast<const char*>(image + namesOffset);
        for (uint32_t i = 1; i < shnum; ++i) {
            const uint8_t* h = image + shoff + uint64_t{i} * ElfSectionHeaderSize;
            const uint32_t nameOffset = Read<uint32_t>(h);
            const uint32_t type = Read<uint32_t>(h + 4);
            const uint64_t offset = Read<uint64_t>(h + 24);
            const uint64_t dataSize = Read<uint64_t>(h + 32);
            const uint32_t link = Read<uint32_t>(h + 40);
            const uint32_t info = Read<uint32_t>(h + 44);
            // The name has to end inside the table, because strcmp and strlen run to its
            // terminator.
            if (nameOffset >= namesSize || std::memchr(nameBase + nameOffset, 0, namesSize - nameOffset) == nullptr) {
                return ErrorBadCodeObject;
            }
            if (dataSize != 0 && !Inside(offset, dataSize, size)) {
                return ErrorBadCodeObject;
            }
            // A link may name a later section (a relocation section comes
            // before the symbol table it refers to): it is resolved once
            // every header is read. An index past the last section, or the
            // section itself, is no link.
            const bool hasInfo = HasInfoSection(type);
            // Info is tested for relocation sections alone; in a symbol table, for one, it tells
            // where the local symbols end.
            if (link >= shnum || link == i || (hasInfo && (info >= shnum || info == i))) {
                return ErrorBadCodeObject;
            }
            ElfSection* s = nullptr;
            if (i == 1) {
                // InitSections already made this section. The image's table replaces its contents
                // below, and the names of later sections are appended behind that.
                s = shstrtab_;
                if (sections_.IsEmpty() &&
                    (sections_.PushBack(null_) != Success || sections_.PushBack(shstrtab_) != Success)) {
                    return ErrorOutOfMemory;
                }
            } else {
                s = AddSectionByName(nameBase + nameOffset);
                if (s == nullptr) {
                    return ErrorOutOfMemory;
                }
            }
            s->type = type;
            s->flags = Read<uint64_t>(h + 8);
            s->address = Read<uint64_t>(h + 16);
            s->fileOffset = offset;
            s->alignment = Read<uint64_t>(h + 48);
            s->entrySize = Read<uint64_t>(h + 56);
            if (dataSize != 0 && s->SetData(image + offset, dataSize) != Success) {
                return ErrorOutOfMemory;
            }
        }
        for (uint32_t i = 1; i < shnum; ++i) {
            const uint8_t* h = image + shoff + uint64_t{i} * ElfSectionHeaderSize;
            ElfSection* s = sections_[i];
            const uint32_t link = Read<uint32_t>(h + 40);
            // Zero is ELF's mark for no link, so link stays null; a relocation section's info of
            // zero does point at the null section.
            if (link != 0) {
                s->link = sections_[link];
                s->linkIndex = link;
            }
            if (HasInfoSection(s->type)) {
                const uint32_t info = Read<uint32_t>(h + 44);
                s->info = sections_[info];
                s->infoIndex = info;
            }
        }
    }
    if (phnum > 0 && !Inside(phoff, uint64_t{phnum} * ElfProgramHeaderSize, size)) {
        return ErrorBadCodeObject;
    }
    for (uint32_t i = 0; i < phnum; ++i) {
        const uint8_t* h = image + phoff + uint64_t{i} * ElfProgramHeaderSize;
        ElfSegment* segment = AddSegment();
        if (segment == nullptr) {
            return ErrorOutOfMemory;
        }
        segment->type = Read<uint32_t>(h);
        segment->flags = Read<uint32_t>(h + 4);
        segment->virtualAddress = Read<uint64_t>(h + 16);
        segment->alignment = Read<uint64_t>(h + 48);
        const uint64_t offset = Read<uint64_t>(h + 8);
        const uint64_t fileSize = Read<uint64_t>(h + 32);
        if (fileSize == 0) {
            continue;
        }
        // Starts at the first section whose file offset equals the segment's and takes the
        // following ones in index order until their sizes reach fileSize: 768 bytes take sections
        // of 512 and 256. This counts on sections being listed in file order.
        uint64_t covered = 0;
        bool started = false;
        for (uint32_t s = 0; s < sections_.Size() && (!started || covered < fileSize); ++s) {
            ElfSection* section = sections_[s];
            if (!started && section->fileOffset != offset) {
                continue;
            }
            if (!started) {
                segment->offset = section->fileOffset;
                started = true;
            }
            if (segment->sections.PushBack(section) != Success) {
                return ErrorOutOfMemory;
            }
            covered += section->size;
        }
        // Both sizes are the sum of the sections taken, not the header's own figures, and zero if
        // no section starts at the offset.
        segment->fileSize = covered;
        segment->memorySize = covered;
    }
    return Success;
}

} // namespace Platform
