#pragma once

#include "ComputeIds.h"
#include "DescriptorFields.h"
#include "ImageInstructions.h"
#include "support/ArenaVector.h"

#include <climits>
#include <cstdint>
#include <initializer_list>

namespace sc {

class Block;
class CFG;
class CFRegion;
class FuncRegion;
class ILReader;
class IRInst;
class MachineSession;
class RegisterSetRecord;
class ScratchGlobalObjectDescriptor;
class SCBlock;
class SCInst;
class SCInstMemBuf;
class SCOperand;
class VRegInfo;
struct InputDefinitionPlace;

// The working state of one IL expansion run: it walks a stage's IL program
// once and builds either front-end instructions in the front-end graph
// (front-end mode, mode flag 2 set) or machine instructions straight into
// the machine-IR graph of the compile (direct path). The mode holds for the
// whole run; a construct the direct path cannot express yet moves the
// compile to the front-end path, which restarts it.
//
// On the direct path instructions read and write four-component values (the
// front-end registers of the IL operands) by reference, with a write mask or
// a swizzle in the operand's number; the SSA steps of the compile driver turn
// them into machine operands.
class ExpansionInfo : private ComputeIds::Host {
public:
    // Machine-IR output slots: colour targets 0-7, then the vertex-pipeline
    // outputs 0-31 of the position group and of the parameters.
    static constexpr uint32_t kColorSlot = 32;
    static constexpr uint32_t kColorTargets = 8;
    static constexpr uint32_t kPositionSlot = 40;
    static constexpr uint32_t kParameterSlot = 72;
    static constexpr uint32_t kVertexOutputs = 32;
    // The pixel stage's depth export, which also counts as its export.
    static constexpr uint32_t kDepthSlot = 104;
    static constexpr uint32_t kSlotCount = 105;
    // Writes of the outputs the depth export carries: depth, stencil and
    // the sample mask in its first three channels.
    static constexpr uint32_t kDepthChannelSlot = 105;
    // A geometry shader's output registers 0-31: each write is a ring
    // export.
    static constexpr uint32_t kGeometrySlot = 108;
    // A write of an indexed array's element: its dwords are stored once
    // the instruction has computed them.
    static constexpr uint32_t kIndexedArraySlot = 1000;

    ExpansionInfo(ILReader* reader, MachineSession* compiler);

    void Run();
    bool MachineMode() const { return machineMode_; }

    // Front-end opcode of an IL opcode that maps one to one onto a front-end
    // operation; -1 when there is none.
    static int32_t FrontEndOpcode(uint32_t ilOpcode);
    // The IEEE form of a multiply, multiply-add, maximum or minimum, which an
    // instruction asks for by its control field; other opcodes unchanged.
    static int32_t IeeeForm(int32_t frontEndOpcode);

    // The flat element offset of an element of the indexed arrays that
    // `records` lays out one after the other (array id, size, registers per
    // element), in component x of a new temporary: the element index in
    // `operandToken`'s x, for multi-register elements the sub-index in
    // `subIndexToken` (or `operandToken`'s y). An array without a record is
    // error 37 unless `allowMissing`, which places it after all of them.
    VRegInfo* ExpandIndexedElementAddress(const uint32_t* operandToken, const uint32_t* subIndexToken, int32_t arrayId,
                                          const RegisterSetRecord& records, bool allowMissing);

    // The colour export of a target (0-7), null when the shader writes none.
    SCInst* ColorExport(uint32_t target) const { return slots_[kColorSlot + target]; }

    // One source of a machine instruction: a value read through a swizzle
    // with its modifiers, or a 32-bit immediate.
    struct Source {
        VRegInfo* value = nullptr;
        uint64_t swizzle = 0x03020100u;
        bool negate = false;
        bool absolute = false;
        bool immediate = false;
        uint32_t bits = 0;
    };
    static Source ValueSource(VRegInfo* value, uint64_t swizzle) {
        Source source;
        source.value = value;
        source.swizzle = swizzle;
        return source;
    }
    static Source Immediate(uint32_t bits) {
        Source source;
        source.immediate = true;
        source.bits = bits;
        return source;
    }

    // How an input is interpolated: the bits of an attribute definition's
    // interpolation record.
    enum InterpolationBits : uint8_t {
        kInterpCenter = 1,
        kInterpSample = 2,
        kInterpFlat = 4,
        kInterpNoPerspective = 8,
        kInterp16Bit = 16,
    };

private:
    friend class RecipeInterpreter;
    friend class ILInstExpansionState;

    // A guard is the direct path's if around what follows a continue up to
    // the end of the construct that holds it: it runs where the loop's
    // continue flag is clear.
    // kClosed: an if whose then arm broke out of the loop, in its else arm,
    // which runs after the closed if (only its lanes are still in the loop).
    // kFunction: the body of a call the reader inlined; a dynamic return
    // sets its flag, which guards the rest of the body.
    enum class ConstructKind : uint8_t { kIf, kLoop, kSwitch, kGuard, kClosed, kFunction };
    struct Construct {
        ConstructKind kind;
        Block* header;
        Block* footer;
        Block* post; // loops: where breaks lead
        bool elseSeen;
        // Direct path: the region the construct inserted, and whether a
        // break turned the if into an if with a break.
        CFRegion* region;
        bool broken;
        // Switches: the selector, and how many cases a break closed (each
        // opened an else arm that the end of the switch closes).
        uint32_t breaks = 0;
        int32_t selectorNumber = 0;
        int32_t selectorType = 0;
        uint32_t selectorIlType = 0;
        uint64_t selectorSwizzle = 0;
        // The switch a case's if belongs to.
        Construct* caseOf = nullptr;
        // Direct-path counted loops: the iterations still to run, in w;
        // the loop register (aL) in w, and the constant whose select
        // `stepSelect` steps it.
        VRegInfo* remaining = nullptr;
        VRegInfo* loopIndex = nullptr;
        VRegInfo* loopConstant = nullptr;
        uint32_t stepSelect = 0;
        // Direct-path loops: set in w where a lane continued this iteration;
        // ifs: a continue happened inside, so what follows them is guarded.
        VRegInfo* continueFlag = nullptr;
        bool continued = false;
        // Ifs: a break left the case inside, so what follows them is guarded
        // by that case's flag (a case's if keeps it in `continueFlag`).
        Construct* leftCase = nullptr;
        // Loops of a kept body: a return inside left them, setting this
        // function's flag, so their end passes the return on.
        Construct* returnedFrom = nullptr;
        // Ifs a case's break left (`leftCase`) that a return of a kept body
        // left too: what follows them is also guarded by that function's
        // flag.
        Construct* returnLeft = nullptr;
        // Where the instruction that opened it starts, so that one left
        // open is refused naming its opener.
        uint32_t openedAt = 0;
    };
    // One decoded IL operand.
    struct Operand {
        int32_t type = 0; // front-end register type
        int32_t number = 0;
        uint32_t ilType = 0;
        uint64_t word = 0; // write mask (destination) or swizzle (source)
        bool negate = false;
        bool absolute = false;
        bool clamp = false; // destinations: saturate the result
        uint32_t element = 0; // sources of a constant buffer: the element read, or the offset added to
        const uint32_t* index = nullptr; // the operand that indexes it
        bool loopRelative = false; // indexed by the loop register (aL)
        // Two-dimensional geometry inputs (vicp[vertex][attribute]): the
        // attribute, with the vertex in `number`; -1 for other operands.
        int32_t attribute = -1;
        bool memory = false; // an element of a buffer, not a register
    };

    // Whether a plain operation's destination writes no component (every
    // mask letter "_"): such an operation is dropped on both paths.
    bool WritesNoComponent(const Operand& destination) const;
    // Whether a destination names a colour target past the last: an
    // operation writing there is kept whatever its mask, so it ends the
    // compile as any write there does.
    bool PastTheColorTargets(const Operand& destination) const;
    [[noreturn]] void NotSupported() const;
    // As NotSupported, naming `what` and the instruction last delivered.
    [[noreturn]] void NotSupportedAt(const char* what) const;
    [[noreturn]] void Malformed() const;
    // As Malformed, naming `what` and the instruction last delivered.
    [[noreturn]] void MalformedNaming(const char* what) const;
    [[noreturn]] void Unmatched() const;
    [[noreturn]] void SplitArm() const;
    // Moves the compile to the front-end path (restarts it); `frontEndOpcode`
    // names the construct.
    // Ends the compile as not supported naming `what` (a form of the
    // direct path not built yet), once the rest of the program is read.
    [[noreturn]] void Refuse(const char* what) const;
    // As Refuse, on either path, the instruction's opcode the error value.
    [[noreturn]] void RefuseNaming(const char* what) const;
    [[noreturn]] void RequireFrontEndMode(int32_t frontEndOpcode) const;

    void Expand();
    // Whether an instruction's control bits select the IEEE forms: unless
    // internal option 59 and the graph's flag bit 25 say otherwise, exactly
    // when internal option 23 (non-IEEE operations) is off.
    bool IeeeFormsAsked() const;
    void ExpandDirect(int32_t opcode);
    void DeclareLiteral();
    // Front-end path: the entry block's load of `reg` with the four words
    // `values`, its one definition.
    void DeclareFrontEndConstant(VRegInfo* reg, const uint32_t values[4]);
    void OpenIf(uint32_t ilOpcode);
    void Else();
    void EndIf();
    void OpenLoop();
    void EndLoop();
    void BreakOrContinue(bool isBreak);
    // A continue under a condition: an if on it around the continue.
    void GuardedContinue(uint32_t ilOpcode);
    void OpenLoopWithCounter();
    void OpenSwitch();
    void OpenCase();
    void EndSwitch();
    // Front-end path: an if on `condition` at the current block.
    void OpenFrontEndIf(IRInst* condition, Construct* caseOf);
    // The innermost loop or switch, null outside both.
    Construct* InnermostBreakable();
    // A loop stands between the innermost construct and a switch around it
    // (a case there has left its switch's arms).
    bool InSwitchAroundLoop() const;
    void FinishProgram();
    Construct* PushConstruct(const Construct& construct);
    // Direct path: structured regions in the machine-IR graph.
    void OpenMachineIf(uint32_t ilOpcode);
    // An if whose then arm runs where component `swizzle` selects of the
    // value is zero (`zero`) or not.
    Construct* OpenMachineIfOn(VRegInfo* tested, uint64_t swizzle, bool zero);
    void OpenMachineLoop();
    void OpenMachineLoopWithCounter();
    void MachineContinue(Construct* loop);
    // After a loop a kept body's return left: the lanes that returned
    // leave the next enclosing loop too, or skip the rest of the body.
    void PassReturnOn(Construct* function);
    void SwitchBreak();
    void OpenGuard(Construct* loop);
    // Closes the guards on top of the construct stack.
    void CloseGuards();
    // A counted loop's step at the end of its body.
    void StepLoopIndex(const Construct& loop);
    void CountDown(VRegInfo* remaining);
    void MachineBreak();
    // A return from inside ifs of an inlined function's body: the lanes
    // that take it skip the rest of the body.
    void MachineReturn();
    // Front-end path: the same return as a transfer lowered after the
    // build, and the end of the body it leaves.
    void FrontEndReturn();
    void FrontEndFunctionEnd();
    // Front-end path: a break out of a switch case from inside an if.
    void FrontEndSwitchBreak();
    // Front-end path: a constant-buffer element, loaded into a temporary
    // that the returned operand reads.
    Operand FrontEndMemoryOperand(const Operand& operand);
    VRegInfo* ElementIndex(const Operand& operand);
    // A memory or geometry-input read made into a temporary, which the
    // other reads of the IL instruction in the block share, and the operand
    // that reads the temporary in its place.
    void NoteFrontEndRead(const Operand& operand, uint32_t element, VRegInfo* value);
    static Operand ReadingTemporary(const Operand& operand, const VRegInfo* value);
    // The loop register plus `offset` as an index register of its own.
    VRegInfo* FrontEndLoopIndex(uint32_t offset);
    // Opens and closes the function constructs of inlined calls as the
    // reader's inlining depth changes.
    void SyncCallFrames();
    // Direct path, calls the reader kept as calls: `call`, `func` and `ret`
    // (ExpansionCalls.cpp). True when the
    // instruction is done.
    bool ExpandKeptCall(uint32_t op);
    // The kept call of function `number` at the current block, which goes
    // on in the block the call returns to.
    void EmitKeptCall(int32_t number);
    // Direct path: an IL instruction with no front-end opcode that is one
    // machine instruction (MachineOnlyRows.cpp); true when it was one of
    // them. The front-end path has no form for them.
    bool ExpandMachineOnlyRow(uint32_t ilOpcode);
    // The direct path's reading of an IL instruction of one destination and
    // `sources` sources that becomes a short machine sequence: the
    // destination's value, the sources, and the output slot the value is
    // recorded for once written (-1 when none). Not supported on the
    // front-end path; malformed with other counts.
    struct MachineOperands {
        Operand destination;
        VRegInfo* value = nullptr;
        int32_t slot = -1;
        Source sources[4];
    };
    MachineOperands ReadMachineOperands(uint32_t sources);
    void FinishMachineOperands(const MachineOperands& operands);
    // sin_native_vec and cos_native_vec (ExpansionNativeTrig.cpp): the
    // hardware's sine and cosine of the angle in turns, without the range
    // reduction; true when the instruction was one of them.
    bool ExpandNativeTrig(uint32_t ilOpcode);
    // Half-precision arithmetic (ExpansionHalfArithmetic.cpp): computed on the
    // halves widened to singles and rounded back once; true when the
    // instruction was one of them.
    bool ExpandHalfArithmetic(uint32_t ilOpcode);
    // A half source (in the low 16 bits) widened to a single, exactly, with
    // the source's modifiers on the single.
    Source WidenHalf(const Source& source, uint64_t mask);
    // The half compares (ExpansionHalfCompares.cpp), on the widened halves:
    // 0xFFFF where the compare holds, else 0; and the half fused
    // multiply-add (ExpansionHalfFusedMultiplyAdd.cpp), rounded once. True
    // when the instruction was one of them.
    bool ExpandHalfCompare(uint32_t ilOpcode);
    bool ExpandHalfFusedMultiplyAdd(uint32_t ilOpcode);
    // The 16-bit integer compares (ExpansionNarrowCompares.cpp), on the
    // elements extended to 32 bits: 0xFFFF where the compare holds, else 0;
    // true when the instruction was one of them.
    bool ExpandNarrowCompare(uint32_t ilOpcode);
    // The operands of an instruction on narrow integers: its sources take no
    // modifiers and its result no saturation, else the compile is refused;
    // and an element's low `width` bits extended to 32, signed or not
    // (ExpansionNarrowIntegers.cpp).
    MachineOperands ReadNarrowOperands(uint32_t sources);
    Source ExtendedElement(const Source& source, uint32_t width, bool isSigned, uint64_t mask);
    // The 16-bit moves and the half's absolute value (ExpansionHalfMoves.cpp)
    // as bit operations on the low 16 bits; true when it was one of them.
    bool ExpandHalfMove(uint32_t ilOpcode);
    // The multiply-adds of narrow elements into a 32-bit sum
    // (ExpansionMixedMultiplyAdds.cpp); true when it was one of them.
    bool ExpandMixedMultiplyAdd(uint32_t ilOpcode);
    // i16cbits (ExpansionNarrowBitCount.cpp); true when it was one.
    bool ExpandNarrowBitCount(uint32_t ilOpcode);
    // 16-bit and 8-bit integer arithmetic and the half conversions of 16-bit
    // integers (ExpansionNarrowIntegers.cpp): computed on 32-bit values and
    // narrowed; true when the instruction was one of them.
    bool ExpandNarrowInteger(uint32_t ilOpcode);
    // The fused three-operand integer forms as their two operations
    // (ExpansionFusedIntegers.cpp); true when the instruction was one.
    bool ExpandFusedInteger(uint32_t ilOpcode);
    // ballot (ExpansionBallot.cpp): the lanes that run and whose source is
    // not zero, as a 64-bit mask in x (lanes 0-31) and y (lanes 32-63);
    // true when the instruction was one.
    bool ExpandBallot(uint32_t ilOpcode);
    // append_buf_alloc and append_buf_consume (ExpansionAppendCounter.cpp):
    // each running lane's slot of the view's counter; true when it was one.
    bool ExpandAppendCounter(uint32_t ilOpcode);
    // The front-end path's counter of view `id`: a marked atomic of 1.
    void FrontEndAppendCounter(bool appending, uint32_t id);
    // pk_f32u8tou32 (ExpansionBytePack.cpp): a single rounded to an unsigned
    // byte in byte (source 1 & 3) of source 2; true when it was one.
    bool ExpandBytePack(uint32_t ilOpcode);
    // A 64-bit integer compare's pair source with the IL's modifiers applied
    // to its 64-bit integer (ExpansionInteger64Modifiers.cpp); unmodified
    // sources are returned as they are.
    static bool IsInteger64Compare(uint32_t machineOpcode);
    Source Integer64WithModifiers(const Source& source);
    // ibit_extract on the direct path: an arithmetic shift by the offset,
    // then the signed extract of the width from bit 0.
    void ExpandSignedBitExtract();
    // After the program's end: every called function defined, the main
    // program's block current again.
    void FinishKeptCalls();
    FuncRegion* GetFuncRegion(int32_t number);
    // The function being expanded (null in the main program) and the main
    // program's block where the stage goes on at its end.
    FuncRegion* entryRegion_ = nullptr;
    SCBlock* mainTail_ = nullptr;
    // A function's return was expanded and its end not yet reached; the
    // return was its endfunc.
    bool afterReturn_ = false;
    bool afterBodyEnd_ = false;
    // The numbers of the functions defined so far (made on first need).
    ArenaVector<int32_t>* definedFunctions_ = nullptr;
    // Function tables (an id and its function numbers) and interface
    // pointers (an id and its table ids), as declared, and the calls
    // through them (ExpansionFunctionTables.cpp).
    struct FunctionList {
        int32_t id;
        ArenaVector<int32_t>* entries;
    };
    bool ExpandFunctionTables(uint32_t op);
    void ExpandInterfaceCall();
    const FunctionList* FindFunctionList(const ArenaVector<FunctionList>* lists, int32_t id) const;
    ArenaVector<FunctionList>* functionTables_ = nullptr;
    ArenaVector<FunctionList>* interfacePointers_ = nullptr;
    // After a construct: a new block on the edge out of its closing block,
    // in the region around it.
    void ContinueAfter(CFRegion* region);
    void MarkMayBreak(Construct* record);

    // Operand decoding shared by both modes: modifiers neither mode can
    // express yet end the compile as not supported.
    int32_t FrontEndType(uint32_t ilType) const;
    Operand DecodeDestination(const uint32_t* words) const;
    Operand DecodeSource(const uint32_t* words) const;
    // An input register the pixel or vertex stage does not hold (past the
    // 64th) ends the compile naming it, on either path.
    void RefuseInputPastTheLast(uint32_t ilType, int32_t number) const;
    // The index words after an operand's token (from word `after`): an
    // index register operand or the loop register's word; then, for an
    // element, its immediate. Each answers the word after what it read.
    uint32_t DecodeIndexWords(const uint32_t* words, uint32_t after, Operand* operand) const;
    uint32_t DecodeElementIndex(const uint32_t* words, uint32_t after, Operand* operand) const;
    void BindDestination(IRInst* inst, const Operand& operand);
    void BindSource(IRInst* inst, int32_t index, const Operand& operand);
    IRInst* ZeroTest(IRInst* source, uint32_t sourceIndex, bool zero);

    // Direct path.
    VRegInfo* ValueOf(const Operand& operand);
    void ExpandMachine(int32_t frontEndOpcode);
    // A machine instruction for a front-end opcode into the current block;
    // an opcode without a machine form moves the compile to the front-end
    // path.
    SCInst* EmitMachine(int32_t frontEndOpcode, VRegInfo* dst, uint64_t mask, const Source* sources, uint32_t count,
                        bool clamp);
    // The value an IL destination writes on the direct path (temporaries and
    // pixel colour outputs; the others move the compile to the front-end
    // path); `target` is the colour target or -1.
    // Discards (ExpansionKills.cpp): a kill of the lanes whose first
    // source's selected component is zero (IrKillEInt) or not.
    static bool IsKillOpcode(int32_t frontEndOpcode);
    SCInst* EmitMachineKill(int32_t frontEndOpcode, const Source* sources, uint32_t count);
    // The pixel's kill state, its first definition placed in the entry
    // block on first need; the SSA steps make it the live mask.
    VRegInfo* KillState();
    // The set bits of the 64-bit lane mask (`low`, `high`: its dwords) that
    // belong to the lanes below each lane.
    SCInst* EmitLanesBelow(int32_t frontEndOpcode, VRegInfo* dst, uint64_t mask, const Source& low, const Source& high,
                           bool clamp);
    SCInst* EmitModifiedMove(int32_t frontEndOpcode, VRegInfo* dst, uint64_t mask, const Source& source, bool clamp);
    SCInst* EmitMachineOpcode(uint32_t machineOpcode, int32_t frontEndOpcode, VRegInfo* dst, uint64_t mask,
                              const Source* sources, uint32_t count, bool clamp);
    VRegInfo* MachineDestination(const Operand& operand, int32_t frontEndOpcode, int32_t* target);
    // The value an IL source reads on the direct path.
    Source MachineSource(const Operand& operand, int32_t frontEndOpcode);
    VRegInfo* NewTempValue();
    void DeclareMachineLiteral(int32_t number, const uint32_t* values);
    // Whether the destination is a pixel colour output; its target in `target`.
    bool IsColorOutput(const Operand& operand, uint32_t* target) const;
    // The output slot of a vertex-pipeline output register, -1 when it has
    // no machine form.
    int32_t VertexOutputSlot(const Operand& operand) const;
    // A write of the value to the output of `slot`: its export (made at the
    // first write) enables the channels written.
    void RecordOutputWrite(uint32_t slot, VRegInfo* value, uint64_t mask);
    // The write into one colour, position or parameter export.
    void RecordSlotWrite(uint32_t slot, VRegInfo* value, uint64_t mask);
    // The write of a point size, layer or viewport output (its x).
    void RecordMiscWrite(uint32_t code, VRegInfo* value, uint64_t mask);
    // On a target that packs the miscellaneous vector, the viewport index
    // moves into bits 16-19 of the layer's lane.
    void PackMiscViewportIndex();
    void FinishColorExports();
    // The depth export's channel of a pixel output register type (depth,
    // its two conservative forms, stencil, sample mask); -1 for another.
    static int32_t DepthChannelOf(int32_t type);
    // A write of the output in the depth export's `channel`: the export,
    // shared by the three, is made at the first write.
    void RecordDepthWrite(uint32_t channel, int32_t type, VRegInfo* value, uint64_t mask);
    // Vertex-pipeline outputs: the declarations, then at the end the
    // position and parameter exports in their final order, with the defaults
    // the hardware needs.
    void DeclareMachineOutput();
    // The front-end path's record of a vertex stage's output declaration:
    // which register is the position and which carry parameters.
    void DeclareFrontEndOutput();
    // The output register an output declaration names (its words through
    // `words`); any other register ends the compile.
    int32_t DeclaredOutputRegister(const uint32_t** words) const;
    // The front-end path's record of a vertex shader's fetched attributes,
    // in declaration order.
    void NoteFrontEndVertexInput(int32_t number, uint32_t usage);
    // Declarations that record facts about the stage; false for the
    // declarations that have no effect here.
    bool ExpandDeclaration(uint32_t op);
    void DeclareResource(uint32_t op);
    void DeclareUav(uint32_t op);
    void DeclareDataShare(uint32_t op);
    // dcl_indexed_temp_array and dcl_cb: an array's or constant buffer's size.
    void DeclareIndexedSize();
    void DeclareImmediateConstants();
    // Front-end path: an IrMemInit of the register, with its size in
    // registers (0 when it has none), in the entry block.
    void AppendMemInit(VRegInfo* reg, uint32_t size);
    void DeclareWaveValue();
    void CheckDataShareTotal(int64_t total, int32_t error) const;
    // Data token `index` of the instruction (the words after its operands).
    uint32_t DataToken(uint32_t index) const;
    void FinishVertexExports();
    void PlaceMachineInst(SCInst* inst, SCBlock* block);
    // A buffer access addressed by the lane's byte offset in source 0, or
    // by an element index there when `indexed`; an opcode of another class
    // is a fault of the expansion.
    SCInstMemBuf* NewBufferAccess(uint32_t opcode, bool indexed = false);

    // Inputs (ExpansionInputs.cpp).
    // One input register's state on the direct path.
    struct InputState {
        bool declared = false;
        // The instruction that gives the register's value: the combine of
        // its interpolation or fetch (destination a value), or a system
        // value's definition (destination a hardware register).
        SCInst* definition = nullptr;
        int32_t attributeSlot = -1;
        uint8_t interpolation = 0;
    };
    static constexpr uint32_t kInputStates = 64;
    bool ExpandInputDeclaration(uint32_t op);
    void DeclareInput();
    // A pixel input of register table type `type`: an interpolated
    // attribute, a system value or a bit field of one.
    // `tableNumber`, when not -1, is the number the shader's input table
    // gives the input in place of the register's.
    void DeclareInterpolatedInput(int32_t type, int32_t number, uint8_t components, uint32_t usage,
                                  uint8_t interpolation, uint32_t flagBits, int32_t tableNumber = -1);
    // The semantic kind of a pixel input of register type `type`, with its
    // register numbered past the ones the kind's legacy registers take;
    // kNoInputValue for a register that gives no value.
    static constexpr uint32_t kNoInputValue = ~0u;
    static uint32_t PixelInputKind(int32_t type, int32_t& number, uint32_t usage);
    // Whether a pixel input of that kind is a system value, not interpolated.
    static bool IsPixelSystemValue(uint32_t kind);
    // The same on the front-end path: the declaration is recorded for the
    // translator to make as the direct path makes it.
    void NoteFrontEndPixelInput(int32_t type, int32_t number, uint8_t components, uint32_t usage, uint8_t interpolation,
                                uint32_t flagBits, int32_t tableNumber);
    // The declared input and vertex-input registers, and the register style
    // of the declarations.
    void NoteInput(int32_t number, uint32_t style);
    void NoteVertexInput(int32_t number);
    // dclarray: an input array, or the input or output range read through
    // an index.
    void DeclareRegisterRange();
    // dclpin.
    void DeclareLegacyInputRange();
    void DeclareVertexInput(const Operand& operand, uint32_t usage);
    void DeclareInstanceIdInput();
    // A vertex shader's interface kinds for its fetched inputs, once.
    void DeclareCustomInput();
    void DeclareLegacyPixelInput(uint32_t op);
    void DeclareTexture();
    // Constant registers the program defines (def, defb).
    struct DefinedConstant {
        uint32_t ilType = 0;
        int32_t number = 0;
        uint32_t values[4] = {};
        VRegInfo* value = nullptr;
    };
    void DefineConstant();
    // The value of an integer or float constant register: the program's
    // definition, else the one the application supplied with the stage (an
    // integer's count, start and step; a float's four values); null when
    // neither has it.
    VRegInfo* ConstantValue(const Operand& operand);
    // Whether registers of the IL type hold values the front end loads as
    // constants (integer and float ones): a read of any other register
    // declares nothing.
    static bool HoldsLoadedConstant(uint32_t ilType);
    DefinedConstant* KnownConstant(const Operand& operand);
    DefinedConstant* SuppliedConstant(const Operand& operand);
    DefinedConstant* AddConstant(uint32_t ilType, int32_t number, const uint32_t values[4]);
    // Direct path: element `element` of constant buffer `buffer`, loaded
    // into a new value where the reading instruction is.
    VRegInfo* LoadConstantElement(int32_t buffer, uint32_t element);
    // The same without the application's limits on the buffer id.
    VRegInfo* LoadBufferElement(int32_t buffer, uint32_t element);
    // Element `element` of the immediate constant buffer, four moves of its
    // values (zeros past the buffer's data).
    VRegInfo* ImmediateConstantElement(uint32_t element);
    // The same for the element an index operand (plus an offset) selects,
    // read where the reading instruction is.
    // `buffer` is the operand's buffer, or the one the immediate constant
    // buffer's values reach the shader in.
    VRegInfo* LoadIndexedConstantElement(const Operand& operand, int32_t buffer, int32_t frontEndOpcode);
    int32_t ImmediateConstantBufferId();
    VRegInfo* LoadConstantElementAt(int32_t buffer, const Source& index, uint32_t offset);
    // The descriptor of a constant buffer, read once in the entry block.
    VRegInfo* ConstantBufferValue(int32_t buffer);
    // Input definitions in the entry block, made once and found by key.
    InputDefinitionPlace InputDefinitions();
    SCInst* BarycentricInput(uint32_t code, uint32_t bytes);
    SCInst* AttributeInput(uint32_t slot, uint32_t number, uint32_t component);
    SCInst* PrimitiveMask();
    SCInst* NewInputDefinition(uint32_t kind, uint32_t key, uint32_t operandKind, int32_t number, int32_t bytes);
    // The value a read of an input register gives on the direct path.
    VRegInfo* InputValue(const Operand& operand, int32_t frontEndOpcode);
    // A geometry shader's read of an input vertex's attribute from the ring
    // the previous stage wrote (ExpansionGeometryInputs.cpp), and the ring's
    // descriptor, read once.
    VRegInfo* GeometryInputValue(const Operand& operand);
    VRegInfo* RememberGeometryRead(const Operand& operand, VRegInfo* value);
    // The newest family's form (ExpansionMergedGeometry.cpp): the
    // stage before it left its vertices in the data share.
    VRegInfo* MergedGeometryInputRead(SCInst* offsets, const Operand& operand);
    // The wave's id there: a field of the merged wave information.
    SCOperand* MergedGeometryWaveId();
    // Front-end path (ExpansionFrontEndGeometry.cpp): the same read as a
    // vertex fetch into a temporary that the returned operand reads, and
    // emit, cut and emitcut (false for another opcode).
    Operand FrontEndGeometryInput(const Operand& operand);
    bool ExpandFrontEndGeometryMessage(uint32_t op);
    // Whether a stream form's messages of `stream` reach the hardware.
    bool StreamIsActive(uint32_t stream) const;
    SCOperand* GeometryRingDescriptor();
    // The interface read of the 16-byte descriptor at `dword` of the driver's
    // global table (interface kind 13), in the entry block.
    SCInst* ReadGlobalTableDescriptor(uint32_t dword);
    // A geometry shader's outputs, emits and cuts (ExpansionGeometryOutputs.cpp).
    void DeclareGeometryOutput(uint32_t reg, uint32_t usage, uint8_t mask);
    // The output slot of a geometry output register, -1 when it was not
    // declared.
    int32_t GeometryOutputSlot(const Operand& operand) const;
    // The ring export of the components `mask` writes of output `reg`.
    void EmitRingExport(uint32_t reg, VRegInfo* value, uint64_t mask);
    static bool IsGeometryMessage(uint32_t ilOpcode);
    void ExpandGeometryMessage(uint32_t ilOpcode);
    void FinishGeometryOutputs();
    // A vertex or domain stage that feeds a geometry stage: its outputs'
    // exports become ring exports of the vertex (ExpansionExportStageRing.cpp).
    void WriteExportStageRing();
    // Stream output of the hardware vertex stage (ExpansionStreamOut.cpp):
    // whether the driver asks for it (refused where the stage runs ahead of
    // another), the entry values its stores read, and the exports whose
    // outputs it streams.
    bool StreamOutputHere() const;
    void BeginStreamOutput();
    void QueueStreamOutExports();
    // A domain shader's control points and patch constants, read where the
    // hull stage put them (ExpansionDomainInputs.cpp).
    VRegInfo* DomainPatchValue(const Operand& operand);
    // samplepos of a multisampled resource (ExpansionSamplePositions.cpp).
    void ExpandMultisampledPosition(const Operand& destination, uint32_t resource);
    void SetupDomainPatchAddresses();
    VRegInfo* DomainOffchipRead(VRegInfo* address);
    struct DomainState {
        VRegInfo* inputPatchBase = nullptr;
        VRegInfo* patchConstBase = nullptr;
        VRegInfo* layout1 = nullptr;
    };
    DomainState domain_;
    // The newest family's first halves (ExpansionMergedExport.cpp): the
    // bytes of a vertex (16 a slot up to the highest written), the byte
    // base of the wave's vertices in the data share, the local stage's
    // data-share stores of its vertex, and the wait for the stores with the
    // group's meeting at the end.
    uint32_t MergedVertexBytes() const;
    VRegInfo* MergedExportWaveBase(uint32_t vertexBytes);
    void WriteMergedLocalStageOutputs();
    void MergedFirstHalfMeets();
    // The merged wave information of the program the stage is a half of,
    // defined once.
    SCInst* MergedWaveInformation();
    // The state that orders the ring exports and messages, and the
    // emitted-vertex counter, both made in the entry block at first use.
    VRegInfo* RingHandle();
    VRegInfo* EmittedVertexCounter(uint32_t stream = 0);
    // The wave's scalar input of a marked slot (ring offset, wave id).
    SCOperand* GeometryWaveInput(uint32_t slot);
    SCOperand* OutputRingDescriptor();
    // The ring exports since the last message go to `stream`'s ring, at its
    // vertex.
    void AssignRingExports(uint32_t stream);

    // System values (ExpansionSystemValues.cpp): the compute stage's thread
    // and group ids, the domain location and the pixel stage's front face
    // and coverage mask, each made once in the entry block; null for a
    // register of another type.
    enum class SystemValueSlot : uint8_t {
        kComputeId,
        kDomain,
        kFrontFace,
        kCoverage,
        kNone,
    };
    static SystemValueSlot SystemValueSlotOf(int32_t type);
    VRegInfo* SystemValue(const Operand& operand);
    // A value of the definition's dwords `used` (a bit per component), the
    // others 0.
    VRegInfo* CombineEntryInput(SCInst* definition, uint32_t used);
    // The compute ids' builder, made at the first read of one, and what it
    // asks of this path.
    ComputeIds* computeIds_ = nullptr;
    VRegInfo* NewValue() override { return NewTempValue(); }
    void PlaceInEntry(SCInst* inst) override;
    VRegInfo* InternalConstant(uint32_t element) override { return LoadInternalConstant(element); }
    VRegInfo* DomainLocation();
    VRegInfo* PixelSystemValue(bool frontFace);
    void EmitMulAdd24(VRegInfo* dst, uint64_t mask, const Source& a, const Source& b, const Source& c);
    // Element `element` of the driver's own constant buffer (the dispatch
    // constants the hardware object names).
    VRegInfo* LoadInternalConstant(uint32_t element);
    VRegInfo* InterpolatePixelInput(InputState& input);
    InputState& InputOf(int32_t number);
    uint32_t NextAttributeSlot();
    // The register operand a declaration names.
    const uint32_t* DeclaredOperand() const;

    // Sampling and texel loads (ExpansionSampling.cpp).
    void ExpandSample(const SamplingRow& row);
    // The words after a sampling instruction's token, in the reader's
    // order: the control word (token bit 31) with the resource and sampler
    // ids it overrides, a word of bit 30 (not built: not supported), the
    // immediate texel offsets (bit 29), the index word of an indexed
    // resource (bit 28). Control bits other than the gather component, the
    // coordinate mode, the level-of-detail clamp and the implicit-level
    // gather end the compile as not supported (ExpansionSamplingWords.cpp).
    struct SamplingWords {
        uint32_t resource = 0;
        uint32_t sampler = 0;
        uint32_t control = 0;
        bool offsets = false;
        uint32_t offsetWord = 0;
        bool indexed = false;
        uint32_t indexWord = 0;
    };
    SamplingWords ReadSamplingWords() const;
    // Front-end path (ExpansionFrontEndSampling.cpp): one texture
    // instruction of the row's opcode reading the copied sources and the
    // resource's and sampler's descriptors.
    void FrontEndSample(const SamplingRow& row);
    // The stage's record of the resource and sampler (-1: none) a sample
    // reads, every one of them for an indexed range's.
    void MarkSampledRegisters(bool range, uint32_t resource, int32_t sampler);
    // A copy of an IL source (its swizzle and modifiers applied) in a new
    // temporary, and the IL destination written from one.
    VRegInfo* FrontEndCopy(const Operand& operand);
    // One front-end instruction into the current block, writing `dst`
    // (null: a new temporary) under `mask`; a source without a value is
    // the float literal in all four components.
    struct FrontEndSource {
        VRegInfo* value;
        uint64_t swizzle;
        bool absolute = false;
        float literal = 0.0f;
        // An integer literal in place of the float one.
        bool integer = false;
        uint32_t integerValue = 0;
    };
    IRInst* FrontEndEmit(int32_t opcode, VRegInfo* dst, uint64_t mask, std::initializer_list<FrontEndSource> sources);
    // A cube's direction in the coordinates' xyz becomes the face's s and t
    // and the face id (in z); a cube array's face takes its slice.
    void FrontEndCubeCoordinates(VRegInfo* coordinates, bool array);
    // The size query of a resource (IrGetResource) at the level x of
    // `level` reads, level 0 without one, into a new temporary.
    // A range's (`rangeIndex` its resource index) of the range's
    // `rangeDimension`.
    VRegInfo* FrontEndResourceSize(uint32_t resource, VRegInfo* level, VRegInfo* rangeIndex = nullptr,
                                   uint32_t rangeDimension = 0);
    // resinfo, and a load of a typed buffer's element (IrLdBuffer).
    void FrontEndResourceInfo();
    void FrontEndBufferLoad(uint32_t resource, const Operand& destination, bool range);
    // bufinfo and sampleinfo (ExpansionFrontEndQueries.cpp): a read of a
    // field of the resource's descriptor into a new temporary, and the
    // resource id of a query with `sources` sources.
    IRInst* FrontEndDescriptorField(int32_t opcode, uint32_t resource, uint64_t mask, uint32_t dword, uint32_t firstBit,
                                    uint32_t bits);
    uint32_t FrontEndQueriedResource(uint32_t sources) const;
    void FrontEndSampleInfo();
    void FrontEndBufferInfo();
    void FrontEndMoveToDestination(const Operand& destination, VRegInfo* value, uint64_t swizzle = 0x03020100u);
    // A geometry stage's output write on the front-end path
    // (ExpansionFrontEndGeometry.cpp): the instruction writes a temporary,
    // and the ring export of the written components follows it.
    bool FrontEndGeometryOutput(IRInst* inst, const Operand& operand);
    // Front-end path: whether the geometry stage keeps its streams apart
    // (the graph's flag), and which stream is rasterised, before the
    // declarations record the locations each stream carries.
    void BeginFrontEndGeometryStreams();
    void DeclareFrontEndGeometryOutput();
    void FinishFrontEndRingExport();
    // The register of a descriptor table's address (0 resources, 2
    // samplers), defined once in the entry block, and a descriptor loaded
    // from it, shared by the samples of one block.
    VRegInfo* FrontEndDescriptorTable(uint32_t slot);
    VRegInfo* FrontEndDescriptor(uint32_t index, bool sampler);
    // The IL destination written from `source` under its mask and clamp (an
    // output's export notes the write).
    void MoveValueToILDest(const Operand& destination, const Source& source, int32_t frontEndOpcode);
    // Places an image or buffer instruction whose result is the IL
    // destination's: written straight into a temporary it fills whole,
    // otherwise moved there from a temporary.
    void PlaceWithILResult(SCInst* inst, const Operand& destination, int32_t frontEndOpcode);
    // `index`: the x that picks the buffer of an indexed range (none: the
    // resource itself).
    void LoadBufferTexel(uint32_t resource, const Operand& destination, VRegInfo* index = nullptr);
    void ExpandResourceInfo();
    // bufinfo and sampleinfo from the descriptor's fields
    // (ExpansionResourceQueries.cpp).
    void ExpandBufferInfo();
    void ExpandSampleInfo();
    void ExpandSamplePosition();
    // The descriptor-field builder placing at the current block, and the
    // sample count of a multisampled resource into `dst`.x (0 when no image
    // is bound).
    DescriptorFields FieldBuilder();
    void EmitSampleCount(VRegInfo* dst, uint32_t resource);
    // The coordinates of a gather of integer texels moved back half a texel.
    // A range's (`rangeIndex` its resource index) reads the level-0 size
    // of the entry the index picks.
    void OffsetIntegerGather(VRegInfo* coordinates, uint32_t resource, uint32_t dimension, uint32_t coordinateMode,
                             VRegInfo* rangeIndex);
    // The size query of a resource at the level `level` reads, into all of
    // `result`.
    // `index`: the x that picks the resource of an indexed range (none: the
    // resource itself).
    SCInst* EmitResourceSize(VRegInfo* result, uint32_t resource, uint32_t dimension, const Source& level,
                             VRegInfo* index = nullptr);
    // A copy of an IL source with its swizzle and modifiers applied.
    VRegInfo* CopySource(const Operand& operand, int32_t frontEndOpcode);
    // The interface read of `bytes` of descriptor into a scalar temporary,
    // made once in the entry block (what the driver passes is there at
    // entry, and the reads are resolved there).
    SCOperand* EmitInterfaceRead(uint32_t kind, uint32_t id, uint32_t bytes);
    // A read of the entry `id` plus the x of `index`, at the current point
    // (the index is computed there); its kind's entries go into a table.
    SCOperand* EmitIndexedInterfaceRead(uint32_t kind, uint32_t id, uint32_t bytes, VRegInfo* index);
    // The address dwords of an image instruction in the hardware's order,
    // combined into one new vector temporary; `appendW` adds the
    // coordinates' w (a load's mip level or sample index).
    // Immediate texel offsets packed for a sample's first address dword.
    struct ImmediateOffsets {
        bool present = false;
        uint32_t word = 0;
    };
    SCOperand* BuildImageAddress(uint32_t dimension, VRegInfo* coordinates, VRegInfo* offsets, VRegInfo* bias,
                                 VRegInfo* compare, VRegInfo* ddx, VRegInfo* ddy, VRegInfo* lod, bool appendW,
                                 const ImmediateOffsets& immediate);
    // A load's texel address moved by the immediate offsets of `offsetWord`
    // (signed half texels in bytes 0-2), the components that are not a
    // slice.
    void OffsetTexelAddress(VRegInfo* coordinates, uint32_t offsetWord, uint32_t dimension);
    // The texel offsets of an offsets operand packed as the address wants
    // them, in x of a new temporary.
    VRegInfo* PackTexelOffsets(VRegInfo* offsets);
    // Cube maps (ExpansionCubeCoordinates.cpp): the direction in the
    // coordinates' xyz becomes the face's s and t and the face id; a cube
    // array's slice joins the face as face + 8 x slice (samples) or its
    // layer as face + 6 x slice (loads).
    // Under option 157 the explicit gradients of sample_g and sample_c_g
    // (`ddx`, `ddy`) are carried onto the face in place.
    void ExpandCubeCoordinates(uint32_t ilOpcode, VRegInfo* coordinates, VRegInfo* ddx, VRegInfo* ddy);
    // Helpers of the gradient transform: an operation into x of a new
    // temporary; a negated copy of x; x of `ifSet` where the all-ones or
    // zero `mask`.x is set, else of `ifClear`.
    VRegInfo* Op2(int32_t frontEndOpcode, const Source& a, const Source& b, uint32_t count = 2);
    Source Negated(VRegInfo* value);
    VRegInfo* Pick(VRegInfo* mask, const Source& ifSet, const Source& ifClear);

    void EmitCubeArraySampleLayer(VRegInfo* coordinates);
    void EmitCubeArrayLoadLayer(VRegInfo* coordinates);

    // Hull shaders on the direct path: the phases (ExpansionHullPhases.cpp)
    // and the data-share layout with the output writes
    // (ExpansionHullOutputs.cpp).
    struct HullState {
        uint32_t phase = 0; // 0 before any phase, 1 control points, 2 fork, 3 join
        bool phaseOpen = false;
        uint32_t phaseOpenedAt = 0; // where the open phase's instruction starts
        // The divisor of the phase instance counts: the threads of a patch.
        uint32_t divisor = 0;
        uint32_t instances = 1; // of the open fork or join phase
        VRegInfo* phaseInstance = nullptr;
        VRegInfo* counter = nullptr; // y: iterations left after this one
        SCInst* inputRegister = nullptr;
        VRegInfo* inputWord = nullptr;
        SCInst* dataShareToken = nullptr;
        VRegInfo* controlPointIndex = nullptr;
        VRegInfo* patchIndex = nullptr;
        VRegInfo* layout0 = nullptr;
        VRegInfo* layout1 = nullptr;
        VRegInfo* inputPatchBase = nullptr;
        VRegInfo* outputRegionBase = nullptr;
        VRegInfo* patchCount = nullptr;
        VRegInfo* outputPatchBase = nullptr;
        VRegInfo* patchConstBase = nullptr;
        VRegInfo* tessFactorBase = nullptr;
        // Sizes known only at the end: moves of 0 the end patches.
        VRegInfo* patchConstSize = nullptr;
        SCInst* patchConstSizeMove = nullptr;
        VRegInfo* stride = nullptr;
        SCInst* strideMove = nullptr;
        VRegInfo* patchSize = nullptr;
        SCInst* patchSizeMove = nullptr;
        int32_t maxOutputIndex = -1;
        // Patch constants: the registers the fork and join phases declare
        // or write (highest + 1).
        uint32_t patchOutputs = 0;
        // The declared tessellation factors: the edge (outer) and inside
        // registers and the component holding each factor.
        struct FactorRange {
            int32_t first = INT32_MAX;
            int32_t last = -1;
            uint32_t component = 4;
            VRegInfo* base = nullptr; // 16 x first, a move the end patches
            SCInst* baseMove = nullptr;
        };
        FactorRange edge;
        FactorRange inside;
        SCInst* factorDescriptor = nullptr;
        SCInst* factorOffset = nullptr;
        SCInst* offchipDescriptor = nullptr;
        SCInst* offchipOffset = nullptr;
        // The first off-chip mode: the sum of the factors this thread
        // writes (x), and the data-share word after the patch constants
        // where the group adds its sums up.
        VRegInfo* factorSum = nullptr;
        VRegInfo* counterAddress = nullptr;
        bool counterCleared = false;
        SCInst* offchipToken = nullptr; // the buffer's contents, as a value
        // The output write of the current instruction, stored after it.
        VRegInfo* pendingValue = nullptr;
        VRegInfo* pendingAddress = nullptr;
        uint64_t pendingMask = 0;
        int32_t pendingRegister = -1; // a patch constant's register
    };
    bool ExpandHullInstruction(uint32_t op);
    // A pixel shader's ordered-section markers (ExpansionOrderedSection.cpp).
    bool ExpandOrderedMarker(uint32_t op);
    void DeclareOrderedInputs();
    // Front-end path (ExpansionFrontEndHullPhases.cpp): the same phases as
    // front-end constructs, and the barrier between phases.
    bool ExpandFrontEndHullInstruction(uint32_t op);
    void BeginFrontEndHullPhase(uint32_t op);
    void EndFrontEndHullPhase();
    // A barrier block whose fence orders the data share, the off-chip
    // buffer or both (ExpansionFrontEndHullSetup.cpp); the one a change of
    // phase takes in the patch's tessellation mode.
    void FrontEndPhaseBarrier(bool dataShare, bool offchip);
    void FrontEndPhaseHandOver();
    void OpenControlPointPhase();
    void BeginHullPhase(uint32_t op);
    void EndHullPhase();
    // Iterations n and remainder r of the open phase: instances q, q + k,
    // ... of the thread's control point q.
    void HullIterations(uint32_t* n, uint32_t* r) const;
    // The threads of a patch: the declared output control points, at least
    // one; a count beyond what the wave's control point index can hold is
    // malformed.
    uint32_t HullThreadsPerPatch() const;
    // 0 the patch data stays in the data share; 1 and 2 off-chip.
    uint32_t HullTessellationMode() const;
    // Whether the direct path builds the outputs of the tessellation mode.
    bool HullOffchipSupported() const;
    // The outputs are in the data share while the program runs: on-chip, or
    // off-chip under option 87, which copies them to the buffer at the end
    // (ExpansionHullOffchipCopy.cpp).
    bool HullOutputsInDataShare() const;
    // With `barrier` every thread's writes are waited for first.
    void CopyHullOutputsOffchip(bool barrier);
    // A pass-through hull shader (StageDeclarations::hullPassThrough)
    // stores no control points; off-chip its input control points are
    // copied to the buffer instead (ExpansionHullPassThrough.cpp). False
    // where the shader is not pass-through or keeps its patches on chip.
    bool HullPassThrough() const;
    bool CopyPassThroughInputsOffchip();
    void CopyInputsPerPoint();
    void CopyInputsByElement();
    void CopyInputsByMultiElements();
    // 16 bytes from the data share at `address` to the same bytes of the
    // buffer; `address` is 16 further after it.
    void CopyOneInputElement(VRegInfo* address);
    // A loop whose count (the value returned) steps down from `count` by
    // one at the top of each iteration and leaves once it is negative.
    VRegInfo* OpenCountDownLoop(const Source& count);
    // The first off-chip mode (ExpansionHullFactorSum.cpp): the group's
    // outputs go to the buffer only when the sum of its factors is above the
    // driver's comparison value; the word the sums meet in is zeroed by the
    // group's first thread before the patch-constant phases.
    void ClearPatchFlagOnFirstInvocation();
    void WriteCopyFlagOnFirstInvocation(uint32_t flag);
    VRegInfo* FirstThreadOfGroup();
    void CopyHullOutputsByFactorSum();
    // Bits of the hull stage's second vector input: the patch index in the
    // group (0-7) and the output control point index (8-12).
    VRegInfo* HullInputField(uint32_t firstBit, uint32_t bits);
    VRegInfo* OutputControlPointIndex();
    VRegInfo* LocalPatchIndex();
    VRegInfo* HullMove(const Source& source, SCInst** move = nullptr);
    void SetupHullShaderAddresses();
    void SetupOutputControlPointAddress();
    void SetupTessFactorAddress();
    // The value a hull-stage output register write goes to; its store into
    // the data share (or the off-chip buffer) follows the instruction.
    VRegInfo* HullOutputDestination(const Operand& operand);
    void FinishHullOutputWrite();
    void EmitDataShareStore(VRegInfo* address, const Source& data);
    // The data share as an operand: accesses, fences and barriers name it so
    // that none is scheduled across another.
    SCOperand* DataShareMemory();
    // The value that stands for a memory's contents (made in the entry
    // block on first use), which its accesses read and write.
    SCOperand* MemoryToken(SCInst** token, uint32_t kind);
    // The move of the data-share limit into M0 that every data-share access
    // reads before the newest generation (made once in the entry block);
    // null where accesses are not limited.
    SCInst* DataShareLimit();
    // A hull shader's read of an input control point's attribute from the
    // data share (ExpansionHullInputs.cpp).
    VRegInfo* HullControlPointValue(const Operand& operand);
    void EmitOffchipStore(VRegInfo* data, VRegInfo* address, uint64_t mask);
    // Outputs written off-chip as the shader goes are read back from there
    // (ExpansionHullOffchipReads.cpp): whether they are, the read of the 16
    // bytes at an address, and the barrier that hands them to the next
    // phase.
    bool HullReadsOffchipOutputs() const;
    VRegInfo* HullOffchipRead(VRegInfo* address);
    void EmitOffchipBarrier();
    // The off-chip buffer as the stores, the barrier and the reads pass it
    // on, so that none is scheduled across another.
    SCOperand* OffchipMemory();
    // The wave's data-share accesses complete (at the end of the shader, or
    // here), and with `barrier` every wave of the group meets after them.
    void EmitDataShareFence(bool barrier, bool atExit);
    // The end of a hull shader: the sizes the layout moves wait for.
    void FinishHullShader();
    // Patch constants and tessellation factors
    // (ExpansionHullPatchConstants.cpp): a hull output declaration; the
    // address of a fork or join phase's output register; the factor writes
    // of a patch-constant write; reads of output control points and patch
    // constants.
    void DeclareHullOutput();
    VRegInfo* PatchConstantAddress(const Operand& operand);
    void EmitTessFactorWrites(int32_t reg, VRegInfo* value, uint64_t mask);
    void EmitTessFactorWrite(HullState::FactorRange& range, int32_t reg, const Source& data);
    // The factor buffer's dword `index`.x (from the patch's factor offset).
    void StoreTessFactor(VRegInfo* index, const Source& data);
    SCOperand* TessFactorDescriptor();
    SCInst* TessFactorOffset();
    // A descriptor of the driver's global table (by dword) and an entry
    // scalar of the hull stage (by marked slot), each made once.
    SCOperand* HullTableDescriptor(uint32_t dword, SCInst** cache);
    SCInst* HullEntryValue(uint32_t slot, SCInst** cache);
    VRegInfo* HullPatchConstantValue(const Operand& operand);
    // The patch-constant record's size and the factor ranges' first
    // registers, once every declaration and write is known.
    void FinishPatchConstants();
    VRegInfo* HullDataShareRead(VRegInfo* address);
    // Front-end path (ExpansionFrontEndPatchReads.cpp): a domain stage's
    // reads of its patch's control points and patch constants, a hull
    // stage's of its input control points, into a new temporary.
    // The hull stage's off-chip set-up on the front-end path.
    struct HullSetupState {
        VRegInfo* layout0 = nullptr;
        VRegInfo* layout1 = nullptr;
        VRegInfo* patchCount = nullptr;
        VRegInfo* outputRegionBase = nullptr;
        VRegInfo* patchConstSize = nullptr;
        VRegInfo* offchipZero = nullptr;
        VRegInfo* counterAddress = nullptr;
        VRegInfo* factorSum = nullptr;
        VRegInfo* factorMin = nullptr;
        VRegInfo* factorClass = nullptr;
        // The control points' layout (ExpansionFrontEndHullOutputs.cpp):
        // the stride and the patch size are moves the end of the shader
        // gives their values.
        IRInst* strideMove = nullptr;
        VRegInfo* stride = nullptr;
        IRInst* patchSizeMove = nullptr;
        VRegInfo* outputPatchBase = nullptr;
        VRegInfo* patchConstBase = nullptr;
    };
    struct PatchReadState {
        VRegInfo* inputPatchBase = nullptr;
        VRegInfo* patchConstBase = nullptr;
        VRegInfo* stride = nullptr; // the layout element holding a point's stride
        uint32_t strideComponent = 0;
        VRegInfo* zeroA = nullptr;
        VRegInfo* zeroB = nullptr;
        VRegInfo* tessFactorBase = nullptr;
        HullSetupState hullSetup;
    };
    bool IsFrontEndPatchRead(const Operand& operand) const;
    Operand FrontEndPatchRead(const Operand& operand);
    void SetupFrontEndPatchAddresses();
    VRegInfo* FrontEndLayoutElement(uint32_t element);
    static FrontEndSource FrontEndInteger(uint32_t value);
    // The front-end register holding the wave's patch in its group, and the
    // swizzle that selects it.
    VRegInfo* FrontEndLocalPatchIndex(uint64_t* swizzle);
    // The hull phases' set-up on the front-end path: two zero values the
    // end of the shader gives their sizes, and the patch's factor base.
    void SetupFrontEndTessFactorAddress();
    void SetupFrontEndHullAddresses();
    // Off-chip on the older families the buffer keeps a word before the
    // factors.
    bool FrontEndFactorWordBefore() const;
    // The group's first thread clears the counter word the factor sums add
    // to; the group meets at a barrier after.
    void ClearFrontEndPatchFlag();
    // A hull shader's control-point output written to the data share: the
    // instruction writes a new value, stored after it.
    bool FrontEndHullOutput(IRInst* inst, const Operand& operand);
    void FinishFrontEndHullOutput();
    void DeclareFrontEndHullOutput();
    void NoteFrontEndHullOutputRead(const Operand& operand);
    void SetupFrontEndOutputPointAddress();
    void FinishFrontEndHullShader();
    void PatchFrontEndOutputLayout();
    void EmitFrontEndExitFence();
    struct PendingHullWrite {
        VRegInfo* value = nullptr;
        VRegInfo* address = nullptr;
        uint64_t mask = 0;
    };
    PendingHullWrite hullWrite_;
    // The block at the program's start, where every read is dominated.
    Block* FrontEndProgramStart();
    // One dword of the data share at `address`.x.
    VRegInfo* HullDataShareDword(VRegInfo* address);

    Block* StartBlock(bool linked);
    Construct* InnermostLoop();

    ILReader* reader_;
    MachineSession* compiler_;
    CFG* cfg_;
    bool machineMode_;
    Block* current_ = nullptr;
    ArenaVector<Construct*> constructs_;
    int32_t callDepth_ = 0;
    // The function a return just left, until its arm ends.
    Construct* pendingReturn_ = nullptr;
    ArenaVector<VRegInfo*> literals_;
    ArenaVector<uint32_t> literalWords_; // four per literal number
    // Direct path.
    SCBlock* scEntryBlock_ = nullptr;
    SCBlock* scExitBlock_ = nullptr;
    SCBlock* scCurBlock_ = nullptr;
    SCInst* slots_[kSlotCount] = {};
    // The hardware vertex stage's miscellaneous vector (position export
    // 1): the point size in x, the render-target array index in z, the
    // viewport index in w.
    SCInst* miscExport_ = nullptr;
    // Declared vertex-pipeline outputs: the export code of their channels
    // (0 position, 6 parameter) and the declared channels, kNoOutput when
    // the register is not declared.
    static constexpr uint8_t kNoOutput = 0xFF;
    uint8_t outputCodes_[kVertexOutputs];
    uint8_t outputMasks_[kVertexOutputs] = {};
    // Inputs: per register, then the attribute slots given out (pixel
    // attributes and fetched vertex inputs count alike), the input
    // definitions of the entry block and the instance-id input of the
    // stages after the vertex stage.
    InputState inputs_[kInputStates];
    uint32_t attributeSlots_ = 0;
    ArenaVector<SCInst*> inputDefinitions_;
    ArenaVector<DefinedConstant*> constants_;
    ArenaVector<VRegInfo*> bufferValues_; // direct path: the descriptors read
    // Direct path: the interface reads of resource and sampler descriptors,
    // one per kind, id and size in the entry block.
    ArenaVector<SCInst*> descriptorReads_;
    SCInst* geometryRing_ = nullptr; // direct path: the geometry ring's descriptor read
    // Direct path, geometry outputs: each register's kind in the ring (0:
    // not declared), the output ring's descriptor read, the ring handle, the
    // emitted-vertex counter and the ring exports since the last message.
    uint8_t geometryOutputKinds_[kVertexOutputs] = {};
    // The front-end path's ring export waiting for its instruction.
    struct PendingRingExport {
        VRegInfo* value = nullptr;
        uint32_t reg = 0;
        uint64_t mask = 0;
    } ringExport_;
    // A stream's ring and counter are made at its first use; the first read
    // of a ring serves the stream of the first message. `streamsUsed_`: bit
    // s when a message named stream s.
    SCInst* outputRing_ = nullptr;
    bool outputRingStreamSet_ = false;
    SCInst* streamRings_[4] = {};
    VRegInfo* ringHandle_ = nullptr;
    VRegInfo* emittedVertices_[4] = {};
    uint32_t streamsUsed_ = 0;
    ArenaVector<SCInst*>* ringExports_ = nullptr;
    uint32_t emitCount_ = 0; // front-end path: the emits and cuts so far
    // Front-end path: the descriptor table registers, and the descriptor
    // loads made so far.
    VRegInfo* descriptorTables_[3] = {};
    ArenaVector<IRInst*>* frontEndDescriptorLoads_ = nullptr;
    ArenaVector<uint32_t>* frontEndDescriptorIndexes_ = nullptr;
    // Direct path: the memory operands the current IL instruction read, each
    // loaded once before the instruction's first use of it, as the IL reads
    // every source before it writes its destination.
    struct MemoryRead {
        uint32_t ilType = 0;
        int32_t number = 0;
        uint32_t element = 0;
        const uint32_t* index = nullptr;
        bool loopRelative = false;
        SCBlock* block = nullptr;
        VRegInfo* value = nullptr;
        Block* frontEndBlock = nullptr; // where the front-end path loaded it
    };
    VRegInfo* MemoryOperandValue(const Operand& operand, int32_t frontEndOpcode);
    // The value a read of the element loaded before in the current block
    // (the front-end block on the front-end path), or null; and the record
    // of a new load. An indexed read matches only a read through the same
    // index operand (or the loop register).
    VRegInfo* EarlierMemoryRead(uint32_t ilType, int32_t number, uint32_t element, const uint32_t* index = nullptr,
                                bool loopRelative = false) const;
    VRegInfo* NoteMemoryRead(uint32_t ilType, int32_t number, uint32_t element, VRegInfo* value,
                             const uint32_t* index = nullptr, bool loopRelative = false);
    ArenaVector<MemoryRead*> memoryReads_;
    // Direct path: the scratch area of each declared indexed array.
    ArenaVector<ScratchGlobalObjectDescriptor*> scratchDescs_;
    // Direct path, indexed arrays (ExpansionIndexedArrays.cpp): the value
    // naming each array's scratch area, made in the entry block at its
    // first access; each array's memory state, which its loads read and its
    // stores write; the destination of the write being expanded.
    ArenaVector<SCInst*> arrayReferences_;
    ArenaVector<VRegInfo*> arrayMemories_;
    VRegInfo* ArrayMemory(int32_t number);
    Operand pendingArrayWrite_;
    SCOperand* ArrayReference(int32_t number);
    // The lane's byte offset of the element an operand names, less the
    // part its immediate gives (`fixed`, bytes); an immediate 0 when no
    // register indexes it.
    Source ArrayByteOffset(const Operand& operand, int32_t frontEndOpcode, uint32_t* fixed);
    VRegInfo* IndexedArrayValue(const Operand& operand, int32_t frontEndOpcode);
    // The register an indexed operand's element is chosen by (its select
    // in every component): the index operand's, or the innermost counted
    // loop's register.
    Source ElementIndex(const Operand& operand, int32_t frontEndOpcode);
    void StoreIndexedArrayElement(VRegInfo* value, uint64_t mask);
    SCInst* NewArrayAccess(uint32_t opcode, int32_t number, const Source& bytes, uint32_t offset);
    // Front-end path, indexed arrays (ExpansionFrontEndIndexedArrays.cpp):
    // a read becomes a scratch load into a temporary; a write computes into
    // a temporary whose scratch store follows the instruction.
    struct PendingArrayWrite {
        VRegInfo* value = nullptr;
        Operand destination;
    } arrayWrite_;
    bool DeclaredArray(int32_t number) const;
    void SetFrontEndArrayElement(IRInst* access, const Operand& operand);
    Operand FrontEndArrayRead(const Operand& operand);
    bool FrontEndArrayWrite(IRInst* inst, const Operand& operand);
    void FinishFrontEndArrayWrite();
    SCInst* primitiveMask_ = nullptr;
    VRegInfo* systemValues_[static_cast<uint32_t>(SystemValueSlot::kNone)] = {};
    int32_t instanceIdInputReg_ = -1;
    bool customInput_ = false; // the input being declared is laid out by the application
    uint32_t instanceIdMask_ = 0;
    HullState hull_;
    // Direct path: the state of the UAVs' memory, which loads read and
    // stores write, so that neither is moved across the other.
    SCInst* uavMemoryToken_ = nullptr;
    PatchReadState patchReads_;
};

// Builds the current stage's graph from its IL program: the front-end graph
// on the front-end path, the machine-IR graph of the compile on the direct
// path (whose frame the compile stage made).
void ExpandILProgram(ILReader* reader, MachineSession* compiler);

} // namespace sc
