#include "file_flusher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "output_tree.h"
#include "toolkit/fatal.h"
#include "toolkit/output_file.h"

namespace demultiplexer {

void append_to_file(const std::string& path, const std::string& data) {
  std::unique_ptr<toolkit::OutputFile> out =
      toolkit::OutputFile::open(path, toolkit::OutputFile::Mode::Append, output_links);
  if (!out) {
    int error = errno;
    toolkit::dief(1, "Can not open output file %s again for writing: %s\n", path.c_str(),
                  std::strerror(error));
  }
  out->write(data);
  out->close();
}

FileFlusher::FileFlusher(int threads, std::size_t jobs)
    : jobs_(std::max<std::size_t>(1, jobs)), free_(jobs_.size()) {
  for (Job& job : jobs_) free_.push(&job);
  const std::size_t count = static_cast<std::size_t>(std::max(1, threads));
  for (std::size_t k = 0; k < count; ++k) {
    lanes_.push_back(std::make_unique<Lane>(jobs_.size()));
    Lane& lane = *lanes_.back();
    try {
      lane.thread = std::thread([this, &lane] { write(lane); });
    } catch (const std::system_error& e) {
      toolkit::dief(1, "Can not start output threads: %s\n", e.what());
    }
  }
}

FileFlusher::~FileFlusher() {
  for (auto& lane : lanes_) lane->queue.close();
  for (auto& lane : lanes_)
    if (lane->thread.joinable()) lane->thread.join();
}

void FileFlusher::append(std::size_t file, const std::string& path, std::string& data) {
  Job* job = nullptr;
  free_.pop(job);
  job->path.assign(path);
  job->data.swap(data);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++pending_;
  }
  lanes_[file % lanes_.size()]->queue.push(job);
}

void FileFlusher::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [&] { return pending_ == 0; });
}

void FileFlusher::write(Lane& lane) {
  Job* job = nullptr;
  while (lane.queue.pop(job)) {
    append_to_file(job->path, job->data);
    job->data.clear();
    free_.push(job);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--pending_ == 0) idle_.notify_all();
  }
}

}  // namespace demultiplexer
