#pragma once
// An object below every debug layer as the API core reads it: its
// description through ->, and comparisons. It converts to no interface
// parameter, so a layer is never handed the object below it by mistake (it
// would read it as its own decorator): what a command, binding, present or
// submission names through an interface is the layered object. Records
// typed for the object below every layer take Get().
namespace Gr {

template <typename T> class BaseView {
public:
    explicit BaseView(T* object) : object_(object) {}
    T* operator->() const { return object_; }
    T* Get() const { return object_; }
    bool operator==(const T* other) const { return object_ == other; }
    bool operator!=(const T* other) const { return object_ != other; }

private:
    T* object_;
};

} // namespace Gr
