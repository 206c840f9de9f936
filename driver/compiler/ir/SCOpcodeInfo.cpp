/*
 * Holds the facts that passes look up by opcode number, built once at run time from compact range
 * lists. BuildTable gives each row defaults, derives more from its class code and the two mode
 * lists, then patches single opcodes whose sizes, types or flags differ. The patches must run
 * last, because their assignments overwrite what the class gave. Table keeps the finished array,
 * Rows hands it out, and the queries read it through Row. Source sizes travel as bits, set by
 * SlotFlag4 and SlotFlag8 and read back by SourceSizeFromFlags, so those three must agree on bit
 * positions.
 */
#include "SCOpcodeInfo.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace sc {

namespace {

// Both ends are included, so a lone opcode repeats its number, as in {1, 126, 126}. The list is
// ordered by class and not by opcode, so it cannot be binary searched by opcode.
struct ClassRange {
    uint32_t code;
    uint32_t first;
    uint32_t last;
};

// Class code of every opcode, by runs of opcodes (opcode 310 has none).
constexpr ClassRange kClassRanges[] = {
    {1, 72, 96},    {1, 102, 107},  {1, 126, 126},  {1, 127, 127},  {1, 142, 147},  {2, 97, 101},   {3, 108, 125},
    {4, 140, 140},  {4, 141, 141},  {5, 128, 139},  {6, 71, 71},    {7, 277, 277},  {8, 148, 157},  {9, 158, 171},
    {10, 172, 179}, {11, 180, 187}, {12, 188, 201}, {13, 202, 209}, {14, 210, 217}, {15, 218, 222}, {16, 223, 223},
    {17, 226, 226}, {17, 227, 227}, {18, 225, 225}, {19, 224, 224}, {19, 228, 232}, {20, 233, 233}, {20, 234, 234},
    {21, 270, 270}, {21, 271, 271}, {21, 275, 275}, {21, 282, 294}, {21, 313, 313}, {21, 316, 316}, {21, 321, 321},
    {21, 323, 323}, {21, 324, 324}, {21, 326, 326}, {21, 376, 376}, {22, 278, 278}, {23, 281, 281}, {24, 279, 279},
    {24, 299, 299}, {24, 300, 300}, {24, 437, 437}, {24, 438, 438}, {25, 308, 308}, {26, 272, 272}, {26, 295, 298},
    {26, 320, 320}, {26, 322, 322}, {26, 325, 325}, {27, 267, 267}, {27, 274, 274}, {27, 301, 301}, {27, 302, 302},
    {27, 305, 305}, {27, 312, 312}, {28, 265, 265}, {28, 266, 266}, {28, 273, 273}, {28, 276, 276}, {28, 280, 280},
    {28, 303, 303}, {28, 304, 304}, {28, 306, 306}, {28, 307, 307}, {28, 311, 311}, {28, 314, 314}, {28, 317, 317},
    {28, 327, 327}, {28, 535, 535}, {29, 315, 315}, {30, 318, 318}, {30, 319, 319}, {31, 58, 58},   {31, 59, 59},
    {32, 235, 239}, {33, 240, 242}, {34, 309, 309}, {35, 367, 370}, {36, 371, 371}, {36, 426, 426}, {36, 476, 476},
    {37, 395, 398}, {38, 372, 372}, {38, 477, 477}, {39, 63, 63},   {39, 66, 66},   {39, 332, 332}, {39, 333, 333},
    {39, 336, 336}, {39, 337, 337}, {39, 340, 340}, {39, 343, 343}, {39, 345, 348}, {39, 359, 359}, {39, 365, 365},
    {39, 366, 366}, {39, 375, 375}, {39, 377, 377}, {39, 382, 382}, {39, 383, 383}, {39, 405, 413}, {39, 425, 425},
    {39, 443, 449}, {39, 456, 456}, {39, 460, 463}, {39, 466, 466}, {39, 469, 469}, {39, 473, 475}, {39, 479, 479},
    {39, 484, 484}, {39, 488, 488}, {39, 489, 489}, {39, 495, 495}, {39, 500, 500}, {39, 501, 501}, {39, 504, 504},
    {39, 507, 507}, {40, 60, 60},   {40, 61, 61},   {40, 64, 64},   {40, 65, 65},   {40, 67, 70},   {40, 328, 331},
    {40, 334, 334}, {40, 335, 335}, {40, 338, 338}, {40, 339, 339}, {40, 341, 341}, {40, 342, 342}, {40, 349, 354},
    {40, 360, 363}, {40, 393, 393}, {40, 394, 394}, {40, 400, 403}, {40, 427, 436}, {40, 439, 442}, {40, 450, 455},
    {40, 458, 458}, {40, 459, 459}, {40, 464, 464}, {40, 465, 465}, {40, 467, 467}, {40, 468, 468}, {40, 470, 472},
    {40, 491, 494}, {40, 502, 502}, {40, 503, 503}, {40, 505, 505}, {40, 506, 506}, {41, 62, 62},   {41, 355, 358},
    {41, 384, 392}, {41, 483, 483}, {41, 487, 487}, {42, 414, 423}, {42, 481, 481}, {42, 482, 482}, {42, 499, 499},
    {43, 344, 344}, {43, 364, 364}, {43, 404, 404}, {44, 373, 373}, {44, 374, 374}, {44, 378, 381}, {45, 399, 399},
    {45, 424, 424}, {45, 457, 457}, {45, 478, 478}, {45, 480, 480}, {45, 485, 485}, {45, 486, 486}, {45, 490, 490},
    {45, 496, 498}, {46, 243, 256}, {47, 257, 264}, {48, 508, 519}, {49, 520, 531}, {50, 0, 9},     {50, 268, 268},
    {50, 269, 269}, {51, 10, 36},   {52, 37, 57},   {53, 549, 552}, {54, 720, 726}, {54, 877, 877}, {55, 823, 823},
    {55, 825, 825}, {56, 532, 532}, {56, 533, 533}, {56, 561, 561}, {56, 562, 562}, {56, 565, 565}, {56, 566, 566},
    {56, 568, 570}, {56, 575, 577}, {56, 580, 582}, {56, 610, 616}, {56, 621, 644}, {56, 653, 657}, {56, 674, 674},
    {56, 684, 699}, {56, 704, 719}, {56, 731, 735}, {56, 793, 793}, {56, 820, 822}, {56, 824, 824}, {56, 826, 826},
    {56, 848, 848}, {56, 849, 849}, {56, 915, 922}, {56, 925, 933}, {56, 938, 951}, {56, 968, 968}, {56, 969, 969},
    {56, 971, 973}, {57, 538, 540}, {57, 545, 545}, {57, 553, 553}, {57, 556, 556}, {57, 559, 559}, {57, 563, 563},
    {57, 564, 564}, {57, 658, 662}, {57, 669, 673}, {57, 675, 675}, {57, 678, 683}, {57, 727, 727}, {57, 737, 737},
    {57, 741, 741}, {57, 745, 745}, {57, 748, 748}, {57, 750, 752}, {57, 783, 783}, {57, 784, 784}, {57, 787, 787},
    {57, 788, 788}, {57, 790, 790}, {57, 806, 806}, {57, 807, 807}, {57, 810, 810}, {57, 811, 811}, {57, 813, 819},
    {57, 831, 831}, {57, 832, 832}, {57, 835, 835}, {57, 837, 840}, {57, 845, 847}, {57, 851, 851}, {57, 913, 913},
    {57, 953, 956}, {57, 960, 962}, {57, 965, 965}, {57, 967, 967}, {57, 998, 998}, {58, 536, 536}, {58, 952, 952},
    {58, 958, 958}, {59, 609, 609}, {60, 753, 756}, {61, 923, 923}, {62, 996, 996}, {63, 534, 534}, {63, 544, 544},
    {63, 547, 547}, {63, 548, 548}, {63, 554, 554}, {63, 571, 573}, {63, 617, 620}, {63, 645, 645}, {63, 663, 666},
    {63, 700, 703}, {63, 730, 730}, {63, 739, 739}, {63, 743, 743}, {63, 757, 763}, {63, 765, 768}, {63, 771, 775},
    {63, 777, 782}, {63, 794, 805}, {63, 827, 830}, {63, 850, 850}, {63, 852, 852}, {63, 853, 853}, {63, 855, 855},
    {63, 914, 914}, {63, 934, 937}, {63, 997, 997}, {64, 769, 769}, {64, 770, 770}, {65, 856, 876}, {65, 878, 912},
    {66, 667, 667}, {66, 668, 668}, {67, 924, 924}, {68, 537, 537}, {68, 541, 543}, {68, 546, 546}, {68, 555, 555},
    {68, 557, 557}, {68, 558, 558}, {68, 560, 560}, {68, 567, 567}, {68, 574, 574}, {68, 578, 578}, {68, 579, 579},
    {68, 646, 652}, {68, 728, 728}, {68, 729, 729}, {68, 736, 736}, {68, 738, 738}, {68, 740, 740}, {68, 742, 742},
    {68, 744, 744}, {68, 746, 746}, {68, 747, 747}, {68, 749, 749}, {68, 785, 785}, {68, 786, 786}, {68, 789, 789},
    {68, 791, 791}, {68, 792, 792}, {68, 808, 808}, {68, 809, 809}, {68, 812, 812}, {68, 833, 833}, {68, 834, 834},
    {68, 836, 836}, {68, 841, 844}, {68, 854, 854}, {68, 957, 957}, {68, 959, 959}, {68, 963, 963}, {68, 964, 964},
    {68, 966, 966}, {68, 970, 970}, {69, 676, 676}, {69, 677, 677}, {69, 764, 764}, {69, 776, 776}, {70, 583, 608},
    {71, 974, 980}, {71, 992, 995}, {72, 981, 991},
};

// Same inclusive bounds as ClassRange but with no value attached: being in the list is the whole
// message, as opcode 540 is through {539, 541}.
struct Range {
    uint32_t first;
    uint32_t last;
};

// Opcodes whose row carries the round-mode flag.
constexpr Range kRoundMode[] = {
    {539, 541}, {550, 550}, {552, 552}, {621, 623}, {625, 627}, {634, 634}, {636, 636}, {641, 641},
    {645, 645}, {657, 657}, {663, 668}, {676, 677}, {700, 711}, {721, 729}, {750, 752}, {754, 754},
    {756, 758}, {765, 766}, {769, 770}, {830, 833}, {840, 840}, {858, 858}, {874, 874}, {877, 877},
    {881, 881}, {883, 883}, {897, 897}, {954, 955}, {961, 962},
};

// Opcodes whose row carries the IEEE-mode flag.
constexpr Range kIeeeMode[] = {{783, 785}, {806, 808}, {885, 885}, {892, 892}};

// Double-precision operations: 8-byte float sources and result.
constexpr uint32_t kDoubleOps[] = {541, 661, 702, 706, 785, 808, 833, 951};

// The flag speaks of slots 0 and 1. Opcode 536 is listed although it has a third source, because
// that one is the carry-in and keeps its place. Subtractions such as 492 and 959 are absent.
constexpr uint32_t kCommutative[] = {60,  64,  65,  67,  69,  70,  329, 330, 331, 338, 435, 436, 439, 440, 467,
                                     505, 536, 537, 538, 539, 540, 541, 542, 543, 545, 553, 700, 701, 702, 751,
                                     754, 757, 758, 760, 761, 766, 772, 773, 784, 787, 790, 807, 810, 813, 831,
                                     832, 833, 834, 836, 838, 839, 840, 842, 844, 845, 846, 851, 998};

// The bit that says a slot reads 4 bytes. The positions are uneven, since slots differ in how many
// size bits they have, and each must equal the size-4 entry of the same slot in
// SourceSizeFromFlags. SlotFlag4(2) is bit 20. The slot must be 0 to 7, the length of the list.
constexpr uint64_t SlotFlag4(uint32_t slot) {
    constexpr uint32_t bits[] = {5, 13, 20, 28, 33, 36, 38, 40};
    return 1ull << bits[slot];
}

// The same for 8 bytes. The slot must be 0 to 3, as the later slots have no such bit.
constexpr uint64_t SlotFlag8(uint32_t slot) {
    constexpr uint32_t bits[] = {6, 14, 22, 29};
    return 1ull << bits[slot];
}

constexpr bool InRanges(const Range* ranges, std::size_t n, uint32_t op) {
    for (std::size_t i = 0; i < n; ++i)
        if (op >= ranges[i].first && op <= ranges[i].last) return true;
    return false;
}

// Classes whose rows start with 4-byte sources. Opcode 545 is in class 57 and gets them; the phi,
// opcode 311, is in class 28 and does not.
constexpr bool IsAluClass(uint32_t code) { return (code >= 39 && code <= 42) || (code >= 53 && code <= 72); }
// The conditional branch, opcode 291, falls in class 21 through the run 282 to 294 and so counts
// as a block end; the phi in class 28 does not.
constexpr bool IsBlockEndClass(uint32_t code) { return code == 21 || code == 24 || code == 43; }

std::array<SCOpcodeRow, SCOpcodeInfo::kOpcodeCount> BuildTable() {
    // The empty braces zero the rows, so a field that nothing below sets reads as untyped, not
    // commutative and without flags.
    std::array<SCOpcodeRow, SCOpcodeInfo::kOpcodeCount> rows{};
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op) {
        SCOpcodeRow& r = rows[op];
        r.opcode = op;
        r.latency = 4;
        // "No counterpart" is 310 and not 0, because 0 is a real opcode; readers must compare with
        // kNoOpcode.
        r.counterpart = SCOpcodeInfo::kNoOpcode;
        r.resultSize = 4;
        // There is no early exit, so if two runs overlapped, the later one in the list would win.
        // Opcode 310 matches no run and keeps class 0, which neither class test accepts.
        for (const ClassRange& c : kClassRanges)
            if (op >= c.first && op <= c.last) r.classCode = c.code;
        r.blockEndClass = IsBlockEndClass(r.classCode) ? 1 : 0;
        // A starting assumption, not a count of sources: the one-source opcode 849 also gets bits
        // for slots 1 and 2. An opcode with other widths needs a patch further down.
        if (IsAluClass(r.classCode)) r.srcSizeFlags = SlotFlag4(0) | SlotFlag4(1) | SlotFlag4(2);
        // Both mode lists also type the row as float and set fpModeFlag, which therefore means "in
        // either list". Width is not decided here: 541 becomes float at this point and 8 bytes
        // wide only in the kDoubleOps loop.
        if (InRanges(kRoundMode, std::size(kRoundMode), op)) {
            r.roundModeFlag = 1;
            r.fpModeFlag = 1;
            r.srcTypeClass = SCOpcodeInfo::TypeFloat;
            r.resultTypeClass = SCOpcodeInfo::TypeFloat;
        }
        if (InRanges(kIeeeMode, std::size(kIeeeMode), op)) {
            r.ieeeModeFlag = 1;
            r.fpModeFlag = 1;
            r.srcTypeClass = SCOpcodeInfo::TypeFloat;
            r.resultTypeClass = SCOpcodeInfo::TypeFloat;
        }
        // Opcode 72, in class 1, gets 16, while opcode 71, in class 6, keeps the 4 set above.
        if (r.classCode >= 1 && r.classCode <= 20 && r.classCode != 6 && r.classCode != 7) r.latency = 16;
    }
    for (uint32_t op : kDoubleOps) {
        rows[op].resultSize = 8;
        // Assigned rather than or-ed: the class left bits 5, 13 and 20 set, and
        // SourceSizeFromFlags tests the 4-byte bits first, so a leftover would make a double
        // source read as 4 bytes.
        rows[op].srcSizeFlags = SlotFlag8(0) | SlotFlag8(1) | SlotFlag8(2);
    }
    for (uint32_t op : kCommutative) rows[op].commutative = 1;

    // The combine and the phi read sources of any size.
    rows[307].srcSizeFlags = 0;
    rows[311].srcSizeFlags = 0;
    // Scalar move of a lane mask.
    rows[63].resultSize = SCOpcodeInfo::kLaneMaskSize;
    rows[63].srcTypeClass = SCOpcodeInfo::TypeLaneMask;
    rows[63].resultTypeClass = SCOpcodeInfo::TypeLaneMask;
    // Bit 7 is the lane-mask entry of slot 0, so the size comes from the caller's laneMaskSize.
    // The assignment also drops the 4-byte defaults of class 39.
    rows[63].srcSizeFlags = 0x80;
    // Scalar moves of one and two dwords.
    rows[447].srcSizeFlags = SlotFlag4(0);
    rows[448].resultSize = 8;
    rows[448].srcSizeFlags = SlotFlag8(0);
    // Bit-wise operations and their scalar counterparts.
    rows[545].counterpart = 330;
    // The links run one way: row 553 names 338, but row 338 still holds kNoOpcode.
    rows[553].counterpart = 338;
    rows[553].srcSizeFlags = SlotFlag4(0) | SlotFlag4(1);
    rows[559].counterpart = 341;
    // Bit 8 is the 1-byte entry of slot 1, so the value counts as 4 bytes and the shift count as
    // 1.
    rows[559].srcSizeFlags = SlotFlag4(0) | (1ull << 8);
    rows[836].counterpart = 451;
    // Select: two values and a lane mask.
    rows[609].flagWord = SCOpcodeInfo::FlagCarryIn;
    rows[609].srcSizeFlags = SlotFlag4(0) | SlotFlag4(1) | (1ull << 23);
    // Vector moves of 2, 4 and 8 bytes.
    rows[823].resultSize = 2;
    rows[823].srcSizeFlags = 1ull << 3;
    rows[824].srcSizeFlags = SlotFlag4(0);
    rows[825].resultSize = 8;
    rows[825].srcSizeFlags = SlotFlag8(0);
    // The 64-bit integer operations: the shifts take a 32-bit count, as the
    // double's power-of-two scale takes its exponent.
    for (uint32_t op : {538u, 671u, 680u, 816u, 819u, 847u, 960u}) {
        rows[op].resultSize = 8;
        rows[op].srcSizeFlags = SlotFlag8(0) | SlotFlag8(1);
    }
    for (uint32_t op : {560u, 729u, 742u, 749u}) {
        rows[op].resultSize = 8;
        // For opcode 742, slot 0 gives 8 and slot 1 gives 4. Slot 2 loses its default and gives 0.
        rows[op].srcSizeFlags = SlotFlag8(0) | SlotFlag4(1);
    }
    // The conversions between singles and doubles.
    rows[625].srcSizeFlags = SlotFlag8(0);
    // This one widens, 4 bytes in and 8 out. Opcode 625 narrows and needs only its source patched,
    // as 4 is already the default result size.
    rows[632].resultSize = 8;
    rows[632].srcSizeFlags = SlotFlag4(0);
    // Byte permute: two values and a selector.
    rows[855].srcSizeFlags = SlotFlag4(0) | SlotFlag4(1) | SlotFlag4(2);
    // Carry-out and carry-in arithmetic.
    for (uint32_t op : {537u, 538u, 953u, 959u, 960u}) rows[op].flagWord |= SCOpcodeInfo::FlagCarryOut;
    for (uint32_t op : {536u, 952u, 958u}) {
        rows[op].flagWord |= SCOpcodeInfo::FlagCarryOut | SCOpcodeInfo::FlagCarryIn;
        // The carry-in is a lane mask in slot 2, marked by bit 23. The default bit 20 has to go,
        // because it is tested earlier and would hide the mask.
        rows[op].srcSizeFlags = SlotFlag4(0) | SlotFlag4(1) | (1ull << 23);
    }
    // Packed 16-bit operations hold two elements per dword.
    for (uint32_t op = 856; op <= 912; ++op)
        if (rows[op].classCode == 65) rows[op].flagWord |= SCOpcodeInfo::FlagPacksTwo;
    // Vector compares write a lane mask.
    for (uint32_t op = 583; op <= 608; ++op) {
        // A marker, 0x0fffffff, and not a byte count, so code that does arithmetic on result sizes
        // has to test for it first.
        rows[op].resultSize = SCOpcodeInfo::kLaneMaskSize;
        rows[op].resultTypeClass = SCOpcodeInfo::TypeLaneMask;
    }
    // The double and 64-bit integer compares read two pairs.
    for (uint32_t op : {590u, 593u, 596u, 602u, 605u, 608u}) rows[op].srcSizeFlags = SlotFlag8(0) | SlotFlag8(1);
    // Wave reductions and scans: the type their operation combines in.
    for (uint32_t op = 974; op <= 995; ++op) {
        // Together the two tests give float for 974-976 and 981-983, signed for 977-980 and
        // 984-987, and unsigned for 988-995. Float is checked first below. Only the result type is
        // set, so FloatSourceWidth still answers 0 for opcode 974.
        const bool isFloat = op <= 976 || (op >= 981 && op <= 983);
        const bool isUnsigned = op >= 988;
        rows[op].resultTypeClass =
            isFloat ? SCOpcodeInfo::TypeFloat : (isUnsigned ? SCOpcodeInfo::TypeUnsigned : SCOpcodeInfo::TypeSigned);
    }
    return rows;
}

const std::array<SCOpcodeRow, SCOpcodeInfo::kOpcodeCount>& Table() {
    // Built by the first call and shared by later ones; the language makes that initialisation
    // happen once even with several threads. The array is not changed afterwards, so row pointers
    // and references stay valid.
    static const std::array<SCOpcodeRow, SCOpcodeInfo::kOpcodeCount> table = BuildTable();
    return table;
}

} // namespace

namespace SCOpcodeInfo {

const SCOpcodeRow* Rows() { return Table().data(); }

// Takes the first entry whose bit is set, so the order inside each list decides when a slot has
// several. Row 609 has bits 5, 13 and 23: slots 0 and 1 give 4, slot 2 gives laneMaskSize, and
// slot 3 gives 0.
int SourceSizeFromFlags(uint64_t flags, uint32_t slot, int laneMaskSize) {
    struct Test {
        int bit;
        int size;
    };
    static const Test kSlot0[] = {{5, 4}, {6, 8}, {1, 12}, {2, 16}, {0, 1}, {3, 2}, {4, 3}, {7, -1}};
    static const Test kSlot1[] = {{13, 4}, {14, 8}, {9, 12}, {10, 16}, {8, 1}, {11, 2}, {12, 3}, {15, -1}};
    static const Test kSlot2[] = {{20, 4}, {22, 8}, {17, 12}, {18, 16}, {16, 1}, {19, 2}, {21, 6}, {23, -1}};
    static const Test kSlot3[] = {{28, 4}, {29, 8}, {25, 12}, {26, 16}, {27, 2}, {24, 1}, {30, -1}};
    // From slot 4 on there is no 8-byte or lane-mask entry, so 4 is the widest size these slots
    // can express.
    static const Test kSlot4[] = {{33, 4}, {32, 2}, {31, 1}};
    static const Test kSlot5[] = {{36, 4}, {35, 2}, {34, 1}};
    static const Test kSlot6[] = {{38, 4}, {37, 1}};
    static const Test kSlot7[] = {{40, 4}, {39, 1}};
    struct SlotTests {
        const Test* tests;
        std::size_t count;
    };
    static const SlotTests kSlots[] = {
        {kSlot0, std::size(kSlot0)}, {kSlot1, std::size(kSlot1)}, {kSlot2, std::size(kSlot2)},
        {kSlot3, std::size(kSlot3)}, {kSlot4, std::size(kSlot4)}, {kSlot5, std::size(kSlot5)},
        {kSlot6, std::size(kSlot6)}, {kSlot7, std::size(kSlot7)},
    };
    if (slot >= 8) return 0;
    for (std::size_t i = 0; i < kSlots[slot].count; ++i) {
        const Test& t = kSlots[slot].tests[i];
        // The constant must be 64 bits wide, as positions run up to 40. A size of -1 marks the
        // lane-mask entry.
        if (flags & (1ull << t.bit)) return t.size < 0 ? laneMaskSize : t.size;
    }
    return 0;
}

// An opcode of 999 or more reads row 310, which is in neither mode list, so the answer is false.
bool HonoursRoundMode(uint32_t opcode) { return Row(opcode).roundModeFlag != 0; }

bool HonoursIeeeMode(uint32_t opcode) { return Row(opcode).ieeeModeFlag != 0; }

} // namespace SCOpcodeInfo

// resultSize covers the whole result, so packed opcode 863 gives 4 / 2 = 2. Compare rows have no
// packing flag and return kLaneMaskSize unchanged.
int ResultElementSize(const SCOpcodeRow& row) {
    int size = row.resultSize;
    if (row.flagWord & SCOpcodeInfo::FlagPacksTwo)
        size /= 2;
    else if (row.flagWord & SCOpcodeInfo::FlagPacksFour)
        size /= 4;
    return size;
}

// Judges by slot 0 alone: 539 gives 4 from its class default, 541 gives 8 from kDoubleOps.
int FloatSourceWidth(uint32_t opcode) {
    const SCOpcodeRow& r = SCOpcodeInfo::Row(opcode);
    if (r.srcTypeClass != SCOpcodeInfo::TypeFloat) return 0;
    // Packing is tested before the size bits because packed rows keep the 4-byte class default.
    // Opcode 881 has bit 5 set, yet each of its elements is 2 bytes wide.
    if ((r.flagWord & SCOpcodeInfo::FlagPacksTwo) || (opcode >= 681 && opcode <= 683)) return 2;
    if (opcode == 616) return 4;
    if (r.srcSizeFlags & (1ull << 5)) return 4;
    if (r.srcSizeFlags & (1ull << 6)) return 8;
    if (r.srcSizeFlags & (1ull << 3)) return 2;
    return 0;
}

} // namespace sc
