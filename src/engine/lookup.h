// Looking words up in the vocabulary's tables: a whole table, or an
// end-marked one whose scan stops at its mark.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace engine {

// The item that ends an end-marked table; it is never matched itself.
inline constexpr std::string_view kEndMark = "*";
// The scan of an end-marked table stops at the mark, and in any case after
// this many items.
inline constexpr int kLongestScan = 99;

// The position (1-based) of the first item of `table` whose key equals
// `word`, or 0 when there is none. `keyOf` gives an item's key (the item
// itself by default).
template <typename Table, typename KeyOf = std::identity>
constexpr int positionOf(const Table& table, std::string_view word, KeyOf keyOf = {}) {
  int position = 0;
  for (const auto& item : table) {
    ++position;
    if (std::string_view(std::invoke(keyOf, item)) == word) return position;
  }
  return 0;
}

// Whether `word` is the key of an item of `table`.
template <typename Table, typename KeyOf = std::identity>
constexpr bool contains(const Table& table, std::string_view word, KeyOf keyOf = {}) {
  return positionOf(table, word, keyOf) != 0;
}

// The first item before the end mark of `table` whose key equals `word`, or
// nullptr when the scan reaches the mark (or kLongestScan items) first.
template <typename Table, typename KeyOf = std::identity>
constexpr const typename Table::value_type* findBeforeEndMark(const Table& table,
                                                              std::string_view word,
                                                              KeyOf keyOf = {}) {
  int scanned = 0;
  for (const auto& item : table) {
    std::string_view key = std::invoke(keyOf, item);
    if (key == kEndMark || ++scanned > kLongestScan) break;
    if (key == word) return &item;
  }
  return nullptr;
}

}  // namespace engine
