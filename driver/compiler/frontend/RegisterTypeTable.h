#pragma once

#include <cstdint>

namespace sc {

// The register class that creates the registers of a type.
enum class RegisterClass : uint8_t {
    kNone,
    kAddrIndexedSet,
    kDomainLocation,
    kExportSlot,
    kExportValue,
    kFixedValue,
    kGsInstanceId,
    kImmedConstBuffer,
    kInterpolator,
    kLoopIndexedConstSet,
    kLoopIndexedInputSet,
    kLoopIndexedOutputSet,
    kLoopIndexedTempSet,
    kLoopRegister,
    kOutputCPID,
    kPhysical,
    kPrimitiveIndex,
    kResource,
    kStandardIndex,
    kTempValue,
    kThreadOrBlockInfo,
    kVertexRegister,
};

struct RegisterTypeRow {
    const char* name;
    uint32_t flags;
    uint32_t indexClass;
    RegisterClass registerClass;
};

// The front end's register types: 127 rows, named by row number in operand
// records and registers. 127 and 128 mark unset destination and source
// operands and lie outside the table.
class RegisterTypeTable {
public:
    static constexpr uint32_t kRowCount = 127;
    static constexpr uint32_t kUnsetDestination = 127;
    static constexpr uint32_t kUnsetSource = 128;

    // Values of the type take part in SSA and liveness.
    static constexpr uint32_t kRenameable = 0x1;
    // A fixed, hardware-provided value.
    static constexpr uint32_t kFixed = 0x40;

    // Rows beyond the table read as an empty row.
    static const RegisterTypeRow& Row(uint32_t type);
    static bool HasFlag(uint32_t type, uint32_t flag) { return (Row(type).flags & flag) != 0; }
    static int32_t Find(const char* name);
};

} // namespace sc
