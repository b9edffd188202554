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

#include <functional>

namespace vlibc {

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

// One section for SetSections: what VLIBCFileSetSection(file, szSection,
// NULL, pHash, szFormat) would write.
struct SectionWrite {
    const char *szSection;
    const VLIBC_SZ_HASH *pHash;
    const char *szFormat;
};

// Many sections of one file replaced in one read and one rewrite, leaving
// the bytes that VLIBCFileSetSection called for each write in turn would
// leave: every section of the name replaced, comment lines of its old body
// kept after the new one. results[i] is what that call would return for
// writes[i] (1; 0 when the file has no such section; -1 when it refuses the
// write, with the same log line). 0 when the file was rewritten; -1 when it
// was not (the file cannot be read or the rewrite failed): then every result
// is -1 and the file is as it was.
int SetSections(const char *szFile, std::span<const SectionWrite> writes, std::span<int> results);

// One key for SetSectionValues: what VLIBCFileSetSectionValue(file,
// szSection, szKey, szValue, szFormat) would set.
struct SectionValue {
    const char *szSection;
    const char *szKey;
    const char *szValue;
    const char *szFormat;
};

// Many keys of one file set in one read and one rewrite, with the bytes and
// results (0 or -1) of VLIBCFileSetSectionValue called for each in turn: the
// section read as that call reads it, so its pairs are written in the same
// order. The result as SetSections'.
int SetSectionValues(const char *szFile, std::span<const SectionValue> values, std::span<int> results);

// What EditSections asks for each section: its name, and the pairs of the
// first section of that name in file order, as VLIBCFileGetSection would set
// them into a hash one after the other. It returns 1 to write the section
// as *pWrite says (pHash and szFormat; the hash is read at once, so it may be
// changed afterwards), 0 to leave it, -1 to stop the walk.
using SectionEdit = std::function<int(const char *szSection, std::span<const std::pair<std::string, std::string>> pairs,
                                      SectionWrite *pWrite)>;

// A walk of every section with VLIBCFileEnumSection, each read with
// VLIBCFileGetSection and, where the edit asks, written back with
// VLIBCFileSetSection, as those calls one after the other would leave the
// file, in one read and one rewrite. The sections the edit wrote before it
// stopped are written. 0; -1 when the file cannot be read or listed (the
// edit is not called) or cannot be rewritten (the file is as it was).
int EditSections(const char *szFile, const SectionEdit &edit);

// One section to append: its name and its pairs.
struct SectionToAdd {
    const char *szSection;
    const VLIBC_SZ_HASH *pHash;
};

// Appends the sections in order with one read and one rewrite of the file,
// for writers of many sections, where VLIBCFileAddSection per section
// would read and rewrite the file once per section. The file ends as
// VLIBCFileAddSection called for each in turn would leave it, and
// results[i] is what that call would have returned: 1 added; 0 the section
// exists already (also when an earlier section of the batch has the name);
// -1. A failed rewrite adds nothing and leaves the file as it was. The
// number of sections added; -1 when any result is -1 or results is shorter
// than sections.
int AddSections(const char *szFile, std::span<const SectionToAdd> sections, const char *szFormat,
                std::span<int> results);

} // namespace vlibc
