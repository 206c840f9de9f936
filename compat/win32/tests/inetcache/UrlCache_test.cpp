// Internet cache entries: stored, found by their exact address, deleted once.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(UrlCache, EntryIsDeletedOnceByItsExactAddress) {
    const char16_t url[] = u"https://drivers.example.com/driver.xml?x=1";
    EXPECT_FALSE(ValtorUrlCacheEntryExists(url));
    SetLastError(0);
    EXPECT_FALSE(DeleteUrlCacheEntryW(url));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    const char manifest[] = "<driver/>";
    ASSERT_TRUE(ValtorPutUrlCacheEntry(url, manifest, sizeof manifest - 1));
    EXPECT_TRUE(ValtorUrlCacheEntryExists(url));
    EXPECT_FALSE(ValtorUrlCacheEntryExists(u"https://drivers.example.com/driver.xml"));
    EXPECT_FALSE(DeleteUrlCacheEntryW(u"https://drivers.example.com/driver.xml?x=2"));
    ASSERT_TRUE(DeleteUrlCacheEntryW(url));
    EXPECT_FALSE(ValtorUrlCacheEntryExists(url));
    EXPECT_FALSE(DeleteUrlCacheEntryW(url));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(UrlCache, EmptyEntryAndBadArguments) {
    ASSERT_TRUE(ValtorPutUrlCacheEntry(u"https://example.com/empty", nullptr, 0));
    EXPECT_TRUE(DeleteUrlCacheEntryW(u"https://example.com/empty"));
    for (const char16_t* url : {static_cast<const char16_t*>(nullptr), u""}) {
        SetLastError(0);
        EXPECT_FALSE(DeleteUrlCacheEntryW(url));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_FALSE(ValtorPutUrlCacheEntry(url, "x", 1));
    }
    EXPECT_FALSE(ValtorPutUrlCacheEntry(u"https://example.com/", nullptr, 4));
}

} // namespace
