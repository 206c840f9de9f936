#include "api/bridge/CodeObjectWriter.h"

#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileContext.h"
#include "core/CodeObjectReader.h"

#include <cstring>

namespace Gr {

namespace {

constexpr uint32_t kTypeProgram = 1;
constexpr uint32_t kTypeSymbols = 2;
constexpr uint32_t kTypeStrings = 3;
constexpr uint32_t kTypeNote = 7;
constexpr uint32_t kTypeRel = 9;
constexpr uint32_t kRelocationType = 12;
constexpr uint32_t kNoteVersion = 3;
constexpr uint32_t kNoteAbi = 8;
constexpr uint32_t kNotePairs = 12;
constexpr char kListingSection[] = ".RARURI.disasm";

constexpr char kNoteOwner[] = "QVX";

} // namespace

const char* CodeObjectSymbolName(uint32_t id) {
    // The names the platform's loader reads the symbols by.
    const char* name = Platform::PipelineSymbolName(id);
    return name != nullptr ? name : "unknown";
}

CodeObjectWriter::Section CodeObjectWriter::MakeSection(const char* name, uint32_t type, uint64_t flags,
                                                        uint64_t alignment, uint64_t entrySize) {
    Section section;
    section.name = name;
    section.type = type;
    section.flags = flags;
    section.alignment = alignment;
    section.entrySize = entrySize;
    return section;
}

Platform::Result CodeObjectWriter::StartCodeObject() {
    sections_.clear();
    sections_.push_back(MakeSection("", 0, 0, 0, 0));
    sections_.push_back(MakeSection(".shstrtab", kTypeStrings, 0, 0, 0));
    return Platform::Success;
}

uint32_t CodeObjectWriter::AddSection(const char* name, uint32_t type, uint64_t flags, uint64_t alignment,
                                      uint64_t entrySize) {
    if (sections_.empty()) {
        StartCodeObject();
    }
    sections_.push_back(MakeSection(name, type, flags, alignment, entrySize));
    return static_cast<uint32_t>(sections_.size() - 1);
}

uint32_t CodeObjectWriter::FindSection(const char* name) const {
    for (uint32_t i = 1; i < sections_.size(); ++i) {
        if (sections_[i].name == name) {
            return i;
        }
    }
    return 0;
}

uint32_t CodeObjectWriter::EnsureSection(const char* name, uint32_t type, uint64_t flags, uint64_t alignment,
                                         uint64_t entrySize) {
    const uint32_t found = FindSection(name);
    return found != 0 ? found : AddSection(name, type, flags, alignment, entrySize);
}

Platform::Result CodeObjectWriter::AddRegister(uint32_t reg, uint32_t value) {
    for (const auto& pair : registers_) {
        if (pair.first == reg) {
            return Platform::Success;
        }
    }
    registers_.emplace_back(reg, value);
    return Platform::Success;
}

Platform::Result CodeObjectWriter::AddMetadata(uint32_t key, uint32_t value) {
    metadata_.emplace_back(key, value);
    return Platform::Success;
}

Platform::Result CodeObjectWriter::AddSymbol(uint32_t id, uint32_t type, uint32_t selector, uint64_t value,
                                             uint64_t size) {
    symbols_.push_back({id, type, selector, value, size});
    return Platform::Success;
}

Platform::Result CodeObjectWriter::AddRelocation(uint64_t offset) {
    const uint32_t data = EnsureSection(".data", kTypeProgram, 3, 32, 0);
    const uint32_t rel = EnsureSection(".rel.data", kTypeRel, 2, 0, 16);
    sections_[rel].info = data;
    Platform::ElfPut<uint64_t>(sections_[rel].bytes, offset);
    Platform::ElfPut<uint64_t>(sections_[rel].bytes, kRelocationType);
    return Platform::Success;
}

void CodeObjectWriter::SetText(const void* bytes, size_t size) {
    Section& s = sections_[EnsureSection(".text", kTypeProgram, 6, 256, 0)];
    s.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
}

void CodeObjectWriter::SetData(const void* bytes, size_t size) {
    Section& s = sections_[EnsureSection(".data", kTypeProgram, 3, 32, 0)];
    s.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
}

void CodeObjectWriter::SetListing(const void* bytes, size_t size) {
    Section& s = sections_[EnsureSection(kListingSection, kTypeProgram, 0, 0, 0)];
    s.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
}

Platform::Result CodeObjectWriter::Finish(const char* pipelineName, uint64_t pipelineHash, uint32_t metadata52,
                                          uint32_t metadata53, void** image, size_t* size) {
    if (image == nullptr || size == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    *image = nullptr;
    *size = 0;
    if (sections_.empty()) {
        StartCodeObject();
    }
    AddMetadata(0x18, static_cast<uint32_t>(pipelineHash));
    AddMetadata(0x19, static_cast<uint32_t>(pipelineHash >> 32));
    AddMetadata(0x52, metadata52);
    AddMetadata(0x53, metadata53);

    uint8_t version[27] = {};
    const uint32_t ip[3] = {owner_->IpMajor(), owner_->IpMinor(), owner_->Stepping()};
    std::memcpy(version + 4, ip, sizeof ip);
    const uint32_t abi = 1;

    // The comment is empty text: its one zero byte.
    sections_[AddSection(".comment", kTypeProgram, 0, 0, 0)].bytes.assign(1, 0);

    const uint32_t strtab = AddSection(".strtab", kTypeStrings, 0, 0, 0);
    const uint32_t symtab = AddSection(".symtab", kTypeSymbols, 2, 0, 24);
    sections_[symtab].link = strtab;
    std::vector<uint8_t>& names = sections_[strtab].bytes;
    std::vector<uint8_t>& symbols = sections_[symtab].bytes;
    names.push_back(0);
    symbols.assign(24, 0);
    // Every symbol is local (binding 0): the table's info is one past the
    // last local one.
    sections_[symtab].info = static_cast<uint32_t>(symbols_.size() + 1);
    const uint32_t text = FindSection(".text");
    const uint32_t data = FindSection(".data");
    const uint32_t listing = FindSection(kListingSection);
    for (const Symbol& symbol : symbols_) {
        const uint32_t index = symbol.selector == SelectText      ? text
                               : symbol.selector == SelectData    ? data
                               : symbol.selector == SelectListing ? listing
                                                                  : 0;
        Platform::ElfAppendSymbol(symbols, Platform::ElfAppendString(names, CodeObjectSymbolName(symbol.id)),
                                  static_cast<uint8_t>(symbol.type & 0xF), static_cast<uint16_t>(index), symbol.value,
                                  symbol.size);
    }
    if (pipelineName != nullptr) {
        AddMetadata(0x51, Platform::ElfAppendString(names, pipelineName));
    }

    std::vector<uint8_t>& notes = sections_[AddSection(".note", kTypeNote, 0, 0, 0)].bytes;
    Platform::ElfAppendNote(notes, kNoteOwner, kNoteVersion, version, sizeof version);
    Platform::ElfAppendNote(notes, kNoteOwner, kNoteAbi, &abi, sizeof abi);
    std::vector<uint8_t> pairs;
    for (const auto& pair : registers_) {
        Platform::ElfPut<uint32_t>(pairs, pair.first);
        Platform::ElfPut<uint32_t>(pairs, pair.second);
    }
    for (const auto& pair : metadata_) {
        Platform::ElfPut<uint32_t>(pairs, pair.first + MetadataKeyBase);
        Platform::ElfPut<uint32_t>(pairs, pair.second);
    }
    Platform::ElfAppendNote(notes, kNoteOwner, kNotePairs, pairs.data(), static_cast<uint32_t>(pairs.size()));

    Platform::ElfImageWriter::Layout layout;
    layout.type = 1;
    layout.machine = 224;
    layout.osAbi = 0x41;
    Platform::ElfImageWriter writer(layout);
    writer.sections.assign(sections_.begin() + 1, sections_.end());
    const uint64_t total = writer.Size();
    auto* out = static_cast<uint8_t*>(owner_->AllocateZeroed(total, BridgeAllocCodeObject));
    if (out == nullptr) {
        return Platform::ErrorOutOfMemory;
    }
    writer.Write(out);
    *image = out;
    *size = static_cast<size_t>(total);
    return Platform::Success;
}

} // namespace Gr
