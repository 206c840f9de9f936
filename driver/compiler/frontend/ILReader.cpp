/*
 * Turns a stream of IL words into whole instructions with a regular operand layout, one per call
 * of Advance. Advance fetches an instruction into tokens_, lets the current skip or scan state
 * consume it, and otherwise passes it to Dispatch, which inlines calls, folds ifs on defined
 * constants, replays switch cases and answers deliver or drop. Words to be read before the stream
 * goes on sit on the injected_ stack, above a frame that restores position, fetch mode and state.
 * Scratch readers over the same stream, marked lookAhead_, check structure, locate faults and test
 * the inlining limits, and throw instead of reporting.
 */
#include "ILReader.h"

#include "HwChip.h"
#include "ILInstructionWords.h"
#include "ILOpcodeTable.h"
#include "ILToken.h"
#include "support/Arena.h"
#include "FrontEndSession.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace sc {

namespace {

// What Advance does with the next instruction: kNormal dispatches it, kPreScan records functions,
// and the skip states drop instructions up to a closer or label at their own level. FetchToken
// applies its end-of-body rules in kNormal alone, so the other states see those opcodes as they
// stand in the stream.
enum State : uint32_t {
    kNormal = 0,
    kPreScan = 1,
    kSkipFalseIf = 2,
    kSkipElse = 3,
    kSkipDefault = 4,
    kSkipAfterContinue = 5,
    kSkipToEndSwitch = 6,
    // Raw instructions for the structure scan: no call, end or fold is
    // followed.
    kScanStructure = 7,
};

// Where FetchToken takes its next word. The values are also stored in resume frames, and a popped
// mode above kInlineBeginPending is refused as malformed, so a mode added at the end needs that
// check moved with it.
enum FetchMode : uint32_t {
    kFromStream = 0,
    kFromInjected = 1,
    kEnded = 2,
    kInlineBeginPending = 3,
};

constexpr uint32_t kIdentitySwizzle = 0x3210;
// Declarations of calls through interface pointers, whose length their own
// count gives.
using ILInstructionWords::kOpFunctionTable;
using ILInstructionWords::kOpInterfacePointer;

// Counted while dead code is dropped, so that an endif or endloop belonging to a construct inside
// the dead part does not end it.
bool IsDeadCodeOpener(uint32_t op) {
    return op == IL_OP_IFC || op == IL_OP_IFNZ || op == IL_OP_LOOP || op == IL_OP_IF_LOGICALZ ||
           op == IL_OP_IF_LOGICALNZ || op == IL_OP_WHILELOOP || op == IL_OP_SWITCH || op == IL_OP_FUNC;
}

float AsFloat(uint32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// With a NaN on either side only IL_RELOP_NE holds. An unknown relation gives false, so a constant
// ifc that uses one takes its else arm.
bool Compare(uint32_t relop, float a, float b) {
    switch (relop) {
    case IL_RELOP_NE: return a != b;
    case IL_RELOP_EQ: return a == b;
    case IL_RELOP_GE: return a >= b;
    case IL_RELOP_GT: return a > b;
    case IL_RELOP_LE: return a <= b;
    case IL_RELOP_LT: return a < b;
    default: return false;
    }
}

// Where a look-ahead reader stops.
struct LookAheadFault {};
// Kept apart from LookAheadFault because InliningReachesLimit answers true for this one and false
// for a fault.
struct LookAheadLimit {};

} // namespace

// The delegated constructor runs first, so its check of the stream pointer and word count comes
// before stream[1] is read here. Look-ahead readers use the other constructor directly and leave
// the session's shader type alone.
ILReader::ILReader(FrontEndSession* compiler, const uint32_t* stream, uint32_t wordCount)
    : ILReader(compiler, stream, wordCount, compiler->EnsureArena(CompileSession::kArenaScratch), false, true) {
    ApplyShaderType(stream[1], compiler);
}

ILReader::ILReader(FrontEndSession* compiler, const uint32_t* stream, uint32_t wordCount, Arena* arena, bool lookAhead,
                   bool structuredFlow)
    : compiler_(compiler), arena_(arena), stream_(stream), wordCount_(wordCount), ifStack_(arena_),
      constructStack_(arena_), recordPool_(arena_), savedCounters_(arena_), injected_(arena_), ordinals_(arena_),
      lengths_(arena_), lookAhead_(lookAhead), structuredFlow_(structuredFlow) {
    if (!stream || wordCount < kFirstInstruction) compiler->Fail(CompileSession::kErrorMalformedIL, 0);
    // Popping past the program's own frames ends the stream.
    PushFrame(0, kEnded, kNormal);
}

void ILReader::Malformed() { Fault(CompileSession::kErrorMalformedIL, static_cast<int32_t>(position_)); }

void ILReader::Fault(int32_t code, int32_t value) {
    // The exception unwinds to the reader that started the look-ahead, which decides what the
    // fault means; nothing reaches the session from here.
    if (lookAhead_) throw LookAheadFault{};
    compiler_->Fail(code, value);
}

uint32_t ILReader::InstructionAt(uint32_t start) {
    // Counted as the structure check counts: from 1 after the version, by
    // the raw words, whichever way the reading came to them.
    Arena arena(compiler_);
    ILReader scan(compiler_, stream_, wordCount_, &arena, true, StructuredFlow());
    scan.state_ = kScanStructure;
    // A start at the first instruction needs no fetch and gives 1; a start two instructions
    // further on gives 3. A fault on the way leaves the count at what was reached.
    uint32_t instruction = 1;
    try {
        while (scan.position_ < start && scan.position_ < wordCount_) {
            scan.tokenCount_ = 0;
            scan.insertedCount_ = 0;
            scan.FetchInstruction();
            ++instruction;
        }
    } catch (const LookAheadFault&) {
    }
    return instruction;
}

void ILReader::FunctionFault(int32_t code, uint32_t label, uint32_t start) {
    if (lookAhead_) throw LookAheadFault{};
    // Holds either text with a ten-digit label: the longer one is then 44 characters and a
    // terminator.
    char text[64];
    if (code == CompileSession::kErrorDuplicateFunction)
        std::snprintf(text, sizeof text, "a second function %u", label);
    else
        std::snprintf(text, sizeof text, "a call of function %u, never defined", label);
    compiler_->RefuseMalformedIL(code, text, InstructionAt(start), static_cast<int32_t>(label));
}

void ILReader::RefuseUndefinedCall(uint32_t label) {
    // The calls a kept function's body makes are judged after the whole
    // program is read: the first call of the label is the one named.
    Arena arena(compiler_);
    ILReader scan(compiler_, stream_, wordCount_, &arena, true, StructuredFlow());
    scan.state_ = kScanStructure;
    // When the scan finds no such call, the refusal names the last delivered instruction instead.
    uint32_t start = deliveredStart_;
    try {
        while (scan.position_ < wordCount_) {
            scan.tokenCount_ = 0;
            scan.insertedCount_ = 0;
            const uint32_t at = scan.position_;
            scan.FetchInstruction();
            if (ILToken::ListOpcode(scan.tokens_[0]) == IL_OP_CALL && scan.trailingIndex_ > 0 &&
                static_cast<uint32_t>(scan.trailingIndex_) < scan.tokenCount_ &&
                (scan.tokens_[scan.trailingIndex_] & 0xFFFFu) == label) {
                start = at;
                break;
            }
        }
    } catch (const LookAheadFault&) {
    }
    FunctionFault(CompileSession::kErrorUnknownFunction, label, start);
}

void ILReader::RefuseDelivered(int32_t code, const char* what, int32_t value) {
    RefuseAt(code, what, deliveredStart_, value);
}

void ILReader::RefuseAt(int32_t code, const char* what, uint32_t start, int32_t value) {
    compiler_->RefuseMalformedIL(code, what, InstructionAt(start), value);
}

void ILReader::GiveUpInlining() {
    if (lookAhead_) throw LookAheadLimit{};
    compiler_->RequestRestartWithoutMode(kModeCallInlining);
}

bool ILReader::InliningReachesLimit() {
    // The reading is the compile's own up to here and on: the same stream,
    // mode and flow mark at its start. Its memory goes with it.
    Arena arena(compiler_);
    // The flag is taken as it was at the start because branches met since then may have cleared
    // it, and it decides how early returns and inline markers were handled in the part already
    // read.
    ILReader ahead(compiler_, stream_, wordCount_, &arena, true, structuredAtStart_);
    try {
        while (ahead.Advance()) {
        }
    } catch (const LookAheadLimit&) {
        return true;
    } catch (const LookAheadFault&) {
    }
    // A fault ahead is not the limit, so the compile's own reading carries on with inlining.
    return false;
}

void ILReader::CheckStructure() {
    Arena arena(compiler_);
    ILReader scan(compiler_, stream_, wordCount_, &arena, true, StructuredFlow());
    scan.state_ = kScanStructure;
    try {
        scan.ScanStructure();
    } catch (const LookAheadFault&) {
    } catch (const LookAheadLimit&) {
    }
    // A scan cut short by a malformed instruction leaves structureFault_ null, and then nothing is
    // refused here.
    if (scan.structureFault_)
        compiler_->RefuseMalformedIL(scan.structureCode_, scan.structureFault_, scan.structureFaultAt_,
                                     static_cast<int32_t>(scan.structureFaultAt_));
}

namespace {

enum OpenKind : uint32_t { kOpenIf, kOpenElse, kOpenLoop, kOpenSwitch };

const char* LeftOpen(uint32_t kind) {
    switch (kind) {
    case kOpenLoop: return "a loop never closed";
    case kOpenSwitch: return "a switch never closed";
    default: return "an if never closed";
    }
}

} // namespace

// Walks the raw instructions with a stack of open constructs and stops at the first fault, leaving
// its text, instruction number and code in the structure fields for CheckStructure. The first
// instruction is number 1, which agrees with the count InstructionAt gives.
void ILReader::ScanStructure() {
    using namespace ILToken;
    // Per open construct its kind and the instruction that opened it.
    ArenaVector<uint32_t> open(arena_);
    uint32_t loops = 0;
    uint32_t switches = 0;
    // A function's body is not the main program, whether it comes before
    // the main program, after endmain, or after a main without endmain.
    bool inMain = true;
    bool inFunction = false;
    uint32_t instruction = 0;
    // A closer or else that meets no construct of its own keeps the code
    // the expansion has always given it; the rest are malformed IL.
    auto fault = [&](const char* what, uint32_t at, int32_t code = CompileSession::kErrorMalformedIL) {
        structureFault_ = what;
        structureFaultAt_ = at;
        structureCode_ = code;
    };
    // Entries are pairs with the kind below the instruction number, so the innermost kind is at
    // Size() - 2 and its instruction at Back(). UINT32_MAX equals none of the kinds and stands for
    // nothing open.
    auto top = [&] { return open.Empty() ? UINT32_MAX : open.At(open.Size() - 2); };
    auto push = [&](uint32_t kind) {
        open.PushBack(kind);
        open.PushBack(instruction);
        if (kind == kOpenLoop) ++loops;
        if (kind == kOpenSwitch) ++switches;
    };
    auto pop = [&] {
        open.PopBack();
        uint32_t kind = open.PopBack();
        if (kind == kOpenLoop) --loops;
        if (kind == kOpenSwitch) --switches;
    };
    // A closer that meets another construct than its own.
    auto mismatch = [&](uint32_t want, const char* none, const char* other) {
        uint32_t kind = top();
        // An else has replaced the kind of its if by the time the endif comes, so the endif
        // accepts both.
        bool matches = kind == want || (want == kOpenIf && kind == kOpenElse);
        if (matches) {
            pop();
            return false;
        }
        fault(open.Empty() ? none : other, instruction, CompileSession::kErrorUnsupportedConstruct);
        return true;
    };
    while (position_ < wordCount_) {
        tokenCount_ = 0;
        insertedCount_ = 0;
        FetchInstruction();
        ++instruction;
        uint32_t op = ListOpcode(tokens_[0]);
        if (IsIfOpener(op) || op == IL_OP_LOOP || op == IL_OP_WHILELOOP || op == IL_OP_SWITCH) {
            static_assert(kMaxNesting == 1024, "the refusal names the limit");
            // Each construct takes two entries, so Size() / 2 is the depth; with 1024 constructs
            // open the next opener is refused.
            if (open.Size() / 2 == kMaxNesting) return fault("constructs nested deeper than 1024", instruction);
            push(IsIfOpener(op) ? kOpenIf : op == IL_OP_SWITCH ? kOpenSwitch : kOpenLoop);
            continue;
        }
        switch (op) {
        case IL_OP_ELSE:
            if (top() == kOpenIf) {
                // The kind changes in place and the opening instruction stays. An if at
                // instruction 3 with its else at 5 and no endif is therefore reported at 3, and a
                // second else finds kOpenElse and is refused.
                open.At(open.Size() - 2) = kOpenElse;
                break;
            }
            return fault(top() == kOpenElse ? "a second else of one if" : "an else with no if open", instruction,
                         CompileSession::kErrorUnsupportedConstruct);
        case IL_OP_ENDIF:
            if (mismatch(kOpenIf, "an endif with no if open", "an endif closing a loop or switch")) return;
            break;
        case IL_OP_ENDLOOP:
            if (mismatch(kOpenLoop, "an endloop with no loop open", "an endloop closing an if or switch")) return;
            break;
        case IL_OP_ENDSWITCH:
            if (mismatch(kOpenSwitch, "an endswitch with no switch open", "an endswitch closing an if or loop")) return;
            break;
        // A function's body is read where it is called: its break or
        // continue outside its own loops leaves the caller's.
        case IL_OP_BREAK:
        case IL_OP_BREAKC:
        case IL_OP_BREAK_LOGICALZ:
        case IL_OP_BREAK_LOGICALNZ:
            if (!inFunction && loops == 0 && switches == 0)
                return fault("a break outside any loop or switch", instruction);
            break;
        case IL_OP_CONTINUE:
        case IL_OP_CONTINUEC:
        case IL_OP_CONTINUE_LOGICALZ:
        case IL_OP_CONTINUE_LOGICALNZ:
            if (!inFunction && loops == 0) return fault("a continue outside any loop", instruction);
            break;
        // A return from inside a construct of the main program is ret_dyn:
        // a plain ret there would end the program with its constructs open.
        case IL_OP_RET:
            if (inMain && !inFunction && !open.Empty())
                return fault("a ret inside an if, loop or switch of the main program", instruction);
            break;
        case IL_OP_ENDMAIN:
        case IL_OP_FUNC:
        case IL_OP_ENDFUNC:
        case IL_OP_END:
            // These opcodes bound a body, and a construct may not reach across them. The fault
            // names the instruction that opened the innermost construct still open, not the one
            // that ended the body.
            if (!open.Empty()) return fault(LeftOpen(top()), open.Back());
            if (op == IL_OP_ENDMAIN) inMain = false;
            if (op == IL_OP_FUNC) inFunction = true;
            if (op == IL_OP_ENDFUNC) inFunction = false;
            // Words behind the end are not checked.
            if (op == IL_OP_END) return;
            break;
        default: break;
        }
    }
    // A stream that runs out without an end opcode has not passed the check above.
    if (!open.Empty()) fault(LeftOpen(top()), open.Back());
}

// A look-ahead reader keeps a flag of its own, so a branch it meets does not change the session's
// flag before the compile's own reading gets there.
bool ILReader::StructuredFlow() const { return lookAhead_ ? structuredFlow_ : compiler_->StructuredFlow(); }

void ILReader::MarkUnstructured() {
    if (lookAhead_)
        structuredFlow_ = false;
    else
        compiler_->SetStructuredFlow(false);
}

bool ILReader::InliningOn() const { return (compiler_->Control()->modeFlags & kModeCallInlining) != 0; }

// Tells FetchToken whether endmain may finish the reading or return to a caller. With inlining off
// this still holds until a call has been passed through; from then on function bodies have to be
// delivered after the main program, so endmain must not end the stream.
bool ILReader::InlineCondition() const { return (InliningOn() || !callsPassedThrough_) && !functionBodyMode_; }

// Puts the next word into tokens_[index] and returns false at the end of the program, except where
// the end is itself delivered as an inline_end. The loop runs again when a frame is popped or a
// source runs dry, since neither yields a word. Markers and end-of-body rules apply at index 0
// alone, so an operand word that happens to equal an opcode or the resume marker passes unchanged.
bool ILReader::FetchToken(uint32_t index) {
    if (index >= kBufferWords) Malformed();
    for (;;) {
        uint32_t word = 0;
        synthetic_ = false;
        switch (fetchMode_) {
        case kFromStream:
            if (position_ >= wordCount_) Malformed();
            if (index == 0) tokenStart_ = position_;
            word = stream_[position_++];
            break;
        case kFromInjected:
            if (injected_.Empty()) {
                fetchMode_ = kEnded;
                continue;
            }
            word = injected_.PopBack();
            break;
        case kEnded: tokens_[index] = IL_OP_ENDMAIN; return false;
        default:
            word = IL_OP_INLINE_BEGIN;
            synthetic_ = true;
            break;
        }
        if (fetchMode_ == kInlineBeginPending) {
            fetchMode_ = kFromStream;
        } else if (fetchMode_ == kFromInjected && index == 0 && word == kResumeMarker) {
            // Popped in the reverse of PushFrame: state, fetch mode, then the position relative to
            // kFirstInstruction. A frame saved with offset 40 resumes the stream at
            // kFirstInstruction + 40.
            state_ = injected_.PopBack();
            fetchMode_ = injected_.PopBack();
            position_ = kFirstInstruction + injected_.PopBack();
            if (fetchMode_ > kInlineBeginPending || position_ > wordCount_) Malformed();
            continue;
        }
        tokens_[index] = word;
        if (state_ == kNormal && index == 0) {
            uint32_t op = ILToken::Opcode(word);
            if (op == IL_OP_ENDMAIN && InlineCondition()) {
                // An unstructured program marks the end of an inlined body with inline_end.
                // Switching to the injected words makes the next fetch pop the caller's frame and
                // go on behind the call.
                if (!StructuredFlow() && openCalls_ > 0) {
                    tokens_[0] = IL_OP_INLINE_END;
                    synthetic_ = true;
                    fetchMode_ = kFromInjected;
                    return true;
                }
                fetchMode_ = kEnded;
                return false;
            }
            // A body that runs into its endfunc, the next func or the end without a ret goes back
            // to its caller the same way. With no call open the opcode takes the rules below or is
            // handed on.
            if ((op == IL_OP_ENDFUNC || op == IL_OP_END || op == IL_OP_FUNC) && InlineCondition() &&
                !StructuredFlow() && openCalls_ > 0) {
                tokens_[0] = IL_OP_INLINE_END;
                synthetic_ = true;
                fetchMode_ = kFromInjected;
                return true;
            }
            if (op == IL_OP_END) {
                // A second end (the function region has been read once) ends
                // the stream too, so reading always terminates.
                if (inFunctionRegion_ || !firstFunction_ || !functionsEnd_) {
                    inFunctionRegion_ = true;
                    fetchMode_ = kEnded;
                    return false;
                }
                inFunctionRegion_ = true;
                // The first end sends the reading back to the first function the pre-scan
                // recorded, so bodies stepped over on the way to the main program are read after
                // it.
                position_ = firstFunction_;
                continue;
            }
            // position_ is already past the word just read, hence the + 1. If the last endfunc
            // before the main program ends at 120, reading word 120 makes position_ 121, and the
            // stream ends here instead of entering the main program a second time.
            if (inFunctionRegion_ && !InliningOn() && !functionBodyMode_ && position_ == functionsEnd_ + 1) {
                fetchMode_ = kEnded;
                return false;
            }
        }
        return true;
    }
}

inline uint32_t ILReader::FetchWord() {
    uint32_t index = tokenCount_;
    // A word inside an instruction read from the stream itself is the next
    // one: no token rule applies past the first word, and the operand words
    // are most of what the reader reads.
    if (fetchMode_ == kFromStream && index != 0 && index < kBufferWords && position_ < wordCount_) {
        synthetic_ = false;
        tokens_[index] = stream_[position_++];
        ++tokenCount_;
        return tokens_[index];
    }
    if (!FetchToken(index)) Malformed();
    ++tokenCount_;
    return tokens_[index];
}

void ILReader::SkipWords(uint32_t count) {
    if (fetchMode_ == kFromStream) {
        // Compared with the words remaining, because position_ + count could wrap for a large
        // count taken from the stream.
        if (count > wordCount_ - position_) Malformed();
        position_ += count;
        return;
    }
    // Injected words have to be popped one by one. They all land in the same slot, which stays
    // outside the instruction because tokenCount_ does not move.
    for (uint32_t i = 0; i < count; ++i) {
        if (!FetchToken(tokenCount_)) Malformed();
    }
}

inline void ILReader::Append(uint32_t word) {
    if (tokenCount_ >= kBufferWords) Malformed();
    tokens_[tokenCount_++] = word;
}

// For words the stream does not contain. Advance subtracts insertedCount_ from the token count, so
// lengths_ holds the instruction's length in the stream.
inline void ILReader::InsertWord(uint32_t word) {
    Append(word);
    ++insertedCount_;
}

inline void ILReader::CheckRegisterType(uint32_t type) {
    if (type >= IL_REGTYPE_COUNT || type == 6 || type == 29 || type == 37 || type == 40) Malformed();
}

void ILReader::FetchExtraWords(uint32_t op, uint32_t& extraSources) {
    // This runs at fetch time, so a label or branch clears the structured flag even when it lies
    // in code that a skip state or the dead-code skip then drops.
    if (op >= IL_OP_LABEL && op <= IL_OP_BRANCH_LOGICALNZ) MarkUnstructured();
    if (op == IL_OP_MCALL) Fault(CompileSession::kErrorMacro, static_cast<int32_t>(ILToken::ControlValue(tokens_[0])));
    const ILInstructionWords::Extra extra =
        ILInstructionWords::ReadExtraWords(tokens_[0], [this] { return FetchWord(); });
    if (extra.sampleExtra) sampleExtra_ = true;
    extraSources += extra.sources;
}

// Reads one destination and brings it to the layout its register type needs. An extension or
// modifier word absent from the stream is inserted with a default and its flag set, bit 31 for the
// extension and bit 22 for the modifier. The flags matter beyond this call: a buffer pushed back
// by PushBuffer is parsed again, and without them the inserted words would be taken for the next
// operand.
void ILReader::FetchDestination(uint32_t i) {
    using namespace ILToken;
    dstIndex_[i] = tokenCount_;
    uint32_t at = tokenCount_;
    uint32_t operand = FetchWord();
    uint32_t type = RegisterType(operand);
    CheckRegisterType(type);
    bool scalarSystem = IsScalarSystemRegister(type);
    if (Extended(operand)) {
        FetchWord();
    } else if (type == IL_REGTYPE_TEMP) {
        tokens_[at] |= 1u << 31;
        InsertWord(NegativeNumber(operand) ? 0xFFFFu : 0u);
    } else if (HasModifier(operand) || scalarSystem || DestinationNeedsExtension(type)) {
        tokens_[at] |= 1u << 31;
        InsertWord(0);
    }
    if (HasModifier(operand)) {
        FetchWord();
    } else if (scalarSystem && ILToken::Opcode(tokens_[0]) != IL_OP_DCLPI) {
        tokens_[at] |= 1u << 22;
        InsertWord(1);
    }
    // operand still holds the word as it was read, without the flags set above, so the tail is
    // read by what the stream declares.
    ILInstructionWords::ReadDestinationTail(operand, [this] { return FetchWord(); });
}

// Works as FetchDestination does, but a two-dimensional source has a second operand word with its
// own extension, modifier and tail. The first word decides the number of parts, and srcIndex_
// points at that first word. An inserted source modifier is 0, where a destination's is 1.
void ILReader::FetchSource(uint32_t j) {
    using namespace ILToken;
    srcIndex_[j] = tokenCount_;
    uint32_t first = tokens_[tokenCount_];
    uint32_t parts = 1;
    for (uint32_t part = 0; part < parts; ++part) {
        uint32_t at = tokenCount_;
        uint32_t operand = FetchWord();
        if (part == 0) {
            first = operand;
            parts = TwoDimensional(first) ? 2 : 1;
        }
        uint32_t type = RegisterType(operand);
        CheckRegisterType(type);
        bool scalarSystem = IsScalarSystemRegister(type);
        if (Extended(operand)) {
            FetchWord();
        } else if (type == IL_REGTYPE_TEMP) {
            tokens_[at] |= 1u << 31;
            InsertWord(NegativeNumber(operand) ? 0xFFFFu : 0u);
        } else if (HasModifier(operand) || scalarSystem || SourceNeedsExtension(type) ||
                   (type == IL_REGTYPE_IMMED_CONST_BUFF && Relative(operand) == 2)) {
            tokens_[at] |= 1u << 31;
            InsertWord(0);
        }
        if (HasModifier(operand)) {
            FetchWord();
        } else if (scalarSystem) {
            tokens_[at] |= 1u << 22;
            InsertWord(0);
        }
        ILInstructionWords::ReadSourceTail(operand, [this] { return FetchWord(); });
    }
}

bool ILReader::FetchInstruction() {
    sampleExtra_ = false;
    returnSeen_ = false;
    if (!FetchToken(0)) {
        ++deliveredCount_;
        return false;
    }
    tokenCount_ = 1;
    uint32_t op = ILToken::Opcode(tokens_[0]);
    // Kept now because later fetches reset synthetic_. Opcodes from IL_OP_LAST up belong to the
    // reader itself: they are accepted when FetchToken made them and malformed when the stream
    // contains them.
    bool made = synthetic_;
    if (!ILOpcodeTable::Exists(op) || (op >= IL_OP_LAST && !made)) Malformed();
    const ILOpcodeInfo& info = ILOpcodeTable::Info(op);
    trailingCount_ = static_cast<int32_t>(info.Trailing());
    if (op == IL_OP_DCL_CB && ILToken::Bit(tokens_[0], 31)) {
        // The data behind this form may be longer than the token buffer, so it is stepped over.
        // The delivered instruction has three words, the opcode, the count and the stream position
        // of the count word, and the last of them is how the data can be found again.
        uint32_t countAt = position_;
        uint32_t count = FetchWord();
        SkipWords(count);
        Append(countAt);
        dstCount_ = 0;
        srcCount_ = 0;
        trailingIndex_ = 2;
        trailingCount_ = 1;
        return true;
    }
    if (op == kOpFunctionTable || op == kOpInterfacePointer) {
        // Counted lists (an interface pointer's after its two sizes): the
        // whole list is the instruction's trailing words, so a scan of
        // the stream steps over it as the delivery does.
        if (op == kOpInterfacePointer) {
            FetchWord();
            FetchWord();
        }
        const uint32_t count = FetchWord();
        if (count > kBufferWords - tokenCount_) Malformed();
        for (uint32_t i = 0; i < count; ++i) FetchWord();
        dstCount_ = 0;
        srcCount_ = 0;
        trailingIndex_ = 1;
        trailingCount_ = static_cast<int32_t>(tokenCount_) - 1;
        return true;
    }
    uint32_t extraSources = 0;
    FetchExtraWords(op, extraSources);
    dstCount_ = ILInstructionWords::DestinationCount(tokens_[0]);
    srcCount_ = ILInstructionWords::SourceCount(tokens_[0], extraSources);
    trailingCount_ = static_cast<int32_t>(ILInstructionWords::TrailingCount(tokens_[0]));
    // Operands beyond the reader's operand slots cannot be delivered.
    if (dstCount_ > kMaxOperands) Malformed();
    for (uint32_t i = 0; i < dstCount_; ++i) FetchDestination(i);
    for (uint32_t i = 0; i < dstCount_; ++i) {
        // A destination can call for one more source, which shows only once its words are read.
        // The sources follow the destinations in the stream, so the count has to be final before
        // the first source is fetched.
        if (ILInstructionWords::AddsSource(tokens_[0], tokens_[dstIndex_[i]])) ++srcCount_;
    }
    if (srcCount_ > kMaxOperands) Malformed();
    for (uint32_t j = 0; j < srcCount_; ++j) FetchSource(j);
    trailingIndex_ = static_cast<int32_t>(tokenCount_);
    for (int32_t k = 0; k < trailingCount_; ++k) FetchWord();
    if (op == IL_OP_COMMENT) {
        const uint32_t length = ILInstructionWords::CommentLength(tokens_[trailingIndex_]);
        SkipWords(length);
        // The text has been stepped over, whatever its length, and is replaced by a length of 1
        // and a single zero word, which keeps a long comment from overrunning the token buffer.
        tokens_[trailingIndex_] = 1;
        Append(0);
    }
    return true;
}

// Saves where reading goes on once the words above it are used up. As injected_ is a stack, the
// frame is pushed before the words that are to be read first.
void ILReader::PushFrame(uint32_t p, uint32_t fetchMode, uint32_t state) {
    injected_.PushBack(p);
    injected_.PushBack(fetchMode);
    injected_.PushBack(state);
    injected_.PushBack(kResumeMarker);
}

void ILReader::PushBuffer() {
    // Pushed from the last word to the first, so tokens_[0] is popped first.
    for (uint32_t i = tokenCount_; i-- > 0;) injected_.PushBack(tokens_[i]);
    fetchMode_ = kFromInjected;
}

// Replaces a conditional instruction by guard, inner and endif, and has the result read again. A
// breakc on a and b becomes ifc a, b, then break, then endif, with the operands left where they
// are. The words after the endif stand in the order FetchToken pops a frame. Because the ifc goes
// through Dispatch like any other, one that is false for constant operands is folded, and the
// break and endif vanish with it.
void ILReader::RewriteAsGuarded(uint32_t guard, uint32_t inner, uint32_t p) {
    // Read before PushBuffer switches fetchMode_ to the injected words; the frame has to hold the
    // mode that was in force before the rewrite.
    uint32_t mode = fetchMode_;
    uint32_t state = state_;
    SetOpcode(guard);
    Append(inner);
    Append(IL_OP_ENDIF);
    Append(kResumeMarker);
    Append(state);
    Append(mode);
    Append(p);
    PushBuffer();
}

void ILReader::RewriteAsGuardedCall(uint32_t guard, uint32_t label, uint32_t p) {
    uint32_t mode = fetchMode_;
    uint32_t state = state_;
    SetOpcode(guard);
    Append(IL_OP_CALL);
    Append(label);
    Append(IL_OP_ENDIF);
    Append(kResumeMarker);
    Append(state);
    Append(mode);
    Append(p);
    PushBuffer();
}

// The break is fetched next and runs through Break like one from the stream; after it reading
// resumes at p in the present mode and state.
void ILReader::AppendBreak(uint32_t p) {
    PushFrame(p, fetchMode_, state_);
    injected_.PushBack(IL_OP_BREAK);
    fetchMode_ = kFromInjected;
}

void ILReader::SetSingleTrailing(uint32_t value) {
    tokens_[1] = value;
    tokenCount_ = 2;
    trailingIndex_ = 1;
    trailingCount_ = 1;
    dstCount_ = 0;
    srcCount_ = 0;
}

void ILReader::AddBoolConstant(int32_t number, bool value) {
    auto* record = static_cast<BoolConstant*>(arena_->Alloc(sizeof(BoolConstant)));
    *record = BoolConstant{number, value, nullptr};
    *boolTail_ = record;
    boolTail_ = &record->next;
}

// Records are added at the tail and looked up from the head, so of two definitions of one number
// the earlier is found. The words are reinterpreted, not converted: 0x3F800000 becomes 1.0.
void ILReader::AddFloatConstant(int32_t number, const uint32_t* words) {
    auto* record = static_cast<FloatConstant*>(arena_->Alloc(sizeof(FloatConstant)));
    record->number = number;
    for (int i = 0; i < 4; ++i) record->value[i] = AsFloat(words[i]);
    record->next = nullptr;
    *floatTail_ = record;
    floatTail_ = &record->next;
}

void ILReader::AddIntConstant(int32_t number, const uint32_t* words) {
    auto* record = static_cast<IntConstant*>(arena_->Alloc(sizeof(IntConstant)));
    record->number = number;
    for (int i = 0; i < 4; ++i) record->value[i] = static_cast<int32_t>(words[i]);
    record->next = nullptr;
    *intTail_ = record;
    intTail_ = &record->next;
}

// out is left untouched when the number has no definition, so the result must be tested before out
// is used.
bool ILReader::DefinedIntConstant(int32_t number, uint32_t out[4]) const {
    for (const IntConstant* c = intConstants_; c != nullptr; c = c->next) {
        if (c->number != number) continue;
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint32_t>(c->value[i]);
        return true;
    }
    return false;
}

// Works out the value of a constant source with its modifier, or returns false when it cannot,
// which leaves the if in the program. The steps apply in a fixed order. With bits 16, 17, 18 and
// 20 and the negate flag set, 0.75 becomes 0.25, then -0.25, then -0.5, then 0.5 by the absolute
// value, and finally -0.5.
bool ILReader::EvaluateLiteralSource(uint32_t sourceIndex, float out[4]) const {
    using namespace ILToken;
    const uint32_t* operand = tokens_ + srcIndex_[sourceIndex];
    uint32_t extension = Extended(operand[0]) ? operand[1] : 0;
    int32_t number = RegisterNumberPlain(operand[0], extension);
    uint32_t modifier = kIdentitySwizzle;
    if (HasModifier(operand[0])) modifier = operand[Extended(operand[0]) ? 2 : 1];
    const FloatConstant* constant = floatConstants_;
    while (constant && constant->number != number) constant = constant->next;
    if (!constant) return false;
    float v[4];
    for (unsigned c = 0; c < 4; ++c) {
        uint32_t select = Select(modifier, c);
        // Selectors 0 to 3 pick a component, 4 gives 0.0 and 5 gives 1.0. A higher one is not
        // evaluated.
        if (select >= 6) return false;
        v[c] = select < 4 ? constant->value[select] : (select == 4 ? 0.0f : 1.0f);
        if (Bit(modifier, 16)) v[c] = 1.0f - v[c];
        if (Bit(modifier, 17)) v[c] = v[c] - 0.5f;
        if (Bit(modifier, 18)) v[c] = 2.0f * v[c];
        // The sign step maps NaN to 1.0 and keeps zero at 0.0.
        if (Bit(modifier, 19)) v[c] = std::isnan(v[c]) ? 1.0f : (v[c] > 0.0f ? 1.0f : (v[c] < 0.0f ? -1.0f : 0.0f));
    }
    uint32_t divide = DivideComponent(modifier);
    if (divide == 4) return false;
    if (divide != 0) {
        // Copied before the loop because the divisor is itself one of the components being
        // divided: {2, 4, 6, 2} divided by component 3 gives {1, 2, 3, 1}.
        float divisor = divide <= 3 ? v[divide] : 1.0f;
        for (float& value : v) value = value / divisor;
    }
    for (unsigned c = 0; c < 4; ++c) {
        if (Bit(modifier, 20)) v[c] = std::fabs(v[c]);
        if (Negate(modifier, c)) v[c] = -v[c];
        out[c] = v[c];
    }
    return true;
}

ILReader::ConstructRecord* ILReader::NewConstructRecord(uint32_t kind) {
    // Popped records are reused, so a program with many short constructs does not keep taking
    // arena memory. The whole record is overwritten, which leaves nothing of the earlier
    // construct.
    ConstructRecord* record = recordPool_.Empty()
                                  ? static_cast<ConstructRecord*>(arena_->Alloc(sizeof(ConstructRecord)))
                                  : recordPool_.PopBack();
    *record = ConstructRecord{kind, false, 0, 0, 0, false};
    return record;
}

void ILReader::PushConstruct(uint32_t kind) { constructStack_.PushBack(NewConstructRecord(kind)); }

void ILReader::PopConstruct() {
    if (constructStack_.Empty()) return;
    recordPool_.PushBack(constructStack_.PopBack());
}

ILReader::ConstructRecord* ILReader::Innermost() const {
    return constructStack_.Empty() ? nullptr : constructStack_.At(constructStack_.Size() - 1);
}

uint32_t ILReader::InnermostConstruct() const {
    const ConstructRecord* record = Innermost();
    return record ? record->kind : kNoConstruct;
}

void ILReader::PopCallRecord() {
    if (openCalls_ > 0) --openCalls_;
    --inlineDepth_;
}

// Gives the instruction ending at offset p a number and remembers it. An offset without one takes
// the nearest lower numbered offset plus one: if offset 10 has 5 and nothing between is numbered,
// offset 14 gets 6. With no numbered offset below it, the result is 3.
uint32_t ILReader::InstructionOrdinal(uint32_t p) {
    if (ordinals_[p] != 0) return ordinals_[p];
    for (uint32_t q = p; q-- > 1;) {
        if (ordinals_[q] != 0) {
            ordinals_[p] = ordinals_[q] + 1;
            return ordinals_[p];
        }
    }
    ordinals_[p] = 3;
    return 3;
}

// ifStack_ holds one entry per open if: 0 for an if kept in the program, 1 for one folded to true
// and 2 for one folded to false. caseIfs counts the kept ifs inside the innermost construct, and
// Break uses it to tell a conditional break from one that ends its case.
void ILReader::OpenDynamicIf() {
    ifStack_.PushBack(0);
    ++openIfs_;
    if (ConstructRecord* record = Innermost()) ++record->caseIfs;
}

// Drops an ifc whose operands are both defined float constants, comparing their first components
// alone. A true result leaves the following arm to be read as plain code; a false one skips to the
// else or endif. Anything that cannot be evaluated stays a run-time if.
ILReader::Action ILReader::FoldIfc() {
    using namespace ILToken;
    float a[4];
    float b[4];
    bool constant = RegisterType(tokens_[srcIndex_[0]]) == IL_REGTYPE_CONST_FLOAT &&
                    RegisterType(tokens_[srcIndex_[1]]) == IL_REGTYPE_CONST_FLOAT && EvaluateLiteralSource(0, a) &&
                    EvaluateLiteralSource(1, b);
    if (!constant) {
        OpenDynamicIf();
        return kDeliver;
    }
    if (Compare(Relop(tokens_[0]), a[0], b[0])) {
        ifStack_.PushBack(1);
    } else {
        ifStack_.PushBack(2);
        state_ = kSkipFalseIf;
    }
    return kDrop;
}

ILReader::Action ILReader::FoldIfnz() {
    using namespace ILToken;
    const uint32_t* operand = tokens_ + srcIndex_[0];
    int32_t number = RegisterNumberPlain(operand[0], Extended(operand[0]) ? operand[1] : 0);
    const BoolConstant* constant = boolConstants_;
    while (constant && constant->number != number) constant = constant->next;
    if (!constant) {
        OpenDynamicIf();
        return kDeliver;
    }
    if (constant->value) {
        ifStack_.PushBack(1);
    } else {
        ifStack_.PushBack(2);
        state_ = kSkipFalseIf;
    }
    return kDrop;
}

// What a break becomes depends on the innermost construct. In a loop, or with no construct open,
// it is delivered and the code behind it is dead. In a switch it may end the case, turn into
// switch_break under a run-time if, or vanish where no case is open.
ILReader::Action ILReader::Break(uint32_t) {
    ConstructRecord* record = Innermost();
    if (!record || record->kind == IL_OP_LOOP || record->kind == IL_OP_WHILELOOP) {
        skipDeadCode_ = true;
        return kDeliver;
    }
    if (record->kind != IL_OP_SWITCH) return kDeliver;
    if (record->caseIfs > 0) {
        SetOpcode(IL_OP_SWITCH_BREAK);
        return kDeliver;
    }
    // The default is replayed last, just before the endswitch, so its break needs no instruction:
    // the rest up to the endswitch is dropped.
    if (record->replayingDefault) {
        SaveState();
        state_ = kSkipToEndSwitch;
        return kDrop;
    }
    if (record->inCase) {
        // Up to the next label no lanes run: a transfer there handed on
        // would take the lanes of the labels after it.
        record->inCase = false;
        skipDeadCode_ = true;
        return kDeliver;
    }
    return kDrop;
}

ILReader::Action ILReader::Continue(uint32_t p) {
    ConstructRecord* record = Innermost();
    // Before the switch's first label no lanes run: the continue there
    // is dead code, as a break there is. (After a case's break the
    // reader skips to the next label.)
    if (record && record->kind == IL_OP_SWITCH && record->caseIfs == 0 && !record->inCase && !record->replayingDefault)
        return kDrop;
    // The continue ends the current case as well as the loop pass. It is delivered first, then an
    // injected break closes the case through Break, and the frame below resumes in
    // kSkipAfterContinue, which drops instructions up to the next label or endswitch. SaveState
    // here pairs with the RestoreState in Advance at that point.
    if (record && record->kind == IL_OP_SWITCH && record->caseIfs == 0) {
        SaveState();
        if (record->replayingDefault) {
            state_ = kSkipToEndSwitch;
        } else {
            PushFrame(p, kFromStream, kSkipAfterContinue);
            injected_.PushBack(IL_OP_BREAK);
            fetchMode_ = kFromInjected;
        }
        return kDeliver;
    }
    skipDeadCode_ = true;
    return kDeliver;
}

// Inlines a call by moving the reading into the function's body, with a frame left behind that
// leads back to the instruction after the call. HandleReturn undoes what is set up here, so the
// two have to be changed together.
ILReader::Action ILReader::Call(uint32_t p) {
    // A call at the depth limit is dropped, so a function that calls itself does not expand for
    // ever.
    if (inlineDepth_ >= kMaxInlineDepth) return kDrop;
    if (!InliningOn() || functionBodyMode_) {
        callsPassedThrough_ = true;
        return kDeliver;
    }
    // Function labels are 16-bit, as the pre-scan records them.
    uint32_t label = tokens_[trailingIndex_] & 0xFFFFu;
    PushFrame(p, fetchMode_, state_);
    ++inlineDepth_;
    // Saved as early return, loops, ifs, and popped in the opposite order by HandleReturn. The
    // counters then start at zero because EarlyReturn judges nesting within the current function,
    // not within its callers.
    savedCounters_.PushBack(earlyReturn_ ? 1 : 0);
    savedCounters_.PushBack(static_cast<uint32_t>(openLoops_));
    savedCounters_.PushBack(static_cast<uint32_t>(openIfs_));
    earlyReturn_ = false;
    openLoops_ = 0;
    openIfs_ = 0;
    // The pre-scan below moves tokenStart_, so the position of the call is kept for the refusal of
    // an unknown label.
    callStart_ = tokenStart_;
    if (functionTable_) {
        FunctionEntry key{label, 0};
        auto* entry = static_cast<FunctionEntry*>(functionTable_->Find(&key));
        if (!entry) FunctionFault(CompileSession::kErrorUnknownFunction, label, tokenStart_);
        state_ = kNormal;
        position_ = entry->bodyStart;
    } else {
        // Without a table yet, the whole program is scanned once for its functions. PreScan goes
        // on in the wanted body when it reaches the end, and later calls find the table filled.
        state_ = kPreScan;
        searching_ = true;
        wantedLabel_ = label;
        wantedBody_ = 0;
        scanOrdinal_ = 2;
        endmainSeen_ = false;
        position_ = kFirstInstruction;
    }
    ++openCalls_;
    fetchMode_ = (!StructuredFlow() && state_ == kNormal) ? kInlineBeginPending : kFromStream;
    // The call's own record hides the caller's constructs, so a break or case in the body is not
    // matched against a switch around the call.
    PushConstruct(IL_OP_CALL);
    // The depth limit does not bound the total. Ten bodies in a chain, each calling the next
    // twice, expand to 2 + 4 + ... + 1024 = 2046 calls at a depth of 10.
    ++inlinedCalls_;
    if (inlinedCalls_ > kMaxInlinedCalls) GiveUpInlining();
    return kDrop;
}

ILReader::Action ILReader::GuardedCall(uint32_t guard, uint32_t p) {
    if (inlineDepth_ >= kMaxInlineDepth) return kDrop;
    // The label is the call's last word. It is taken off before the opcode changes, because the if
    // that takes over the operands has no label, and is put back behind the injected call.
    uint32_t label = tokens_[--tokenCount_];
    RewriteAsGuardedCall(guard, label, p);
    return kDrop;
}

// Unwinds one inlined function and returns true when the return itself need not be delivered,
// since the caller's code simply follows. It returns false when an instruction has to go out: the
// plain ret of a program whose calls are kept, or an endfunc that closes a body with early returns
// in it.
bool ILReader::HandleReturn() {
    if (inHullPhase_ && inlineDepth_ == 0) {
        if (!earlyReturn_) return true;
        SetOpcode(IL_OP_ENDFUNC);
        SetSingleTrailing(0);
        earlyReturn_ = false;
        return false;
    }
    if (!InliningOn() || functionBodyMode_) return false;
    bool returnedEarly = earlyReturn_;
    --inlineDepth_;
    // The main program's own ret takes the depth from 0 to -1 and has no saved counters, so they
    // are cleared instead.
    if (inlineDepth_ >= 0 && savedCounters_.Size() >= 3) {
        openIfs_ = static_cast<int32_t>(savedCounters_.PopBack());
        openLoops_ = static_cast<int32_t>(savedCounters_.PopBack());
        earlyReturn_ = savedCounters_.PopBack() == 1;
    } else {
        openIfs_ = 0;
        openLoops_ = 0;
        earlyReturn_ = false;
    }
    if (InnermostConstruct() == IL_OP_CALL) PopConstruct();
    // Structured programs get no inline_end through which the consumer would
    // drop the call's record; without this the trace would grow with every
    // inlined call of the stage.
    if (StructuredFlow() && openCalls_ > 0) --openCalls_;
    // The next fetch pops the caller's frame. For the main program that is the frame the
    // constructor pushed, and the stream ends.
    fetchMode_ = kFromInjected;
    if (!returnedEarly) return true;
    SetOpcode(IL_OP_ENDFUNC);
    // The depth was lowered above, so adding 1 gives the depth of the function just left. A
    // ret_dyn at depth 2 carries 2, and the endfunc closing that body carries 1 + 1 = 2, which
    // ties the two together.
    SetSingleTrailing(static_cast<uint32_t>(inlineDepth_ + 1));
    return false;
}

// Handles a return that may leave some lanes running. In a structured program one nested in a kept
// if, a loop or a case stays a ret_dyn and marks the function with earlyReturn_, so that
// HandleReturn later delivers an endfunc. One outside such nesting is an ordinary return.
ILReader::Action ILReader::EarlyReturn(uint32_t p) {
    if (!StructuredFlow()) return kDeliver;
    ConstructRecord* record = Innermost();
    bool inSwitchCase = record && record->kind == IL_OP_SWITCH && record->caseIfs == 0;
    bool suspended = inlineDepth_ > 0 && (!InliningOn() || functionBodyMode_);
    bool nested = openIfs_ > 0 || openLoops_ > 0 || inSwitchCase;
    if (suspended && !nested) {
        SetOpcode(IL_OP_RET);
        openIfs_ = 0;
        openLoops_ = 0;
        earlyReturn_ = false;
        returnSeen_ = true;
        return kDeliver;
    }
    if (nested) {
        SetSingleTrailing(static_cast<uint32_t>(inlineDepth_));
        earlyReturn_ = true;
        if (!inSwitchCase) {
            skipDeadCode_ = true;
        } else if (record->replayingDefault) {
            SaveState();
            state_ = kSkipToEndSwitch;
        } else {
            // The ret_dyn leaves the case open, so a break follows it to close the case before the
            // next label is read.
            AppendBreak(p);
        }
        returnSeen_ = true;
        return kDeliver;
    }
    if (HandleReturn()) return kDrop;
    returnSeen_ = true;
    return kDeliver;
}

// Gives each case a body of its own by reading shared code more than once. For case 1: A, case 2:
// B, break, case 3: C, the second label is met inside case 1, so it is remembered and dropped and
// B is read as part of case 1. After the break, the label of case 3 sends the reading back, case 2
// with B and its break is delivered, and then case 3.
ILReader::Action ILReader::Case(uint32_t start) {
    ConstructRecord* record = Innermost();
    if (!record || record->kind != IL_OP_SWITCH) return kDeliver;
    if (record->replayingDefault) return kDrop;
    if (record->inCase) {
        // The first label passed is the one kept. Labels after it are met again during its replay
        // and become pending in their turn.
        if (!record->pendingCase) record->pendingCase = start;
        return kDrop;
    }
    if (record->pendingCase) {
        // The remembered label is read again and now delivered, because no case is open and
        // nothing is pending. The label that led here is dropped and comes up again later.
        position_ = record->pendingCase;
        fetchMode_ = kFromStream;
        record->pendingCase = 0;
        return kDrop;
    }
    record->inCase = true;
    return kDeliver;
}

// The default is delivered after all the cases, so outside a case its body is skipped for now and
// its position kept for EndSwitch. When a case falls through into it, the label is dropped and the
// body is read as part of that case.
ILReader::Action ILReader::Default(uint32_t p, uint32_t start) {
    InstructionOrdinal(p);
    ConstructRecord* record = Innermost();
    if (!record || record->kind != IL_OP_SWITCH) return kDeliver;
    record->defaultPos = start;
    if (record->replayingDefault) return kDeliver;
    if (!record->inCase) {
        SaveState();
        state_ = kSkipDefault;
    }
    return kDrop;
}

// Meets the same endswitch several times and delivers it at the last. Each earlier time it does
// one outstanding thing and sends the reading elsewhere: replay a pending case, close a case left
// without a break, then replay the default. The construct is popped once none of these is left.
ILReader::Action ILReader::EndSwitch(uint32_t start) {
    ConstructRecord* record = Innermost();
    if (!record || record->kind != IL_OP_SWITCH) return kDeliver;
    if (record->pendingCase) {
        uint32_t pending = record->pendingCase;
        record->pendingCase = 0;
        if (record->inCase) {
            // The open case is closed by the injected break first, and the frame then leads back
            // to the pending label. Frames hold offsets from kFirstInstruction, hence the
            // subtraction.
            PushFrame(pending - kFirstInstruction, kFromStream, kNormal);
            injected_.PushBack(IL_OP_BREAK);
            fetchMode_ = kFromInjected;
        } else {
            position_ = pending;
            fetchMode_ = kFromStream;
        }
        return kDrop;
    }
    if (record->inCase) {
        // The last case gets the break it lacks, and the frame brings the endswitch up again.
        PushFrame(start - kFirstInstruction, kFromStream, kNormal);
        injected_.PushBack(IL_OP_BREAK);
        fetchMode_ = kFromInjected;
        return kDrop;
    }
    if (record->replayingDefault || !record->defaultPos) {
        PopConstruct();
        return kDeliver;
    }
    position_ = record->defaultPos;
    fetchMode_ = kFromStream;
    record->replayingDefault = true;
    return kDrop;
}

// Consumes instructions up to the end opcode and records each function's label with the position
// just behind its func. It runs for two reasons: Dispatch met a func before any table existed, or
// Call wants a body it cannot look up yet. searching_ tells them apart and decides where reading
// goes on.
ILReader::Action ILReader::PreScan(uint32_t p, uint32_t start) {
    uint32_t op = ILToken::ListOpcode(tokens_[0]);
    uint32_t ordinal = scanOrdinal_++;
    if (op == IL_OP_FUNC) {
        if (!functionTable_) {
            functionTable_ = arena_->New<ArenaHashSet>();
            functionTable_->Init(
                arena_,
                [](const void* element, const void* key) {
                    return static_cast<int32_t>(static_cast<const FunctionEntry*>(element)->label -
                                                static_cast<const FunctionEntry*>(key)->label);
                },
                [](const void* key) { return static_cast<int32_t>(static_cast<const FunctionEntry*>(key)->label); },
                256);
        }
        uint32_t label = tokens_[trailingIndex_] & 0xFFFFu;
        FunctionEntry key{label, 0};
        if (functionTable_->Find(&key)) FunctionFault(CompileSession::kErrorDuplicateFunction, label, tokenStart_);
        auto* entry = static_cast<FunctionEntry*>(arena_->Alloc(sizeof(FunctionEntry)));
        *entry = FunctionEntry{label, position_};
        functionTable_->Insert(entry);
        ordinals_[p] = ordinal;
        if (searching_ && label == wantedLabel_) wantedBody_ = position_;
        if (!searching_ && !firstFunction_) firstFunction_ = start;
    } else if (op == IL_OP_ENDFUNC && !endmainSeen_ && !searching_) {
        ordinals_[p] = ordinal + 1;
        // Each endfunc before endmain moves this on, so it finally stands behind the last function
        // that precedes the main program.
        functionsEnd_ = position_;
    } else if (op == IL_OP_ENDMAIN) {
        endmainSeen_ = true;
    } else if (op == IL_OP_END) {
        state_ = kNormal;
        fetchMode_ = StructuredFlow() ? kFromStream : kInlineBeginPending;
        if (searching_) {
            searching_ = false;
            if (!wantedBody_) FunctionFault(CompileSession::kErrorUnknownFunction, wantedLabel_, callStart_);
            position_ = wantedBody_;
        } else {
            if (!functionsEnd_) {
                if (lookAhead_) throw LookAheadFault{};
                compiler_->RefuseMalformedIL(CompileSession::kErrorMalformedIL,
                                             "a function never closed before the end", InstructionAt(tokenStart_),
                                             static_cast<int32_t>(position_));
            }
            // Reading goes on behind those functions; their bodies are reached through calls or
            // after the first end.
            position_ = functionsEnd_;
        }
    }
    return kDrop;
}

// Acts on one instruction in the normal state and answers whether Advance hands it out. Dropping
// covers both an instruction that disappears and one that has been rewritten onto injected_ or has
// moved the reading, where the next fetch supplies what takes its place.
ILReader::Action ILReader::Dispatch(uint32_t p, uint32_t start) {
    using namespace ILToken;
    uint32_t op = ILToken::Opcode(tokens_[0]);
    switch (op) {
    case IL_OP_BREAK: return Break(p);
    case IL_OP_BREAKC: RewriteAsGuarded(IL_OP_IFC, IL_OP_BREAK, p); return kDrop;
    case IL_OP_CALL: return Call(p);
    case IL_OP_CALLNZ: return GuardedCall(IL_OP_IFNZ, p);
    // A call through an interface pointer is never inlined: its functions'
    // bodies are read after the main program, as a kept call's are.
    case IL_OP_FCALL:
        if (!InliningOn()) callsPassedThrough_ = true;
        return kDeliver;
    case IL_OP_COMMENT: InstructionOrdinal(p); return kDrop;
    case IL_OP_CONTINUE: return Continue(p);
    case IL_OP_DEF: {
        const uint32_t* operand = tokens_ + dstIndex_[0];
        int32_t number = RegisterNumberPlain(operand[0], Extended(operand[0]) ? operand[1] : 0);
        uint32_t type = RegisterType(operand[0]);
        if (type == IL_REGTYPE_CONST_FLOAT)
            AddFloatConstant(number, tokens_ + trailingIndex_);
        else if (type == IL_REGTYPE_CONST_INT)
            AddIntConstant(number, tokens_ + trailingIndex_);
        return kDeliver;
    }
    case IL_OP_DEFB: {
        const uint32_t* operand = tokens_ + dstIndex_[0];
        AddBoolConstant(RegisterNumberPlain(operand[0], Extended(operand[0]) ? operand[1] : 0),
                        tokens_[trailingIndex_] != 0);
        return kDeliver;
    }
    case IL_OP_ELSE:
        // The if was folded to true and its arm has been read, so the else arm is skipped up to
        // the endif.
        if (!ifStack_.Empty() && ifStack_.Back() == 1) {
            state_ = kSkipElse;
            return kDrop;
        }
        return kDeliver;
    case IL_OP_ENDIF:
        // A folded if was never delivered, so its endif is dropped too, and the counters raised by
        // OpenDynamicIf are lowered for kept ifs alone.
        if (ifStack_.PopBack() != 0) return kDrop;
        --openIfs_;
        if (ConstructRecord* record = Innermost()) --record->caseIfs;
        return kDeliver;
    case IL_OP_ENDLOOP:
        PopConstruct();
        --openLoops_;
        return kDeliver;
    case IL_OP_FUNC:
        if (functionTable_ || functionBodyMode_ || callsPassedThrough_) return kDeliver;
        // The first func met starts the pre-scan from the beginning of the program. It leaves a
        // table behind, so the scan does not start again and a later func is delivered.
        position_ = kFirstInstruction;
        scanOrdinal_ = 2;
        searching_ = false;
        endmainSeen_ = false;
        state_ = kPreScan;
        fetchMode_ = kFromStream;
        return kDrop;
    case IL_OP_IFC: return FoldIfc();
    case IL_OP_IFNZ: return FoldIfnz();
    case IL_OP_LOOP:
    case IL_OP_WHILELOOP:
        ++openLoops_;
        PushConstruct(op);
        return kDeliver;
    case IL_OP_SWITCH: PushConstruct(op); return kDeliver;
    case IL_OP_RET:
        bodyEnd_ = false;
        if (HandleReturn()) return kDrop;
        returnSeen_ = true;
        return kDeliver;
    case IL_OP_BREAK_LOGICALZ: RewriteAsGuarded(IL_OP_IF_LOGICALZ, IL_OP_BREAK, p); return kDrop;
    case IL_OP_BREAK_LOGICALNZ: RewriteAsGuarded(IL_OP_IF_LOGICALNZ, IL_OP_BREAK, p); return kDrop;
    case IL_OP_CALL_LOGICALZ: return GuardedCall(IL_OP_IF_LOGICALZ, p);
    case IL_OP_CALL_LOGICALNZ: return GuardedCall(IL_OP_IF_LOGICALNZ, p);
    case IL_OP_CASE: return Case(start);
    case IL_OP_DEFAULT: return Default(p, start);
    case IL_OP_ENDSWITCH: return EndSwitch(start);
    case IL_OP_ENDFUNC:
        // The end of a body takes the same path as a ret; bodyEnd_ keeps the two apart.
        SetOpcode(IL_OP_RET);
        bodyEnd_ = true;
        return HandleReturn() ? kDrop : kDeliver;
    case IL_OP_IF_LOGICALZ:
    case IL_OP_IF_LOGICALNZ: OpenDynamicIf(); return kDeliver;
    case IL_OP_RET_DYN: return EarlyReturn(p);
    case IL_OP_RET_LOGICALZ: RewriteAsGuarded(IL_OP_IF_LOGICALZ, IL_OP_RET_DYN, p); return kDrop;
    case IL_OP_RET_LOGICALNZ: RewriteAsGuarded(IL_OP_IF_LOGICALNZ, IL_OP_RET_DYN, p); return kDrop;
    case IL_OP_HS_CP_PHASE:
    case IL_OP_HS_FORK_PHASE:
    case IL_OP_HS_JOIN_PHASE:
        inHullPhase_ = true;
        phaseOpcode_ = op;
        phaseInstances_ = ControlValue(tokens_[0]);
        return kDeliver;
    case IL_OP_ENDPHASE:
        // The word behind the endphase is looked at but not consumed, so it is still read as the
        // start of the next instruction. At the end of the stream 0 is used.
        tokens_[1] = position_ < wordCount_ ? stream_[position_] : 0;
        if (tokenCount_ < 2) tokenCount_ = 2;
        inHullPhase_ = false;
        return kDeliver;
    case IL_OP_DCL_FUNCTION_BODY: functionBodyMode_ = true; return kDeliver;
    default: return kDeliver;
    }
}

// Reads until an instruction is to be delivered and returns false at the end of the program. The
// nesting counts can be local because no instruction is delivered in the middle of a skip, so each
// skip starts and finishes within one call.
bool ILReader::Advance() {
    int32_t skipNesting = 0;
    int32_t deadNesting = 0;
    if (!started_) {
        // Another reader of the stage (the hull prescan's) may have read
        // the program before this one starts.
        started_ = true;
        structuredAtStart_ = StructuredFlow();
    }
    for (;;) {
        tokenCount_ = 0;
        insertedCount_ = 0;
        uint32_t start = position_;
        bool fromStream = fetchMode_ == kFromStream;
        if (!FetchInstruction()) return false;
        // An injected instruction has no place of its own in the stream, so the position where the
        // stream will resume is used.
        if (!fromStream) start = position_;
        if (inlineDepth_ > 0) {
            ++inlinedInstructions_;
            // When the count reaches kLookAheadAfter, a scratch reader runs through the whole
            // program once to see whether a limit will be hit, so a compile bound to restart does
            // so early. A look-ahead reader skips this test, or it would start another one.
            if (inlinedInstructions_ > kMaxInlinedInstructions ||
                (inlinedInstructions_ == kLookAheadAfter && !lookAhead_ && InliningReachesLimit()))
                GiveUpInlining();
        }
        uint32_t p = position_ - kFirstInstruction;
        // The first reading of an offset sets the length. Rewritten instructions are read again at
        // the same offset, and code can be replayed, without changing it.
        if (lengths_[p] == 0) lengths_[p] = tokenCount_ - insertedCount_;
        uint32_t op = ILToken::ListOpcode(tokens_[0]);
        switch (state_) {
        case kNormal: break;
        case kPreScan: PreScan(p, start); continue;
        case kSkipFalseIf:
        case kSkipElse:
            if (ILToken::IsIfOpener(op)) {
                ++skipNesting;
            } else if (op == IL_OP_ENDIF) {
                // The endif of the folded if itself: it is consumed here, so its ifStack_ entry
                // has to be removed here and not in Dispatch.
                if (skipNesting == 0) {
                    state_ = kNormal;
                    ifStack_.PopBack();
                } else {
                    --skipNesting;
                }
            } else if (op == IL_OP_ELSE && skipNesting == 0 && state_ == kSkipFalseIf) {
                // The else is dropped and its arm read as plain code. The 2 left on ifStack_ makes
                // Dispatch drop the endif.
                state_ = kNormal;
            }
            continue;
        case kSkipDefault:
        case kSkipAfterContinue:
        case kSkipToEndSwitch: {
            if (state_ != kSkipToEndSwitch) InstructionOrdinal(p);
            bool ends = false;
            if (op == IL_OP_SWITCH) {
                ++skipNesting;
            } else if (op == IL_OP_ENDSWITCH) {
                if (skipNesting == 0)
                    ends = true;
                else
                    --skipNesting;
            } else if (skipNesting == 0 && state_ != kSkipToEndSwitch &&
                       (op == IL_OP_CASE || (op == IL_OP_DEFAULT && state_ == kSkipAfterContinue))) {
                ends = true;
            }
            if (!ends) continue;
            // The label or endswitch that ends the skip is not consumed. With the state back at
            // kNormal it goes on to Dispatch, which opens the next case or handles the end of the
            // switch.
            RestoreState();
            if (state_ != kNormal) continue;
            break;
        }
        default: Malformed();
        }
        if (skipDeadCode_) {
            bool closer = op == IL_OP_ELSE || op == IL_OP_END || op == IL_OP_ENDIF || op == IL_OP_ENDLOOP ||
                          op == IL_OP_ENDMAIN || op == IL_OP_RET || op == IL_OP_CASE || op == IL_OP_DEFAULT ||
                          op == IL_OP_ENDSWITCH;
            if (closer) {
                // An else or a label separates parts of a construct without closing it, so inside
                // nested dead code it is dropped and the depth stays.
                bool levelOnly = op == IL_OP_ELSE || op == IL_OP_CASE || op == IL_OP_DEFAULT;
                if (deadNesting > 0) {
                    if (!levelOnly) --deadNesting;
                    continue;
                }
                // A label the dead code ends at inside an if of its switch
                // would start its lanes in that if's arm, after the transfer.
                ConstructRecord* record = Innermost();
                if ((op == IL_OP_CASE || op == IL_OP_DEFAULT) && record && record->kind == IL_OP_SWITCH &&
                    record->caseIfs > 0) {
                    if (lookAhead_) throw LookAheadFault{};
                    RefuseAt(CompileSession::kErrorMalformedIL, "a case or default inside an if of its switch", start,
                             static_cast<int32_t>(op));
                }
                // The closer belongs to the construct the transfer stood in, so it is live and is
                // dispatched below.
                skipDeadCode_ = false;
            } else {
                if (IsDeadCodeOpener(op)) ++deadNesting;
                continue;
            }
        }
        if (Dispatch(p, start) == kDeliver) {
            ++deliveredCount_;
            deliveredStart_ = tokenStart_;
            return true;
        }
    }
}

} // namespace sc
