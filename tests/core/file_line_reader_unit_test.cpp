// The line reader under every key-value, section and line function: the
// lines it hands out, the mark of a last line without a line break and the
// report of a read error, against a table of the inputs that matter and
// against getline on generated inputs, read through a stream whose reads
// come in chunks of a chosen size and fail at a chosen place.
#include <stdio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/file/file_int.h"
#include "vlibc/owner.h"

namespace {

using core::internal::LineReader;
constexpr size_t kFirstBlock = LineReader::kFirstBlockSize;
constexpr size_t kBlock = LineReader::kBlockSize;

// A stream over text whose reads give at most `chunk` bytes and fail with
// EIO once `errorAt` bytes were given (never when errorAt is npos).
struct Source {
    std::string text;
    size_t chunk = 4096;
    size_t errorAt = std::string::npos;
    size_t at = 0;
};

ssize_t ReadSource(void *cookie, char *buf, size_t size)
{
    Source &src = *static_cast<Source *>(cookie);
    if (src.at >= src.errorAt) {
        errno = EIO;
        return -1;
    }
    size_t n = std::min({size, src.chunk, src.text.size() - src.at});
    if (src.errorAt != std::string::npos) {
        n = std::min(n, src.errorAt - src.at);
    }
    std::memcpy(buf, src.text.data() + src.at, n);
    src.at += n;
    return static_cast<ssize_t>(n);
}

vlibc::UniqueFile Open(Source &src)
{
    cookie_io_functions_t io = {};
    io.read = ReadSource;
    return vlibc::UniqueFile(fopencookie(&src, "r", io));
}

// What a reading gave: each line, whether it ended in a line break, and
// whether the reading reported an error, after each line and at the end.
struct Reading {
    std::vector<std::string> lines;
    std::vector<bool> endedInNewline;
    std::vector<bool> failedAfter;
    bool failed = false;

    bool operator==(const Reading &) const = default;
};

Reading WithLineReader(Source src)
{
    Reading out;
    vlibc::UniqueFile in = Open(src);
    LineReader reader(in.get());
    while (reader.Next()) {
        out.lines.emplace_back(reader.Line());
        out.endedInNewline.push_back(reader.EndedInNewline());
        out.failedAfter.push_back(reader.Failed());
    }
    out.failed = reader.Failed();
    return out;
}

// The reference: getline on the same stream, with ferror as its error.
Reading WithGetline(Source src)
{
    Reading out;
    vlibc::UniqueFile in = Open(src);
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t len;
    while ((len = getline(buf.ptr(), &cap, in.get())) >= 0) {
        out.lines.emplace_back(buf.get(), static_cast<size_t>(len));
        out.endedInNewline.push_back(len > 0 && buf.get()[len - 1] == '\n');
        out.failedAfter.push_back(ferror(in.get()) != 0);
    }
    out.failed = ferror(in.get()) != 0;
    return out;
}

using namespace std::string_literals;

TEST(LineReader, SplitsAsGetlineDoes)
{
    const std::string longLine(3 * kBlock + 5, 'x');
    const std::string blockLine(kBlock - 1, 'b'); // with its break, exactly one block
    struct Case {
        const char *name;
        std::string text;
        size_t chunk = 4096;
        size_t errorAt = std::string::npos;
        std::vector<std::string> lines;
        bool lastEndedInNewline = true;
        bool failed = false;
    } cases[] = {
        {.name = "empty file", .text = "", .lines = {}},
        {.name = "plain lines", .text = "a=1\nb=2\n", .lines = {"a=1\n", "b=2\n"}},
        {.name = "last line without a break", .text = "a\nb", .lines = {"a\n", "b"}, .lastEndedInNewline = false},
        {.name = "NUL bytes kept", .text = "a\0b\n\0\n"s, .lines = {"a\0b\n"s, "\0\n"s}},
        {.name = "CR LF kept", .text = "a\r\nb\r\n", .lines = {"a\r\n", "b\r\n"}},
        {.name = "a lone CR is no break", .text = "a\rb\n", .lines = {"a\rb\n"}},
        {.name = "empty lines", .text = "\n\n", .lines = {"\n", "\n"}},
        {.name = "a line longer than the block",
         .text = "head\n" + longLine + "\ntail",
         .chunk = 100000,
         .lines = {"head\n", longLine + "\n", "tail"},
         .lastEndedInNewline = false},
        {.name = "a line ending on the first block's last byte",
         .text = std::string(kFirstBlock - 1, 'f') + "\nnext\n",
         .chunk = kFirstBlock,
         .lines = {std::string(kFirstBlock - 1, 'f') + "\n", "next\n"}},
        {.name = "a line ending on the block's last byte",
         .text = blockLine + "\nnext\n",
         .chunk = kBlock,
         .lines = {blockLine + "\n", "next\n"}},
        {.name = "a long line given a byte at a time",
         .text = std::string(5000, 'y') + "\nz\n",
         .chunk = 1,
         .lines = {std::string(5000, 'y') + "\n", "z\n"}},
        {.name = "read error at the start", .text = "a\n", .errorAt = 0, .lines = {}, .failed = true},
        {.name = "read error after whole lines",
         .text = "a\nb\nc\n",
         .errorAt = 4,
         .lines = {"a\n", "b\n"},
         .failed = true},
        {.name = "read error inside a line: the part read comes first, as getline gives it",
         .text = "a\nbc\n",
         .errorAt = 3,
         .lines = {"a\n", "b"},
         .lastEndedInNewline = false,
         .failed = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reading got = WithLineReader({.text = c.text, .chunk = c.chunk, .errorAt = c.errorAt});
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(got.failed, c.failed);
        if (!got.endedInNewline.empty()) {
            EXPECT_EQ(got.endedInNewline.back(), c.lastEndedInNewline);
        }
        EXPECT_EQ(got, WithGetline({.text = c.text, .chunk = c.chunk, .errorAt = c.errorAt}));
    }
}

// A reader stopped early (as the search for a first matching line stops)
// has not met an error that lies beyond what it read, even though its
// block reached it.
TEST(LineReader, AnErrorAheadIsNotReportedBeforeItIsReached)
{
    Source src{.text = "first\nsecond\nthird\n", .chunk = 1 << 20, .errorAt = 13};
    vlibc::UniqueFile in = Open(src);
    LineReader reader(in.get());
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.Line(), "first\n");
    EXPECT_FALSE(reader.Failed());
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.Line(), "second\n");
    EXPECT_FALSE(reader.Failed());
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.Failed());
}

// A NUL byte is known to the reader at the latest when the line holding it
// is handed out, wherever it lies: in the first block, in a later one, in a
// last line without a break; never in a file without one.
TEST(LineReader, ANulByteIsSeenByTheTimeItsLineIsHandedOut)
{
    const std::string filler(3 * kBlock, 'f');
    struct Case {
        const char *name;
        std::string text;
        size_t chunk = 4096;
        int nulLine; // the line holding the first NUL byte, -1 none
    } cases[] = {
        {.name = "no NUL", .text = "a\nb\n" + filler + "\n", .nulLine = -1},
        {.name = "in the first line", .text = "a\0b\nc\n"s, .nulLine = 0},
        {.name = "in a later block", .text = "a\n" + filler + "\nx\0y\nz\n"s, .chunk = kBlock, .nulLine = 2},
        {.name = "in a last line without a break", .text = "a\nb\0"s, .chunk = 1, .nulLine = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Source src{.text = c.text, .chunk = c.chunk};
        vlibc::UniqueFile in = Open(src);
        LineReader reader(in.get());
        int line = 0;
        while (reader.Next()) {
            if (c.nulLine >= 0 && line >= c.nulLine) {
                EXPECT_TRUE(reader.SawNul()) << "line " << line;
            }
            ++line;
        }
        EXPECT_EQ(reader.SawNul(), c.nulLine >= 0);
    }
}

// A reader made again on a rewound stream starts from its first line.
TEST(LineReader, ANewReaderAfterRewindStartsAgain)
{
    Source src{.text = "one\ntwo\n"};
    vlibc::UniqueFile in = Open(src);
    {
        LineReader reader(in.get());
        ASSERT_TRUE(reader.Next());
    }
    src.at = 0;
    rewind(in.get());
    LineReader again(in.get());
    ASSERT_TRUE(again.Next());
    EXPECT_EQ(again.Line(), "one\n");
}

// Generated inputs: lines of every length up to a few blocks, made of
// letters, blanks, NUL bytes, CR and line breaks, read in chunks of every
// size that matters, some failing part-way; every reading is getline's.
TEST(LineReader, GeneratedInputsReadAsGetlineReadsThem)
{
    std::mt19937 random(20261216);
    const char alphabet[] = {'a', 'b', ' ', '=', '[', ']', '\0', '\r', '\t'};
    const size_t chunks[] = {1,          3,      17,         kFirstBlock - 1, kFirstBlock, kFirstBlock + 1,
                             kBlock - 1, kBlock, kBlock + 1, 3 * kBlock};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int lines = static_cast<int>(random() % 40);
        for (int i = 0; i < lines; ++i) {
            // Mostly short lines, now and then one past the block size.
            const size_t len = random() % 10 == 0 ? random() % (2 * kBlock + 10) : random() % 80;
            for (size_t j = 0; j < len; ++j) {
                text += alphabet[random() % sizeof(alphabet)];
            }
            if (i + 1 < lines || random() % 2 == 0) {
                text += '\n';
            }
        }
        Source src{.text = text, .chunk = chunks[random() % std::size(chunks)]};
        if (random() % 4 == 0) {
            src.errorAt = text.empty() ? 0 : random() % (text.size() + 1);
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(text.size()) + " bytes, chunk " +
                     std::to_string(src.chunk) + ", error at " + std::to_string(src.errorAt));
        const Reading expected = WithGetline(src);
        const Reading got = WithLineReader(src);
        ASSERT_EQ(got.lines.size(), expected.lines.size());
        ASSERT_EQ(got, expected);
    }
}

// The lines a search hands out: each with where it ends in the stream, and
// the stream's bytes behind the reader at the end.
struct Found {
    std::vector<std::string> lines;
    std::vector<uint64_t> ends;
    bool failed = false;
    uint64_t consumed = 0;

    bool operator==(const Found &) const = default;
};

Found WithNextHolding(Source src, const std::string &text)
{
    Found out;
    vlibc::UniqueFile in = Open(src);
    LineReader reader(in.get());
    while (reader.NextHolding(text)) {
        out.lines.emplace_back(reader.Line());
        out.ends.push_back(reader.Consumed());
    }
    out.failed = reader.Failed();
    out.consumed = reader.Consumed();
    return out;
}

// The reference: every line from getline, kept when it holds the text
// without its line break.
Found HoldingWithGetline(Source src, const std::string &text)
{
    Found out;
    const Reading all = WithGetline(src);
    for (const std::string &line : all.lines) {
        out.consumed += line.size();
        const std::string_view bare =
            !line.empty() && line.back() == '\n' ? std::string_view(line).substr(0, line.size() - 1) : line;
        if (bare.find(text) != std::string_view::npos) {
            out.lines.push_back(line);
            out.ends.push_back(out.consumed);
        }
    }
    out.failed = all.failed;
    return out;
}

TEST(LineReader, TheLinesHoldingATextAreThoseASearchOfEachLineFinds)
{
    const std::string longLine = std::string(2 * kBlock, 'x') + ":1023" + std::string(kBlock, 'y');
    struct Case {
        const char *name;
        std::string text;
        std::string holding;
        size_t chunk = 4096;
        std::vector<std::string> lines;
    } cases[] = {
        {.name = "in the first, a middle and the last line",
         .text = "a:1023:x\nb:1\nc:1023\nd\ne:1023",
         .holding = ":1023",
         .lines = {"a:1023:x\n", "c:1023\n", "e:1023"}},
        {.name = "twice in one line, handed out once",
         .text = "x:1023:1023\ny\n",
         .holding = ":1023",
         .lines = {"x:1023:1023\n"}},
        {.name = "across a line break is in no line", .text = "a:10\n23\n", .holding = ":1023", .lines = {}},
        {.name = "a text with a line break is in no line", .text = "a\nb\n", .holding = "a\nb", .lines = {}},
        {.name = "across the first block's end",
         .text = std::string(kFirstBlock - 3, 'f') + ":1023\nnext\n",
         .holding = ":1023",
         .chunk = kFirstBlock,
         .lines = {std::string(kFirstBlock - 3, 'f') + ":1023\n"}},
        {.name = "in a line longer than the block",
         .text = "head\n" + longLine + "\ntail:1023",
         .holding = ":1023",
         .chunk = 100000,
         .lines = {longLine + "\n", "tail:1023"}},
        {.name = "NUL bytes in the text and the lines",
         .text = "a\0b\nc\0\n"s,
         .holding = "\0b"s,
         .lines = {"a\0b\n"s}},
        {.name = "an empty text is in every line", .text = "a\n\nb", .holding = "", .lines = {"a\n", "\n", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Source src{.text = c.text, .chunk = c.chunk};
        const Found got = WithNextHolding(src, c.holding);
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(got.consumed, c.text.size());
        EXPECT_EQ(got, HoldingWithGetline(src, c.holding));
    }
}

// Generated inputs and texts, read in chunks of every size that matters,
// some failing part-way: the search hands out the lines, and the places
// they end, that a search of each line gives.
TEST(LineReader, GeneratedSearchesFindWhatASearchOfEachLineFinds)
{
    std::mt19937 random(20261217);
    // Half of the inputs hold no NUL byte, half may.
    const char alphabet[] = {'a', 'b', ':', '\r', '\0'};
    const size_t chunks[] = {1,          3,      17,         kFirstBlock - 1, kFirstBlock, kFirstBlock + 1,
                             kBlock - 1, kBlock, kBlock + 1, 3 * kBlock};
    for (int round = 0; round < 300; ++round) {
        const size_t letters = sizeof(alphabet) - round % 2;
        std::string text;
        const int lines = static_cast<int>(random() % 40);
        for (int i = 0; i < lines; ++i) {
            const size_t len = random() % 10 == 0 ? random() % (2 * kBlock + 10) : random() % 80;
            for (size_t j = 0; j < len; ++j) {
                text += alphabet[random() % letters];
            }
            if (i + 1 < lines || random() % 2 == 0) {
                text += '\n';
            }
        }
        std::string holding;
        for (size_t j = 1 + random() % 4; j > 0; --j) {
            holding += alphabet[random() % letters];
        }
        Source src{.text = text, .chunk = chunks[random() % std::size(chunks)]};
        if (random() % 4 == 0) {
            src.errorAt = text.empty() ? 0 : random() % (text.size() + 1);
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(text.size()) + " bytes, chunk " +
                     std::to_string(src.chunk) + ", error at " + std::to_string(src.errorAt));
        const Found expected = HoldingWithGetline(src, holding);
        const Found got = WithNextHolding(src, holding);
        ASSERT_EQ(got.lines, expected.lines);
        ASSERT_EQ(got.ends, expected.ends);
        EXPECT_EQ(got.failed, expected.failed);
        if (!expected.failed) {
            EXPECT_EQ(got.consumed, text.size());
        }
    }
}

} // namespace
