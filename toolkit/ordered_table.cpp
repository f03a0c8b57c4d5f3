#include "toolkit/ordered_table.h"

#include <functional>
#include <new>
#include <string_view>

namespace {

std::size_t byte_hash(const void* key, std::size_t length) {
  return std::hash<std::string_view>()(std::string_view(static_cast<const char*>(key), length));
}

}  // namespace

// uthash undoes an add whose allocation failed and calls uthash_nonfatal_oom; add() then
// throws std::bad_alloc with the table intact.
#define HASH_NONFATAL_OOM 1
// Keys of hundreds of bytes (reads) are hashed by the standard library's byte hash, several
// times as fast as uthash's own on them; the table's order is insertion order either way.
#define HASH_FUNCTION(keyptr, keylen, hashv) \
  ((hashv) = static_cast<unsigned>(byte_hash(keyptr, keylen)))
#define uthash_nonfatal_oom(element) (add_failed = true)
#include <uthash.h>

namespace toolkit {

struct OrderedIndex::Node {
  void* record;
  UT_hash_handle hh;
};

OrderedIndex& OrderedIndex::operator=(OrderedIndex&& other) noexcept {
  if (this != &other) {
    this->~OrderedIndex();
    head_ = std::exchange(other.head_, nullptr);
  }
  return *this;
}

OrderedIndex::~OrderedIndex() { clear(nullptr); }

void OrderedIndex::clear(void (*destroy)(void* record)) {
  Node* node = head_;
  // The buckets and the table go first (HASH_CLEAR reads only the head's table pointer); the
  // nodes stay linked in insertion order.
  HASH_CLEAR(hh, head_);
  while (node != nullptr) {
    Node* next = static_cast<Node*>(node->hh.next);
    if (destroy != nullptr) destroy(node->record);
    delete node;
    node = next;
  }
}

void* OrderedIndex::find(const void* key, std::size_t length) const {
  Node* found = nullptr;
  HASH_FIND(hh, head_, key, length, found);
  return found ? found->record : nullptr;
}

void OrderedIndex::add(void* record, const void* key, std::size_t length) {
  Node* node = new Node{record, {}};
  // The uthash_nonfatal_oom macro sets this local by name.
  bool add_failed = false;
  HASH_ADD_KEYPTR(hh, head_, key, length, node);
  if (add_failed) {
    delete node;
    throw std::bad_alloc();
  }
}

void* OrderedIndex::remove(const void* key, std::size_t length) {
  Node* found = nullptr;
  HASH_FIND(hh, head_, key, length, found);
  if (!found) return nullptr;
  void* record = found->record;
  HASH_DELETE(hh, head_, found);
  delete found;
  return record;
}

std::size_t OrderedIndex::size() const { return head_ ? HASH_COUNT(head_) : 0; }

const OrderedIndex::Node* OrderedIndex::next(const Node* node) {
  return static_cast<const Node*>(node->hh.next);
}

void* OrderedIndex::record(const Node* node) { return node->record; }

}  // namespace toolkit
