// The three backup configurations of the older release (local, network,
// Amazon S3) become the one configuration of the new backup service.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup_int.h"
#include "sched/sched_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/migration_backup.h"
#include "vlibc/file.h"
#include "vlibc/file_read.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"

using namespace migration::internal;

namespace {

// Both new files made empty, the configuration under its working name; a
// file already there means a conversion that did not finish, which is not
// built on. The configuration holds the backup servers' passwords and the
// cloud keys: only root reads it.
bool CreateNewFiles()
{
    // The configuration takes its place at the end; whatever stands there
    // already refuses the conversion now, as its creation would have.
    struct stat st;
    if (lstat(kBackupConf, &st) == 0) {
        errno = EEXIST;
        MIGRATION_LOG("Failed to stat file [%s], errno=[%d/%m]", kBackupConf, errno);
        return false;
    }
    struct NewFile {
        const char *path;
        mode_t mode;
    };
    for (const NewFile f : {NewFile{kBackupConfWork, 0600}, NewFile{kBackupLast, 0644}}) {
        vlibc::UniqueFd fd(open(f.path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, f.mode));
        if (!fd) {
            MIGRATION_LOG("Failed to stat file [%s], errno=[%d/%m]", f.path, errno);
            return false;
        }
        // The creation mask must not widen or narrow what is asked. Made
        // on the disk, empty, before the conversion writes into it.
        if (fchmod(fd.get(), f.mode) != 0 || vlibc::LastingNewFile(fd.get(), f.path) != 0 || !fd.CloseChecked()) {
            MIGRATION_LOG("Failed to stat file [%s], errno=[%d/%m]", f.path, errno);
            return false;
        }
    }
    return true;
}

void RemoveNewFiles()
{
    unlink(kBackupConfWork);
    unlink(kBackupConf);
    unlink(kBackupLast);
    unlink(kBackupMoves);
}

struct OldFileKind {
    const char *type;
    const char *path;
};

constexpr OldFileKind kOldFiles[] = {{"Local", kLocalBkpConf}, {"Network", kNetBkpConf}, {"Amazon S3", kS3BkpConf}};

// The record of the old files to move, its bytes and its name on the disk
// before the configuration takes its place: a stop after that finds it.
bool WriteMoves(const std::string &text)
{
    vlibc::UniqueFd fd(open(kBackupMoves, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    size_t done = 0;
    while (fd && done < text.size()) {
        const ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!fd || done < text.size() || vlibc::LastingNewFile(fd.get(), kBackupMoves) != 0 || !fd.CloseChecked()) {
        MIGRATION_LOG("Failed to write [%s], the old backup configurations stay", kBackupMoves);
        return false;
    }
    return true;
}

// The old files that the record names and that are still in place, in
// its order; nothing but the three old files is ever taken from it. False
// when it cannot be read.
bool RecordedMoves(std::vector<OldFileKind> &moves)
{
    const std::optional<std::string> text = vlibc::ReadFile(kBackupMoves);
    if (!text) {
        MIGRATION_LOG("Failed to read [%s], errno=[%d/%m]", kBackupMoves, errno);
        return false;
    }
    for (size_t at = 0; at < text->size();) {
        size_t nl = text->find('\n', at);
        if (nl == std::string::npos) {
            nl = text->size();
        }
        const std::string line = text->substr(at, nl - at);
        at = nl + 1;
        for (const OldFileKind &kind : kOldFiles) {
            if (line == kind.path && VLIBCFileIsRegFile(kind.path) == 1) {
                moves.push_back(kind);
            }
        }
    }
    return true;
}

// The moves, then the record goes: the old files moved, or tried to, as
// the conversion does once. 0; -1 when a move failed (logged).
int MoveAndForget(const std::vector<OldFileKind> &moves)
{
    int result = 0;
    for (const OldFileKind &kind : moves) {
        if (MoveOldBackupFile(kind.path, kind.type) != 0) {
            result = -1;
        }
    }
    unlink(kBackupMoves);
    vlibc::SyncFolderOf(kBackupMoves);
    return result;
}

// The ids of the scheduled tasks that the sections of an old file name, as
// the re-pointing of the backup tasks to the old tools takes them. False
// when the file cannot be read.
bool ScheduleIdsOf(const OldFileKind &kind, std::set<long> &ids)
{
    std::vector<BackupJobSection> sections;
    if (BackupJobSections(kind.path, sections) != 0) {
        MIGRATION_LOG("Failed to Enum [%s] Backup Section", kind.type);
        return false;
    }
    for (const BackupJobSection &s : sections) {
        char *end = nullptr;
        const long id = s.scheduleId ? std::strtol(s.scheduleId->c_str(), &end, 10) : 0;
        if (id > 0 && *end == '\0') {
            ids.insert(id);
        }
    }
    return true;
}

// A stop after the configuration took its place and before the old files
// it converted moved away left them in place, and the record of them. The
// run since then pointed their scheduled tasks at the old tools again, as
// it does for every old file in place: those tasks run the new tool again
// first, then the files move. When that cannot be done nothing moves and
// the record stays, for the next run. 0; -1.
int FinishMoves()
{
    std::vector<OldFileKind> moves;
    if (!RecordedMoves(moves)) {
        return -1;
    }
    std::set<long> ids;
    for (const OldFileKind &kind : moves) {
        if (!ScheduleIdsOf(kind, ids)) {
            return -1;
        }
    }
    std::vector<TaskCommandChange> changes;
    const char kTaskPrefix[] = "task_";
    const int read =
        ids.empty() ? 0 : vlibc::ForEachSection(kBackupConf, [&](const char *szName, const VLIBC_SZ_HASH *pPairs) {
            const char *schedule = VLIBCSzHashGetValue(pPairs, "sched_id");
            if (!schedule || std::strncmp(szName, kTaskPrefix, sizeof(kTaskPrefix) - 1) != 0) {
                return true;
            }
            char *end = nullptr;
            const long task = std::strtol(szName + sizeof(kTaskPrefix) - 1, &end, 10);
            const long id = std::strtol(schedule, nullptr, 10);
            if (*end == '\0' && task > 0 && task <= INT32_MAX && ids.count(id) != 0) {
                changes.push_back({.lScheduleId = id, .iTask = static_cast<int>(task)});
            }
            return true;
        });
    if (read != 0) {
        MIGRATION_LOG("Failed to read [%s], the old backup configurations stay", kBackupConf);
        return -1;
    }
    SetBackupTaskCommands(changes);
    bool repointed = true;
    for (const TaskCommandChange &change : changes) {
        if (change.stage != TaskCommandChange::kDone) {
            LogTaskCommandFailure(change);
            MIGRATION_LOG("Failed to transfer schedule cmd task [%d] in schedule id [%ld] ", change.iTask,
                          change.lScheduleId);
            // A schedule id that names no task is the old file's.
            repointed = repointed && change.stage == TaskCommandChange::kNotLoaded;
        }
    }
    if (!repointed) {
        return -1;
    }
    return MoveAndForget(moves);
}

} // namespace

int UpdateBackupConfConvert(void)
{
    if (VLIBCFileIsRegFile(kBackupConf) == 1) {
        return VLIBCFileIsRegFile(kBackupMoves) == 1 ? FinishMoves() : 0;
    }
    // A record of moves without the configuration is that of a conversion
    // that never took its place; the one that begins now writes its own.
    // Its removal lasts with the configuration's folder.
    unlink(kBackupMoves);
    if (!CreateNewFiles()) {
        RemoveNewFiles();
        return -1;
    }
    struct OldFile {
        OldFileKind kind;
        bool present = false;
        int result = 0;
        bool move = false;
        bool whole = true;
    };
    OldFile files[] = {{kOldFiles[0]}, {kOldFiles[1]}, {kOldFiles[2]}};
    static_assert(std::size(files) == std::size(kOldFiles));
    int repos = 0;
    int tasks = 0;
    for (OldFile &f : files) {
        f.present = VLIBCFileIsRegFile(f.kind.path) == 1;
        if (f.present) {
            f.result = ConvertBackupFile(f.kind.type, f.kind.path, kBackupConfWork, kBackupLast, &repos, &tasks,
                                         &f.move, &f.whole);
        }
    }
    // A conversion whose sections did not all reach the new files (the disk
    // is full) is no conversion: the configuration does not take its place
    // and no old file moves, so that the next run converts them all again.
    if (std::any_of(std::begin(files), std::end(files), [](const OldFile &f) { return f.present && !f.whole; })) {
        MIGRATION_LOG("Failed to write [%s], the old backup configurations stay", kBackupConfWork);
        RemoveNewFiles();
        return -1;
    }
    auto anyConverted = [&] {
        return std::any_of(std::begin(files), std::end(files),
                           [](const OldFile &f) { return f.present && f.result == 0; });
    };
    if (!anyConverted()) {
        RemoveNewFiles();
        return std::any_of(std::begin(files), std::end(files), [](const OldFile &f) { return f.present; }) ? -1 : 0;
    }
    // The step is done once the configuration is in place, and a later run
    // reads the old files that are still there: the files converted are
    // named in the record of moves before it takes its place, so that a
    // stop before they moved leaves them to the next run.
    std::vector<OldFileKind> moves;
    std::string record;
    for (const OldFile &f : files) {
        if (f.present && f.result == 0 && f.move) {
            moves.push_back(f.kind);
            record += std::string(f.kind.path) + "\n";
        }
    }
    // A stop before the configuration takes its place leaves its working
    // file and the last runs, which the next run removes before it starts
    // again from the old files, all still where they were (their scheduled
    // tasks get the same numbers again). Its sections were synced as they
    // were written; the rename lasts with the folder before an old file
    // moves away.
    if (!moves.empty() && !WriteMoves(record)) {
        RemoveNewFiles();
        return -1;
    }
    if (vlibc::LastingRename(-1, kBackupConfWork, kBackupConf) != 0) {
        MIGRATION_LOG("Failed to rename [%s] to [%s], errno=[%d/%m]", kBackupConfWork, kBackupConf, errno);
        RemoveNewFiles();
        return -1;
    }
    const int moved = moves.empty() ? 0 : MoveAndForget(moves);
    const bool failed =
        std::any_of(std::begin(files), std::end(files), [](const OldFile &f) { return f.present && f.result < 0; });
    return failed || moved != 0 ? -1 : 0;
}
