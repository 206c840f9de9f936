// Direct path, right after the SSA steps: the outputs a vertex-stage wave
// streams out become typed buffer stores at the end of the main program.
// Each streamed export is looked up in the driver's declarations by its
// output register: the declared components it writes go, combined in
// component order, to the declared buffer at the declared dword offset of
// the lane's record. A lane's record is the wave's first record plus the
// lane's index; lanes past the configuration's lane count take an index
// whose record lies past the end of any buffer, so their stores fall out of
// range and write nothing.
//
//   r = v_add_i32 w, l                 the lane's record
//   i = v_cndmask_b32 m ? r : L+1-W    L the last record the stride allows
//   d = combine (move first where a component is no vector value)
//   tbuffer_store_format_<k> d, i, buffer b, offset b idxen offset:4*O
#include "Compiler.h"

#include "frontend/HwLimits.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoVS.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeTypedStore1 = 528;
constexpr uint32_t kOpcodeDatalessStore1 = 524;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeMove = 824;
constexpr uint32_t kOpcodeSelect = 609;
constexpr uint32_t kOpcodeAdd = 543;
constexpr uint32_t kOpcodeInterfaceRead = 280;
// The interface kind of the stream-output buffers' descriptor table.
constexpr uint32_t kKindStreamOutBuffers = 9;
constexpr uint32_t kBuffers = 4;
// Declaration words.
constexpr uint32_t kDeclOffset = 0;
constexpr uint32_t kDeclBuffer = 2;
constexpr uint32_t kDeclMask = 3;
constexpr uint32_t kDeclExcluded = 4;
constexpr uint32_t kDeclVariant = 5;

uint32_t PopCount4(uint32_t mask) { return (mask & 1u) + (mask >> 1 & 1u) + (mask >> 2 & 1u) + (mask >> 3 & 1u); }

} // namespace

bool Compiler::EmitStreamOutStores() {
    auto* info = dynamic_cast<SCShaderInfoVS*>(ShaderInfo());
    if (info == nullptr || info->pendingStreamOut.Empty()) return false;
    SCCFG* cfg = MachineCFG();
    SCBlock* exit = cfg->MainFuncExit();
    SCBlock* entry = cfg->MainFuncEntry();
    const ShaderInput* input = CurrentInput();
    const CompileParams* params = input ? input->params : nullptr;
    const uint32_t declarations = params && params->streamOutDeclarations ? params->streamOutDeclarationCount : 0;
    SCInst* lanes = cfg->MarkedSlot(SCCFG::kSlotStreamOutLanes);
    SCInst* first = cfg->MarkedSlot(SCCFG::kSlotStreamOutWriteIndex);
    if (lanes == nullptr || first == nullptr) Fail(kErrorGeneric, -1);
    auto vectorTemp = [&](SCInst* inst, int bytes) {
        inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*this, OPERAND_VECTOR_TEMP)),
                     bytes);
    };
    auto create = [&](uint32_t opcode) {
        SCInst* inst = SCInst::Create(*this, opcode);
        if (inst == nullptr) Fail(kErrorGeneric, static_cast<int32_t>(opcode));
        return inst;
    };
    auto append = [&](SCInst* inst) {
        exit->Append(inst);
        cfg->FindOrAddInstById(inst);
    };

    SCInst* record = nullptr;
    SCInst* descriptors[kBuffers] = {};
    SCInst* indices[kBuffers] = {};
    bool emitted = false;
    while (!info->pendingStreamOut.Empty()) {
        const SCShaderInfoVS::PendingStreamOut pending = info->pendingStreamOut.PopBack();
        SCInstExport* exp = pending.exp;
        static constexpr uint32_t kNone[7] = {};
        const uint32_t* decl = pending.slot < declarations ? params->streamOutDeclarations[pending.slot] : kNone;
        // An output the declaration leaves out has no offset register.
        if (decl[kDeclExcluded] != 0) continue;
        uint32_t mask = decl[kDeclMask] & 15u;
        for (uint32_t c = 0; c < 4; ++c)
            if (!exp->channelEnable[c]) mask &= ~(1u << c);
        if (mask == 0) continue;
        const uint32_t buffer = decl[kDeclBuffer];
        SCInst* offset = buffer < kBuffers ? cfg->MarkedSlot(SCCFG::kSlotStreamOutOffset0 + buffer) : nullptr;
        if (offset == nullptr) Fail(kErrorGeneric, static_cast<int32_t>(buffer));
        // A store that carries no data has nothing to take it from.
        if (decl[kDeclVariant] != 0) Fail(kErrorNotSupported, static_cast<int32_t>(kOpcodeDatalessStore1));
        const uint32_t k = PopCount4(mask);

        if (record == nullptr) {
            record = create(kOpcodeAdd);
            vectorTemp(record, 4);
            record->SetSrcOperand(0, first->GetDst(0));
            record->SetSrcOperand(1, lanes->GetSrcOperand(0));
            append(record);
        }
        // The last record the buffer's stride reaches within 32 bits.
        uint32_t last = 0xFFFFFFFFu;
        const uint32_t strideBytes = params ? 4u * params->streamOutStrides[buffer] : 0;
        if (HardwareObject()->CapabilityI() && strideBytes != 0) last = 0xFFFFFFFFu / strideBytes;
        // Stores to one buffer share the lanes' indices.
        SCInst*& index = indices[buffer];
        if (index == nullptr) {
            index = create(kOpcodeSelect);
            vectorTemp(index, 4);
            index->SetSrcImmed(0, last + 1u - HardwareObject()->WaveSize());
            index->SetSrcOperand(1, record->GetDst(0));
            index->SetSrcOperand(2, lanes->GetDst(0));
            append(index);
        }

        SCInst* data = create(kOpcodeCombine);
        vectorTemp(data, static_cast<int>(4 * k));
        uint32_t slot = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(mask & (1u << c))) continue;
            const SCOperand* source = exp->GetSrcOperand(c);
            if (source != nullptr && source->kind == OPERAND_VECTOR_TEMP) {
                data->CopySrcFrom(slot++, c, exp, *this);
                continue;
            }
            // A constant or scalar component goes through a vector register.
            SCInst* move = create(kOpcodeMove);
            vectorTemp(move, 4);
            move->CopySrcFrom(0, c, exp, *this);
            append(move);
            data->SetSrcOperand(slot++, move->GetDst(0));
        }
        append(data);

        if (descriptors[buffer] == nullptr) {
            SCInst* read = create(kOpcodeInterfaceRead);
            read->SetSrcImmed(0, kKindStreamOutBuffers);
            read->SetSrcImmed(1, buffer);
            read->SetSrcImmed(2, 0);
            read->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(RegisterCounter(OPERAND_SCALAR_TEMP)++), 16);
            entry->Append(read);
            SCInterfaceIdDescriptor* entryId =
                interfaceTable_->GetKindDescriptor(kKindStreamOutBuffers)->GetIdDescriptor(buffer);
            entryId->dwords = 4;
            entryId->elementCount = 1;
            descriptors[buffer] = read;
        }

        SCInst* store = create(kOpcodeTypedStore1 + (k - 1));
        auto* buffered = dynamic_cast<SCInstMemBuf*>(store);
        if (buffered == nullptr) Fail(kErrorGeneric, static_cast<int32_t>(store->opcode));
        store->SetSrcOperand(0, index->GetDst(0));
        store->SetSrcOperand(1, offset->GetDst(0));
        store->SetSrcOperand(2, data->GetDst(0));
        store->SetSrcOperand(3, descriptors[buffer]->GetDst(0));
        buffered->idxen = 1;
        buffered->offen = 0;
        buffered->glc = 1;
        buffered->slc = 1;
        buffered->offset = 4 * decl[kDeclOffset];
        append(store);
        emitted = true;
    }
    return emitted;
}

} // namespace sc
