// Windows Sockets start-up: the version agreed on per request, and starts
// and clean-ups that balance.
#include <gtest/gtest.h>
#include <winsock2.h>

namespace {

TEST(WinSock, TheVersionAgreedOnFollowsTheRequest) {
    struct Case {
        WORD requested;
        int result;
        WORD agreed;
    };
    const Case cases[] = {
        {MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},     {MAKEWORD(1, 1), 0, MAKEWORD(1, 1)}, // the oldest one served
        {MAKEWORD(2, 0), 0, MAKEWORD(2, 0)},     {MAKEWORD(2, 3), 0, MAKEWORD(2, 2)}, // above the highest: the highest
        {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},     {MAKEWORD(1, 0), WSAVERNOTSUPPORTED, 0}, // the first refused
        {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0},
    };
    for (const Case& c : cases) {
        WSADATA data;
        EXPECT_EQ(WSAStartup(c.requested, &data), c.result) << std::hex << c.requested;
        EXPECT_EQ(data.wVersion, c.agreed) << std::hex << c.requested;
        EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
        if (c.result == 0) {
            EXPECT_EQ(WSACleanup(), 0);
        }
    }
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
}

TEST(WinSock, EveryStartIsGivenBackOnceAndAnExtraCleanUpIsRefused) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // A refused version counts no start.
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

} // namespace
