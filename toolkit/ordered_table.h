// A hash table of owned records that iterates in insertion order and keeps that order when
// records are removed. Each record carries its key: a string member (looked up by
// std::string_view) or a fixed-size value member, named by a member pointer or by a function
// that returns a std::string_view into the record. The hashing lives in ordered_table.cpp.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace toolkit {

// The untyped core: records are opaque pointers, keys are byte ranges that live inside the
// record. Allocation failure throws std::bad_alloc.
class OrderedIndex {
 public:
  struct Node;
  OrderedIndex() = default;
  OrderedIndex(const OrderedIndex&) = delete;
  OrderedIndex& operator=(const OrderedIndex&) = delete;
  OrderedIndex(OrderedIndex&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}
  OrderedIndex& operator=(OrderedIndex&& other) noexcept;
  ~OrderedIndex();  // frees the index, not the records

  void* find(const void* key, std::size_t length) const;
  void add(void* record, const void* key, std::size_t length);
  // Takes the record with this key out of the index; returns it, or null if there is none.
  void* remove(const void* key, std::size_t length);
  // Empties the index in one pass, handing each record to `destroy` (when given) in insertion
  // order; no key is hashed again.
  void clear(void (*destroy)(void* record));
  std::size_t size() const;
  const Node* first() const { return head_; }
  static const Node* next(const Node* node);
  static void* record(const Node* node);

 private:
  Node* head_ = nullptr;
};

template <class Record, auto Key>
class OrderedTable {
  using KeyResult = std::invoke_result_t<decltype(Key), const Record&>;
  using KeyType = std::remove_cvref_t<KeyResult>;
  static constexpr bool string_key =
      std::is_same_v<KeyType, std::string> || std::is_same_v<KeyType, std::string_view>;
  static_assert(string_key ||
                    (std::is_reference_v<KeyResult> && std::is_trivially_copyable_v<KeyType>),
                "the key is a string or a fixed-size member of the record");

 public:
  // The type a lookup takes: std::string_view for string keys, else the member's type.
  using LookupKey = std::conditional_t<string_key, std::string_view, KeyType>;

  OrderedTable() = default;
  OrderedTable(const OrderedTable&) = delete;
  OrderedTable& operator=(const OrderedTable&) = delete;
  OrderedTable(OrderedTable&&) noexcept = default;
  OrderedTable& operator=(OrderedTable&& other) noexcept {
    if (this != &other) {
      clear();
      index_ = std::move(other.index_);
    }
    return *this;
  }
  ~OrderedTable() { clear(); }

  Record* find(const LookupKey& key) const {
    auto [bytes, length] = lookup_bytes(key);
    return static_cast<Record*>(index_.find(bytes, length));
  }

  // Appends `record` under the key it holds, which must stay unchanged while the record is in
  // the table. The key must not be in the table yet. Returns the stored record.
  Record* add(std::unique_ptr<Record> record) {
    auto [bytes, length] = record_bytes(*record);
    index_.add(record.get(), bytes, length);
    return record.release();
  }

  // Takes `record` out of the table and hands it back to the caller.
  std::unique_ptr<Record> remove(Record* record) {
    auto [bytes, length] = record_bytes(*record);
    return std::unique_ptr<Record>(static_cast<Record*>(index_.remove(bytes, length)));
  }

  void clear() {
    index_.clear([](void* record) { delete static_cast<Record*>(record); });
  }

  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.first() == nullptr; }

  // Iterates the records in insertion order; removing the current record invalidates the
  // iterator (step past it first).
  class iterator {
   public:
    explicit iterator(const OrderedIndex::Node* at) : at_(at) {}
    Record& operator*() const { return *record_of(at_); }
    Record* operator->() const { return record_of(at_); }
    iterator& operator++() {
      at_ = OrderedIndex::next(at_);
      return *this;
    }
    bool operator==(const iterator& other) const = default;

   private:
    const OrderedIndex::Node* at_;
  };
  iterator begin() const { return iterator(index_.first()); }
  iterator end() const { return iterator(nullptr); }

 private:
  static Record* record_of(const OrderedIndex::Node* node) {
    return static_cast<Record*>(OrderedIndex::record(node));
  }
  static std::pair<const void*, std::size_t> lookup_bytes(const LookupKey& key) {
    if constexpr (string_key)
      return {key.data(), key.size()};
    else
      return {&key, sizeof key};
  }
  static std::pair<const void*, std::size_t> record_bytes(const Record& record) {
    if constexpr (string_key) {
      std::string_view key = std::invoke(Key, record);
      return {key.data(), key.size()};
    } else {
      const KeyType& key = std::invoke(Key, record);
      return {&key, sizeof key};
    }
  }

  OrderedIndex index_;
};

}  // namespace toolkit
