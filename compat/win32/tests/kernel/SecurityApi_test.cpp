/*
 * Tests building security descriptors and access lists, and passing them to calls that create
 * named objects. Descriptors come in two forms: one converted from a string, which the caller
 * frees with LocalFree, and one initialised in the caller's own struct. The remaining tests feed
 * in wrong revisions, sizes and forms, and check both the error code and what is left in the
 * output. InitializeAcl is run from a table of lengths and revisions.
 */
#include <gtest/gtest.h>

#include "win32/errors.h"
#include "win32/kernel.h"

TEST(SecurityApi, ConvertReturnsALocalAllocatedDescriptorUsableInSecurityAttributes) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ULONG size = 0;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;AU)",
                                                                     SDDL_REVISION_1, &sd, &size));
    ASSERT_NE(sd, nullptr);
    // A self-relative descriptor starts with a 20-byte header: 4 bytes of revision, padding and
    // control, then four 4-byte offsets.
    EXPECT_GE(size, 20u);
    EXPECT_TRUE(IsValidSecurityDescriptor(sd));
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), sd, FALSE};
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 4096, u"Sddl.Mapping");
    EXPECT_NE(m, nullptr);
    CloseHandle(m);
    // Freed only after the mapping was created, since sa points at it until then. Null means the
    // free succeeded.
    EXPECT_EQ(LocalFree(sd), nullptr);
}

TEST(SecurityApi, ConvertFailures) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    SetLastError(0);
    // The string is valid, so the revision of 2 is the only reason to fail. The size output is
    // optional and may be null.
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;SY)", 2, &sd, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_REVISION);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA", SDDL_REVISION_1, &sd, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(nullptr, SDDL_REVISION_1, &sd, nullptr));
    // None of the three failed calls stored a pointer, so there is nothing to free yet.
    EXPECT_EQ(sd, nullptr);
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;GA;;;SY)", SDDL_REVISION_1, &sd, nullptr));
    LocalFree(sd);
}

TEST(SecurityApi, DescriptorWithNullListServesCreateAndOpenOfANamedMutex) {
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    // Present with a null list is not the same as an empty list: a null DACL allows everyone
    // access, an empty one allows nobody.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
    EXPECT_TRUE(sd.Control & SE_DACL_PRESENT);
    EXPECT_TRUE(IsValidSecurityDescriptor(&sd));
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &sd, TRUE};
    SetLastError(0);
    // Opening before anything was created shows that the name is unused, so the later open can
    // only find the mutex made here.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, TRUE, "Local\\Sec.Mutex"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    HANDLE created = CreateMutexA(&sa, FALSE, "Local\\Sec.Mutex");
    ASSERT_NE(created, nullptr);
    HANDLE opened = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, TRUE, "Local\\Sec.Mutex");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(opened));
    CloseHandle(opened);
    CloseHandle(created);
}

TEST(SecurityApi, DescriptorFunctionsCheckTheirInput) {
    SECURITY_DESCRIPTOR sd;
    SetLastError(0);
    EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_REVISION);
    // Spoils the revision so that the struct no longer passes as a descriptor.
    sd.Revision = 0;
    EXPECT_FALSE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_SECURITY_DESCR);
    PSECURITY_DESCRIPTOR selfRelative = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;SY)", SDDL_REVISION_1, &selfRelative,
                                                                     nullptr));
    // A self-relative descriptor keeps its lists as offsets inside one block, so it cannot take a
    // pointer to a separate list.
    EXPECT_FALSE(SetSecurityDescriptorDacl(selfRelative, TRUE, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_SECURITY_DESCR);
    LocalFree(selfRelative);
    EXPECT_FALSE(IsValidSecurityDescriptor(nullptr));
}

TEST(SecurityApi, InitializeAclMakesAnEmptyListOrRefusesTheBuffer) {
    struct Case {
        DWORD length;
        DWORD revision;
        DWORD error; // 0: accepted
        WORD size;
    };
    // Accepted lengths are rounded down to a multiple of 4: 8 + 3 = 11 becomes 8, and 0xFFFF
    // becomes 0xFFFC. 0x10000 is refused, as it does not fit the 16-bit AclSize. One byte less
    // than the header is too small.
    const Case cases[] = {
        {sizeof(ACL), ACL_REVISION, 0, sizeof(ACL)},
        {sizeof(ACL) - 1, ACL_REVISION, ERROR_INSUFFICIENT_BUFFER, 0},
        {0, ACL_REVISION, ERROR_INSUFFICIENT_BUFFER, 0},
        {sizeof(ACL) + 3, ACL_REVISION, 0, sizeof(ACL)},
        {1024, ACL_REVISION_DS, 0, 1024},
        {1024, MIN_ACL_REVISION - 1, ERROR_INVALID_PARAMETER, 0},
        {1024, MAX_ACL_REVISION + 1, ERROR_INVALID_PARAMETER, 0},
        {0xFFFF, ACL_REVISION, 0, 0xFFFC},
        {0x10000, ACL_REVISION, ERROR_INVALID_PARAMETER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " revision " << c.revision);
        // Filled with a pattern so that a field the call did not write shows up. The checks for
        // zero below would mean nothing on a zeroed struct.
        ACL acl{0xAA, 0xAA, 0xAAAA, 0xAAAA, 0xAAAA};
        SetLastError(0);
        // The buffer is only the header: the calls that pass never write past it.
        const BOOL ok = InitializeAcl(&acl, c.length, c.revision);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(acl.AclRevision, 0xAA) << "a refused call leaves the buffer alone";
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(acl.AclRevision, c.revision);
        EXPECT_EQ(acl.AclSize, c.size);
        EXPECT_EQ(acl.AceCount, 0);
        EXPECT_EQ(acl.Sbz1, 0);
        EXPECT_EQ(acl.Sbz2, 0);
    }
    EXPECT_FALSE(InitializeAcl(nullptr, sizeof(ACL), ACL_REVISION));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
