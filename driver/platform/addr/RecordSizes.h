#pragma once
// A public operation reads nothing of its records before it knows both are
// there and of its own layout.
namespace SurfaceAddr {
inline namespace Lib {

template <class In, class Out> bool RecordsFit(const In* in, const Out* out) {
    return in != nullptr && out != nullptr && in->size == sizeof(In) && out->size == sizeof(Out);
}

} // namespace Lib
} // namespace SurfaceAddr
