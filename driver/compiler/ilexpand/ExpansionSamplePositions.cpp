// Direct path: samplepos of a multisampled resource, the position of one of
// its samples from the driver's sample tables: the sample-info table (buffer
// 4100) has one element per resource id whose y is the base of the
// resource's entries in the position table (buffer 4101), whose elements
// hold a sample's x and y. An index at or past the resource's sample count
// (read from its descriptor, as sampleinfo does) reads element 0:
//
//   g.x = index (the source's x, with its modifiers)
//   i = cb4100[resource];  n = sample count
//   e.x = n > g.x ? i.y + g.x : 0
//   p = cb4101[e.x];  dst = (p.x, p.y, 0, 0)
#include "ExpansionInfo.h"

#include "frontend/ILReader.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeAddInt = 144;
constexpr uint32_t kOpcodeCompareUnsigned = 607;
constexpr uint32_t kOpcodeSelect = 609;
constexpr uint32_t kConditionGreater = 3;
constexpr int32_t kSampleInfoTable = 4100;
constexpr int32_t kSamplePositionTable = 4101;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t kSelectY = 0x01010101u;
constexpr uint64_t kIdentity = 0x03020100u;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteXY = 0x44447777u; // "wwDD"
constexpr uint64_t kWriteZW = 0x77774444u; // "DDww"

} // namespace

void ExpansionInfo::ExpandMultisampledPosition(const Operand& destination, uint32_t resource) {
    Operand sample = DecodeSource(reader_->Source(0));
    // The index is the source's first selected component.
    sample.word = (sample.word & 0xFFu) * 0x01010101u;
    VRegInfo* index = CopySource(sample, kOpcodeMovFloat);
    VRegInfo* info = LoadBufferElement(kSampleInfoTable, resource);
    VRegInfo* count = NewTempValue();
    EmitSampleCount(count, resource);
    VRegInfo* sum = Op2(kOpcodeAddInt, ValueSource(info, kSelectY), ValueSource(index, kSelectX));

    SCInst* inRange = SCInst::Create(*compiler_, kOpcodeCompareUnsigned);
    if (!inRange || !inRange->IsCompare()) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCompareUnsigned);
    static_cast<SCInstVectorOpc*>(inRange)->compareCondition = kConditionGreater;
    inRange->SetSrcValue(0, count);
    inRange->SetSrcSwizzle(0, static_cast<uint32_t>(kSelectX));
    inRange->SetSrcValue(1, index);
    inRange->SetSrcSwizzle(1, static_cast<uint32_t>(kSelectX));
    const int laneMask = compiler_->TargetInfo()->GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    inRange->SetDst(0, OPERAND_LANE_MASK_TEMP,
                    static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_LANE_MASK_TEMP)),
                    laneMask < 4 ? 4 : laneMask);
    PlaceMachineInst(inRange, scCurBlock_);
    VRegInfo* element = NewTempValue();
    SCInst* select = SCInst::Create(*compiler_, kOpcodeSelect);
    if (!select) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeSelect);
    select->SetSrcImmed(0, 0);
    select->SetSrcValue(1, sum);
    select->SetSrcSwizzle(1, static_cast<uint32_t>(kSelectX));
    select->SetSrcOperand(2, inRange->GetDst(0));
    select->SetDstValue(0, element);
    *select->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteX);
    PlaceMachineInst(select, scCurBlock_);

    VRegInfo* position = LoadConstantElementAt(kSamplePositionTable, ValueSource(element, kSelectX), 0);
    VRegInfo* result = NewTempValue();
    const Source xy = ValueSource(position, kIdentity);
    EmitMachine(kOpcodeMovFloat, result, kWriteXY, &xy, 1, false);
    const Source zero = Immediate(0);
    EmitMachine(kOpcodeMovFloat, result, kWriteZW, &zero, 1, false);
    MoveValueToILDest(destination, ValueSource(result, kIdentity), kOpcodeMovFloat);
}

} // namespace sc
