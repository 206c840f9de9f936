#pragma once
// Collects a pipeline's pieces during its compile (the stages' code and
// internal tables with their relocations, symbols, register values and
// metadata) and writes them at the end as one little-endian ELF64
// relocatable image, the code object the platform pipeline loads.
#include "elf/ElfImageWriter.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Gr {

class CompileContext;

// Pipeline symbol ids: a stage's entry (1 + stage), internal table
// (8 + stage) and listing (15 + stage).
inline constexpr uint32_t SymbolMain(uint32_t hwStage) { return 1 + hwStage; }
inline constexpr uint32_t SymbolTable(uint32_t hwStage) { return 8 + hwStage; }
inline constexpr uint32_t SymbolListing(uint32_t hwStage) { return 15 + hwStage; }
// The name of symbol id 0-21; "unknown" for others.
const char* CodeObjectSymbolName(uint32_t id);

class CodeObjectWriter {
public:
    static constexpr uint32_t SymbolFunction = 2;
    static constexpr uint32_t SymbolObject = 1;
    static constexpr uint32_t SelectText = 1;
    static constexpr uint32_t SelectData = 2;
    static constexpr uint32_t SelectListing = 3;
    static constexpr uint32_t MetadataKeyBase = 0x10000000;

    explicit CodeObjectWriter(CompileContext* owner) : owner_(owner) {}

    // The null section and the section-name table.
    Platform::Result StartCodeObject();
    // The first value written for a register stays.
    Platform::Result AddRegister(uint32_t reg, uint32_t value);
    Platform::Result AddMetadata(uint32_t key, uint32_t value);
    Platform::Result AddSymbol(uint32_t id, uint32_t type, uint32_t selector, uint64_t value, uint64_t size);
    // One relocation of the descriptor at `offset` in .data by the section's address.
    Platform::Result AddRelocation(uint64_t offset);
    void SetText(const void* bytes, size_t size);
    void SetData(const void* bytes, size_t size);
    void SetListing(const void* bytes, size_t size);

    // The image in memory of the owner's allocator (kind code object): -8
    // without outputs, -4 when memory runs out (both outputs then null).
    Platform::Result Finish(const char* pipelineName, uint64_t pipelineHash, uint32_t metadata52, uint32_t metadata53,
                            void** image, size_t* size);

    uint32_t RegisterCount() const { return static_cast<uint32_t>(registers_.size()); }

private:
    using Section = Platform::ElfImageWriter::Section;
    struct Symbol {
        uint32_t id;
        uint32_t type;
        uint32_t selector;
        uint64_t value;
        uint64_t size;
    };

    static Section MakeSection(const char* name, uint32_t type, uint64_t flags, uint64_t alignment, uint64_t entrySize);
    uint32_t AddSection(const char* name, uint32_t type, uint64_t flags, uint64_t alignment, uint64_t entrySize);
    uint32_t FindSection(const char* name) const;
    uint32_t EnsureSection(const char* name, uint32_t type, uint64_t flags, uint64_t alignment, uint64_t entrySize);

    CompileContext* owner_;
    std::vector<Section> sections_;
    std::vector<std::pair<uint32_t, uint32_t>> registers_;
    std::vector<std::pair<uint32_t, uint32_t>> metadata_;
    std::vector<Symbol> symbols_;
};

} // namespace Gr
