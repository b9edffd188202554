// The system-account script's work done in the program, to the byte: the
// same lines dropped, renamed and put first, the same backups, the files
// replaced with their owner and mode kept, the user or group tool started
// where the script starts it. A file the script's tools might read
// otherwise than plain lines (not a regular file, a NUL byte) is left to
// the script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account_int.h"
#include "vlibc/file_tool.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"

namespace migration::internal {

namespace {

// The lines of a file, as views into its text or into lines made for it.
using Records = std::vector<std::string_view>;

// The lines as awk reads them: split at each line break, a last line
// without one still a line, no empty line after a final break.
void SplitRecords(std::string_view text, Records &records)
{
    records.clear();
    // The room for every line made at once: a list grown step by step would
    // be copied into fresh memory each time.
    size_t lines = 1;
    for (const char *at = text.data(), *end = at + text.size();
         (at = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr; ++at) {
        ++lines;
    }
    records.reserve(lines);
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        records.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// awk -F: fields: an empty line has none, any other is split at each colon.
std::vector<std::string_view> Fields(std::string_view record)
{
    std::vector<std::string_view> fields;
    if (record.empty()) {
        return fields;
    }
    for (size_t at = 0;;) {
        const size_t colon = record.find(':', at);
        fields.push_back(record.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos) {
            return fields;
        }
        at = colon + 1;
    }
}

// $n, empty past the last field.
std::string_view Field(std::string_view record, size_t n)
{
    const char *at = record.data();
    const char *const end = at + record.size();
    for (size_t i = 1; i < n && at < end; ++i) {
        const void *colon = std::memchr(at, ':', static_cast<size_t>(end - at));
        if (!colon) {
            return {};
        }
        at = static_cast<const char *>(colon) + 1;
    }
    if (at > end || record.empty()) {
        return {};
    }
    const void *colon = std::memchr(at, ':', static_cast<size_t>(end - at));
    return {at, static_cast<size_t>((colon ? static_cast<const char *>(colon) : end) - at)};
}

bool SameNameAnyCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The first line whose name is the account's in any case.
std::optional<size_t> SameNameLine(const Records &records, std::string_view name)
{
    // The name field ends at the first colon, which a name of that length
    // puts right after it: only such lines are compared.
    const size_t n = name.size();
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string_view r = records[i];
        if (r.size() >= n && (r.size() == n || r[n] == ':') && SameNameAnyCase(Field(r, 1), name)) {
            return i;
        }
    }
    return std::nullopt;
}

// The line with its name field replaced, as awk rebuilds it with OFS ":".
std::string Renamed(std::string_view record, const std::string &newName)
{
    const size_t colon = record.find(':');
    return colon == std::string_view::npos ? newName : newName + std::string(record.substr(colon));
}

constexpr const char *kUserTool = "/usr/vexa/sbin/vexauser";
constexpr const char *kGroupTool = "/usr/vexa/sbin/vexagroup";

// One account file: its text as read, its lines, and the lines made for
// it (kept here, so that the views of its lines stay valid).
struct AccountFile {
    explicit AccountFile(const char *szPath) : path(szPath) {}
    AccountFile(const AccountFile &) = delete;
    AccountFile &operator=(const AccountFile &) = delete;
    const char *path;
    std::string text;
    Records records;
    std::deque<std::string> made;

    std::string_view Make(std::string line) { return made.emplace_back(std::move(line)); }
};

// Reads the file (again): false when it is not a regular file of plain
// lines, or cannot be read.
bool ReadAccountFile(AccountFile &file)
{
    file.text.clear();
    file.records.clear();
    file.made.clear();
    struct stat st;
    if (lstat(file.path, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const vlibc::UniqueFile in(fopen(file.path, "re"));
    if (!in || !vlibc::ReadFile(in.get(), &file.text) || file.text.find('\0') != std::string::npos) {
        file.text.clear();
        return false;
    }
    SplitRecords(file.text, file.records);
    return true;
}

// Whether the backup the script makes with "rm -f" and "cp -p" can be
// made: rm -f refuses a folder.
bool BackupPlaceFree(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// Eight letters from the system's random source, as the script's spare
// name takes them; empty when the source cannot be read.
std::string RandomLetters()
{
    vlibc::UniqueFd fd(open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    std::string letters;
    unsigned char bytes[64];
    while (fd && letters.size() < 8) {
        const ssize_t n = read(fd.get(), bytes, sizeof(bytes));
        if (n <= 0) {
            return "";
        }
        for (ssize_t i = 0; i < n && letters.size() < 8; ++i) {
            if (std::isalpha(bytes[i]) && bytes[i] < 0x80) {
                letters += static_cast<char>(bytes[i]);
            }
        }
    }
    return letters;
}

// The script's `[ "$old_id" -gt limit ]`: true when the shell takes the
// id for a number above the limit. Plain digits and texts without any digit
// are read here; any other text is put to the shell itself, which alone
// knows what it takes for a number.
bool AboveToolLimit(std::string_view id, unsigned long limit)
{
    if (id.find_first_of("0123456789") == std::string_view::npos) {
        return false;
    }
    if (id.size() <= 18 && id.find_first_not_of("0123456789") == std::string_view::npos) {
        return std::stoull(std::string(id)) > limit;
    }
    return vlibc::RunTool({"/bin/sh", "-c", "[ \"$1\" -gt \"$2\" ] 2>/dev/null", "sh", id, std::to_string(limit)}) == 0;
}

// The file replaced by its lines, each ended by a line break as awk prints
// them, after the script's leftover of an earlier run is gone.
bool WriteAccountFile(const AccountFile &file)
{
    unlink((std::string(file.path) + ".mod").c_str());
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile in;
    if (rewrite.OpenExisting(file.path, in, VLIBC_HERE) != 0) {
        return false;
    }
    FILE *out = rewrite.Out();
    // A file of many accounts is passed on in a few large writes: the lines
    // that follow each other in the text as read go out as one piece, with
    // the line breaks between them. The stream is the rewrite's own and the
    // program has one thread: no lock for each write. A failed write stays
    // in the stream's error state, which the commit reports.
    const auto write = [out](const char *from, const char *to) {
        if (to > from) {
            fwrite_unlocked(from, 1, static_cast<size_t>(to - from), out);
        }
    };
    const char *run = nullptr, *runEnd = nullptr;
    for (const std::string_view record : file.records) {
        const char *end = record.data() + record.size();
        if (run && record.data() == runEnd + 1 && *runEnd == '\n') {
            runEnd = end;
            continue;
        }
        if (run) {
            write(run, runEnd);
            putc_unlocked('\n', out);
        }
        run = record.data();
        runEnd = end;
    }
    if (run) {
        write(run, runEnd);
        putc_unlocked('\n', out);
    }
    return rewrite.Commit(VLIBC_HERE) == 0;
}

enum class Placed { Done, ToolFailed, Failed };

// take_place of the script on the passwd or group file (wanted id, highest
// id renamed in place, the tool that renames above it, the line): the lines
// of the wanted id go, a line of the same name in any case gets the spare
// name, and the account's line comes first. Where the tool renames, it
// works on the file as the script leaves it by then, and the rest goes on
// from what the tool left. *pToolRan tells whether the tool was started.
Placed TakePlace(AccountFile &file, const std::string &wantId, unsigned long limit, const char *szTool,
                 const std::string &name, const std::string &altName, const std::string &line, bool *pToolRan)
{
    std::erase_if(file.records, [&wantId](std::string_view record) { return Field(record, 3) == wantId; });
    if (const std::optional<size_t> at = SameNameLine(file.records, name)) {
        const std::string oldName(Field(file.records[*at], 1));
        if (AboveToolLimit(Field(file.records[*at], 3), limit)) {
            if (!WriteAccountFile(file)) {
                return Placed::Failed;
            }
            *pToolRan = true;
            if (vlibc::RunTool({szTool, "--rename", oldName, altName}) != 0) {
                return Placed::ToolFailed;
            }
            if (!ReadAccountFile(file)) {
                return Placed::Failed;
            }
        } else {
            file.records[*at] = file.Make(Renamed(file.records[*at], altName));
        }
    }
    file.records.insert(file.records.begin(), file.Make(line));
    return WriteAccountFile(file) ? Placed::Done : Placed::Failed;
}

bool HasPasswdLine(const AccountFile &passwd, const std::string &name, const std::string &uid, const std::string &gid,
                   std::string_view home, std::string_view shell)
{
    // Only a line that begins with the name and a colon can be it: the
    // others are not taken apart.
    const std::string head = name + ":";
    for (const std::string_view record : passwd.records) {
        if (!record.starts_with(head)) {
            continue;
        }
        const std::vector<std::string_view> f = Fields(record);
        if (f.size() == 7 && f[0] == name && f[1] == "x" && f[2] == uid && f[3] == gid && f[5] == home &&
            f[6] == shell) {
            return true;
        }
    }
    return false;
}

bool HasLine(const AccountFile &file, const std::string &line)
{
    for (const std::string_view record : file.records) {
        if (record == line) {
            return true;
        }
    }
    return false;
}

AccountLines Result(Placed placed)
{
    return placed == Placed::Done         ? AccountLines::InPlace
           : placed == Placed::ToolFailed ? AccountLines::ToolFailed
                                          : AccountLines::Failed;
}

} // namespace

AccountLines EnsureAccountLines(const char *szPasswd, const char *szShadow, const char *szGroup, const char *szName,
                                unsigned int uid, unsigned int gid, const char *szHomeDir, const char *szShell)
{
    const std::string name = szName, uidText = std::to_string(uid), gidText = std::to_string(gid);
    AccountFile passwd(szPasswd), shadow(szShadow), group(szGroup);
    if (!ReadAccountFile(passwd) || !ReadAccountFile(shadow) || !ReadAccountFile(group)) {
        return AccountLines::Script;
    }
    const std::string passwdLine = name + ":x:" + uidText + ":" + gidText + "::" + szHomeDir + ":" + szShell;
    const std::string shadowLine = name + ":*:10933:0:99999:7:::";
    const std::string groupLine = name + ":x:" + gidText + ":";
    const bool hasPasswd = HasPasswdLine(passwd, name, uidText, gidText, szHomeDir, szShell);
    if (hasPasswd && HasLine(shadow, shadowLine) && HasLine(group, groupLine)) {
        return AccountLines::InPlace;
    }
    const std::string letters = RandomLetters();
    if (letters.size() != 8) {
        return AccountLines::Script;
    }
    const std::string altName = name + letters;
    for (const AccountFile *file : {&passwd, &shadow, &group}) {
        if (!BackupPlaceFree(std::string(file->path) + ".bak")) {
            return AccountLines::Script;
        }
    }

    // From here on the files change, in the script's order: every file is
    // backed up first, then passwd, shadow and group are each replaced
    // whole. After a tool has run, the files are read again, as the script
    // reads them anew at each turn.
    for (const AccountFile *file : {&passwd, &shadow, &group}) {
        const std::string backup = std::string(file->path) + ".bak";
        unlink(backup.c_str());
        if (vlibc::CopyFile(file->path, backup.c_str(), vlibc::CopyMode::Preserve, VLIBC_HERE) != 0) {
            return AccountLines::Failed;
        }
    }
    bool toolRan = false;
    if (!hasPasswd) {
        const Placed placed = TakePlace(passwd, uidText, 1023, kUserTool, name, altName, passwdLine, &toolRan);
        if (placed != Placed::Done) {
            return Result(placed);
        }
    }
    // A tool may have changed any of the files.
    if (toolRan && !ReadAccountFile(shadow)) {
        return AccountLines::Failed;
    }
    if (!HasLine(shadow, shadowLine)) {
        if (const std::optional<size_t> at = SameNameLine(shadow.records, name)) {
            shadow.records[*at] = shadow.Make(Renamed(shadow.records[*at], altName));
        }
        shadow.records.insert(shadow.records.begin(), shadowLine);
        if (!WriteAccountFile(shadow)) {
            return AccountLines::Failed;
        }
    }
    if (toolRan && !ReadAccountFile(group)) {
        return AccountLines::Failed;
    }
    if (!HasLine(group, groupLine)) {
        return Result(TakePlace(group, gidText, 65535, kGroupTool, name, altName, groupLine, &toolRan));
    }
    return AccountLines::InPlace;
}

} // namespace migration::internal
