// What the checksum-list functions share: the tokenizer of its lines.
#pragma once

#include <cstddef>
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

} // namespace updater::internal
