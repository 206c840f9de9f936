#pragma once
// The processor-identification intrinsics of the platform's compiler, over
// the cpuid of this one. The compiler's header already gives __cpuidex the
// platform's form, but spells __cpuid as a macro of five arguments; it is
// read here first, so its own inline functions keep that expansion, and the
// name is then given to the platform's form.
#include <cpuid.h>
#if defined(__clang__) && __clang_major__ < 15 // their header lacks the platform's form
static __inline void __cpuidex(int r[4], int f, int s) { __cpuid_count(f, s, r[0], r[1], r[2], r[3]); }
#endif
#undef __cpuid
// The four registers of leaf `function` (EAX, EBX, ECX, EDX); a leaf without
// sub-leaves is asked with ECX zero, whatever the register held before.
inline void __cpuid(int cpuInfo[4], int function) { __cpuidex(cpuInfo, function, 0); }
