/*
 * Drives the threading helpers of toolkit/parallel.h with real threads and checks three things:
 * results equal the serial ones, items arrive in order, and a failure in one thread reaches the
 * caller while the others are released. Results are mostly gathered in locals captured by
 * reference and read once the helper has returned or the threads are joined. The cancel callbacks
 * close the queues and rings that tasks block on, because a task left waiting could never be
 * joined. The ordered tests share run_ordered, where slots travel from a SlotRing to a worker,
 * through an OrderedStage to the consumer, and back.
 */
#include "toolkit/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <new>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "no_threads.h"

namespace {

TEST(ParallelFor, CoversEveryIndexOnceWithWorkersInRange) {
  // The fixed seed gives the same 200 combinations on each run, so the values printed by a failed
  // comparison can be tried again. count may be 0, and threads may exceed count.
  std::mt19937 rng(1);
  for (int round = 0; round < 200; ++round) {
    const std::size_t count = rng() % 1000;
    const int threads = 1 + static_cast<int>(rng() % 8);
    const std::size_t block = rng() % 50;  // 0 is taken as 1
    // Each index's result computed on the threads, joined, equals the serial computation.
    std::vector<std::uint64_t> joined(count, 0);
    // An index run twice would leave the same value in joined, so the visits are counted as well.
    // The + 7 in the results keeps index 0 from yielding 0, which is also the value of an element
    // never written.
    std::vector<int> visits(count, 0);
    std::atomic<bool> worker_out_of_range{false};
    toolkit::parallel_for(count, threads, block,
                          [&](std::size_t begin, std::size_t end, std::size_t worker) {
                            if (worker >= static_cast<std::size_t>(threads))
                              worker_out_of_range = true;
                            // The elements are written without a lock: blocks must not overlap, so
                            // each element belongs to one worker.
                            for (std::size_t i = begin; i < end; ++i) {
                              joined[i] = i * i + 7;
                              ++visits[i];
                            }
                          });
    std::vector<std::uint64_t> serial(count);
    for (std::size_t i = 0; i < count; ++i) serial[i] = i * i + 7;
    ASSERT_EQ(joined, serial) << count << " " << threads << " " << block;
    ASSERT_TRUE(std::all_of(visits.begin(), visits.end(), [](int v) { return v == 1; }));
    ASSERT_FALSE(worker_out_of_range);
  }
}

TEST(ParallelFor, OneThreadRunsOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  bool elsewhere = false;
  // A plain bool is enough here, as the body is expected to run on the calling thread alone.
  toolkit::parallel_for(100, 1, 7, [&](std::size_t, std::size_t, std::size_t worker) {
    if (std::this_thread::get_id() != caller || worker != 0) elsewhere = true;
  });
  EXPECT_FALSE(elsewhere);
}

TEST(ParallelFor, CarriesTheFirstExceptionBackAndStopsTakingBlocks) {
  for (int threads : {1, 4}) {
    std::atomic<std::size_t> blocks_run{0};
    EXPECT_THROW(
        toolkit::parallel_for(10000, threads, 1,
                              [&](std::size_t begin, std::size_t, std::size_t) {
                                // With a block size of 1, begin is the index itself and blocks_run
                                // counts indices.
                                ++blocks_run;
                                if (begin == 5) throw std::bad_alloc();
                                // Slow blocks: the others cannot finish the whole
                                // range before the failure is seen.
                                if (begin > 5)
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              }),
        std::bad_alloc);
    // The range makes 10000 blocks of one index, so a lower count shows that blocks were left
    // untaken after the throw.
    EXPECT_LT(blocks_run.load(), 10000u) << threads;
  }
}

TEST(ParallelFor, CarriesTheFailingWorkersActivity) {
  // The result is dropped: the call discards what an earlier failure may have left, so the text
  // read in the handler comes from this run.
  toolkit::take_failed_activity();
  try {
    toolkit::parallel_for(64, 4, 1, [](std::size_t begin, std::size_t, std::size_t) {
      // This object is destroyed while the exception unwinds the worker, yet its text must still
      // reach the calling thread, with the two parts joined by a space.
      toolkit::Activity doing("scanning", "block");
      if (begin == 40) throw std::runtime_error("failed");
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error&) {
    EXPECT_EQ(toolkit::take_failed_activity(), "scanning block");
  }
}

TEST(BoundedQueue, HandsItemsOverInOrderAndEndsAfterClose) {
  toolkit::BoundedQueue<int> queue(3);
  std::vector<int> got;
  std::thread consumer([&] {
    int item = 0;
    while (queue.pop(item)) got.push_back(item);
  });
  for (int k = 0; k < 1000; ++k) ASSERT_TRUE(queue.push(k));
  // The consumer's loop ends only when pop returns false, so without this close the join below
  // would wait forever.
  queue.close();
  consumer.join();
  std::vector<int> expected(1000);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(queue.push(1));
}

TEST(RunPipeline, JoinsStagesAndCarriesAFailureThatUnblocksTheOthers) {
  toolkit::BoundedQueue<int> queue(2);
  std::vector<int> got;
  toolkit::run_pipeline({[&] {
                           for (int k = 0; k < 100; ++k) queue.push(k);
                           // On success the producer closes the queue itself, which ends the
                           // consumer's loop; the cancel callback is there for a failing stage.
                           queue.close();
                         },
                         [&] {
                           int item = 0;
                           while (queue.pop(item)) got.push_back(item);
                         }},
                        [&] { queue.close(); });
  EXPECT_EQ(got.size(), 100u);

  // The consumer fails: the producer, blocked on a full queue, is released by the cancel.
  toolkit::BoundedQueue<int> stalled(2);
  EXPECT_THROW(toolkit::run_pipeline({[&] {
                                        for (int k = 0; k < 100000; ++k)
                                          if (!stalled.push(k)) return;
                                      },
                                      [&] {
                                        int item = 0;
                                        stalled.pop(item);
                                        throw std::runtime_error("consumer failed");
                                      }},
                                     [&] { stalled.close(); }),
               std::runtime_error);
}

// Workers that take a slot, then a number, finish in any order; the consumer gets every item in
// number order, through a few reused slots. `fail_at` (if in range) makes that item's worker
// throw, which must also release the consumer waiting for it.
struct Item {
  std::uint64_t number = 0;
  int uses = 0;
};
// Returns the numbers in the order the consumer received them, or lets a worker's exception out
// through run_pipeline. Passing fail_at equal to items makes nothing fail, because numbers from
// items upward return before the comparison with fail_at.
std::vector<std::uint64_t> run_ordered(std::uint64_t items, int workers, std::size_t slots,
                                       std::uint64_t fail_at) {
  toolkit::SlotRing<Item> ring(slots);
  toolkit::OrderedStage<Item*> in_order;
  // The total is given before the stages start, so the consumer knows where to end; with 0 items
  // its first take must already return false.
  in_order.finish(items);
  std::atomic<std::uint64_t> next{0};
  std::vector<std::uint64_t> got;
  std::vector<std::function<void()>> stages;
  for (int w = 0; w < workers; ++w)
    stages.emplace_back([&, w] {
      std::mt19937 random(static_cast<unsigned>(w));
      // The slot is taken before the number. The other way round, with 2 slots, items 1 and 2
      // could fill both while the worker holding number 0 waits for one; the consumer, waiting for
      // 0, would release neither.
      while (Item* item = ring.acquire()) {
        const std::uint64_t number = next.fetch_add(1);
        if (number >= items) {
          // Each worker ends by drawing a number past the end. The slot must go back, since with 3
          // workers and 2 slots the third may still be waiting in acquire and needs one to reach
          // its own end.
          ring.release(item);
          return;
        }
        // The slot is not released and the number is never put, so only the cancel callback can
        // end the waits that depend on them.
        if (number == fail_at) throw std::runtime_error("worker failed");
        // Pauses of 0 to 49 microseconds mix up the order in which workers finish.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
        item->number = number;
        ++item->uses;
        // From here the item belongs to the consumer, which may release it for reuse, so the
        // worker must not touch it again.
        in_order.put(number, item);
      }
    });
  stages.emplace_back([&] {
    Item* item = nullptr;
    while (in_order.take(item)) {
      got.push_back(item->number);
      ring.release(item);
    }
  });
  // Both are cancelled because workers wait on the ring and the consumer on in_order.
  toolkit::run_pipeline(stages, [&] {
    ring.cancel();
    in_order.cancel();
  });
  int uses = 0;
  // Reached only when no stage threw. The counts survive reuse of a slot, so their sum must equal
  // the number of items delivered.
  for (const Item& item : ring.slots()) uses += item.uses;
  EXPECT_EQ(static_cast<std::uint64_t>(uses), got.size());
  return got;
}

TEST(OrderedStage, HandsOnInNumberOrderThroughReusedSlots) {
  // Covers no items at all, one of everything, fewer slots than workers, and more slots than
  // workers.
  for (const auto& [items, workers, slots] : {std::tuple<std::uint64_t, int, std::size_t>{0, 3, 2},
                                              {1, 1, 1},
                                              {500, 4, 3},
                                              {300, 6, 13}}) {
    std::vector<std::uint64_t> expected(items);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(run_ordered(items, workers, slots, items), expected) << items << " " << workers;
  }
}

TEST(OrderedStage, AFailingStageReachesTheCallerAndReleasesTheConsumer) {
  // Item 37 fails in the middle of the run; item 0 fails while the consumer is still waiting for
  // its first item.
  EXPECT_THROW(run_ordered(400, 4, 5, 37), std::runtime_error);
  EXPECT_THROW(run_ordered(400, 4, 5, 0), std::runtime_error);
}

TEST(OrderedStage, CancelReleasesEveryWait) {
  toolkit::OrderedStage<int> in_order;
  toolkit::SlotRing<int> ring(1);
  int* held = ring.acquire();  // the only slot
  ASSERT_NE(held, nullptr);
  in_order.put(1, 1);  // item 0 never comes
  std::atomic<int> released{0};
  {
    toolkit::TaskGroup waiters;
    ASSERT_FALSE(waiters.start([&] {
      int item = 0;
      released += !in_order.take(item);
    }));
    // acquire waits for a free slot, and the only one is held; pop waits for a pushed slot, and
    // none is ever pushed.
    ASSERT_FALSE(waiters.start([&] { released += ring.acquire() == nullptr; }));
    ASSERT_FALSE(waiters.start([&] { released += ring.pop() == nullptr; }));
    // Gives the three tasks time to block, so that the cancels meet real waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    in_order.cancel();
    ring.cancel();
    waiters.wait();
  }
  EXPECT_EQ(released.load(), 3);
  // After close() a consumer takes what is left, then the end.
  toolkit::SlotRing<int> closing(2);
  int* a = closing.acquire();
  ASSERT_TRUE(closing.push(a));
  closing.close();
  EXPECT_EQ(closing.pop(), a);
  EXPECT_EQ(closing.pop(), nullptr);
}

TEST(TaskGroup, RunsBesideTheCallerAndCarriesAFailureWithItsActivity) {
  toolkit::BoundedQueue<int> queue(2);
  long long sum = 0;
  {
    toolkit::TaskGroup group([&] { queue.close(); });
    ASSERT_FALSE(group.start([&] {
      int item = 0;
      while (queue.pop(item)) sum += item;
    }));
    for (int k = 1; k <= 1000; ++k) queue.push(k);  // the caller works while the task runs
    queue.close();
    group.wait();
    EXPECT_FALSE(group.failed());
  }
  // 1 + 2 + ... + 1000 = 1000 * 1001 / 2. Only the task writes sum, and it is read after wait().
  EXPECT_EQ(sum, 500500);

  // The consumer fails: its cancel releases the producer blocked on the full queue, and wait()
  // rethrows the failure with the consumer's activity, once.
  toolkit::take_failed_activity();
  toolkit::BoundedQueue<int> stalled(2);
  toolkit::TaskGroup group([&] { stalled.close(); });
  ASSERT_FALSE(group.start([&] {
    for (int k = 0; k < 100000; ++k)
      if (!stalled.push(k)) return;
  }));
  ASSERT_FALSE(group.start([&] {
    toolkit::Activity doing("merging", "sample 3");
    int item = 0;
    stalled.pop(item);
    throw std::runtime_error("consumer failed");
  }));
  try {
    group.wait();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "consumer failed");
    EXPECT_EQ(toolkit::take_failed_activity(), "merging sample 3");
  }
  EXPECT_TRUE(group.failed());
  // The failure was handed over by the first wait(), so a second one returns normally although
  // failed() stays true.
  EXPECT_NO_THROW(group.wait());
}

TEST(TaskGroup, DestructionCancelsAndJoinsTasksStillRunning) {
  std::atomic<bool> ended{false};
  int cancels = 0;
  {
    // Declared before the group and so destroyed after it: the group's destructor joins tasks that
    // still use the queue.
    toolkit::BoundedQueue<int> queue(1);
    toolkit::TaskGroup group([&] {
      ++cancels;
      queue.close();
    });
    for (int t = 0; t < 3; ++t) {
      ASSERT_FALSE(group.start([&] {
        int item = 0;
        while (queue.pop(item)) {
        }
        ended = true;
      }));
    }
    // Leaving the scope while the tasks wait for items must not hang or outlive the queue.
  }
  EXPECT_TRUE(ended);
  // One cancel serves all three tasks.
  EXPECT_EQ(cancels, 1);

  // A group whose tasks ended by themselves is not cancelled; a failure not waited for is
  // dropped with the group.
  cancels = 0;
  {
    toolkit::TaskGroup group([&] { ++cancels; });
    ASSERT_FALSE(group.start([] {}));
    group.wait();
  }
  EXPECT_EQ(cancels, 0);
  {
    toolkit::TaskGroup group;
    ASSERT_FALSE(group.start([] { throw std::runtime_error("dropped"); }));
  }
}

TEST(TaskGroup, ReportsAThreadThatCannotBeStarted) {
  bool ran = false;
  int cancels = 0;
  std::error_code error;
  {
    const test_support::NoThreads no_threads;
    toolkit::TaskGroup group([&] { ++cancels; });
    error = group.start([&] { ran = true; });
    group.wait();
  }
  // No error and a task that ran mean the thread was created after all, so there is no failure to
  // check.
  if (!error && ran) GTEST_SKIP() << "thread creation could not be made to fail here";
  EXPECT_TRUE(error);
  EXPECT_FALSE(ran);
  EXPECT_EQ(cancels, 0);

  // A needed thread that cannot start ends the run: the tasks started before are cancelled and
  // waited for before `fail` hears of it.
  {
    toolkit::BoundedQueue<int> never(1);
    std::atomic<bool> first_ended{false};
    toolkit::TaskGroup group([&] { never.close(); });
    toolkit::start_needed(group, [&] {
      int item = 0;
      never.pop(item);
      first_ended = true;
    });
    std::error_code heard;
    // Made only now, because the first task needs a real thread.
    const test_support::NoThreads no_threads;
    EXPECT_THROW(toolkit::start_needed(
                     group, [] {},
                     [&](std::error_code e) {
                       heard = e;
                       // Checked inside the callback to prove the order: the first task could
                       // leave pop only through the cancel, and it must have ended before this
                       // call.
                       EXPECT_TRUE(first_ended.load());
                     }),
                 std::system_error);
    EXPECT_EQ(heard, error);
  }

  // run_pipeline throws the system's error.
  try {
    const test_support::NoThreads no_threads;
    toolkit::run_pipeline({[] {}, [] {}}, nullptr);
    FAIL() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), error);
  }
}

}  // namespace
