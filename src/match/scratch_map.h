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
    if ((size_ + 1) * 2 > stamps_.size()) Grow();
    size_t slot = Slot(key, stamps_.size());
    while (stamps_[slot] == generation_) {
      if (keys_[slot] == key) return {values_[places_[slot]], false};
      slot = (slot + 1) & (stamps_.size() - 1);
    }
    stamps_[slot] = generation_;
    keys_[slot] = key;
    places_[slot] = uint32_t(size_);
    if (size_ < values_.size())
      values_[size_] = Value{};
    else
      values_.emplace_back();
    return {values_[size_++], true};
  }
  // The values in the order their keys were added.
  template <typename F>
  void ForEach(F&& f) {
    for (size_t i = 0; i < size_; ++i) f(values_[i]);
  }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // Forgets every key; the arrays stay.
  void Clear() {
    size_ = 0;
    if (++generation_ == 0) {  // the stamps wrapped round: none may look live
      std::fill(stamps_.begin(), stamps_.end(), 0);
      generation_ = 1;
    }
  }

 private:
  // The slots: generation_ in stamps_ marks one in use, with its key and the place of its
  // value. The values lie in the order of insertion, the first size_ of values_.
  std::vector<uint32_t> stamps_;
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> places_;
  std::vector<Value> values_;
  size_t size_ = 0;
  uint32_t generation_ = 1;

  // The first slot to try for key in a table of size slots (a power of two).
  static size_t Slot(uint64_t key, size_t size) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return size_t(key) & (size - 1);
  }
  void Grow() {
    const size_t size = stamps_.empty() ? 64 : stamps_.size() * 2;
    std::vector<uint32_t> stamps(size, 0);
    std::vector<uint64_t> keys(size);
    std::vector<uint32_t> places(size);
    for (size_t old = 0; old < stamps_.size(); ++old) {
      if (stamps_[old] != generation_) continue;
      size_t slot = Slot(keys_[old], size);
      while (stamps[slot] == generation_) slot = (slot + 1) & (size - 1);
      stamps[slot] = generation_;
      keys[slot] = keys_[old];
      places[slot] = places_[old];
    }
    stamps_.swap(stamps);
    keys_.swap(keys);
    places_.swap(places);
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
