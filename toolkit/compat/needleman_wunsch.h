// Transitional: forwards the old aligner names to toolkit/aligner.h until every caller uses the
// toolkit:: names; then this folder goes.
#pragma once

#include "toolkit/aligner.h"

using toolkit::CalSimilarity;
using toolkit::gap_a_matrix;
using toolkit::gap_b_matrix;
using toolkit::gap_extention;
using toolkit::gap_open;
using toolkit::internal_gap2;
using toolkit::match;
using toolkit::match_matrix;
using toolkit::mismatch;
using toolkit::needleman_wunsch;
using toolkit::ScoreMatrices;
using toolkit::TraceBack;
