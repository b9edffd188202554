// What the key-value, section and line functions share: the line reader, the
// key=value line parser, the checks of what a writer may store, the one
// writer of section lines, and the names of the one rewrite of a file through a temporary file beside it
// (vlibc/rewrite.h, rewrite.cpp).
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "vlibc/hash.h"
#include "vlibc/line_reader.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/str.h"

namespace core::internal {

using vlibc::RecordError;
using vlibc::Rewrite;
using vlibc::Where;

// The error recorded at the caller's place and errno left as err, for the
// file-tool helpers whose callers log errno: -1.
inline int FailWith(int code, int err, Where where)
{
    RecordError(code, where);
    errno = err;
    return -1;
}

// Header lines are read into a buffer of this size (with the NUL) by every
// program that lists sections; a longer one is refused rather than cut.
constexpr size_t kSectionHeaderMax = 1023;

// ';' or '#' in the first column: never a key, never a matching line.
inline bool IsCommentLine(std::string_view line)
{
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// The line without its trailing newline.
inline std::string_view LineText(std::string_view line)
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    return line;
}

// One key=value line split as every reader of these files splits it: leading
// '=' are skipped, the key ends at the next '=', key and value are trimmed.
struct KeyLine {
    std::string_view rawKey; // the line up to the separating '=', as written
    std::string_view key;    // trimmed
    std::string_view value;  // trimmed
    bool hasEquals = false;
    bool hasValue = false; // text stands after the '=' (blanks count)
};
KeyLine ParseKeyLine(std::string_view line);

// The one line reader (vlibc/line_reader.h), under its old name here.
using vlibc::LineReader;

// Reads the section into a new hash of 1024 bytes: its pair count, or -1
// (VLIBC_ERR_SECTION_NOT_FOUND recorded when the section is absent or empty).
int ReadSection(const char *file, const char *section, vlibc::OwnedHash &hash, Where where);

// VLIBCFileModifySection past its argument checks, for a caller that has
// made its own: the rewrite of the file with the section replaced or
// removed.
int ModifySection(const char *szFile, const char *szSection, const char *szNewSection, const VLIBC_SZ_HASH *pHash,
                  int flags, const char *szFormat);

// Every key and value of the hash is storable text (TextIsStorable).
bool HashIsStorable(const VLIBC_SZ_HASH *hash);

// The text without the white space (space, TAB, LF, VT, FF, CR) at its end.
inline std::string_view TrimTrailingWhite(std::string_view text)
{
    const auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && white(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The name a header line matches: what stands between its '[' and the ']'
// that ends it but for white space.
inline std::string_view HeaderName(std::string_view header)
{
    header = TrimTrailingWhite(header);
    return header.substr(1, header.size() - 2);
}

// A section header: '[' first, ']' the last character that is not white
// space.
bool LineIsSection(std::string_view line);
// The header of exactly that section: "[name]" and only white space after.
bool HeaderMatches(std::string_view line, std::string_view name);
// A body line split at its first '=', both sides trimmed; false when the
// line has no '=' or its key is empty.
bool SplitPair(std::string_view line, std::string &key, std::string &value);
// The same as views into the line.
bool SplitPair(std::string_view line, std::string_view &key, std::string_view &value);

// Opens a file for reading or update. A file counts as missing only when the
// open fails with ENOENT: any other failure (a loop of links, a path through
// a regular file, an unreadable file) is an error and never a reason to
// create the file afresh, which would throw its content away.
enum class OpenResult { Opened, Missing, Failed };
OpenResult OpenExisting(const char *path, const char *mode, vlibc::UniqueFile &out);

// Key and value text a writer may store: no CR or LF, which would end the
// line early and add a line of the caller's choosing to a shared file.
bool TextIsStorable(const char *text);
// A section name whose header "[name]" reads back as that name: anything
// but a line break, which would end the header early and add a line of the
// caller's choosing. Brackets are fine: a header's name is all that stands
// between its first '[' and its last ']'.
bool SectionNameIsStorable(const char *name);
// A key whose written line reads back as that key and no other: not empty,
// without '=' (the readers end the key at the first one), without a blank
// at either end (they trim it off) and storable text.
bool KeyIsStorable(const char *key);
// A key of a key-value file, which the readers also take from a line only
// when it does not begin with a comment marker, and whose one pair of
// enclosing double quotes they strip. (The section readers give the keys of
// '#' and ';' lines back, and their callers write them again.)
bool PairKeyIsStorable(const char *key);
// Every key of the hash as KeyIsStorable.
bool HashKeysAreStorable(const VLIBC_SZ_HASH *hash);

// One formatted key=value line (the format already checked).
void WritePair(FILE *out, const char *format, std::string_view key, std::string_view value);
// Before text is appended after the last line read: the line break that the
// old last line lacked, so that the appended line never joins it.
void EndLastLine(FILE *out, const LineReader &reader);

// Number (from 1) of the first line that passes VLIBCFileLineMatch, or of
// the last with VLIBC_FILE_LINE_LAST; 0 when none; -1 on a read error. The
// stream is left at its start again.
long FindMatchingLine(FILE *in, const char *pattern, int flags);

// Text and a line break, as the line functions write every line they add.
void WriteLine(FILE *out, std::string_view text);

constexpr const char *kDefaultFormat = "%s=%s\n";

// The one writer of section lines: the header "[name]\n", and for each pair
// the format's texts around its two "%s" ("%%" read as '%') with the key and
// value put between, never through printf, into room the caller made.
class LineWriter {
public:
    // A pair's line may be written with up to this many bytes more past its
    // end: the room the caller makes holds them, and the next line, or the
    // caller's cut of what it does not keep, writes over them.
    static constexpr size_t kSlack = sizeof(uint64_t);

    // 0, or -1 with the error recorded (a null format is "%s=%s\n"; any other
    // must pass VLIBCFileCheckFormat).
    int SetFormat(const char *szFormat);
    static size_t HeaderSize(std::string_view section) { return section.size() + 3; }
    size_t PairSize(std::string_view key, std::string_view value) const { return fixed_ + key.size() + value.size(); }
    // Whether every line the format makes begins with the same byte, which
    // is no '[': no pair's line can then be a header or end a section's body.
    bool LinesStayInBody() const { return staysInBody_; }
    // Each puts its line at `at` and returns where it ends.
    static char *Header(char *at, std::string_view section) { return Put(Put(Put(at, "["), section), "]\n"); }
    char *Pair(char *at, std::string_view key, std::string_view value) const
    {
        return PutPiece(Put(PutPiece(Put(PutPiece(at, head_), key), middle_), value), tail_);
    }

private:
    // A text of the format, and its first bytes as one word (zero past its
    // end).
    struct Piece {
        std::string text;
        uint64_t word = 0;
    };
    static char *PutPiece(char *at, const Piece &piece)
    {
        // The format's texts are a byte or two: the whole word is put, and
        // what stands past the text is slack.
        if (piece.text.size() <= sizeof(piece.word)) {
            std::memcpy(at, &piece.word, sizeof(piece.word));
            return at + piece.text.size();
        }
        return Put(at, piece.text);
    }
    static char *Put(char *at, std::string_view text)
    {
        // Nearly every key and many values are a few bytes, for which a
        // call of memcpy costs more than the copy: those are copied as one
        // or two words that may overlap, without a loop.
        const size_t n = text.size();
        const char *from = text.data();
        if (n > 16) {
            std::memcpy(at, from, n);
        } else if (n >= 8) {
            CopyEnds<uint64_t>(at, from, n);
        } else if (n >= 4) {
            CopyEnds<uint32_t>(at, from, n);
        } else if (n > 0) {
            at[0] = from[0];
            at[n / 2] = from[n / 2];
            at[n - 1] = from[n - 1];
        }
        return at + n;
    }
    // The first and the last word of n bytes, n from one to two words.
    template <typename Word> static void CopyEnds(char *to, const char *from, size_t n)
    {
        Word first;
        Word last;
        std::memcpy(&first, from, sizeof(Word));
        std::memcpy(&last, from + n - sizeof(Word), sizeof(Word));
        std::memcpy(to, &first, sizeof(Word));
        std::memcpy(to + n - sizeof(Word), &last, sizeof(Word));
    }

    Piece head_, middle_, tail_;
    size_t fixed_ = 0; // the bytes of the three
    bool staysInBody_ = false;
};

} // namespace core::internal
