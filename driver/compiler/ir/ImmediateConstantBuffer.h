#pragma once
// The buffer the driver binds the immediate constant buffer's values as: the
// compiler's own id, or the one the compile record gives. Without a record
// the compiler's own id stands, which no application buffer can have. The
// expansion reads the buffer through it; value numbering knows its loads'
// values from the data the stage carries.
#include <cstdint>

namespace sc {

class FrontEndSession;

namespace ir {

constexpr int32_t kOwnImmediateConstantBuffer = 4102;

int32_t ImmediateConstantBufferId(const FrontEndSession& session);

} // namespace ir
} // namespace sc
