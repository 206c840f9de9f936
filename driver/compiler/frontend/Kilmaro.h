#pragma once

#include "Durnok.h"

class Kilmaro : public Durnok {
public:
    using Durnok::Durnok;
};
