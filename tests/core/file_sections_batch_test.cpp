// Many sections of one file written at once: the same bytes and results as
// the one-section writers called in turn, both those the rewrite rule of the
// format gives (section_oracle.h), and the file left whole when the one
// rewrite fails.
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "file_fixture.h"
#include "section_oracle.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

using namespace filetest;
using SectionBatchTest = vexasim::ApplianceTest;

constexpr const char *kFile = "/etc/vexalocalbkp.conf";

// "ah" and "bd" share the home slot 30 of a new hash, the last one: the
// second of them wraps round to slot 0, so the order in which they are
// written depends on the order in which they were set.
constexpr const char *kWrapA = "ah";
// Set "ah" and then "bd", and "bd" lands in slot 0 and is written first; set them the other way
// round and "ah" is first. Cases with this pair therefore fail when a batch fills its hash in
// another order than the single calls do.
constexpr const char *kWrapB = "bd";

// One write of a section as the cases spell it. A case can leave out the format to get quoted
// pairs behind a tab, and noHash makes the write carry a null hash, which the writers have to
// refuse.
struct Section {
    const char *section;
    std::vector<std::pair<const char *, const char *>> pairs;
    const char *format = "\t%s=\"%s\"\n";
    bool noHash = false;
};

// The hashes of the writes, filled in the order given.
struct Hashes {
    // The guards are held by pointer so that growing the vector does not move them. The writes
    // borrow the hashes, so this object has to live until the writer has returned.
    std::vector<std::unique_ptr<HashGuard>> guards;
    std::vector<vlibc::SectionWrite> writes;
    explicit Hashes(const std::vector<Section> &ws)
    {
        for (const Section &w : ws) {
            guards.push_back(std::make_unique<HashGuard>());
            for (const auto &[k, v] : w.pairs) {
                VLIBCSzHashSetValue(&guards.back()->hash, k, v);
            }
            // The setter above is given the address of the hash pointer and may change it, so the
            // pointer is copied only once the last pair is in.
            writes.push_back({w.section, w.noHash ? nullptr : guards.back()->hash, w.format});
        }
    }
};

// The pairs of a hash in its own order, as its writer writes them.
sectionoracle::Pairs HashOrder(const VLIBC_SZ_HASH *pHash)
{
    // The expected text takes its order from the real hash rather than from the case, since the
    // writers put out pairs as the hash lists them. The rule for sections can then be checked
    // without a second model of the hash.
    sectionoracle::Pairs pairs;
    vlibc::OwnedList keys(VLIBCSzListAlloc(0));
    VLIBCSzHashEnumKey(pHash, keys.ptr());
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        pairs.emplace_back(key, VLIBCSzHashGetValue(pHash, key));
    }
    return pairs;
}

// The text the writes leave by the rewrite rule, the writes whose result
// is -1 (refused) left out, with the results of the others.
std::string Replaced(std::string text, const std::vector<Section> &ws, const std::vector<int> &results,
                     std::vector<int> *pResults)
{
    // The expected results decide which writes are skipped, but the others get their 0 or 1 from
    // the oracle. Each replacement works on the text the one before it left, so a write can meet
    // headers and comments that an earlier one made.
    Hashes h(ws);
    for (size_t i = 0; i < ws.size(); ++i) {
        if (results[i] < 0) {
            pResults->push_back(-1);
            continue;
        }
        pResults->push_back(
            sectionoracle::Replace(&text, ws[i].section,
                                   sectionoracle::SectionText(ws[i].section, HashOrder(h.writes[i].pHash),
                                                              ws[i].format ? ws[i].format : "%s=%s\n")));
    }
    return text;
}

// File and results are compared as one value, so a batch that writes the right bytes but reports
// them wrongly fails as well.
struct Outcome {
    std::string file;
    std::vector<int> results;
    bool operator==(const Outcome &) const = default;
};

// GoogleTest finds this function by the argument's type and uses it to show the text and results
// when a comparison fails.
void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << testing::PrintToString(o.file) << " results " << testing::PrintToString(o.results);
}

// The reference for the batch: each call opens the file as the previous call left it, and a
// refused write does not stop the ones after it.
Outcome OneAtATime(const std::string &before, const std::vector<Section> &ws)
{
    Write(kFile, before);
    Hashes h(ws);
    Outcome o;
    for (const vlibc::SectionWrite &w : h.writes) {
        o.results.push_back(VLIBCFileSetSection(kFile, w.szSection, nullptr, w.pHash, w.szFormat));
    }
    o.file = Read(kFile);
    return o;
}

Outcome AllAtOnce(const std::string &before, const std::vector<Section> &ws, int *pRet)
{
    Write(kFile, before);
    Hashes h(ws);
    Outcome o;
    // The writers return only -1, 0 or 1 in these cases, so a 7 that is still there afterwards
    // shows an entry the batch did not fill in.
    o.results.assign(ws.size(), 7);
    *pRet = vlibc::SetSections(kFile, h.writes, o.results);
    o.file = Read(kFile);
    return o;
}

TEST_F(SectionBatchTest, SetSectionsLeavesWhatTheCallsInTurnLeave)
{
    const std::string three = "[a]\n\tk=\"1\"\n[b]\n\tk=\"1\"\n[c]\n\tk=\"1\"\n";
    // Later writes must see what earlier ones wrote. "#k=2" written into "[a]" is a comment to the
    // second write and stays behind the new pair. The key "[q" with the value "v]" makes the line
    // "[q=v]", a header the next write finds. A format ending in ";" turns "[b]" into ";[b]", so
    // the write for "b" finds nothing and gives 0. A bad format gives -1 for a section that exists
    // but 0 for the absent "zz".
    struct Case {
        const char *name;
        std::string before;
        std::vector<Section> writes;
        std::vector<int> results;
    } cases[] = {
        {.name = "some sections, one absent",
         .before = three,
         .writes = {{"c", {{"k", "3"}, {"j", "x"}}}, {"a", {{"k", "2"}}}, {"zz", {{"k", "9"}}}},
         .results = {1, 1, 0}},
        {.name = "every section of the name, comment lines kept after the body",
         .before = "# top\n[a]\nk=1\n#c=2\n;note\nj=1\n[b]\nk=1\n[a]  \nk=4\n",
         .writes = {{"a", {{"k", "2"}}}, {"b", {{"k", "3"}}}},
         .results = {1, 1}},
        {.name = "a body ends at any line that begins with a bracket",
         .before = "[a]\nk=1\n[junk\nj=1\n[b]\nk=1\n",
         .writes = {{"a", {{"k", "2"}}}, {"b", {{"k", "3"}}}},
         .results = {1, 1}},
        {.name = "headers that are not the name's",
         .before = "[ a ]\nk=1\n[a]x\nk=1\n[a]\r\nk=1\n",
         .writes = {{"a", {{"k", "2"}}}, {" a ", {{"k", "3"}}}},
         .results = {1, 1}},
        {.name = "the same section twice: the later write stays",
         .before = three,
         .writes = {{"b", {{"k", "2"}}}, {"a", {{"k", "5"}}}, {"b", {{"k", "3"}, {"j", "4"}}}},
         .results = {1, 1, 1}},
        {.name = "the same section twice with a key the second pass takes for a comment",
         .before = three,
         .writes = {{"a", {{"#k", "2"}}, "%s=%s\n"}, {"a", {{"k", "3"}}}},
         .results = {1, 1}},
        {.name = "a written pair that is a header of a later write",
         .before = three,
         .writes = {{"a", {{"[q", "v]"}}, "%s=%s\n"}, {"q=v", {{"k", "1"}}}, {"b", {{"k", "2"}}}},
         .results = {1, 1, 1}},
        {.name = "a body without a final break joins the next header, which is then gone",
         .before = three,
         .writes = {{"a", {{"k", "2"}}, "%s=%s\n;"}, {"b", {{"k", "2"}}}, {"c", {{"k", "2"}}}},
         .results = {1, 0, 1}},
        {.name = "a last line without a break",
         .before = "[a]\nk=1\n[b]\nk=1",
         .writes = {{"b", {{"k", "2"}}}, {"a", {{"k", "2"}}}},
         .results = {1, 1}},
        {.name = "pairs in the hash's own order",
         .before = three,
         .writes = {{"a", {{kWrapA, "1"}, {kWrapB, "2"}}}, {"b", {{kWrapB, "1"}, {kWrapA, "2"}}}},
         .results = {1, 1}},
        {.name = "refused writes change nothing, the others go on",
         .before = three,
         .writes = {{"a", {{"k", "2"}}, "%s=%d\n"},
                    {"zz", {{"k", "2"}}, "%s=%d\n"},
                    {"b", {{"k", "2"}}, "\t%s=\"%s\"\n", true},
                    {"c\n[d", {{"k", "2"}}},
                    {"c", {{"k", "line\nbreak"}}},
                    {"c", {{"k", "4"}}}},
         .results = {-1, 0, -1, -1, -1, 1}},
        {.name = "an empty file", .before = "", .writes = {{"a", {{"k", "2"}}}}, .results = {0}},
        {.name = "no writes", .before = three, .writes = {}, .results = {}},
    };
    // Three ways to the same outcome: the calls in turn must give the results listed, the rewrite
    // rule must agree with the calls, and the batch must agree with both. The first two show
    // whether a failure lies in the batch or in the single writer.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome one = OneAtATime(c.before, c.writes);
        EXPECT_EQ(c.results, one.results);
        Outcome rule;
        rule.file = Replaced(c.before, c.writes, c.results, &rule.results);
        EXPECT_EQ(rule, one) << "by the rewrite rule";
        // Neither 0 nor -1, the values the batch returns, so a return value that was not stored
        // shows up.
        int ret = -2;
        app.ClearLog();
        const Outcome all = AllAtOnce(c.before, c.writes, &ret);
        // The batch returns 0 even when some or all of its writes were refused or found no
        // section; that is told only by the results.
        EXPECT_EQ(0, ret);
        EXPECT_EQ(one, all);
    }
    // What the cases above must show, spelt out for two of them.
    int ret = -2;
    // The first write to "b" leaves no trace, since its pair is an ordinary one the second write
    // replaces. "j" comes before "k" because the hash lists them so, not because of the order in
    // the case.
    EXPECT_EQ("[a]\n\tk=\"2\"\n[b]\n\tj=\"4\"\n\tk=\"3\"\n[c]\n\tk=\"1\"\n",
              AllAtOnce(three, {{"b", {{"k", "2"}}}, {"a", {{"k", "2"}}}, {"b", {{"k", "3"}, {"j", "4"}}}}, &ret).file);
    // The ';' that ends the body of "[a]" swallows the header of "b", whose old pair now stands
    // under "[a]" untouched. For "[c]" the same format leaves the ';' as the last byte of the
    // file.
    EXPECT_EQ(
        "[a]\nk=2\n;[b]\n\tk=\"1\"\n[c]\nk=2\n;",
        AllAtOnce(three, {{"a", {{"k", "2"}}, "%s=%s\n;"}, {"b", {{"k", "2"}}}, {"c", {{"k", "2"}}, "%s=%s\n;"}}, &ret)
            .file);
}

TEST_F(SectionBatchTest, SetSectionsLogsTheRefusalsOfTheCalls)
{
    Write(kFile, "[a]\nk=1\n");
    // The first write has a bad format for a section that exists, the second the same format for
    // one that does not, which gives 0 instead of a refusal. The third has both a missing hash and
    // a bad format, and the missing hash must be logged.
    Hashes h({{"a", {{"k", "2"}}, "%s=%d\n"}, {"b", {{"k", "2"}}, "%s=%d\n"}, {"a", {{"k", "2"}}, "%s\n", true}});
    std::vector<int> results(3);
    app.ClearLog();
    EXPECT_EQ(0, vlibc::SetSections(kFile, h.writes, results));
    EXPECT_EQ((std::vector<int>{-1, 0, -1}), results);
    EXPECT_TRUE(app.Logged("Invaild Argument (1 == VLIBCFileCheckFormat(szFormat))=[0]"));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != w.pHash)=[0]"));
    EXPECT_EQ("[a]\nk=1\n", Read(kFile));
}

// SetSectionValues against VLIBCFileSetSectionValue called in turn.
struct Value {
    const char *section;
    const char *key;
    const char *value;
    const char *format = "\t%s=\"%s\"\n";
};

// The reference for the values: each call reads the section again from the file, so a second key
// for the same section is added to what the first call wrote.
Outcome ValuesOneAtATime(const std::string &before, const std::vector<Value> &vs)
{
    Write(kFile, before);
    Outcome o;
    for (const Value &v : vs) {
        o.results.push_back(VLIBCFileSetSectionValue(kFile, v.section, v.key, v.value, v.format));
    }
    o.file = Read(kFile);
    return o;
}

std::vector<vlibc::SectionValue> Batch(const std::vector<Value> &vs)
{
    std::vector<vlibc::SectionValue> batch;
    for (const Value &v : vs) {
        batch.push_back({v.section, v.key, v.value, v.format});
    }
    return batch;
}

// The text the values leave by the rule of the format: the first section
// of the name read, its pairs set into a hash in file order, the key set,
// and the section replaced with the hash's pairs in its order; a section
// without pairs takes none (-1), and the values whose result is -1
// (refused) are left out.
std::string ValuesSet(std::string text, const std::vector<Value> &vs, const std::vector<int> &results,
                      std::vector<int> *pResults)
{
    for (size_t i = 0; i < vs.size(); ++i) {
        // The section is looked up anew for each value in the text as changed so far. Reading the
        // sections once at the start would miss keys and headers that earlier values wrote.
        const sectionoracle::Pairs read = sectionoracle::Lookup(text, vs[i].section);
        if (results[i] < 0 || read.empty()) {
            pResults->push_back(-1);
            continue;
        }
        // A new hash for each value, filled in file order with the new key last: where keys
        // compete for a slot, that order decides how the pairs are written. Keeping one hash
        // across the values would give another order, as the wrapped pair at the end of the next
        // test shows.
        HashGuard h;
        for (const auto &[key, value] : read) {
            VLIBCSzHashSetValue(&h.hash, key.c_str(), value.c_str());
        }
        VLIBCSzHashSetValue(&h.hash, vs[i].key, vs[i].value);
        const int replaced = sectionoracle::Replace(
            &text, vs[i].section, sectionoracle::SectionText(vs[i].section, HashOrder(h.hash), vs[i].format));
        // The oracle counts a replacement as 1, while the call that sets a value reports success
        // as 0.
        pResults->push_back(replaced == 1 ? 0 : -1);
    }
    return text;
}

TEST_F(SectionBatchTest, SetSectionValuesLeavesWhatTheCallsInTurnLeave)
{
    const std::string three = "[a]\n\tk=\"1\"\n[b]\n\tk=\"1\"\n[c]\n\tk=\"1\"\n";
    // With two sections "[a]" only the first is read but both are written, so "j=1" of the second
    // is gone afterwards. In the last case "[a]" becomes the header, then "[q=v]", then "k": the
    // pair now belongs to the section "q=v", which is why setting "k" there succeeds, and "[a]" is
    // left without pairs, so the last value gives -1.
    struct Case {
        const char *name;
        std::string before;
        std::vector<Value> values;
        std::vector<int> results;
    } cases[] = {
        {.name = "one key of each section",
         .before = three,
         .values = {{"c", "schedule_id", "3"}, {"a", "schedule_id", "1"}, {"b", "k", "2"}},
         .results = {0, 0, 0}},
        {.name = "two keys of a section: the second reads what the first wrote",
         .before = std::string("[t]\n") + kWrapA + "=1\n[u]\nk=1\n",
         .values = {{"t", kWrapB, "2"}, {"u", "k", "2"}, {"t", "x", "3"}},
         .results = {0, 0, 0}},
        {.name = "the first section of the name is read, every one is written",
         .before = "[a]\nk=1\n#c=1\n[b]\nk=1\n[a]\nj=1\n",
         .values = {{"a", "schedule_id", "5"}, {"b", "k", "2"}},
         .results = {0, 0}},
        {.name = "absent and empty sections are not made",
         .before = "[a]\n[b]\nk=1\n",
         .values = {{"a", "k", "2"}, {"zz", "k", "2"}, {"b", "k", "2"}},
         .results = {-1, -1, 0}},
        {.name = "refused values change nothing",
         .before = three,
         .values = {{"a", "k", "line\nbreak"}, {"b", "k", "2", "%s=%d\n"}, {"c", "k", "2", nullptr}, {"c", "k", "4"}},
         .results = {-1, -1, -1, 0}},
        {.name = "a carriage return inside a value read is written back",
         .before = "[a]\nk=x\ry\n[b]\nk=1\n",
         .values = {{"a", "j", "1", "%s=%s\n"}, {"b", "k", "2", "%s=%s\n"}, {"a", "i", "x\ry", "%s=%s\n"}},
         .results = {0, 0, -1}},
        {.name = "a pair whose key the second read takes as a header",
         .before = three,
         .values = {{"a", "[q", "v]", "%s=%s\n"}, {"q=v", "k", "1"}, {"b", "k", "2"}, {"a", "k", "2"}},
         .results = {0, 0, 0, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome one = ValuesOneAtATime(c.before, c.values);
        EXPECT_EQ(c.results, one.results);
        Outcome rule;
        rule.file = ValuesSet(c.before, c.values, c.results, &rule.results);
        EXPECT_EQ(rule, one) << "by the rule of the format";
        Write(kFile, c.before);
        const std::vector<vlibc::SectionValue> batch = Batch(c.values);
        Outcome all;
        // Filled with a value no call returns, as in AllAtOnce, to catch entries left unset.
        all.results.assign(c.values.size(), 7);
        EXPECT_EQ(0, vlibc::SetSectionValues(kFile, batch, all.results));
        all.file = Read(kFile);
        EXPECT_EQ(one, all);
    }
    // The wrapped pair: read back in file order, the later key takes the
    // home slot, so the pairs come out in another order than one hash
    // holding all three would give ("bd", "x", "ah").
    Write(kFile, std::string("[t]\n") + kWrapA + "=1\n");
    // The first value reads "ah" into slot 30, sends "bd" to slot 0 and so writes "bd" before
    // "ah". The second reads them in that order: now "bd" takes slot 30 and "ah" slot 0, with "x"
    // in between. This gives "ah", "x", "bd".
    const std::vector<vlibc::SectionValue> wrapped = {{"t", kWrapB, "2", "%s=%s\n"}, {"t", "x", "3", "%s=%s\n"}};
    std::vector<int> results(2);
    EXPECT_EQ(0, vlibc::SetSectionValues(kFile, wrapped, results));
    EXPECT_EQ("[t]\nah=1\nx=3\nbd=2\n", Read(kFile));
}

// EditSections against the walk it stands for: the names listed once, each
// section read into the caller's hash, changed and written back alone.
// The edit: a section whose "k" is "stop" ends the walk, one whose "k" is
// "keep" is left, any other gets "seen" set, written with the section's
// own "format" when it has one.
int Edit(const char *szSection, VLIBC_SZ_HASH **ppHash, std::string *pFormat)
{
    // Shared by the walk and the batch so that both make the same decision from the same hash. A
    // return of -1 ends the walk, 0 leaves the section as it is and 1 has it written.
    const char *k = VLIBCSzHashGetValue(*ppHash, "k");
    if (k && std::string(k) == "stop") {
        return -1;
    }
    if (k && std::string(k) == "keep") {
        return 0;
    }
    VLIBCSzHashSetValue(ppHash, "seen", szSection);
    // A pair is one line of the file, so its value cannot hold the newline a format needs; it is
    // added here. The line "format=%s=%s" is split at its first '=', which leaves "%s=%s" as the
    // value.
    const char *format = VLIBCSzHashGetValue(*ppHash, "format");
    *pFormat = format ? std::string(format) + "\n" : "\t%s=\"%s\"\n";
    return 1;
}

std::string EditOneAtATime(const std::string &before)
{
    Write(kFile, before);
    // One hash serves the whole walk and is only reset between sections. EditAllAtOnce does the
    // same, so that whatever a reset hash keeps from earlier sections affects the order of the
    // pairs equally on both sides.
    HashGuard h;
    VLIBC_SZ_LIST *names = VLIBCSzListAlloc(0);
    const int listed = VLIBCFileEnumSection(kFile, &names);
    // The names are fixed before the first write, and a header that is too long makes the listing
    // fail, so that no section is edited at all. A name that occurs twice is edited twice, each
    // time from the first section of that name as it then stands in the file.
    for (int i = 0; listed > 0 && i < names->count; ++i) {
        VLIBCSzHashReset(h.hash);
        VLIBCFileGetSection(kFile, VLIBCSzListGet(names, i), &h.hash);
        std::string format;
        const int r = Edit(VLIBCSzListGet(names, i), &h.hash, &format);
        if (r < 0) {
            break;
        }
        if (r == 1) {
            VLIBCFileSetSection(kFile, VLIBCSzListGet(names, i), nullptr, h.hash, format.c_str());
        }
    }
    VLIBCSzListFree(names);
    return Read(kFile);
}

std::string EditAllAtOnce(const std::string &before, int *pRet)
{
    Write(kFile, before);
    HashGuard h;
    // The write keeps a pointer to this text after the callback has returned, so it must live
    // outside the callback.
    std::string format;
    *pRet = vlibc::EditSections(kFile,
                                [&](const char *szSection, std::span<const std::pair<std::string, std::string>> pairs,
                                    vlibc::SectionWrite *pWrite) {
                                    VLIBCSzHashReset(h.hash);
                                    for (const auto &[key, value] : pairs) {
                                        VLIBCSzHashSetValue(&h.hash, key.c_str(), value.c_str());
                                    }
                                    const int r = Edit(szSection, &h.hash, &format);
                                    // Taken after the edit, which can change the hash pointer
                                    // through the address it is given. Both fields are filled in
                                    // even when the edit returns 0 or -1, in which case they are
                                    // not to be used.
                                    pWrite->pHash = h.hash;
                                    pWrite->szFormat = format.c_str();
                                    return r;
                                });
    return Read(kFile);
}

TEST_F(SectionBatchTest, EditSectionsLeavesWhatTheWalkOfOneSectionAtATimeLeaves)
{
    struct Case {
        const char *name;
        std::string before;
    } cases[] = {
        {.name = "sections written and left", .before = "[a]\nk=1\n[b]\nk=keep\n[c]\nj=2\n#c\n"},
        {.name = "a stop: the sections before it are written", .before = "[a]\nk=1\n[b]\nk=stop\n[c]\nk=1\n"},
        {.name = "a name twice: the second reads what the first wrote",
         .before = std::string("[a]\n") + kWrapA + "=1\n[b]\nk=1\n[a]\n" + kWrapB + "=2\n"},
        {.name = "one hash for every section: its history orders the pairs",
         .before = std::string("[a]\n") + kWrapA + "=1\n[b]\n" + kWrapB + "=1\n" + kWrapA + "=2\n"},
        {.name = "a body that joins the next header", .before = "[a]\nformat=%s=%s\n;\n[b]\nk=1\n[c]\nk=1\n"},
        {.name = "a header too long to be listed", .before = "[a]\nk=1\n[" + std::string(1030, 'n') + "]\n"},
        {.name = "no section", .before = "k=1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string one = EditOneAtATime(c.before);
        int ret = -2;
        EXPECT_EQ(one, EditAllAtOnce(c.before, &ret));
        // The size picks out the one case with the 1030-byte name, the only one where the batch
        // fails. Another case of more than 1000 bytes would need a different test here.
        EXPECT_EQ(c.before.size() > 1000 ? -1 : 0, ret);
    }
    int ret = -2;
    // A stop is not a failure: "[a]", edited before it, is written, while the stopping section and
    // the one after it keep their bytes. In vlibc::ForEachSectionName a refusal by the callback
    // makes the whole call return -1 instead.
    EXPECT_EQ("[a]\n\tseen=\"a\"\n\tk=\"1\"\n[b]\nk=stop\n[c]\nk=1\n",
              EditAllAtOnce("[a]\nk=1\n[b]\nk=stop\n[c]\nk=1\n", &ret));
}

// The edit is handed each pair as a read of the section gives it: split at
// the first '=', trimmed, then key and value cut at a NUL byte, as the C
// strings of the hash that VLIBCFileGetSection fills are.
TEST_F(SectionBatchTest, EditSectionsHandsThePairsASectionReadGives)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The bodies are built with their lengths because a plain literal would end at its first NUL.
    // The order of the steps shows in the quoted value: the quotes come off first and the cut at
    // the NUL then leaves "a". Cutting first would lose the closing quote and leave the opening
    // one in the value.
    struct Case {
        const char *name;
        std::string body;
        Pairs pairs;
    } cases[] = {
        {.name = "a value with bytes after a NUL", .body = std::string("z=\0nul\n", 7), .pairs = {{"z", ""}}},
        {.name = "a key with bytes after a NUL", .body = std::string("k\0x=1\n", 6), .pairs = {{"k", "1"}}},
        {.name = "a NUL inside a quoted value", .body = std::string("q= \"a\0b\" \n", 10), .pairs = {{"q", "a"}}},
        {.name = "plain pairs, trimmed", .body = " y = \"v\" \nj=2\n", .pairs = {{"y", "v"}, {"j", "2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, "[a]\n" + c.body + "[b]\nk=2\n");
        HashGuard read;
        ASSERT_LE(0, VLIBCFileGetSection(kFile, "a", &read.hash));
        // The hash has no file order, so the section read is compared as a map. What the edit is
        // handed is compared below as a sequence, which also checks that the pairs come in file
        // order.
        std::map<std::string, std::string> expected(c.pairs.begin(), c.pairs.end());
        ASSERT_EQ(expected, read.Pairs()) << "the section read";

        Pairs handed;
        ASSERT_EQ(0, vlibc::EditSections(kFile, [&](const char *szSection, auto pairs, vlibc::SectionWrite *) {
                      if (std::string(szSection) == "a") {
                          // The strings are copied, since the span is only handed over for the
                          // call. Returning 0 for both sections leaves the file alone.
                          handed.assign(pairs.begin(), pairs.end());
                      }
                      return 0;
                  }));
        EXPECT_EQ(c.pairs, handed);
    }
}

// Each batch on a file that is missing, or on a file system that has no
// room for its rewrite: every result -1 and the file byte for byte as it
// was, its mode kept, no temporary file left.
TEST_F(SectionBatchTest, ABatchThatCannotRewriteLeavesTheFile)
{
    // A value this long makes the new text much larger than the old one, so the rewrite cannot
    // succeed on a file system without free space.
    const std::string big(8192, 'v');
    HashGuard h{{"k", big.c_str()}};
    const std::vector<vlibc::SectionWrite> writes = {{"a", h.hash, nullptr}, {"b", h.hash, nullptr}};
    const std::vector<vlibc::SectionValue> values = {{"a", "k", big.c_str(), "%s=%s\n"}, {"b", "k", "2", "%s=%s\n"}};
    struct Case {
        const char *name;
        std::function<int(const char *, std::vector<int> &)> batch;
    } cases[] = {
        {.name = "SetSections",
         .batch = [&](const char *file, std::vector<int> &r) { return vlibc::SetSections(file, writes, r); }},
        {.name = "SetSectionValues",
         .batch = [&](const char *file, std::vector<int> &r) { return vlibc::SetSectionValues(file, values, r); }},
        {.name = "EditSections",
         .batch =
             [&](const char *file, std::vector<int> &r) {
                 // EditSections has no result for each write; both entries are set to -1 here so
                 // that the common checks pass for it and its return value is what counts.
                 r.assign(2, -1);
                 return vlibc::EditSections(file, [&](const char *, auto, vlibc::SectionWrite *pWrite) {
                     pWrite->pHash = h.hash;
                     return 1;
                 });
             }},
    };
    const std::string before = "[a]\nk=1\n[b]\nk=1\n";
    MountTmpfs("/full", 64 * 1024);
    // The file is written before the space is used up, and with a mode of its own, so that a
    // rewrite that replaced it by a new file with default rights would be noticed.
    Write("/full/tasks.conf", before, 0600);
    FillUp("/full");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> results(2, 7);
        ClearError();
        EXPECT_EQ(-1, c.batch("/etc/none.conf", results));
        EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
        EXPECT_EQ((std::vector<int>{-1, -1}), results);

        // Set back to 7, or the -1 entries of the missing file would satisfy the check after the
        // second call.
        results.assign(2, 7);
        EXPECT_EQ(-1, c.batch("/full/tasks.conf", results));
        EXPECT_EQ((std::vector<int>{-1, -1}), results);
        // This also lets the cases share one file: each batch starts from the same bytes because
        // the one before it left them as they were.
        EXPECT_EQ(before, Read("/full/tasks.conf"));
        // The mask drops the file type and keeps the permission bits with set-user-ID,
        // set-group-ID and sticky.
        EXPECT_EQ(0600u, StatOf("/full/tasks.conf").st_mode & 07777);
        EXPECT_TRUE(TempFilesIn("/full").empty());
    }
}

} // namespace
