// Message boxes are recorded and answered without anyone waiting: queued
// answers first, else the answer that changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

std::vector<nlohmann::json> Boxes() {
    std::vector<nlohmann::json> out;
    std::ifstream in(valtor::machine::Root() / "shell" / "message-boxes");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

TEST(MessageBox, DefaultAnswersChangeNothing) {
    struct Case {
        UINT type;
        int answer;
    };
    const Case cases[] = {{MB_OK, IDOK},
                          {MB_OKCANCEL, IDCANCEL},
                          {MB_YESNO, IDNO},
                          {MB_YESNOCANCEL, IDCANCEL},
                          {MB_RETRYCANCEL, IDCANCEL},
                          {MB_ABORTRETRYIGNORE, IDABORT},
                          {MB_CANCELTRYCONTINUE, IDCANCEL}};
    for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.type), c.answer) << c.type;
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 7), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MessageBoxW(reinterpret_cast<HWND>(0x7FFF0), u"t", u"c", MB_OK), 0);
}

TEST(MessageBox, QueuedAnswersAreUsedInOrderAndRecorded) {
    ASSERT_TRUE(ValtorQueueMessageBoxAnswer(IDYES));
    ASSERT_TRUE(ValtorQueueMessageBoxAnswer(IDRETRY)); // not offered by the next box
    ASSERT_TRUE(ValtorQueueMessageBoxAnswer(IDOK));
    const size_t before = Boxes().size();
    EXPECT_EQ(MessageBoxW(nullptr, u"Restart now?", u"Restart!!!", MB_YESNO | MB_ICONINFORMATION), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"again", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"ok", u"c", MB_OKCANCEL), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"ok", u"c", MB_OKCANCEL), IDCANCEL); // queue empty

    const std::vector<nlohmann::json> boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + 4);
    EXPECT_EQ(boxes[before]["text"], "Restart now?");
    EXPECT_EQ(boxes[before]["caption"], "Restart!!!");
    EXPECT_EQ(boxes[before]["type"], MB_YESNO | MB_ICONINFORMATION);
    EXPECT_EQ(boxes[before]["answer"], IDYES);
    EXPECT_EQ(boxes[before + 1]["caption"], "Error");
}

} // namespace
