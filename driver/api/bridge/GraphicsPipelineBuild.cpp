#include "api/bridge/GraphicsPipelineBuild.h"

#include "api/bridge/BindingHash.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/IlShader.h"
#include "api/bridge/PsStageBuild.h"
#include "api/bridge/StagePlacement.h"
#include "api/bridge/VsStageBuild.h"
#include "core/CodeObjectReader.h"
#include "core/MetroHash128.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Gr {

namespace {

// Hardware stage bits of the API shader kinds' mask bytes.
constexpr uint8_t kRunsAsVs = 1u << Platform::HwStageVs;
constexpr uint8_t kRunsAsPs = 1u << Platform::HwStagePs;
constexpr uint32_t kApiVertex = 1;
constexpr uint32_t kApiPixel = 5;

// Shader flag bit that makes the platform's two hash values part of the pipeline.
constexpr uint32_t kShaderFlagHashValues = 1u << 11;

template <typename T> void HashValue(Platform::MetroHash128* hasher, const T& value) {
    hasher->Update(&value, sizeof value);
}

const ShaderBinding* Stages(const GraphicsCompileInput& input, uint32_t n) {
    const ShaderBinding* stages[5] = {&input.vs, &input.hs, &input.ds, &input.gs, &input.ps};
    return stages[n];
}

bool AnyStageHasFlag(const GraphicsCompileInput& input) {
    for (uint32_t n = 0; n < 5; ++n) {
        const IlShader* shader = Stages(input, n)->shader;
        if (shader != nullptr && (shader->CreateFlags() & kShaderFlagHashValues) != 0) {
            return true;
        }
    }
    return false;
}

Platform::Result CheckStages(const GraphicsCompileInput& input) {
    if (input.vs.shader == nullptr || input.ps.shader == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    if (input.vs.shader->GetStage() != IlStageVertex || input.ps.shader->GetStage() != IlStagePixel) {
        return BridgeWrongShaderKind;
    }
    return Platform::Success;
}

} // namespace

uint32_t GraphicsPipelineBuild::GroupSizeField(uint32_t groupSize, uint32_t hardwareLevel) {
    uint32_t g = std::max<uint32_t>(groupSize, 4);
    if (hardwareLevel > 2) {
        g = (g + 1) & ~1u;
    }
    return (g - 1) & 0xFFFFu;
}

Platform::Result GraphicsPipelineBuild::PipelineHash(const GraphicsCompileInput& input, uint64_t* hash) {
    *hash = 0;
    Platform::Result result = CheckStages(input);
    if (result != Platform::Success) {
        return result;
    }
    Platform::MetroHash128 hasher;
    for (uint32_t n = 0; n < 5; ++n) {
        HashShaderBinding(&hasher, *Stages(input, n));
    }
    HashValue(&hasher, input.flagsHigh);
    hasher.Update(input.vertexWords, sizeof input.vertexWords);
    const uint32_t primitive[4] = {input.primitiveType, input.patchControlPoints, input.adjacency,
                                   input.bridgeBoolean1};
    hasher.Update(primitive, sizeof primitive);
    const uint32_t second[2] = {input.bridgeBoolean2, input.s1};
    hasher.Update(second, sizeof second);
    const uint32_t platform[4] = {input.b4, input.hashValues[0], input.hashValues[1],
                                  uint32_t{input.b2} | uint32_t{input.b1} << 8};
    hasher.Update(platform, sizeof platform);
    HashValue(&hasher, input.streamOutCount);
    if (input.streamOut != nullptr) {
        hasher.Update(input.streamOut, sizeof(StreamOutDeclaration) * input.streamOutCount);
    }
    HashValue(&hasher, input.rasterizedStream);
    hasher.Update(input.streamOutStrides, sizeof input.streamOutStrides);
    const uint32_t blend = uint32_t{input.alphaExport} | uint32_t{input.dualSourceBlend} << 8;
    HashValue(&hasher, blend);
    for (const GraphicsColourTarget& target : input.targets) {
        const uint32_t words[4] = {uint32_t{target.blendEnable} | uint32_t{target.blendEnableAgain} << 8,
                                   static_cast<uint32_t>(target.format), static_cast<uint32_t>(target.format >> 32),
                                   target.writeMask};
        hasher.Update(words, sizeof words);
    }
    HashValue(&hasher, input.depthStencilFormat);
    *hash = FinishPipelineHash(&hasher);
    return Platform::Success;
}

Platform::Result GraphicsPipelineBuild::Compile(CompileContext* context, const GraphicsCompileInput& given,
                                                void** codeObject, size_t* codeSize) {
    if (codeObject == nullptr || codeSize == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    *codeObject = nullptr;
    *codeSize = 0;
    GraphicsCompileInput input = given;
    const bool builtIn = input.ps.shader == nullptr;
    if (builtIn) {
        input.ps.shader = context->BuiltInPixelShader();
        input.ps.slotCount = 0;
        input.ps.slots = nullptr;
    }
    uint64_t hash = 0;
    Platform::Result result = PipelineHash(input, &hash);
    if (result != Platform::Success) {
        return result;
    }
    // The older generations, and the tessellated, geometry and merged
    // single-stage pipelines, have builds of their own.
    const bool mergedSingleStage = (context->FeatureFlags() & 1u) != 0 && input.streamOutCount == 0 &&
                                   input.primitiveType == 2 && input.adjacency == 0 && (input.optionWord & 1u) != 0;
    if (context->Generation() != 5 || input.hs.shader != nullptr || input.ds.shader != nullptr ||
        input.gs.shader != nullptr || mergedSingleStage) {
        return BridgeUnsupportedGeneration;
    }
    try {
        CodeObjectWriter writer(context);
        writer.StartCodeObject();
        GraphicsPipelineBuild build(context, input);
        if (builtIn) {
            build.requestFlags_ |= RequestBuiltInPixelShader;
        }
        PsStageBuild ps(context);
        VsStageBuild vs(context);
        result = build.CompilePlain(&writer, &ps, &vs);
        if (result == Platform::Success) {
            result = build.WriteRegisters(&writer, ps, vs);
        }
        if (result == Platform::Success) {
            result = writer.AddMetadata(0x4C, 0);
        }
        if (result == Platform::Success) {
            result = writer.AddMetadata(0x20, 0xFFFF);
        }
        if (result == Platform::Success) {
            result = writer.AddMetadata(0x1A, 0);
        }
        // The stage hashes, four words per API stage that has a shader.
        const struct {
            uint32_t apiStage;
            const IlShader* shader;
        } hashed[] = {{kApiVertex, input.vs.shader}, {kApiPixel, input.ps.shader}};
        for (const auto& h : hashed) {
            uint32_t words[4];
            std::memcpy(words, h.shader->Hash(), sizeof words);
            for (uint32_t n = 0; n < 4 && result == Platform::Success; ++n) {
                result = writer.AddMetadata(4 * h.apiStage + n, words[n]);
            }
        }
        if (result == Platform::Success) {
            uint32_t masks[2];
            std::memcpy(masks, build.stageMasks_, sizeof masks);
            result = writer.Finish(input.name, hash, masks[0], masks[1], codeObject, codeSize);
        }
    } catch (const std::bad_alloc&) {
        context->FreeMemory(*codeObject);
        *codeObject = nullptr;
        *codeSize = 0;
        result = Platform::ErrorOutOfMemory;
    }
    return result;
}

void GraphicsPipelineBuild::SetPrimitiveWords() {
    words_.a204 = input_.b1;
    words_.a204 += input_.s1 != 0 ? 0x1000000u : 0x1080000u;
    if (input_.bridgeBoolean2 == 0) {
        words_.a204 += 0xC000000u;
    }
    if (input_.b4 != 0 || (input_.streamOutCount != 0 && input_.rasterizedStream == 0)) {
        words_.a204 += 0x400000u;
    }
    words_.a2f9 = (words_.a2f9 & ~0x13u) + 0x2C + (input_.b2 == 0 ? 1u : 0u);
    if ((input_.vs.shader->CreateFlags() & 2u) != 0) {
        words_.a204 += 0x10000u;
        words_.a206 += 0x300u;
    } else {
        words_.a206 += 0x43Fu;
    }
    words_.a2d5 = (words_.a2d5 & ~0x68000u) | 0x10000u;
}

void GraphicsPipelineBuild::SetPixelWords(const PsStageBuild& ps, const uint8_t (*exports)[8], uint32_t exportCount,
                                          bool flag) {
    const PixelStageWords& p = ps.Words();
    words_.a1b6 = p.a1b6 | (flag ? 1u << 7 : 0u);
    words_.a203 = p.a203 + (input_.alphaExport == 0 ? 0x800u : 0u);
    words_.lastPsInput = ps.ComputeInputWords(input_.ps, exports, exportCount, words_.psInputs);
    if (input_.ps.indexMask != 0) {
        words_.a1b5 = (words_.a1b5 & ~0x3794u) | 0x86Au;
    }
    words_.a293 = 0x602018Cu + ((p.flags & 1u) != 0 ? 0x10000u : 0u);
    words_.a210 = 2;
}

Platform::Result GraphicsPipelineBuild::CompilePlain(CodeObjectWriter* writer, PsStageBuild* ps, VsStageBuild* vs) {
    stageMasks_[1] = kRunsAsVs;
    stageMasks_[5] = kRunsAsPs;
    SetPrimitiveWords();
    if (AnyStageHasFlag(input_)) {
        requestFlags_ |= RequestHashValues;
    }
    const uint32_t pipelineFlags = uint32_t{input_.flags} | uint32_t{input_.flagsHigh} << 16;
    // Without the pixel shader's colour export description every target's
    // export is empty, and a pixel stage that describes none still exports
    // 32-bit red from target 0.
    const uint32_t exportFormats[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    Platform::Result result =
        ps->Compile(input_.ps, pipelineFlags, exportFormats, (requestFlags_ & RequestBuiltInPixelShader) != 0);
    if (result == Platform::Success) {
        StreamOutState state = {};
        for (uint32_t b = 0; b < 4; ++b) {
            state.strides[b] = input_.streamOutStrides[b] / 4;
        }
        state.declarationCount = input_.streamOutCount;
        state.declarations = input_.streamOut;
        result = vs->Compile(input_.vs, pipelineFlags, state);
    }
    if (result != Platform::Success) {
        return result;
    }
    words_.a2d5 &= ~0xC0u;
    words_.a290 &= ~7u;
    words_.a2db = 0;
    words_.a2d6 = 0;
    words_.a2ad = (words_.a2ad & ~1u) | (input_.bridgeBoolean1 != 0 ? 1u : 0u);
    // The context keeps no hardware level; the group size takes the rule of
    // the levels up to 2.
    words_.c258 = (words_.c258 & ~0xFFFFu) | GroupSizeField(input_.fixedFunction[0], 0);
    words_.c258 =
        (words_.c258 & ~0x30000u) | ((input_.fixedFunction[1] >> 1) & 1u) << 16 | (input_.fixedFunction[1] & 1u) << 17;
    const VertexExportWords& v = vs->Words();
    SetPixelWords(*ps, v.exports, v.exportCount, (v.mode & 4u) != 0);
    return PlaceStagePrograms(writer, {{Platform::HwStageVs, &vs->Program()}, {Platform::HwStagePs, &ps->Program()}});
}

Platform::Result GraphicsPipelineBuild::WriteRegisters(CodeObjectWriter* writer, const PsStageBuild& ps,
                                                       const VsStageBuild& vs) const {
    struct Pair {
        uint32_t reg;
        uint32_t value;
    };
    std::vector<Pair> list = {{0xA204, words_.a204}, {0xA206, words_.a206}, {0xA2F9, words_.a2f9},
                              {0xA293, words_.a293}, {0xA2D5, words_.a2d5}, {0xA2AD, words_.a2ad}};
    for (const Pair& p : {Pair{0xA290, words_.a290}, Pair{0xA2DB, words_.a2db}, Pair{0xA2D6, words_.a2d6},
                          Pair{0xC258, words_.c258}, Pair{0xA1B5, words_.a1b5}}) {
        if (p.value != 0) {
            list.push_back(p);
        }
    }
    for (int32_t i = 0; i <= words_.lastPsInput; ++i) {
        list.push_back({0xA191 + static_cast<uint32_t>(i), words_.psInputs[i]});
    }
    const VertexExportWords& v = vs.Words();
    const bool checksums = (context_->FeatureFlags() & 4u) != 0;
    if (checksums) {
        list.push_back({0x2C45, vs.Program().checksum});
    }
    list.insert(list.end(), {{0x2C4A, v.rsrc1},
                             {0x2C4B, v.rsrc2},
                             {0xA207, v.a207},
                             {0xA1C3, v.a1c3},
                             {0xA1B1, v.a1b1},
                             {0xA2A1, v.mode & 1u}});
    if (v.a2e5 != 0) {
        list.insert(list.end(), {{0xA2E5, v.a2e5}, {0xA2E6, v.a2e6}});
        for (uint32_t b = 0; b < 4; ++b) {
            list.push_back({0xA2B5 + b, v.strides[b]});
        }
    }
    const PixelStageWords& p = ps.Words();
    if (checksums) {
        list.push_back({0x2C06, ps.Program().checksum});
    }
    list.insert(list.end(), {{0x2C0A, p.rsrc1},
                             {0x2C0B, p.rsrc2},
                             {0xA08F, p.a08f},
                             {0xA203, words_.a203},
                             {0xA1B6, words_.a1b6},
                             {0xA2F8, p.a2f8},
                             {0xA310, p.a310},
                             {0xA1B8, p.a1b8},
                             {0xA1B4, p.a1b4},
                             {0xA1B3, p.a1b3},
                             {0xA1C5, p.a1c5},
                             {0xA1C4, p.a1c4},
                             {0xA313, p.a313},
                             {0xA210, words_.a210}});
    Platform::Result result = Platform::Success;
    for (const Pair& pair : list) {
        if (result == Platform::Success) {
            result = writer->AddRegister(pair.reg, pair.value);
        }
    }
    if (result == Platform::Success) {
        result = WriteStageMetadata(writer, Platform::HwStageVs, vs.Program());
    }
    if (result == Platform::Success) {
        result = WriteStageMetadata(writer, Platform::HwStagePs, ps.Program());
    }
    return result;
}

} // namespace Gr
