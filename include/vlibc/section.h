// Configuration files divided into sections: a header line "[name]", then
// key=value lines up to the next header (the Samba configuration, the task
// file, the DDNS and backup files).
//
// Every change goes through a rewrite of the whole file through a temporary
// file beside it and a rename, as for key-value files (vlibc/file.h).
#pragma once

#include "vlibc/hash.h"
#include "vlibc/list.h"

extern "C" {

// Flag of VLIBCFileModifySection: write the new section in place of the old.
enum : int { VLIBC_FILE_SECTION_WRITE = 0x1 };

// 1 when the line (of cbLine bytes) is a header: '[' first, ']' last but for
// white space.
int VLIBCFileLineIsSection(const char *szLine, int cbLine);
// 1 when the line is exactly "[szSection]" and white space; 0; -1 (VLIBC_ERR_BAD_ARGUMENT).
int VLIBCFileMatchSection(const char *szLine, int cbLine, const char *szSection);
// Pushes every section name; the list's item count; -1.
int VLIBCFileEnumSection(const char *szFile, VLIBC_SZ_LIST **ppList);
// Stores the pairs of the first section of that name; the hash's pair count
// (a missing section adds nothing); -1.
int VLIBCFileGetSection(const char *szFile, const char *szSection, VLIBC_SZ_HASH **ppHash);
// 0; -1 (VLIBC_ERR_SECTION_NOT_FOUND section absent or empty, VLIBC_ERR_NOT_FOUND key absent,
// VLIBC_ERR_BUFFER_TOO_SMALL too small).
int VLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey, char *szValue, int cbValue);
// Appends the section; 1 added; 0 the section exists already; -1.
int VLIBCFileAddSection(const char *szFile, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat);
// Replaces every section of that name (renamed when szNewSection is given);
// comment lines of the old body stay after the new one. 1; 0 when none
// (VLIBC_ERR_NOT_FOUND); -1.
int VLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewSection, const VLIBC_SZ_HASH *pHash,
                        const char *szFormat);
// Sets one key of an existing, non-empty section. 0; -1.
int VLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey, const char *szValue,
                             const char *szFormat);
// Removes every section of that name (its comment lines stay). 1; 0 (VLIBC_ERR_NOT_FOUND); -1.
int VLIBCFileRemoveSection(const char *szFile, const char *szSection);
// What the three above share: flags VLIBC_FILE_SECTION_WRITE writes the new
// section (pHash may then be NULL: the header alone).
int VLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewSection,
                           const VLIBC_SZ_HASH *pHash, int flags, const char *szFormat);
}

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vlibc/rewrite.h"

namespace core::internal {
class LineWriter;
}

namespace vlibc {

// A section file held in memory: read once, its sections read and changed,
// and written back whole. It is the one model of the format: the
// one-section functions above and the batch writers below are made of it. The sections are numbered from 0 in file
// order, one per header line.
class SectionFile {
public:
    // The pairs of a section in file order, a key as often as it is written.
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    SectionFile();
    ~SectionFile();
    SectionFile(const SectionFile &) = delete;
    SectionFile &operator=(const SectionFile &) = delete;

    // Reads the stream to its end in place of what was held. 0; -1 on a
    // read error (nothing recorded), what came before it being kept.
    int Read(FILE *in);
    // Opens and reads the file. 0; -1 (VLIBC_ERR_OPEN, VLIBC_ERR_READ recorded at where).
    int Load(const char *szFile, Where where);
    // Holds an empty file.
    void Clear();
    // The whole text to the stream (a failed write shows in its error flag).
    void Write(FILE *out) const;
    std::string Text() const;

    size_t Count() const { return blocks_.size() - 1; }
    // The section's name as VLIBCFileEnumSection lists it.
    std::string Name(size_t section) const;
    // The length of its header line, line break included.
    size_t HeaderSize(size_t section) const { return blocks_[section + 1].header.size(); }
    // The pairs of the section's own body, up to the next line that begins
    // with '[', as vlibc::ForEachSection reads them. Every pair this model
    // hands out (here, in Lookup, Get, VisitPairs and ValueOf) is what a
    // read of the section into a hash holds: each key and value cut at a
    // NUL byte, as the C strings there are.
    Pairs PairsOf(size_t section) const;
    // The value a hash read of the section's own body holds for the key
    // (the last pair of it, key and value cut at a NUL byte as C strings
    // are); false when none.
    bool ValueOf(size_t section, const char *szKey, std::string *pValue) const;
    // The sections whose header matches the name, as the writers match it.
    std::vector<size_t> Named(std::string_view name) const;
    // The pairs of the first section of that name, as VLIBCFileGetSection
    // reads them (none for a missing section).
    Pairs Lookup(std::string_view name) const;
    // Those pairs set into the hash: its pair count; -1 when it takes none.
    int Get(std::string_view name, VLIBC_SZ_HASH **ppHash) const;
    // The first section of that name, as a lookup finds it; -1 when none.
    int Find(std::string_view name) const;
    // The pairs of the section's own body, as PairsOf reads them, handed to
    // the callback as views into the text (valid until the file changes),
    // with nothing copied: it returns false to stop. False when it stopped.
    using PairVisit = std::function<bool(std::string_view key, std::string_view value)>;
    bool VisitPairs(size_t section, const PairVisit &fn) const;

    // As VLIBCFileModifySection with VLIBC_FILE_SECTION_WRITE after its
    // argument checks: every section of the name replaced by the new one
    // (pHash may be NULL: the header alone). 1; 0 when none (nothing
    // recorded); -1 when the section cannot be written (the pair writer's
    // refusal, logged); then nothing changes.
    int Set(const char *szSection, const char *szNewSection, const VLIBC_SZ_HASH *pHash, const char *szFormat);
    // As VLIBCFileRemoveSection: 1; 0 when none (nothing recorded).
    int Remove(const char *szSection);
    // As VLIBCFileAddSection after its argument checks: 1 added; 0 the
    // section exists; the pair writer's negative result (nothing changes).
    int Add(const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat);

    // Set and Add with the section's text made by the caller, header and
    // lines, as the writer of the hash makes it (for Set the header may name
    // another section than the one replaced). The text must be one the
    // writers would store; it is not looked over again.
    int SetText(std::string_view section, std::string text);
    int AddText(std::string_view section, std::string text);
    // A key and its value, in the order they are to be written.
    using PairView = std::pair<std::string_view, std::string_view>;
    // A section of those pairs in their order, its lines made by the writer
    // of Add and Set (szFormat as theirs), put after the last byte held as a
    // stream opened for appending puts it: no line break first, even in an
    // empty file, and no look at the names held, for a writer that makes
    // every section of a new file itself. The name and pairs must be ones
    // CanStore admits for a hash (and hold no NUL byte, which no hash
    // holds): they are not looked over again. 1; -1 (VLIBC_ERR_BAD_ARGUMENT)
    // when the format check refuses the format: then nothing changes.
    int Append(const char *szSection, std::span<const PairView> pairs, const char *szFormat);
    // Room for about that many bytes in that many sections appended after
    // it: the bytes go into one piece of text, written out in one run, and
    // the sections are held without the list of them growing.
    void Reserve(size_t bytes, size_t sections);

    // What the writers store: a name that makes no other header, keys and
    // values without line breaks.
    static bool CanStore(const char *szSection, const VLIBC_SZ_HASH *pHash);

private:
    // A header line and the lines up to the next one; the first block is
    // what stands before the first header (no header). Views into pieces_
    // and rooms_.
    struct Block {
        std::string_view header;
        std::string_view body;
        std::string_view name; // the name the header matches
    };
    static void Parse(std::string_view text, std::vector<Block> &blocks);
    void Rebuild(std::string text);
    // Where that many bytes can be written past the last appended ones, in
    // a buffer of rooms_ that never moves.
    char *Room(size_t bytes);
    // The blocks whose header matches the name, in file order, or the
    // first of them (-1 when none): a walk of the headers, as cheap as a
    // look into an index of them for a file read for a change or two, and
    // with nothing to keep in step with the blocks.
    std::vector<size_t> Matching(std::string_view name) const;
    int FirstNamed(std::string_view name) const;
    std::string Replaced(const std::vector<size_t> &found, const std::string *pText) const;
    // The line writer of the format (NULL when it is refused), kept while
    // the sections appended keep to that format.
    const core::internal::LineWriter *AppendWriter(const char *szFormat);

    std::deque<std::string> pieces_; // the text every view points into
    // The bytes of the sections appended, each buffer filled up to
    // roomUsed_ of its roomSize_ bytes for the last one: views point into
    // them as into pieces_.
    std::deque<std::unique_ptr<char[]>> rooms_;
    size_t roomUsed_ = 0;
    size_t roomSize_ = 0;
    std::vector<Block> blocks_;
    std::unique_ptr<core::internal::LineWriter> appendWriter_;
    std::string appendFormat_; // the format appendWriter_ writes
};

// Every section name of the file, as VLIBCFileEnumSection lists it (which
// is made of this), handed to the callback in file order without a list of
// them all, for a reader that wants a few of the names of a file of many
// sections (the reserved sections of smb.conf); the text is valid during the
// call. It returns false to end the walk with -1 (its own failure, which it
// records). The number of names; -1 (VLIBC_ERR_OPEN, VLIBC_ERR_BUFFER_TOO_SMALL
// for a header of more than 1023 bytes).
int ForEachSectionName(const char *szFile, const std::function<bool(const char *szSection)> &fn);

// Every section of the file in one pass, for readers of files with many
// sections (the task file), where a lookup per section would read the file
// once per section. For each header in file order the callback gets the
// section's name, as VLIBCFileEnumSection lists it, and its pairs, as
// VLIBCFileGetSection reads them (the hash is emptied before the next
// section); it returns false to stop. 0; -1 (VLIBC_ERR_OPEN when the file cannot be
// opened, VLIBC_ERR_READ on a read error, or the hash's own code).
int ForEachSection(const char *szFile,
                   const std::function<bool(const char *szSection, const VLIBC_SZ_HASH *pPairs)> &fn);

} // namespace vlibc

#include <span>
#include <string>
#include <utility>

namespace vlibc {

// One section for SetSections: its name, its pairs and their line format
// (NULL for the default), as VLIBCFileSetSection takes them.
struct SectionWrite {
    const char *szSection;
    const VLIBC_SZ_HASH *pHash;
    const char *szFormat;
};

// Many sections of one file replaced in one read and one rewrite, in the
// order given (a later write finds what an earlier one wrote): each write
// replaces every section of its name, the comment lines of the old body
// kept after the new one. results[i] is the result of writes[i]: 1; 0 when
// the file has no such section (VLIBC_ERR_NOT_FOUND recorded); -1 when the
// write is refused, with VLIBCFileSetSection's log line. 0 when the file was
// rewritten; -1 when it was not (the file cannot be read or the rewrite
// failed): then every result is -1 and the file is as it was.
int SetSections(const char *szFile, std::span<const SectionWrite> writes, std::span<int> results);

// One key for SetSectionValues, as VLIBCFileSetSectionValue takes it.
struct SectionValue {
    const char *szSection;
    const char *szKey;
    const char *szValue;
    const char *szFormat;
};

// Many keys of one file set in one read and one rewrite, in the order
// given: each reads the first section of its name as VLIBCFileGetSection
// reads it into a hash, sets its key there and writes the section back in
// that hash's order, every section of the name replaced. A section that is
// absent or empty is not made (-1, VLIBC_ERR_SECTION_NOT_FOUND recorded).
// results[i] is 0 or -1; the return as SetSections'.
int SetSectionValues(const char *szFile, std::span<const SectionValue> values, std::span<int> results);

// What EditSections asks for each section: its name, and the pairs of the
// first section of that name as it stands then, in file order, each as a
// read of the section into a hash takes it (SectionFile::PairsOf). It
// returns 1 to write the section as *pWrite says (pHash and szFormat; the
// hash is read at once, so it may be changed afterwards), 0 to leave it, -1
// to stop the walk.
using SectionEdit = std::function<int(const char *szSection, std::span<const std::pair<std::string, std::string>> pairs,
                                      SectionWrite *pWrite)>;

// A walk of every section of the file in one read and one rewrite: the
// names are listed before the walk, as VLIBCFileEnumSection lists them, and
// each write the edit asks for replaces every section of that name at once,
// so a later section of the name is handed what it wrote. The sections the
// edit wrote before it stopped are written. 0; -1 when the file cannot be
// read or listed (the edit is not called) or cannot be rewritten (the file
// is as it was).
int EditSections(const char *szFile, const SectionEdit &edit);

// One section to append: its name and its pairs.
struct SectionToAdd {
    const char *szSection;
    const VLIBC_SZ_HASH *pHash;
};

// Appends the sections in order with one read and one rewrite of the file,
// for writers of many sections, where VLIBCFileAddSection per section
// would read and rewrite the file once per section. results[i]: 1 added; 0
// the section exists already (also when an earlier section of the batch
// has the name); -1 when it is refused (with VLIBCFileAddSection's log
// line) or cannot be added. A failed
// rewrite adds nothing and leaves the file as it was. The number of
// sections added; -1 when any result is -1 or results is shorter than
// sections.
int AddSections(const char *szFile, std::span<const SectionToAdd> sections, const char *szFormat,
                std::span<int> results);

} // namespace vlibc
