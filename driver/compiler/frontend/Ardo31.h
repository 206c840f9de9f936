#pragma once

#include "Lostram.h"

class Ardo31 : public Lostram {
public:
    using Lostram::Lostram;
};
