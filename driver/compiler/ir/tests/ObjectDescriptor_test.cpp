/*
 * Checks how object descriptors are laid out inside a parent and how a tree of them is cloned.
 * Children are placed from the parent's start or from its end, which sets their offsets and grows
 * the parent; positions are then derived from those offsets and the sizes of the ancestors. The
 * later tests insert children by hand to check their order, and clone a root through a map that
 * leads from each source descriptor to its copy. The fixture's harness supplies the graph that
 * creates the descriptors.
 */
#include "IRTestHarness.h"
#include "ObjectDescriptor.h"
#include "support/PointerHashMap.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

class Descriptors : public ::testing::Test {
protected:
    ObjectDescriptor* New(uint64_t size, uint32_t alignment = 4, uint32_t kind = 0) {
        ObjectDescriptor* d = h.cfg().NewObjectDescriptor();
        d->size = size;
        d->alignment = alignment;
        d->classWord = kind;
        return d;
    }
    // Start positions in the order the list holds the children; nothing is sorted here, so a
    // comparison also checks the list's order.
    std::vector<uint64_t> Starts(const ObjectDescriptor* d) {
        std::vector<uint64_t> out;
        for (uint32_t i = 0; i < d->parts.Size(); ++i) out.push_back(d->parts.At(i)->Position());
        return out;
    }

    IRTestHarness h;
};

// The alignment of 12 is no power of two, so rounding with a bit mask would fail: (16 + 11) & ~11
// gives 16, not 24. The parent takes the largest child alignment, but its size stays at the last
// child's end, 24 + 8 = 32, and is not rounded up to 36.
TEST_F(Descriptors, PlacementFromTheStartRoundsUpToAnyAlignment) {
    ObjectDescriptor* root = New(0);
    ObjectDescriptor* a = New(16);
    ObjectDescriptor* b = New(8, 12);
    ObjectDescriptor* list[] = {a, b};
    root->PlaceChildrenFromStart(list, 2);
    EXPECT_EQ(a->offset, 0u);
    EXPECT_EQ(b->offset, 24u) << "16 raised to a multiple of 12";
    EXPECT_EQ(root->size, 32u);
    EXPECT_EQ(root->alignment, 12u);
    root->PlaceChildrenFromStart(nullptr, 0);
    EXPECT_EQ(root->size, 32u) << "an empty list changes nothing";
}

// An offset from the end measures to the child's end, while alignment applies to offset + size.
// For `a`, 6 bytes round up to 8, so its offset is 8 - 6 = 2; `b` begins at distance 8 and reaches
// 12, already a multiple of 4.
TEST_F(Descriptors, PlacementFromTheEndAlignsTheDistanceToTheChildsStart) {
    ObjectDescriptor* root = New(0);
    ObjectDescriptor* a = New(6, 4);
    ObjectDescriptor* b = New(4, 4);
    ObjectDescriptor* list[] = {a, b};
    root->PlaceChildrenFromEnd(0, list, 1);
    EXPECT_EQ(a->offset, 2u);
    EXPECT_TRUE(a->fromEnd);
    EXPECT_GE(root->size, 8u);
    root->PlaceChildrenFromEnd(8, list + 1, 1);
    EXPECT_EQ(b->offset, 8u);
    EXPECT_EQ(root->size, 12u);
    EXPECT_EQ(b->GetOffsetFromRoot(), 0u);
    // The stored offset stays 2 while the parent grows to 12, so the position from the start is
    // worked out from the parent's current size.
    EXPECT_EQ(a->GetOffsetFromRoot(), 12u - 2u - 6u);
    EXPECT_EQ(a->GetEndDistance(), 2u);
    EXPECT_EQ(Starts(root), (std::vector<uint64_t>{0, 4})) << "children walk by start offset";
}

// `pad` fills 0 to 16 and `mid` 16 to 48. `leaf` ends 4 bytes before the end of `mid`, so it
// starts at 20 within it and at 36 from the root.
TEST_F(Descriptors, OffsetsFromTheRootSumTheAncestors) {
    ObjectDescriptor* root = New(0);
    ObjectDescriptor* mid = New(32);
    ObjectDescriptor* leaf = New(8);
    ObjectDescriptor* pad = New(16);
    ObjectDescriptor* first[] = {pad, mid};
    root->PlaceChildrenFromStart(first, 2);
    ObjectDescriptor* inner[] = {leaf};
    mid->PlaceChildrenFromEnd(4, inner, 1);
    EXPECT_EQ(root->GetOffsetFromRoot(), 0u);
    EXPECT_EQ(root->GetEndDistance(), 0u);
    EXPECT_EQ(leaf->GetOffsetFromRoot(), 16u + (32u - 4u - 8u));
    EXPECT_EQ(leaf->GetEndDistance(), 4u + 0u);
}

TEST_F(Descriptors, EqualStartsKeepInsertionOrder) {
    ObjectDescriptor* root = New(64);
    std::vector<ObjectDescriptor*> kids;
    for (uint64_t start : {16u, 0u, 16u, 8u}) {
        ObjectDescriptor* d = New(4);
        // Parent and offset are set before InsertChild, since the insertion place depends on the
        // child's start.
        d->parent = root;
        d->offset = start;
        root->InsertChild(d);
        kids.push_back(d);
    }
    ASSERT_EQ(Starts(root), (std::vector<uint64_t>{0, 8, 16, 16}));
    // Both start at 16; the one inserted first stays in front.
    EXPECT_EQ(root->parts.At(2), kids[0]);
    EXPECT_EQ(root->parts.At(3), kids[2]);
}

TEST_F(Descriptors, ClonesKeepOrderShareScratchArraysAndLinkTheLastPair) {
    ObjectDescriptor* root = New(0);
    // Values a root copy must not take over, set so that the checks below can see them reset.
    root->fromEnd = 1;
    root->offset = 12;
    ObjectDescriptor* a = New(8, 4, 5);
    ObjectDescriptor* b = New(8, 4, 6);
    ObjectDescriptor* c = New(8, 4, 5);
    ObjectDescriptor* list[] = {a, b, c};
    root->PlaceChildrenFromStart(list, 3);
    ScratchGlobalObjectDescriptor* array = h.cfg().NewScratchObjectDescriptor(2, 4);
    ScratchGlobalObjectDescriptor* plainGlobal = h.cfg().NewScratchGlobalObjectDescriptor();
    // Both scratch descriptors become children of the root by hand, giving it five children, of
    // which the copy may hold three.
    for (ObjectDescriptor* s : {static_cast<ObjectDescriptor*>(array), static_cast<ObjectDescriptor*>(plainGlobal)}) {
        s->parent = root;
        s->offset = 24;
        root->InsertChild(s);
    }
    // One map serves all the Clone calls, and the lookups below find each copy by its source.
    PointerHashMap map(&ir::PassArena(h.compiler()));
    ObjectDescriptor* copy = root->Clone(h.compiler(), nullptr, &map);
    EXPECT_NE(copy->id, root->id);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->offset, 0u) << "a clone without a parent is a root";
    EXPECT_FALSE(copy->fromEnd);
    ASSERT_EQ(copy->parts.Size(), 3u) << "scratch descriptors do not join the copy";
    EXPECT_EQ(Starts(copy), (std::vector<uint64_t>{0, 8, 16}));
    EXPECT_EQ(array->Clone(h.compiler(), copy, &map), array) << "a scratch array is shared, same id";
    EXPECT_EQ(plainGlobal->Clone(h.compiler(), copy, &map), nullptr) << "the scratch root is not copied";
    ObjectDescriptor* ca = map.Lookup<ObjectDescriptor>(a);
    ObjectDescriptor* cb = map.Lookup<ObjectDescriptor>(b);
    ObjectDescriptor* cc = map.Lookup<ObjectDescriptor>(c);
    ASSERT_NE(cc, nullptr);
    // Kinds run 5, 6, 5 over `a`, `b` and `c`: the copy of `c` points to the copy of `b`, not to
    // `b` itself, and the copy of `a` stays unlinked.
    EXPECT_EQ(cc->linked, cb) << "only the last kind-5 clone is linked";
    EXPECT_EQ(ca->linked, nullptr);
    EXPECT_EQ(map.Lookup<ObjectDescriptor>(root), copy);
}

} // namespace
