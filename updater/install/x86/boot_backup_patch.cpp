// Saves the installed images that the patch replaces, with the partition's
// checksum list, on the target volume, and records the run that saved them.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "install/install_int.h"
#include "run/run_int.h"
#include "vlibc/file_copy.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"

using namespace updater::internal;

namespace {

bool Has(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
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

// The most a copy of a file of the partition can hold: the partition.
uint64_t PartitionBytes()
{
    struct statvfs sv;
    if (statvfs(VEXA_BOOT_MOUNT_POINT, &sv) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
}

// What one file of the partition holds, against the record: the copy the
// run saved of it (or, for a file the partition did not have, none), the
// patch's new one, something else, or (no copy to tell by) unknown.
enum class Holds { Copy, New, Other, Unknown };

struct Tally {
    int news = 0;
    int others = 0;
    // Of the others, those the record has a copy of: one such image cut
    // short is the trace of a run stopped while it wrote it.
    int othersCopied = 0;
    // Of the others, the images the partition's own list describes as they
    // are: images of a set of the partition's own, which no run of the
    // record wrote.
    int othersListed = 0;
    void Count(Holds holds, bool copied, bool listed)
    {
        news += holds == Holds::New ? 1 : 0;
        others += holds == Holds::Other ? 1 : 0;
        othersCopied += holds == Holds::Other && copied ? 1 : 0;
        othersListed += holds == Holds::Other && listed ? 1 : 0;
    }
};

// *pListed tells, of a file that is present, whether one of `lines` (the
// lines of the partition's list that name it) gives its size and CRC.
Holds HoldsOf(const std::string &path, const RunRecord::Copy *pCopy, bool absent, uint64_t newSize, uint32_t newCrc,
              uint64_t limit, const std::vector<std::string> &lines, bool *pListed)
{
    uint64_t size = 0;
    uint32_t crc = 0;
    const bool present = FileSizeAndCrc(path, limit, &size, &crc);
    *pListed = false;
    if (!present && errno == ENOENT && absent) {
        return Holds::Copy;
    }
    *pListed = present && std::any_of(lines.begin(), lines.end(),
                                      [&](const std::string &line) { return LineDescribes(line, size, crc); });
    if (present && pCopy != nullptr && size == pCopy->size && crc == pCopy->crc) {
        return Holds::Copy;
    }
    if (present && size == newSize && crc == newCrc) {
        return Holds::New;
    }
    return pCopy == nullptr && !absent ? Holds::Unknown : Holds::Other;
}

// The list a normal install writes: the patch's lines of its images.
std::string NewList()
{
    std::vector<std::string> lines;
    for (int i = 0; i < gPartCount; ++i) {
        if (IsCarriedImage(gPartTable[i])) {
            ChecksumLinesOf(PatchPath(VEXA_CHECKSUM_LIST), gPartTable[i].szFile, &lines);
        }
    }
    std::string text;
    for (const std::string &line : lines) {
        text += line;
    }
    return text;
}

// What the partition shows of the stopped run's work: every image (and the
// list, written after them) is its copy or the new one, but for those it
// was writing or restoring when it stopped, and those it wrote wrong.
Tally PartitionAgainst(const RunRecord &record, uint64_t limit)
{
    Tally tally;
    bool listed = false;
    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (!IsCarriedImage(row)) {
            continue;
        }
        // A patch image that cannot be read matches nothing.
        uint64_t newSize = 0;
        uint32_t newCrc = 0;
        if (!FileSizeAndCrc(PatchPath(row.szFile), limit, &newSize, &newCrc)) {
            newSize = UINT64_MAX;
        }
        std::vector<std::string> lines;
        PlainChecksumLinesOf(BootPath(VEXA_CHECKSUM_LIST), row.szFile, &lines);
        const RunRecord::Copy *pCopy = RunRecordCopyOf(record, row.szFile);
        const Holds holds = HoldsOf(BootPath(row.szFile), pCopy, Has(record.absent, row.szFile), newSize, newCrc, limit,
                                    lines, &listed);
        tally.Count(holds, pCopy != nullptr, listed);
    }
    const std::string list = NewList();
    const RunRecord::Copy *pList = RunRecordCopyOf(record, VEXA_CHECKSUM_LIST);
    const Holds holds =
        HoldsOf(BootPath(VEXA_CHECKSUM_LIST), pList, pList == nullptr, list.size(), TextCrc(list), limit, {}, &listed);
    tally.Count(holds, pList != nullptr, listed);
    return tally;
}

// Whether the record holds what a restore of this run needs: a copy, or
// the mark of a missing file, of each image this run plans that must be
// carried, and copies and marks of its own planned images (and the list)
// only. A record of this very patch plans exactly the images this run does.
bool CoversThisPlan(const RunRecord &record, bool samePatch)
{
    std::vector<std::string> plan;
    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (row.flag != 1) {
            continue;
        }
        plan.emplace_back(row.szFile);
        if (row.required && RunRecordCopyOf(record, row.szFile) == nullptr && !Has(record.absent, row.szFile)) {
            return false;
        }
    }
    std::vector<std::string> planned = record.planned;
    std::sort(plan.begin(), plan.end());
    std::sort(planned.begin(), planned.end());
    if (samePatch && plan != planned) {
        return false;
    }
    return std::all_of(record.copies.begin(), record.copies.end(),
                       [&](const RunRecord::Copy &copy) {
                           return Has(planned, copy.name) || copy.name == VEXA_CHECKSUM_LIST;
                       }) &&
           std::all_of(record.absent.begin(), record.absent.end(),
                       [&](const std::string &name) { return Has(planned, name); });
}

enum class Verdict { Keep, SaveAnew, Refuse };

// A run that stopped after saving may have written any of the images it
// meant to: its copies are then the only ones of what was installed. They
// are kept only as far as the partition proves the record its own: every
// image and the list is its copy, the patch's, the one being written or
// restored when the run stopped, or one it wrote that never verified. The
// images of a run of another patch are not known here: its record stands
// on its copies, or falls when the partition shows it never acted. A record
// the partition shows no run acted on is set aside and the partition saved
// anew; one that is neither stops the run.
Verdict StoppedRunVerdict(const std::string &dir, RunRecord *pStopped)
{
    const uint64_t limit = PartitionBytes();
    const StoppedRun state = RunRecordCheck(dir, limit, pStopped);
    if (state == StoppedRun::None) {
        return Verdict::SaveAnew;
    }
    const bool samePatch = pStopped->patchBuild == RunRecordOfThisRun().patchBuild;
    const Tally tally = PartitionAgainst(*pStopped, limit);
    const bool covers = CoversThisPlan(*pStopped, samePatch);
    // Several files that are neither copy nor new are the stopped run's own
    // writes when the partition's list describes none of them: rounds whose
    // images never verify leave each image so, and a rollback of them those
    // it has not restored yet, beside the one it cuts short. A set of images
    // that no run of the record wrote comes with a list that describes it.
    const bool writtenByTheRun = tally.others > 1 && tally.othersListed == 0;
    // A run of this patch acted on the partition when it holds one of the
    // patch's images, one image, and only one, cut short, or several it
    // wrote.
    const bool acted = samePatch ? tally.news > 0 || (tally.others == 1 && tally.othersCopied == 1) || writtenByTheRun
                                 : tally.news + tally.others > 0;
    if (state == StoppedRun::CopiesWhole && covers && (samePatch ? tally.others <= 1 || writtenByTheRun : acted)) {
        VLIBC_LOG("the copies in %s are kept for the images the stopped run may have written", dir.c_str());
        return Verdict::Keep;
    }
    const char *szWhy = state != StoppedRun::CopiesWhole ? "its copies are not those it lists"
                        : !covers                        ? "it does not list the images this update writes"
                                  : "the partition holds images that are neither its copies nor the patch's";
    if (acted) {
        RunRecordRefuse(dir, szWhy);
        return Verdict::Refuse;
    }
    VLIBC_LOG("%s is set aside (%s): the partition shows no run acted on it and is saved anew",
              RunRecordPath(dir).c_str(), szWhy);
    return Verdict::SaveAnew;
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
    // A new folder lasts in the volume by the record's barrier, with the
    // copies and the record in it.

    RunRecord stopped;
    const Verdict verdict = StoppedRunVerdict(dir, &stopped);
    if (verdict == Verdict::Refuse) {
        VLIBC_LOG("fail to backup images. %s holds neither the installed images nor a whole copy of them", dir.c_str());
        return -1;
    }
    const bool keep = verdict == Verdict::Keep;
    RunRecord record = RunRecordOfThisRun();
    if (keep) {
        record.planned = stopped.planned;
        record.absent = stopped.absent;
        record.copies = stopped.copies;
    } else if (!RunRecordRemove(dir)) {
        RunRecordRefuse(dir, "it cannot be removed");
        return -1;
    } else {
        RemoveStaleCopies();
    }
    gBootWrites.stoppedRunKept = keep;

    // The images a kept run did not plan are still the installed ones. Each
    // copy made is read back for the record while cp makes the next one,
    // in the time the updater would only wait.
    std::size_t taken = 0;
    bool readBack = true;
    const auto takeCopiesMade = [&] {
        for (; taken < record.copies.size(); ++taken) {
            readBack = RunRecordTakeCopy(dir, &record.copies[taken]) && readBack;
        }
    };
    for (int i = 0; i < gPartCount; ++i) {
        const UPDT_PART_ENTRY &row = gPartTable[i];
        if (row.flag != 1 || Has(record.planned, row.szFile)) {
            continue;
        }
        record.planned.emplace_back(row.szFile);
        const std::string src = BootPath(row.szFile);
        struct stat st;
        if (!row.required && lstat(src.c_str(), &st) != 0 && errno == ENOENT) {
            record.absent.emplace_back(row.szFile);
            continue;
        }
        // The step runs /bin/cp -f itself, as the boot scripts do.
        vlibc::StartedTool copying({"/bin/cp", "-f", src, dir}, {});
        takeCopiesMade();
        if (copying.Wait() != 0) {
            if (row.required) {
                VLIBC_LOG("fail to backup images. %s", CopyCommand(src, dir).c_str());
                return -1;
            }
            // What a failed copy left is no copy: nothing may restore it.
            unlink(BackupPath(row.szFile).c_str());
            continue;
        }
        record.copies.push_back({.name = row.szFile});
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
        // program start; it lasts with the copies, by the record's barrier.
        if (vlibc::CopyFile(list.c_str(), dir.c_str(), vlibc::CopyMode::Plain, VLIBC_HERE, vlibc::Lasting::AtBarrier) !=
            0) {
            VLIBC_LOG("fail to backup images. %s", CopyCommand(list, dir).c_str());
            return -1;
        }
        record.copies.push_back({.name = VEXA_CHECKSUM_LIST});
    }
    takeCopiesMade();
    if (!readBack) {
        VLIBC_LOG("fail to backup images. %s", RunRecordPath(dir).c_str());
        return -1;
    }
    if (!RunRecordWrite(dir, record)) {
        VLIBC_LOG("fail to backup images. %s", RunRecordPath(dir).c_str());
        return -1;
    }
    gBootWrites.record = std::move(record);
    return 0;
}
