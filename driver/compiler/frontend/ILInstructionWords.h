#pragma once
// How many words an IL instruction spans: the words between its token and
// its operands, each operand's words and the operand counts beyond its
// table entry. The compiler's reader and the API's shader prescan both walk
// streams by these rules. Every read goes through the caller's `fetch`
// (returning the next stream word), which bounds it by the stream's end.
#include "ILOpcodeFamilies.h"
#include "ILOpcodeTable.h"
#include "ILToken.h"

#include <cstdint>

namespace sc::ILInstructionWords {

constexpr uint32_t kOpFunctionTable = 314;
constexpr uint32_t kOpInterfacePointer = 315;

// What the words before an instruction's operands held.
struct Extra {
    uint32_t sources = 0; // source operands the forms add
    uint32_t extension = 0; // the extension word, 0 without one
    bool sampleExtra = false;
};

// Instructions whose high token bits are no word flags.
inline bool HasNoExtraWords(uint32_t op) {
    return op == IL_OP_DCL_OUTPUT || op == IL_OP_DCL_RESOURCE || op == IL_OP_UAV_ARENA_LOAD ||
           op == IL_OP_UAV_ARENA_STORE || op == IL_OP_DCL_NUM_THREAD_PER_GROUP ||
           op == IL_OP_DCL_TOTAL_NUM_THREAD_GROUP || (op >= IL_OP_LABEL && op <= IL_OP_BRANCH_LOGICALNZ);
}

template <class Fetch> Extra ReadExtraWords(uint32_t token, Fetch&& fetch) {
    using ILToken::Bit;
    const uint32_t op = ILToken::Opcode(token);
    Extra extra;
    if (HasNoExtraWords(op)) return extra;
    if (ILOpcodeFamilies::IsSampling(op)) {
        if (Bit(token, 31)) {
            extra.extension = fetch();
            for (uint32_t i = Bit(extra.extension, 17) + Bit(extra.extension, 18); i > 0; --i) fetch();
        }
        if (Bit(token, 30)) fetch();
        if (Bit(token, 29)) {
            fetch();
            extra.sampleExtra = true;
        }
        if (Bit(token, 28)) {
            if (op != IL_OP_BUFINFO) fetch();
            extra.sources += 2;
        }
        return extra;
    }
    if (op == IL_OP_RESINFO || op == IL_OP_SAMPLEINFO || op == IL_OP_SAMPLEPOS) {
        const unsigned extBit = op == IL_OP_RESINFO ? 28 : 26;
        if (Bit(token, 31)) {
            extra.extension = fetch();
            if (Bit(extra.extension, 17)) fetch();
        }
        if (Bit(token, 30)) fetch();
        if (Bit(token, extBit)) {
            fetch();
            extra.sources += 2;
        }
        return extra;
    }
    if (ILOpcodeFamilies::IsMemory(op)) {
        if (Bit(token, 31)) {
            extra.extension = fetch();
            const uint32_t x = (Bit(extra.extension, 0) || Bit(extra.extension, 14)) ? 1 : 0;
            for (uint32_t count = Bit(token, 28) ? Bit(extra.extension, 19) + 1 : x + Bit(extra.extension, 19);
                 count > 0; --count)
                fetch();
        } else if (Bit(token, 28)) {
            fetch();
        }
        if (Bit(token, 28)) extra.sources += 1;
        return extra;
    }
    if (op == IL_OP_SRV_RAW_LOAD || op == IL_OP_SRV_STRUCT_LOAD) {
        if (Bit(token, 31)) {
            extra.extension = fetch();
            if (Bit(extra.extension, 10)) fetch();
        }
        if (Bit(token, 28)) {
            fetch();
            extra.sources += 1;
        }
        if (Bit(token, 30)) fetch();
        return extra;
    }
    if (op == IL_OP_DCL_TYPED_UAV) {
        fetch();
        return extra;
    }
    if (op == IL_OP_DCL_TYPELESS_UAV) {
        fetch();
        fetch();
        return extra;
    }
    if (Bit(token, 31)) extra.extension = fetch();
    if (Bit(token, 30)) fetch();
    return extra;
}

// A destination operand's words after its token, extension and modifier.
template <class Fetch> void ReadDestinationTail(uint32_t operand, Fetch&& fetch) {
    using namespace ILToken;
    const uint32_t type = RegisterType(operand);
    if ((type == 33 || type == 48 || type == 51) && TwoDimensional(operand)) fetch();
    if (Relative(operand) == 1) {
        fetch();
    } else if (Relative(operand) == 2) {
        const uint32_t index = fetch();
        if (HasModifier(index)) fetch();
        if (Relative(index) == 0 && TwoDimensional(index)) fetch();
        if (HasImmediate(index)) fetch();
    }
    if (HasImmediate(operand)) fetch();
}

// One part of a source operand: its words after its token, extension and
// modifier.
template <class Fetch> void ReadSourceTail(uint32_t operand, Fetch&& fetch) {
    using namespace ILToken;
    if (Relative(operand) == 1) {
        fetch();
    } else if (Relative(operand) == 2) {
        const uint32_t index = fetch();
        fetch();
        if (Extended(index)) fetch();
    }
    if (HasImmediate(operand)) fetch();
}

// A destination operand as the stream holds it: its token and modifier
// (0x55, every channel written, without one).
struct Destination {
    uint32_t operand = 0;
    uint32_t modifier = 0x55;
};

template <class Fetch> Destination ReadDestination(Fetch&& fetch) {
    Destination destination;
    destination.operand = fetch();
    if (ILToken::Extended(destination.operand)) fetch();
    if (ILToken::HasModifier(destination.operand)) destination.modifier = fetch();
    ReadDestinationTail(destination.operand, fetch);
    return destination;
}

// A source operand as the stream holds it; a two-dimensional one is two
// parts, each an operand token with its own words.
template <class Fetch> void ReadSource(Fetch&& fetch) {
    uint32_t parts = 1;
    for (uint32_t part = 0; part < parts; ++part) {
        const uint32_t operand = fetch();
        if (part == 0 && ILToken::TwoDimensional(operand)) parts = 2;
        if (ILToken::Extended(operand)) fetch();
        if (ILToken::HasModifier(operand)) fetch();
        ReadSourceTail(operand, fetch);
    }
}

// Operand and trailing counts the token changes from the table's.
inline uint32_t DestinationCount(uint32_t token) {
    if (ILToken::Opcode(token) == IL_OP_TRANSFORM_VERTICES) return ILToken::ControlValue(token);
    return ILOpcodeTable::Info(ILToken::Opcode(token)).Destinations();
}

inline uint32_t SourceCount(uint32_t token, uint32_t extraSources) {
    if (ILToken::Opcode(token) == IL_OP_TRANSFORM_VERTICES) return ILToken::ControlValue(token) + 1;
    return ILOpcodeTable::Info(ILToken::Opcode(token)).Sources() + extraSources;
}

// A descriptor set on a constant buffer or sampler reads one more source.
inline bool AddsSource(uint32_t token, uint32_t destinationOperand) {
    const uint32_t type = ILToken::RegisterType(destinationOperand);
    return ILToken::Opcode(token) == IL_OP_SET_DESCRIPTOR && (type == 63 || type == 66);
}

inline uint32_t TrailingCount(uint32_t token) {
    const uint32_t op = ILToken::Opcode(token);
    const uint32_t trailing = ILOpcodeTable::Info(op).Trailing();
    if (op != IL_OP_DCL_NUM_THREAD_PER_GROUP && op != IL_OP_DCL_TOTAL_NUM_THREAD_GROUP) return trailing;
    const uint32_t control = ILToken::ControlValue(token);
    return control > trailing ? control : trailing;
}

// A comment's trailing word holds the count of comment words after it.
constexpr uint32_t CommentLength(uint32_t trailingWord) { return trailingWord & 0xFFFFu; }

} // namespace sc::ILInstructionWords
