// Per-stage disassembly listings of a compiled shader and the compiler's
// listing entries that choose them.
#pragma once

#include <cstdint>

#include "PrintCallback.h"
#include "ShaderOutputFields.h"

namespace sc {

// Each returns 0 when a disassembly was printed, 1 otherwise. The family
// record's first word is the compiler chip family.
int ListVertexStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                    const uint32_t* family);
int ListHullStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                  const uint32_t* family);
int ListGeometryStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                      const uint32_t* family);
int ListPixelStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                   const uint32_t* family);
int ListComputeStage(void* compiler, const ShaderOutputFields* output, const void* code, PrintCallbackFn* callback,
                     const uint32_t* family);
int ListCopyShader(void* compiler, const ShaderOutputFields* output, const void* copyCode, PrintCallbackFn* callback,
                   const uint32_t* family);
int ListMergedCopyShader(void* compiler, const ShaderOutputFields* output, const void* copyCode,
                         PrintCallbackFn* callback, const uint32_t* family);

void DumpShaderListing(void* handle, const ShaderOutputFields* output, const void* code, const void* copyCode,
                       PrintCallbackFn* callback);
void DumpMergedShaderListing(void* handle, const ShaderOutputFields* output, const void* code, const void* copyCode,
                             PrintCallbackFn* callback);

} // namespace sc
