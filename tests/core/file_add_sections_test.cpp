// Many sections appended in one rewrite: the same file bytes and the same
// result per section as one VLIBCFileAddSection per section in turn, and
// the file untouched when the rewrite fails.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "file_fixture.h"
#include "section_oracle.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

using namespace filetest;
using AddSectionsTest = vexasim::ApplianceTest;

// One section of a batch; a null name or `noHash` asks for a refused
// argument.
struct Sec {
    const char *name;
    // The default lets a row write {"b"} for a section with a header and no pairs.
    std::vector<std::pair<const char *, const char *>> pairs = {};
    bool noHash = false;
};

// The hashes of a batch and the batch pointing at them.
struct Batch {
    // Owns the hashes that the entries of sections point into, so a Batch has to outlive every
    // call that is given its sections.
    std::vector<vlibc::OwnedHash> hashes;
    std::vector<vlibc::SectionToAdd> sections;

    explicit Batch(const std::vector<Sec> &secs)
    {
        for (const Sec &s : secs) {
            // A hash is made for every entry, even one that will pass null, so that index i means
            // the same section in both vectors.
            hashes.emplace_back(VLIBCSzHashAlloc(0));
            for (const auto &[k, v] : s.pairs) {
                VLIBCSzHashSetValue(hashes.back().ptr(), k, v);
            }
        }
        // The pointers are taken in a second pass, once every hash is filled and the vector has
        // stopped growing, so that nothing done while filling can leave a stale one behind.
        for (size_t i = 0; i < secs.size(); ++i) {
            sections.push_back({secs[i].name, secs[i].noHash ? nullptr : hashes[i].get()});
        }
    }
};

// The reference for the batch call: each section is a separate addition to the file, so a later
// one meets those added before it. That is why a name given twice yields 1 and then 0.
std::vector<int> OneAtATime(const char *path, const Batch &b, const char *format)
{
    std::vector<int> results;
    for (const vlibc::SectionToAdd &s : b.sections) {
        results.push_back(VLIBCFileAddSection(path, s.szSection, s.pHash, format));
    }
    return results;
}

std::vector<int> AllAtOnce(const char *path, const Batch &b, const char *format, int *ret = nullptr)
{
    // 7 is none of the results in use (-1, 0 and 1), so an entry that AddSections leaves unset
    // shows up in the comparison.
    std::vector<int> results(b.sections.size(), 7);
    const int r = vlibc::AddSections(path, b.sections, format, results);
    if (ret) {
        *ret = r;
    }
    return results;
}

// The file and the results the sections leave by the rule of the format
// (the sections whose result is -1, refused, left out): "<none>" for a
// missing file that none was added to.
std::string Added(const char *before, const std::vector<Sec> &secs, const std::vector<int> &results, const char *format,
                  std::vector<int> *pResults)
{
    std::string text = before ? before : "";
    bool added = false;
    for (size_t i = 0; i < secs.size(); ++i) {
        // Which sections are refused is taken from the results passed in, not worked out here; the
        // oracle decides only between added and already present.
        if (results[i] < 0) {
            pResults->push_back(-1);
            continue;
        }
        sectionoracle::Pairs pairs;
        vlibc::OwnedHash hash(VLIBCSzHashAlloc(0));
        for (const auto &[k, v] : secs[i].pairs) {
            VLIBCSzHashSetValue(hash.ptr(), k, v);
        }
        // The pairs are listed through a real hash because the library writes them in the hash's
        // own order, which need not be the order in the table.
        vlibc::OwnedList keys(VLIBCSzListAlloc(0));
        VLIBCSzHashEnumKey(hash.get(), keys.ptr());
        for (int n = 0; n < keys.get()->count; ++n) {
            const char *key = VLIBCSzListGet(keys.get(), n);
            pairs.emplace_back(key, VLIBCSzHashGetValue(hash.get(), key));
        }
        const int r = sectionoracle::Add(&text, secs[i].name,
                                         sectionoracle::SectionText(secs[i].name, pairs, format ? format : "%s=%s\n"));
        // Remembers whether anything was added at all: a file that was missing and got no section
        // must stay missing, which is not the same as becoming empty.
        added = added || r == 1;
        pResults->push_back(r);
    }
    return before || added ? text : "<none>";
}

// Gives a missing file a text of its own, so that it never compares equal to an empty one.
std::string Content(const char *path)
{
    return Appliance::Exists(path) ? Read(path) : "<none>";
}

TEST_F(AddSectionsTest, GivesTheFileAndResultsOfOneAdditionPerSection)
{
    // The return value counts the added sections, but one refused section turns it into -1 even
    // when others went in: results 1, 0, 1 give 2, while the row with two additions among four
    // refusals gives -1. Names and values with a line break are refused because they could start a
    // header of their own, as "v\n[admin]" would. Without a format the pair lines are "%s=%s\n".
    struct Case {
        const char *name;
        const char *before; // nullptr: no file
        std::vector<Sec> secs;
        const char *format = nullptr;
        std::vector<int> results;
        int ret;
    } cases[] = {
        {.name = "a missing file starts with an empty line, once",
         .before = nullptr,
         .secs = {{"a", {{"k", "1"}}}, {"b", {{"j", "2"}}}},
         .results = {1, 1},
         .ret = 2},
        {.name = "an empty file", .before = "", .secs = {{"a", {{"k", "1"}}}, {"b"}}, .results = {1, 1}, .ret = 2},
        {.name = "a last line without its line break gets it once",
         .before = "[old]\nk=1",
         .secs = {{"a", {{"k", "1"}}}, {"b", {{"k", "2"}}}},
         .results = {1, 1},
         .ret = 2},
        {.name = "sections of the file, also with blanks after the header, are not added",
         .before = "[a]  \nk=1\n[c]\n",
         .secs = {{"a", {{"k", "9"}}}, {"b", {{"k", "2"}}}, {"c"}},
         .results = {0, 1, 0},
         .ret = 1},
        {.name = "a name twice in the batch: the second finds the first",
         .before = "[old]\n",
         .secs = {{"a", {{"k", "1"}}}, {"a", {{"k", "2"}}}, {"b"}},
         .results = {1, 0, 1},
         .ret = 2},
        {.name = "refused sections fail alone",
         .before = "[old]\n",
         .secs = {{"x\n[y", {{"k", "1"}}},
                  {"a", {{"k", "1"}}},
                  {nullptr},
                  {"b", {}, true},
                  {"c", {{"k", "v\n[admin]"}}},
                  {"d", {{"k", "1"}}}},
         .results = {-1, 1, -1, -1, -1, 1},
         .ret = -1},
        {.name = "a line format of the caller",
         .before = "[old]\n",
         .secs = {{"a", {{"k", "1"}, {"j", "2"}}}, {"b", {{"k", "3"}}}},
         .format = "\t%s = %s\n",
         .results = {1, 1},
         .ret = 2},
        {.name = "a format that leaves text after the line break: the next section starts a line",
         .before = "[old]\n",
         .secs = {{"a", {{"k", "1"}}}, {"b", {{"k", "2"}}}},
         .format = "%s=%s\n;",
         .results = {1, 1},
         .ret = 2},
        {.name = "a format whose pair lines are headers: a later section of that name exists",
         .before = "",
         .secs = {{"a", {{"x", "y"}}}, {"x=y", {{"k", "1"}}}},
         .format = "[%s=%s]\n",
         .results = {1, 0},
         .ret = 1},
        {.name = "a refused format fails every section the file does not have",
         .before = "[a]\n",
         .secs = {{"a", {{"k", "1"}}}, {"b", {{"k", "1"}}}},
         .format = "%s:%s\n",
         .results = {0, -1},
         .ret = -1},
        {.name = "nothing to add leaves a missing file missing",
         .before = nullptr,
         .secs = {{"x\n[", {{"k", "1"}}}},
         .results = {-1},
         .ret = -1},
        {.name = "an empty batch", .before = "[a]\n", .secs = {}, .results = {}, .ret = 0},
    };
    const char *seq = "/usr/vexa/etc/one.conf";
    const char *all = "/usr/vexa/etc/all.conf";
    Appliance::MakeDirs("/usr/vexa/etc");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files start from the same content and mode, so any later difference comes from the
        // way the sections were added.
        for (const char *p : {seq, all}) {
            unlink(p);
            if (c.before) {
                Write(p, c.before, 0640);
            }
        }
        const Batch b(c.secs);
        const std::vector<int> expected = OneAtATime(seq, b, c.format);
        // Three sources have to agree: the table with the single additions, the batch with the
        // single additions, and the oracle with both. The oracle is there because the two library
        // paths could share a mistake and still match each other.
        EXPECT_EQ(c.results, expected);
        int ret = 0;
        EXPECT_EQ(expected, AllAtOnce(all, b, c.format, &ret));
        EXPECT_EQ(c.ret, ret);
        EXPECT_EQ(Content(seq), Content(all));
        std::vector<int> ruleResults;
        EXPECT_EQ(Added(c.before, c.secs, c.results, c.format, &ruleResults), Content(seq))
            << "by the rule of the format";
        EXPECT_EQ(ruleResults, expected) << "by the rule of the format";
        // Some rows end without a file, and then there is no mode to compare.
        if (Appliance::Exists(all)) {
            EXPECT_EQ(StatOf(seq).st_mode, StatOf(all).st_mode);
        }
        EXPECT_TRUE(TempFilesIn("/usr/vexa/etc").empty());
    }
}

TEST_F(AddSectionsTest, KeepsOwnerAndModeAndLeavesAFileWithNothingToAddUnwritten)
{
    const char *path = "/usr/vexa/etc/backup.conf";
    Write(path, "[a]\nk=1\n", 0600);
    ASSERT_EQ(0, chown(path, 1234, 5678));
    const Batch exists({{"a", {{"k", "2"}}}});
    // A rewrite replaces the file by a new one with another inode, so an unchanged number shows
    // that nothing was written when the only section already exists.
    const ino_t inode = StatOf(path).st_ino;
    EXPECT_EQ(std::vector<int>{0}, AllAtOnce(path, exists, nullptr));
    EXPECT_EQ(inode, StatOf(path).st_ino);

    const Batch fresh({{"b", {{"k", "2"}}}});
    EXPECT_EQ(std::vector<int>{1}, AllAtOnce(path, fresh, nullptr));
    // Read again after the rewrite: the new file would belong to the running process with a
    // default mode unless owner, group and mode were carried over. The ids are arbitrary but
    // differ from each other, so swapping them would show.
    const struct stat st = StatOf(path);
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(1234u, st.st_uid);
    EXPECT_EQ(5678u, st.st_gid);
    EXPECT_EQ("[a]\nk=1\n[b]\nk=2\n", Read(path));
}

TEST_F(AddSectionsTest, AFailedRewriteAddsNothingAndLeavesTheFileByteForByte)
{
    // The result lists follow the batch b, a, b, "x\r". In the read-only folder even "a", which
    // the file has, gives -1. On the full file system the file is still searched, so "a" gives 0,
    // and the second "b" fails like the first because the first never got in.
    struct Setting {
        const char *name;
        std::function<void(const std::string &dir)> prepare;
        int code;
        std::vector<int> results;
    } settings[] = {
        // No temporary file can be made, so not even the file's own
        // sections are looked for.
        {"read-only folder", [](const std::string &dir) { RemountReadOnly(dir); }, VLIBC_ERR_OPEN, {-1, -1, -1, -1}},
        {"full file system", [](const std::string &dir) { FillUp(dir); }, VLIBC_ERR_WRITE, {-1, 0, -1, -1}},
    };
    // Large enough that the new content cannot hide in a page already held;
    // the last line lacks its line break.
    std::string input = "[a]\nk=1\n";
    // The lines add up to about 21 KB, which fits the 256 KB mount but needs several new pages for
    // a rewritten copy.
    for (int i = 0; i < 200; ++i) {
        input += "pad" + std::to_string(i) + "=" + std::string(100, 'p') + "\n";
    }
    input += "tail=1";
    // One section of the file, one of them twice, a refused one.
    const Batch b({{"b", {{"k", "1"}}}, {"a", {{"k", "2"}}}, {"b", {{"k", "3"}}}, {"x\r", {{"k", "1"}}}});
    int n = 0;
    for (const Setting &s : settings) {
        SCOPED_TRACE(s.name);
        // Each setting gets its own mount, so the read-only one cannot disturb the next.
        const std::string dir = "/mnt/fs" + std::to_string(n++);
        MountTmpfs(dir, 256 * 1024);
        const std::string path = dir + "/f";
        Write(path, input, 0640);
        // The file has to be in place first, as neither setting would let it be written
        // afterwards.
        s.prepare(dir);
        // Cleared after the preparation, which may itself have run into errors, so the code
        // checked below comes from AddSections.
        ClearError();
        int ret = 0;
        const std::vector<int> results = AllAtOnce(path.c_str(), b, nullptr, &ret);
        EXPECT_EQ(-1, ret);
        EXPECT_EQ(s.code, VLIBCErrorCodeGet());
        EXPECT_EQ(input, Read(path));
        EXPECT_TRUE(TempFilesIn(dir).empty());
        EXPECT_EQ(s.results, results);
        // The single additions can run on the same path because the batch left it unchanged; the
        // content is checked once more afterwards, since they must not alter it either.
        EXPECT_EQ(OneAtATime(path.c_str(), b, nullptr), results);
        EXPECT_EQ(input, Read(path));
    }
}

TEST_F(AddSectionsTest, RefusesAResultListShorterThanTheBatch)
{
    const char *path = "/usr/vexa/etc/backup.conf";
    Write(path, "[a]\n");
    const Batch b({{"b"}, {"c"}});
    // One entry for two sections: the call has to refuse before it touches the file, because there
    // is no place for the second result.
    std::vector<int> results(1, 7);
    ClearError();
    EXPECT_EQ(-1, vlibc::AddSections(path, b.sections, nullptr, results));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ("[a]\n", Read(path));

    std::vector<int> two(2, 7);
    // With a list of the right size, a missing path still fills every entry with -1, so a caller
    // who reads only the list sees the failure.
    EXPECT_EQ(-1, vlibc::AddSections(nullptr, b.sections, nullptr, two));
    EXPECT_EQ((std::vector<int>{-1, -1}), two);
}

} // namespace
