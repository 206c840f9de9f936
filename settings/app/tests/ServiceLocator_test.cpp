// The service locator as the application provides it: one object per
// singleton, created once under contention, and the fixed teardown order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ApplicationTables.h"
#include "BrandingResources.h"
#include "ErrorFlags.h"
#include "ServiceLocator.h"
#include "NewsFeed.h"
#include "StandIns.h"

namespace {

TEST(ServiceLocator, ConcurrentFirstCallsShareOneObject) {
    Core::ProvideApplicationSingletons();
    std::vector<Runtime::VideoRuntime*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = Core::ServiceLocator::Get<Runtime::VideoRuntime>(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    Core::ServiceLocator::Teardown();
}

TEST(ServiceLocator, TeardownDeletesInTheFixedOrder) {
    Core::ProvideApplicationSingletons();
    // Create a few in an order unlike the teardown's.
    Core::ServiceLocator::Get<UI_Metrics::MetricsPerfMonitorUI>();
    Core::ServiceLocator::Get<Runtime::SocialRuntime>();
    Core::ServiceLocator::GetEventManager();
    Core::ServiceLocator::GetLifecycle();
    Core::ServiceLocator::GetErrorFlags();
    Core::ServiceLocator::Get<Core::BrandingResources>();
    Core::ServiceLocator::Get<Runtime::NewsFeed>();
    std::vector<std::string> order;
    Core::ServiceLocator::SetTeardownObserver([&](const char* name) { order.push_back(name); });
    Core::ServiceLocator::Teardown();
    Core::ServiceLocator::SetTeardownObserver(nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"Core::BrandingResources", "Core::RegistryConfig", "Core::ErrorFlags",
                                               "Runtime::NewsFeed", "Core::Lifecycle", "Core::EventManager",
                                               "Runtime::SocialRuntime", "UI_Metrics::MetricsPerfMonitorUI"}));
    // A later call makes a new object.
    EXPECT_NE(Core::ServiceLocator::GetErrorFlags(), nullptr);
    Core::ServiceLocator::Teardown();
}

} // namespace
