// Puts the saved images back on the boot partition: what was there before
// the update, and nothing the update added, from the copies the record of
// the run lists and only where the run replaced or was replacing an image.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "install/install_int.h"
#include "vlibc/log.h"

using namespace updater::internal;

namespace {

// The saved copy over the target, or, where the run added the target, the
// target removed.
bool RestoreOne(RowRestore how, const char *szFile, BootFileWrites &writes)
{
    switch (how) {
    case RowRestore::Leave:
        return true;
    case RowRestore::Remove:
        VLIBC_LOG("No saved copy of [%s]: remove the target", szFile);
        return writes.Remove(szFile);
    case RowRestore::FromCopy:
        break;
    }
    return writes.Copy(BackupPath(szFile), BootPath(szFile)) == 0;
}

} // namespace

int VEXABootRestorePatch(void)
{
    const std::optional<RunRecord> &record = gBootWrites.record;
    if (!record) {
        VLIBC_LOG("Restore fail: no record of this run lists its copies");
        return -1;
    }
    int result = 0;
    BootFileWrites writes;
    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (!RestoreOne(RowRestoreOf(*record, i), row.szFile, writes)) {
            VLIBC_LOG("Restore [%s] fail, remove it from vexaboot", row.szFile);
            result = -1;
        }
    }
    // The list saved with the images describes them; a partition that had
    // none gets none back.
    if (!RestoreBootList(*record, writes)) {
        VLIBC_LOG("Restore [%s] fail, remove it from vexaboot", VEXA_CHECKSUM_LIST);
        result = -1;
    }
    // The restore is done once what it put back lasts.
    return writes.Finish() ? result : -1;
}
