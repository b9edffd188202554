// The section file in memory (vlibc/section.h), appended to: a section
// added as VLIBCFileAddSection adds it, and the sections of a writer that
// makes a whole file itself put after the last byte held. A section
// appended to a file ending in a line break only adds its own blocks; any
// other is made on the whole text, which is then cut into blocks again.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_int.h"
#include "hash/hash_int.h"
#include "vlibc/hash.h"
#include "vlibc/section.h"

using namespace core::internal;

namespace vlibc {

int SectionFile::Add(const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat)
{
    if (FirstNamed(szSection) >= 0) {
        return 0;
    }
    std::string text;
    const int ret = HashTextAppend(szSection, pHash, szFormat, text);
    if (ret < 0) {
        return ret;
    }
    return AddText(szSection, std::move(text));
}

int SectionFile::AddText(std::string_view section, std::string text)
{
    if (FirstNamed(section) >= 0) {
        return 0;
    }
    // A last line without its line break gets one first, and an empty file
    // starts with an empty line.
    const Block &last = blocks_.back();
    const std::string_view end = last.body.empty() ? last.header : last.body;
    if (end.empty() || end.back() != '\n') {
        Rebuild(Text() + "\n" + text);
        return 1;
    }
    pieces_.push_back(std::move(text));
    std::vector<Block> added;
    Parse(pieces_.back(), added);
    if (!added[0].body.empty()) {
        // Text before its first header (a name that is no header) belongs
        // to the last block.
        Rebuild(Text() + pieces_.back());
        return 1;
    }
    blocks_.insert(blocks_.end(), added.begin() + 1, added.end());
    return 1;
}

const LineWriter *SectionFile::AppendWriter(const char *szFormat)
{
    const std::string_view format = szFormat ? szFormat : kDefaultFormat;
    if (appendWriter_ && appendFormat_ == format) {
        return appendWriter_.get();
    }
    auto writer = std::make_unique<LineWriter>();
    if (writer->SetFormat(szFormat) != 0) {
        return nullptr;
    }
    appendWriter_ = std::move(writer);
    appendFormat_.assign(format);
    return appendWriter_.get();
}

int SectionFile::Append(const char *szSection, std::span<const PairView> pairs, const char *szFormat)
{
    const LineWriter *writer = AppendWriter(szFormat);
    if (!writer) {
        return -1;
    }
    const std::string_view name(szSection);
    const size_t headerSize = LineWriter::HeaderSize(name);
    size_t size = headerSize;
    for (const PairView &pair : pairs) {
        size += writer->PairSize(pair.first, pair.second);
    }
    // The section is written where it stays, past the bytes appended
    // before it: no byte before it moves.
    char *const start = Room(size + LineWriter::kSlack);
    char *at = LineWriter::Header(start, name);
    for (const PairView &pair : pairs) {
        at = writer->Pair(at, pair.first, pair.second);
    }
    roomUsed_ += size;
    const std::string_view text(start, size);
    // After a last line without its line break the header joins it: the
    // bytes are cut into blocks again as a reader finds them.
    const Block &last = blocks_.back();
    const std::string_view end = last.body.empty() ? last.header : last.body;
    if (!end.empty() && end.back() != '\n') {
        Rebuild(Text() + std::string(text));
        return 1;
    }
    // The text begins with its header, so its blocks follow the last one; a
    // line of a format that makes more than a pair's may read as a header.
    if (writer->LinesStayInBody()) {
        const std::string_view header = text.substr(0, headerSize);
        blocks_.push_back(Block{header, text.substr(headerSize), HeaderName(header)});
    } else {
        Parse(text, blocks_);
    }
    return 1;
}

void SectionFile::Reserve(size_t bytes, size_t sections)
{
    Room(bytes);
    blocks_.reserve(blocks_.size() + sections);
}

char *SectionFile::Room(size_t bytes)
{
    if (rooms_.empty() || roomSize_ - roomUsed_ < bytes) {
        // Not zeroed: every byte a view takes is written first.
        constexpr size_t kRoomSize = 64 * 1024;
        roomSize_ = std::max(bytes, kRoomSize);
        rooms_.push_back(std::make_unique_for_overwrite<char[]>(roomSize_));
        roomUsed_ = 0;
    }
    return rooms_.back().get() + roomUsed_;
}

} // namespace vlibc
