#include "toolkit/parallel.h"

namespace toolkit {

void run_pipeline(const std::vector<std::function<void()>>& stages,
                  const std::function<void()>& cancel) {
  FirstFailure failure;
  auto run = [&](const std::function<void()>& stage) {
    try {
      stage();
    } catch (...) {
      if (failure.capture() && cancel) cancel();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(stages.size());
  try {
    for (const std::function<void()>& stage : stages) pool.emplace_back(run, std::cref(stage));
  } catch (...) {
    if (failure.capture() && cancel) cancel();
  }
  for (std::thread& t : pool) t.join();
  failure.rethrow();
}

}  // namespace toolkit
