// The late stage's reads of the hardware identification register: each id
// opcode the target cannot encode becomes reads of its fields (414 with a
// field selector). An id of several fields is their bits laid side by side,
// the first field lowest; fields adjacent in the register are read as one
// run, and the runs are joined from the highest down, each shifted above the
// next lower one and added to it.
#include "SCExpanderLate.h"
#include "SCInstScalarAlu.h"
#include "SCTargetInfo.h"

#include <cstdint>

namespace sc {

namespace {

constexpr uint32_t kReadField = 414, kShiftLeftAdd1 = 427, kShiftLeft = 431, kAdd = 330;

struct IdFields {
    uint32_t opcode;
    uint8_t count;
    uint8_t fields[5]; // the lowest first
};

constexpr IdFields kIds[] = {
    {415, 3, {2, 3, 4}},    {416, 1, {6}}, {417, 1, {4}}, {418, 2, {3, 4}},
    {419, 4, {1, 2, 3, 4}}, {420, 1, {7}}, {421, 1, {5}}, {422, 5, {0, 1, 2, 3, 4}},
    {423, 2, {1, 0}},
};

} // namespace

void SCExpanderLate::VisitScalarOpk(SCInstScalarOpk& inst) {
    const IdFields* id = nullptr;
    for (const IdFields& row : kIds)
        if (row.opcode == inst.opcode) id = &row;
    if (id == nullptr || target->IsOpcodeNative(inst.opcode, false)) return;
    IdFields fields = *id;
    // A generation without the thread group field names the one after it.
    if (inst.opcode == 421 && target->HwIdFieldSize(5) == 0) fields.fields[0] = 8;
    changed |= ReadHwIdFields(&inst, fields.fields, fields.count);
}

bool SCExpanderLate::ReadHwIdFields(SCInst* inst, const uint8_t* fields, uint32_t count) {
    struct Run {
        uint32_t width, offset;
    } runs[5];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t width = target->HwIdFieldSize(fields[i]), offset = target->HwIdFieldOffset(fields[i]);
        if (n > 0 && runs[n - 1].offset + runs[n - 1].width == offset)
            runs[n - 1].width += width;
        else
            runs[n++] = {width, offset};
    }
    if (n == 1) {
        SCInst* read = Last(inst, kReadField);
        read->SetSrcImmed(0, SCTargetInfo::HwIdRegisterField(runs[0].width, runs[0].offset));
        return Complete(inst, read);
    }
    SCInst* reads[5];
    for (uint32_t r = 0; r < n; ++r) {
        reads[r] = NewScalarInst(kReadField);
        reads[r]->SetSrcImmed(0, SCTargetInfo::HwIdRegisterField(runs[r].width, runs[r].offset));
        InsertBefore(inst, reads[r]);
    }
    // From the highest run down: the value so far above the next lower run.
    SCInst* value = reads[n - 1];
    for (uint32_t r = n - 1; r-- > 0;) {
        const uint32_t shift = runs[r].width;
        const bool lowest = r == 0;
        SCInst* joined;
        if (shift >= 1 && shift <= 4 && target->IsOpcodeNative(kShiftLeftAdd1 + shift - 1, false)) {
            joined = lowest ? Last(inst, kShiftLeftAdd1 + shift - 1) : NewScalarInst(kShiftLeftAdd1 + shift - 1);
            joined->SetSrcOperand(0, value->GetDst(0));
            joined->SetSrcOperand(1, reads[r]->GetDst(0));
        } else {
            SCInst* shifted = NewScalarInst(kShiftLeft);
            shifted->SetSrcOperand(0, value->GetDst(0));
            shifted->SetSrcImmed(1, shift);
            InsertBefore(inst, shifted);
            joined = lowest ? Last(inst, kAdd) : NewScalarInst(kAdd);
            joined->SetSrcOperand(0, shifted->GetDst(0));
            joined->SetSrcOperand(1, reads[r]->GetDst(0));
        }
        if (!lowest) InsertBefore(inst, joined);
        value = joined;
    }
    return Complete(inst, value);
}

} // namespace sc
