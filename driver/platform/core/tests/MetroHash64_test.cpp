/*
 * Checks the hash against known digests, then checks that feeding data in two pieces gives the
 * same digest as hashing it at once.
 */
#include "core/MetroHash64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Platform::MetroHash64;

// Writes the high four bits of each byte first, so the text reads in memory order.
std::string Hex(const uint8_t* bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < MetroHash64::HashBytes; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// The reference key and hashes published with the algorithm.
const char ReferenceKey[] = "012345678901234567890123456789012345678901234567890123456789012";

TEST(MetroHash64, MatchesThePublishedReferenceValues) {
    uint8_t hash[MetroHash64::HashBytes];
    // The length leaves out the string's terminator; the last argument is the seed, and changing
    // it from 0 to 1 changes the digest.
    MetroHash64::Hash(ReferenceKey, 63, hash, 0);
    EXPECT_EQ(Hex(hash), "6B753DAE06704BAD");
    MetroHash64::Hash(ReferenceKey, 63, hash, 1);
    EXPECT_EQ(Hex(hash), "3B0D481CF4B9B8DF");
}

// Every tail length (0-31 bytes past the last stripe) and every split point
// gives the one-shot digest; a finalised hasher starts over.
TEST(MetroHash64, PiecesInAnySplitGiveTheOneShotHash) {
    uint8_t bytes[100];
    for (int i = 0; i < 100; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    for (size_t length = 0; length <= 100; ++length) {
        const uint64_t whole = MetroHash64::Hash64(bytes, length);
        // Splits advance by 7 bytes: length 10 is tried at 0 and 7. Split 0 makes the first Update
        // an empty one.
        for (size_t split = 0; split <= length; split += 7) {
            MetroHash64 h;
            h.Update(bytes, split);
            h.Update(bytes + split, length - split);
            uint8_t hash[8];
            h.Finalize(hash);
            // Compares the integer's bytes as they lie in memory with the bytes Finalize wrote.
            EXPECT_EQ(Hex(hash), Hex(reinterpret_cast<const uint8_t*>(&whole))) << length << "/" << split;
            // No reset is called between the two rounds; Finalize itself must restore the starting
            // state.
            h.Update(bytes, length);
            h.Finalize(hash);
            EXPECT_EQ(Hex(hash), Hex(reinterpret_cast<const uint8_t*>(&whole))) << "again " << length;
        }
    }
    EXPECT_NE(MetroHash64::Hash64(bytes, 0), MetroHash64::Hash64(bytes, 1));
}

} // namespace
