// What every migration step shares: the log line of the steps, which names
// the module the steps have always been logged under, the rewrite of a
// whole configuration file through an edit of its text, and the writers of
// a section whose pairs the step read from the same file.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vlibc/hash.h"
#include "vlibc/log.h"

namespace migration::internal {

// Every step's message begins with this module name and the line, whatever
// file of the family the step lives in, so that the lines read as they
// always have ("updater_lib.cpp:123 ...").
inline constexpr const char *kStepModule = "updater_lib.cpp";

#define MIGRATION_LOG(fmt, ...)                                                                                        \
    VLIBC_LOG_TEXT("%s:%d " fmt, ::migration::internal::kStepModule, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Reads the whole file, lets the edit change its text and, when the edit
// says it changed something, replaces the file through the one rewrite
// (owner and mode kept, a reader sees the old file or the new one). 1
// rewritten, 0 nothing to change, -1 when it could not be read (errno
// ENOENT when it does not exist), -2 when it could not be rewritten; the
// file is then untouched.
int EditFileText(const char *szPath, const std::function<bool(std::string &text)> &edit);

// VLIBCFileSetSection for a section that the step read from the same file
// (VLIBCFileGetSection) and changed with texts of its own making: the
// section is replaced in one rewrite, and the pairs it read are written back
// as they stand. The core writers refuse a carriage return anywhere, as they
// must for a caller's text they know nothing of; but a CR inside an old key
// or value ends no line, for the section readers as for Samba, and reads
// back as it stood, so a step that refused it would fail on that file at
// every run. Everything else those writers refuse is still refused (-1,
// VLIBC_ERR_BAD_ARGUMENT), and with it a line feed anywhere and a CR among
// the blanks at either end of a text, which the readers would trim off.
// 1; 0 when no header matches (VLIBC_ERR_NOT_FOUND, the file as it was); -1.
int SetReadSection(const char *szFile, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat);
// VLIBCFileAddSection the same way, for pairs that a step read from a
// section of the same file and puts under a new name: the section is added
// at the end in one rewrite of the existing file. 1; 0 when the file has the
// section already (the file as it was); -1.
int AddReadSection(const char *szFile, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat);

// As "sed -i -e /pattern/d ..." with fixed basic regular expressions: every
// line in which one of them matches goes, the others stay byte for byte (a
// last line without a line break keeps lacking one), and the file is
// replaced whole with its owner and mode, once for all of them. 0; -1 when
// the file cannot be read or replaced, or an expression does not compile
// (untouched).
int DeleteMatchingLines(const char *szPath, std::initializer_list<const char *> patterns);

// While it lives, the local time zone is the one "/etc/localtime" held when
// it was made. With TZ unset, the C library looks at that file again at
// every mktime (a stat for each date converted); naming the same file in TZ
// lets it keep the rules it has read. TZ is put back unset afterwards, and
// the next conversion looks at the file again. A TZ already set is left as
// it is: the library reads the zone once for it anyway. Nothing may start a
// program while it lives, which would find TZ in its environment.
class LocalZoneReadOnce {
public:
    LocalZoneReadOnce();
    ~LocalZoneReadOnce();
    LocalZoneReadOnce(const LocalZoneReadOnce &) = delete;
    LocalZoneReadOnce &operator=(const LocalZoneReadOnce &) = delete;

private:
    bool named_ = false;
};

// The value as one shell word in single quotes: the shell takes it as it
// is, whatever characters it holds.
std::string ShellWord(std::string_view value);

} // namespace migration::internal
