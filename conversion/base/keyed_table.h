#pragma once

// Values by a 64-bit key that is never 0, in one block of memory that grows with them: open
// addressing, linear probing, no removal. For tables filled as a text is read, where most texts
// need a few slots and some need thousands, and a node allocated for each entry
// (std::unordered_map) cost more than the work the entry saved.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parafold {

template <class Value>
class KeyedTable {
 public:
  // At most `mostSlots` slots (a power of two), three quarters of them filled.
  explicit KeyedTable(std::size_t mostSlots = std::size_t{1} << 30) : mostSlots_(mostSlots) {}

  std::size_t size() const noexcept { return size_; }

  const Value* Find(std::uint64_t key) const noexcept {
    if (keys_.empty()) return nullptr;
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t i = key & mask;; i = (i + 1) & mask) {
      if (keys_[i] == key) return &values_[i];
      if (keys_[i] == 0) return nullptr;
    }
  }
  Value* Find(std::uint64_t key) noexcept {
    return const_cast<Value*>(static_cast<const KeyedTable&>(*this).Find(key));
  }

  // The value of `key`, Value{} where it is new; null where it is new and the table is full.
  Value* Insert(std::uint64_t key) {
    if (Value* value = Find(key)) return value;
    if ((size_ + 1) * 4 > keys_.size() * 3) {
      if (keys_.size() >= mostSlots_) return nullptr;
      Grow(keys_.empty() ? kFewestSlots : 2 * keys_.size());
    }
    ++size_;
    return &Put(key, Value{});
  }

  template <class Visit>
  void ForEach(Visit visit) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] != 0) visit(keys_[i], values_[i]);
    }
  }

 private:
  static constexpr std::size_t kFewestSlots = 64;

  Value& Put(std::uint64_t key, const Value& value) {
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = key & mask;
    while (keys_[i] != 0) i = (i + 1) & mask;
    keys_[i] = key;
    values_[i] = value;
    return values_[i];
  }

  void Grow(std::size_t slots) {
    std::vector<std::uint64_t> keys(slots, 0);
    std::vector<Value> values(slots);
    keys.swap(keys_);
    values.swap(values_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != 0) Put(keys[i], values[i]);
    }
  }

  std::size_t mostSlots_;
  std::vector<std::uint64_t> keys_;  // a power of two of them, or none; 0 where free
  std::vector<Value> values_;
  std::size_t size_ = 0;
};

}  // namespace parafold
