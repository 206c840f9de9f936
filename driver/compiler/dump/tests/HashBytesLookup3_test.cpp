#include "support/HashBytesLookup3.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sc;

namespace {

TEST(HashBytesLookup3, EmptyKeyReturnsInitialState) { EXPECT_EQ(HashBytesLookup3("", 0, 0), 0xdeadbeefu); }

TEST(HashBytesLookup3, BytesBelow0x80MatchThePublishedHash) {
    const char* key = "Four score and seven years ago";
    EXPECT_EQ(HashBytesLookup3(key, static_cast<uint32_t>(strlen(key)), 0), 0x17770551u);
    EXPECT_EQ(HashBytesLookup3(key, static_cast<uint32_t>(strlen(key)), 1), 0xcd628161u);
}

TEST(HashBytesLookup3, HighBytesAreSignExtended) {
    const unsigned char one[] = {0x80};
    // The published function gives 0x88511acc for this key.
    EXPECT_EQ(HashBytesLookup3(one, 1, 0), 0x5755a5a9u);
    // In the fourth byte of a word the extra high bits fall off.
    const unsigned char fourth[] = {0, 0, 0, 0x80};
    EXPECT_EQ(HashBytesLookup3(fourth, 4, 0), 0x9184b23au);
}

TEST(HashBytesLookup3, ThirteenBytesTakeOneBlockAndTheTail) {
    unsigned char key[13];
    for (int i = 0; i < 13; ++i) key[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(HashBytesLookup3(key, 13, 0), 0xbc9d6816u);
}

} // namespace
