#pragma once
// The processor-identification intrinsics of the platform's compiler, over
// the cpuid of this one. The compiler's header already gives __cpuidex the
// platform's form, but spells __cpuid as a macro of five arguments; it is
// read here first, so its own inline functions keep that expansion, and the
// name is then given to the platform's form.
#include <cpuid.h>

#undef __cpuid

// The four registers of leaf `function` in the order EAX, EBX, ECX, EDX.
// Leaves that take no sub-leaf are asked with ECX zero, so the answer never
// depends on what the register held before.
inline void __cpuid(int cpuInfo[4], int function) { __cpuidex(cpuInfo, function, 0); }
