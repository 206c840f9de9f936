// Export encoding. A colour export of the pixel stage is written as a
// fixed-length sequence (format conversions, no-ops, the export) so that the
// driver can replace it by the sequence of another export format without a
// new compile; the patch record of the stage information holds every
// format's sequence.
#include "IRContext.h"
#include "SCAssembler.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCEmitter.h"
#include "SCHwOpcodes.h"
#include "SCInstExportBase.h"
#include "SCOperand.h"
#include "SCShaderInfoPS.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpNop = 457;
constexpr uint32_t kOpWaitcnt = 497;
constexpr uint32_t kOpTransparent = 322;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpHalfToSingle = 624;
constexpr uint32_t kOpShiftLeft = 737;
constexpr uint32_t kOpShiftLeftOr = 743;
constexpr uint32_t kOpOr = 851;
// Also the code handed back for a destination that is no export target; the stage has failed by
// then, so the value only keeps the encoding going.
constexpr uint32_t kNullTarget = 9;
// Source fields that can name any operand count vector registers from 256, so v5 is written as 261
// there. Fields that take only vector registers hold the bare number.
constexpr uint32_t kVgprBase = 256;
// The format the program's own sequence uses: four channels as packed halves.
constexpr uint32_t kDefaultColorFormat = 4;
// The table below has rows 0 to 9, so 10 cannot be taken for a real format. It must never be used
// as an index into the table.
constexpr uint32_t kPatchableFormat = 10;

// How one export format is produced. Bit c of channels is set when the format carries channel c.
struct ExportFormat {
    uint8_t channels;
    // The conversion with 32-bit and with 16-bit sources; a no-op opcode
    // means none.
    uint16_t conversion[2];
};

// Indexed by export format number. Row 3 has mask 0x9, so it carries channels 0 and 3 only. Rows 4
// to 8 are the ones sent as two registers of packed pairs, and VisitExport tests for that same
// range.
constexpr ExportFormat kExportFormats[SCShaderInfoPS::kExportFormats] = {{0x0, {kOpNop, kOpNop}},
                                                                         {0x1, {kOpNop, kOpHalfToSingle}},
                                                                         {0x3, {kOpNop, kOpHalfToSingle}},
                                                                         {0x9, {kOpNop, kOpHalfToSingle}},
                                                                         {0xF, {650, kOpShiftLeft}},
                                                                         {0xF, {649, 648}},
                                                                         {0xF, {647, 646}},
                                                                         {0xF, {652, kOpNop}},
                                                                         {0xF, {651, kOpNop}},
                                                                         {0xF, {kOpNop, kOpHalfToSingle}}};

// Whether only wait-counter and transparent instructions lie between the
// instruction and the end of the program.
bool EndsProgramAfter(const SCInst& inst) {
    // Only the rest of the instruction's own block is searched. Running off its end answers false,
    // even if the next block would end the program at once.
    for (const SCInst* next = inst.NextInBlock(); next != nullptr; next = next->NextInBlock()) {
        if (next->opcode == kOpWaitcnt || next->opcode == kOpTransparent) continue;
        return next->opcode == kOpEndProgram;
    }
    return false;
}

// Outside the pixel stage the answer is 0, the row without channels, for which EncodeColorExport
// writes a null export or two no-ops.
uint32_t DepthFormat(const SCShaderInfo* info) {
    if (info == nullptr || info->Stage() != 1) return 0;
    return static_cast<const SCShaderInfoPS&>(*info).DepthExportFormat();
}

bool IsPatchableColorExport(const SCInst& inst) {
    if (!inst.IsExport() || inst.GetDstCount() == 0 || inst.GetDstKind(0) != OPERAND_COLOR_EXPORT) return false;
    return static_cast<const SCInstExport&>(inst).exportFormat == kPatchableFormat;
}

} // namespace

// Maps the destination kind and number to the hardware target: position 2 gives 14, parameter 5
// gives 37, colour 3 stays 3. The masks keep a number from running into the next kind's range.
uint32_t SCAssembler::ExportTargetCode(const SCInst& inst) {
    const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    const auto n = dst != nullptr ? static_cast<uint32_t>(dst->number) : 0u;
    switch (dst != nullptr ? dst->kind : OPERAND_NONE) {
    case OPERAND_POSITION_EXPORT: return 12 + (n & 3u);
    case OPERAND_DEPTH_EXPORT: return 8;
    case OPERAND_COLOR_EXPORT: return n & 7u;
    case OPERAND_PARAM_EXPORT: return 32 + (n & 31u);
    default: SetEncodeFailed(); return kNullTarget;
    }
}

// Builds the whole sequence for one format in the caller's buffer, not in the program, so the same
// instruction can be encoded once per format. The length goes to words and may exceed n, so the
// buffer needs spare room. A true result means that padding was left out because probe was set and
// the format needs no conversion.
bool SCAssembler::EncodeColorExport(SCInstExport& inst, uint32_t format, uint32_t* buffer, uint32_t n, bool vm,
                                    bool probe, uint32_t& words) {
    const ExportFormat& f = kExportFormats[format];
    uint32_t conversion = f.conversion[inst.halfSources != 0 ? 1 : 0];
    const uint8_t* en = inst.channelEnable;
    auto reg = [&](uint32_t i) { return VectorRegisterField(inst, i); };
    // A disabled channel reads its pair partner's register.
    uint32_t r[4];
    // When both channels of a pair are disabled the register is 0, and the enable mask keeps that
    // value out of the export.
    r[0] = en[0] ? reg(0) : (en[1] ? reg(1) : 0);
    r[1] = en[1] ? reg(1) : (en[0] ? reg(0) : 0);
    r[2] = en[2] ? reg(2) : (en[3] ? reg(3) : 0);
    r[3] = en[3] ? reg(3) : (en[2] ? reg(2) : 0);
    uint32_t m = (en[0] ? 1u : 0u) | (en[1] ? 2u : 0u) | (en[2] ? 4u : 0u) | (en[3] ? 8u : 0u);
    uint32_t temp[3] = {};
    // Destinations after the first are spare registers for the packs. A missing one leaves 0 here,
    // which is also the number of v0, so pack checks the destination count before it relies on the
    // entry.
    for (uint32_t i = 0; i < 3; ++i)
        if (inst.GetDstCount() > i + 1) temp[i] = VectorDstCode(inst, i + 1);
    // With this option a depth export that enables some channel but not channel 0 gets channel 0
    // enabled too, reading v0: mask 0b0010 becomes 0b0011.
    if (ir::TestOption(*compiler, 150) && inst.GetDstKind(0) == OPERAND_DEPTH_EXPORT && m != 0 && (m & 1u) == 0) {
        m |= 1u;
        r[0] = 0;
    }

    emitter->SetCursor(buffer);
    uint32_t* const start = buffer;
    auto written = [&]() { return static_cast<uint32_t>(emitter->Cursor() - start); };
    // The export takes two words, so padding stops two short of the total. With a total of 6 and
    // one conversion word written, three no-ops follow and the export fills words 4 and 5.
    // WriteExportDoneBits finds the export by this fixed place.
    auto padTo = [&](uint32_t total) {
        // No-ops up to the export's place; a longer sequence gets none.
        while (written() + 2 < total) emitter->EncodeSOPP(Hw(kOpNop), 0);
    };
    bool probed = false;
    const uint32_t targetCode = ExportTargetCode(inst);

    // Writes the export with one register per channel, the format's channels moved down into the
    // first fields. For mask 0x9, r[0] goes to field 0 and r[3] to field 1, and m = 0b1001 becomes
    // enable 0b11.
    auto uncompressed = [&]() {
        uint32_t src[4] = {};
        uint32_t enable = 0;
        uint32_t slot = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            if ((f.channels >> c & 1u) == 0) continue;
            src[slot] = r[c];
            enable |= (m >> c & 1u) << slot;
            ++slot;
        }
        emitter->EncodeEXP(enable, targetCode, 0, vm ? 1 : 0, src[0], src[1], src[2], src[3], 0);
    };

    if (conversion == kOpNop) {
        // A probing caller does not need the fixed length, so the bare export is left unpadded and
        // reported as such.
        if (probe && n > 2)
            probed = true;
        else
            padTo(n);
        // Format 0 exports nothing. If the program ends here a null export with the valid-mask bit
        // still goes out; otherwise two no-ops take its place, so the length is the same either
        // way.
        if (format == 0) {
            if (EndsProgramAfter(inst)) {
                emitter->EncodeEXP(0, kNullTarget, 0, 1, 0, 0, 0, 0, 0);
            } else {
                emitter->EncodeSOPP(Hw(kOpNop), 0);
                emitter->EncodeSOPP(Hw(kOpNop), 0);
            }
        } else {
            uncompressed();
        }
    } else if (conversion == kOpHalfToSingle) {
        // The conversion is done in place, so a register shared by two channels must be converted
        // once only. With channel 1 disabled, r[0] and r[1] are both, say, v5, and a second pass
        // would convert the already converted value.
        uint32_t done[4];
        uint32_t doneCount = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            if ((f.channels >> c & 1u) == 0) continue;
            if (std::find(done, done + doneCount, r[c]) != done + doneCount) continue;
            done[doneCount++] = r[c];
            emitter->EncodeVOP1(Hw(kOpHalfToSingle), r[c], r[c] + kVgprBase);
        }
        padTo(n);
        uncompressed();
    } else {
        bool convertFirst = false;
        // Where the target lacks the 16-bit form, the next opcode is the 32-bit form of the same
        // row (646 becomes 647, 648 becomes 649), and pack widens the sources before using it.
        if ((conversion == 646 || conversion == 648) && !target->IsOpcodeNative(conversion, false)) {
            ++conversion;
            convertFirst = true;
        }
        // The same conversion is a two-operand instruction on some families and a three-operand
        // one on others. They differ in the second source, which is a bare register number in the
        // first and needs kVgprBase in the second.
        const bool nativeVop2 =
            HwFormatOf(HwOpcodeTableOfFamily(target->Family()), static_cast<int32_t>(conversion)) == SCHwFormat::VOP2;
        // Combines two channels into one register and returns the register to export, which is
        // normally spare t.
        auto pack = [&](uint32_t first, uint32_t second, uint32_t t) -> uint32_t {
            const uint32_t a = r[first];
            const uint32_t b = r[second];
            const uint32_t into = temp[t];
            // Two sources with slots of size 2 need no instruction: the first one's register is
            // exported as it stands.
            if (conversion == kOpShiftLeft && inst.SrcSlotSize(first) == 2 && inst.SrcSlotSize(second) == 2) return a;
            // Without its spare register a pack would overwrite v0, which may
            // hold a live value: no code rather than wrong code.
            if (inst.GetDstCount() <= t + 1) SetEncodeFailed();
            // The result is (b << 16) | a, so halves 0x3C00 and 0x4000 give 0x40003C00. The upper
            // half of a must be zero, or it would mix into b.
            if (conversion == kOpShiftLeft) {
                const uint32_t sixteen = Literal32Code(16);
                if (target->HasOpcode(kOpShiftLeftOr)) {
                    emitter->EncodeVOP3(Hw(kOpShiftLeftOr), into, b + kVgprBase, sixteen, a + kVgprBase, 0, 0, 0, 0, 0);
                } else {
                    emitter->EncodeVOP2(Hw(kOpShiftLeft), into, sixteen, b);
                    emitter->EncodeVOP2(Hw(kOpOr), into, into + kVgprBase, a);
                }
                return into;
            }
            if (convertFirst) {
                emitter->EncodeVOP1(Hw(kOpHalfToSingle), a, a + kVgprBase);
                emitter->EncodeVOP1(Hw(kOpHalfToSingle), b, b + kVgprBase);
            }
            if (nativeVop2)
                emitter->EncodeVOP2(Hw(conversion), into, a + kVgprBase, b);
            else
                emitter->EncodeVOP3(Hw(conversion), into, a + kVgprBase, b + kVgprBase, 0, 0, 0, 0, 0, 0);
            return into;
        };
        uint32_t result[2] = {};
        // A pair is sent as soon as one of its channels is enabled. With m = 0b0100 only the high
        // pair is packed, into result[1], and the export enable is 0b1100.
        const bool low = (m & 3u) != 0;
        const bool high = (m & 12u) != 0;
        // Both pairs read the same two registers, so one pack serves both halves of the export.
        if (m == 15 && r[2] == r[0] && r[3] == r[1]) {
            result[0] = result[1] = pack(0, 1, 0);
        } else if (low && high) {
            // The first pack must not overwrite a register the second still reads.
            uint32_t firstTemp = 0;
            // The second pack reads two registers, which can clash with at most two distinct
            // spares, so the third is taken without a test. The second pack then uses spare 0, or
            // spare 1 if the first pack took 0.
            while (firstTemp < 2 && ((en[2] && temp[firstTemp] == r[2]) || (en[3] && temp[firstTemp] == r[3])))
                ++firstTemp;
            result[0] = pack(0, 1, firstTemp);
            result[1] = pack(2, 3, firstTemp == 0 ? 1 : 0);
        } else if (low) {
            result[0] = pack(0, 1, 0);
        } else if (high) {
            result[1] = pack(2, 3, 0);
        }
        padTo(n);
        emitter->EncodeEXP((high ? 12u : 0u) | (low ? 3u : 0u), targetCode, 1, vm ? 1 : 0, result[0], result[1], 0, 0,
                           0);
    }
    // The length is measured from the cursor, so it must be read before the cursor is reset.
    words = written();
    emitter->SetCursor(nullptr);
    return probed;
}

bool SCAssembler::InMainExit() const {
    return currentBlock != nullptr && currentBlock == compiler->MachineCFG()->MainFuncExit();
}

// The list must exist before this is called; ColorPatchSize creates it when nothing else has.
void SCAssembler::NoteColorExport(SCInst* inst) {
    if (IsPatchableColorExport(*inst)) colorExports_->PushBack(inst);
}

// Gives the one length shared by all patchable colour sequences, found by trial encoding and then
// kept. Zero means not yet computed. Exports changed after the first call are not measured again.
uint32_t SCAssembler::ColorPatchSize() {
    if (colorPatchSize_ != 0) return colorPatchSize_;
    const SCShaderInfo* info = compiler->ShaderInfo();
    uint32_t size = target->ExportPatchSize(info != nullptr && info->wideExportPatch);
    // Every variant of every target must fit the one patch size, or a
    // longer variant would overwrite the instructions after the sequence.
    uint32_t scratch[2 * SCShaderInfoPS::kVariantWords + 8];
    if (colorExports_ == nullptr) {
        // Encoded without the rewrites (tests of one step): gathered here.
        SCCFG& cfg = *compiler->MachineCFG();
        colorExports_ = arena_->New<ArenaVector<SCInst*>>(arena_);
        for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock())
            for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) NoteColorExport(inst);
    }
    for (SCInst* inst : *colorExports_) {
        if (!IsEmittable(*inst)) continue;
        for (uint32_t format = 0; format < SCShaderInfoPS::kExportFormats; ++format) {
            uint32_t words = 0;
            // The trial covers formats the program itself does not use. One that cannot be
            // encoded, for want of a spare register for instance, therefore fails the stage here.
            EncodeColorExport(static_cast<SCInstExport&>(*inst), format, scratch, size, false, false, words);
            // If the target asks for 6 words and the longest variant takes 8, every sequence is
            // padded to 8.
            size = std::max(size, words);
        }
    }
    if (size > SCShaderInfoPS::kVariantWords) {
        // The patch record has no room for such a sequence.
        SetEncodeFailed();
        // The cap keeps later indexing by this size inside a variant while the failed encoding
        // runs on.
        size = SCShaderInfoPS::kVariantWords;
    }
    colorPatchSize_ = size;
    return size;
}

// Replays a finished sequence into the program so that positions advance and the statistics see
// it. Each word is classified by its encoding, and two-word instructions must be copied as a pair,
// or their second word would be taken for an instruction.
void SCAssembler::CopyExportWords(const uint32_t* words, uint32_t count, bool notePixelExport) {
    ShaderStats* stats = emitter->Statistics();
    auto count1 = [&](uint32_t ShaderStats::*counter) {
        if (stats == nullptr) return;
        ++stats->NumInst;
        ++(stats->*counter);
    };
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = words[i];
        if (emitter->IsExportWord(word) && i + 1 < count) {
            if (notePixelExport) {
                // Taken before the words are emitted, so it is the position of the export's first
                // word, the one SetExportDone is later given.
                lastPixelExportWord = static_cast<int32_t>(emitter->End());
                lastPixelExportBlock = currentBlock;
            }
            emitter->Emit64(word, words[++i]);
            count1(&ShaderStats::uNumExportInst);
        } else if (emitter->IsVOP1Word(word)) {
            emitter->Emit32(word);
            count1(&ShaderStats::uNumVALUInst);
        } else if (emitter->IsVOP3Word(word) && i + 1 < count) {
            emitter->Emit64(word, words[++i]);
            count1(&ShaderStats::uNumVALUInst);
        } else if (emitter->IsVectorWord(word)) {
            emitter->Emit32(word);
            count1(&ShaderStats::uNumVALUInst);
        } else {
            // No-ops and other remaining words are copied but not added to the counters here.
            emitter->Emit32(word);
        }
    }
}

// Three paths: a patchable colour export becomes a padded sequence plus one variant per format, a
// depth export goes through the same encoder without a patch record, and the rest become a single
// export instruction.
void SCAssembler::VisitExport(SCInstExport& inst) {
    const SCShaderInfo* info = compiler->ShaderInfo();
    const bool pixelStage = info != nullptr && info->Stage() == 1;
    const uint32_t kind = inst.GetDstCount() > 0 ? inst.GetDstKind(0) : OPERAND_NONE;
    uint32_t buffer[2 * SCShaderInfoPS::kVariantWords + 8];

    if (kind == OPERAND_COLOR_EXPORT && inst.exportFormat == kPatchableFormat) {
        const uint32_t t = static_cast<uint32_t>(inst.GetDst(0)->number) & 7u;
        const uint32_t size = ColorPatchSize();
        // Read before the sequence is copied, because the patch record needs where it begins.
        const auto start = static_cast<int32_t>(emitter->End());
        const bool vm = InMainExit() && pixelStage;
        lastPixelExportIsColor = true;
        uint32_t words = 0;
        EncodeColorExport(inst, kDefaultColorFormat, buffer, size, vm, false, words);
        CopyExportWords(buffer, words, false);
        if (pixelStage) {
            auto& entry = static_cast<SCShaderInfoPS*>(compiler->ShaderInfo())->colorExportPatch.entries[t];
            for (uint32_t format = 0; format < SCShaderInfoPS::kExportFormats; ++format) {
                // Every variant gets the same size and valid-mask setting as the program's own
                // sequence, so one can replace the other word for word.
                EncodeColorExport(inst, format, buffer, size, vm, false, words);
                std::copy(buffer, buffer + std::min(words, SCShaderInfoPS::kVariantWords), entry.variants[format]);
            }
            colorExportWord[t] = start;
            colorExportBlock[t] = currentBlock;
            // The export is the last two words of the sequence: with start 100 and size 8 it
            // stands at word 106.
            lastPixelExportWord = start + static_cast<int32_t>(size) - 2;
            lastPixelExportBlock = currentBlock;
        }
        hasColorExportPatch = true;
        lastColorTarget = static_cast<int32_t>(t);
        return;
    }

    if (kind == OPERAND_DEPTH_EXPORT) {
        lastPixelExportIsColor = false;
        const bool vm = InMainExit() && pixelStage;
        uint32_t words = 0;
        const bool probed =
            EncodeColorExport(inst, DepthFormat(info), buffer,
                              target->ExportPatchSize(info != nullptr && info->wideExportPatch), vm, true, words);
        // An unpadded depth export is just its two words. With a conversion the padded sequence is
        // copied whole. Passing true records where the export landed.
        CopyExportWords(buffer, probed ? std::min(words, 2u) : words, true);
        return;
    }

    const uint8_t* en = inst.channelEnable;
    uint32_t src[4] = {};
    for (uint32_t c = 0; c < 4; ++c)
        if (en[c]) src[c] = VectorRegisterField(inst, c);
    const uint32_t enable = (en[0] ? 1u : 0u) | (en[1] ? 2u : 0u) | (en[2] ? 4u : 0u) | (en[3] ? 8u : 0u);
    // For a colour export this is replaced below by a test on the main exit block and the format.
    bool vm = pixelStage && EndsProgramAfter(inst);
    uint32_t compressed = 0;
    uint32_t fields[4] = {src[0], src[1], src[2], src[3]};
    uint32_t fieldEnable = enable;
    if (kind == OPERAND_POSITION_EXPORT) {
        positionExportWord = static_cast<int32_t>(emitter->End());
        positionExportBlock = currentBlock;
    } else if (kind == OPERAND_COLOR_EXPORT) {
        uint32_t format = inst.exportFormat;
        if (format >= SCShaderInfoPS::kExportFormats) {
            SetEncodeFailed();
            // The stage has already failed; format 0 only keeps the table lookup in range.
            format = 0;
        }
        lastPixelExportIsColor = true;
        lastColorTarget = inst.GetDst(0)->number & 7;
        lastPixelExportWord = static_cast<int32_t>(emitter->End());
        lastPixelExportBlock = currentBlock;
        vm = InMainExit() && format != 0;
        // These formats send packed pairs, so channels 0 and 2 name the two registers and the
        // enable mask stays per channel. No conversion is written on this path: the registers must
        // already hold packed values.
        if (format >= 4 && format <= 8) {
            compressed = 1;
            fields[0] = src[0];
            fields[1] = src[2];
            fields[2] = fields[3] = 0;
        } else {
            // The format's channels, compacted into the first fields.
            fieldEnable = 0;
            uint32_t slot = 0;
            for (uint32_t c = 0; c < 4; ++c) {
                if ((kExportFormats[format].channels >> c & 1u) == 0) continue;
                fields[slot] = src[c];
                fieldEnable |= (enable >> c & 1u) << slot;
                ++slot;
            }
            // Fields beyond the format's channels are cleared. Format 0 has none, so all four
            // fields and the enable mask end up 0.
            for (; slot < 4; ++slot) fields[slot] = 0;
        }
    }
    emitter->EncodeEXP(fieldEnable, ExportTargetCode(inst), compressed, vm ? 1 : 0, fields[0], fields[1], fields[2],
                       fields[3], 0);
}

// Marks the last position export and, in the pixel stage, the last pixel export as done. It must
// run after the blocks are encoded, since each visit overwrites the recorded position and only
// then is the last one known.
void SCAssembler::WriteExportDoneBits() {
    if (positionExportBlock != nullptr) {
        // Recorded positions count from the start of their block, so the emitter is bound to that
        // block before the word is changed.
        Bind(Data(positionExportBlock));
        emitter->SetExportDone(static_cast<uint32_t>(positionExportWord));
    }
    SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr || info->Stage() != 1) return;
    auto& patch = static_cast<SCShaderInfoPS*>(info)->colorExportPatch;
    if (lastPixelExportBlock != nullptr) {
        Bind(Data(lastPixelExportBlock));
        emitter->SetExportDone(static_cast<uint32_t>(lastPixelExportWord));
        const uint32_t t = static_cast<uint32_t>(lastColorTarget) & 7u;
        // The variants need the done bit as well, or patching in another format would lose it. The
        // export's first word is two before the end of the sequence, hence the size test. A depth
        // export in last place leaves the variants alone.
        if (lastPixelExportIsColor && colorExportBlock[t] != nullptr && colorPatchSize_ >= 2)
            for (auto& variant : patch.entries[t].variants) variant[colorPatchSize_ - 2] |= 0x800u;
    }
    for (uint32_t t = 0; t < 8; ++t)
        if (colorExportBlock[t] != nullptr)
            patch.entries[t].codeOffset = Data(colorExportBlock[t])->startDword + colorExportWord[t];
    if (hasColorExportPatch) patch.patchSize = static_cast<int32_t>(colorPatchSize_);
}

} // namespace sc
