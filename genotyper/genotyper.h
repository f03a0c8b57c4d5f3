// Tandora, the genotyper: its surface in one place. The driver (main.cpp) runs these stages in
// this order, each on the whole result of the one before; every stage that prints takes the
// console it prints on (toolkit/console.h).
//
//   settings = parse_options(argc, argv);  check_inputs(settings);            options.h
//   files = load_sample_list(list, console);  names = list_sample_names(files);      sample_list.h
//   catalogue = load_catalogue(files, threads, console);                        catalogue.h
//   write_seqstat_table(catalogue, names, ".../seqStat.txt", console, threads);    seqstat_table.h
//   hits = search_ssrs(catalogue, threads, ScanSettings{m, n}, console);       ssr_search.h
//   construct_stacks(hits, max_gap, min_similarity, threads);                  stacks.h
//   stacks = build_stacks(hits, catalogue);                                      stack_stats.h
//   write_depth_table(stacks, names, ".../Depth.txt", console);                depth_table.h
//   with --origins: write_origin_table(hits, catalogue, labels, FILE, console)  origin_table.h
//   clean_stacks(stacks, depth);  define_genotypes(stacks, depth, names);      calls.h
//   write_genotype_table(genotypes, names, ".../Genotype.txt", console);       genotype_table.h
//   or with --model, in place of the last two:
//   write_model_calls(hits, catalogue, names, ModelSettings{...}, out, console)  model_calls.h
//
// The records the stages pass on (SampleFile, Catalogue, HitList, StackTable, Genotype) are in
// records.h; the repeat scan inside the SSR search is repeat_scan.h (the simulator uses it too).
#pragma once

#include "genotyper/calls.h"
#include "genotyper/catalogue.h"
#include "genotyper/depth_table.h"
#include "genotyper/genotype_table.h"
#include "genotyper/model/model_calls.h"
#include "genotyper/options.h"
#include "genotyper/origin_table.h"
#include "genotyper/records.h"
#include "genotyper/repeat_scan.h"
#include "genotyper/sample_list.h"
#include "genotyper/seqstat_table.h"
#include "genotyper/ssr_search.h"
#include "genotyper/stack_stats.h"
#include "genotyper/stacks.h"
#include "toolkit/console.h"
