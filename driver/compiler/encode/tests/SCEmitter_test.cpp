/*
 * Checks the emitters on small chosen inputs: opcode tables, encoded words, statistics, hazard
 * steps and the lookups from one opcode to a related one. Tests that need only an answer take a
 * bare emitter from MakeEmitter. Tests that look at what was written or counted use Bench, which
 * ties an emitter to its own code vector, statistics and assembler. A literal has to be set before
 * the instruction that reads it. Both helpers take a generation index from 0, the oldest, to 4,
 * while SCTargetInfo takes a family number, here 1 to 7, so the two must not be mixed.
 */
#include "EmitterTestArena.h"
#include "IRTestHarness.h"
#include "SCArdo4Emitter.h"
#include "SCAssembler.h"
#include "SCEmitterFields.h"
#include "SCHwOpcodes.h"
#include "SCInstInternal.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

namespace sc {
namespace {

// Index 4 falls to the default, as would any other number. The assembler may stay null for plain
// lookups; Bench passes one so that hazard steps can be counted.
std::unique_ptr<SCEmitter> MakeEmitter(int index, SCAssembler* assembler = nullptr) {
    switch (index) {
    case 0: return std::make_unique<SCDurnokEmitter>(nullptr, assembler);
    case 1: return std::make_unique<SCKilmaroEmitter>(nullptr, assembler);
    case 2: return std::make_unique<SCLostramEmitter>(nullptr, assembler);
    case 3: return std::make_unique<SCArdo31Emitter>(nullptr, assembler);
    default: return std::make_unique<SCArdo4Emitter>(nullptr, assembler);
    }
}

// An emitter of one generation writing into its own code vector, with its
// own statistics and hazard counter.
struct Bench {
    explicit Bench(int index) : code(&heap.arena), emitter(MakeEmitter(index, &assembler)) {
        emitter->AttachCode(&code);
        emitter->SetStatistics(&stats);
    }
    std::vector<uint32_t> Words() const { return {code.begin(), code.end()}; }

    // Declaration order matters: the code vector is built on this arena, and the emitter is given
    // the assembler's address. Being last, the emitter is also destroyed first, before anything it
    // points to.
    HeapArena heap;
    ArenaVector<uint32_t> code;
    SCAssembler assembler;
    ShaderStats stats{};
    std::unique_ptr<SCEmitter> emitter;
};

TEST(Emitter, TellingOpcodeRowsOnEveryGeneration) {
    struct Case {
        int32_t opcode;
        // One answer per generation index. No encoding is -3 and not 0, because 0 is a real
        // hardware opcode: 457 has it on every generation.
        int expected[5];
    };
    const Case cases[] = {
        {824, {1, 1, 1, 1, 1}},
        {447, {3, 3, 0, 0, 0}},
        {457, {0, 0, 0, 0, 0}},
        {413, {31, 31, 28, 28, 28}},
        {820, {66, 66, -3, -3, -3}},
        {486, {-3, -3, 28, 28, 28}},
        {967, {-3, -3, -3, -3, 81}},
        {999, {0, 0, 0, 0, 0}},
        // The buffer compare-exchange and its 64-bit form, renumbered from
        // the fourth family.
        {0, {49, 49, 65, 65, 65}},
        {1, {81, 81, 97, 97, 97}},
        // No meaning (the float buffer atomics), no encoding; outside the
        // tables, none either.
        {2, {-3, -3, -3, -3, -3}},
        {1000, {-3, -3, -3, -3, -3}},
        {-1, {-3, -3, -3, -3, -3}},
    };
    for (const Case& c : cases)
        for (int g = 0; g < 5; ++g)
            EXPECT_EQ(MakeEmitter(g)->GetHwOpcode(c.opcode), c.expected[g]) << c.opcode << " " << g;
}

TEST(Emitter, OverlaysHoldOnlyWhatChanged) {
    // The oldest table is complete; the newer ones keep an older value as -2.
    for (int op = 0; op < kHwOpcodeTableSize; ++op) EXPECT_NE(kHwOpcodeOverlay[0][op], kHwOpcodeUnchanged);
    // A newer table is read through the older ones. Opcode 447 is 3 on the first two generations
    // and 0 from the third, so table 2 stores the 0 and table 3 only the unchanged mark. The
    // stored 0 is a value, not a gap.
    EXPECT_EQ(kHwOpcodeOverlay[1][824], kHwOpcodeUnchanged);
    EXPECT_EQ(kHwOpcodeOverlay[2][447], 0);
    EXPECT_EQ(kHwOpcodeOverlay[3][447], kHwOpcodeUnchanged);
    // The format follows the same rule as the opcode: 967 has one only where it has an encoding,
    // on the newest generation.
    EXPECT_EQ(HwFormatOf(4, 967), SCHwFormat::VOP1);
    EXPECT_EQ(HwFormatOf(0, 967), SCHwFormat::None);
    EXPECT_EQ(HwFormatOf(2, 457), SCHwFormat::SOPP);
}

TEST(Emitter, TargetInfoAnswersFromTheTables) {
    struct Case {
        int family;
        bool swap;
        bool getpc;
    };
    for (const Case& c : {Case{1, false, true}, Case{3, false, true}, Case{5, false, true}, Case{6, false, true},
                          Case{7, true, true}}) {
        SCTargetInfo target(c.family);
        EXPECT_EQ(target.HasOpcode(967), c.swap) << c.family;
        EXPECT_EQ(target.IsOpcodeNative(413, false), c.getpc) << c.family;
        // With the second argument true the answer is no, even on families that do encode the
        // opcode.
        EXPECT_FALSE(target.IsOpcodeNative(413, true)) << c.family;
        // Internal opcodes that a later pass lowers are never native.
        EXPECT_FALSE(target.IsOpcodeNative(307, false)) << c.family;
    }
    // Families 1 and 4 lie on either side of the change that gave 486 an encoding.
    EXPECT_FALSE(SCTargetInfo(1).IsOpcodeNative(486, false));
    EXPECT_TRUE(SCTargetInfo(4).IsOpcodeNative(486, false));
}

TEST(Emitter, CreateEmitterGivesTheFamilysClass) {
    struct Case {
        uint32_t chip;
        // A type_info can't be copied, so the case holds a reference; the object it names lives
        // until the program ends.
        const std::type_info& type;
    };
    for (const Case& c : {Case{IRTestHarness::kChipFamily1, typeid(SCDurnokEmitter)},
                          Case{IRTestHarness::kChipFamily4, typeid(SCLostramEmitter)},
                          Case{IRTestHarness::kChipFamily7, typeid(SCArdo4Emitter)}}) {
        IRTestHarness h(c.chip);
        SCAssembler assembler;
        SCEmitter* e = h.compiler().TargetInfo()->CreateEmitter(h.compiler(), &assembler);
        // This has to stop the test: typeid on a dereferenced null pointer throws. On a valid one
        // it gives the class of the object, not that of the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(typeid(*e), c.type);
        EXPECT_EQ(e->Assembler(), &assembler);
    }
}

TEST(Emitter, FieldsTakeTheLowBitsInReleaseBuilds) {
#ifdef NDEBUG
    Bench b(0);
    // 64 needs seven bits and the opcode field has six, so its low bits are all zero and the word
    // is 0. Likewise 32 in a five-bit field leaves only the format's fixed bits, 0xB0000000.
    b.emitter->EncodeVOP2(64, 0, 0, 0);
    b.emitter->EncodeSOPK(32, 0, 0);
    EXPECT_EQ(b.Words(), (std::vector<uint32_t>{0x00000000u, 0xB0000000u}));
#else
    // Debug builds stop on a value wider than its field.
    EXPECT_DEATH(Bench(0).emitter->EncodeVOP2(64, 0, 0, 0), "");
    // The death check runs its statement in a child process, so the stop does not end the whole
    // test run.
    EXPECT_DEATH(Bench(0).emitter->EncodeSOPK(32, 0, 0), "");
#endif
}

TEST(Emitter, FieldEdges) {
    // The last value a field holds and, for signed fields, the most negative.
    EXPECT_EQ(Field(63, 6), 63u);
    // A signed field takes both readings of its bits: 16 bits accept 0xFFFF as well as -32768,
    // which is kept as 0x8000. In 13 bits, -4096 becomes 0x1000.
    EXPECT_EQ(SignedField(0xFFFF, 16), 0xFFFFu);
    EXPECT_EQ(SignedField(static_cast<uint32_t>(-32768), 16), 0x8000u);
    EXPECT_EQ(SignedField(static_cast<uint32_t>(-4096), 13), 0x1000u);
#ifndef NDEBUG
    // Each of these is the first value past an end of the range accepted above.
    EXPECT_DEATH(Field(64, 6), "");
    EXPECT_DEATH(SignedField(0x10000, 16), "");
    EXPECT_DEATH(SignedField(static_cast<uint32_t>(-32769), 16), "");
#endif
}

TEST(Emitter, DirectModeLeavesNoTrace) {
    Bench b(2);
    uint32_t scratch[4] = {};
    // With a cursor set, words go to the caller's memory. The code vector, the start and end
    // positions, the statistics and the hazard steps must then all stay untouched.
    b.emitter->SetCursor(scratch);
    b.emitter->SetLiteral(0x12345678);
    b.emitter->EncodeVOP2(1, 0, 255, 8);
    // Opcode 1 at bit 25 gives 0x02000000, the second source 8 at bit 9 gives 0x1000, and source
    // 255, which announces a literal, fills the low byte with 0xFF.
    EXPECT_EQ(scratch[0], 0x020010FFu);
    EXPECT_EQ(scratch[1], 0x12345678u);
    // The buffer is larger than the two words expected, so a third one would show here.
    EXPECT_EQ(scratch[2], 0u);
    EXPECT_EQ(b.emitter->Cursor(), scratch + 2);
    EXPECT_FALSE(b.emitter->LiteralPending());
    EXPECT_EQ(b.code.Size(), 0u);
    EXPECT_EQ(b.emitter->End(), 0u);
    EXPECT_EQ(b.emitter->Start(), 0);
    EXPECT_EQ(b.stats.NumInst, 0u);
    EXPECT_EQ(b.assembler.hazardSteps, 0u);
    // In this mode Emit32 answers false, whereas Emit64 answers true in the collecting test below.
    EXPECT_FALSE(b.emitter->Emit32(1));
}

// A literal follows a one-word form; no two-word form of these generations
// reads one, so it is not written there (it would be taken as the next
// instruction) and the assembler is told.
TEST(Emitter, CollectingModeCountsTheLiteral) {
    Bench b(4);
    // One instruction goes first so that the next starts at word 1; a start left at its initial 0
    // would otherwise go unnoticed.
    b.emitter->EncodeSOPP(1, 0);
    b.emitter->SetLiteral(7);
    b.emitter->EncodeVOP2(1, 0, 255, 0);
    EXPECT_EQ(b.code.Size(), 3u);
    EXPECT_EQ(b.emitter->Start(), 1);
    EXPECT_EQ(b.emitter->End(), 3u);
    EXPECT_EQ(b.code.At(2), 7u);
    EXPECT_FALSE(b.emitter->TakeLongFormLiteral());
    b.emitter->SetLiteral(7);
    b.emitter->EncodeVOP3(320, 0, 255, 0, 0, 0, 0, 0, 0, 0);
    // Three words were there and the long form adds two. The literal would have made it six.
    EXPECT_EQ(b.code.Size(), 5u);
    EXPECT_TRUE(b.emitter->TakeLongFormLiteral());
    // Taking the notice clears it, so one refused literal is reported once.
    EXPECT_FALSE(b.emitter->TakeLongFormLiteral());
    EXPECT_TRUE(b.emitter->Emit64(1, 2));
    EXPECT_EQ(b.emitter->Start(), 5);
    EXPECT_EQ(b.emitter->End(), 7u);
}

TEST(Emitter, NoOpRunsOneHazardStepPerWaitState) {
    Bench b(0);
    // The immediate of a no-op is one less than its wait states, so 3 gives four steps. Opcode 1
    // with the same immediate is an ordinary instruction and adds a single step.
    b.emitter->EncodeSOPP(0, 3);
    EXPECT_EQ(b.assembler.hazardSteps, 4u);
    b.emitter->EncodeSOPP(1, 3);
    EXPECT_EQ(b.assembler.hazardSteps, 5u);
    // Words the assembler built itself step the hazards too, but count nothing.
    b.emitter->Emit32(0xBF800000u);
    EXPECT_EQ(b.assembler.hazardSteps, 6u);
    EXPECT_EQ(b.stats.NumInst, 2u);
}

TEST(Emitter, ScalarStatisticsByGeneration) {
    Bench durnok(0);
    // On the oldest generation this opcode enters two classes, scalar work and branch, and the
    // total grows by 2. Opcode 28 on the third generation counts once, as a branch and not as
    // scalar work.
    durnok.emitter->EncodeSOP1(32, 0, 0);
    EXPECT_EQ(durnok.stats.NumInst, 2u);
    EXPECT_EQ(durnok.stats.uNumSALUInst, 1u);
    EXPECT_EQ(durnok.stats.uNumBranchInst, 1u);
    EXPECT_EQ(durnok.stats.uNumCFlowInst, 1u);
    Bench lostram(2);
    lostram.emitter->EncodeSOP1(28, 0, 0);
    EXPECT_EQ(lostram.stats.NumInst, 1u);
    EXPECT_EQ(lostram.stats.uNumSALUInst, 0u);
    EXPECT_EQ(lostram.stats.uNumBranchInst, 1u);
    EXPECT_EQ(lostram.stats.uNumCFlowInst, 1u);
    lostram.emitter->EncodeSOP1(0, 0, 0);
    EXPECT_EQ(lostram.stats.uNumSMovInst, 1u);
    // SOPK moves: 3-6 on the oldest, 0-3 later, none on the newest, where 21 branches.
    struct Sopk {
        int g;
        uint32_t op;
        uint32_t moves;
        uint32_t branches;
    };
    // The opcodes sit at the edges of each range: on the oldest 3 and 6 are moves while 2 and 7
    // are not, and on index 3 the range stops after 3.
    for (const Sopk& c : {Sopk{0, 3, 1, 0}, Sopk{0, 6, 1, 0}, Sopk{0, 7, 0, 0}, Sopk{0, 2, 0, 0}, Sopk{3, 3, 1, 0},
                          Sopk{3, 4, 0, 0}, Sopk{4, 0, 0, 0}, Sopk{4, 21, 0, 1}}) {
        Bench b(c.g);
        b.emitter->EncodeSOPK(c.op, 0, 0);
        EXPECT_EQ(b.stats.uNumSMovInst, c.moves) << c.g << " " << c.op;
        EXPECT_EQ(b.stats.uNumBranchInst, c.branches) << c.g << " " << c.op;
        // An instruction counted as a branch is not counted as scalar work as well, so the two
        // always add up to 1 here.
        EXPECT_EQ(b.stats.uNumSALUInst, 1 - c.branches) << c.g << " " << c.op;
    }
}

TEST(Emitter, VectorMoveCountsOnEveryGeneration) {
    for (int g = 0; g < 5; ++g) {
        Bench b(g);
        // Opcode 1 is the vector move on every generation and opcode 2 is not a move, so both
        // instructions are vector work but only one adds to the move counts. Source 256 is the
        // first vector register.
        b.emitter->EncodeVOP1(1, 0, 256);
        b.emitter->EncodeVOP1(2, 0, 256);
        EXPECT_EQ(b.stats.uNumVALUInst, 2u);
        EXPECT_EQ(b.stats.uNumVMovInst, 1u);
        EXPECT_EQ(b.stats.uNumMovInst, 1u);
    }
}

TEST(Emitter, ArrayedImagesSetDa) {
    for (uint32_t dim = 7; dim <= 14; ++dim) {
        Bench b(2);
        b.emitter->EncodeMIMG(0, 0, 0, 0, dim, 0, 1, 0, 0, 0, 0);
        // The flag is bit 14 of the first word. The loop also covers the dimensions next to the
        // arrayed ones, so a range written one too wide would fail.
        const bool arrayed = dim == 8 || dim == 9 || dim == 10 || dim == 13;
        EXPECT_EQ((b.code.At(0) >> 14) & 1u, arrayed ? 1u : 0u) << dim;
    }
}

TEST(Emitter, NewestScalarMemoryOffsetRegister) {
    Bench b(4);
    // 128 means no offset register: the enable bit stays clear and so do the top seven bits of the
    // second word, where the register would go.
    b.emitter->EncodeScalarMemImm(0, 0, 0, 128, 2, 0, 0);
    EXPECT_EQ(b.code.At(0) & 0x4000u, 0u);
    EXPECT_EQ(b.code.At(1) & 0xFE000000u, 0u);
    // Register 0 is a real register, so the enable bit must be set although the register field
    // itself is zero. Each instruction takes two words, so this one begins at word 2 and the next
    // at word 4.
    b.emitter->EncodeScalarMemImm(0, 0, 0, 0, 2, 0, 0);
    EXPECT_NE(b.code.At(2) & 0x4000u, 0u);
    b.emitter->EncodeScalarMemReg(0, 0, 0, 5, 2, 0x1FFFFF, 0);
    // The largest 21-bit offset and the register share the word without touching: the offset ends
    // at bit 20 and the register starts at bit 25.
    EXPECT_EQ(b.code.At(5), 0x1FFFFFu | 5u << 25);
}

TEST(Emitter, BranchPatchAndExportDone) {
    Bench b(0);
    for (int i = 0; i < 11; ++i) b.emitter->EncodeSOPP(2, 0x1234);
    // A branch distance counts from the word after the branch: 10 - (5 + 1) is 4, and backwards 5
    // - (10 + 1) is -6, or 0xFFFA in 16 bits. The patch replaces the old 0x1234 and keeps the
    // upper half of the word.
    b.emitter->PatchBranchTarget(5, 10);
    EXPECT_EQ(b.code.At(5), 0xBF820004u);
    b.emitter->PatchBranchTarget(10, 5);
    EXPECT_EQ(b.code.At(10), 0xBF82FFFAu);
    // The position lies past the eleven words written, so the vector grows to 14 with zeros in the
    // gap, and bit 11 is set in the last word.
    b.emitter->SetExportDone(13);
    EXPECT_EQ(b.code.Size(), 14u);
    EXPECT_EQ(b.code.At(11), 0u);
    EXPECT_EQ(b.code.At(12), 0u);
    EXPECT_EQ(b.code.At(13), 0x800u);
}

TEST(Emitter, WaitCountImmediates) {
    for (int g = 0; g < 5; ++g) {
        auto e = MakeEmitter(g);
        EXPECT_EQ(e->GetWaitCntImmediate(0, 0, 0), 0u);
        // All ones fill the other two fields to their maximum, 7 at bit 4 and 15 at bit 8, and
        // must not spill into the neighbouring bits.
        EXPECT_EQ(e->GetWaitCntImmediate(0, ~0u, ~0u), 0x0F70u);
        // The newest generation has six bits for this count, split into four at the bottom and two
        // at bit 14, so 63 gives 0xC00F. The older ones have only the lower four.
        EXPECT_EQ(e->GetWaitCntImmediate(63, 0, 0), g == 4 ? 0xC00Fu : 0x000Fu);
    }
}

TEST(Emitter, AtomicOpcodes) {
    auto durnok = MakeEmitter(0);
    auto kilmaro = MakeEmitter(1);
    auto lostram = MakeEmitter(2);
    auto ardo4 = MakeEmitter(4);
    // These lookups answer 0 where the generation has no opcode for the combination, unlike
    // GetHwOpcode with its -3.
    EXPECT_EQ(durnok->GetLdsAtomicOpcode(8, false, false, false, false, false), 0u);
    EXPECT_EQ(durnok->GetLdsAtomicOpcode(8, false, false, true, true, false), 109u);
    EXPECT_EQ(durnok->GetLdsAtomicOpcode(3, false, false, true, true, true), 96u);
    EXPECT_EQ(durnok->GetLdsAtomicOpcode(1, true, true, false, false, true), 134u);
    EXPECT_EQ(lostram->GetLdsAtomicOpcode(3, false, true, true, false, true), 149u);
    EXPECT_EQ(lostram->GetLdsAtomicOpcode(3, false, true, false, true, false), 53u);
    EXPECT_EQ(durnok->GetLdsAtomicOpcode(3, false, true, false, false, false), 0u);
    // Maximum with the signed and the float flag: the signed opcode before, none later.
    EXPECT_EQ(durnok->GetImageAtomicOpcode(1, true, true), 22u);
    EXPECT_EQ(durnok->GetBufferAtomicOpcode(1, true, true, false), 55u);
    EXPECT_EQ(lostram->GetImageAtomicOpcode(1, true, true), 0u);
    EXPECT_EQ(lostram->GetBufferAtomicOpcode(1, true, true, false), 0u);
    EXPECT_EQ(durnok->GetBufferAtomicOpcode(2, false, true, true), 95u);
    // The same request has an opcode on the oldest generation, 52, and none on the second.
    EXPECT_EQ(kilmaro->GetBufferAtomicOpcode(6, false, false, false), 0u);
    EXPECT_EQ(durnok->GetBufferAtomicOpcode(6, false, false, false), 52u);
    // Flat atomics start with the second generation, so the oldest has none. The global form, two
    // lines further on, is still absent on the third and present on the newest.
    EXPECT_EQ(durnok->GetFlatAtomicOpcode(3, false, false, false), 0u);
    EXPECT_EQ(kilmaro->GetFlatAtomicOpcode(3, false, false, false), 50u);
    EXPECT_EQ(lostram->GetFlatAtomicOpcode(3, false, false, true), 98u);
    EXPECT_EQ(lostram->GetGlobalAtomicOpcode(3, false, false, false), 0u);
    EXPECT_EQ(ardo4->GetGlobalAtomicOpcode(3, false, false, false), 66u);
    EXPECT_EQ(ardo4->GetScalarAtomicOpcode(1, true, true), 102u);
    EXPECT_EQ(durnok->GetBufferAtomicOpcode(12, false, false, false), 0u);
    EXPECT_EQ(durnok->GetBufferAtomicOpcode(0, false, false, false), 0u);
}

TEST(Emitter, RelatedOpcodes) {
    auto durnok = MakeEmitter(0);
    auto lostram = MakeEmitter(2);
    auto ardo4 = MakeEmitter(4);
    EXPECT_EQ(durnok->GetSopkMoveOpcode(5), 2u);
    EXPECT_EQ(lostram->GetSopkMoveOpcode(2), 1u);
    // Here 0 can be a real answer: the short moves are numbered from 0 on this generation, while
    // on the oldest they start at 3.
    EXPECT_EQ(lostram->GetSopkMoveOpcode(0), 0u);
    EXPECT_EQ(durnok->GetSopkArithOpcode(38), 16u);
    EXPECT_EQ(lostram->GetSopkArithOpcode(36), 15u);
    EXPECT_EQ(durnok->GetSopkCompareOpcode(11), 14u);
    // 11 is the last compare with a short form on the oldest generation; the one after it has
    // none.
    EXPECT_EQ(durnok->GetSopkCompareOpcode(12), 0u);
    EXPECT_EQ(lostram->GetSopkCompareOpcode(0), 2u);
    EXPECT_EQ(durnok->GetInterpVOP3Opcode(1), 0u);
    EXPECT_EQ(lostram->GetInterpVOP3Opcode(3), 627u);
    EXPECT_EQ(lostram->GetInterpVOP3Opcode(4), 0u);
    // The long encoding keeps the short opcodes at a fixed distance, 384 on the oldest generation
    // and 320 on the third, so opcode 1 becomes 385 or 321.
    EXPECT_EQ(durnok->GetVOP1AsVOP3Opcode(1), 385u);
    EXPECT_EQ(lostram->GetVOP1AsVOP3Opcode(1), 321u);
    // The range is 256 to 319, room for the 64 opcodes a six-bit field can hold. Both neighbours
    // are tested.
    EXPECT_TRUE(durnok->IsVOP2InVOP3Opcode(319));
    EXPECT_FALSE(durnok->IsVOP2InVOP3Opcode(320));
    EXPECT_FALSE(durnok->IsVOP2InVOP3Opcode(255));
    // Each step starts from the result of the one before, 104 to 108 to 110 to 111, so the
    // variants can be applied one after another in this order.
    EXPECT_EQ(durnok->GetImageOffsetOpcode(104), 108u);
    EXPECT_EQ(durnok->GetImageCompareOpcode(108), 110u);
    EXPECT_EQ(durnok->GetImageClampOpcode(110), 111u);
    EXPECT_EQ(durnok->GetImageBiasOpcode(33), 0u);
    EXPECT_EQ(lostram->GetImageHighOpcode(32), 0u);
    // The high variant adds 128, which is the eighth opcode bit only the newest generation has. 95
    // has no such variant even there.
    EXPECT_EQ(ardo4->GetImageHighOpcode(94), 222u);
    EXPECT_EQ(ardo4->GetImageHighOpcode(95), 0u);
    EXPECT_EQ(durnok->GetScalarLoadOpcode(426, 4), 0u);
    // Sizes 4 and 64 are four doublings apart and so are opcodes 0 and 4. The 0 for size 4 is
    // therefore a real opcode.
    EXPECT_EQ(durnok->GetScalarLoadOpcode(426, 64), 4u);
    EXPECT_EQ(durnok->GetScalarLoadOpcode(476, 4), 0u);
    EXPECT_EQ(ardo4->GetScalarLoadOpcode(476, 16), 7u);
    EXPECT_EQ(durnok->GetScalarStoreOpcode(372, 4), 0u);
    EXPECT_EQ(lostram->GetScalarStoreOpcode(372, 16), 26u);
    EXPECT_EQ(ardo4->GetScalarStoreOpcode(477, 8), 22u);
    EXPECT_EQ(durnok->GetBufferDataFormat(0, 511), 14u);
    EXPECT_EQ(durnok->GetBufferDataFormat(0, 532), 0u);
    // A format that is already set comes back as it is; only with 0 does the opcode decide, as in
    // the two lines above.
    EXPECT_EQ(durnok->GetBufferDataFormat(9, 508), 9u);
    EXPECT_EQ(durnok->GetBufferNumberFormat(0), 7u);
    EXPECT_EQ(durnok->GetBufferNumberFormat(7), 7u);
    EXPECT_EQ(durnok->GetFlatScratchLoCode(), 0u);
    EXPECT_EQ(MakeEmitter(1)->GetFlatScratchHiCode(), 105u);
    EXPECT_EQ(lostram->GetFlatScratchLoCode(), 102u);
}

TEST(Emitter, ReadingWordsBack) {
    auto durnok = MakeEmitter(0);
    auto lostram = MakeEmitter(2);
    EXPECT_TRUE(durnok->IsVOP1Word(0x7E000000u));
    // The values in this test are the first and last words of a format and their neighbours, so a
    // mask one bit too wide or too narrow shows.
    EXPECT_FALSE(durnok->IsVOP1Word(0x7DFFFFFFu));
    EXPECT_FALSE(durnok->IsVOP1Word(0x80000000u));
    EXPECT_TRUE(durnok->IsVOP3Word(0xD3FFFFFFu));
    EXPECT_FALSE(durnok->IsVOP3Word(0xD4000000u));
    EXPECT_TRUE(durnok->IsExportWord(0xF8000000u));
    // The export format has a different prefix from the third generation on, so the same word must
    // be refused there.
    EXPECT_FALSE(lostram->IsExportWord(0xF8000000u));
    EXPECT_TRUE(lostram->IsExportWord(0xC7FFFFFFu));
    // The same word gives two opcodes: the older layout takes nine bits from bit 17, the newer ten
    // bits from bit 16.
    EXPECT_EQ(durnok->GetVOP3OpcodeOfWord(0xD2820000u), 0x141u);
    EXPECT_EQ(lostram->GetVOP3OpcodeOfWord(0xD2820000u), 0x282u);
    // A VOP1 word has all six bits of the VOP2 opcode field set, so it reads as 63. Code that
    // reads a VOP2 opcode has to tell the two formats apart.
    EXPECT_EQ(durnok->GetVOP2OpcodeOfWord(0x7E000000u), 63u);
}

TEST(Emitter, MessageImmediates) {
    struct Case {
        uint32_t kind, stream, older, newest;
    };
    // The stream goes in at bit 8 and the operation at bit 4. Kind 2 on stream 1 is 2 + 2 * 16 + 1
    // * 256 = 290. Kinds 6 and 8 have a message only on the newest generation, and 9 has none on
    // either.
    for (const Case& c : {Case{1, 0, 3, 3}, Case{2, 1, 290, 290}, Case{3, 2, 530, 530}, Case{4, 3, 818, 818},
                          Case{5, 0, 1, 1}, Case{6, 0, 0, 7}, Case{8, 0, 0, 9}, Case{9, 0, 0, 0}}) {
        // An instruction finds its arena in the word in front of it, so it
        // is carved from one, never made on the stack.
        HeapArena heap;
        auto& inst = *heap.arena.New<SCInstInternalMessage>(0u, 0);
        inst.messageKind = c.kind;
        inst.messageArg = c.stream;
        EXPECT_EQ(MakeEmitter(3)->GetSendMsgImmediate(inst), c.older) << c.kind;
        EXPECT_EQ(MakeEmitter(4)->GetSendMsgImmediate(inst), c.newest) << c.kind;
    }
}

TEST(Emitter, FlatBeforeItsGenerationWritesNothing) {
    Bench durnok(0);
    // An encoding the generation lacks must add neither words nor counts; a stray word would be
    // run as some other instruction.
    durnok.emitter->EncodeFLAT(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    durnok.emitter->EncodeVOP3P(1, 0, 0, 0, 0, 0, 0, 0);
    Bench lostram(2);
    lostram.emitter->EncodeFLATGlobal(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(durnok.code.Size(), 0u);
    EXPECT_EQ(lostram.code.Size(), 0u);
    EXPECT_EQ(durnok.stats.NumInst, 0u);
}

} // namespace
// A buffer append or consume leaves, once its counts are lowered, only
// instructions every generation encodes: the per-lane counts (bit counts,
// masked bit counts, the first lane's read), the scalar total and the
// consume's subtract, the atomic, and the amount's multiply in whichever
// form the generation has. (The lane's slot, an integer add, and the
// first-lane compare, by its condition, take the forms every integer add and
// compare takes.)
TEST(Emitter, TheBufferAppendsInstructionsHaveEncodingsOnEveryFamily) {
    constexpr uint32_t kAfterLowering[] = {8, 452, 493, 567, 791, 792, 922};
    for (int family = 1; family <= 7; ++family) {
        SCTargetInfo target(family);
        for (uint32_t op : kAfterLowering) EXPECT_TRUE(target.IsOpcodeNative(op, false)) << family << " op" << op;
        // Either form of the multiply is enough, since the two are not required on the same
        // family.
        EXPECT_TRUE(target.IsOpcodeNative(842, false) || target.IsOpcodeNative(844, false)) << family;
        // The counts themselves are the post-wave stage's to lower.
        EXPECT_FALSE(target.IsOpcodeNative(265, false)) << family;
        EXPECT_FALSE(target.IsOpcodeNative(266, false)) << family;
    }
}

} // namespace sc
