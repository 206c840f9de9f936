// Compiled as 32-bit code only: the block's static layout checks must hold
// for the 32-bit processes that may map it too.
#include "DVRSharedMemory.h"

static_assert(sizeof(void*) == 4, "built with -m32");
static_assert(sizeof(Core::SharedBlockLayout) == 33555592);
