/*
 * Turns an ELF32 image into a map from section name to a separately allocated record. Parse
 * validates every section in a first pass that allocates nothing, so the second pass can build
 * records without repeating the checks. Records point into the image instead of copying section
 * data. The map stores their addresses as integers, and Clear releases them, both on destruction
 * and at the start of each Parse, so one reader can take several images in turn.
 */
#include "core/PipelineElf.h"

#include <cstring>

namespace Platform {

namespace {

// Copying the bytes allows fields at unaligned positions; the value is taken in the host's byte
// order.
uint16_t Half(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The bytes 7F 'E' 'L' 'F' read as a little-endian word.
constexpr uint32_t ElfMagic = 0x464C457Fu;

} // namespace

PipelineElf::PipelineElf(const AllocCallbacks* callbacks, uint32_t mapKind, uint32_t recordKind)
    : callbacks_(callbacks), recordKind_(recordKind), sections_(callbacks, NameMap::DefaultBuckets, mapKind) {}

PipelineElf::~PipelineElf() { Clear(); }

void PipelineElf::Clear() {
    // The records must go before the reset, because the map holds the only pointers to them.
    sections_.ForEach([this](const char*, uint8_t* value) {
        Release(*callbacks_, reinterpret_cast<void*>(static_cast<uintptr_t>(LoadValue(value))));
    });
    sections_.Reset();
    std::memset(header_, 0, sizeof(header_));
    nameTable_ = {};
}

const PipelineElfSection* PipelineElf::FindSection(const char* name) const {
    const uint8_t* value = sections_.Find(name);
    return value == nullptr ? nullptr
                            : reinterpret_cast<const PipelineElfSection*>(static_cast<uintptr_t>(LoadValue(value)));
}

Result PipelineElf::Parse(const void* image, uint64_t imageSize, uint64_t* totalSize) {
    Clear();
    const auto* bytes = static_cast<const uint8_t*>(image);
    // The size test precedes the field reads, so a short image is refused before anything past its
    // end is touched.
    if (bytes == nullptr || imageSize < PipelineElfHeaderSize || Word(bytes) != ElfMagic ||
        Half(bytes + 18) != PipelineElfMachine) {
        return ErrorInvalidFormat;
    }
    // Offsets are widened to 64 bits so the sums below cannot wrap. In 32 bits, 0xFFFFFFF0 plus 40
    // would come out as 24 and pass.
    const uint64_t shoff = Word(bytes + 32);
    const uint16_t shentsize = Half(bytes + 46);
    const uint16_t shnum = Half(bytes + 48);
    const uint16_t shstrndx = Half(bytes + 50);
    if (shentsize != PipelineElfSectionHeaderSize || shoff + uint64_t{shnum} * shentsize > imageSize ||
        (shnum != 0 && shstrndx >= shnum)) {
        return ErrorInvalidFormat;
    }
    // Every section's data must lie inside the image; names come from the
    // section the header names as the string table and must end inside it.
    const uint8_t* strings = nullptr;
    uint64_t stringsSize = 0;
    if (shnum != 0) {
        const uint8_t* table = bytes + shoff + uint64_t{shstrndx} * shentsize;
        const uint64_t offset = Word(table + 16);
        stringsSize = Word(table + 20);
        if (offset + stringsSize > imageSize) {
            return ErrorInvalidFormat;
        }
        strings = bytes + offset;
    }
    uint64_t total = PipelineElfHeaderSize;
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint8_t* sh = bytes + shoff + uint64_t{i} * shentsize;
        const uint64_t offset = Word(sh + 16);
        const uint64_t size = Word(sh + 20);
        const uint64_t nameOffset = Word(sh);
        // The name offset is compared first because the length given to memchr would wrap
        // otherwise. Finding a terminator lets the name serve as a C string later.
        if (offset + size > imageSize || nameOffset >= stringsSize ||
            std::memchr(strings + nameOffset, 0, stringsSize - nameOffset) == nullptr) {
            return ErrorInvalidFormat;
        }
        // Two sections of 100 and 20 bytes give 52 + 140 + 60 = 252.
        total += PipelineElfSectionHeaderSize + size;
    }

    Result result = sections_.AllocateBuckets();
    for (uint32_t i = 0; i < shnum && result == Success; ++i) {
        const uint8_t* sh = bytes + shoff + uint64_t{i} * shentsize;
        auto* record =
            static_cast<PipelineElfSection*>(Allocate(*callbacks_, sizeof(PipelineElfSection), 8, recordKind_));
        if (record == nullptr) {
            result = ErrorOutOfMemory;
            break;
        }
        record->data = bytes + Word(sh + 16);
        record->name = reinterpret_cast<const char*>(strings + Word(sh));
        std::memcpy(record->header, sh, PipelineElfSectionHeaderSize);
        bool existed = false;
        uint8_t* value = nullptr;
        result = sections_.FindOrInsert(record->name, &existed, &value);
        // The map did not take this record, so it is released here. After an error, the continue
        // ends the loop through its condition.
        if (result != Success || existed) {
            // A repeated name keeps its first section.
            Release(*callbacks_, record);
            continue;
        }
        StoreValue(value, reinterpret_cast<uintptr_t>(record));
        // The name table is picked by its name, not by the header's index, so it stays zeroed when
        // no section is called that.
        if (std::strcmp(record->name, ".shstrtab") == 0) {
            nameTable_ = *record;
        }
    }
    if (result != Success) {
        // Frees the records inserted before the failure.
        Clear();
        return result;
    }
    std::memcpy(header_, bytes, PipelineElfHeaderSize);
    if (totalSize != nullptr) {
        *totalSize = total;
    }
    return Success;
}

} // namespace Platform
