#include "shell/ShellFiles.h"

#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

#include "core/Wide.h"
#include "machine/MachineRoot.h"

namespace win32::shell {

std::filesystem::path Folder(std::string_view relative) {
    std::string path = "shell";
    if (!relative.empty()) path += "/" + std::string(relative);
    return valtor::machine::Folder(path);
}

FolderLock::FolderLock(const std::filesystem::path& folder)
    : fd_(::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

std::optional<nlohmann::json> ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(in, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

bool WriteJson(const std::filesystem::path& file, const nlohmann::json& value) {
    return valtor::machine::WriteFileAtomically(file,
                                                value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool AppendJsonLine(const std::filesystem::path& file, const nlohmann::json& value) {
    const std::string line = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written;
}

std::string FixedText(const char16_t* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return Narrow(std::u16string_view(text, n));
}

} // namespace win32::shell
