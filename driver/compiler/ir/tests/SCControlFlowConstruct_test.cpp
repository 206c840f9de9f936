#include "IRTestHarness.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

using Entry = SCControlFlowConstruct::Entry;

Entry Make(uint32_t type, uint32_t reg, uint32_t bytes) {
    Entry e;
    e.word0 = type;
    e.word1 = reg;
    e.bytes = bytes;
    return e;
}

// The end of the highest register of each class over the arguments, the
// results, the return entry and the stack register: types 2 and 5 are
// vector, 3 and 4 scalar, 6 and the others count for neither; a class
// without entries answers 0.
TEST(SCControlFlowConstructTest, HighestRegisterOfEachClassOverEveryEntryList) {
    IRTestHarness h;
    SCControlFlowConstruct* f = h.cfg().NewControlFlowConstruct();
    EXPECT_EQ(f->HighestRegister(SCControlFlowConstruct::kVectorClassCode), 0u) << "no entries";
    EXPECT_EQ(f->HighestRegister(SCControlFlowConstruct::kScalarClassCode), 0u);

    f->AddEntryToFirstList(Make(5, 4, 8)); // vector v4-v5
    f->AddEntryToFirstList(Make(4, 10, 4)); // scalar s10
    f->AddEntryToFirstList(Make(6, 90, 64)); // no register
    f->AddEntryToFirstList(Make(7, 80, 4)); // a type of no class
    EXPECT_EQ(f->HighestRegister(SCControlFlowConstruct::kVectorClassCode), 6u);
    EXPECT_EQ(f->HighestRegister(SCControlFlowConstruct::kScalarClassCode), 11u);

    f->AddEntryToSecondList(Make(2, 7, 16)); // vector result v7-v10
    EXPECT_EQ(f->HighestRegister(SCControlFlowConstruct::kVectorClassCode), 11u) << "a result";
    f->returnAddress = Make(3, 30, 8); // scalar return entry s30-s31
    f->hasReturnAddress = true;
    EXPECT_EQ(f->HighestRegister(SCControlFlowConstruct::kScalarClassCode), 32u) << "the return entry";
    EXPECT_EQ(f->HighestRegister(SCControlFlowConstruct::kVectorClassCode), 11u);
    f->stackRegister = Make(4, 40, 4); // the stack handed over in s40
    f->hasStackRegister = true;
    EXPECT_EQ(f->HighestRegister(SCControlFlowConstruct::kScalarClassCode), 41u) << "the stack register";
    EXPECT_EQ(f->HighestRegister(0), 0u) << "no class";
}

} // namespace
