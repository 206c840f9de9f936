#include "Object.h"

#include "ElementLib.h"

namespace SurfaceAddr {
inline namespace Lib {

Object::~Object() {
    if (elementLib_ != nullptr) {
        delete elementLib_;
        elementLib_ = nullptr;
    }
}

} // namespace Lib
} // namespace SurfaceAddr
