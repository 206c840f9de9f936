// The late stage's reads of the hardware identification register: each id
// opcode becomes field reads joined into the id's value, bit for bit the
// fields laid side by side (the first lowest) on every identification word,
// with and without the shift-and-add forms; a target that encodes the id
// opcode keeps it.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "SCInstScalarAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace sc;

namespace {

// The register's layout: width (the oldest family, the others) and offset
// of fields 0-7.
struct Field {
    uint32_t oldestWidth, width, offset;
};
constexpr Field kLayout[] = {{4, 4, 0},  {2, 2, 4},  {4, 4, 8},  {1, 1, 12},
                             {1, 2, 13}, {4, 4, 16}, {3, 3, 24}, {3, 3, 27}};

struct IdRow {
    uint32_t opcode;
    std::vector<uint32_t> fields; // the lowest first
};
const IdRow kIds[] = {
    {415, {2, 3, 4}},       {416, {6}},    {417, {4}}, {418, {3, 4}}, {419, {1, 2, 3, 4}}, {420, {7}}, {421, {5}},
    {422, {0, 1, 2, 3, 4}}, {423, {1, 0}},
};

uint32_t Reference(const IdRow& id, uint32_t word, bool oldest) {
    uint32_t value = 0, at = 0;
    for (uint32_t f : id.fields) {
        const uint32_t width = oldest ? kLayout[f].oldestWidth : kLayout[f].width;
        value |= ((word >> kLayout[f].offset) & ((1u << width) - 1)) << at;
        at += width;
    }
    return value;
}

TEST(HardwareIds, EachIdIsItsFieldsSideBySide) {
    std::vector<uint32_t> words = {0, 0xFFFFFFFFu, 0x0000003Fu, 0x00007F00u, 0x3F000000u, 0xAAAAAAAAu, 0x55555555u};
    std::mt19937 rng(45);
    for (int i = 0; i < 8; ++i) words.push_back(static_cast<uint32_t>(rng()));
    for (const IdRow& id : kIds) {
        for (int family : {1, 2, 7}) {
            for (bool shiftAdd : {false, true}) {
                const std::string what =
                    "op" + std::to_string(id.opcode) + " family " + std::to_string(family) + (shiftAdd ? " +427" : "");
                IRTestHarness h;
                auto* target = ir::InstArena(h.compiler()).New<StageTestTarget>(family);
                h.compiler().SetTargetInfo(target);
                if (shiftAdd)
                    for (uint32_t op = 427; op <= 430; ++op) target->native.insert(op);
                SCBlock* b = h.Graph(1, {})[0];
                SCInst* read = h.Add(b, h.Def(id.opcode, OPERAND_SCALAR_TEMP, 4));
                ASSERT_NE(dynamic_cast<SCInstScalarOpk*>(read), nullptr) << what;
                const SCOperand* result = read->GetDst(0);
                SCExpanderLate late(h.compiler());
                EXPECT_TRUE(late.Run()) << what;
                EXPECT_EQ(h.cfg().Verify(), "") << what;
                const std::string listing = DumpIR(h.cfg());
                EXPECT_EQ(listing.find("op" + std::to_string(id.opcode)), std::string::npos) << what << "\n" << listing;
                // Where the target has the shift-and-add forms, a join by at
                // most four bits takes one (the wave id's join is by six).
                if (shiftAdd && id.opcode != 422)
                    EXPECT_EQ(listing.find("op431"), std::string::npos) << what << "\n" << listing;
                if (!shiftAdd) EXPECT_EQ(listing.find("op428"), std::string::npos) << what << "\n" << listing;
                for (uint32_t word : words) {
                    SCEvaluator ev;
                    ev.SetHardwareId(word);
                    ASSERT_TRUE(ev.Run(h.cfg())) << what << ": " << ev.Error() << "\n" << listing;
                    EXPECT_EQ(static_cast<uint32_t>(ev.Value(result)), Reference(id, word, family == 1))
                        << what << " of " << std::hex << word << "\n"
                        << listing;
                }
            }
        }
    }
}

TEST(HardwareIds, AnIdTheTargetEncodesStays) {
    IRTestHarness h;
    StageTestTarget& target = UseTestTarget(h);
    target.native.insert(422);
    SCBlock* b = h.Graph(1, {})[0];
    h.Add(b, h.Def(422, OPERAND_SCALAR_TEMP, 4));
    const std::string before = DumpIR(h.cfg());
    SCExpanderLate late(h.compiler());
    EXPECT_FALSE(late.Run());
    EXPECT_EQ(DumpIR(h.cfg()), before);
}

} // namespace
