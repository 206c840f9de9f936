#pragma once
// One two-source instruction alone in a block, dst = op x, y, run through
// the stages a test names and evaluated for register values: x is input
// register 0 (or an immediate), y input register 2, an immediate, or a
// scalar copy of register 2. The division tests of every width and form
// share it.
#include "IRTestHarness.h"
#include "SCBlock.h"
#include "SCEvaluator.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace sc {

class DivisionCase {
public:
    enum class Divisor { Register, Immediate, Scalar };
    struct Form {
        uint32_t opcode = 0;
        int size = 4; // of the operands and the result
        uint32_t resultKind = OPERAND_VECTOR_TEMP;
        Divisor divisor = Divisor::Register;
        uint64_t divisorBits = 0; // the immediate divisor
        const uint64_t* dividend = nullptr; // an immediate dividend, or null
        std::initializer_list<uint32_t> native = {}; // opcodes the target has
        bool movedAfter = false; // a move of the result follows the division
    };
    // `stages` runs on the compiler with the division built; its answer is
    // whether anything changed.
    DivisionCase(const Form& form, const std::function<bool(Compiler&, SCInst&)>& stages) {
        StageTestTarget& t = UseTestTarget(h_);
        for (uint32_t op : form.native) t.native.insert(op);
        SCBlock* b = h_.Graph(1, {})[0];
        const auto size = static_cast<uint16_t>(form.size);
        SCInst* scalarCopy = nullptr;
        if (form.divisor == Divisor::Scalar) {
            scalarCopy = h_.Add(b, h_.Def(447, OPERAND_SCALAR_TEMP, form.size));
            scalarCopy->SetSrcOperand(0, InputRegister(h_.compiler(), 2, size));
        }
        inst_ = h_.Add(b, h_.Def(form.opcode, form.resultKind, form.size));
        if (form.dividend != nullptr)
            inst_->SetSrcImmedSized(0, *form.dividend, form.size);
        else
            inst_->SetSrcOperand(0, InputRegister(h_.compiler(), 0, size));
        if (form.divisor == Divisor::Immediate)
            inst_->SetSrcImmedSized(1, form.divisorBits, form.size);
        else if (form.divisor == Divisor::Scalar)
            inst_->SetSrcOperand(1, scalarCopy->GetDst(0));
        else
            inst_->SetSrcOperand(1, InputRegister(h_.compiler(), 2, size));
        result_ = inst_->GetDst(0);
        if (form.movedAfter) {
            after_ = h_.Add(b, h_.Def(825, OPERAND_VECTOR_TEMP, form.size));
            after_->SetSrcOperand(0, result_);
        }
        changed_ = stages(h_.compiler(), *inst_);
    }
    bool Changed() const { return changed_; }
    // The result for x in register 0 and y in register 2; the move after the
    // division, when there is one, reads the same.
    uint64_t Eval(uint64_t x, uint64_t y = 0) {
        SCEvaluator ev;
        ev.SetRegister(0, x);
        ev.SetRegister(2, y);
        EXPECT_TRUE(ev.Run(h_.cfg())) << ev.Error() << "\n" << DumpIR(h_.cfg());
        if (after_ != nullptr) EXPECT_EQ(ev.Value(after_->GetDst(0)), ev.Value(result_));
        return ev.Value(result_);
    }
    std::string Listing() { return DumpIR(h_.cfg()); }
    std::string Verify() { return h_.cfg().Verify(); }
    SCCFG& Graph() { return h_.cfg(); }
    SCInst* After() const { return after_; }
    IRTestHarness& Harness() { return h_; }

private:
    IRTestHarness h_;
    SCInst* inst_ = nullptr;
    SCInst* after_ = nullptr;
    SCOperand* result_ = nullptr;
    bool changed_ = false;
};

} // namespace sc
