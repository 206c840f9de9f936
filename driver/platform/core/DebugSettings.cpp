/*
 * Copies selected fields of the core settings into four plain blocks that the device keeps. Fields
 * are matched by name one at a time, so the two structures may differ in order and layout. Text
 * goes through a bounded copy that ends in a terminator, and the result is a snapshot that does
 * not follow later changes to the settings.
 */
#include "core/DebugSettings.h"

#include "core/CoreSettings.h"

#include <cstring>

namespace Platform {

namespace {

// Copies at most what both arrays can hold. For N = M = 61 the limit is 60 characters and the
// terminator lands in dst[60]; for M = 32 and N = 61 up to 32 are read and the terminator lands no
// further than dst[32]. A source without a terminator is therefore cut, not overrun.
template <size_t N, size_t M> void CopyString(char (&dst)[N], const char (&src)[M]) {
    const size_t length = strnlen(src, M < N ? M : N - 1);
    std::memcpy(dst, src, length);
    dst[length] = '\0';
}

} // namespace

void CopyDebugSettings(const CoreSettings& s, DebugSettingsBlocks* blocks) {
    DebugSettings0& b0 = blocks->block0;
    b0.value117 = s.h2297477296;

    DebugSettings1& b1 = blocks->block1;
    b1.flag66 = s.h992222976;
    b1.flag67 = s.h1298708521;
    b1.value68 = s.h2819484351;
    // This position lies where setting 69 lies in the record; it carries that
    // setting so none is lost.
    b1.value69 = s.h1434093493;
    b1.value70 = s.h2648094951;
    b1.value71 = s.h1735393667;
    b1.value72 = s.h711146025;
    b1.flag73 = s.h4130971273;
    CopyString(b1.logDirectory, s.logDirectory);
    CopyString(b1.usageLogFileName, s.usageLogFileName);
    b1.flag76 = s.h108678897;
    CopyString(b1.logDirectory2, s.logDirectory2);
    b1.value78 = s.h3935065997;
    b1.flag79 = s.h994885254;
    b1.flag80 = s.h56171164;
    b1.flag81 = s.h2790249778;
    b1.flag82 = s.h1496719512;
    CopyString(b1.text83, s.h980561148);
    CopyString(b1.text84, s.h4023873719);
    b1.flag85 = s.h954971216;

    DebugSettings2& b2 = blocks->block2;
    CopyString(b2.gpuProfilerDirectory, s.gpuProfilerDirectory);
    b2.value89 = s.h67505173;
    b2.value90 = s.h1057983384;
    b2.flag91 = s.h227092562;
    CopyString(b2.text92, s.h2394313408);
    b2.flag93 = s.h3789667260;
    b2.flag94 = s.h73055401;
    b2.flag95 = s.h1108935575;
    b2.value96 = s.h488491816;
    b2.value97 = s.h1470127834;
    b2.value98 = s.h4079831619;
    const uint64_t pairs[6][2] = {{s.h3889856847, s.h3452947205}, {s.h335977725, s.h370224511},
                                  {s.h3938888961, s.h3300751059}, {s.h2231837202, s.h2802864628},
                                  {s.h3031574181, s.h3602601607}, {s.h2960701126, s.h2859343864}};
    // Copies the whole 6 by 2 table, so the local array must keep the shape of b2.pairs.
    std::memcpy(b2.pairs, pairs, sizeof(pairs));
    b2.value111 = s.h2376630876;
    b2.value112 = s.h1929772047;
    b2.gpuProfilerFlags = s.gpuProfilerFlags;
    CopyString(b2.text115, s.h4239435699);
    b2.value114 = s.h3435305474;
    b2.value113 = s.h1397779569;

    DebugSettings3& b3 = blocks->block3;
    CopyString(b3.logDirectory3, s.logDirectory3);
    b3.flag120 = s.h3296449564;
    b3.value121 = s.h202615826;
    b3.lastValue = s.lastValue;
}

} // namespace Platform
