/*
 * Checks how handle values map to reference-counted objects, partly on the table itself and partly
 * through CloseHandle and DuplicateHandle. Small test objects inserted straight into the
 * process-wide table report their own destruction, which makes lifetime visible. Events serve
 * where access rights matter. The table is shared by the whole process, so each test closes what
 * it opened.
 */
#include "kernel/HandleTable.h"

#include <gtest/gtest.h>

#include "win32/errors.h"
#include "win32/kernel.h"

using namespace win32;

namespace {
// Sets the caller's flag when destroyed. The flag is borrowed, so it must outlive every handle to
// the object.
class Thing : public Object {
public:
    explicit Thing(bool* destroyed) : Object(ObjectType::Other), destroyed_(destroyed) {}
    ~Thing() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};
// Carries the same ObjectType as Thing, so a typed lookup can only tell the two apart by their C++
// class.
class OtherThing : public Object {
public:
    OtherThing() : Object(ObjectType::Other) {}
};
const HANDLE kSelf = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
} // namespace

TEST(HandleTable, HandlesAreSmallMultiplesOfFourAndTypedLookupsCheckTheKind) {
    bool destroyed = false;
    HandleTable& table = HandleTable::Instance();
    // The table receives the only shared_ptr, so closing this one handle must destroy the object.
    HANDLE h = table.Insert(std::make_shared<Thing>(&destroyed), 0x1234);
    auto value = reinterpret_cast<uintptr_t>(h);
    EXPECT_NE(value, 0u);
    EXPECT_EQ(value % 4, 0u);
    EXPECT_LT(value, 0x10000000u);
    uint32_t access = 0;
    EXPECT_NE(table.Get<Thing>(h, &access), nullptr);
    EXPECT_EQ(access, 0x1234u);
    EXPECT_EQ(table.Get<OtherThing>(h), nullptr);
    EXPECT_TRUE(table.Close(h));
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(table.Close(h));
    EXPECT_EQ(table.GetObject(h), nullptr);
    // The values -1 and -2 are the process and thread pseudo-handles on Windows. The table does
    // not resolve them to objects.
    for (HANDLE bad : {(HANDLE) nullptr, INVALID_HANDLE_VALUE, (HANDLE)(uintptr_t)6, (HANDLE)(intptr_t)-2})
        EXPECT_EQ(table.GetObject(bad), nullptr);
}

TEST(HandleTable, CloseHandleOfInvalidHandleFails) {
    for (HANDLE bad : {(HANDLE) nullptr, INVALID_HANDLE_VALUE, (HANDLE)(uintptr_t)0x40000}) {
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    }
}

TEST(HandleTable, ObjectLivesUntilItsLastHandleCloses) {
    bool destroyed = false;
    HANDLE h = HandleTable::Instance().Insert(std::make_shared<Thing>(&destroyed), 0);
    HANDLE dup = nullptr;
    ASSERT_TRUE(DuplicateHandle(kSelf, h, kSelf, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_NE(dup, h);
    CloseHandle(h);
    EXPECT_FALSE(destroyed);
    CloseHandle(dup);
    EXPECT_TRUE(destroyed);
}

TEST(HandleTable, DuplicateNeverGainsRightsAndMayCloseTheSource) {
    HANDLE owner = CreateEventW(nullptr, TRUE, FALSE, u"Dup.Rights");
    HANDLE waitOnly = OpenEventW(SYNCHRONIZE, FALSE, u"Dup.Rights");
    HANDLE dup = nullptr;
    // The source handle has only SYNCHRONIZE. Asking for more still succeeds, but the extra rights
    // are left out, as the refused SetEvent shows.
    ASSERT_TRUE(DuplicateHandle(kSelf, waitOnly, kSelf, &dup, EVENT_ALL_ACCESS, FALSE, 0));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(dup));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    HANDLE moved = nullptr;
    // Closing the source is part of the duplication, so the later CloseHandle on owner must fail
    // while moved keeps the event alive.
    ASSERT_TRUE(DuplicateHandle(kSelf, owner, kSelf, &moved, 0, FALSE, DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_TRUE(SetEvent(moved));
    EXPECT_FALSE(CloseHandle(owner));
    SetLastError(0);
    EXPECT_FALSE(DuplicateHandle(kSelf, owner, kSelf, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    // A source process other than the caller is refused with its own error, distinct from the
    // invalid handle error left by the call before.
    EXPECT_FALSE(DuplicateHandle((HANDLE)(uintptr_t)4, moved, kSelf, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    for (HANDLE x : {waitOnly, moved}) CloseHandle(x);
}

TEST(HandleTable, ClosedValuesAreReused) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(a);
    HANDLE b = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Holds because nothing else is created between the close and the second create.
    EXPECT_EQ(a, b);
    CloseHandle(b);
}
