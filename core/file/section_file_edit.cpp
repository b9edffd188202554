// The section file in memory (vlibc/section.h), edited: sections replaced,
// renamed and removed. A change that leaves every other block as it was (a
// section replaced by one block ending in a line break) changes only its
// own block; any other is made on the whole text, which is then cut into
// blocks again, so that the blocks are always those a reader of the bytes
// would find.

#include <string>
#include <string_view>
#include <vector>

#include "file_int.h"
#include "hash/hash_int.h"
#include "vlibc/hash.h"
#include "vlibc/section.h"

using namespace core::internal;

namespace {

// The next line of the text from `at`, with its line break (the last one
// may lack it); empty at the end.
std::string_view NextLine(std::string_view text, size_t &at)
{
    if (at >= text.size()) {
        return {};
    }
    const size_t nl = text.find('\n', at);
    const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    return line;
}

// What the rewrite of a section keeps of its old body: the comment lines,
// and every line from the first one that begins with '['.
void AppendKept(std::string_view body, std::string &out)
{
    size_t at = 0;
    bool inside = true;
    for (std::string_view line; !(line = NextLine(body, at)).empty();) {
        inside = inside && line.front() != '[';
        if (!inside || IsCommentLine(line)) {
            out.append(line);
        }
    }
}

} // namespace

namespace vlibc {

std::string SectionFile::Replaced(const std::vector<size_t> &found, const std::string *pText) const
{
    std::string all;
    size_t next = 0;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (next < found.size() && found[next] == i) {
            ++next;
            if (pText) {
                all.append(*pText);
            }
            AppendKept(blocks_[i].body, all);
        } else {
            all.append(blocks_[i].header).append(blocks_[i].body);
        }
    }
    return all;
}

int SectionFile::Set(const char *szSection, const char *szNewSection, const VLIBC_SZ_HASH *pHash, const char *szFormat)
{
    if (FirstNamed(szSection) < 0) {
        return 0;
    }
    std::string text;
    const int ret = HashTextAppend(szNewSection ? szNewSection : szSection, pHash, szFormat, text);
    if (ret < 0) {
        return ret;
    }
    return SetText(szSection, std::move(text));
}

int SectionFile::SetText(std::string_view section, std::string text)
{
    const std::vector<size_t> found = Matching(section);
    if (found.empty()) {
        return 0;
    }
    // Each section of the name becomes the new text and what its old body
    // keeps: one block in place of the old one, unless that text reads as
    // more than one or runs into the next block's first line.
    if (found.size() == 1) {
        // The one section of its name, as nearly every section is: the text
        // becomes its piece without a copy.
        const size_t i = found.front();
        const size_t textSize = text.size();
        std::string piece = std::move(text);
        AppendKept(blocks_[i].body, piece);
        if (!piece.empty() && (piece.back() == '\n' || i + 1 == blocks_.size())) {
            pieces_.push_back(std::move(piece));
            std::vector<Block> one;
            Parse(pieces_.back(), one);
            if (one.size() == 2 && one[0].body.empty()) {
                blocks_[i] = one[1];
                return 1;
            }
            piece = pieces_.back();
            pieces_.pop_back();
        }
        piece.resize(textSize);
        Rebuild(Replaced(found, &piece));
        return 1;
    }
    std::vector<std::vector<Block>> parsed;
    for (size_t i : found) {
        std::string piece = text;
        AppendKept(blocks_[i].body, piece);
        const bool last = i + 1 == blocks_.size();
        std::vector<Block> one;
        if (piece.empty() || (piece.back() != '\n' && !last)) {
            break;
        }
        pieces_.push_back(std::move(piece));
        Parse(pieces_.back(), one);
        if (one.size() != 2 || !one[0].body.empty()) {
            break;
        }
        parsed.push_back(std::move(one));
    }
    if (parsed.size() != found.size()) {
        Rebuild(Replaced(found, &text));
        return 1;
    }
    for (size_t n = 0; n < found.size(); ++n) {
        blocks_[found[n]] = parsed[n][1];
    }
    return 1;
}

int SectionFile::Remove(const char *szSection)
{
    const std::vector<size_t> found = Matching(szSection);
    if (found.empty()) {
        return 0;
    }
    Rebuild(Replaced(found, nullptr));
    return 1;
}

} // namespace vlibc
