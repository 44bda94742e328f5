// The table of values by key that learning a document and judging its split words fill.
#include "conversion/base/keyed_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace parafold {
namespace {

// Held against std::map as it grows from nothing through many doublings, with keys that collide
// in every slot count (multiples of a large power of two) among others; and, where it is capped,
// it keeps what it has and refuses only new keys.
TEST(KeyedTable, KeepsEveryValueAsItGrowsAndRefusesOnlyNewKeysWhenFull) {
  KeyedTable<std::uint32_t> table;
  std::map<std::uint64_t, std::uint32_t> plain;
  for (std::uint64_t i = 1; i <= 20000; ++i) {
    const std::uint64_t key = i % 3 == 0 ? i << 32 : i * 0x9E3779B97F4A7C15ull | 1;
    *table.Insert(key) += static_cast<std::uint32_t>(i);
    plain[key] += static_cast<std::uint32_t>(i);
    if (i % 7 == 0) ++*table.Insert(key), ++plain[key];  // an existing key: the same value
  }
  ASSERT_EQ(table.size(), plain.size());
  for (const auto& [key, value] : plain) {
    ASSERT_NE(table.Find(key), nullptr) << key;
    EXPECT_EQ(*table.Find(key), value) << key;
  }
  EXPECT_EQ(table.Find(12345), nullptr);
  std::size_t visited = 0;
  table.ForEach([&](std::uint64_t key, std::uint32_t value) {
    ++visited;
    EXPECT_EQ(plain.at(key), value);
  });
  EXPECT_EQ(visited, plain.size());

  KeyedTable<int> capped(128);  // three quarters of 128 slots
  for (std::uint64_t key = 1; key <= 96; ++key) ASSERT_NE(capped.Insert(key), nullptr) << key;
  EXPECT_EQ(capped.Insert(97), nullptr);
  EXPECT_NE(capped.Insert(5), nullptr);
  EXPECT_EQ(capped.size(), 96u);
}

}  // namespace
}  // namespace parafold
