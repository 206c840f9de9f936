/*
 * Tests a helper that forwards a handle, a prefix and variadic arguments to a callback reached
 * through a pointer to a function pointer. Record stores what it last received in g_seen, which
 * both tests share, so each clears it before its first call.
 */
#include "PrintCallback.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace sc;

namespace {

struct Seen {
    void* handle = nullptr;
    std::string prefix;
    std::string text;
    int calls = 0;
};

Seen g_seen;

void Record(void* handle, const char* prefix, const char* format, va_list args) {
    char buffer[256];
    vsnprintf(buffer, sizeof buffer, format, args);
    g_seen.handle = handle;
    g_seen.prefix = prefix;
    g_seen.text = buffer;
    g_seen.calls++;
}

TEST(InvokePrintCallback, PassesHandlePrefixAndFormattedArguments) {
    g_seen = {};
    PrintCallbackFn fn = Record;
    int handle = 0;
    InvokePrintCallback(&handle, &fn, "cs", "%s=%d\n", "x", 5);
    EXPECT_EQ(g_seen.handle, &handle);
    EXPECT_EQ(g_seen.prefix, "cs");
    EXPECT_EQ(g_seen.text, "x=5\n");
    EXPECT_EQ(g_seen.calls, 1);
}

TEST(InvokePrintCallback, NullSlotOrEmptySlotDoesNothing) {
    g_seen = {};
    // First the slot's address is null, then the slot's content; neither may lead to a call.
    InvokePrintCallback(nullptr, nullptr, "", "%s", "never");
    PrintCallbackFn empty = nullptr;
    InvokePrintCallback(nullptr, &empty, "", "%s", "never");
    EXPECT_EQ(g_seen.calls, 0);
}

} // namespace
