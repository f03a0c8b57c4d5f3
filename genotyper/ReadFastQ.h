// Sample list, FASTQ loading, the catalogue of distinct reads and seqStat.txt.
#pragma once

#include <string>
#include <vector>

#include "records.h"

// Reads the sample list; adds 1 to nsamples for each accepted line.
std::vector<Fq_File> ReadConfigFile(const std::string& path, int& nsamples);
std::vector<std::string> GetSampleName(const std::vector<Fq_File>& files, int nsamples);
// Loads one sample's FASTQ file (plain or gzip) into a table keyed by read ID.
SeqTable ReadFastQ(const std::string& path, const std::string& sample);
void FreeSeq(SeqTable& reads);
// Collapses the reads of every sample into the catalogue, one sample in memory at a time.
Catalogue GetUniqueRead(const std::vector<Fq_File>& files);
void OutputReadDepth(const Catalogue& catalogue, const std::vector<std::string>& sample_names,
                     int nsamples, const std::string& path);
void FreeUniq_Seq(Catalogue& catalogue);
