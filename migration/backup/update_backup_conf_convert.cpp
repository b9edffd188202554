// The three backup configurations of the older release (local, network,
// Amazon S3) become the one configuration of the new backup service.
#include <fcntl.h>
#include <unistd.h>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/migration_backup.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"

using namespace migration::internal;

namespace {

// Both new files made empty; a file already there means a conversion that
// did not finish, which is not built on. The configuration holds the
// backup servers' passwords and the cloud keys: only root reads it.
bool CreateNewFiles()
{
    struct NewFile {
        const char *path;
        mode_t mode;
    };
    for (const NewFile f : {NewFile{kBackupConf, 0600}, NewFile{kBackupLast, 0644}}) {
        vlibc::UniqueFd fd(open(f.path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, f.mode));
        if (!fd) {
            MIGRATION_LOG("Failed to stat file [%s], errno=[%d/%m]", f.path, errno);
            return false;
        }
        // The creation mask must not widen or narrow what is asked.
        if (fchmod(fd.get(), f.mode) != 0 || !fd.CloseChecked()) {
            MIGRATION_LOG("Failed to stat file [%s], errno=[%d/%m]", f.path, errno);
            return false;
        }
    }
    return true;
}

void RemoveNewFiles()
{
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
    };
    int repos = 0;
    int tasks = 0;
    bool converted = false;
    bool failed = false;
    for (const OldFile f : {OldFile{"Local", kLocalBkpConf}, OldFile{"Network", kNetBkpConf},
                            OldFile{"Amazon S3", kS3BkpConf}}) {
        if (VLIBCFileIsRegFile(f.path) != 1) {
            continue;
        }
        const int result = ConvertBackupConf(f.type, f.path, kBackupConf, kBackupLast, &repos, &tasks);
        converted = converted || result == 0;
        failed = failed || result < 0;
    }
    if (!converted) {
        RemoveNewFiles();
    }
    return failed ? -1 : 0;
}
