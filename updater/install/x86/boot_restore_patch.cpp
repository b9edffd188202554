// Puts the saved images back on the boot partition: what was there before
// the update, and nothing the update added.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "install/install_int.h"
#include "vlibc/log.h"

using namespace updater::internal;

namespace {

// The saved copy over the target, or, without one, the target removed.
bool RestoreOne(const char *szFile)
{
    const std::string saved = BackupPath(szFile);
    const std::string target = BootPath(szFile);
    struct stat st;
    if (lstat(saved.c_str(), &st) != 0) {
        return unlink(target.c_str()) == 0 || errno == ENOENT;
    }
    return RunCopyCommand(saved, target) == 0;
}

} // namespace

int VEXABootRestorePatch(void)
{
    int result = 0;
    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (row.flag != 1) {
            continue;
        }
        if (!RestoreOne(row.szFile)) {
            VLIBC_LOG("Restore [%s] fail, remove it from vexaboot", row.szFile);
            result = -1;
        }
    }
    // The list saved with the images describes them; a partition that had
    // none gets none back.
    if (!RestoreOne(VEXA_CHECKSUM_LIST)) {
        VLIBC_LOG("Restore [%s] fail, remove it from vexaboot", VEXA_CHECKSUM_LIST);
        result = -1;
    }
    return result;
}
