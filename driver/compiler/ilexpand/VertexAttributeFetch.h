#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;

// A vertex shader's fetched attribute, as both paths build it at the start
// of the program: `fetch` writes the attribute's four registers, `gather`
// reads them into one value. The attributes follow the four id registers,
// four registers each, in declaration order (`index`); each one sets up the
// fetch shader's and vertex buffers' interface kinds and takes its entry in
// the stage's input table (input register `number`). The caller places the
// two instructions.
void FetchVertexAttribute(MachineSession* compiler, SCInst* fetch, SCInst* gather, uint32_t index, int32_t number);

// The register the hardware hands the vertex id over in: the first, or in
// a first half of the newest family's merged programs past the second
// half's inputs.
int32_t VertexIdRegister(const MachineSession* compiler);

} // namespace sc
