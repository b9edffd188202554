// Stages the patch's payload on the target volume for the next boot.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <string>

#include "run/run_int.h"
#include "staging_int.h"
#include "updt/staging.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/file_read.h"
#include "vlibc/log.h"
#include "vlibc/pause.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"

extern char **environ;

namespace updater::internal {
namespace {

constexpr const char *kArchive = "hda1.tgz";
constexpr const char *kXz = "/usr/bin/xz";
// Written in the update directory before anything is staged: the patch's
// VERSION file as it was then. It tells a later run of the same patch that
// what it finds under the staged names, where the update directory no
// longer has the source, is this patch's, moved there by a run that was
// stopped.
constexpr const char *kStagingBegun = ".staging";

// Each file or folder of the update directory and its staged name. The
// extracted form of the archive is not moved back: extracting leaves the
// archive in place.
struct StagedName {
    const char *source;
    const char *staged;
};
constexpr StagedName kStagedNames[] = {
    {kArchive, UPDT_STAGED_TAR_GZ},
    {"packages", UPDT_STAGED_PACKAGES},
    {"indexdb.tgz", UPDT_STAGED_INDEXDB},
    {"vexahdpack_img.tgz", UPDT_STAGED_HDPACK},
};

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The next boot must find exactly this patch's payload. Whatever lies under
// a staged name was left by a run that did not finish (a finished or
// rolled-back run leaves nothing there for the next run): the part of an
// archive a stopped extraction wrote, the other form of the archive, or an
// earlier patch's packages folder, which would otherwise receive the new
// folder inside it. Only what a stopped run of this same patch moved out of
// the update directory is put back first, since that is the one copy left.
int PrepareStaging()
{
    const std::optional<std::string> version = vlibc::ReadFile(PatchPath("VERSION").c_str());
    const std::optional<std::string> begun = vlibc::ReadFile(PatchPath(kStagingBegun).c_str());
    if (version && begun && *version == *begun) {
        for (const StagedName &name : kStagedNames) {
            const std::string source = PatchPath(name.source);
            const std::string staged = VolumePath(name.staged);
            if (!Exists(source) && Exists(staged)) {
                VLIBC_LOG("%s was staged by a run that was stopped, it is staged again", name.source);
                if (Move(staged, source) != 0) {
                    return -1;
                }
            }
        }
    }
    UPDTRemoveUpgradeFiles();
    for (const char *staged :
         {UPDT_STAGED_TAR, UPDT_STAGED_TAR_GZ, UPDT_STAGED_PACKAGES, UPDT_STAGED_INDEXDB, UPDT_STAGED_HDPACK}) {
        if (Exists(VolumePath(staged))) {
            VLIBC_LOG("fail to clear %s of an earlier run", VolumePath(staged).c_str());
            return -1;
        }
    }
    return 0;
}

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
    if (statfs(gRun.szTargetVolume, &fs) != 0) {
        VLIBC_LOG("Failed to statfs %s [%m]", gRun.szTargetVolume);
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
        // Spawned rather than forked: this child is a copy of the whole
        // updater, and a second fork would copy its mapping once more only
        // for the exec to throw it away.
        pid_t pid = -1;
        int status = 0;
        ok = posix_spawn(&pid, kXz, nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
             WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    cmd.archive = PatchPath(kArchive);
    cmd.target = VolumePath(UPDT_STAGED_TAR);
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
        vlibc::Pause(std::chrono::seconds(1));
    }
}

int MoveArchive()
{
    VLIBC_LOG("Move hda1.tgz to VexaUpgrade.tar.gz");
    const std::string target = VolumePath(UPDT_STAGED_TAR_GZ);
    if (Move(PatchPath(kArchive), target) != 0) {
        VLIBC_LOG("UPDTExecute(%s) fail.", ("/bin/mv -f " + PatchPath(kArchive) + " " + target).c_str());
        return -1;
    }
    return 0;
}

// Records that this patch's staging begins, before its first move: what a
// run stopped from here on leaves is this patch's.
int RecordStaging()
{
    const std::optional<std::string> version = vlibc::ReadFile(PatchPath("VERSION").c_str());
    const std::string markerPath = PatchPath(kStagingBegun);
    vlibc::Rewrite marker;
    vlibc::UniqueFile old;
    if (!version || marker.OpenOrCreate(markerPath.c_str(), "re", vlibc::Rewrite::CreateMode(), old, VLIBC_HERE) != 0 ||
        std::fwrite(version->data(), 1, version->size(), marker.Out()) != version->size() ||
        marker.Commit(VLIBC_HERE) != 0) {
        VLIBC_LOG("fail to record the staging in %s", markerPath.c_str());
        return -1;
    }
    return 0;
}

} // namespace

int StagePayload(const UPDT_PATCH_VERSION *pPatch)
{
    VLIBC_CHECK_ARG(((void *)0) != pPatch, UPDT_EXIT_STAGING);
    const bool prepared = PrepareStaging() == 0;
    const bool archive = prepared && access(PatchPath(kArchive).c_str(), F_OK) == 0;
    // The room is judged on the cleared volume, before anything is written.
    const bool extract = archive && (gRun.isExtract || RoomToExtract(pPatch));
    if (!prepared || RecordStaging() != 0) {
        UPDTRemoveUpgradeFiles();
        VLIBC_LOG("Fail to move/extract hda1 and packages!!");
        return UPDT_EXIT_STAGING;
    }
    if (archive) {
        if ((extract ? Extract(pPatch) : MoveArchive()) != 0) {
            UPDTRemoveUpgradeFiles();
            VLIBC_LOG("Fail to move/extract hda1 and packages!!");
            return UPDT_EXIT_STAGING;
        }
    }
    UPDTProgressSet(UPDT_STAGE_CONFIG, 70);

    // The other archives are best effort: the next boot does without them.
    if (access(PatchPath("packages").c_str(), F_OK) == 0 &&
        Move(PatchPath("packages"), VolumePath(UPDT_STAGED_PACKAGES)) != 0) {
        VLIBC_LOG("mv packages to %s/VexaUpgradePackages fail.", gRun.szTargetVolume);
    }
    if (access(PatchPath("indexdb.tgz").c_str(), F_OK) == 0 &&
        Move(PatchPath("indexdb.tgz"), VolumePath(UPDT_STAGED_INDEXDB)) != 0) {
        VLIBC_LOG("mv indexdb.tgz to %s/VexaUpgradeIndexdb.tgz fail.", gRun.szTargetVolume);
    }
    if (access(PatchPath("vexahdpack_img.tgz").c_str(), F_OK) == 0 &&
        Move(PatchPath("vexahdpack_img.tgz"), VolumePath(UPDT_STAGED_HDPACK)) != 0) {
        VLIBC_LOG("mv vexahdpack_img.tgz to %s/VexaUpgradeVexahdpackImg.tgz fail.", gRun.szTargetVolume);
    }
    // What xz wrote and mv moved, and the marker, are in the page cache
    // only: the next boot installs from them once the run reports success,
    // so they are made lasting here, by one sync of the volume for all.
    if (vlibc::SyncFileSystemOf(gRun.szTargetVolume) != 0) {
        VLIBC_LOG("fail to sync the staged payload on %s [%m]", gRun.szTargetVolume);
        UPDTRemoveUpgradeFiles();
        VLIBC_LOG("Fail to move/extract hda1 and packages!!");
        return UPDT_EXIT_STAGING;
    }
    return 0;
}

} // namespace updater::internal
