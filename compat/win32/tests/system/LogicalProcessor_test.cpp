#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "system/ProcessorTopology.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using win32::system::ParseProcessorList;
using win32::system::ProcessorTopology;
using win32::system::ReadProcessorTopology;

// A system tree of the test's own inside the process's machine root.
class FakeSystemTree {
public:
    explicit FakeSystemTree(const char* name) : root_(valtor::test::EmptyFolderInRoot(fs::path("sys") / name)) {}
    void Write(const std::string& relative, const std::string& text) {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text << "\n";
    }
    void Cpu(unsigned id, unsigned package, unsigned core, const std::string& coreList,
             const std::string& packageList) {
        const std::string dir = "cpu/cpu" + std::to_string(id) + "/";
        Write(dir + "topology/physical_package_id", std::to_string(package));
        Write(dir + "topology/core_id", std::to_string(core));
        Cache(dir + "cache/index0/", "1", "Data", "32K", coreList);
        Cache(dir + "cache/index1/", "1", "Instruction", "32K", coreList);
        Cache(dir + "cache/index2/", "3", "Unified", "8192K", packageList);
    }
    std::string Root() const { return root_.string(); }

private:
    void Cache(const std::string& dir, const char* level, const char* type, const char* size, const std::string& list) {
        Write(dir + "level", level);
        Write(dir + "type", type);
        Write(dir + "size", size);
        Write(dir + "coherency_line_size", "64");
        Write(dir + "ways_of_associativity", "16");
        Write(dir + "shared_cpu_list", list);
    }
    fs::path root_;
};

TEST(ProcessorList, ParsesRangesAndRefusesMalformedText) {
    struct Case {
        const char* text;
        std::vector<unsigned> ids;
    };
    const Case cases[] = {
        {"0", {0}},
        {"0-3", {0, 1, 2, 3}},
        {"0-1,4,6-7", {0, 1, 4, 6, 7}},
        {"5,1", {1, 5}},
        {"", {}},
        {"x", {}},
        {"3-1", {}},
        {"0-", {}},
        {"1,,2", {}},
        {"0-2a", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseProcessorList(c.text), c.ids) << c.text;
}

// Two packages of three online processors each; host id 3 is offline, so
// host ids 4-6 are processors 3-5.
TEST(ProcessorTopology, GroupsProcessorsByCoreCachePackageAndNode) {
    FakeSystemTree tree("two-packages");
    tree.Write("cpu/online", "0-2,4-6");
    tree.Cpu(0, 0, 0, "0-1", "0-2");
    tree.Cpu(1, 0, 0, "0-1", "0-2");
    tree.Cpu(2, 0, 1, "2", "0-2");
    tree.Cpu(4, 1, 0, "4", "4-6");
    tree.Cpu(5, 1, 1, "5-6", "4-6");
    tree.Cpu(6, 1, 1, "5-6", "4-6");
    tree.Write("node/node0/cpulist", "0-2");
    tree.Write("node/node1/cpulist", "4-6");
    const ProcessorTopology t = ReadProcessorTopology(tree.Root());

    ASSERT_EQ(t.cores.size(), 4u);
    const uint64_t coreMasks[] = {0b11, 0b100, 0b1000, 0b110000};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.cores[i].mask, coreMasks[i]);
        EXPECT_EQ(t.cores[i].multithreaded, i == 0 || i == 3);
    }
    EXPECT_EQ(t.packages, (std::vector<uint64_t>{0b111, 0b111000}));
    ASSERT_EQ(t.nodes.size(), 2u);
    EXPECT_EQ(t.nodes[1].mask, 0b111000u);
    EXPECT_EQ(t.nodes[1].number, 1u);

    ASSERT_EQ(t.caches.size(), 10u) << "four cores with two first-level caches, two third-level";
    const ProcessorTopology::Cache& l3 = t.caches[9];
    EXPECT_EQ(l3.level, 3);
    EXPECT_EQ(l3.mask, 0b111000u);
    EXPECT_EQ(l3.size, 8u << 20);
    EXPECT_EQ(l3.lineSize, 64);
    EXPECT_EQ(l3.associativity, 16);
    EXPECT_EQ(l3.type, CacheUnified);
    EXPECT_EQ(t.caches[0].level, 1);
    EXPECT_EQ(t.caches[0].mask, 0b11u);
}

TEST(ProcessorTopology, ProcessorsWithoutTopologyStandAlone) {
    FakeSystemTree tree("bare");
    tree.Write("cpu/online", "0-1");
    const ProcessorTopology t = ReadProcessorTopology(tree.Root());
    ASSERT_EQ(t.cores.size(), 2u);
    EXPECT_FALSE(t.cores[0].multithreaded);
    EXPECT_EQ(t.packages, (std::vector<uint64_t>{0b01, 0b10}));
    EXPECT_TRUE(t.caches.empty());
    ASSERT_EQ(t.nodes.size(), 1u);
    EXPECT_EQ(t.nodes[0].mask, 0b11u);
}

TEST(GetLogicalProcessorInformation, SizeQueryThenRecordsCoveringEveryProcessor) {
    DWORD length = 0;
    SetLastError(0);
    EXPECT_FALSE(GetLogicalProcessorInformation(nullptr, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(length, 0u);
    ASSERT_EQ(length % sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION), 0u);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records(length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));

    DWORD oneShort = length - 1;
    SetLastError(0);
    EXPECT_FALSE(GetLogicalProcessorInformation(records.data(), &oneShort));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(oneShort, length);

    DWORD exact = length;
    ASSERT_TRUE(GetLogicalProcessorInformation(records.data(), &exact));
    EXPECT_EQ(exact, length);
    ULONG_PTR cores = 0;
    int packages = 0, nodes = 0;
    for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& r : records) {
        EXPECT_NE(r.ProcessorMask, 0u);
        if (r.Relationship == RelationProcessorCore) {
            EXPECT_EQ(cores & r.ProcessorMask, 0u) << "a processor belongs to one core";
            cores |= r.ProcessorMask;
        }
        packages += r.Relationship == RelationProcessorPackage;
        nodes += r.Relationship == RelationNumaNode;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(cores, info.dwActiveProcessorMask);
    EXPECT_GE(packages, 1);
    EXPECT_GE(nodes, 1);

    SetLastError(0);
    EXPECT_FALSE(GetLogicalProcessorInformation(records.data(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
}

} // namespace
