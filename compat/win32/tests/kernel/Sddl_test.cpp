#include "kernel/Sddl.h"

#include <gtest/gtest.h>

#include "win32/errors.h"
#include "win32/kernel.h"

using namespace win32;

TEST(Sddl, WellFormedStringsAreAccepted) {
  const char16_t* good[] = {
      u"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;AU)",
      u"O:SYG:SYD:(A;;GA;;;BA)",
      u"O:S-1-5-18D:PAI(A;;0x1f0003;;;WD)S:(AU;SAFA;GA;;;WD)",
      u"D:(OA;;RP;bf967aba-0de6-11d0-a285-00aa003049e2;;AU)",
      u"D:NO_ACCESS_CONTROL",
  };
  for (const char16_t* s : good) {
    SddlSummary summary;
    EXPECT_TRUE(ParseSddl(s, &summary)) << std::string(s, s + std::char_traits<char16_t>::length(s));
  }
  SddlSummary summary;
  ASSERT_TRUE(ParseSddl(u"D:P(A;OICI;GA;;;SY)", &summary));
  EXPECT_TRUE(summary.hasDacl);
  EXPECT_TRUE(summary.daclProtected);
  EXPECT_FALSE(summary.hasSacl);
}

TEST(Sddl, MalformedStringsAreRefused) {
  const char16_t* bad[] = {
      u"",
      u"D:P(A;OICI;GA;;;SY",         // unclosed entry
      u"D:(A;OICI;GA;;SY)",          // five fields
      u"D:(Q;;GA;;;SY)",             // unknown type
      u"D:(A;ZZ;GA;;;SY)",           // unknown flag
      u"D:(A;;XX;;;SY)",             // unknown right
      u"D:(A;;GA;;;not a sid)",      // bad trustee
      u"X:(A;;GA;;;SY)",             // unknown section
      u"D:Q(A;;GA;;;SY)",            // unknown ACL flag
      u"O:S-1-",                     // truncated SID
  };
  for (const char16_t* s : bad) {
    SddlSummary summary;
    EXPECT_FALSE(ParseSddl(s, &summary)) << std::string(s, s + std::char_traits<char16_t>::length(s));
  }
}

TEST(Sddl, ConvertReturnsALocalAllocatedDescriptorUsableInSecurityAttributes) {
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

TEST(Sddl, ConvertFailures) {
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
