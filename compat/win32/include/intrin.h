#pragma once
// The processor-identification intrinsics of the platform's compiler, over
// the cpuid of this one. The compiler's header already gives __cpuidex the
// platform's form, but spells __cpuid as a macro of five arguments; it is
// read here first, so its own inline functions keep that expansion, and the
// name is then given to the platform's form.
#include <cpuid.h>

#if defined(__clang__) && __clang_major__ < 15
// Older clang headers lack the platform's form; it is built on their macro.
static __inline void __cpuidex(int cpuInfo[4], int function, int subLeaf) {
    __cpuid_count(function, subLeaf, cpuInfo[0], cpuInfo[1], cpuInfo[2], cpuInfo[3]);
}
#endif

#undef __cpuid

// The four registers of leaf `function` in the order EAX, EBX, ECX, EDX.
// Leaves that take no sub-leaf are asked with ECX zero, so the answer never
// depends on what the register held before.
inline void __cpuid(int cpuInfo[4], int function) { __cpuidex(cpuInfo, function, 0); }
