// The phis of merged values whose components no write writes: the renaming
// gives such a value four-dword phis, and the components nothing writes
// read an undefined value at every way into them, so each phi would hold
// four registers round the loops where one or two carry anything. The phis
// a value's phis read from one another (its web) are split together, one
// phi per component some way into the web defines; a component undefined at
// every way in is read from one undefined dword instead, and one that is the
// same constant at every way in (the zero of what nothing wrote, under the
// option that makes such reads zero) is read as that constant:
//
//   t1 = combine #0, u, u, u              t1 as before
//   t2 = phi t1, t3                       p2 = phi #0, p3
//   t3 = phi t2, t4                  ->   p3 = phi p2, x
//   t4 = combine x, u, u, u               t2 = combine p2, u, u, u
//                                         t3 = combine p3, u, u, u
//                                         t4 as before
//
// (u the value nothing writes). Readers of t2 and t3 read the joins, which
// the copy propagation folds through. A way in from anything but such a
// combine of dwords (or the value nothing writes) counts as defining all
// four components, and its web keeps its phis.
#include "SSAValues.h"

#include "core/Compiler.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"

#include <array>
#include <unordered_map>
#include <vector>

namespace sc {

namespace ssa {

namespace {

constexpr uint32_t kParts = 4;
constexpr uint32_t kWideSize = 16;

bool IsUndefined(const SCOperand* op) {
    if (op == nullptr || !SCOperand::IsTempKind(op->kind)) return false;
    const SCInst* def = op->Definer();
    return def != nullptr && def->opcode == kOpUndefined;
}

// A four-dword combine of single dwords: its part c is what component c
// of the value is.
const SCInst* FourPartCombine(const SCOperand* op) {
    if (op == nullptr || !SCOperand::IsTempKind(op->kind)) return nullptr;
    const SCInst* def = op->Definer();
    if (def == nullptr || def->opcode != kOpCombine || def->SrcSlotCount() != kParts) return nullptr;
    for (uint32_t c = 0; c < kParts; ++c)
        if (def->SrcSlotSize(c) != 4) return nullptr;
    return def;
}

class PhiWebSplitter {
public:
    PhiWebSplitter(Compiler& compiler, const std::vector<SCInst*>& phis)
        : c_(compiler), phis_(phis), parts_(phis.size()), web_(phis.size()) {}

    void Run() {
        std::unordered_map<const SCInst*, int32_t> index;
        for (uint32_t i = 0; i < phis_.size(); ++i) index.emplace(phis_[i], static_cast<int32_t>(i));
        for (uint32_t i = 0; i < phis_.size(); ++i) {
            web_[i] = i;
            Record(i, index);
        }
        for (uint32_t i = 0; i < phis_.size(); ++i)
            for (const Source& s : parts_[i].sources)
                if (s.web >= 0) Unite(i, static_cast<uint32_t>(s.web));
        // By web, what each component is at the ways into it from outside.
        std::vector<std::array<Component, kParts>> in(phis_.size());
        for (uint32_t i = 0; i < phis_.size(); ++i)
            for (const Source& s : parts_[i].sources)
                if (s.web < 0)
                    for (uint32_t c = 0; c < kParts; ++c) in[Find(i)][c].Meet(ComponentOf(s, c));
        std::vector<uint32_t> split;
        for (uint32_t i = 0; i < phis_.size(); ++i) {
            const std::array<Component, kParts>& web = in[Find(i)];
            bool any = false;
            for (const Component& c : web) any = any || c.state != Component::kDefined;
            if (!any) continue;
            MakeParts(i, web);
            split.push_back(i);
        }
        for (const uint32_t i : split) FillParts(i);
    }

private:
    struct Source {
        SCOperand* op;
        uint16_t offset;
        // The phi of the list it reads whole, or -1.
        int32_t web;
        // A source only a whole-value phi can read (not a vector register
        // of four dwords): its web keeps its phis.
        bool whole;
    };

    struct Parts {
        SCInst* phi[kParts] = {};
        std::vector<Source> sources;
        SCOperand* value = nullptr;
    };

    void Record(uint32_t i, const std::unordered_map<const SCInst*, int32_t>& index) {
        SCInst* phi = phis_[i];
        Parts& p = parts_[i];
        p.value = phi->GetDst(0);
        for (uint32_t s = 0; s < phi->SrcSlotCount(); ++s) {
            SCOperand* op = phi->GetSrcOperand(s);
            Source source{op, phi->SrcSubLoc(s), -1, false};
            if (op == nullptr || op->kind != OPERAND_VECTOR_TEMP || phi->SrcSlotSize(s) != kWideSize) {
                source.whole = true;
            } else if (source.offset == 0) {
                const auto found = index.find(op->Definer());
                if (found != index.end()) source.web = found->second;
            }
            p.sources.push_back(source);
        }
    }

    uint32_t Find(uint32_t i) {
        while (web_[i] != i) i = web_[i] = web_[web_[i]];
        return i;
    }
    void Unite(uint32_t a, uint32_t b) { web_[Find(a)] = Find(b); }

    // What a component is at the ways into a web: undefined at each (so far),
    // the same constant at each (undefined ones may take it too), or
    // anything else, which a phi carries.
    struct Component {
        enum State : uint8_t { kUndefined, kConstant, kDefined } state = kUndefined;
        uint64_t bits = 0;

        void Meet(const Component& other) {
            if (other.state == kUndefined || state == kDefined) return;
            if (state == kUndefined || (other.state == kConstant && other.bits == bits)) {
                if (state == kUndefined) *this = other;
                return;
            }
            state = kDefined;
        }
    };

    // Component c of a source from outside the web: what a combine's part c
    // is, or the source's dword c.
    static Component ComponentOf(const Source& s, uint32_t c) {
        if (s.whole) return {Component::kDefined, 0};
        if (IsUndefined(s.op)) return {};
        const SCInst* combine = s.offset == 0 ? FourPartCombine(s.op) : nullptr;
        if (combine == nullptr) return {Component::kDefined, 0};
        const SCOperand* part = combine->GetSrcOperand(c);
        if (IsUndefined(part)) return {};
        if (part != nullptr && part->IsImmediate()) return {Component::kConstant, part->payload};
        return {Component::kDefined, 0};
    }

    SCOperand* NewDword(SCInst* inst) {
        inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_VECTOR_TEMP)), 4);
        return inst->GetDst(0);
    }

    // One dword phi per defined component, ahead of the phi (the phi itself
    // becomes the last), and the join after the block's phis, which takes
    // over the phi's value first so the parts' registers are new.
    void MakeParts(uint32_t i, const std::array<Component, kParts>& web) {
        SCInst* phi = phis_[i];
        Parts& p = parts_[i];
        SCBlock* block = phi->block;
        SCInst* lastPhi = nullptr;
        for (SCInst* at = block->FirstInst(); at != nullptr && at->IsPhi(); at = at->NextInBlock()) lastPhi = at;
        SCInst* join = SCInst::Create(c_, kOpCombine);
        join->SetDstOperand(0, p.value);
        SCBlock::InsertAfter(block, lastPhi, join);
        uint32_t last = kParts;
        for (uint32_t c = 0; c < kParts; ++c)
            if (web[c].state == Component::kDefined) last = c;
        for (uint32_t c = 0; c < kParts; ++c) {
            if (web[c].state == Component::kConstant) {
                join->SetSrcImmedSized(c, web[c].bits, 4);
                continue;
            }
            SCOperand* part = EntryUndefinedDword(c_, nothing_);
            if (web[c].state == Component::kDefined) {
                p.phi[c] = c == last ? phi : phi->Clone(ir::InstArena(c_), c_);
                part = NewDword(p.phi[c]);
                if (c != last) SCBlock::InsertBefore(block, phi, p.phi[c]);
            }
            join->SetSrcOperand(c, part);
            join->SetSrcSlotSize(c, 4);
        }
        // Nothing defines the value at any way in: the phi goes, its join
        // reads the value nothing writes.
        if (last == kParts) {
            c_.MachineCFG()->RemoveInstById(phi);
            block->Unlink(phi);
            phi->flags |= SCInst::FlagRemoved;
        }
    }

    // Part c reads component c of each source: the source phi's own part,
    // a combine's part c, or the source's dword c.
    void FillParts(uint32_t i) {
        Parts& p = parts_[i];
        for (uint32_t c = 0; c < kParts; ++c) {
            SCInst* part = p.phi[c];
            if (part == nullptr) continue;
            for (uint32_t s = 0; s < p.sources.size(); ++s) {
                const Source& source = p.sources[s];
                if (source.web >= 0) {
                    SCInst* from = parts_[static_cast<uint32_t>(source.web)].phi[c];
                    part->SetSrcOperand(s, from != nullptr ? from->GetDst(0) : EntryUndefinedDword(c_, nothing_));
                } else if (const SCInst* combine = source.offset == 0 ? FourPartCombine(source.op) : nullptr) {
                    part->CopySrcFrom(s, c, combine, c_);
                    continue;
                } else {
                    part->SetSrcOperand(s, source.op);
                    part->SetSrcByteOffset(s, static_cast<uint16_t>(source.offset + 4 * c));
                }
                if (source.web >= 0) part->SetSrcByteOffset(s, 0);
                part->SetSrcSlotSize(s, 4);
            }
        }
    }

    Compiler& c_;
    const std::vector<SCInst*>& phis_;
    std::vector<Parts> parts_;
    std::vector<uint32_t> web_;
    SCOperand* nothing_ = nullptr;
};

} // namespace

void SplitUnwrittenComponentPhis(Compiler& compiler, const std::vector<SCInst*>& phis) {
    if (!phis.empty()) PhiWebSplitter(compiler, phis).Run();
}

} // namespace ssa

} // namespace sc
