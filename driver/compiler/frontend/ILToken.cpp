/*
 * Sorts IL register types and opcodes by number into yes-or-no groups for code that reads tokens;
 * the functions hold no state, and a number outside a group answers false.
 */
#include "ILToken.h"

namespace sc {

namespace ILToken {

bool IsScalarSystemRegister(uint32_t type) {
    switch (type) {
    case 7:
    case 13:
    case 16:
    case 21:
    case 26:
    case 27:
    case 36:
    case 42:
    case 44:
    case 46:
    case 52:
    case 53:
    case 55:
    case 56:
    case 57:
    case 58: return true;
    default: return false;
    }
}

bool DestinationNeedsExtension(uint32_t type) {
    return type == 30 || type == 34 || type == 38 || type == 49 || type == 51;
}

// Not interchangeable with the destination test: 30, 38, 49 and 51 are in both, 34 is in the
// destination's alone.
bool SourceNeedsExtension(uint32_t type) {
    switch (type) {
    case 1:
    case 5:
    case 12:
    case 15:
    case 30:
    case 31:
    case 32:
    case 33:
    case 38:
    case 39:
    case 48:
    case 49:
    case 51:
    case 54: return true;
    default: return false;
    }
}

bool IsIfOpener(uint32_t opcode) {
    return opcode == IL_OP_IFC || opcode == IL_OP_IFNZ || opcode == IL_OP_IF_LOGICALZ || opcode == IL_OP_IF_LOGICALNZ;
}

} // namespace ILToken

} // namespace sc
