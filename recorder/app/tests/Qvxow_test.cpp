// The overlay program as the host meets it: started with the host's process
// id it makes one window per overlay name, shows the pictures the host puts
// in the overlays' mappings (written as PNG files of the machine root),
// refuses records whose sizes do not hold, and ends on the close message or
// with its host.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "PeerPng.h"
#include "core/PeerFrameRecord.h"
#include "machine/MachineRoot.h"
#include "testsupport/ChildProgram.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kToast[] = u"ae766ea3-4e08-4dab-aa27-b177fe2f96c9";
constexpr const char16_t* kNames[] = {
    u"524fd6ac-1765-4470-9330-d4bcdbaee7a5",
    u"d3aac03d-d527-4b42-aaec-9466c04acc8f",
    kToast,
    u"33dd0054-53c0-4b66-8088-6ba20b92514e",
    u"23e7cd05-4fcc-4af0-a2bf-fd3a8358d080",
    u"a1f041ab-3de5-4e49-b5f8-db8f27175a8e",
    u"dc322a75-453b-4442-b354-801fdc243ef6",
    u"39f71aab-32c1-41d3-8960-ade145ca1acb",
};

struct Search {
    const char16_t* name;
    HWND found;
};

BOOL CALLBACK FindByProperty(HWND window, LPARAM search) {
    auto* s = reinterpret_cast<Search*>(search);
    if (!GetPropW(window, s->name)) return TRUE;
    s->found = window;
    return FALSE;
}

HWND PeerWindow(const char16_t* name) {
    Search search{name, nullptr};
    EnumWindows(&FindByProperty, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool AllWindows(int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        size_t found = 0;
        for (const char16_t* name : kNames) found += PeerWindow(name) ? 1 : 0;
        if (found == std::size(kNames)) return true;
        Sleep(20);
    }
    return false;
}

std::string EventsLog() {
    std::ifstream in(valtor::machine::Folder("qvxow") / "events.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool LogHas(const std::string& line, int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        if (EventsLog().find(line) != std::string::npos) return true;
        Sleep(20);
    }
    return false;
}

// RGBA rows of a PNG; empty when it cannot be read.
class Qvxow : public testing::Test {
protected:
    void SetUp() override {
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, Core::kPeerMappingSize, kToast);
        ASSERT_NE(mapping_, nullptr);
    }
    void TearDown() override { CloseHandle(mapping_); }
    void Write(const std::vector<uint8_t>& record) {
        void* view = MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, record.size());
        ASSERT_NE(view, nullptr);
        std::memcpy(view, record.data(), record.size());
        UnmapViewOfFile(view);
    }
    HANDLE mapping_ = nullptr;
};

// A process of the test's machine root stands for the host: started with the
// root in its environment, as the host's own start would be.
valtor::test::ChildProgram StandInHost() { return valtor::test::ChildProgram("/bin/sleep", {"120"}); }

TEST_F(Qvxow, ShowsTheHostsPicturesAndRefusesRecordsThatDoNotHold) {
    valtor::test::ChildProgram host = StandInHost();
    valtor::test::ChildProgram program("qvxow", {std::to_string(host.Pid())});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(AllWindows(10000)) << program.Errors();
    HWND toast = PeerWindow(kToast);

    // 3 x 2 pixels, blue-green-red-alpha, rows of 16 bytes.
    Core::PeerFrameHeader header{};
    header.x = 1566;
    header.y = 50;
    header.width = 3;
    header.height = 2;
    header.alpha = 255;
    header.bitmapWidth = 3;
    header.bitmapHeight = 2;
    header.stride = 16;
    std::vector<uint8_t> rows(32, 0);
    const uint8_t colours[6][4] = {{0, 0, 255, 255},  {0, 255, 0, 255}, {255, 0, 0, 255},
                                   {10, 20, 30, 128}, {40, 50, 60, 0},  {255, 255, 255, 255}};
    for (int i = 0; i < 6; ++i) std::memcpy(&rows[size_t(i / 3) * 16 + size_t(i % 3) * 4], colours[i], 4);
    const std::vector<uint8_t> record = Core::BuildPeerFrameRecord(header, rows.data());
    Write(record);
    ASSERT_TRUE(PostMessageW(toast, Core::kPeerMsgFrame, record.size(), 0));
    ASSERT_TRUE(PostMessageW(toast, Core::kPeerMsgShow, 5, 0));
    ASSERT_TRUE(PostMessageW(toast, Core::kPeerMsgPresent, 0, 0));
    ASSERT_TRUE(LogHas("present ae766ea3", 10000)) << EventsLog();
    EXPECT_NE(EventsLog().find("frame ae766ea3-4e08-4dab-aa27-b177fe2f96c9 3x2 at 1566,50 alpha 255\nshow ae766ea3"),
              std::string::npos)
        << EventsLog();
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> png = recordertest::ReadPeerPng(
        valtor::machine::Folder("qvxow") / "ae766ea3-4e08-4dab-aa27-b177fe2f96c9.png", &width, &height);
    ASSERT_EQ(png.size(), 24u);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    for (int i = 0; i < 6; ++i) {
        const uint8_t* p = &png[size_t(i) * 4];
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4),
                  (std::vector<uint8_t>{colours[i][2], colours[i][1], colours[i][0], colours[i][3]}))
            << "pixel " << i;
    }

    // Sizes that do not hold: announced past the mapping, a header that
    // disagrees with the announcement, rows narrower than the picture.
    const struct {
        uint64_t announced;
        int32_t stride;
        uint64_t total;
    } bad[] = {{Core::kPeerMappingSize + uint64_t(1), 16, 80}, {80, 16, 81}, {64, 8, 64}, {47, 16, 80}};
    auto refusals = [] {
        const std::string log = EventsLog();
        size_t count = 0;
        for (size_t at = log.find("refused"); at != std::string::npos; at = log.find("refused", at + 1)) ++count;
        return count;
    };
    // One at a time: the program reads the mapping when the message comes.
    for (size_t i = 0; i < std::size(bad); ++i) {
        std::vector<uint8_t> broken = record;
        Core::PeerFrameHeader h = header;
        h.stride = bad[i].stride;
        h.totalSize = bad[i].total;
        std::memcpy(broken.data(), &h, sizeof h);
        Write(broken);
        ASSERT_TRUE(PostMessageW(toast, Core::kPeerMsgFrame, WPARAM(bad[i].announced), 0));
        for (int waited = 0; waited < 5000 && refusals() <= i; waited += 20) Sleep(20);
        EXPECT_EQ(refusals(), i + 1) << "case " << i << "\n" << EventsLog();
    }
    EXPECT_EQ(recordertest::ReadPeerPng(valtor::machine::Folder("qvxow") / "ae766ea3-4e08-4dab-aa27-b177fe2f96c9.png",
                                        &width, &height),
              png)
        << "a refused record leaves the picture shown";

    for (const char16_t* name : kNames) PostMessageW(PeerWindow(name), Core::kPeerMsgClose, 0, 0);
    EXPECT_EQ(program.WaitExit(10000), 0);
}

TEST(QvxowHost, EndsWithItsHost) {
    valtor::test::ChildProgram host = StandInHost();
    valtor::test::ChildProgram program("qvxow", {std::to_string(host.Pid())});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(AllWindows(10000)) << program.Errors();
    host.Signal(SIGTERM);
    host.WaitExit(10000);
    EXPECT_EQ(program.WaitExit(10000), 0);
    EXPECT_TRUE(LogHas("host ended", 1000));
}

TEST(QvxowHost, RefusesArgumentsThatAreNoProcessId) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"12x"}, {"-5"}, {"0"}, {"99999999999"}, {"1", "2"}}) {
        valtor::test::ChildProgram program("qvxow", args);
        EXPECT_EQ(program.WaitExit(10000), 2) << (args.empty() ? "" : args[0]);
    }
}

} // namespace
