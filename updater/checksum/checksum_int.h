// What the checksum-list functions share: the tokenizer of its lines, the
// data line's tokens and the totals line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updater::internal {

// Limits of a token (characters kept; the rest of a longer token is cut).
inline constexpr std::size_t kChecksumNumberMax = 15;
inline constexpr std::size_t kChecksumNameMax = 255;
// Lines are read with this buffer.
inline constexpr int kChecksumLineSize = 512;

// Splits a line at blanks and tabs, leading ones skipped, ending at a newline
// or the end; token i is cut after limits[i] characters (the last limit
// applies to the tokens after it). At most `maxTokens` are taken.
std::vector<std::string> ChecksumTokens(std::string_view line, const std::vector<std::size_t> &limits,
                                        std::size_t maxTokens);

// The five tokens of a data line (CRC, size, name, offset, sample) with
// their limits; fewer when the line has fewer.
std::vector<std::string> ChecksumDataTokens(std::string_view line);

// Sums of the data lines before the totals line, kept modulo 2^32 as the
// list's producer writes them.
struct ChecksumTotals {
    uint32_t size = 0;
    uint32_t offset = 0;
    uint32_t sample = 0;
};

// A number token of the list as the sums take it.
uint32_t ChecksumNumber(const std::string &token);

// Whether the line is the totals line: "#", optional blanks, "Vexacksum".
bool IsChecksumTotalsLine(std::string_view line);

// The totals line of the sums, with its newline.
std::string ChecksumTotalsLine(const ChecksumTotals &totals);

} // namespace updater::internal
