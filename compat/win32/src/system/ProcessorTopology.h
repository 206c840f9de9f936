#pragma once
// How the host's processors share cores, caches, packages and memory nodes,
// read from its system tree. Processors are numbered 0, 1, ... in the order
// of their host ids among the online ones, as the platform numbers them, and
// a set of processors is a mask of those numbers (the first 64).
#include <cstdint>
#include <string>
#include <vector>

namespace win32::system {

struct ProcessorTopology {
    struct Core {
        uint64_t mask = 0;
        bool multithreaded = false;
    };
    struct Cache {
        uint64_t mask = 0;
        uint8_t level = 0;
        uint8_t associativity = 0;
        uint16_t lineSize = 0;
        uint32_t size = 0;
        int type = 0; // a PROCESSOR_CACHE_TYPE
    };
    struct Node {
        uint64_t mask = 0;
        uint32_t number = 0;
    };
    // Each ordered by its lowest processor; caches by level first.
    std::vector<Core> cores;
    std::vector<Cache> caches;
    std::vector<uint64_t> packages;
    std::vector<Node> nodes;
};

// `root` holds "cpu/" and "node/" as /sys/devices/system does. A processor
// without topology is a core and package of its own; a tree without memory
// nodes is one node 0 of every processor.
ProcessorTopology ReadProcessorTopology(const std::string& root = "/sys/devices/system");

// The host ids of a list such as "0-3,8,10-11"; empty when it is malformed.
std::vector<unsigned> ParseProcessorList(const std::string& text);

} // namespace win32::system
