#pragma once
#include "core/ElfContainer.h"
#include "core/HashMap.h"
#include "core/Vector.h"

#include <cstdint>

namespace Platform {

// Hardware stages of a pipeline, in the order the code object uses.
enum HardwareStage : uint32_t {
    HwStageLs = 0,
    HwStageHs = 1,
    HwStageEs = 2,
    HwStageGs = 3,
    HwStageVs = 4,
    HwStagePs = 5,
    HwStageCs = 6,
    HwStageCount = 7,
};

// Pipeline symbol kinds: a stage's entry point (stage + 1), its internal
// table (stage + 8) and its disassembly (stage + 15); 0 is never recorded.
inline constexpr uint32_t PipelineSymbolKindCount = 22;
inline constexpr uint32_t SymbolEntryPoint(uint32_t stage) { return stage + 1; }
inline constexpr uint32_t SymbolInternalTable(uint32_t stage) { return stage + 8; }
inline constexpr uint32_t SymbolDisassembly(uint32_t stage) { return stage + 15; }
// The name of a symbol kind 1-21, null for others.
const char* PipelineSymbolName(uint32_t kind);

struct PipelineSymbol {
    uint32_t kind;
    uint32_t symbolType; // low 4 bits of st_info
    uint32_t sectionKind; // 1 text, 2 data, 3 disassembly, 0 other
    uint64_t value;
    uint64_t size;
};

struct MetadataEntry {
    uint32_t id;
    uint32_t value;
};

inline constexpr uint32_t MetadataIdCount = 91;
inline constexpr uint32_t MetadataKeyBase = 0x10000000;
inline constexpr uint32_t IsaDescriptorSize = 27;

// Metadata ids the platform reads.
inline constexpr uint32_t MetadataApiHash(uint32_t apiStage, uint32_t word) { return apiStage * 4 + word; }
inline constexpr uint32_t MetadataPipelineHashLow = 24;
inline constexpr uint32_t MetadataPipelineHashHigh = 25;
inline constexpr uint32_t MetadataStageValue(uint32_t group, uint32_t stage) { return 26 + group * 7 + stage; }
inline constexpr uint32_t MetadataApiToHwLow = 82;
inline constexpr uint32_t MetadataApiToHwHigh = 83;
inline constexpr uint32_t MetadataPerfDataSize(uint32_t stage) { return 84 + stage; }

// A one-shot view over a pipeline code object: the well-known sections, the
// register values, the metadata and the pipeline symbols. Code objects come
// from outside (stored pipelines), so the reader trusts no offset in them.
class CodeObjectReader {
public:
    explicit CodeObjectReader(const AllocCallbacks* callbacks);
    CodeObjectReader(const CodeObjectReader&) = delete;
    CodeObjectReader& operator=(const CodeObjectReader&) = delete;

    // 0, -4 out of memory, or -89 when the image is no acceptable code
    // object. The image must outlive the reader (section names point into it).
    Result Parse(const void* image, uint64_t size);

    const ElfContainer& Container() const { return elf_; }
    const ElfSection* Text() const { return text_; }
    const ElfSection* Data() const { return data_; }
    const ElfSection* ReadOnlyData() const { return rodata_; }
    const ElfSection* RelText() const { return relText_; }
    const ElfSection* RelData() const { return relData_; }
    const ElfSection* RelaText() const { return relaText_; }
    const ElfSection* RelaData() const { return relaData_; }
    const ElfSection* SymbolTable() const { return symtab_; }
    const ElfSection* StringTable() const { return strtab_; }
    const ElfSection* Note() const { return note_; }
    const ElfSection* Comment() const { return comment_; }
    const ElfSection* Disassembly() const { return disasm_; }

    const uint8_t* IsaDescriptor() const { return isa_; }
    uint32_t AbiMinorVersion() const { return abiMinor_; }
    bool RegisterValue(uint32_t offset, uint32_t* value);
    uint32_t RegisterCount() const { return registers_.Count(); }
    bool MetadataValue(uint32_t id, uint32_t* value) const;
    uint32_t MetadataCount() const { return metadata_.Size(); }
    // The record of a symbol kind, or null.
    const PipelineSymbol* Symbol(uint32_t kind) const;
    uint32_t SymbolCount() const { return symbols_.Size(); }

private:
    Result ReadNotes();
    Result ReadSymbols();
    ElfSection* Named(const char* name) const { return elf_.Section(elf_.FindSectionIndex(name)); }

    const AllocCallbacks* callbacks_;
    ElfContainer elf_;
    ElfSection* text_ = nullptr;
    ElfSection* data_ = nullptr;
    ElfSection* rodata_ = nullptr;
    ElfSection* relText_ = nullptr;
    ElfSection* relData_ = nullptr;
    ElfSection* relaText_ = nullptr;
    ElfSection* relaData_ = nullptr;
    ElfSection* symtab_ = nullptr;
    ElfSection* strtab_ = nullptr;
    ElfSection* note_ = nullptr;
    ElfSection* comment_ = nullptr;
    ElfSection* disasm_ = nullptr;
    uint8_t isa_[IsaDescriptorSize] = {};
    uint32_t abiMinor_ = 0;
    HashMap32 registers_;
    Vector<MetadataEntry, 16> metadata_;
    int32_t metadataIndex_[MetadataIdCount];
    Vector<PipelineSymbol, 8> symbols_;
    int32_t symbolIndex_[PipelineSymbolKindCount];
};

} // namespace Platform
