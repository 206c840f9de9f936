#pragma once
// What ExpansionInfo::Expand asks after the sampling row: the families that
// claim their opcodes by a table or a mnemonic, and the checks of single
// opcodes below them. The expansion asks for the sampling row first only
// because none of these claims a sampling opcode; a test holds that.
#include <cstdint>

namespace sc {

bool ClaimsMachineOnlyRow(uint32_t ilOpcode);
bool ClaimsNativeTrig(uint32_t ilOpcode);
bool ClaimsHalfArithmetic(uint32_t ilOpcode);
bool ClaimsNarrowInteger(uint32_t ilOpcode);
bool ClaimsFusedInteger(uint32_t ilOpcode);
bool ClaimsBallot(uint32_t ilOpcode);
bool ClaimsBytePack(uint32_t ilOpcode);
bool ClaimsHalfCompare(uint32_t ilOpcode);
bool ClaimsHalfFusedMultiplyAdd(uint32_t ilOpcode);
bool ClaimsNarrowCompare(uint32_t ilOpcode);
bool ClaimsHalfMove(uint32_t ilOpcode);
bool ClaimsMixedMultiplyAdd(uint32_t ilOpcode);
bool ClaimsNarrowBitCount(uint32_t ilOpcode);
bool ClaimsAppendCounter(uint32_t ilOpcode);
bool ClaimsGeometryMessage(uint32_t ilOpcode);

// The name of the family or check asked after the sampling row that claims
// the opcode; null when none does.
const char* ClaimAfterSampling(uint32_t ilOpcode);

} // namespace sc
