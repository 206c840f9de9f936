#pragma once
// Surfaces are laid out in elements: one pixel, one compressed block, a
// third of a three-component pixel, or eight one-bit pixels. The format
// table says which, and the two conversions move sizes between pixel and
// element units around a layout computation.
#include "ClientObject.h"

namespace SurfaceAddr {
inline namespace Lib {

using FormatCode = uint32_t;

class Object;

// Bits per element of a format (0 for a format the library cannot lay out);
// each out-parameter may be null.
uint32_t GetElementInfo(FormatCode format, uint32_t* elementMode, uint32_t* expandX, uint32_t* expandY);

class ElementLib : public ClientObject {
public:
    ElementLib(const ClientFields& fields, Object* owner) : ClientObject(fields), owner_(owner) {}

    void ToElementUnits(uint32_t elementMode, uint32_t expandX, uint32_t expandY, uint32_t* bitsPerElement,
                        uint32_t* pitch, uint32_t* width, uint32_t* height) const;
    void ToPixelUnits(uint32_t elementMode, uint32_t expandX, uint32_t expandY, uint32_t* bitsPerElement,
                      uint32_t* width, uint32_t* height) const;

    Object* Owner() const { return owner_; }

private:
    Object* owner_;
};

} // namespace Lib
} // namespace SurfaceAddr
