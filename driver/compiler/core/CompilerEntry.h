#pragma once

// The shader compiler's entry interface for the driver's compile bridge.

#include "dump/PrintCallback.h"
#include "session/CompilerInterface.h"

#include <cstdint>

namespace sc {

class Compiler;

// Results of the entry points (0 success, 2 out of client memory, 3 no
// compiler, 12 a chip family without a target description; the driver treats
// every other non-zero value as a compile failure).
constexpr int32_t kCompileResultSuccess = 0;
constexpr int32_t kCompileResultOutOfMemory = 2;
constexpr int32_t kCompileResultNoCompiler = 3;
constexpr int32_t kCompileResultFailed = 5;

// Compiler family of the driver's chip enum; 0 for an unknown chip.
void MapChipFamily(uint32_t* family, uint32_t chip);

Compiler* CreateCompiler(const CompilerCreateInfo* createInfo, void* reserved);
// Resets the compiler fully and returns its storage to the free callback it
// was created with.
void DestroyCompiler(Compiler* compiler);
int32_t CompileShader(Compiler* compiler, ShaderInput* input, ShaderOutput* output);
// inputs: vertex, hull, domain, geometry, pixel. outputs: on families 7, 10
// and 11 merged local-and-hull, merged export-and-geometry, vertex, pixel;
// otherwise local, hull, export, geometry, vertex, pixel.
int32_t CompilePipeline(Compiler* compiler, ShaderInput** inputs, ShaderOutput** outputs);
int32_t MapCompilerResult(int32_t internalCode);

// The listing of one compiled stage from its output record: the
// disassembly of `code` (the record's program buffer, its object header
// skipped) by the record's stage kind, a geometry stage's copy program
// behind it (`copyCode` is the buffer that holds it behind the geometry
// program, the record's own program buffer; null lists no copy), then the program's header lines (code length,
// checksum, user elements, registers, modes, sizes, statistics). Prints
// through `callback` with `handle`; nothing without an output or callback.
void DumpShaderListing(void* handle, const ShaderOutput* output, const void* code, const void* copyCode,
                       PrintCallbackFn* callback);
// The listing of a merged-stage record (families 7, 10 and 11; nothing on
// the others) by its hardware stage: the hull pair's or the geometry pair's
// program, the geometry pair's copy program in `copyCode` behind it.
void DumpMergedShaderListing(void* handle, const ShaderOutput* output, const void* code, const void* copyCode,
                             PrintCallbackFn* callback);
// The stage register settings of a compiled record, each register broken
// into its fields in the layout of the record's chip family; a geometry
// record's copy shader follows as a vertex stage. Nothing without an output
// or callback.
void DumpHwRegisters(void* handle, const ShaderOutput* output, PrintCallbackFn* callback);
// The same for a merged-stage record, by its hardware stage.
void DumpMergedHwRegisters(void* handle, const ShaderOutput* output, PrintCallbackFn* callback);

} // namespace sc
