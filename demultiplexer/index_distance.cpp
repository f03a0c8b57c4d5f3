#include "demultiplexer/index_distance.h"

#include <algorithm>
#include <vector>

#include "toolkit/edit_distance.h"
#include "toolkit/nucleotide_codes.h"

namespace demultiplexer {

IndexPattern::IndexPattern(std::string_view seq) : seq_(seq) {
  const std::size_t n = seq_.size();
  if (n == 0 || n > 64) return;
  peq_ = toolkit::match_positions(seq_);
}

IndexPattern::Match IndexPattern::best_match(std::string_view window) const {
  const int n = static_cast<int>(seq_.size());
  if (n == 0) return {0, window.size()};
  if (n > 64) return plain_best_match(seq_, window);
  // Column j of the table holds, per index prefix, the least distance to a stretch ending at
  // window base j; the top row is 0 (the window's front is free). score is the last cell.
  toolkit::EditColumn column(seq_.size());
  Match best{n, 0};  // the empty stretch: every index base lost
  for (std::size_t j = 0; j < window.size(); ++j) {
    const int score = column.step(peq_[static_cast<unsigned char>(window[j])]);
    if (score <= best.distance) best = {score, j + 1};
  }
  return best;
}

IndexPattern::Match plain_best_match(std::string_view index, std::string_view window) {
  // row[j]: the least distance of the index prefix so far to a stretch ending at window base j.
  std::vector<int> row(window.size() + 1, 0);
  for (std::size_t i = 1; i <= index.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= window.size(); ++j) {
      const int up = row[j];
      const int match = diagonal + (toolkit::base_matches(index[i - 1], window[j - 1]) ? 0 : 1);
      row[j] = std::min({match, up + 1, row[j - 1] + 1});
      diagonal = up;
    }
  }
  IndexPattern::Match best{row[0], 0};
  for (std::size_t j = 1; j < row.size(); ++j)
    if (row[j] <= best.distance) best = {row[j], j};
  return best;
}

}  // namespace demultiplexer
