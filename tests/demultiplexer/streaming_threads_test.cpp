// The streaming run's stages on threads of their own: a thread that cannot be started ends the
// run with its message.
#include <gtest/gtest.h>

#include <string>

#include "demultiplexer/streaming_run.h"
#include "no_threads.h"
#include "sortaplex_run.h"
#include "test_support.h"
#include "toolkit/console.h"

namespace {

using namespace demultiplexer;

TEST(StreamingRunDeathTest, AStageThatCannotStartEndsTheRunWithItsMessage) {
  using sortaplex_run::data;
  test_support::TempDir out;
  Settings settings;
  settings.forward_index_file = data("run") + "/forward_index.txt";
  settings.reverse_index_file = data("run") + "/reverse_index.txt";
  settings.sample_file = data("run") + "/samples.txt";
  settings.primer_file = data("run") + "/primers.txt";
  settings.r1_file = data("run/R1.fastq");
  settings.r2_file = data("run/R2.fastq");
  settings.out_dir = out.path().string();
  settings.threads = 2;
  EXPECT_EXIT(
      {
        const test_support::NoThreads no_threads;
        run_streaming(settings, toolkit::quiet_console());
      },
      testing::ExitedWithCode(1),
      "^ERROR: Can not create thread. return code from pthread_create\\(\\) is [0-9]+\n$");
}

}  // namespace
