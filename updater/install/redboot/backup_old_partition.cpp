// The dump of every flash partition, taken before anything is written so
// that a rollback can put the flash back as it was.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "redboot_int.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/proc.h"

using namespace updater::internal;

namespace {

// The dumps a stopped run took of every partition before it wrote anything
// (its record says so, and they are as it took them). Taking them again
// would save what that run half wrote, and a rollback would restore that.
// The dumped directory then stands for the flash as it was, so that a
// rollback also puts back the geometry and data lengths of its entries.
// -1: the record is whole but its dumps are not; 0: no stopped run; 1:
// its dumps are kept.
int KeepStoppedRunsDumps(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    RunRecord record;
    switch (RunRecordCheck(DumpDir(), &record)) {
    case StoppedRun::None:
        return 0;
    case StoppedRun::CopiesDamaged:
        return -1;
    case StoppedRun::CopiesWhole:
        break;
    }
    std::vector<UPDT_FIS_ENTRY> before(static_cast<size_t>(cEntries));
    FILE *fp = std::fopen(DumpPath("FIS Directory").c_str(), "rbe");
    if (fp == nullptr) {
        return -1;
    }
    const size_t got = std::fread(before.data(), sizeof(UPDT_FIS_ENTRY), before.size(), fp);
    std::fclose(fp);
    if (got != before.size()) {
        return -1;
    }
    for (int i = 0; i < cEntries; ++i) {
        if (EntryName(before[i]) != EntryName(pEntries[i])) {
            return -1;
        }
    }
    std::copy(before.begin(), before.end(), pEntries);
    return 1;
}

} // namespace

int UPDTBackupOldPartition(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    switch (KeepStoppedRunsDumps(pEntries, cEntries)) {
    case 1:
        return 0;
    case -1:
        VLIBC_LOG_FN("the partition dumps in %s are not those the stopped run recorded", DumpDir().c_str());
        return -1;
    default:
        break;
    }
    // The update directory comes from the program's path: no shell sees it.
    const std::string dir = DumpDir();
    // The step runs /bin/rm -rf itself, the command its log line names.
    VLIBC_LOG_TEXT("szCmd=[/bin/rm -rf %s; /bin/mkdir %s]", dir.c_str(), dir.c_str());
    if (!RunRecordRemove(dir) || VLIBCExec("/bin/rm", "-rf", dir.c_str(), nullptr, nullptr) != 0 ||
        mkdir(dir.c_str(), 0755) != 0) {
        VLIBC_LOG_FN("failed to make %s, errno = %d", dir.c_str(), errno);
        return -1;
    }
    RunRecord record = RunRecordOfThisRun();
    bool taken = true;
    for (int i = 0; i < cEntries; ++i) {
        const std::string name = EntryName(pEntries[i]);
        const char *dev = SzUPDTGetDeviceByName(name.c_str());
        if (dev == nullptr) {
            VLIBC_LOG_FN("fail to get device path");
            return -1;
        }
        // The dump taken before is read back for the record while dd takes
        // this one: the 12.5 MB of a flash's dumps are read in the time the
        // updater would only wait.
        vlibc::ToolRun how;
        if (!record.copies.empty()) {
            how.whileRunning = [&] { taken = RunRecordTakeCopy(dir, &record.copies.back()) && taken; };
        }
        if (!RunLogged(__func__, {"/bin/dd", std::string("if=") + dev, "of=" + DumpPath(name), "bs=16384"}, how)) {
            return -1;
        }
        record.copies.push_back({.name = UPDT_PARTITION_DUMP_PREFIX + name});
        UPDTProgressSet(UPDT_STAGE_PATCH, 30 + 5 * i);
    }
    taken = RunRecordTakeCopy(dir, &record.copies.back()) && taken;
    for (int r = 0; r < gPartCount; ++r) {
        if (gPartTable[r].flag == 1) {
            record.planned.emplace_back(gPartTable[r].szName);
        }
    }
    return taken && RunRecordWrite(dir, record) ? 0 : -1;
}
