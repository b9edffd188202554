// The section file in memory (vlibc/section.h). The text is kept as read,
// in pieces that never move, and the file as blocks of views into them: a
// header line and the lines up to the next header. A change that leaves
// every other block as it was (a section replaced by one block ending in a
// line break, a section appended to a file ending in one) changes only its
// own block; any other is made on the whole text, which is then cut into
// blocks again, so that the blocks are always those a reader of the bytes
// would find.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "file_int.h"
#include "hash/hash_int.h"
#include "proc/proc_int.h"
#include "vlibc/file_read.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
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

// Each pair of a body to the callback, in file order: its lines up to the
// first one that begins with '[' (no header, but the end of what the
// readers take as the section). False when the callback refuses a pair.
// The key and value are views into the body, split as SplitPair splits a
// line; every pair read from a section goes through here, so the line is
// walked once with pointers, not cut into views and searched again.
//
// ForEachKey hands over each key with its value as yet untrimmed, for a
// reader that wants the value of one key only and need not trim the others.
// With a keyStart, only the lines whose key can begin with it are taken
// apart: past their blanks they begin with it or with the quote a key may
// stand in; the other keys are not handed over.
template <typename Fn> bool ForEachKey(std::string_view body, Fn fn, char keyStart = '\0')
{
    const char *at = body.data();
    const char *const end = at + body.size();
    while (at < end && *at != '[') {
        const char *nl = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        const char *const lineEnd = nl ? nl : end;
        if (keyStart) {
            const char *first = at;
            while (first < lineEnd && (*first == ' ' || *first == '\t' || *first == '\r')) {
                ++first;
            }
            if (first == lineEnd || (*first != keyStart && *first != '"')) {
                at = nl ? nl + 1 : end;
                continue;
            }
        }
        const char *eq = static_cast<const char *>(std::memchr(at, '=', static_cast<size_t>(lineEnd - at)));
        if (eq) {
            const std::string_view key = TrimSpace(std::string_view(at, static_cast<size_t>(eq - at)));
            if (!key.empty() && !fn(key, std::string_view(eq + 1, static_cast<size_t>(lineEnd - eq - 1)))) {
                return false;
            }
        }
        at = nl ? nl + 1 : end;
    }
    return true;
}

// Each pair of a body as a read of the section into a hash gives it: split
// and trimmed as ForEachKey splits a line, then the key and the value each
// cut at a NUL byte, as the C strings the hash stores are. Every pair the
// model hands out comes from here. A body without a NUL byte, as every body
// a writer makes, needs no cut of each text.
template <typename Fn> bool ForEachPair(std::string_view body, Fn fn)
{
    if (body.find('\0') == std::string_view::npos) {
        return ForEachKey(body, [&fn](std::string_view key, std::string_view raw) { return fn(key, TrimSpace(raw)); });
    }
    return ForEachKey(body, [&fn](std::string_view key, std::string_view raw) {
        return fn(AsCString(key), AsCString(TrimSpace(raw)));
    });
}

vlibc::SectionFile::Pairs BodyPairs(std::string_view body)
{
    vlibc::SectionFile::Pairs pairs;
    ForEachPair(body, [&](std::string_view key, std::string_view value) {
        pairs.emplace_back(key, value);
        return true;
    });
    return pairs;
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

// The name a header line matches: what stands between its '[' and the
// ']' that ends it but for white space.
std::string_view MatchName(std::string_view header)
{
    header = TrimTrailingWhite(header);
    return header.substr(1, header.size() - 2);
}

// The text of the largest files made section by section, kept for the
// process: smb.conf is made anew on every share change.
core::internal::KeptBuffer gReservedText;

} // namespace

namespace vlibc {

SectionFile::SectionFile()
{
    Clear();
}

SectionFile::~SectionFile()
{
    if (kept_) {
        gReservedText.Give();
    }
}

void SectionFile::Clear()
{
    Rebuild({});
}

int SectionFile::Read(FILE *in)
{
    std::string text;
    const bool read = ReadFile(in, &text);
    Rebuild(std::move(text));
    return read ? 0 : -1;
}

int SectionFile::Load(const char *szFile, Where where)
{
    vlibc::UniqueFile in(std::fopen(szFile, "re"));
    if (!in) {
        Clear();
        RecordError(VLIBC_ERR_OPEN, where);
        return -1;
    }
    if (Read(in.get()) != 0) {
        RecordError(VLIBC_ERR_READ, where);
        return -1;
    }
    return 0;
}

void SectionFile::Write(FILE *out) const
{
    // The texts that follow each other in memory, as the blocks of the
    // file as read do, go out as one piece: a large piece goes past the
    // stream's buffer in one write.
    const char *run = nullptr;
    size_t size = 0;
    const auto add = [&](std::string_view text) {
        // An empty text may have no storage at all, and fwrite takes no
        // null pointer even for no bytes.
        if (text.empty()) {
            return;
        }
        if (run && run + size == text.data()) {
            size += text.size();
            return;
        }
        if (run) {
            std::fwrite(run, 1, size, out);
        }
        run = text.data();
        size = text.size();
    };
    for (const Block &b : blocks_) {
        add(b.header);
        add(b.body);
    }
    if (run) {
        std::fwrite(run, 1, size, out);
    }
}

std::string SectionFile::Text() const
{
    size_t size = 0;
    for (const Block &b : blocks_) {
        size += b.header.size() + b.body.size();
    }
    std::string text;
    text.reserve(size);
    for (const Block &b : blocks_) {
        text.append(b.header).append(b.body);
    }
    return text;
}

void SectionFile::Parse(std::string_view text, std::vector<Block> &blocks)
{
    if (blocks.empty()) {
        blocks.push_back(Block{{}, text.substr(0, 0), {}});
    }
    // The text goes on where the last block's body ends: its body grows by
    // the text up to the next header.
    size_t from = 0;
    const auto grow = [&](size_t upTo) {
        std::string_view &body = blocks.back().body;
        body = std::string_view(body.data(), body.size() + upTo - from);
    };
    // Only a line that begins with '[' can be a header: the text is searched
    // for those, not cut into every line.
    for (size_t at = text.find('['); at != std::string_view::npos;) {
        if (at > 0 && text[at - 1] != '\n') {
            at = text.find('[', at + 1);
            continue;
        }
        const size_t nl = text.find('\n', at);
        const size_t lineEnd = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view line = text.substr(at, lineEnd - at);
        if (!LineIsSection(line)) {
            at = text.find('[', at + 1);
            continue;
        }
        grow(at);
        blocks.push_back(Block{line, text.substr(lineEnd, 0), MatchName(line)});
        from = lineEnd;
        at = text.find('[', lineEnd);
    }
    grow(text.size());
}

void SectionFile::Rebuild(std::string text)
{
    pieces_.clear();
    pieces_.push_back(std::move(text));
    blocks_.clear();
    Parse(pieces_.back(), blocks_);
    indexed_ = false;
}

const std::vector<size_t> *SectionFile::Indexed(std::string_view name) const
{
    // A file read for one change or two, as most are, is looked up by a
    // walk of its headers: an index of a file of thousands of sections costs
    // an allocation per name, many times the walk. A file changed or looked
    // up again and again gets its index.
    constexpr unsigned kWalks = 4;
    if (!indexed_ && lookups_ < kWalks) {
        ++lookups_;
        walked_.clear();
        for (size_t i = 1; i < blocks_.size(); ++i) {
            if (blocks_[i].name == name) {
                walked_.push_back(i);
            }
        }
        return walked_.empty() ? nullptr : &walked_;
    }
    if (!indexed_) {
        index_.clear();
        for (size_t i = 1; i < blocks_.size(); ++i) {
            index_[blocks_[i].name].push_back(i);
        }
        indexed_ = true;
    }
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &it->second;
}

int SectionFile::FirstNamed(std::string_view name) const
{
    const std::vector<size_t> *found = Indexed(name);
    return found ? static_cast<int>(found->front()) : -1;
}

std::string SectionFile::Name(size_t section) const
{
    return std::string(blocks_[section + 1].name);
}

SectionFile::Pairs SectionFile::PairsOf(size_t section) const
{
    return BodyPairs(blocks_[section + 1].body);
}

bool SectionFile::ValueOf(size_t section, const char *szKey, std::string *pValue) const
{
    const std::string_view wanted(szKey);
    std::string_view last;
    bool found = false;
    // As VisitPairs hands the pairs over, without a call through a
    // function object for each: the writers of many tasks look up the id of
    // every section. Only the last value of the key is trimmed, not the
    // value of every line.
    const std::string_view body = blocks_[section + 1].body;
    if (wanted.empty()) {
        // No line has an empty key.
        return false;
    }
    if (body.find('\0') == std::string_view::npos) {
        // Most lines cannot hold the key: only those that can are taken apart.
        ForEachKey(
            body,
            [&](std::string_view key, std::string_view raw) {
                if (key == wanted) {
                    last = raw;
                    found = true;
                }
                return true;
            },
            wanted.front());
        last = TrimSpace(last);
    } else {
        ForEachPair(body, [&](std::string_view key, std::string_view value) {
            if (key == wanted) {
                last = value;
                found = true;
            }
            return true;
        });
    }
    if (found) {
        pValue->assign(last);
    }
    return found;
}

std::vector<size_t> SectionFile::Named(std::string_view name) const
{
    std::vector<size_t> sections;
    if (const std::vector<size_t> *found = Indexed(name)) {
        for (size_t block : *found) {
            sections.push_back(block - 1);
        }
    }
    return sections;
}

SectionFile::Pairs SectionFile::Lookup(std::string_view name) const
{
    const int block = FirstNamed(name);
    return block < 0 ? Pairs{} : BodyPairs(blocks_[static_cast<size_t>(block)].body);
}

int SectionFile::Get(std::string_view name, VLIBC_SZ_HASH **ppHash) const
{
    const int block = FirstNamed(name);
    const bool stored = block < 0 || ForEachPair(blocks_[static_cast<size_t>(block)].body,
                                                 [&](std::string_view key, std::string_view value) {
                                                     return HashSetValue(ppHash, key, value) >= 0;
                                                 });
    return stored ? VLIBCSzHashPairNum(*ppHash) : -1;
}

int SectionFile::Find(std::string_view name) const
{
    const int block = FirstNamed(name);
    return block < 0 ? -1 : block - 1;
}

bool SectionFile::VisitPairs(size_t section, const PairVisit &fn) const
{
    return ForEachPair(blocks_[section + 1].body, fn);
}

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
    if (!Indexed(szSection)) {
        return 0;
    }
    std::string text;
    const int ret = HashTextAppend(szNewSection ? szNewSection : szSection, pHash, szFormat, text);
    if (ret < 0) {
        return ret;
    }
    return SetText(szSection, std::move(text), szNewSection != nullptr);
}

int SectionFile::SetText(std::string_view section, std::string text, bool renamed)
{
    const std::vector<size_t> *found = Indexed(section);
    if (!found) {
        return 0;
    }
    // Each section of the name becomes the new text and what its old body
    // keeps: one block in place of the old one, unless that text reads as
    // more than one or runs into the next block's first line.
    if (found->size() == 1) {
        // The one section of its name, as nearly every section is: the text
        // becomes its piece without a copy.
        const size_t i = found->front();
        const size_t textSize = text.size();
        std::string piece = std::move(text);
        AppendKept(blocks_[i].body, piece);
        if (!piece.empty() && (piece.back() == '\n' || i + 1 == blocks_.size())) {
            pieces_.push_back(std::move(piece));
            std::vector<Block> one;
            Parse(pieces_.back(), one);
            if (one.size() == 2 && one[0].body.empty()) {
                blocks_[i] = one[1];
                indexed_ = indexed_ && !renamed;
                return 1;
            }
            piece = pieces_.back();
            pieces_.pop_back();
        }
        piece.resize(textSize);
        Rebuild(Replaced(*found, &piece));
        return 1;
    }
    std::vector<std::vector<Block>> parsed;
    for (size_t i : *found) {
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
    if (parsed.size() != found->size()) {
        Rebuild(Replaced(*found, &text));
        return 1;
    }
    for (size_t n = 0; n < found->size(); ++n) {
        blocks_[(*found)[n]] = parsed[n][1];
    }
    indexed_ = indexed_ && !renamed;
    return 1;
}

int SectionFile::Remove(const char *szSection)
{
    const std::vector<size_t> *found = Indexed(szSection);
    if (!found) {
        return 0;
    }
    Rebuild(Replaced(*found, nullptr));
    return 1;
}

int SectionFile::Add(const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat)
{
    if (Indexed(szSection)) {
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
    if (Indexed(section)) {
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
    for (size_t i = 1; i < added.size(); ++i) {
        if (indexed_) {
            index_[added[i].name].push_back(blocks_.size());
        }
        blocks_.push_back(added[i]);
    }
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
    // The section is written where it stays, past the end of the reserved
    // text or of a piece that has the room: no byte before it moves.
    const size_t room = size + LineWriter::kSlack;
    std::string *piece = nullptr;
    size_t from = 0;
    char *start;
    if (kept_ && keptSize_ - keptUsed_ >= room) {
        start = kept_ + keptUsed_;
    } else {
        piece = &Room(room);
        from = piece->size();
        piece->resize(from + room);
        start = piece->data() + from;
    }
    char *at = LineWriter::Header(start, name);
    for (const PairView &pair : pairs) {
        at = writer->Pair(at, pair.first, pair.second);
    }
    if (piece) {
        piece->resize(from + size);
    } else {
        keptUsed_ += size;
    }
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
        blocks_.push_back(Block{header, text.substr(headerSize), MatchName(header)});
    } else {
        Parse(text, blocks_);
    }
    // A writer of a whole file seldom looks a name up afterwards: the index
    // is made again when one is.
    indexed_ = false;
    return 1;
}

void SectionFile::Reserve(size_t bytes, size_t sections)
{
    // A small file is not worth memory kept for the process's life.
    constexpr size_t kKeptFrom = 256 * 1024;
    if (!kept_ && bytes >= kKeptFrom) {
        kept_ = gReservedText.Take(bytes);
        keptSize_ = kept_ ? bytes : 0;
        keptUsed_ = 0;
    }
    if (!kept_) {
        Room(bytes);
    }
    blocks_.reserve(blocks_.size() + sections);
}

std::string &SectionFile::Room(size_t bytes)
{
    // Appending within a string's capacity leaves its bytes where they are,
    // so the views into them hold.
    std::string &back = pieces_.back();
    if (back.capacity() - back.size() >= bytes) {
        return back;
    }
    constexpr size_t kPieceSize = 64 * 1024;
    pieces_.emplace_back();
    pieces_.back().reserve(std::max(bytes, kPieceSize));
    return pieces_.back();
}

bool SectionFile::CanStore(const char *szSection, const VLIBC_SZ_HASH *pHash)
{
    return SectionNameIsStorable(szSection) && (!pHash || (HashIsStorable(pHash) && HashKeysAreStorable(pHash)));
}

} // namespace vlibc
