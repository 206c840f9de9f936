/*
 * Turns a compiled stage into text by handing the compiler's listing printer a callback that
 * appends to a sink. Both context operations build a sink on the stack, run the printer under the
 * context's listing lock and report the length reached plus one. With a null buffer the same path
 * only counts, so a caller can measure, allocate and call again.
 */
#include "api/bridge/ShaderListing.h"

#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileContext.h"
#include "core/CompilerEntry.h"
#include "session/ShaderOutput.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace Gr {

namespace {

// The compiler's stage kind of each driver stage index (compute, vertex,
// hull, domain, geometry, pixel).
constexpr uint32_t kStageKindOfIndex[6] = {3, 0, 4, 5, 2, 1};

sc::PrintCallbackFn kListingPrint = &ListingPrint;

ListingSink MakeSink(char* buffer, uint64_t capacity) { return {0, buffer, buffer != nullptr ? capacity : 0, 0}; }

} // namespace

// The length grows before the fit is tested. Once a piece overflows, the length stays past the
// capacity, so later pieces are counted but not written.
void ListingPrint(void* handle, const char* prefix, const char* format, va_list args) {
    auto* sink = static_cast<ListingSink*>(handle);
    if (sink == nullptr || sink->status == -1) {
        return;
    }
    // Formatting uses up a va_list, so the counting and writing passes each work on their own
    // copy.
    va_list counting;
    va_copy(counting, args);
    const int n = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (n < 0) {
        sink->status = -1;
        return;
    }
    const size_t m = prefix != nullptr ? std::strlen(prefix) : 0;
    const uint64_t start = sink->length;
    sink->length = start + m + static_cast<uint64_t>(n);
    if (sink->buffer == nullptr) {
        return;
    }
    // Strictly less keeps a byte for the zero vsnprintf writes: with capacity 10, a length of 9
    // fits and 10 does not.
    if (sink->length < sink->capacity) {
        std::memcpy(sink->buffer + start, prefix, m);
        va_list writing;
        va_copy(writing, args);
        std::vsnprintf(sink->buffer + start + m, static_cast<size_t>(n) + 1, format, writing);
        va_end(writing);
    } else {
        sink->status = BridgeBufferTooSmall;
    }
}

Platform::Result CompileContext::ListStage(const sc::ShaderOutput& output, const void* code, char* buffer,
                                           ListingRequest* request) {
    if (request == nullptr) {
        return Platform::Success;
    }
    ListingSink sink = MakeSink(buffer, request->capacity);
    {
        std::lock_guard<std::mutex> hold(listingLock_);
        sc::DumpShaderListing(&sink, &output, code, nullptr, &kListingPrint);
    }
    request->needed = sink.length + 1;
    return sink.status;
}

// The printer reads an output record, so a zeroed one is given the chip, stage kind, code extent
// and its own size. A null size skips the listing and still returns success.
Platform::Result CompileContext::DisassembleShader(uint32_t stageIndex, const void* code, size_t codeSize, char* buffer,
                                                   size_t* size) {
    auto* record = static_cast<sc::ShaderOutput*>(AllocateZeroed(sizeof(sc::ShaderOutput), BridgeAllocCompile));
    if (record == nullptr) {
        return Platform::ErrorOutOfMemory;
    }
    Platform::Result result = Platform::Success;
    if (size != nullptr) {
        record->chip = createInfo_.chip;
        // An index past the table lists as the compiler's last printer does.
        record->stageKind = stageIndex < 6 ? kStageKindOfIndex[stageIndex] : 6;
        record->codeLenInByte = static_cast<uint32_t>(codeSize);
        record->codeStartOffset = 0;
        record->size = sizeof(sc::ShaderOutput);
        ListingSink sink = MakeSink(buffer, *size);
        {
            std::lock_guard<std::mutex> hold(listingLock_);
            sc::DumpShaderListing(&sink, record, code, nullptr, &kListingPrint);
        }
        *size = static_cast<size_t>(sink.length + 1);
        result = sink.status;
    }
    Free(record);
    return result;
}

} // namespace Gr
