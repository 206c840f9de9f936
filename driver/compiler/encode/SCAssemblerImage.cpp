// Image samples, gathers, loads and typed stores. The hardware opcode of the plain form takes the
// offset, bias, comparison and clamp forms the instruction asks for; a form
// the generation lacks fails the stage. The address is a run of vector
// registers, the resource an eight-dword and the sampler a four-dword
// descriptor in scalar registers starting on a multiple of four.
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCBlockHazards.h"
#include "SCDataHazard.h"
#include "SCInstImage.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"

namespace sc {

namespace {

// The variant of `op` for form `form` (0 offsets, 1 bias, 2 comparison, 3
// clamp). A switch rather than a table of member pointers: GCC 12's
// undefined-behaviour instrumentation evaluates a call through an element of
// such a table with the wrong element, so sanitizer builds picked another
// form's variant or read past the table.
uint32_t ImageFormVariant(const SCEmitter& emitter, uint32_t form, uint32_t op) {
    switch (form) {
    case 0: return emitter.GetImageOffsetOpcode(op);
    case 1: return emitter.GetImageBiasOpcode(op);
    case 2: return emitter.GetImageCompareOpcode(op);
    default: return emitter.GetImageClampOpcode(op);
    }
}

} // namespace

uint32_t SCAssembler::ImageOpcodeField(const SCInstImage& inst) {
    const int32_t plain = emitter->GetHwOpcode(static_cast<int32_t>(inst.opcode));
    if (plain < 0) {
        SetEncodeFailed();
        return 0;
    }
    // Each form maps the opcode so far to its variant, in the order the
    // generations' tables chain them (offsets, bias, comparison, clamp); 0
    // means the generation has no such variant (no variant is opcode 0,
    // image_load).
    uint32_t op = static_cast<uint32_t>(plain);
    const uint8_t forms[] = {inst.offsetForm, inst.biasForm, inst.compareForm, inst.clampLodForm};
    for (uint32_t form = 0; form < 4; ++form) {
        if (forms[form] == 0) continue;
        op = ImageFormVariant(*emitter, form, op);
        if (op == 0) {
            SetEncodeFailed();
            return 0;
        }
    }
    return op;
}

uint32_t SCAssembler::ImageChannelMask(const SCInstImage& inst) {
    uint32_t mask = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (inst.channelEnable[c] != 0) mask |= 1u << c;
    return mask;
}

void SCAssembler::EncodeImage(SCInstImage& inst) {
    const bool skip = BeginResourceSkip(inst);
    const int samplerSlot = inst.GetSamplerSrcIndex();
    const uint32_t sampler = samplerSlot >= 0 ? BufferResourceField(inst, static_cast<uint32_t>(samplerSlot)) : 0;
    emitter->EncodeMIMG(ImageOpcodeField(inst), 0, 0, 0, inst.dimension, inst.unorm, ImageChannelMask(inst), sampler,
                        VectorRegisterField(inst, 0), VectorDstCode(inst, 0),
                        BufferResourceField(inst, static_cast<uint32_t>(inst.GetResourceSrcIndex())));
    EndResourceSkip(skip);
}

void SCAssembler::VisitImageSample(SCInstImageSample& inst) { EncodeImage(inst); }

void SCAssembler::VisitImageGather4(SCInstImageGather4& inst) { EncodeImage(inst); }

void SCAssembler::VisitImageLoad(SCInstImageLoad& inst) { EncodeImage(inst); }

void SCAssembler::VisitImageMisc(SCInstImageMisc& inst) { EncodeImage(inst); }

// A typed store reads its data (source 1) where a load writes its result;
// it writes no register.
void SCAssembler::VisitImageStore(SCInstImageStore& inst) {
    const bool skip = BeginResourceSkip(inst);
    emitter->EncodeMIMG(ImageOpcodeField(inst), 0, 0, 0, inst.dimension, inst.unorm, ImageChannelMask(inst), 0,
                        VectorRegisterField(inst, 0), VectorRegisterField(inst, 1),
                        BufferResourceField(inst, static_cast<uint32_t>(inst.GetResourceSrcIndex())));
    // Data wider than two dwords is read after the instruction issued.
    if (inst.SrcSlotSize(1) > 8 && inst.GetSrcKind(1) == OPERAND_VECTOR_REG && currentBlock != nullptr)
        Hazards(currentBlock).storeDataHazard->NoteWrite(inst.GetSrcOperand(1));
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalStores;
    EndResourceSkip(skip);
}

} // namespace sc
