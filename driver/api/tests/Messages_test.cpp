#include "api/HostCallbacks.h"
#include "api/Messages.h"
#include "api/NameHash.h"
#include "api/TempArray.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Seen {
    GR_ENUM severity;
    GR_ENUM level;
    GR_BASE_OBJECT object;
    GR_UINT64 location;
    GR_ENUM code;
    std::string text;
};
std::vector<Seen> g_seen;
int g_allocs = 0;
int g_frees = 0;
bool g_failAlloc = false;

void Record(GR_ENUM s, GR_ENUM l, GR_BASE_OBJECT o, GR_UINT64 loc, GR_ENUM c, const GR_CHAR* t) {
    g_seen.push_back({s, l, o, loc, c, t});
}
void* CountingAlloc(GR_SIZE size, GR_SIZE alignment, GR_ENUM type) {
    EXPECT_EQ(type, static_cast<GR_ENUM>(GR_ALLOC_TYPE_TEMP));
    if (g_failAlloc) {
        return nullptr;
    }
    ++g_allocs;
    return Gr::DefaultAlloc(size, alignment);
}
void CountingFree(void* p) {
    ++g_frees;
    Gr::DefaultFree(p);
}

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_allocs = g_frees = 0;
        g_failAlloc = false;
        Gr::InstallHostCallbacks({&Record, &CountingAlloc, &CountingFree});
    }
    void TearDown() override { Gr::ResetHostCallbacks(); }
};

TEST_F(MessagesTest, ReportsCarryTheirFieldsAndAreCutAt511) {
    const std::string name(600, 'n');
    auto* object = reinterpret_cast<GR_BASE_OBJECT>(0x40);
    GR_REPORT_ERROR(object, 530, "Extension \"%s\" is unsupported.", name.c_str());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].severity, static_cast<GR_ENUM>(GR_DBG_MSG_ERROR));
    EXPECT_EQ(g_seen[0].level, static_cast<GR_ENUM>(GR_VALIDATION_LEVEL_0));
    EXPECT_EQ(g_seen[0].object, object);
    EXPECT_EQ(g_seen[0].location, 0u);
    EXPECT_EQ(g_seen[0].code, 530u);
    EXPECT_EQ(g_seen[0].text.size(), 511u);
    EXPECT_EQ(g_seen[0].text.substr(0, 12), "Extension \"n");
}

TEST_F(MessagesTest, WithoutACallbackNothingIsReported) {
    Gr::ResetHostCallbacks();
    GR_REPORT_ERROR(nullptr, 10, "The %s pointer is NULL in %s.", "pDataSize", "grGetGpuInfo");
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(MessagesTest, TempArrayKeepsSixteenInPlaceAndTakesAHostBlockBeyond) {
    {
        Gr::TempArray<uint64_t, 16> a(16);
        EXPECT_TRUE(a.IsInline());
        EXPECT_EQ(a.Capacity(), 16u);
    }
    EXPECT_EQ(g_allocs, 0);
    {
        Gr::TempArray<uint64_t, 16> a(17);
        EXPECT_FALSE(a.IsInline());
        EXPECT_EQ(a.Capacity(), 17u);
        for (size_t i = 0; i < 17; ++i) {
            a[i] = i;
        }
        EXPECT_EQ(g_allocs, 1);
    }
    EXPECT_EQ(g_frees, 1);
}

TEST_F(MessagesTest, TempArrayStaysInPlaceWhenTheHostHasNoMemory) {
    g_failAlloc = true;
    Gr::TempArray<uint32_t, 16> a(17);
    EXPECT_TRUE(a.IsInline());
    EXPECT_EQ(a.Capacity(), 16u);
    EXPECT_FALSE(a.Holds(17));
    EXPECT_TRUE(a.Holds(16));
}

TEST(HashName, BytesAreSignExtended) {
    EXPECT_EQ(Gr::HashName(""), 0x811C9DC5u);
    EXPECT_EQ(Gr::HashName(nullptr), 0x811C9DC5u);
    EXPECT_EQ(Gr::HashName("a"), 0xE40C292Cu);
    // 0xE9: the signed byte -23 sets the upper bits before the multiply.
    const uint32_t expected = (0x811C9DC5u ^ 0xFFFFFFE9u) * 0x01000193u;
    EXPECT_EQ(Gr::HashName("\xE9"), expected);
    EXPECT_NE(Gr::HashName("\xE9"), (0x811C9DC5u ^ 0xE9u) * 0x01000193u);
}

} // namespace
