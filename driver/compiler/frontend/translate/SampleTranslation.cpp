// Sampling on the front-end path. The expansion gives the graph the two
// descriptor tables as buffers of their own registers, each declared once,
// and loads a descriptor from them by the resource's or sampler's number:
//
//   b  = meminit                  (the resource table)
//   rd = cbload b, l(3)           (resource 3's descriptor)
//
// The direct path reads each descriptor once, in the entry block: so does
// the translation, through the same read. The sampling instructions that
// read the descriptors are not built yet and end the compile naming them.
#include "IRTranslator.h"

#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/SamplingDescriptors.h"
#include "ir/MachineSession.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr int32_t kTypeDescriptorTable = 63;
constexpr int32_t kResourceTable = 4096;
constexpr int32_t kSamplerTable = 4097;
// The samplers the hardware has.
constexpr uint32_t kSamplerLimit = 16;

} // namespace

bool IRTranslator::IsDescriptorTable(const VRegInfo* reg) {
    return reg && reg->RegType() == kTypeDescriptorTable &&
           (reg->RegNum() == kResourceTable || reg->RegNum() == kSamplerTable);
}

// One read per descriptor, made where the first load of it is translated.
void IRTranslator::EmitDescriptorLoad(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    VRegInfo* table = inst->GetOperand(1)->vreg;
    IRInst* index = inst->GetOperandDef(2);
    if (!index || index->Opcode() != IrLoadConst) Unsupported(opcode);
    const uint32_t component = static_cast<uint32_t>(inst->GetOperand(2)->component) & 0xFFu;
    if (component > 3) Unsupported(opcode);
    const uint32_t id = index->KindData(static_cast<int32_t>(4 + component));
    const bool sampler = table->RegNum() == kSamplerTable;
    if (id >= (sampler ? kSamplerLimit : StageDeclarations::kResourceLimit)) Unsupported(opcode);
    const uint32_t kind = sampler ? kDescriptorKindSampler : kDescriptorKindResource;
    for (int32_t i = 0; i < descriptorCount_; ++i)
        if (descriptors_[i].kind == kind && descriptors_[i].id == id) return MarkHandled();
    if (descriptorCount_ == kMaxDescriptors) Unsupported(opcode);
    const uint32_t bytes = sampler ? kSamplerDescriptorBytes : kResourceDescriptorBytes;
    SCInst* read = NewDescriptorRead(Machine(), kind, id, bytes);
    read->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*Machine(), OPERAND_SCALAR_TEMP)),
                 static_cast<int>(bytes));
    SCCFG* cfg = Machine()->MachineCFG();
    cfg->FirstBlock()->Append(read);
    cfg->FindOrAddInstById(read);
    descriptors_[descriptorCount_++] = {kind, id, read};
    MarkHandled();
}

} // namespace sc
