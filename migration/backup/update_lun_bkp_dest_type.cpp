// The destination of a LUN backup task, which older releases kept as a
// number (0 a share of this appliance, 1 a backup server), as the word the
// LUN backup service reads: where the destination lies.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/share.h"
#include "vlibc/file.h"
#include "vlibc/file_read.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"

using namespace migration::internal;

namespace {

// A copy of the task file beside it, with its owner and mode: the tasks
// are changed there and the copy then replaces the file whole, so that
// the LUN backup service never reads a file half converted.
bool CopyBeside(const char *szFile, vlibc::ScratchFile &copy)
{
    vlibc::UniqueFile in(std::fopen(szFile, "re"));
    struct stat st = {};
    if (!in || fstat(fileno(in.get()), &st) != 0 || !copy.Create(std::string(szFile) + ".XXXXXX")) {
        return false;
    }
    std::string text;
    return vlibc::ReadFile(in.get(), &text) && copy.Write(text) && fchown(copy.Fd(), st.st_uid, st.st_gid) == 0 &&
           fchmod(copy.Fd(), st.st_mode & 07777) == 0 && fsync(copy.Fd()) == 0 && copy.CloseFd();
}

// The word for a task that backs up to a share of this appliance: where
// the share lies, by the share named first in its path.
const char *ShareDestination(const char *szCopy, const char *szTask)
{
    char path[4095] = "";
    if (VLIBCFileGetSectionValue(szCopy, szTask, "full_path", path, sizeof(path)) != 0) {
        MIGRATION_LOG("failed to get path of section \"%s\"" VLIBC_ERR_SUFFIX, szTask, VLIBC_ERR_ARGS);
        return nullptr;
    }
    char *slash = std::strchr(path, '/');
    if (!slash) {
        MIGRATION_LOG("unable to get share name");
        return nullptr;
    }
    *slash = '\0';
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    if (VEXAShareGet(path, share.ptr()) != 0 || !share) {
        MIGRATION_LOG("failed to get share, assume share is external device" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return "external";
    }
    switch (VEXAShareLocTypeGet(share->szPath)) {
    case VEXA_SHARE_LOC_INTERNAL:
        return "internal";
    case VEXA_SHARE_LOC_EXTERNAL:
        return "external";
    default:
        return "unknown";
    }
}

} // namespace

int UpdateLunBkpDestType(void)
{
    if (VLIBCFileIsRegFile(kLunBkpConf) != 1) {
        return 0;
    }
    vlibc::ScratchFile copy;
    if (!CopyBeside(kLunBkpConf, copy)) {
        MIGRATION_LOG("failed to copy LUN backup config file" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    vlibc::OwnedList tasks(VLIBCSzListAlloc(1024));
    if (!tasks) {
        MIGRATION_LOG("Failed to VLIBCSzListAlloc, errno=0X%X", static_cast<unsigned>(VLIBC_ERR_OUT_OF_MEMORY));
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int count = VLIBCFileEnumSection(copy.c_str(), tasks.ptr());
    if (count < 0) {
        MIGRATION_LOG("failed to enum LUN backup task" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    bool changed = false;
    for (int i = 0; i < tasks->count; ++i) {
        const std::string task = VLIBCSzListGet(tasks.get(), i);
        char destType[1024] = "";
        if (VLIBCFileGetSectionValue(copy.c_str(), task.c_str(), "dest_type", destType, sizeof(destType)) != 0) {
            MIGRATION_LOG("failed to get the dest type of section \"%s\"" VLIBC_ERR_SUFFIX, task.c_str(),
                          VLIBC_ERR_ARGS);
            continue;
        }
        const char *word = nullptr;
        if (std::strcmp(destType, "1") == 0) {
            word = "network";
        } else if (std::strcmp(destType, "0") == 0) {
            word = ShareDestination(copy.c_str(), task.c_str());
        } else {
            // Also the words of a file converted before: left as they are.
            MIGRATION_LOG("illegal value for dest_type");
        }
        if (!word) {
            continue;
        }
        if (VLIBCFileSetSectionValue(copy.c_str(), task.c_str(), "dest_type", word, "\t%s=%s\n") != 0) {
            MIGRATION_LOG("failed to set dest loc type" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            continue;
        }
        changed = true;
    }
    // Nothing converted: the file stays as it is, not even replaced by an
    // equal copy.
    if (!changed) {
        return 0;
    }
    // The copy's text is on the disk (each change to it was synced): its
    // rename lasts with the folder.
    if (vlibc::LastingRename(-1, copy.c_str(), kLunBkpConf) != 0) {
        MIGRATION_LOG("failed to move LUN backup config file back" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    copy.Keep();
    return 0;
}
