// The ring file of the old logs: a header with the offsets of the oldest
// record and of the next one to be written, then records that wrap back to
// the end of the header.
#pragma once

#include <cstdio>

namespace migration::internal {

inline constexpr long kRingHeadOffset = 8;
inline constexpr long kRingFirstRecord = 16;

// Reads the ring's records in time order and writes the text line of each
// (LogRecordToText). false when the ring's header cannot be read.
bool RingLogToText(FILE *in, FILE *out);

} // namespace migration::internal
