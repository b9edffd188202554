// Puts the saved images back into the MTD partitions and the volume: what
// was there before the update, and nothing the update added, from the
// copies the record of the run lists and only where the run replaced or was
// replacing an image.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ubi_int.h"
#include "vlibc/log.h"

using namespace updater::internal;

namespace {

bool RestoreImage(const RunRecord &record, int i, BootFileWrites &writes)
{
    const UPDT_PART_ENTRY &row = gPartTable[i];
    switch (RowRestoreOf(record, i)) {
    case RowRestore::Leave:
        return true;
    case RowRestore::Remove:
        // Nothing to write to the partition: it keeps what it has, and the
        // log says that the volume no longer has a file for it.
        if (HasMtdCopy(row.szName)) {
            const char *szDevice = nullptr;
            UPDTGetUbifsMtdDevice(row.szName, &szDevice);
            VLIBC_LOG("No saved copy of [%s]: removed from the volume, MTD [%s] left as it is", row.szFile,
                      szDevice ? szDevice : "");
        }
        return writes.Remove(row.szFile);
    case RowRestore::FromCopy:
        break;
    }
    const std::string saved = BackupPath(row.szFile);
    if (HasMtdCopy(row.szName) && !WriteImageToMtd(row.szName, saved)) {
        return false;
    }
    return writes.Copy(saved, BootPath(row.szFile)) == 0;
}

} // namespace

int VEXAUbifsVolumeRestorePatch(void)
{
    const std::optional<RunRecord> &record = gBootWrites.record;
    if (!record) {
        VLIBC_LOG("Fail to restore: no record of this run lists its copies");
        return -1;
    }
    // One image that cannot be put back must not leave the others new.
    int result = 0;
    BootFileWrites writes;
    for (int i = 0; i < gPartCount; ++i) {
        if (!RestoreImage(*record, i, writes)) {
            VLIBC_LOG("Fail to restore [%s]", gPartTable[i].szFile);
            result = -1;
        }
    }
    if (!RestoreBootList(*record, writes)) {
        VLIBC_LOG("Fail to restore [%s]", VEXA_CHECKSUM_LIST);
        result = -1;
    }
    // The restore is done once what it put back lasts.
    return writes.Finish() ? result : -1;
}
