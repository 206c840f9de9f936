#include <gtest/gtest.h>

#include "win32/errors.h"
#include "win32/kernel.h"

TEST(SecurityApi, ConvertReturnsALocalAllocatedDescriptorUsableInSecurityAttributes) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ULONG size = 0;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;AU)",
                                                                     SDDL_REVISION_1, &sd, &size));
    ASSERT_NE(sd, nullptr);
    EXPECT_GE(size, 20u);
    EXPECT_TRUE(IsValidSecurityDescriptor(sd));
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), sd, FALSE};
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 4096, u"Sddl.Mapping");
    EXPECT_NE(m, nullptr);
    CloseHandle(m);
    EXPECT_EQ(LocalFree(sd), nullptr);
}

TEST(SecurityApi, ConvertFailures) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    SetLastError(0);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;SY)", 2, &sd, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_REVISION);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA", SDDL_REVISION_1, &sd, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(nullptr, SDDL_REVISION_1, &sd, nullptr));
    EXPECT_EQ(sd, nullptr);
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;GA;;;SY)", SDDL_REVISION_1, &sd, nullptr));
    LocalFree(sd);
}

TEST(SecurityApi, DescriptorWithNullListServesCreateAndOpenOfANamedMutex) {
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
    EXPECT_TRUE(sd.Control & SE_DACL_PRESENT);
    EXPECT_TRUE(IsValidSecurityDescriptor(&sd));
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &sd, TRUE};
    SetLastError(0);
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
    sd.Revision = 0;
    EXPECT_FALSE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_SECURITY_DESCR);
    PSECURITY_DESCRIPTOR selfRelative = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;SY)", SDDL_REVISION_1, &selfRelative,
                                                                     nullptr));
    EXPECT_FALSE(SetSecurityDescriptorDacl(selfRelative, TRUE, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_SECURITY_DESCR);
    LocalFree(selfRelative);
    EXPECT_FALSE(IsValidSecurityDescriptor(nullptr));
}
