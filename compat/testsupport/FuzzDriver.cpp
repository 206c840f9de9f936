// main() of the fuzz targets in the ordinary tree, where libFuzzer is not at
// hand: replays every committed seed input, then mutates them at random for a
// bounded time from a fixed seed, calling the target's LLVMFuzzerTestOneInput
// exactly as libFuzzer would. Without coverage feedback it finds less than a
// libFuzzer run; it is there so every target and its corpus run in every test
// pass, and an input that once crashed a parser keeps being replayed.
//
//   <target> [-seconds=N] [-seed=N] [-max_len=N] <file or folder>...
//
// A crash writes the input to crash-<target>-<n> in the working folder (and
// prints it in hex when it is short) before the signal takes its course.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Input = std::vector<uint8_t>;

// What the signal handler writes out: the input being run, kept where a
// handler may read it without allocating.
const uint8_t* g_current = nullptr;
size_t g_currentSize = 0;
char g_crashPath[512] = "crash";

void WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void OnCrash(int signal) {
    const int fd = ::open(g_crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        WriteAll(fd, g_current, g_currentSize);
        ::close(fd);
    }
    const char head[] = "\nfuzz: the input that crashed was written to ";
    WriteAll(2, head, sizeof(head) - 1);
    WriteAll(2, g_crashPath, std::strlen(g_crashPath));
    if (g_currentSize <= 256) {
        const char hex[] = "0123456789abcdef";
        WriteAll(2, "\nfuzz: bytes: ", 14);
        for (size_t i = 0; i < g_currentSize; ++i) {
            const char pair[2] = {hex[g_current[i] >> 4], hex[g_current[i] & 15]};
            WriteAll(2, pair, 2);
        }
    }
    WriteAll(2, "\n", 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Run(const Input& input) {
    // A copy of exactly the input's size, so a read past its end is a read
    // past an allocation, as under libFuzzer.
    auto* copy = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
    if (!input.empty()) std::memcpy(copy, input.data(), input.size());
    g_current = copy;
    g_currentSize = input.size();
    LLVMFuzzerTestOneInput(copy, input.size());
    g_current = nullptr;
    g_currentSize = 0;
    std::free(copy);
}

bool ReadFile(const std::filesystem::path& path, Input* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The mutations libFuzzer starts with, minus the ones that need coverage:
// flipped bits, bytes set to values parsers treat apart, bytes inserted
// and erased, runs copied within the input and spliced in from another seed.
class Mutator {
public:
    Mutator(uint64_t seed, size_t maxLength) : random_(seed), maxLength_(maxLength) {}

    Input Mutate(const std::vector<Input>& seeds) {
        Input input = seeds.empty() ? Input{} : seeds[Below(seeds.size())];
        const size_t rounds = 1 + Below(4);
        for (size_t i = 0; i < rounds; ++i) MutateOnce(&input, seeds);
        if (input.size() > maxLength_) input.resize(maxLength_);
        return input;
    }

private:
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(random_() % n); }

    void MutateOnce(Input* input, const std::vector<Input>& seeds) {
        static constexpr uint8_t kTelling[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFE, '"', '{', '}', '[', ']', ',', ':', '\\'};
        static constexpr uint32_t kWords[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000, 0x100};
        Input& in = *input;
        switch (Below(8)) {
        case 0:
            if (!in.empty()) in[Below(in.size())] ^= static_cast<uint8_t>(1u << Below(8));
            return;
        case 1:
            if (!in.empty()) in[Below(in.size())] = kTelling[Below(sizeof(kTelling))];
            return;
        case 2:
            if (in.size() >= 4) {
                const uint32_t word = kWords[Below(std::size(kWords))];
                std::memcpy(in.data() + Below(in.size() - 3), &word, 4);
            }
            return;
        case 3:
            in.insert(in.begin() + static_cast<std::ptrdiff_t>(Below(in.size() + 1)), static_cast<uint8_t>(random_()));
            return;
        case 4:
            if (!in.empty()) {
                const size_t at = Below(in.size());
                const size_t n = 1 + Below(std::min<size_t>(in.size() - at, 16));
                in.erase(in.begin() + static_cast<std::ptrdiff_t>(at),
                         in.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            return;
        case 5:
            if (!in.empty()) {
                const size_t from = Below(in.size());
                const size_t n = 1 + Below(std::min<size_t>(in.size() - from, 64));
                const Input run(in.begin() + static_cast<std::ptrdiff_t>(from),
                                in.begin() + static_cast<std::ptrdiff_t>(from + n));
                in.insert(in.begin() + static_cast<std::ptrdiff_t>(Below(in.size() + 1)), run.begin(), run.end());
            }
            return;
        case 6:
            if (!seeds.empty()) {
                const Input& other = seeds[Below(seeds.size())];
                if (other.empty()) return;
                const size_t from = Below(other.size());
                const size_t n = 1 + Below(other.size() - from);
                const size_t at = Below(in.size() + 1);
                in.resize(at);
                in.insert(in.end(), other.begin() + static_cast<std::ptrdiff_t>(from),
                          other.begin() + static_cast<std::ptrdiff_t>(from + n));
            }
            return;
        default:
            if (!in.empty()) in.resize(Below(in.size()));
            return;
        }
    }

    std::mt19937_64 random_;
    size_t maxLength_;
};

// Gives the process a machine root of its own unless the caller named one,
// and removes it when the run ends well (kept for inspection otherwise).
std::string OwnMachineRoot() {
    const char* given = std::getenv("VALTOR_ROOT");
    if (given && *given) return {};
    std::string tmpl = (std::filesystem::temp_directory_path() / "valtor-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    ::setenv("VALTOR_ROOT", tmpl.c_str(), 1);
    return tmpl;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 2;
    uint64_t seed = 1;
    size_t maxLength = 4096;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-seconds=", 0) == 0) {
            seconds = std::atof(arg.c_str() + 9);
        } else if (arg.rfind("-seed=", 0) == 0) {
            seed = std::strtoull(arg.c_str() + 6, nullptr, 10);
        } else if (arg.rfind("-max_len=", 0) == 0) {
            maxLength = std::strtoull(arg.c_str() + 9, nullptr, 10);
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "fuzz: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            paths.emplace_back(arg);
        }
    }
    const std::string ownRoot = OwnMachineRoot();
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    std::snprintf(g_crashPath, sizeof(g_crashPath), "crash-%s-%d", name.c_str(), static_cast<int>(::getpid()));
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(signal, OnCrash);
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::filesystem::path> files;
    for (const auto& path : paths) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        } else if (std::filesystem::is_regular_file(path, error)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "fuzz: no seed file or folder %s\n", path.string().c_str());
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Input> seeds;
    for (const auto& file : files) {
        Input input;
        if (!ReadFile(file, &input)) {
            std::fprintf(stderr, "fuzz: cannot read %s\n", file.string().c_str());
            return 2;
        }
        Run(input);
        seeds.push_back(std::move(input));
    }

    Mutator mutator(seed, maxLength);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        Run(mutator.Mutate(seeds));
        ++runs;
    }
    std::printf("fuzz: %zu seed inputs replayed, %llu mutated inputs in %.1f s, no crash\n", seeds.size(),
                static_cast<unsigned long long>(runs), seconds);
    if (!ownRoot.empty()) {
        std::error_code error;
        std::filesystem::remove_all(ownRoot, error);
    }
    return 0;
}
