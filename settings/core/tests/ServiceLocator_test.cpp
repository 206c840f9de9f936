// The service locator: one object per accessor, created once under
// contention, and the fixed teardown order; the error flags.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ErrorFlags.h"
#include "ServiceLocator.h"

namespace {

TEST(ServiceLocator, ConcurrentFirstCallsShareOneObject) {
  std::vector<Runtime::VideoRuntime*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = Core::ServiceLocator::GetVideoRuntime(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  Core::ServiceLocator::Teardown();
}

TEST(ServiceLocator, TeardownDeletesInTheFixedOrder) {
  // Create a few in an order unlike the teardown's.
  Core::ServiceLocator::GetMetricsPerfMonitorUI();
  Core::ServiceLocator::GetSocialRuntime();
  Core::ServiceLocator::GetEventManager();
  Core::ServiceLocator::GetLifecycle();
  Core::ServiceLocator::GetErrorFlags();
  Core::ServiceLocator::GetBrandingResources();
  Core::ServiceLocator::GetNewsFeed();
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

TEST(ErrorFlags, SetClearAndBlockingFlags) {
  Core::ErrorFlags flags;
  EXPECT_FALSE(flags.HasAnyBlockingError());
  flags.Set(9);
  EXPECT_FALSE(flags.HasAnyBlockingError());
  EXPECT_TRUE(flags.IsDriverVersionMismatch());
  flags.Set(2);
  flags.Set(2);
  EXPECT_TRUE(flags.HasAnyBlockingError());
  flags.Clear(2);
  flags.Clear(2);
  EXPECT_FALSE(flags.IsSet(2));
  flags.Set(16);
  flags.Set(-1);
  EXPECT_FALSE(flags.IsSet(16));
}

}  // namespace
