#pragma once

#include "Durnok.h"

namespace sc {

class Kilmaro : public Durnok {
public:
    using Durnok::Durnok;

    int32_t LimitC() const override { return 16384; }
    // Follows bit 9 of the stage's compile-parameter flags.
    bool CapabilityC() const override;
    bool CapabilityD() const override { return CapabilityC(); }
    int32_t ConstantE() const override { return CapabilityC() ? 2 : 8; }
    bool CapabilityQ() const override { return false; }
};

} // namespace sc
