#include "core/CodeObjectReader.h"

#include <cstring>

namespace Platform {

namespace {

constexpr uint8_t CodeObjectOsAbi = 65;
constexpr uint16_t CodeObjectMachine = 224;
constexpr uint32_t RegisterMapBuckets = 128;
constexpr uint32_t SymbolSize = 24;

constexpr uint32_t NoteIsa = 3;
constexpr uint32_t NoteAbiMinor = 8;
constexpr uint32_t NoteRegisters = 12;

const char* const SymbolNames[PipelineSymbolKindCount] = {
    nullptr,
    "_raruri_ls_main",
    "_raruri_hs_main",
    "_raruri_es_main",
    "_raruri_gs_main",
    "_raruri_vs_main",
    "_raruri_ps_main",
    "_raruri_cs_main",
    "_raruri_ls_shdr_intrl_tbl",
    "_raruri_hs_shdr_intrl_tbl",
    "_raruri_es_shdr_intrl_tbl",
    "_raruri_gs_shdr_intrl_tbl",
    "_raruri_vs_shdr_intrl_tbl",
    "_raruri_ps_shdr_intrl_tbl",
    "_raruri_cs_shdr_intrl_tbl",
    "_raruri_ls_disasm",
    "_raruri_hs_disasm",
    "_raruri_es_disasm",
    "_raruri_gs_disasm",
    "_raruri_vs_disasm",
    "_raruri_ps_disasm",
    "_raruri_cs_disasm",
};

template <typename T> T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint64_t RoundUp4(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

} // namespace

const char* PipelineSymbolName(uint32_t kind) { return kind < PipelineSymbolKindCount ? SymbolNames[kind] : nullptr; }

CodeObjectReader::CodeObjectReader(const AllocCallbacks* callbacks)
    : callbacks_(callbacks), elf_(callbacks), registers_(callbacks, RegisterMapBuckets), metadata_(callbacks),
      symbols_(callbacks) {
    std::memset(metadataIndex_, 0xFF, sizeof metadataIndex_);
    std::memset(symbolIndex_, 0xFF, sizeof symbolIndex_);
}

Result CodeObjectReader::Parse(const void* image, uint64_t size) {
    Result result = registers_.AllocateBuckets();
    if (result != Success) {
        return result;
    }
    result = elf_.ReadFromBuffer(static_cast<const uint8_t*>(image), size);
    if (result != Success) {
        return result;
    }
    const uint8_t* header = elf_.Header();
    if (header[7] != CodeObjectOsAbi || Read<uint16_t>(header + 18) != CodeObjectMachine) {
        return ErrorBadCodeObject;
    }
    text_ = Named(".text");
    data_ = Named(".data");
    rodata_ = Named(".rodata");
    relText_ = Named(".rel.text");
    relData_ = Named(".rel.data");
    relaText_ = Named(".rela.text");
    relaData_ = Named(".rela.data");
    symtab_ = Named(".symtab");
    note_ = Named(".note");
    comment_ = Named(".comment");
    disasm_ = Named(".RARURI.disasm");
    // Index 0 is the null section: absent.
    const auto present = [](ElfSection*& s) {
        if (s != nullptr && s->index == 0) {
            s = nullptr;
        }
    };
    for (ElfSection** s : {&text_, &data_, &rodata_, &relText_, &relData_, &relaText_, &relaData_, &symtab_, &note_,
                           &comment_, &disasm_}) {
        present(*s);
    }
    strtab_ = symtab_ == nullptr ? nullptr : symtab_->link;
    if (strtab_ != nullptr && strtab_->index == 0) {
        strtab_ = nullptr;
    }
    if (text_ == nullptr || note_ == nullptr || symtab_ == nullptr || strtab_ == nullptr) {
        return ErrorBadCodeObject;
    }
    result = ReadNotes();
    return result == Success ? ReadSymbols() : result;
}

Result CodeObjectReader::ReadNotes() {
    const uint8_t* notes = note_->data;
    const uint64_t size = note_->size;
    uint64_t offset = 0;
    while (offset < size) {
        if (size - offset < 12) {
            return ErrorBadCodeObject;
        }
        const uint32_t nameSize = Read<uint32_t>(notes + offset);
        const uint32_t descSize = Read<uint32_t>(notes + offset + 4);
        const uint32_t type = Read<uint32_t>(notes + offset + 8);
        const uint64_t descOffset = offset + 12 + RoundUp4(nameSize);
        const uint64_t next = descOffset + RoundUp4(descSize);
        if (next > size) {
            return ErrorBadCodeObject;
        }
        const uint8_t* desc = notes + descOffset;
        switch (type) {
        case NoteIsa:
            if (descSize < IsaDescriptorSize) {
                return ErrorBadCodeObject;
            }
            std::memcpy(isa_, desc, IsaDescriptorSize);
            break;
        case NoteAbiMinor:
            if (descSize < 4) {
                return ErrorBadCodeObject;
            }
            abiMinor_ = Read<uint32_t>(desc);
            break;
        case NoteRegisters:
            for (uint32_t e = 0; e + 8 <= descSize; e += 8) {
                const uint32_t key = Read<uint32_t>(desc + e);
                const uint32_t value = Read<uint32_t>(desc + e + 4);
                if (key < MetadataKeyBase) {
                    bool existed = false;
                    uint8_t* slot = nullptr;
                    if (registers_.FindOrInsert(key, &existed, &slot) != Success) {
                        return ErrorOutOfMemory;
                    }
                    // A repeated register keeps its first value.
                    if (!existed) {
                        std::memcpy(slot, desc + e, 8);
                    }
                    continue;
                }
                const uint32_t id = key & 0x0FFFFFFFu;
                if (id >= MetadataIdCount) {
                    return ErrorBadCodeObject;
                }
                if (metadata_.PushBack({id, value}) != Success) {
                    return ErrorOutOfMemory;
                }
                metadataIndex_[id] = static_cast<int32_t>(metadata_.Size() - 1);
            }
            break;
        default: break;
        }
        offset = next;
    }
    return Success;
}

Result CodeObjectReader::ReadSymbols() {
    if (symtab_->size == 0) {
        // An empty table gets the null symbol every ELF symbol table starts with.
        const uint64_t nameOffset = strtab_->size;
        uint8_t* name = strtab_->AppendData(1);
        if (name != nullptr) {
            *name = 0;
            uint8_t* symbol = symtab_->AppendData(SymbolSize);
            if (symbol == nullptr) {
                return ErrorOutOfMemory;
            }
            std::memset(symbol, 0, SymbolSize);
            const auto offset32 = static_cast<uint32_t>(nameOffset);
            std::memcpy(symbol, &offset32, 4);
        }
    }
    const uint64_t count = symtab_->size / SymbolSize;
    const char* names = reinterpret_cast<const char*>(strtab_->data);
    const uint64_t namesSize = strtab_->size;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* sym = symtab_->data + i * SymbolSize;
        const uint32_t nameOffset = Read<uint32_t>(sym);
        if (nameOffset >= namesSize || std::memchr(names + nameOffset, 0, namesSize - nameOffset) == nullptr) {
            return ErrorBadCodeObject;
        }
        const char* name = names + nameOffset;
        uint32_t kind = 0;
        for (uint32_t k = 1; k < PipelineSymbolKindCount && kind == 0; ++k) {
            if (std::strcmp(name, SymbolNames[k]) == 0) {
                kind = k;
            }
        }
        if (kind == 0) {
            continue;
        }
        const uint16_t sectionIndex = Read<uint16_t>(sym + 6);
        uint32_t sectionKind = 0;
        if (sectionIndex == text_->index) {
            sectionKind = 1;
        } else if (data_ != nullptr && sectionIndex == data_->index) {
            sectionKind = 2;
        } else if (disasm_ != nullptr && sectionIndex == disasm_->index) {
            sectionKind = 3;
        }
        const PipelineSymbol record{kind, sym[4] & 0xFu, sectionKind, Read<uint64_t>(sym + 8),
                                    Read<uint64_t>(sym + 16)};
        if (symbols_.PushBack(record) != Success) {
            return ErrorOutOfMemory;
        }
        symbolIndex_[kind] = static_cast<int32_t>(symbols_.Size() - 1);
    }
    return Success;
}

bool CodeObjectReader::RegisterValue(uint32_t offset, uint32_t* value) {
    const uint8_t* entry = registers_.Find(offset);
    if (entry == nullptr) {
        return false;
    }
    std::memcpy(value, entry + 4, 4);
    return true;
}

bool CodeObjectReader::MetadataValue(uint32_t id, uint32_t* value) const {
    if (id >= MetadataIdCount || metadataIndex_[id] < 0) {
        return false;
    }
    *value = metadata_[static_cast<uint32_t>(metadataIndex_[id])].value;
    return true;
}

const PipelineSymbol* CodeObjectReader::Symbol(uint32_t kind) const {
    if (kind >= PipelineSymbolKindCount || symbolIndex_[kind] < 0) {
        return nullptr;
    }
    return &symbols_[static_cast<uint32_t>(symbolIndex_[kind])];
}

} // namespace Platform
