// The service locator's own rules, with singletons of the test's making:
// provided types only, one object per type, the teardown order by name and
// the latest-made-first rule for what the order does not name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorFlags.h"
#include "ServiceLocator.h"

namespace {

struct First {};
struct Second {};
struct Third {
    explicit Third(int value) : value(value) {}
    int value;
};
struct NeverProvided {};

TEST(ServiceLocatorRules, ProvidedTypesOnlyAndTheTeardownOrderByName) {
    EXPECT_EQ(Core::ServiceLocator::Get<NeverProvided>(), nullptr);

    Core::ServiceLocator::Provide<First>("First");
    Core::ServiceLocator::Provide<Second>("Second");
    Core::ServiceLocator::Provide<Third>("Third", [] { return std::make_unique<Third>(1); });
    // A second provision replaces the factory.
    Core::ServiceLocator::Provide<Third>("Third", [] { return std::make_unique<Third>(2); });
    Core::ServiceLocator::SetTeardownOrder({"Second", "Core::ErrorFlags"});

    First* first = Core::ServiceLocator::Get<First>();
    EXPECT_EQ(Core::ServiceLocator::Get<First>(), first);
    Core::ServiceLocator::GetErrorFlags();
    Core::ServiceLocator::Get<Second>();
    EXPECT_EQ(Core::ServiceLocator::Get<Third>()->value, 2);

    std::vector<std::string> order;
    Core::ServiceLocator::SetTeardownObserver([&](const char* name) { order.push_back(name); });
    Core::ServiceLocator::Teardown();
    Core::ServiceLocator::SetTeardownObserver(nullptr);
    // The named ones in the order's order, then the rest, latest made first.
    EXPECT_EQ(order, (std::vector<std::string>{"Second", "Core::ErrorFlags", "Third", "First"}));
}

} // namespace
