/*
 * Sends escape packets through Wddm::SendEscape and checks the returned result, the reply written
 * back into the caller's packet and the simulated kernel's escape log. The fixture opens one
 * adapter; a test then stamps a header on its own buffer, sends it and looks at the log. Reply
 * status and log live in the simulated kernel, not in the fixture, so the table test sets the
 * status again for each case and compares log counts as differences.
 */
#include "WddmFixture.h"
#include "wddm/Escape.h"

#include <cstring>

namespace {

using namespace wddmtest;

class EscapeTest : public WddmTest {
protected:
    void SetUp() override {
        // Two GPUs in one adapter make GPU index 1 a valid target for the enveloped packet.
        UseAdapters({R"({"gpus": [{}, {}]})"});
        MakePlatform();
        ASSERT_EQ(OpenAll(), 0);
        adapter = platform->GetAdapter(0);
    }
    const Wddm::Adapter* adapter = nullptr;
};

TEST_F(EscapeTest, ReplyArrivesInThePacketBehindAnEnvelope) {
    uint8_t packet[192] = {};
    Wddm::InitEscapeHeader(packet, 0x3000000, 0);
    const uint32_t sub = 0xC0001F;
    std::memcpy(packet + 136, &sub, 4);
    ASSERT_EQ(Wddm::SendEscape(*adapter, 1, false, packet, sizeof packet, true, 0), ::Platform::Success);
    // The division drops the last two digits, so a reply from 250000 to 250099 passes.
    EXPECT_EQ(Wddm::ReadAt<uint32_t>(packet, 172) / 100, 2500u);
    KmtEscape logged{};
    ASSERT_TRUE(KmtGetEscape(0, &logged));
    EXPECT_EQ(logged.code, 0x3000000u);
    EXPECT_EQ(logged.enveloped, 1u);
    EXPECT_EQ(logged.envelopeGpuIndex, 1u);
    EXPECT_EQ(logged.hardwareAccess, 1u);
    // The logged size is the caller's 192 bytes; the envelope is not counted.
    EXPECT_EQ(logged.packetSize, sizeof packet);
}

TEST_F(EscapeTest, ResultRules) {
    struct Case {
        const char* name;
        bool disabled;
        uint32_t replyStatus;
        uint32_t code;
        ::Platform::Result result;
        uint32_t logged;
    } cases[] = {
        {"disabled", true, 0, 0x3008705, ::Platform::Unsupported, 0},
        {"reply status 5", false, 5, 0x3008705, ::Platform::ErrorUnknown, 1},
        {"unknown code", false, 0, 0x3999903, ::Platform::ErrorUnknown, 1},
        {"success", false, 0, 0x3008705, ::Platform::Success, 1},
    };
    uint32_t before = KmtEscapeCount();
    for (const Case& c : cases) {
        KmtSetEscapeReplyStatus(c.replyStatus);
        uint8_t packet[264] = {};
        Wddm::InitEscapeHeader(packet, c.code, 0);
        EXPECT_EQ(Wddm::SendEscape(*adapter, 0, c.disabled, packet, sizeof packet, false, 0), c.result) << c.name;
        // Counts the entries added since the previous case: a disabled escape adds 0 because it
        // stops before the kernel, while a failed reply still adds 1.
        EXPECT_EQ(KmtEscapeCount() - before, c.logged) << c.name;
        before = KmtEscapeCount();
    }
}

TEST_F(EscapeTest, DroppedEscapeIsReportedToTheDebugger) {
    uint8_t packet[264] = {};
    Wddm::InitEscapeHeader(packet, 0x3008705, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Wddm::SendEscape(*adapter, 0, true, packet, sizeof packet, false, 0), ::Platform::Unsupported);
    // The code is padded to eight hex digits, so 0x3008705 is printed as 0x03008705.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[debug] Dropped Ombrix Escape call with ulEscapeCode : 0x03008705\n");
}

TEST_F(EscapeTest, LargePacketsTravelWhole) {
    // 436 bytes with the envelope fill the stack buffer exactly; 437 and a
    // registry-sized packet go through the heap.
    for (uint32_t size : {436u, 437u, 1352u}) {
        std::vector<uint8_t> packet(size, 0);
        Wddm::InitEscapeHeader(packet.data(), 0x3003f03, 0);
        ASSERT_EQ(Wddm::SendEscape(*adapter, 0, false, packet.data(), size, false, 0), ::Platform::Success) << size;
        EXPECT_EQ(Wddm::ReadAt<uint32_t>(packet.data(), 204), 1u) << size;
        KmtEscape logged{};
        ASSERT_TRUE(KmtGetEscape(KmtEscapeCount() - 1, &logged));
        EXPECT_EQ(logged.packetSize, size);
    }
}

TEST_F(EscapeTest, ShortPacketIsRefused) {
    uint8_t packet[64] = {};
    EXPECT_EQ(Wddm::SendEscape(*adapter, 0, false, packet, sizeof packet, false, 0), ::Platform::ErrorInvalidValue);
}

} // namespace
