#include "api/bridge/StagePlacement.h"

#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/StageProgram.h"

#include <cstring>
#include <vector>

namespace Gr {

namespace {

constexpr uint32_t kDescriptorBytes = 16;
constexpr uint32_t kCodeAlignment = 256;

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace

Platform::Result PlaceStagePrograms(CodeObjectWriter* writer, std::initializer_list<PlacedStage> stages) {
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
        text.resize((text.size() + kCodeAlignment - 1) / kCodeAlignment * kCodeAlignment);
        const uint64_t codeOffset = text.size();
        text.insert(text.end(), program.code.begin(), program.code.end());
        // The descriptor's address is the embedded data's .data offset; the
        // loader adds the section's GPU address.
        const uint64_t tableOffset = data.size();
        const uint64_t embedded = tableOffset + kDescriptorBytes;
        data.resize(embedded);
        PutWord(data, tableOffset, static_cast<uint32_t>(embedded));
        PutWord(data, tableOffset + 4, static_cast<uint32_t>((embedded >> 32) & 0xFFFFu) | 1u << 20);
        PutWord(data, tableOffset + 8, 0);
        PutWord(data, tableOffset + 12, 0x74FAC);
        placed.push_back({stage.hwStage, codeOffset, program.code.size(), program.codeStart, tableOffset});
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
    return result;
}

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
