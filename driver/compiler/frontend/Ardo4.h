#pragma once

#include "Ardo31.h"

class Ardo4 : public Ardo31 {
public:
    using Ardo31::Ardo31;
};
