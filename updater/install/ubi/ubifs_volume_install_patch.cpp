// Writes the patch's images into their MTD partitions and the volume, and
// gives the volume a checksum list of exactly those images.
#include <vector>

#include "ubi_int.h"
#include "vlibc/log.h"

int VEXAUbifsVolumeInstallPatch(void)
{
    const std::string patchList = updt_boot::PatchPath(VEXA_CHECKSUM_LIST);
    const std::string volumeList = updt_boot::BootPath(VEXA_CHECKSUM_LIST);
    std::vector<std::string> newList;

    for (int i = 0; i < gUpdtPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gUpdtPartTable[i];
        if (!updt_boot::IsCarriedImage(row)) {
            continue;
        }
        const std::size_t before = newList.size();
        if (!updt_boot::ChecksumLinesOf(patchList, row.szFile, &newList) || newList.size() == before) {
            VLIBC_LOG("Fail to get checksum. [%s]", row.szFile);
            return -1;
        }
        const std::string image = updt_boot::PatchPath(row.szFile);
        if (updt_ubifs::HasMtdCopy(row.szName) && !updt_ubifs::WriteImageToMtd(row.szName, image)) {
            return -1;
        }
        if (updt_boot::CopyFile(image, updt_boot::BootPath(row.szFile)) != 0) {
            VLIBC_LOG("fail to install patch.");
            return -1;
        }
    }

    // The list is put together in a file of this run's own, never at a
    // fixed name another program could have placed or linked.
    updt_boot::ScratchFile scratch("/tmp/" + std::string(VEXA_CHECKSUM_LIST) + ".XXXXXX");
    const bool written = scratch.Ok() && scratch.WriteAndClose(newList);
    const int ret = written ? updt_boot::CopyFile(scratch.Path(), volumeList) : -1;
    if (ret != 0) {
        VLIBC_LOG("Fail to do command [%s], ret = %d [%m]", updt_boot::CopyCommand(scratch.Path(), volumeList).c_str(),
                  ret);
        return -1;
    }
    return 0;
}
