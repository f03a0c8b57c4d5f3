// The SSR search spread over worker threads: the catalogue is cut into one contiguous run of
// entries per thread, each thread scans its run, and the hit lists are joined in thread order,
// which is catalogue order for any thread count.
#pragma once

#include <cstddef>
#include <vector>

#include "records.h"

namespace genotyper {

// A contiguous run of catalogue entries, iterated in catalogue order.
class CatalogueSlice {
 public:
  CatalogueSlice() = default;
  CatalogueSlice(const Uniq_Seq* first, std::size_t count) : first_(first), count_(count) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  class iterator {
   public:
    iterator(const Uniq_Seq* at, std::size_t left) : at_(at), left_(left) {}
    const Uniq_Seq& operator*() const { return *at_; }
    iterator& operator++() {
      if (--left_ != 0) at_ = Catalogue::next(at_);
      return *this;
    }
    bool operator==(const iterator& other) const { return left_ == other.left_; }

   private:
    const Uniq_Seq* at_;
    std::size_t left_;
  };
  iterator begin() const { return iterator(first_, count_); }
  iterator end() const { return iterator(nullptr, 0); }

 private:
  const Uniq_Seq* first_ = nullptr;
  std::size_t count_ = 0;
};

// One worker's share of the search. Aligned so that workers never write the same cache line.
struct alignas(64) SSR_Thread_Data {
  int thread_id = 0;
  CatalogueSlice reads;
  HitList hits;  // filled by the worker; read only after every worker has been joined
};

// Cuts the catalogue into `nthreads` runs of ceil(N / nthreads) entries (the last runs may be
// shorter or empty) and prints "thread %d has reads %d" for each.
std::vector<SSR_Thread_Data> Create_Thread_Data(int nthreads, const Catalogue& catalogue);
// Starts one worker per entry of `data` and returns when all of them have been joined.
void run_threads(int nthreads, std::vector<SSR_Thread_Data>& data);
// The body of one worker.
void thread_fun(SSR_Thread_Data& entry);
// The SSR hits of every read of the slice, in slice order.
HitList SearchSSRs(const CatalogueSlice& reads);
// The hits of threads 0, 1, ... one behind the other; prints "Join %d results".
HitList Join_SSR_Results(int nthreads, std::vector<SSR_Thread_Data>& data);
void FreeRead(HitList& hits);

}  // namespace genotyper
