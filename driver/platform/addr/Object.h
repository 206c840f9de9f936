#pragma once
// The abstract base of every library: the state fixed at creation that all
// generations share.
#include "ClientObject.h"
#include "Result.h"

namespace SurfaceAddr {
inline namespace Lib {

class ElementLib;
struct Equation;

class Object : public ClientObject {
public:
    explicit Object(const ClientFields& fields, uint32_t chipClass) : ClientObject(fields), chipClass_(chipClass) {}
    ~Object() override;

    virtual uint32_t MaxBaseAlignment() const = 0;
    virtual uint32_t MaxMetaBaseAlignment() const { return 0; }
    virtual bool InitFromConfig(const CreateInput& input) = 0;
    virtual uint32_t ChipFamilyToInternal(uint32_t family, uint32_t revision) = 0;
    virtual uint32_t GetEquationTable(const Equation** first) const {
        *first = nullptr;
        return 0;
    }

    uint32_t ChipClass() const { return chipClass_; }
    uint32_t InternalFamily() const { return internalFamily_; }
    uint32_t Revision() const { return revision_; }
    uint32_t ConfigFlags() const { return configFlags_; }
    bool HasConfig(uint32_t bit) const { return (configFlags_ & bit) != 0; }
    uint32_t MinPitchAlign() const { return minPitchAlign_; }
    uint32_t CachedMaxBaseAlignment() const { return maxBaseAlign_; }
    uint32_t CachedMaxMetaBaseAlignment() const { return maxMetaBaseAlign_; }
    const ElementLib* Elements() const { return elementLib_; }

private:
    friend Result CreateLibrary(const CreateInput* input, CreateOutput* output);

    uint32_t chipClass_;
    uint32_t internalFamily_ = 0;
    uint32_t revision_ = 0;
    uint32_t configFlags_ = 0;
    uint32_t minPitchAlign_ = 1;
    uint32_t maxBaseAlign_ = 0;
    uint32_t maxMetaBaseAlign_ = 0;
    ElementLib* elementLib_ = nullptr;
};

// Builds the library for the chip class and family of the input; writes the
// handle (null on failure) into the output in every case the output may be
// written.
Result CreateLibrary(const CreateInput* input, CreateOutput* output);

} // namespace Lib
} // namespace SurfaceAddr
