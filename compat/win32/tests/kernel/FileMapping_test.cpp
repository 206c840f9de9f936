/*
 * Tests shared memory made with CreateFileMappingW, with INVALID_HANDLE_VALUE as the file so that
 * no disk file is behind it. A mapping is created or opened by name, views of it are mapped, and
 * bytes written through one view are looked for in another, within a process or across two. Other
 * tests check sizes, offsets, access rights and how long a mapping lives. Views and handles are
 * released separately, and a named mapping disappears once nothing holds it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "testsupport/ForkedChild.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using ChildProcess = valtor::test::ForkedChild;

TEST(FileMapping, NewMappingIsZeroFilledAndViewsOfOneMappingShareBytes) {
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100000, nullptr);
    ASSERT_NE(m, nullptr);
    // A byte count of 0 maps everything from the offset to the end of the mapping.
    auto* a = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    auto* b = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 100000));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[99999], 0);
    a[99999] = 7;
    EXPECT_EQ(b[99999], 7);
    // View offsets must be multiples of 64 KiB, and 65536 is the first after 0. Byte 99999 of the
    // mapping is therefore byte 34463 of this view.
    auto* tail = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_READ, 0, 65536, 0));
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail[99999 - 65536], 7);
    // The flushed range may start inside a view, unlike the unmap calls below, which get the base
    // addresses.
    EXPECT_TRUE(FlushViewOfFile(a + 10, 100));
    for (void* v : {(void*)a, (void*)b, (void*)tail}) EXPECT_TRUE(UnmapViewOfFile(v));
    CloseHandle(m);
}

TEST(FileMapping, ViewOutlivesItsHandle) {
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Map.Outlives");
    auto* v = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(v, nullptr);
    // The view keeps the memory alive by itself, so the write after this close must still work.
    CloseHandle(m);
    std::strcpy(v, "still here");
    EXPECT_STREQ(v, "still here");
    EXPECT_TRUE(UnmapViewOfFile(v));
}

TEST(FileMapping, CreateOfExistingNameReturnsItWithItsOwnSize) {
    HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, u"Map.Existing");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    HANDLE b = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Map.Existing");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    auto* v = static_cast<uint8_t*>(MapViewOfFile(b, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(v, nullptr);
    // Index 8191 lies beyond the 4096 bytes asked for by the second create, so the view must have
    // taken the existing mapping's size.
    EXPECT_EQ(v[8191], 0); // the first creator's 8 KiB
    UnmapViewOfFile(v);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(FileMapping, FailurePaths) {
    SetLastError(0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Map.Missing"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, u"Map.IsAnEvent");
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Map.IsAnEvent"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    // Events and mappings share one set of names, so creating fails as opening does when another
    // kind of object holds the name.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Map.IsAnEvent"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    CloseHandle(ev);
    // With no file to take a size from, a size of 0 is an invalid parameter.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, 0x1234, 0, 4096, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // A handle other than INVALID_HANDLE_VALUE asks for a mapping backed by a file, which is
    // expected to be refused as unsupported.
    EXPECT_EQ(CreateFileMappingW((HANDLE)(uintptr_t)8, nullptr, PAGE_READWRITE, 0, 4096, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);

    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 200000, nullptr);
    struct ViewCase {
        DWORD offset;
        SIZE_T bytes;
        DWORD error;
    };
    // 4096 is not a multiple of 65536. 200001 is one byte more than the mapping holds, though
    // still within its last 4 KiB page, so the exact size is the limit. 262144 is 4 times 65536,
    // hence aligned, but starts past the end.
    for (ViewCase c : {ViewCase{4096, 0, ERROR_MAPPED_ALIGNMENT}, ViewCase{0, 200001, ERROR_ACCESS_DENIED},
                       ViewCase{262144, 0, ERROR_ACCESS_DENIED}}) {
        SetLastError(0);
        EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, c.offset, c.bytes), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    // The address of a local variable is not the base of any view, so there is nothing to unmap.
    EXPECT_FALSE(UnmapViewOfFile(&m));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
    EXPECT_FALSE(FlushViewOfFile(&m, 1));
    CloseHandle(m);
}

TEST(FileMapping, AccessOfHandleAndProtectionLimitViews) {
    HANDLE ro = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, u"Map.ReadOnly");
    ASSERT_NE(ro, nullptr);
    SetLastError(0);
    // Here the mapping's own PAGE_READONLY protection is the limit, even for its creator's handle.
    EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    void* v = MapViewOfFile(ro, FILE_MAP_READ, 0, 0, 0);
    EXPECT_NE(v, nullptr);
    UnmapViewOfFile(v);

    HANDLE rw = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Map.Rights");
    HANDLE readOnly = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Map.Rights");
    ASSERT_NE(readOnly, nullptr);
    SetLastError(0);
    // The mapping itself is writable this time; the refusal comes from the rights the handle was
    // opened with.
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    HANDLE writeOnly = OpenFileMappingW(FILE_MAP_WRITE, FALSE, u"Map.Rights");
    v = MapViewOfFile(writeOnly, FILE_MAP_WRITE, 0, 0, 0);
    EXPECT_NE(v, nullptr);
    UnmapViewOfFile(v);
    HANDLE generic = OpenFileMappingW(GENERIC_READ | GENERIC_WRITE, FALSE, u"Map.Rights");
    // Works only if the generic rights were translated into the mapping's own, including
    // FILE_MAP_WRITE.
    v = MapViewOfFile(generic, FILE_MAP_WRITE, 0, 0, 0);
    EXPECT_NE(v, nullptr);
    UnmapViewOfFile(v);
    for (HANDLE h : {ro, rw, readOnly, writeOnly, generic}) CloseHandle(h);
}

TEST(FileMapping, CopyOnWriteViewKeepsItsChangesPrivate) {
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    auto* shared = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
    auto* copy = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_NE(copy, nullptr);
    // The write goes to a private copy of the page, so the shared view still reads 0.
    copy[0] = 5;
    EXPECT_EQ(shared[0], 0);
    UnmapViewOfFile(shared);
    UnmapViewOfFile(copy);
    CloseHandle(m);
}

TEST(FileMapping, MappingWrittenByOneProcessIsReadByAnother) {
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 33555592, u"Map.Cross");
    ASSERT_NE(m, nullptr);
    // Created before the child starts, so that the child's open by name cannot come too early.
    HANDLE written = CreateEventW(nullptr, TRUE, FALSE, u"Map.Written");
    ChildProcess child([] {
        HANDLE m = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"Map.Cross");
        HANDLE written = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Map.Written");
        if (!m || !written) return 1;
        auto* v = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!v) return 2;
        // The 12 bytes are 11 characters and the terminating zero, which lets the parent compare
        // them as a C string. The offset lies just past 32 MiB, so the far end of a large mapping
        // is checked as well as byte 0.
        std::memcpy(v + 33554520, "game record", 12);
        v[0] = 1;
        // Set after both writes, so a parent woken by this event finds the finished data.
        SetEvent(written);
        return 0;
    });
    ASSERT_EQ(WaitForSingleObject(written, 10000), WAIT_OBJECT_0);
    auto* v = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0], 1);
    EXPECT_STREQ(reinterpret_cast<char*>(v + 33554520), "game record");
    EXPECT_EQ(child.Wait(), 0);
    // The child is gone; our hold keeps the mapping and its bytes.
    HANDLE again = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Map.Cross");
    EXPECT_NE(again, nullptr);
    // The view and both handles each hold the mapping; all three must be released before the open
    // below can fail with ERROR_FILE_NOT_FOUND.
    UnmapViewOfFile(v);
    CloseHandle(again);
    CloseHandle(written);
    CloseHandle(m);
    SetLastError(0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Map.Cross"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}
