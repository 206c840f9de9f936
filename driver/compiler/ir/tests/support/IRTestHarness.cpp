/*
 * Sets up one compiler with a target and a machine graph for a test, and turns the resulting IR
 * into text the test can compare. Graph makes the blocks, Def makes instructions that belong to no
 * block until Add appends them, and DumpIR walks the blocks and prints each instruction through
 * DumpInst. The target and graph live in the compiler's machine-IR arena, so they are usable only
 * while the harness exists.
 */
#include "IRTestHarness.h"

#include "core/CompilerEntry.h"
#include "frontend/VRegInfo.h"

#include <cstdio>
#include <sstream>

namespace sc {

IRTestHarness::IRTestHarness(uint32_t chip) : compiler_(client_.Create(chip)) {
    compiler_->ResetArenas(true);
    Arena& arena = *compiler_->GetArena(CompilerBase::kArenaMachineIR);
    compiler_->SetTargetInfo(arena.New<SCTargetInfo>(static_cast<int>(compiler_->Family())));
    compiler_->SetMachineCFG(arena.New<SCCFG>(*compiler_));
}

IRTestHarness::~IRTestHarness() {
    // The target and graph were built in the compiler's arena, so nothing here deletes them; the
    // compiler's pointers to them are cleared while it still exists.
    compiler_->SetMachineCFG(nullptr);
    compiler_->SetTargetInfo(nullptr);
    DestroyCompiler(compiler_);
}

SCInst* IRTestHarness::Def(uint32_t opcode, uint32_t kind, int size) {
    SCInst* inst = SCInst::Create(*compiler_, opcode);
    // The counter is per kind and is read before it is raised, so two definitions of one kind get
    // different numbers.
    inst->SetDst(0, kind, static_cast<int32_t>(compiler_->RegisterCounter(kind)++), size);
    return inst;
}

SCInst* IRTestHarness::Add(SCBlock* block, SCInst* inst) {
    block->Append(inst);
    return inst;
}

// Needs n of at least 1, since the function is made from the first and last block, and edge ends
// from 0 to n-1.
std::vector<SCBlock*> IRTestHarness::Graph(size_t n, const std::vector<std::pair<int, int>>& edges) {
    std::vector<SCBlock*> blocks;
    for (size_t i = 0; i < n; ++i) blocks.push_back(cfg().AppendNewBlock());
    for (auto [from, to] : edges) SCBlock::AddSuccessor(blocks[from], blocks[to]);
    FuncRegion* f = cfg().AddFunction(blocks.front(), blocks.back());
    f->mainMarker = 1;
    for (SCBlock* b : blocks)
        if (b->region == nullptr) b->region = f;
    return blocks;
}

namespace {

// A four-component value of the IL expansion: its register (type, number)
// and the components written ("w" letters of a mask) or selected.
std::string ValueText(const SCOperand* op) {
    const auto* value = reinterpret_cast<const VRegInfo*>(op->payload);
    std::string text = "%" + (value ? std::to_string(value->RegType()) + ":" + std::to_string(value->RegNum()) : "?");
    const uint32_t word = static_cast<uint32_t>(op->number);
    const char names[] = "xyzw01";
    std::string comps;
    // The low byte tells the two forms apart: selectors are small numbers, masks hold letters.
    // Bytes w, w, D, D from the low end print as "xy__", while selector bytes 0, 0, 1, 5 print as
    // "xxy1".
    bool mask = (word & 0xFFu) == 'w' || (word & 0xFFu) == 'D';
    for (unsigned c = 0; c < 4; ++c) {
        uint32_t byte = (word >> (8 * c)) & 0xFFu;
        if (mask)
            comps += byte == 'w' ? names[c] : '_';
        else
            comps += byte < 6 ? names[byte] : '?';
    }
    return text + "." + comps;
}

std::string OperandText(const SCOperand* op, int size, int sub) {
    if (op == nullptr) return "_";
    char buf[64];
    switch (op->kind) {
    case OPERAND_IMMEDIATE:
        std::snprintf(buf, sizeof buf, "#0x%llx", static_cast<unsigned long long>(op->payload));
        return buf;
    case OPERAND_BLOCK_LABEL: std::snprintf(buf, sizeof buf, "B%d", op->number); return buf;
    case OPERAND_UNDEFINED: return "undef";
    case OPERAND_VALUE_REF: return ValueText(op);
    default: break;
    }
    const char* prefix = "k";
    switch (op->kind) {
    case OPERAND_VECTOR_REG: prefix = "v"; break;
    case OPERAND_SCALAR_REG: prefix = "s"; break;
    case OPERAND_VCC: prefix = "vcc"; break;
    case OPERAND_EXEC: prefix = "exec"; break;
    case OPERAND_VECTOR_TEMP: prefix = "t"; break;
    case OPERAND_SCALAR_TEMP: prefix = "st"; break;
    case OPERAND_LANE_MASK_TEMP: prefix = "m"; break;
    default: break;
    }
    std::string text = prefix;
    if (op->kind != OPERAND_VCC && op->kind != OPERAND_EXEC) text += std::to_string(op->number);
    // Kinds without a prefix of their own print as kind and number, so they stay distinguishable
    // in a dump.
    if (op->kind == OPERAND_NONE || (prefix[0] == 'k' && prefix[1] == '\0'))
        text = "k" + std::to_string(op->kind) + ":" + std::to_string(op->number);
    // Only a partial access gets a suffix, byte offset then size: the upper half of an 8-byte t5
    // prints as "t5[4:4]", a full read as "t5".
    if (sub != 0 || (size != 0 && size != op->size))
        text += "[" + std::to_string(sub) + ":" + std::to_string(size) + "]";
    return text;
}

} // namespace

std::string DumpInst(const SCInst& inst) {
    std::ostringstream out;
    for (uint32_t i = 0; i < inst.GetDstCount(); ++i) {
        const SCOperand* d = inst.GetDst(i);
        out << (i ? ", " : "") << OperandText(d, d ? d->size : 0, 0);
    }
    out << (inst.GetDstCount() ? " = " : "") << "op" << inst.opcode;
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    for (uint32_t i = 0; i < inst.SrcSlotCount(); ++i) {
        out << (i ? ", " : " ");
        std::string text = OperandText(inst.GetSrcOperand(i), inst.SrcSlotSize(i), inst.SrcSubLoc(i));
        if (alu != nullptr && i < 8) {
            const int ext = inst.GetSrcExtend(i);
            if (ext == 2)
                text = "sext(" + text + ")";
            else if (ext == 1)
                text = "zext(" + text + ")";
            // The wrapping order puts extension innermost and negation outermost, as in
            // "-|sext(v1)|".
            if (inst.AsVectorAlu()->absMask & (1u << i)) text = "|" + text + "|";
            if (inst.AsVectorAlu()->negMask & (1u << i)) text = "-" + text;
        }
        out << text;
    }
    return out.str();
}

std::string DumpIR(SCCFG& cfg) {
    std::ostringstream out;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        out << "B" << b->id << ":\n";
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) out << "  " << DumpInst(*i) << "\n";
    }
    return out.str();
}

} // namespace sc
