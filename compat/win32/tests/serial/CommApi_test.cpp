#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/ForkedChild.h"
#include "../system/MachineJsonFixture.h"
#include "win32/comm.h"
#include "win32/kernel.h"

namespace {

using Clock = std::chrono::steady_clock;

class CommApi : public systemtest::MachineJsonTest {
protected:
    // A cube on COM3 answering as `answer` says, and a port with nothing on
    // COM1.
    static void Machine(const std::string& cube) {
        Write(R"({"ports": [{"port": "COM3", "vendorId": 5824, "productId": 1155, "device": {"kind": "ledCube",
      "hardwareVersion": 258, "softwareVersion": 7, "serial": -2, )" +
              cube + R"(, "clips": ["dvrRecord.avi", "", "GameLaunching.avi", 5]}}, {"port": "COM1"}]})");
    }
    static HANDLE Open(const char16_t* name = u"\\\\.\\COM3", DWORD access = GENERIC_READ | GENERIC_WRITE) {
        return CreateFileW(name, access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    static void Timeouts(HANDLE port, DWORD interval, DWORD multiplier, DWORD constant, DWORD write = 50) {
        COMMTIMEOUTS t = {interval, multiplier, constant, 0, write};
        ASSERT_TRUE(SetCommTimeouts(port, &t));
    }
    static void Send(HANDLE port, const std::vector<uint8_t>& bytes) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        EXPECT_EQ(written, bytes.size());
    }
    static std::vector<uint8_t> Receive(HANDLE port, DWORD size) {
        std::vector<uint8_t> bytes(size);
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(port, bytes.data(), size, &got, nullptr));
        bytes.resize(got);
        return bytes;
    }
    static std::vector<uint8_t> Named(uint8_t command, const char* name, int mode = -1) {
        std::vector<uint8_t> bytes(1 + 20, 0);
        bytes[0] = command;
        std::memcpy(&bytes[1], name, std::strlen(name));
        if (mode >= 0) bytes.push_back(static_cast<uint8_t>(mode));
        return bytes;
    }
    static std::string Transcript(const char16_t* port = u"COM3") {
        char text[4096] = {};
        return ValtorSerialTranscript(port, text, sizeof(text)) ? text : "";
    }
};

TEST_F(CommApi, OpensOnlyPortsOfTheMachineAsTheyAreAsked) {
    Machine(R"("answer": "normal")");
    const struct {
        const char16_t* name;
        DWORD disposition;
        DWORD flags;
        DWORD error; // 0: opens
    } cases[] = {
        {u"\\\\.\\COM3", OPEN_EXISTING, 0, 0},
        {u"com3", OPEN_EXISTING, 0, 0},
        {u"\\\\.\\COM1", OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0},
        {u"\\\\.\\COM4", OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
        {u"\\\\.\\PhysicalDrive0", OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
        {u"C:\\notes.txt", OPEN_EXISTING, 0, ERROR_NOT_SUPPORTED},
        {u"\\\\.\\COM3", CREATE_ALWAYS, 0, ERROR_INVALID_PARAMETER},
        {u"\\\\.\\COM3", OPEN_EXISTING, FILE_FLAG_OVERLAPPED, ERROR_NOT_SUPPORTED},
        {u"", OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        HANDLE port = CreateFileW(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, c.flags, nullptr);
        if (c.error == 0) {
            ASSERT_NE(port, INVALID_HANDLE_VALUE);
            EXPECT_TRUE(CloseHandle(port));
        } else {
            EXPECT_EQ(port, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST_F(CommApi, APortHasOneUserAtATime) {
    Machine(R"("answer": "normal")");
    HANDLE first = Open();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_EQ(Open(u"COM3", GENERIC_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE other = Open(u"\\\\.\\COM1");
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(first));
    HANDLE again = Open();
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_TRUE(CloseHandle(other));
}

TEST_F(CommApi, APortHeldByAnotherProcessIsRefusedUntilThatProcessLetsGo) {
    Machine(R"("answer": "normal")");
    auto tryOpen = [] {
        HANDLE port = Open();
        if (port != INVALID_HANDLE_VALUE) return 0;
        return GetLastError() == ERROR_ACCESS_DENIED ? 1 : 2;
    };
    HANDLE mine = Open();
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    EXPECT_EQ(valtor::test::ForkedChild(tryOpen).Wait(), 1);
    EXPECT_TRUE(CloseHandle(mine));
    // A process that ends holding the port (without closing it) releases it.
    EXPECT_EQ(valtor::test::ForkedChild(tryOpen).Wait(), 0);
    HANDLE again = Open();
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(again));
}

TEST_F(CommApi, TheCubeAnswersItsCommandsAndKeepsATranscript) {
    Machine(R"("answer": "normal")");
    HANDLE port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    Timeouts(port, 10, 0, 50);

    Send(port, {'i'});
    EXPECT_EQ(Receive(port, 8), (std::vector<uint8_t>{0x02, 0x01, 7, 0, 0xFE, 0xFF, 0xFF, 0xFF}));

    Send(port, {'l'});
    const std::vector<uint8_t> list = Receive(port, 768);
    ASSERT_EQ(list.size(), 768u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&list[0]), "dvrRecord.avi");
    EXPECT_EQ(list[24], 0); // a gap in the records
    EXPECT_STREQ(reinterpret_cast<const char*>(&list[48]), "GameLaunching.avi");
    EXPECT_EQ(list[72], 0); // a record that is no name is empty

    const struct {
        std::vector<uint8_t> command;
        uint8_t status;
    } cases[] = {
        {Named('a', "DVRRECORD.AVI", 1), 0},
        {Named('a', "dvrStream.avi", 0), 4},
        {Named('r', "gamelaunching.avi"), 0},
        {Named('r', ""), 4},
        {{'s'}, 0},
        {{'x'}, 1},
    };
    for (const auto& c : cases) {
        Send(port, c.command);
        EXPECT_EQ(Receive(port, 1), std::vector<uint8_t>{c.status});
    }
    // A command written in pieces is one command.
    const std::vector<uint8_t> add = Named('a', "dvrRecord.avi", 0);
    Send(port, {add.begin(), add.begin() + 5});
    EXPECT_TRUE(Receive(port, 1).empty());
    Send(port, {add.begin() + 5, add.end()});
    EXPECT_EQ(Receive(port, 1), std::vector<uint8_t>{0});
    EXPECT_TRUE(CloseHandle(port));

    EXPECT_EQ(Transcript(),
              "i\nl\na DVRRECORD.AVI 1\na dvrStream.avi 0\nr gamelaunching.avi\nr \ns\n? 78\na dvrRecord.avi 0\n");
    char small[4];
    EXPECT_GT(ValtorSerialTranscript(u"COM3", small, sizeof(small)), sizeof(small));
    EXPECT_EQ(ValtorSerialTranscript(u"COM1", small, sizeof(small)), 0u);
}

TEST_F(CommApi, AMisbehavingCubeAnswersAsToldAndTimeOutsEndTheWait) {
    const struct {
        const char* answer;
        std::vector<uint8_t> identity; // what a read of eight bytes after 'i' gets
    } cases[] = {
        {R"("answer": "silent")", {}},
        {R"("answer": "status", "status": 5)", {5}},
        {R"("answer": "status", "status": 200)", {200}},
        {R"("answer": "short")", {0x02, 0x01, 7, 0}},
        {R"("answer": "silent", "commands": "la")", {0x02, 0x01, 7, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {R"("answer": "bytes", "bytes": "00ff7Ea5")", {0x00, 0xFF, 0x7E, 0xA5}},
        {R"("answer": "bytes", "bytes": "0102030405060708090a")", {1, 2, 3, 4, 5, 6, 7, 8}},
        {R"("answer": "bytes", "bytes": "01zz02")", {1}},
        {R"("answer": "bytes", "bytes": "0102", "commands": "l")", {0x02, 0x01, 7, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        Machine(c.answer);
        HANDLE port = Open();
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        Timeouts(port, 10, 0, 60);
        Send(port, {'i'});
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(Receive(port, 8), c.identity) << c.answer;
        // Fewer bytes than asked only come back once a time-out ran out.
        const int waited = c.identity.size() == 8 ? 0 : c.identity.empty() ? 55 : 8;
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(waited)) << c.answer;
        EXPECT_TRUE(CloseHandle(port));
    }
}

TEST_F(CommApi, ReadTimeOutRules) {
    Machine(R"("answer": "normal", "pending": 3)");
    HANDLE port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // What waited when the port opened can be seen and read at once.
    COMSTAT stat{};
    DWORD errors = 9;
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 3u);
    Timeouts(port, MAXDWORD, 0, 0);
    EXPECT_EQ(Receive(port, 10), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE}));
    EXPECT_TRUE(Receive(port, 10).empty());

    // Interval MAXDWORD, multiplier MAXDWORD: bytes there come at once, else
    // the first within the constant.
    Timeouts(port, MAXDWORD, MAXDWORD, 40);
    Send(port, {'i'});
    EXPECT_EQ(Receive(port, 100).size(), 8u);
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(Receive(port, 100).empty());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(35));

    // The total limit grows with the bytes asked.
    Timeouts(port, 0, 10, 0);
    start = Clock::now();
    EXPECT_TRUE(Receive(port, 6).empty());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(55));

    COMMTIMEOUTS set = {1, 2, 3, 4, 5};
    ASSERT_TRUE(SetCommTimeouts(port, &set));
    COMMTIMEOUTS got{};
    ASSERT_TRUE(GetCommTimeouts(port, &got));
    EXPECT_EQ(std::memcmp(&set, &got, sizeof(set)), 0);
    COMMTIMEOUTS bad = {MAXDWORD, MAXDWORD, MAXDWORD, 0, 0};
    SetLastError(0);
    EXPECT_FALSE(SetCommTimeouts(port, &bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetCommTimeouts(port, nullptr));
    EXPECT_TRUE(CloseHandle(port));
}

TEST_F(CommApi, PurgeDropsTheInput) {
    Machine(R"("answer": "normal", "pending": 5)");
    HANDLE port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    for (DWORD flags : {0u, 0x10u}) {
        SetLastError(0);
        EXPECT_FALSE(PurgeComm(port, flags));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_TRUE(PurgeComm(port, PURGE_TXCLEAR));
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(port, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 5u);
    EXPECT_TRUE(PurgeComm(port, PURGE_RXCLEAR | PURGE_RXABORT));
    ASSERT_TRUE(ClearCommError(port, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    EXPECT_TRUE(CloseHandle(port));
}

TEST_F(CommApi, AStalledCubeTakesNothingAndTheWriteTimesOut) {
    Machine(R"("answer": "stalled")");
    HANDLE port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    Timeouts(port, 0, 0, 10, 30);
    DWORD written = 7;
    const uint8_t command = 'i';
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(WriteFile(port, &command, 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25));
    EXPECT_TRUE(CloseHandle(port));
    EXPECT_EQ(Transcript(), "");
}

TEST_F(CommApi, AnUnpluggedCubeFailsEveryCallButClose) {
    Machine(R"("answer": "unplugged")");
    HANDLE port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS t = {10, 0, 100, 0, 100};
    uint8_t byte = 'i';
    DWORD count = 0;
    COMSTAT stat{};
    const struct {
        const char* call;
        BOOL result;
    } cases[] = {
        {"SetCommTimeouts", SetCommTimeouts(port, &t)},
        {"GetCommTimeouts", GetCommTimeouts(port, &t)},
        {"WriteFile", WriteFile(port, &byte, 1, &count, nullptr)},
        {"ReadFile", ReadFile(port, &byte, 1, &count, nullptr)},
        {"ClearCommError", ClearCommError(port, nullptr, &stat)},
        {"PurgeComm", PurgeComm(port, PURGE_RXCLEAR)},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.result) << c.call;
    SetLastError(0);
    EXPECT_FALSE(ReadFile(port, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_TRUE(CloseHandle(port));
}

TEST_F(CommApi, HandlesAreCheckedForKindAndRights) {
    Machine(R"("answer": "normal")");
    HANDLE readOnly = Open(u"COM3", GENERIC_READ);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    uint8_t byte = 's';
    DWORD count = 0;
    SetLastError(0);
    EXPECT_FALSE(WriteFile(readOnly, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    OVERLAPPED overlapped{};
    SetLastError(0);
    EXPECT_FALSE(ReadFile(readOnly, &byte, 1, &count, &overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(ReadFile(readOnly, &byte, 1, nullptr, nullptr));
    EXPECT_TRUE(CloseHandle(readOnly));

    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    for (HANDLE h : {event, readOnly, INVALID_HANDLE_VALUE}) {
        SetLastError(0);
        EXPECT_FALSE(ReadFile(h, &byte, 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(SetCommTimeouts(h, nullptr));
    }
    EXPECT_TRUE(CloseHandle(event));

    // A port with nothing attached takes what is written and never answers.
    HANDLE bare = Open(u"COM1");
    ASSERT_NE(bare, INVALID_HANDLE_VALUE);
    Timeouts(bare, MAXDWORD, 0, 0);
    Send(bare, {'i'});
    EXPECT_TRUE(Receive(bare, 8).empty());
    EXPECT_TRUE(CloseHandle(bare));
}

} // namespace
