#include "AssignLoci.h"

void AssignLoci(std::span<PE_Read>, const LocusList&) {}
void clean_reads_3_end(PE_Read&, int, float) {}
