// Transitional: forwards the old toolkit names to their headers in toolkit/ until every caller
// includes those and uses the toolkit:: names; then this folder goes.
#pragma once

#include "input_stream.h"
#include "toolkit/search.h"
#include "toolkit/sequence.h"
#include "toolkit/text.h"

using toolkit::CopyStr;
using toolkit::CopyStrSpan;
using toolkit::fgetline;
using toolkit::GetSeq;
using toolkit::GetSeqQual;
using toolkit::least_identities;
using toolkit::reverse_seq;
using toolkit::reverse_seq_into;
using toolkit::search_stats;
using toolkit::SearchStats;
using toolkit::SearchSubSeq;
using toolkit::SearchSubSeqUnbounded;
using toolkit::Span;
using toolkit::splitline;
