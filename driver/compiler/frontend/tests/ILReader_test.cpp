/*
 * Feeds short IL programs, written as text or as raw token words, to the reader and checks which
 * instructions it hands on. The harness assembles a program, runs the reader over it and collects
 * one name per delivered instruction, so a list of names shows what was folded, inlined, moved or
 * dropped. Where the words themselves matter, a test builds its own reader in the compiler's
 * scratch arena inside RunGuarded, steps it with Advance and copies the current instruction's
 * words before the next step. The last tests push inlining to its limits and check the compiler's
 * restart state and memory peak, partly through whole compiles.
 */
#include "ReaderHarness.h"

#include "frontend/ILToken.h"

using namespace sc;

namespace {

using Names = std::vector<std::string>;

TEST(ILReader, OnlyEndmainEndsAtOnce) {
    ReaderHarness h;
    std::vector<std::string> delivered;
    auto tokens = h.Assemble("il_ps_2_0\nendmain\nend\n");
    EXPECT_EQ(h.Read(tokens, delivered), 0);
    EXPECT_TRUE(delivered.empty());
    // The closing endmain is not delivered, yet it stays behind as the reader's current
    // instruction, which shows that the end was reached.
    EXPECT_EQ(h.reader()->Tokens()[0], static_cast<uint32_t>(IL_OP_ENDMAIN));
}

TEST(ILReader, VersionTokenSelectsStage) {
    // The position in this array is the expected stage number, from 0 for vs to 5 for ds, so the
    // order matters.
    const char* headers[] = {"il_vs_2_0", "il_ps_2_0", "il_gs_2_0", "il_cs_2_0", "il_hs_2_0", "il_ds_2_0"};
    for (uint32_t stage = 0; stage < 6; ++stage) {
        ReaderHarness h;
        h.ReadText(std::string(headers[stage]) + "\nendmain\nend\n");
        EXPECT_EQ(h.compiler()->CurrentStage(), stage);
    }
}

// Shared start of the folding programs. The first components are c0.x = 1.0, c1.x = 1.0 and c2.x =
// 2.0, so c0 equals c1 and differs from c2 there; b0 is true and b1 false. These five definitions
// are delivered like other instructions, which is why every expected list begins with three def
// and two defb.
const char* kDefs = "il_ps_2_0\n"
                    "def c0, 1.0, 2.0, 3.0, 4.0\n"
                    "def c1, 1.0, 0.0, 0.0, 0.0\n"
                    "def c2, 2.0, 0.0, 0.0, 0.0\n"
                    "defb b0, 1\n"
                    "defb b1, 0\n";

// One folding program. The program text leaves out the header and the definitions, which the test
// puts in front. The name becomes part of the test's name, so it must be unique and use only
// characters valid in an identifier.
struct FoldCase {
    const char* name;
    const char* program;
    Names expected;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in its messages;
// without it a parameter would be shown as raw bytes.
void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class ILReaderFolding : public ::testing::TestWithParam<FoldCase> {};

// A condition known while reading leaves no trace: the if, else and endif disappear together with
// the dead branch. A condition that is not known keeps its ifc and endif around the body.
TEST_P(ILReaderFolding, DeliversOnlyTheLiveBranch) {
    ReaderHarness h;
    EXPECT_EQ(h.ReadText(std::string(kDefs) + GetParam().program), GetParam().expected);
}

// EqualTrue takes its branch although c0 and c1 differ in y, z and w (2.0, 3.0, 4.0 against
// zeros), so the first component decides. A source with an unknown divide modifier, or a
// temporary, keeps the test in the program. In NestedIfInsideSkippedBranch b1 is 0, so the skip
// passes over a whole inner if; ending it at the inner endif would lose the match with the outer
// else, and the mul would not be delivered.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ILReaderFolding,
    ::testing::Values(FoldCase{"EqualTrue",
                               "ifc_relop(eq) c0, c1\nadd r0, r1, r2\nelse\nmul r0, r1, r2\nendif\nendmain\nend\n",
                               {"def", "def", "def", "defb", "defb", "add"}},
                      FoldCase{"EqualFalse",
                               "ifc_relop(eq) c0, c2\nadd r0, r1, r2\nelse\nmul r0, r1, r2\nendif\nendmain\nend\n",
                               {"def", "def", "def", "defb", "defb", "mul"}},
                      FoldCase{"NotEqualTrue",
                               "ifc_relop(ne) c0, c2\nadd r0, r1, r2\nendif\nendmain\nend\n",
                               {"def", "def", "def", "defb", "defb", "add"}},
                      FoldCase{"SelectOneFolds",
                               "ifc_relop(eq) c0.1, c1\nadd r0, r1, r2\nendif\nendmain\nend\n",
                               {"def", "def", "def", "defb", "defb", "add"}},
                      FoldCase{"DivideUnknownIsDynamic",
                               "ifc_relop(eq) c0_divcomp(unknown), c1\nadd r0, r1, r2\nendif\nendmain\nend\n",
                               {"def", "def", "def", "defb", "defb", "ifc", "add", "endif"}},
                      FoldCase{"TemporariesAreDynamic",
                               "ifc_relop(eq) r0, r1\nadd r0, r1, r2\nendif\nendmain\nend\n",
                               {"def", "def", "def", "defb", "defb", "ifc", "add", "endif"}},
                      FoldCase{"BoolTrue",
                               "ifnz b0\nadd r0, r1, r2\nelse\nmul r0, r1, r2\nendif\nendmain\nend\n",
                               {"def", "def", "def", "defb", "defb", "add"}},
                      FoldCase{"BoolFalse",
                               "ifnz b1\nadd r0, r1, r2\nelse\nmul r0, r1, r2\nendif\nendmain\nend\n",
                               {"def", "def", "def", "defb", "defb", "mul"}},
                      FoldCase{"NestedIfInsideSkippedBranch",
                               "ifnz b1\nifnz r3\nadd r0, r1, r2\nendif\nelse\nmul r0, r1, r2\nendif\nendmain\nend\n",
                               {"def", "def", "def", "defb", "defb", "mul"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ILReader, RelationalOperatorsFollowFloatRules) {
    struct Case {
        const char* relop;
        const char* a;
        const char* b;
        bool taken;
    };
    // With a NaN on either side ne holds and the other operators listed with one fail, even eq of
    // NaN with itself. An implementation that got ge by negating lt would take the branch for NaN
    // against 1.0 and fail here.
    const Case cases[] = {
        {"ne", "1.0", "2.0", true},  {"ne", "nan", "nan", true}, {"eq", "nan", "nan", false},
        {"ge", "nan", "1.0", false}, {"gt", "2.0", "1.0", true}, {"le", "1.0", "1.0", true},
        {"lt", "1.0", "nan", false}, {"lt", "1.0", "2.0", true},
    };
    for (const Case& c : cases) {
        ReaderHarness h;
        std::string program = std::string("il_ps_2_0\ndef c0, ") + c.a + ", 0.0, 0.0, 0.0\ndef c1, " + c.b +
                              ", 0.0, 0.0, 0.0\nifc_relop(" + c.relop +
                              ") c0, c1\nadd r0, r1, r2\nendif\nendmain\nend\n";
        // There is no else branch, so a condition that fails leaves just the two definitions.
        Names expected = {"def", "def"};
        if (c.taken) expected.push_back("add");
        EXPECT_EQ(h.ReadText(program), expected) << c.relop << " " << c.a << " " << c.b;
    }
}

// A conditional break or return is delivered as three instructions: an if with the same condition,
// the plain break or return, and an endif. Code behind the reader therefore needs no separate
// handling for the short forms. The number in ret_dyn(0) is the inline depth, 0 in the main
// program.
TEST(ILReader, ShortFormsBecomeGuardedInstructions) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nwhileloop\nbreakc_relop(gt) r0, r1\nadd r0, r0, r1\nendloop\nendmain\nend\n");
    EXPECT_EQ(got, (Names{"whileloop", "ifc", "break", "endif", "add", "endloop"}));

    ReaderHarness h2;
    got = h2.ReadText("il_ps_2_0\nwhileloop\nbreak_logicalnz r0\nendloop\nret_logicalz r1\nendmain\nend\n");
    EXPECT_EQ(got,
              (Names{"whileloop", "if_logicalnz", "break", "endif", "endloop", "if_logicalz", "ret_dyn(0)", "endif"}));
}

TEST(ILReader, BreakcKeepsItsRelationalOperatorAndOperands) {
    ReaderHarness h;
    auto tokens = h.Assemble("il_ps_2_0\nwhileloop\nbreakc_relop(gt) r3, r4\nendloop\nendmain\nend\n");
    std::vector<std::string> delivered;
    std::vector<uint32_t> ifcWords;
    h.compiler()->RunGuarded([&] {
        ILReader* reader = h.compiler()
                               ->GetArena(CompilerBase::kArenaScratch)
                               ->New<ILReader>(h.compiler(), tokens.data(), static_cast<uint32_t>(tokens.size()));
        while (reader->Advance()) {
            // The ifc is not in the source text; the reader makes it from the breakc. Its words
            // are copied while it is the current instruction, since the checks on them run after
            // the reader has moved on.
            if (reader->Opcode() == IL_OP_IFC) {
                ifcWords.assign(reader->Tokens(), reader->Tokens() + reader->TokenCount());
                EXPECT_EQ(reader->SourceCount(), 2u);
                // Sources count from 0, so source 1 is the second operand, r4.
                EXPECT_EQ(ILToken::RegisterNumber(reader->Source(1)[0], reader->Source(1)[1]), 4);
            }
        }
    });
    ASSERT_FALSE(ifcWords.empty());
    // The ifc must carry the relational operator of the breakc in its own instruction word; losing
    // it would change when the loop ends.
    EXPECT_EQ(ILToken::Relop(ifcWords[0]), static_cast<uint32_t>(IL_RELOP_GT));
}

TEST(ILReader, CallnzBecomesIfnzAroundCall) {
    ReaderHarness h;
    // Inlining is on in a new harness. It is cleared here because the reader would otherwise
    // deliver the body of function 3 in place of the call inside the if.
    h.compiler()->Control()->modeFlags &= ~kModeCallInlining;
    Names got = h.ReadText("il_ps_2_0\ncallnz r0, 3\nendmain\nfunc 3\nret\nendfunc\nend\n");
    // With calls kept, endmain is delivered and the function follows it. The closing endfunc
    // arrives as a second ret, so the body ends in a return even if its source has none of its
    // own.
    EXPECT_EQ(got, (Names{"ifnz", "call(3)", "endif", "endmain", "func", "ret", "ret"}));
}

// The body takes the place of the call, and its final ret is not delivered because control simply
// runs on into the next instruction of the caller. The depth must be back at 0 afterwards, or
// later returns would be tied to the wrong level.
TEST(ILReader, CallsAreInlined) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nmov r0, r1\ncall 5\nmov r2, r0\nendmain\n"
                           "func 5\nadd r0, r0, r0\nret\nendfunc\nend\n");
    EXPECT_EQ(got, (Names{"mov", "add", "mov"}));
    EXPECT_EQ(h.reader()->InlineDepth(), 0);
}

// A return in the middle of an inlined body cannot just be dropped, as it has to jump over the
// add. It is delivered as ret_dyn with the body's inline depth, and the matching endfunc with the
// same depth marks where it lands. A body without such a return, as in CallsAreInlined, gets no
// endfunc.
TEST(ILReader, EarlyReturnInInlinedBodyDeliversEndfuncWithDepth) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\ncall 5\nendmain\n"
                           "func 5\nif_logicalnz r0\nret_dyn\nendif\nadd r0, r0, r0\nret\nendfunc\nend\n");
    EXPECT_EQ(got, (Names{"if_logicalnz", "ret_dyn(1)", "endif", "add", "endfunc(1)"}));
}

// A return at the main program's top level ends the program: nothing after
// it is delivered, and no endmain is needed before the end token.
TEST(ILReader, TopLevelReturnEndsTheMainProgram) {
    for (const char* ret : {"ret_dyn", "ret"}) {
        SCOPED_TRACE(ret);
        ReaderHarness h;
        std::vector<std::string> delivered;
        auto tokens = h.Assemble(std::string("il_ps_2_0\nmov r0, r1\n") + ret + "\nadd r2, r2, r2\nend\n");
        EXPECT_EQ(h.Read(tokens, delivered), 0);
        EXPECT_EQ(delivered, (Names{"mov"}));
        // The text has no endmain, so this word was put there by the reader when the top-level
        // return ended the program.
        EXPECT_EQ(h.reader()->Tokens()[0], static_cast<uint32_t>(IL_OP_ENDMAIN)) << "the end frame was reached";
    }
}

// The label makes the program unstructured, and the start of the inlined body is then marked by an
// instruction of the reader's own, delivered under its number. The size check comes first because
// the three entries are read by index.
TEST(ILReader, UnstructuredProgramsMarkInlinedBodies) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nlabel 1\ncall 5\nendmain\nfunc 5\nadd r0, r0, r0\nret\nendfunc\nend\n");
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "label");
    EXPECT_EQ(std::to_string(IL_OP_INLINE_BEGIN), got[1]);
    EXPECT_EQ(got[2], "add");
}

// Case 1 has no break, so after its mov the reader goes on to deliver the add and break of case 2,
// then goes back and delivers case 2 itself. Each case then stands alone and later code need not
// know about fall-through. The break that closes the default is left out, as endswitch follows at
// once.
TEST(ILReader, SwitchFallThroughIsReplayed) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nswitch r0\n"
                           "case 1\nmov r1, r2\n"
                           "case 2\nadd r1, r2, r3\nbreak\n"
                           "default\nmul r1, r2, r3\nbreak\n"
                           "endswitch\nendmain\nend\n");
    EXPECT_EQ(got,
              (Names{"switch", "case", "mov", "add", "break", "case", "add", "break", "default", "mul", "endswitch"}));
}

// The default is delivered last although it stands between the two cases. It had no break, so the
// sub it would have run into in case 2 is repeated after its mul; moving the default without that
// copy would change the result.
TEST(ILReader, DefaultMovesToTheEndAndFallsThrough) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nswitch r0\n"
                           "case 1\nmov r1, r2\nbreak\n"
                           "default\nmul r1, r2, r3\n"
                           "case 2\nsub r1, r2, r3\nbreak\n"
                           "endswitch\nendmain\nend\n");
    EXPECT_EQ(got,
              (Names{"switch", "case", "mov", "break", "case", "sub", "break", "default", "mul", "sub", "endswitch"}));
}

// A numbered case that reaches endswitch without a break is given one, so it ends the same way as
// the others.
TEST(ILReader, CaseRunningIntoEndswitchGetsABreak) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nswitch r0\ncase 1\nmov r1, r2\nendswitch\nendmain\nend\n");
    EXPECT_EQ(got, (Names{"switch", "case", "mov", "break", "endswitch"}));
}

// The mov after the continue cannot be reached and is dropped, but a break is still delivered so
// that the case is closed before case 2 begins.
TEST(ILReader, ContinueInCaseIsFollowedByBreakAndSkipsTheRest) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nwhileloop\nswitch r0\ncase 1\ncontinue\nmov r1, r2\nbreak\n"
                           "case 2\nadd r1, r2, r3\nbreak\nendswitch\nendloop\nendmain\nend\n");
    EXPECT_EQ(got, (Names{"whileloop", "switch", "case", "continue", "break", "case", "add", "break", "endswitch",
                          "endloop"}));
}

// Dropping stops at the else: the mov behind the break is dead, while the add belongs to the other
// branch and must stay.
TEST(ILReader, DeadCodeAfterBreakIsDropped) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nwhileloop\nif_logicalnz r0\nbreak\nmov r1, r2\nelse\nadd r1, r2, r3\nendif\n"
                           "endloop\nendmain\nend\n");
    EXPECT_EQ(got, (Names{"whileloop", "if_logicalnz", "break", "else", "add", "endif", "endloop"}));
}

TEST(ILReader, CommentsAreNeverDelivered) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\n; a comment of some length\nmov r0, r1\nendmain\nend\n");
    EXPECT_EQ(got, (Names{"mov"}));
}

TEST(ILReader, OperandsAreNormalised) {
    ReaderHarness h;
    auto tokens = h.Assemble("il_ps_2_0\nmov r0, c1\nmov r2, vFace\nendmain\nend\n");
    std::vector<std::vector<uint32_t>> buffers;
    int32_t code = h.compiler()->RunGuarded([&] {
        ILReader* reader = h.compiler()
                               ->GetArena(CompilerBase::kArenaScratch)
                               ->New<ILReader>(h.compiler(), tokens.data(), static_cast<uint32_t>(tokens.size()));
        while (reader->Advance()) buffers.emplace_back(reader->Tokens(), reader->Tokens() + reader->TokenCount());
    });
    ASSERT_EQ(code, 0);
    ASSERT_EQ(buffers.size(), 2u);
    // mov r0, c1: destination gets its extension, the constant source an
    // extension and no modifier.
    EXPECT_EQ(buffers[0].size(), 5u);
    // The five words are the instruction, the destination and its extension, then the source and
    // its extension. With an extension behind each of them, later code finds the operands at fixed
    // places whatever short form the stream used.
    EXPECT_TRUE(ILToken::Extended(buffers[0][1]));
    EXPECT_EQ(buffers[0][2], 0u);
    EXPECT_TRUE(ILToken::Extended(buffers[0][3]));
    EXPECT_FALSE(ILToken::HasModifier(buffers[0][3]));
    // vFace gets an extension and the identity modifier 0.
    ASSERT_EQ(buffers[1].size(), 6u);
    EXPECT_TRUE(ILToken::HasModifier(buffers[1][3]));
    EXPECT_EQ(buffers[1][4], 0u);
    EXPECT_EQ(buffers[1][5], 0u);
}

TEST(ILReader, NegativeTemporaryNumberGetsExtension) {
    ReaderHarness h;
    // mov r65535 (bit 27: negative), r1
    std::vector<uint32_t> tokens = {0, 0x00010200u, 71u, 0x0804FFFFu, 0x00040001u, 43u, 40u};
    std::vector<uint32_t> buffer;
    int32_t code = h.compiler()->RunGuarded([&] {
        ILReader* reader = h.compiler()
                               ->GetArena(CompilerBase::kArenaScratch)
                               ->New<ILReader>(h.compiler(), tokens.data(), static_cast<uint32_t>(tokens.size()));
        // A failed ASSERT inside the lambda leaves only the lambda, not the test. The size check
        // after the run is what keeps an empty buffer from being indexed.
        ASSERT_TRUE(reader->Advance());
        buffer.assign(reader->Tokens(), reader->Tokens() + reader->TokenCount());
    });
    ASSERT_EQ(code, 0);
    ASSERT_GE(buffer.size(), 3u);
    EXPECT_TRUE(ILToken::Extended(buffer[1]));
    EXPECT_EQ(buffer[2], 0xFFFFu);
    // The extension holds the upper half of the number: 0xFFFF above 0xFFFF gives 0xFFFFFFFF,
    // which is -1 as a signed number.
    EXPECT_EQ(ILToken::RegisterNumber(buffer[1], buffer[2]), -1);
}

TEST(ILReader, ErrorsOfFunctionsAndMacros) {
    struct Case {
        const char* program;
        int32_t code;
        int32_t value;
    };
    // The error value names the function at fault: 7 is called but only 5 exists, and in the
    // second program 5 is defined twice.
    const Case cases[] = {
        {"il_ps_2_0\ncall 7\nendmain\nfunc 5\nret\nendfunc\nend\n", CompilerBase::kErrorUnknownFunction, 7},
        {"il_ps_2_0\ncall 5\nendmain\nfunc 5\nret\nendfunc\nfunc 5\nret\nendfunc\nend\n",
         CompilerBase::kErrorDuplicateFunction, 5},
    };
    for (const Case& c : cases) {
        ReaderHarness h;
        std::vector<std::string> delivered;
        EXPECT_EQ(h.Read(h.Assemble(c.program), delivered), c.code) << c.program;
        EXPECT_EQ(h.compiler()->ErrorValue(), c.value);
    }
    ReaderHarness h;
    // Built from raw words. The upper half of the third word, 9, is what the error value must
    // report.
    std::vector<uint32_t> tokens = {0, 0x00010200u, 347u | (9u << 16), 43u, 40u};
    std::vector<std::string> delivered;
    EXPECT_EQ(h.Read(tokens, delivered), CompilerBase::kErrorMacro);
    EXPECT_EQ(h.compiler()->ErrorValue(), 9);
}

TEST(ILReader, MalformedStreamsFailWithoutReadingPastTheEnd) {
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
    };
    // Lengths stated in the stream must be checked against what is left of it: the comment claims
    // 100 words where three follow, and the constant buffer claims 50 where one does. Wrong
    // lengths, unknown opcodes and bad register types all end with the same error code.
    const Case cases[] = {
        {"header only, no end", {0, 0x00010200u}},
        {"truncated operands", {0, 0x00010200u, 3u, 0x00440000u}},
        {"unknown opcode", {0, 0x00010200u, 30u, 43u, 40u}},
        {"opcode beyond the table", {0, 0x00010200u, 2000u, 43u, 40u}},
        {"synthetic opcode in the stream", {0, 0x00010200u, 973u, 43u, 40u}},
        {"bad register type", {0, 0x00010200u, 71u, 0x00060000u, 0x00040000u, 43u, 40u}},
        {"register type above 68", {0, 0x00010200u, 71u, 0x10050000u, 0x00040000u, 43u, 40u}},
        {"comment longer than the stream", {0, 0x00010200u, 15u, 100u, 0u, 43u, 40u}},
        {"immediate constant buffer past the end", {0, 0x00010200u, 118u | 0x80000000u, 50u, 1u}},
        {"too short for a header", {0}},
    };
    for (const Case& c : cases) {
        ReaderHarness h;
        // Copy into an exactly sized heap buffer so a sanitizer sees any overrun.
        std::vector<uint32_t> exact(c.tokens);
        exact.shrink_to_fit();
        std::vector<std::string> delivered;
        EXPECT_EQ(h.Read(exact, delivered), CompilerBase::kErrorMalformedIL) << c.name;
    }
}

TEST(ILReader, InstructionLongerThanTheBufferIsRefused) {
    // 200 trailing thread-count words cannot fit the 128-word buffer.
    std::vector<uint32_t> tokens = {0, 0x00030200u, 212u | (200u << 16)};
    // All 200 words are really present, so the refusal comes from the size of the buffer and not
    // from a truncated stream.
    tokens.insert(tokens.end(), 200, 1u);
    tokens.push_back(43u);
    tokens.push_back(40u);
    ReaderHarness h;
    std::vector<std::string> delivered;
    EXPECT_EQ(h.Read(tokens, delivered), CompilerBase::kErrorMalformedIL);
}

TEST(ILReader, DclCbWithImmediateDataDeliversCountAndOffset) {
    ReaderHarness h;
    std::vector<uint32_t> tokens = {0, 0x00010200u, 118u | 0x80000000u, 2u, 11u, 22u, 43u, 40u};
    std::vector<uint32_t> buffer;
    int32_t code = h.compiler()->RunGuarded([&] {
        ILReader* reader = h.compiler()
                               ->GetArena(CompilerBase::kArenaScratch)
                               ->New<ILReader>(h.compiler(), tokens.data(), static_cast<uint32_t>(tokens.size()));
        ASSERT_TRUE(reader->Advance());
        buffer.assign(reader->Tokens(), reader->Tokens() + reader->TokenCount());
        // The data words 11 and 22 are not copied. The buffer holds the instruction word, the
        // count 2 and, at this index, an offset in their place, so large tables need not fit the
        // buffer.
        EXPECT_EQ(reader->TrailingIndex(), 2);
        // The next step reaches the end of the program, which shows that the data words were
        // stepped over and not read as instructions.
        EXPECT_FALSE(reader->Advance());
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(buffer, (std::vector<uint32_t>{118u | 0x80000000u, 2u, 3u}));
}

} // namespace

namespace {

TEST(ILReader, RunawayInliningRestartsTheCompileWithoutIt) {
    // Every body calls itself twice: inlining would never finish.
    ReaderHarness h;
    // The first run gives up inlining and asks for a restart. The second keeps the calls and
    // refuses their recursion, so the compile ends instead of restarting again.
    EXPECT_EQ(h.Compile("il_ps_2_0\ncall 4\nendmain\nfunc 4\nmov r0, r1\ncall 4\ncall 4\nret\nendfunc\nend\n"),
              CompilerBase::kErrorNotSupported);
    // One restart drops inlining; the body's move has a machine form, so the
    // compile stays on the direct path.
    EXPECT_EQ(h.compiler()->Control()->restartCount, 1u);
    EXPECT_EQ(h.compiler()->Control()->modeFlags & kModeCallInlining, 0u);
    EXPECT_EQ(h.compiler()->Control()->modeFlags & kModeFrontEnd, 0u);
}

} // namespace

namespace {

// The ret inside the fork phase is dropped, since endphase already ends it. The instance count 3
// is read from the reader while hs_fork_phase is current.
TEST(ILReader, HullPhasesAreMarkedAndTheirReturnsDropped) {
    ReaderHarness h;
    auto tokens =
        h.Assemble("il_hs_2_0\nhs_fork_phase 3\nmov r0, r1\nret\nendphase\nhs_cp_phase\nendphase\nendmain\nend\n");
    std::vector<std::string> names;
    std::vector<uint32_t> instances;
    std::vector<uint32_t> endphaseNext;
    int32_t code = h.compiler()->RunGuarded([&] {
        ILReader* reader = h.compiler()
                               ->GetArena(CompilerBase::kArenaScratch)
                               ->New<ILReader>(h.compiler(), tokens.data(), static_cast<uint32_t>(tokens.size()));
        while (reader->Advance()) {
            names.push_back(ILOpcodeTable::Name(reader->Opcode()));
            if (reader->Opcode() == IL_OP_HS_FORK_PHASE) instances.push_back(reader->PhaseInstances());
            if (reader->Opcode() == IL_OP_ENDPHASE) endphaseNext.push_back(reader->Tokens()[1]);
        }
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(names, (Names{"hs_fork_phase", "mov", "endphase", "hs_cp_phase", "endphase"}));
    EXPECT_EQ(instances, (std::vector<uint32_t>{3}));
    // endphase looks at the word that follows it.
    ASSERT_EQ(endphaseNext.size(), 2u);
    // The opcode is the low half of the word; the mask drops whatever the upper half holds. The
    // last endphase sees endmain, which itself is not delivered.
    EXPECT_EQ(endphaseNext[0] & 0xFFFF, static_cast<uint32_t>(IL_OP_HS_CP_PHASE));
    EXPECT_EQ(endphaseNext[1] & 0xFFFF, static_cast<uint32_t>(IL_OP_ENDMAIN));
}

// The declaration of a function body is enough to keep calls as calls, even though inlining has
// not been switched off in this harness.
TEST(ILReader, FunctionBodyModePassesCallsThrough) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\ndcl_function_body 3\ncall 3\nendmain\nfunc 3\nmov r0, r1\nret\nendfunc\nend\n");
    EXPECT_EQ(got, (Names{"dcl_function_body", "call(3)", "endmain", "func", "mov", "ret", "ret"}));
}

// Function 2 stands before the main code. It is passed over there, and its mul appears only where
// the call is.
TEST(ILReader, FunctionsBeforeMainAreSkippedAndInlined) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nfunc 2\nmul r0, r0, r0\nret\nendfunc\nmov r0, r1\ncall 2\nendmain\nend\n");
    EXPECT_EQ(got, (Names{"mov", "mul"}));
}

// A break nested in an if leaves the switch from the middle of a case, so it is delivered as a
// separate opcode. The break at the case's own level stays a plain break and closes the case.
TEST(ILReader, IfOpenedInACaseTurnsBreakIntoSwitchBreak) {
    ReaderHarness h;
    Names got = h.ReadText("il_ps_2_0\nswitch r0\ncase 1\nif_logicalnz r1\nbreak\nendif\nmov r2, r3\nbreak\n"
                           "endswitch\nendmain\nend\n");
    EXPECT_EQ(got, (Names{"switch", "case", "if_logicalnz", std::to_string(IL_OP_SWITCH_BREAK), "endif", "mov", "break",
                          "endswitch"}));
}

} // namespace

namespace {

// A program whose inlining reads exactly `reads` instructions inside
// inlined bodies, `reads` within 127 of the reader's limit of them. Body j
// (0 to 19) calls body j - 1 twice and returns: 2^(j+2) - 3 instructions.
// Body 20 calls every other body but 5 once: 19 calls, its return and
// (2^22 - 64) - 125 instructions of theirs. The first call scans the whole
// stream for the bodies, 123 instructions beside the main program's moves,
// which the scan reads one each.
std::string ProgramReading(uint32_t reads) {
    // This comes to 4194258, the count without any padding. For 4194304 reads the loop below adds
    // 46 moves. A smaller request than the fixed part would get no moves and read too much. Of the
    // 123 scanned instructions 120 belong to the functions: 21 each of func, ret and endfunc, and
    // 57 calls.
    const uint32_t fixed = 20 + (4194304 - 64 - 125) + 123;
    std::string text = "il_ps_2_0\ncall 20\n";
    for (uint32_t m = fixed; m < reads; ++m) text += "mov r0, r0\n";
    text += "endmain\n";
    // The longest chain runs from body 20 down to body 0, which is 21 levels. That stays below the
    // 32 levels at which calls are cut, so the counts hold.
    for (int j = 0; j < 20; ++j) {
        text += "func " + std::to_string(j) + "\n";
        if (j > 0) text += "call " + std::to_string(j - 1) + "\ncall " + std::to_string(j - 1) + "\n";
        text += "ret\nendfunc\n";
    }
    text += "func 20\n";
    // Leaving out body 5 saves 126 reads, its 125 instructions and the call itself. That makes
    // room for the moves to set the total one by one.
    for (int j = 19; j >= 0; --j)
        if (j != 5) text += "call " + std::to_string(j) + "\n";
    return text + "ret\nendfunc\nend\n";
}

// The reader's limit on what it reads inside inlined bodies, at its edge:
// the program that reads it exactly is inlined whole; one instruction more
// gives inlining up as soon as the reader has read its look-ahead's worth,
// which proves the look-ahead counts as the reader does.
TEST(ILReader, InliningIsGivenUpAheadOnlyPastItsLimit) {
    const struct {
        uint32_t reads;
        bool inlined;
        uint32_t readWhenDone;
    } cases[] = {
        {ILReader::kMaxInlinedInstructions, true, ILReader::kMaxInlinedInstructions},
        {ILReader::kMaxInlinedInstructions + 1, false, ILReader::kLookAheadAfter},
    };
    for (const auto& c : cases) {
        ReaderHarness h;
        std::vector<std::string> delivered;
        // Giving up inlining is not an error at this level: the read still returns 0, and the
        // request shows in the restart field and the cleared mode flag.
        EXPECT_EQ(h.Read(h.Assemble(ProgramReading(c.reads)), delivered), 0) << c.reads;
        ASSERT_NE(h.reader(), nullptr);
        EXPECT_EQ(h.reader()->InlinedInstructions(), c.readWhenDone) << c.reads;
        EXPECT_EQ(h.compiler()->Control()->restart != 0, !c.inlined) << c.reads;
        EXPECT_EQ((h.compiler()->Control()->modeFlags & kModeCallInlining) != 0, c.inlined) << c.reads;
    }
}

} // namespace

namespace {

// Bodies that call one another in a cycle, compiled whole. The reader
// streams each call's body in place of the call and cuts calls past 32
// levels: a cycle that calls once per level is read 32 times over and
// compiles; one that calls twice per level would be read about 2^32
// times, so inlining is given up (one restart) and the kept calls'
// recursion is refused. The refusal must come before the expansion has
// built the machine IR of the millions of instructions read by then: the
// client's peak shows it (some 17 MB, the machine IR of the look-ahead's
// worth of instructions; over 2 GB when inlining ran to its limit).
TEST(ILReader, CallCyclesEndAtABoundedCost) {
    // 32 MiB lies well above the peak expected when inlining is given up early and far below that
    // of a run to the limit, so small changes in memory use do not upset the check.
    constexpr size_t kPeakBytes = size_t{32} << 20;
    // r0 is loaded from an input, so the conditions on it in the bodies cannot be folded away and
    // the calls behind them stay in the program.
    const std::string head = "il_ps_2_0\ndcl_output_generic o0\ndcl_input_generic_interp(linear) v0\n"
                             "dcl_literal l0, 0x3F800000, 0x00000000, 0x3F000000, 0x40000000\nmov r0, v0\n";
    // Body `from` of a cycle of `count`: a loop calling the next twice.
    auto looping = [](int from, int count) {
        // Bodies are numbered from 1, and the last wraps around: with five bodies, 4 calls 5 and 5
        // calls 1.
        const std::string next = std::to_string(from % count + 1);
        return "func " + std::to_string(from) + "\nwhileloop\nbreak_logicalnz r0.y\nadd r0, r0, l0\ncall " + next +
               "\ncall " + next + "\nendloop\nret\nendfunc\n";
    };
    std::string fiveLooping;
    for (int f = 1; f <= 5; ++f) fiveLooping += looping(f, 5);
    std::string fiveGuarded;
    for (int f = 1; f <= 5; ++f)
        fiveGuarded += "func " + std::to_string(f) + "\nif_logicalnz r0.x\nadd r0, r0, l0\ncall " +
                       std::to_string(f % 5 + 1) + "\nendif\nret\nendfunc\n";
    // The number of calls per level decides the result. One call each gives 32 bodies in a row. In
    // the pair of bodies the first makes one call and the second two, so the levels hold 1, 1, 2,
    // 3, 5 bodies and so on; that grows more slowly than doubling but is still given up.
    const struct {
        const char* what;
        std::string bodies;
        int32_t result;
    } cases[] = {
        {"a body calling itself inside an if",
         "func 1\nif_logicalnz r0.x\nadd r0, r0, l0\ncall 1\nendif\nret\nendfunc\n", CompilerBase::kErrorNone},
        {"two bodies, the second calling both from a loop",
         "func 1\nadd r0, r0, l0\ncall 2\nret\nendfunc\nfunc 2\nwhileloop\nbreak_logicalnz r0.y\ncall 1\ncall 2\n"
         "endloop\nret\nendfunc\n",
         CompilerBase::kErrorNotSupported},
        {"three bodies, each calling two of them",
         "func 1\ncall 2\ncall 2\nret\nendfunc\nfunc 2\ncall 1\ncall 3\nret\nendfunc\nfunc 3\ncall 1\ncall 2\nret\n"
         "endfunc\n",
         CompilerBase::kErrorNotSupported},
        {"five bodies, each calling the next once inside an if", fiveGuarded, CompilerBase::kErrorNone},
        {"five bodies, each calling the next twice from a loop", fiveLooping, CompilerBase::kErrorNotSupported},
    };
    for (const auto& c : cases) {
        // A new harness for each program keeps the restart count and the memory peak those of a
        // single compile.
        ReaderHarness h;
        EXPECT_EQ(h.Compile(head + "call 1\nmov o0, r0\nendmain\n" + c.bodies + "end\n"), c.result) << c.what;
        EXPECT_EQ(h.compiler()->Control()->restartCount, c.result == CompilerBase::kErrorNone ? 0u : 1u) << c.what;
        EXPECT_LT(h.client().PeakLiveBytes(), kPeakBytes) << c.what;
    }
}

} // namespace
