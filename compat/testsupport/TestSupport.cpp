#include "testsupport/TestSupport.h"

namespace valtor::test {

std::filesystem::path BinDir() { return VALTOR_BIN_DIR; }
std::filesystem::path Peer64BinDir() { return VALTOR_PEER64_BIN_DIR; }

}  // namespace valtor::test
