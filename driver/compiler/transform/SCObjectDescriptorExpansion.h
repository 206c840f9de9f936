#pragma once
// The calling convention of a shader's kept subroutine calls: each
// function's construct is completed from its entry and exit instructions,
// and its arguments, results and return address are given the registers
// they travel in. The register allocator pins them there.
#include <cstdint>

namespace sc {

class BitVector;
class MachineSession;
class SCControlFlowConstruct;
class SCInst;
class SCBlock;
class SCOperand;
class FuncRegion;

class SCObjectDescriptorExpansion {
public:
    // The construct's entry kinds (first word of an entry).
    static constexpr uint32_t kEntryUnknown = 1, kEntryVectorWanted = 2, kEntryScalarWanted = 3, kEntryScalar = 4,
                              kEntryVector = 5, kEntryNoRegister = 6;
    // The registers every convention leaves to the body: vector and scalar.
    static constexpr uint32_t kVectorHeadroom = 12, kScalarHeadroom = 20;

    explicit SCObjectDescriptorExpansion(MachineSession& compiler) : compiler_(compiler) {}

    // The construct and register steps, in order, when the program keeps
    // calls.
    void RunCallSteps();
    // A subroutine's reads of the main program's constants read copies of
    // their own, made at its entry; a read of any other value defined
    // outside the function ends the compile with 126. Run right before the
    // registers are assigned: the optimisations before see one graph and
    // would fold the copies back into the main program's definitions.
    void LocalizeFunctionReads();
    // Every function gets a construct (kind 5 for the main program) whose
    // entries know their class and size; a subroutine without a return
    // address pseudo gets one.
    void PrepareCallConstructs();
    void AssignCallRegisters();
    // From the open registers of `sets` (scalar arguments, scalar results,
    // vector arguments, vector results): the return address and the
    // arguments first fit in the argument sets, the results in the result
    // sets. Fails the compile with 3 when a run cannot be found.
    void AssignConstructRegisters(SCControlFlowConstruct& construct, BitVector* const (&sets)[4]);

    // A function's call-stack registers (older generations), made once at
    // its entry: the scratch resource and offset, the stack register (from
    // the wave's offset in the entry function, from the caller's in a
    // subroutine) and the frame register above it; a subroutine releases
    // its frame at its exit.
    struct CallFrame {
        SCInst* resource = nullptr;
        SCInst* offset = nullptr;
        SCInst* frame = nullptr;
        SCInst* stack = nullptr;
    };
    CallFrame GetCallFrameSetup(FuncRegion* function);
    CallFrame GetScratchInstructionCallFrame(FuncRegion* function);
    static CallFrame FindCallFrame(SCBlock* entry);

    // After register allocation: every frame instruction gets its size from
    // the call graph, the stack its place behind the scratch arrays, and
    // the frame instructions become scalar arithmetic. True when any was
    // replaced.
    bool FinalizeStack();
    // Scratch offsets in scalar registers count bytes of the whole wave on
    // the older generations (the lanes times the bytes of one), of one lane
    // on the newest.
    uint32_t GetScratchOffsetScale() const;

    // Right after the early stage: every dword load and store of an object
    // (235, 241), every object address (267) and per-lane address (312)
    // becomes scratch-memory arithmetic and accesses; each function gets
    // its scratch set-up when the program uses scratch arrays or the
    // stage asks for it. Objects other than scratch arrays stay as they
    // are. Always true.
    bool ExpandAll();
    void ExpandDescriptorAccess(SCInst* access);
    void ExpandPrivateAddress(SCInst* lane);
    void ExpandDescriptorAddress(SCInst* triple);
    // The triple's three values: the resource copied (when given), the
    // base moved or less (distance + pad) times the scale, the vector
    // offset + pad, where pad rounds the distance up to a dword.
    void EmitDescriptorAddress(SCInst* triple, SCOperand* resource, SCOperand* base, uint64_t distance,
                               int32_t vectorOffset);

private:
    // An object address of `from`'s object (its source 0): the resource, the
    // scalar and the vector offset in new temporaries.
    SCInst* NewAddressTriple(const SCInst* from, int resourceBytes);
    // Out of the id index and its block.
    void Remove(SCInst* inst);
    // Once no instruction reads a scratch array's value, its definitions go.
    void RemoveUnreadArrayReferences();
    bool usesScratchArrays_ = false;

    void LowerFrameInstruction(SCInst* frame, uint32_t scale);

    MachineSession& compiler_;
    // The first registers of each class the program names nowhere itself:
    // the convention starts above them, so a fixed register of the program
    // (an input, user data) never meets an argument.
    uint32_t scalarBase_ = 0, vectorBase_ = 0;
};

} // namespace sc
