// Stages the patch's payload on the target volume for the next boot.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "staging_int.h"
#include "updt/pause.h"
#include "updt/staging.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

namespace {

constexpr const char *kArchive = "hda1.tgz";
constexpr const char *kXz = "/usr/bin/xz";

// Extracting needs the unpacked sizes of everything staged and a reserve
// on the volume; without that room the archive is only moved.
bool RoomToExtract(const UPDT_PATCH_VERSION *pPatch)
{
    const long long sum = pPatch->extractsize + pPatch->packageextractsize + pPatch->indexdbextractsize +
                          pPatch->vexahdpackimgextractsize;
    if (sum <= 0) {
        VLIBC_LOG("Bad parameters %lld", sum);
        return false;
    }
    struct statfs fs;
    if (statfs(gUpdtRun.szTargetVolume, &fs) != 0) {
        VLIBC_LOG("Failed to statfs %s [%m]", gUpdtRun.szTargetVolume);
        return false;
    }
    const unsigned long long freeKb =
        static_cast<unsigned long long>(fs.f_bsize) * static_cast<unsigned long long>(fs.f_bavail) / 1024;
    const unsigned long long need = static_cast<unsigned long long>(sum) + UPDT_STAGING_RESERVE_KB;
    if (freeKb >= need) {
        return true;
    }
    VLIBC_LOG("Require %llu KB > free space %llu KB", need, freeKb);
    return false;
}

// The child: the decompressor's output goes straight into the staged file.
// Everything it needs is made before the fork, so that the child only
// makes system calls (and logs a failure).
struct ExtractCommand {
    std::string archive;
    std::string target;
    std::string text; // for the log
};

[[noreturn]] void ExtractChild(const ExtractCommand &cmd, char *const argv[])
{
    const int fd = open(cmd.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && dup2(fd, STDOUT_FILENO) >= 0;
    if (ok) {
        const pid_t pid = fork();
        if (pid == 0) {
            execv(kXz, argv);
            _exit(127);
        }
        int status = 0;
        ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!ok) {
        VLIBC_LOG("UPDTExecute(%s) fail.", cmd.text.c_str());
    }
    _exit(ok ? 0 : 1);
}

// Stage C's progress follows the growing file over 0 to 70.
void ReportExtractProgress(const std::string &target, long long extractKb)
{
    if (extractKb <= 0) {
        return;
    }
    struct stat st;
    const long long kb = stat(target.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) / 1024 : 0;
    const long long percent = kb * 100 / extractKb;
    UPDTProgressSet(UPDT_STAGE_CONFIG, static_cast<int>(std::floor(static_cast<double>(percent) * 0.7)));
}

int Extract(const UPDT_PATCH_VERSION *pPatch)
{
    VLIBC_LOG("Decompress hda1.tgz to VexaUpgrade.tar");
    ExtractCommand cmd;
    cmd.archive = updt_stage::PatchPath(kArchive);
    cmd.target = updt_stage::VolumePath(UPDT_STAGED_TAR);
    cmd.text = std::string(kXz) + " -cd " + cmd.archive + " > " + cmd.target;
    char *const argv[] = {const_cast<char *>(kXz), const_cast<char *>("-cd"), cmd.archive.data(), nullptr};
    const pid_t pid = VLIBCProcFork();
    if (pid < 0) {
        VLIBC_LOG("VLIBCProcFork fail" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (pid == 0) {
        ExtractChild(cmd, argv);
    }
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
        }
        if (done < 0) {
            return -1;
        }
        ReportExtractProgress(cmd.target, pPatch->extractsize);
        UPDTPause(1);
    }
}

int MoveArchive()
{
    VLIBC_LOG("Move hda1.tgz to VexaUpgrade.tar.gz");
    const std::string target = updt_stage::VolumePath(UPDT_STAGED_TAR_GZ);
    if (updt_stage::Move(updt_stage::PatchPath(kArchive), target) != 0) {
        VLIBC_LOG("UPDTExecute(%s) fail.", ("/bin/mv -f " + updt_stage::PatchPath(kArchive) + " " + target).c_str());
        return -1;
    }
    return 0;
}

// What an earlier run staged under a name that this run stages again: a
// run stopped in the middle of its staging leaves a part of an archive
// (which a later run may stage in its other form, beside it), and a folder
// left in place would receive the new one inside it instead of being
// replaced. Only names whose source is in the update directory are
// cleared: the others hold what the stopped run staged whole.
void ClearStaged(const char *szName)
{
    const std::string path = updt_stage::VolumePath(szName);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    const int ret = S_ISDIR(st.st_mode) ? VLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr)
                                        : unlink(path.c_str());
    if (ret != 0) {
        VLIBC_LOG("remove %s fail [%m]", path.c_str());
    }
}

} // namespace

int UPDTStagePayload(const UPDT_PATCH_VERSION *pPatch)
{
    VLIBC_CHECK_ARG(((void *)0) != pPatch, UPDT_EXIT_STAGING);
    if (access(kArchive, F_OK) == 0) {
        ClearStaged(UPDT_STAGED_TAR);
        ClearStaged(UPDT_STAGED_TAR_GZ);
        const bool extract = gUpdtRun.isExtract || RoomToExtract(pPatch);
        if ((extract ? Extract(pPatch) : MoveArchive()) != 0) {
            UPDTRemoveUpgradeFiles();
            VLIBC_LOG("Fail to move/extract hda1 and packages!!");
            return UPDT_EXIT_STAGING;
        }
    }
    UPDTProgressSet(UPDT_STAGE_CONFIG, 70);

    // The other archives are best effort: the next boot does without them.
    if (access("packages", F_OK) == 0) {
        ClearStaged(UPDT_STAGED_PACKAGES);
        if (updt_stage::Move(updt_stage::PatchPath("packages"), updt_stage::VolumePath(UPDT_STAGED_PACKAGES)) != 0) {
            VLIBC_LOG("mv packages to %s/VexaUpgradePackages fail.", gUpdtRun.szTargetVolume);
        }
    }
    if (access("indexdb.tgz", F_OK) == 0) {
        ClearStaged(UPDT_STAGED_INDEXDB);
        if (updt_stage::Move(updt_stage::PatchPath("indexdb.tgz"), updt_stage::VolumePath(UPDT_STAGED_INDEXDB)) != 0) {
            VLIBC_LOG("mv indexdb.tgz to %s/VexaUpgradeIndexdb.tgz fail.", gUpdtRun.szTargetVolume);
        }
    }
    if (access("vexahdpack_img.tgz", F_OK) == 0) {
        ClearStaged(UPDT_STAGED_HDPACK);
        if (updt_stage::Move(updt_stage::PatchPath("vexahdpack_img.tgz"), updt_stage::VolumePath(UPDT_STAGED_HDPACK)) !=
            0) {
            VLIBC_LOG("mv vexahdpack_img.tgz to %s/VexaUpgradeVexahdpackImg.tgz fail.", gUpdtRun.szTargetVolume);
        }
    }
    return 0;
}
