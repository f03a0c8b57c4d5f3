#include "toolkit/per_thread.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

struct Counter {
  int uses = 0;
};

// Each thread gets an object of its own on its first get() and the same one after; find()
// makes none.
TEST(PerThread, GivesEachThreadItsOwnObject) {
  constexpr int threads = 4;
  std::vector<Counter*> found_before(threads), first(threads), second(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      found_before[t] = toolkit::PerThread<Counter>::find();
      first[t] = &toolkit::PerThread<Counter>::get();
      ++first[t]->uses;
      second[t] = toolkit::PerThread<Counter>::find();
    });
  for (std::thread& t : pool) t.join();
  std::set<Counter*> distinct(first.begin(), first.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    EXPECT_EQ(found_before[t], nullptr);
    EXPECT_EQ(second[t], first[t]);
    EXPECT_EQ(first[t]->uses, 1);  // kept after its thread ended
  }
}

}  // namespace
