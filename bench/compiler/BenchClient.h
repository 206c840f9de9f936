#pragma once
// The client every compiler benchmark compiles through: the test client's
// memory and code buffers, with the front-end graph checks off, so the
// figures time the compile a driver runs and not the checks tests add.
#include "tools/FakeClient.h"

namespace sc::bench {

class BenchClient : public FakeClient {
public:
    BenchClient() { CheckGraphs(false); }
};

} // namespace sc::bench
