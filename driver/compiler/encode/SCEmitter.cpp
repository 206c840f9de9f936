/*
 * Carries finished instruction words to their destination and keeps the bookkeeping around them.
 * Encoders call Write32 or Write64, which send each word through Append to the cursor or the code
 * vector and answer whether it was collected; that answer decides whether the encoder counts the
 * instruction. Collecting needs AttachCode first, while patching works on words already in the
 * vector.
 */
#include "SCEmitter.h"

#include "MachineSession.h"
#include "SCAssembler.h"
#include "SCShaderInfo.h"

namespace sc {

SCEmitter::SCEmitter(MachineSession* compiler, SCAssembler* assembler) : compiler_(compiler), assembler_(assembler) {
    if (compiler_ && compiler_->ShaderInfo()) stats_ = compiler_->ShaderInfo()->hwTable;
}

SCEmitter::~SCEmitter() = default;

void SCEmitter::AttachCode(ArenaVector<uint32_t>* code) {
    code_ = code;
    end_ = code ? code->Size() : 0;
    start_ = static_cast<int32_t>(end_);
}

void SCEmitter::Append(uint32_t word) {
    if (cursor_) {
        *cursor_++ = word;
        return;
    }
    code_->PushBack(word);
}

// A pending literal goes out right behind the word and is used up in both modes. With 10 words in
// the code, an instruction plus literal leaves start at 10 and end at 12.
bool SCEmitter::Write32(uint32_t word) {
    Append(word);
    if (literalPending_) Append(literal_);
    literalPending_ = false;
    if (cursor_) return false;
    start_ = static_cast<int32_t>(end_);
    end_ = code_->Size();
    return true;
}

bool SCEmitter::Write64(uint32_t word0, uint32_t word1) {
    const bool direct = cursor_ != nullptr;
    Append(word0);
    Append(word1);
    // The literal is dropped rather than written, and the flag stays up until TakeLongFormLiteral
    // reads it.
    if (literalPending_) longFormLiteral_ = true;
    literalPending_ = false;
    if (direct) return false;
    start_ = static_cast<int32_t>(end_);
    end_ = code_->Size();
    return true;
}

bool SCEmitter::Emit32(uint32_t word) { return Write32(word); }

bool SCEmitter::Emit64(uint32_t word0, uint32_t word1) { return Write64(word0, word1); }

void SCEmitter::HazardSteps(uint32_t n) {
    if (!assembler_) return;
    for (uint32_t i = 0; i < n; ++i) assembler_->AdvanceHazards();
}

void SCEmitter::Bump(uint32_t ShaderStats::*counter) {
    if (stats_) ++(stats_->*counter);
}

// Generations before the flat encoding write nothing.
void SCEmitter::EncodeVOP3P(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void SCEmitter::EncodeFLAT(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint32_t, uint32_t) {}
void SCEmitter::EncodeFLATGlobal(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                 uint32_t, uint32_t, uint32_t, uint32_t) {}
void SCEmitter::EncodeFLATScratch(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t, uint32_t, uint32_t, uint32_t) {}

// Words past the end of the code read as zero words, whatever the arena held.
static uint32_t& WordAt(ArenaVector<uint32_t>& code, uint32_t index) {
    while (code.Size() <= index) code.PushBack(0);
    return code.At(index);
}

void SCEmitter::PatchBranchTarget(uint32_t index, uint32_t target) {
    uint32_t& word = WordAt(*code_, index);
    // Unsigned wrap gives backward branches their two's-complement form: index 10 to target 15
    // stores 4, to target 5 stores 0xFFFA.
    const uint32_t distance = target - index - 1;
    word = (word & 0xFFFF0000u) | (distance & 0xFFFFu);
}

// Bit 11 is where EncodeEXP puts its done flag, so index must name the export's first word.
void SCEmitter::SetExportDone(uint32_t index) { WordAt(*code_, index) |= 0x800u; }

} // namespace sc
