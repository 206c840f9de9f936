#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "testsupport/ForkedChild.h"
#include "machine/MachineRoot.h"
#include "win32/errors.h"
#include "win32/registry.h"

namespace {

LONG Create(const char16_t* path, DWORD options, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    const LONG r =
        RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, disposition);
    if (key) RegCloseKey(key);
    return r;
}

bool Exists(const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

} // namespace

TEST(VolatileKeys, AKeyThatIsNotVolatileCannotBeMadeUnderOneThatIs) {
    ASSERT_EQ(Create(u"Software\\Vol", REG_OPTION_VOLATILE), ERROR_SUCCESS);
    ASSERT_EQ(Create(u"Software\\Kept", REG_OPTION_NON_VOLATILE), ERROR_SUCCESS);
    struct Case {
        const char16_t* path;
        DWORD options;
        LONG result;
        DWORD disposition; // when it succeeds
    };
    const Case cases[] = {
        {u"Software\\Vol\\Plain", REG_OPTION_NON_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE, 0},
        {u"Software\\Vol\\Plain\\Deeper", REG_OPTION_NON_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE, 0},
        {u"Software\\Vol\\Child", REG_OPTION_VOLATILE, ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {u"Software\\Vol\\Child\\Grandchild", REG_OPTION_VOLATILE, ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        // An existing key opens whatever the options say.
        {u"Software\\Vol", REG_OPTION_NON_VOLATILE, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {u"Software\\Vol\\Child", REG_OPTION_NON_VOLATILE, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {u"Software\\Kept", REG_OPTION_VOLATILE, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {u"Software\\Kept\\VolatileChild", REG_OPTION_VOLATILE, ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {u"Software\\Kept\\VolatileChild\\Plain", REG_OPTION_NON_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE, 0},
        // Every key a create makes is of the kind asked, the ones between too.
        {u"Software\\Kept\\Path\\End", REG_OPTION_VOLATILE, ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {u"Software\\Kept\\Path\\Plain", REG_OPTION_NON_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        DWORD disposition = 0;
        EXPECT_EQ(Create(c.path, c.options, &disposition), c.result);
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(disposition, c.disposition);
        } else {
            EXPECT_FALSE(Exists(c.path)) << "a refused create makes nothing";
        }
    }
    EXPECT_FALSE(Exists(u"Software\\Vol\\Plain"));
}

TEST(VolatileKeys, VolatileKeysLastWhileAnyProcessOfTheRootHasTheRegistryOpen) {
    // This process never opens the registry: its children alone make the
    // sessions. An earlier test of the same run may have opened it, and
    // then holds the session for good.
    {
        const std::string session = (valtor::machine::Folder("registry") / "session").string();
        const int fd = ::open(session.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (held) GTEST_SKIP() << "the registry is open in this process already; run this test on its own";
    }
    valtor::test::ForkedChild maker([&](valtor::test::ForkedChild& self) {
        // First, so that Session is not volatile: a create makes every key it
        // creates of the kind asked.
        if (Create(u"Software\\Session\\Stays", REG_OPTION_NON_VOLATILE)) return 5;
        if (Create(u"Software\\Session\\Gone", REG_OPTION_VOLATILE)) return 1;
        if (Create(u"Software\\Session\\Gone\\Below", REG_OPTION_VOLATILE)) return 2;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Session\\Gone", 0, KEY_SET_VALUE, &key)) return 3;
        const DWORD value = 1;
        if (RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4)) return 4;
        RegCloseKey(key);
        // An existing key keeps its kind.
        if (Create(u"Software\\Session\\Stays", REG_OPTION_VOLATILE)) return 6;
        self.Send(1);
        // Holds the session until the test lets go (or ends).
        self.Await();
        return 0;
    });
    ASSERT_EQ(maker.Receive(), 1u) << "the first child failed: " << maker.Wait();

    // Another process while the session lasts sees the volatile keys.
    EXPECT_EQ(0, valtor::test::RunInChild([] {
                  return Exists(u"Software\\Session\\Gone\\Below") && Exists(u"Software\\Session\\Stays") ? 0 : 1;
              }));
    maker.Go();
    EXPECT_EQ(0, maker.Wait());

    // Every process has ended: the next one starts a new session.
    EXPECT_EQ(0, valtor::test::RunInChild([] {
                  if (Exists(u"Software\\Session\\Gone")) return 1;
                  if (Exists(u"Software\\Session\\Gone\\Below")) return 2;
                  if (!Exists(u"Software\\Session\\Stays")) return 3;
                  // The name is free again, for a key of either kind.
                  DWORD disposition = 0;
                  if (Create(u"Software\\Session\\Gone", REG_OPTION_NON_VOLATILE, &disposition)) return 4;
                  return disposition == REG_CREATED_NEW_KEY ? 0 : 5;
              }));
    // The key made in that session is not volatile: it outlives it.
    EXPECT_EQ(0, valtor::test::RunInChild([] { return Exists(u"Software\\Session\\Gone") ? 0 : 1; }));
}
