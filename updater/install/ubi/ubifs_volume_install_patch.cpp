// Writes the patch's images into their MTD partitions and the volume, and
// gives the volume a checksum list of exactly those images.
#include <vector>

#include "run/run_int.h"
#include "ubi_int.h"
#include "vlibc/log.h"

namespace updater::internal {

int UbifsVolumeInstallPatch()
{
    const std::string patchList = PatchPath(VEXA_CHECKSUM_LIST);
    const std::string volumeList = BootPath(VEXA_CHECKSUM_LIST);
    std::vector<std::string> newList;
    BootFileWrites writes;

    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (!IsCarriedImage(row)) {
            continue;
        }
        const std::size_t before = newList.size();
        if (!ChecksumLinesOf(patchList, row.szFile, &newList) || newList.size() == before) {
            VLIBC_LOG("Fail to get checksum. [%s]", row.szFile);
            return -1;
        }
        const std::string image = PatchPath(row.szFile);
        BootWriteBegun(i);
        if (HasMtdCopy(row.szName) && !WriteImageToMtd(row.szName, image)) {
            return -1;
        }
        if (writes.Copy(image, BootPath(row.szFile)) != 0) {
            VLIBC_LOG("fail to install patch.");
            return -1;
        }
    }

    // The list is put together in a file of this run's own, never at a
    // fixed name another program could have placed or linked.
    vlibc::ScratchFile scratch("/tmp/" + std::string(VEXA_CHECKSUM_LIST) + ".XXXXXX");
    const bool written = WriteLines(scratch, newList);
    const int ret = written ? writes.Copy(scratch.Path(), volumeList) : -1;
    if (ret != 0) {
        VLIBC_LOG("Fail to do command [%s], ret = %d [%m]", CopyCommand(scratch.Path(), volumeList).c_str(), ret);
        return -1;
    }
    // The new images last before they are verified: the record of the run
    // may go once the payload is staged.
    return writes.Finish() ? 0 : -1;
}

} // namespace updater::internal
