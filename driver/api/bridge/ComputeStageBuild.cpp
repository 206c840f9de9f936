#include "api/bridge/ComputeStageBuild.h"

#include "api/bridge/BridgeResults.h"
#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/IlShader.h"
#include "core/CodeObjectReader.h"
#include "core/ExternalOptionNames.h"
#include "session/ShaderOutput.h"

#include <cstring>
#include <new>

namespace Gr {

namespace {

// The user data a compute stage starts with, all of it the driver's: the
// internal global table, the internal table and the two registers the
// newest generation keeps ahead of a compute stage's own; no application
// entry is mapped into registers yet.
constexpr uint32_t kDriverUserData = 4;

// Options every compute stage of the newest generation compiles with.
const char* const kAlwaysOptions[] = {
    "SCOption_USE_GETPC_FOR_HIGH_32_BITS_OF_32_BIT_POINTER",
    "SCOption_KEL10_SAMPLEG_CUBEMAP_GRAD",
    "SCOption_UNPATCHABLE_EXPORTS",
    "SCOption_SKIP_BOUNDS_CHECK_FOR_IDIV_AND_F16LN",
    "SCOption_REASSOCIATE_AGGRESSIVELY",
    "SCOption_EMBED_IMMEDIATE_CONST_ARRAYS",
    "SCOption_SCHEDULE_EXPORTS",
    "SCOption_ARDO4_ADD_SCRATCH_BOUNDS_CHECK",
    "SCOption_KEL40_DS_OFFSET_FOLDING",
    "SCOption_KEL40_DISABLE_INDEXED_RESOURCE_TYPE_CHECK",
    "SCOption_KEL40_USE_MUBUF_FOR_RAW_BUFFERS",
    "SCOption_AVOID_LDS_BANK_CONFLICT_ONCHIP_GS",
};

// Sets the named option; a name the compiler's table lacks sets nothing.
void SetOption(uint32_t words[7], const char* name) {
    for (uint32_t n = 0; n < sc::kExternalOptionCount; ++n) {
        if (std::strcmp(sc::kExternalOptionNames[n], name) == 0) {
            words[n / 32] |= 1u << (n % 32);
            return;
        }
    }
}

void SetOptions(uint32_t words[7], const ShaderBinding& binding, uint32_t pipelineFlags, uint32_t contextFlags) {
    for (const char* name : kAlwaysOptions) {
        SetOption(words, name);
    }
    static const char* const kCOptions[5] = {"SCOption_C0", "SCOption_C1", "SCOption_C2", "SCOption_C3", "SCOption_C4"};
    for (uint32_t k = 0; k < 5; ++k) {
        if ((pipelineFlags & (1u << (4 + k))) == 0) {
            SetOption(words, kCOptions[k]);
        }
    }
    if ((binding.flags & 1u) != 0) {
        SetOption(words, "SCOption_KEL40_SGPR_TRAP_REGISTERS");
    }
    if ((binding.flags & (1u << 5)) != 0) {
        SetOption(words, "SCOption_UNDEF_ZERO");
    }
    if ((contextFlags & 2u) != 0) {
        SetOption(words, "SCOption_ARDO4_LS_VGPR_RESTORE_WORKAROUND_BUGPESVOGX90_1415");
    }
    if ((contextFlags & 8u) != 0) {
        SetOption(words, "SCOption_ARDO4_PESVOGX90_1441_1D_DEPTH_TEXTURES");
    }
    if ((contextFlags & 1u) != 0) {
        SetOption(words, "SCOption_ARDO4_PESVOGX90_1641_CACHE_LINE_STRADDLING_BUG");
    }
    if ((contextFlags & 4u) != 0) {
        SetOption(words, "SCOption_ARDO4_PESVOGX90_864_IMAGE_GATHER_H_PCK_WORKAROUND");
        SetOption(words, "SCOption_ARDO4_PESVOGX90_1552_IMAGE_GATHER4_WORKAROUND");
    }
}

template <typename T> void PutAt(std::vector<uint8_t>& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace

Platform::Result ComputeStageBuild::Compile(const ShaderBinding& binding, uint32_t pipelineFlags) {
    const IlShader* shader = binding.shader;
    sc::CompileParams params = {};
    params.hwStage = sc::kHwCompute;
    params.userDataRegisterCount = kDriverUserData;
    sc::ShaderInput input = {};
    input.params = &params;
    input.tokens = shader->Code();
    input.tokenCount = static_cast<uint32_t>(shader->CodeSize() / 4);
    SetOptions(input.optionWords, binding, pipelineFlags, context_->CompileFlags());

    auto* output =
        static_cast<sc::ShaderOutput*>(context_->AllocateZeroed(sizeof(sc::ShaderOutput), BridgeAllocCompile));
    if (output == nullptr) {
        return Platform::ErrorOutOfMemory;
    }
    sc::CodeBufferDesc code = {};
    sc::CodeBufferDesc copy = {};
    output->code = &code;
    output->copyShaderCode = &copy;
    output->size = sizeof(sc::ShaderOutput);
    Platform::Result result = context_->CompileShader(&input, output);
    if (result == Platform::Success && output->programCode == nullptr) {
        result = BridgeCompileFailed;
    }
    if (result == Platform::Success) {
        try {
            TakeCompileResult(binding, output);
        } catch (const std::bad_alloc&) {
            result = Platform::ErrorOutOfMemory;
        }
    }
    context_->Free(code.buffer);
    context_->Free(copy.buffer);
    context_->Free(output);
    return result;
}

void ComputeStageBuild::TakeCompileResult(const ShaderBinding& binding, const void* result) {
    const auto& output = *static_cast<const sc::ShaderOutput*>(result);
    const auto* bytes = static_cast<const uint8_t*>(output.programCode);
    code_.assign(bytes, bytes + output.codeLenInByte);
    codeStart_ = output.codeStartOffset;

    // No descriptor data blocks and no fixed entries: one descriptor, of the
    // (empty) base block behind the table.
    descriptorCount_ = 1;
    const uint32_t tableBytes = descriptorCount_ * context_->DescriptorBytes();
    embeddedOffset_ = (tableBytes + 3) / 4 * 4;
    table_.assign(embeddedOffset_, 0);

    numVgprs_ = output.NumVgprs;
    numSgprs_ = output.NumSgprs;
    ldsBytes_ = output.LDSByteSize;
    scratchBytes_ = output.ScratchSize * 4;
    rsrc1_ = (numVgprs_ == 0 ? 0 : (numVgprs_ - 1) / 4) & 0x3Fu;
    rsrc1_ |= ((numSgprs_ * 8 - 8) & 0x3C0u);
    rsrc1_ |= (output.FloatMode & 0xFFu) << 12;
    rsrc1_ |= 1u << 21;
    rsrc1_ |= output.IeeeMode != 0 ? 1u << 23 : 0u;
    rsrc1_ |= (output.FlatPtr32 & 1u) << 26;
    rsrc2_ = output.COMPUTE_PGM_RSRC2 | ((binding.flags & 1u) != 0 ? 1u << 6 : 0u);
    threads_[0] = output.NumThreadX & 0xFFFFu;
    threads_[1] = output.NumThreadY & 0xFFFFu;
    threads_[2] = output.NumThreadZ & 0xFFFFu;

    uint64_t halves[2];
    std::memcpy(halves, binding.shader->Hash(), sizeof halves);
    const uint64_t folded = halves[0] ^ halves[1];
    checksum_ = static_cast<uint32_t>(folded) ^ static_cast<uint32_t>(folded >> 32);
}

Platform::Result ComputeStageBuild::PlaceStageCode(CodeObjectWriter* writer) const {
    writer->SetText(code_.data(), code_.size());
    writer->AddSymbol(SymbolMain(Platform::HwStageCs), CodeObjectWriter::SymbolFunction, CodeObjectWriter::SelectText,
                      codeStart_, code_.size());
    // The table is the stage's only one, at .data offset 0: its descriptor
    // names the embedded data behind it, which the loader relocates.
    std::vector<uint8_t> table = table_;
    const uint64_t address = embeddedOffset_;
    const uint32_t embeddedBytes = static_cast<uint32_t>(table_.size()) - embeddedOffset_;
    PutAt<uint32_t>(table, 0, static_cast<uint32_t>(address));
    PutAt<uint32_t>(table, 4, static_cast<uint32_t>((address >> 32) & 0xFFFFu) | 1u << 20);
    PutAt<uint32_t>(table, 8, embeddedBytes);
    PutAt<uint32_t>(table, 12, 0x74FAC);
    writer->SetData(table.data(), table.size());
    Platform::Result result = writer->AddRelocation(0);
    if (result == Platform::Success) {
        result = writer->AddSymbol(SymbolTable(Platform::HwStageCs), CodeObjectWriter::SymbolObject,
                                   CodeObjectWriter::SelectData, 0, table.size());
    }
    return result;
}

Platform::Result ComputeStageBuild::WriteRegisters(CodeObjectWriter* writer) const {
    if ((context_->FeatureFlags() & 4u) != 0) {
        writer->AddRegister(0x2E2A, checksum_);
    }
    writer->AddRegister(0x2E12, rsrc1_);
    writer->AddRegister(0x2E13, rsrc2_);
    writer->AddRegister(0x2E07, threads_[0]);
    writer->AddRegister(0x2E08, threads_[1]);
    writer->AddRegister(0x2E09, threads_[2]);
    const struct {
        uint32_t base;
        uint32_t value;
    } stageValues[] = {{0x21, numVgprs_}, {0x28, numSgprs_}, {0x3D, ldsBytes_}, {0x44, scratchBytes_}};
    for (const auto& v : stageValues) {
        if (v.value != 0) {
            writer->AddMetadata(v.base + Platform::HwStageCs, v.value);
        }
    }
    return Platform::Success;
}

} // namespace Gr
