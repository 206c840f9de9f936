// Detours redirect calls from anywhere in the process: the layer's own
// exports called through the program's import, and functions of this program.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "detours.h"
#include "windows.h"

namespace {

extern "C" __attribute__((patchable_function_entry(7, 5), noinline)) int PatchableTwice(int x) {
    asm volatile("");
    return 2 * x;
}

extern "C" __attribute__((noinline)) int PlainTwice(int x) {
    asm volatile("");
    return 2 * x;
}

// Called through a pointer the compiler cannot see through.
int (*volatile g_twice)(int) = &PatchableTwice;
int (*volatile g_plain)(int) = &PlainTwice;

PVOID g_realTwice = nullptr;
int ReplacementTwice(int x) { return reinterpret_cast<int (*)(int)>(g_realTwice)(x) + 1; }

PVOID g_realData = nullptr;
UINT WINAPI ReplacementData(HRAWINPUT, UINT, LPVOID, PUINT, UINT) { return 1234; }

LONG AttachOne(PVOID* real, PVOID replacement) {
    EXPECT_EQ(DetourTransactionBegin(), NO_ERROR);
    EXPECT_EQ(DetourUpdateThread(GetCurrentThread()), NO_ERROR);
    LONG attach = DetourAttach(real, replacement);
    LONG commit = DetourTransactionCommit();
    return attach != NO_ERROR ? attach : commit;
}

LONG DetachOne(PVOID* real, PVOID replacement) {
    EXPECT_EQ(DetourTransactionBegin(), NO_ERROR);
    LONG detach = DetourDetach(real, replacement);
    LONG commit = DetourTransactionCommit();
    return detach != NO_ERROR ? detach : commit;
}

} // namespace

TEST(DetourApi, AttachRedirectsEveryCallUntilDetached) {
    g_realTwice = reinterpret_cast<PVOID>(&PatchableTwice);
    ASSERT_EQ(AttachOne(&g_realTwice, reinterpret_cast<PVOID>(&ReplacementTwice)), NO_ERROR);
    EXPECT_NE(g_realTwice, reinterpret_cast<PVOID>(&PatchableTwice));
    EXPECT_EQ(g_twice(5), 11);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(g_realTwice)(5), 10) << "the way to the original";
    ASSERT_EQ(DetachOne(&g_realTwice, reinterpret_cast<PVOID>(&ReplacementTwice)), NO_ERROR);
    EXPECT_EQ(g_realTwice, reinterpret_cast<PVOID>(&PatchableTwice));
    EXPECT_EQ(g_twice(5), 10);
    // Attaching again after a detach works the same.
    ASSERT_EQ(AttachOne(&g_realTwice, reinterpret_cast<PVOID>(&ReplacementTwice)), NO_ERROR);
    EXPECT_EQ(g_twice(1), 3);
    ASSERT_EQ(DetachOne(&g_realTwice, reinterpret_cast<PVOID>(&ReplacementTwice)), NO_ERROR);
    EXPECT_EQ(g_twice(1), 2);
}

TEST(DetourApi, LayerExportFoundByModuleNameIsRedirectedForItsImporters) {
    g_realData = DetourFindFunction("user32.dll", "GetRawInputData");
    ASSERT_NE(g_realData, nullptr);
    UINT size = 0;
    EXPECT_EQ(GetRawInputData(nullptr, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), static_cast<UINT>(-1));
    ASSERT_EQ(AttachOne(&g_realData, reinterpret_cast<PVOID>(&ReplacementData)), NO_ERROR);
    EXPECT_EQ(GetRawInputData(nullptr, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 1234u);
    ASSERT_EQ(DetachOne(&g_realData, reinterpret_cast<PVOID>(&ReplacementData)), NO_ERROR);
    EXPECT_EQ(GetRawInputData(nullptr, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), static_cast<UINT>(-1));
    EXPECT_EQ(DetourFindFunction("user32.dll", "NoSuchFunction"), nullptr);
    EXPECT_EQ(DetourFindFunction("nosuchlibrary.dll", "GetRawInputData"), nullptr);
}

TEST(DetourApi, FailedOperationMakesTheCommitFailAndLeavesEverythingAsItWas) {
    g_realTwice = reinterpret_cast<PVOID>(&PatchableTwice);
    PVOID plain = reinterpret_cast<PVOID>(&PlainTwice);
    ASSERT_EQ(DetourTransactionBegin(), NO_ERROR);
    EXPECT_EQ(DetourAttach(&g_realTwice, reinterpret_cast<PVOID>(&ReplacementTwice)), NO_ERROR);
    EXPECT_EQ(DetourAttach(&plain, reinterpret_cast<PVOID>(&ReplacementTwice)), ERROR_INVALID_BLOCK);
    EXPECT_EQ(DetourTransactionCommit(), ERROR_INVALID_BLOCK);
    EXPECT_EQ(g_realTwice, reinterpret_cast<PVOID>(&PatchableTwice));
    EXPECT_EQ(plain, reinterpret_cast<PVOID>(&PlainTwice));
    EXPECT_EQ(g_twice(5), 10);
    EXPECT_EQ(g_plain(5), 10);
}

TEST(DetourApi, OperationsNeedATransactionOfTheirOwnThread) {
    PVOID p = reinterpret_cast<PVOID>(&PatchableTwice);
    EXPECT_EQ(DetourAttach(&p, reinterpret_cast<PVOID>(&ReplacementTwice)), ERROR_INVALID_OPERATION);
    EXPECT_EQ(DetourTransactionCommit(), ERROR_INVALID_OPERATION);
    ASSERT_EQ(DetourTransactionBegin(), NO_ERROR);
    EXPECT_EQ(DetourTransactionBegin(), ERROR_INVALID_OPERATION);
    LONG fromOther = NO_ERROR;
    std::thread([&] { fromOther = DetourAttach(&p, reinterpret_cast<PVOID>(&ReplacementTwice)); }).join();
    EXPECT_EQ(fromOther, ERROR_INVALID_OPERATION);
    EXPECT_EQ(DetourUpdateThread(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DetourTransactionAbort(), NO_ERROR);
    EXPECT_EQ(g_twice(5), 10);
    // Detaching what is not attached, and attaching twice, are refused.
    ASSERT_EQ(DetourTransactionBegin(), NO_ERROR);
    PVOID trampoline = reinterpret_cast<uint8_t*>(&PatchableTwice) + 2;
    EXPECT_EQ(DetourDetach(&trampoline, reinterpret_cast<PVOID>(&ReplacementTwice)), ERROR_INVALID_BLOCK);
    EXPECT_EQ(DetourTransactionAbort(), NO_ERROR);
    g_realTwice = reinterpret_cast<PVOID>(&PatchableTwice);
    ASSERT_EQ(AttachOne(&g_realTwice, reinterpret_cast<PVOID>(&ReplacementTwice)), NO_ERROR);
    PVOID again = reinterpret_cast<PVOID>(&PatchableTwice);
    EXPECT_EQ(AttachOne(&again, reinterpret_cast<PVOID>(&ReplacementTwice)), ERROR_INVALID_OPERATION);
    ASSERT_EQ(DetachOne(&g_realTwice, reinterpret_cast<PVOID>(&ReplacementTwice)), NO_ERROR);
    EXPECT_EQ(g_twice(5), 10);
}

TEST(DetourApi, CallsOnOtherThreadsStayWholeWhileAttachingAndDetaching) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread caller([&] {
        while (!stop.load()) {
            int r = g_twice(20);
            if (r != 40 && r != 41) wrong.fetch_add(1);
        }
    });
    for (int i = 0; i < 50; ++i) {
        g_realTwice = reinterpret_cast<PVOID>(&PatchableTwice);
        ASSERT_EQ(AttachOne(&g_realTwice, reinterpret_cast<PVOID>(&ReplacementTwice)), NO_ERROR);
        ASSERT_EQ(DetachOne(&g_realTwice, reinterpret_cast<PVOID>(&ReplacementTwice)), NO_ERROR);
    }
    stop.store(true);
    caller.join();
    EXPECT_EQ(wrong.load(), 0);
}
