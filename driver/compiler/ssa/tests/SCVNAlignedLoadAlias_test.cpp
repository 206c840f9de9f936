// Buffer loads at constant addresses of one 16-byte block share an alias
// number; each load keeps a number of its own.
#include "SCSCCVN.h"

#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace sc;

namespace {

constexpr uint32_t kBufferLoad = 519;
constexpr uint32_t kDescriptor = 280;

// One row of the table. Row order matters, because letters are handed out in that order and the
// expected listing repeats it.
struct Load {
    const char* what;
    int64_t address; // -1: a register
    uint32_t added;
    uint8_t idxen, flagA;
};

// Each load's line: its address and the letter of its alias number in order
// of first appearance ('-': no alias).
TEST(AlignedLoadAlias, LoadsOfOneSixteenByteBlockShareTheirAlias) {
    // Clearing the low four bits of 0x10, 0x1c and 0x1f gives 0x10 for all three, while 0x20
    // starts the next block. Address 0x10 with 4 added would sum to 0x14, inside the first block,
    // yet it is expected to get an alias of its own.
    const Load loads[] = {
        {"the block's first byte", 0x10, 0, 0, 1}, {"inside it", 0x1c, 0, 0, 1},
        {"its last byte", 0x1f, 0, 0, 1},          {"the next block's first byte", 0x20, 0, 0, 1},
        {"another added constant", 0x10, 4, 0, 1}, {"without the flag after the enable flags", 0x14, 0, 0, 0},
        {"through an index", 0x14, 0, 1, 1},       {"at a register address", -1, 0, 0, 1},
    };
    IRTestHarness h;
    SCBlock* b = h.Graph(1, {})[0];
    // All loads read this one descriptor, so only the fields of a row can tell their aliases
    // apart.
    SCInst* descriptor = h.Add(b, h.Def(kDescriptor, OPERAND_SCALAR_TEMP, 16));
    for (uint32_t s = 0; s < 3; ++s) descriptor->SetSrcImmed(s, s == 0 ? 5 : 0);
    std::vector<SCInst*> made;
    for (const Load& l : loads) {
        auto* load = static_cast<SCInstMemBuf*>(h.Add(b, h.Def(kBufferLoad, OPERAND_VECTOR_TEMP, 16)));
        if (l.address < 0)
            load->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        else
            load->SetSrcImmed(0, static_cast<uint64_t>(l.address));
        load->SetSrcImmed(1, l.added);
        load->SetSrcOperand(2, descriptor->GetDst(0));
        load->idxen = l.idxen;
        load->bufferFlagA = l.flagA;
        // No instruction reads the loads, so each is registered with the graph to be still there
        // when its result is looked up after numbering.
        h.cfg().FindOrAddInstById(load);
        made.push_back(load);
    }
    SC_SCCVN vn(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
    vn.NumberAll();
    std::map<int32_t, char> letters;
    std::map<int32_t, int> loadNumbers;
    std::string listing;
    for (size_t i = 0; i < made.size(); ++i) {
        const SC_CurrentValue* v = vn.CurrentValue(made[i]->GetDst(0));
        ASSERT_NE(v, nullptr) << loads[i].what;
        ++loadNumbers[v->valueNumber];
        const SC_CurrentValue* alias = vn.AlignedLoadAlias(v);
        char letter = '-';
        if (alias != nullptr) {
            EXPECT_NE(alias->valueNumber, v->valueNumber) << loads[i].what;
            // The letter is worked out before the insertion, and emplace keeps an existing entry.
            // The first load finds an empty map and gets A, 0x1c gets that A back, and 0x20 finds
            // one entry and gets B.
            letter = letters.emplace(alias->valueNumber, static_cast<char>('A' + letters.size())).first->second;
        }
        listing += std::string(loads[i].what) + ": " + letter + "\n";
    }
    EXPECT_EQ(listing, "the block's first byte: A\n"
                       "inside it: A\n"
                       "its last byte: A\n"
                       "the next block's first byte: B\n"
                       "another added constant: C\n"
                       "without the flag after the enable flags: -\n"
                       "through an index: -\n"
                       "at a register address: -\n");
    // Two loads sharing a number would fall on one key and leave the map smaller than the list.
    EXPECT_EQ(loadNumbers.size(), made.size()) << "each load is a value of its own";
}

} // namespace
