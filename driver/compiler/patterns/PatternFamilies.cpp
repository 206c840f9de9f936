// The pattern families that have landed, one line each; their positions, not
// this order, decide where their patterns are registered.
#include "PatternFamily.h"

#include "arithmetic/AbsMinMaxPatterns.h"
#include "arithmetic/CarryBorrowPatterns.h"
#include "arithmetic/CarryOutMulAddPatterns.h"
#include "arithmetic/CompareCombinePatterns.h"
#include "arithmetic/CompareOfSelectsPatterns.h"
#include "arithmetic/DataShareOffsetPatterns.h"
#include "arithmetic/SelectOfComparePatterns.h"
#include "arithmetic/SelectSimplifyPatterns.h"
#include "arithmetic/SqrtRcpRoundPatterns.h"

namespace sc {

std::vector<const PatternFamily*> LandedPatternFamilies() {
    return {&kCarryOutMulAddPatterns,   &kAbsMinMaxPatterns,       &kSelectSimplifyPatterns,
            &kCarryBorrowPatterns,      &kCompareCombinePatterns,  &kSelectOfComparePatterns,
            &kCompareOfSelectsPatterns, &kDataShareOffsetPatterns, &kSqrtRcpRoundPatterns};
}

} // namespace sc
