/*
 * Checks that a scoped table keeps its chain of values and a hash set in step as scopes open and
 * close. The fixture builds the set in the pass arena, then hands it to the table. Tests insert
 * through the table but look up directly in the set, which shows what PopScope removed or
 * uncovered.
 */
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ScopedValueTable.h"
#include "support/ArenaHashSet.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sc {
namespace {

using Node = ScopedValueTable::ChainNode;

// Values are small integers carried in the pointer; equal integers are the
// same value to the table's users.
int64_t ValueOf(const void* node) { return reinterpret_cast<intptr_t>(static_cast<const Node*>(node)->value); }
int32_t Compare(const void* element, const void* key) { return ValueOf(element) == ValueOf(key) ? 0 : 1; }
int32_t Hash(const void* key) { return static_cast<int32_t>(ValueOf(key) * 7); }

class ScopedValueTableTest : public ::testing::Test {
protected:
    ScopedValueTableTest() : table(h.compiler()) {
        set.Init(&ir::PassArena(h.compiler()), Compare, Hash, 8);
        table.SetHashSet(&set);
    }
    static void* V(intptr_t v) { return reinterpret_cast<void*>(v); }
    Node* Find(intptr_t v) {
        // Compare and Hash read only the value, so a stack node with no link serves as the key.
        Node key{V(v), nullptr};
        return static_cast<Node*>(set.Find(&key));
    }

    // Must stay ahead of the table, whose constructor takes this harness's compiler.
    IRTestHarness h;
    ArenaHashSet set;
    ScopedValueTable table;
};

TEST_F(ScopedValueTableTest, InnerValueShadowsOuterUntilItsScopeCloses) {
    SCBlock* outerBlock = h.cfg().AppendNewBlock();
    SCBlock* innerBlock = h.cfg().AppendNewBlock();
    table.PushScope(outerBlock);
    Node* outer = table.Insert(V(5));
    table.Insert(V(6));
    table.PushScope(innerBlock);
    // The new scope starts an empty chain; the outer 5 and 6 are not on it.
    EXPECT_EQ(table.ChainHead(), nullptr);
    EXPECT_EQ(table.CurrentScope()->block, innerBlock);
    Node* inner = table.Insert(V(5));
    table.Insert(V(9));
    EXPECT_EQ(Find(5), inner);
    // Values 5, 6, 5 and 9: the shadowed outer 5 still counts beside the inner one.
    EXPECT_EQ(set.Count(), 4u);

    table.PopScope();
    EXPECT_EQ(Find(5), outer);
    EXPECT_EQ(Find(9), nullptr);
    EXPECT_NE(Find(6), nullptr);
    EXPECT_EQ(table.CurrentScope()->block, outerBlock);
    EXPECT_EQ(table.ChainHead()->value, V(6));

    table.PopScope();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_EQ(table.CurrentScope(), nullptr);
    EXPECT_EQ(table.ChainHead(), nullptr);
}

TEST_F(ScopedValueTableTest, ScopeOpenedOnAnEmptyChainClosesEmpty) {
    table.PushScope(nullptr);
    EXPECT_EQ(table.CurrentScope()->outerChainHead, nullptr);
    table.PopScope();
    EXPECT_EQ(table.ChainHead(), nullptr);
    EXPECT_EQ(table.CurrentScope(), nullptr);
}

TEST_F(ScopedValueTableTest, ChainListsTheOpenScopesValuesNewestFirst) {
    table.PushScope(nullptr);
    table.Insert(V(1));
    table.Insert(V(2));
    table.Insert(V(3));
    intptr_t expected = 3;
    for (Node* n = table.ChainHead(); n != nullptr; n = n->next) EXPECT_EQ(n->value, V(expected--));
    // Three nodes take expected from 3 to 0, so a chain cut short fails here.
    EXPECT_EQ(expected, 0);
}

} // namespace
} // namespace sc
