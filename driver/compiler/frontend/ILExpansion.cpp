/*
 * Translates an IL program into front-end blocks and instructions in a single pass over the
 * reader. Run drives the pass and Expand dispatches each IL instruction: arithmetic goes through a
 * table built from mnemonics, control flow edits the graph, and literal declarations become
 * constant loads in the entry block. The current_ block is where new code goes, and constructs_ is
 * the stack of open ifs and loops that else, endif, endloop, break and continue consult. Errors
 * end the compile through Malformed or NotSupported, which do not return, so the code after a
 * failed check may rely on it having held.
 */
#include "ILExpansion.h"

#include "Block.h"
#include "CFG.h"
#include "HwLimits.h"
#include "ILOpcodeTable.h"
#include "ILReader.h"
#include "ILToken.h"
#include "IRInst.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"
#include "support/Arena.h"
#include "FrontEndSession.h"

#include <cstring>

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeLoadConst = 95;
constexpr int32_t kOpcodeCmp1D = 106;
constexpr int32_t kTypeTemp = 0;
constexpr int32_t kTypeLiteral = 13;
constexpr uint32_t kILTypeLiteral = 32;

// Condition relations of a single-source compare: the zero test and its
// inverse.
constexpr uint32_t kRelationZero = 6;
constexpr uint32_t kRelationNonZero = 7;

// Arithmetic IL instructions whose front-end opcode takes the IL operands
// one for one (destination, then sources in order).
struct ArithmeticRow {
    // The IL opcode number is found by looking this name up in ILOpcodeTable, so the spelling must
    // match that table.
    const char* mnemonic;
    int32_t opcode;
};

const ArithmeticRow kArithmetic[] = {
    {"mov", kOpcodeMovFloat},
    {"add", 17},
    {"mul", 18},
    {"mad", 19},
    {"flr", 20},
    {"frc", 21},
    {"max", 22},
    {"min", 23},
    {"trc", 24},
    {"sub", 42},
    {"exn", 44},
    {"div", 51},
    {"rcp", 58},
    {"rsq", 61},
    {"sqrt_vec", 63},
    {"sin", 64},
    {"cos", 66},
    {"round_neginf", 45},
    {"round_plusinf", 137},
    {"round_nearest", 138},
    {"eq", 133},
    {"ge", 135},
    {"ne", 136},
    {"iand", 140},
    {"ior", 141},
    {"ixor", 142},
    {"inot", 143},
    {"iadd", 144},
    {"imax", 146},
    {"imin", 147},
    {"umax", 148},
    {"umin", 149},
    {"ieq", 152},
    {"ige", 154},
    {"uge", 156},
    {"ine", 157},
    {"icbits", 170},
};

// Front-end opcode per IL opcode, -1 where the IL opcode has no arithmetic
// form.
struct ArithmeticMap {
    // Entries are 16 bits wide, so a front-end opcode added to kArithmetic must fit in an int16_t.
    int16_t opcodes[ILOpcodeTable::kEntryCount];

    // Everything is set to -1 before the rows are applied, because opcodes without a row must read
    // as having no arithmetic form. A mnemonic the opcode table does not know is skipped and
    // leaves no entry.
    ArithmeticMap() {
        for (int16_t& opcode : opcodes) opcode = -1;
        for (const ArithmeticRow& row : kArithmetic) {
            int32_t il = ILOpcodeTable::Lookup(row.mnemonic);
            if (il >= 0) opcodes[il] = static_cast<int16_t>(row.opcode);
        }
    }
};

// The map is built on the first call and shared afterwards; initialization of a function-local
// static is thread-safe in C++.
const ArithmeticMap& Map() {
    static const ArithmeticMap map;
    return map;
}

// Matches by name prefix, so any opcode whose mnemonic starts with "dcl" counts. Expand drops
// these without emitting code, which means a declaration that needs work has to be handled before
// this test.
bool IsDeclaration(uint32_t ilOpcode) {
    if (ilOpcode == IL_OP_DEF || ilOpcode == IL_OP_DEFB || ilOpcode == IL_OP_COMMENT) return true;
    const char* name = ILOpcodeTable::Name(ilOpcode);
    return name && std::strncmp(name, "dcl", 3) == 0;
}

} // namespace

// Both vectors use the scratch arena, since they serve only the expansion itself. The CFG pointer
// may be null here; Run checks it before use.
ILExpansion::ILExpansion(ILReader* reader, FrontEndSession* compiler)
    : reader_(reader), compiler_(compiler), cfg_(compiler->GetFrontEndCFG()),
      constructs_(compiler->EnsureArena(CompileSession::kArenaScratch)),
      literals_(compiler->EnsureArena(CompileSession::kArenaScratch), true) {}

// Opcodes beyond the table answer -1 instead of indexing past the map.
int32_t ILExpansion::FrontEndOpcode(uint32_t ilOpcode) {
    return ilOpcode < ILOpcodeTable::kEntryCount ? Map().opcodes[ilOpcode] : -1;
}

// The opcode is saved first because draining the reader moves it on to later instructions, and the
// error has to carry the opcode that stopped the expansion.
void ILExpansion::NotSupported() const {
    // A malformed program is reported as such even when an instruction the
    // front end cannot express comes before the fault.
    int32_t opcode = static_cast<int32_t>(reader_->Opcode());
    while (reader_->Advance()) {
    }
    compiler_->Fail(CompileSession::kErrorNotSupported, opcode);
}

void ILExpansion::Malformed() const {
    compiler_->Fail(CompileSession::kErrorMalformedIL, static_cast<int32_t>(reader_->Opcode()));
}

void ILExpansion::Run() {
    if (!cfg_) compiler_->Fail(CompileSession::kErrorGeneric, -1);
    // Code starts in a fresh block between entry and exit. The entry block itself receives the
    // literal loads from DeclareLiteral.
    current_ = cfg_->NewBlockBefore(cfg_->ExitBlock());
    cfg_->EntryBlock()->AddSuccessor(current_);
    while (reader_->Advance()) Expand();
    // Every construct the program opened must be closed by its end.
    if (!constructs_.Empty()) compiler_->Fail(CompileSession::kErrorMalformedIL, -1);
    // The exit edge comes from whichever block is current at the end, which after nested
    // constructs is rarely the block created above.
    current_->AddSuccessor(cfg_->ExitBlock());
}

// Arithmetic is tried first through the map, then control flow, then declarations. Whatever is
// left is reported as not supported.
void ILExpansion::Expand() {
    uint32_t op = reader_->Opcode();
    int32_t arithmetic = FrontEndOpcode(op);
    if (arithmetic >= 0) {
        ExpandArithmetic(arithmetic);
        return;
    }
    switch (op) {
    case IL_OP_IFC:
    case IL_OP_IF_LOGICALZ:
    case IL_OP_IF_LOGICALNZ: OpenIf(op); return;
    case IL_OP_ELSE: Else(); return;
    case IL_OP_ENDIF: EndIf(); return;
    case IL_OP_WHILELOOP: OpenLoop(); return;
    case IL_OP_ENDLOOP: EndLoop(); return;
    case IL_OP_BREAK: BreakOrContinue(true); return;
    case IL_OP_CONTINUE: BreakOrContinue(false); return;
    // The end markers emit nothing; Run links the last block to the exit once the reader is
    // exhausted.
    case IL_OP_ENDMAIN:
    case IL_OP_END: return;
    default: break;
    }
    // This has to come before IsDeclaration, which would match the "dcl" prefix and drop the
    // literal's values.
    static const int32_t kDclLiteral = ILOpcodeTable::Lookup("dcl_literal");
    if (static_cast<int32_t>(op) == kDclLiteral) {
        DeclareLiteral();
        return;
    }
    if (IsDeclaration(op)) return;
    NotSupported();
}

// A negative register class means the hardware object has no class for this IL type, and the
// program is rejected as malformed.
int32_t ILExpansion::FrontEndType(uint32_t ilType) const {
    int32_t type = compiler_->HardwareObject()->RegisterClass(ilType);
    if (type < 0) Malformed();
    return type;
}

// The words are a token, then an optional extension, then an optional modifier; next steps over
// the extension so that the modifier is read from the right place. Without a modifier all four
// components are written.
void ILExpansion::DecodeDestination(const uint32_t* words, IRInst* inst) {
    uint32_t token = words[0];
    if (ILToken::Relative(token) != 0 || ILToken::TwoDimensional(token) || ILToken::HasImmediate(token)) NotSupported();
    uint32_t next = 1;
    uint32_t extension = ILToken::Extended(token) ? words[next++] : 0;
    uint64_t mask = IRInst::kWriteAll;
    if (ILToken::HasModifier(token)) {
        uint32_t modifier = words[next];
        // Saturate, shift scale, rounding and the other result modifiers
        // have no front-end form yet.
        if (modifier & ~0xFFu) NotSupported();
        // Builds one byte per component, x lowest: 'w' (0x77) for written and 'D' (0x44) for not
        // written. Writing x and y alone gives 0x44447777. Write states above 1 have no such form
        // and are refused.
        mask = 0;
        for (unsigned c = 0; c < 4; ++c) {
            uint32_t state = ILToken::WriteState(modifier, c);
            if (state > 1) NotSupported();
            mask |= static_cast<uint64_t>(state ? 'w' : 'D') << (8 * c);
        }
    }
    int32_t type = FrontEndType(ILToken::RegisterType(token));
    inst->SetOperandRegister(0, ILToken::RegisterNumberPlain(token, extension), type, compiler_);
    inst->SetOperandSwizzle(0, mask);
}

// Uses the same word layout as a destination, but the modifier carries selects, negates and the
// absolute bit. Index is the operand position, where 0 is the destination, so IL source 0 arrives
// here as 1.
void ILExpansion::DecodeSource(const uint32_t* words, IRInst* inst, int32_t index) {
    uint32_t token = words[0];
    if (ILToken::Relative(token) != 0 || ILToken::TwoDimensional(token) || ILToken::HasImmediate(token)) NotSupported();
    uint32_t next = 1;
    uint32_t extension = ILToken::Extended(token) ? words[next++] : 0;
    uint64_t swizzle = IRInst::kIdentitySwizzle;
    bool negate = false;
    bool absolute = false;
    if (ILToken::HasModifier(token)) {
        uint32_t modifier = words[next];
        // Invert, bias, times two, sign, divide and clamp have no front-end
        // form yet; only swizzles, a whole-operand negate and abs do.
        if (modifier & ~0x10FFFFu) NotSupported();
        // Packs one select per byte, x lowest: selecting w, z, y, x gives 0x00010203.
        swizzle = 0;
        uint32_t negated = 0;
        for (unsigned c = 0; c < 4; ++c) {
            uint32_t select = ILToken::Select(modifier, c);
            if (select > 3) NotSupported();
            swizzle |= static_cast<uint64_t>(select) << (8 * c);
            negated += ILToken::Negate(modifier, c) ? 1 : 0;
        }
        // The operand has a single negate for all components, so a modifier that negates only some
        // of them, say two of four, cannot be expressed.
        if (negated != 0 && negated != 4) NotSupported();
        negate = negated == 4;
        absolute = ILToken::Bit(modifier, 20);
    }
    uint32_t ilType = ILToken::RegisterType(token);
    int32_t number = ILToken::RegisterNumberPlain(token, extension);
    inst->SetOperandRegister(index, number, FrontEndType(ilType), compiler_);
    inst->SetOperandSwizzle(index, swizzle);
    inst->SetSrcNegate(index, negate);
    // The absolute flag is or-ed in after SetSrcNegate so that both can hold on one operand.
    if (absolute) inst->GetOperand(index)->modifiers |= 2u;
    // A literal that is already declared is rebound to the register DeclareLiteral recorded, which
    // ties the read to that declaration. The size test comes before the lookup because the number
    // comes from the program and may lie past the table. Without a recorded declaration the
    // operand keeps the register set above.
    if (ilType == kILTypeLiteral && number >= 0 && static_cast<uint32_t>(number) < literals_.Size() &&
        literals_.At(static_cast<uint32_t>(number)))
        inst->SetOperandVReg(index, literals_.At(static_cast<uint32_t>(number)), compiler_);
}

// The front-end descriptor decides how many sources are expected, and the IL instruction must
// supply exactly that many plus one destination. An opcode without a descriptor yields -1 and is
// rejected too. The instruction is appended only once all its operands are decoded.
void ILExpansion::ExpandArithmetic(int32_t opcode) {
    IRInst* inst = IRInst::Create(opcode, compiler_, false);
    int32_t expected = inst->Info() ? inst->Info()->GetOperandCount(inst) : -1;
    if (reader_->DestinationCount() != 1 || expected < 0 || static_cast<uint32_t>(expected) != reader_->SourceCount())
        Malformed();
    DecodeDestination(reader_->Destination(0), inst);
    for (uint32_t i = 0; i < reader_->SourceCount(); ++i)
        DecodeSource(reader_->Source(i), inst, static_cast<int32_t>(i + 1));
    inst->SetOperandCount(expected);
    inst->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(inst, current_);
}

// Expects one source naming the literal and four trailing words with its values. The register
// number is checked against the hardware limit before it is used to index literals_.
void ILExpansion::DeclareLiteral() {
    if (reader_->SourceCount() != 1 || reader_->TrailingCount() != 4) Malformed();
    uint32_t token = reader_->Source(0)[0];
    uint32_t extension = ILToken::Extended(token) ? reader_->Source(0)[1] : 0;
    int32_t number = ILToken::RegisterNumberPlain(token, extension);
    // The literal table of the hardware object bounds the numbers a program
    // may declare.
    if (ILToken::RegisterType(token) != kILTypeLiteral || number < 0 ||
        number >= compiler_->HardwareObject()->LiteralTableSize())
        Malformed();
    VRegInfo* reg = cfg_->FindOrCreateVReg(kTypeLiteral, number, 0);
    // Recording the register by number is what lets DecodeSource bind later reads to it.
    literals_[static_cast<uint32_t>(number)] = reg;
    IRInst* load = IRInst::Create(kOpcodeLoadConst, compiler_, true);
    load->SetOperandVReg(0, reg, compiler_);
    load->SetOperandSwizzle(0, IRInst::kWriteAll);
    // The four literal words follow the descriptor's own kind words.
    const uint32_t* values = reader_->Tokens() + reader_->TrailingIndex();
    // The values go to kind words 4 to 7, x first. They are copied as raw bits, so integer and
    // float literals pass unchanged.
    for (int32_t c = 0; c < 4; ++c) load->KindData(4 + c) = values[c];
    // The load is registered as the definition so that the literal register counts as written by
    // the program.
    reg->AddDef(load);
    cfg_->EntryBlock()->InsertDecl(load);
    // InsertDecl may leave the load unplaced; appending it then ensures that it ends up in the
    // entry block.
    if (load->GetBlock() != cfg_->EntryBlock()) cfg_->EntryBlock()->Append(load);
}

// With a source instruction, the test reads the x component of that instruction's result and
// sourceIndex is ignored. With null, it decodes the IL operand at sourceIndex from the reader. The
// caller attaches the returned instruction to a block.
IRInst* ILExpansion::ZeroTest(IRInst* source, uint32_t sourceIndex, bool zero) {
    IRInst* test = IRInst::Create(kOpcodeCmp1D, compiler_, false);
    if (source) {
        VRegInfo* reg = source->GetOperandRegister(0);
        test->SetOperandVReg(1, reg, compiler_);
        test->SetOperandSwizzle(1, 0);
    } else {
        DecodeSource(reader_->Source(sourceIndex), test, 1);
        // The test reads the first selected component alone.
        uint64_t swizzle = test->GetOperand(1)->component & 0xFFu;
        // Multiplying copies the low byte into all four: a first select of 2 (z) becomes
        // 0x02020202.
        test->SetOperandSwizzle(1, swizzle * 0x01010101u);
    }
    test->SetOperandCount(1);
    test->KindData(0) = zero ? kRelationZero : kRelationNonZero;
    test->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    return test;
}

// An ifc first emits a compare into a temporary and branches on that result being nonzero; the
// logical forms test their source directly. The header and then block are linked at once, while
// the footer is only remembered on the construct stack until EndIf places it.
void ILExpansion::OpenIf(uint32_t ilOpcode) {
    if (reader_->SourceCount() < 1) Malformed();
    IRInst* condition = nullptr;
    if (ilOpcode == IL_OP_IFC) {
        if (reader_->SourceCount() != 2) Malformed();
        bool swap = false;
        // The hardware object picks the compare opcode and may ask for exchanged sources through
        // swap. When it does, IL source 1 is decoded into operand 1 and IL source 0 into operand
        // 2. An answer of 0 means the relation has no opcode.
        int32_t compare =
            compiler_->HardwareObject()->ComparisonOpcode(ILToken::Relop(reader_->Tokens()[0]), false, &swap);
        if (compare == 0) Malformed();
        IRInst* set = IRInst::Create(compare, compiler_, false);
        set->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
        // Only x is written: 0x77 in the lowest byte and 0x44 in the other three. ZeroTest reads
        // just that component.
        set->SetOperandSwizzle(0, 0x44444477u);
        DecodeSource(reader_->Source(swap ? 1 : 0), set, 1);
        DecodeSource(reader_->Source(swap ? 0 : 1), set, 2);
        set->SetOperandCount(2);
        set->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
        cfg_->AppendInst(set, current_);
        condition = ZeroTest(set, 0, false);
    } else {
        condition = ZeroTest(nullptr, 0, ilOpcode == IL_OP_IF_LOGICALZ);
    }
    Block* header = Block::CreateIfHeader(cfg_, compiler_, condition, nullptr, false);
    cfg_->RegisterInstOperands(condition);
    // An if does not deepen the loop nesting, so header, footer and then block share the depth of
    // the surrounding code.
    int32_t depth = current_->LoopDepth();
    header->SetLoopDepth(depth);
    header->Footer()->SetLoopDepth(depth);
    cfg_->InsertBlockAfter(current_, header);
    current_->AddSuccessor(header);
    Block* then = header->ThenBlock();
    then->SetLoopDepth(depth);
    cfg_->InsertBlockAfter(header, then);
    header->AddSuccessor(then);
    current_ = then;
    // The record lives in scratch memory and is not freed on its own; popping it from the stack
    // only drops the pointer.
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* construct = static_cast<Construct*>(scratch->Alloc(sizeof(Construct)));
    *construct = Construct{ConstructKind::kIf, header, header->Footer(), nullptr, false};
    constructs_.PushBack(construct);
}

// An else is valid only when the innermost open construct is an if without one. The loop kind
// check also catches an else that would reach across an open loop.
void ILExpansion::Else() {
    if (constructs_.Empty() || constructs_.Back()->kind != ConstructKind::kIf || constructs_.Back()->elseSeen)
        Malformed();
    Construct* construct = constructs_.Back();
    construct->elseSeen = true;
    // The end of the then arm is linked to the footer before current_ changes, as that block is no
    // longer tracked afterwards.
    current_->AddSuccessor(construct->footer);
    Block* elseBlock = Block::Create(Block::Kind::kSimple, cfg_, compiler_);
    elseBlock->SetLoopDepth(construct->header->LoopDepth());
    cfg_->InsertBlockAfter(current_, elseBlock);
    construct->header->SetElseBlock(elseBlock);
    construct->header->AddSuccessor(elseBlock);
    current_ = elseBlock;
}

// Without an else the header itself needs an edge to the footer, for the case where the condition
// fails. The footer is placed after the last block of the last arm, which keeps the layout in
// program order.
void ILExpansion::EndIf() {
    if (constructs_.Empty() || constructs_.Back()->kind != ConstructKind::kIf) Malformed();
    Construct* construct = constructs_.PopBack();
    if (!construct->elseSeen) construct->header->AddSuccessor(construct->footer);
    current_->AddSuccessor(construct->footer);
    cfg_->InsertBlockAfter(current_, construct->footer);
    current_ = construct->footer;
    // Code after the if goes into a simple block of its own, not into the footer.
    StartBlock(true);
}

// Header, body and footer run one level deeper than the surrounding code, while the post block
// returns to the outer depth. For a loop at depth 0 these are 1 and 0.
void ILExpansion::OpenLoop() {
    Block* header = Block::Create(Block::Kind::kLoopHeader, cfg_, compiler_);
    int32_t outer = current_->LoopDepth();
    header->SetLoopDepth(outer + 1);
    cfg_->InsertBlockAfter(current_, header);
    current_->AddSuccessor(header);
    current_ = header;
    StartBlock(true);
    // Footer and post block are created now, although EndLoop places them, because breaks and
    // continues inside the body need them as edge targets.
    Block* footer = Block::Create(Block::Kind::kLoopFooter, cfg_, compiler_);
    Block* post = Block::Create(Block::Kind::kPostLoopFooter, cfg_, compiler_);
    footer->SetHeader(header);
    post->SetHeader(header);
    footer->SetLoopDepth(outer + 1);
    post->SetLoopDepth(outer);
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* construct = static_cast<Construct*>(scratch->Alloc(sizeof(Construct)));
    *construct = Construct{ConstructKind::kLoop, header, footer, post, false};
    constructs_.PushBack(construct);
}

// The body's end runs into the footer, whose edge back to the header closes the loop. No edge from
// footer to post is added here; the post block is entered through the break blocks.
void ILExpansion::EndLoop() {
    if (constructs_.Empty() || constructs_.Back()->kind != ConstructKind::kLoop) Malformed();
    Construct* construct = constructs_.PopBack();
    current_->AddSuccessor(construct->footer);
    cfg_->InsertBlockAfter(current_, construct->footer);
    construct->footer->AddSuccessor(construct->header);
    cfg_->InsertBlockAfter(construct->footer, construct->post);
    current_ = construct->post;
    StartBlock(true);
}

// Searches from the top of the stack past any open ifs: with loop, if, if open, the loop at index
// 0 is returned. Counting i down to 1 and reading i - 1 keeps the unsigned index from wrapping.
// Null means that no loop is open.
ILExpansion::Construct* ILExpansion::InnermostLoop() {
    for (uint32_t i = constructs_.Size(); i > 0; --i) {
        if (constructs_.At(i - 1)->kind == ConstructKind::kLoop) return constructs_.At(i - 1);
    }
    return nullptr;
}

// The transfer gets its own block, with an edge to the post block for a break or to the footer for
// a continue. The construct stack is left alone, since the enclosing ifs and the loop still have
// to be closed by their own instructions.
void ILExpansion::BreakOrContinue(bool isBreak) {
    Construct* loop = InnermostLoop();
    if (!loop) Malformed();
    Block* transfer = Block::Create(isBreak ? Block::Kind::kBreak : Block::Kind::kContinue, cfg_, compiler_);
    transfer->SetHeader(loop->header);
    transfer->SetLoopDepth(current_->LoopDepth());
    cfg_->InsertBlockAfter(current_, transfer);
    current_->AddSuccessor(transfer);
    transfer->AddSuccessor(isBreak ? loop->post : loop->footer);
    current_ = transfer;
    // What follows up to the construct's next arm is unreachable; it still
    // gets a block of its own.
    StartBlock(false);
}

// The new block takes its loop depth from current_, so callers must set current_ first. After
// EndLoop that is the post block, which puts the following code back at the outer depth.
Block* ILExpansion::StartBlock(bool linked) {
    Block* block = Block::Create(Block::Kind::kSimple, cfg_, compiler_);
    block->SetLoopDepth(current_->LoopDepth());
    cfg_->InsertBlockAfter(current_, block);
    if (linked) current_->AddSuccessor(block);
    current_ = block;
    return block;
}

// The expansion object lives only for this call; its result is the graph left in the compiler's
// CFG.
void ExpandILProgram(ILReader* reader, FrontEndSession* compiler) {
    ILExpansion expansion(reader, compiler);
    expansion.Run();
}

} // namespace sc
