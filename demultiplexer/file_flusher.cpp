/*
 * Appends chains of fixed-size memory blocks to output files on writer threads and recycles the
 * blocks. A caller takes blocks from try_block or wait_block, fills and links them, and hands the
 * chain to append, which queues it on a lane; the lane's writer writes it out and returns its
 * blocks to the free list. A file maps to one lane, so its chains are queued there in the order
 * appended. pending_ counts the chains queued or being written, and drain waits for it to reach
 * zero.
 */
#include "demultiplexer/file_flusher.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "toolkit/fatal.h"
#include "toolkit/gzip_members.h"

namespace demultiplexer {

namespace {

// Blocks written by one system call.
constexpr int blocks_per_write = 64;

[[noreturn]] void write_failed(const std::string& path, int error) {
  toolkit::dief(1, "Can not write output file %s: %s\n", path.c_str(), std::strerror(error));
}

int open_to_append(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const int error = errno;
    toolkit::dief(1, "Can not open output file %s again for writing: %s\n", path.c_str(),
                  std::strerror(error));
  }
  return fd;
}

void close_written(const std::string& path, int fd) {
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) write_failed(path, errno);
}

// Appends the chain's bytes to the file at `path` in one open, refusing a symbolic link there.
void append_chain(const std::string& path, const OutputBlock* block) {
  const int fd = open_to_append(path);
  iovec parts[blocks_per_write];
  while (block) {
    int count = 0;
    for (; block && count < blocks_per_write; block = block->next, ++count)
      parts[count] = {block->data, block->size};
    // A short write leaves the rest of the parts to the next call.
    for (iovec* part = parts; count > 0;) {
      const ssize_t n = ::writev(fd, part, count);
      if (n < 0) {
        if (errno == EINTR) continue;
        write_failed(path, errno);
      }
      // Steps over what was written: with parts of 100 and 50 bytes and n = 120, the first part is
      // dropped and the second is left with 30 bytes starting at offset 20.
      for (auto left = static_cast<std::size_t>(n); left > 0;) {
        const std::size_t taken = std::min(left, part->iov_len);
        part->iov_base = static_cast<char*>(part->iov_base) + taken;
        part->iov_len -= taken;
        left -= taken;
        if (part->iov_len == 0) {
          ++part;
          --count;
        }
      }
    }
  }
  close_written(path, fd);
}

// Appends the chain's bytes to the file at `path` as one gzip member, in one open.
void append_member(const std::string& path, const OutputBlock* block, toolkit::GzipMembers& gzip) {
  const int fd = open_to_append(path);
  try {
    // The last argument is true for the final block only, which ends the member. A file appended
    // to several times holds several members in a row, which is still valid gzip.
    for (; block; block = block->next)
      if (const int error = gzip.add(fd, block->data, block->size, block->next == nullptr))
        write_failed(path, error);
  } catch (const std::runtime_error& e) {
    toolkit::dief(1, "Can not write output file %s: %s\n", path.c_str(), e.what());
  }
  close_written(path, fd);
}

}  // namespace

FileFlusher::FileFlusher(int threads, std::size_t block_bytes, std::size_t max_blocks, bool gzip)
    : block_bytes_(std::max<std::size_t>(1, block_bytes)),
      max_blocks_(std::max<std::size_t>(1, max_blocks)),
      gzip_(gzip),
      bytes_(max_blocks_ * block_bytes_),
      blocks_(std::make_unique_for_overwrite<OutputBlock[]>(max_blocks_)) {
  const std::size_t count = static_cast<std::size_t>(std::max(1, threads));
  // A lane never holds more chains than there are blocks.
  for (std::size_t k = 0; k < count; ++k) lanes_.push_back(std::make_unique<Lane>(max_blocks_));
  // The lambdas refer to elements of lanes_, so the vector is filled before the first writer
  // starts and must not grow later.
  for (const std::unique_ptr<Lane>& lane : lanes_)
    toolkit::start_needed(
        writers_, [this, &lane] { write(*lane); },
        [](std::error_code error) {
          toolkit::dief(1, "Can not start output threads: %s\n", error.message().c_str());
        });
}

FileFlusher::~FileFlusher() { writers_.stop(); }

void FileFlusher::cancel() {
  for (const std::unique_ptr<Lane>& lane : lanes_) lane->close();
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the mutex, so a thread in wait_block or drain cannot miss it between testing its
  // condition and going to sleep.
  cancelled_ = true;
  changed_.notify_all();
}

void FileFlusher::rethrow_failure() {
  // Without a failed writer this returns, so after a plain cancel drain can end with chains still
  // pending.
  if (!writers_.failed()) return;
  writers_.stop();
  writers_.wait();
}

OutputBlock* FileFlusher::try_block(bool& running_low) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Low means that all blocks are made, under a quarter are free and no queued chain will return
  // more, so the caller has to append something. With 64 blocks, 15 free is low and 16 is not.
  running_low = made_ == max_blocks_ && free_count_ < max_blocks_ / 4 && pending_ == 0;
  if (OutputBlock* block = take_free()) return block;
  if (made_ == max_blocks_) return nullptr;
  // Blocks are set up on first use, and only when none is free to reuse; block k owns the bytes
  // from k * block_bytes_ on.
  OutputBlock* block = &blocks_[made_];
  *block = OutputBlock{bytes_.data() + made_ * block_bytes_, 0, nullptr};
  ++made_;
  return block;
}

OutputBlock* FileFlusher::wait_block() {
  std::unique_lock<std::mutex> lock(mutex_);
  // With nothing pending no block can come back, so the wait ends and the result may be null: the
  // caller must then append chains of its own first.
  changed_.wait(lock, [&] { return free_ != nullptr || pending_ == 0 || cancelled_; });
  if (cancelled_) {
    lock.unlock();
    rethrow_failure();
  }
  return take_free();
}

OutputBlock* FileFlusher::take_free() {
  OutputBlock* block = free_;
  if (block) {
    --free_count_;
    free_ = block->next;
    // Unlinked, or a chain ending in this block would run on into the free list.
    block->next = nullptr;
  }
  return block;
}

void FileFlusher::append(std::size_t file, const std::string& path, BlockChain& chain) {
  if (chain.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the push, as the writer may finish the chain and lower pending_ at once.
    ++pending_;
  }
  // Only the address of the path is queued, so the string must live until the chain is written.
  lanes_[file % lanes_.size()]->push(Job{&path, chain.first});
  chain = BlockChain();
}

void FileFlusher::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return pending_ == 0 || cancelled_; });
  if (cancelled_) {
    lock.unlock();
    rethrow_failure();
  }
}

void FileFlusher::give_back_memory() {
  std::size_t used = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    used = made_ * block_bytes_;
  }
  // Rounded up to share the release among the lanes: 10 bytes on 4 lanes go as 3, 3, 3 and 1.
  // These jobs are not in pending_, so drain does not wait for them.
  const std::size_t part = (used + lanes_.size() - 1) / lanes_.size();
  for (std::size_t k = 0; k < lanes_.size() && k * part < used; ++k)
    lanes_[k]->push(
        Job{nullptr, nullptr, bytes_.data() + k * part, std::min(part, used - k * part)});
}

// Takes a non-empty chain, which append ensures. Sizes are reset and the tail is found before
// locking; the whole chain then joins the free list in one step and lowers pending_ by one,
// however many blocks it has.
void FileFlusher::give_back(OutputBlock* first) {
  OutputBlock* last = first;
  std::size_t count = 0;
  for (OutputBlock* block = first; block; block = block->next, ++count) {
    block->size = 0;
    last = block;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  free_count_ += count;
  last->next = free_;
  free_ = first;
  --pending_;
  changed_.notify_all();
}

void FileFlusher::write(Lane& lane) {
  // This thread's compressor, made only for gzip output.
  std::unique_ptr<toolkit::GzipMembers> gzip;
  if (gzip_) gzip = std::make_unique<toolkit::GzipMembers>();
  Job job;
  while (lane.pop(job)) {
    // A job without a path comes from give_back_memory and carries a memory range instead of a
    // chain.
    if (!job.path) {
      bytes_.release(job.memory, job.memory_bytes);
      continue;
    }
    if (gzip)
      append_member(*job.path, job.first, *gzip);
    else
      append_chain(*job.path, job.first);
    // Only now may the blocks be refilled, since the write reads straight from their memory.
    give_back(job.first);
  }
}

}  // namespace demultiplexer
