// The line reader under every key-value, section and line function: the
// lines it hands out, the mark of a last line without a line break and the
// report of a read error, against a table of the inputs that matter and
// against getline on generated inputs, read through a stream whose reads
// come in chunks of a chosen size and fail at a chosen place.
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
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

} // namespace
