// The power information the simulated kernel driver keeps for an adapter,
// asked through the generic escape's sub-functions: the instance count, the
// information reply's feature value, the entries and their flags, and the
// tables by kind, with the refusals of what it does not keep.
#include "KmtFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kmttest::SendEscape;

const char* kPath = "\\\\?\\PCI#VEN_1EB5&DEV_7000#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";

// Copied out with memcpy because the packet is a plain byte buffer. The offset is not checked, so
// offset + 4 must lie within the packet.
uint32_t At(const std::vector<uint8_t>& p, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, p.data() + offset, 4);
    return v;
}
void Put(std::vector<uint8_t>* p, size_t offset, uint32_t v) { std::memcpy(p->data() + offset, &v, 4); }

// A generic escape of the sub-function, size bytes long.
std::vector<uint8_t> Generic(uint32_t sub, size_t size) {
    // The zero fill matters to the checks: a reply word the driver leaves alone reads 0, which is
    // how the tests tell an unwritten entry or row.
    std::vector<uint8_t> p(size, 0);
    Put(&p, 0, 128);
    Put(&p, 4, 0x10000);
    Put(&p, 8, 0x2000000);
    Put(&p, 136, sub);
    return p;
}

class KmtPower : public ::testing::Test {
protected:
    // The power text goes into the catalogue as raw JSON, so it must be a complete value; an empty
    // one leaves the key out altogether. A second call in the same test replaces the opened
    // device, and later sends go to the new one.
    void Open(const std::string& power) {
        kmttest::UseCatalogue(std::string(R"({"adapters": [{"path": ")") + kmttest::EscapeJson(kPath) +
                              R"(", "gpus": [{"familyId": 141}])" + (power.empty() ? "" : ", \"power\": " + power) +
                              "}]}");
        o = kmttest::OpenDevice(kPath);
    }
    // The reply overwrites the packet in place, and the returned status is 0 on success.
    uint32_t Send(std::vector<uint8_t>* packet) const { return SendEscape(o.adapter, o.device, packet); }
    kmttest::Opened o;
};

TEST_F(KmtPower, DescribedPowerInformationIsAnswered) {
    Open(R"({"instances": 3, "featureValue": 11, "entries": [{"id": 40, "flags": 1}, {"id": 41, "flags": 2}],
             "tables": [[[1, 2, 3], [4, 5, 6]], [], [], [], [], [[7, 8, 9]]]})");
    std::vector<uint8_t> count = Generic(0x110001, 184);
    ASSERT_EQ(Send(&count), 0u);
    EXPECT_EQ(At(count, 176), 3u);

    std::vector<uint8_t> info = Generic(0x110052, 176);
    ASSERT_EQ(Send(&info), 0u);
    // Offset 161 is not on a word boundary, and the value is compared as a single byte.
    EXPECT_EQ(info[152 + 9], 11u);

    // Room for one entry asked for in a packet that holds two: both are
    // counted, one is written.
    std::vector<uint8_t> entries = Generic(0x110059, 244);
    // Entries lie 20 bytes apart, the first id at 204 and the second at 224, so the 244-byte
    // packet has space for both while this size admits one.
    Put(&entries, 184, 16 + 20);
    ASSERT_EQ(Send(&entries), 0u);
    EXPECT_EQ(At(entries, 192), 2u);
    EXPECT_EQ(At(entries, 204), 40u);
    EXPECT_EQ(At(entries, 224), 0u);

    std::vector<uint8_t> flags = Generic(0x130035, 172);
    Put(&flags, 140, 41);
    ASSERT_EQ(Send(&flags), 0u);
    EXPECT_EQ(At(flags, 156), 2u);
    // The packet still holds the previous reply, so only the status can tell that this lookup
    // failed.
    Put(&flags, 140, 42);
    EXPECT_NE(Send(&flags), 0u) << "no such entry";

    // Kinds count from 1: kind 1 is the first table with its two rows, kind 2 the empty second,
    // and kind 6 the last with one row.
    struct Table {
        uint32_t kind;
        uint32_t count;
        uint32_t firstRow[3];
    } tables[] = {{1, 2, {1, 2, 3}}, {2, 0, {}}, {6, 1, {7, 8, 9}}};
    for (const Table& t : tables) {
        SCOPED_TRACE(t.kind);
        std::vector<uint8_t> table = Generic(0x11004C, 300);
        Put(&table, 148, t.kind);
        ASSERT_EQ(Send(&table), 0u);
        EXPECT_EQ(At(table, 164), t.count);
        for (uint32_t v = 0; v < 3; ++v) {
            EXPECT_EQ(At(table, 168 + 4 * v), t.firstRow[v]);
        }
    }
    // The nearest kinds on either side of the six tables.
    for (uint32_t kind : {0u, 7u}) {
        std::vector<uint8_t> table = Generic(0x11004C, 300);
        Put(&table, 148, kind);
        EXPECT_NE(Send(&table), 0u) << "kind " << kind;
    }
}

TEST_F(KmtPower, WhatIsNotKeptIsRefused) {
    Open(R"({"instances": 1, "refuseTable": 4})");
    std::vector<uint8_t> table = Generic(0x11004C, 300);
    Put(&table, 148, 4);
    EXPECT_NE(Send(&table), 0u) << "the refused kind";
    // No tables were described, so a kind that is not refused succeeds with a count of 0.
    Put(&table, 148, 3);
    EXPECT_EQ(Send(&table), 0u);
    EXPECT_EQ(At(table, 164), 0u);

    Open("");
    std::vector<uint8_t> count = Generic(0x110001, 184);
    ASSERT_EQ(Send(&count), 0u);
    EXPECT_EQ(At(count, 176), 0u) << "no power description: no instances";
    std::vector<uint8_t> info = Generic(0x110052, 176);
    EXPECT_NE(Send(&info), 0u) << "no information without instances";
    // The count is the word at 176, so a packet of 176 bytes ends just before it.
    std::vector<uint8_t> shortCount = Generic(0x110001, 176);
    EXPECT_NE(Send(&shortCount), 0u) << "a packet too short for its reply";
}

} // namespace
