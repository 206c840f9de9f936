#pragma once

#include "Kilmaro.h"

class Lostram : public Kilmaro {
public:
    using Kilmaro::Kilmaro;
    bool SupportsHalfPacking() const override { return true; }
};
