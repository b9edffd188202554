// The three backup configurations of the older release (local, network,
// Amazon S3) become the one configuration of the new backup service.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/migration_backup.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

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
}

} // namespace

int UpdateBackupConfConvert(void)
{
    if (VLIBCFileIsRegFile(kBackupConf) == 1) {
        return 0;
    }
    if (!CreateNewFiles()) {
        RemoveNewFiles();
        return -1;
    }
    struct OldFile {
        const char *type;
        const char *path;
        bool present = false;
        int result = 0;
        bool move = false;
        bool whole = true;
    };
    OldFile files[] = {{"Local", kLocalBkpConf}, {"Network", kNetBkpConf}, {"Amazon S3", kS3BkpConf}};
    int repos = 0;
    int tasks = 0;
    for (OldFile &f : files) {
        f.present = VLIBCFileIsRegFile(f.path) == 1;
        if (f.present) {
            f.result =
                ConvertBackupFile(f.type, f.path, kBackupConfWork, kBackupLast, &repos, &tasks, &f.move, &f.whole);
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
    // A stop before the configuration takes its place leaves its working
    // file and the last runs, which the next run removes before it starts
    // again from the old files, all still where they were (their scheduled
    // tasks get the same numbers again). After it, the configuration is
    // whole, and an old file that a stop left in place is converted.
    // Its sections were synced as they were written; the rename lasts with
    // the folder before an old file moves away.
    if (anyConverted() && vlibc::LastingRename(-1, kBackupConfWork, kBackupConf) != 0) {
        MIGRATION_LOG("Failed to rename [%s] to [%s], errno=[%d/%m]", kBackupConfWork, kBackupConf, errno);
        RemoveNewFiles();
        return -1;
    }
    bool failed = false;
    for (OldFile &f : files) {
        if (f.present && f.result == 0 && f.move) {
            f.result = MoveOldBackupFile(f.path, f.type);
        }
        failed = failed || (f.present && f.result < 0);
    }
    if (!anyConverted()) {
        RemoveNewFiles();
    }
    return failed ? -1 : 0;
}
