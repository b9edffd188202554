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

// Dumps that a stopped run left: the partitions as they were before it
// wrote anything (a finished or rolled-back run removes them). Taking the
// dumps again would save what the stopped run half wrote, and a rollback
// would restore that. They are kept when they are whole: one per entry of
// the directory, each of its partition's size, and a dumped directory of
// the same entries, whose entries then stand for the flash as it was, so
// that a rollback also puts back their geometry and data lengths.
bool KeepStoppedRunsDumps(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    for (int i = 0; i < cEntries; ++i) {
        struct stat st;
        if (stat(DumpPath(EntryName(pEntries[i])).c_str(), &st) != 0 ||
            static_cast<uint64_t>(st.st_size) != pEntries[i].ulSize) {
            return false;
        }
    }
    std::vector<UPDT_FIS_ENTRY> before(static_cast<size_t>(cEntries));
    FILE *fp = std::fopen(DumpPath("FIS Directory").c_str(), "rbe");
    if (fp == nullptr) {
        return false;
    }
    const size_t got = std::fread(before.data(), sizeof(UPDT_FIS_ENTRY), before.size(), fp);
    std::fclose(fp);
    if (got != before.size()) {
        return false;
    }
    for (int i = 0; i < cEntries; ++i) {
        if (EntryName(before[i]) != EntryName(pEntries[i])) {
            return false;
        }
    }
    VLIBC_LOG_FN("the partition dumps of a stopped run are kept in %s", DumpDir().c_str());
    std::copy(before.begin(), before.end(), pEntries);
    return true;
}

} // namespace

int UPDTBackupOldPartition(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    if (KeepStoppedRunsDumps(pEntries, cEntries)) {
        return 0;
    }
    // The update directory comes from the program's path: no shell sees it.
    const std::string dir = DumpDir();
    // The step runs /bin/rm -rf itself, the command its log line names.
    VLIBC_LOG_TEXT("szCmd=[/bin/rm -rf %s; /bin/mkdir %s]", dir.c_str(), dir.c_str());
    if (VLIBCExec("/bin/rm", "-rf", dir.c_str(), nullptr, nullptr) != 0 || mkdir(dir.c_str(), 0755) != 0) {
        VLIBC_LOG_FN("failed to make %s, errno = %d", dir.c_str(), errno);
        return -1;
    }
    for (int i = 0; i < cEntries; ++i) {
        const std::string name = EntryName(pEntries[i]);
        const char *dev = SzUPDTGetDeviceByName(name.c_str());
        if (dev == nullptr) {
            VLIBC_LOG_FN("fail to get device path");
            return -1;
        }
        if (!RunLogged(__func__, {"/bin/dd", std::string("if=") + dev, "of=" + DumpPath(name), "bs=16384"})) {
            return -1;
        }
        UPDTProgressSet(UPDT_STAGE_PATCH, 30 + 5 * i);
    }
    return 0;
}
