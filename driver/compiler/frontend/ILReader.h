#pragma once

#include "support/ArenaHashSet.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class FrontEndSession;

// Delivers a stage's IL program one instruction at a time, normalised:
// constant conditions folded, conditional short forms rewritten as ifs,
// switches normalised, dead code after unconditional exits dropped and calls
// inlined. Reads the caller's tokens in place and never past their end.
class ILReader {
public:
    static constexpr uint32_t kBufferWords = 128;
    static constexpr uint32_t kMaxOperands = 6;
    static constexpr int32_t kMaxInlineDepth = 32;
    static constexpr int32_t kMaxInlinedCalls = 0x4000000;
    // Instructions read inside inlined bodies before inlining is given up
    // (the compile restarts without it). Without this bound a few calls that
    // call each other reach the call limit only after tens of seconds.
    static constexpr uint32_t kMaxInlinedInstructions = 0x400000;
    // Inlined instructions after which the program is read once ahead to
    // its end, by a reader of its own that builds nothing: when that
    // reading reaches a limit above, inlining is given up now, before the
    // expansion has built the machine IR of millions of instructions (a
    // few bodies that call each other from a loop multiply with every
    // level of depth, and each level is read again).
    static constexpr uint32_t kLookAheadAfter = kMaxInlinedInstructions / 256;
    static constexpr uint32_t kNoConstruct = 968;

    ILReader(FrontEndSession* compiler, const uint32_t* stream, uint32_t wordCount);

    // Constructs open at once beyond which a program is refused.
    static constexpr uint32_t kMaxNesting = 1024;
    // Reads the program once from its start for the nesting of its
    // constructs alone (every if, loop and switch closed by its own closer,
    // break and continue inside what they leave, nothing left open at an
    // end) and ends the compile naming the first fault and its instruction,
    // before either compile path builds anything from it. Faults of the
    // tokens themselves are left to the reading proper.
    void CheckStructure();

    // Delivers the next instruction into the buffer; false at the end.
    bool Advance();
    uint32_t InnermostConstruct() const;
    void PopCallRecord();

    const uint32_t* Tokens() const { return tokens_; }
    uint32_t TokenCount() const { return tokenCount_; }
    uint32_t Opcode() const { return tokens_[0] & 0xFFFFu; }
    uint32_t DestinationCount() const { return dstCount_; }
    uint32_t SourceCount() const { return srcCount_; }
    // First word of operand i in the buffer.
    const uint32_t* Destination(uint32_t i) const { return tokens_ + dstIndex_[i]; }
    const uint32_t* Source(uint32_t i) const { return tokens_ + srcIndex_[i]; }
    int32_t TrailingIndex() const { return trailingIndex_; }
    int32_t TrailingCount() const { return trailingCount_; }
    bool SampleExtra() const { return sampleExtra_; }
    bool ReturnSeen() const { return returnSeen_; }
    // The last ret handed over was a function's endfunc, not its own ret.
    bool BodyEnded() const { return bodyEnd_; }
    int32_t InlineDepth() const { return inlineDepth_; }
    int32_t InlinedCalls() const { return inlinedCalls_; }
    uint32_t InlinedInstructions() const { return inlinedInstructions_; }
    uint32_t PhaseOpcode() const { return phaseOpcode_; }
    uint32_t PhaseInstances() const { return phaseInstances_; }
    bool InHullPhase() const { return inHullPhase_; }
    uint32_t DeliveredCount() const { return deliveredCount_; }
    uint32_t VersionToken() const { return stream_[1]; }
    // The four words the program's first `def` of integer constant
    // `number` gives, when it has one.
    bool DefinedIntConstant(int32_t number, uint32_t out[4]) const;
    // Debug positions: per stream position (words after the header) the
    // ordinal and the written length of the instruction that ends there.
    uint32_t OrdinalAt(uint32_t position) { return ordinals_[position]; }
    uint32_t LengthAt(uint32_t position) { return lengths_[position]; }
    uint32_t CurrentPosition() const { return position_ - kFirstInstruction; }
    // Ends the compile with `code` at the instruction last delivered, which
    // reads what the program never declared (or the like), naming it.
    [[noreturn]] void RefuseDelivered(int32_t code, const char* what, int32_t value);
    // The same for the instruction that starts at word `start` (one
    // delivered before the rest of the program was read).
    [[noreturn]] void RefuseAt(int32_t code, const char* what, uint32_t start, int32_t value);
    uint32_t DeliveredStart() const { return deliveredStart_; }
    uint32_t CallStart() const { return callStart_; }
    // Ends the compile with the code of a call of a function never
    // defined, naming the label and the first call of it.
    [[noreturn]] void RefuseUndefinedCall(uint32_t label);
    static constexpr const char* kUndeclaredLiteral = "a read of a literal not declared before it";

private:
    static constexpr uint32_t kFirstInstruction = 2;

    // A look-ahead reader takes its memory from `arena`, leaves the
    // compile's state as it is and stops at the first fault or limit (the
    // compile's own reader meets them in its order).
    ILReader(FrontEndSession* compiler, const uint32_t* stream, uint32_t wordCount, Arena* arena, bool lookAhead,
             bool structuredFlow);
    static constexpr uint32_t kResumeMarker = 0xFFFFFFFFu;

    struct ConstructRecord {
        uint32_t kind;
        bool inCase;
        uint32_t pendingCase; // stream word index; 0 when none
        int32_t caseIfs;
        uint32_t defaultPos; // stream word index; 0 when none
        bool replayingDefault;
    };
    struct FunctionEntry {
        uint32_t label;
        uint32_t bodyStart;
    };
    struct BoolConstant {
        int32_t number;
        bool value;
        BoolConstant* next;
    };
    struct FloatConstant {
        int32_t number;
        float value[4];
        FloatConstant* next;
    };
    struct IntConstant {
        int32_t number;
        int32_t value[4];
        IntConstant* next;
    };
    enum Action { kDeliver, kDrop };

    [[noreturn]] void Malformed();
    [[noreturn]] void Fault(int32_t code, int32_t value);
    // A call of a function never defined, or a second function of one
    // label (code), refused naming the label and the instruction at start.
    [[noreturn]] void FunctionFault(int32_t code, uint32_t label, uint32_t start);
    // The instruction (counted from 1 after the version) that starts at
    // word `start`.
    uint32_t InstructionAt(uint32_t start);
    // A limit of inlining is reached: the compile restarts without it.
    void GiveUpInlining();
    // Whether reading the whole program from its start reaches a limit of
    // inlining.
    bool InliningReachesLimit();
    bool StructuredFlow() const;
    void MarkUnstructured();
    bool FetchToken(uint32_t index);
    uint32_t FetchWord();
    void SkipWords(uint32_t count);
    void InsertWord(uint32_t word);
    void Append(uint32_t word);
    bool FetchInstruction();
    void FetchExtraWords(uint32_t opcode, uint32_t& extraSources);
    void FetchDestination(uint32_t i);
    void FetchSource(uint32_t j);
    void CheckRegisterType(uint32_t type);

    Action Dispatch(uint32_t p, uint32_t start);
    Action Break(uint32_t p);
    Action Continue(uint32_t p);
    Action Call(uint32_t p);
    Action GuardedCall(uint32_t guard, uint32_t p);
    Action EarlyReturn(uint32_t p);
    bool HandleReturn();
    Action Case(uint32_t start);
    Action Default(uint32_t p, uint32_t start);
    Action EndSwitch(uint32_t start);
    Action FoldIfc();
    Action FoldIfnz();
    void OpenDynamicIf();
    Action PreScan(uint32_t p, uint32_t start);
    // The structure scan of a look-ahead reader: the first fault it meets
    // and the instruction it names (counted from 1 after the version).
    void ScanStructure();
    const char* structureFault_ = nullptr;
    uint32_t structureFaultAt_ = 0;
    int32_t structureCode_ = 0;

    void RewriteAsGuarded(uint32_t guard, uint32_t inner, uint32_t p);
    void RewriteAsGuardedCall(uint32_t guard, uint32_t label, uint32_t p);
    void AppendBreak(uint32_t p);
    void PushBuffer();
    void PushFrame(uint32_t p, uint32_t fetchMode, uint32_t state);
    void SaveState() { injected_.PushBack(state_); }
    void RestoreState() { state_ = injected_.PopBack(); }
    void SetOpcode(uint32_t opcode) { tokens_[0] = (tokens_[0] & 0xFFFF0000u) | opcode; }
    void SetSingleTrailing(uint32_t value);

    void AddBoolConstant(int32_t number, bool value);
    void AddFloatConstant(int32_t number, const uint32_t* words);
    void AddIntConstant(int32_t number, const uint32_t* words);
    bool EvaluateLiteralSource(uint32_t sourceIndex, float out[4]) const;
    ConstructRecord* NewConstructRecord(uint32_t kind);
    void PushConstruct(uint32_t kind);
    void PopConstruct();
    ConstructRecord* Innermost() const;
    uint32_t InstructionOrdinal(uint32_t p);
    bool InliningOn() const;
    bool InlineCondition() const;

    FrontEndSession* compiler_;
    Arena* arena_;
    const uint32_t* stream_;
    uint32_t wordCount_;
    // Inlined calls whose end the reader has not yet seen.
    uint32_t openCalls_ = 0;
    ArenaHashSet* functionTable_ = nullptr;
    uint32_t firstFunction_ = 0;
    uint32_t functionsEnd_ = 0;
    bool inFunctionRegion_ = false;
    BoolConstant* boolConstants_ = nullptr;
    BoolConstant** boolTail_ = &boolConstants_;
    FloatConstant* floatConstants_ = nullptr;
    FloatConstant** floatTail_ = &floatConstants_;
    IntConstant* intConstants_ = nullptr;
    IntConstant** intTail_ = &intConstants_;
    uint32_t deliveredCount_ = 0;
    bool skipDeadCode_ = false;
    bool bodyEnd_ = false;
    ArenaVector<uint32_t> ifStack_;
    ArenaVector<ConstructRecord*> constructStack_;
    ArenaVector<ConstructRecord*> recordPool_;
    ArenaVector<uint32_t> savedCounters_;
    int32_t openIfs_ = 0;
    int32_t openLoops_ = 0;
    bool earlyReturn_ = false;
    int32_t inlineDepth_ = 0;
    int32_t inlinedCalls_ = 0;
    uint32_t inlinedInstructions_ = 0;
    bool functionBodyMode_ = false;
    bool callsPassedThrough_ = false;
    bool inHullPhase_ = false;
    uint32_t phaseOpcode_ = 0;
    uint32_t phaseInstances_ = 0;
    int32_t trailingIndex_ = 0;
    int32_t trailingCount_ = 0;
    bool sampleExtra_ = false;
    uint32_t dstIndex_[kMaxOperands] = {};
    uint32_t srcIndex_[kMaxOperands] = {};
    uint32_t dstCount_ = 0;
    uint32_t srcCount_ = 0;
    uint32_t position_ = kFirstInstruction;
    uint32_t fetchMode_ = 0;
    uint32_t state_ = 0;
    ArenaVector<uint32_t> injected_;
    ArenaVector<uint32_t> ordinals_;
    ArenaVector<uint32_t> lengths_;
    uint32_t tokens_[kBufferWords] = {};
    uint32_t tokenCount_ = 0;
    uint32_t insertedCount_ = 0;
    bool returnSeen_ = false;
    // Pre-scan for function definitions.
    uint32_t scanOrdinal_ = 2;
    bool searching_ = false;
    uint32_t wantedLabel_ = 0;
    // Where the call last inlined (the one that set a search going) starts.
    uint32_t callStart_ = 0;
    // Where the last instruction read from the stream starts (injected
    // words stand for it), and where the one last delivered does.
    uint32_t tokenStart_ = 0;
    uint32_t deliveredStart_ = 0;
    uint32_t wantedBody_ = 0;
    bool endmainSeen_ = false;
    // The opcode word just fetched was made by the reader, not read.
    bool synthetic_ = false;
    bool started_ = false;
    // The compile's flow mark when this reader began: a look-ahead starts
    // from it.
    bool structuredAtStart_ = true;
    // A look-ahead reader keeps its own flow mark.
    bool lookAhead_ = false;
    bool structuredFlow_ = true;
};

} // namespace sc
