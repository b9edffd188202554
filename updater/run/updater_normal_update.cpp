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

#include "updt/analysis.h"
#include "updt/boot_image.h"
#include "updt/config_update.h"
#include "updt/mtd.h"
#include "updt/normal_update.h"
#include "updt/redboot.h"
#include "updt/stage_patch_ubi.h"
#include "updt/staging.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

namespace {

// The patch record of the analysis; staging takes its sizes.
UPDT_PATCH_VERSION gPatch;

const char *const kCongratulation = "Congratulation!! The update has been completed!!";

bool IsX86() { return gUpdtRun.isUsbBoot != 0; }
bool IsUbi() { return !IsX86() && gUpdtRun.isUbifs != 0; }

int Fail(char stage, int code)
{
    gUpdtRun.stage = stage;
    gUpdtRun.exitCode = code;
    return code;
}

void SetUpPlatform()
{
    if (IsX86()) {
        UPDTPartTableLoad(gUpdtX86PartTemplate, UPDT_X86_PART_TEMPLATE_ROWS);
        VLIBC_LOG("This is X86 platform");
        VLIBC_LOG("The VexaBoot partitions exist.");
    } else if (IsUbi()) {
        UPDTPartTableLoad(gUpdtX86PartTemplate, UPDT_X86_PART_TEMPLATE_ROWS);
    } else {
        UPDTRedBootSetUp();
        VLIBC_LOG("This is junior, gszDevMtdPartition=[%s]", gszDevMtdPartition);
    }
}

// Step 3: into the update directory, which is then named absolutely.
int EnterUpdateDirectory(const char *szProgramPath)
{
    if (UPDTUpdateDirFromProgramPath(szProgramPath) != 0 || chdir(gUpdtRun.szUpdateDir) != 0) {
        VLIBC_LOG("fail to chdir, errno = %d, %s", errno, std::strerror(errno));
        return Fail(UPDT_STAGE_ANALYSIS, UPDT_EXIT_CHDIR);
    }
    if (!getcwd(gUpdtRun.szUpdateDir, sizeof(gUpdtRun.szUpdateDir))) {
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
    if (gUpdtRun.isRepair || gUpdtRun.isGroupUpdate) {
        return UPDT_EXIT_OK;
    }
    const int code = UPDTAnalyzePatch(gUpdtRun.isNetworkInstall, &gPatch);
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
    const int code = UPDTMtdBufferReserve();
    return code == UPDT_EXIT_OK ? code : Fail(UPDT_STAGE_ANALYSIS, code);
}

// Step 6.
int RunBootLoaderScript()
{
    gUpdtRun.stage = UPDT_STAGE_PATCH;
    UPDTProgressSet(UPDT_STAGE_PATCH, 0);
    if (VEXARedBootUpdCheckAndApply() != 0) {
        VLIBC_LOG("fail to check if the uboot update is needed");
        return Fail(UPDT_STAGE_PATCH, UPDT_EXIT_PATCH_INFO);
    }
    return UPDT_EXIT_OK;
}

// Step 7: the boot images, by platform.
int InstallBootImages(bool *pRollback)
{
    int rollback = 0;
    const int code = IsX86()  ? UPDTStagePatchX86(&rollback)
                     : IsUbi() ? UPDTStagePatchUbi(&rollback)
                               : UPDTStagePatchRedBoot(&rollback);
    *pRollback = rollback != 0;
    return code == UPDT_EXIT_OK ? code : Fail(UPDT_STAGE_PATCH, code);
}

// Step 8: the payload for the next boot.
int StagePayload(bool *pRollback)
{
    gUpdtRun.stage = UPDT_STAGE_CONFIG;
    UPDTProgressSet(UPDT_STAGE_CONFIG, 0);
    if (gUpdtRun.isRepair || gUpdtRun.isGroupUpdate) {
        return UPDT_EXIT_OK;
    }
    const int code = UPDTStagePayload(&gPatch);
    if (code != UPDT_EXIT_OK) {
        *pRollback = true;
        return Fail(UPDT_STAGE_CONFIG, code);
    }
    if (!IsUbi()) {
        UPDTSystemMigrationCopy();
    }
    return UPDT_EXIT_OK;
}

// Step 9: the configuration of the release still installed brought to the
// new layout. Its failures are only logged: the new system is in place.
void UpdateConfiguration()
{
    if (gUpdtRun.isNetworkInstall || gUpdtRun.isGroupUpdate) {
        return;
    }
    CONFIG_UPDATE_INFO info;
    if (ConfigUpdateGetOrigInfo(SZF_UPDT_SYS_VERSION, "all", &info) != 0) {
        // The boot images and the payload are installed, so the run has
        // succeeded and says so in its final record, beside the note of
        // what was not done.
        VLIBC_LOG("fail to read the installed release in %s, the configuration update is skipped",
                  SZF_UPDT_SYS_VERSION);
        UPDTLogWrite("The configuration update was skipped: the installed release could not be read.");
        return;
    }
    if (ConfigUpdateRunSteps(static_cast<uint32_t>(info.build), CONFIG_UPDATE_EVENT_ALL,
                             gConfigUpdateVersionSteps) < 0) {
        VLIBC_LOG("faile to do config update");
    }
}

// Step 10.
void Complete()
{
    UPDTProgressSet(UPDT_STAGE_CONFIG, 100);
    gUpdtRun.stage = UPDT_STAGE_RESULT;
    UPDTProgressSet(UPDT_STAGE_RESULT, 0);
    VLIBC_LOG("%s", kCongratulation);
    UPDTLogWrite(kCongratulation);
}

// Step 11, and the end of a rollback: the partition dumps of the update
// directory are not needed any more.
void RemovePartitionDumps()
{
    const std::string dir = std::string(gUpdtRun.szUpdateDir) + "/b@ckup";
    const int ret = VLIBCExec("/bin/rm", "-rf", dir.c_str(), nullptr, nullptr);
    if (ret != 0) {
        VLIBC_LOG("fail to remove %s [%d]", dir.c_str(), ret);
    }
}

// E4 and E5: the failure in the update log, and the final progress record.
int ReportResult()
{
    const int code = gUpdtRun.exitCode;
    if (code != 0) {
        char text[128];
        std::snprintf(text, sizeof(text), "Failed to accomplish the update! (errno = %d)", code);
        VLIBC_LOG("%s", text);
        UPDTLogWrite(text);
    }
    UPDTProgressSet(gUpdtRun.stage, -code);
    return code;
}

// E1 to E5, for every run that got past opening its starting directory.
int EndSequence(int fdSavedCwd)
{
    if (UPDTMtdBufferRelease() != UPDT_EXIT_OK) {
        gUpdtRun.exitCode = UPDT_EXIT_MTD_BUFFER;
    }
    UPDTRedBootRelease();
    if (fchdir(fdSavedCwd) != 0) {
        gUpdtRun.exitCode = UPDT_EXIT_RETURN_CWD;
    }
    close(fdSavedCwd);
    return ReportResult();
}

} // namespace

int UPDTRunNormalUpdate(const char *szProgramPath)
{
    gUpdtRun.exitCode = UPDT_EXIT_OK;
    gUpdtRun.stage = UPDT_STAGE_ANALYSIS;
    SetUpPlatform();

    const int fdSavedCwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdSavedCwd < 0) {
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
        code = StagePayload(&rollback);
    }
    if (code == UPDT_EXIT_OK) {
        UpdateConfiguration();
        Complete();
    }
    if (rollback) {
        UPDTRollBackBootImages();
    }
    if (code == UPDT_EXIT_OK || rollback) {
        RemovePartitionDumps();
    }
    return EndSequence(fdSavedCwd);
}
