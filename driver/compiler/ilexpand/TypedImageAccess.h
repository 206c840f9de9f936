#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCInstImage;
class SCOperand;

// Loads from, stores to and atomics on typed views of an image, as both paths build
// them: every component at the texel integer coordinates address, converted
// by the view's format, through the view's eight-dword image descriptor.
//
// The image dimensions an address of integer coordinates reaches: 1D, 2D,
// 3D, 2D multisampled, 1D array, 2D array and 2D multisampled array (not
// buffers, which are buffer accesses, nor cubes).
bool AddressableImageDimension(uint32_t dimension);
// A multisampled dimension: the sample index is the address's w, after the
// coordinates.
bool MultisampledImageDimension(uint32_t dimension);

// The store of all four components of the run `data` at the texel `texel`
// addresses, converted by the view's format, through the view's image
// descriptor; the caller gives the memory state it writes and places it.
SCInstImage* NewTypedImageStore(MachineSession* compiler, SCOperand* texel, SCOperand* data, SCOperand* descriptor,
                                uint32_t dimension);

// The load of all four components at `texel`, reading the views' memory
// state `memory` so that it stays after the stores before it; the caller
// gives its destination and places it.
SCInstImage* NewTypedImageLoad(MachineSession* compiler, SCOperand* texel, SCOperand* descriptor, SCOperand* memory,
                               uint32_t dimension);

// The integer atomic at `texel` of the operation a buffer atomic's machine
// opcode names (0 the compare-exchange, 6 the signed minimum and maximum, 8
// every other) with its sub-operation, through the view's image descriptor:
// the image form of the same operation, enabling the one dword of data (the
// compare-exchange's two). The caller sets the data (source 2) and the
// destinations, and places it.
SCInstImage* NewTypedImageAtomic(MachineSession* compiler, uint32_t bufferOpcode, uint32_t subOperation,
                                 SCOperand* texel, SCOperand* descriptor, uint32_t dimension);

} // namespace sc
