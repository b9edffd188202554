// The RedBoot platform: the boot images are partitions of one flash chip.
// Its stage P (the flash directory read, the restore of a flash that a
// stopped run left half moved, the plan, the dumps of the partitions and the
// writing; the directory as it was is kept to the end of the run for the
// rollback), its rollback, and its table of platform operations.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "redboot_int.h"
#include "run/run_int.h"
#include "updt/mtd.h"
#include "updt/redboot.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/log.h"

namespace updater::internal {
namespace {

// The flash directory copy. A plain pointer, released by the platform's
// Release at the end of the run: a global owner would run a destructor at
// exit, and the program runs no exit handler of its own.
UPDT_FIS_ENTRY *gpFlashDir;
int gcFlashDir;

void Release()
{
    std::free(gpFlashDir);
    gpFlashDir = nullptr;
    gcFlashDir = 0;
}

void SetUp()
{
    RedBootSetUp();
    VLIBC_LOG("This is junior, gszDevMtdPartition=[%s]", gszDevMtdPartition);
}

// Reads the flash directory into the copy: 0, or the exit code.
int ReadFlashDirectory()
{
    Release();
    int cbNeeded = 0;
    if (VEXAMTDGetPartitionInfo(gszDevMtdPartition, nullptr, 0, &cbNeeded) < 0) {
        VLIBC_LOG("fail to get partition info");
        return UPDT_EXIT_FLASH_DIR;
    }
    gpFlashDir = static_cast<UPDT_FIS_ENTRY *>(std::malloc(cbNeeded > 0 ? static_cast<size_t>(cbNeeded) : 1));
    if (gpFlashDir == nullptr) {
        VLIBC_LOG("malloc fail, errno = %d, %s", errno, std::strerror(errno));
        return UPDT_EXIT_VERIFY;
    }
    // The second read fills what the first one measured; a directory that
    // grew in between does not fit and fails.
    gcFlashDir = VEXAMTDGetPartitionInfo(gszDevMtdPartition, gpFlashDir, cbNeeded, &cbNeeded);
    if (gcFlashDir < 0) {
        gcFlashDir = 0;
        VLIBC_LOG("fail to get partition info");
        return UPDT_EXIT_FLASH_DIR;
    }
    VLIBC_LOG("number of partitions = [%d]", gcFlashDir);
    for (int i = 0; i < gcFlashDir; ++i) {
        char name[UPDT_FIS_NAME_SIZE + 1] = {};
        std::memcpy(name, gpFlashDir[i].szName, UPDT_FIS_NAME_SIZE);
        VLIBC_LOG("[%s]  0x%08lX  0x%08lX  0x%08lX\n", name, static_cast<unsigned long>(gpFlashDir[i].ulFlashBase),
                  static_cast<unsigned long>(gpFlashDir[i].ulSize),
                  static_cast<unsigned long>(gpFlashDir[i].ulDataLength));
    }
    return UPDT_EXIT_OK;
}

int StagePatch(bool *pblRollback)
{
    *pblRollback = false;
    int code = ReadFlashDirectory();
    if (code != UPDT_EXIT_OK) {
        return code;
    }
    // A directory whose partitions overlap is what a run stopped in the
    // middle of a resize leaves: neither the old flash nor the new one. Put
    // back as it was from the dumps its record vouches for, it is updated as
    // by a first run; a restore that fails keeps the dumps and the record
    // for the next run, and there is no rollback to make, as the restore is
    // the rollback. Without such dumps the plan refuses it.
    int first = 0, second = 0;
    if (FindOverlap(gpFlashDir, gcFlashDir, &first, &second)) {
        switch (RestoreFlashFromDumps(gpFlashDir, gcFlashDir)) {
        case FlashRestore::Restored:
            code = ReadFlashDirectory();
            if (code != UPDT_EXIT_OK) {
                return code;
            }
            break;
        case FlashRestore::Failed:
            VLIBC_LOG("fail to restore the flash from %s", DumpDir().c_str());
            return UPDT_EXIT_FLASH_WRITE;
        case FlashRestore::NoWholeDumps:
            break;
        }
    }

    UPDTProgressSet(UPDT_STAGE_PATCH, 10);
    if (UPDTInitPatchInfo(gpFlashDir, gcFlashDir) != 0) {
        VLIBC_LOG("fail to initialize patch info ");
        return UPDT_EXIT_PATCH_INFO;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 20);
    if (!gRun.isGroupUpdate && UPDTBackupOldPartition(gpFlashDir, gcFlashDir) != 0) {
        VLIBC_LOG("fail to backup old patch info ");
        return UPDT_EXIT_BACKUP;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 60);
    if (UPDTDoPatch(gpFlashDir, gcFlashDir) != 0) {
        VLIBC_LOG("fail to patch new binaries!!");
        *pblRollback = true;
        return UPDT_EXIT_FLASH_WRITE;
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 100);
    return UPDT_EXIT_OK;
}

// Every partition written was read back against its image, and the flash
// keeps no cache.
void RemoveRunRecord()
{
    RunRecordRemove(DumpDir());
}

void RollBack()
{
    if (UPDTRollBack(gpFlashDir, gcFlashDir) != 0) {
        VLIBC_LOG("UPDTRollBack() fail");
        return;
    }
    RunRecordRemove(DumpDir());
}

} // namespace

void RedBootSetUp()
{
    std::snprintf(gszDevMtdPartition, sizeof(gszDevMtdPartition), "%s", "/dev/mtd5");
    PartTableLoad(gRedBootPartTemplate, UPDT_REDBOOT_PART_TEMPLATE_ROWS);
    std::memcpy(gRedBootDevices, gRedBootDevTable, sizeof(gRedBootDevices));
}

const PlatformOps gRedBootPlatform = {
    .szName = "RedBoot",
    .SetUp = SetUp,
    .InstallBootImages = StagePatch,
    .RollBack = RollBack,
    .RemoveRunRecord = RemoveRunRecord,
    .Release = Release,
    .MountInstalledRoot = MountRootPartition,
    .rootOnSystemPartition = true,
};

} // namespace updater::internal
