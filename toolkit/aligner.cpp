/*
 * Aligns two sequences by filling three score matrices, one for each kind of last column (a pair,
 * a gap in a, a gap in b), and then walking back from the bottom right cell to build the gapped
 * strings. fill_cells stores scores but no directions; trace_back finds each predecessor by
 * testing which one gives the current score, so both must use the same terms and the same base
 * comparison. The matrices and reversed strings live in the scratch object, which calls running at
 * the same time must not share. The last two functions measure finished alignments.
 */
#include "toolkit/aligner.h"

#include <algorithm>
#include <limits>

#include "toolkit/fatal.h"
#include "toolkit/nucleotide_codes.h"
#include "toolkit/per_thread.h"

namespace toolkit {

namespace {

// Marks border cells that no alignment can reach. Penalties are added to it in 64 bits, where it
// cannot wrap, and each inner cell has at least one reachable predecessor, so this value plus a
// penalty is never the maximum that gets narrowed.
constexpr std::int32_t minus_infinity = std::numeric_limits<std::int32_t>::min();

inline std::int64_t max3(std::int64_t x, std::int64_t y, std::int64_t z) {
  const std::int64_t yz = y > z ? y : z;
  return x > yz ? x : yz;
}

// Whether base x of a equals base y of b.
template <bool CodesInB>
inline bool same_base(char x, char y) {
  if constexpr (CodesInB)
    return base_matches(y, x);
  else
    return x == y;
}

// The cells of the three matrices past their first row and column.
template <bool CodesInB>
void fill_cells(std::string_view a, std::string_view b, std::int32_t* M, std::int32_t* A,
                std::int32_t* B, std::size_t width) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // The first column of a gap costs -4 - 1 = -5 and each further one -1, so a gap of three costs
  // -7, as in the border cells.
  const std::int64_t open_extend = std::int64_t{gap_open} + gap_extension;
  const std::int64_t extend = gap_extension;
  const std::int64_t same = match;
  const std::int64_t differ = mismatch;
  const char* bs = b.data();
  for (std::size_t i = 1; i <= n; ++i) {
    const char ai = a[i - 1];
    const std::size_t row = i * width;
    const std::size_t up = row - width;
    // The cells to the left are carried in registers: this keeps the row's dependency chain
    // explicit (and out of the reach of loop distribution, which GCC 12 gets wrong here).
    std::int32_t m_left = M[row];
    std::int32_t a_left = A[row];
    std::int32_t b_left = B[row];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::int64_t s = same_base<CodesInB>(ai, bs[j - 1]) ? same : differ;
      const std::size_t diag = up + j - 1;
      const std::size_t above = up + j;
      const auto m_here = static_cast<std::int32_t>(s + max3(M[diag], A[diag], B[diag]));
      // A gap in a consumes a base of b, so the predecessor is the cell to the left. Staying in A
      // extends the gap; coming from M or B opens one.
      const auto a_here = static_cast<std::int32_t>(
          max3(m_left + open_extend, a_left + extend, b_left + open_extend));
      const auto b_here = static_cast<std::int32_t>(
          max3(M[above] + open_extend, A[above] + open_extend, B[above] + extend));
      M[row + j] = m_here;
      A[row + j] = a_here;
      B[row + j] = b_here;
      m_left = m_here;
      a_left = a_here;
      b_left = b_here;
    }
  }
}

}  // namespace

// On entry score must be the value of cell (i, j) in matrix_number, with i and j at least 1. The
// predecessor cell follows from the matrix alone; terms[k] is what a step from matrix k adds.
void trace_back(int& matrix_number, std::int64_t& score, int& i, int& j, const ScoreMatrices& m,
                std::string_view a, std::string_view b, bool codes_in_b) {
  int pi = 0;
  int pj = 0;
  std::int64_t terms[3];
  const std::int64_t open_extend = std::int64_t{gap_open} + gap_extension;
  switch (matrix_number) {
    case match_matrix: {
      const char x = a[static_cast<std::size_t>(i - 1)];
      const char y = b[static_cast<std::size_t>(j - 1)];
      std::int64_t s =
          (codes_in_b ? same_base<true>(x, y) : same_base<false>(x, y)) ? match : mismatch;
      pi = i - 1;
      pj = j - 1;
      terms[0] = terms[1] = terms[2] = s;
      break;
    }
    case gap_a_matrix:
      pi = i;
      pj = j - 1;
      terms[0] = open_extend;
      terms[1] = gap_extension;
      terms[2] = open_extend;
      break;
    case gap_b_matrix:
      pi = i - 1;
      pj = j;
      terms[0] = open_extend;
      terms[1] = open_extend;
      terms[2] = gap_extension;
      break;
    default: die(1, "Program error: invalid matrix in get_reverse_move()\n");
  }
  // The first source that fits wins, so ties go to match, then gap_a, then gap_b, the reverse of
  // the preference at the end cell. Changing the order changes which of several equally good
  // alignments is returned.
  for (int source = match_matrix; source <= gap_b_matrix; ++source) {
    std::int64_t value = m.at(source, static_cast<std::size_t>(pi), static_cast<std::size_t>(pj));
    if (value + terms[source] == score) {
      matrix_number = source;
      score = value;
      i = pi;
      j = pj;
      return;
    }
  }
  dief(1,
       "%d:%d\nProgram error: traceback fail (get_reverse_move)\n"
       "This may be due to an integer overflow if your sequences are long or if scores are large.  "
       "\n"
       "If this is the case using smaller scores or shorter sequences may work around this "
       "problem.  \n",
       pi, pj);
}

void needleman_wunsch(std::string_view a, std::string_view b, std::string& aligned_a,
                      std::string& aligned_b) {
  // The calling thread's scratch, see per_thread.h.
  needleman_wunsch(a, b, aligned_a, aligned_b, PerThread<AlignerScratch>::get());
}

void needleman_wunsch(std::string_view a, std::string_view b, std::string& aligned_a,
                      std::string& aligned_b, AlignerScratch& scratch, bool codes_in_b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  const std::size_t width = m + 1;
  ScoreMatrices& mx = scratch.matrices;
  // at() indexes with this width, so it must fit the current b before any traceback.
  mx.width = width;
  // Values from an earlier alignment may remain after the resize; the borders and fill_cells
  // overwrite every cell before it is read.
  for (auto& cells : mx.cells) cells.resize((n + 1) * width);
  std::int32_t* M = mx.cells[match_matrix].data();
  std::int32_t* A = mx.cells[gap_a_matrix].data();
  std::int32_t* B = mx.cells[gap_b_matrix].data();

  M[0] = A[0] = B[0] = 0;
  // In column 0 the bases of a face only gaps, so B alone is reachable there; row 0 is the mirror
  // case with A.
  for (std::size_t i = 1; i <= n; ++i) {
    M[i * width] = A[i * width] = minus_infinity;
    B[i * width] = static_cast<std::int32_t>(std::int64_t{gap_open} +
                                             static_cast<std::int64_t>(i) * gap_extension);
  }
  for (std::size_t j = 1; j <= m; ++j) {
    M[j] = B[j] = minus_infinity;
    A[j] = static_cast<std::int32_t>(std::int64_t{gap_open} +
                                     static_cast<std::int64_t>(j) * gap_extension);
  }

  if (codes_in_b)
    fill_cells<true>(a, b, M, A, B, width);
  else
    fill_cells<false>(a, b, M, A, B, width);

  // The traceback starts in the matrix with the best end score; of equal scores gap_b is
  // preferred to gap_a, and gap_a to match.
  int i = static_cast<int>(n);
  int j = static_cast<int>(m);
  const std::size_t end = n * width + m;
  int current = match_matrix;
  std::int64_t score = M[end];
  if (A[end] >= score) {
    current = gap_a_matrix;
    score = A[end];
  }
  if (B[end] >= score) {
    current = gap_b_matrix;
    score = B[end];
  }

  std::string& ra = scratch.reversed_a;
  std::string& rb = scratch.reversed_b;
  ra.clear();
  rb.clear();
  while (i >= 1 && j >= 1) {
    // The column is written from the current matrix before trace_back replaces matrix and cell by
    // the predecessor's.
    switch (current) {
      case match_matrix:
        ra.push_back(a[static_cast<std::size_t>(i - 1)]);
        rb.push_back(b[static_cast<std::size_t>(j - 1)]);
        break;
      case gap_a_matrix:
        ra.push_back('-');
        rb.push_back(b[static_cast<std::size_t>(j - 1)]);
        break;
      case gap_b_matrix:
        ra.push_back(a[static_cast<std::size_t>(i - 1)]);
        rb.push_back('-');
        break;
      default: die(1, "Program error: invalid matrix number\n");
    }
    trace_back(current, score, i, j, mx, a, b, codes_in_b);
  }
  // One sequence is used up here, so at most one of the two loops runs, setting the rest of the
  // other against gaps. An empty input is handled entirely by them.
  while (j > 0) {
    ra.push_back('-');
    rb.push_back(b[static_cast<std::size_t>(--j)]);
  }
  while (i > 0) {
    ra.push_back(a[static_cast<std::size_t>(--i)]);
    rb.push_back('-');
  }
  aligned_a.assign(ra.rbegin(), ra.rend());
  aligned_b.assign(rb.rbegin(), rb.rend());
}

// With x = "--AC-GT-" and y = "TTA-GGTA" the span is columns 2 to 6, and columns 3 and 4 count,
// giving 2. An x that is empty or all gaps gives 0.
int internal_gap2(std::string_view x, std::string_view y) {
  std::size_t first = x.find_first_not_of('-');
  if (first == std::string_view::npos) return 0;
  std::size_t last = x.find_last_not_of('-');
  int gaps = 0;
  for (std::size_t k = first; k <= last; ++k)
    if (x[k] == '-' || (k < y.size() && y[k] == '-')) ++gaps;
  return gaps;
}

// The divisor is the caller's n, not the number of columns: 7 equal columns with n = 8 give 0.875.
// An empty x gives 0 without dividing.
float alignment_similarity(std::string_view x, std::string_view y, int n, bool codes_in_x) {
  int same = 0;
  for (std::size_t k = 0; k < x.size(); ++k)
    if (k < y.size() && (codes_in_x ? x[k] != '-' && base_matches(x[k], y[k]) : x[k] == y[k]))
      ++same;
  if (x.empty()) return 0.0f;
  return static_cast<float>(same) / static_cast<float>(n);
}

}  // namespace toolkit
