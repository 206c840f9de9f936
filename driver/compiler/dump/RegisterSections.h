// Register dump sections of a compiled stage: its input and output
// interface, its program information and its stage registers field by
// field, one section per kind of hardware stage.
#pragma once

#include "HwRegDump.h"
#include "PrintCallback.h"
#include "RegisterDumpFields.h"

namespace sc {

// Each returns 0. `domain` adds the domain stage's inputs.
int DumpVsSection(void* handle, PrintCallbackFn* callback, const RegisterDumpFields& out, const HwRegDump& regs,
                  bool domain);
int DumpHsSection(void* handle, PrintCallbackFn* callback, const RegisterDumpFields& out, const HwRegDump& regs);
int DumpGsSection(void* handle, PrintCallbackFn* callback, const RegisterDumpFields& out, const HwRegDump& regs);
int DumpPsSection(void* handle, PrintCallbackFn* callback, const RegisterDumpFields& out, const HwRegDump& regs);
int DumpCsSection(void* handle, PrintCallbackFn* callback, const RegisterDumpFields& out);
// The newest generation's merged stages: vertex with hull, export with geometry.
int DumpSsSection(void* handle, PrintCallbackFn* callback, const RegisterDumpFields& out, const HwRegDump& regs);
int DumpPrsSection(void* handle, PrintCallbackFn* callback, const RegisterDumpFields& out, const HwRegDump& regs,
                   bool domain);

// The register dump of one stage by its stage kind (a geometry stage's copy
// shader follows it), with the register layout of the record's chip family.
void DumpHwRegisters(void* handle, const RegisterDumpFields* output, PrintCallbackFn* callback);
// The same for a merged-stage record, by its hardware stage; only the
// families that merge stages print anything.
void DumpMergedHwRegisters(void* handle, const RegisterDumpFields* output, PrintCallbackFn* callback);

} // namespace sc
