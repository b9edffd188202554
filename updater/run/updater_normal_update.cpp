// The normal update: analysis (stage A), boot images (P), payload staging
// and configuration update (C), result (R). Each step below is one step of
// the run; a failure ends the run with its exit code, after the rollback of
// the boot images where the failure asks for one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "install/install_int.h"
#include "mtd/mtd_int.h"
#include "run_int.h"
#include "staging/staging_int.h"
#include "updt/analysis.h"
#include "updt/config_update.h"
#include "updt/staging.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

namespace updater::internal {
namespace {

// The patch record of the analysis; staging takes its sizes.
UPDT_PATCH_VERSION gPatch;

const char *const kCongratulation = "Congratulation!! The update has been completed!!";

int Fail(char stage, int code)
{
    gRun.stage = stage;
    gRun.exitCode = code;
    return code;
}

// Step 3: into the update directory, which is then named absolutely.
int EnterUpdateDirectory(const char *szProgramPath)
{
    if (UpdateDirFromProgramPath(szProgramPath) != 0 || chdir(gRun.szUpdateDir) != 0) {
        VLIBC_LOG("fail to chdir, errno = %d, %s", errno, std::strerror(errno));
        return Fail(UPDT_STAGE_ANALYSIS, UPDT_EXIT_CHDIR);
    }
    if (!getcwd(gRun.szUpdateDir, sizeof(gRun.szUpdateDir))) {
        VLIBC_LOG("fail to chdir, errno = %d, %s", errno, std::strerror(errno));
        return Fail(UPDT_STAGE_ANALYSIS, UPDT_EXIT_CHDIR);
    }
    UPDTProgressSet(UPDT_STAGE_ANALYSIS, 10);
    return UPDT_EXIT_OK;
}

// Step 4: may this patch be installed here? A repair run and a group
// update install what they are given.
int AnalyzePatch()
{
    std::memset(&gPatch, 0, sizeof(gPatch));
    if (gRun.isRepair || gRun.isGroupUpdate) {
        return UPDT_EXIT_OK;
    }
    const int code = UPDTAnalyzePatch(gRun.isNetworkInstall, &gPatch);
    if (code != 0) {
        VLIBC_LOG("fail to analyze, error = %d, %s", code, std::strerror(errno));
        return Fail(UPDT_STAGE_ANALYSIS, code);
    }
    UPDTProgressSet(UPDT_STAGE_ANALYSIS, 100);
    return UPDT_EXIT_OK;
}

// Step 5.
int ReserveMtdBuffer()
{
    const int code = MtdBufferReserve();
    return code == UPDT_EXIT_OK ? code : Fail(UPDT_STAGE_ANALYSIS, code);
}

// Step 6.
int RunBootLoaderScript()
{
    gRun.stage = UPDT_STAGE_PATCH;
    UPDTProgressSet(UPDT_STAGE_PATCH, 0);
    if (VEXARedBootUpdCheckAndApply() != 0) {
        VLIBC_LOG("fail to check if the uboot update is needed");
        return Fail(UPDT_STAGE_PATCH, UPDT_EXIT_PATCH_INFO);
    }
    return UPDT_EXIT_OK;
}

// Step 7: the boot images, the platform's way.
int InstallBootImages(bool *pRollback)
{
    const int code = gRun.platform->InstallBootImages(pRollback);
    return code == UPDT_EXIT_OK ? code : Fail(UPDT_STAGE_PATCH, code);
}

// Step 8: the payload for the next boot.
int StageForNextBoot(bool *pRollback)
{
    gRun.stage = UPDT_STAGE_CONFIG;
    UPDTProgressSet(UPDT_STAGE_CONFIG, 0);
    if (gRun.isRepair || gRun.isGroupUpdate) {
        return UPDT_EXIT_OK;
    }
    const int code = StagePayload(&gPatch);
    if (code != UPDT_EXIT_OK) {
        *pRollback = true;
        return Fail(UPDT_STAGE_CONFIG, code);
    }
    if (gRun.platform->rootOnSystemPartition) {
        SystemMigrationCopy();
    }
    return UPDT_EXIT_OK;
}

// Step 9: the configuration of the release still installed brought to the
// new layout. A failing step is only logged: the new system is in place.
// Without the installed release the steps cannot run at all, and the run
// is not complete: 0, or the code it ends with in stage C.
int UpdateConfiguration()
{
    if (gRun.isNetworkInstall || gRun.isGroupUpdate) {
        return UPDT_EXIT_OK;
    }
    CONFIG_UPDATE_INFO info;
    const int read = ConfigUpdateGetOrigInfo(SZF_UPDT_SYS_VERSION, "all", &info);
    if (read != 0) {
        return Fail(UPDT_STAGE_CONFIG, read);
    }
    if (ConfigUpdateRunSteps(static_cast<uint32_t>(info.build), CONFIG_UPDATE_EVENT_ALL, gConfigUpdateVersionSteps) <
        0) {
        VLIBC_LOG("faile to do config update");
    }
    return UPDT_EXIT_OK;
}

// Step 10.
void Complete()
{
    UPDTProgressSet(UPDT_STAGE_CONFIG, 100);
    gRun.stage = UPDT_STAGE_RESULT;
    UPDTProgressSet(UPDT_STAGE_RESULT, 0);
    VLIBC_LOG("%s", kCongratulation);
    UPDTLogWrite(kCongratulation);
}

// After a failed verification or staging: the installed boot images put
// back and the staged files removed, unless a group update, which keeps
// what it wrote.
void RollBackBootImages()
{
    if (gRun.isGroupUpdate) {
        return;
    }
    gRun.platform->RollBack();
    UPDTRemoveUpgradeFiles();
}

// Step 11, and the end of a rollback: the partition dumps of the update
// directory are not needed any more.
void RemovePartitionDumps()
{
    const std::string dir = std::string(gRun.szUpdateDir) + "/b@ckup";
    // The step runs /bin/rm -rf itself, as the boot scripts do.
    const int ret = VLIBCExec("/bin/rm", "-rf", dir.c_str(), nullptr, nullptr);
    if (ret != 0) {
        VLIBC_LOG("fail to remove %s [%d]", dir.c_str(), ret);
    }
}

// E4 and E5: the failure in the update log, and the final progress record.
int ReportResult()
{
    const int code = gRun.exitCode;
    if (code != 0) {
        char text[128];
        std::snprintf(text, sizeof(text), "Failed to accomplish the update! (errno = %d)", code);
        VLIBC_LOG("%s", text);
        UPDTLogWrite(text);
    }
    UPDTProgressSet(gRun.stage, -code);
    return code;
}

// E1 to E5, for every run that got past opening its starting directory.
int EndSequence(vlibc::UniqueFd savedCwd)
{
    if (MtdBufferRelease() != UPDT_EXIT_OK) {
        gRun.exitCode = UPDT_EXIT_MTD_BUFFER;
    }
    gRun.platform->Release();
    if (fchdir(savedCwd.get()) != 0) {
        gRun.exitCode = UPDT_EXIT_RETURN_CWD;
    }
    savedCwd.reset();
    return ReportResult();
}

} // namespace

int RunNormalUpdate(const char *szProgramPath)
{
    gRun.exitCode = UPDT_EXIT_OK;
    gRun.stage = UPDT_STAGE_ANALYSIS;
    gRun.platform->SetUp();

    vlibc::UniqueFd savedCwd(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!savedCwd) {
        VLIBC_LOG("fail to open current directory. errno=%d, %s", errno, std::strerror(errno));
        Fail(UPDT_STAGE_ANALYSIS, UPDT_EXIT_OPEN_CWD);
        return ReportResult();
    }

    bool rollback = false;
    int code = EnterUpdateDirectory(szProgramPath);
    if (code == UPDT_EXIT_OK) {
        code = AnalyzePatch();
    }
    if (code == UPDT_EXIT_OK) {
        code = ReserveMtdBuffer();
    }
    if (code == UPDT_EXIT_OK) {
        code = RunBootLoaderScript();
    }
    if (code == UPDT_EXIT_OK) {
        code = InstallBootImages(&rollback);
    }
    if (code == UPDT_EXIT_OK) {
        code = StageForNextBoot(&rollback);
    }
    // The configuration update's own failure ends the run after step 11,
    // as a success would, only without the completion.
    bool stagedWhole = false;
    if (code == UPDT_EXIT_OK) {
        stagedWhole = true;
        // No rollback can follow: the record of the run protected the
        // installed boot images up to here.
        gRun.platform->RemoveRunRecord();
        code = UpdateConfiguration();
    }
    if (code == UPDT_EXIT_OK) {
        Complete();
    }
    if (rollback) {
        RollBackBootImages();
    }
    if (stagedWhole || rollback) {
        RemovePartitionDumps();
    }
    return EndSequence(std::move(savedCwd));
}

} // namespace updater::internal
