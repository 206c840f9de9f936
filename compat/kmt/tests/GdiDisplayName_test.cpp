/*
 * Opens an adapter from the name of each desktop of a two-GPU machine and checks the status and
 * the source that come back. The machine description is written before the reset, names are tried
 * in either case, and source numbers start again at 0 on the second GPU. Each adapter that opens
 * is closed, so the final count of 0 also covers the refused calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KmtFixture.h"

namespace {

// Two GPUs, each an adapter of the catalogue; the first drives two desktops.
const char kMachine[] = R"({"gpus":[{"vendorId":7861},{"vendorId":7861}],
  "displays":[{"gpu":0},{"gpu":0},{"gpu":1}]})";

TEST(GdiDisplayName, OpensTheAdapterOfTheDesktopWithItsVidPnSource) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
    KmtReset();
    struct Case {
        const char* name;
        NTSTATUS status;
        UINT source;
    } cases[] = {
        {"\\\\.\\DISPLAY1", KMT_STATUS_SUCCESS, 0}, {"\\\\.\\DISPLAY2", KMT_STATUS_SUCCESS, 1},
        {"\\\\.\\display3", KMT_STATUS_SUCCESS, 0}, {"\\\\.\\DISPLAY4", KMT_STATUS_OBJECT_NAME_NOT_FOUND, 0},
        {"", KMT_STATUS_OBJECT_NAME_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        D3DKMT_OPENADAPTERFROMGDIDISPLAYNAME open = {};
        const std::u16string name = kmttest::Wide(c.name);
        // The copy leaves out the terminating zero, which the zeroed record supplies.
        std::memcpy(open.DeviceName, name.c_str(), name.size() * sizeof(WCHAR));
        ASSERT_EQ(D3DKMTOpenAdapterFromGdiDisplayName(&open), c.status) << c.name;
        if (c.status != KMT_STATUS_SUCCESS) continue;
        EXPECT_EQ(open.VidPnSourceId, c.source) << c.name;
        EXPECT_NE(open.hAdapter, 0u);
        D3DKMT_CLOSEADAPTER close{open.hAdapter};
        EXPECT_EQ(D3DKMTCloseAdapter(&close), KMT_STATUS_SUCCESS);
    }
    EXPECT_EQ(D3DKMTOpenAdapterFromGdiDisplayName(nullptr), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(KmtOpenAdapterCount(), 0u);
}

} // namespace
