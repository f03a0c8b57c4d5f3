// The open-addressing table against std::unordered_map on random keys: the same keys are
// found, the same ones are new, and the values stay with their keys through every doubling,
// with a good hash and with one that sends most keys to the same few homes.
#include "toolkit/probe_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <unordered_map>

namespace {

struct Slot {
  std::uint64_t key = 0;
  std::uint64_t value = 0;
  bool used = false;
  bool empty() const { return !used; }
};

TEST(ProbeTable, AgreesWithUnorderedMap) {
  const struct {
    const char* why;
    std::size_t least_slots;
    std::uint64_t key_range;  // keys drawn from [0, key_range): repeats are common
    std::function<std::size_t(std::uint64_t)> home;
  } cases[] = {
      {"good hash, doubling from one slot", 1, 3000,
       [](std::uint64_t key) { return std::hash<std::uint64_t>{}(key)*0x9E3779B97F4A7C15ull; }},
      {"good hash, large first table", 1024, 50000,
       [](std::uint64_t key) { return std::hash<std::uint64_t>{}(key)*0x9E3779B97F4A7C15ull; }},
      {"seven homes: long probes that wrap around", 4, 2000,
       [](std::uint64_t key) { return static_cast<std::size_t>(key % 7) * 1000003; }},
      {"home past every size", 2, 5000, [](std::uint64_t key) { return ~key; }},
  };
  std::mt19937_64 random(26);
  for (const auto& c : cases) {
    toolkit::ProbeTable<Slot> table(c.least_slots);
    std::unordered_map<std::uint64_t, std::uint64_t> reference;
    std::uniform_int_distribution<std::uint64_t> key_of(0, c.key_range - 1);
    auto home_of = [&](const Slot& slot) { return c.home(slot.key); };
    bool found_some = false;
    for (int round = 0; round < 3; ++round) {
      for (int step = 0; step < 20000; ++step) {
        const std::uint64_t key = key_of(random);
        const auto [slot, fresh] = table.find_or_claim(
            c.home(key), [&](const Slot& s) { return s.key == key; }, home_of);
        const auto known = reference.find(key);
        ASSERT_EQ(fresh, known == reference.end()) << c.why << ", key " << key;
        if (fresh) {
          slot = {key, random(), true};
          reference.emplace(key, slot.value);
        } else {
          found_some = true;
          ASSERT_EQ(slot.value, known->second) << c.why << ", key " << key;
        }
        ASSERT_EQ(table.size(), reference.size()) << c.why;
      }
      // Every key is still there with its value, and nothing is claimed by looking.
      for (const auto& [key, value] : reference) {
        const std::uint64_t k = key;
        const auto [slot, fresh] = table.find_or_claim(
            c.home(k), [&](const Slot& s) { return s.key == k; }, home_of);
        ASSERT_FALSE(fresh) << c.why << ", key " << key;
        EXPECT_EQ(slot.value, value) << c.why << ", key " << key;
      }
      EXPECT_EQ(table.size(), reference.size()) << c.why;
      // Emptied, the table starts again from nothing.
      table.clear();
      reference.clear();
      EXPECT_EQ(table.size(), 0U) << c.why;
    }
    EXPECT_TRUE(found_some) << c.why;
  }
}

}  // namespace
