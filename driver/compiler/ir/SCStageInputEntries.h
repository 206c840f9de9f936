#pragma once
// The stage result's table of constant-buffer entries that decide a branch
// against a constant, for the driver to specialise the stage on.
#include <cstdint>

namespace sc {

struct ShaderOutput;

// Adds (buffer, entry in 16-byte units, component, compare mode) to the
// record's table of at most 16. An entry already listed keeps its place;
// its mode becomes 0 (compared in more than one way) only when the new
// mode is 0.
void NoteStageInputEntry(ShaderOutput& record, uint32_t buffer, uint32_t entry, uint32_t component, uint32_t mode);

} // namespace sc
