// The data line's tokens and the totals line of the checksum list.
#include <cstdlib>

#include "checksum_int.h"

namespace updater::internal {

// Reads and writes the two kinds of line in the list: data lines of five tokens, and the totals
// line, known by its '#' and the word after it.
std::vector<std::string> ChecksumDataTokens(std::string_view line)
{
    return ChecksumTokens(
        line, {kChecksumNumberMax, kChecksumNumberMax, kChecksumNameMax, kChecksumNumberMax, kChecksumNumberMax}, 5);
}

uint32_t ChecksumNumber(const std::string &token)
{
    // Text without leading digits gives 0, and only the low 32 bits are kept: with a 64-bit long,
    // 4294967297 becomes 1.
    return static_cast<uint32_t>(std::atol(token.c_str()));
}

bool IsChecksumTotalsLine(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != '#') {
        return false;
    }
    // The tokenizer skips blanks after the '#', so "#Vexacksum" and "# Vexacksum" are both
    // accepted.
    const std::vector<std::string> t = ChecksumTokens(line.substr(first + 1), {kChecksumNumberMax}, 1);
    return !t.empty() && t[0] == "Vexacksum";
}

std::string ChecksumTotalsLine(const ChecksumTotals &totals)
{
    return "# Vexacksum " + std::to_string(totals.size) + " " + std::to_string(totals.offset) + " " +
           std::to_string(totals.sample) + "\n";
}

} // namespace updater::internal
