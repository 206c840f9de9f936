#include "core/LedCubeSerial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LedCubeFixture.h"

using namespace recordertest;

namespace {

using LedCubeSerialTest = LedCubeTest;

TEST_F(LedCubeSerialTest, OpenFindsTheCubeByItsIdsOnly) {
    const struct {
        const char* ids;
        bool found;
    } cases[] = {
        {R"("vendorId": 5824, "productId": 1155)", true}, // VID_16C0&PID_0483
        {R"("vendorId": 4098, "productId": 19523)", true}, // the maker's VID_1002&PID_4C43
        {R"("vendorId": 5824, "productId": 1156)", false},
        {R"("vendorId": 4098, "productId": 1155)", false},
        {R"("name": "no USB ids")", false},
    };
    for (const auto& c : cases) {
        Machine(CubeMachine("", "[]", c.ids));
        HANDLE port = LedCubeSerial::Open();
        EXPECT_EQ(port != INVALID_HANDLE_VALUE, c.found) << c.ids;
        if (port != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(port));
        }
    }
    Machine(R"({"ports": []})");
    EXPECT_EQ(LedCubeSerial::Open(), INVALID_HANDLE_VALUE);
}

TEST_F(LedCubeSerialTest, OpenDrainsWhatWaitsAndSetsTheTransferTimeOuts) {
    Machine(CubeMachine(R"("pending": 7)"));
    HANDLE port = LedCubeSerial::Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(port, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    COMMTIMEOUTS t{};
    ASSERT_TRUE(GetCommTimeouts(port, &t));
    EXPECT_EQ(t.ReadIntervalTimeout, 1000u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 1000u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);
    EXPECT_TRUE(CloseHandle(port));

    // A port whose time-outs cannot be set is given back closed.
    Machine(CubeMachine(R"("answer": "unplugged")"));
    EXPECT_EQ(LedCubeSerial::Open(), INVALID_HANDLE_VALUE);
    HANDLE again = CreateFileW(u"\\\\.\\COM5", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(LedCubeSerialTest, TransactResultsAndThePortClosedOnce) {
    const struct {
        const char* device;
        uint8_t command;
        size_t replyLength;
        int result;
    } cases[] = {
        {"", 'i', 8, 0},
        {"", 's', 1, 0},
        {R"("answer": "status", "status": 5)", 'i', 8, 5},
        {R"("answer": "status", "status": 15)", 'i', 8, 15},
        {R"("answer": "status", "status": 16)", 'i', 8, 2},
        {R"("answer": "status", "status": 128)", 'i', 8, -128},
        // A lone 0 where eight bytes were due is no success.
        {R"("answer": "status", "status": 0)", 'i', 8, 2},
        // A one-byte answer is the answer, whatever it says.
        {R"("answer": "status", "status": 5)", 's', 1, 0},
        {R"("answer": "short")", 'i', 8, 2},
        {R"("answer": "short")", 'l', 768, 2},
        {R"("answer": "stalled")", 'i', 8, 1},
    };
    for (const auto& c : cases) {
        Machine(CubeMachine(c.device));
        HANDLE port = LedCubeSerial::Open();
        ASSERT_NE(port, INVALID_HANDLE_VALUE) << c.device;
        // Short time-outs keep the answers that never complete quick to see.
        COMMTIMEOUTS quick = {20, 0, 50, 0, 50};
        ASSERT_TRUE(SetCommTimeouts(port, &quick));
        std::vector<uint8_t> reply(c.replyLength, 0xCC);
        EXPECT_EQ(LedCubeSerial::Transact(c.command, nullptr, 0, reply.data(), reply.size(), port), c.result)
            << c.device << " " << c.command;
        // Success leaves the port to the caller; failure has closed it.
        EXPECT_EQ(CloseHandle(port) != FALSE, c.result == 0) << c.device;
    }
}

TEST_F(LedCubeSerialTest, TransactSendsCommandAndPayload) {
    Machine(CubeMachine(""));
    HANDLE port = LedCubeSerial::Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    uint8_t payload[21] = "dvrRecord.avi";
    payload[20] = 1;
    uint8_t status = 0xCC;
    ASSERT_EQ(LedCubeSerial::Transact('a', payload, sizeof(payload), &status, 1, port), 0);
    EXPECT_EQ(status, 0);
    // Command byte 0: only the payload goes out.
    const uint8_t identify = 'i';
    uint8_t reply[8] = {};
    ASSERT_EQ(LedCubeSerial::Transact(0, &identify, 1, reply, sizeof(reply), port), 0);
    EXPECT_EQ(reply[0], 2);
    EXPECT_TRUE(CloseHandle(port));
    EXPECT_EQ(Transcript(), "a dvrRecord.avi 1\ni\n");
}

} // namespace
