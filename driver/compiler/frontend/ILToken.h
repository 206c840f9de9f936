#pragma once

#include <cstdint>

namespace sc {

// IL opcodes the front end treats specially.
enum ILOpcode : uint32_t {
    IL_OP_NONE = 0,
    IL_OP_BREAK = 6,
    IL_OP_BREAKC = 7,
    IL_OP_CALL = 8,
    IL_OP_CALLNZ = 9,
    IL_OP_COMMENT = 15,
    IL_OP_CONTINUE = 16,
    IL_OP_CONTINUEC = 17,
    IL_OP_DCLPI = 22,
    IL_OP_DEF = 28,
    IL_OP_DEFB = 29,
    IL_OP_ELSE = 39,
    IL_OP_END = 40,
    IL_OP_ENDIF = 41,
    IL_OP_ENDLOOP = 42,
    IL_OP_ENDMAIN = 43,
    IL_OP_FUNC = 50,
    IL_OP_IFC = 52,
    IL_OP_IFNZ = 53,
    IL_OP_LOOP = 62,
    IL_OP_RET = 83,
    IL_OP_BREAK_LOGICALZ = 101,
    IL_OP_BREAK_LOGICALNZ = 102,
    IL_OP_CALL_LOGICALZ = 103,
    IL_OP_CALL_LOGICALNZ = 104,
    IL_OP_CASE = 105,
    IL_OP_CONTINUE_LOGICALZ = 106,
    IL_OP_CONTINUE_LOGICALNZ = 107,
    IL_OP_DEFAULT = 108,
    IL_OP_ENDSWITCH = 109,
    IL_OP_ENDFUNC = 110,
    IL_OP_IF_LOGICALZ = 111,
    IL_OP_IF_LOGICALNZ = 112,
    IL_OP_WHILELOOP = 113,
    IL_OP_SWITCH = 114,
    IL_OP_RET_DYN = 115,
    IL_OP_RET_LOGICALZ = 116,
    IL_OP_RET_LOGICALNZ = 117,
    IL_OP_DCL_CB = 118,
    IL_OP_DCL_OUTPUT = 125,
    IL_OP_DCL_RESOURCE = 128,
    IL_OP_RESINFO = 135,
    IL_OP_SAMPLEINFO = 200,
    IL_OP_SAMPLEPOS = 207,
    IL_OP_DCL_NUM_THREAD_PER_GROUP = 212,
    IL_OP_DCL_TOTAL_NUM_THREAD_GROUP = 213,
    IL_OP_UAV_ARENA_LOAD = 231,
    IL_OP_UAV_ARENA_STORE = 232,
    IL_OP_SRV_RAW_LOAD = 260,
    IL_OP_SRV_STRUCT_LOAD = 261,
    IL_OP_HS_CP_PHASE = 305,
    IL_OP_HS_FORK_PHASE = 306,
    IL_OP_HS_JOIN_PHASE = 307,
    IL_OP_ENDPHASE = 308,
    IL_OP_DCL_FUNCTION_BODY = 313,
    IL_OP_FCALL = 316,
    IL_OP_BUFINFO = 318,
    IL_OP_MCALL = 347,
    IL_OP_DCL_TYPED_UAV = 423,
    IL_OP_DCL_TYPELESS_UAV = 424,
    IL_OP_SET_DESCRIPTOR = 749,
    IL_OP_TRANSFORM_VERTICES = 793,
    IL_OP_LABEL = 796,
    IL_OP_BRANCH = 797,
    IL_OP_BRANCH_LOGICALZ = 798,
    IL_OP_BRANCH_LOGICALNZ = 799,
    IL_OP_LAST = 968,
    IL_OP_SWITCH_BREAK = 971,
    IL_OP_INLINE_BEGIN = 972,
    IL_OP_INLINE_END = 973,
};

// Register types of IL operands that the front end names.
enum ILRegType : uint32_t {
    IL_REGTYPE_CONST_BOOL = 0,
    IL_REGTYPE_CONST_FLOAT = 1,
    IL_REGTYPE_CONST_INT = 2,
    IL_REGTYPE_ADDR = 3,
    IL_REGTYPE_TEMP = 4,
    IL_REGTYPE_VFACE = 21,
    IL_REGTYPE_ITEMP = 30,
    IL_REGTYPE_INPUT = 33,
    IL_REGTYPE_OUTPUT = 34,
    IL_REGTYPE_IMMED_CONST_BUFF = 35,
    IL_REGTYPE_VERTEX_IN = 48,
    IL_REGTYPE_VOUTPUT_CONTROL_POINT = 51,
    IL_REGTYPE_COUNT = 69,
};

// Relational operators of ifc, breakc and continuec.
enum ILRelop : uint32_t {
    IL_RELOP_NE = 0,
    IL_RELOP_EQ = 1,
    IL_RELOP_GE = 2,
    IL_RELOP_GT = 3,
    IL_RELOP_LE = 4,
    IL_RELOP_LT = 5,
};

// Field access to IL tokens.
namespace ILToken {

constexpr uint32_t Opcode(uint32_t token) { return token & 0xFFFFu; }
// Where an opcode is tested against a list, the synthetic range counts as none.
constexpr uint32_t ListOpcode(uint32_t token) { return Opcode(token) >= IL_OP_LAST ? IL_OP_NONE : Opcode(token); }
constexpr uint32_t Control(uint32_t token) { return token >> 16; }
constexpr uint32_t ControlValue(uint32_t token) { return (token >> 16) & 0x3FFFu; }
constexpr uint32_t Relop(uint32_t token) { return (token >> 16) & 7u; }
constexpr bool Bit(uint32_t token, unsigned bit) { return (token >> bit) & 1u; }

constexpr uint32_t RegisterType(uint32_t operand) { return ((operand >> 16) & 0x3Fu) + (Bit(operand, 28) ? 64u : 0u); }
constexpr bool HasModifier(uint32_t operand) { return Bit(operand, 22); }
constexpr uint32_t Relative(uint32_t operand) { return (operand >> 23) & 3u; }
constexpr bool TwoDimensional(uint32_t operand) { return Bit(operand, 25); }
constexpr bool HasImmediate(uint32_t operand) { return Bit(operand, 26); }
constexpr bool NegativeNumber(uint32_t operand) { return Bit(operand, 27); }
constexpr bool Extended(uint32_t operand) { return Bit(operand, 31); }

// Register number of an operand token; `extension` is the word after it
// (read only when bit 31 is set).
constexpr int32_t RegisterNumberPlain(uint32_t operand, uint32_t extension) {
    if (Extended(operand)) return static_cast<int32_t>((extension << 16) | (operand & 0xFFFFu));
    if (RegisterType(operand) == IL_REGTYPE_TEMP && NegativeNumber(operand))
        return static_cast<int32_t>(0xFFFF0000u | (operand & 0xFFFFu));
    return static_cast<int32_t>(operand & 0xFFFFu);
}

// As RegisterNumberPlain, but -1 for an output register addressed through
// another register.
constexpr int32_t RegisterNumber(uint32_t operand, uint32_t extension) {
    if (RegisterType(operand) == IL_REGTYPE_OUTPUT && Relative(operand) == 2) return -1;
    return RegisterNumberPlain(operand, extension);
}

// Scalar system registers always carry a modifier token once normalised.
bool IsScalarSystemRegister(uint32_t type);
bool DestinationNeedsExtension(uint32_t type);
bool SourceNeedsExtension(uint32_t type);
bool IsIfOpener(uint32_t opcode);

// Source modifier fields.
constexpr uint32_t Select(uint32_t modifier, unsigned component) { return (modifier >> (component * 4)) & 7u; }
constexpr bool Negate(uint32_t modifier, unsigned component) { return Bit(modifier, component * 4 + 3); }
constexpr uint32_t DivideComponent(uint32_t modifier) { return (modifier >> 21) & 7u; }

// Destination modifier: the 2-bit write state of a component (0 not
// written, 1 written, 2 written with 0.0, 3 written with 1.0).
constexpr uint32_t WriteState(uint32_t modifier, unsigned component) { return (modifier >> (component * 2)) & 3u; }

// Fields of an operand's modifier token, read through the operand's words
// (the modifier follows the operand token and its extension word). Without
// a modifier token each answers the identity: component N, or written.
constexpr uint32_t ModifierWord(const uint32_t* operand) { return operand[Extended(operand[0]) ? 2 : 1]; }
constexpr uint32_t ModifierField(const uint32_t* operand, unsigned n) {
    return HasModifier(operand[0]) ? Select(ModifierWord(operand), n) : n;
}
constexpr uint32_t ModifierFieldOr1(const uint32_t* operand, unsigned n) {
    return HasModifier(operand[0]) ? WriteState(ModifierWord(operand), n) : 1u;
}
// A destination that writes 0.0 or 1.0 to some component.
constexpr bool HasConstantWrites(const uint32_t* operand) {
    if (!HasModifier(operand[0])) return false;
    for (unsigned c = 0; c < 4; ++c) {
        if (WriteState(ModifierWord(operand), c) >= 2) return true;
    }
    return false;
}

} // namespace ILToken

} // namespace sc
