// Puts the saved images back into the MTD partitions and the volume: what
// was there before the update, and nothing the update added.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ubi_int.h"
#include "vlibc/log.h"

using namespace updater::internal;

namespace {

bool RestoreImage(const UPDT_PART_ENTRY &row)
{
    const std::string saved = BackupPath(row.szFile);
    const std::string target = BootPath(row.szFile);
    struct stat st;
    if (lstat(saved.c_str(), &st) != 0) {
        // Nothing to write to the partition: it keeps what it has, and the
        // log says that the volume no longer has a file for it.
        if (HasMtdCopy(row.szName)) {
            const char *szDevice = nullptr;
            UPDTGetUbifsMtdDevice(row.szName, &szDevice);
            VLIBC_LOG("No saved copy of [%s]: removed from the volume, MTD [%s] left as it is", row.szFile,
                      szDevice ? szDevice : "");
        }
        return unlink(target.c_str()) == 0 || errno == ENOENT;
    }
    if (HasMtdCopy(row.szName) && !WriteImageToMtd(row.szName, saved)) {
        return false;
    }
    return RunCopyCommand(saved, target) == 0;
}

// The list saved with the images describes them; a volume that had none
// gets none back.
bool RestoreList()
{
    const std::string saved = BackupPath(VEXA_CHECKSUM_LIST);
    const std::string target = BootPath(VEXA_CHECKSUM_LIST);
    struct stat st;
    if (lstat(saved.c_str(), &st) != 0) {
        return unlink(target.c_str()) == 0 || errno == ENOENT;
    }
    return RunCopyCommand(saved, target) == 0;
}

} // namespace

int VEXAUbifsVolumeRestorePatch(void)
{
    // One image that cannot be put back must not leave the others new.
    int result = 0;
    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (row.flag == 1 && !RestoreImage(row)) {
            VLIBC_LOG("Fail to restore [%s]", row.szFile);
            result = -1;
        }
    }
    if (!RestoreList()) {
        VLIBC_LOG("Fail to restore [%s]", VEXA_CHECKSUM_LIST);
        result = -1;
    }
    return result;
}
