// The section file in memory (vlibc/section.h), read: the text is kept as
// read, in pieces that never move, and the file as blocks of views into
// them: a header line and the lines up to the next header. The edits
// (section_file_edit.cpp) and the sections appended
// (section_file_append.cpp) keep the blocks those a reader of the bytes
// would find.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "file_int.h"
#include "hash/hash_int.h"
#include "vlibc/file_read.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"
#include "vlibc/str.h"

using namespace core::internal;

namespace {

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
            const std::string_view key = vlibc::TrimQuoted(std::string_view(at, static_cast<size_t>(eq - at)));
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
        return ForEachKey(
            body, [&fn](std::string_view key, std::string_view raw) { return fn(key, vlibc::TrimQuoted(raw)); });
    }
    return ForEachKey(body, [&fn](std::string_view key, std::string_view raw) {
        return fn(AsCString(key), AsCString(vlibc::TrimQuoted(raw)));
    });
}

// Whether a header's name is the name: the last byte is looked at before
// the others are compared, since the names of a file of many sections (task
// ids, share names) mostly differ there when their sizes do not.
bool NameIs(std::string_view held, std::string_view name)
{
    return held.size() == name.size() && (name.empty() || (held.back() == name.back() && held == name));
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

} // namespace

namespace vlibc {

SectionFile::SectionFile()
{
    Clear();
}

SectionFile::~SectionFile() = default;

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
        blocks.push_back(Block{line, text.substr(lineEnd, 0), HeaderName(line)});
        from = lineEnd;
        at = text.find('[', lineEnd);
    }
    grow(text.size());
}

void SectionFile::Rebuild(std::string text)
{
    pieces_.clear();
    pieces_.push_back(std::move(text));
    rooms_.clear();
    roomUsed_ = 0;
    roomSize_ = 0;
    blocks_.clear();
    Parse(pieces_.back(), blocks_);
}

std::vector<size_t> SectionFile::Matching(std::string_view name) const
{
    std::vector<size_t> found;
    for (size_t i = 1; i < blocks_.size(); ++i) {
        if (NameIs(blocks_[i].name, name)) {
            found.push_back(i);
        }
    }
    return found;
}

int SectionFile::FirstNamed(std::string_view name) const
{
    for (size_t i = 1; i < blocks_.size(); ++i) {
        if (NameIs(blocks_[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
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
        last = vlibc::TrimQuoted(last);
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
    std::vector<size_t> sections = Matching(name);
    for (size_t &block : sections) {
        --block;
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

bool SectionFile::CanStore(const char *szSection, const VLIBC_SZ_HASH *pHash)
{
    return SectionNameIsStorable(szSection) && (!pHash || (HashIsStorable(pHash) && HashKeysAreStorable(pHash)));
}

} // namespace vlibc
