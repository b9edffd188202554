// Saves the installed images that the patch replaces, with the partition's
// checksum list, on the target volume, and records the run that saved them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "install/install_int.h"
#include "vlibc/file_copy.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

using namespace updater::internal;

namespace {

bool Has(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool HasCopy(const RunRecord &record, const std::string &name)
{
    return std::any_of(record.copies.begin(), record.copies.end(),
                       [&](const RunRecord::Copy &copy) { return copy.name == name; });
}

// Copies of an earlier run must not outlive this backup: a restore would
// otherwise bring back an image older than the one installed now.
void RemoveStaleCopies()
{
    for (int i = 0; i < gPartCount; ++i) {
        unlink(BackupPath(gPartTable[i].szFile).c_str());
    }
    unlink(BackupPath(VEXA_CHECKSUM_LIST).c_str());
}

} // namespace

int VEXABootBackupPatch(void)
{
    const std::string dir = BackupDir();
    // The step runs /bin/mkdir -p itself, as the boot scripts do.
    if (VLIBCExec("/bin/mkdir", "-p", dir.c_str(), nullptr, nullptr) != 0) {
        VLIBC_LOG("fail to create %s.", dir.c_str());
        return -1;
    }

    // A run that stopped after saving may have written any of the images it
    // meant to: its copies are the only ones of what was installed, and the
    // images it did not mean to write are still the installed ones.
    RunRecord stopped;
    const StoppedRun state = RunRecordCheck(dir, &stopped);
    if (state == StoppedRun::CopiesDamaged) {
        VLIBC_LOG("fail to backup images. %s holds neither the installed images nor a whole copy of them", dir.c_str());
        return -1;
    }
    const bool keep = state == StoppedRun::CopiesWhole;
    RunRecord record = RunRecordOfThisRun();
    if (keep) {
        record.planned = stopped.planned;
        record.copies = stopped.copies;
    } else if (!RunRecordRemove(dir)) {
        return -1;
    } else {
        RemoveStaleCopies();
    }

    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (row.flag != 1 || Has(record.planned, row.szFile)) {
            continue;
        }
        record.planned.emplace_back(row.szFile);
        const std::string src = BootPath(row.szFile);
        if (RunCopyCommand(src, dir) != 0) {
            if (row.required) {
                VLIBC_LOG("fail to backup images. %s", CopyCommand(src, dir).c_str());
                return -1;
            }
            continue;
        }
        if (!HasCopy(record, row.szFile)) {
            record.copies.push_back({.name = row.szFile});
        }
    }

    // The list describes the images saved with it: a restore that put the
    // old images back under the new list would fail every later check. A
    // stopped run may have installed its new list already, so the list it
    // saved, or found none of, stands.
    const std::string list = BootPath(VEXA_CHECKSUM_LIST);
    struct stat st;
    if (!keep && lstat(list.c_str(), &st) == 0) {
        // The saved list is the program's own addition beside the saved
        // images: copied in the program, as cp would copy it, without a
        // program start.
        if (vlibc::CopyFile(list.c_str(), dir.c_str(), vlibc::CopyMode::Plain, VLIBC_HERE) != 0) {
            VLIBC_LOG("fail to backup images. %s", CopyCommand(list, dir).c_str());
            return -1;
        }
        record.copies.push_back({.name = VEXA_CHECKSUM_LIST});
    }
    for (RunRecord::Copy &copy : record.copies) {
        if (!RunRecordTakeCopy(dir, &copy)) {
            VLIBC_LOG("fail to backup images. %s", RunRecordPath(dir).c_str());
            return -1;
        }
    }
    if (!RunRecordWrite(dir, record)) {
        VLIBC_LOG("fail to backup images. %s", RunRecordPath(dir).c_str());
        return -1;
    }
    return 0;
}
