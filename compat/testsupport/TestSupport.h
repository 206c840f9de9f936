#pragma once
// What tests share: where the built programs are, and the temporary machine
// root the test main set up for this process.
#include <filesystem>
#include <string>

namespace valtor::test {

// The folder of this tree's programs and libraries (build/bin or build32/bin).
std::filesystem::path BinDir();

// The 64-bit tree's program folder, for 32-bit tests that talk to a 64-bit peer.
std::filesystem::path Peer64BinDir();

// An empty folder at `relative` inside this process's machine root, made
// anew (with whatever a former run left there removed).
std::filesystem::path EmptyFolderInRoot(const std::filesystem::path& relative);

// What a shell command prints on its standard output (ffprobe, ffmpeg);
// empty when it cannot be started.
std::string CommandOutput(const std::string& command);

// A number of ffprobe's flat output (`key="1280"` or `key=1280`); -1 when
// the key is missing.
double FlatField(const std::string& flat, const std::string& key);

} // namespace valtor::test
