#pragma once

#include <cstdint>

// The words of an expansion recipe: action codes, some followed by operand
// words. A recipe starts with kNoAction and ends with kEnd.
namespace sc::recipe {

// Codes without an action.
constexpr int32_t kNoAction = 12;
// Operands, placed at the next operand position (0 the destination).
constexpr int32_t kDest = 2;
constexpr int32_t kSrc0 = 3;
constexpr int32_t kSrc1 = 4;
constexpr int32_t kSrc2 = 5;
constexpr int32_t kSrc3 = 6;
constexpr int32_t kTemp0 = 60;
constexpr int32_t kTemp1 = 61;
constexpr int32_t kTemp2 = 62;
constexpr int32_t kTemp3 = 63;
constexpr int32_t kTemp4 = 64;
constexpr int32_t kLastTemp = 68;
constexpr int32_t kFloatLiteral = 44; // + IEEE bits
// The kill register: the destination of the kill operations.
constexpr int32_t kKillRegister = 35;
constexpr int32_t kIntLiteral = 76; // + value
// Modifiers of the next operand.
constexpr int32_t kDestIndex = 10; // + index
constexpr int32_t kAbs = 11;
constexpr int32_t kSwizzle = 19; // + four selector bytes
constexpr int32_t kMask = 20; // + four mask letters
constexpr int32_t kNegate = 40;
// Modifiers of the operation.
constexpr int32_t kClamp = 39;
constexpr int32_t kRoundTowardZero = 55;
constexpr int32_t kFractRoundingOption = 119;
constexpr int32_t kDerivativeVariant = 120;
constexpr int32_t kCompareModifier = 123;
// Operations.
constexpr int32_t kOperation = 38; // + front-end opcode
constexpr int32_t kEnd = 29;
// Conditional regions.
constexpr int32_t kCondition = 33; // + condition (+ a word for 42 and 121)
constexpr int32_t kThen = 69;
constexpr int32_t kElse = 25;
constexpr int32_t kEndCondition = 27;
// Sub-recipes chosen by the instruction's control field.
constexpr int32_t kLogTable0 = 13;
constexpr int32_t kLogTable2 = 15;
constexpr int32_t kCompareTable = 22;
constexpr int32_t kReciprocalRow0 = 48;
constexpr int32_t kReciprocalRow1 = 49;
constexpr int32_t kSquareRootRow0 = 50;
constexpr int32_t kSquareRootRow3 = 53;
constexpr int32_t kSetTable = 56;
constexpr int32_t kFindBitTable = 87;
constexpr int32_t kDivideTable = 103;
constexpr int32_t kUnsupported = 75;

// Conditions of kCondition.
constexpr int32_t kCondTokenBit18 = 41;
constexpr int32_t kCondOption = 42;
constexpr int32_t kCondPixelStage = 84;
constexpr int32_t kCondWriteX = 91;
constexpr int32_t kCondWriteW = 94;
constexpr int32_t kCondReplicated = 121;

// Write masks, component x in the low byte.
constexpr int32_t kMaskX = 0x44444477;
constexpr int32_t kMaskY = 0x44447744;
constexpr int32_t kMaskZ = 0x44774444;
constexpr int32_t kMaskW = 0x77444444;
constexpr int32_t kMaskXYZ = 0x44777777;
constexpr int32_t kMaskXY = 0x44447777;
// Swizzles, component x in the low byte.
constexpr int32_t kSwizzleXXXX = 0x00000000;
constexpr int32_t kSwizzleYYYY = 0x01010101;
constexpr int32_t kSwizzleZZZZ = 0x02020202;
constexpr int32_t kSwizzleWWWW = 0x03030303;

// Floats as their IEEE bits.
constexpr int32_t kFloatZero = 0;
constexpr int32_t kFloatOne = 0x3F800000;
constexpr int32_t kFloatMinusOne = static_cast<int32_t>(0xBF800000u);
constexpr int32_t kFloatLn2 = 0x3F317218; // 0.6931472

} // namespace sc::recipe
