/*
 * Each thread runs its task through run_here, which records the first exception in failure_ and
 * cancels the group; wait joins the threads before it rethrows on the caller.
 */
#include "toolkit/parallel.h"

namespace toolkit {

std::error_code TaskGroup::start(std::function<void()> task) {
  try {
    threads_.emplace_back([this, task = std::move(task)] { run_here(task); });
  } catch (const std::system_error& error) {
    return error.code();
  }
  return {};
}

void TaskGroup::run_here(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    if (failure_.capture()) cancel();
  }
}

void TaskGroup::cancel() {
  // The exchange lets one caller through, so a failing task and stop cannot both run cancel_.
  if (!cancelled_.exchange(true) && cancel_) cancel_();
}

void TaskGroup::join() {
  for (std::thread& thread : threads_) thread.join();
  // Emptied so that a later stop, as in the destructor, returns without cancelling.
  threads_.clear();
}

void TaskGroup::stop() {
  if (threads_.empty()) return;
  cancel();
  join();
}

void TaskGroup::wait() {
  join();
  failure_.rethrow();
}

void run_pipeline(const std::vector<std::function<void()>>& stages,
                  const std::function<void()>& cancel) {
  TaskGroup group(cancel);
  for (const std::function<void()>& stage : stages) {
    if (std::error_code error = group.start(stage)) {
      group.stop();
      group.wait();  // a stage that failed before comes first
      throw std::system_error(error);
    }
  }
  group.wait();
}

}  // namespace toolkit
