// The reader of the kernel's memory table, apart from the program that
// prints it, so that it can be run on text in memory.
#pragma once

#include <cstdio>

#include "vexa/memory_size.h"

namespace storage::internal {

// Reads the figures of the table from the stream, each found by its label;
// a figure the table lacks keeps the record's value.
void MemInfoParse(FILE *fp, MEM_INFO *pMemInfo);

} // namespace storage::internal
