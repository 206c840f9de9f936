#pragma once

#include "session/CompilerInterface.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace sc {

class Compiler;

// Client side of the compiler's callbacks for tests and tools: system memory
// with a ledger of live allocations, an optional failure after a number of
// allocations, and code buffers from the same allocator.
class FakeClient {
public:
    FakeClient();
    ~FakeClient();

    CompilerCreateInfo CreateInfo(uint32_t chip);
    // A compiler over this client (null when creation fails).
    Compiler* Create(uint32_t chip);

    // The next `count` allocations succeed, every later one fails; -1 never fails.
    void FailAfter(long count) { failAfter_ = count; }
    // Every later allocation of more than `bytes` fails, as a client whose
    // memory is too fragmented for a large block.
    void RefuseAbove(size_t bytes) { refuseAbove_ = bytes; }
    // Every later allocation is filled with `byte` (-1: left as the system
    // gives it), so a test sees what reads memory nothing wrote.
    void FillAllocations(int byte) { fill_ = byte; }
    size_t LiveAllocations() const { return live_.size(); }
    size_t AllocationCount() const { return allocations_; }
    size_t FreeCount() const { return frees_; }
    size_t LargestRequest() const { return largest_; }
    // The most bytes the compiler held at once since the client was made,
    // a bound on its memory that a test can state without timing anything.
    size_t PeakLiveBytes() const { return peakBytes_; }

    // Compilers made from now on check their front-end graph after every
    // phase (on by default; benchmarks measure the compile without it).
    void CheckGraphs(bool on) { checkGraphs_ = on; }

    // A record the creation entry requires; the compiler does not touch it.
    void* Reserved() { return &reserved_; }

private:
    static void* Allocate(void* userData, uint32_t bytes);
    static void Free(void* userData, void* memory);
    static uint32_t Query(void* userData);
    static void Optional(void* userData);
    static void* OpenFile(void* userData, const char* name, const char* mode);
    static void CloseFile(void* userData, void* handle);
    static uint32_t WriteFile(void* userData, void* handle, const void* data, uint32_t bytes);
    static uint32_t ReadFile(void* userData, void* handle, void* buffer, uint32_t bytes);
    static void* AllocateCode(void* userData, uint32_t bytes, CodeBufferDesc* desc, uint32_t stage);
    static int32_t ReleaseCode(void* userData, void* memory, CodeBufferDesc* desc);
    static int32_t CodeAux(void* userData);

    // Each live allocation and its size.
    std::map<void*, size_t> live_;
    size_t liveBytes_ = 0;
    size_t peakBytes_ = 0;
    size_t allocations_ = 0;
    size_t frees_ = 0;
    size_t largest_ = 0;
    long failAfter_ = -1;
    size_t refuseAbove_ = SIZE_MAX;
    int fill_ = -1;
    bool checkGraphs_ = true;
    uint64_t reserved_ = 0;
};

} // namespace sc
