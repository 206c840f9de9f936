// The API's per-object entry points. Each loads the table that the handle's
// header leads to and jumps to the slot with every argument untouched, so one
// pattern serves every signature. A null handle answers
// GR_RESULT_ERROR_INVALID_HANDLE instead of reading address zero.
#include "gr/GrSlots.h"

    .text

    .p2align 4
.Lnull_handle:
    mov $0x11009, %eax
    ret

#define GR_ENTRY(name)                                                                                               \
    .globl name;                                                                                                     \
    .type name, @function;                                                                                           \
    .p2align 4;                                                                                                      \
    name:                                                                                                            \
    test %rdi, %rdi;                                                                                                 \
    jz .Lnull_handle;

#define GR_CORE_TRAMPOLINE(slot, name)                                                                               \
    GR_ENTRY(name)                                                                                                   \
    mov (%rdi), %rax;                                                                                                \
    jmp *(8 * (slot + 1))(%rax);                                                                                     \
    .size name, .- name;

#define GR_EXTENSION_TRAMPOLINE(slot, name)                                                                          \
    GR_ENTRY(name)                                                                                                   \
    mov 8(%rdi), %rax;                                                                                               \
    jmp *(8 * slot)(%rax);                                                                                           \
    .size name, .- name;

#define GR_PRESENT_TRAMPOLINE(slot, name)                                                                            \
    GR_ENTRY(name)                                                                                                   \
    mov (%rdi), %rax;                                                                                                \
    mov (%rax), %rax;                                                                                                \
    jmp *(8 * slot)(%rax);                                                                                           \
    .size name, .- name;

GR_CORE_SLOTS(GR_CORE_TRAMPOLINE)
GR_EXTENSION_SLOTS(GR_EXTENSION_TRAMPOLINE)
GR_PRESENT_SLOTS(GR_PRESENT_TRAMPOLINE)

    .section .note.GNU-stack, "", @progbits
