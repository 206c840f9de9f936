#pragma once
// Runs straight-line machine IR for one lane, so a test can check that an
// expansion computes what the instruction it replaced meant. Inputs are
// physical vector registers (kind 1); every opcode it runs has its meaning
// in the opcode-meaning table, and an opcode it does not know fails the run.
#include "SCCFG.h"
#include "SCOperand.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sc {

class SCEvaluator {
public:
    // Input register n (kind 1) holds the value, dword n the low dword.
    void SetRegister(int32_t n, uint64_t value);
    // Runs the blocks in layout order; false (with Error()) on an opcode or
    // operand it cannot run.
    bool Run(SCCFG& cfg);
    // The value an operand holds after the run (its low `size` bytes).
    uint64_t Value(const SCOperand* op) const;
    // Whether the test or a run gave the operand its value.
    bool Holds(const SCOperand* op) const { return values_.count(op) != 0; }
    const std::string& Error() const { return error_; }

    // Allocated code: scalar registers, like vector ones, are read and
    // written by number, so a value another write to its register replaced
    // is gone, as it is on the machine.
    void SetPhysical(bool on) { physical_ = on; }
    // Sets the value an operand holds (a lane's bit of a lane mask, say).
    void SetValue(const SCOperand* op, uint64_t value) {
        values_[op] = value;
        StoreDwords(op, value, 0);
    }
    // The same for a value wider than 8 bytes: its dwords from the first.
    void SetDwords(const SCOperand* op, const std::vector<uint32_t>& dwords) {
        uint64_t low = 0, high = 0;
        for (size_t i = 0; i < dwords.size() && i < 4; ++i)
            (i < 2 ? low : high) |= static_cast<uint64_t>(dwords[i]) << (32 * (i % 2));
        values_[op] = low;
        high_[op] = high;
    }
    // Reads source `slot` of an instruction as the instruction would.
    bool ReadSource(const SCInst& inst, uint32_t slot, uint64_t& value) { return Read(inst, slot, value); }
    // Copies a whole value, bytes 8 to 15 included, as a phi does.
    bool CopyWhole(const SCInst& inst, uint32_t slot, const SCOperand* to);
    // The four sources of every export run, in order.
    const std::vector<std::array<uint32_t, 4>>& Exports() const { return exports_; }
    // What the ring exports (before the early expansion makes them stores)
    // left in the ring: by output slot, emitted vertex and channel, the
    // last value an enabled channel sent.
    const std::map<std::array<uint32_t, 3>, uint32_t>& Ring() const { return ring_; }
    // Whether a kill discarded the lane (it then sent nothing).
    bool Killed() const { return killed_; }

    // The hardware identification register a field read (414 with selector
    // register 4) takes its bits from.
    void SetHardwareId(uint32_t bits) { hardwareId_ = bits; }

    // The dwords of constant buffer `id`, which the descriptor an interface
    // read of kind 5 gives and a scalar buffer load reads (beyond its end a
    // load gives zeros).
    void SetConstantBuffer(uint32_t id, std::vector<uint32_t> dwords) { buffers_[id] = std::move(dwords); }
    // The operand holds buffer `id`'s descriptor, as the user-data register
    // the driver loads it into does once the interface reads are lowered.
    // A scalar register holds it for every read of that register.
    void SetDescriptor(const SCOperand* op, uint32_t id) {
        descriptors_[op] = id;
        if (op->kind == OPERAND_SCALAR_REG) descriptorRegisters_[op->number] = id;
    }
    // Scalar register n holds buffer `id`'s descriptor (a user-data register
    // the driver loads).
    void SetDescriptorRegister(int32_t n, uint32_t id) { descriptorRegisters_[n] = id; }
    // The plane of attribute channel `channel` (the attribute's number times
    // four plus the component, as an interpolation's source 0 names it): its
    // value at the first vertex and its steps towards the second and third,
    // floats. The lane's i and j are the input register pair the
    // interpolation reads; a channel with no plane fails the run.
    void SetAttributePlane(uint32_t channel, const std::array<float, 3>& plane) { planes_[channel] = plane; }

    // The lane of the wave the evaluator runs as (0 to 63, 0 unless set):
    // the lane-count instructions count the mask's bits below it.
    void SetLane(int lane) { lane_ = lane; }
    int Lane() const { return lane_; }
    // What the run's data-share stores left, by byte address.
    const std::map<uint64_t, uint32_t>& DataShare() const { return dataShare_; }
    // A dword the data share holds before the run (what an earlier stage
    // left there).
    void SetDataShareDword(uint64_t address, uint32_t value) { dataShare_[address] = value; }
    // What the run's buffer stores left: by buffer (a constant buffer's id,
    // or TableBuffer of the driver's table entry the descriptor came from)
    // and byte address. A buffer load reads what a store left there first.
    const std::map<std::pair<uint32_t, uint64_t>, uint32_t>& BufferMemory() const { return memory_; }
    // The buffer named by the descriptor a scalar load through a 64-bit
    // address reads at `offset` of the driver's table (the rings, the
    // off-chip memory, the factor buffer).
    static constexpr uint32_t TableBuffer(uint32_t offset) { return 0x80000000u | offset; }

    // Whether the evaluator knows the opcode's meaning.
    static bool Knows(uint32_t opcode);
    // A dword access of the lane's scratch memory: a buffer access through
    // the scratch resource or a scratch instruction.
    // Also a buffer access of a scratch array (a source of kind 24, the
    // array's state).
    static bool IsScratchAccess(const SCInst& inst);
    static constexpr uint32_t kScratchArrayKind = 24;
    // The access's scratch-array source, -1 without one.
    static int32_t ScratchArraySlot(const SCInst& inst);
    // An access at the wave's scratch offset or through the flat scratch
    // pair (arrays placed), which reads its base from source 1.
    static bool IsPlacedScratchAccess(const SCInst& inst);
    // A buffer or data-share load or store the evaluator runs (a scratch
    // access aside).
    static bool IsMemoryAccess(uint32_t opcode);

    // Runs one instruction. An instruction that writes a four-component
    // value (a value reference, as the IL expansion leaves them) runs once
    // per component its write mask names, each source read through its
    // swizzle; a combine into such a value makes component c of source c,
    // and a compare gives all ones or zero in each component.
    bool RunInst(const SCInst& inst);
    // The four components of a value (zeros where nothing was written).
    std::array<uint32_t, 4> Vector(const void* value) const;
    void SetVector(const void* value, const std::array<uint32_t, 4>& components);

private:
    uint32_t hardwareId_ = 0;
    bool RunConstantRead(const SCInst& inst, const void* key, uint32_t mask);
    bool RunInterpolation(const SCInst& inst);
    // The address is the wave's offset (or the scalar base) plus the
    // immediate offset plus the vector address where the access takes one;
    // a load of a dword no store wrote fails the run.
    bool RunScratchAccess(const SCInst& inst);
    bool RunRingExport(const SCInst& inst);
    // Buffer loads and stores other than the scratch ones, at the source-1
    // offset plus the immediate offset plus the vector address where the
    // access takes one; typed ones move 32-bit components.
    bool RunBufferAccess(const SCInst& inst);
    // The data share's 4-byte load and store at source 0 plus the offset.
    bool RunDataShareAccess(const SCInst& inst);
    // The buffer a descriptor operand names; false (with Error()) for one
    // the run never gave a buffer.
    bool DescriptorBuffer(const SCOperand* from, uint32_t& buffer);
    // A dword of a buffer: what a store left, else the constant buffer's
    // dword (zero beyond its end).
    uint32_t LoadDword(uint32_t buffer, uint64_t address);
    bool Read(const SCInst& inst, uint32_t slot, uint64_t& value);
    bool Exec(const SCInst& inst);
    void Write(const SCOperand* op, uint64_t value);
    // The register file a physical operand is read from by number, or none.
    std::map<int32_t, uint32_t>* File(const SCOperand* op);
    // Stores the operand's dwords in its file: `low` holds the first two,
    // `high` the next two.
    void StoreDwords(const SCOperand* op, uint64_t low, uint64_t high);

    std::map<int32_t, uint32_t> registers_;
    std::map<int32_t, uint32_t> scalars_;
    bool physical_ = false;
    std::map<const SCOperand*, uint64_t> values_;
    // Bytes 8 to 15 of values wider than 8 bytes (combines of four dwords).
    std::map<const SCOperand*, uint64_t> high_;
    std::vector<std::array<uint32_t, 4>> exports_;
    std::map<std::array<uint32_t, 3>, uint32_t> ring_;
    std::map<const void*, std::array<uint32_t, 4>> vectors_;
    std::map<const void*, uint8_t> written_; // components written, a bit each
    // The component a four-component instruction computes, -1 outside one.
    int component_ = -1;
    bool killed_ = false;
    uint32_t pending_[4] = {};
    std::string error_;
    std::map<uint32_t, std::vector<uint32_t>> buffers_;
    std::map<uint32_t, std::array<float, 3>> planes_;
    std::map<const void*, uint32_t> descriptors_; // values holding a buffer's descriptor
    std::map<int32_t, uint32_t> descriptorRegisters_;
    std::map<uint64_t, uint32_t> scratch_; // the lane's scratch memory by byte address
    std::map<uint64_t, uint32_t> dataShare_;
    std::map<std::pair<uint32_t, uint64_t>, uint32_t> memory_;
    int lane_ = 0;
};

// An input operand: physical vector register n of the size.
SCOperand* InputRegister(MachineSession& compiler, int32_t n, uint16_t size);

} // namespace sc
