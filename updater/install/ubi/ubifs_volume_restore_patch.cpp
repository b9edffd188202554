// Puts the saved images back into the MTD partitions and the volume: what
// was there before the update, and nothing the update added.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ubi_int.h"
#include "vlibc/log.h"

namespace {

bool RestoreImage(const UPDT_PART_ENTRY &row)
{
    const std::string saved = updt_boot::BackupPath(row.szFile);
    const std::string target = updt_boot::BootPath(row.szFile);
    struct stat st;
    if (lstat(saved.c_str(), &st) != 0) {
        // Nothing to write to the partition: it keeps what it has, and the
        // log says that the volume no longer has a file for it.
        if (updt_ubifs::HasMtdCopy(row.szName)) {
            const char *szDevice = nullptr;
            UPDTGetUbifsMtdDevice(row.szName, &szDevice);
            VLIBC_LOG("No saved copy of [%s]: removed from the volume, MTD [%s] left as it is", row.szFile,
                      szDevice ? szDevice : "");
        }
        return unlink(target.c_str()) == 0 || errno == ENOENT;
    }
    if (updt_ubifs::HasMtdCopy(row.szName) && !updt_ubifs::WriteImageToMtd(row.szName, saved)) {
        return false;
    }
    return updt_boot::CopyFile(saved, target) == 0;
}

// The list saved with the images describes them; a volume that had none
// gets none back.
bool RestoreList()
{
    const std::string saved = updt_boot::BackupPath(VEXA_CHECKSUM_LIST);
    const std::string target = updt_boot::BootPath(VEXA_CHECKSUM_LIST);
    struct stat st;
    if (lstat(saved.c_str(), &st) != 0) {
        return unlink(target.c_str()) == 0 || errno == ENOENT;
    }
    return updt_boot::CopyFile(saved, target) == 0;
}

} // namespace

int VEXAUbifsVolumeRestorePatch(void)
{
    // One image that cannot be put back must not leave the others new.
    int result = 0;
    for (int i = 0; i < gUpdtPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gUpdtPartTable[i];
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
