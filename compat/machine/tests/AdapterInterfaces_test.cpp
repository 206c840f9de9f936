#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/AdapterInterfaces.h"
#include "machine/MachineRoot.h"

namespace {

using valtor::machine::AdapterInterfacePaths;
using valtor::machine::DefaultAdapterInterfacePath;

struct PathCase {
    const char* name;
    const char* json;
    std::vector<std::string> paths;
};

TEST(AdapterInterfaces, OnePathPerAdapterInCatalogueOrder) {
    const std::string own = R"(\\?\PCI#VEN_1EB5&DEV_7300#own#{1ca05180-a699-450a-9a0c-de4fbe3ddd89})";
    const PathCase cases[] = {
        {"no adapters at all", R"({})", {}},
        {"one adapter per GPU without a kmt section",
         R"({"gpus": [{"vendorId": 4098, "deviceId": 29440}, 5, {}]})",
         {DefaultAdapterInterfacePath(4098, 29440, 0), DefaultAdapterInterfacePath(0x1EB5, 0, 1)}},
        {"own paths kept, others from the first GPU; non-objects skipped",
         R"({"gpus": [{}], "kmt": {"adapters": [{"path": "\\\\?\\PCI#VEN_1EB5&DEV_7300#own#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}"},
            "x", {"gpus": [7, {"vendorId": 32902, "deviceId": 1}]}, {}]}})",
         {own, DefaultAdapterInterfacePath(32902, 1, 1), DefaultAdapterInterfacePath(0x1EB5, 0, 2)}},
        {"a kmt section without adapters lists none", R"({"gpus": [{}], "kmt": {"emulation": true}})", {}},
        {"a path of the wrong type is replaced",
         R"({"kmt": {"adapters": [{"path": 3}]}})",
         {DefaultAdapterInterfacePath(0x1EB5, 0, 0)}},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(AdapterInterfacePaths(nlohmann::json::parse(c.json)), c.paths) << c.name;
    }
}

TEST(AdapterInterfaces, DefaultPathNamesTheDisplayAdapterInterfaceClass) {
    EXPECT_EQ(DefaultAdapterInterfacePath(0x1EB5, 0x73BF, 2),
              R"(\\?\PCI#VEN_1EB5&DEV_73BF#2#{1ca05180-a699-450a-9a0c-de4fbe3ddd89})");
}

TEST(AdapterInterfaces, UnusableFileListsTheDefaultMachinesAdapters) {
    valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), "{not json");
    const std::vector<std::string> paths = valtor::machine::ReadAdapterInterfacePaths();
    EXPECT_EQ(paths, AdapterInterfacePaths(nlohmann::json::parse(valtor::machine::DefaultMachineJson())));
    EXPECT_EQ(paths.size(), 1u);
}

} // namespace
