// Appends buffers to files on threads of their own, so that the thread filling the buffers does
// not wait for the system to take the bytes. The buffers of one file always go to the same
// thread, which writes them in the order they were handed over.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/parallel.h"

namespace demultiplexer {

// Appends `data` to the file at `path` in one open (symbolic links refused); a file that cannot
// be opened again ends the run.
void append_to_file(const std::string& path, const std::string& data);

class FileFlusher {
 public:
  // `threads` writing threads, with `jobs` buffers in flight at most (handing one over waits
  // while all are in flight).
  FileFlusher(int threads, std::size_t jobs);
  ~FileFlusher();
  FileFlusher(const FileFlusher&) = delete;
  FileFlusher& operator=(const FileFlusher&) = delete;

  // Hands `data` over to be appended to `path` (file number `file` picks the thread); `data`
  // receives an empty string, with the capacity of a buffer written earlier.
  void append(std::size_t file, const std::string& path, std::string& data);
  // Waits until every buffer handed over is written.
  void drain();

 private:
  struct Job {
    std::string path;
    std::string data;
  };
  struct Lane {
    explicit Lane(std::size_t capacity) : queue(capacity) {}
    toolkit::BoundedQueue<Job*> queue;
    std::thread thread;
  };
  void write(Lane& lane);

  std::vector<Job> jobs_;
  toolkit::BoundedQueue<Job*> free_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t pending_ = 0;
};

}  // namespace demultiplexer
