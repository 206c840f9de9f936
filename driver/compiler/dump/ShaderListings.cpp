/*
 * Turns compiled shader code into disassembly text sent through a print callback. The two Dump
 * entries map the record's chip to a family and pick a stage function by shaderType or, for merged
 * stages, by hwStage. Stage functions only supply a type code; ListStage adds the record's
 * offsets, and ListRange runs the disassembler and reports whether it printed. The entries ignore
 * that status and list a copy shader after the main program.
 */
#include "ShaderListings.h"

#include "Kel40Disassembler.h"

namespace sc {

namespace {

// zr4 shader type codes.
constexpr int kPS = 0, kVS = 1, kGS = 2, kHS = 4, kCS = 6;

// Builds a new disassembler for each range, so a user register count set here does not carry over
// to the next listing. Returns 0 only when a listing was printed.
int ListRange(void* compiler, PrintCallbackFn* callback, const uint32_t* family, int type, const void* code,
              uint32_t start, uint32_t end, const char* name, const char* tag, uint32_t userSgprs = 0) {
    Kel40Disassembler listing(callback, compiler, *family, type);
    listing.SetUserSgprCount(userSgprs);
    bool printed = false;
    // An end before the start is not a valid record; it lists nothing rather
    // than a length that wrapped around.
    if (code != nullptr && end >= start)
        printed = listing.DisassembleToListing(static_cast<const unsigned char*>(code) + start, end - start, name);
    // Printed even when nothing was listed, so a refused range still leaves a line break under its
    // tag.
    InvokePrintCallback(compiler, callback, tag, "\n");
    return printed ? 0 : 1;
}

int ListStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
              const uint32_t* family, int type) {
    return ListRange(compiler, callback, family, type, code, output->codeStartOffset, output->codeEndOffset, nullptr,
                     "", output->userSgprCount);
}

} // namespace

int ListVertexStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                    const uint32_t* family) {
    return ListStage(compiler, output, code, callback, family, kVS);
}

int ListHullStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                  const uint32_t* family) {
    return ListStage(compiler, output, code, callback, family, kHS);
}

int ListGeometryStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                      const uint32_t* family) {
    return ListStage(compiler, output, code, callback, family, kGS);
}

int ListPixelStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                   const uint32_t* family) {
    return ListStage(compiler, output, code, callback, family, kPS);
}

int ListComputeStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                     const uint32_t* family) {
    return ListStage(compiler, output, code, callback, family, kCS);
}

int ListCopyShader(void* compiler, const ShaderOutputFields* output, const void* copyCode, PrintCallbackFn* callback,
                   const uint32_t* family) {
    // A zero end offset counts as success: 0 comes back with nothing printed, not even the line
    // break.
    if (output->copyShaderCodeEndOffset == 0) return 0;
    return ListRange(compiler, callback, family, kVS, copyCode, output->codeStartOffset,
                     output->copyShaderCodeEndOffset, "Copy_Shader", "cs");
}

int ListMergedCopyShader(void* compiler, const ShaderOutputFields* output, const void* copyCode,
                         PrintCallbackFn* callback, const uint32_t* family) {
    const ShaderOutputFields* second = output->secondProgram;
    if (second == nullptr || second->codeEndOffset == 0) return 0;
    // The start comes from the first record and the end from the second: 0x100 and 0x180 list 0x80
    // bytes of copyCode.
    return ListRange(compiler, callback, family, kVS, copyCode, output->codeStartOffset, second->codeEndOffset,
                     "Copy_Shader", "cs");
}

void DumpShaderListing(void* handle, const ShaderOutputFields* output, const void* code, const void* copyCode,
                       PrintCallbackFn* callback) {
    if (output == nullptr || callback == nullptr) return;
    const uint32_t family = MapChipFamily(output->chipEnum);
    if (code != nullptr) {
        // The record's numbering is not the disassembler's: pixel is 1 here but 0 there, compute 3
        // but 6. Domain shares the vertex listing, and the default takes geometry together with
        // any value not named.
        switch (output->shaderType) {
        case 0:
        case 5: ListVertexStage(handle, output, code, callback, &family); break;
        case 1: ListPixelStage(handle, output, code, callback, &family); break;
        case 3: ListComputeStage(handle, output, code, callback, &family); break;
        case 4: ListHullStage(handle, output, code, callback, &family); break;
        default: ListGeometryStage(handle, output, code, callback, &family); break;
        }
    }
    // Stands outside the check on code, so a geometry record's copy shader is listed even when its
    // main code is null.
    if (copyCode != nullptr && output->shaderType == 2) ListCopyShader(handle, output, copyCode, callback, &family);
}

void DumpMergedShaderListing(void* handle, const ShaderOutputFields* output, const void* code, const void* copyCode,
                             PrintCallbackFn* callback) {
    if (output == nullptr || callback == nullptr) return;
    const uint32_t family = MapChipFamily(output->chipEnum);
    if (family != 7 && family != 10 && family != 11) return;
    if (code == nullptr) return;
    // Stages other than 1, 2, 3 and 7 list nothing, and only the geometry branch can be followed
    // by a copy shader.
    if (output->hwStage == 1) {
        ListHullStage(handle, output, code, callback, &family);
    } else if (output->hwStage == 2 || output->hwStage == 3 || output->hwStage == 7) {
        ListGeometryStage(handle, output, code, callback, &family);
        if (copyCode != nullptr) ListMergedCopyShader(handle, output, copyCode, callback, &family);
    }
}

} // namespace sc
