// Evaluating a full metadata address equation (32 rows of five masks) for
// changing inputs, beside the floor of one exclusive-or of the five masked
// inputs per row without the parity.
#include "newest/AddressEquation.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

Ardo4::AddressEquation FullEquation() {
    std::mt19937 rng(5);
    Ardo4::AddressEquation e;
    e.SetRowCount(Ardo4::EquationMaxRows);
    for (uint32_t r = 0; r < Ardo4::EquationMaxRows; ++r) {
        for (uint32_t k = 0; k < Ardo4::EquationKinds; ++k) {
            e.Mask(r, k) = static_cast<uint32_t>(rng()) & static_cast<uint32_t>(rng());
        }
    }
    return e;
}

void BM_AddressEquationEvaluate32Rows(benchmark::State& state) {
    const Ardo4::AddressEquation e = FullEquation();
    uint32_t x = 0x12345678;
    for (auto _ : state) {
        x = x * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(e.Evaluate(x, x >> 3, x >> 7, x >> 11, x >> 13));
    }
}
BENCHMARK(BM_AddressEquationEvaluate32Rows);

void BM_MaskedXorFloor32Rows(benchmark::State& state) {
    const Ardo4::AddressEquation e = FullEquation();
    uint32_t x = 0x12345678;
    for (auto _ : state) {
        x = x * 1664525u + 1013904223u;
        uint32_t acc = 0;
        for (uint32_t r = 0; r < Ardo4::EquationMaxRows; ++r) {
            acc ^= (x & e.Mask(r, 0)) ^ ((x >> 3) & e.Mask(r, 1)) ^ ((x >> 7) & e.Mask(r, 2)) ^
                   ((x >> 11) & e.Mask(r, 3)) ^ ((x >> 13) & e.Mask(r, 4));
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_MaskedXorFloor32Rows);

} // namespace
