// Transitional: the raw-pointer table whose records carry `UT_hash_handle hh`, kept until its
// users move to toolkit::OrderedTable (toolkit/ordered_table.h); then this folder goes.
//
// An owning wrapper over uthash: a hash table that iterates in insertion order and keeps that
// order when entries are removed. Records carry their own handle and their key (a string held
// by the record, or a fixed-size value member).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

// A failed allocation inside uthash surfaces as std::bad_alloc.
#ifndef uthash_fatal
#define uthash_fatal(message) throw std::bad_alloc()
#endif
#include <uthash.h>

template <class Record>
class OrderedTable {
 public:
  OrderedTable() = default;
  OrderedTable(const OrderedTable&) = delete;
  OrderedTable& operator=(const OrderedTable&) = delete;
  OrderedTable(OrderedTable&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}
  OrderedTable& operator=(OrderedTable&& other) noexcept {
    if (this != &other) {
      clear();
      head_ = std::exchange(other.head_, nullptr);
    }
    return *this;
  }
  ~OrderedTable() { clear(); }

  Record* find(const void* key, std::size_t len) const {
    Record* found = nullptr;
    HASH_FIND(hh, head_, key, len, found);
    return found;
  }
  Record* find(std::string_view key) const { return find(key.data(), key.size()); }
  template <class Value>
  requires std::is_trivially_copyable_v<Value> Record* find_value(const Value& key) const {
    return find(&key, sizeof key);
  }

  // Appends `record`, keyed by the `len` bytes at `key`, which must lie inside the record and
  // stay unchanged while it is in the table. Returns the stored record.
  Record* add(std::unique_ptr<Record> record, const void* key, std::size_t len) {
    Record* raw = record.release();
    HASH_ADD_KEYPTR(hh, head_, key, len, raw);
    return raw;
  }

  // Takes `record` out of the table and hands it back to the caller.
  std::unique_ptr<Record> remove(Record* record) {
    HASH_DELETE(hh, head_, record);
    return std::unique_ptr<Record>(record);
  }

  void clear() {
    Record* item = nullptr;
    Record* tmp = nullptr;
    HASH_ITER(hh, head_, item, tmp) {
      HASH_DELETE(hh, head_, item);
      delete item;
    }
  }

  std::size_t size() const { return head_ ? HASH_COUNT(head_) : 0; }
  bool empty() const { return head_ == nullptr; }
  Record* head() const { return head_; }
  static Record* next(const Record* record) { return static_cast<Record*>(record->hh.next); }

  class iterator {
   public:
    explicit iterator(Record* at) : at_(at) {}
    Record& operator*() const { return *at_; }
    Record* operator->() const { return at_; }
    iterator& operator++() {
      at_ = next(at_);
      return *this;
    }
    bool operator==(const iterator& other) const = default;

   private:
    Record* at_;
  };
  // Removing the current record while iterating is not allowed; use next() before remove().
  iterator begin() const { return iterator(head_); }
  iterator end() const { return iterator(nullptr); }

 private:
  Record* head_ = nullptr;
};
