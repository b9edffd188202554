// Copies the patch's images into the boot partition and installs the
// checksum list that describes exactly them.
#include <cstring>

#include "install/install_int.h"
#include "run/run_int.h"
#include "updt/analysis.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

using namespace updater::internal;

int VEXABootInstallPatch(int blRepair)
{
    UPDT_SYS_VERSION sys;
    UPDT_PATCH_VERSION patch;
    std::memset(&sys, 0, sizeof(sys));
    std::memset(&patch, 0, sizeof(patch));
    int code = -1;
    if (UPDTGetSysVersionInfo("/", &sys, &code) != 0) {
        VLIBC_LOG("Failed to get sys (/) info");
        return code;
    }
    code = -1;
    if (UPDTGetPatchVersionInfo(gRun.szUpdateDir, &patch, &code) != 0) {
        VLIBC_LOG("Failed to get patch (%s) info", gRun.szUpdateDir);
        return code;
    }

    // Only a repair run of the very build that is installed may keep the
    // installed list and change single lines of it.
    const bool mergeLines = blRepair && sys.build == patch.build;
    const std::string patchList = PatchPath(VEXA_CHECKSUM_LIST);
    const std::string bootList = BootPath(VEXA_CHECKSUM_LIST);
    std::vector<std::string> newList;
    // The last file written lasts by the /bin/sync that ends the install.
    BootFileWrites writes;

    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (!IsCarriedImage(row)) {
            continue;
        }
        if (!blRepair) {
            const std::size_t before = newList.size();
            if (!ChecksumLinesOf(patchList, row.szFile, &newList) || newList.size() == before) {
                VLIBC_LOG("Fail to get checksum. [%s]", row.szFile);
                return -1;
            }
        } else if (mergeLines) {
            // The merge rewrites the installed list: the image written
            // before it lasts first.
            if (!writes.Finish() || UPDTMergeChecksumLine(patchList.c_str(), bootList.c_str(), row.szFile) != 0) {
                VLIBC_LOG("Fail to get update [%s] to checksum.vexa.", row.szFile);
                return -1;
            }
        }
        BootWriteBegun(i);
        if (writes.Copy(PatchPath(row.szFile), BootPath(row.szFile)) != 0) {
            VLIBC_LOG("fail to install patch.");
            return -1;
        }
    }

    if (!blRepair) {
        vlibc::ScratchFile scratch("/tmp/" + std::string(VEXA_CHECKSUM_LIST) + ".XXXXXX");
        const bool written = WriteLines(scratch, newList);
        const int ret = written ? writes.Copy(scratch.Path(), bootList) : -1;
        if (ret != 0) {
            VLIBC_LOG("Cmd [%s] fail, ret = %d [%m]", CopyCommand(scratch.Path(), bootList).c_str(), ret);
            return -1;
        }
    }

    const int ret = VLIBCExec("/bin/sync", nullptr, nullptr, nullptr, nullptr);
    if (ret != 0) {
        VLIBC_LOG("Cmd [%s] fail, ret = %d", "/bin/sync", ret);
        return -1;
    }
    writes.SyncedByCaller();
    return 0;
}
