// Many sections of one file replaced in one read and one rewrite
// (vlibc/section.h), for files of many sections whose every section a step
// changes: the task files of the backup tools. A call per section would read
// and rewrite the whole file once per section.
//
// The result must be the file that the one-section functions called in turn
// would leave, byte for byte. Within one pass over the file, writes of
// different sections do not see each other, which holds as long as no write
// names a section twice and no written body can change how the rest of the
// file reads (a line of it beginning with '[' would be a header or the end of
// a body; a body not ending in a line break would join the next line). Such
// writes are applied in passes of their own over the text in memory, as the
// calls in turn would meet it; the disk file is still read and written once.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace core::internal;

namespace {

// A memory stream and the text it holds once closed.
class MemoryOut {
public:
    MemoryOut() : out_(open_memstream(&text_, &size_)) {}
    ~MemoryOut()
    {
        out_.reset();
        std::free(text_);
    }
    MemoryOut(const MemoryOut &) = delete;
    MemoryOut &operator=(const MemoryOut &) = delete;

    FILE *Out() const { return out_.get(); }
    // Closes the stream: false when a write to it failed.
    bool Finish(std::string *pText)
    {
        const bool ok = out_ && std::ferror(out_.get()) == 0 && std::fclose(out_.release()) == 0;
        if (ok && pText) {
            pText->assign(text_ ? text_ : "", size_);
        }
        return ok;
    }

private:
    char *text_ = nullptr;
    size_t size_ = 0;
    vlibc::UniqueFile out_;
};

// The text as a stream to read; an empty text reads as an empty file
// (fmemopen refuses an empty buffer). NULL when it cannot be opened.
FILE *OpenText(std::string &text)
{
    return text.empty() ? std::fopen("/dev/null", "re") : fmemopen(text.data(), text.size(), "r");
}

// The whole stream as text: false on a read error (recorded).
bool ReadText(FILE *in, std::string *pText)
{
    LineReader reader(in);
    pText->clear();
    while (reader.Next()) {
        pText->append(reader.Line());
    }
    if (reader.Failed()) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return false;
    }
    return true;
}

// How one write takes part in a pass.
struct Planned {
    size_t index;            // into the caller's writes
    std::string body;        // header and pairs, as VLIBCFileModifySection writes them
    bool bodyFailed = false; // the pairs cannot be written (a bad format): a match fails the write
    std::string format;      // of a failed body, for the writer's refusal when its section is met
};

// The name a header line would match: the text between its first '[' and
// its last ']' (HeaderMatches decides).
std::string_view HeaderName(std::string_view line)
{
    const size_t close = line.rfind(']');
    return line.substr(1, close - 1);
}

// A body the next writes of the same pass cannot tell from the old file's
// lines: every line of it ends with a break and none but the header begins
// with '['.
bool BodyIsPlain(std::string_view body)
{
    if (body.empty() || body.back() != '\n') {
        return false;
    }
    for (size_t at = body.find('\n'); at + 1 < body.size(); at = body.find('\n', at + 1)) {
        if (body[at + 1] == '[') {
            return false;
        }
    }
    return true;
}

// One pass of VLIBCFileModifySection with every write of the pass at once:
// the lines of `in` to `out`, each matching section replaced by its write's
// body, the comment lines of the old body kept after it. `matched[k]` tells
// whether pass[k] found its section. False on a read error.
bool Pass(FILE *in, FILE *out, const std::vector<Planned> &pass, std::vector<bool> &matched)
{
    // Each body begins with the header of its section.
    std::unordered_map<std::string_view, size_t> byName;
    for (size_t k = 0; k < pass.size(); ++k) {
        byName.emplace(std::string_view(pass[k].body).substr(1, pass[k].body.find(']') - 1), k);
    }
    matched.assign(pass.size(), false);
    LineReader reader(in);
    const Planned *inside = nullptr;
    while (reader.Next()) {
        const std::string_view line = reader.Line();
        if (LineIsSection(line)) {
            inside = nullptr;
            const auto it = byName.find(HeaderName(line));
            if (it != byName.end() && HeaderMatches(line, it->first)) {
                matched[it->second] = true;
                const Planned &p = pass[it->second];
                if (!p.bodyFailed) {
                    inside = &p;
                    std::fwrite(p.body.data(), 1, p.body.size(), out);
                    continue;
                }
            }
        } else if (inside && line.front() == '[') {
            inside = nullptr;
        } else if (inside && !IsCommentLine(line)) {
            continue;
        }
        std::fwrite(line.data(), 1, line.size(), out);
    }
    return !reader.Failed();
}

// The writes that VLIBCFileSetSection would refuse before reading the file;
// the same lines are logged.
bool WriteIsValid(const vlibc::SectionWrite &w)
{
    VLIBC_CHECK_ARG(((void *)0) != w.pHash, false);
    VLIBC_CHECK_ARG(((void *)0) != w.szSection, false);
    VLIBC_CHECK_ARG(SectionNameIsStorable(w.szSection), false);
    VLIBC_CHECK_ARG(HashIsStorable(w.pHash), false);
    VLIBC_CHECK_ARG(HashKeysAreStorable(w.pHash), false);
    return true;
}

// The header and pairs of a write; false when its pairs cannot be written
// (not logged: VLIBCFileSetSection logs that only when the section is there).
bool BuildBody(const vlibc::SectionWrite &w, std::string *pBody)
{
    if (VLIBCFileCheckFormat(w.szFormat) != 1) {
        return false;
    }
    MemoryOut mem;
    return mem.Out() && VLIBCSzHashHash2File(mem.Out(), w.szSection, w.pHash, w.szFormat) == 0 && mem.Finish(pBody);
}

// A write made ready for a pass, its body written now (the caller's hash
// may change before the pass): false when VLIBCFileSetSection would refuse
// it before reading the file (logged).
bool PlanWrite(const vlibc::SectionWrite &w, size_t index, Planned *pPlan)
{
    if (!WriteIsValid(w)) {
        return false;
    }
    *pPlan = Planned{index, {}, false, {}};
    if (!BuildBody(w, &pPlan->body)) {
        // Its pairs are written only when its section is found: until then
        // it is a header alone, which finds the section as well.
        pPlan->bodyFailed = true;
        pPlan->body = std::string("[") + w.szSection + "]\n";
        pPlan->format = w.szFormat;
    }
    return true;
}

// A body that changes how the rest of the file reads, or a write that
// fails, is applied in a pass of its own.
bool PlanIsPlain(const Planned &p)
{
    return !p.bodyFailed && BodyIsPlain(p.body);
}

// The planned writes in their order, applied to the lines of `in` and the
// result written to `out`; results[p.index] as VLIBCFileSetSection's.
// False when reading or a memory stream failed.
bool ApplyPlanned(FILE *in, FILE *out, std::vector<Planned> planned, std::span<int> results)
{
    // The passes: a write that names a section of the pass already, or that
    // is not plain, begins a pass of its own.
    std::vector<std::vector<Planned>> passes(1);
    std::vector<std::string> names;
    bool lastAlone = false;
    for (Planned &p : planned) {
        const bool plain = PlanIsPlain(p);
        std::string name = p.body.substr(1, p.body.find(']') - 1);
        bool clash = lastAlone || !plain;
        for (const std::string &n : names) {
            clash = clash || n == name;
        }
        if (clash && !passes.back().empty()) {
            passes.emplace_back();
            names.clear();
        }
        lastAlone = !plain;
        passes.back().push_back(std::move(p));
        names.push_back(std::move(name));
    }

    std::string text;
    for (size_t k = 0; k < passes.size(); ++k) {
        const bool last = k + 1 == passes.size();
        MemoryOut mem;
        FILE *to = last ? out : mem.Out();
        vlibc::UniqueFile memIn;
        FILE *from = in;
        if (k > 0) {
            memIn.reset(OpenText(text));
            from = memIn.get();
        }
        std::vector<bool> matched;
        if (!to || !from || !Pass(from, to, passes[k], matched)) {
            VLIBC_ERR(from && to ? VLIBC_ERR_READ : VLIBC_ERR_OUT_OF_MEMORY);
            return false;
        }
        for (size_t m = 0; m < passes[k].size(); ++m) {
            const Planned &p = passes[k][m];
            if (!matched[m]) {
                results[p.index] = 0;
            } else if (p.bodyFailed) {
                // The writer's own refusal, logged as the call would log it.
                MemoryOut unused;
                VLIBCSzHashHash2File(unused.Out(), nullptr, nullptr, p.format.c_str());
                results[p.index] = -1;
            } else {
                results[p.index] = 1;
            }
        }
        if (!last && !mem.Finish(&text)) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return false;
        }
    }
    return true;
}

// The writes in the order given, applied to the lines of `in` and the
// result written to `out`. Results as VLIBCFileSetSection's; false when
// reading or a memory stream failed.
bool ApplyAll(FILE *in, FILE *out, std::span<const vlibc::SectionWrite> writes, std::span<int> results)
{
    std::vector<Planned> planned;
    for (size_t i = 0; i < writes.size(); ++i) {
        results[i] = -1;
        Planned p;
        if (PlanWrite(writes[i], i, &p)) {
            planned.push_back(std::move(p));
        }
    }
    return ApplyPlanned(in, out, std::move(planned), results);
}

// The values that VLIBCFileSetSectionValue would refuse before reading the
// file; the same lines are logged.
bool ValueIsValid(const vlibc::SectionValue &v)
{
    VLIBC_CHECK_ARG(((void *)0) != v.szSection, false);
    VLIBC_CHECK_ARG(((void *)0) != v.szKey, false);
    VLIBC_CHECK_ARG(((void *)0) != v.szValue, false);
    VLIBC_CHECK_ARG(NULL != v.szFormat, false);
    VLIBC_CHECK_ARG(KeyIsStorable(v.szKey), false);
    return true;
}

// The pairs of one section in file order, a key as often as it is written:
// what VLIBCFileGetSection sets into a hash, one after the other.
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The first section of each name read from `in`, as VLIBCFileGetSection
// reads one: its pairs up to the next line that begins with '['. False on a
// read error.
bool ReadFirstSections(FILE *in, const std::unordered_map<std::string_view, size_t> &byName, std::vector<Pairs> &pairs)
{
    pairs.assign(byName.size(), {});
    std::vector<bool> started(byName.size(), false);
    LineReader reader(in);
    size_t current = byName.size();
    while (reader.Next()) {
        const std::string_view line = reader.Line();
        if (current < byName.size()) {
            if (line.front() != '[') {
                std::string key, value;
                if (SplitPair(line, key, value)) {
                    pairs[current].emplace_back(std::move(key), std::move(value));
                }
                continue;
            }
            current = byName.size();
        }
        if (!LineIsSection(line)) {
            continue;
        }
        const auto it = byName.find(HeaderName(line));
        if (it != byName.end() && !started[it->second] && HeaderMatches(line, it->first)) {
            started[it->second] = true;
            current = it->second;
        }
    }
    return !reader.Failed();
}

// The pairs set into the hash in their order: false when it cannot take one.
bool SetPairs(VLIBC_SZ_HASH **ppHash, const Pairs &pairs)
{
    for (const auto &[key, value] : pairs) {
        if (VLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0) {
            return false;
        }
    }
    return true;
}

// The names of the sections, as VLIBCFileEnumSection lists them: false
// (VLIBC_ERR_BUFFER_TOO_SMALL) for a header too long for the readers of these files.
bool SectionNames(const std::string &text, std::vector<std::string> &names)
{
    constexpr size_t kHeaderMax = 1023;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        const std::string_view line(text.data() + at, end - at);
        at = end;
        if (!LineIsSection(line)) {
            continue;
        }
        if (line.size() > kHeaderMax) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return false;
        }
        const std::string_view trimmed = TrimSpace(line);
        const size_t open = trimmed.find('[');
        const size_t close = trimmed.rfind(']');
        names.emplace_back(trimmed.substr(open + 1, close - open - 1));
    }
    return true;
}

void FailAll(std::span<int> results, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        results[i] = -1;
    }
}

} // namespace

namespace vlibc {

int SetSections(const char *szFile, std::span<const SectionWrite> writes, std::span<int> results)
{
    VLIBC_CHECK_ARG(results.size() >= writes.size(), -1);
    FailAll(results, writes.size());
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);

    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenExisting(szFile, in, VLIBC_HERE) != 0) {
        return -1;
    }
    std::vector<int> got(writes.size(), -1);
    if (!ApplyAll(in.get(), rw.Out(), writes, got) || rw.Commit(VLIBC_HERE) != 0) {
        return -1;
    }
    bool absent = false;
    for (size_t i = 0; i < writes.size(); ++i) {
        results[i] = got[i];
        absent = absent || got[i] == 0;
    }
    if (absent) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    }
    return 0;
}

int SetSectionValues(const char *szFile, std::span<const SectionValue> values, std::span<int> results)
{
    VLIBC_CHECK_ARG(results.size() >= values.size(), -1);
    FailAll(results, values.size());
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);

    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenExisting(szFile, in, VLIBC_HERE) != 0) {
        return -1;
    }
    // The file in memory: a value of a section set before in the same call
    // reads the section as that set left it.
    std::string text;
    if (!ReadText(in.get(), &text)) {
        return -1;
    }
    std::vector<int> got(values.size(), -1);
    // Refused values are logged once, in their order, and change nothing.
    std::vector<bool> valid(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        valid[i] = ValueIsValid(values[i]);
    }
    bool absent = false;
    size_t begin = 0;
    while (begin < values.size()) {
        // One round: the values up to the next one of a section already in it.
        std::unordered_map<std::string_view, size_t> byName;
        std::vector<size_t> round;
        size_t end = begin;
        for (; end < values.size(); ++end) {
            if (!valid[end]) {
                continue;
            }
            if (byName.count(values[end].szSection)) {
                break;
            }
            byName.emplace(values[end].szSection, round.size());
            round.push_back(end);
        }
        begin = end;
        if (round.empty()) {
            continue;
        }
        std::vector<Pairs> pairs;
        vlibc::UniqueFile from(OpenText(text));
        if (!from || !ReadFirstSections(from.get(), byName, pairs)) {
            VLIBC_ERR(from ? VLIBC_ERR_READ : VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        from.reset();
        std::vector<vlibc::OwnedHash> hashes(round.size());
        std::vector<bool> ok(round.size(), true);
        for (size_t k = 0; k < round.size(); ++k) {
            hashes[k].reset(VLIBCSzHashAlloc(1024));
            ok[k] = hashes[k] && SetPairs(hashes[k].ptr(), pairs[k]);
        }
        std::vector<SectionWrite> writes;
        std::vector<size_t> written;
        for (size_t k = 0; k < round.size(); ++k) {
            const SectionValue &v = values[round[k]];
            if (!hashes[k] || !ok[k]) {
                continue;
            }
            // No section is made for one value: an absent or empty one fails.
            if (VLIBCSzHashPairNum(hashes[k].get()) == 0) {
                VLIBC_ERR(VLIBC_ERR_SECTION_NOT_FOUND);
                absent = true;
                continue;
            }
            if (VLIBCSzHashSetValue(hashes[k].ptr(), v.szKey, v.szValue) < 0) {
                continue;
            }
            writes.push_back({v.szSection, hashes[k].get(), v.szFormat});
            written.push_back(round[k]);
            // A body that changes how the rest of the file reads ends the
            // round: the values after it read the file as it left it.
            std::string body;
            if (BuildBody(writes.back(), &body) && !BodyIsPlain(body) && k + 1 < round.size()) {
                begin = round[k + 1];
                break;
            }
        }
        std::vector<int> set(writes.size(), -1);
        vlibc::UniqueFile again(OpenText(text));
        MemoryOut mem;
        if (!again || !mem.Out() || !ApplyAll(again.get(), mem.Out(), writes, set) || !mem.Finish(&text)) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        for (size_t k = 0; k < written.size(); ++k) {
            got[written[k]] = set[k] >= 1 ? 0 : -1;
        }
    }
    if (std::fwrite(text.data(), 1, text.size(), rw.Out()) != text.size() || rw.Commit(VLIBC_HERE) != 0) {
        return -1;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        results[i] = got[i];
    }
    if (absent) {
        VLIBC_ERR(VLIBC_ERR_SECTION_NOT_FOUND);
    }
    return 0;
}

int EditSections(const char *szFile, const SectionEdit &edit)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);

    vlibc::UniqueFile in;
    Rewrite rw;
    std::string text;
    std::vector<std::string> names;
    if (rw.OpenExisting(szFile, in, VLIBC_HERE) != 0 || !ReadText(in.get(), &text) || !SectionNames(text, names)) {
        return -1;
    }
    std::vector<int> results(names.size(), -1);
    bool stop = false;
    size_t begin = 0;
    while (!stop && begin < names.size()) {
        // One round: the names up to the next one already in it.
        std::unordered_map<std::string_view, size_t> byName;
        size_t end = begin;
        for (; end < names.size() && !byName.count(names[end]); ++end) {
            byName.emplace(names[end], end - begin);
        }
        std::vector<Pairs> pairs;
        vlibc::UniqueFile from(OpenText(text));
        if (!from || !ReadFirstSections(from.get(), byName, pairs)) {
            VLIBC_ERR(from ? VLIBC_ERR_READ : VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        from.reset();
        std::vector<Planned> planned;
        size_t next = end;
        for (size_t i = begin; i < end; ++i) {
            SectionWrite w{names[i].c_str(), nullptr, nullptr};
            const int r = edit(names[i].c_str(), pairs[i - begin], &w);
            if (r < 0) {
                stop = true;
                break;
            }
            Planned p;
            if (r == 0 || !PlanWrite({names[i].c_str(), w.pHash, w.szFormat}, i, &p)) {
                continue;
            }
            const bool plain = PlanIsPlain(p);
            planned.push_back(std::move(p));
            // The sections after it read the file as this write leaves it.
            if (!plain) {
                next = i + 1;
                break;
            }
        }
        vlibc::UniqueFile again(OpenText(text));
        MemoryOut mem;
        if (!again || !mem.Out() || !ApplyPlanned(again.get(), mem.Out(), std::move(planned), results) ||
            !mem.Finish(&text)) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        begin = next;
    }
    if (std::fwrite(text.data(), 1, text.size(), rw.Out()) != text.size() || rw.Commit(VLIBC_HERE) != 0) {
        return -1;
    }
    return 0;
}

} // namespace vlibc
