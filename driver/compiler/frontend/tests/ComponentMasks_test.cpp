/*
 * Checks the helpers that work on four components packed in one 32-bit word, as a swizzle or as a
 * write mask. A swizzle holds a source component, 0 to 3, in each place, or 4 where it selects
 * none; a mask holds 'w' where a component is written and 'D' where it is not. Queries with no
 * answer give -1.
 */
#include "frontend/ComponentMasks.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

using namespace ComponentMasks;

uint32_t W(const char* letters) { return Word(letters[0], letters[1], letters[2], letters[3]); }

TEST(ComponentMasks, SwizzleFunctions) {
    // The second swizzle picks from the first: places 0, 1 and 3 each find a 2, and the 4 stays 4.
    EXPECT_EQ(ComposeSwizzle(Word(2, 2, 2, 2), Word(0, 1, 4, 3)), Word(2, 2, 4, 2));
    EXPECT_EQ(ComposeSwizzle(Word(3, 2, 1, 0), kIdentitySwizzle), Word(3, 2, 1, 0));
    struct Single {
        uint32_t swizzle;
        int32_t expected;
    };
    for (Single c : {Single{Word(1, 4, 1, 4), 1}, Single{Word(1, 2, 4, 4), -1}, Single{Word(4, 4, 4, 4), -1},
                     Single{Word(3, 3, 3, 3), 3}}) {
        EXPECT_EQ(SingleSourceComponent(c.swizzle), c.expected);
        EXPECT_EQ(SingleSourceComponentShort(c.swizzle), static_cast<int16_t>(c.expected));
    }
    EXPECT_EQ(FirstSelectedComponent(Word(4, 4, 2, 1)), 2);
    EXPECT_EQ(FirstSelectedComponent(Word(4, 4, 4, 4)), -1);
    EXPECT_EQ(ChannelSetOfSwizzle(Word(0, 0, 3, 4)), Word(1, 0, 0, 1));
    EXPECT_EQ(FillEmptySelects(Word(4, 2, 4, 1)), Word(2, 2, 2, 1));
    EXPECT_EQ(FillEmptySelects(Word(4, 4, 4, 4)), Word(4, 4, 4, 4));
}

TEST(ComponentMasks, MaskFunctions) {
    struct Case {
        const char* mask;
        int32_t single;
        int32_t first;
    };
    for (Case c : {Case{"wDDD", 0, 0}, Case{"DwDD", 1, 1}, Case{"DDwD", 2, 2}, Case{"DDDw", 3, 3}, Case{"wwDD", -1, 0},
                   Case{"DDDD", -1, -1}, Case{"DwwD", -1, 1}}) {
        EXPECT_EQ(ComponentOfSingleMask(W(c.mask)), c.single) << c.mask;
        EXPECT_EQ(FirstWrittenComponent(W(c.mask)), c.first) << c.mask;
    }
    // A component stays written only where the second word has 1, and a 'D' stays 'D' even there.
    EXPECT_EQ(MaskComponents(W("wwww"), Word(1, 0, 1, 0)), W("wDwD"));
    EXPECT_EQ(MaskComponents(W("wDww"), Word(1, 1, 0, 1)), W("wDDw"));
}

} // namespace
