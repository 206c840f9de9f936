/*
 * Plays the client for a compiler: CreateInfo fills the callback record and passes the object as
 * userData, so that the static callbacks can find their state again. Allocate and Free keep a
 * ledger of live blocks with their sizes, and code buffers go through the same pair. Requests can
 * be made to fail on purpose. The object has to outlive the compilers made over it, since their
 * callbacks point back to it.
 */
#include "FakeClient.h"

#include "core/Compiler.h"
#include "core/CompilerEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sc {

FakeClient::FakeClient() = default;

FakeClient::~FakeClient() {
    // Blocks the compiler did not give back are released here, so a leak that a test provokes ends
    // with the client.
    for (const auto& entry : live_) std::free(entry.first);
}

CompilerCreateInfo FakeClient::CreateInfo(uint32_t chip) {
    CompilerCreateInfo info;
    // Fields not set below stay zero.
    std::memset(&info, 0, sizeof(info));
    info.reservedWord = -1;
    info.chip = chip;
    info.userData = this;
    info.allocate = &Allocate;
    info.free = &Free;
    info.query = &Query;
    info.optional = &Optional;
    info.openFile = &OpenFile;
    info.closeFile = &CloseFile;
    info.writeFile = &WriteFile;
    info.readFile = &ReadFile;
    info.allocCodeBuffer = &AllocateCode;
    info.releaseCodeBuffer = &ReleaseCode;
    info.codeAux = &CodeAux;
    return info;
}

Compiler* FakeClient::Create(uint32_t chip) {
    CompilerCreateInfo info = CreateInfo(chip);
    Compiler* compiler = CreateCompiler(&info, Reserved());
    if (compiler) compiler->SetGraphChecks(checkGraphs_);
    return compiler;
}

void* FakeClient::Allocate(void* userData, uint32_t bytes) {
    auto* self = static_cast<FakeClient*>(userData);
    // A refused request leaves the countdown and the counters alone. With failAfter_ at 2, two
    // requests pass and the third finds 0; -1 is neither 0 nor positive, so it never runs out.
    if (self->failAfter_ == 0 || bytes > self->refuseAbove_) return nullptr;
    if (self->failAfter_ > 0) --self->failAfter_;
    // malloc(0) may return null, which would look like a failure.
    void* memory = std::malloc(bytes ? bytes : 1);
    if (!memory) return nullptr;
    if (self->fill_ >= 0) std::memset(memory, self->fill_, bytes);
    self->live_.emplace(memory, bytes);
    self->liveBytes_ += bytes;
    if (self->liveBytes_ > self->peakBytes_) self->peakBytes_ = self->liveBytes_;
    ++self->allocations_;
    if (bytes > self->largest_) self->largest_ = bytes;
    return memory;
}

void FakeClient::Free(void* userData, void* memory) {
    auto* self = static_cast<FakeClient*>(userData);
    if (!memory) return;
    const auto found = self->live_.find(memory);
    if (found == self->live_.end()) {
        std::fprintf(stderr, "FakeClient: free of unknown block %p\n", memory);
        std::abort();
    }
    self->liveBytes_ -= found->second;
    self->live_.erase(found);
    ++self->frees_;
    std::free(memory);
}

uint32_t FakeClient::Query(void*) { return 4; }

void FakeClient::Optional(void*) {}

void* FakeClient::OpenFile(void*, const char* name, const char* mode) { return std::fopen(name, mode); }

void FakeClient::CloseFile(void*, void* handle) {
    if (handle) std::fclose(static_cast<FILE*>(handle));
}

uint32_t FakeClient::WriteFile(void*, void* handle, const void* data, uint32_t bytes) {
    return static_cast<uint32_t>(std::fwrite(data, 1, bytes, static_cast<FILE*>(handle)));
}

uint32_t FakeClient::ReadFile(void*, void* handle, void* buffer, uint32_t bytes) {
    return static_cast<uint32_t>(std::fread(buffer, 1, bytes, static_cast<FILE*>(handle)));
}

void* FakeClient::AllocateCode(void* userData, uint32_t bytes, CodeBufferDesc* desc, uint32_t) {
    // Rounds up to a multiple of 32: 33 becomes 64, and 64 stays.
    uint32_t rounded = (bytes + 31) & ~31u;
    void* memory = Allocate(userData, rounded);
    if (!memory) return nullptr;
    // Overrides the fill pattern, so code buffers start as zeros.
    std::memset(memory, 0, rounded);
    if (desc) {
        desc->buffer = memory;
        desc->length = rounded;
    }
    return memory;
}

int32_t FakeClient::ReleaseCode(void* userData, void* memory, CodeBufferDesc* desc) {
    Free(userData, memory);
    if (desc) {
        desc->buffer = nullptr;
        desc->length = 0;
    }
    return 0;
}

int32_t FakeClient::CodeAux(void*) { return 0; }

} // namespace sc
