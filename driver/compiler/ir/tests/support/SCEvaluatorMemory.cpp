/*
 * Moves dwords between one lane's operands and the evaluator's maps of buffer memory and data
 * share, both keyed by byte address. A buffer access takes its width from the opcode, its buffer
 * number from the descriptor operand and its address from a 32-bit sum. Stores fill the map that
 * later loads search first. An access that cannot run returns false with the reason in the error
 * text.
 */
#include "SCEvaluator.h"

#include "SCInst.h"
#include "SCInstHsaMem.h"

namespace sc {

namespace {

constexpr uint32_t kOpDataShareLoad = 113, kOpDataShareStore = 135;

// The dwords a buffer access moves, by opcode; 0 for one it does not.
uint32_t BufferDwords(uint32_t opcode) {
    switch (opcode) {
    case 10:
    case 39:
    case 528: return 1;
    case 11:
    case 40:
    case 529: return 2;
    case 12:
    case 41:
    case 530: return 3;
    case 531: return 4;
    default: return 0;
    }
}

// Opcodes 10 to 12 have a width in BufferDwords but fall outside both ranges, so they run as
// loads.
bool IsBufferStore(uint32_t opcode) { return (opcode >= 39 && opcode <= 41) || (opcode >= 528 && opcode <= 531); }

} // namespace

bool SCEvaluator::IsMemoryAccess(uint32_t opcode) {
    return BufferDwords(opcode) != 0 || opcode == kOpDataShareLoad || opcode == kOpDataShareStore;
}

bool SCEvaluator::DescriptorBuffer(const SCOperand* from, uint32_t& buffer) {
    // Before the renaming the descriptor is a value, after it a register;
    // allocated code names the register the descriptor was put in.
    const auto d = from == nullptr                   ? descriptors_.end()
                   : from->kind == OPERAND_VALUE_REF ? descriptors_.find(reinterpret_cast<const void*>(from->payload))
                                                     : descriptors_.find(from);
    // A descriptor given to this very operand or value wins over one given to its register number.
    if (d != descriptors_.end()) {
        buffer = d->second;
        return true;
    }
    // Matching by number finds the descriptor even when another operand object names the same
    // register.
    const auto r = from != nullptr && from->kind == OPERAND_SCALAR_REG ? descriptorRegisters_.find(from->number)
                                                                       : descriptorRegisters_.end();
    if (r == descriptorRegisters_.end()) {
        error_ = "buffer access without a known buffer's descriptor";
        return false;
    }
    buffer = r->second;
    return true;
}

uint32_t SCEvaluator::LoadDword(uint32_t buffer, uint64_t address) {
    const auto stored = memory_.find({buffer, address});
    if (stored != memory_.end()) return stored->second;
    const auto constants = buffers_.find(buffer);
    // An unknown buffer and an address past the end both read as zero, so a buffer load cannot
    // fail here.
    if (constants == buffers_.end() || address / 4 >= constants->second.size()) return 0;
    return constants->second[address / 4];
}

bool SCEvaluator::RunBufferAccess(const SCInst& inst) {
    const auto* access = dynamic_cast<const SCInstMemBuf*>(&inst);
    if (access == nullptr || access->idxen != 0) {
        error_ = "buffer access by element index";
        return false;
    }
    const bool store = IsBufferStore(inst.opcode);
    const uint32_t dwords = BufferDwords(inst.opcode);
    uint64_t address = 0, base = 0;
    // Without offen, source 0 is not read and the vector address stays 0.
    if ((access->offen != 0 && !Read(inst, 0, address)) || !Read(inst, 1, base)) return false;
    uint32_t buffer;
    // A store's data takes source 2, which moves its descriptor to source 3.
    if (!DescriptorBuffer(inst.GetSrcOperand(store ? 3 : 2), buffer)) return false;
    // The sum wraps at 32 bits: base 0xfffffffc with offset 8 and no vector address gives byte 4.
    const uint64_t at = (static_cast<uint32_t>(base) + access->offset + static_cast<uint32_t>(address)) & 0xffffffffu;
    // Memory is keyed by the address of whole dwords, so an access between two keys could not be
    // matched.
    if (at % 4 != 0) {
        error_ = "buffer access at an unaligned offset";
        return false;
    }
    if (store) {
        // The data's dwords: the first two as the slot reads them, the
        // others from the value's bytes 8 to 15.
        uint64_t low;
        if (!Read(inst, 2, low)) return false;
        const SCOperand* data = inst.GetSrcOperand(2);
        uint64_t high = 0;
        if (dwords > 2) {
            const auto h = high_.find(data);
            if (std::map<int32_t, uint32_t>* file = File(data))
                high = (*file)[data->number + 2] | static_cast<uint64_t>((*file)[data->number + 3]) << 32;
            else if (h != high_.end())
                high = h->second;
        }
        // For four dwords, c = 0 and 1 take the halves of low, c = 2 and 3 those of high.
        for (uint32_t c = 0; c < dwords; ++c)
            memory_[{buffer, at + 4 * c}] = static_cast<uint32_t>((c < 2 ? low : high) >> (32 * (c % 2)));
        return true;
    }
    uint64_t loaded[2] = {};
    for (uint32_t c = 0; c < dwords; ++c)
        loaded[c / 2] |= static_cast<uint64_t>(LoadDword(buffer, at + 4 * c)) << (32 * (c % 2));
    const SCOperand* dst = inst.GetDst(0);
    // A 4-byte destination keeps only the first dword.
    values_[dst] = loaded[0] & (dst->size >= 8 ? ~0ull : 0xffffffffull);
    // Written for narrow loads too, so bytes 8 to 15 of an earlier value do not survive.
    high_[dst] = loaded[1];
    StoreDwords(dst, loaded[0], loaded[1]);
    return true;
}

bool SCEvaluator::RunDataShareAccess(const SCInst& inst) {
    uint64_t address;
    if (!Read(inst, 0, address)) return false;
    const uint64_t at =
        (static_cast<uint32_t>(address) + static_cast<const SCInstDataShare&>(inst).offset0) & 0xffffffffu;
    if (inst.opcode == kOpDataShareStore) {
        uint64_t data;
        if (!Read(inst, 1, data)) return false;
        dataShare_[at] = static_cast<uint32_t>(data);
        return true;
    }
    // Unlike a buffer load there is no zero fallback: the dword must have been stored, or set
    // beforehand, at exactly this address.
    const auto found = dataShare_.find(at);
    if (found == dataShare_.end()) {
        error_ = "data-share load of byte " + std::to_string(at) + " no store wrote";
        return false;
    }
    Write(inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr, found->second);
    return true;
}

} // namespace sc
