// Output bytes gathered in blocks of one size, shared by the buffers of every file, and
// appended to their files on threads of their own, so that the thread filling the buffers does
// not wait for the system to take the bytes. The blocks are made as needed up to a bound and
// reused once written, so that filling a buffer allocates nothing. The buffers of one file
// always go to the same thread, which writes them in the order they were handed over. With
// gzip, each buffer handed over becomes one gzip member appended to its file, compressed on the
// writing thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/page_area.h"
#include "toolkit/parallel.h"

namespace demultiplexer {

struct OutputBlock {
  char* data = nullptr;
  std::size_t size = 0;         // bytes in use
  OutputBlock* next = nullptr;  // in a chain, or in the free blocks
};

// A file's buffer: its blocks in order.
struct BlockChain {
  OutputBlock* first = nullptr;
  OutputBlock* last = nullptr;
  std::size_t bytes = 0;
  bool empty() const { return first == nullptr; }
};

class FileFlusher {
 public:
  // `threads` writing threads and at most `max_blocks` blocks (one at least) of `block_bytes`;
  // `gzip` compresses what they write.
  FileFlusher(int threads, std::size_t block_bytes, std::size_t max_blocks, bool gzip = false);
  ~FileFlusher();
  FileFlusher(const FileFlusher&) = delete;
  FileFlusher& operator=(const FileFlusher&) = delete;

  std::size_t block_bytes() const { return block_bytes_; }
  // An empty block: a free one, or a new one while the bound allows; null when every block
  // holds bytes. `running_low` tells whether all blocks are made, fewer than a quarter of
  // them are free and none is being written.
  OutputBlock* try_block(bool& running_low);
  // Waits for a block that is being written to come back empty; null when none is.
  OutputBlock* wait_block();
  // Hands `chain` over to be appended to the file at `path` (which must outlive the writing) by
  // the thread of file number `file`, and empties it. A file that cannot be opened again or
  // written ends the run.
  void append(std::size_t file, const std::string& path, BlockChain& chain);
  // Waits until every chain handed over is written.
  void drain();
  // After drain() and the last block: each writing thread gives a part of the blocks' memory
  // back to the system, so that the pages go on several threads at once while the run ends
  // (the destructor waits for them).
  void give_back_memory();

 private:
  // A chain to append to the file at `path`, or without a path, memory to give back.
  struct Job {
    const std::string* path = nullptr;
    OutputBlock* first = nullptr;
    char* memory = nullptr;
    std::size_t memory_bytes = 0;
  };
  using Lane = toolkit::BoundedQueue<Job>;
  void write(Lane& lane);
  void give_back(OutputBlock* first);
  // A block off the free ones, or null; with mutex_ held.
  OutputBlock* take_free();
  // Ends every wait; a writing thread's failure is then rethrown to the waiting one.
  void cancel();
  void rethrow_failure();

  const std::size_t block_bytes_;
  const std::size_t max_blocks_;
  const bool gzip_;
  // The blocks' bytes, one after the other: mapped at once, a page given by the system the first
  // time a block in it is used, so that a run holds only the blocks it has needed.
  const toolkit::PageArea bytes_;
  const std::unique_ptr<OutputBlock[]> blocks_;
  std::size_t made_ = 0;         // blocks in use so far: the first made_ of blocks_
  OutputBlock* free_ = nullptr;  // the blocks written and given back
  std::size_t free_count_ = 0;
  std::size_t pending_ = 0;  // chains handed over and not written yet
  bool cancelled_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  toolkit::TaskGroup writers_{[this] { cancel(); }};  // one per lane; last, so stopped first
};

}  // namespace demultiplexer
