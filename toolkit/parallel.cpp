/*
 * Runs tasks on threads and carries a captured exception to the thread that waits. A failing task
 * can trigger the cancel hook, and joining comes before rethrowing. Pipelines build on this, with
 * an optional extra task on the calling thread.
 */
#include "toolkit/parallel.h"

#include <time.h>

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
  // An exception leaving a thread's function would terminate the process.
  try {
    task();
  } catch (...) {
    if (failure_.capture()) cancel();
  }
}

void TaskGroup::cancel() {
  // The exchange lets one caller through, so tasks failing together run the hook once.
  if (!cancelled_.exchange(true) && cancel_) cancel_();
}

void TaskGroup::join() {
  for (std::thread& thread : threads_) thread.join();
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

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void start_needed(TaskGroup& group, std::function<void()> task,
                  const std::function<void(std::error_code)>& fail) {
  const std::error_code error = group.start(std::move(task));
  if (!error) return;
  group.stop();
  // The threads are already joined; a task's captured exception leaves here, ahead of the start
  // error.
  group.wait();
  if (fail) fail(error);
  throw ThreadStartFailure(error);
}

void run_pipeline(const std::vector<std::function<void()>>& stages,
                  const std::function<void()>& cancel, const std::function<void()>& on_caller) {
  TaskGroup group(cancel);
  for (const std::function<void()>& stage : stages) start_needed(group, stage);
  if (on_caller) group.run_here(on_caller);
  group.wait();
}

}  // namespace toolkit
