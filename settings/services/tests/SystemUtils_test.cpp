// Process, system and web-request helpers.
#include <gtest/gtest.h>
#include <windows.h>

#include <QString>

#include "SystemUtils.h"

namespace {

TEST(SystemUtils, GraphColoursAndDeviceIds) {
  struct Color {
    int index;
    const char* expected;
  } colors[] = {{0, "#e84033"}, {4, "#69bd45"}, {8, "#081aff"}, {9, ""}, {-1, ""}};
  for (const Color& c : colors) EXPECT_EQ(Utilities::GetGraphColor(c.index), c.expected) << c.index;

  struct Pnp {
    const char* id;
    const char* device;
    const char* revision;
  } ids[] = {
      {"PCI\\VEN_1002&DEV_73BF&SUBSYS_0E3A1002&REV_C1\\6&1", "73BF", "C1"},
      {"PCI\\VEN_1002&DEV_73BF", "73BF", "keep"},
      {"PCI", "keep", "keep"},
      {"", "keep", "keep"},
      {"PCI\\DEV&REV_", "keep", ""},
  };
  for (const Pnp& p : ids) {
    QString device = "keep", revision = "keep";
    Utilities::ParsePnpDeviceId(p.id, &device, &revision);
    EXPECT_EQ(device, p.device) << p.id;
    EXPECT_EQ(revision, p.revision) << p.id;
  }
}

TEST(SystemUtils, CacheBusterHasTenDigits) {
  for (int i = 0; i < 1000; ++i) {
    int64_t n = Utilities::GenerateCacheBuster();
    ASSERT_GE(n, 1000000000LL);
    ASSERT_LE(n, 9999999999LL);
  }
}

TEST(SystemUtils, WindowsBuildNumber) {
  const WCHAR key[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, u"CurrentBuildNumber");
  EXPECT_EQ(Utilities::GetWindowsBuildNumber(), -1);
  struct Case {
    std::u16string text;
    int expected;
  } cases[] = {{u"19045", 19045}, {u"abc", 0}, {std::u16string(200, u'1'), -1}};
  for (const Case& c : cases) {
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, u"CurrentBuildNumber", REG_SZ, c.text.c_str(),
                    static_cast<DWORD>((c.text.size() + 1) * 2));
    EXPECT_EQ(Utilities::GetWindowsBuildNumber(), c.expected);
  }
}

TEST(SystemUtils, ProcessesAndMachineFacts) {
  EXPECT_FALSE(Utilities::IsRecordingHostRunning());
  HANDLE host = CreateEventW(nullptr, TRUE, FALSE, u"DVRSafeExit");
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(Utilities::IsRecordingHostRunning());
  CloseHandle(host);
  EXPECT_FALSE(Utilities::IsRecordingHostRunning());

  EXPECT_TRUE(Utilities::IsProcessRunning(u"settings_servic"));
  EXPECT_FALSE(Utilities::IsProcessRunning(u"Settings_servic")) << "compared with regard to case";
  EXPECT_FALSE(Utilities::IsProcessRunning(u"no-such-program-here"));
  EXPECT_GT(Utilities::GetTotalPhysicalMemory(), 0u);
  EXPECT_EQ(Utilities::GetTotalPhysicalMemory(), Utilities::GetTotalPhysicalMemory());
  EXPECT_EQ(Utilities::Is64BitWindows(), sizeof(void*) == 8 || Utilities::IsWow64());
}

}  // namespace
