#pragma once
// What tests share: where the built programs are, and the temporary machine
// root the test main set up for this process.
#include <filesystem>

namespace valtor::test {

// The folder of this tree's programs and libraries (build/bin or build32/bin).
std::filesystem::path BinDir();

// The 64-bit tree's program folder, for 32-bit tests that talk to a 64-bit peer.
std::filesystem::path Peer64BinDir();

// An empty folder at `relative` inside this process's machine root, made
// anew (with whatever a former run left there removed).
std::filesystem::path EmptyFolderInRoot(const std::filesystem::path& relative);

} // namespace valtor::test
