#include "testsupport/TestSupport.h"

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

} // namespace valtor::test
