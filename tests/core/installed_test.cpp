// Installing a service: the default, scopes that nest, and a swap while
// other threads call the service.
#include "platform/kernel/installed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Greeter {
  virtual ~Greeter() = default;
  virtual int Id() const = 0;
};

struct FixedGreeter final : Greeter {
  explicit FixedGreeter(int id) : id(id) {}
  int Id() const override { return id; }
  int id;
};

}  // namespace

template <>
Greeter& InstalledDefault<Greeter>() {
  static FixedGreeter real(0);
  return real;
}

namespace {

TEST(InstalledTest, ScopesNestAndPutBackWhatWasThereBefore) {
  EXPECT_EQ(Installed<Greeter>::Current().Id(), 0);
  FixedGreeter outer(1), inner(2);
  {
    Installed<Greeter>::Scope a(outer);
    EXPECT_EQ(Installed<Greeter>::Current().Id(), 1);
    {
      Installed<Greeter>::Scope b(inner);
      EXPECT_EQ(Installed<Greeter>::Current().Id(), 2);
    }
    EXPECT_EQ(Installed<Greeter>::Current().Id(), 1);
  }
  EXPECT_EQ(Installed<Greeter>::Current().Id(), 0);
}

TEST(InstalledTest, SwapReturnsThePreviousAndNullIsTheDefault) {
  FixedGreeter one(1);
  EXPECT_EQ(Installed<Greeter>::Swap(&one), nullptr);
  EXPECT_EQ(Installed<Greeter>::Swap(nullptr), &one);
  EXPECT_EQ(Installed<Greeter>::Current().Id(), 0);
}

// Callers on other threads see either instance, each whole (the sanitizer
// build checks that the swap is a synchronised one).
TEST(InstalledTest, CallersOnOtherThreadsSeeOneInstanceOrTheOther) {
  FixedGreeter installed(7);
  std::atomic<bool> stop{false};
  std::vector<std::thread> callers;
  std::atomic<int> odd{0};
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([&] {
      while (!stop.load()) {
        const int id = Installed<Greeter>::Current().Id();
        if (id != 0 && id != 7) odd.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 1000; ++i) {
    Installed<Greeter>::Scope scope(installed);
  }
  stop = true;
  for (auto& t : callers) t.join();
  EXPECT_EQ(odd.load(), 0);
  EXPECT_EQ(Installed<Greeter>::Current().Id(), 0);
}

}  // namespace
