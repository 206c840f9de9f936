/*
 * Translates driver chip numbers to compiler families; 16 and 17 cross over, giving 7 and 6.
 */
#include "ChipFamily.h"

namespace sc {

uint32_t MapChipFamily(uint32_t chipEnum) {
    switch (chipEnum) {
    case 11: return 1;
    case 12: return 2;
    case 13: return 3;
    case 14: return 4;
    case 15: return 5;
    case 16: return 7;
    case 17: return 6;
    default: return 0;
    }
}

} // namespace sc
