#pragma once
// Bit equations of metadata addresses: every bit of an address is the
// exclusive-or of chosen bits of five coordinate inputs. The hardware layer
// builds them, simplifies them and evaluates them; what the inputs mean is
// its business, the operations here are pure bit manipulation.
#include <cstdint>

namespace Platform {
class DmaCmdBuffer;
class GpuMemory;
} // namespace Platform

namespace Ardo4 {

class UniversalCmdBuffer;

inline constexpr uint32_t EquationMaxRows = 32;
inline constexpr uint32_t EquationKinds = 5;

// One term position: an input kind (0-4) and a bit of it.
struct EquationBit {
    uint32_t kind;
    uint8_t index;
};

// How a term relates to a reference position.
enum class TermOrder : uint32_t {
    Before = 0,
    After = 1,
    Equal = 2,
};

// Whether p relates to q by the order (kind 3 sorts first, kind 4 last,
// the others by index, then by kind).
bool Relates(TermOrder order, const EquationBit& p, const EquationBit& q);

// Where kind-3 and kind-4 terms sit, for the hardware layer's metadata
// addressing (six values in their order).
struct EquationRuns {
    int32_t values[6];
};

class AddressEquation {
public:
    // Bit i of the result is the parity of the inputs' bits row i selects.
    uint32_t Evaluate(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4) const;
    // The same four rows at a time, as processors without wide lanes take it
    // (Evaluate picks the wide path where it can).
    uint32_t EvaluateByFours(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4) const;
    // The same in registers of eight lanes, as processors that have those
    // but not sixteen take it; four at a time where there are none. Public
    // so that this path is checked on processors where Evaluate prefers a
    // wider one.
    uint32_t EvaluateByEights(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4) const;
    // The number of terms of a row; 0 past the rows.
    uint32_t TermCount(uint32_t row) const;
    // Makes dest rows 0..count-1 this equation's rows first..; count -1
    // takes this equation's row count. Nothing is read or written past row
    // 32: the count is cut to the rows there are from first.
    void CopyRows(AddressEquation* dest, uint32_t first, int32_t count) const;
    // Clears the row's terms of one kind (kindFilter 5: any kind) that
    // relate to the reference by the order.
    void RemoveTerms(TermOrder order, const EquationBit& reference, uint32_t row, uint32_t kind, uint32_t kindFilter);
    // Removes such terms from every row and deletes rows left empty.
    void Prune(TermOrder order, const EquationBit& reference, uint32_t kindFilter);
    // Moves the rows from first up by s places (down for negative s); rows
    // moved in from outside [first, n) are zero.
    void Shift(int32_t s, uint32_t first);
    // The runs from first (see EquationRuns); false leaves out untouched:
    // the analysis applies only to images whose flags (bit 5, or bit 4)
    // the layer's setting (bit 2, or bits 1 and 0) asks it for.
    bool FindRuns(uint32_t imageFlags, uint32_t setting, uint32_t threshold, uint32_t first, EquationRuns* out) const;

    // Writes the rows from first to the end into memory at offset, 20 bytes
    // a row (its five masks in kind order), with the command buffer's memory
    // update; a universal command buffer then has its draw engine wait for
    // the data-transfer engine, so what reads the equation next sees it.
    // Nothing is written from a first row past the rows.
    void Upload(UniversalCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory, uint64_t offset,
                uint32_t first) const;
    void Upload(::Platform::DmaCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory, uint64_t offset,
                uint32_t first) const;

    uint32_t RowCount() const { return rows_; }
    void SetRowCount(uint32_t n) { rows_ = n < EquationMaxRows ? n : EquationMaxRows; }
    uint32_t& Mask(uint32_t row, uint32_t kind) { return masks_[kind][row]; }
    uint32_t Mask(uint32_t row, uint32_t kind) const { return masks_[kind][row]; }

private:
    // Sets n rows of dest from row at, taken from src's rows from; the
    // ranges may overlap.
    static void MoveRows(AddressEquation* dest, uint32_t at, const AddressEquation& src, uint32_t from, uint32_t n);
    void ZeroRow(uint32_t row);
    // The rows from first in upload order; their count.
    uint32_t PackRows(uint32_t first, uint32_t* words) const;

    uint32_t rows_ = 0;
    // By kind, then row: evaluation takes four rows of one kind at a time.
    alignas(16) uint32_t masks_[EquationKinds][EquationMaxRows] = {};
};

} // namespace Ardo4
