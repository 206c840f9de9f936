// Packed half writes of one IL register merge into the later instruction,
// which then writes both components; everything else stays as it was.
#include "StageRun.h"

#include "frontend/CFG.h"
#include "frontend/VRegInfo.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOpcodeInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sc {
namespace {

// The default opcode for the writes below. The listings print opcodes as numbers, so changing this
// value or the next means changing the expected strings too.
constexpr uint32_t kPackedAdd = 858;
constexpr uint32_t kPackedShift = 880;

// One packed write the test builds: the components it writes (bit c for
// component c), its opcode, its block (0: the body, 1: the exit) and its
// modifiers.
struct Write {
    // 1 is x, 2 is y, 4 is z and 8 is w, so 5 writes x and z.
    uint32_t components;
    uint32_t opcode = kPackedAdd;
    uint32_t block = 0;
    int8_t omod = 0;
    // Bit s negates source slot s, so 0x1 negates slot 0.
    uint8_t negMask = 0;
};

// Builds packed writes of r40 in the compiler's machine graph and prints the graph back as text.
// Add and Listing share names_, which holds r40 and r41 from the start; a value that the merge
// creates gets its name when it is first printed. Expected strings therefore depend on print
// order, not on value ids.
class Writer {
public:
    explicit Writer(Compiler& c) : c_(c) {
        CFG* fe = c.GetFrontEndCFG();
        target_ = fe->FindOrCreateVReg(0, 40, 0);
        other_ = fe->FindOrCreateVReg(0, 41, 0);
        names_[target_] = "r40";
        names_[other_] = "r41";
    }

    // n is the write's place in the case. It goes into the immediates, so a listing shows which
    // write a source came from: slot 3 of write 1 is 16 * 1 + 3 = #19.
    SCInst* Add(const Write& w, uint32_t n) {
        SCBlock* body = c_.MachineCFG()->MainFuncEntry()->NextBlock();
        SCBlock* block = w.block == 0 ? body : c_.MachineCFG()->MainFuncExit();
        SCInst* inst = SCInst::Create(c_, w.opcode);
        inst->SetDstValue(0, target_);
        uint32_t mask = 0;
        // 4 means no component found yet; the loop then keeps the first one set.
        uint32_t lowest = 4;
        for (uint32_t c = 0; c < 4; ++c) {
            const bool on = (w.components >> c) & 1u;
            // One byte per component, lowest first: 0x77 ('w') for written, 0x44 ('D') for not.
            // Components 1 give 0x44444477, which Text prints as x___.
            mask |= (on ? 0x77u : 0x44u) << (8 * c);
            if (on && lowest == 4) lowest = c;
        }
        *inst->GetDstRegNumRef(0) = static_cast<int32_t>(mask);
        // Sources: an immediate naming the write and its slot, except slot
        // 1, which reads r41 so the copies of value reads show.
        for (uint32_t s = 0; s < 4; ++s) {
            if (s == 1) {
                inst->SetSrcValue(s, other_);
                // Repeats the lowest written component in all four bytes: y gives 0x01010101,
                // printed as r41.yyyy, and components 10 (y and w) give the same.
                inst->SetSrcSwizzle(s, 0x01010101u * lowest);
            } else {
                inst->SetSrcImmed(s, 16 * n + s);
            }
        }
        // The previous value a partial write carries.
        inst->SetSrcValue(4, target_);
        inst->AsVectorAlu()->omod = w.omod;
        inst->AsVectorAlu()->negMask = w.negMask;
        // Body writes are appended, so they keep the order of the case. An exit write goes ahead
        // of what the exit block already holds.
        if (w.block == 0)
            block->Append(inst);
        else
            block->Prepend(inst);
        return inst;
    }

    // One instruction as text: destination and mask, opcode, then its sources in slot order. The
    // destination is named before the sources, which decides who gets the lower t number.
    std::string Text(const SCInst* inst) {
        std::string out;
        const auto* v = static_cast<const VRegInfo*>(const_cast<SCInst*>(inst)->GetDstValue(0));
        out += Name(v);
        const auto mask = static_cast<uint32_t>(inst->GetDst(0)->number);
        out += ".";
        for (uint32_t c = 0; c < 4; ++c) out += ((mask >> (8 * c)) & 0xffu) == 'w' ? "xyzw"[c] : '_';
        out += " = op" + std::to_string(inst->opcode);
        const SCInstVectorAlu* alu = const_cast<SCInst*>(inst)->AsVectorAlu();
        for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
            const SCOperand* op = inst->GetSrcOperand(s);
            out += s ? ", " : " ";
            // negMask has eight bits, so a slot from 8 on has no bit to test.
            if (alu != nullptr && s < 8 && (alu->negMask >> s) & 1u) out += "-";
            if (op->kind == OPERAND_VALUE_REF) {
                out += Name(reinterpret_cast<const VRegInfo*>(op->payload));
                const auto sw = static_cast<uint32_t>(op->number);
                // 0x03020100 is the identity swizzle, x in the low byte; it is left out, so a
                // plain r40 is read component by component.
                if (sw != 0x03020100u) {
                    out += ".";
                    for (uint32_t c = 0; c < 4; ++c) out += "xyzw"[(sw >> (8 * c)) & 3u];
                }
            } else {
                out += "#" + std::to_string(op->payload);
            }
        }
        return out;
    }

    // The body and exit blocks, one instruction a line.
    std::string Listing() {
        // Instructions whose first destination is not a value are skipped, so the text holds value
        // writes alone.
        std::string out;
        SCBlock* body = c_.MachineCFG()->MainFuncEntry()->NextBlock();
        for (SCBlock* b : {body, c_.MachineCFG()->MainFuncExit()})
            for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock())
                if (i->GetDstCount() > 0 && i->GetDst(0)->kind == OPERAND_VALUE_REF) out += Text(i) + "\n";
        return out;
    }

private:
    std::string Name(const VRegInfo* v) {
        auto it = names_.find(v);
        if (it != names_.end()) return it->second;
        // The map starts with two names, so the first new value becomes t0 and the next t1.
        const std::string name = "t" + std::to_string(names_.size() - 2);
        names_[v] = name;
        return name;
    }

    Compiler& c_;
    VRegInfo* target_;
    VRegInfo* other_;
    std::map<const VRegInfo*, std::string> names_;
};

// Builds the writes in a fresh program, runs the merge on them and returns the listing. The text
// is made inside the callback, where the compiler is at hand, and outlives it as a plain string.
std::string Merged(const std::vector<Write>& writes, bool withMove = false) {
    StageRun run(PixelProgram("dcl_literal l0, 1, 2, 3, 4\n"));
    std::string listing;
    const int32_t code = run.Run([&](Compiler& c) {
        Writer w(c);
        for (uint32_t n = 0; n < writes.size(); ++n) w.Add(writes[n], n);
        if (withMove) {
            // A plain move of the same register keeps it out of the step.
            SCInst* move = SCInst::Create(c, 824);
            // Looks up the register the Writer created, so r40 gets one more definition. It comes
            // after the packed writes, and its mask is left as created, which lists as xyzw.
            move->SetDstValue(0, c.GetFrontEndCFG()->FindVReg(0, 40));
            move->SetSrcImmed(0, 7);
            c.MachineCFG()->MainFuncEntry()->NextBlock()->Append(move);
        }
        c.MergePairedPartialDefs();
        listing = w.Listing();
    });
    EXPECT_EQ(code, 0);
    return listing;
}

// Slots 0 and 2 serve the lower component of a pair, slots 1 and 3 the upper. The later write
// keeps its own two slots and takes the other two from copies placed just before the earlier
// write, which itself stays in the listing.
TEST(PairedPartialDefs, HalfWritesOfOneRegisterMerge) {
    struct Case {
        const char* name;
        std::vector<Write> writes;
        const char* listing;
    };
    // In the first case t0 and t1 copy #0 and #2 of the x write, while the y write keeps r41.yyyy
    // and #19. With y first, the copies hold slots 1 and 3 instead, and the x write keeps #16 and
    // #18. When all four components end up written, as with {5} and {10}, slot 4 has nothing left
    // to carry and is dropped.
    const Case cases[] = {
        {"x then y: the y write takes the x write's lower halves through copies",
         {{1}, {2}},
         "t0.xyzw = op824 #0\nt1.xyzw = op824 #2\nr40.x___ = op858 #0, r41.xxxx, #2, #3, r40\n"
         "r40.xy__ = op858 t0, r41.yyyy, t1, #19, r40\n"},
        {"y then x: the x write takes the y write's upper halves",
         {{2}, {1}},
         "t0.xyzw = op824 r41.yyyy\nt1.xyzw = op824 #3\nr40._y__ = op858 #0, r41.yyyy, #2, #3, r40\n"
         "r40.xy__ = op858 #16, t0, #18, t1, r40\n"},
        {"a negated source keeps its negation on the copy, not on the merged slot",
         {{1, kPackedAdd, 0, 0, 0x1}, {2, kPackedAdd, 0, 0, 0x1}},
         "t0.xyzw = op824 -#0\nt1.xyzw = op824 #2\nr40.x___ = op858 -#0, r41.xxxx, #2, #3, r40\n"
         "r40.xy__ = op858 t0, r41.yyyy, t1, #19, r40\n"},
        {"four single writes: x with y and z with w, each pair in its later write",
         {{1}, {2}, {4}, {8}},
         "t0.xyzw = op824 #0\nt1.xyzw = op824 #2\nr40.x___ = op858 #0, r41.xxxx, #2, #3, r40\n"
         "r40.xy__ = op858 t0, r41.yyyy, t1, #19, r40\nt2.xyzw = op824 #32\nt3.xyzw = op824 #34\n"
         "r40.__z_ = op858 #32, r41.zzzz, #34, #35, r40\nr40.__zw = op858 t2, r41.wwww, t3, #51, r40\n"},
        {"both pairs end in one instruction: the carried previous value goes",
         {{5}, {10}},
         "t0.xyzw = op824 #0\nt1.xyzw = op824 #2\nt2.xyzw = op824 #0\nt3.xyzw = op824 #2\n"
         "r40.x_z_ = op858 #0, r41.xxxx, #2, #3, r40\nr40.xyzw = op858 t2, r41.yyyy, t3, #19\n"},
        {"z and w alone merge; x and y stay apart",
         {{4}, {8}},
         "t0.xyzw = op824 #0\nt1.xyzw = op824 #2\nr40.__z_ = op858 #0, r41.zzzz, #2, #3, r40\n"
         "r40.__zw = op858 t0, r41.wwww, t1, #19, r40\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Merged(c.writes), c.listing) << c.name;
}

// Each case but the first gives an x write and a y write that would merge, and changes one
// condition. No copies and unchanged masks in the listing show that the step left them alone.
TEST(PairedPartialDefs, WritesThatCannotMergeStayApart) {
    // Both opcodes are packed, so only their difference keeps them apart.
    for (uint32_t op : {kPackedAdd, kPackedShift})
        ASSERT_NE(SCOpcodeInfo::Row(op).flagWord & SCOpcodeInfo::FlagPacksTwo, 0) << op;
    struct Case {
        const char* name;
        std::vector<Write> writes;
        bool withMove;
        const char* listing;
    };
    // The modifier itself is not printed, so the last case shows its effect by the missing merge
    // alone.
    const Case cases[] = {
        {"a single definition", {{1}}, false, "r40.x___ = op858 #0, r41.xxxx, #2, #3, r40\n"},
        {"another definition that is not a packed operation",
         {{1}, {2}},
         true,
         "r40.x___ = op858 #0, r41.xxxx, #2, #3, r40\nr40._y__ = op858 #16, r41.yyyy, #18, #19, r40\n"
         "r40.xyzw = op824 #7\n"},
        {"different blocks",
         {{1}, {2, kPackedAdd, 1}},
         false,
         "r40.x___ = op858 #0, r41.xxxx, #2, #3, r40\nr40._y__ = op858 #16, r41.yyyy, #18, #19, r40\n"},
        {"different opcodes",
         {{1}, {2, kPackedShift}},
         false,
         "r40.x___ = op858 #0, r41.xxxx, #2, #3, r40\nr40._y__ = op880 #16, r41.yyyy, #18, #19, r40\n"},
        {"different output modifiers",
         {{1}, {2, kPackedAdd, 0, 1}},
         false,
         "r40.x___ = op858 #0, r41.xxxx, #2, #3, r40\nr40._y__ = op858 #16, r41.yyyy, #18, #19, r40\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Merged(c.writes, c.withMove), c.listing) << c.name;
}

} // namespace
} // namespace sc
