/*
 * Walks process snapshots the way a Toolhelp client does and compares them with what POSIX calls
 * say about this process and a forked child. A walk sets dwSize, calls Process32FirstW once and
 * then Process32NextW until it fails, and closes the handle at the end. TakeSnapshot wraps that
 * whole sequence and FindPid searches its result, while the tests about fixed contents and bad
 * arguments handle the snapshot themselves.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "system/ProcessSnapshot.h"
#include "win32/system.h"

namespace {

std::vector<PROCESSENTRY32W> TakeSnapshot() {
    std::vector<PROCESSENTRY32W> entries;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // EXPECT followed by a plain return, because ASSERT can be used only in functions that return
    // void.
    EXPECT_NE(snap, INVALID_HANDLE_VALUE);
    if (snap == INVALID_HANDLE_VALUE) return entries;
    PROCESSENTRY32W entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.dwSize = sizeof(entry);
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) entries.push_back(entry);
    // The loop ends on any failure, so the last error has to show that the list ran out. It is
    // read before CloseHandle can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(CloseHandle(snap));
    return entries;
}

// The pointer refers into the caller's vector and is valid only as long as that vector lives
// unchanged. The result is null when no entry has the pid.
const PROCESSENTRY32W* FindPid(const std::vector<PROCESSENTRY32W>& entries, DWORD pid) {
    for (const auto& e : entries) {
        if (e.th32ProcessID == pid) return &e;
    }
    return nullptr;
}

TEST(Toolhelp, ExeFileNameGetsExeWhenItHasNoExtension) {
    const struct {
        const char* path;
        const char16_t* name;
    } cases[] = {
        {"/opt/valtor/bin/qvxdvr", u"qvxdvr.exe"}, {"qvxdvr", u"qvxdvr.exe"},
        {"/usr/bin/python3.11", u"python3.11"},    {"/games/Game.EXE", u"Game.EXE"},
        {"/opt/my.dir/tool", u"tool.exe"},
    };
    // Only a dot in the last path component counts as an extension: python3.11 keeps its name
    // because of ".11", while the dot in my.dir does not stop tool from becoming tool.exe.
    for (const auto& c : cases) {
        EXPECT_EQ(win32::system::ProcessSnapshot::ExeFileName(c.path), c.name) << c.path;
    }
}

TEST(Toolhelp, SnapshotListsThisProcessWithItsParentAndThreads) {
    // The second thread lives until the snapshot is taken, however slow that is.
    std::promise<void> taken;
    std::thread extra([done = taken.get_future()] { done.wait(); });
    const auto entries = TakeSnapshot();
    taken.set_value();
    extra.join();
    const PROCESSENTRY32W* self = FindPid(entries, static_cast<DWORD>(getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->dwSize, sizeof(PROCESSENTRY32W));
    EXPECT_EQ(self->th32ParentProcessID, static_cast<DWORD>(getppid()));
    // This thread and the extra one make two; the check is a lower bound so that further threads
    // in the process do no harm.
    EXPECT_GE(self->cntThreads, 2u);
    EXPECT_EQ(std::u16string(self->szExeFile), u"compat_win32_tests.exe");
}

TEST(Toolhelp, SnapshotSeesAChildAndIsFixedWhenTaken) {
    const pid_t child = fork();
    if (child == 0) {
        pause();
        // Keeps the child from running on into the rest of the test if pause ever returns.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // The child is killed and reaped before the walk, so its entry can come only from what the
    // snapshot stored. Doing it ahead of the assertion also means that a failed snapshot leaves no
    // child behind, and reaping removes the zombie that the last check could otherwise find.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
        if (entry.th32ProcessID == static_cast<DWORD>(child)) {
            found = true;
            EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getpid()));
        }
    }
    EXPECT_TRUE(found);
    // First starts the walk over.
    ASSERT_TRUE(Process32FirstW(snap, &entry));
    EXPECT_TRUE(CloseHandle(snap));
    EXPECT_FALSE(FindPid(TakeSnapshot(), static_cast<DWORD>(child)));
}

TEST(Toolhelp, BadArgumentsFail) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    const struct {
        HANDLE handle;
        PROCESSENTRY32W* entry;
        DWORD size;
        DWORD error;
    } cases[] = {
        {snap, &entry, sizeof(entry) - 1, ERROR_BAD_LENGTH},
        {snap, &entry, 0, ERROR_BAD_LENGTH},
        {snap, nullptr, 0, ERROR_BAD_LENGTH},
        {nullptr, &entry, sizeof(entry), ERROR_INVALID_HANDLE},
        {reinterpret_cast<HANDLE>(uintptr_t{0x7ff0}), &entry, sizeof(entry), ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        // Written to the shared entry even for the row that passes a null pointer, where the size
        // plays no part.
        entry.dwSize = c.size;
        SetLastError(0);
        EXPECT_FALSE(Process32FirstW(c.handle, c.entry));
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        // Process32NextW has to refuse the same arguments with the same error, although no walk
        // was started.
        EXPECT_FALSE(Process32NextW(c.handle, c.entry));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_TRUE(CloseHandle(snap));
    // A correct size leaves the closed handle as the one thing wrong with the call.
    entry.dwSize = sizeof(entry);
    EXPECT_FALSE(Process32FirstW(snap, &entry));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Toolhelp, OnlyProcessSnapshotsAreKept) {
    // TH32CS_SNAPALL includes the process flag and is still refused as a whole, instead of giving
    // a snapshot with the processes alone.
    for (DWORD flags : {TH32CS_SNAPMODULE, TH32CS_SNAPTHREAD, static_cast<DWORD>(TH32CS_SNAPALL)}) {
        SetLastError(0);
        EXPECT_EQ(CreateToolhelp32Snapshot(flags, 0), INVALID_HANDLE_VALUE) << flags;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << flags;
    }
    HANDLE inherit = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_INHERIT, 0);
    EXPECT_NE(inherit, INVALID_HANDLE_VALUE);
    CloseHandle(inherit);
}

} // namespace
