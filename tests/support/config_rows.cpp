/*
 * Runs a table of configuration update steps one row at a time and tells in plain text what each
 * row did to the configuration tree. RunRowByRow takes a picture of the tree, hands a single row
 * to the real runner, takes another picture and lets DescribeChanges compare the two. That
 * comparison sorts the paths by kind of change, classifies the bytes of each file and adds a line
 * diff where both sides are text. RowReport then turns the collected rows into lines for a reader.
 * The step under way is passed through two file-wide variables, so two runs must not overlap.
 */
#include "config_rows.h"

#include <fcntl.h>

#include <algorithm>
#include <stdexcept>

#include "older_release.h"
#include "vexa/migration.h"
#include "vlibc/db185.h"
#include "vlibc/owner.h"

namespace vexasim {

namespace {

// Pairs a step with its name, since a function pointer alone cannot be shown to a reader.
struct NamedStep {
    int (*step)(void);
    const char *name;
};

// The name is made from the macro's own argument, so it cannot drift from the function it stands
// beside.
#define VEXASIM_STEP(f)                                                                                                \
    NamedStep                                                                                                          \
    {                                                                                                                  \
        f, #f                                                                                                          \
    }
// Every step of both tables, in table order.
constexpr NamedStep kSteps[] = {
    VEXASIM_STEP(MigrateSetConfigureToNo),
    VEXASIM_STEP(MigrateCheckInfoMaxLanPort),
    VEXASIM_STEP(MigrateCheckDomainConf),
    VEXASIM_STEP(MigrateCheckWifiConf),
    VEXASIM_STEP(MigrateCheckSataDeepSleepConf),
    VEXASIM_STEP(MigrateRemoveSmbMaxProtocol),
    VEXASIM_STEP(MigrateCheckSmbRegisterNic),
    VEXASIM_STEP(MigrateTruncateDpkgStatus),
    VEXASIM_STEP(UpdateUnlinkManUtil),
    VEXASIM_STEP(UpdateUnlinkOldPHPConf),
    VEXASIM_STEP(UpdateCrondConf),
    VEXASIM_STEP(UpdateTimeZone),
    VEXASIM_STEP(UpdateSslInterCert),
    VEXASIM_STEP(UpdateBkpConfFolders),
    VEXASIM_STEP(UpdateApacheAltPortConf),
    VEXASIM_STEP(UpdateEventPassCrypted),
    VEXASIM_STEP(UpdateSmbPasswdSystemUsers),
    VEXASIM_STEP(UpdatePackageRcScripts),
    VEXASIM_STEP(UpdateEventPassReencrypt),
    VEXASIM_STEP(UpdateSmsPassReencrypt),
    VEXASIM_STEP(UpdateSnmpdConf),
    VEXASIM_STEP(UpdateRecycleBinConf),
    VEXASIM_STEP(UpdateMailConfBackup),
    VEXASIM_STEP(UpdateDomainDns),
    VEXASIM_STEP(UpdateDDNSConfHeartbeat),
    VEXASIM_STEP(UpdateNtpConf),
    VEXASIM_STEP(UpdateSmartTestSchedule),
    VEXASIM_STEP(UpdateGuestNetBridge),
    VEXASIM_STEP(UpdateNsswitchConf),
    VEXASIM_STEP(UpdatePoweroffSchedule),
    VEXASIM_STEP(UpdateTftpFirewallService),
    VEXASIM_STEP(UpdateRemoveSmbMaxProtocol),
    VEXASIM_STEP(UpdateBackupSchedToTask),
    VEXASIM_STEP(UpdateBackupSchedCommands),
    VEXASIM_STEP(UpdateLogToText),
    VEXASIM_STEP(UpdateHostnameFile),
    VEXASIM_STEP(UpdateAutoUpdateSchedule),
    VEXASIM_STEP(UpdateDDNSConfDNSPod),
    VEXASIM_STEP(UpdateSmsProviderConf),
    VEXASIM_STEP(UpdateShareArchiveMeta),
    VEXASIM_STEP(UpdateWarningPercentKeys),
    VEXASIM_STEP(UpdateIpsecLayout),
    VEXASIM_STEP(UpdateOpenVpnClientConf),
    VEXASIM_STEP(UpdateNfsV4Enable),
    VEXASIM_STEP(UpdateDDNSConfPasswd),
    VEXASIM_STEP(UpdateRenameCmsAccount),
    VEXASIM_STEP(UpdateShareDBFromSmbConf),
    VEXASIM_STEP(UpdateHttpdLayout),
    VEXASIM_STEP(UpdatePhpConfD),
    VEXASIM_STEP(UpdateIscsiTargetPasswd),
    VEXASIM_STEP(UpdatePostgresUser),
    VEXASIM_STEP(UpdateMysqlUser),
    VEXASIM_STEP(UpdateSyslogConf),
    VEXASIM_STEP(UpdateLunBkpDestType),
    VEXASIM_STEP(UpdateUserVhostPhpDirectives),
    VEXASIM_STEP(UpdateSmartLogSerial),
    VEXASIM_STEP(UpdateBackupConfConvert),
    VEXASIM_STEP(UpdateProfileLocale),
    VEXASIM_STEP(UpdateHttpNobodyUsers),
    VEXASIM_STEP(UpdateIptablesScript),
    VEXASIM_STEP(UpdateWirelessConf),
    VEXASIM_STEP(UpdateLockRootPassword),
    VEXASIM_STEP(UpdateIndexFolderConf),
    VEXASIM_STEP(UpdatePort412Conflict),
    VEXASIM_STEP(UpdatePgsqlDump),
};
#undef VEXASIM_STEP

// What a file's bytes are, for the reader.
struct Content {
    // The kind decides which of the counters below mean anything. Text is the default, so an empty
    // Content can stand for the missing side of a created or removed file.
    enum Kind { Text, Database, Binary, Link } kind = Text;
    std::size_t lines = 0;   // text
    std::size_t records = 0; // database: records a walk shows
    std::size_t hidden = 0;  // database: bookkeeping records (keys beginning with "#")
};

vlibc::ScratchFile ScratchCopy(const std::string &bytes)
{
    vlibc::ScratchFile file("/tmp/vexasim-rows.XXXXXX");
    // The file is written and closed before it is handed on, because dbopen opens it again by its
    // name.
    if (!file.Ok() || !file.Write(bytes) || !file.CloseFd()) {
        throw std::runtime_error("config rows: a scratch copy cannot be written");
    }
    return file;
}

// The records of a btree file of the record database library, walked on a
// scratch copy (the library's own open would move a file of another format
// aside); false when the bytes are no such file.
bool CountRecords(const std::string &bytes, Content *pContent)
{
    const vlibc::ScratchFile copy = ScratchCopy(bytes);
    DB *db = dbopen(copy.c_str(), O_RDONLY, 0, DB_BTREE, nullptr);
    if (!db) {
        return false;
    }
    DBT key{}, data{};
    // The first call asks for R_FIRST and the later ones for R_NEXT. Any result other than 0, be
    // it the end or an error, ends the walk.
    for (unsigned flag = R_FIRST; db->seq(db, &key, &data, flag) == 0; flag = R_NEXT) {
        // The size is tested first because an empty key has no first byte to look at.
        const bool hidden = key.size > 0 && static_cast<const char *>(key.data)[0] == '#';
        ++(hidden ? pContent->hidden : pContent->records);
    }
    db->close(db);
    return true;
}

// The order of the tests matters. A link is known by its "-> " marker, and bytes without a NUL are
// text, empty ones included. Only what remains is worth a scratch copy and an attempt to open it
// as a database; if that fails it is plain binary.
Content Classify(const std::string &bytes)
{
    Content c;
    if (bytes.rfind("-> ", 0) == 0) {
        c.kind = Content::Link;
    } else if (bytes.find('\0') == std::string::npos) {
        // A last line without a line break still counts: "a\nb" and "a\nb\n" both give 2.
        c.lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) +
                  (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
    } else if (CountRecords(bytes, &c)) {
        c.kind = Content::Database;
    } else {
        c.kind = Content::Binary;
    }
    return c;
}

std::string Plural(std::size_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Told(const std::string &bytes, const Content &c)
{
    switch (c.kind) {
    case Content::Link:
        // The bytes already begin with "-> ", so the text reads "a link -> target".
        return "a link " + bytes;
    case Content::Database:
        return "a record database of " + Plural(c.records, "record", "records") +
               (c.hidden ? " (and " + Plural(c.hidden, "bookkeeping record", "bookkeeping records") + ")" : "");
    case Content::Binary:
        return Plural(bytes.size(), "byte", "bytes");
    case Content::Text:
        break;
    }
    return bytes.empty() ? "empty" : Plural(c.lines, "line", "lines");
}

// A line break at the very end adds no empty line, so "a" and "a\n" give the same list.
// UnifiedDiff counts on this for its closing remark.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// "-3,2" / "+5": a side of a hunk header as unified diffs write it (an
// empty side names the line before it).
std::string HunkSide(char sign, std::size_t first, std::size_t count)
{
    // The position comes in counted from 0 and is written counted from 1. A first of 2 with a
    // count of 2 gives "-3,2", and 4 with 1 gives "+5". With a count of 0 the number is not
    // raised, so an empty side at the start of a file is "-0,0".
    std::string side = sign + std::to_string(count == 0 ? first : first + 1);
    return count == 1 ? side : side + "," + std::to_string(count);
}

// The hunks of a unified diff with one line of context between the two
// texts (the "---"/"+++" header left out: the path stands beside them),
// from a longest common subsequence of their lines, cut after kDiffLines.
std::vector<std::string> UnifiedDiff(const std::string &before, const std::string &after)
{
    const std::vector<std::string> a = Lines(before), b = Lines(after);
    const std::size_t n = a.size(), m = b.size();
    // Bounds the table below, which has a counter for each pair of positions. Two texts of 1999
    // lines just fit, at 2000 times 2000; two of 2000 lines do not.
    if ((n + 1) * (m + 1) > 4'000'000) {
        return {"(too long to compare line by line)"};
    }
    // common[i][j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<std::vector<unsigned>> common(n + 1, std::vector<unsigned>(m + 1, 0));
    // Filled from the end backwards, because each cell needs its neighbours at i + 1 and j + 1.
    // The extra last row and column stay 0 for the empty remainders.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    struct Edit {
        char sign;
        std::size_t i, j; // lines of each side before this edit
        // Points into the line lists of the two texts, which must outlive the edits.
        const std::string *line;
    };
    std::vector<Edit> edits;
    for (std::size_t i = 0, j = 0; i < n || j < m;) {
        if (i < n && j < m && a[i] == b[j]) {
            edits.push_back({' ', i, j, &a[i]});
            ++i, ++j;
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            edits.push_back({'-', i, j, &a[i]});
            ++i;
        } else {
            edits.push_back({'+', i, j, &b[j]});
            ++j;
        }
    }
    constexpr std::size_t kContext = 1;
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (std::size_t at = 0; at < edits.size();) {
        if (edits[at].sign == ' ') {
            ++at;
            continue;
        }
        // A hunk: the changes from here, joined while no more than twice
        // the context stands between them, with the context around.
        std::size_t last = at;
        // The bound moves along with the last change found. Changes at edits 5 and 8, with two
        // common lines between them, share a hunk; a change at 9 instead would start its own.
        for (std::size_t k = at + 1; k < edits.size() && k <= last + 2 * kContext + 1; ++k) {
            if (edits[k].sign != ' ') {
                last = k;
            }
        }
        const std::size_t from = at >= kContext ? at - kContext : 0;
        const std::size_t to = std::min(last + kContext + 1, edits.size());
        // Context lines count on both sides, removed ones only on the old side and added ones only
        // on the new.
        std::size_t olds = 0, news = 0;
        for (std::size_t k = from; k < to; ++k) {
            olds += edits[k].sign != '+';
            news += edits[k].sign != '-';
        }
        std::vector<std::string> hunk = {"@@ " + HunkSide('-', edits[from].i, olds) + " " +
                                         HunkSide('+', edits[from].j, news) + " @@"};
        for (std::size_t k = from; k < to; ++k) {
            hunk.push_back(edits[k].sign + *edits[k].line);
        }
        for (std::string &line : hunk) {
            // Lines past the limit are still counted, so that the closing note can say how many
            // were left out.
            if (lines.size() < kDiffLines) {
                lines.push_back(std::move(line));
            }
            ++total;
        }
        // Going on after the trailing context keeps a line from appearing in two hunks.
        at = to;
    }
    if (total > lines.size()) {
        lines.push_back("(" + Plural(total - lines.size(), "more line", "more lines") + " of the diff)");
    }
    // No hunk means that the lines are equal although the bytes are not, as with "a" and "a\n".
    if (lines.empty()) {
        lines.push_back("(the same lines: only the line break at the end differs)");
    }
    return lines;
}

// A null before means the path was created, a null after that it was removed. At least one of them
// must be given, and the path must not be empty. A path that ends in "/" is a folder and gets
// neither classification nor diff.
FileChange Describe(const std::string &path, const std::string *before, const std::string *after)
{
    FileChange change;
    change.path = path;
    change.kind = !before ? FileChange::Created : !after ? FileChange::Removed : FileChange::Changed;
    if (path.back() == '/') {
        change.summary = "a folder";
        return change;
    }
    const Content was = before ? Classify(*before) : Content{};
    const Content now = after ? Classify(*after) : Content{};
    if (!after) {
        change.summary = Told(*before, was);
        return change;
    }
    change.summary = before ? Told(*before, was) + ", now " + Told(*after, now) : Told(*after, now);
    // A diff needs text now and either text or nothing before, so a database that became text gets
    // the summary alone. A created file is compared with an empty text and shows its lines as
    // added. Two texts without lines have nothing to show.
    if (now.kind == Content::Text && (!before || was.kind == Content::Text) && (now.lines || was.lines)) {
        change.diff = UnifiedDiff(before ? *before : std::string(), *after);
    }
    return change;
}

// The one step the runner is handed at a time, and whether it called it.
int (*gStep)(void) = nullptr;
bool gStepRan = false;

// The runner calls a step without arguments, so the real step has to reach this function through
// gStep. The mark is set before the call, so a step that fails still counts as run.
int RunHandedStep(void)
{
    gStepRan = true;
    return gStep();
}

// The items after the head, as many on a line as the width takes.
void Wrap(const std::string &head, const std::vector<std::string> &items, std::size_t width,
          std::vector<std::string> *pOut)
{
    std::string line = head;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        // The comma belongs to the item, so it counts towards the width. An item that is too long
        // by itself is not split but stands alone on an indented line.
        if (line.size() + 1 + item.size() > width) {
            pOut->push_back(line);
            line = std::string(6, ' ') + item;
        } else {
            line += " " + item;
        }
    }
    pOut->push_back(line);
}

std::string RowName(const RowRun &row)
{
    return (row.build ? std::to_string(row.build) : "0") + " " + row.step;
}

bool IsAnnouncement(const std::string &line)
{
    // The second test is needed because "failed to update config for version: " contains the first
    // phrase too, and a failure must stay in the report.
    return line.find("update config for version: ") != std::string::npos &&
           line.find("failed to update config") == std::string::npos;
}

} // namespace

// A step that is added to a table but not to kSteps still runs and is reported as "(unnamed
// step)".
std::string StepName(int (*step)(void))
{
    for (const NamedStep &s : kSteps) {
        if (s.step == step) {
            return s.name;
        }
    }
    return "(unnamed step)";
}

const char *ChangeKindName(FileChange::Kind kind)
{
    switch (kind) {
    case FileChange::Created:
        return "created";
    case FileChange::Removed:
        return "removed";
    case FileChange::Changed:
        break;
    }
    return "changed";
}

TreePicture ConfigurationPicture()
{
    const auto files = ConfigurationTree();
    return TreePicture(files.begin(), files.end());
}

// The first pass finds removed and changed paths, the second only those that are new, so a path
// gets one kind at most. Paths with equal bytes are left out. The map also puts the result in path
// order, which DescribeChanges keeps.
std::map<std::string, FileChange::Kind> ChangeKinds(const TreePicture &before, const TreePicture &after)
{
    std::map<std::string, FileChange::Kind> kinds;
    for (const auto &[path, bytes] : before) {
        const auto a = after.find(path);
        if (a == after.end()) {
            kinds[path] = FileChange::Removed;
        } else if (a->second != bytes) {
            kinds[path] = FileChange::Changed;
        }
    }
    for (const auto &[path, bytes] : after) {
        if (!before.count(path)) {
            kinds[path] = FileChange::Created;
        }
    }
    return kinds;
}

std::vector<FileChange> DescribeChanges(const TreePicture &before, const TreePicture &after)
{
    std::vector<FileChange> changes;
    for (const auto &[path, kind] : ChangeKinds(before, after)) {
        const auto b = before.find(path);
        const auto a = after.find(path);
        // For a created path b is the end iterator, and for a removed one a is, so each may be
        // followed only in the other cases.
        changes.push_back(Describe(path, kind == FileChange::Created ? nullptr : &b->second,
                                   kind == FileChange::Removed ? nullptr : &a->second));
    }
    return changes;
}

std::vector<RowRun> RunRowByRow(Appliance &app, uint32_t build, int event, const CONFIG_UPDATE_STEP *table)
{
    std::vector<RowRun> rows;
    TreePicture before = ConfigurationPicture();
    for (const CONFIG_UPDATE_STEP *row = table; row->step; ++row) {
        // A table of one row and its end mark. The row keeps its own build and event, so the
        // runner itself still decides whether it is due.
        const CONFIG_UPDATE_STEP one[] = {{row->build, RunHandedStep, row->event},
                                          {0, nullptr, CONFIG_UPDATE_EVENT_ALL}};
        gStep = row->step;
        gStepRan = false;
        // Cleared for each row, so the lines gathered below belong to this row alone.
        app.ClearLog();
        const int result = ConfigUpdateRunSteps(build, event, one);
        // A row whose step the runner did not call is left out of the result, and the earlier
        // picture goes on serving the next row.
        if (!gStepRan) {
            continue;
        }
        TreePicture after = ConfigurationPicture();
        RowRun run;
        run.build = row->build;
        run.step = StepName(row->step);
        // A failure is recorded but does not end the loop, so the rows after it are run as well.
        run.failed = result != 0;
        run.changes = DescribeChanges(before, after);
        for (const LogLine &line : app.LogLines()) {
            run.lines.push_back(line.message);
        }
        rows.push_back(std::move(run));
        // This row's outcome is the next row's starting point, which ties a change to the row that
        // made it and saves reading the tree twice. The move has to come after the comparison.
        before = std::move(after);
    }
    return rows;
}

// Rows that failed or changed something are told in full, in table order. The quiet ones are
// gathered and listed together at the end.
std::vector<std::string> RowReport(const std::vector<RowRun> &rows, std::size_t width)
{
    std::vector<std::string> out;
    std::vector<std::string> quiet;
    std::vector<std::string> quietLines;
    for (const RowRun &row : rows) {
        std::vector<std::string> lines;
        std::copy_if(row.lines.begin(), row.lines.end(), std::back_inserter(lines),
                     [](const std::string &line) { return !IsAnnouncement(line); });
        // A failed row is never quiet, even when it changed nothing.
        if (!row.failed && row.changes.empty()) {
            quiet.push_back(RowName(row));
            for (const std::string &line : lines) {
                quietLines.push_back("      " + RowName(row) + ": " + line);
            }
            continue;
        }
        // A heading reads, for example, "build 100 UpdateNtpConf: converted, 2 paths created,
        // changed or removed".
        out.push_back("  build " + RowName(row) + ": " + (row.failed ? "FAILED" : "converted") + ", " +
                      (row.changes.empty()
                           ? std::string("changed nothing")
                           : Plural(row.changes.size(), "path", "paths") + " created, changed or removed"));
        for (const FileChange &change : row.changes) {
            out.push_back("      " + std::string(ChangeKindName(change.kind)) + "  " + change.path +
                          (change.summary.empty() ? "" : "  (" + change.summary + ")"));
            for (const std::string &line : change.diff) {
                out.push_back("          " + line);
            }
        }
        for (const std::string &line : lines) {
            out.push_back("      log: " + line);
        }
    }
    if (!quiet.empty()) {
        Wrap("  " + Plural(quiet.size(), "row", "rows") + " converted and changed nothing (build and step):", quiet,
             width, &out);
        // What quiet rows logged is kept under a heading of its own, each line with its row's
        // name, since those rows have no entry above.
        if (!quietLines.empty()) {
            out.push_back("    what those rows logged:");
            out.insert(out.end(), quietLines.begin(), quietLines.end());
        }
    }
    return out;
}

} // namespace vexasim
