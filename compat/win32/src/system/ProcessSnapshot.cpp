#include "system/ProcessSnapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/Wide.h"
#include "core/FileBytes.h"
#include "core/RootProcesses.h"

namespace win32::system {
namespace {

constexpr LONG kNormalPriorityBase = 8;

std::string ReadWholeFile(const std::string& path) { return ReadFileBytes(path).value_or(std::string()); }

// The program an emulator runs: the first of its arguments that is an
// existing file (the options before it name folders or values).
std::string EmulatedProgram(const std::string& dir) {
    const std::string cmdline = ReadWholeFile(dir + "/cmdline");
    size_t pos = cmdline.find('\0');
    while (pos != std::string::npos && pos + 1 < cmdline.size()) {
        const size_t start = pos + 1;
        pos = cmdline.find('\0', start);
        const std::string arg = cmdline.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
        if (arg.empty() || arg[0] == '-') continue;
        const std::string path = arg[0] == '/' ? arg : dir + "/cwd/" + arg;
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return arg;
    }
    return std::string();
}

// The program a process runs. The executable link names it; a 32-bit
// program run by an emulator names the emulator there, and its first
// argument is the program; a process whose link cannot be read (another
// user's) still has its short command name.
std::string ProgramPathOf(const std::string& dir) {
    char target[4096];
    const ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof(target) - 1);
    if (n > 0) {
        std::string exe(target, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0) {
            exe.resize(exe.size() - deleted.size());
        }
        const auto slash = exe.rfind('/');
        if (exe.compare(slash == std::string::npos ? 0 : slash + 1, 5, "qemu-") != 0) return exe;
        if (std::string program = EmulatedProgram(dir); !program.empty()) return program;
    }
    std::string comm = ReadWholeFile(dir + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

// Parent pid and thread count from /proc/<pid>/status (an emulator running
// a 32-bit program fills only part of that process's stat file).
bool ReadStatus(const std::string& dir, DWORD* parent, DWORD* threads) {
    std::ifstream in(dir + "/status");
    std::string line;
    bool haveParent = false, haveThreads = false;
    while (std::getline(in, line) && !(haveParent && haveThreads)) {
        if (line.rfind("PPid:", 0) == 0) {
            *parent = static_cast<DWORD>(std::strtoul(line.c_str() + 5, nullptr, 10));
            haveParent = true;
        } else if (line.rfind("Threads:", 0) == 0) {
            *threads = static_cast<DWORD>(std::strtoul(line.c_str() + 8, nullptr, 10));
            haveThreads = true;
        }
    }
    return haveParent && haveThreads;
}

} // namespace

std::u16string ProcessSnapshot::ExeFileName(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') == std::string::npos) name += ".exe";
    return Widen(name);
}

ProcessSnapshot::ProcessSnapshot() : Object(ObjectType::Other) {
    DIR* proc = opendir("/proc");
    if (!proc) return;
    RootProcesses machine;
    while (dirent* item = readdir(proc)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || pid == 0 || pid > 0xFFFFFFFFul) continue;
        const std::string dir = std::string("/proc/") + item->d_name;
        PROCESSENTRY32W entry;
        std::memset(&entry, 0, sizeof(entry));
        entry.dwSize = sizeof(entry);
        entry.th32ProcessID = static_cast<DWORD>(pid);
        entry.pcPriClassBase = kNormalPriorityBase;
        // A process that ended while being read is left out, as it would be
        // had the snapshot been taken a moment later.
        if (!ReadStatus(dir, &entry.th32ParentProcessID, &entry.cntThreads)) continue;
        if (!machine.Includes(entry.th32ProcessID)) continue;
        const std::string program = ProgramPathOf(dir);
        if (program.empty()) continue;
        std::u16string name = ExeFileName(program);
        if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
        std::memcpy(entry.szExeFile, name.c_str(), name.size() * sizeof(WCHAR));
        entries_.push_back(entry);
    }
    closedir(proc);
    std::sort(entries_.begin(), entries_.end(),
              [](const PROCESSENTRY32W& a, const PROCESSENTRY32W& b) { return a.th32ProcessID < b.th32ProcessID; });
}

bool ProcessSnapshot::ReadFirst(PROCESSENTRY32W* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    next_ = 0;
    return CopyNextLocked(entry);
}

bool ProcessSnapshot::ReadNext(PROCESSENTRY32W* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CopyNextLocked(entry);
}

bool ProcessSnapshot::CopyNextLocked(PROCESSENTRY32W* entry) {
    if (next_ >= entries_.size()) return false;
    const DWORD size = entry->dwSize;
    *entry = entries_[next_++];
    entry->dwSize = size;
    return true;
}

} // namespace win32::system
