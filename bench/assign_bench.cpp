// The assignment stage on a realistic run: 24 loci, 10 x 10 combinatorial dual indexes (100
// samples), 2 x 250 reads of index + M13 tail + locus primer + amplicon in both orientations,
// with sequencing errors and some pairs that belong to no locus. Generated with a fixed seed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "demultiplexer/assignment_threads.h"
#include "demultiplexer/locus_assignment.h"
#include "demultiplexer/query_search.h"
#include "demultiplexer/sample_assignment.h"
#include "toolkit/console.h"
#include "toolkit/search.h"
#include "toolkit/sequence.h"

using toolkit::reverse_seq;
using toolkit::SearchStats;
using toolkit::SearchSubSeq;
using toolkit::SearchSubSeqUnbounded;

using namespace demultiplexer;

namespace {

// Builds one simulated sequencing run from a fixed seed and measures the assignment stage on it in
// three ways. bench_run() makes the run on its first call and keeps it until the program ends, so
// the three benchmarks see the same loci, indexes, samples and pairs. The two that assign work on
// their own copy of the pairs and put it through reset() before each pass, since assignment leaves
// its results in the pairs. The third times single primer searches by three routes.
constexpr std::size_t run_pairs = 200000;
constexpr std::size_t read_length = 250;
constexpr int locus_count = 24;
constexpr int index_count = 10;  // per side

const std::string m13_forward = "TGTAAAACGACGGCCAGT";
const std::string m13_reverse = "CAGGAAACAGCTATGACC";

// Source of every random choice in the run. The one engine hands out numbers in call order, so
// adding, dropping or moving a call changes the data generated after it.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t below(std::uint64_t n) { return engine_() % n; }
  // Keeps the top 53 of 64 bits, as many as a double holds exactly, and scales them into the range
  // from 0 up to but not including 1, so p = 0 never holds and p = 1 always does.
  bool chance(double p) { return static_cast<double>(engine_() >> 11) * 0x1p-53 < p; }
  char base() { return "ACGT"[below(4)]; }
  std::string bases(std::size_t n) {
    std::string s(n, 'A');
    for (char& c : s) c = base();
    return s;
  }
  // Substitutions at `rate` per base, and now and then one inserted or deleted base.
  std::string with_errors(std::string s, double rate) {
    // The offset added to a base's position is 1 to 3, never 0 modulo 4, so a substitution really
    // changes the base: C at 1 with a draw of 2 gives (1 + 1 + 2) % 4 = 0, which is A.
    for (char& c : s)
      if (chance(rate)) c = "ACGT"[(std::string_view("ACGT").find(c) + 1 + below(3)) % 4];
    if (chance(0.05) && s.size() > 40) {
      // Leaves at least ten bases on either side: for 250 bases the position runs from 10 to 239.
      // The string comes back one base shorter or longer.
      const std::size_t at = 10 + below(s.size() - 20);
      if (chance(0.5))
        s.erase(at, 1);
      else
        s.insert(at, 1, base());
    }
    return s;
  }

 private:
  std::mt19937_64 engine_;
};

struct BenchRun {
  LocusList loci;
  IndexList forward;
  IndexList reverse;
  SampleList samples;
  PairList pairs;
};

// The read of one end: spacer, index, tail, primer, amplicon, then the other end's sequences
// reverse-complemented where the read runs through the amplicon; cut to the read length.
std::string end_read(Generator& g, const std::string& index, const std::string& tail,
                     const std::string& primer, const std::string& amplicon,
                     const std::string& far_end) {
  // The far end comes into view only behind a short insert. With no spacer, 18-base primers and a
  // 60-base insert the pieces make 8 + 18 + 18 + 60 + 44 = 148 bases, and 102 random ones follow;
  // with a 259-base insert the cut falls inside the amplicon.
  std::string s = g.bases(g.below(4)) + index + tail + primer + amplicon + far_end;
  if (s.size() < read_length) s += g.bases(read_length - s.size());
  s.resize(read_length);
  return g.with_errors(std::move(s), 0.004);
}

std::string name(char letter, int number) {
  return std::string(1, letter).append(std::to_string(number));
}

const BenchRun& bench_run() {
  static const BenchRun run = [] {
    BenchRun r;
    Generator g(20240611);
    for (int i = 0; i < locus_count; ++i)
      r.loci.push_back({name('L', i + 1), g.bases(18 + g.below(7)), g.bases(18 + g.below(7))});
    for (int i = 0; i < index_count; ++i) {
      r.forward.push_back({name('F', i + 1), g.bases(8)});
      r.reverse.push_back({name('R', i + 1), g.bases(8)});
    }
    for (const Index& f : r.forward)
      for (const Index& v : r.reverse)
        r.samples.push_back({std::string(f.index_name).append("-").append(v.index_name),
                             f.index_name, v.index_name});
    r.pairs.reserve(run_pairs);
    const std::string quality(read_length, 'I');
    for (std::size_t i = 0; i < run_pairs; ++i) {
      std::string r1;
      std::string r2;
      if (g.chance(0.05)) {  // primer dimers, contaminants: no locus
        r1 = g.bases(read_length);
        r2 = g.bases(read_length);
      } else {
        const Locus& locus = r.loci[g.below(r.loci.size())];
        const Index& f = r.forward[g.below(r.forward.size())];
        const Index& v = r.reverse[g.below(r.reverse.size())];
        // 60 to 259 bases, shared by both reads of the pair because they come from the two ends of
        // one molecule; the second read gets it reverse-complemented.
        const std::string insert = g.bases(60 + g.below(200));
        const std::string fwd_full = f.index_seq + m13_forward + locus.forward_primer;
        const std::string rev_full = v.index_seq + m13_reverse + locus.reverse_primer;
        r1 = end_read(g, f.index_seq, m13_forward, locus.forward_primer, insert,
                      reverse_seq(rev_full));
        r2 = end_read(g, v.index_seq, m13_reverse, locus.reverse_primer, reverse_seq(insert),
                      reverse_seq(fwd_full));
        if (g.chance(0.5)) std::swap(r1, r2);
      }
      ReadPair pair;
      pair.read_id = std::string("@M00001:1:000000000-A1B2C:1:1101:").append(std::to_string(i));
      pair.r1.load(std::move(r1), std::string(quality));
      pair.r2.load(std::move(r2), std::string(quality));
      r.pairs.push_back(std::move(pair));
    }
    return r;
  }();
  return run;
}

// Each kept range spans its own string again and the pointers are cleared, so a pair that the next
// pass leaves unassigned cannot show an old result.
void reset(ReadPair& pair) {
  for (ReadText* read : {&pair.r1, &pair.r2}) {
    read->kept_seq = {0, static_cast<int>(read->seq.size())};
    read->kept_qual = {0, static_cast<int>(read->qual.size())};
    read->drop_prefix();
  }
  pair.locus = nullptr;
  pair.orientation = Orientation::None;
  pair.forward_index = nullptr;
  pair.reverse_index = nullptr;
  pair.sample = nullptr;
}

void BM_AssignStage(benchmark::State& state) {
  const BenchRun& run = bench_run();
  const int threads = static_cast<int>(state.range(0));
  PairList pairs = run.pairs;
  long assigned = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (ReadPair& p : pairs) reset(p);
    state.ResumeTiming();
    toolkit::Console& quiet = toolkit::quiet_console();
    // The slices are made anew in each iteration and on the clock, so dividing the pairs and
    // joining the results count towards the stage's time.
    std::vector<ThreadSlice> records = make_thread_slices(
        threads, run.loci, pairs, run.forward, run.reverse, run.samples, 0.95F, 1, quiet);
    run_threads(threads, records, quiet);
    join_thread_slices(threads, records, quiet);
  }
  // Can wait until after the loop: reset() runs at the start of an iteration, so the pairs still
  // hold the last one's results.
  for (const ReadPair& p : pairs) assigned += p.sample != nullptr;
  state.counters["pairs_per_s"] = benchmark::Counter(
      static_cast<double>(pairs.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["sample_assigned"] =
      static_cast<double>(assigned) / static_cast<double>(pairs.size());
}
// Wall-clock time is needed, because the CPU time measured by default is that of the calling
// thread and misses the workers.
BENCHMARK(BM_AssignStage)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// How the searches of the stage are settled: answered by the stage's own bit-parallel bound
// without a call, found verbatim, rejected by SearchSubSeq's edit-distance bound, or aligned.
// Every rejection by either bound is an alignment saved.
void BM_SearchOutcomes(benchmark::State& state) {
  const BenchRun& run = bench_run();
  PairList pairs(run.pairs.begin(), run.pairs.begin() + 50000);
  const LocusAssigner loci(run.loci);
  const SampleAssigner samples(run.forward, run.reverse, run.samples,
                               {1, 0.95F, demultiplexer::IndexSearchSettings::first_passing});
  QueryScratch scratch;
  for (auto _ : state) {
    for (ReadPair& p : pairs) reset(p);
    // Both assigners share this scratch. Clearing its counters here makes the figures below
    // describe one pass over the pairs, however many are run.
    scratch.rejections = 0;
    scratch.search.stats = SearchStats{};
    loci.assign(pairs, scratch);
    samples.assign(pairs, scratch);
  }
  const SearchStats& stats = scratch.search.stats;
  const double filtered = static_cast<double>(scratch.rejections);
  const double n = static_cast<double>(pairs.size());
  const double calls = static_cast<double>(stats.calls);
  const double saved = filtered + static_cast<double>(stats.bound_rejected);
  state.counters["searches_per_pair"] = (calls + filtered) / n;
  state.counters["stage_bound_per_pair"] = filtered / n;
  state.counters["exact_per_pair"] = static_cast<double>(stats.exact) / n;
  state.counters["bound_rejected_per_pair"] = static_cast<double>(stats.bound_rejected) / n;
  state.counters["aligned_per_pair"] = static_cast<double>(stats.aligned) / n;
  // Searches found verbatim are in neither term: 30 stage rejections, 50 bound rejections and 20
  // alignments give 80 / 100 = 0.8.
  state.counters["alignments_saved"] = saved / (saved + static_cast<double>(stats.aligned));
}
BENCHMARK(BM_SearchOutcomes)->Iterations(1)->Unit(benchmark::kMillisecond);

// One failing primer search over a 250-base read, the stage's most common call: through the
// stage's bound (0), SearchSubSeq with its bound (1), and the alignment alone (2).
void BM_FailingPrimerSearch(benchmark::State& state) {
  const BenchRun& run = bench_run();
  const int way = static_cast<int>(state.range(0));
  const std::string_view read = run.pairs[0].r1.sequence();
  // Built before the loop, so that preparing the queries is not timed.
  std::vector<QuerySearch> primers;
  for (const Locus& locus : run.loci) primers.emplace_back(locus.reverse_primer, 2, 0.85F);
  QueryScratch scratch;
  std::size_t k = 0;
  int sink = 0;
  for (auto _ : state) {
    const QuerySearch& primer = primers[k++ % primers.size()];
    // The results are summed into sink, which goes to DoNotOptimize below, so the compiler cannot
    // drop the searches.
    sink += way == 0   ? primer.find(read, scratch)
            : way == 1 ? SearchSubSeq(read, primer.query(), 2, 0.85F, scratch.search)
                       : SearchSubSeqUnbounded(read, primer.query(), 2, 0.85F, scratch.search);
  }
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_FailingPrimerSearch)->ArgName("way")->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
