/*
 * Checks how one camera is picked from a list of names: an exact, case-sensitive match wins, the
 * last of several equal names is taken, otherwise index 0, and -1 for an empty list.
 */
#include "devices/CameraSelection.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraSelection, TheConfiguredNameElseTheFirst) {
    struct Case {
        const char* what;
        std::vector<std::u16string> names;
        std::u16string configured;
        int32_t chosen;
    } cases[] = {
        {"none listed", {}, u"Cam", -1},        {"no name set", {u"A", u"B"}, u"", 0},
        {"named", {u"A", u"B"}, u"B", 1},       {"no match", {u"A", u"B"}, u"C", 0},
        {"case counts", {u"A", u"b"}, u"B", 0}, {"the later of two", {u"Cam", u"X", u"Cam"}, u"Cam", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Devices::ChooseCamera(c.names, c.configured), c.chosen) << c.what;
}

} // namespace
