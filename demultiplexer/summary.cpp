#include "summary.h"

#include <string_view>

namespace demultiplexer {

namespace {

template <class Record, class Member>
std::string_view name_of(const Record* record, Member member) {
  return record ? std::string_view(record->*member) : std::string_view();
}

}  // namespace

void write_summary(const PairList& pairs, toolkit::OutputFile& out) {
  long total = 0;
  long with_sample = 0;
  long with_forward = 0;
  long with_reverse = 0;
  long with_locus = 0;
  for (const PE_Read& pair : pairs) {
    const std::string_view forward = name_of(pair.forward_index, &Index::index_name);
    const std::string_view reverse = name_of(pair.reverse_index, &Index::index_name);
    const std::string_view sample = name_of(pair.sample, &Sample::sample_name);
    const std::string_view locus = name_of(pair.locus, &Locus::locus_name);
    out.write(pair.read_id);
    out.put('\t');
    out.write(forward);
    out.put('\t');
    out.write(reverse);
    out.put('\t');
    out.write(sample);
    out.put('\t');
    out.write(locus);
    out.put('\n');
    ++total;
    with_sample += !sample.empty();
    with_forward += !forward.empty();
    with_reverse += !reverse.empty();
    with_locus += !locus.empty();
  }
  out.printf(
      "total PE reads:%ld\tsample assigned:%ld\tforward index assigned:%ld\treverse index "
      "assigned:%ld locus assigned:%ld\n",
      total, with_sample, with_forward, with_reverse, with_locus);
}

}  // namespace demultiplexer
