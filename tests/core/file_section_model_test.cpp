// The section file model: any run of edits made in memory and written once
// leaves the bytes and results of the one-section functions called one
// after the other on disk, also where an edit changes how the rest of the
// file reads. What the model reads and writes is compared with bytes and
// readings made from the file format alone (section_oracle.h, snprintf),
// never with the model itself: the functions on disk are made of it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <cstdio>

#include "file_fixture.h"
#include "section_oracle.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"

namespace {

using namespace filetest;
using SectionModelTest = vexasim::ApplianceTest;

constexpr const char *kFile = "/etc/vexamodel.conf";

enum class Op { Set, Rename, Remove, Add };

struct Edit {
    Op op;
    const char *section;
    std::vector<std::pair<const char *, const char *>> pairs = {{"k", "2"}};
    const char *format = nullptr;
    const char *newName = nullptr;
};

struct Outcome {
    std::string text;
    std::vector<int> results;
    bool operator==(const Outcome &) const = default;
};

void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << testing::PrintToString(o.text) << " results " << testing::PrintToString(o.results);
}

void FillPairs(HashGuard &h, const Edit &e)
{
    for (const auto &[k, v] : e.pairs) {
        VLIBCSzHashSetValue(&h.hash, k, v);
    }
}

Outcome OnDisk(const std::string &before, const std::vector<Edit> &edits)
{
    Write(kFile, before);
    Outcome o;
    for (const Edit &e : edits) {
        HashGuard h;
        FillPairs(h, e);
        switch (e.op) {
        case Op::Set:
        case Op::Rename:
            o.results.push_back(VLIBCFileSetSection(kFile, e.section, e.newName, h.hash, e.format));
            break;
        case Op::Remove:
            o.results.push_back(VLIBCFileRemoveSection(kFile, e.section));
            break;
        case Op::Add:
            o.results.push_back(VLIBCFileAddSection(kFile, e.section, h.hash, e.format));
            break;
        }
    }
    o.text = Read(kFile);
    return o;
}

Outcome InMemory(const std::string &before, const std::vector<Edit> &edits)
{
    Write(kFile, before);
    vlibc::SectionFile file;
    EXPECT_EQ(0, file.Load(kFile, VLIBC_HERE));
    Outcome o;
    for (const Edit &e : edits) {
        HashGuard h;
        FillPairs(h, e);
        switch (e.op) {
        case Op::Set:
        case Op::Rename:
            o.results.push_back(file.Set(e.section, e.newName, h.hash, e.format));
            break;
        case Op::Remove:
            o.results.push_back(file.Remove(e.section));
            break;
        case Op::Add:
            o.results.push_back(file.Add(e.section, h.hash, e.format));
            break;
        }
    }
    o.text = file.Text();
    return o;
}

TEST_F(SectionModelTest, EditsInMemoryLeaveWhatTheCallsOnDiskLeave)
{
    const std::string three = "[a]\nk=1\n[b]\nk=1\n[c]\nk=1\n";
    struct Case {
        const char *name;
        std::string before;
        std::vector<Edit> edits;
        std::vector<int> results;
        std::string after;
    } cases[] = {
        {.name = "a section set twice, then looked up by the next set of another",
         .before = three,
         .edits = {{Op::Set, "b"}, {Op::Set, "b", {{"j", "3"}}}, {Op::Set, "a"}},
         .results = {1, 1, 1},
         .after = "[a]\nk=2\n[b]\nj=3\n[c]\nk=1\n"},
        {.name = "every section of the name, comments kept after the body",
         .before = "# top\n[a]\nk=1\n#c\n[b]\nk=1\n[a] \nk=4\n;d\n",
         .edits = {{Op::Set, "a"}, {Op::Remove, "b"}, {Op::Add, "b"}},
         .results = {1, 1, 1},
         .after = "# top\n[a]\nk=2\n#c\n[a]\nk=2\n;d\n[b]\nk=2\n"},
        {.name = "a removed section's comments join the section before it, whose next set keeps them",
         .before = three + "#of c\n",
         .edits = {{Op::Remove, "c"}, {Op::Set, "b", {{"k", "9"}}}, {Op::Remove, "b"}},
         .results = {1, 1, 1},
         .after = "[a]\nk=1\n#of c\n"},
        {.name = "a body without a last break joins the next header, which is then gone",
         .before = three,
         .edits = {{Op::Set, "a", {{"k", "2"}}, "%s=%s\n;"}, {Op::Set, "b"}, {Op::Set, "c"}, {Op::Add, "b"}},
         .results = {1, 0, 1, 1},
         .after = "[a]\nk=2\n;[b]\nk=1\n[c]\nk=2\n[b]\nk=2\n"},
        {.name = "a written pair that reads as a header of a later edit",
         .before = three,
         .edits = {{Op::Set, "a", {{"[q", "v]"}}}, {Op::Set, "q=v"}, {Op::Remove, "q=v"}, {Op::Set, "b"}},
         .results = {1, 1, 1, 1},
         .after = "[a]\n[b]\nk=2\n[c]\nk=1\n"},
        {.name = "a rename, and the old name gone for later edits",
         .before = three,
         .edits = {{.op = Op::Rename, .section = "b", .newName = "n"}, {Op::Set, "b"}, {Op::Set, "n", {{"k", "7"}}}},
         .results = {1, 0, 1},
         .after = "[a]\nk=1\n[n]\nk=7\n[c]\nk=1\n"},
        {.name = "a line that begins with a bracket ends the body",
         .before = "[a]\nk=1\n[junk\nj=1\n#x\n[b]\r\nk=1\n",
         .edits = {{Op::Set, "a"}, {Op::Set, "b"}, {Op::Add, "junk"}},
         .results = {1, 1, 1},
         .after = "[a]\nk=2\n[junk\nj=1\n#x\n[b]\nk=2\n[junk]\nk=2\n"},
        {.name = "additions to an empty file and to one without a last break",
         .before = "",
         .edits = {{Op::Add, "a", {{"k", "1"}}, "%s=%s\n;"}, {Op::Add, "b"}, {Op::Add, "a"}, {Op::Set, "a"}},
         .results = {1, 1, 0, 1},
         .after = "\n[a]\nk=2\n;\n[b]\nk=2\n"},
        {.name = "refused formats change nothing",
         .before = three,
         .edits = {{Op::Set, "a", {{"k", "2"}}, "%s=%d\n"}, {Op::Add, "d", {{"k", "2"}}, "%d\n"}, {Op::Set, "zz"}},
         .results = {-1, -1, 0},
         .after = three},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome expected{c.after, c.results};
        EXPECT_EQ(expected, OnDisk(c.before, c.edits));
        EXPECT_EQ(expected, InMemory(c.before, c.edits));
    }
}

// The model holds what a reading of its bytes holds: names, pairs and
// lookups after edits that changed the file's shape.
TEST_F(SectionModelTest, ReadsAfterEditsAreThoseOfTheBytes)
{
    Write(kFile, "[a]\nk=1\n[b]\nk=1\n[a]\nj=1\n");
    vlibc::SectionFile file;
    ASSERT_EQ(0, file.Load(kFile, VLIBC_HERE));
    HashGuard h{{"[x", "y]"}};
    ASSERT_EQ(1, file.Set("b", nullptr, h.hash, nullptr));
    ASSERT_EQ(1, file.Add("c", h.hash, nullptr));

    const std::string text = file.Text();
    ASSERT_EQ("[a]\nk=1\n[b]\n[x=y]\n[a]\nj=1\n[c]\n[x=y]\n", text);
    const std::vector<sectionoracle::Section> read = sectionoracle::Read(text);
    ASSERT_EQ(read.size(), file.Count());
    std::vector<std::string> names;
    for (size_t i = 0; i < file.Count(); ++i) {
        names.push_back(file.Name(i));
        EXPECT_EQ(read[i].pairs, file.PairsOf(i)) << i;
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b", "x=y", "a", "c", "x=y"}), names);
    EXPECT_EQ((vlibc::SectionFile::Pairs{{"k", "1"}}), file.Lookup("a")) << "the first section of the name";
    EXPECT_EQ((std::vector<size_t>{2, 5}), file.Named("x=y"));
    EXPECT_TRUE(file.Lookup("x=y").empty());
}

// Generated files of header lines, lines that begin with '[' but are no
// headers, brackets inside lines, lines without a break and NUL bytes: the
// model's sections are the lines that read as headers in a walk of the file
// line by line, in order, and its text is the file's.
TEST_F(SectionModelTest, TheSectionsAreTheHeaderLinesOfTheFile)
{
    const std::string pieces[] = {"[a]\n",   "[b] \t\n", "k=[v]\n", "[x\n",    " [c]\n", "x[y]\n",
                                  "[d]",     "\n",       "k=1\n",   "[e]\r\n", "[]\n",   std::string("[\0]\n", 4),
                                  "[[f]]\n", "]\n"};
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int run = 0; run < 400; ++run) {
        std::string text;
        const size_t count = next(12);
        for (size_t i = 0; i < count; ++i) {
            text += pieces[next(std::size(pieces))];
        }
        const std::vector<std::string> names = sectionoracle::Names(text);
        Write(kFile, text);
        vlibc::SectionFile file;
        ASSERT_EQ(0, file.Load(kFile, VLIBC_HERE));
        std::vector<std::string> modelNames;
        for (size_t i = 0; i < file.Count(); ++i) {
            modelNames.push_back(file.Name(i));
        }
        EXPECT_EQ(names, modelNames) << testing::PrintToString(text);
        EXPECT_EQ(text, file.Text()) << testing::PrintToString(text);
    }
}

// Generated sections of pairs with blanks, quotes, comments, lines without
// a key or a break and lines that begin with '[': the value of a key is the
// last one the section's lines give for it, trimmed.
TEST_F(SectionModelTest, AValueIsTheLastOneTheLinesGive)
{
    const std::string lines[] = {"id=1\n",   " id = 2 \n", "\"id\"=3\n",       "\" id\"=4\n", "idx=5\n",  "i=6\n",
                                 "x=id\n",   "id\n",       "\tid\t=\"7\"\r\n", "[x\n",        "=8\n",     "#id=9\n",
                                 "d = 10\n", " \"id=11\n", "\r id=\n",         "id=a=b\n",    "\"\"=12\n"};
    const std::string keys[] = {"id", "i", "d", "\"id\"", "x", "#id", "idx", "\"", ""};
    uint32_t seed = 11;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int run = 0; run < 400; ++run) {
        std::string text = "[s]\n";
        for (size_t i = next(10); i > 0; --i) {
            text += lines[next(std::size(lines))];
        }
        // A last line without its break, now and then.
        if (next(4) == 0) {
            text += "id=13";
        }
        text += "\n[t]\nid=14\n";
        Write(kFile, text);
        vlibc::SectionFile file;
        ASSERT_EQ(0, file.Load(kFile, VLIBC_HERE));
        const sectionoracle::Pairs pairs = sectionoracle::Read(text).front().pairs;
        for (const std::string &key : keys) {
            std::string last;
            bool inFile = false;
            for (const auto &[k, v] : pairs) {
                if (k == key) {
                    last = v;
                    inFile = true;
                }
            }
            std::string value = "untouched";
            const bool found = file.ValueOf(0, key.c_str(), &value);
            EXPECT_EQ(inFile, found) << testing::PrintToString(text) << " key " << key;
            EXPECT_EQ(inFile ? last : "untouched", value) << testing::PrintToString(text) << " key " << key;
        }
        EXPECT_EQ(pairs, file.PairsOf(0)) << testing::PrintToString(text);
    }
}

// Sections appended as a stream appends them: each is its header and its
// pairs in the order given, the bytes follow what is held with nothing put
// between, even in an empty file or beside a section of the same name, and
// the sections read afterwards are those the bytes hold, also
// where the header joins a last line without its break or a line of the
// format reads as a header.
TEST_F(SectionModelTest, AppendedSectionsFollowTheLastByteHeld)
{
    using Pairs = std::vector<vlibc::SectionFile::PairView>;
    // Larger than any room a piece of text is given unasked.
    const std::string large(100 * 1024, 'v');
    struct Appended {
        const char *section;
        Pairs pairs;
        const char *format = nullptr;
    };
    struct Case {
        const char *name;
        std::string held;
        std::vector<Appended> appended;
        size_t reserve = 0; // bytes, when the room is reserved
        std::string bytes;
        std::vector<std::string> names; // of the sections afterwards
    } cases[] = {
        {.name = "an empty file",
         .held = "",
         .appended = {{"a", {{"k", "1"}}}, {"b", {{"k", "2"}}}},
         .bytes = "[a]\nk=1\n[b]\nk=2\n",
         .names = {"a", "b"}},
        {.name = "the pairs in their order, a key twice",
         .held = "[x]\n",
         .appended = {{"a", {{"z", "1"}, {"b", ""}, {"z", "3"}}, "\t%s=%s\n"}},
         .reserve = 24,
         .bytes = "[x]\n[a]\n\tz=1\n\tb=\n\tz=3\n",
         .names = {"x", "a"}},
        {.name = "a name held already",
         .held = "[a]\nk=0\n",
         .appended = {{"a", {{"k", "1"}}}},
         .bytes = "[a]\nk=0\n[a]\nk=1\n",
         .names = {"a", "a"}},
        {.name = "a last line without its break",
         .held = "[a]\nk=0",
         .appended = {{"b", {{"k", "1"}}}, {"c", {}}},
         .bytes = "[a]\nk=0[b]\nk=1\n[c]\n",
         .names = {"a", "c"}},
        {.name = "a line of the format that reads as a header",
         .held = "",
         .appended = {{"a", {{"k", "[c]"}}, "%s=\n%s\n"},
                      {"b", {{"j", "%"}}, "%s = %%%s\n"},
                      {"d", {{"k", "[e]"}}, "%s=\n%s\n"}},
         .bytes = "[a]\nk=\n[c]\n[b]\nj = %%\n[d]\nk=\n[e]\n",
         .names = {"a", "c", "b", "d", "e"}},
        {.name = "sections in the room reserved and past it",
         .held = "[a]\n",
         .appended = {{"b", {{"k", "1"}}}, {"c", {{"k", large}}}, {"b", {{"k", "2"}}}},
         .reserve = 24,
         .bytes = "[a]\n[b]\nk=1\n[c]\nk=" + large + "\n[b]\nk=2\n",
         .names = {"a", "b", "c", "b"}},
        {.name = "sections in the room of a large file and past it",
         .held = "[a]\n",
         .appended = {{"b", {{"k", "1"}}},
                      {"c", {{"k", large}}},
                      {"c", {{"j", large}}},
                      {"c", {{"i", large}}},
                      {"b", {{"k", "2"}}}},
         .reserve = 256 * 1024,
         .bytes = "[a]\n[b]\nk=1\n[c]\nk=" + large + "\n[c]\nj=" + large + "\n[c]\ni=" + large + "\n[b]\nk=2\n",
         .names = {"a", "b", "c", "c", "c", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.held);
        vlibc::SectionFile file;
        ASSERT_EQ(0, file.Load(kFile, VLIBC_HERE));
        // A lookup before the sections are appended, so that the appended
        // sections must reach the names already looked up as well.
        file.Find("a");
        file.Find("b");
        if (c.reserve > 0) {
            file.Reserve(c.reserve, 1);
        }
        for (const Appended &a : c.appended) {
            EXPECT_EQ(1, file.Append(a.section, a.pairs, a.format)) << a.section;
        }
        EXPECT_EQ(c.bytes, file.Text());
        std::vector<std::string> names;
        for (size_t i = 0; i < file.Count(); ++i) {
            names.push_back(file.Name(i));
        }
        EXPECT_EQ(c.names, names);
        Write(kFile, "");
        {
            vlibc::Rewrite rw;
            vlibc::UniqueFile old;
            ASSERT_EQ(0, rw.OpenExisting(kFile, old, VLIBC_HERE));
            file.Write(rw.Out());
            ASSERT_EQ(0, rw.Commit(VLIBC_HERE));
        }
        EXPECT_EQ(c.bytes, Read(kFile));
        EXPECT_EQ(c.names, sectionoracle::Names(c.bytes));
        for (const char *name : {"a", "b", "c", "x"}) {
            EXPECT_EQ(sectionoracle::Named(c.bytes, name), file.Named(name)) << name;
            EXPECT_EQ(sectionoracle::Lookup(c.bytes, name), file.Lookup(name)) << name;
        }
    }
}

// An appended section, and one added from a hash of the same pairs, is
// its header and a line of the format for each pair in the hash's order, as
// printf puts the key and the value into the format, whatever the format.
TEST_F(SectionModelTest, AnAppendedSectionIsItsHeaderAndALineOfTheFormatPerPair)
{
    HashGuard h;
    for (const char *key : {"path", "guest ok", "read list", "zz", "comment"}) {
        VLIBCSzHashSetValue(&h.hash, key, (std::string(key) + " value").c_str());
    }
    VLIBCSzHashSetValue(&h.hash, "empty", "");
    vlibc::OwnedList keys(VLIBCSzListAlloc(0));
    ASSERT_EQ(6, VLIBCSzHashEnumKey(h.hash, keys.ptr()));
    std::vector<vlibc::SectionFile::PairView> pairs;
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        pairs.emplace_back(key, VLIBCSzHashGetValue(h.hash, key));
    }
    for (const char *format : {static_cast<const char *>(nullptr), "\t%s = %s\n", "%s=%%%s;\n"}) {
        SCOPED_TRACE(format ? format : "the default");
        std::string expected = "[top]\n[s]\n";
        for (const auto &[key, value] : pairs) {
            char line[128];
            std::snprintf(line, sizeof line, format ? format : "%s=%s\n", std::string(key).c_str(),
                          std::string(value).c_str());
            expected += line;
        }
        Write(kFile, "[top]\n");
        vlibc::SectionFile added;
        ASSERT_EQ(0, added.Load(kFile, VLIBC_HERE));
        ASSERT_EQ(1, added.Add("s", h.hash, format));
        EXPECT_EQ(expected, added.Text());
        vlibc::SectionFile appended;
        ASSERT_EQ(0, appended.Load(kFile, VLIBC_HERE));
        ASSERT_EQ(1, appended.Append("s", pairs, format));
        EXPECT_EQ(expected, appended.Text());
    }
}

// A line format the writers refuse appends nothing, also after a section
// of a format they take.
TEST_F(SectionModelTest, AnAppendedSectionOfARefusedFormatChangesNothing)
{
    const std::vector<vlibc::SectionFile::PairView> pairs = {{"k", "1"}};
    for (const char *format : {"%s=%d\n", "%s %s\n", "%s=%s", "%s=%s%s\n"}) {
        SCOPED_TRACE(format);
        Write(kFile, "[a]\nk=0\n");
        vlibc::SectionFile file;
        ASSERT_EQ(0, file.Load(kFile, VLIBC_HERE));
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, file.Append("b", pairs, format));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ("[a]\nk=0\n", file.Text());
        EXPECT_EQ(1u, file.Count());
        ASSERT_EQ(1, file.Append("c", pairs, "%s = %s\n"));
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, file.Append("b", pairs, format));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ("[a]\nk=0\n[c]\nk = 1\n", file.Text());
        EXPECT_EQ(2u, file.Count());
    }
}

} // namespace
