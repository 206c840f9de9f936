#pragma once
// The container of the debug image: a little-endian 32-bit relocatable ELF
// file holding the debug sections and their name table. Sections are laid
// out behind the header in list order, the section headers last.
#include "DebugStreams.h"

#include "support/ArenaVector.h"

#include <cstdint>
#include <string>

namespace sc {

class Arena;

class SCDebugElfWriter {
public:
    static constexpr uint16_t kMachine = 1021;
    static constexpr uint32_t kTypeProgBits = 1, kTypeStringTable = 3;

    struct Section {
        std::string name;
        uint32_t nameOffset = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        uint64_t address = 0;
        uint32_t fileOffset = 0;
        uint32_t size = 0;
        uint32_t link = 0;
        uint32_t info = 0;
        uint32_t alignment = 0;
        uint32_t entrySize = 0;
        uint16_t index = 0;
        StreamBuffer* data = nullptr;
    };

    explicit SCDebugElfWriter(Arena& arena);

    void WriteElfHeader();
    Section* AddSection(const std::string& name, uint32_t type);
    // A minimal compile unit, for an image whose writer built none.
    void WriteStubCompileUnit();
    void WriteSectionNameTable();
    void Finalize();

    const StreamBuffer& Output() const { return output_; }
    uint32_t SectionCount() const { return sectionCount_; }
    Section* SectionAt(uint32_t i) { return sections_[i]; }

private:
    Arena& arena_;
    uint32_t elfFlags_ = 0;
    bool class64_ = false;
    bool littleEndian_ = true;
    StreamBuffer header_;
    StreamBuffer output_;
    StreamBuffer sectionHeaders_;
    ArenaVector<Section*> sections_;
    uint32_t sectionCount_ = 0;
    uint32_t sectionHeaderOffsetAt_ = 0;
    uint32_t sectionCountAt_ = 0;
    uint32_t nameTableIndexAt_ = 0;
};

} // namespace sc
