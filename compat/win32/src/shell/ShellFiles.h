#pragma once
// The machine root's shell keeps what programs show (icons, balloons, menus,
// message boxes, toasts) as small JSON files under shell/, so tests and other
// processes read them; a change of several files holds the folder's lock.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace win32::shell {

// shell/<relative>, created on first use.
std::filesystem::path Folder(std::string_view relative = {});

// An exclusive lock across processes on one folder of the shell (flock on a
// lock file in it), held for the object's life.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// The JSON object of a file; nothing when it is missing or not an object.
std::optional<nlohmann::json> ReadJson(const std::filesystem::path& file);
// Written atomically.
bool WriteJson(const std::filesystem::path& file, const nlohmann::json& value);
// One line appended in one write, so lines of several processes never mix.
bool AppendJsonLine(const std::filesystem::path& file, const nlohmann::json& value);

// UTF-8 of at most `limit` UTF-16 units of a fixed buffer (it need not end
// with a zero).
std::string FixedText(const char16_t* text, size_t limit);

} // namespace win32::shell
