/*
 * Provides the client-facing entry points that create, run and destroy a compiler and print its
 * results. A compile opens a dump scope, fills the compiler's stage table with the client's input
 * and output records, calls the matching virtual method and translates the internal error code
 * into a client result. The dump functions build a temporary view of an output record and hand it
 * to the printer overload of the same name. The compiler object lives in client memory, so it must
 * be released through DestroyCompiler.
 */
#include "CompilerEntry.h"

#include "Compiler.h"
#include "DumpScope.h"
#include "ListingFields.h"
#include "RegisterFields.h"
#include "dump/RegisterSections.h"
#include "dump/ShaderListings.h"
#include "session/ChipFamily.h"

#include <new>

namespace sc {

namespace {

// On these families CompilePipeline takes four output records instead of six.
bool IsMergedFamily(uint32_t family) { return family == 7 || family == 10 || family == 11; }

} // namespace

// The call picks the one-argument overload, so this does not recurse.
void MapChipFamily(uint32_t* family, uint32_t chip) { *family = MapChipFamily(chip); }

Compiler* CreateCompiler(const CompilerCreateInfo* info, void* reserved) {
    // The optional callback and the three code-buffer callbacks may be null, since they are not
    // checked here. The reserved pointer must not be null, though nothing else reads it.
    if (!info || !reserved || !info->allocate || !info->free || !info->query || !info->openFile || !info->closeFile ||
        !info->writeFile || !info->readFile)
        return nullptr;
    uint32_t family = 0;
    MapChipFamily(&family, info->chip);
    if (info->last) return nullptr;
    void* storage = info->allocate(info->userData, sizeof(Compiler));
    if (!storage) return nullptr;
    CompilerBase::Callbacks callbacks{info->userData,  info->allocate,  info->free,     info->optional, info->openFile,
                                      info->closeFile, info->writeFile, info->readFile, info->query};
    auto* compiler = new (storage) Compiler(callbacks, family, info->chip);
    // The constructor reports failure through the error code, so the object exists and goes
    // through the normal teardown.
    if (compiler->ErrorCode() != 0) {
        DestroyCompiler(compiler);
        return nullptr;
    }
    // An unknown chip still yields an object, carrying kErrorNoTarget but without hardware objects
    // or code callbacks. A non-null result therefore does not mean success: the caller has to
    // check the error code, and still has to destroy the object.
    if (family == 0) {
        compiler->SetError(CompilerBase::kErrorNoTarget, -1);
        return compiler;
    }
    compiler->CreateHardwareObjects();
    compiler->SetCodeCallbacks(info->allocCodeBuffer, info->releaseCodeBuffer, info->codeAux);
    return compiler;
}

void DestroyCompiler(Compiler* compiler) {
    if (!compiler) return;
    // Both values are copied out first because the object that holds them is gone by the time its
    // storage is freed.
    CompilerFreeFn freeFn = compiler->GetCallbacks().free;
    void* userData = compiler->UserData();
    compiler->Reset(true);
    compiler->~Compiler();
    freeFn(userData, compiler);
}

int32_t CompileShader(Compiler* compiler, ShaderInput* input, ShaderOutput* output) {
    // The scope is opened before the null check, so each return path has to end it.
    DumpScope scope;
    DumpScope::BeginShader(&scope, compiler, input, output);
    if (!compiler) {
        DumpScope::End(&scope);
        return kCompileResultNoCompiler;
    }
    // Clears inputs left by an earlier compile, so that only the stage being compiled has one.
    for (uint32_t entry = kTableVertexInput; entry <= kTableDomainInput; ++entry)
        compiler->SetStageEntry(entry, nullptr);
    uint32_t stage = ShaderInput::GetStage(input);
    // The stage number doubles as the table index of its input, and a number outside the six
    // stages is not stored.
    if (stage < CompilerBase::kStageCount) compiler->SetStageEntry(stage, input);
    // A single shader has one output record, so these entries all point to it and the compile
    // finds it whichever hardware stage it ends up on.
    for (uint32_t entry : {kTablePixelOutput, kTableVertexOutput, kTableGeometryOutput, kTableComputeOutput,
                           kTableHullOutput, kTableLocalOutput, kTableExportOutput})
        compiler->SetStageEntry(entry, output);
    if (IsMergedFamily(compiler->Family())) compiler->SetStageEntry(kTableExportGeometryOutput, output);
    int32_t code = compiler->CompileShader(output, input, input ? input->optionWords : nullptr);
    int32_t result = MapCompilerResult(code);
    DumpScope::End(&scope);
    return result;
}

int32_t CompilePipeline(Compiler* compiler, ShaderInput** inputs, ShaderOutput** outputs) {
    DumpScope scope;
    DumpScope::BeginPipeline(&scope, compiler, inputs, outputs);
    if (!compiler) {
        DumpScope::End(&scope);
        return kCompileResultNoCompiler;
    }
    for (uint32_t entry = kTableVertexInput; entry <= kTableDomainInput; ++entry)
        compiler->SetStageEntry(entry, nullptr);
    // The array must hold five records in the order vertex, hull, domain, geometry, pixel. A null
    // element leaves that stage without an input.
    if (inputs) {
        compiler->SetStageEntry(kTableVertexInput, inputs[0]);
        compiler->SetStageEntry(kTableHullInput, inputs[1]);
        compiler->SetStageEntry(kTableDomainInput, inputs[2]);
        compiler->SetStageEntry(kTableGeometryInput, inputs[3]);
        compiler->SetStageEntry(kTablePixelInput, inputs[4]);
    }
    if (outputs) {
        if (IsMergedFamily(compiler->Family())) {
            // The order of this list is the order the caller must use in outputs: four records
            // here, six in the other branch.
            const uint32_t entries[] = {kTableLocalHullOutput, kTableExportGeometryOutput, kTableVertexOutput,
                                        kTablePixelOutput};
            for (int i = 0; i < 4; ++i) compiler->SetStageEntry(entries[i], outputs[i]);
        } else {
            const uint32_t entries[] = {kTableLocalOutput,    kTableHullOutput,   kTableExportOutput,
                                        kTableGeometryOutput, kTableVertexOutput, kTablePixelOutput};
            for (int i = 0; i < 6; ++i) compiler->SetStageEntry(entries[i], outputs[i]);
        }
    }
    int32_t code = compiler->CompilePipeline(outputs, inputs);
    int32_t result = MapCompilerResult(code);
    DumpScope::End(&scope);
    return result;
}

namespace {

// The listing's view of a record: the program behind its object header; a
// geometry record ends it where the copy program starts, every other
// record's program runs to the end of its code.
ShaderOutputFields ProgramView(const ShaderOutput& output, const ShaderOutputFields* second = nullptr) {
    ShaderOutputFields view = ListingFieldsOf(output, second);
    // The header comes before the program, so a start of 0 with a 256-byte header becomes 256. An
    // end of 0 means no copy program follows, and the code length takes its place.
    view.codeStartOffset += output.objectHeaderByteSize;
    if (view.codeEndOffset == 0) view.codeEndOffset = output.codeLenInByte;
    return view;
}

// The copy printers list their code from the main program's start offset.
// The record keeps the copy program behind the geometry program in the same
// buffer, so the copy code handed on starts that far before the copy
// program, and the copy range ends at its own length; null when the record
// has no copy program.
const void* CopyProgramFrom(const ShaderOutput& output, const ShaderOutputFields& view, const void* copyCode,
                            uint32_t* end) {
    *end = 0;
    // The offsets are subtracted below, so they must be in ascending order or the differences
    // would wrap around.
    if (copyCode == nullptr || output.copyShaderCodeEndOffset <= output.codeEndOffset ||
        output.codeEndOffset < view.codeStartOffset)
        return nullptr;
    *end = view.codeStartOffset + (output.copyShaderCodeEndOffset - output.codeEndOffset);
    // With a start of 256, a geometry end of 1024 and a copy end of 1536, the pointer moves on by
    // 768 and the end is 256 + 512 = 768. The printer's first read, at 256, then lands on byte
    // 1024 of the buffer, where the copy program begins.
    return static_cast<const uint8_t*>(copyCode) + (output.codeEndOffset - view.codeStartOffset);
}

} // namespace

void DumpShaderListing(void* handle, const ShaderOutput* output, const void* code, const void* copyCode,
                       PrintCallbackFn* callback) {
    if (output == nullptr || callback == nullptr || *callback == nullptr) return;
    ShaderOutputFields view = ProgramView(*output);
    // Replaces the record's copy end offset in the view with one that matches the shifted pointer;
    // the two must be used together.
    const void* copy = CopyProgramFrom(*output, view, copyCode, &view.copyShaderCodeEndOffset);
    DumpShaderListing(handle, &view, code, copy, callback);
    DumpProgramInfo(handle, callback, ProgramInfoFieldsOf(*output));
}

void DumpMergedShaderListing(void* handle, const ShaderOutput* output, const void* code, const void* copyCode,
                             PrintCallbackFn* callback) {
    if (output == nullptr || callback == nullptr || *callback == nullptr) return;
    // The merged printer ends the copy program at its second program's end.
    ShaderOutputFields second{};
    ShaderOutputFields view = ProgramView(*output, &second);
    // The view was given the address of second, so second has to outlive the print call and have
    // its end filled in before it.
    const void* copy = CopyProgramFrom(*output, view, copyCode, &second.codeEndOffset);
    DumpMergedShaderListing(handle, &view, code, copy, callback);
}

void DumpHwRegisters(void* handle, const ShaderOutput* output, PrintCallbackFn* callback) {
    if (output == nullptr || callback == nullptr || *callback == nullptr) return;
    const RegisterDumpFields copy = CopyShaderRegisterFieldsOf(*output);
    // The view is given the address of copy, so both stay in this frame until the printer returns.
    const RegisterDumpFields view = RegisterFieldsOf(*output, &copy);
    DumpHwRegisters(handle, &view, callback);
}

void DumpMergedHwRegisters(void* handle, const ShaderOutput* output, PrintCallbackFn* callback) {
    if (output == nullptr || callback == nullptr || *callback == nullptr) return;
    const RegisterDumpFields copy = CopyShaderRegisterFieldsOf(*output);
    const RegisterDumpFields view = RegisterFieldsOf(*output, &copy);
    DumpMergedHwRegisters(handle, &view, callback);
}

// The two numberings differ by no fixed offset: 3 becomes 20 and 13 becomes 4. Each listed code
// has a result of its own, while unlisted ones such as 4, 10 or 16 become the general failure, so
// a new internal code needs a case here to be told apart.
int32_t MapCompilerResult(int32_t code) {
    switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 20;
    case 5: return 6;
    case 6: return 7;
    case 7: return 8;
    case 8: return 9;
    case 9: return 10;
    case 11: return 11;
    case 12: return 12;
    case 13: return 4;
    case 14: return 13;
    case 15: return 14;
    case 17: return 15;
    case 18: return 16;
    case 19: return 17;
    case 20: return 18;
    case 21: return 19;
    case 22: return 21;
    case 25: return 22;
    case 26: return 23;
    case 27: return 24;
    case 28: return 25;
    case 31: return 26;
    case 32: return 27;
    case 33: return 28;
    case 35: return 29;
    case 36: return 30;
    case 37: return 31;
    case 38: return 32;
    case 39: return 33;
    case 40: return 34;
    default: return kCompileResultFailed;
    }
}

} // namespace sc
