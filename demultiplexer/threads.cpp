/*
 * Create_Thread_Data returns `count` value-initialized entries and ignores its other arguments;
 * the other three functions have empty bodies and leave their arguments untouched.
 */
#include "threads.h"

std::vector<Thread_Data> Create_Thread_Data(int count, const LocusList&, PairList&,
                                            const IndexList&, const IndexList&, const SampleList&,
                                            float, int) {
  return std::vector<Thread_Data>(static_cast<std::size_t>(count));
}
void run_threads(int, std::vector<Thread_Data>&) {}
void thread_fun(Thread_Data&) {}
void Join_Thread_Data(int, std::vector<Thread_Data>&) {}
