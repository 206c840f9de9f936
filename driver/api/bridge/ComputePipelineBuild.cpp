/*
 * Turns one compute binding into a finished code object. The input is checked and hashed first,
 * then a stage object compiles the shader and its registers, code and user-data mapping go into a
 * writer, which emits the object last under that hash. Each step runs only if the one before
 * succeeded. The binding hash and the final fold have external linkage, while the slot hashing
 * stays local.
 */
#include "api/bridge/ComputePipelineBuild.h"

#include "api/bridge/BindingHash.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/ComputeStageBuild.h"
#include "api/bridge/IlShader.h"
#include "api/bridge/UserDataMapping.h"
#include "core/MetroHash128.h"

#include <cstring>
#include <new>

namespace Gr {

namespace {

void HashWord(Platform::MetroHash128* hasher, uint32_t word) { hasher->Update(&word, sizeof word); }

// Walks nested tables depth first. The count goes in ahead of the entries, so lists of different
// length feed different data, and it is hashed even when the entries pointer is null. Which union
// member is read depends on the kind; kind 7 and kinds above 9 add only kind, size and offset.
void HashDescriptorSlots(Platform::MetroHash128* hasher, uint32_t count, const UserDataEntry* entries) {
    HashWord(hasher, count);
    for (uint32_t i = 0; i < count && entries != nullptr; ++i) {
        const UserDataEntry& e = entries[i];
        HashWord(hasher, e.kind);
        HashWord(hasher, e.size);
        HashWord(hasher, e.offset);
        if (e.kind >= 4 && e.kind <= 6) {
            HashDescriptorSlots(hasher, e.nested.childCount, e.nested.children);
        } else if (e.kind == 8 || e.kind == 9) {
            hasher->Update(&e.internalTable, 8);
        } else if (e.kind <= 3) {
            const uint32_t words[3] = {e.zero, e.entityIndex, 0};
            hasher->Update(words, sizeof words);
        }
    }
}

} // namespace

// Folds the 128-bit digest to 64 bits by XOR: words 0 and 2 give the high half, words 1 and 3 the
// low half. Digest words 1, 2, 3, 4 give 0x0000000200000006.
uint64_t FinishPipelineHash(Platform::MetroHash128* hasher) {
    uint8_t digest[16];
    hasher->Finalize(digest);
    uint32_t w[4];
    std::memcpy(w, digest, sizeof w);
    return uint64_t{w[0] ^ w[2]} << 32 | (w[1] ^ w[3]);
}

// A binding without a shader still feeds 16 bytes, so what follows keeps its place in the hashed
// stream. The order and width of the updates define the hash; changing either changes the hash of
// every pipeline.
void HashShaderBinding(Platform::MetroHash128* hasher, const ShaderBinding& binding) {
    uint8_t hash[16] = {};
    if (binding.shader != nullptr) {
        binding.shader->GetHash(hash);
    }
    hasher->Update(hash, sizeof hash);
    HashDescriptorSlots(hasher, binding.slotCount, binding.slots);
    HashWord(hasher, binding.constantBlockCount);
    for (uint32_t i = 0; i < binding.constantBlockCount && binding.constantBlocks != nullptr; ++i) {
        const LinkConstantBlock& block = binding.constantBlocks[i];
        // Widened from its 8-bit field because four bytes are hashed.
        const uint32_t id = block.id;
        hasher->Update(&id, 4);
        hasher->Update(&block.size, 8);
        if (block.data != nullptr) {
            hasher->Update(block.data, block.size);
        }
    }
    HashWord(hasher, binding.dataBlockCount);
    HashWord(hasher, binding.slotCount);
}

Platform::Result ComputePipelineBuild::PipelineHash(const ComputeCompileInput& input, uint64_t* hash) {
    *hash = 0;
    if (input.cs.shader == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    if (input.cs.shader->GetStage() != IlStageCompute) {
        return BridgeWrongShaderKind;
    }
    Platform::MetroHash128 hasher;
    HashShaderBinding(&hasher, input.cs);
    const uint16_t flags[2] = {input.flags, input.flagsHigh};
    hasher.Update(flags, sizeof flags);
    *hash = FinishPipelineHash(&hasher);
    return Platform::Success;
}

Platform::Result ComputePipelineBuild::Compile(CompileContext* context, const ComputeCompileInput& input,
                                               void** codeObject, size_t* codeSize) {
    if (codeObject == nullptr || codeSize == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    *codeObject = nullptr;
    *codeSize = 0;
    uint64_t hash = 0;
    // Hashing also validates the shader, so a missing shader or one of another stage is reported
    // before an unsupported generation, and the later steps can use the shader pointer unchecked.
    Platform::Result result = PipelineHash(input, &hash);
    if (result != Platform::Success) {
        return result;
    }
    // The older generations' compute stages have their own build.
    if (context->Generation() != 5) {
        return BridgeUnsupportedGeneration;
    }
    // The writer's and the stage's lists grow in host memory; running out
    // of it is the compile's out of memory, with nothing handed out.
    try {
        result = CompileStage(context, input, hash, codeObject, codeSize);
    } catch (const std::bad_alloc&) {
        context->FreeMemory(*codeObject);
        *codeObject = nullptr;
        *codeSize = 0;
        result = Platform::ErrorOutOfMemory;
    }
    return result;
}

Platform::Result ComputePipelineBuild::CompileStage(CompileContext* context, const ComputeCompileInput& input,
                                                    uint64_t hash, void** codeObject, size_t* codeSize) {
    Platform::Result result = Platform::Success;
    CodeObjectWriter writer(context);
    writer.StartCodeObject();
    ComputeStageBuild stage(context);
    // The two 16-bit halves become one word, the high half on top: 0x0002 and 0x0001 give
    // 0x00010002.
    const uint32_t pipelineFlags = uint32_t{input.flags} | uint32_t{input.flagsHigh} << 16;
    // Has to come first, since the registers, the placed code and the user-data mapping are all
    // read from what this call leaves in the stage.
    result = stage.Compile(input.cs, pipelineFlags);
    if (result == Platform::Success) {
        result = stage.WriteRegisters(&writer);
    }
    if (result == Platform::Success) {
        result = stage.PlaceStageCode(&writer);
    }
    if (result == Platform::Success) {
        result = WriteUserDataRegisters(&writer, {&stage.Mapping()});
    }
    if (result == Platform::Success) {
        // The shader's 128-bit hash is stored as four metadata words under keys 0 to 3, apart from
        // the 64-bit pipeline hash given to Finish.
        uint32_t words[4];
        std::memcpy(words, input.cs.shader->Hash(), sizeof words);
        for (uint32_t n = 0; n < 4; ++n) {
            writer.AddMetadata(n, words[n]);
        }
        result = writer.Finish(input.name, hash, 64, 0, codeObject, codeSize);
    }
    return result;
}

} // namespace Gr
