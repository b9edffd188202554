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
#include <functional>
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

constexpr const char *kUserTool = "/usr/vexa/sbin/vexauser";
constexpr const char *kGroupTool = "/usr/vexa/sbin/vexagroup";

// A line by its place in the file: [start, end) with its line break, its
// name field ending at nameEnd (the first colon, or the end of its text).
struct LineAt {
    off_t start = 0;
    off_t nameEnd = 0;
    off_t end = 0;
};

// One account file as last read, and what the account's work needs of it.
struct AccountFile {
    AccountFile(const char *szPath, std::string_view accountName, std::string_view id,
                std::function<bool(std::string_view)> isLine)
        : path(szPath), name(accountName), wantId(id), isAccountLine(std::move(isLine))
    {
    }
    AccountFile(const AccountFile &) = delete;
    AccountFile &operator=(const AccountFile &) = delete;

    const char *path;
    std::string_view name;   // the account's name
    std::string_view wantId; // the id whose lines go; empty for none
    // Asked only of lines that begin with the name and a colon, as every
    // line of the account does.
    std::function<bool(std::string_view)> isAccountLine;

    // The file as read: what is copied from it is what was read, even
    // after it was replaced.
    vlibc::UniqueFile in;
    ReadState read;
    off_t lastStart = 0;
    bool endsWithBreak = true;
    bool hasLine = false;           // a line that isAccountLine takes
    std::vector<LineAt> idLines;    // the lines whose third field is wantId
    std::optional<LineAt> sameName; // the first other line of the name in any case
    std::string sameNameName;       // its name and id as written
    std::string sameNameId;
};

// The third colon-separated field of a line; empty when it has fewer than
// three.
std::string_view ThirdField(std::string_view text)
{
    const size_t first = text.find(':');
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) {
        return {};
    }
    const size_t third = text.find(':', second + 1);
    return text.substr(second + 1, third == std::string_view::npos ? third : third - second - 1);
}

// Whether the third colon-separated field of a line is the id: the id
// stands right after the second colon and ends the field. The password
// field before it is most often one byte, and is looked past by hand.
bool ThirdFieldIs(std::string_view text, std::string_view id)
{
    const size_t first = text.find(':');
    if (first == std::string_view::npos) {
        return false;
    }
    size_t second = first + 2 < text.size() && text[first + 1] != ':' && text[first + 2] == ':'
                        ? first + 2
                        : text.find(':', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    // Most lines differ from the id in its first character already.
    const size_t end = second + 1 + id.size();
    return end <= text.size() && !id.empty() && text[second + 1] == id[0] &&
           text.compare(second + 1, id.size(), id) == 0 && (end == text.size() || text[end] == ':');
}

// Reads the file (again), as awk splits it: at each line break, a last
// line without one still a line. false when it is not a regular file of
// plain lines, or cannot be read.
bool ReadAccountFile(AccountFile &file)
{
    file.in.reset();
    file.read = {};
    file.lastStart = 0;
    file.endsWithBreak = true;
    file.hasLine = false;
    file.idLines.clear();
    file.sameName.reset();
    struct stat st;
    if (lstat(file.path, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    file.in.reset(fopen(file.path, "re"));
    if (!file.in) {
        return false;
    }
    const std::string_view name = file.name;
    const size_t n = name.size();
    const std::string_view wantId = file.wantId;
    vlibc::LineReader reader(file.in.get());
    off_t at = 0;
    while (reader.Next()) {
        if (reader.SawNul()) {
            file.in.reset();
            return false;
        }
        const std::string_view line = reader.Line();
        const off_t start = at;
        at += static_cast<off_t>(line.size());
        file.lastStart = start;
        const std::string_view text = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
        // Every line of the account (its passwd, shadow or group line)
        // begins with its name and a colon: the others are not compared.
        const bool nameFirst = text.size() >= n && (text.size() == n || text[n] == ':');
        if (!file.hasLine && nameFirst && text.size() > n && text.compare(0, n, name) == 0 &&
            file.isAccountLine(text)) {
            file.hasLine = true;
        }
        if (!wantId.empty() && ThirdFieldIs(text, wantId)) {
            file.idLines.push_back({start, 0, at});
            continue;
        }
        // The name field ends at the first colon, which a name of that
        // length puts right after it: only such lines are compared.
        if (!file.sameName && nameFirst && text.substr(0, n).find(':') == std::string_view::npos &&
            SameNameAnyCase(text.substr(0, n), name)) {
            file.sameName = LineAt{start, start + static_cast<off_t>(n), at};
            file.sameNameName = text.substr(0, n);
            file.sameNameId = ThirdField(text);
        }
    }
    if (reader.Failed() || reader.SawNul()) {
        file.in.reset();
        return false;
    }
    if (!TakeReadState(fileno(file.in.get()), at, &file.read)) {
        file.in.reset();
        return false;
    }
    file.endsWithBreak = reader.EndedInNewline();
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

// The change of one file: the line put first, the lines that go, and the
// line that takes the spare name.
struct FileChange {
    const std::string *first = nullptr;
    const std::vector<LineAt> *dropped = nullptr;
    const LineAt *renamed = nullptr;
    const std::string *newName = nullptr;
};

// The file replaced by its lines with the change, each ended by a line
// break as awk prints them, after the script's leftover of an earlier run
// is gone. The lines that stay go from the file as read to the new one
// in runs, in the kernel.
bool WriteAccountFile(const AccountFile &file, const FileChange &change)
{
    unlink((std::string(file.path) + ".mod").c_str());
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile old;
    if (rewrite.OpenExisting(file.path, old, VLIBC_HERE) != 0) {
        return false;
    }
    FILE *out = rewrite.Out();
    const int from = fileno(file.in.get());
    if (!StillAsRead(from, file.read)) {
        return false;
    }
    // A failed write stays in the stream's error state, and a failed copy
    // in the rewrite's: the commit reports either.
    const auto copy = [&](off_t begin, off_t end) {
        if (end > begin) {
            rewrite.CopyFrom(from, begin, end - begin);
        }
    };
    if (change.first) {
        fwrite(change.first->data(), 1, change.first->size(), out);
        putc('\n', out);
    }
    std::vector<std::pair<LineAt, bool>> edits; // the line, and whether it is the renamed one
    if (change.dropped) {
        for (const LineAt &line : *change.dropped) {
            edits.emplace_back(line, false);
        }
    }
    if (change.renamed) {
        edits.emplace_back(*change.renamed, true);
        std::sort(edits.begin(), edits.end(),
                  [](const auto &a, const auto &b) { return a.first.start < b.first.start; });
    }
    off_t at = 0;
    bool lastDropped = false;
    for (const auto &[line, renamed] : edits) {
        copy(at, line.start);
        if (renamed) {
            fwrite(change.newName->data(), 1, change.newName->size(), out);
            copy(line.nameEnd, line.end);
        }
        lastDropped = !renamed && line.start == file.lastStart && file.read.size > 0;
        at = line.end;
    }
    copy(at, file.read.size);
    if (!file.endsWithBreak && !lastDropped) {
        putc('\n', out);
    }
    return rewrite.Commit(VLIBC_HERE) == 0;
}

// The backups made as a second name of their file, each made a copy of
// its own when it is let go while still naming the file.
class BackupLinks {
public:
    BackupLinks() = default;
    BackupLinks(const BackupLinks &) = delete;
    BackupLinks &operator=(const BackupLinks &) = delete;
    ~BackupLinks()
    {
        const int saved = errno;
        for (const auto &[file, backup] : links_) {
            struct stat st, bst;
            if (stat(file, &st) != 0 || lstat(backup.c_str(), &bst) != 0 || st.st_dev != bst.st_dev ||
                st.st_ino != bst.st_ino) {
                continue;
            }
            // The file is as it was backed up: while the copy is made, it
            // holds what the backup holds.
            unlink(backup.c_str());
            vlibc::CopyFile(file, backup.c_str(), vlibc::CopyMode::Preserve, VLIBC_HERE);
        }
        errno = saved;
    }

    void Add(const char *szFile, std::string backup) { links_.emplace_back(szFile, std::move(backup)); }

private:
    std::vector<std::pair<const char *, std::string>> links_;
};

enum class Placed { Done, ToolFailed, Failed };

// take_place of the script on the passwd or group file (highest id
// renamed in place, the tool that renames above it, the line): the lines
// of the wanted id go, a line of the same name in any case gets the spare
// name, and the account's line comes first. Where the tool renames, it
// works on the file as the script leaves it by then, and the rest goes on
// from what the tool left. *pToolRan tells whether the tool was started.
// aboveLimit: the line of the same name has an id above the highest one
// renamed in place (AboveToolLimit of its id), so that the tool renames it.
Placed TakePlace(AccountFile &file, bool aboveLimit, const char *szTool, const std::string &altName,
                 const std::string &line, bool *pToolRan)
{
    FileChange change{&line, &file.idLines, nullptr, &altName};
    if (file.sameName) {
        if (aboveLimit) {
            if (!WriteAccountFile(file, {nullptr, &file.idLines, nullptr, nullptr})) {
                return Placed::Failed;
            }
            *pToolRan = true;
            if (vlibc::RunTool({szTool, "--rename", file.sameNameName, altName}) != 0) {
                return Placed::ToolFailed;
            }
            if (!ReadAccountFile(file)) {
                return Placed::Failed;
            }
            change.dropped = nullptr;
        } else {
            change.renamed = &*file.sameName;
        }
    }
    return WriteAccountFile(file, change) ? Placed::Done : Placed::Failed;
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
    const std::string passwdLine = name + ":x:" + uidText + ":" + gidText + "::" + szHomeDir + ":" + szShell;
    const std::string shadowLine = name + ":*:10933:0:99999:7:::";
    const std::string groupLine = name + ":x:" + gidText + ":";
    const std::string_view home = szHomeDir, shell = szShell;
    AccountFile passwd(szPasswd, name, uidText, [&](std::string_view text) {
        const std::vector<std::string_view> f = Fields(text);
        return f.size() == 7 && f[0] == name && f[1] == "x" && f[2] == uidText && f[3] == gidText && f[5] == home &&
               f[6] == shell;
    });
    AccountFile shadow(szShadow, name, {}, [&](std::string_view text) { return text == shadowLine; });
    AccountFile group(szGroup, name, gidText, [&](std::string_view text) { return text == groupLine; });
    if (!ReadAccountFile(passwd) || !ReadAccountFile(shadow) || !ReadAccountFile(group)) {
        return AccountLines::Script;
    }
    const bool hasPasswd = passwd.hasLine;
    if (hasPasswd && shadow.hasLine && group.hasLine) {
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

    // The user tool renames the passwd line of the name when its id is
    // above those renamed in place; it may change any of the files.
    const bool userToolRuns = !hasPasswd && passwd.sameName && AboveToolLimit(passwd.sameNameId, 1023);

    // From here on the files change, in the script's order: every file is
    // backed up first, then passwd, shadow and group are each replaced
    // whole. After a tool has run, the files are read again, as the script
    // reads them anew at each turn.
    //
    // A file that is replaced (by a rename, before any tool can have
    // changed it) is backed up as a second name of the file as it is: after
    // the rename that name alone holds the old file, as the script's copy
    // would, without the copy. Any other backup is a copy; and a backup
    // still linked to its file when the work ends (the work stopped before
    // the file's rename) is made a copy then, so that a later change of the
    // file in place never changes its backup.
    BackupLinks links;
    for (AccountFile *file : {&passwd, &shadow, &group}) {
        const std::string backup = std::string(file->path) + ".bak";
        unlink(backup.c_str());
        const bool replaced = file == &passwd ? !hasPasswd : !file->hasLine;
        if (replaced && !userToolRuns && link(file->path, backup.c_str()) == 0) {
            links.Add(file->path, backup);
            continue;
        }
        if (vlibc::CopyFile(file->path, backup.c_str(), vlibc::CopyMode::Preserve, VLIBC_HERE) != 0) {
            return AccountLines::Failed;
        }
    }
    bool toolRan = false;
    if (!hasPasswd) {
        const Placed placed = TakePlace(passwd, userToolRuns, kUserTool, altName, passwdLine, &toolRan);
        if (placed != Placed::Done) {
            return Result(placed);
        }
    }
    // A tool may have changed any of the files.
    if (toolRan && !ReadAccountFile(shadow)) {
        return AccountLines::Failed;
    }
    if (!shadow.hasLine) {
        const FileChange change{&shadowLine, nullptr, shadow.sameName ? &*shadow.sameName : nullptr, &altName};
        if (!WriteAccountFile(shadow, change)) {
            return AccountLines::Failed;
        }
    }
    if (toolRan && !ReadAccountFile(group)) {
        return AccountLines::Failed;
    }
    if (!group.hasLine) {
        const bool groupToolRuns = group.sameName && AboveToolLimit(group.sameNameId, 65535);
        return Result(TakePlace(group, groupToolRuns, kGroupTool, altName, groupLine, &toolRan));
    }
    return AccountLines::InPlace;
}

} // namespace migration::internal
