/*
 * Adds a level above Lostram that inherits its constructors and overrides nothing.
 */
#pragma once

#include "Lostram.h"

namespace sc {

class Ardo31 : public Lostram {
public:
    using Lostram::Lostram;
};

} // namespace sc
