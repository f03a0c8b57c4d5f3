// Global alignment with affine gaps (three score matrices), its traceback, and the two
// measures the approximate search judges an alignment by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// Scores of both programs' alignments; fixed for the whole run.
inline constexpr int match = 1;
inline constexpr int mismatch = -2;
inline constexpr int gap_open = -4;
inline constexpr int gap_extension = -1;

// Matrix numbers.
enum : int { match_matrix = 0, gap_a_matrix = 1, gap_b_matrix = 2 };

// The three (n + 1) x (m + 1) score matrices, row-major with row width m + 1.
struct ScoreMatrices {
  std::vector<std::int32_t> cells[3];
  std::size_t width = 0;
  std::int32_t at(int matrix, std::size_t i, std::size_t j) const {
    return cells[matrix][i * width + j];
  }
};

// Working memory of one worker's alignments, grown as needed and reused from call to call, so
// that a warmed worker aligns without allocating.
struct AlignerScratch {
  ScoreMatrices matrices;
  std::string reversed_a;
  std::string reversed_b;
};

// Aligns a and b globally; aligned_a and aligned_b receive them with "-" for gaps. Bases are
// equal when their bytes are, or with `codes_in_b` when base_matches(b's base, a's base) holds
// (b's IUPAC codes stand for the bases of a).
void needleman_wunsch(std::string_view a, std::string_view b, std::string& aligned_a,
                      std::string& aligned_b, AlignerScratch& scratch, bool codes_in_b = false);
// The same with a scratch object of the calling thread.
void needleman_wunsch(std::string_view a, std::string_view b, std::string& aligned_a,
                      std::string& aligned_b);

// One traceback step: replaces the matrix number, score and cell by the predecessor's.
void trace_back(int& matrix_number, std::int64_t& score, int& i, int& j, const ScoreMatrices& m,
                std::string_view a, std::string_view b, bool codes_in_b = false);

// Gap columns inside the span of x (from its first to its last non-gap character).
int internal_gap2(std::string_view x, std::string_view y);

// Identical columns of x and y divided by n, in single precision; with `codes_in_x`, columns
// whose base of y matches x's code (base_matches).
float alignment_similarity(std::string_view x, std::string_view y, int n, bool codes_in_x = false);

}  // namespace toolkit
