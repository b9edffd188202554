// The dump of every flash partition, taken before anything is written so
// that a rollback can put the flash back as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "redboot_int.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/proc.h"
#include "vlibc/tool.h"

using namespace updater::internal;

namespace {

// The dumps a stopped run took of every partition before it wrote anything
// (its record says so, and they are as it took them). Taking them again
// would save what that run half wrote, and a rollback would restore that.
// The dumped directory then stands for the flash as it was, so that a
// rollback also puts back the geometry and data lengths of its entries.
// -1: the record can be neither trusted nor set aside; 0: no stopped run
// (or its record set aside); 1: its dumps are kept.
int KeepStoppedRunsDumps(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    RunRecord record;
    switch (StoppedRunsDumps(pEntries, cEntries, &record)) {
    case StoppedDumps::SaveAnew:
        return 0;
    case StoppedDumps::Refuse:
        return -1;
    case StoppedDumps::Keep:
        break;
    }
    std::vector<UPDT_FIS_ENTRY> before(static_cast<size_t>(cEntries));
    const vlibc::UniqueFd fd = OpenPlainFile(DumpPath("FIS Directory"), nullptr);
    const std::size_t want = before.size() * sizeof(UPDT_FIS_ENTRY);
    if (!fd || read(fd.get(), before.data(), want) != static_cast<ssize_t>(want)) {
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
    // The new folder lasts in the update directory by the record's barrier,
    // with the dumps and the record in it.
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
        const std::vector<std::string> dd = {"/bin/dd", std::string("if=") + dev, "of=" + DumpPath(name), "bs=16384"};
        VLIBC_LOG_FN("command=[%s]", vlibc::ToolCommandText(dd).c_str());
        vlibc::StartedTool dumping(dd, {});
        if (!record.copies.empty()) {
            taken = RunRecordTakeCopy(dir, &record.copies.back()) && taken;
        }
        if (dumping.Wait() != 0) {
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
