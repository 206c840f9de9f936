#pragma once
// What the GPU was given, as a game process can read it back: through the
// simulated kernel driver's log, or, on null GPUs, from the null queue's
// description of each submission on the debugger output (this layer writes
// it to standard error) with the streams read from null memory, which sits
// at its GPU address in the process.
#include "CmdStreamWalker.h"
#include "kmt/KmtControl.h"

#include <windows.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gametest {

// One line per IB: "<label>ib <i> <well formed> <packets, one per '|'>|end".
inline void PrintWalk(const char* label, uint32_t i, const PlatformTest::CmdStreamWalker& walker, bool ok) {
    std::string listing = walker.Listing(false);
    for (char& c : listing) {
        c = c == '\n' ? '|' : c;
    }
    std::printf("%sib %u %d %send\n", label, i, ok ? 1 : 0, listing.c_str());
}

// The simulated kernel driver the platform loaded: its log of what the GPU
// was given, read through the same module.
struct KernelLog {
    decltype(&KmtSubmissionCount) count = nullptr;
    decltype(&KmtSubmissionIbCount) ibCount = nullptr;
    decltype(&KmtGetSubmissionIb) ib = nullptr;
    decltype(&KmtGetSubmission) submission = nullptr;
    decltype(&KmtReadGpuMemory) read = nullptr;

    bool Open() {
        HMODULE kmt = GetModuleHandleA("gdi32.dll");
        if (kmt == nullptr) {
            kmt = GetModuleHandleA("vkqzelvo2.dll");
        }
        if (kmt == nullptr) {
            return false;
        }
        count = reinterpret_cast<decltype(count)>(reinterpret_cast<void*>(GetProcAddress(kmt, "KmtSubmissionCount")));
        ibCount =
            reinterpret_cast<decltype(ibCount)>(reinterpret_cast<void*>(GetProcAddress(kmt, "KmtSubmissionIbCount")));
        ib = reinterpret_cast<decltype(ib)>(reinterpret_cast<void*>(GetProcAddress(kmt, "KmtGetSubmissionIb")));
        submission =
            reinterpret_cast<decltype(submission)>(reinterpret_cast<void*>(GetProcAddress(kmt, "KmtGetSubmission")));
        read = reinterpret_cast<decltype(read)>(reinterpret_cast<void*>(GetProcAddress(kmt, "KmtReadGpuMemory")));
        return count != nullptr && ibCount != nullptr && ib != nullptr && submission != nullptr && read != nullptr;
    }

    // Kernel handles are handed out in order from 0x40000001; the contexts
    // that took submissions are among the first few thousand.
    std::vector<uint32_t> ContextsWithSubmissions() const {
        std::vector<uint32_t> found;
        for (uint32_t h = 0x40000001u; h < 0x40000001u + 100000u; ++h) {
            if (count(h) != 0) {
                found.push_back(h);
            }
        }
        return found;
    }

    // Prints each IB of the context's last submission as the walker reads
    // it: "<label>ib <i> <well formed> <packets, one per '|'>|end".
    void PrintLastSubmission(uint32_t context, const char* label = "") const {
        const uint32_t index = count(context) - 1;
        static KmtSubmission s{};
        if (!submission(context, index, &s)) {
            std::printf("%sibs 0\n", label);
            return;
        }
        if (s.kind == 0) {
            // The older interface: the render call's IB records, as read.
            const uint32_t ibs = ibCount(context, index);
            std::printf("%sibs %u\n", label, ibs);
            for (uint32_t i = 0; i < ibs; ++i) {
                const uint32_t bytes = ib(context, index, i, nullptr, 0);
                std::vector<uint32_t> dwords(bytes / 4);
                ib(context, index, i, dwords.data(), bytes);
                PlatformTest::CmdStreamWalker walker([](uint64_t, uint32_t, uint32_t*) { return false; });
                PrintWalk(label, i, walker, walker.WalkHost(dwords.data(), static_cast<uint32_t>(dwords.size())));
            }
            return;
        }
        // GPU addresses: the submission's private data lists its IB records
        // {.., size at 8, address at 24} of 64 bytes behind an 8-byte head,
        // in the driver's addresses; the first record is the IB the kernel
        // was given, which fixes the offset between the two.
        auto word = [&](uint32_t at) {
            uint32_t v = 0;
            std::memcpy(&v, s.privateData + at, 4);
            return v;
        };
        auto address = [&](uint32_t record) {
            uint64_t v = 0;
            std::memcpy(&v, s.privateData + 8 + 64 * record + 24, 8);
            return v;
        };
        const uint32_t records = word(4);
        std::printf("%sibs %u\n", label, records);
        if (records == 0 || 8 + 64 * records > sizeof s.privateData) {
            return;
        }
        const uint64_t offset = address(0) - s.commandAddress;
        for (uint32_t r = 0; r < records; ++r) {
            PlatformTest::CmdStreamWalker walker([&](uint64_t a, uint32_t dwords, uint32_t* out) {
                return read(context, a - offset, out, dwords * 4) == dwords * 4;
            });
            PrintWalk(label, r, walker, walker.Walk(address(r), word(8 + 64 * r + 8) / 4));
        }
    }
};

// Catches the debugger output of the calls between Start and Stop, where
// the null queue describes each submission, and lists what it named.
class NullQueueLog {
public:
    bool Start() {
        std::fflush(stderr);
        if (pipe(fds_) != 0) {
            return false;
        }
        saved_ = dup(STDERR_FILENO);
        return saved_ >= 0 && dup2(fds_[1], STDERR_FILENO) >= 0;
    }

    // Restores standard error and returns what was written meanwhile (the
    // pipe holds far more than a few submissions' lines).
    std::string Stop() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(fds_[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        close(fds_[0]);
        return text;
    }

    // "<label>ibs <n>", then each IB walked over the ranges the queue named.
    static void PrintSubmission(const std::string& text, const char* label = "") {
        struct Ib {
            uint64_t address;
            uint32_t dwords;
        };
        std::vector<Ib> ibs;
        PlatformTest::GpuMemoryMap memory;
        for (size_t at = text.find("null queue "); at != std::string::npos; at = text.find("null queue ", at + 1)) {
            const char* ib = std::strstr(text.c_str() + at, " ib ");
            uint32_t index = 0;
            uint64_t address = 0;
            uint32_t dwords = 0;
            if (ib != nullptr && std::sscanf(ib, " ib %u at 0x%" SCNx64 " dwords %u", &index, &address, &dwords) == 3) {
                ibs.push_back({address, dwords});
                memory.Add(address, reinterpret_cast<const uint32_t*>(address), dwords);
            }
        }
        std::printf("%sibs %zu\n", label, ibs.size());
        for (uint32_t i = 0; i < ibs.size(); ++i) {
            PlatformTest::CmdStreamWalker walker(memory.Reader());
            PrintWalk(label, i, walker, walker.Walk(ibs[i].address, ibs[i].dwords));
        }
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

} // namespace gametest
