#include "null/NullQueue.h"

#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "core/Device.h"

#include <windows.h>

#include <cinttypes>
#include <cstdio>

namespace Platform {

namespace {

// Describes one stream by its first chunk: the engine follows the chain
// from there.
void DescribeStream(const void* queue, uint64_t submission, uint32_t* index, const CmdStream* stream) {
    const CmdStreamChunk* chunk = stream == nullptr ? nullptr : stream->FirstChunk();
    if (chunk == nullptr || chunk->usedDwords == 0) {
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "null queue %p: submission %" PRIu64 " ib %u at 0x%" PRIx64 " dwords %u", queue,
                  submission, (*index)++, chunk->GpuVirtAddr(), chunk->usedDwords);
    OutputDebugStringA(line);
}

} // namespace

NullQueue::~NullQueue() = default;

Result NullQueue::Init(void* contextPlacement) {
    // The context comes first: the common initialisation may already tie
    // work to it, and Destroy releases it whatever fails later.
    const AllocCallbacks& callbacks = GetDevice()->GetAllocCallbacks();
    auto* context = New<NullSubmissionContext>(callbacks, AllocInternal, callbacks);
    if (context == nullptr) {
        return ErrorOutOfMemory;
    }
    SetSubmissionContext(context);
    return Queue::Init(contextPlacement);
}

Result NullQueue::OsSubmit(const SubmitInfo& submitInfo, const InternalSubmitInfo& internalInfo) {
    // The submission is done the moment it is made; its timestamp must move
    // on, or the fences tied to it would wait for a submission that never
    // comes.
    const uint64_t submission = ++submissions_;
    uint32_t index = 0;
    const uint32_t preambles = internalInfo.preambleCount < InternalSubmitInfo::MaxPreambleStreams
                                   ? internalInfo.preambleCount
                                   : InternalSubmitInfo::MaxPreambleStreams;
    for (uint32_t i = 0; i < preambles; ++i) {
        DescribeStream(this, submission, &index, internalInfo.preambleStreams[i]);
    }
    for (uint32_t c = 0; c < submitInfo.cmdBufferCount && submitInfo.cmdBuffers != nullptr; ++c) {
        const CmdBuffer* cb = CmdBuffer::Of(submitInfo.cmdBuffers[c]);
        for (uint32_t s = 0; cb != nullptr && s < cb->GetCmdStreamCount(); ++s) {
            DescribeStream(this, submission, &index, cb->GetCmdStream(s));
        }
    }
    const uint32_t postambles = internalInfo.postambleCount < InternalSubmitInfo::MaxPostambleStreams
                                    ? internalInfo.postambleCount
                                    : InternalSubmitInfo::MaxPostambleStreams;
    for (uint32_t i = 0; i < postambles; ++i) {
        DescribeStream(this, submission, &index, internalInfo.postambleStreams[i]);
    }
    GetSubmissionContext()->SetLastTimestamp(submission);
    return Success;
}

} // namespace Platform
