/*
 * Checks the variant type that carries property values: conversion from text and numbers, copying,
 * ownership and the string helpers beside it. The conversion tests run tables through ChangeType
 * and compare both the result code and what is left in the target. The ownership test watches a
 * reference count and string addresses while values are assigned, copied and cleared.
 */
#include "nqs/MediaVariant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using MV = MediaVariant;

// Release only counts and deletes nothing, so the object can live on the stack. The count starts
// at 1 for the test's own reference.
struct Counted final : nqs::NQSInterface {
    int32_t refs = 1;
    int32_t Acquire() override { return ++refs; }
    int32_t Release() override { return --refs; }
};

TEST(MediaVariant, TextConversions) {
    struct Case {
        const char* name;
        const char* text; // narrow source
        int32_t kind;
        // 0 means converted and 4 means refused.
        MediaResultCode result;
        int64_t first; // bool, int64 or the pair's first value
        int32_t second = 0; // the pair's second value
    } cases[] = {
        {"hexadecimal", "0x1F", MV::kInt64, 0, 31},
        {"capital X reads as decimal", "0X1F", MV::kInt64, 0, 0},
        {"decimal", "-42", MV::kInt64, 0, -42},
        {"letters", "abc", MV::kInt64, 4, 0},
        {"hexadecimal without digits", "0xZZ", MV::kInt64, 4, 0},
        {"empty to int64", "", MV::kInt64, 4, 0},
        {"TRUE", "TRUE", MV::kBool, 0, 1},
        {"1", "1", MV::kBool, 0, 1},
        {"False", "False", MV::kBool, 0, 0},
        {"0", "0", MV::kBool, 0, 0},
        {"yes is no word of the lists", "yes", MV::kBool, 4, 0},
        {"tRue is no word of the lists", "tRue", MV::kBool, 4, 0},
        {"size", "1920,1080", MV::kSize, 0, 1920, 1080},
        {"rate", "60000,1001", MV::kRate, 0, 60000, 1001},
        {"one number", "1920", MV::kSize, 0, 1920, 0},
        {"no number", "x,1", MV::kSize, 4, 0, 0},
        {"empty to size", "", MV::kSize, 4, 0, 0},
        {"to double is not built", "2.5", MV::kDouble, 4, 0},
    };
    for (const Case& c : cases) {
        // Narrow and wide text must convert alike, so each row runs once for both.
        for (bool wide : {false, true}) {
            MV source, out;
            if (wide) {
                MV::AssignWideString(&source, nqs::FromUtf8(c.text).c_str());
            } else {
                MV::AssignString(&source, c.text);
            }
            EXPECT_EQ(MV::ChangeType(&out, &source, c.kind), c.result) << c.name << (wide ? " (wide)" : "");
            // A target kind that is not supported leaves the output empty.
            if (c.kind == MV::kDouble) {
                EXPECT_EQ(out.kind, MV::kEmpty) << c.name;
                continue;
            }
            // Text that cannot be parsed still gives the output the asked kind, with a zero value:
            // "abc" to int64 returns 4 and leaves an int64 of 0.
            EXPECT_EQ(out.kind, c.kind) << c.name;
            if (c.kind == MV::kBool) {
                EXPECT_EQ(out.boolValue, c.first != 0) << c.name;
            }
            if (c.kind == MV::kInt64) {
                EXPECT_EQ(out.int64Value, c.first) << c.name;
            }
            if (c.kind == MV::kSize || c.kind == MV::kRate) {
                EXPECT_EQ(out.pairValue.first, c.first) << c.name;
                EXPECT_EQ(out.pairValue.second, c.second) << c.name;
            }
        }
    }
}

// Doubles are cut towards zero, so -2.9 gives -2, and values out of range stop at the int64
// limits. Not a number becomes 0 as an integer but true as a bool, since only zero counts as
// false.
TEST(MediaVariant, NumberConversions) {
    struct Case {
        const char* name;
        double value;
        int64_t asInt64;
        bool asBool;
    } cases[] = {
        {"2.9", 2.9, 2, true},
        {"-2.9", -2.9, -2, true},
        {"zero", 0.0, 0, false},
        {"not a number", std::nan(""), 0, true},
        {"beyond int64", 1e300, std::numeric_limits<int64_t>::max(), true},
        {"below int64", -1e300, std::numeric_limits<int64_t>::min(), true},
    };
    for (const Case& c : cases) {
        MV source, out;
        MV::AssignDouble(&source, c.value);
        EXPECT_EQ(MV::ChangeType(&out, &source, MV::kInt64), 0) << c.name;
        EXPECT_EQ(out.int64Value, c.asInt64) << c.name;
        EXPECT_EQ(MV::ChangeType(&out, &source, MV::kBool), 0) << c.name;
        EXPECT_EQ(out.boolValue, c.asBool) << c.name;
    }
    MV empty, flag, out;
    EXPECT_EQ(MV::ChangeType(&out, &empty, MV::kBool), 0);
    EXPECT_FALSE(out.boolValue);
    MV::AssignBool(&flag, true);
    EXPECT_EQ(MV::ChangeType(&out, &flag, MV::kInt64), 0);
    EXPECT_EQ(out.int64Value, 1);
    // The output held the int64 1 from the step before; a refused conversion must not leave that
    // behind.
    EXPECT_EQ(MV::ChangeType(&out, &flag, MV::kSize), 4);
    EXPECT_EQ(out.kind, MV::kEmpty);
}

// With the same object as source and target, the text has to be read before it is replaced. "0x10"
// becomes 16, and converting again to the kind it already has changes nothing.
TEST(MediaVariant, ChangeInPlaceKeepsTheSource) {
    MV v;
    MV::AssignString(&v, "0x10");
    EXPECT_EQ(MV::ChangeType(&v, &v, MV::kInt64), 0);
    EXPECT_EQ(v.kind, MV::kInt64);
    EXPECT_EQ(v.int64Value, 16);
    EXPECT_EQ(MV::ChangeType(&v, &v, MV::kInt64), 0);
    EXPECT_EQ(v.int64Value, 16);
}

TEST(MediaVariant, CopiesOwnTheirStringsAndReferences) {
    Counted object;
    MV a, b;
    EXPECT_EQ(MV::AssignInterface(&a, &object), 0);
    EXPECT_EQ(object.refs, 2);
    EXPECT_EQ(MV::Copy(&b, &a), 0);
    EXPECT_EQ(object.refs, 3);
    // Here b already holds this object: one reference is taken and one dropped, so the count stays
    // at 3. Clearing both variants then brings it back to the test's own 1.
    EXPECT_EQ(MV::AssignInterface(&b, &object), 0);
    EXPECT_EQ(object.refs, 3);
    MV::Clear(&a);
    MV::Clear(&b);
    EXPECT_EQ(object.refs, 1);

    MV::AssignString(&a, "Out_SampleRate");
    EXPECT_EQ(MV::Copy(&b, &a), 0);
    // The copy has a buffer of its own, which is why b can still be read after a is cleared.
    EXPECT_NE(a.stringValue, b.stringValue);
    MV::Clear(&a);
    EXPECT_STREQ(b.stringValue, "Out_SampleRate");
    EXPECT_EQ(MV::Copy(&b, &b), 0);

    // 7 is the answer to a null target or null text.
    EXPECT_EQ(MV::Clear(nullptr), 7);
    EXPECT_EQ(MV::Copy(nullptr, &a), 7);
    EXPECT_EQ(MV::AssignString(&a, nullptr), 7);
    EXPECT_EQ(MV::ChangeType(nullptr, &a, MV::kBool), 7);
    // A kind that Copy does not know is refused with 4. It is set back to empty below, before the
    // variant goes out of scope.
    a.kind = 13;
    EXPECT_EQ(MV::Copy(&b, &a), 4);
    a.kind = MV::kEmpty;
}

TEST(MediaVariant, TextBuffers) {
    char* text = nqs::DuplicateString("framework");
    // The size includes the terminator: 6 leaves five letters and the closing zero. Size 0 frees
    // the text and returns null.
    text = nqs::ResizeString(text, 6);
    EXPECT_STREQ(text, "frame");
    text = nqs::ResizeString(text, 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(nqs::DuplicateString(nullptr), nullptr);
    char16_t* wide = nqs::DuplicateWideString(u"\u00e9t\u00e9");
    EXPECT_EQ(nqs::ToUtf8(wide), "\xc3\xa9t\xc3\xa9");
    nqs::FreeWideString(&wide);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(nqs::ToUtf8(u""), "");
    EXPECT_EQ(nqs::FromUtf8(nullptr), u"");
}

} // namespace
