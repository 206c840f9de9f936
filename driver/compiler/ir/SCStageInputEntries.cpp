/*
 * Keeps a list of at most 16 distinct stage input entries in the output record, each packed into
 * one word.
 */
#include "SCStageInputEntries.h"

#include "session/ShaderOutput.h"

namespace sc {

namespace {

constexpr uint32_t kMaxEntries = 16;
constexpr uint32_t kModeShift = 24;
constexpr uint32_t kKeyMask = (1u << kModeShift) - 1;

} // namespace

void NoteStageInputEntry(ShaderOutput& record, uint32_t buffer, uint32_t entry, uint32_t component, uint32_t mode) {
    if (record.inputEntryCount >= kMaxEntries) return;
    const uint32_t key = (buffer & 0xFFu) | ((entry & 0x3FFFu) << 8) | ((component & 3u) << 22);
    // The mode is not part of the key. A repeated entry keeps its first mode, unless a later note
    // has mode 0, which then stays.
    for (uint32_t i = 0; i < record.inputEntryCount; ++i) {
        uint32_t& word = record.inputEntries[i];
        if ((word & kKeyMask) != key) continue;
        if (mode == 0) word = key;
        return;
    }
    record.inputEntries[record.inputEntryCount++] = key | ((mode & 0xFFu) << kModeShift);
}

} // namespace sc
