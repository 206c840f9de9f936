#pragma once
#include "core/AllocCallbacks.h"
#include "core/HashMap.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

inline constexpr uint32_t PipelineElfHeaderSize = 52;
inline constexpr uint32_t PipelineElfSectionHeaderSize = 40;
inline constexpr uint16_t PipelineElfMachine = 1021;

// One section of a stored pipeline: where its data and name lie in the image
// it was read from (which must outlive the reader), and its header.
struct PipelineElfSection {
    const uint8_t* data;
    const char* name;
    uint8_t header[PipelineElfSectionHeaderSize];

    uint32_t Type() const { return Word(4); }
    uint32_t Offset() const { return Word(16); }
    uint32_t Size() const { return Word(20); }
    uint32_t Word(uint32_t at) const {
        uint32_t v;
        __builtin_memcpy(&v, header + at, 4);
        return v;
    }
};

// Reads the ELF32 container of a stored pipeline into a map from section
// name to section. The image comes from an application, so every field is
// checked against its size before it is used.
class PipelineElf {
public:
    explicit PipelineElf(const AllocCallbacks* callbacks, uint32_t mapKind = AllocInternal,
                         uint32_t recordKind = AllocTemp);
    PipelineElf(const PipelineElf&) = delete;
    PipelineElf& operator=(const PipelineElf&) = delete;
    ~PipelineElf();

    // 0; -14 when the image is not a stored pipeline or anything in it lies
    // outside it; -4 when memory runs out. On failure nothing is kept.
    // totalSize (may be null) receives the header's size plus every section's
    // header and data sizes.
    Result Parse(const void* image, uint64_t imageSize, uint64_t* totalSize);

    // The first section of that name, or null.
    const PipelineElfSection* FindSection(const char* name) const;
    uint32_t SectionCount() const { return sections_.Count(); }
    const uint8_t* Header() const { return header_; }
    const PipelineElfSection& NameTable() const { return nameTable_; }

private:
    void Clear();

    const AllocCallbacks* callbacks_;
    uint32_t recordKind_;
    uint8_t header_[PipelineElfHeaderSize] = {};
    PipelineElfSection nameTable_ = {};
    NameMap sections_;
};

} // namespace Platform
