/*
 * Lays out a pipeline's stages in a code object and describes them with symbols, relocations and
 * metadata. Code and data are first gathered in two local buffers while each stage's offsets are
 * noted; the sections then go to the writer, followed by the entries that refer to those offsets.
 * Listings come last, in a section of their own. The first addition that fails stops the later
 * ones, and its result is returned.
 */
#include "api/bridge/StagePlacement.h"

#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/StageProgram.h"

#include <cstring>
#include <utility>
#include <vector>

namespace Gr {

namespace {

constexpr uint32_t kDescriptorBytes = 16;
constexpr uint32_t kCodeAlignment = 256;

// Overwrites four bytes in host byte order; the vector must already reach past them, as it is not
// grown here.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The listed stages' texts one after another, each with its zero, in the
// disassembly section behind the relocations; one symbol per listing after
// the table symbols.
Platform::Result PlaceListings(CodeObjectWriter* writer, std::initializer_list<PlacedStage> stages) {
    std::vector<char> text;
    std::vector<std::pair<uint32_t, uint64_t>> offsets;
    for (const PlacedStage& stage : stages) {
        if (stage.program->listed) {
            offsets.emplace_back(stage.hwStage, text.size());
            text.insert(text.end(), stage.program->listing.begin(), stage.program->listing.end());
            text.push_back('\0');
        }
    }
    if (offsets.empty()) {
        return Platform::Success;
    }
    writer->SetListing(text.data(), text.size());
    Platform::Result result = Platform::Success;
    for (size_t i = 0; i < offsets.size() && result == Platform::Success; ++i) {
        // A listing ends where the next begins, so its size counts the zero: texts of 5 and 3
        // characters get offsets 0 and 6 and sizes 6 and 4.
        const uint64_t end = i + 1 < offsets.size() ? offsets[i + 1].second : text.size();
        result = writer->AddSymbol(SymbolListing(offsets[i].first), CodeObjectWriter::SymbolObject,
                                   CodeObjectWriter::SelectListing, offsets[i].second, end - offsets[i].second);
    }
    return result;
}

} // namespace

Platform::Result PlaceStagePrograms(CodeObjectWriter* writer, std::initializer_list<PlacedStage> stages,
                                    std::initializer_list<PlacedRecord> records) {
    std::vector<uint8_t> text;
    std::vector<uint8_t> data;
    struct Placed {
        uint32_t hwStage;
        uint64_t codeOffset;
        uint64_t codeSize;
        uint32_t codeStart;
        uint64_t tableOffset;
    };
    std::vector<Placed> placed;
    for (const PlacedStage& stage : stages) {
        const StageProgram& program = *stage.program;
        // Rounds the end of the text up to the alignment: 300 becomes 512, while 512 stays.
        text.resize((text.size() + kCodeAlignment - 1) / kCodeAlignment * kCodeAlignment);
        const uint64_t codeOffset = text.size();
        text.insert(text.end(), program.code.begin(), program.code.end());
        // The descriptor's address is the embedded data's .data offset; the
        // loader adds the section's GPU address.
        const uint64_t tableOffset = data.size();
        // No embedded data is appended, so this is also where the next table or record starts: the
        // first stage has its table at 0 and address 16, the second 16 and 32.
        const uint64_t embedded = tableOffset + kDescriptorBytes;
        data.resize(embedded);
        PutWord(data, tableOffset, static_cast<uint32_t>(embedded));
        // The low 32 address bits fill the first word, the next 16 the low half of this one.
        PutWord(data, tableOffset + 4, static_cast<uint32_t>((embedded >> 32) & 0xFFFFu) | 1u << 20);
        PutWord(data, tableOffset + 8, 0);
        PutWord(data, tableOffset + 12, 0x74FAC);
        placed.push_back({stage.hwStage, codeOffset, program.code.size(), program.codeStart, tableOffset});
    }
    for (const PlacedRecord& record : records) {
        // A record with null bytes takes no room, so those after it move up.
        if (record.bytes != nullptr) {
            const auto* bytes = static_cast<const uint8_t*>(record.bytes);
            data.insert(data.end(), bytes, bytes + record.size);
        }
    }
    writer->SetText(text.data(), text.size());
    writer->SetData(data.data(), data.size());
    Platform::Result result = Platform::Success;
    for (const Placed& p : placed) {
        if (result == Platform::Success) {
            result = writer->AddSymbol(SymbolMain(p.hwStage), CodeObjectWriter::SymbolFunction,
                                       CodeObjectWriter::SelectText, p.codeOffset + p.codeStart, p.codeSize);
        }
        if (result == Platform::Success) {
            result = writer->AddRelocation(p.tableOffset);
        }
        if (result == Platform::Success) {
            result = writer->AddSymbol(SymbolTable(p.hwStage), CodeObjectWriter::SymbolObject,
                                       CodeObjectWriter::SelectData, p.tableOffset, kDescriptorBytes);
        }
    }
    if (result == Platform::Success) {
        result = PlaceListings(writer, stages);
    }
    return result;
}

// A key is the value's base plus the hardware stage: a numSgprs of 16 on stage 1 goes under 0x29.
// Some bases lie only seven apart, so keys stay distinct for stages 0 to 6. Zero values are left
// out.
Platform::Result WriteStageMetadata(CodeObjectWriter* writer, uint32_t hwStage, const StageProgram& program) {
    const struct {
        uint32_t base;
        uint32_t value;
    } values[] = {
        {0x21, program.numVgprs}, {0x28, program.numSgprs}, {0x3D, program.ldsBytes}, {0x44, program.scratchBytes}};
    Platform::Result result = Platform::Success;
    for (const auto& v : values) {
        if (v.value != 0 && result == Platform::Success) {
            result = writer->AddMetadata(v.base + hwStage, v.value);
        }
    }
    return result;
}

} // namespace Gr
