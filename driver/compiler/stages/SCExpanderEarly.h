#pragma once
#include "SCExpander.h"
#include "SCOperandUseMap.h"

namespace sc {

// The early expansion stage, before the descriptor expansion. The geometry
// stage's outputs are found through the uses of their values, so the map of
// uses is built for that stage only.
class SCExpanderEarly : public SCExpander {
public:
    explicit SCExpanderEarly(MachineSession& compiler);

    void VisitVectorOp1(SCInstVectorOp1& inst) override;
    // The half operations done in single precision; false for any other.
    bool ExpandHalfOp1(SCInstVectorOp1& inst);
    void VisitVectorOp2(SCInstVectorOp2& inst) override;
    void VisitVectorOp3(SCInstVectorOp3& inst) override;
    void VisitVectorOp3ReceiveLane(SCInstVectorOp3ReceiveLane& inst) override;
    void VisitVectorOp3Packed(SCInstVectorOp3Packed& inst) override;
    void VisitVectorOpc(SCInstVectorOpc& inst) override;
    void VisitScalarOpk(SCInstScalarOpk& inst) override;
    void VisitExport(SCInstExport& inst) override;
    void VisitScalarMemLoad(SCInstScalarMemLoad& inst) override;
    // Under option 145 a one-dimensional image is read as a two-dimensional
    // one (SCExpanderEarlyImage.cpp).
    void VisitImage(SCInstImage& inst) override;
    // Samples and gathers may return packed halves under the client's two
    // options, where the stage's descriptor allows it.
    void VisitImageSample(SCInstImageSample& inst) override;
    void VisitImageGather4(SCInstImageGather4& inst) override;
    void PackHalfResult(SCInstImage& inst, uint32_t allowedBit);
    // A scratch buffer access indexed per lane on a generation whose
    // hardware does not add the lane's index gets that index added in code
    // (SCExpanderEarlyMemBuf.cpp).
    void VisitMemBuf(SCInstMemBuf& inst) override;
    void AddLaneIndexToScratchIndex(SCInstMemBuf& inst);
    // A 16-bit-data access the target cannot run becomes its 32-bit-data
    // form where the compile allows it, and ends the compile with 33 where
    // it does not.
    void ExpandD16Fallback(SCInst* inst, uint32_t opcode);
    // Geometry stage: the output-memory state's declaration (kind 40) and
    // its phis become the state of the memory the outputs go to; emit and
    // cut messages become scalar messages (SCExpanderEarlyGeometry.cpp).
    void VisitInternalMessage(SCInstInternalMessage& inst) override;
    // Geometry stage, ring path: a ring export becomes one buffer store per
    // channel, chained through the ring's state
    // (SCExpanderEarlyGeometryExport.cpp).
    void VisitInternalExport(SCInstInternalExport& inst) override;
    void WriteExportStageRing(SCInstInternalExport& inst);
    // The newest family's form: data-share stores at the lane's vertex.
    void WriteExportStageDataShare(SCInstInternalExport& inst);
    // The state of kind `stateKind` the first of the stage's ring or
    // data-share stores reads: one entry value, made at the first call
    // ahead of any store.
    SCOperand* ExportRingEntryState(uint32_t stateKind);
    // The ring's state at entry of a vertex or domain stage that writes it.
    SCInst* ringBase = nullptr;
    void VisitInternalOp0(SCInstInternalOp0& inst) override;
    // Phis are of the n-source internal class.
    void VisitInternalOpn(SCInstInternalOpn& inst) override;
    void ReplaceOutputStateDecl(SCInst* inst);
    void ReplaceOutputStatePhi(SCInst* inst);

    // The stage-kind query (499) as a move of the kind the stage's
    // descriptor gives.
    bool ExpandStageKindMove(SCInst* inst);

    // A carry (579) or borrow (578) read as 0 or 1: the carry form, whose
    // own result nobody reads, then a select of its lane mask.
    bool ExpandCarryToValue(SCInst* inst, bool borrow);
    // A signed add (543) or subtract (964) without saturation as the plain
    // one (545, 965); a saturating one the target cannot encode as the plain
    // one and a select of the limit where it overflows.
    bool ExpandSignedAsPlain(SCInst* inst, uint32_t plain);
    bool ExpandSaturatingSigned(SCInst* inst, uint32_t plain);
    // The float compare-select (584) as a compare and a select.
    bool ExpandCompareSelect(SCInst* inst);
    // The four-result cube-map operation (616) as its four one-result
    // operations and a combine (SCExpanderEarlyFourChannel.cpp).
    bool SplitFourChannelOp(SCInst* inst);

    SCOperandUseMap useMap;

private:
    // The data share's state (19) on the newest stage path, the ring
    // buffer's (22) otherwise.
    uint32_t GeometryMemoryStateKind();
    // Every recorded read of `from`'s destination reads `to`'s instead, and
    // `to`'s own reads are recorded.
    void RedirectUses(SCInst* from, SCInst* to);
    // A replaced instruction leaves the id index, the use map and its block.
    void RetireReplaced(SCInst* inst);
    // A single-precision conversion of an export's 16-bit source, placed
    // before the export; and the packs of its component pairs (0, 1) and
    // (2, 3) by `pack`, converting each source first when asked.
    SCInst* ConvertedExportSource(SCInstExport& inst, uint32_t slot);
    void PackExportPairs(SCInstExport& inst, uint32_t pack, bool convert);
    // The enabled 16-bit components of a 32-bit format widened by the
    // export's component type.
    void WidenExportComponents(SCInstExport& inst);
    // Source pairs fed by a permute that broadcasts a low half read that
    // half's source; says whether the low (even) and the high (odd) slots
    // all hold immediates.
    bool FoldBroadcastPairs(SCInstVectorOp3Packed& inst, bool& lowConstant, bool& highConstant);
};

} // namespace sc
