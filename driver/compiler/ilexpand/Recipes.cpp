#include "Recipes.h"

#include "RecipeCodes.h"
#include "frontend/ILOpcodeTable.h"
#include "frontend/IROpcodes.h"

#include <string_view>

namespace sc {

using namespace recipe;

namespace {

// The one-word scalar operations of the IL (rcp, rsq, log, exn and the
// operands of pow) read the fourth selected component of their source and
// write it to every destination component.
#define SCALAR_OF_W(op) kOperation, op, kDest, kSwizzle, kSwizzleWWWW, kSrc0

// Recipes of the IL opcodes; each ends with kEnd.
const int32_t kAbs_[] = {kNoAction,  kOperation, IrMovFloat,   kTemp0, kSrc0, kOperation,
                         IrMovFloat, kDest,      recipe::kAbs, kTemp0, kEnd};
const int32_t kSub[] = {kNoAction, kOperation, IrAddFloat, kDest, kSrc0, kNegate, kSrc1, kEnd};
// s0 * (s1 - s2) + s2
const int32_t kLrp[] = {kNoAction,  kOperation,    IrAddFloat, kTemp0, kSrc1, kNegate, kSrc2,
                        kOperation, IrMulAddFloat, kDest,      kTemp0, kSrc0, kSrc2,   kEnd};
// The cross product of the first three components: s0.yzx * s1.zxy - s1.yzx * s0.zxy.
const int32_t kCrs[] = {kNoAction,  kOperation, IrMovFloat, kTemp1,        kSrc0,      kOperation, IrMovFloat, kTemp2,
                        kSrc1,      kOperation, IrMulFloat, kTemp0,        kSwizzle,   0x03000201, kTemp1,     kSwizzle,
                        0x03010002, kTemp2,     kOperation, IrMulAddFloat, kMask,      kMaskXYZ,   kDest,      kNegate,
                        kSwizzle,   0x03000201, kTemp2,     kSwizzle,      0x03010002, kTemp1,     kTemp0,     kEnd};
// 2 ^ (s1.w * log2 s0.w)
const int32_t kPow[] = {kNoAction,    kOperation,   IrLogIEEE,  kMask,        kMaskW,       kTemp0, kSwizzle,
                        kSwizzleWWWW, kSrc0,        kOperation, IrMulFloat,   kMask,        kMaskW, kTemp0,
                        kSwizzle,     kSwizzleWWWW, kSrc1,      kSwizzle,     kSwizzleWWWW, kTemp0, kOperation,
                        IrExp,        kDest,        kSwizzle,   kSwizzleWWWW, kTemp0,       kEnd};
const int32_t kSinCos[] = {kNoAction, kOperation, IrMovFloat, kTemp1, kSrc0, kOperation, IrCos, kMask,  kMaskX,
                           kDest,     kTemp1,     kOperation, IrSin,  kMask, kMaskY,     kDest, kTemp1, kEnd};
const int32_t kExn[] = {kNoAction, SCALAR_OF_W(IrExp), kEnd};
// Comparisons; "less than" compares the other way round.
const int32_t kIlt[] = {kNoAction, kOperation, IrSetGTInt, kDest, kSrc1, kSrc0, kEnd};
const int32_t kUlt[] = {kNoAction, kOperation, IrSetGTUint, kDest, kSrc1, kSrc0, kEnd};
const int32_t kEq[] = {kNoAction, kOperation, IrSetE_Dx10, kDest, kSrc0, kSrc1, kCompareModifier, kEnd};
const int32_t kGe[] = {kNoAction, kOperation, IrSetGE_Dx10, kDest, kSrc0, kSrc1, kCompareModifier, kEnd};
const int32_t kLt[] = {kNoAction, kOperation, IrSetGTDx10, kDest, kSrc1, kSrc0, kCompareModifier, kEnd};
// Doubles and 64-bit integers in component pairs; each destination
// component gets the mask of the pair it belongs to.
const int32_t kDeq[] = {kNoAction, kOperation, IrSetE64, kDest, kSrc0, kSrc1, kEnd};
const int32_t kDne[] = {kNoAction, kOperation, IrSetNE64, kDest, kSrc0, kSrc1, kEnd};
const int32_t kDge[] = {kNoAction, kOperation, IrSetGE64, kDest, kSrc0, kSrc1, kEnd};
const int32_t kDlt[] = {kNoAction, kOperation, IrSetGT64, kDest, kSrc1, kSrc0, kEnd};
const int32_t kDlg[] = {kNoAction, kOperation, IrSetLG_64, kDest, kSrc0, kSrc1, kEnd};
const int32_t kI64eq[] = {kNoAction, kOperation, IrI64EqInt, kDest, kSrc0, kSrc1, kEnd};
const int32_t kI64ne[] = {kNoAction, kOperation, IrI64NeInt, kDest, kSrc0, kSrc1, kEnd};
const int32_t kI64ge[] = {kNoAction, kOperation, IrI64GeInt, kDest, kSrc0, kSrc1, kEnd};
const int32_t kI64lt[] = {kNoAction, kOperation, IrI64LtInt, kDest, kSrc0, kSrc1, kEnd};
const int32_t kU64ge[] = {kNoAction, kOperation, IrU64GeInt, kDest, kSrc0, kSrc1, kEnd};
const int32_t kU64lt[] = {kNoAction, kOperation, IrU64LtInt, kDest, kSrc0, kSrc1, kEnd};
const int32_t kInegate[] = {kNoAction, kOperation, IrSubInt, kDest, kIntLiteral, 0, kSrc0, kEnd};
// s1 where s0 is not zero, else s2: s2 ^ ((s1 ^ s2) & m), m all ones where
// s0 is not zero.
const int32_t kCmovLogical[] = {kNoAction, kOperation, IrSetNEInt, kTemp0, kSrc0,      kIntLiteral, 0,      kOperation,
                                IrXorInt,  kTemp1,     kSrc1,      kSrc2,  kOperation, IrAndInt,    kTemp2, kTemp1,
                                kTemp0,    kOperation, IrXorInt,   kDest,  kTemp2,     kSrc2,       kEnd};
// The low 32 bits of the product plus s2, the same for signed and unsigned
// operands.
const int32_t kIntMulAdd[] = {kNoAction,  kOperation, IrMulLowInt, kTemp0, kSrc0, kSrc1,
                              kOperation, IrAddInt,   kDest,       kTemp0, kSrc2, kEnd};
// 1.0 where s0 > 0, -1.0 where s0 < 0, 0.0 elsewhere (zeros and NaN).
const int32_t kSgn[] = {kNoAction,  kOperation,   IrSetGTFloat, kTemp0,        kSrc0,      kFloatLiteral, kFloatZero,
                        kOperation, IrSetGTFloat, kTemp1,       kFloatLiteral, kFloatZero, kSrc0,         kOperation,
                        IrAddFloat, kDest,        kTemp0,       kNegate,       kTemp1,     kEnd};

// Dot products: a multiply of the x components, a multiply-add per further
// component into x of temporary 0, then x to every destination component.
#define DOT_FIRST_WITH(other)                                                                                          \
    kOperation, IrMulFloat, kMask, kMaskX, kTemp0, kSwizzle, kSwizzleXXXX, kSrc0, kSwizzle, kSwizzleXXXX, other
#define DOT_NEXT_WITH(swizzle, other)                                                                                  \
    kOperation, IrMulAddFloat, kMask, kMaskX, kTemp0, kSwizzle, swizzle, kSrc0, kSwizzle, swizzle, other, kTemp0
#define DOT_FIRST DOT_FIRST_WITH(kSrc1)
#define DOT_NEXT(swizzle) DOT_NEXT_WITH(swizzle, kSrc1)
#define DOT_RESULT kOperation, IrMovFloat, kDest, kSwizzle, kSwizzleXXXX, kTemp0
const int32_t kDp2[] = {kNoAction, DOT_FIRST, DOT_NEXT(kSwizzleYYYY), DOT_RESULT, kEnd};
const int32_t kDp3[] = {kNoAction, DOT_FIRST, DOT_NEXT(kSwizzleYYYY), DOT_NEXT(kSwizzleZZZZ), DOT_RESULT, kEnd};
const int32_t kDp4[] = {kNoAction,  DOT_FIRST, DOT_NEXT(kSwizzleYYYY), DOT_NEXT(kSwizzleZZZZ), DOT_NEXT(kSwizzleWWWW),
                        DOT_RESULT, kEnd};
const int32_t kDp2Add[] = {
    kNoAction, DOT_FIRST, DOT_NEXT(kSwizzleYYYY), kOperation, IrAddFloat, kDest, kSwizzle, kSwizzleXXXX,
    kTemp0,    kSwizzle,  kSwizzleXXXX,           kSrc2,      kEnd};
// Normalisation: every component times the reciprocal square root of the
// dot product of the first three (the square-root table's row 2 picks the
// reciprocal square root by the zero operation).
const int32_t kNrm[] = {kNoAction,
                        DOT_FIRST_WITH(kSrc0),
                        DOT_NEXT_WITH(kSwizzleYYYY, kSrc0),
                        DOT_NEXT_WITH(kSwizzleZZZZ, kSrc0),
                        kSquareRootRow0 + 2,
                        kOperation,
                        IrMulFloat,
                        kDest,
                        kSrc0,
                        kSwizzle,
                        kSwizzleXXXX,
                        kTemp1,
                        kEnd};
#undef DOT_FIRST
#undef DOT_NEXT
#undef DOT_FIRST_WITH
#undef DOT_NEXT_WITH
#undef DOT_RESULT

// The distance vector: (1, s0.y * s1.y, s0.z, s1.w).
const int32_t kDst[] = {kNoAction,  kOperation, IrMovFloat, kMask,  kMaskX, kDest, kFloatLiteral,
                        kFloatOne,  kOperation, IrMulFloat, kMask,  kMaskY, kDest, kSrc0,
                        kSrc1,      kOperation, IrMovFloat, kMask,  kMaskZ, kDest, kSrc0,
                        kOperation, IrMovFloat, kMask,      kMaskW, kDest,  kSrc1, kEnd};

// Under internal option 77 the fraction of a negative number is taken as
// its sign bit cleared, so it never comes out as -0.
const int32_t kFrc[] = {kNoAction,
                        kCondition,
                        kCondOption,
                        77,
                        kThen,
                        kOperation,
                        IrFractFloat,
                        kTemp0,
                        kFractRoundingOption,
                        kSrc0,
                        kOperation,
                        IrAndInt,
                        kTemp0,
                        kTemp0,
                        kIntLiteral,
                        0x7fffffff,
                        kOperation,
                        IrMovFloat,
                        kDest,
                        kTemp0,
                        kElse,
                        kOperation,
                        IrFractFloat,
                        kDest,
                        kFractRoundingOption,
                        kSrc0,
                        kEndCondition,
                        kEnd};
const int32_t kDsx[] = {kNoAction, kOperation,         IrMovFloat, kTemp0, kSrc0, kOperation,
                        IrDsx,     kDerivativeVariant, kDest,      kTemp0, kEnd};
const int32_t kDsy[] = {kNoAction, kOperation,         IrMovFloat, kTemp0, kSrc0, kOperation,
                        IrDsy,     kDerivativeVariant, kDest,      kTemp0, kEnd};
// |dsx s0| + |dsy s0|
const int32_t kFwidth[] = {kNoAction,  kOperation, IrMovFloat,   kTemp0, kSrc0,        kOperation, IrDsx,
                           kTemp1,     kTemp0,     kOperation,   IrDsy,  kTemp2,       kTemp0,     kOperation,
                           IrAddFloat, kDest,      recipe::kAbs, kTemp1, recipe::kAbs, kTemp2,     kEnd};
// Discard the pixel where source 0's first selected component is zero (or
// is not zero).
const int32_t kDiscardZ[] = {kNoAction,    kOperation, IrKillEInt,    kKillRegister, kSwizzle,
                             kSwizzleXXXX, kSrc0,      kFloatLiteral, kFloatZero,    kEnd};
const int32_t kDiscardNZ[] = {kNoAction,    kOperation, IrKillNEInt,   kKillRegister, kSwizzle,
                              kSwizzleXXXX, kSrc0,      kFloatLiteral, kFloatZero,    kEnd};
// The legacy kill: discard the pixel where a selected component of source 0
// is below zero (-0 and NaN are not).
const int32_t kKillNegative[] = {
    kNoAction,     kOperation, IrSetGTDx10,  kTemp0,       kFloatLiteral, kFloatZero, kSrc0,
    kOperation,    IrOrInt,    kMask,        kMaskX,       kTemp1,        kSwizzle,   kSwizzleXXXX,
    kTemp0,        kSwizzle,   kSwizzleYYYY, kTemp0,       kOperation,    IrOrInt,    kMask,
    kMaskX,        kTemp1,     kSwizzle,     kSwizzleXXXX, kTemp1,        kSwizzle,   kSwizzleZZZZ,
    kTemp0,        kOperation, IrOrInt,      kMask,        kMaskX,        kTemp1,     kSwizzle,
    kSwizzleXXXX,  kTemp1,     kSwizzle,     kSwizzleWWWW, kTemp0,        kOperation, IrKillNEInt,
    kKillRegister, kSwizzle,   kSwizzleXXXX, kTemp1,       kFloatLiteral, kFloatZero, kEnd};
const int32_t kInvariantMove[] = {kNoAction, kOperation, IrMovFloat, kDest, kSrc0, kEnd};
// The field of width s0 & 31 at bit s1 & 31 of s2; the front-end operation
// takes the value first, then the offset and the width.
constexpr int32_t kIrBitExtractUint = 182;
const int32_t kUbitExtract[] = {kNoAction, kOperation, kIrBitExtractUint, kDest, kSrc2, kSrc1, kSrc0, kEnd};
// sin x / cos x, component by component.
const int32_t kTan[] = {kNoAction, kOperation, IrSin, kTemp0, kSrc0,  kOperation, IrCos, kTemp1,
                        kSrc0,     kOperation, IrDiv, kDest,  kTemp0, kTemp1,     kEnd};
const int32_t kDiv[] = {kNoAction, kDivideTable, kEnd};
const int32_t kRcp[] = {kNoAction, kReciprocalRow1, kEnd};
const int32_t kRsq[] = {kNoAction, kSquareRootRow0 + 1, kEnd};
const int32_t kLog[] = {kNoAction, kLogTable0, kEnd};
const int32_t kLogp[] = {kNoAction, kLogTable0 + 1, kEnd};
const int32_t kLn[] = {kNoAction, kLogTable2, kEnd};
const int32_t kSet[] = {kNoAction, kSetTable, kEnd};

struct Row {
    const char* mnemonic;
    const int32_t* recipe;
};

const Row kRows[] = {
    {"abs", kAbs_},
    {"sub", kSub},
    {"lrp", kLrp},
    {"crs", kCrs},
    {"pow", kPow},
    {"sincos", kSinCos},
    {"exn", kExn},
    {"ilt", kIlt},
    {"cmov_logical", kCmovLogical},
    {"imad", kIntMulAdd},
    {"umad", kIntMulAdd},
    {"ult", kUlt},
    {"eq", kEq},
    {"ge", kGe},
    {"lt", kLt},
    {"deq", kDeq},
    {"dne", kDne},
    {"dge", kDge},
    {"dlt", kDlt},
    {"dlg", kDlg},
    {"i64eq", kI64eq},
    {"i64ne", kI64ne},
    {"i64ge", kI64ge},
    {"i64lt", kI64lt},
    {"u64ge", kU64ge},
    {"u64lt", kU64lt},
    {"inegate", kInegate},
    {"sgn", kSgn},
    {"dp2", kDp2},
    {"dp3", kDp3},
    {"dp4", kDp4},
    {"dp2add", kDp2Add},
    {"frc", kFrc},
    {"dsx", kDsx},
    {"dsy", kDsy},
    {"fwidth", kFwidth},
    {"invariant_move", kInvariantMove},
    {"div", kDiv},
    {"rcp", kRcp},
    {"rsq", kRsq},
    {"log", kLog},
    {"logp", kLogp},
    {"ln", kLn},
    {"set", kSet},
    {"nrm", kNrm},
    {"dst", kDst},
    {"discard_logicalz", kDiscardZ},
    {"discard_logicalnz", kDiscardNZ},
    {"kill", kKillNegative},
    {"ubit_extract", kUbitExtract},
    {"tan", kTan},
    {"tan_vec", kTan},
};

struct RecipeMap {
    const int32_t* recipes[ILOpcodeTable::kEntryCount] = {};

    RecipeMap() {
        for (const Row& row : kRows) {
            int32_t il = ILOpcodeTable::Lookup(row.mnemonic);
            if (il >= 0) recipes[il] = row.recipe;
        }
    }
};

// Sub-recipes: the operation, then kEnd returns to the calling recipe.
#define SUB_SCALAR(op) const int32_t k##op##W[] = {SCALAR_OF_W(op), kEnd}
SUB_SCALAR(IrRecipClamp);
SUB_SCALAR(IrRecipFF);
SUB_SCALAR(IrRecipIEEE);
SUB_SCALAR(IrRecipSqrtClamp);
SUB_SCALAR(IrRecipSqrtFF);
SUB_SCALAR(IrRecipSqrtIEEE);
SUB_SCALAR(IrLogClamp);
SUB_SCALAR(IrLogIEEE);
#undef SUB_SCALAR
#undef SCALAR_OF_W

// Reciprocal square roots of x of temporary 0 into temporary 1, for nrm.
#define NRM_RSQ(op)                                                                                                    \
    const int32_t kNrm##op[] = {kOperation, op, kMask, kMaskX, kTemp1, kSwizzle, kSwizzleXXXX, kTemp0, kEnd}
NRM_RSQ(IrRecipSqrtClamp);
NRM_RSQ(IrRecipSqrtFF);
NRM_RSQ(IrRecipSqrtIEEE);
#undef NRM_RSQ

// The natural logarithm: log2 times ln 2.
const int32_t kLnClamp[] = {kOperation, IrLogClamp, kTemp0, kSwizzle,      kSwizzleWWWW, kSrc0, kOperation,
                            IrMulFloat, kDest,      kTemp0, kFloatLiteral, kFloatLn2,    kEnd};
const int32_t kLnIEEE[] = {kOperation, IrLogIEEE, kTemp0, kSwizzle,      kSwizzleWWWW, kSrc0, kOperation,
                           IrMulFloat, kDest,     kTemp0, kFloatLiteral, kFloatLn2,    kEnd};

#define SET(op, first, second) const int32_t kSet##op[] = {kOperation, op, kDest, first, second, kEnd}
SET(IrSetNEFloat, kSrc0, kSrc1);
const int32_t kSetEq[] = {kOperation, IrSetEFloat, kDest, kSrc0, kSrc1, kEnd};
const int32_t kSetGe[] = {kOperation, IrSetGEFloat, kDest, kSrc0, kSrc1, kEnd};
const int32_t kSetGt[] = {kOperation, IrSetGTFloat, kDest, kSrc0, kSrc1, kEnd};
const int32_t kSetLe[] = {kOperation, IrSetGEFloat, kDest, kSrc1, kSrc0, kEnd};
const int32_t kSetLt[] = {kOperation, IrSetGTFloat, kDest, kSrc1, kSrc0, kEnd};
#undef SET

const int32_t kDivClamp[] = {kOperation, IrDivClamp, kDest, kSrc0, kSrc1, kEnd};
const int32_t kDivFF[] = {kOperation, IrDivFF, kDest, kSrc0, kSrc1, kEnd};
const int32_t kDivIEEE[] = {kOperation, IrDiv, kDest, kSrc0, kSrc1, kEnd};

// By the zero-operation control field: 0 the most positive finite value
// for a zero input, 1 zero, 2 infinity, 3 infinity (else the finite range).
// A log has no form that gives zero for a zero input.
const int32_t* const kLogRows[3][4] = {
    {kIrLogClampW, nullptr, kIrLogIEEEW, kIrLogIEEEW},
    {kIrLogClampW, nullptr, kIrLogIEEEW, kIrLogIEEEW},
    {kLnClamp, nullptr, kLnIEEE, kLnIEEE},
};
const int32_t* const kReciprocalRows[2][4] = {
    {nullptr, nullptr, nullptr, nullptr},
    {kIrRecipClampW, kIrRecipFFW, kIrRecipIEEEW, kIrRecipIEEEW},
};
const int32_t* const kSquareRootRows[4][4] = {
    {nullptr, nullptr, nullptr, nullptr},
    {kIrRecipSqrtClampW, kIrRecipSqrtFFW, kIrRecipSqrtIEEEW, kIrRecipSqrtIEEEW},
    {kNrmIrRecipSqrtClamp, kNrmIrRecipSqrtFF, kNrmIrRecipSqrtIEEE, kNrmIrRecipSqrtIEEE},
    {nullptr, nullptr, nullptr, nullptr},
};
// By the relation (ne, eq, ge, gt, le, lt); 6 and 7 name none.
const int32_t* const kSetRow[8] = {kSetIrSetNEFloat, kSetEq, kSetGe, kSetGt, kSetLe, kSetLt, nullptr, nullptr};
const int32_t* const kCompareRow[6] = {};
const int32_t* const kDivideRow[3] = {kDivClamp, kDivFF, kDivIEEE};

} // namespace

const int32_t* Recipes::Of(uint32_t ilOpcode) {
    static const RecipeMap map;
    return ilOpcode < ILOpcodeTable::kEntryCount ? map.recipes[ilOpcode] : nullptr;
}

uint32_t Recipes::RowWidth(Table table) {
    switch (table) {
    case Table::kLog:
    case Table::kReciprocal:
    case Table::kSquareRoot: return 4;
    case Table::kCompare: return 6;
    case Table::kSet: return 8;
    case Table::kDivide: return 0x4000; // every control value; 2 and above divide plainly
    }
    return 0;
}

const int32_t* Recipes::SubRecipe(Table table, uint32_t row, uint32_t index) {
    if (index >= RowWidth(table)) return nullptr;
    switch (table) {
    case Table::kLog: return row < 3 ? kLogRows[row][index] : nullptr;
    case Table::kReciprocal: return row < 2 ? kReciprocalRows[row][index] : nullptr;
    case Table::kSquareRoot: return row < 4 ? kSquareRootRows[row][index] : nullptr;
    case Table::kCompare: return row == 0 ? kCompareRow[index] : nullptr;
    case Table::kSet: return row == 0 ? kSetRow[index] : nullptr;
    case Table::kDivide: return row == 0 ? kDivideRow[index < 2 ? index : 2] : nullptr;
    }
    return nullptr;
}

} // namespace sc
