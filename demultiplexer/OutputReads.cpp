#include "OutputReads.h"

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include "output_file.h"

namespace {

// The path of a pair's files without the ".R1.fastq" / ".R2.fastq" ending.
void output_stem(const PE_Read& pair, const std::string& out_dir, std::string& stem) {
  stem.assign(out_dir);
  stem.push_back('/');
  if (pair.locus == nullptr) {
    stem.append("loci_unassigned");
    return;
  }
  stem.append(pair.locus->locus_name);
  stem.push_back('/');
  if (pair.forward_index == nullptr || pair.reverse_index == nullptr) {
    stem.append("unassigned");
  } else if (pair.sample != nullptr && !pair.sample->sample_name.empty()) {
    stem.append(pair.sample->sample_name);
  } else {
    stem.append(pair.forward_index->index_name);
    stem.append("--");
    stem.append(pair.reverse_index->index_name);
  }
}

std::string r1_path(const std::string& stem) { return stem + ".R1.fastq"; }
std::string r2_path(const std::string& stem) { return stem + ".R2.fastq"; }

void write_record(OutputFile& out, const std::string& id, const ReadText& read) {
  out.write(id);
  out.put('\n');
  out.write(read.sequence());
  out.write("\n+\n");
  out.write(read.quality());
  out.put('\n');
}

// Pairs grouped by output file pair: stems in order of first use, and for each stem the
// indexes of its pairs in list order.
struct Groups {
  std::vector<std::string> stems;
  std::vector<std::size_t> first_pair;  // the first pair of each group
  std::vector<std::size_t> begin;       // group g's pairs are order[begin[g] .. begin[g + 1])
  std::vector<std::size_t> order;
};

Groups group_pairs(const PairList& pairs, const std::string& out_dir) {
  Groups groups;
  std::unordered_map<std::string, std::size_t> group_of_stem;
  std::vector<std::size_t> group_of_pair(pairs.size());
  std::string stem;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    output_stem(pairs[i], out_dir, stem);
    auto found = group_of_stem.find(stem);
    if (found == group_of_stem.end()) {
      found = group_of_stem.emplace(stem, groups.stems.size()).first;
      groups.stems.push_back(stem);
      groups.first_pair.push_back(i);
    }
    group_of_pair[i] = found->second;
  }
  // Counting sort of the pair indexes by group; stable, so each group keeps list order.
  std::size_t count = groups.stems.size();
  groups.begin.assign(count + 1, 0);
  for (std::size_t g : group_of_pair) ++groups.begin[g + 1];
  for (std::size_t g = 0; g < count; ++g) groups.begin[g + 1] += groups.begin[g];
  std::vector<std::size_t> next(groups.begin.begin(), groups.begin.end() - 1);
  groups.order.resize(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) groups.order[next[group_of_pair[i]]++] = i;
  return groups;
}

}  // namespace

void CreateOutputDir(const LocusList& loci, const std::string& out_dir) {
  std::string path;
  for (const Locus& locus : loci) {
    path.assign(out_dir).append("/").append(locus.locus_name);
    mkdir(path.c_str(), 0777);
  }
}

bool OutputReads(const PairList& pairs, const std::string& out_dir, bool uniform) {
  Groups groups = group_pairs(pairs, out_dir);

  // Create the files in the order the pairs first use them, up to the first pair whose files
  // cannot be opened: no pair from that one on is written.
  std::size_t written_pairs = pairs.size();
  std::size_t opened_groups = 0;
  for (; opened_groups < groups.stems.size(); ++opened_groups) {
    const std::string& stem = groups.stems[opened_groups];
    std::unique_ptr<OutputFile> r1 = OutputFile::open(r1_path(stem), OutputFile::Mode::Append);
    std::unique_ptr<OutputFile> r2 = OutputFile::open(r2_path(stem), OutputFile::Mode::Append);
    if (!r1 || !r2) {
      std::fflush(stdout);
      std::fputs("Can not create output file\n", stderr);
      written_pairs = groups.first_pair[opened_groups];
      break;
    }
  }

  // Then write each file in one open, its pairs in list order.
  for (std::size_t g = 0; g < opened_groups; ++g) {
    std::size_t from = groups.begin[g];
    std::size_t to = groups.begin[g + 1];
    if (groups.order[from] >= written_pairs) continue;
    std::string path1 = r1_path(groups.stems[g]);
    std::string path2 = r2_path(groups.stems[g]);
    std::unique_ptr<OutputFile> r1 = OutputFile::open(path1, OutputFile::Mode::Append);
    std::unique_ptr<OutputFile> r2 = OutputFile::open(path2, OutputFile::Mode::Append);
    if (!r1 || !r2) {
      std::fflush(stdout);
      std::fprintf(stderr, "Can not open output file %s again for writing\n",
                   (r1 ? path2 : path1).c_str());
      std::exit(1);
    }
    for (std::size_t k = from; k < to && groups.order[k] < written_pairs; ++k) {
      const PE_Read& pair = pairs[groups.order[k]];
      if (uniform && pair.orientation == Orientation::None) continue;
      bool exchange = uniform && pair.orientation == Orientation::RF;
      write_record(*r1, pair.read_id, exchange ? pair.r2 : pair.r1);
      write_record(*r2, pair.read_id, exchange ? pair.r1 : pair.r2);
    }
    r1->close();
    r2->close();
  }
  return written_pairs == pairs.size();
}
