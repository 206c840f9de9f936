#pragma once
// An instruction as its opcode and sources, for the pattern tables: named
// values by their names, immediates in hex, other values by the opcode of
// the instruction that writes them.
#include "SCInst.h"
#include "SCOperand.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sc {

inline std::string ResultShape(const SCInst& inst, const std::vector<std::pair<const SCOperand*, const char*>>& names) {
    std::string shape = "op" + std::to_string(inst.opcode);
    for (uint32_t i = 0; i < inst.SrcSlotCount(); ++i) {
        const SCOperand* op = inst.GetSrcOperand(i);
        shape += i == 0 ? " " : ", ";
        const char* name = nullptr;
        for (const auto& [value, text] : names)
            if (op == value) name = text;
        if (name != nullptr) {
            shape += name;
        } else if (op != nullptr && op->IsImmediate()) {
            char buf[24];
            std::snprintf(buf, sizeof buf, "#0x%llx", static_cast<unsigned long long>(op->payload));
            shape += buf;
        } else {
            shape += "op" + std::to_string(op != nullptr && op->Definer() ? op->Definer()->opcode : 0);
        }
    }
    return shape;
}

} // namespace sc
