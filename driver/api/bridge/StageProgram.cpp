#include "api/bridge/StageProgram.h"

#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/IlShader.h"
#include "session/CompilerInterface.h"
#include "core/ExternalOptionNames.h"
#include "api/bridge/ShaderListing.h"
#include "session/ShaderOutput.h"

#include <cstring>
#include <new>

namespace Gr {

namespace {

// The halves of a merged program share their user data, which
// starts with the nine registers the hardware gives the export stage.
constexpr uint32_t kMergedGeometryUserData = 9;

// Room for the elements of a stage compiled alone: each takes at least one
// of the stage's user-data registers, and no stage has more than 32.
constexpr uint32_t kUserElementRoom = 32;

// Options every stage compiles with, on every generation.
const char* const kAlwaysOptions[] = {
    "SCOption_USE_GETPC_FOR_HIGH_32_BITS_OF_32_BIT_POINTER",
    "SCOption_KEL10_SAMPLEG_CUBEMAP_GRAD",
    "SCOption_UNPATCHABLE_EXPORTS",
    "SCOption_SKIP_BOUNDS_CHECK_FOR_IDIV_AND_F16LN",
    "SCOption_REASSOCIATE_AGGRESSIVELY",
    "SCOption_EMBED_IMMEDIATE_CONST_ARRAYS",
    "SCOption_SCHEDULE_EXPORTS",
    "SCOption_KEL40_USE_MUBUF_FOR_RAW_BUFFERS",
};

// Options every stage adds from the second generation on; the newest
// generation also asks for the scratch bounds checks.
const char* const kSecondGenerationOptions[] = {
    "SCOption_KEL40_DS_OFFSET_FOLDING",
    "SCOption_KEL40_DISABLE_INDEXED_RESOURCE_TYPE_CHECK",
    "SCOption_AVOID_LDS_BANK_CONFLICT_ONCHIP_GS",
};

// The older generations' workarounds, each asked for by a bit of the
// context's compile flags.
struct FlaggedOption {
    uint32_t bit;
    const char* name;
};
const FlaggedOption kOlderWorkarounds[] = {
    {3, "SCOption_KEL40_BYTE_SHORT_WRITE_WORKAROUND_BUG317611"},
    {5, "SCOption_ARDO31_PESVO___IMAGE_STORE_D16_WORKAROUND"},
    {5, "SCOption_ARDO3_PESVOGX80_444_IMAGE_GATHER4_WORKAROUND"},
    {11, "SCOption_KEL40_ZEXP_BUG337892"},
    {6, "SCOption_KEL40_READLANE_SMRD_WORKAROUND_BUG343479"},
    {10, "SCOption_KEL40KEL50_VCCZ_CLOBBER_WORKAROUND_BUG457939"},
    {4, "SCOption_KEL50_STORE_COALESCE_WORKAROUND_BUG452151"},
    {7, "SCOption_KEL60_VZKT523206_SMEM_RANGE_CHECK"},
    {2, "SCOption_KEL60_VZKT502672_SGPR_WRAP"},
    {9, "SCOption_VZKT460287_FILL_SIMD_WITH_VGPRS"},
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

void SetOptions(uint32_t words[7], const ShaderBinding& binding, uint32_t pipelineFlags, uint32_t generation,
                uint32_t contextFlags) {
    for (const char* name : kAlwaysOptions) {
        SetOption(words, name);
    }
    static const char* const kCOptions[5] = {"SCOption_C0", "SCOption_C1", "SCOption_C2", "SCOption_C3", "SCOption_C4"};
    for (uint32_t k = 0; k < 5; ++k) {
        if ((pipelineFlags & (1u << (4 + k))) == 0) {
            SetOption(words, kCOptions[k]);
        }
    }
    if (TrapFlag(binding)) {
        SetOption(words, "SCOption_KEL40_SGPR_TRAP_REGISTERS");
    }
    if ((binding.flags & (1u << 5)) != 0) {
        SetOption(words, "SCOption_UNDEF_ZERO");
    }
    if (generation != 5) {
        for (const char* name : kSecondGenerationOptions) {
            if (generation >= 2) {
                SetOption(words, name);
            }
        }
        for (const FlaggedOption& option : kOlderWorkarounds) {
            if ((contextFlags & (1u << option.bit)) != 0) {
                SetOption(words, option.name);
            }
        }
        SetOption(words, "SCOption_MIN_MAX_DENORM_WORKAROUND");
        return;
    }
    for (const char* name : kSecondGenerationOptions) {
        SetOption(words, name);
    }
    SetOption(words, "SCOption_ARDO4_ADD_SCRATCH_BOUNDS_CHECK");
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

} // namespace

uint32_t StageProgram::DriverUserData(uint32_t generation, uint32_t ilStage, uint32_t hwStage) {
    if (generation == 5) {
        // The newest generation keeps two registers ahead of a stage's own
        // (more on the halves of merged stages).
        switch (hwStage) {
        case sc::kHwLocal: return 6;
        case sc::kHwExport:
        case 7: return 9;
        case sc::kHwGeometry: return 5;
        default: return 4;
        }
    }
    // The older generations keep as many for the stages fed by vertices
    // and four more for every other stage, whatever hardware stage runs it.
    return ilStage == IlStageVertex || ilStage == IlStageDomain ? 4 : 8;
}

void StageProgram::FillInput(CompileContext* context, const ShaderBinding& binding, uint32_t hwStage, uint32_t userData,
                             uint32_t pipelineFlags, sc::CompileParams* params, sc::ShaderInput* input) {
    const IlShader* shader = binding.shader;
    *params = {};
    params->hwStage = hwStage;
    params->userDataRegisterCount = userData;
    *input = {};
    input->params = params;
    input->tokens = shader->Code();
    input->tokenCount = static_cast<uint32_t>(shader->CodeSize() / 4);
    SetOptions(input->optionWords, binding, pipelineFlags, context->Generation(), context->CompileFlags());
}

Platform::Result StageProgram::Compile(CompileContext* context, const ShaderBinding& binding, uint32_t hwStage,
                                       uint32_t pipelineFlags,
                                       const std::function<void(const sc::ShaderOutput&)>& take) {
    sc::CompileParams params;
    sc::ShaderInput input;
    FillInput(context, binding, hwStage, DriverUserData(context->Generation(), binding.shader->GetStage(), hwStage),
              pipelineFlags, &params, &input);
    sc::SCUserDataElement room[kUserElementRoom] = {};
    params.userElementStorage = room;
    params.userElementCapacity = kUserElementRoom;
    return Run(context, binding, pipelineFlags, take,
               [&](sc::ShaderOutput* output) { return context->CompileShader(&input, output); });
}

Platform::Result StageProgram::CompileMerged(CompileContext* context, const ShaderBinding& first,
                                             const ShaderBinding& geometry, uint32_t pipelineFlags,
                                             const std::function<void(const sc::ShaderOutput&)>& take) {
    // The export-geometry record is the second of the merged family's.
    return CompileHalves(context, first, geometry, sc::kHwExport, sc::kHwGeometry, 1, pipelineFlags, take);
}

Platform::Result StageProgram::CompileMergedHull(CompileContext* context, const ShaderBinding& vertex,
                                                 const ShaderBinding& hull, uint32_t pipelineFlags,
                                                 const std::function<void(const sc::ShaderOutput&)>& take) {
    // The local-hull record is the first of the merged family's.
    return CompileHalves(context, vertex, hull, sc::kHwLocal, sc::kHwHull, 0, pipelineFlags, take);
}

Platform::Result StageProgram::CompileHalves(CompileContext* context, const ShaderBinding& first,
                                             const ShaderBinding& second, uint32_t firstHw, uint32_t secondHw,
                                             uint32_t outputSlot, uint32_t pipelineFlags,
                                             const std::function<void(const sc::ShaderOutput&)>& take) {
    // The pipeline request's input slot of each API stage.
    static const uint32_t kPipelineSlot[6] = {0, 0, 1, 2, 3, 4};
    sc::CompileParams params[2];
    sc::ShaderInput inputs[2];
    FillInput(context, first, firstHw, kMergedGeometryUserData, pipelineFlags, &params[0], &inputs[0]);
    FillInput(context, second, secondHw, kMergedGeometryUserData, pipelineFlags, &params[1], &inputs[1]);
    // Each half reports into room of its own; the half compiled last
    // leaves the list of both in the record.
    sc::SCUserDataElement rooms[2][kUserElementRoom] = {};
    for (uint32_t half = 0; half < 2; ++half) {
        params[half].userElementStorage = rooms[half];
        params[half].userElementCapacity = kUserElementRoom;
    }
    sc::ShaderInput* request[5] = {};
    request[kPipelineSlot[first.shader->GetStage()]] = &inputs[0];
    request[kPipelineSlot[second.shader->GetStage()]] = &inputs[1];
    return Run(context, second, pipelineFlags, take, [&](sc::ShaderOutput* output) {
        sc::ShaderOutput* outputs[4] = {};
        outputs[outputSlot] = output;
        return context->CompilePipeline(request, outputs);
    });
}

Platform::Result StageProgram::Run(CompileContext* context, const ShaderBinding& checked, uint32_t pipelineFlags,
                                   const std::function<void(const sc::ShaderOutput&)>& take,
                                   const std::function<Platform::Result(sc::ShaderOutput*)>& compile) {
    auto* output =
        static_cast<sc::ShaderOutput*>(context->AllocateZeroed(sizeof(sc::ShaderOutput), BridgeAllocCompile));
    if (output == nullptr) {
        return Platform::ErrorOutOfMemory;
    }
    sc::CodeBufferDesc codeBuffer = {};
    sc::CodeBufferDesc copy = {};
    output->code = &codeBuffer;
    output->copyShaderCode = &copy;
    output->size = sizeof(sc::ShaderOutput);
    Platform::Result result = compile(output);
    if (result == Platform::Success && output->programCode == nullptr) {
        result = BridgeCompileFailed;
    }
    if (result == Platform::Success) {
        try {
            const auto* bytes = static_cast<const uint8_t*>(output->programCode);
            // A geometry program's copy program follows it in the same
            // buffer; the program itself ends where the copy begins.
            const uint32_t length =
                output->copyShaderCodeEndOffset != 0 ? output->codeEndOffset : output->codeLenInByte;
            code.assign(bytes, bytes + length);
            codeStart = output->codeStartOffset;
            numVgprs = output->NumVgprs;
            numSgprs = output->NumSgprs;
            ldsBytes = output->LDSByteSize;
            scratchBytes = output->ScratchSize * 4;
            userElements.clear();
            if (output->userElements != nullptr) {
                userElements.assign(output->userElements, output->userElements + output->userElementCount);
            }
            uint64_t halves[2];
            std::memcpy(halves, checked.shader->Hash(), sizeof halves);
            const uint64_t folded = halves[0] ^ halves[1];
            checksum = static_cast<uint32_t>(folded) ^ static_cast<uint32_t>(folded >> 32);
            take(*output);
            if ((pipelineFlags & PipelineListingFlag) != 0) {
                result = List(context, *output);
            }
        } catch (const std::bad_alloc&) {
            result = Platform::ErrorOutOfMemory;
        }
    }
    context->Free(codeBuffer.buffer);
    context->Free(copy.buffer);
    context->Free(output);
    return result;
}

Platform::Result StageProgram::List(CompileContext* context, const sc::ShaderOutput& output) {
    // Measured first, then written into room for the text and its zero.
    ListingRequest request = {0, 0};
    Platform::Result result = context->ListStage(output, output.programCode, nullptr, &request);
    if (result == Platform::Success) {
        std::string text(request.needed, '\0');
        request.capacity = text.size();
        result = context->ListStage(output, output.programCode, text.data(), &request);
        text.resize(text.size() - 1);
        listing = std::move(text);
        listed = result == Platform::Success;
    }
    return result;
}

uint32_t StageProgram::RegisterFields() const {
    uint32_t word = (numVgprs == 0 ? 0 : (numVgprs - 1) / 4) & 0x3Fu;
    word |= (numSgprs * 8 - 8) & 0x3C0u;
    return word;
}

} // namespace Gr
