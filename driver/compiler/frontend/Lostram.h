/*
 * Answers four capability queries with constants, yes to all but `CapabilityL`, and inherits the
 * rest from `Kilmaro`.
 */
#pragma once

#include "Kilmaro.h"

namespace sc {

class Lostram : public Kilmaro {
public:
    using Kilmaro::Kilmaro;

    bool SupportsHalfPacking() const override { return true; }
    bool CapabilityI() const override { return true; }
    bool CapabilityL() const override { return false; }
    bool CapabilityQ() const override { return true; }
};

} // namespace sc
