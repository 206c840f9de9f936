/*
 * Chooses one image out of an .ico file and keeps icons under handles, both in a table of this
 * process and as one file per handle in a folder of the machine root. Add draws a handle,
 * publishes the icon and records it under one mutex. Find looks in the table first and falls back
 * to the published file, so a handle from another process resolves too. Icons added with a key are
 * also indexed by it, and Destroy leaves those in place.
 */
#include "window/IconTable.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "core/FileBytes.h"
#include "core/SharedSegment.h"
#include "machine/MachineRoot.h"

namespace win32::window {

namespace {

constexpr size_t kDirectoryHeader = 6;
constexpr size_t kEntrySize = 16;
constexpr uintptr_t kFirstHandle = 0x100000;
constexpr uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};
constexpr uint32_t kBitmapHeaderSize = 40;

uint32_t Read(std::string_view bytes, size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}

// The machine-wide handle counter: the segment's header, then the counter.
struct CounterLayout {
    SegmentHeader header;
    std::atomic<uint32_t> next;
};
constexpr uint32_t kCounterVersion = 1;
// A published icon file: magic, width, height, then the image.
constexpr char kPublishedMagic[4] = {'V', 'I', 'C', 'N'};
constexpr size_t kPublishedHeader = 12;

// The file name is the handle in hex, padded to eight digits: 0x100004 becomes 00100004.
std::filesystem::path PublishedPath(uintptr_t handle) {
    char name[32];
    std::snprintf(name, sizeof name, "%08llx", static_cast<unsigned long long>(handle));
    return valtor::machine::Folder("kobj/icons") / name;
}

// Width and height are written low byte first, the order in which ReadPublished reads them back at
// offsets 4 and 8.
void Publish(uintptr_t handle, const Icon& icon) {
    std::string bytes(kPublishedMagic, sizeof kPublishedMagic);
    for (uint32_t v : {static_cast<uint32_t>(icon.width), static_cast<uint32_t>(icon.height)}) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    bytes += icon.image;
    // Without the file the icon still works in this process.
    valtor::machine::WriteFileAtomically(PublishedPath(handle), bytes);
}

// An absent file, a short one and one with another magic all give nothing, so the caller sees an
// unknown handle.
std::optional<Icon> ReadPublished(uintptr_t handle) {
    std::optional<std::string> bytes = ReadFileBytes(PublishedPath(handle).string());
    if (!bytes || bytes->size() < kPublishedHeader || bytes->compare(0, 4, kPublishedMagic, 4) != 0) {
        return std::nullopt;
    }
    Icon icon;
    icon.width = static_cast<int>(Read(*bytes, 4, 4));
    icon.height = static_cast<int>(Read(*bytes, 8, 4));
    icon.image = bytes->substr(kPublishedHeader);
    return icon;
}

// mu guards all the other members. sharedHandles repeats the values of shared, so that Destroy can
// recognise a shared handle without searching by value.
struct State {
    std::mutex mu;
    std::map<uintptr_t, Icon> icons;
    std::map<std::string, uintptr_t> shared;
    std::set<uintptr_t> sharedHandles;
    uintptr_t next = kFirstHandle;
    CounterLayout* counter = nullptr;
    bool counterOpened = false;

    // A handle no process of the machine root had before; the process's own
    // numbers when the counter cannot be shared.
    uintptr_t NewHandle() {
        // The segment is tried once and the outcome kept, so a process does not change between
        // shared and private numbers. The caller holds mu.
        if (!counterOpened) {
            counterOpened = true;
            if (SharedSegment* seg = SharedSegment::Open("icons", sizeof(CounterLayout), kCounterVersion)) {
                counter = reinterpret_cast<CounterLayout*>(seg->Base());
            }
        }
        if (counter) {
            // Icon handles stay below the cursor range on 32 bits too.
            const uint32_t n = counter->next.fetch_add(1) % 0x4000000u;
            // n = 3 gives 0x10000C. The step of 4 leaves the two low bits clear, which Find relies
            // on to turn down other numbers.
            return kFirstHandle + 4 * static_cast<uintptr_t>(n);
        }
        const uintptr_t handle = next;
        next += 4;
        return handle;
    }
};

State& S() {
    // Allocated once and not deleted, so calls made during static destruction still find it.
    static State* s = new State();
    return *s;
}

} // namespace

// Goes through the whole directory before answering: one malformed entry rejects the file, even if
// a good match came earlier.
std::optional<Icon> ParseIconFile(std::string_view bytes, int width, int height) {
    if (bytes.size() < kDirectoryHeader || Read(bytes, 0, 2) != 0 || Read(bytes, 2, 2) != 1) return std::nullopt;
    const size_t count = Read(bytes, 4, 2);
    if (count == 0 || bytes.size() < kDirectoryHeader + count * kEntrySize) return std::nullopt;
    std::optional<Icon> best;
    long bestScore = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = kDirectoryHeader + i * kEntrySize;
        // A side is stored in one byte, where 0 stands for 256.
        const int w = Read(bytes, entry, 1) ? static_cast<int>(Read(bytes, entry, 1)) : 256;
        const int h = Read(bytes, entry + 1, 1) ? static_cast<int>(Read(bytes, entry + 1, 1)) : 256;
        const uint32_t size = Read(bytes, entry + 8, 4);
        const uint32_t offset = Read(bytes, entry + 12, 4);
        // Every image must lie inside the file and be a bitmap or a PNG.
        if (size < 8 || offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
        // The size was compared with what remains after the offset, as a 32-bit sum of the two
        // could wrap. The minimum of 8 bytes covers the four-byte reads that follow.
        const std::string_view image = bytes.substr(offset, size);
        const bool png = std::memcmp(image.data(), kPngSignature, 4) == 0;
        if (!png && Read(image, 0, 4) != kBitmapHeaderSize) return std::nullopt;
        // Exact size first, then the nearest larger, then the nearest smaller.
        long score = 0;
        if (width > 0 && height > 0) {
            const long dw = w - width, dh = h - height;
            // Asked for 32 x 32, a 48 x 48 image scores 33, a 64 x 64 one 65 and a 16 x 16 one
            // 100032, so 48 wins. An image larger on one side and smaller on the other falls in
            // the last group.
            score = (dw == 0 && dh == 0) ? 0 : (dw >= 0 && dh >= 0) ? 1 + dw + dh : 100000 - dw - dh;
        }
        // On equal scores the earlier entry stays. With no size asked for, all scores are 0 and
        // the first image is kept.
        if (!best || score < bestScore) {
            best = Icon{w, h, std::string(image)};
            bestScore = score;
        }
    }
    // The icon reports the size asked for, while the image keeps its own dimensions; the two can
    // differ.
    if (best && width > 0 && height > 0) {
        best->width = width;
        best->height = height;
    }
    return best;
}

IconTable& IconTable::Instance() {
    static IconTable* table = new IconTable();
    return *table;
}

HICON IconTable::Add(Icon icon, const std::string& sharedKey) {
    State& s = S();
    // Held from the key lookup to the insertion, so two threads adding the same key get the same
    // handle; the later icon is dropped.
    std::lock_guard<std::mutex> g(s.mu);
    if (!sharedKey.empty()) {
        auto it = s.shared.find(sharedKey);
        if (it != s.shared.end()) return reinterpret_cast<HICON>(it->second);
    }
    const uintptr_t handle = s.NewHandle();
    // Must come before the move below, which leaves icon without its image.
    Publish(handle, icon);
    s.icons[handle] = std::move(icon);
    if (!sharedKey.empty()) {
        s.shared[sharedKey] = handle;
        s.sharedHandles.insert(handle);
    }
    return reinterpret_cast<HICON>(handle);
}

HICON IconTable::FindShared(const std::string& key) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.mu);
    auto it = s.shared.find(key);
    return it == s.shared.end() ? nullptr : reinterpret_cast<HICON>(it->second);
}

// Works on this process's table alone: a handle that came from another process gives false, though
// Find may resolve it. A failure to remove the file is swallowed through ec.
bool IconTable::Destroy(HICON icon) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.mu);
    const auto handle = reinterpret_cast<uintptr_t>(icon);
    if (!s.icons.count(handle)) return false;
    if (!s.sharedHandles.count(handle)) {
        s.icons.erase(handle);
        std::error_code ec;
        std::filesystem::remove(PublishedPath(handle), ec);
    }
    return true;
}

// Returns a copy, so the caller needs no lock. The inner scope ends the lock before the file is
// read.
std::optional<Icon> IconTable::Find(HICON icon) {
    const auto handle = reinterpret_cast<uintptr_t>(icon);
    {
        State& s = S();
        std::lock_guard<std::mutex> g(s.mu);
        auto it = s.icons.find(handle);
        if (it != s.icons.end()) return it->second;
    }
    // NewHandle gives out multiples of 4 from 0x100000 up; other numbers are turned down without
    // touching the file system.
    if (handle < kFirstHandle || handle % 4 != 0) return std::nullopt;
    return ReadPublished(handle);
}

// Unlike Find, this does not look at icons published by other processes.
bool IconTable::Exists(HICON icon) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.mu);
    return s.icons.count(reinterpret_cast<uintptr_t>(icon)) != 0;
}

} // namespace win32::window
