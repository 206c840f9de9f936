// A minimum, maximum or median that keeps a denormal mode of its own needs
// the mode register switched around it. Where every reader flushes the
// denormals it reads, the operation's own handling of them never shows:
// flushing is monotone, so min, max and median of flushed values flush to
// the same result (up to the sign of a zero), and the operation may take
// the default mode. A reader without a float mode, or one that keeps its
// input denormals, leaves the mode as it is.
#include "SCSCCGCM.h"

#include "DenormModes.h"
#include "IRContext.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

#include <algorithm>
#include <iterator>

namespace sc {

namespace {

constexpr uint32_t kMinMaxMedian[] = {777, 778, 783, 784, 785, 794, 795, 800, 801, 806, 807, 808};
constexpr uint8_t kDefaultMode = 1, kNoModeOfItsOwn = 5;

} // namespace

void SC_SCCGCM::AdjustModeForUsers(SCInst* h) {
    if (h->opcode < kMinMaxMedian[0] || h->opcode > std::end(kMinMaxMedian)[-1] ||
        std::find(std::begin(kMinMaxMedian), std::end(kMinMaxMedian), h->opcode) == std::end(kMinMaxMedian))
        return;
    auto* alu = dynamic_cast<SCInstVectorAlu*>(h);
    if (alu == nullptr) return;
    if (alu->denormMode == kDefaultMode || alu->denormMode == kNoModeOfItsOwn) return;
    const Placement& record = Record(h);
    if (record.users == nullptr || record.users->Empty()) return;
    const SCTargetInfo& target = ir::Target(session_);
    for (const SCInst* user : *record.users) {
        const auto* reader = dynamic_cast<const SCInstVectorAlu*>(user);
        if (reader == nullptr || !target.TestOpcodeClassFlag(user->opcode) ||
            !FloatModeFlushesInputDenormals(reader->denormMode))
            return;
    }
    alu->denormMode = kDefaultMode;
}

} // namespace sc
