// Two real processes meet through the Windows layer: window messages,
// WM_COPYDATA, a named event, a named mapping and a registry change
// notification. In the 32-bit tree this test program is 32-bit and plays one
// side itself against the 64-bit peer program, so the shared layouts of both
// bitnesses meet.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "PeerRoles.h"
#include "testsupport/TestSupport.h"

extern char** environ;

using namespace valtor::e2e;

namespace {

std::string PeerProgram() {
    auto dir = sizeof(void*) == 4 ? valtor::test::Peer64BinDir() : valtor::test::BinDir();
    return (dir / "win32_peer").string();
}

struct Peer {
    pid_t pid = -1;
    int out = -1; // the peer's standard output

    ~Peer() {
        if (out >= 0) close(out);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Lines of output until "bye", end of output or the time limit.
    std::vector<std::string> ReadLines(int timeoutMs) {
        std::vector<std::string> lines;
        std::string partial;
        for (int waited = 0; waited < timeoutMs;) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char buf[512];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) break;
            partial.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = partial.find('\n')) != std::string::npos) {
                lines.push_back(partial.substr(0, nl));
                partial.erase(0, nl + 1);
                if (lines.back() == "bye") return lines;
            }
        }
        return lines;
    }
};

void Start(Peer& peer, const char* role) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = PeerProgram();
    char* argv[] = {program.data(), const_cast<char*>(role), nullptr};
    ASSERT_EQ(posix_spawn(&peer.pid, program.c_str(), &actions, nullptr, argv, environ), 0) << program;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    peer.out = fds[0];
}

std::vector<std::string> Expected() {
    return {"copydata 1030 hello copydata", "posted 7 -9", "mapping hello mapping", "registry hello registry", "bye"};
}

// The order of the middle lines depends on which of the server's waits wakes
// first; every line must come, and "bye" last.
void ExpectServerReport(std::vector<std::string> lines) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bye");
    std::vector<std::string> want = Expected();
    std::sort(lines.begin(), lines.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines, want);
}

HANDLE MakeReadyEvent() { return CreateEventW(nullptr, TRUE, FALSE, kReadyEvent); }

} // namespace

TEST(CrossProcess, ClientHereReachesServerInAnotherProcess) {
    HANDLE ready = MakeReadyEvent();
    Peer server;
    Start(server, "server");
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(RunClient(stderr), 0);
    ExpectServerReport(server.ReadLines(10000));
    EXPECT_EQ(server.Wait(), 0);
    CloseHandle(ready);
}

TEST(CrossProcess, ClientInAnotherProcessReachesServerHere) {
    HANDLE ready = MakeReadyEvent();
    FILE* report = tmpfile();
    int serverResult = -1;
    std::thread serverThread([&] { serverResult = RunServer(report); });
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    Peer client;
    Start(client, "client");
    EXPECT_EQ(client.Wait(), 0);
    serverThread.join();
    EXPECT_EQ(serverResult, 0);
    rewind(report);
    std::vector<std::string> lines;
    char line[256];
    while (fgets(line, sizeof line, report)) lines.emplace_back(line, strcspn(line, "\n"));
    fclose(report);
    ExpectServerReport(lines);
    CloseHandle(ready);
}

TEST(CrossProcess, KilledProcessReleasesItsObjectsAndAbandonsItsMutex) {
    HANDLE ready = MakeReadyEvent();
    Peer holder;
    Start(holder, "holder");
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, kHeldEvent);
    ASSERT_NE(event, nullptr);
    CloseHandle(event);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kHeldMutex);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    kill(holder.pid, SIGKILL);
    holder.Wait();
    EXPECT_EQ(WaitForSingleObject(mutex, 5000), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, kHeldEvent), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CloseHandle(mutex);
    CloseHandle(ready);
}

TEST(CrossProcess, WindowOfKilledProcessVanishesAndSendsFailFast) {
    HANDLE ready = MakeReadyEvent();
    Peer server;
    Start(server, "server");
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    HWND hwnd = FindWindowW(kPeerClass, kPeerTitle);
    ASSERT_NE(hwnd, nullptr);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    EXPECT_EQ(pid, static_cast<DWORD>(server.pid));

    kill(server.pid, SIGKILL);
    server.Wait();
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutW(hwnd, kPostedMessage, 0, 0, SMTO_NORMAL, 10000, &result), 0);
    EXPECT_EQ(FindWindowW(kPeerClass, nullptr), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    CloseHandle(ready);
}
