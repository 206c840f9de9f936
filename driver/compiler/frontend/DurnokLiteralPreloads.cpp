/*
 * Seeds the front-end graph's literal table with fixed float bit patterns, as single values or as
 * pairs. Both entry points do nothing while the session has no front-end graph. Each value is
 * looked up before it is added, so an id is drawn only on a miss.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "LiteralTable.h"

namespace sc {

namespace {

constexpr uint32_t kKindFloat = 0;
// -1.0, -0.5, 0.5, 0.0, 1.0, 2.0, 4.0 in this order.
constexpr uint32_t kPreloaded[] = {0xBF800000u, 0xBF000000u, 0x3F000000u, 0x00000000u,
                                   0x3F800000u, 0x40000000u, 0x40800000u};
// 0.0 and 1.0.
constexpr uint32_t kPairs[] = {0x00000000u, 0x3F800000u};

LiteralRecord* Preload(LiteralTable* table, uint32_t value, FrontEndSession* compiler) {
    if (LiteralRecord* found = table->Find(kKindFloat, value)) return found;
    return table->Add(kKindFloat, value, compiler->NextDescendingId());
}

} // namespace

void Durnok::PreloadFloatLiterals(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    if (!cfg) return;
    for (uint32_t value : kPreloaded) Preload(cfg->LiteralValues(), value, compiler);
}

void Durnok::PreloadFloatLiteralPairs(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    if (!cfg) return;
    for (uint32_t value : kPairs) {
        LiteralRecord* record = Preload(cfg->LiteralValues(), value, compiler);
        // These writes also reach a record the lookup found, so an existing 1.0 is turned into the
        // pair 1.0, 1.0 in place.
        record->hasSecond = true;
        record->second = value;
        record->pair = true;
        record->trailing[0] = 0;
        record->trailing[1] = 0;
    }
}

} // namespace sc
