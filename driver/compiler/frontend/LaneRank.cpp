// A pixel's rank among the lanes of its wave that start a new primitive
// quad: 4 x (the quads below its own whose bit is set in the wave's
// new-primitive mask) + its place in its quad where its own quad's bit is
// set (0 where not):
//
//   t1.x = mbcnt -1                 the lanes below this one
//   t2.x = t1 & 3; t1.x = t1 >> 2   the place in the quad, the quad
//   t3.x = (m >> t1) & 1            the quad's own bit
//   t2.x = t3 == 0 ? 0 : t2
//   t1.x = ((1 << t1) - 1) & m      the quads below that start one
//   r.x = countbits t1 * 4 + t2
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

#include <initializer_list>

namespace sc {

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr int32_t kTypeNewPrimitiveQuadMask = 110; // NEW_PRIM_MASK_PIXQUAD
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint64_t kSelectX = 0x00000000u;

// A source: a register's x, or an integer literal in every component.
struct LaneSource {
    VRegInfo* value;
    uint32_t literal;
};

} // namespace

VRegInfo* Durnok::EmitLaneRank(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    Block* entry = cfg->EntryBlock();
    auto temp = [&] { return cfg->FindOrCreateVReg(kTypeTemp, compiler->NextDescendingId(), 0); };
    auto emit = [&](int32_t opcode, VRegInfo* dst, std::initializer_list<LaneSource> sources) {
        IRInst* inst = IRInst::Create(opcode, compiler, false);
        inst->SetOperandVReg(0, dst, compiler);
        inst->SetOperandSwizzle(0, kWriteX);
        int32_t n = 1;
        for (const LaneSource& source : sources) {
            if (source.value) {
                inst->SetOperandVReg(n, source.value, compiler);
                inst->SetOperandSwizzle(n, kSelectX);
            } else {
                const uint32_t words[4] = {source.literal, source.literal, source.literal, source.literal};
                inst->SetSrcLiteralInt4(cfg, n, words);
            }
            ++n;
        }
        inst->SetOperandCount(n - 1);
        cfg->AppendInst(inst, entry);
    };
    VRegInfo* t1 = temp();
    emit(IrMbcnt64, t1, {{nullptr, 0xFFFFFFFFu}});
    VRegInfo* t2 = temp();
    emit(IrAndInt, t2, {{t1, 0}, {nullptr, 3}});
    emit(IrLshrInt, t1, {{t1, 0}, {nullptr, 2}});
    VRegInfo* mask = cfg->FindOrCreateVReg(kTypeNewPrimitiveQuadMask, 0, 0);
    VRegInfo* t3 = temp();
    emit(IrLshrInt, t3, {{mask, 0}, {t1, 0}});
    emit(IrAndInt, t3, {{t3, 0}, {nullptr, 1}});
    emit(IrCndEInt, t2, {{t3, 0}, {nullptr, 0}, {t2, 0}});
    emit(IrLshlInt, t1, {{nullptr, 1}, {t1, 0}});
    emit(IrSubInt, t1, {{t1, 0}, {nullptr, 1}});
    emit(IrAndInt, t1, {{t1, 0}, {mask, 0}});
    VRegInfo* rank = temp();
    emit(IrCountbitsInt, rank, {{t1, 0}});
    emit(IrMulAddUint24, rank, {{rank, 0}, {nullptr, 4}, {t2, 0}});
    return rank;
}

} // namespace sc
