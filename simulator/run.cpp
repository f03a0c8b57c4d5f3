/*
 * Fills blocks of read pairs on worker threads and writes them out in block order from a single
 * writer. Each worker builds its own Generator, takes a free Block from the ring, then a block
 * number from a shared counter, and puts the filled block into the ordered stage under that
 * number. The writer takes the blocks from there, appends their bytes to the files, adds their
 * counts to the run's total and gives the slot back to the ring for reuse.
 */
#include "simulator/run.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <memory>
#include <vector>

#include "simulator/pair.h"
#include "simulator/writer.h"
#include "toolkit/output_file.h"
#include "toolkit/parallel.h"

namespace simulator {

namespace {

// The row ends in a newline, and fill inserts the optional columns just before it.
constexpr std::string_view kTruthHeader =
    "pair\tlocus\tsample\torientation\tkind\trepeat_bases\tforward_index_edits\treverse_index_"
    "edits\n";

// Slots of the ring are reused, so a Block still holds an earlier block's data until fill resets
// it.
struct Block {
  Chunk r1, r2, truth;
  std::vector<Chunk> samples;
  RunCounts counts;
};

// The longest 64-bit value has 19 digits and a sign, so 24 characters hold it and to_chars cannot
// run out of room.
void append_number(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Each worker needs its own, because the pair maker, the truth record, the name buffer and the
// compressor are overwritten from pair to pair. The design and settings are held by reference and
// must outlive it.
class Generator {
 public:
  Generator(const Design& design, const Settings& settings)
      : design_(design), settings_(settings), maker_(design, settings) {
    if (settings.gzip) compressor_ = std::make_unique<Compressor>(settings.gzip_level);
  }

  void fill(std::int64_t number, std::int64_t blocks, Block& block) {
    const std::int64_t first = number * kPairsPerBlock;
    // The last block takes what is left: 10000 pairs make 3 blocks, and block 2 covers pairs 8192
    // to 9999.
    const std::int64_t last = number + 1 == blocks ? settings_.pairs : first + kPairsPerBlock;
    block.r1.clear();
    block.r2.clear();
    block.truth.clear();
    const bool per_sample = settings_.sample_fastq;
    block.samples.resize(per_sample ? design_.samples.size() : 0);
    for (Chunk& c : block.samples) c.clear();
    RunCounts& counts = block.counts;
    // The counts start from zero for each block, since the writer adds them to the total as a
    // block's share.
    counts.cell_pairs.assign(design_.cell_weight.size(), 0);
    counts.sample_reads.assign(design_.samples.size(), 0);
    counts.allele_pairs.assign(2 * design_.cell_weight.size(), 0);
    counts.paralog_pairs.assign(2 * design_.cell_weight.size(), 0);
    counts.cell_dimers.assign(design_.cell_weight.size(), 0);
    counts.ssr = counts.dimer = counts.offtarget = counts.paralog = counts.damaged_index = 0;

    // Only block 0 carries the header, as the blocks are joined end to end in the file.
    if (number == 0) {
      block.truth.text.append(kTruthHeader);
      if (settings_.primer_damage > 0)
        block.truth.text.insert(block.truth.text.size() - 1,
                                "\tforward_primer_edits\treverse_primer_edits");
    }
    // The stream is seeded from the run's seed and the block number, so it makes no difference
    // which worker fills the block or when.
    Rng rng(mix_seed(settings_.seed, 0x5000000 + static_cast<std::uint64_t>(number)));
    for (std::int64_t p = first; p < last; ++p) {
      maker_.make(rng, truth_);
      id_.clear();
      id_.push_back('p');
      // Names count from 1 through the whole run, so block 1 begins with p4097. Both reads and the
      // truth row share the name.
      append_number(id_, p + 1);
      append_fastq(block.r1.text, id_, "1:N:0", maker_.r1_seq(), maker_.r1_qual());
      append_fastq(block.r2.text, id_, "2:N:0", maker_.r2_seq(), maker_.r2_qual());
      write_truth(block.truth.text);
      const std::size_t s = static_cast<std::size_t>(truth_.sample);
      // A pair without a locus gets cell 0 just to keep the index valid; the off-target branch
      // below counts into no cell.
      const std::size_t cell =
          truth_.locus < 0 ? 0 : design_.cell(s, static_cast<std::size_t>(truth_.locus));
      // Two entries per cell: allele 1 of cell 5 is entry 11. A negative allele is taken as 0.
      const auto allele = 2 * cell + static_cast<std::size_t>(std::max(0, truth_.allele));
      if (truth_.kind == PairKind::Ssr) {
        ++counts.ssr;
        ++counts.cell_pairs[cell];
        ++counts.allele_pairs[allele];
      } else if (truth_.kind == PairKind::Dimer) {
        ++counts.dimer;
        ++counts.cell_dimers[cell];
      } else if (truth_.kind == PairKind::Paralog) {
        ++counts.paralog;
        ++counts.paralog_pairs[allele];
      } else {
        ++counts.offtarget;
      }
      // Counted on top of the pair's kind, so this number overlaps the four kinds, which by
      // themselves add up to the block's pairs.
      if (truth_.forward_edits || truth_.reverse_edits) ++counts.damaged_index;
      // Off-target pairs and pairs with an empty forward sequence stay out of the sample's reads,
      // so sample_reads can be smaller than the number of pairs made for the sample.
      if (per_sample && truth_.kind != PairKind::OffTarget && !maker_.forward_seq().empty()) {
        append_fastq(block.samples[s].text, id_, "", maker_.forward_seq(), maker_.forward_qual());
        ++counts.sample_reads[s];
      }
    }
    // Null without gzip. The chunks are finished only here, when their text is complete.
    Compressor* c = compressor_.get();
    block.r1.finish(c);
    block.r2.finish(c);
    block.truth.finish(c);
    for (Chunk& chunk : block.samples) chunk.finish(c);
  }

 private:
  // Writes one row whose columns must keep the order of kTruthHeader.
  void write_truth(std::string& out) {
    out.append(id_);
    out.push_back('\t');
    out.append(truth_.locus < 0
                   ? std::string_view("-")
                   : std::string_view(design_.loci[static_cast<std::size_t>(truth_.locus)].name));
    out.push_back('\t');
    out.append(design_.samples[static_cast<std::size_t>(truth_.sample)].name);
    out.append(truth_.rf ? "\tRF\t" : "\tFR\t");
    out.append(kind_name(truth_.kind));
    out.push_back('\t');
    append_number(out, truth_.repeat_bases);
    out.push_back('\t');
    append_number(out, truth_.forward_edits);
    out.push_back('\t');
    append_number(out, truth_.reverse_edits);
    // The same condition adds these two columns to the header; the two places must change
    // together.
    if (settings_.primer_damage > 0) {
      out.push_back('\t');
      append_number(out, truth_.forward_primer_edits);
      out.push_back('\t');
      append_number(out, truth_.reverse_primer_edits);
    }
    out.push_back('\n');
  }

  const Design& design_;
  const Settings& settings_;
  PairMaker maker_;
  PairTruth truth_;
  std::string id_;
  std::unique_ptr<Compressor> compressor_;
};

// Both per-allele vectors have two entries per cell and share a loop. The total must already have
// the sizes of the part, since nothing is resized here.
void add_counts(RunCounts& total, const RunCounts& part) {
  for (std::size_t i = 0; i < part.cell_pairs.size(); ++i)
    total.cell_pairs[i] += part.cell_pairs[i];
  for (std::size_t i = 0; i < part.sample_reads.size(); ++i)
    total.sample_reads[i] += part.sample_reads[i];
  for (std::size_t i = 0; i < part.allele_pairs.size(); ++i) {
    total.allele_pairs[i] += part.allele_pairs[i];
    total.paralog_pairs[i] += part.paralog_pairs[i];
  }
  for (std::size_t i = 0; i < part.cell_dimers.size(); ++i)
    total.cell_dimers[i] += part.cell_dimers[i];
  total.paralog += part.paralog;
  total.ssr += part.ssr;
  total.dimer += part.dimer;
  total.offtarget += part.offtarget;
  total.damaged_index += part.damaged_index;
}

}  // namespace

RunCounts generate_run(const Design& design, const Settings& settings, const RunPaths& paths) {
  // Rounds up: 4096 pairs give 1 block, 4097 give 2.
  const std::int64_t blocks = (settings.pairs + kPairsPerBlock - 1) / kPairsPerBlock;
  const int threads = settings.threads;
  // A worker takes a slot before its block number, so the block due next is always held by
  // a worker that is filling it.
  toolkit::SlotRing<Block> ring(static_cast<std::size_t>(2 * threads + 1));
  toolkit::OrderedStage<Block*> in_order;
  // The number of blocks is known before any worker starts, so the end is set here and no worker
  // has to announce it.
  in_order.finish(static_cast<std::uint64_t>(blocks));
  std::atomic<std::int64_t> next{0};  // the next block a worker takes

  std::unique_ptr<toolkit::OutputFile> r1 = create_file(paths.r1);
  std::unique_ptr<toolkit::OutputFile> r2 = create_file(paths.r2);
  std::unique_ptr<toolkit::OutputFile> truth = create_file(paths.truth_pairs);
  // Creates every sample's file up front; the writer later reopens them for appending, one at a
  // time, so many samples do not need as many open files.
  for (const std::string& path : paths.sample_fastq) create_file(path)->close();

  auto work = [&] {
    Generator generator(design, settings);
    while (Block* block = ring.acquire()) {
      // Gives each block number to exactly one worker. The counter runs past the last block, by
      // one for each worker that finds no work left.
      const std::int64_t number = next.fetch_add(1);
      if (number >= blocks) {
        // The slot was taken before the number, so it goes back unused, free for another worker
        // that waits for one.
        ring.release(block);
        return;
      }
      generator.fill(number, blocks, *block);
      in_order.put(static_cast<std::uint64_t>(number), block);
    }
  };

  RunCounts total;
  // Sized as in fill, because add_counts indexes the total by the part's sizes.
  total.cell_pairs.assign(design.cell_weight.size(), 0);
  total.sample_reads.assign(design.samples.size(), 0);
  total.allele_pairs.assign(2 * design.cell_weight.size(), 0);
  total.paralog_pairs.assign(2 * design.cell_weight.size(), 0);
  total.cell_dimers.assign(design.cell_weight.size(), 0);
  // Writes the blocks in their order as the workers finish them.
  auto write = [&] {
    Block* block = nullptr;
    while (in_order.take(block)) {
      r1->write(block->r1.bytes(settings.gzip));
      r2->write(block->r2.bytes(settings.gzip));
      truth->write(block->truth.bytes(settings.gzip));
      for (std::size_t s = 0; s < block->samples.size(); ++s) {
        // Saves opening the file of a sample that has no reads in this block.
        if (block->samples[s].text.empty()) continue;
        std::unique_ptr<toolkit::OutputFile> f = append_file(paths.sample_fastq[s]);
        f->write(block->samples[s].bytes(settings.gzip));
        f->close();
      }
      add_counts(total, block->counts);
      // Must come last: once released, the slot may be refilled by a worker at once.
      ring.release(block);
    }
  };
  // Each thread runs a copy of the same function, but the Generator is built inside the call and
  // so is not shared. The captured locals stay alive until the pipeline returns.
  std::vector<std::function<void()>> stages(static_cast<std::size_t>(threads), work);
  // The writer is one more stage beside the workers, and the only one that touches the total and
  // the output files, so these need no lock.
  stages.push_back(write);
  toolkit::run_pipeline(stages, [&] {
    // Both are cancelled because the two sides wait in different places: workers for a free slot,
    // the writer for the next block.
    ring.cancel();
    in_order.cancel();
  });
  r1->close();
  r2->close();
  truth->close();
  return total;
}

}  // namespace simulator
