// A hash map for state that lives while one address is matched, reused for the next one:
// open addressing in flat arrays, emptied in constant time (a new generation), so the
// memory of a large address is kept for the next instead of freed and asked for again.
// Iteration follows the order of insertion. Internal to src/match.
#pragma once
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
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(key, slots_.size());
    while (slots_[i].stamp == generation_) {
      if (slots_[i].key == key) return {values_[slots_[i].place], false};
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = Slot{key, generation_, uint32_t(size_)};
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
      for (Slot& slot : slots_) slot.stamp = 0;
      generation_ = 1;
    }
  }

 private:
  // A slot is in use when its stamp is generation_; it holds the key and the place of its
  // value. The values lie in the order of insertion, the first size_ of values_.
  struct Slot {
    uint64_t key = 0;
    uint32_t stamp = 0;
    uint32_t place = 0;
  };
  std::vector<Slot> slots_;
  std::vector<Value> values_;
  size_t size_ = 0;
  uint32_t generation_ = 1;

  // The first slot to try for key in a table of size slots (a power of two).
  static size_t Home(uint64_t key, size_t size) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return size_t(key) & (size - 1);
  }
  void Grow() {
    const size_t size = slots_.empty() ? 64 : slots_.size() * 2;
    std::vector<Slot> slots(size);
    for (const Slot& old : slots_) {
      if (old.stamp != generation_) continue;
      size_t i = Home(old.key, size);
      while (slots[i].stamp == generation_) i = (i + 1) & (size - 1);
      slots[i] = old;
    }
    slots_.swap(slots);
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
