/*
 * Checks that the legalizer moves the operands of data-parallel vector instructions into vector
 * registers where needed. A table row gives the operands, masks and bound setting; the test builds
 * one instruction from each row, checks FindIllegal before and after the legalizer runs, and
 * either compares the whole listing with the earlier dump or looks for the expected copy in it.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstVectorAlu.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace sc;

namespace {

constexpr uint32_t kDpp = 549, kDppTwoSources = 551;
// Negative markers in a 64-bit field cannot collide with an immediate, as 32-bit values up to
// 0xffffffff stay non-negative there.
constexpr int64_t kVector = -1, kScalar = -2; // else an immediate

struct DppCase {
    const char* what;
    uint32_t opcode;
    int64_t source; // slot 0
    int64_t second; // slot 5 of the two-source forms
    uint32_t rows, banks;
    uint8_t boundKeep;
    // An immediate 0 stays in its slot when both masks are 15 and boundKeep is 0, since no lane is
    // left over. With rows 3, banks 7 or boundKeep 1 it has to be copied to a vector register,
    // hence the expected "op824 #0x0".
    int64_t kept; // slot 4
    const char* after;
};

const DppCase kCases[] = {
    {"no change: vector sources, every lane written", kDpp, kVector, 0, 15, 15, 0, 0, ""},
    {"a scalar source goes to a vector register", kDpp, kScalar, 0, 15, 15, 0, 0, "op824 st0"},
    {"an immediate source too", kDpp, 0x40400000, 0, 15, 15, 0, 0, "op824 #0x40400000"},
    {"the kept value of lanes a row mask leaves", kDpp, kVector, 0, 3, 15, 0, 0, "op824 #0x0"},
    {"the kept value of lanes a bank mask leaves", kDpp, kVector, 0, 15, 7, 0, 0, "op824 #0x0"},
    {"the kept value of lanes out of bounds", kDpp, kVector, 0, 15, 15, 1, 0, "op824 #0x0"},
    {"no change: a kept value in a vector register", kDpp, kVector, 0, 3, 15, 1, kVector, ""},
    {"the second source of a two-source form", kDppTwoSources, kVector, kScalar, 15, 15, 0, 0, "op824 st0"},
};

// A data-parallel instruction reads its sources through the lane pattern,
// from vector registers only, and keeps the lanes it leaves in one; each
// case encodes afterwards.
TEST(DataParallelLegaliser, SourcesAndTheKeptValueLiveInVectorRegisters) {
    for (const DppCase& c : kCases) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* s = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        s->SetSrcImmed(0, 1);
        SCInst* dpp = h.Add(b, h.Def(c.opcode));
        auto source = [&](uint32_t slot, int64_t what) {
            if (what == kVector)
                dpp->SetSrcOperand(slot, InputRegister(h.compiler(), 0, 4));
            else if (what == kScalar)
                dpp->SetSrcOperand(slot, s->GetDst(0));
            else
                dpp->SetSrcImmed(slot, static_cast<uint32_t>(what));
        };
        source(0, c.source);
        dpp->SetSrcImmed(1, c.rows);
        dpp->SetSrcImmed(2, c.banks);
        dpp->SetSrcImmed(3, 0);
        source(4, c.kept);
        if (c.opcode == kDppTwoSources) source(5, c.second);
        static_cast<SCInstVectorAluDPP*>(dpp)->dppBoundKeep = c.boundKeep;
        const std::string before = DumpIR(h.cfg());
        // Before the legalizer runs, only a source outside a vector register is expected to be
        // reported. The kept-value rows expect nullptr here even though the run then adds a copy
        // for them.
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()) != nullptr, c.source != kVector || c.second == kScalar)
            << c.what;
        SCLegalizer(h.compiler()).Run();
        const std::string listing = DumpIR(h.cfg());
        if (*c.after == '\0')
            EXPECT_EQ(listing, before) << c.what;
        else
            EXPECT_NE(listing.find(c.after), std::string::npos) << c.what << "\n" << listing;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << listing;
    }
}

} // namespace
