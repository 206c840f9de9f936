#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace sc {

class MachineSession;
class SCInst;
class SCOperand;
class VRegInfo;

// Resource queries answered from a descriptor's own fields, as both paths
// build them. A field read is an internal instruction the late stage turns
// into a move or a bit-field extract of the descriptor's dword; the
// arithmetic on fields is vector operations on new vector temporaries, the
// last one writing x of the query's value. Each instruction made is handed
// to the caller's `place`, in order.
class DescriptorFields {
public:
    using Place = std::function<void(SCInst*)>;
    // Descriptor classes: a buffer's, an image's.
    static constexpr uint32_t kClassBuffer = 16;
    static constexpr uint32_t kClassImage = 32;

    DescriptorFields(MachineSession* compiler, Place place) : compiler_(compiler), place_(std::move(place)) {}

    // A source of the field arithmetic: a register, else an immediate.
    struct Source {
        SCOperand* operand = nullptr;
        uint32_t immediate = 0;
    };
    SCOperand* ReadField(SCOperand* descriptor, uint32_t descriptorClass, uint32_t dword, uint32_t firstBit,
                         uint32_t bits);
    // One operation into a new vector temporary (a lane mask for a compare,
    // which tests equality), and one writing x of `dst`.
    SCOperand* Op(uint32_t opcode, std::initializer_list<Source> sources);
    void WriteResult(VRegInfo* dst, uint32_t opcode, std::initializer_list<Source> sources);

    // x of `dst`: a multisampled image's sample count (1 << the log2 in
    // dword 3 bits 16-19), 0 when no image is bound (its data format in
    // dword 1 bits 20-25 being 0).
    void SampleCount(SCOperand* imageDescriptor, VRegInfo* dst);
    // x of `dst`: a buffer's element count (dword 2); where the descriptor
    // counts bytes, a typed buffer's divided by its stride, 12 bytes or a
    // power of two.
    void ElementCount(SCOperand* bufferDescriptor, bool divideByStride, VRegInfo* dst);

private:
    SCInst* NewInst(uint32_t opcode, std::initializer_list<Source> sources);

    MachineSession* compiler_;
    Place place_;
};

} // namespace sc
