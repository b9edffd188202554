// The task file in memory. A save used to copy the working copy to a
// scratch file, rewrite the scratch file once to replace the section and
// once more to add it, copy it over both files and then list the working
// copy again for the crontab: six passes over a file of every task. Here
// the file is read once, changed in memory and written once to each place,
// and the crontab is made from what is in memory. The reading and the
// changes follow the section functions of core line for line, so that the
// bytes are the ones those functions would have written (the task file fuzz
// target compares the two).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends_int.h"
#include "vlibc/error_state.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"

namespace scheduler::internal {

namespace {

// The line rules of the section files, as core reads them.

bool IsTrimSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// TAB, LF, CR and SPACE off both ends, then one pair of enclosing quotes.
std::string_view TrimSpace(std::string_view text)
{
    while (!text.empty() && IsTrimSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsTrimSpace(text.back())) {
        text.remove_suffix(1);
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

std::string_view TrimTrailingWhite(std::string_view text)
{
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A header: '[' first, ']' the last character that is not white space.
bool LineIsSection(std::string_view line)
{
    const std::string_view text = TrimTrailingWhite(line);
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

bool IsComment(std::string_view line)
{
    return !line.empty() && (line.front() == '#' || line.front() == ';');
}

// A body line split at its first '=', both sides trimmed; false without '='
// or with an empty key.
bool SplitPair(std::string_view line, std::string &key, std::string &value)
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    key.assign(TrimSpace(line.substr(0, eq)));
    value.assign(TrimSpace(line.substr(eq + 1)));
    return !key.empty();
}

// The next line of the text from `at` (with its line break, the last one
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

// The pairs of a body: its lines up to the first one that begins with '['
// (a line that is no header still ends what readers take as the section).
int BodyPairs(std::string_view body, VLIBC_SZ_HASH **ppHash)
{
    std::string key, value;
    size_t at = 0;
    for (std::string_view line; !(line = NextLine(body, at)).empty();) {
        if (line.front() == '[') {
            break;
        }
        if (SplitPair(line, key, value) && VLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}

// The body with the old section's pairs dropped: what the rewrite of a
// section keeps of it (comment lines, and every line from the first that
// begins with '[').
std::string KeptOfBody(std::string_view body)
{
    std::string kept;
    size_t at = 0;
    bool inside = true;
    for (std::string_view line; !(line = NextLine(body, at)).empty();) {
        if (inside && line.front() == '[') {
            inside = false;
        }
        if (!inside || IsComment(line)) {
            kept.append(line);
        }
    }
    return kept;
}

// The section's lines as the file functions write them: the header, then a
// "key=value" line per pair in the hash's own order.
bool SectionText(const char *szSection, const VLIBC_SZ_HASH *pHash, std::string *pText)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    if (!out) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    const int ret = VLIBCSzHashHash2File(out, szSection, pHash, nullptr);
    const bool closed = std::fclose(out) == 0;
    vlibc::UniqueMalloc<char> owned(buf);
    if (ret < 0 || !closed) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    pText->assign(buf, size);
    return true;
}

// What the file functions refuse to write: a name that would make another
// header, a key or value holding a line break. The section's text shows
// it: every pair is one line, and no CR stands in it.
bool TextIsStorable(const char *szSection, const VLIBC_SZ_HASH *pHash, const std::string &text)
{
    const auto lines = std::count(text.begin(), text.end(), '\n');
    return std::strpbrk(szSection, "[]\r\n") == nullptr && text.find('\r') == std::string::npos &&
           lines == 1 + VLIBCSzHashPairNum(pHash);
}

// Writes the text into the rewrite's temporary file and syncs it: 0, or -1
// (VLIBC_ERR_WRITE).
int WriteSynced(vlibc::Rewrite &rewrite, const std::string &text)
{
    FILE *out = rewrite.Out();
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0 ||
        fsync(fileno(out)) != 0) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}

// A task's id written by its section's name or its "id" key: the decimal
// number (a sign allowed, anything may follow), or false.
bool IdText(const char *text, int32_t *pId)
{
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    *pId = static_cast<int32_t>(value);
    return true;
}

// The ids a section adds to those the file uses: by its name and by its
// "id" key. Lookups by id go by the name and the task carries its key: a
// new task must take neither, or it would replace a task.
void SectionIds(const char *szSection, const VLIBC_SZ_HASH *pPairs, std::vector<int32_t> *pIds)
{
    int32_t id = 0;
    if (IdText(szSection, &id)) {
        pIds->push_back(id);
    }
    const char *key = VLIBCSzHashGetValue(pPairs, "id");
    if (key && IdText(key, &id)) {
        pIds->push_back(id);
    }
}

} // namespace

int TaskFileImage::Load(const char *szFile)
{
    exists_ = false;
    blocks_.assign(1, Block{});
    byName_.clear();
    if (VLIBCFileIsRegFile(szFile) != 1) {
        return 0;
    }
    vlibc::UniqueFile in(std::fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    std::string text;
    struct stat st {};
    if (fstat(fileno(in.get()), &st) == 0 && st.st_size > 0) {
        text.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), in.get())) > 0) {
        text.append(buf, n);
    }
    if (std::ferror(in.get())) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    exists_ = true;
    Parse(blocks_, text);
    Index();
    return 0;
}

void TaskFileImage::Parse(std::vector<Block> &blocks, std::string_view text)
{
    // Room for a block per line that may be a header.
    size_t headers = !text.empty() && text.front() == '[';
    for (size_t at = text.find("\n["); at != std::string_view::npos; at = text.find("\n[", at + 2)) {
        ++headers;
    }
    blocks.reserve(blocks.size() + headers);
    size_t at = 0;
    for (std::string_view line; !(line = NextLine(text, at)).empty();) {
        if (LineIsSection(line)) {
            blocks.push_back(Block{std::string(line), {}});
        } else {
            blocks.back().body.append(line);
        }
    }
}

std::string_view TaskFileImage::MatchName(std::string_view header)
{
    const std::string_view text = TrimTrailingWhite(header);
    return text.substr(1, text.size() - 2);
}

void TaskFileImage::Index()
{
    byName_.clear();
    for (size_t i = 1; i < blocks_.size(); ++i) {
        byName_[std::string(MatchName(blocks_[i].header))].push_back(i);
    }
}

const std::vector<size_t> *TaskFileImage::Find(std::string_view name) const
{
    const auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &it->second;
}

int TaskFileImage::ForEach(const std::function<bool(const char *szSection, const VLIBC_SZ_HASH *pPairs)> &fn) const
{
    vlibc::OwnedHash pairs(VLIBCSzHashAlloc(1024));
    if (!pairs) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (size_t i = 1; i < blocks_.size(); ++i) {
        const std::string name = ListName(i);
        VLIBCSzHashReset(pairs.get());
        if (BodyPairs(blocks_[i].body, pairs.ptr()) != 0) {
            return -1;
        }
        if (!fn(name.c_str(), pairs.get())) {
            return 0;
        }
    }
    return 0;
}

int TaskFileImage::Get(std::string_view section, VLIBC_SZ_HASH **ppHash) const
{
    VLIBC_CHECK_ARG(((void *)0) != ppHash, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppHash, -1);
    const std::vector<size_t> *found = Find(section);
    if (found && BodyPairs(blocks_[found->front()].body, ppHash) != 0) {
        return -1;
    }
    return VLIBCSzHashPairNum(*ppHash);
}

std::string TaskFileImage::ListName(size_t block) const
{
    // The listing names a section by the text between the header's first
    // '[' and last ']'.
    const std::string_view text = TrimSpace(blocks_[block].header);
    const size_t open = text.find('[');
    const size_t close = text.rfind(']');
    return std::string(text.substr(open + 1, close - open - 1));
}

void TaskFileImage::UsedIds(std::vector<int32_t> *pIds) const
{
    // Every new task asks for the ids in use, so this looks only at the
    // "id" pair instead of reading each body into a hash.
    std::string key, value, idValue;
    for (size_t i = 1; i < blocks_.size(); ++i) {
        int32_t id = 0;
        if (IdText(ListName(i).c_str(), &id)) {
            pIds->push_back(id);
        }
        // The last "id" pair, as a hash read of the body would keep it, cut
        // at a NUL byte as a C string would be.
        bool hasId = false;
        size_t at = 0;
        for (std::string_view line; !(line = NextLine(blocks_[i].body, at)).empty();) {
            if (line.front() == '[') {
                break;
            }
            if (SplitPair(line, key, value) && std::strcmp(key.c_str(), "id") == 0) {
                idValue.assign(value.c_str());
                hasId = true;
            }
        }
        if (hasId && IdText(idValue.c_str(), &id)) {
            pIds->push_back(id);
        }
    }
}

void TaskFileImage::UsedIdsOf(std::string_view section, std::vector<int32_t> *pIds) const
{
    const std::vector<size_t> *found = Find(section);
    if (!found) {
        return;
    }
    vlibc::OwnedHash pairs(VLIBCSzHashAlloc(1024));
    for (size_t i : *found) {
        if (!pairs || BodyPairs(blocks_[i].body, pairs.ptr()) != 0) {
            return;
        }
        SectionIds(ListName(i).c_str(), pairs.get(), pIds);
        VLIBCSzHashReset(pairs.get());
    }
}

int TaskFileImage::Set(const char *szSection, const VLIBC_SZ_HASH *pHash)
{
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    std::string text;
    if (!SectionText(szSection, pHash, &text)) {
        return -1;
    }
    if (!TextIsStorable(szSection, pHash, text)) {
        // Refused with the file function's own log line and code; it stops
        // at its argument checks, before it opens any file.
        return VLIBCFileSetSection("", szSection, nullptr, pHash, nullptr);
    }
    const std::vector<size_t> *found = Find(szSection);
    if (!found) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    // Every section of the name gets the new pairs; what the old body held
    // besides its pairs stays after them. The new text is one block again,
    // unless a pair's line reads as a header.
    std::vector<Block> replaced;
    for (size_t i : *found) {
        std::vector<Block> parsed(1);
        Parse(parsed, text + KeptOfBody(blocks_[i].body));
        if (parsed.size() != 2) {
            replaced.clear();
            break;
        }
        replaced.push_back(std::move(parsed[1]));
    }
    if (replaced.size() == found->size()) {
        for (size_t n = 0; n < found->size(); ++n) {
            blocks_[(*found)[n]] = std::move(replaced[n]);
        }
        return 1;
    }
    Rebuild(*found, text);
    return 1;
}

int TaskFileImage::Add(const char *szSection, const VLIBC_SZ_HASH *pHash)
{
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    std::string text;
    if (!SectionText(szSection, pHash, &text)) {
        return -1;
    }
    if (!TextIsStorable(szSection, pHash, text)) {
        return VLIBCFileAddSection("", szSection, pHash, nullptr);
    }
    if (Find(szSection)) {
        return 0;
    }
    // A file that does not end in a line break gets one first, and so does
    // an empty one: it starts with an empty line.
    std::string *last = nullptr;
    for (size_t i = blocks_.size(); i-- > 0 && !last;) {
        if (!blocks_[i].body.empty()) {
            last = &blocks_[i].body;
        } else if (!blocks_[i].header.empty()) {
            last = &blocks_[i].header;
        }
    }
    if (!last || last->back() != '\n') {
        blocks_.back().body.push_back('\n');
    }
    const size_t first = blocks_.size();
    Parse(blocks_, text);
    for (size_t i = first; i < blocks_.size(); ++i) {
        byName_[std::string(MatchName(blocks_[i].header))].push_back(i);
    }
    exists_ = true;
    return 1;
}

int TaskFileImage::Remove(const char *szSection)
{
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    const std::vector<size_t> *found = Find(szSection);
    if (!found) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    // What a removed section's body keeps belongs to the block before it.
    Rebuild(*found, "");
    return 1;
}

void TaskFileImage::Rebuild(const std::vector<size_t> &found, const std::string &text)
{
    std::string all;
    size_t next = 0;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (next < found.size() && found[next] == i) {
            ++next;
            all += text + KeptOfBody(blocks_[i].body);
        } else {
            all += blocks_[i].header + blocks_[i].body;
        }
    }
    blocks_.assign(1, Block{});
    Parse(blocks_, all);
    Index();
}

std::string TaskFileImage::Text() const
{
    size_t size = 0;
    for (const Block &b : blocks_) {
        size += b.header.size() + b.body.size();
    }
    std::string text;
    text.reserve(size);
    for (const Block &b : blocks_) {
        text += b.header;
        text += b.body;
    }
    return text;
}

int TaskFileImage::Install() const
{
    const std::string text = Text();
    vlibc::Rewrite perm, work;
    vlibc::UniqueFile oldPerm, oldWork;
    if (perm.OpenOrCreate(kTaskFile, "re", 0644, oldPerm, VLIBC_HERE) != 0 || WriteSynced(perm, text) != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskWorkCopy, kTaskFile, VLIBC_ERR_ARGS);
        return -1;
    }
    if (work.OpenOrCreate(kTaskWorkCopy, "re", 0644, oldWork, VLIBC_HERE) != 0 || WriteSynced(work, text) != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskFile, kTaskWorkCopy, VLIBC_ERR_ARGS);
        return -1;
    }
    // Both new versions are on disk: only the renames are left.
    if (perm.Commit(VLIBC_HERE) != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskWorkCopy, kTaskFile, VLIBC_ERR_ARGS);
        return -1;
    }
    if (work.Commit(VLIBC_HERE) != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskFile, kTaskWorkCopy, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

} // namespace scheduler::internal
