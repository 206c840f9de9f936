/*
 * Gives tests their program folders, a fresh folder under VALTOR_ROOT, which must be set, and the
 * output of shell commands with a lookup of numbers in it.
 */
#include "testsupport/TestSupport.h"

#include <cstdio>
#include <cstdlib>

namespace valtor::test {

std::filesystem::path BinDir() { return VALTOR_BIN_DIR; }
std::filesystem::path Peer64BinDir() { return VALTOR_PEER64_BIN_DIR; }

std::filesystem::path EmptyFolderInRoot(const std::filesystem::path& relative) {
    const std::filesystem::path dir = std::filesystem::path(std::getenv("VALTOR_ROOT")) / relative;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string CommandOutput(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

double FlatField(const std::string& flat, const std::string& key) {
    // The quoted form goes first, as atof would read 0 from a leading quote. For key width,
    // width="1280" is read from offset 5 + 2, width=1280 from 5 + 1.
    const size_t quoted = flat.find(key + "=\"");
    if (quoted != std::string::npos) return std::atof(flat.c_str() + quoted + key.size() + 2);
    const size_t plain = flat.find(key + "=");
    return plain == std::string::npos ? -1 : std::atof(flat.c_str() + plain + key.size() + 1);
}

} // namespace valtor::test
