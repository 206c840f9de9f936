/*
 * Finds who claims an IL opcode once the sampling table has been asked. The families are tried
 * first, each through its own predicate, then the opcodes that are checked one at a time. The
 * answer is a name for people to read, and null means the opcode is unclaimed.
 */
#include "LaterClaims.h"

#include "frontend/ILOpcodeTable.h"
#include "frontend/ILToken.h"

namespace sc {

namespace {

struct Family {
    const char* name;
    bool (*claims)(uint32_t);
};

// In the order Expand asks them.
constexpr Family kFamilies[] = {
    {"machine-only rows", ClaimsMachineOnlyRow},
    {"native trigonometry", ClaimsNativeTrig},
    {"half arithmetic", ClaimsHalfArithmetic},
    {"narrow integers", ClaimsNarrowInteger},
    {"fused integers", ClaimsFusedInteger},
    {"ballot", ClaimsBallot},
    {"byte pack", ClaimsBytePack},
    {"half compares", ClaimsHalfCompare},
    {"half fused multiply-adds", ClaimsHalfFusedMultiplyAdd},
    {"narrow compares", ClaimsNarrowCompare},
    {"half moves", ClaimsHalfMove},
    {"mixed multiply-adds", ClaimsMixedMultiplyAdd},
    {"narrow bit count", ClaimsNarrowBitCount},
    {"append counter", ClaimsAppendCounter},
    {"geometry messages", ClaimsGeometryMessage},
};

// The opcodes Expand's checks of one opcode each test, between the families
// and the declarations: a check added there joins this list.
constexpr uint32_t kSingleChecks[] = {
    IL_OP_IFC,
    IL_OP_IF_LOGICALZ,
    IL_OP_IF_LOGICALNZ,
    IL_OP_ELSE,
    IL_OP_ENDIF,
    IL_OP_WHILELOOP,
    IL_OP_LOOP,
    IL_OP_SWITCH,
    IL_OP_CASE,
    IL_OP_DEFAULT,
    IL_OP_ENDSWITCH,
    IL_OP_ENDLOOP,
    IL_OP_BREAK,
    IL_OP_SWITCH_BREAK,
    IL_OP_CONTINUE,
    IL_OP_CONTINUEC,
    IL_OP_CONTINUE_LOGICALZ,
    IL_OP_CONTINUE_LOGICALNZ,
    IL_OP_ENDMAIN,
    IL_OP_END,
    IL_OP_RET_DYN,
    IL_OP_ENDFUNC,
    IL_OP_DEF,
    IL_OP_DEFB,
    IL_OP_RESINFO,
    IL_OP_BUFINFO,
    IL_OP_SAMPLEINFO,
    IL_OP_SAMPLEPOS,
};

} // namespace

// The first family to claim the opcode gives the name, so if two claimed it, the later one would
// go unnoticed.
const char* ClaimAfterSampling(uint32_t ilOpcode) {
    for (const Family& family : kFamilies)
        if (family.claims(ilOpcode)) return family.name;
    // Looked up by mnemonic at run time, on the first call that gets this far, and kept; that is
    // why it cannot stand in the constexpr list above.
    static const int32_t literal = ILOpcodeTable::Lookup("dcl_literal");
    if (static_cast<int32_t>(ilOpcode) == literal) return "a check of one opcode";
    for (uint32_t opcode : kSingleChecks)
        if (ilOpcode == opcode) return "a check of one opcode";
    return nullptr;
}

} // namespace sc
