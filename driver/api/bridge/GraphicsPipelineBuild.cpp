/*
 * Turns the input of one graphics pipeline into a finished code object. Compile checks and hashes
 * the input, refuses the pipeline shapes it does not build, then runs one of four variants, chosen
 * by whether geometry and tessellation shaders are present. A variant compiles its stages, derives
 * the register words that depend on several stages at once into words_, and hands programs and
 * side records to the writer. WriteRegisters then merges words_ with the stages' own words, so it
 * must follow a successful variant. User-data mappings, shader hashes and stage masks come last,
 * before the writer finishes the object.
 */
#include "api/bridge/GraphicsPipelineBuild.h"

#include "api/bridge/BindingHash.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/GeometrySizing.h"
#include "api/bridge/GsStageBuild.h"
#include "api/bridge/HsStageBuild.h"
#include "api/bridge/IlShader.h"
#include "api/bridge/PsStageBuild.h"
#include "api/bridge/StagePlacement.h"
#include "api/bridge/TessSizing.h"
#include "api/bridge/UserDataMapping.h"
#include "api/bridge/VsStageBuild.h"
#include "core/CodeObjectReader.h"
#include "core/MetroHash128.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace Gr {

namespace {

// Hardware stage bits of the API shader kinds' mask bytes.
constexpr uint8_t kRunsAsHs = 1u << Platform::HwStageHs;
constexpr uint8_t kRunsAsGs = 1u << Platform::HwStageGs;
constexpr uint8_t kRunsAsVs = 1u << Platform::HwStageVs;
constexpr uint8_t kRunsAsPs = 1u << Platform::HwStagePs;

// User-data register 0 of the hull, geometry, vertex and pixel stages.
constexpr uint32_t kHsUserData0 = 0x2D0C;
constexpr uint32_t kGsUserData0 = 0x2CCC;
constexpr uint32_t kVsUserData0 = 0x2C4C;
constexpr uint32_t kPsUserData0 = 0x2C0C;

// Bits 21-22 of the GS slot's mode word: the ring in local data.
constexpr uint32_t kOnChipMode = 3u << 21;

// The mapping of a merged program's hardware stage: both halves' bindings
// through the elements the halves share.
Platform::Result MapMergedStage(const ShaderBinding& first, const ShaderBinding& second,
                                const std::vector<sc::SCUserDataElement>& elements, uint32_t firstRegister,
                                UserDataMapping* mapping) {
    // The second half is added only once the first has been built, so a failure in the first half
    // is the one reported and the mapping is then left incomplete.
    const Platform::Result result = mapping->Build(first, elements, firstRegister);
    return result != Platform::Success ? result : mapping->Add(second, elements, firstRegister);
}

// Fixed-function word 2 when no on-chip geometry layout is to be tried.
constexpr uint32_t kNoOnChipLayout = 0xFFFFFFFFu;

// Shader flag bit that makes the platform's two hash values part of the pipeline.
constexpr uint32_t kShaderFlagHashValues = 1u << 11;

// Hashes the raw bytes of the value. T must therefore hold no padding, or two equal inputs could
// give different hashes.
template <typename T> void HashValue(Platform::MetroHash128* hasher, const T& value) {
    hasher->Update(&value, sizeof value);
}

// The order is a contract: CheckStages expects entry n to be of stage IlStageVertex + n, and
// Compile derives metadata keys from n. n must be below 5, and the returned pointer refers into
// the input, so it lives only as long as that does.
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

// Vertex and pixel shaders are mandatory here, while hull, domain and geometry may be absent.
// Compile fills in the built-in pixel shader before this check runs, so only a direct caller of
// PipelineHash gets ErrorInvalidPointer for a missing pixel shader.
Platform::Result CheckStages(const GraphicsCompileInput& input) {
    if (input.vs.shader == nullptr || input.ps.shader == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    // Each binding holds no shader or one of its own stage.
    for (uint32_t n = 0; n < 5; ++n) {
        const IlShader* shader = Stages(input, n)->shader;
        if (shader != nullptr && shader->GetStage() != IlStageVertex + n) {
            return BridgeWrongShaderKind;
        }
    }
    return Platform::Success;
}

// Strides are divided by 4 and the remainder is dropped, so 16 becomes 4 and 18 becomes 4 as well.
// The declarations are not copied, so the caller's array must outlive the stage compile that
// receives this state.
StreamOutState StreamOutOf(const GraphicsCompileInput& input) {
    StreamOutState state = {};
    for (uint32_t b = 0; b < 4; ++b) {
        state.strides[b] = input.streamOutStrides[b] / 4;
    }
    state.declarationCount = input.streamOutCount;
    state.declarations = input.streamOut;
    return state;
}

} // namespace

// Encodes the group size as size minus one, after raising it to at least 4 and, above level 2,
// rounding it up to an even number. A size of 7 gives 6 at level 0, but becomes 8 and gives 7 at
// level 3; a size of 0 gives 3. Only 16 bits are kept, so 65536 is the largest size that fits.
uint32_t GraphicsPipelineBuild::GroupSizeField(uint32_t groupSize, uint32_t hardwareLevel) {
    uint32_t g = std::max<uint32_t>(groupSize, 4);
    if (hardwareLevel > 2) {
        g = (g + 1) & ~1u;
    }
    return (g - 1) & 0xFFFFu;
}

// The hash depends on the order and width of every update below, so moving, widening or dropping a
// field changes the hash of existing pipelines. On a failed check *hash stays 0.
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
    // Small fields are widened into local arrays of 32-bit words before hashing, which keeps
    // padding bytes of the input structure out of the result.
    const uint32_t primitive[4] = {input.primitiveType, input.patchControlPoints, input.adjacency,
                                   input.bridgeBoolean1};
    hasher.Update(primitive, sizeof primitive);
    const uint32_t second[2] = {input.bridgeBoolean2, input.s1};
    hasher.Update(second, sizeof second);
    // b1 sits above b2 in the last word: b2 = 1 and b1 = 2 give 0x201. The two stay distinct as
    // long as b2 is below 256.
    const uint32_t platform[4] = {input.b4, input.hashValues[0], input.hashValues[1],
                                  uint32_t{input.b2} | uint32_t{input.b1} << 8};
    hasher.Update(platform, sizeof platform);
    // The count is hashed even when there is no declaration array, so a non-zero count with a null
    // array still differs from a pipeline without stream output.
    HashValue(&hasher, input.streamOutCount);
    if (input.streamOut != nullptr) {
        hasher.Update(input.streamOut, sizeof(StreamOutDeclaration) * input.streamOutCount);
    }
    HashValue(&hasher, input.rasterizedStream);
    hasher.Update(input.streamOutStrides, sizeof input.streamOutStrides);
    const uint32_t blend = uint32_t{input.alphaExport} | uint32_t{input.dualSourceBlend} << 8;
    HashValue(&hasher, blend);
    for (const GraphicsColourTarget& target : input.targets) {
        // The two blend flags share one word, at bit 0 and bit 8, and the 64-bit format is split
        // into its low and high halves.
        const uint32_t words[4] = {uint32_t{target.blendEnable} | uint32_t{target.blendEnableAgain} << 8,
                                   static_cast<uint32_t>(target.format), static_cast<uint32_t>(target.format >> 32),
                                   target.writeMask};
        hasher.Update(words, sizeof words);
    }
    HashValue(&hasher, input.depthStencilFormat);
    *hash = FinishPipelineHash(&hasher);
    return Platform::Success;
}

// Both outputs are cleared as soon as the pointers are known to be valid, so a caller sees a null
// object and size 0 on the early failures. Failures are reported through the result, and running
// out of memory during the build is turned into ErrorOutOfMemory.
Platform::Result GraphicsPipelineBuild::Compile(CompileContext* context, const GraphicsCompileInput& given,
                                                void** codeObject, size_t* codeSize) {
    if (codeObject == nullptr || codeSize == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    *codeObject = nullptr;
    *codeSize = 0;
    // Works on a copy, so that substituting the built-in pixel shader does not change the caller's
    // input. The copy still shares the arrays the input points to.
    GraphicsCompileInput input = given;
    const bool builtIn = input.ps.shader == nullptr;
    if (builtIn) {
        input.ps.shader = context->BuiltInPixelShader();
        // Slots supplied without a pixel shader are dropped, since the built-in shader takes none
        // from the caller.
        input.ps.slotCount = 0;
        input.ps.slots = nullptr;
    }
    uint64_t hash = 0;
    // Runs after the substitution, so the built-in shader passes the check for a pixel shader and
    // is part of the hash.
    Platform::Result result = PipelineHash(input, &hash);
    if (result != Platform::Success) {
        return result;
    }
    // The older generations, and the tessellated and merged single-stage
    // pipelines, have builds of their own.
    const bool geometry = input.gs.shader != nullptr;
    const bool tessellated = input.hs.shader != nullptr || input.ds.shader != nullptr;
    // All six conditions must hold at once. A triangle-class pipeline with stream output,
    // adjacency or a geometry shader, for instance, is not counted as merged single-stage and goes
    // on to the normal variants.
    const bool mergedSingleStage = (context->FeatureFlags() & 1u) != 0 && !geometry && input.streamOutCount == 0 &&
                                   input.primitiveType == 2 && input.adjacency == 0 && (input.optionWord & 1u) != 0;
    // True when exactly one of hull and domain is present. Refusing that case lets the tessellated
    // variants below use both bindings without testing them again.
    const bool halfTessellated = (input.hs.shader == nullptr) != (input.ds.shader == nullptr);
    if (context->Generation() != 5 || halfTessellated || mergedSingleStage) {
        return BridgeUnsupportedGeneration;
    }
    try {
        CodeObjectWriter writer(context);
        writer.StartCodeObject();
        GraphicsPipelineBuild build(context, input);
        if (builtIn) {
            build.requestFlags_ |= RequestBuiltInPixelShader;
        }
        // The stage objects are declared here rather than inside the variants because
        // WriteRegisters and the user-data mappings still read their programs afterwards. Only the
        // ones the chosen variant needs are compiled.
        PsStageBuild ps(context);
        VsStageBuild vs(context);
        GsStageBuild gs(context);
        HsStageBuild hs(context);
        if (tessellated) {
            result = geometry ? build.CompileTessGs(&writer, &ps, &hs, &gs) : build.CompileTess(&writer, &ps, &hs, &vs);
        } else {
            result = geometry ? build.CompileGs(&writer, &ps, &gs) : build.CompilePlain(&writer, &ps, &vs);
        }
        if (result == Platform::Success) {
            result = build.WriteRegisters(&writer, ps, geometry ? nullptr : &vs, geometry ? &gs : nullptr,
                                          tessellated ? &hs : nullptr);
        }
        // Each hardware stage learns where its user data went: a stage
        // compiled alone from its own list, the two halves of a merged
        // program (vertex and hull in the HS slot, the last vertex stage
        // and geometry in the GS slot) from the list they share.
        UserDataMapping psMapping;
        UserDataMapping vsMapping;
        UserDataMapping gsMapping;
        UserDataMapping hsMapping;
        // The list holds pointers, so the mapping objects must stay in this scope until
        // WriteUserDataRegisters has run. Only mappings that belong to the chosen variant are
        // added.
        std::vector<const UserDataMapping*> mappings = {&psMapping};
        if (result == Platform::Success) {
            result = psMapping.Build(input.ps, ps.Program().userElements, kPsUserData0);
        }
        // The last stage before geometry or rasterization: the domain shader when tessellating,
        // otherwise the vertex shader. Without geometry it has the VS slot to itself, with
        // geometry it is the first half of the GS slot.
        const ShaderBinding& lastVertex = tessellated ? input.ds : input.vs;
        if (result == Platform::Success && !geometry) {
            result = vsMapping.Build(lastVertex, vs.Program().userElements, kVsUserData0);
            mappings.push_back(&vsMapping);
        }
        if (result == Platform::Success && geometry) {
            result = MapMergedStage(lastVertex, input.gs, gs.Program().userElements, kGsUserData0, &gsMapping);
            mappings.push_back(&gsMapping);
        }
        if (result == Platform::Success && tessellated) {
            result = MapMergedStage(input.vs, input.hs, hs.Program().userElements, kHsUserData0, &hsMapping);
            mappings.push_back(&hsMapping);
        }
        if (result == Platform::Success) {
            result = WriteUserDataRegisters(&writer, mappings);
        }
        // The stage hashes, four words per API stage (1 vertex to 5 pixel)
        // that has a shader.
        for (uint32_t n = 0; n < 5; ++n) {
            const IlShader* shader = Stages(input, n)->shader;
            if (shader == nullptr) {
                continue;
            }
            uint32_t words[4];
            std::memcpy(words, shader->Hash(), sizeof words);
            for (uint32_t w = 0; w < 4 && result == Platform::Success; ++w) {
                // The keys are 4 * (n + 1) + w, so the vertex shader takes 4 to 7 and the pixel
                // shader 20 to 23. Stages without a shader leave a gap in the keys rather than
                // shifting the later ones.
                result = writer.AddMetadata(4 * (n + 1) + w, words[w]);
            }
        }
        if (result == Platform::Success) {
            // The mask bytes are indexed by API stage, 1 for vertex to 5 for pixel, and are passed
            // on as two words. On a little-endian machine the vertex mask is bits 8-15 of the
            // first word and the pixel mask bits 8-15 of the second.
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

// Must run once per build. a204 is assigned afresh, but a206 and a2f9 are added to, so a second
// run would corrupt them. With b1, s1, b4 and bridgeBoolean2 zero and no stream output, a204
// becomes 0x1080000 + 0xC000000 = 0xD080000, and the vertex shader's create flag makes it
// 0xD090000.
void GraphicsPipelineBuild::SetPrimitiveWords() {
    words_.a204 = input_.b1;
    words_.a204 += input_.s1 != 0 ? 0x1000000u : 0x1080000u;
    if (input_.bridgeBoolean2 == 0) {
        words_.a204 += 0xC000000u;
    }
    if (input_.b4 != 0 || (input_.streamOutCount != 0 && input_.rasterizedStream == 0)) {
        words_.a204 += 0x400000u;
    }
    // The sum acts as setting bits only while bits 2, 3 and 5 are clear beforehand. From zero with
    // b2 = 0 it gives 0x2D; running it again on that would carry and give 0x59.
    words_.a2f9 = (words_.a2f9 & ~0x13u) + 0x2C + (input_.b2 == 0 ? 1u : 0u);
    if ((input_.vs.shader->CreateFlags() & 2u) != 0) {
        words_.a204 += 0x10000u;
        words_.a206 += 0x300u;
    } else {
        words_.a206 += 0x43Fu;
    }
    // Sets the field around bits 15-18. The variants later change only bits 0-7 of this word, so
    // this value survives them.
    words_.a2d5 = (words_.a2d5 & ~0x68000u) | 0x10000u;
}

// Joins the compiled pixel stage with the exports of whichever program feeds it, the vertex stage
// or the geometry copy program. Both must therefore have been compiled before this runs.
void GraphicsPipelineBuild::SetPixelWords(const PsStageBuild& ps, const uint8_t (*exports)[8], uint32_t exportCount,
                                          bool flag) {
    const PixelStageWords& p = ps.Words();
    words_.a1b6 = p.a1b6 | (flag ? 1u << 7 : 0u);
    words_.a203 = p.a203 + (input_.alphaExport == 0 ? 0x800u : 0u);
    // Keeps the index of the last input word, not a count. WriteRegisters loops up to and
    // including it, so a negative value writes no input words.
    words_.lastPsInput = ps.ComputeInputWords(input_.ps, exports, exportCount, words_.psInputs);
    if (input_.ps.indexMask != 0) {
        // The bits cleared and the bits set do not overlap, so 0x86A always ends up set and the
        // 0x3794 bits always end up clear, whatever the word held.
        words_.a1b5 = (words_.a1b5 & ~0x3794u) | 0x86Au;
    }
    words_.a293 = 0x602018Cu + ((p.flags & 1u) != 0 ? 0x10000u : 0u);
    words_.a210 = 2;
}

// Packs both halves into the one flag word that every stage compile receives: flags 0x0003 with
// flagsHigh 0x0001 gives 0x10003.
uint32_t GraphicsPipelineBuild::PipelineFlags() const {
    return uint32_t{input_.flags} | uint32_t{input_.flagsHigh} << 16;
}

// Copies the two values into a member, so the record outlives the call, and tells the variant
// whether to pass it to PlaceStagePrograms. It depends on the request flag that StartVariant sets,
// so it must come after it.
bool GraphicsPipelineBuild::KeepHashValues() {
    if ((requestFlags_ & RequestHashValues) == 0) {
        return false;
    }
    hashRecord_[0] = input_.hashValues[0];
    hashRecord_[1] = input_.hashValues[1];
    return true;
}

// First step of each variant. A single shader asking for the hash values is enough to request them
// for the whole pipeline.
void GraphicsPipelineBuild::StartVariant() {
    SetPrimitiveWords();
    if (AnyStageHasFlag(input_)) {
        requestFlags_ |= RequestHashValues;
    }
}

Platform::Result GraphicsPipelineBuild::CompilePixelStage(PsStageBuild* ps) {
    // Without the pixel shader's colour export description every target's
    // export is empty, and a pixel stage that describes none still exports
    // 32-bit red from target 0.
    const uint32_t exportFormats[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    return ps->Compile(input_.ps, PipelineFlags(), exportFormats, (requestFlags_ & RequestBuiltInPixelShader) != 0);
}

void GraphicsPipelineBuild::SetGroupSize() {
    // The context keeps no hardware level; the group size takes the rule of
    // the levels up to 2.
    words_.c258 = (words_.c258 & ~0xFFFFu) | GroupSizeField(input_.fixedFunction[0], 0);
}

// The two low bits of fixed-function word 1 change places: bit 1 goes to bit 16 and bit 0 to bit
// 17, so 1 gives 0x20000 and 2 gives 0x10000. The group size in bits 0-15 and the tessellation
// bits 18-19 are left alone, so the order against those steps does not matter.
void GraphicsPipelineBuild::SetFixedFunctionBits() {
    words_.c258 =
        (words_.c258 & ~0x30000u) | ((input_.fixedFunction[1] >> 1) & 1u) << 16 | (input_.fixedFunction[1] & 1u) << 17;
}

// Only ever sets the bit and never clears it. The variants without geometry instead clear it first
// and decide on bridgeBoolean1 alone.
void GraphicsPipelineBuild::SetReuseBit(uint32_t exportMode) {
    if ((exportMode & 2u) == 0 || input_.bridgeBoolean1 != 0) {
        words_.a2ad |= 1u;
    }
}

// Vertex and pixel only, each alone in its hardware stage. The hull words are zeroed, which also
// makes WriteRegisters leave them out.
Platform::Result GraphicsPipelineBuild::CompilePlain(CodeObjectWriter* writer, PsStageBuild* ps, VsStageBuild* vs) {
    stageMasks_[1] = kRunsAsVs;
    stageMasks_[5] = kRunsAsPs;
    StartVariant();
    Platform::Result result = CompilePixelStage(ps);
    if (result == Platform::Success) {
        result = vs->Compile(input_.vs, PipelineFlags(), StreamOutOf(input_));
    }
    if (result != Platform::Success) {
        return result;
    }
    const bool hashValues = KeepHashValues();
    words_.a2d5 &= ~0xC0u;
    words_.a290 &= ~7u;
    words_.a2db = 0;
    words_.a2d6 = 0;
    words_.a2ad = (words_.a2ad & ~1u) | (input_.bridgeBoolean1 != 0 ? 1u : 0u);
    SetGroupSize();
    SetFixedFunctionBits();
    const VertexExportWords& v = vs->Words();
    SetPixelWords(*ps, v.exports, v.exportCount, (v.mode & 4u) != 0);
    return PlaceStagePrograms(writer, {{Platform::HwStageVs, &vs->Program()}, {Platform::HwStagePs, &ps->Program()}},
                              {{hashValues ? hashRecord_ : nullptr, sizeof hashRecord_}});
}

// Needs a compiled GS slot, since it works from the facts that compile reported. Every call
// overwrites subgroupRecord_, so after a repeated sizing the record describes the last layout,
// which is the one WriteRegisters reports.
bool GraphicsPipelineBuild::SizeSlot(const GsStageBuild& gs, bool onChip, const GeometrySizingFacts& facts,
                                     GeometrySubgroup* group) {
    const bool met =
        SizeGeometryGroup(input_.fixedFunction, onChip, input_.patchControlPoints,
                          VerticesPerPrimitive(input_.primitiveType, input_.patchControlPoints, input_.adjacency != 0),
                          input_.adjacency != 0, gs.Facts(), facts, group);
    subgroupRecord_[0] = group->exportVertices;
    subgroupRecord_[1] = group->primitives;
    subgroupRecord_[2] = group->exportDwords;
    subgroupRecord_[3] = group->totalDwords;
    return met;
}

void GraphicsPipelineBuild::SetRingWords(uint32_t primitiveClass, const GeometrySubgroup& group,
                                         const GeometrySlotFacts& slot) {
    GsRingWords ring = {};
    // Seeded with the current word because SetGsRingWords keeps the bits of a297 that it does not
    // set; starting from zero would lose them.
    ring.a297 = words_.a297;
    SetGsRingWords(primitiveClass, group, slot, &ring);
    words_.r2c8b = ring.r2c8b;
    words_.a29b = ring.a29b;
    words_.a291 = ring.a291;
    words_.a2a5 = ring.a2a5;
    words_.a297 = ring.a297;
}

// The steps feed each other: the patch count sizes the layout, and the layout record supplies the
// low field of a2d6. That word packs 8, 6 and 6 bits, so a record value of 16 with 3 input and 4
// output points gives 0x10 + 0x300 + 0x10000 = 0x10310.
void GraphicsPipelineBuild::FinishHull(const HsStageBuild& hs) {
    const HullStageWords& h = hs.Words();
    const uint32_t patches = CalcPatchesPerGroup(input_.fixedFunction, h.layout, h.tessWord, kNewestTessLimits);
    CalcTessLayout(input_.fixedFunction, h.layout, patches, tessRecord_);
    words_.r2d0b = SetHsLdsSize(input_.fixedFunction, h.layout, patches, h.rsrc2Base);
    words_.a2d6 = (words_.a2d6 & ~0xFFFFFu) | (tessRecord_[2] & 0xFFu) | (h.layout.inputPoints & 0x3Fu) << 8 |
                  (h.layout.outputPoints & 0x3Fu) << 14;
    words_.a2db = h.tessWord;
}

// The vertex shader is merged into the GS slot. The geometry shader is marked for both GS and VS,
// because its copy program takes the VS slot and exports the vertices to the pixel stage.
Platform::Result GraphicsPipelineBuild::CompileGs(CodeObjectWriter* writer, PsStageBuild* ps, GsStageBuild* gs) {
    stageMasks_[1] = kRunsAsGs;
    stageMasks_[4] = kRunsAsGs | kRunsAsVs;
    stageMasks_[5] = kRunsAsPs;
    StartVariant();
    requestFlags_ |= RequestVertexOnGsSlot;
    if (input_.primitiveType == 5) {
        requestFlags_ |= RequestPatches;
    }
    if (input_.fixedFunction[2] != kNoOnChipLayout) {
        requestFlags_ |= RequestOnChipGs;
    }
    Platform::Result result = CompilePixelStage(ps);
    if (result != Platform::Success) {
        return result;
    }
    // An on-chip layout that does not fit compiles the slot once more
    // without it; that second sizing stands whatever it reports.
    const GeometrySizingFacts facts = {0, false, false};
    GeometrySubgroup group = {};
    // Runs at most twice: the retry clears the on-chip request, and a pass without it always
    // leaves the loop. The pixel stage is compiled before the loop, so it is not repeated.
    for (;;) {
        const bool onChip = (requestFlags_ & RequestOnChipGs) != 0;
        result = gs->Compile(input_.vs, input_.gs, PipelineFlags(), onChip, StreamOutOf(input_));
        if (result != Platform::Success) {
            return result;
        }
        const bool met = SizeSlot(*gs, onChip, facts, &group);
        if (!onChip || met) {
            break;
        }
        requestFlags_ &= ~RequestOnChipGs;
    }
    const bool hashValues = KeepHashValues();
    // Read only after the loop, so that the rings follow the program that was kept and not a
    // discarded on-chip attempt.
    const GeometrySlotFacts slot = gs->Facts();
    CalcGsVsRingOffsets(slot, streamRecord_);
    // Without a hull stage the layout record holds only the export vertex
    // stride in bytes.
    tessRecord_[0] = 4 * slot.exportVertexSize;
    SetRingWords(input_.primitiveType, group, slot);
    // From a clear low byte this gives 0xB0. The tessellated variant gives 0x45 and tessellation
    // with geometry 0xAD, so the low byte tells the stage arrangements apart.
    words_.a2d5 = (words_.a2d5 & ~(1u << 3 | 1u << 6)) | 1u << 4 | 1u << 5 | 1u << 7;
    words_.a290 = gs->Words().mode;
    words_.a2db = 0;
    words_.a2d6 = (words_.a2d6 & ~(0x3Fu << 8)) | (input_.patchControlPoints & 0x3Fu) << 8;
    const VertexExportWords& v = gs->ExportWords();
    SetReuseBit(v.mode);
    if (input_.patchControlPoints == 0) {
        SetGroupSize();
    }
    SetFixedFunctionBits();
    SetPixelWords(*ps, v.exports, v.exportCount, (v.mode & 4u) != 0);
    return PlaceStagePrograms(writer,
                              {{Platform::HwStageGs, &gs->Program()},
                               {Platform::HwStageVs, &gs->CopyProgram()},
                               {Platform::HwStagePs, &ps->Program()}},
                              {{hashValues ? hashRecord_ : nullptr, sizeof hashRecord_},
                               {streamRecord_, sizeof streamRecord_},
                               {(requestFlags_ & RequestPatches) != 0 ? tessRecord_ : nullptr, sizeof tessRecord_}});
}

// Vertex and hull share the HS slot, and the domain shader runs as the hardware vertex stage. That
// is why the vertex build is given the domain binding and the stream-output state, while the API
// vertex shader goes to the hull build.
Platform::Result GraphicsPipelineBuild::CompileTess(CodeObjectWriter* writer, PsStageBuild* ps, HsStageBuild* hs,
                                                    VsStageBuild* vs) {
    stageMasks_[1] = kRunsAsHs;
    stageMasks_[2] = kRunsAsHs;
    stageMasks_[3] = kRunsAsVs;
    stageMasks_[5] = kRunsAsPs;
    StartVariant();
    requestFlags_ |= RequestTessellation;
    Platform::Result result = CompilePixelStage(ps);
    if (result == Platform::Success) {
        result = vs->Compile(input_.ds, PipelineFlags(), StreamOutOf(input_));
    }
    if (result == Platform::Success) {
        result = hs->Compile(input_.vs, input_.hs, PipelineFlags(), input_.fixedFunction);
    }
    if (result != Platform::Success) {
        return result;
    }
    const bool hashValues = KeepHashValues();
    // Must come before PlaceStagePrograms, because it fills the tessRecord_ that is placed there,
    // and before WriteRegisters, which takes r2d0b from it.
    FinishHull(*hs);
    words_.a2d5 = (words_.a2d5 & ~(1u << 1 | 1u << 7)) | 1u << 0 | 1u << 2 | 1u << 6;
    words_.a290 &= ~7u;
    words_.a2ad = (words_.a2ad & ~1u) | (input_.bridgeBoolean1 != 0 ? 1u : 0u);
    SetFixedFunctionBits();
    const VertexExportWords& v = vs->Words();
    if (hs->Words().flag != 0 || (v.mode & 1u) != 0) {
        words_.c258 |= 1u << 18 | 1u << 19;
    }
    SetPixelWords(*ps, v.exports, v.exportCount, (v.mode & 4u) != 0);
    return PlaceStagePrograms(
        writer,
        {{Platform::HwStageHs, &hs->Program()},
         {Platform::HwStageVs, &vs->Program()},
         {Platform::HwStagePs, &ps->Program()}},
        {{hashValues ? hashRecord_ : nullptr, sizeof hashRecord_}, {tessRecord_, sizeof tessRecord_}});
}

// Fills all four hardware stages: vertex with hull, domain with geometry, the copy program, and
// pixel. An on-chip ring is never requested here, so the slot is compiled once and no retry loop
// is needed.
Platform::Result GraphicsPipelineBuild::CompileTessGs(CodeObjectWriter* writer, PsStageBuild* ps, HsStageBuild* hs,
                                                      GsStageBuild* gs) {
    stageMasks_[1] = kRunsAsHs;
    stageMasks_[2] = kRunsAsHs;
    stageMasks_[3] = kRunsAsGs;
    stageMasks_[4] = kRunsAsGs | kRunsAsVs;
    stageMasks_[5] = kRunsAsPs;
    StartVariant();
    requestFlags_ |= RequestVertexOnGsSlot | RequestTessellation;
    Platform::Result result = CompilePixelStage(ps);
    if (result == Platform::Success) {
        result = gs->Compile(input_.ds, input_.gs, PipelineFlags(), false, StreamOutOf(input_));
    }
    if (result == Platform::Success) {
        result = hs->Compile(input_.vs, input_.hs, PipelineFlags(), input_.fixedFunction);
    }
    if (result != Platform::Success) {
        return result;
    }
    GeometrySubgroup group = {};
    // The result is ignored because it can be true only for an on-chip request. The call is made
    // for the subgroup it fills, which the ring words below need.
    SizeSlot(*gs, false, {0, true, false}, &group);
    const bool hashValues = KeepHashValues();
    const GeometrySlotFacts slot = gs->Facts();
    CalcGsVsRingOffsets(slot, streamRecord_);
    FinishHull(*hs);
    SetRingWords(input_.primitiveType, group, slot);
    words_.a2d5 = (words_.a2d5 & ~(1u << 1 | 1u << 4 | 1u << 6)) | 1u << 0 | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 7;
    words_.a290 = gs->Words().mode;
    const VertexExportWords& v = gs->ExportWords();
    SetReuseBit(v.mode);
    SetFixedFunctionBits();
    if (hs->Words().flag != 0 || (gs->Words().flags & 1u) != 0) {
        words_.c258 |= 1u << 19;
    }
    SetPixelWords(*ps, v.exports, v.exportCount, (v.mode & 4u) != 0);
    return PlaceStagePrograms(writer,
                              {{Platform::HwStageHs, &hs->Program()},
                               {Platform::HwStageGs, &gs->Program()},
                               {Platform::HwStageVs, &gs->CopyProgram()},
                               {Platform::HwStagePs, &ps->Program()}},
                              {{hashValues ? hashRecord_ : nullptr, sizeof hashRecord_},
                               {streamRecord_, sizeof streamRecord_},
                               {tessRecord_, sizeof tessRecord_}});
}

// Gathers register pairs first and writes them afterwards. At least one of vs and gs must be
// given, since the vertex stage is read whenever gs is null; a null hs simply leaves out the hull
// registers.
Platform::Result GraphicsPipelineBuild::WriteRegisters(CodeObjectWriter* writer, const PsStageBuild& ps,
                                                       const VsStageBuild* vs, const GsStageBuild* gs,
                                                       const HsStageBuild* hs) const {
    struct Pair {
        uint32_t reg;
        uint32_t value;
    };
    std::vector<Pair> list = {{0xA204, words_.a204}, {0xA206, words_.a206}, {0xA2F9, words_.a2f9},
                              {0xA293, words_.a293}, {0xA2D5, words_.a2d5}, {0xA2AD, words_.a2ad}};
    // These words are written only when non-zero, unlike the list above, whose words are written
    // even when they are 0.
    for (const Pair& p : {Pair{0xA290, words_.a290}, Pair{0xA2DB, words_.a2db}, Pair{0xA2D6, words_.a2d6},
                          Pair{0xC258, words_.c258}, Pair{0xA1B5, words_.a1b5}}) {
        if (p.value != 0) {
            list.push_back(p);
        }
    }
    // Input words go to consecutive registers: a last index of 2 fills 0xA191 to 0xA193.
    for (int32_t i = 0; i <= words_.lastPsInput; ++i) {
        list.push_back({0xA191 + static_cast<uint32_t>(i), words_.psInputs[i]});
    }
    const bool checksums = (context_->FeatureFlags() & 4u) != 0;
    if (hs != nullptr) {
        const HullStageWords& h = hs->Words();
        if (checksums) {
            list.push_back({0x2D00, hs->Program().checksum});
        }
        list.insert(list.end(), {{0x2D0A, h.rsrc1}, {0x2D0B, words_.r2d0b}, {0xA287, h.a287}, {0xA286, h.a286}});
    }
    // The GS slot's copy program, or the vertex stage, exports the vertices.
    const VertexExportWords& v = gs != nullptr ? gs->ExportWords() : vs->Words();
    const StageProgram& exporter = gs != nullptr ? gs->CopyProgram() : vs->Program();
    bool exporterResources = true;
    if (gs != nullptr) {
        const GeometryStageWords& g = gs->Words();
        if (checksums) {
            list.push_back({0x2C80, gs->Program().checksum});
        }
        list.insert(list.end(), {{0x2C8A, g.rsrc1}, {0x2C8B, words_.r2c8b}, {0x2C81, g.a2c81}});
        list.insert(list.end(), {{0xA2CE, g.a2ce}, {0xA2E4, g.a2e4}, {0xA29B, words_.a29b}});
        for (uint32_t k = 0; k < 4; ++k) {
            list.push_back({0xA2D7 + k, g.itemSizes[k]});
        }
        // Three offsets for four streams: stream 0 starts at 0 and needs none. The register after
        // them, 0xA29B, is the ring word already added above.
        for (uint32_t k = 0; k < 3; ++k) {
            list.push_back({0xA298 + k, g.offsets[k]});
        }
        list.insert(
            list.end(),
            {{0xA2AC, g.a2ac}, {0xA2AB, g.a2ab}, {0xA291, words_.a291}, {0xA297, words_.a297}, {0xA2A5, words_.a2a5}});
        // On the merged single-stage path no copy program runs.
        exporterResources = (g.flags & 2u) == 0;
    }
    // Only the program's checksum and resource words are skipped. The export state that follows is
    // written on every path.
    if (exporterResources) {
        if (checksums) {
            list.push_back({0x2C45, exporter.checksum});
        }
        list.insert(list.end(), {{0x2C4A, v.rsrc1}, {0x2C4B, v.rsrc2}});
    }
    list.insert(list.end(), {{0xA207, v.a207}, {0xA1C3, v.a1c3}, {0xA1B1, v.a1b1}, {0xA2A1, v.mode & 1u}});
    // A zero a2e5 leaves out the whole stream-output group, including the four strides at 0xA2B5
    // to 0xA2B8.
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
    // After the first failure the remaining pairs are passed over, and that first error is what
    // the method returns.
    for (const Pair& pair : list) {
        if (result == Platform::Success) {
            result = writer->AddRegister(pair.reg, pair.value);
        }
    }
    // The local data the ring takes, when the ring stays on chip.
    if (gs != nullptr && (gs->Words().mode & kOnChipMode) == kOnChipMode && result == Platform::Success) {
        result = writer->AddMetadata(0x4F, 4 * subgroupRecord_[2]);
    }
    if (hs != nullptr && result == Platform::Success) {
        result = WriteStageMetadata(writer, Platform::HwStageHs, hs->Program());
    }
    if (gs != nullptr && result == Platform::Success) {
        result = WriteStageMetadata(writer, Platform::HwStageGs, gs->Program());
    }
    if (result == Platform::Success) {
        result = WriteStageMetadata(writer, Platform::HwStageVs, exporter);
    }
    if (result == Platform::Success) {
        result = WriteStageMetadata(writer, Platform::HwStagePs, ps.Program());
    }
    return result;
}

} // namespace Gr
