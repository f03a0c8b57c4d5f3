// The one way to run work on threads: indexed blocks that threads take as they go, tasks that
// run beside the caller on threads of their own, and a pipeline of stages joined by bounded
// queues, rings of preallocated slots and ordered stages. An exception on any thread stops the work
// and is rethrown to the caller, with the failing thread's activity (fatal.h) carried along.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/fatal.h"

namespace toolkit {

// The first exception of a group of threads, with the activity it left.
class FirstFailure {
 public:
  // Records the exception being handled unless one was recorded before; true if it was first.
  bool capture() {
    std::string activity = take_failed_activity();
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_) return false;
    error_ = std::current_exception();
    activity_ = std::move(activity);
    failed_.store(true, std::memory_order_relaxed);
    return true;
  }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // Rethrows the recorded exception on the calling thread, if there is one.
  void rethrow() {
    if (!error_) return;
    if (!activity_.empty()) set_failed_activity(std::move(activity_));
    std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  std::mutex mutex_;
  std::exception_ptr error_;
  std::string activity_;
  std::atomic<bool> failed_{false};
};

// A first-in first-out queue of at most `capacity` items between threads. push waits while the
// queue is full; pop waits while it is empty and open. After close(), push refuses new items
// and pop hands out what is left, then reports the end.
template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // False (and the item dropped) when the queue was closed.
  bool push(T item) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [&] { return items_.size() < capacity_ || closed_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }
  // False when the queue is closed and empty.
  bool pop(T& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_empty_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return true;
  }
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    not_full_.notify_all();
    not_empty_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> items_;
  bool closed_ = false;
};

// A ring of preallocated slots handed between stages: a producer takes a free slot, fills it
// and hands it on as full; a consumer takes the full slots in the order they were handed on and
// gives each back once done with it, so that the slots keep their storage from one use to the
// next. After close(), the consumers take what is left, then get null; after cancel(), every
// wait returns null at once.
template <class T>
class SlotRing {
 public:
  explicit SlotRing(std::size_t count)
      : slots_(std::max<std::size_t>(1, count)), free_(slots_.size()), full_(slots_.size()) {
    for (T& slot : slots_) free_.push(&slot);
  }
  SlotRing(const SlotRing&) = delete;
  SlotRing& operator=(const SlotRing&) = delete;

  // A free slot, waiting for one; null once cancelled.
  T* acquire() {
    T* slot = nullptr;
    return free_.pop(slot) ? slot : nullptr;
  }
  // Gives a slot back (never waits: there are no more slots than room).
  void release(T* slot) { free_.push(slot); }
  // Hands a filled slot on; false once cancelled.
  bool push(T* slot) { return full_.push(slot); }
  // The next full slot, waiting for one; null once closed and empty, or cancelled.
  T* pop() {
    T* slot = nullptr;
    return full_.pop(slot) ? slot : nullptr;
  }
  // No more full slots will come.
  void close() { full_.close(); }
  void cancel() {
    free_.close();
    full_.close();
  }
  std::vector<T>& slots() { return slots_; }

 private:
  std::vector<T> slots_;
  BoundedQueue<T*> free_;
  BoundedQueue<T*> full_;
};

// The results of parallel work consumed in sequence-number order, whatever order they are
// finished in: put(n, item) from any thread, take() hands out items 0, 1, 2, ... in turn. The
// number of items in flight is bounded by whoever hands out the numbers (a SlotRing's slots).
template <class T>
class OrderedStage {
 public:
  void put(std::uint64_t number, T item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_.emplace_back(number, std::move(item));
    }
    changed_.notify_all();
  }
  // Item `next` in turn; false once `finish` said there are no more, or after cancel().
  bool take(T& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (cancelled_) return false;
      for (std::size_t i = 0; i < waiting_.size(); ++i) {
        if (waiting_[i].first != next_) continue;
        item = std::move(waiting_[i].second);
        waiting_[i] = std::move(waiting_.back());
        waiting_.pop_back();
        ++next_;
        return true;
      }
      if (count_known_ && next_ >= count_) return false;
      changed_.wait(lock);
    }
  }
  // There are `count` items in all.
  void finish(std::uint64_t count) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      count_ = count;
      count_known_ = true;
    }
    changed_.notify_all();
  }
  // take() returns false, now and later (a stage has failed).
  void cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint64_t, T>> waiting_;  // at most the items in flight
  std::uint64_t next_ = 0;
  std::uint64_t count_ = 0;
  bool count_known_ = false;
  bool cancelled_ = false;
};

// Tasks that run beside the caller, each on a thread of its own, started one at a time while
// the caller goes on with its own work. The first exception of a task is kept, `cancel` runs
// once (on the failing thread), and wait() rethrows it on the caller with the failing task's
// activity. `cancel` should make every task, and every thread waiting on one, return: set a
// stop flag, close the queues. It also runs when the group is stopped or destroyed while tasks
// may still run, so a group that goes out of scope early (an exception on the caller) ends its
// tasks before their data goes. One task is the group of one: a thread of a stream's own.
class TaskGroup {
 public:
  explicit TaskGroup(std::function<void()> cancel = nullptr) : cancel_(std::move(cancel)) {}
  // stop(); a failure nobody waited for is dropped.
  ~TaskGroup() { stop(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts `task` on a new thread. Returns the system's error (and runs nothing) when no thread
  // could be started, so that the caller can do the work itself or end the run; cancel does
  // not run then.
  [[nodiscard]] std::error_code start(std::function<void()> task);
  // Runs `task` on the calling thread as one of the group's: its exception is kept and cancels
  // the group as a task's would.
  void run_here(const std::function<void()>& task);
  // Runs `cancel`, unless it has run before.
  void cancel();
  // When tasks were started since the last wait: cancel(), then waits for them to end; a
  // failure is kept for wait().
  void stop();
  // Waits for every task started to end, then rethrows the first failure, if any (once).
  void wait();
  // Whether a task has failed.
  bool failed() const { return failure_.failed(); }

 private:
  void join();

  std::function<void()> cancel_;
  std::atomic<bool> cancelled_{false};
  FirstFailure failure_;
  std::vector<std::thread> threads_;
};

// The one policy for a thread that cannot be started. A thread that only works ahead of its
// reader (an inflating or parsing thread) may be done without: TaskGroup::start reports the
// system's error and the reader does the work itself. Any other thread is needed, and the run
// ends without it: the tasks started before are cancelled and waited for (a failure of theirs
// comes first), then `fail` is called with the system's error to end the run with the program's
// message, or without one ThreadStartFailure is thrown. parallel_for and run_pipeline follow it.
struct ThreadStartFailure : std::system_error {
  using std::system_error::system_error;
};
void start_needed(TaskGroup& group, std::function<void()> task,
                  const std::function<void(std::error_code)>& fail = nullptr);

// Runs work(begin, end, worker) over [0, count) in blocks of `block` indexes (the last one may
// be shorter), taken in increasing order by `threads` workers as each becomes free; worker is in
// [0, threads) and identifies per-worker scratch. threads <= 1 runs everything on the calling
// thread, which is also worker 0 otherwise. After an exception no new block is started; the
// first exception is rethrown once every worker has stopped.
template <class Work>
void parallel_for(std::size_t count, int threads, std::size_t block, Work&& work) {
  if (block == 0) block = 1;
  const std::size_t blocks = count / block + (count % block != 0);
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(blocks, threads < 1 ? 1 : threads));
  if (workers == 1) {
    for (std::size_t begin = 0; begin < count; begin += block)
      work(begin, std::min(count, begin + block), std::size_t{0});
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  auto run = [&](std::size_t worker) {
    while (!stopped.load(std::memory_order_relaxed)) {
      std::size_t b = next.fetch_add(1, std::memory_order_relaxed);
      if (b >= blocks) return;
      std::size_t begin = b * block;
      work(begin, std::min(count, begin + block), worker);
    }
  };
  TaskGroup group([&] { stopped.store(true, std::memory_order_relaxed); });
  for (std::size_t w = 1; w < workers; ++w) start_needed(group, [&run, w] { run(w); });
  group.run_here([&] { run(0); });
  group.wait();
}

// Processor time of the calling thread so far, in seconds.
double thread_cpu_seconds();

// Runs each stage on a thread of its own, and `on_caller` (if any) on the calling thread
// meanwhile, and waits for all of them. When a stage (or on_caller) throws, `cancel` runs once
// (it should close the queues and end the waits, so that the stages waiting return) and the
// first exception is rethrown after every stage has ended.
void run_pipeline(const std::vector<std::function<void()>>& stages,
                  const std::function<void()>& cancel,
                  const std::function<void()>& on_caller = nullptr);

}  // namespace toolkit
