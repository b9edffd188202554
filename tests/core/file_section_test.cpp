// Section files: headers, listing, reading, adding, replacing, renaming and
// removing sections.
#include <unistd.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "list_items.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/section.h"

namespace {

using namespace filetest;
using SectionFileTest = vexasim::ApplianceTest;

// AddSection looks for leftover temporary files in this file's directory by a literal path, so a
// change of directory here has to be made there as well.
constexpr const char *kFile = "/usr/vexa/etc/smb.conf";

TEST_F(SectionFileTest, EnumSection)
{
    // The 5000-byte line is far longer than a header may be, yet the listing goes on past it: the
    // length limit tested below counts for headers, not for body lines.
    Write(kFile, "; head\n[global]\nk=1\n" + std::string(5000, 'x') + "\n[ homes ]  \n[a]\n[a]\n");
    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
    VLIBCSzListPush(&list, "before");
    // The return value is the length of the list after the call, not the number of names added:
    // "before" plus four headers gives 5. The blanks inside the brackets belong to the name, those
    // after the closing one do not.
    EXPECT_EQ(5, VLIBCFileEnumSection(kFile, &list));
    EXPECT_EQ((std::vector<std::string>{"before", "global", " homes ", "a", "a"}), listtest::Items(list));

    struct Case {
        const char *name;
        // The limit counts the whole header line. A name of 1020 bytes with '[', ']' and the
        // newline makes 1023 and is listed; one byte more makes 1024 and the call fails.
        size_t headerBytes; // with its newline
        int ret;
    } cases[] = {
        {"1023 bytes", 1023, 1},
        {"1024 bytes", 1024, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, "[" + std::string(c.headerBytes - 3, 's') + "]\n");
        // The return value counts what the list already holds, so it has to be emptied before each
        // case for the 1 to mean one header found.
        VLIBCSzListReset(list);
        EXPECT_EQ(c.ret, VLIBCFileEnumSection(kFile, &list));
    }
    ClearError();
    EXPECT_EQ(-1, VLIBCFileEnumSection("/etc/none", &list));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    VLIBCSzListFree(list);
}

// The names walked one at a time are those the listing gives, each a C
// string, the longest a header may hold included; a callback that refuses
// one ends the walk there with -1.
TEST_F(SectionFileTest, SectionNamesAreWalkedAsTheyAreListed)
{
    // 1020 bytes of name and 3 of brackets and newline make 1023, the longest header that
    // EnumSection above accepts.
    const std::string longest(1020, 'n');
    Write(kFile, "; head\n[global]\nk=1\n[ homes ]  \n[a]\n[a]\n[" + longest + "]\n");
    std::vector<std::string> names;
    // The walk has no list to start from, so here the 5 is the number of names handed to the
    // callback, the repeated "a" counted twice.
    EXPECT_EQ(5, vlibc::ForEachSectionName(kFile, [&names](const char *szSection) {
                  names.emplace_back(szSection);
                  return true;
              }));
    EXPECT_EQ((std::vector<std::string>{"global", " homes ", "a", "a", longest}), names);
    names.clear();
    // The callback stores the name before it decides. At " homes " the vector holds two names, 2 <
    // 2 is false and the walk ends, so the refused name is still in the vector while both "a"
    // headers are not.
    EXPECT_EQ(-1, vlibc::ForEachSectionName(kFile, [&names](const char *szSection) {
        names.emplace_back(szSection);
        return names.size() < 2;
    }));
    EXPECT_EQ((std::vector<std::string>{"global", " homes "}), names);
    ClearError();
    EXPECT_EQ(-1, vlibc::ForEachSectionName("/etc/none", [](const char *) { return true; }));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
}

// Headers are found wherever the file's reading cuts it into blocks: at a
// block's first byte, across the end of one, and a bracket at a block's
// start in the middle of a line is none.
TEST_F(SectionFileTest, EnumSectionFindsHeadersAcrossReadBlocks)
{
    // The cases below place their headers by this size. They test the seam between two reads only
    // as long as the reader's block has the same length.
    constexpr size_t kBlock = 64 * 1024;
    // A body line that brings the text to `size` bytes.
    const auto upTo = [](std::string text, size_t size) {
        // The 3 bytes taken off are "k=" and the newline. For "[a]\n" and 65536 that leaves 65529
        // filler bytes: 4 + 2 + 65529 + 1 = 65536. The size must be at least the text plus 3,
        // since the unsigned subtraction would wrap round otherwise.
        return text + "k=" + std::string(size - text.size() - 3, 'x') + "\n";
    };
    // The offsets decide what each case shows. With 65533 bytes ahead, "[across]" is cut after
    // "[ac"; with 65534 ahead, "[last]" is cut after "[l". In the bracket case "k=" and 65534
    // filler bytes fill the first block, so "[no]" opens the second one although its line began in
    // the first: a reader that took a block's start for a line's start would list it.
    struct Case {
        const char *name;
        std::string text;
        int ret;
        std::vector<std::string> names;
    } cases[] = {
        {"a header at a block's first byte", upTo("[a]\n", kBlock) + "[b]\n", 2, {"a", "b"}},
        {"a header across a block's end", upTo("", kBlock - 3) + "[across]\n[c]\n", 2, {"across", "c"}},
        {"a bracket at a block's first byte inside a line",
         "k=" + std::string(kBlock - 2, 'x') + "[no]\n[yes]\n",
         1,
         {"yes"}},
        {"a header longer than 1023 bytes across blocks",
         upTo("", kBlock - 10) + "[" + std::string(1100, 's') + "]\n",
         -1,
         {}},
        {"the last line without its newline, across blocks", upTo("", kBlock - 2) + "[last]", 1, {"last"}},
        {"white space after the bracket", "[crlf]\r\n[ sp ]\t \n[v]\v\n", 3, {"crlf", " sp ", "v"}},
        {"lines with brackets that are no headers", "[x\n [y]\nk=[z]\n[w] z\n", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.text);
        VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
        EXPECT_EQ(c.ret, VLIBCFileEnumSection(kFile, &list));
        // A failed listing is checked by its return value alone; what the list holds after -1 is
        // left open.
        if (c.ret >= 0) {
            EXPECT_EQ(c.names, listtest::Items(list));
        }
        VLIBCSzListFree(list);
    }
}

TEST_F(SectionFileTest, GetSection)
{
    // Two cases sit on the 65536-byte seam. "[b]\nk=" is 6 bytes; with 65528 filler bytes and a
    // newline the '[' of "[a]" is the last byte of the first block. With 65527 filler bytes the
    // "[a]" inside the value takes the block's last three bytes and its newline opens the next
    // block, so it looks like a whole header unless the reader remembers that the line began
    // earlier.
    struct Case {
        const char *name;
        std::string content;
        std::map<std::string, std::string> pairs;
    } cases[] = {
        {"lines without key are ignored", "[a]\nk = v\nx\n=y\n[b]\nj=2\n", {{"k", "v"}}},
        {"later duplicate wins", "[a]\nk=1\nk=\"2\"\n", {{"k", "2"}}},
        {"first section of the name", "[a]\nk=1\n[a]\nj=1\n", {{"k", "1"}}},
        {"a comment line is a key", "[a]\n#c=1\n", {{"#c", "1"}}},
        {"ends at any line starting with a bracket", "[a]\nk=1\n[junk\nj=1\n", {{"k", "1"}}},
        {"empty value", "[a]\nk=\n", {{"k", ""}}},
        {"missing section adds nothing", "[b]\nk=1\n", {}},
        {"lines that hold the header's text are no header", "[b]\nk=[a]\n [a]\n[a] x\n[[a]]\n[a]\nk=1\n", {{"k", "1"}}},
        {"the header with white space after it", "[b]\n[a] \t\r\nk=1\n", {{"k", "1"}}},
        {"the header across a read block's end",
         "[b]\nk=" + std::string(64 * 1024 - 8, 'x') + "\n[a]\nk=1\n",
         {{"k", "1"}}},
        {"the header after a line that holds it across blocks",
         "[b]\nk=" + std::string(64 * 1024 - 9, 'x') + "[a]\n[a]\nk=1\n",
         {{"k", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.content);
        // A new hash for each case, because the call adds to the hash it is given and pairs of an
        // earlier case would show up in the comparison.
        HashGuard h;
        // The return value is the number of distinct keys: the key set twice counts once. A
        // section that is not there gives 0 and not -1, which is kept for a file that cannot be
        // opened.
        EXPECT_EQ(static_cast<int>(c.pairs.size()), VLIBCFileGetSection(kFile, "a", &h.hash));
        EXPECT_EQ(c.pairs, h.Pairs());
    }
    HashGuard h;
    ClearError();
    EXPECT_EQ(-1, VLIBCFileGetSection("/etc/none", "a", &h.hash));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
}

TEST_F(SectionFileTest, GetSectionValue)
{
    Write(kFile, "[a]\nk=hello\n[empty]\n[b]\nj=1\n");
    // The size counts the terminating NUL: "hello" needs 6 bytes, so 6 succeeds and 5 fails. A
    // section without pairs gives the same error as one that is absent, while a missing key in a
    // section with pairs has a code of its own. A null value means the buffer is not looked at.
    struct Case {
        const char *name;
        const char *section;
        const char *key;
        int size;
        int ret;
        int code;
        const char *value;
    } cases[] = {
        {"found", "a", "k", 64, 0, 0, "hello"},
        {"just fits", "a", "k", 6, 0, 0, "hello"},
        {"does not fit", "a", "k", 5, -1, VLIBC_ERR_BUFFER_TOO_SMALL, ""},
        {"key absent", "a", "j", 64, -1, VLIBC_ERR_NOT_FOUND, nullptr},
        {"section absent", "c", "k", 64, -1, VLIBC_ERR_SECTION_NOT_FOUND, nullptr},
        {"section empty", "empty", "k", 64, -1, VLIBC_ERR_SECTION_NOT_FOUND, nullptr},
        {"no size", "a", "k", 0, -1, VLIBC_ERR_BAD_ARGUMENT, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer starts with text so that the "" expected when the value does not fit proves
        // that the call emptied it. No case may pass a size above the 64 bytes declared here.
        char buf[64] = "untouched";
        ClearError();
        EXPECT_EQ(c.ret, VLIBCFileGetSectionValue(kFile, c.section, c.key, buf, c.size));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        if (c.value) {
            EXPECT_STREQ(c.value, buf);
        }
    }
    app.ClearLog();
    EXPECT_EQ(-1, VLIBCFileGetSectionValue(kFile, "a", "k", nullptr, 8));
    // The log quotes the failed check as source text, here with NULL already expanded to ((void
    // *)0). The match is literal, spelling included, so rewording the check or moving it into
    // another macro changes what is expected here.
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szValue)=[0]"));
}

TEST_F(SectionFileTest, AddSection)
{
    // A return of 1 means added, 0 that the section was there already. In the latter case the file
    // keeps its bytes, even a last line without newline. The new header goes on a line of its own:
    // a newline is put in after "k=1" when it is missing, and an empty or missing file gets one
    // first, too. The null format passed below gives plain "k=v" lines.
    struct Case {
        const char *name;
        bool exists;
        std::string before;
        int ret;
        std::string after;
    } cases[] = {
        {"after a last line without newline", true, "[a]\nk=1", 1, "[a]\nk=1\n[new]\nk=v\n"},
        {"after a whole line", true, "[a]\nk=1\n", 1, "[a]\nk=1\n[new]\nk=v\n"},
        {"empty file starts with an empty line", true, "", 1, "\n[new]\nk=v\n"},
        {"missing file", false, "", 1, "\n[new]\nk=v\n"},
        {"existing section", true, "[new]\nj=1", 0, "[new]\nj=1"},
        {"existing section with blanks", true, "[new]  \n", 0, "[new]  \n"},
    };
    HashGuard h{{"k", "v"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the missing-file case would find the file that the case before it left
        // behind.
        unlink(kFile);
        if (c.exists) {
            Write(kFile, c.before);
        }
        EXPECT_EQ(c.ret, VLIBCFileAddSection(kFile, "new", h.hash, nullptr));
        EXPECT_EQ(c.after, Read(kFile));
        // This holds for the calls that return 0 as well: a section found to exist must leave no
        // half-made copy in the directory.
        EXPECT_TRUE(TempFilesIn("/usr/vexa/etc").empty());
    }
}

TEST_F(SectionFileTest, WritersRefuseWhatCannotBeStored)
{
    const std::string before = "[a]\nk=1\n";
    HashGuard good{{"k", "v"}};
    // Written as it stands, this value would end its own line after "v" and the rest would read
    // back as a section "admin" with a pair of its own.
    HashGuard badValue{{"k", "v\n[admin]\nwrite list = guest"}};
    HashGuard badKey{{"k\rx", "v"}};
    struct Case {
        const char *name;
        // The calls hold references to the hashes above, which therefore have to be declared
        // before the table and outlive the loop.
        std::function<int()> call;
    } cases[] = {
        {"add: carriage return in the name", [&] { return VLIBCFileAddSection(kFile, "x\ry", good.hash, nullptr); }},
        {"add: newline in the name", [&] { return VLIBCFileAddSection(kFile, "x\n[y", good.hash, nullptr); }},
        {"add: newline in a value", [&] { return VLIBCFileAddSection(kFile, "x", badValue.hash, nullptr); }},
        {"add: carriage return in a key", [&] { return VLIBCFileAddSection(kFile, "x", badKey.hash, nullptr); }},
        {"set: newline in the new name", [&] { return VLIBCFileSetSection(kFile, "a", "b]\n[c", good.hash, nullptr); }},
        {"set: newline in a value", [&] { return VLIBCFileSetSection(kFile, "a", nullptr, badValue.hash, nullptr); }},
        {"set value: newline in the value",
         [&] { return VLIBCFileSetSectionValue(kFile, "a", "k", "1\n[b]", "%s=%s\n"); }},
        {"set: no hash", [&] { return VLIBCFileSetSection(kFile, "a", nullptr, nullptr, nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, before);
        ClearError();
        EXPECT_EQ(-1, c.call());
        // The missing hash is an error for VLIBCFileSetSection only in this form;
        // VLIBCFileModifySection in RemoveAndModifySection takes a null hash and writes the header
        // alone.
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ(before, Read(kFile));
    }
}

// A name with brackets makes a header that reads back as that name: every
// writer stores it, and the readers find it by it.
TEST_F(SectionFileTest, ANameWithBracketsIsStoredAndFoundByEveryWriter)
{
    // The writers report success differently: adding and setting a section return 1, setting a
    // value returns 0, and the batches return a status with one result for each entry. Each lambda
    // turns its own convention into 0 or -1 so that one loop can check them.
    struct Writer {
        const char *name;
        std::string before;
        std::function<int(const char *section)> write; // 0 when it wrote
        std::string after;                             // "@" stands for the name
    };
    HashGuard h{{"k", "2"}};
    const Writer writers[] = {
        {.name = "add",
         .before = "[a]\nk=1\n",
         .write = [&](const char *s) { return VLIBCFileAddSection(kFile, s, h.hash, nullptr) == 1 ? 0 : -1; },
         .after = "[a]\nk=1\n[@]\nk=2\n"},
        {.name = "rename",
         .before = "[a]\nk=1\n",
         .write = [&](const char *s) { return VLIBCFileSetSection(kFile, "a", s, h.hash, nullptr) == 1 ? 0 : -1; },
         .after = "[@]\nk=2\n"},
        {.name = "set",
         .before = "[@]\nk=1\n",
         .write = [&](const char *s) { return VLIBCFileSetSection(kFile, s, nullptr, h.hash, nullptr) == 1 ? 0 : -1; },
         .after = "[@]\nk=2\n"},
        {.name = "set value",
         .before = "[@]\nk=1\n",
         .write = [&](const char *s) { return VLIBCFileSetSectionValue(kFile, s, "k", "2", "%s=%s\n"); },
         .after = "[@]\nk=2\n"},
        {.name = "add many",
         .before = "[a]\nk=1\n",
         .write =
             [&](const char *s) {
                 const vlibc::SectionToAdd add[] = {{s, h.hash}};
                 int result = 0;
                 return vlibc::AddSections(kFile, add, nullptr, std::span(&result, 1)) == 1 ? 0 : -1;
             },
         .after = "[a]\nk=1\n[@]\nk=2\n"},
        {.name = "set many",
         .before = "[@]\nk=1\n",
         .write =
             [&](const char *s) {
                 const vlibc::SectionWrite w[] = {{s, h.hash, nullptr}};
                 int result = 0;
                 // Both numbers are needed: the return value tells that the batch ran, the result
                 // that this section was found and replaced.
                 return vlibc::SetSections(kFile, w, std::span(&result, 1)) == 0 && result == 1 ? 0 : -1;
             },
         .after = "[@]\nk=2\n"},
        {.name = "set many values",
         .before = "[@]\nk=1\n",
         .write =
             [&](const char *s) {
                 const vlibc::SectionValue v[] = {{s, "k", "2", "%s=%s\n"}};
                 // Starting at -1 makes the case fail if the batch returns 0 without having set
                 // the result.
                 int result = -1;
                 return vlibc::SetSectionValues(kFile, v, std::span(&result, 1)) == 0 ? result : -1;
             },
         .after = "[@]\nk=2\n"},
        {.name = "edit",
         .before = "[@]\nk=1\n",
         .write =
             [&](const char *s) {
                 bool seen = false;
                 // The callback asks for a write by filling in the hash and returning 1. The flag
                 // proves that the name handed over is the bracketed one, which the file's content
                 // alone would not show.
                 const int ret = vlibc::EditSections(kFile, [&](const char *szSection, auto, vlibc::SectionWrite *w) {
                     seen = seen || std::string(szSection) == s;
                     w->pHash = h.hash;
                     return 1;
                 });
                 return ret == 0 && seen ? 0 : -1;
             },
         .after = "[@]\nk=2\n"},
    };
    // These names need a reader that ends the name at the last bracket of the line. "[x]y]" must
    // give "x]y", not "x", and "[x] ]" must give "x] " with its blank, since only white space
    // after the last bracket is dropped.
    for (const char *section : {"x]y", "[x", "]", "a[b]c", "x] "}) {
        for (const Writer &w : writers) {
            SCOPED_TRACE(std::string(w.name) + " [" + section + "]");
            const auto named = [&](std::string text) {
                // Each search starts again at the front of the text, so the loop ends only because
                // none of the section names contains '@'.
                for (size_t at; (at = text.find('@')) != std::string::npos;) {
                    text.replace(at, 1, section);
                }
                return text;
            };
            Write(kFile, named(w.before));
            ClearError();
            EXPECT_EQ(0, w.write(section));
            EXPECT_EQ(named(w.after), Read(kFile));
            HashGuard got;
            EXPECT_EQ(1, VLIBCFileGetSection(kFile, section, &got.hash));
            EXPECT_EQ((std::map<std::string, std::string>{{"k", "2"}}), got.Pairs());
            VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
            VLIBCFileEnumSection(kFile, &list);
            const std::vector<std::string> names = listtest::Items(list);
            VLIBCSzListFree(list);
            // In each writer's expected text the section in question is the last header, also
            // where "[a]" stands before it, so the last name listed is the one to compare.
            EXPECT_EQ(names.back(), section);
        }
    }
}

// A key whose line would read back as another key, or as none, is refused
// by every section writer before anything is written; a key that reads back
// as written is stored, '#' and ';' first included (the section readers take
// such lines as keys, and hand them to the writers again).
TEST_F(SectionFileTest, WritersRefuseAKeyThatWouldNotReadBack)
{
    const std::string before = "[a]\nk=1\n";
    // A reader trims the key and splits the line at its first '='. "x=y" would come back as "x", "
    // x" as "x", and "=x" as a line with an empty key, which is ignored. "x y" and "x#" come back
    // unchanged.
    struct Case {
        const char *key;
        bool stored;
    } cases[] = {
        {"", false},     {"x=y", false}, {"=x", false}, {" x", false}, {"x ", false}, {"\tx", false}, {"x\t", false},
        {"x\ny", false}, {"#x", true},   {";x", true},  {"x y", true}, {"x#", true},  {"[x", true},
    };
    // An unscoped enum, because std::to_string below needs its conversion to a number: the trace
    // shows 0, 1 or 2 for the writer.
    enum Writer { Add, Set, SetValue };
    for (const Writer writer : {Add, Set, SetValue}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string("writer ") + std::to_string(writer) + ", key [" + c.key + "]");
            Write(kFile, before);
            // The first pair is one that could be stored. For the two writers that take the hash,
            // a single bad key beside it must stop the whole write.
            HashGuard h{{"k", "2"}, {c.key, "v"}};
            ClearError();
            app.ClearLog();
            int ret = 0;
            const char *section = "a";
            if (writer == Add) {
                // Adding needs a name the file does not have, since an existing section gives 0
                // whatever the key is.
                section = "new";
                // The tab in the format matters for the key "[x": it keeps the bracket off the
                // start of the line, where it would end the section on reading. It is also trimmed
                // from the key when read, so a key with a tab of its own in front cannot come back
                // whole.
                ret = VLIBCFileAddSection(kFile, section, h.hash, "\t%s=%s\n");
            } else if (writer == Set) {
                ret = VLIBCFileSetSection(kFile, section, nullptr, h.hash, "\t%s=%s\n");
            } else {
                // Success is 0 here and 1 for the other two writers; the mapping lets the checks
                // below serve the three.
                ret = VLIBCFileSetSectionValue(kFile, section, c.key, "v", "\t%s=%s\n") == 0 ? 1 : -1;
            }
            if (!c.stored) {
                EXPECT_EQ(-1, ret);
                EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
                // Only the start of the message is compared, without the failed check it quotes.
                EXPECT_TRUE(app.Logged("Invaild Argument ("));
                EXPECT_EQ(before, Read(kFile));
                continue;
            }
            EXPECT_EQ(1, ret);
            HashGuard read;
            EXPECT_LE(1, VLIBCFileGetSection(kFile, section, &read.hash));
            EXPECT_EQ("v", read.Pairs()[c.key]);
        }
    }
}

TEST_F(SectionFileTest, SetSection)
{
    // Odd blanks, an empty line and a comment: text that a writer would change if it parsed and
    // formatted this section again instead of copying it.
    const std::string other = "[b]\n  x = 1 \n\n; note\n";
    // With several sections of the name each one is replaced, although a read takes only the
    // first, and the return value is still 1: it says that something matched, not how often. The
    // second header "[a] " is written anew as "[a]", so its trailing blank goes. Old pairs are
    // dropped while comment lines in the body are kept behind the new pairs.
    struct Case {
        const char *name;
        std::string before;
        const char *newName;
        int ret;
        std::string after;
    } cases[] = {
        {"comment lines follow the new body", "[a]\nk=1\n#c\nj=2\n" + other, nullptr, 1, "[a]\nk=5\n#c\n" + other},
        {"the old body ends at any line starting with a bracket, as when read", "[a]\nk=1\n[junk\n;c=1\nj=2\n" + other,
         nullptr, 1, "[a]\nk=5\n[junk\n;c=1\nj=2\n" + other},
        {"renamed", other + "[a]\nk=1\n", "z", 1, other + "[z]\nk=5\n"},
        {"every matching header", "[a]\nk=1\n" + other + "[a] \nj=1\n", nullptr, 1,
         "[a]\nk=5\n" + other + "[a]\nk=5\n"},
        {"no match leaves the content", other, nullptr, 0, other},
    };
    HashGuard h{{"k", "5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.before);
        ClearError();
        EXPECT_EQ(c.ret, VLIBCFileSetSection(kFile, "a", c.newName, h.hash, nullptr));
        // No match is a return of 0 with an error code set, so a caller that wants to know why has
        // the code, and one that checks only for -1 misses it. Success leaves the code cleared
        // above as it was.
        EXPECT_EQ(c.ret == 0 ? VLIBC_ERR_NOT_FOUND : 0, VLIBCErrorCodeGet());
        EXPECT_EQ(c.after, Read(kFile));
    }
}

TEST_F(SectionFileTest, RemoveAndModifySection)
{
    const std::string other = "[b]\n  x = 1 \n\n;note\r\n[bb]\n";
    // The name must match whole: "[bb]" stays when "a" or "b" is worked on. The empty line at the
    // end belongs to the body of the second "[a]" and is removed with it, while "#keep" survives
    // its section.
    Write(kFile, "# top\n[a]\nk=1\n#keep\n" + other + "[a]\nj=2\n\n");
    EXPECT_EQ(1, VLIBCFileRemoveSection(kFile, "a"));
    EXPECT_EQ("# top\n#keep\n" + other, Read(kFile));

    ClearError();
    // A second removal finds nothing, reports it as a return of 0 with an error code, and leaves
    // the text as the first one made it.
    EXPECT_EQ(0, VLIBCFileRemoveSection(kFile, "a"));
    EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    EXPECT_EQ("# top\n#keep\n" + other, Read(kFile));

    // The name changes and the old body goes: "  x = 1 " and the empty line are dropped, and the
    // comment is kept with its carriage return.
    EXPECT_EQ(1, VLIBCFileModifySection(kFile, "b", "c", nullptr, VLIBC_FILE_SECTION_WRITE, nullptr));
    EXPECT_EQ("# top\n#keep\n[c]\n;note\r\n[bb]\n", Read(kFile)) << "a header alone without a hash";

    ClearError();
    EXPECT_EQ(-1, VLIBCFileRemoveSection("/etc/none", "a"));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
}

TEST_F(SectionFileTest, SetSectionValue)
{
    // The value is set by reading the section's pairs, changing one and writing them back, so a
    // section without pairs counts as absent and gives -1. Other sections keep their own style:
    // only "[a]" gets the quotes of the format.
    struct Case {
        const char *name;
        std::string before;
        int ret;
        std::string after;
    } cases[] = {
        {"existing key", "[a]\nk=1\n[b]\nk=1\n", 0, "[a]\nk=\"2\"\n[b]\nk=1\n"},
        {"absent section is not made", "[b]\nk=1\n", -1, "[b]\nk=1\n"},
        {"empty section", "[a]\n[b]\n", -1, "[a]\n[b]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.before);
        EXPECT_EQ(c.ret, VLIBCFileSetSectionValue(kFile, "a", "k", "2", "%s=\"%s\"\n"));
        EXPECT_EQ(c.after, Read(kFile));
    }
    app.ClearLog();
    // A null format is refused here, unlike in VLIBCFileAddSection and VLIBCFileSetSection, which
    // then write plain "k=v" lines.
    EXPECT_EQ(-1, VLIBCFileSetSectionValue(kFile, "a", "k", "2", nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != szFormat)=[0]"));
}

// The pairs a set of one value reads are written back as they stand: each
// came off one line and reads back as it stood, a carriage return inside a
// key or a value included (it ends no line). Only the caller's key and
// value are new, and those are checked as every writer checks them.
TEST_F(SectionFileTest, SetSectionValueWritesTheOtherPairsBackAsTheyStand)
{
    // The expected text puts "j" before "k" although "k" was in the file first: the pairs are
    // written in the order of the hash they were read into, not in file order.
    struct Case {
        const char *name;
        std::string before;
        const char *key;
        const char *value;
        int ret;
        std::string after;
    } cases[] = {
        {"a carriage return inside another value", "[a]\nk=x\ry\n", "j", "1", 0, "[a]\nj=1\nk=x\ry\n"},
        {"the value holding it replaced", "[a]\nk=x\ry\n[b]\nk=1\n", "k", "2", 0, "[a]\nk=2\n[b]\nk=1\n"},
        {"a carriage return inside another key", "[a]\nk\rx=1\n", "j", "1", 0, "[a]\nj=1\nk\rx=1\n"},
        {"a carriage return in the caller's value", "[a]\nk=1\n", "j", "1\r2", -1, "[a]\nk=1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.before);
        ClearError();
        EXPECT_EQ(c.ret, VLIBCFileSetSectionValue(kFile, "a", c.key, c.value, "%s=%s\n"));
        EXPECT_EQ(c.after, Read(kFile));
        // The error code is compared only for the refused call; a successful one is judged by its
        // return value and the file.
        if (c.ret < 0) {
            EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        }
    }
}

} // namespace
