// The tokens of a line of the checksum list or of the checksum tool's output.
#include "checksum_int.h"

namespace updater::internal {

// Walks the line with one index, skipping blanks and then measuring a token in turn, until it has
// maxTokens or meets a newline or the end; a blank line gives an empty result.
std::vector<std::string> ChecksumTokens(std::string_view line, const std::vector<std::size_t> &limits,
                                        std::size_t maxTokens)
{
    std::vector<std::string> tokens;
    std::size_t i = 0;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (tokens.size() < maxTokens) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        if (i >= line.size() || line[i] == '\n') {
            break;
        }
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]) && line[i] != '\n') {
            ++i;
        }
        // The index has already passed the whole token, so the part cut off does not become the
        // next token. With limits {15}, the second token is also cut at 15.
        const std::size_t limit =
            limits.empty() ? kChecksumNameMax : limits[std::min(tokens.size(), limits.size() - 1)];
        tokens.emplace_back(line.substr(start, std::min(i - start, limit)));
    }
    return tokens;
}

} // namespace updater::internal
