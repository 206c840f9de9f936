#include "system/ProcessorTopology.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "win32/system.h"

namespace win32::system {
namespace {

namespace fs = std::filesystem;

// The first line of a file, without its line end; empty when unreadable.
std::string FirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

bool ReadNumber(const fs::path& path, unsigned long* value) {
    const std::string text = FirstLine(path);
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtoul(text.c_str(), &end, 10);
    return end != text.c_str();
}

// "32K", "8M" or a bare byte count.
uint32_t CacheSize(const std::string& text) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (end && *end == 'K') value <<= 10;
    if (end && *end == 'M') value <<= 20;
    return static_cast<uint32_t>(std::min<unsigned long long>(value, UINT32_MAX));
}

int CacheType(const std::string& text) {
    if (text == "Data") return CacheData;
    if (text == "Instruction") return CacheInstruction;
    return CacheUnified;
}

std::vector<unsigned> OnlineProcessors(const fs::path& cpu) {
    std::vector<unsigned> ids = ParseProcessorList(FirstLine(cpu / "online"));
    if (ids.empty()) {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < std::max(n, 1L); ++i) ids.push_back(static_cast<unsigned>(i));
    }
    return ids;
}

uint64_t LowestBit(uint64_t mask) { return mask & (~mask + 1); }

} // namespace

std::vector<unsigned> ParseProcessorList(const std::string& text) {
    std::vector<unsigned> ids;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        const std::string range = text.substr(pos, comma - pos);
        char* end = nullptr;
        const unsigned long first = std::strtoul(range.c_str(), &end, 10);
        if (end == range.c_str()) return {};
        unsigned long last = first;
        if (*end == '-') {
            const char* from = end + 1;
            last = std::strtoul(from, &end, 10);
            if (end == from || last < first) return {};
        }
        if (*end != '\0' || last - first > 4096) return {};
        for (unsigned long id = first; id <= last; ++id) ids.push_back(static_cast<unsigned>(id));
        pos = comma + 1;
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

ProcessorTopology ReadProcessorTopology(const std::string& root) {
    const fs::path cpu = fs::path(root) / "cpu";
    const std::vector<unsigned> online = OnlineProcessors(cpu);
    std::map<unsigned, uint64_t> bitOf;
    for (size_t n = 0; n < online.size() && n < 64; ++n) bitOf[online[n]] = uint64_t{1} << n;
    auto maskOf = [&](const std::vector<unsigned>& ids) {
        uint64_t mask = 0;
        for (unsigned id : ids) {
            if (auto it = bitOf.find(id); it != bitOf.end()) mask |= it->second;
        }
        return mask;
    };

    std::map<std::pair<unsigned long, unsigned long>, uint64_t> cores;
    std::map<unsigned long, uint64_t> packages;
    std::map<std::tuple<int, int, std::string>, ProcessorTopology::Cache> caches;
    for (const auto& [id, bit] : bitOf) {
        const fs::path dir = cpu / ("cpu" + std::to_string(id));
        unsigned long package = 0, core = 0;
        if (!ReadNumber(dir / "topology" / "physical_package_id", &package) ||
            !ReadNumber(dir / "topology" / "core_id", &core)) {
            package = 0x10000 + id;
            core = id;
        }
        cores[{package, core}] |= bit;
        packages[package] |= bit;
        for (unsigned index = 0;; ++index) {
            const fs::path cache = dir / "cache" / ("index" + std::to_string(index));
            unsigned long level = 0;
            if (!ReadNumber(cache / "level", &level)) break;
            const int type = CacheType(FirstLine(cache / "type"));
            const std::string shared = FirstLine(cache / "shared_cpu_list");
            ProcessorTopology::Cache& entry = caches[{static_cast<int>(level), type, shared}];
            entry.mask |= bit | maskOf(ParseProcessorList(shared));
            entry.level = static_cast<uint8_t>(level);
            entry.type = type;
            entry.size = CacheSize(FirstLine(cache / "size"));
            unsigned long value = 0;
            if (ReadNumber(cache / "coherency_line_size", &value)) entry.lineSize = static_cast<uint16_t>(value);
            if (ReadNumber(cache / "ways_of_associativity", &value))
                entry.associativity = static_cast<uint8_t>(std::min(value, 0xFFul));
        }
    }

    ProcessorTopology topology;
    for (const auto& [key, mask] : cores) {
        topology.cores.push_back({mask, (mask & (mask - 1)) != 0});
    }
    for (const auto& [key, mask] : packages) topology.packages.push_back(mask);
    for (const auto& [key, cache] : caches) {
        if (cache.mask) topology.caches.push_back(cache);
    }
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(root) / "node", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("node", 0) != 0 || name.size() == 4 ||
            name.find_first_not_of("0123456789", 4) != std::string::npos)
            continue;
        const uint64_t mask = maskOf(ParseProcessorList(FirstLine(e.path() / "cpulist")));
        if (mask) topology.nodes.push_back({mask, static_cast<uint32_t>(std::stoul(name.substr(4)))});
    }
    if (topology.nodes.empty()) {
        uint64_t all = 0;
        for (const auto& [id, bit] : bitOf) all |= bit;
        topology.nodes.push_back({all, 0});
    }

    auto byLowest = [](uint64_t a, uint64_t b) { return LowestBit(a) < LowestBit(b); };
    std::sort(topology.cores.begin(), topology.cores.end(),
              [&](const auto& a, const auto& b) { return byLowest(a.mask, b.mask); });
    std::sort(topology.packages.begin(), topology.packages.end(), byLowest);
    std::sort(topology.nodes.begin(), topology.nodes.end(),
              [&](const auto& a, const auto& b) { return byLowest(a.mask, b.mask); });
    std::stable_sort(topology.caches.begin(), topology.caches.end(), [&](const auto& a, const auto& b) {
        return a.level != b.level ? a.level < b.level : byLowest(a.mask, b.mask);
    });
    return topology;
}

} // namespace win32::system
