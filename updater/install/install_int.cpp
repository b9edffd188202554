// The paths, the copy command, the checksum-list lines of the boot-image
// functions, and what a restore does with each row of the table.
#include "install_int.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "checksum/checksum_int.h"
#include "run/run_int.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"

namespace updater::internal {

// Supplies the steps for replacing boot files and putting them back. Paths are built from the boot
// mount point and from the target volume in gRun, which has to be set before a backup path is
// asked for. BootFileWrites carries out copies and removals and tracks whether a sync is still
// owed. RowRestoreOf decides from the run record and gBootWrites what happens to a table row, and
// the line helpers pick out, check and write checksum-list entries.
std::string BootPath(const char *szFile)
{
    return std::string(VEXA_BOOT_MOUNT_POINT) + "/" + szFile;
}

std::string BackupDir()
{
    return std::string(gRun.szTargetVolume) + "/" + UPDT_BOOT_BACKUP_DIR;
}

std::string BackupPath(const char *szFile)
{
    return BackupDir() + "/" + szFile;
}

bool SyncBootFiles()
{
    if (vlibc::SyncFileSystemOf(VEXA_BOOT_MOUNT_POINT) != 0) {
        VLIBC_LOG("fail to sync %s [%m]", VEXA_BOOT_MOUNT_POINT);
        return false;
    }
    return true;
}

int RunCopyCommand(const std::string &src, const std::string &dst)
{
    return VLIBCExec("/bin/cp", "-f", src.c_str(), dst.c_str(), nullptr);
}

// Syncs whatever is still pending, but the result is lost here; a caller that has to know whether
// the files reached the disk calls Finish() itself.
BootFileWrites::~BootFileWrites()
{
    Finish();
}

int BootFileWrites::Copy(const std::string &src, const std::string &dst)
{
    // Earlier changes are synced before the next copy starts. Copying A and then B syncs A in
    // between, and B waits for the next copy or Finish(). If the sync fails, nothing is copied and
    // changed_ stays set.
    if (changed_ && !SyncBootFiles()) {
        return -1;
    }
    // A copy that fails may still have written part of the file.
    changed_ = true;
    return RunCopyCommand(src, dst);
}

bool BootFileWrites::Remove(const char *szFile)
{
    changed_ = true;
    // A file that is already gone counts as removed, so a repeated removal succeeds.
    return unlink(BootPath(szFile).c_str()) == 0 || errno == ENOENT;
}

bool BootFileWrites::Finish()
{
    if (!changed_) {
        return true;
    }
    // The flag is cleared before the sync, so a failure is reported once: a second Finish()
    // without new changes returns true.
    changed_ = false;
    return SyncBootFiles();
}

// Only builds the text of the command; RunCopyCommand is what runs the copy.
std::string CopyCommand(const std::string &src, const std::string &dst)
{
    return "/bin/cp -f " + src + " " + dst;
}

// The checksum list is left out although its row may have flag 1; RestoreBootList deals with that
// file separately.
bool IsCarriedImage(const UPDT_PART_ENTRY &row)
{
    return row.flag == 1 && std::strcmp(row.szFile, VEXA_CHECKSUM_LIST) != 0;
}

bool IsLineOf(const char *szLine, const char *szName)
{
    const std::vector<std::string> tokens =
        ChecksumTokens(szLine, {kChecksumNumberMax, kChecksumNumberMax, kChecksumNameMax}, 3);
    // Three tokens are enough, since the name is the third. It has to match whole: a line for
    // "rd.gz" is not one for "rd".
    return tokens.size() == 3 && tokens[2] == szName;
}

namespace {

// The lines of an open list that describe the file szName.
bool LinesOfName(const vlibc::UniqueFile &file, const char *szName, std::vector<std::string> *pLines)
{
    // False means that the list could not be opened. A list without a matching line gives true and
    // leaves pLines as it was, since lines are only appended.
    if (!file) {
        return false;
    }
    char line[kChecksumLineSize];
    while (std::fgets(line, sizeof(line), file.get())) {
        if (IsLineOf(line, szName)) {
            std::string text(line);
            // The last line of a list may lack its newline; it is added because WriteLines writes
            // the texts one after another with nothing in between.
            if (text.empty() || text.back() != '\n') {
                text += '\n';
            }
            pLines->push_back(text);
        }
    }
    return true;
}

} // namespace

bool ChecksumLinesOf(const std::string &list, const char *szName, std::vector<std::string> *pLines)
{
    return LinesOfName(vlibc::UniqueFile(std::fopen(list.c_str(), "re")), szName, pLines);
}

bool PlainChecksumLinesOf(const std::string &list, const char *szName, std::vector<std::string> *pLines)
{
    vlibc::UniqueFd fd = OpenPlainFile(list, nullptr);
    vlibc::UniqueFile file(fd ? fdopen(fd.get(), "re") : nullptr);
    // Once fdopen() succeeds the stream owns the descriptor, so fd has to give it up or it would
    // be closed twice. If fdopen() fails, fd keeps it and closes it.
    if (file) {
        fd.release();
    }
    return LinesOfName(file, szName, pLines);
}

bool LineDescribes(const std::string &line, uint64_t size, uint32_t crc)
{
    const std::vector<std::string> tokens = ChecksumDataTokens(line);
    // Both numbers are compared as plain decimal text: size 4096 and CRC 77 match a line starting
    // "77 4096", but not one starting "077 4096".
    return tokens.size() >= 2 && tokens[0] == std::to_string(crc) && tokens[1] == std::to_string(size);
}

bool HoldsPatchImage(const char *szFile)
{
    uint64_t size = 0, patchSize = 0;
    uint32_t crc = 0, patchCrc = 0;
    // The patch file is measured first because its size is passed on to the call for the boot
    // file. If either cannot be measured, the answer is false.
    return FileSizeAndCrc(PatchPath(szFile), UINT64_MAX, &patchSize, &patchCrc) &&
           FileSizeAndCrc(BootPath(szFile), patchSize, &size, &crc) && size == patchSize && crc == patchCrc;
}

RowRestore RowRestoreOf(const RunRecord &record, int i)
{
    const UPDT_PART_ENTRY &row = gPartTable[i];
    if (row.flag != 1) {
        return RowRestore::Leave;
    }
    // rowsBegun is a count: with 2, rows 0 and 1 were begun and row 2 was not. If stoppedRunKept
    // is set, a row counts as possibly written whatever its index.
    const bool begun = i < gBootWrites.rowsBegun;
    const bool mayHaveWritten = begun || gBootWrites.stoppedRunKept;
    if (RunRecordCopyOf(record, row.szFile) != nullptr) {
        return mayHaveWritten ? RowRestore::FromCopy : RowRestore::Leave;
    }
    // The file was recorded as absent, so taking it out brings back the earlier state. A recorded
    // copy has been looked for first and takes precedence.
    if (std::find(record.absent.begin(), record.absent.end(), row.szFile) != record.absent.end()) {
        return mayHaveWritten ? RowRestore::Remove : RowRestore::Leave;
    }
    // No copy of what was there: the new image is taken out where this run
    // wrote it, or where it stands whole; an image the run never reached is
    // still the installed one.
    return begun || (gBootWrites.stoppedRunKept && HoldsPatchImage(row.szFile)) ? RowRestore::Remove
                                                                                : RowRestore::Leave;
}

bool RestoreBootList(const RunRecord &record, BootFileWrites &writes)
{
    // Without a recorded copy there is nothing to put back, so the list is removed. Either way the
    // change stays pending in writes until its next sync.
    if (RunRecordCopyOf(record, VEXA_CHECKSUM_LIST) == nullptr) {
        return writes.Remove(VEXA_CHECKSUM_LIST);
    }
    return writes.Copy(BackupPath(VEXA_CHECKSUM_LIST), BootPath(VEXA_CHECKSUM_LIST)) == 0;
}

// Writing stops at the first failure, but the descriptor is closed in every case because CloseFd()
// stands first in the final condition. With no lines, the result depends on the scratch file
// alone.
bool WriteLines(vlibc::ScratchFile &scratch, const std::vector<std::string> &lines)
{
    bool ok = scratch.Ok();
    for (const std::string &text : lines) {
        ok = ok && scratch.Write(text);
    }
    // A lost write shows only at close: it counts like a failed one.
    return scratch.CloseFd() && ok;
}

} // namespace updater::internal
