/*
 * Tests a table that owns its items, finds them by the member named as its key, and iterates in
 * insertion order. Items go in as unique_ptr, find() gives a plain pointer or null, and remove()
 * takes such a pointer and hands ownership back. One test replays random additions and removals on
 * a plain vector and compares the two at the end.
 */
#include "toolkit/ordered_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Named {
  std::string name;
  int value = 0;
};
struct Numbered {
  std::int64_t id = 0;
  std::string text;
};
using ByName = toolkit::OrderedTable<Named, &Named::name>;
using ById = toolkit::OrderedTable<Numbered, &Numbered::id>;

std::vector<std::string> names(const ByName& table) {
  std::vector<std::string> out;
  for (const Named& n : table) out.push_back(n.name);
  return out;
}

TEST(OrderedTable, FindsByStringKeyAndKeepsInsertionOrderAcrossRemovals) {
  ByName table;
  for (const char* n : {"delta", "alpha", "charlie", "bravo"})
    table.add(std::make_unique<Named>(Named{n, static_cast<int>(std::string(n).size())}));
  EXPECT_EQ(table.size(), 4u);
  ASSERT_NE(table.find("charlie"), nullptr);
  EXPECT_EQ(table.find("charlie")->value, 7);
  EXPECT_EQ(table.find("echo"), nullptr);
  // The view covers just the first five letters of "alphabet" and has no terminator there, so the
  // lookup must respect its length.
  EXPECT_EQ(table.find(std::string_view("alphabet", 5))->name, "alpha");

  std::unique_ptr<Named> removed = table.remove(table.find("alpha"));
  EXPECT_EQ(removed->name, "alpha");
  // An item added again after removal goes to the end, not back to its old second place.
  table.add(std::make_unique<Named>(Named{"alpha", 0}));
  EXPECT_EQ(names(table), (std::vector<std::string>{"delta", "charlie", "bravo", "alpha"}));
}

TEST(OrderedTable, FindsByValueKey) {
  ById table;
  // 1 << 40 does not fit in 32 bits; a key cut to that width would become 0.
  for (std::int64_t id : {std::int64_t{5}, std::int64_t{-1}, std::int64_t{1} << 40})
    table.add(std::make_unique<Numbered>(Numbered{id, std::to_string(id)}));
  EXPECT_EQ(table.find(-1)->text, "-1");
  EXPECT_EQ(table.find(1LL << 40)->text, std::to_string(1LL << 40));
  EXPECT_EQ(table.find(6), nullptr);
}

TEST(OrderedTable, AgreesWithAPlainListOnRandomOperations) {
  std::mt19937 rng(3);
  ByName table;
  std::vector<std::string> order;  // the plain reference: insertion order without removed keys
  for (int step = 0; step < 5000; ++step) {
    std::string key = "k" + std::to_string(rng() % 300);
    auto at = std::find(order.begin(), order.end(), key);
    // Keys are added when absent, so the table is not given duplicates here.
    if (at == order.end()) {
      table.add(std::make_unique<Named>(Named{key, step}));
      order.push_back(key);
    } else if (rng() % 2) {
      table.remove(table.find(key));
      order.erase(at);
    }
  }
  EXPECT_EQ(names(table), order);
  EXPECT_EQ(table.size(), order.size());
  ByName moved = std::move(table);
  EXPECT_EQ(names(moved), order);
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

}  // namespace
