// A hash map for state that lives while one address is matched, reused for the next one:
// open addressing in flat arrays, emptied in constant time (a new generation), so the
// memory of a large address is kept for the next instead of freed and asked for again.
// Iteration follows the order of insertion. Internal to src/match.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace norvik::match {

template <typename Value>
class ScratchMap {
 public:
  // The value of key and whether it was added now (then value-initialised). The reference
  // holds until the next Emplace.
  std::pair<Value&, bool> Emplace(uint64_t key) {
    if ((live_.size() + 1) * 2 > stamps_.size()) Grow();
    size_t slot = Slot(key);
    while (stamps_[slot] == generation_) {
      if (keys_[slot] == key) return {values_[slot], false};
      slot = (slot + 1) & (stamps_.size() - 1);
    }
    stamps_[slot] = generation_;
    keys_[slot] = key;
    values_[slot] = Value{};
    live_.push_back(uint32_t(slot));
    return {values_[slot], true};
  }
  // The values in the order their keys were added.
  template <typename F>
  void ForEach(F&& f) {
    for (uint32_t slot : live_) f(values_[slot]);
  }
  size_t Size() const { return live_.size(); }
  bool Empty() const { return live_.empty(); }
  // Forgets every key; the arrays stay.
  void Clear() {
    live_.clear();
    if (++generation_ == 0) {  // the stamps wrapped round: none may look live
      std::fill(stamps_.begin(), stamps_.end(), 0);
      generation_ = 1;
    }
  }

 private:
  std::vector<uint32_t> stamps_;  // generation_ marks a slot in use
  std::vector<uint64_t> keys_;
  std::vector<Value> values_;
  std::vector<uint32_t> live_;  // slots in use, in the order of insertion
  uint32_t generation_ = 1;

  size_t Slot(uint64_t key) const {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return size_t(key) & (stamps_.size() - 1);
  }
  void Grow() {
    const size_t size = stamps_.empty() ? 64 : stamps_.size() * 2;
    std::vector<uint32_t> stamps(size, 0);
    std::vector<uint64_t> keys(size);
    std::vector<Value> values(size);
    std::vector<uint32_t> live;
    live.reserve(live_.size());
    stamps_.swap(stamps);
    keys_.swap(keys);
    values_.swap(values);
    for (uint32_t old : live_) {
      size_t slot = Slot(keys[old]);
      while (stamps_[slot] == generation_) slot = (slot + 1) & (size - 1);
      stamps_[slot] = generation_;
      keys_[slot] = keys[old];
      values_[slot] = std::move(values[old]);
      live.push_back(uint32_t(slot));
    }
    live_.swap(live);
  }
};

// Objects of one kind kept per thread for reuse: Take gives one (new or used, as Clear
// left it), and the holder gives it back when it ends.
template <typename T>
class ScratchPool {
 public:
  class Lease {
   public:
    explicit Lease(std::unique_ptr<T> item) : item_(std::move(item)) {}
    Lease(Lease&&) = default;
    ~Lease() {
      if (!item_) return;
      item_->Clear();
      Items().push_back(std::move(item_));
    }
    T& operator*() const { return *item_; }
    T* operator->() const { return item_.get(); }

   private:
    std::unique_ptr<T> item_;
  };
  static Lease Take() {
    auto& items = Items();
    if (items.empty()) return Lease(std::make_unique<T>());
    std::unique_ptr<T> item = std::move(items.back());
    items.pop_back();
    return Lease(std::move(item));
  }

 private:
  static std::vector<std::unique_ptr<T>>& Items() {
    thread_local std::vector<std::unique_ptr<T>> items;
    return items;
  }
};

}  // namespace norvik::match
