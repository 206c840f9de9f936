// The block rewrite after the first scheduling pass: combines move down to
// their first reader, out of the marked clause they would land in when
// they need nothing from inside it.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace sc {
namespace {

// Turns a one-line token program into a single block, builds its dependence DAG, runs the rewrite
// on it and prints the resulting order by instruction name, so a case is just a program string and
// the order expected back. Names resolve as the block is built, so a token may only read results
// defined before it. The DAG has to be built before the rewrite, and the block must still verify
// afterwards.
constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpCombine = 307;

// A program of tokens: "8" / "9" clause notes; NAME=OP(ARGS) an instruction
// named NAME, OP being M (move), C (combine), W (combine into a wide value)
// or L (buffer load), reading the named results in ARGS.
std::string Rewritten(const std::string& program) {
    IRTestHarness h;
    SCBlock* block = h.Graph(1, {})[0];
    // Two directions are needed: name to instruction finds the operands of later tokens,
    // instruction to name prints the order after the rewrite.
    std::map<std::string, SCInst*> named;
    std::map<const SCInst*, std::string> names;
    std::istringstream in(program);
    std::string token;
    while (in >> token) {
        if (token == "8" || token == "9") {
            auto* note = static_cast<SCInstInternalNote*>(SCInst::Create(h.compiler(), 308));
            note->noteKind = static_cast<uint32_t>(std::stoi(token));
            names[h.Add(block, note)] = token;
            continue;
        }
        const std::string name = token.substr(0, token.find('='));
        const char op = token[name.size() + 1];
        SCInst* inst = nullptr;
        if (op == 'L') {
            // A load is created by its own class, so its result takes the next free vector
            // temporary from the compiler's counter by hand.
            inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508,
                                          static_cast<int32_t>(ir::NextInstId(h.compiler())));
            inst->SetDst(0, OPERAND_VECTOR_TEMP,
                         static_cast<int32_t>(h.compiler().RegisterCounter(OPERAND_VECTOR_TEMP)++), 4);
            inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
            inst->SetSrcSlotSize(0, 16);
        } else {
            inst = h.Def(op == 'M' ? kOpMove : kOpCombine, OPERAND_VECTOR_TEMP, op == 'W' ? 16 : 8);
        }
        const std::string args = token.substr(token.find('(') + 1, token.find(')') - token.find('(') - 1);
        // Slot 0 of a load already holds its 16-byte scalar operand, so its named arguments start
        // at slot 1: L(d) reads d in slot 1, C(a,b) reads a in 0 and b in 1.
        uint32_t slot = op == 'L' ? 1 : 0;
        std::istringstream list(args);
        for (std::string arg; std::getline(list, arg, ',');) {
            if (arg.empty()) continue;
            inst->SetSrcOperand(slot, named.at(arg)->GetDst(0));
            inst->SetSrcSlotSize(slot++, 4);
        }
        // An instruction with no named argument, such as M(), still gets a source: a plain
        // register that no token writes, so it adds no dependence between tokens.
        if (slot == 0) inst->SetSrcOperand(slot++, Reg(h, OPERAND_VECTOR_REG, 0));
        named[name] = h.Add(block, inst);
        names[inst] = name;
    }
    auto* info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
    info->BuildDAG();
    info->RewriteBlock(false);
    EXPECT_EQ(h.cfg().Verify(), "") << program;
    std::string out;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        out += (out.empty() ? "" : " ") + names[inst];
    return out;
}

TEST(BlockRewrite, CombinesWaitForTheirReaders) {
    struct Case {
        const char* name;
        const char* program;
        const char* result;
    };
    // In the first case c moves past x and y to stand just before r, its first reader. When the
    // reader is inside the clause, c goes before the 8 if it reads only a, but stays between l and
    // k if it reads l. In the last case d precedes c because d's reader l comes before c's reader
    // k.
    const Case cases[] = {
        {"down to the first reader", "a=M() b=M() c=C(a,b) x=M() y=M() r=M(c) s=M(c)", "a b x y c r s"},
        {"a chain of combines", "a=M() c=C(a) d=C(c) x=M() r=M(d)", "a x c d r"},
        {"read by nothing: last", "a=M() c=C(a) x=M()", "a x c"},
        {"a wide combine stays", "a=M() b=M() w=W(a,b) x=M() r=M(w) s=M(w)", "a b w x r s"},
        {"out of the clause", "a=M() 8 l=L() c=C(a) k=L(c) 9", "a c 8 l k 9"},
        {"after what it reads inside", "8 l=L() c=C(l) k=L(c) 9", "8 l c k 9"},
        {"two out of the clause in order", "a=M() c=C(a) d=C(a) 8 l=L(d) k=L(c) 9", "a d c 8 l k 9"},
    };
    for (const Case& c : cases) EXPECT_EQ(Rewritten(c.program), c.result) << c.name;
}

} // namespace
} // namespace sc
